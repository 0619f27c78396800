#pragma once
// A user at the progress window: presses its Cancel button whenever its
// caption is Caption (any caption when empty) and it is not cancelled yet, up
// to Times presses, and keeps every caption shown. Looks whenever the window
// lets events through.

#include <QObject>
#include <QStringList>
#include <QTimer>

class CancellingUser : public QObject {
public:
    explicit CancellingUser(QString Caption = {}, int Times = 1);
    QStringList Captions;
    int Presses = 0;

private:
    void Look();
    QTimer FTimer;
    QString FCaption;
    int FTimes;
};
