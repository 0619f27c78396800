/*
 * Builds the window of the curve equalizer and keeps three things in step: the controls, the
 * slider block in FSettings and the engine. An edit runs from a control's handler into the block
 * and then through RebuildFilter, which rebuilds the curve and hands the settings to the engine
 * under the window's lock. ShowBlock goes the other way, from block to controls, with FQuiet set
 * so that the handlers do not write back. FReady holds RebuildFilter off while the window is built
 * or a load is half done, and FLoaded keeps SaveUserCfg from storing settings before they are
 * loaded.
 */
#include "filters/forms/equalizers/KlsEqualizer.h"

#include "filters/forms/equalizers/EqualizerFormParts.h"
#include "filters/forms/equalizers/EqualizerMixer.h"
#include "foundation/core/config/SettingsKeys.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxVTrackBar.h"
#include "platform/core/MemIniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// Entry i of the size box stands for 32 << i, so the block's Bits is the index plus 5: index 5 is
// 1024, Bits 10.
constexpr int SizeEntries = 10; // 32 .. 16384

TVclxSpinEdit *NewUpDown(QWidget *Parent, const char *Name, int Min, int Max, int Step, const QRect &Geometry)
{
    auto *e = new TVclxSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetMinValue(Min);
    e->SetMaxValue(Max);
    e->SetIncrement(Step);
    e->setGeometry(Geometry);
    return e;
}

} // namespace

TEqualizerForm::TEqualizerForm(QWidget *Owner)
    : TEqualizerWindow(Owner, FEngine, Section, TextFile, PresetNames())
    , FResponse(TEqualizerSliderBlock::MaxPoints, 0.0f)
{
    setObjectName(QStringLiteral("EqualizerForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    FSettings = TEqualizerSettings::Defaults(Frequency());

    SliderPanel = new QWidget(this);
    SliderPanel->setObjectName(QStringLiteral("SliderPanel"));
    SliderPanel->setGeometry(8, 8, 560, 262);
    // The mixer gets the block and the response buffer here and is not handed them again, so
    // FSettings has to be changed in place and FResponse must keep its size: a reallocation would
    // leave the mixer with a dead pointer.
    Mixer = new TEqualizerMixer(FSettings.Block, FResponse.data(), SliderPanel);
    Mixer->setGeometry(0, 0, 560, 262);
    Mixer->Frequency = Frequency();

    TFilterForm::NewLabel(this, "lblVolume", QStringLiteral("#Volume"), {576, 8, 80, 18})->setAlignment(Qt::AlignCenter);
    VolumeTrackBar = new TVclxVTrackBar(this);
    VolumeTrackBar->setObjectName(QStringLiteral("VolumeTrackBar"));
    // The limits of the volume, range and point-count controls are taken from the settings' key
    // table, so that a changed limit needs no second edit here.
    const auto keys = TEqualizerSettings::CurveKeys();
    const TSettingsKey<TEqualizerSliderBlock> &volume = SettingsKeyOf(keys, &TEqualizerSliderBlock::Volume);
    VolumeTrackBar->SetMin(volume.IntMin());
    VolumeTrackBar->SetMax(volume.IntMax());
    VolumeTrackBar->setGeometry(605, 30, 22, 180);
    VolumeTrackBarLabel = TFilterForm::NewLabel(this, "VolumeTrackBarLabel", QStringLiteral("0 dB"), {576, 212, 80, 18});
    VolumeTrackBarLabel->setAlignment(Qt::AlignCenter);
    VolumeTrackBarChangeTimer = new QTimer(this);
    VolumeTrackBarChangeTimer->setObjectName(QStringLiteral("VolumeTrackBarChangeTimer"));
    // Each move of the volume slider restarts this single shot, so the engine gets the volume half
    // a second after the last move and not at every step of a drag.
    VolumeTrackBarChangeTimer->setInterval(500);
    VolumeTrackBarChangeTimer->setSingleShot(true);
    LevelAlarm = new TEqualizerLevelAlarm(this, {582, 240, 68, 22});
    LevelAlarm->LevelAlarmPanel->setToolTip(QStringLiteral("#LevelAlarm"));

    // The curve's shape.
    TFilterForm::NewLabel(this, "lblRange", QStringLiteral("#Range"), {8, 282, 100, 20});
    const TSettingsKey<TEqualizerSliderBlock> &range = SettingsKeyOf(keys, &TEqualizerSliderBlock::Range);
    RangeUpDown = NewUpDown(this, "RangeUpDown", range.IntMin(), range.IntMax(), range.IntStep(), {110, 280, 56, 24});
    TFilterForm::NewLabel(this, "lblNumSlider", QStringLiteral("#NumSlider"), {180, 282, 100, 20});
    const TSettingsKey<TEqualizerSliderBlock> &sliders = SettingsKeyOf(keys, &TEqualizerSliderBlock::NumSlider);
    NumSliderUpDown = NewUpDown(this, "NumSliderUpDown", sliders.IntMin(), sliders.IntMax(), sliders.IntStep(),
                                {282, 280, 56, 24});
    TFilterForm::NewLabel(this, "lblFFTSize", QStringLiteral("#FFTSize"), {352, 282, 100, 20});
    coboxFFTSize = new QComboBox(this);
    coboxFFTSize->setObjectName(QStringLiteral("coboxFFTSize"));
    for (int i = 0; i < SizeEntries; ++i)
        coboxFFTSize->addItem(QString::number(32 << i));
    coboxFFTSize->setGeometry(454, 280, 80, 24);
    BtnModeFaltung = TFilterForm::NewButton(this, "BtnModeFaltung", QStringLiteral("#ModeFaltung"), {542, 280, 56, 24});
    BtnModeFFT = TFilterForm::NewButton(this, "BtnModeFFT", QStringLiteral("FFT"), {600, 280, 52, 24});
    for (TVclxButton *b : {BtnModeFaltung, BtnModeFFT})
        b->SetGroupIndex(1);

    // Edits of every point, the presets.
    BtnReset = TFilterForm::NewButton(this, "BtnReset", QStringLiteral("0"), {8, 314, 36, 25});
    BtnMin = TFilterForm::NewButton(this, "BtnMin", QStringLiteral("-"), {48, 314, 36, 25});
    BtnMax = TFilterForm::NewButton(this, "BtnMax", QStringLiteral("+"), {88, 314, 36, 25});
    BtnZoomIn = TFilterForm::NewButton(this, "BtnZoomIn", QStringLiteral("#ZoomIn"), {132, 314, 72, 25});
    BtnZoomOut = TFilterForm::NewButton(this, "BtnZoomOut", QStringLiteral("#ZoomOut"), {208, 314, 72, 25});
    cboxPreset = new QComboBox(this);
    cboxPreset->setObjectName(QStringLiteral("cboxPreset"));
    cboxPreset->setGeometry(288, 314, 170, 25);
    BtnSave = TFilterForm::NewButton(this, "BtnSave", QStringLiteral("#Save"), {464, 314, 92, 25});
    BtnDelete = TFilterForm::NewButton(this, "BtnDelete", QStringLiteral("#Delete"), {560, 314, 92, 25});

    BtnDefault = TFilterForm::NewButton(this, "BtnDefault", QStringLiteral("#Default"), {8, 348, 96, 25});
    BtnMinimize = TFilterForm::NewButton(this, "BtnMinimize", QStringLiteral("_"), {112, 348, 30, 25});
    BtnMinimize->SetHint(QStringLiteral("#Minimize"));
    BtnOk = TFilterForm::NewButton(this, "BtnOk", QStringLiteral("#Ok"), {464, 348, 92, 25});
    BtnCancel = TFilterForm::NewButton(this, "BtnCancel", QStringLiteral("#Cancel"), {560, 348, 92, 25});
    setFixedSize(660, 382);

    FormCreate(cboxPreset);
    Mixer->OnCurveChange = [this] { RebuildFilter(); };
    // During a drag only the curve and the engine follow; the preset is dropped once, when the
    // drag ends.
    Mixer->OnDragEnd = [this](Qt::MouseButton) {
        RebuildFilter();
        Deselect();
    };
    // Connected only after the entries were added: the first item added to an empty box becomes
    // current, and that signal would have set Bits to 5 in place of the default.
    connect(coboxFFTSize, &QComboBox::currentIndexChanged, this, [this] { coboxFFTSizeChange(); });
    RangeUpDown->OnChange = [this](QObject *) { RangeUpDownClick(); };
    NumSliderUpDown->OnChange = [this](QObject *) { NumSliderUpDownClick(); };
    VolumeTrackBar->OnChange = [this](QObject *) { VolumeTrackBarChange(); };
    connect(VolumeTrackBarChangeTimer, &QTimer::timeout, this, [this] { VolumeTrackBarChangeTimerTimer(); });
    BtnModeFaltung->OnClick = [this](QObject *) { BtnModeFaltungClick(true); };
    BtnModeFFT->OnClick = [this](QObject *) { BtnModeFaltungClick(false); };
    BtnReset->OnClick = [this](QObject *) { BtnResetClick(); };
    BtnMin->OnClick = [this](QObject *) { BtnMinClick(); };
    BtnMax->OnClick = [this](QObject *) { BtnMaxClick(); };
    BtnZoomIn->OnClick = [this](QObject *) { BtnZoomInClick(); };
    BtnZoomOut->OnClick = [this](QObject *) { BtnZoomOutClick(); };
    BtnDefault->OnClick = [this](QObject *) { BtnDefaultClick(); };
    // The controls are filled while FReady is still false; the RebuildFilter after it is the first
    // to take effect and gives the engine the defaults.
    ShowBlock();
    FReady = true;
    RebuildFilter();
    UpdateDeleteButton();
}

TEqualizerForm::~TEqualizerForm() = default;

// Static because the constructor calls it for the base class's arguments, before the members of
// this class exist.
QStringList TEqualizerForm::PresetNames()
{
    return eqforms::PresetNames(TextFile, &TEqualizerSettings::PresetKey, TEqualizerSettings::PresetCount);
}

void TEqualizerForm::FillProfiles(QStringList &List, bool Clear, bool AtTop)
{
    eqforms::FillProfiles(List, PresetNames(), Clear, AtTop);
}

// ---- start and settings ---------------------------------------------------------

void TEqualizerForm::LoadUserCfg(const QString &Name, bool Defaults)
{
    // FLoaded is still false when this returns, so the caller has to set or restore it, as
    // BtnDefaultClick and PresetChange do; until then SaveUserCfg does nothing.
    FReady = false;
    FLoaded = false;
    TMemIniFile empty(QStringLiteral("defaults"));
    TIniFile file(CfgIniFileName());
    TCustomIniFile &ini = Defaults ? static_cast<TCustomIniFile &>(empty) : static_cast<TCustomIniFile &>(file);
    // The mode is read without a section, so it is shared by the presets. It has to be loaded
    // before the built-in branch, where PresetChange carries Mode and Bits over from the current
    // block.
    FSettings.LoadMode(ini);
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name;
    if (IsBuiltIn(name)) {
        FReady = true;
        // The box must show the name first, because PresetChange takes the preset from the box and
        // not from an argument.
        SelectPreset(name);
        cboxPresetChange();
        return;
    }
    QString section = FSection;
    if (name.isEmpty())
        FPresetName = TFilterProfileStore::NormalizeProfileName(ini.ReadString(FSection, QStringLiteral("Preset"), {}));
    else
        section += QLatin1Char('.') + name;
    FSettings.LoadCurve(ini, section, Frequency());
    const int zoom = ini.ReadInteger(section, QStringLiteral("Zoom"), 1);
    const int scroll = std::clamp(ini.ReadInteger(section, QStringLiteral("Scroll"), 0), 0, 1000);
    // The curve just read is used for a user preset, or for the window's section when that names
    // no preset. Otherwise the named preset replaces it through a second call: an empty Name with
    // "Preset" holding X ends as LoadUserCfg(X), and the non-empty name stops the recursion.
    if (!name.isEmpty() || FPresetName.isEmpty()) {
        FReady = true;
        ShowBlock();
        Mixer->SetZoom(zoom);
        // Set after the zoom, since a scroll bar cuts the value to the range it has at that
        // moment.
        Mixer->ScrollBar->setValue(scroll);
        RebuildFilter();
    } else {
        LoadUserCfg(FPresetName, Defaults);
    }
}

void TEqualizerForm::SaveUserCfg(const QString &Name)
{
    // Settings that were not loaded yet would overwrite the stored ones with defaults.
    if (!FLoaded)
        return;
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name.isEmpty() ? GetPresetName() : name;
    TCacheIniFile ini(CfgIniFileName());
    FSettings.SaveMode(ini);
    QString section = FSection;
    if (name.isEmpty())
        ini.WriteString(FSection, QStringLiteral("Preset"), FPresetName);
    else
        section += QLatin1Char('.') + name;
    ini.WriteInteger(section, QStringLiteral("Zoom"), Mixer->Zoom());
    ini.WriteInteger(section, QStringLiteral("Scroll"), Mixer->ScrollBar->value());
    // A curve is written for a user preset, or for the window's section when no preset is chosen.
    // With a preset chosen the section keeps only its name and the view, and the curve keys are
    // deleted so that no outdated curve stays beside the name.
    if (FPresetName.isEmpty() || !name.isEmpty()) {
        FSettings.SaveCurve(ini, section);
        return;
    }
    for (const TSettingsKey<TEqualizerSliderBlock> &key : TEqualizerSettings::CurveKeys())
        ini.DeleteKey(section, QLatin1String(key.Name));
    // The points have numbered keys, counted from 1, and are deleted up to the maximum and not
    // just up to NumSlider, as an earlier curve may have had more of them.
    for (int n = 1; n <= TEqualizerSliderBlock::MaxSliders; ++n)
        ini.DeleteKey(section, QStringLiteral("Slider%1").arg(n));
}

// ---- the curve --------------------------------------------------------------------

void TEqualizerForm::ShowBlock()
{
    FQuiet = true;
    // Normalized first, so that the controls show the values the engine will get. Moving the
    // volume slider below still calls its handler, which then only rewrites the label.
    FSettings.Block.Normalize();
    const TEqualizerSliderBlock &b = FSettings.Block;
    RangeUpDown->SetValue(b.Range);
    NumSliderUpDown->SetValue(b.NumSlider);
    coboxFFTSize->setCurrentIndex(b.Bits - 5);
    BtnModeFFT->SetDown(b.Mode == 1);
    BtnModeFaltung->SetDown(b.Mode == 0);
    VolumeTrackBar->SetPos(b.Volume);
    VolumeTrackBarLabel->setText(QString::number(b.Volume) + QStringLiteral("dB"));
    FQuiet = false;
}

void TEqualizerForm::RebuildFilter()
{
    // Also called by FrequencyChanged, which is why the rate is read anew on every rebuild.
    if (!FReady)
        return;
    Mixer->Frequency = Frequency();
    Mixer->BuildCurve();
    {
        // The lock covers only the handover to the engine; building and painting the curve stay
        // outside it, so that audio processing waits as briefly as possible.
        const std::lock_guard lock(EngineLock());
        FEngine.SetSettings(FSettings);
    }
    Mixer->Invalidate();
}

void TEqualizerForm::PresetChange()
{
    const QString name = GetPresetName();
    const int preset = eqforms::BuiltInIndex(FPresetNames, name);
    if (preset >= 0) {
        // A built-in preset describes the curve only. Mode and transform size are saved from the
        // old block before it is overwritten, so that choosing a preset does not switch the way of
        // filtering.
        const TEqualizerSliderBlock was = FSettings.Block;
        FSettings = TEqualizerSettings::Preset(preset, Frequency());
        FSettings.Block.Mode = was.Mode;
        FSettings.Block.Bits = was.Bits;
        FPresetName = name;
        FReady = true;
        ShowBlock();
        Mixer->SetZoom(1);
        RebuildFilter();
    } else if (!name.isEmpty()) {
        // Also the current preset: chosen again after an edit, it is loaded anew.
        const bool loaded = FLoaded;
        // LoadUserCfg clears FLoaded; without putting the old value back, choosing a user preset
        // would keep OK from saving.
        LoadUserCfg(name, false);
        FLoaded = loaded;
        SelectPreset(name);
    }
    UpdateDeleteButton();
}

void TEqualizerForm::RangeUpDownClick()
{
    if (FQuiet)
        return;
    Deselect();
    FSettings.Block.Range = RangeUpDown->Value();
    // The gains are kept here, unlike after a change of the number of points, so the block is
    // normalized again with the new range.
    FSettings.Block.Normalize();
    RebuildFilter();
}

void TEqualizerForm::NumSliderUpDownClick()
{
    if (FQuiet)
        return;
    Deselect();
    TEqualizerSliderBlock &b = FSettings.Block;
    b.NumSlider = NumSliderUpDown->Value();
    // With another number of points the frequencies are laid out anew, and the old gains would
    // land on the wrong ones; the curve therefore starts flat.
    std::fill(std::begin(b.Gain), std::end(b.Gain), 0);
    b.TableFrequencies(Frequency());
    RebuildFilter();
}

void TEqualizerForm::coboxFFTSizeChange()
{
    if (FQuiet)
        return;
    // The preset stays chosen, because the transform size is not part of it.
    FSettings.Block.Bits = coboxFFTSize->currentIndex() + 5;
    RebuildFilter();
}

void TEqualizerForm::VolumeTrackBarChange()
{
    VolumeTrackBarLabel->setText(QString::number(VolumeTrackBar->Pos()) + QStringLiteral("dB"));
    // The label follows at once, the engine only through the timer. Moves made by ShowBlock, or
    // before the settings are loaded, do not start it.
    if (!FQuiet && FLoaded && VolumeTrackBar->isEnabled())
        VolumeTrackBarChangeTimer->start();
}

void TEqualizerForm::VolumeTrackBarChangeTimerTimer()
{
    VolumeTrackBarChangeTimer->stop();
    // Reads the slider now and not when the timer was started, so a series of moves ends in one
    // rebuild with the last position.
    FSettings.Block.Volume = std::clamp(VolumeTrackBar->Pos(), -20, 20);
    Deselect();
    RebuildFilter();
}

void TEqualizerForm::BtnResetClick()
{
    Deselect();
    FSettings.Block.Volume = 0;
    std::fill(std::begin(FSettings.Block.Gain), std::end(FSettings.Block.Gain), 0);
    // Needed for the volume slider, which the rebuild does not touch. Range, number of points and
    // mode are left as they are.
    ShowBlock();
    RebuildFilter();
}

void TEqualizerForm::BtnMinClick()
{
    Deselect();
    // Fills the whole array with the lower end of the current range, for example -12 at a range of
    // 12. No control but the curve editor shows gains, so the rebuild is enough.
    std::fill(std::begin(FSettings.Block.Gain), std::end(FSettings.Block.Gain), -FSettings.Block.Range);
    RebuildFilter();
}

void TEqualizerForm::BtnMaxClick()
{
    Deselect();
    std::fill(std::begin(FSettings.Block.Gain), std::end(FSettings.Block.Gain), FSettings.Block.Range);
    RebuildFilter();
}

void TEqualizerForm::BtnModeFaltungClick(bool Faltung)
{
    TEqualizerSliderBlock &b = FSettings.Block;
    // A click on the mode already in use changes nothing, but ShowBlock puts both buttons back
    // into their proper state.
    if ((b.Mode == 0) == Faltung) {
        ShowBlock();
        return;
    }
    // The kernel of a convolution is an eighth of the transform it replaces.
    const int index = b.Bits - 5 + (Faltung ? -3 : 3);
    b.Mode = Faltung ? 0 : 1;
    // FFT with Bits 12 (4096) has index 7 and becomes index 4, Bits 9 (512); switching back gives
    // 4096 again. Near the ends the clamp breaks this symmetry: FFT 64 becomes 32, and 32 goes
    // back to 256.
    b.Bits = std::clamp(index, 0, SizeEntries - 1) + 5;
    ShowBlock();
    RebuildFilter();
    // Called last, so that the listener finds the engine already in the new mode, and only when
    // the mode really changed.
    if (OnModeChange)
        OnModeChange(this);
}

void TEqualizerForm::BtnZoomInClick()
{
    // Zooming concerns the view alone: neither the block nor the engine changes, and the preset
    // stays chosen.
    Mixer->SetZoom(Mixer->Zoom() + 1);
}

void TEqualizerForm::BtnZoomOutClick()
{
    Mixer->SetZoom(Mixer->Zoom() - 1);
}

void TEqualizerForm::BtnDefaultClick()
{
    // The empty ini names no preset, so the defaults are taken for the mode and the curve without
    // a second load. FLoaded is then set by hand, so that OK can save them; the stored settings
    // stay untouched until that happens.
    LoadUserCfg(QString(), true);
    FLoaded = true;
    cboxPreset->setCurrentIndex(-1);
    FPresetName.clear();
    UpdateDeleteButton();
}
