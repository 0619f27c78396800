#pragma once
// The filter page: the editor's filter chooser, embedded on the first
// visit, so that every filter's settings can be made without a document
// (the chooser sees an empty 44.1 kHz 16-bit stereo one).

#include "settings/forms/SetupPage.h"

#include <memory>

class TDlgFilter;
struct TWav;

class TSetupFilterPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupFilterPage(TDlgSetup &Dialog);
    ~TSetupFilterPage() override;

    QWidget *AudioFilterPanel;
    TDlgFilter *FilterDialog = nullptr;

    void Activated() override;
    void CancelJobs() override;

private:
    std::unique_ptr<TWav> FilterFormat;
};
