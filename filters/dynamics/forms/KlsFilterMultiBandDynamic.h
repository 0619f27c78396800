#pragma once
// The multiband compressor as an offline filter: it keeps no settings of its
// own but the name of the profile to run with; Configure edits the settings
// in the compressor's window, Process runs a compressor loaded from that
// profile (a built-in preset's name applies the preset) over the selection.

#include "filters/framework/forms/KlsFilterForm.h"

class TMultiBandDynamicCompressor;

class TKlsMultiBandDynamicFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TKlsMultiBandDynamicFilterForm(QWidget *Owner = nullptr);

    QString ProcessingText;

    QString GetSectionName() const override;
    // Remembers the profile Section names ("MultiBandDynamicCompressor." and
    // the name); any other section means the current settings.
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    bool Configure() override;
    bool Process() override;
    QString Profile() const { return FProfile; }

protected:
    void FormCreate() override;

private:
    // Loads the remembered profile (or the current settings) into Compressor.
    void LoadProfile(TMultiBandDynamicCompressor &Compressor);

    QString FProfile;
};
