#pragma once
// The dialogs of the band filter family: band-pass, low-pass, high-pass and
// band-stop. One form serves all four; each member only says which kind it
// is, which gives its ini section, its caption and the cut-offs it shows.

#include "filters/core/equalizers/BandFilterSettings.h"
#include "filters/forms/framework/KlsFilterForm.h"

#include <array>

class TFilterSettingsPanel;
class TVclxSpinEditDouble;

class TBandpassFilter : public TFilterForm {
    Q_OBJECT
public:
    explicit TBandpassFilter(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *LoPromptLabel = nullptr;
    QLabel *LoUnitLabel = nullptr;
    TVclxSpinEditDouble *sedFilterFrequencyLo = nullptr;
    QLabel *HiPromptLabel = nullptr;
    QLabel *HiUnitLabel = nullptr;
    TVclxSpinEditDouble *sedFilterFrequencyHi = nullptr;
    QLabel *lblFilterOrder = nullptr;
    TVclxSpinEdit *sedFiltergrad = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;

    QString ProcessingText;

    TBandFilterKind Kind() const { return FKind; }
    // The magnitude response of those settings at the form's rate, as the
    // display draws it.
    const std::array<float, 64> &Response() const { return FResponse; }

    // The settings the form edits.
    TBandFilterSettings &Settings();
    int GetSampleDelay() override;
    void SetFrequency(int Hz) override;
    bool Configure() override;

protected:
    TBandpassFilter(QWidget *Owner, TBandFilterKind Kind);
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void PlaceDisplay();
    void BuildResponse();
    void Changed();
    void PaintDisplay();

    TBandFilterKind FKind;
    std::array<float, 64> FResponse{};
};

class TLopassFilter : public TBandpassFilter {
    Q_OBJECT
public:
    explicit TLopassFilter(QWidget *Owner = nullptr) : TBandpassFilter(Owner, TBandFilterKind::LowPass) {}
};

class THipassFilter : public TBandpassFilter {
    Q_OBJECT
public:
    explicit THipassFilter(QWidget *Owner = nullptr) : TBandpassFilter(Owner, TBandFilterKind::HighPass) {}
};

class TBandstopFilter : public TBandpassFilter {
    Q_OBJECT
public:
    explicit TBandstopFilter(QWidget *Owner = nullptr) : TBandpassFilter(Owner, TBandFilterKind::BandStop) {}
};
