/*
 * Gives the shared frame two buttons and texts numbered "03"; asked after choice 2 in the first
 * dialog.
 */
#pragma once

#include "trackproc/forms/KlsTrackProcessorWelcomeDialog.h"

class TTrackProcessorWelcome4 : public TTrackProcessorWelcomeDialog {
public:
    explicit TTrackProcessorWelcome4(QWidget *MainForm = nullptr)
        : TTrackProcessorWelcomeDialog(MainForm, "TrackProcessorWelcome4", "CaptionWelcome4", "CapSelection4", "03", 2)
    {
    }
};
