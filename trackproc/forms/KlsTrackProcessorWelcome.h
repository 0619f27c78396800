/*
 * Gives the shared welcome frame its first question: two buttons, with texts looked up under
 * number "00".
 */
#pragma once

#include "trackproc/forms/KlsTrackProcessorWelcomeDialog.h"

class TTrackProcessorWelcome : public TTrackProcessorWelcomeDialog {
public:
    explicit TTrackProcessorWelcome(QWidget *MainForm = nullptr)
        : TTrackProcessorWelcomeDialog(MainForm, "TrackProcessorWelcome", "CaptionWelcome", "CapSelection", "00", 2)
    {
    }
};
