/*
 * Bridges the offline filter interface and the multiband compressor's own window, holding only a
 * profile name between calls. LoadSettings and Configure set that name, and Process turns it into
 * a freshly loaded compressor that is wrapped in an engine and run. The name may stand for a
 * built-in preset or for a profile in the program ini, and LoadProfile decides which.
 */
#include "filters/dynamics/forms/KlsFilterMultiBandDynamic.h"

#include "filters/dynamics/MultiBandDynamicCompressor.h"
#include "filters/dynamics/forms/MultiBandDynamicCompressorDialog.h"
#include "filters/framework/FilterProfileStore.h"
#include "filters/framework/RealTimeProcessor.h"
#include "filters/framework/forms/ProcessorFilterForm.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/ui/TxtRscAdapter.h"

namespace {
const QString Section = QStringLiteral("MultiBandDynamicCompressor");
} // namespace

TKlsMultiBandDynamicFilterForm::TKlsMultiBandDynamicFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("KlsMultiBandDynamicFilter"));
    setWindowTitle(QStringLiteral("#MultiBandDynamicFilter"));
    FormCreate();
}

void TKlsMultiBandDynamicFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfiltermultibanddynamic.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    // An empty name gets no entry in the list, but it still holds its place in what
    // ReadPresetNames returns, and LoadProfile counts on that.
    for (const QString &name : TMultiBandDynamicCompressorForm::ReadPresetNames()) {
        if (!name.isEmpty())
            AddPreset(name);
    }
}

QString TKlsMultiBandDynamicFilterForm::GetSectionName() const
{
    return Section;
}

void TKlsMultiBandDynamicFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &S)
{
    // Ini is not read here. The values are fetched later, by LoadProfile, so a run sees what the
    // ini holds at that moment.
    Q_UNUSED(Ini);
    FProfile = ProfileOfSection(Section, S);
}

void TKlsMultiBandDynamicFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &S)
{
    // The compressor's window saves the settings themselves.
    Q_UNUSED(Ini);
    Q_UNUSED(S);
}

void TKlsMultiBandDynamicFilterForm::LoadProfile(TMultiBandDynamicCompressor &Compressor)
{
    // The index is the position in the full list, blanks included: with the names A, blank, B,
    // profile B loads preset 2. The test for an empty FProfile is needed because an empty name
    // could otherwise match a blank entry.
    const int preset = TMultiBandDynamicCompressorForm::ReadPresetNames().indexOf(FProfile);
    if (!FProfile.isEmpty() && preset >= 0) {
        Compressor.LoadPreset(preset, true);
        return;
    }
    TFilterProfileStore store;
    store.FileName = CfgIniFileName();
    store.Section = Section;
    store.OnLoad = [&Compressor](QObject *, TCustomIniFile &Ini, const QString &S) {
        Compressor.LoadSettings(Ini, S, true);
    };
    store.LoadProfile(FProfile, false);
}

bool TKlsMultiBandDynamicFilterForm::Configure()
{
    setEnabled(false);
    // Declared outside the inner block so that it outlives the dialog, which holds a pointer to
    // it.
    TMultiBandDynamicCompressor compressor;
    compressor.SetStereo(Stereo);
    compressor.SetFrequency(Frequency);
    bool ok;
    {
        TMultiBandDynamicCompressorForm dialog(this);
        dialog.SetCompressor(&compressor);
        ok = dialog.ShowModalWithProfile(FProfile);
        if (ok) {
            // Reached on OK only. After a cancel the remembered profile stays as it was, so the
            // next run uses the same name as before.
            FProfile = dialog.GetUserProfile();
            SetUserProfile(FProfile);
        }
    }
    FilterProgress(QString(), -1);
    setEnabled(true);
    return ok;
}

bool TKlsMultiBandDynamicFilterForm::Process()
{
    // Each run builds its own compressor, so no signal history from an earlier run carries over.
    // Stereo and rate are set before the profile is loaded.
    TMultiBandDynamicCompressor compressor;
    compressor.SetStereo(Stereo);
    compressor.SetFrequency(Frequency);
    LoadProfile(compressor);
    TRealTimeFilterEngine engine(compressor);
    return ProcessWithEngine(engine, ProcessingText);
}
