/*
 * Gives the shared frame three buttons and texts numbered "01"; asked after choice 1 in the first
 * dialog.
 */
#pragma once

#include "trackproc/forms/KlsTrackProcessorWelcomeDialog.h"

class TTrackProcessorWelcome2 : public TTrackProcessorWelcomeDialog {
public:
    explicit TTrackProcessorWelcome2(QWidget *MainForm = nullptr)
        : TTrackProcessorWelcomeDialog(MainForm, "TrackProcessorWelcome2", "CaptionWelcome2", "CapSelection2", "01", 3)
    {
    }
};
