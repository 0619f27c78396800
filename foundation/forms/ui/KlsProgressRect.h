#pragma once
// The one service of the main window that the progress window relies on:
// where over the main window progress belongs. The main window installs its
// implementation; without one the progress window stays where it is.

#include <QRect>

class QWidget;

class TProgressRectProvider {
public:
    virtual ~TProgressRectProvider();
    // The area (inclusive edges, screen coordinates) over the main window
    // where Form belongs, by the progress-bar position mode it holds.
    virtual QRect GetProgressRect(QWidget *Form) = 0;
};

// The provider in use, or null. The caller keeps ownership.
TProgressRectProvider *ProgressRectProvider();
// Installs a provider (null: none) and returns the one installed before.
TProgressRectProvider *SetProgressRectProvider(TProgressRectProvider *Provider);
