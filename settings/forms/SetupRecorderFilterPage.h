#pragma once
// The recorder's filter page: up to three real-time filters (built-in or
// plug-in) that run over every recorded block, each with its settings.

#include "settings/forms/SetupPage.h"

class QComboBox;
class TVclxButton;

class TSetupRecorderFilterPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupRecorderFilterPage(TDlgSetup &Dialog);

    QComboBox *cbxAudioRecorderFilter[3];
    TVclxButton *BtnAudioRecorderFilter[3];

    void LoadControls() override;
    void cbxAudioRecorderFilterChange(int Number);
    void BtnAudioRecorderFilterClick(int Number);
    // The stored form of a list's text: empty for "-", "--" and "---", the
    // filter id of a built-in filter's name, else the text (a plug-in).
    static QString FilterSetting(const QString &Text);
};
