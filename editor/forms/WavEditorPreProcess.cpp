#include "editor/forms/WavEditorPreProcess.h"

#include "editor/forms/WavEditorPreProcessConfigForm.h"
#include "filters/framework/FilterDescriptor.h"
#include "filters/framework/FilterJob.h"
#include "filters/framework/RealTimeProcessor.h"
#include "filters/plugins/DspPluginDescriptor.h"
#include "filters/plugins/PluginDescriptors.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/ui/KlsProgressBar.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"
#include "wavedata/store/WavTmp.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace {

// The plug-in's parameters.
enum : int {
    ParRun = -1,
    ParCurveCount = 10,
    ParCurve = 11,
    ParVolume = 12,
    ParInverse = 13,
    ParRumble = 14,
    ParTextCurve = 91,
    ParNameFirst = 100,
    ParDescriptionFirst = 200,
};
// The longest texts read from the plug-in (it is outside code: a text
// without its end must not hold the program).
constexpr int NameLimit = 100, DescriptionLimit = 800;

QString ReadPluginText(const TDspPlugin &Plugin, int First, int Limit)
{
    QString text;
    for (int i = 0; i < Limit; ++i) {
        const int c = Plugin.GetParameter(First + i);
        if (c <= 0 || c > 0x10FFFF)
            break;
        text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    return text;
}

} // namespace

TWavEditorPreProcess::TWavEditorPreProcess(QObject *Owner) : QObject(Owner)
{
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klseditorpreprocessconfig.txr"));
}

TWavEditorPreProcess::~TWavEditorPreProcess()
{
    FreeProgressWindow();
}

QString TWavEditorPreProcess::Text(const QString &Key) const
{
    return FTexts->GetText(Key);
}

void TWavEditorPreProcess::LoadFromIni(TCustomIniFile &Ini, const QString &Section)
{
    LoadPreProcessSettings(Ini, Section, Settings);
}

void TWavEditorPreProcess::SaveToIni(TCustomIniFile &Ini, const QString &Section)
{
    SavePreProcessSettings(Ini, Section, Settings);
}

void TWavEditorPreProcess::LoadSettings()
{
    TIniFile ini(CfgIniFileName());
    LoadFromIni(ini, QStringLiteral("EditorPreProcess"));
}

void TWavEditorPreProcess::SaveSettings()
{
    TIniFile ini(CfgIniFileName());
    SaveToIni(ini, QStringLiteral("EditorPreProcess"));
}

bool TWavEditorPreProcess::Configure(QWidget *Parent)
{
    TWavEditorPreProcessConfigForm form(Parent);
    form.SetValid(Valid);
    form.SetPluginNotInstalledText(PluginNotInstalledText);
    form.Settings = Settings;
    if (form.exec() != QDialog::Accepted)
        return false;
    Settings = form.Settings;
    SaveSettings();
    return true;
}

TWavEditorPreProcess::TCurveText TWavEditorPreProcess::ReadCurveText(const TDspPlugin &Plugin, int Index)
{
    TCurveText text;
    Plugin.SetParameter(ParTextCurve, Index);
    text.Name = ReadPluginText(Plugin, ParNameFirst, NameLimit);
    text.Description = ReadPluginText(Plugin, ParDescriptionFirst, DescriptionLimit);
    return text;
}

bool TWavEditorPreProcess::Report(int From, int To, int Percent)
{
    const int progress = From + (To - From) * std::clamp(Percent, 0, 100) / 100;
    if (progress != FLastProgress) {
        FLastProgress = progress;
        if (FProgressWindow)
            FProgressWindow->SetProgress(Percent);
        if (OnProgress)
            OnProgress(this, progress);
    }
    QCoreApplication::processEvents();
    return !(FProgressWindow && FProgressWindow->Canceled());
}

void TWavEditorPreProcess::ShowProgressWindow(const QString &Caption)
{
    FreeProgressWindow();
    if (!AllowShowProgress)
        return;
    FProgressWindow = new TProgressBarForm();
    FProgressWindow->SetCaption(Caption);
    FProgressWindow->PlaceProgressWindow(true);
}

void TWavEditorPreProcess::FreeProgressWindow()
{
    delete FProgressWindow;
    FProgressWindow = nullptr;
}

bool TWavEditorPreProcess::RunPluginStep(bool Inverse, int From, int To)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return false;
    const std::unique_ptr<TDspPluginDescriptor> descriptor =
        CreateDspPluginDescriptor(QLatin1String(RiaaPluginName));
    if (!descriptor) {
        FError = Text(QStringLiteral("msgPluginMissing"));
        return false;
    }
    const TDspPlugin &plugin = descriptor->Plugin();
    const int curve = Inverse ? 0 : Settings.EqualizationType;
    const QString caption = Inverse ? Text(QStringLiteral("InverseRIAA"))
                                    : Text(QStringLiteral("Equalization")) + QStringLiteral(" - ")
                                          + ReadCurveText(plugin, curve).Name;
    plugin.SetParameter(ParRun, 0);
    plugin.SetParameter(ParCurve, curve);
    plugin.SetParameter(ParVolume, Inverse ? Settings.iRIAAvolume : Settings.EqualizationVolume);
    plugin.SetParameter(ParInverse, Inverse ? 1 : 0);
    plugin.SetParameter(ParRumble, !Inverse && Settings.EqualizationRumbleFilter ? 1 : 0);

    // The plug-in reads the rest of its settings from its own ini.
    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    setup->LoadProfile(QString());
    TFilterFormat format;
    format.Frequency = Wav->Frequency;
    format.Stereo = Wav->Stereo;
    const int32_t end = Wav->NumSamples - 1;
    bool cancelled = false;
    TFilterJobEvents events;
    events.OnProgress = [&](int, int32_t Position) {
        cancelled = !Report(From, To, int(int64_t(Position) * 100 / std::max<int32_t>(end, 1)));
    };
    events.OnCancelQuery = [&cancelled] { return cancelled; };
    ShowProgressWindow(caption);
    bool modified = false;
    const TFilterRunResult result = setup->Run(*Wav->Tmp, 0, end, format, events, modified);
    FreeProgressWindow();
    plugin.SetParameter(ParRun, -1);
    // A plug-in that stops the run cancels it, as the user's cancel does.
    if (result == TFilterRunResult::Failed)
        FError = Text(QStringLiteral("msgPluginFailed"));
    Wav->Tmp->Flush();
    return result == TFilterRunResult::Done;
}

bool TWavEditorPreProcess::RunResampleStep(int From, int To)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return false;
    int32_t source = 0, dest = 0;
    if (!PreProcessSpeedRatio(Settings.ResampleIndex, Settings.ResamplePercentX100, source, dest)) {
        FError = Text(QStringLiteral("msgBadSpeed"));
        return false;
    }
    auto store = std::make_unique<TWavTmp>();
    if (!OpenWaveTempBuffer(store.get(), nullptr)) {
        FError = Text(QStringLiteral("msgNoStore"));
        return false;
    }
    ShowProgressWindow(Text(QStringLiteral("Resample")));
    int32_t written = 0;
    const bool ok = ResampleForSpeed(*Wav->Tmp, Wav->NumSamples, Wav->Stereo, source, dest, *store, written,
                                     [&](int Percent, bool &Cancel) { Cancel = !Report(From, To, Percent); });
    FreeProgressWindow();
    if (!ok)
        return false;
    // The old store is kept until the whole chain has succeeded; the
    // document's write callback and peaks go with the new one.
    if (!FSavedStore) {
        FSavedLength = Wav->NumSamples;
        FSavedPeaks = Wav->Tmp->Peaks();
        FSavedOnWriteBlock = Wav->Tmp->OnWriteBlock();
        Wav->Tmp->SetPeaks(0);
        Wav->Tmp->SetOnWriteBlock(nullptr);
        FSavedStore = std::move(Wav->Tmp);
    }
    store->SetPeaks(FSavedPeaks);
    store->SetOnWriteBlock(FSavedOnWriteBlock);
    // A store of an earlier step of this run goes here.
    Wav->Tmp = std::move(store);
    Wav->NumSamples = written;
    return true;
}

bool TWavEditorPreProcess::RunScaleStep(int From, int To)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return false;
    ShowProgressWindow(Text(QStringLiteral("VolumeScale")));
    const bool ok = ScaleToPeak(*Wav->Tmp, Wav->NumSamples, Wav->Stereo, Settings.AutoScalePercent,
                                [&](int Percent, bool &Cancel) { Cancel = !Report(From, To, Percent); });
    FreeProgressWindow();
    return ok;
}

bool TWavEditorPreProcess::RestoreOnFailure(bool Ok)
{
    if (FSavedStore) {
        if (!Ok) {
            Wav->Tmp->SetOnWriteBlock(nullptr);
            Wav->Tmp->SetPeaks(0);
            Wav->Tmp = std::move(FSavedStore);
            Wav->NumSamples = FSavedLength;
            Wav->Tmp->SetOnWriteBlock(FSavedOnWriteBlock);
            Wav->Tmp->SetPeaks(FSavedPeaks);
        }
        FSavedStore.reset();
        FSavedOnWriteBlock = nullptr;
    }
    return Ok;
}

bool TWavEditorPreProcess::Execute()
{
    FError.clear();
    FLastProgress = -1;
    bool ok = true;
    if (ok && Settings.iRIAA)
        ok = RunPluginStep(true, 0, 25);
    if (ok && Settings.Resample)
        ok = RunResampleStep(25, 50);
    if (ok && Settings.Equalization)
        ok = RunPluginStep(false, 50, 75);
    if (ok && Settings.AutoScale)
        ok = RunScaleStep(75, 100);
    return RestoreOnFailure(ok);
}

bool TWavEditorPreProcess::ExecuteInverseRIAA()
{
    FError.clear();
    FLastProgress = -1;
    return RunPluginStep(true, 0, 100);
}

bool TWavEditorPreProcess::ExecuteResample()
{
    FError.clear();
    FLastProgress = -1;
    return RestoreOnFailure(RunResampleStep(0, 100));
}

bool TWavEditorPreProcess::ExecuteEqualization()
{
    FError.clear();
    FLastProgress = -1;
    return RunPluginStep(false, 0, 100);
}
