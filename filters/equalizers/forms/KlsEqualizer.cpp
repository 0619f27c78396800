/*
 * Builds the equalizer window and keeps the settings in FSettings, the controls and the engine in
 * step. A curve edit changes the slider block, then RebuildFilter recomputes the curve and hands
 * the settings to the engine under FLock, which the processing calls take too. Start loads the
 * settings in two steps, run directly or as queued calls. FLoaded permits saving, FReady holds
 * back rebuilding while settings load, and FQuiet keeps the handlers from taking control changes
 * made by code for edits.
 */
#include "filters/equalizers/forms/KlsEqualizer.h"

#include "filters/equalizers/forms/EqualizerFormParts.h"
#include "filters/equalizers/forms/EqualizerMixer.h"
#include "filters/framework/FilterProfileStore.h"
#include "foundation/config/CacheIniFile.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/controls/VclxVTrackBar.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/MemIniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

const QString Section = QString::fromLatin1(TEqualizerSettings::Section);
constexpr int SizeEntries = 10; // 32 .. 16384

TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->SetCaption(Caption);
    b->setGeometry(Geometry);
    return b;
}

QLabel *NewLabel(QWidget *Parent, const QString &Caption, const QRect &Geometry)
{
    auto *l = new QLabel(Caption, Parent);
    l->setGeometry(Geometry);
    return l;
}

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

// FResponse gets its full size here because the mixer is handed its raw data pointer below.
// Resizing the vector later could move the storage and leave that pointer dangling.
TEqualizerForm::TEqualizerForm(QWidget *Owner)
    : QDialog(Owner)
    , FResponse(TEqualizerSliderBlock::MaxPoints, 0.0f)
{
    setObjectName(QStringLiteral("EqualizerForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    FSettings = TEqualizerSettings::Defaults(FFrequency);

    SliderPanel = new QWidget(this);
    SliderPanel->setObjectName(QStringLiteral("SliderPanel"));
    SliderPanel->setGeometry(8, 8, 560, 262);
    Mixer = new TEqualizerMixer(FSettings.Block, FResponse.data(), SliderPanel);
    Mixer->setGeometry(0, 0, 560, 262);
    Mixer->Frequency = FFrequency;

    NewLabel(this, QStringLiteral("#Volume"), {576, 8, 80, 18})->setAlignment(Qt::AlignCenter);
    VolumeTrackBar = new TVclxVTrackBar(this);
    VolumeTrackBar->setObjectName(QStringLiteral("VolumeTrackBar"));
    VolumeTrackBar->SetMin(-20);
    VolumeTrackBar->SetMax(20);
    VolumeTrackBar->setGeometry(605, 30, 22, 180);
    VolumeTrackBarLabel = NewLabel(this, QStringLiteral("0 dB"), {576, 212, 80, 18});
    VolumeTrackBarLabel->setObjectName(QStringLiteral("VolumeTrackBarLabel"));
    VolumeTrackBarLabel->setAlignment(Qt::AlignCenter);
    VolumeTrackBarChangeTimer = new QTimer(this);
    VolumeTrackBarChangeTimer->setObjectName(QStringLiteral("VolumeTrackBarChangeTimer"));
    VolumeTrackBarChangeTimer->setInterval(500);
    VolumeTrackBarChangeTimer->setSingleShot(true);
    LevelAlarm = new TEqualizerLevelAlarm(this, {582, 240, 68, 22});
    LevelAlarm->LevelAlarmPanel->setToolTip(QStringLiteral("#LevelAlarm"));

    // The curve's shape.
    NewLabel(this, QStringLiteral("#Range"), {8, 282, 100, 20});
    RangeUpDown = NewUpDown(this, "RangeUpDown", 10, 100, 5, {110, 280, 56, 24});
    NewLabel(this, QStringLiteral("#NumSlider"), {180, 282, 100, 20});
    NumSliderUpDown = NewUpDown(this, "NumSliderUpDown", 1, TEqualizerSliderBlock::MaxSliders, 1, {282, 280, 56, 24});
    NewLabel(this, QStringLiteral("#FFTSize"), {352, 282, 100, 20});
    coboxFFTSize = new QComboBox(this);
    coboxFFTSize->setObjectName(QStringLiteral("coboxFFTSize"));
    for (int i = 0; i < SizeEntries; ++i)
        coboxFFTSize->addItem(QString::number(32 << i));
    coboxFFTSize->setGeometry(454, 280, 80, 24);
    BtnModeFaltung = NewButton(this, "BtnModeFaltung", QStringLiteral("#ModeFaltung"), {542, 280, 56, 24});
    BtnModeFFT = NewButton(this, "BtnModeFFT", QStringLiteral("FFT"), {600, 280, 52, 24});
    for (TVclxButton *b : {BtnModeFaltung, BtnModeFFT})
        b->SetGroupIndex(1);

    // Edits of every point, the presets.
    BtnReset = NewButton(this, "BtnReset", QStringLiteral("0"), {8, 314, 36, 25});
    BtnMin = NewButton(this, "BtnMin", QStringLiteral("-"), {48, 314, 36, 25});
    BtnMax = NewButton(this, "BtnMax", QStringLiteral("+"), {88, 314, 36, 25});
    BtnZoomIn = NewButton(this, "BtnZoomIn", QStringLiteral("#ZoomIn"), {132, 314, 72, 25});
    BtnZoomOut = NewButton(this, "BtnZoomOut", QStringLiteral("#ZoomOut"), {208, 314, 72, 25});
    cboxPreset = new QComboBox(this);
    cboxPreset->setObjectName(QStringLiteral("cboxPreset"));
    cboxPreset->setGeometry(288, 314, 170, 25);
    BtnSave = NewButton(this, "BtnSave", QStringLiteral("#Save"), {464, 314, 92, 25});
    BtnDelete = NewButton(this, "BtnDelete", QStringLiteral("#Delete"), {560, 314, 92, 25});

    BtnDefault = NewButton(this, "BtnDefault", QStringLiteral("#Default"), {8, 348, 96, 25});
    BtnMinimize = NewButton(this, "BtnMinimize", QStringLiteral("_"), {112, 348, 30, 25});
    BtnMinimize->SetHint(QStringLiteral("#Minimize"));
    BtnMinimize->hide();
    BtnOk = NewButton(this, "BtnOk", QStringLiteral("#Ok"), {464, 348, 92, 25});
    BtnCancel = NewButton(this, "BtnCancel", QStringLiteral("#Cancel"), {560, 348, 92, 25});
    setFixedSize(660, 382);

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QLatin1String(TextFile));
    FTexts = texts;
    FPresetNames = PresetNames();

    Mixer->OnCurveChange = [this] { RebuildFilter(); };
    Mixer->OnDragEnd = [this](Qt::MouseButton) {
        RebuildFilter();
        Deselect();
    };
    // Qt emits activated only for a choice by the user, so code that selects a preset has to call
    // cboxPresetChange itself. The size box below uses currentIndexChanged, which also fires when
    // code sets the index, and its handler therefore depends on FQuiet.
    connect(cboxPreset, &QComboBox::activated, this, [this] { cboxPresetChange(); });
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
    BtnOk->OnClick = [this](QObject *) { BtnOkClick(); };
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    BtnSave->OnClick = [this](QObject *) { BtnSaveClick(); };
    BtnDelete->OnClick = [this](QObject *) { BtnDeleteClick(); };
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
    ShowBlock();
    // RebuildFilter returns at once while this is false, so the first build happens here, with
    // every control and handler in place.
    FReady = true;
    RebuildFilter();
    UpdateDeleteButton();
}

TEqualizerForm::~TEqualizerForm() = default;

QString TEqualizerForm::Text(const char *Key) const
{
    const QString text = FTexts->GetText(QLatin1String(Key));
    // A result that starts with a question mark counts as a missing text, and the key is shown in
    // its place.
    return text.startsWith(QLatin1Char('?')) ? QString::fromLatin1(Key) : text;
}

// Static, so it opens the text file itself instead of using FTexts. The list must stay in preset
// order: the position BuiltInIndex finds in it is passed on to TEqualizerSettings::Preset.
QStringList TEqualizerForm::PresetNames()
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QLatin1String(TextFile));
    QStringList names;
    for (int i = 0; i < TEqualizerSettings::PresetCount; ++i) {
        const QString key = QLatin1String(TEqualizerSettings::PresetKey(i));
        const QString name = texts.GetText(key);
        names << (name.startsWith(QLatin1Char('?')) ? key : name);
    }
    return names;
}

void TEqualizerForm::FillProfiles(QStringList &List, bool Clear, bool AtTop)
{
    eqforms::FillProfiles(List, PresetNames(), Clear, AtTop);
}

// ---- start and settings ---------------------------------------------------------

void TEqualizerForm::Start(bool Async)
{
    // Set before anything is loaded, so a later showEvent does not start the window again and
    // overwrite what the host has loaded. The queued variant runs once control is back in the
    // event loop, after the show event that asked for it.
    FStarted = true;
    if (Async)
        QMetaObject::invokeMethod(this, [this] { Message1025(true); }, Qt::QueuedConnection);
    else
        Message1025(false);
}

void TEqualizerForm::Message1025(bool Async)
{
    // Decided here and not in the constructor, where the object is not yet a
    // TEqualizerFormRealTime and the host has had no chance to set OnMinimize.
    BtnMinimize->setVisible(dynamic_cast<TEqualizerFormRealTime *>(this) && OnMinimize);
    // The box has to be filled before LoadUserCfg, which may select an entry in it.
    eqforms::FillPresetBox(cboxPreset, FPresetNames, Section);
    LoadUserCfg(FStartPreset, false);
    Mixer->ScrollBar->setValue(FScroll);
    if (Async) {
        // Must follow LoadUserCfg, which clears the flag. The direct path leaves it false, so an
        // offline window cannot write its settings to the ini file through SaveUserCfg.
        FLoaded = true;
        QMetaObject::invokeMethod(this, [this] { Message1026(); }, Qt::QueuedConnection);
    } else {
        Message1026();
    }
}

// Brings the box in line with the loaded preset. A built-in preset is applied again by the call
// below; a user preset selected here already matches FPresetName and is not loaded a second time.
void TEqualizerForm::Message1026()
{
    eqforms::SelectPreset(cboxPreset, FPresetNames, FPresetName);
    cboxPresetChange();
}

// Takes one of three ways. A built-in name is applied through the preset box, a user name reads
// its own section, such as "Equalizer.Mine", and an empty name reads "Equalizer", whose "Preset"
// key may point to one of the other two.
void TEqualizerForm::LoadUserCfg(const QString &Name, bool Defaults)
{
    // Holds back RebuildFilter until the new settings are complete. Each way out sets the flag
    // again, either here or in the call it ends with.
    FReady = false;
    FLoaded = false;
    TMemIniFile empty(QStringLiteral("defaults"));
    TIniFile file(CfgIniFileName());
    // With Defaults the reads go to an ini without entries, so each of them yields its fallback
    // value.
    TCustomIniFile &ini = Defaults ? static_cast<TCustomIniFile &>(empty) : static_cast<TCustomIniFile &>(file);
    FSettings.LoadMode(ini);
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name;
    if (eqforms::BuiltInIndex(FPresetNames, name) >= 0) {
        FReady = true;
        eqforms::SelectPreset(cboxPreset, FPresetNames, name);
        cboxPresetChange();
        return;
    }
    QString section = Section;
    if (name.isEmpty())
        FPresetName = TFilterProfileStore::NormalizeProfileName(ini.ReadString(Section, QStringLiteral("Preset"), {}));
    else
        section += QLatin1Char('.') + name;
    FSettings.LoadCurve(ini, section, FFrequency);
    const int zoom = ini.ReadInteger(section, QStringLiteral("Zoom"), 1);
    // Only remembered here. The callers that want it set the scroll bar afterwards, once the zoom
    // has been applied.
    FScroll = std::clamp(ini.ReadInteger(section, QStringLiteral("Scroll"), 0), 0, 1000);
    if (!name.isEmpty() || FPresetName.isEmpty()) {
        FReady = true;
        ShowBlock();
        Mixer->SetZoom(zoom);
        RebuildFilter();
    } else {
        // The main section named a preset, so the curve just read is replaced by that preset's.
        // The name is not empty this time, so the recursion ends after one step.
        LoadUserCfg(FPresetName, Defaults);
    }
}

// An empty name saves the current state to "Equalizer", any other name saves a user preset to
// "Equalizer.<name>". Nothing is written until FLoaded is set, which keeps a window that is still
// loading from overwriting the stored settings.
void TEqualizerForm::SaveUserCfg(const QString &Name)
{
    if (!FLoaded)
        return;
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name.isEmpty() ? GetPresetName() : name;
    TCacheIniFile ini(CfgIniFileName());
    FSettings.SaveMode(ini);
    QString section = Section;
    if (name.isEmpty())
        ini.WriteString(Section, QStringLiteral("Preset"), FPresetName);
    else
        section += QLatin1Char('.') + name;
    ini.WriteInteger(section, QStringLiteral("Zoom"), Mixer->Zoom());
    ini.WriteInteger(section, QStringLiteral("Scroll"), Mixer->ScrollBar->value());
    // The curve is stored for a user preset or when no preset is selected. Otherwise the main
    // section keeps just the name: with "Mine" selected, "Preset" becomes "Mine" and the curve
    // keys below are deleted, since LoadUserCfg fetches the curve from "Equalizer.Mine".
    if (FPresetName.isEmpty() || !name.isEmpty()) {
        FSettings.SaveCurve(ini, section);
        return;
    }
    for (const char *key : {"Range", "Volume", "NumSlider"})
        ini.DeleteKey(section, QLatin1String(key));
    for (int n = 1; n <= TEqualizerSliderBlock::MaxSliders; ++n)
        ini.DeleteKey(section, QStringLiteral("Slider%1").arg(n));
}

QString TEqualizerForm::GetPresetName() const
{
    return TFilterProfileStore::NormalizeProfileName(cboxPreset->currentIndex() < 0 ? QString()
                                                                                    : cboxPreset->currentText());
}

// ---- the curve --------------------------------------------------------------------

void TEqualizerForm::ShowBlock()
{
    // Setting the controls fires their change handlers, which would take the values for edits,
    // drop the selected preset and rebuild the filter. The flag makes them return early, or in the
    // case of the volume only update the label.
    FQuiet = true;
    FSettings.Block.Normalize();
    const TEqualizerSliderBlock &b = FSettings.Block;
    RangeUpDown->SetValue(b.Range);
    NumSliderUpDown->SetValue(b.NumSlider);
    // Entry i of the box is 2 to the power of i + 5, so index and Bits differ by 5: Bits 10
    // selects entry 5, which is 1024. Normalize has to run first, as Bits is used as an index
    // here.
    coboxFFTSize->setCurrentIndex(b.Bits - 5);
    BtnModeFFT->SetDown(b.Mode == 1);
    BtnModeFaltung->SetDown(b.Mode == 0);
    VolumeTrackBar->SetPos(b.Volume);
    VolumeTrackBarLabel->setText(QString::number(b.Volume) + QStringLiteral(" dB"));
    FQuiet = false;
}

// Call this after every change to the slider block; until then the engine works with the old
// settings. Only the engine is shared with the processing thread, so the lock covers just the
// hand-over and audio blocks do not wait for BuildCurve.
void TEqualizerForm::RebuildFilter()
{
    if (!FReady)
        return;
    Mixer->Frequency = FFrequency;
    Mixer->BuildCurve();
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FEngine.SetSettings(FSettings);
    }
    Mixer->Invalidate();
}

// An edited curve no longer matches its preset, so the box loses its selection. GetPresetName is
// then empty, which makes SaveUserCfg store the curve itself instead of a preset name. While
// settings are still loading the selection stays.
void TEqualizerForm::Deselect()
{
    if (FLoaded)
        cboxPreset->setCurrentIndex(-1);
    UpdateDeleteButton();
}

void TEqualizerForm::UpdateDeleteButton()
{
    const QString name = GetPresetName();
    BtnDelete->setEnabled(!name.isEmpty() && eqforms::BuiltInIndex(FPresetNames, name) < 0);
}

void TEqualizerForm::cboxPresetChange()
{
    const QString name = GetPresetName();
    const int preset = eqforms::BuiltInIndex(FPresetNames, name);
    if (preset >= 0) {
        // Mode and transform size are not part of a built-in preset, so they are carried over from
        // the old block.
        const TEqualizerSliderBlock was = FSettings.Block;
        FSettings = TEqualizerSettings::Preset(preset, FFrequency);
        FSettings.Block.Mode = was.Mode;
        FSettings.Block.Bits = was.Bits;
        FPresetName = name;
        FReady = true;
        ShowBlock();
        Mixer->SetZoom(1);
        RebuildFilter();
    } else if (!name.isEmpty() && name.compare(FPresetName, Qt::CaseInsensitive) != 0) {
        // LoadUserCfg clears FLoaded. Without putting it back, a window that was allowed to save
        // would lose that right by choosing a preset.
        const bool loaded = FLoaded;
        LoadUserCfg(name, false);
        FLoaded = loaded;
        eqforms::SelectPreset(cboxPreset, FPresetNames, name);
        Mixer->ScrollBar->setValue(FScroll);
    }
    UpdateDeleteButton();
}

void TEqualizerForm::RangeUpDownClick()
{
    if (FQuiet)
        return;
    Deselect();
    FSettings.Block.Range = RangeUpDown->Value();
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
    // Clears the whole array, not just the points in use, so no old gain reappears when the number
    // of points is raised later. The new count is stored first because TableFrequencies works on
    // this block.
    std::fill(std::begin(b.Gain), std::end(b.Gain), 0);
    b.TableFrequencies(FFrequency);
    RebuildFilter();
}

void TEqualizerForm::coboxFFTSizeChange()
{
    if (FQuiet)
        return;
    // The inverse of ShowBlock's mapping: entry 7, which is 4096, gives Bits 12. The preset stays
    // selected, because a built-in preset does not set the size.
    FSettings.Block.Bits = coboxFFTSize->currentIndex() + 5;
    RebuildFilter();
}

void TEqualizerForm::VolumeTrackBarChange()
{
    VolumeTrackBarLabel->setText(QString::number(VolumeTrackBar->Pos()) + QStringLiteral(" dB"));
    // Each move restarts the 500 ms timer, so a drag updates the label at once but rebuilds the
    // filter only when the bar has rested for half a second.
    if (!FQuiet && FLoaded && VolumeTrackBar->isEnabled())
        VolumeTrackBarChangeTimer->start();
}

void TEqualizerForm::VolumeTrackBarChangeTimerTimer()
{
    // Matters when the handler is called directly: a timeout still pending would otherwise repeat
    // the work.
    VolumeTrackBarChangeTimer->stop();
    FSettings.Block.Volume = std::clamp(VolumeTrackBar->Pos(), -20, 20);
    Deselect();
    RebuildFilter();
}

void TEqualizerForm::BtnResetClick()
{
    Deselect();
    FSettings.Block.Volume = 0;
    std::fill(std::begin(FSettings.Block.Gain), std::end(FSettings.Block.Gain), 0);
    // Needed because the volume changed along with the gains, and its bar and label must follow.
    // The buttons for minimum and maximum touch no value shown by these controls and do without
    // it.
    ShowBlock();
    RebuildFilter();
}

void TEqualizerForm::BtnMinClick()
{
    Deselect();
    // Range bounds the gain in both directions: with Range 20 this button sets every point to -20
    // and the next one to 20.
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
    if ((b.Mode == 0) == Faltung) {
        // The requested mode is already on, so only the two buttons are set again to show it.
        ShowBlock();
        return;
    }
    // The kernel of a convolution is an eighth of the transform it replaces.
    const int index = b.Bits - 5 + (Faltung ? -3 : 3);
    b.Mode = Faltung ? 0 : 1;
    // From FFT with 4096 (Bits 12, entry 7) the index becomes 4, so Bits is 9 and the kernel 512.
    // At the ends the clamp wins and the way back differs: 64 would give entry -2, becomes 32, and
    // returns as 256.
    b.Bits = std::clamp(index, 0, SizeEntries - 1) + 5;
    ShowBlock();
    RebuildFilter();
    if (OnModeChange)
        OnModeChange(this);
}

void TEqualizerForm::BtnZoomInClick()
{
    // Zooming changes nothing in FSettings, so the preset stays selected and no rebuild is asked
    // for here.
    Mixer->SetZoom(Mixer->Zoom() + 1);
}

void TEqualizerForm::BtnZoomOutClick()
{
    Mixer->SetZoom(Mixer->Zoom() - 1);
}

void TEqualizerForm::BtnDefaultClick()
{
    LoadUserCfg(QString(), true);
    // LoadUserCfg has cleared the flag; it is set again so that the defaults can be saved. The ini
    // file itself stays unchanged until then.
    FLoaded = true;
    cboxPreset->setCurrentIndex(-1);
    FPresetName.clear();
    UpdateDeleteButton();
}

void TEqualizerForm::BtnOkClick()
{
    // SaveUserCfg would return without writing if the flag were still false.
    FLoaded = true;
    SaveUserCfg(QString());
    if (OnMinimize)
        OnMinimize(this);
    else
        done(QDialog::Accepted);
}

void TEqualizerForm::BtnCancelClick()
{
    done(QDialog::Rejected);
}

void TEqualizerForm::BtnSaveClick()
{
    const QString name =
        eqforms::AskPresetName(this, Text("SavePresetCaption"), Text("SavePresetName"), GetPresetName(), FPresetNames);
    if (name.isEmpty())
        return;
    // Saving under a name is allowed even if the window is not marked as loaded. The flag is
    // raised for this one call and then put back, so the general rule still holds afterwards.
    const bool loaded = FLoaded;
    FLoaded = true;
    SaveUserCfg(name);
    FLoaded = loaded;
    eqforms::FillPresetBox(cboxPreset, FPresetNames, Section);
    eqforms::SelectPreset(cboxPreset, FPresetNames, name);
    FPresetName = name;
    UpdateDeleteButton();
}

void TEqualizerForm::BtnDeleteClick()
{
    const QString name = GetPresetName();
    // Built-in presets have no section of their own to erase, so they are refused here as well as
    // by the disabled button.
    if (name.isEmpty() || eqforms::BuiltInIndex(FPresetNames, name) >= 0)
        return;
    if (!eqforms::AskDeletePreset(this, Text("DeleteEqualizerPreset"), Text("Delete"), name))
        return;
    {
        // The inner block ends the ini object's life before the preset box is filled again.
        TCacheIniFile ini(CfgIniFileName());
        ini.EraseSection(Section + QLatin1Char('.') + name);
    }
    eqforms::FillPresetBox(cboxPreset, FPresetNames, Section);
    // Selecting by code does not emit activated, so the change handler is called by hand to load
    // the entry now shown.
    cboxPreset->setCurrentIndex(0);
    cboxPresetChange();
}

// ---- processing -------------------------------------------------------------------

void TEqualizerForm::SetFrequency(int Hz)
{
    // Call SetFrequency before Start: presets and stored curves are loaded for the rate set at
    // that moment. Values below 1 are raised to 1, and an unchanged rate costs no rebuild.
    Hz = std::max(Hz, 1);
    if (Hz == FFrequency)
        return;
    FFrequency = Hz;
    {
        // The lock must be released before RebuildFilter, which takes it again; a std::mutex
        // cannot be locked twice by the same thread.
        const std::lock_guard<std::mutex> lock(FLock);
        FEngine.SetFrequency(Hz);
    }
    RebuildFilter();
}

void TEqualizerForm::SetStereo(bool Value)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.SetStereo(Value);
}

void TEqualizerForm::SetChannelRange(int First, int Last)
{
    // Channels count from 0 and both ends are included: the offline engine passes 0, 0 for the
    // first channel alone and 1, 1 for the second.
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.SetChannelRange(First, Last);
}

void TEqualizerForm::ResetState()
{
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.ResetState();
}

int TEqualizerForm::SampleDelay() const
{
    // Locked even for reading, so the delay is not fetched while SetSettings is halfway through.
    const std::lock_guard<std::mutex> lock(FLock);
    return FEngine.GetSampleDelay();
}

void TEqualizerForm::ProcessStereo(TStereoFrame *Frames, int Count)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FEngine.ProcessStereo(Frames, Count);
    }
    // The level check serves the display only, so a hidden window skips the scan. FVisible is
    // atomic because window events write it while the processing thread reads it.
    if (!FVisible)
        return;
    // Looks at the processed frames, outside the lock. The first sample beyond full scale ends the
    // scan, so a block triggers the alarm at most once; exactly 1.0 does not count.
    for (int i = 0; i < Count; ++i)
        if (std::fabs(Frames[i].Left) > 1.0f || std::fabs(Frames[i].Right) > 1.0f) {
            LevelAlarm->Trigger();
            return;
        }
}

void TEqualizerForm::ProcessMono(float *Samples, int Count)
{
    // Unlike ProcessStereo, this does not check the level.
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.ProcessMono(Samples, Count);
}

// ---- window -----------------------------------------------------------------------

void TEqualizerForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FVisible = true;
    // The first show loads the settings, unless the host has already called Start; showing the
    // window again keeps the current state.
    if (!FStarted)
        Start(true);
}

void TEqualizerForm::hideEvent(QHideEvent *e)
{
    FVisible = false;
    QDialog::hideEvent(e);
}

void TEqualizerForm::closeEvent(QCloseEvent *e)
{
    // From here on SaveUserCfg writes nothing unless OK, Default or a named save raises the flag
    // again.
    FLoaded = false;
    TCloseAction action = CloseAction;
    if (OnClose)
        OnClose(this, action);
    QDialog::closeEvent(e);
    // The window is still handling its own event, so the deletion is left to the event loop.
    if (action == caFree)
        deleteLater();
}

// ---- the rack's and the offline run's instances ---------------------------------

TEqualizerFormRealTime::TEqualizerFormRealTime(QWidget *Owner)
    : TEqualizerForm(Owner)
{
    // Closing this window also destroys it, so its holder must drop the pointer by then.
    CloseAction = caFree;
}

TEqualizerFormInvisible::TEqualizerFormInvisible(QWidget *Owner)
    : TEqualizerForm(Owner)
{
}

void TEqualizerFormInvisible::setVisible(bool Visible)
{
    Q_UNUSED(Visible);
    // Every request to show is turned into hiding, so no showEvent starts this instance. The
    // offline run has to call Start(false) itself.
    TEqualizerForm::setVisible(false);
}
