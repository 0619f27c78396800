/*
 * Gives the shared frame two buttons and texts numbered "02"; asked after choice 1 in the second
 * dialog.
 */
#pragma once

#include "trackproc/forms/KlsTrackProcessorWelcomeDialog.h"

class TTrackProcessorWelcome3 : public TTrackProcessorWelcomeDialog {
public:
    explicit TTrackProcessorWelcome3(QWidget *MainForm = nullptr)
        : TTrackProcessorWelcomeDialog(MainForm, "TrackProcessorWelcome3", "CaptionWelcome3", "CapSelection3", "02", 2)
    {
    }
};
