#pragma once
// A button as the track processor's pages make them: named, captioned and
// at least as wide as its caption.

#include <QString>

class QWidget;
class TVclxButton;

TVclxButton *MakeTrackProcessorButton(QWidget *Parent, const char *Name, const QString &Caption, int MinWidth = 0);
