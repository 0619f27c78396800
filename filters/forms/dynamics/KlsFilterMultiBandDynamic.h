#pragma once
// The multiband compressor as an offline filter: it remembers the profile
// to run with; Configure edits the settings in the compressor's window,
// Process runs the compressor's job with that profile's settings as they
// stand at the start of the run (a built-in preset's name applies the
// preset).

#include "filters/forms/framework/KlsFilterForm.h"


class TKlsMultiBandDynamicFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TKlsMultiBandDynamicFilterForm(QWidget *Owner = nullptr);

    QString ProcessingText;

    // Remembers the profile Section names ("MultiBandDynamicCompressor." and
    // the name; any other section means the current settings).
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    bool Configure() override;
    TFilterSetup *EditedSetup() override;
    QString Profile() const { return FProfile; }

protected:
    void FormCreate() override;

private:
    QString FProfile;
};
