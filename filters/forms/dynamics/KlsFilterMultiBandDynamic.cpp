/*
 * Runs the multiband compressor as an offline filter that remembers a profile name instead of the
 * settings themselves. LoadSettings and an accepted Configure set the name, and EditedSetup loads
 * that profile into the setup whenever it is asked, so edits saved under the same name in the
 * meantime take effect.
 */
#include "filters/forms/dynamics/KlsFilterMultiBandDynamic.h"

#include "filters/core/dynamics/DynamicFilters.h"
#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/forms/dynamics/MultiBandDynamicCompressorDialog.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/forms/framework/ProcessorFilterForm.h"

TKlsMultiBandDynamicFilterForm::TKlsMultiBandDynamicFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("KlsMultiBandDynamicFilter"));
    setWindowTitle(QStringLiteral("#MultiBandDynamicFilter"));
    SetDescriptor(MultiBandDynamicFilterDescriptor());
    FormCreate();
}

void TKlsMultiBandDynamicFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
}

void TKlsMultiBandDynamicFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &S)
{
    Q_UNUSED(Ini);
    FProfile = ProfileOfSection(GetSectionName(), S);
}

void TKlsMultiBandDynamicFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &S)
{
    // The compressor's window saves the settings themselves.
    Q_UNUSED(Ini);
    Q_UNUSED(S);
}

bool TKlsMultiBandDynamicFilterForm::Configure()
{
    setEnabled(false);
    // A temporary compressor for the window to work on, with this filter's channels and frequency.
    // It is declared outside the dialog's block because the dialog keeps a pointer to it; only the
    // profile name is kept afterwards.
    TMultiBandDynamicCompressor compressor;
    compressor.SetStereo(Stereo);
    compressor.SetFrequency(Frequency);
    bool ok;
    {
        TMultiBandDynamicCompressorForm dialog(this);
        dialog.SetCompressor(&compressor);
        ok = dialog.ShowModalWithProfile(FProfile);
        if (ok) {
            FProfile = dialog.GetUserProfile();
            SetUserProfile(FProfile);
        }
    }
    FilterProgress(QString(), -1);
    setEnabled(true);
    return ok;
}

TFilterSetup *TKlsMultiBandDynamicFilterForm::EditedSetup()
{
    // The profile as the compressor's window keeps it now.
    Setup()->LoadProfile(FProfile);
    return Setup();
}
