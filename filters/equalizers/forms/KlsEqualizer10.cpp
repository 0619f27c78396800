/*
 * Turns slider positions into engine settings, and routes presets, audio and painting through that
 * one engine. Sliders are the single source of the settings: Settings() reads them, s0Change hands
 * them to FEngine, and presets or ini sections reach the engine by being shown on the sliders
 * first. Two flags steer that path: FResetGuard silences s0Change while many bars move, and
 * FPresetGuard keeps the preset selected while the curve is renewed. FLoaded decides whether
 * saving and deselecting take effect. FLock protects the engine, which the processing calls and
 * the window share, and it is held just for engine access.
 */
#include "filters/equalizers/forms/KlsEqualizer10.h"

#include "filters/equalizers/forms/EqualizerFormParts.h"
#include "filters/framework/FilterProfileStore.h"
#include "foundation/config/CacheIniFile.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxVTrackBar.h"
#include "foundation/ui/KlsDraw.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/MemIniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

const QString Section = QString::fromLatin1(TEqualizer10Settings::Section);
// Sliders and graph share this spacing: band k is centred at GraphLeft + 13 + 40 * k in the
// window, so 53 for band 0 and 413 for band 9, in both boxes.
constexpr int BandSpacing = 40; // the graph's band lines and the slider columns
constexpr int GraphLeft = 40;
constexpr int GraphWidth = 9 * BandSpacing + 28;
constexpr int FormWidth = 500;

TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->SetCaption(Caption);
    b->setGeometry(Geometry);
    return b;
}

// The windows' colours are given with red in the low byte.
QColor LowRed(int Value)
{
    // For example 15449725 gives red 125, green 190 and blue 235, the light blue of the curve.
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

TVclxVTrackBar *NewBar(QWidget *Parent, const QString &Name, int CentreX)
{
    auto *bar = new TVclxVTrackBar(Parent);
    bar->setObjectName(Name);
    bar->SetMin(-TEqualizer10Settings::MaxValue);
    bar->SetMax(TEqualizer10Settings::MaxValue);
    // The thumb's centre (16 pixels) runs over the level lines 25..145.
    bar->setGeometry(CentreX - 11, 17, 22, 137);
    bar->SetShowPosHint(true);
    return bar;
}

} // namespace

// Builds the controls first, then the texts and preset names, then the handlers, and last a curve
// from the bars' starting positions, so the engine has settings before anything is loaded.
TEqualizer10Form::TEqualizer10Form(QWidget *Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("Equalizer10Form"));
    setWindowTitle(QStringLiteral("#Caption"));

    TopPaintBox = new TEqualizerPaintBox(this, "TopPaintBox", [this](QPainter &p) { TopPaintBoxPaint(p); });
    TopPaintBox->setGeometry(0, 0, FormWidth, 128);
    GraphPaintBox =
        new TEqualizerPaintBox(TopPaintBox, "GraphPaintBox", [this](QPainter &p) { GraphPaintBoxPaint(p); });
    GraphPaintBox->setGeometry(GraphLeft, 8, GraphWidth, 112);
    LevelAlarm = new TEqualizerLevelAlarm(TopPaintBox, {FormWidth - 56, 10, 46, 22});
    LevelAlarm->LevelAlarmPanel->setToolTip(QStringLiteral("#LevelAlarm"));

    SliderPaintBox =
        new TEqualizerPaintBox(this, "SliderPaintBox", [this](QPainter &p) { SliderPaintBoxPaint(p); });
    SliderPaintBox->setGeometry(0, 128, FormWidth, 176);
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k) {
        const int x = GraphLeft + 13 + BandSpacing * k;
        s[k] = NewBar(SliderPaintBox, QStringLiteral("s%1").arg(k), x);
        L[k] = new QLabel(QString::number(double(TEqualizer10::BandFreq[size_t(k)])), SliderPaintBox);
        L[k]->setObjectName(QStringLiteral("L%1").arg(k));
        L[k]->setAlignment(Qt::AlignCenter);
        L[k]->setGeometry(x - BandSpacing / 2, 154, BandSpacing, 18);
        // Set after the bar's range, and no bar may move until volume exists too: s0Change reads
        // all ten bands and the volume through Settings().
        s[k]->OnChange = [this](QObject *) { s0Change(); };
    }
    volume = NewBar(SliderPaintBox, QStringLiteral("volume"), FormWidth - 30);
    volume->OnChange = [this](QObject *) { s0Change(); };
    VolumeLabel = new QLabel(QStringLiteral("#Volume"), SliderPaintBox);
    VolumeLabel->setObjectName(QStringLiteral("VolumeLabel"));
    VolumeLabel->setAlignment(Qt::AlignCenter);
    VolumeLabel->setGeometry(FormWidth - 64, 154, 64, 18);

    BottomPaintBox =
        new TEqualizerPaintBox(this, "BottomPaintBox", [this](QPainter &p) { BottomPaintBoxPaint(p); });
    BottomPaintBox->setGeometry(0, 304, FormWidth, 80);
    cbxPreset = new QComboBox(BottomPaintBox);
    cbxPreset->setObjectName(QStringLiteral("cbxPreset"));
    cbxPreset->setGeometry(8, 8, 280, 25);
    BtnSave = NewButton(BottomPaintBox, "BtnSave", QStringLiteral("#Save"), {296, 8, 96, 25});
    BtnDelete = NewButton(BottomPaintBox, "BtnDelete", QStringLiteral("#Delete"), {398, 8, 94, 25});
    BtnReset = NewButton(BottomPaintBox, "BtnReset", QStringLiteral("0"), {8, 44, 36, 25});
    BtnMin = NewButton(BottomPaintBox, "BtnMin", QStringLiteral("-12"), {48, 44, 36, 25});
    BtnMax = NewButton(BottomPaintBox, "BtnMax", QStringLiteral("+12"), {88, 44, 36, 25});
    BtnDefault = NewButton(BottomPaintBox, "BtnDefault", QStringLiteral("#Default"), {132, 44, 96, 25});
    BtnMinimize = NewButton(BottomPaintBox, "BtnMinimize", QStringLiteral("_"), {236, 44, 30, 25});
    BtnMinimize->SetHint(QStringLiteral("#Minimize"));
    BtnMinimize->hide();
    BtnOk = NewButton(BottomPaintBox, "BtnOk", QStringLiteral("#Ok"), {296, 44, 96, 25});
    BtnCancel = NewButton(BottomPaintBox, "BtnCancel", QStringLiteral("#Cancel"), {398, 44, 94, 25});
    setFixedSize(FormWidth, 384);

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsequalizer10.txr"));
    FTexts = texts;
    FPresetNames = PresetNames();

    // activated reports the user's choice only, not setCurrentIndex. Code that selects an entry
    // itself therefore calls cbxPresetChange afterwards when the values must follow.
    connect(cbxPreset, &QComboBox::activated, this, [this] { cbxPresetChange(); });
    BtnReset->OnClick = [this](QObject *) { BtnResetClick(); };
    BtnMin->OnClick = [this](QObject *) { BtnMinClick(); };
    BtnMax->OnClick = [this](QObject *) { BtnMaxClick(); };
    BtnDefault->OnClick = [this](QObject *) { BtnDefaultClick(); };
    BtnOk->OnClick = [this](QObject *) { BtnOkClick(); };
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    BtnSave->OnClick = [this](QObject *) { BtnSaveClick(); };
    BtnDelete->OnClick = [this](QObject *) { BtnDeleteClick(); };
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
    ComputeCurveKeepPreset();
    UpdateDeleteButton();
}

TEqualizer10Form::~TEqualizer10Form() = default;

// A result beginning with "?" counts as a missing text, and the key itself is shown instead.
QString TEqualizer10Form::Text(const char *Key) const
{
    const QString text = FTexts->GetText(QLatin1String(Key));
    return text.startsWith(QLatin1Char('?')) ? QString::fromLatin1(Key) : text;
}

// Static, so it opens the text file itself and works without a window. The order matters: a name's
// index in this list is the number given to TEqualizer10Settings::Preset.
QStringList TEqualizer10Form::PresetNames()
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsequalizer10.txr"));
    QStringList names;
    for (int i = 0; i < TEqualizer10Settings::PresetCount; ++i) {
        const QString key = QLatin1String(TEqualizer10Settings::PresetKey(i));
        const QString name = texts.GetText(key);
        names << (name.startsWith(QLatin1Char('?')) ? key : name);
    }
    return names;
}

void TEqualizer10Form::FillProfiles(QStringList &List, bool Clear, bool AtTop)
{
    eqforms::FillProfiles(List, PresetNames(), Clear, AtTop);
}

// ---- start and settings ---------------------------------------------------------

void TEqualizer10Form::Start(bool Async)
{
    // Set before the queued work runs, so that a show event in between does not start the window a
    // second time. It is never cleared here, so hiding and showing again keeps the sliders as they
    // are.
    FStarted = true;
    if (Async)
        QMetaObject::invokeMethod(this, [this] { Message1025(true); }, Qt::QueuedConnection);
    else
        Message1025(false);
}

// First half of the start: fills the preset box, then loads, since loading may select an entry.
// With Async false FLoaded stays false, so SaveUserCfg writes nothing until OK is clicked or
// something else sets the flag.
void TEqualizer10Form::Message1025(bool Async)
{
    // Decided here and not in the constructor, where the object is not yet a
    // TEqualizer10FormRealTime for dynamic_cast and the host has not yet set OnMinimize.
    BtnMinimize->setVisible(dynamic_cast<TEqualizer10FormRealTime *>(this) && OnMinimize);
    eqforms::FillPresetBox(cbxPreset, FPresetNames, Section);
    LoadUserCfg(FStartPreset, false);
    if (Async) {
        FLoaded = true;
        QMetaObject::invokeMethod(this, [this] { Message1026(); }, Qt::QueuedConnection);
    } else {
        Message1026();
    }
}

// Second half of the start: makes the box agree with the name that LoadUserCfg settled on. For a
// user preset just loaded the names match, so cbxPresetChange does not read it again.
void TEqualizer10Form::Message1026()
{
    eqforms::SelectPreset(cbxPreset, FPresetNames, FPresetName);
    cbxPresetChange();
}

TEqualizer10Settings TEqualizer10Form::Settings() const
{
    TEqualizer10Settings result;
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k)
        result.Slider[size_t(k)] = s[k]->Pos();
    result.Volume = volume->Pos();
    result.Normalize();
    return result;
}

// Moves the bars silently. The engine still has the old settings afterwards, so the caller must
// follow with s0Change or ComputeCurveKeepPreset; this way the curve is computed once, not once
// for each bar.
void TEqualizer10Form::ShowSettings(const TEqualizer10Settings &S)
{
    FResetGuard = true;
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k)
        s[k]->SetPos(S.Slider[size_t(k)]);
    volume->SetPos(S.Volume);
    FResetGuard = false;
}

void TEqualizer10Form::LoadUserCfg(const QString &Name, bool Defaults)
{
    // Cleared for the whole load and left cleared. Callers that need saving or deselecting to work
    // afterwards restore it themselves, as cbxPresetChange and BtnDefaultClick do.
    FLoaded = false;
    // A local copy is needed because the call at the end passes FPresetName itself, which is
    // assigned on the next line.
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name;
    if (eqforms::BuiltInIndex(FPresetNames, name) >= 0) {
        // The values reach the bars through the box: cbxPresetChange reads the name back from the
        // selected entry, so the box must have been filled before.
        eqforms::SelectPreset(cbxPreset, FPresetNames, name);
        cbxPresetChange();
        ResetState();
        return;
    }
    TMemIniFile empty(QStringLiteral("defaults"));
    TIniFile file(CfgIniFileName());
    TCustomIniFile &ini = Defaults ? static_cast<TCustomIniFile &>(empty) : static_cast<TCustomIniFile &>(file);
    QString section = Section;
    // Without a name the section's "Preset" entry tells what was current. The empty ini has none,
    // so Defaults ends with no preset and the default values.
    if (name.isEmpty())
        FPresetName = TFilterProfileStore::NormalizeProfileName(ini.ReadString(Section, QStringLiteral("Preset"), {}));
    else
        section += QLatin1Char('.') + name;
    TEqualizer10Settings settings;
    settings.Load(ini, section);
    ShowSettings(settings);
    // A stored preset name wins over the slider values in the main section: the function calls
    // itself with that name, and a call with a name ends in this branch. Only with no name stored
    // do the section's own values stay.
    if (!name.isEmpty() || FPresetName.isEmpty()) {
        ComputeCurveKeepPreset();
        ResetState();
    } else {
        LoadUserCfg(FPresetName, Defaults);
    }
}

// An empty name stores the bars in the main section along with the box's preset name; a name such
// as "Mine" stores them in "Equalizer10.Mine". With nothing selected an empty "Preset" is written,
// so the next load uses the stored slider values.
void TEqualizer10Form::SaveUserCfg(const QString &Name)
{
    if (!FLoaded)
        return;
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name.isEmpty() ? GetPresetName() : name;
    TCacheIniFile ini(CfgIniFileName());
    QString section = Section;
    if (name.isEmpty())
        ini.WriteString(Section, QStringLiteral("Preset"), FPresetName);
    else
        section += QLatin1Char('.') + name;
    Settings().Save(ini, section);
}

// No selected entry means no preset, whatever text the box may hold.
QString TEqualizer10Form::GetPresetName() const
{
    return TFilterProfileStore::NormalizeProfileName(cbxPreset->currentIndex() < 0 ? QString() : cbxPreset->currentText());
}

// ---- the curve --------------------------------------------------------------------

void TEqualizer10Form::s0Change()
{
    if (FResetGuard)
        return;
    {
        // The lock ends before the hints and the graph are touched, so the processing thread waits
        // for the engine update alone.
        const std::lock_guard<std::mutex> lock(FLock);
        FEngine.SetSettings(Settings());
    }
    for (TVclxVTrackBar *bar : s)
        bar->SetHint(QString::number(bar->Pos() / 10.0, 'f', 1) + QStringLiteral(" dB"));
    volume->SetHint(QString::number(volume->Pos() / 10.0, 'f', 1) + QStringLiteral(" dB"));
    if (isVisible())
        GraphPaintBox->update();
    // A bar moved by hand no longer matches the chosen preset, so the selection is dropped unless
    // the change came from loading one.
    if (!FPresetGuard)
        Deselect();
}

void TEqualizer10Form::ComputeCurveKeepPreset()
{
    FPresetGuard = true;
    s0Change();
    FPresetGuard = false;
}

void TEqualizer10Form::Deselect()
{
    if (FLoaded)
        cbxPreset->setCurrentIndex(-1);
    UpdateDeleteButton();
}

void TEqualizer10Form::UpdateDeleteButton()
{
    const QString name = GetPresetName();
    BtnDelete->setEnabled(!name.isEmpty() && eqforms::BuiltInIndex(FPresetNames, name) < 0);
}

// A built-in preset is shown from its table; a user preset is read from the ini file, unless its
// name is already the current one.
void TEqualizer10Form::cbxPresetChange()
{
    const QString name = GetPresetName();
    const int preset = eqforms::BuiltInIndex(FPresetNames, name);
    if (preset >= 0) {
        ShowSettings(TEqualizer10Settings::Preset(preset));
        ComputeCurveKeepPreset();
        FPresetName = name;
    } else if (!name.isEmpty() && name.compare(FPresetName, Qt::CaseInsensitive) != 0) {
        // LoadUserCfg clears FLoaded, and choosing a preset must not change whether the window may
        // save.
        const bool loaded = FLoaded;
        LoadUserCfg(name, false);
        FLoaded = loaded;
        eqforms::SelectPreset(cbxPreset, FPresetNames, name);
    }
    UpdateDeleteButton();
}

// ---- buttons ----------------------------------------------------------------------

void TEqualizer10Form::BtnResetClick()
{
    TEqualizer10Settings zero;
    ShowSettings(zero);
    s0Change();
    Deselect();
}

void TEqualizer10Form::BtnMinClick()
{
    TEqualizer10Settings settings = Settings();
    settings.Slider.fill(-TEqualizer10Settings::MaxValue);
    ShowSettings(settings);
    s0Change();
    Deselect();
}

void TEqualizer10Form::BtnMaxClick()
{
    TEqualizer10Settings settings = Settings();
    settings.Slider.fill(TEqualizer10Settings::MaxValue);
    ShowSettings(settings);
    s0Change();
    Deselect();
}

void TEqualizer10Form::BtnOkClick()
{
    // OK is an explicit wish to save, so it opens SaveUserCfg even when the start was synchronous.
    FLoaded = true;
    SaveUserCfg(QString());
    if (OnMinimize)
        OnMinimize(this);
    else
        done(QDialog::Accepted);
}

void TEqualizer10Form::BtnCancelClick()
{
    done(QDialog::Rejected);
}

void TEqualizer10Form::BtnDefaultClick()
{
    LoadUserCfg(QString(), true);
    // LoadUserCfg left this false. Clearing the selection and FPresetName as well makes a
    // following OK store these values under no preset name.
    FLoaded = true;
    cbxPreset->setCurrentIndex(-1);
    cbxPreset->setEditText(QString());
    FPresetName.clear();
    UpdateDeleteButton();
}

void TEqualizer10Form::BtnSaveClick()
{
    const QString name =
        eqforms::AskPresetName(this, Text("SavePresetCaption"), Text("SavePresetName"), GetPresetName(), FPresetNames);
    if (name.isEmpty())
        return;
    const bool loaded = FLoaded;
    // Opens SaveUserCfg for this one call; the earlier state is put back below.
    FLoaded = true;
    SaveUserCfg(name);
    FLoaded = loaded;
    // The box is filled again before selecting, because a new name is not in its list yet.
    eqforms::FillPresetBox(cbxPreset, FPresetNames, Section);
    eqforms::SelectPreset(cbxPreset, FPresetNames, name);
    FPresetName = name;
    UpdateDeleteButton();
}

void TEqualizer10Form::BtnDeleteClick()
{
    const QString name = GetPresetName();
    if (name.isEmpty() || eqforms::BuiltInIndex(FPresetNames, name) >= 0)
        return;
    if (!eqforms::AskDeletePreset(this, Text("DeleteEqualizerPreset"), Text("Delete"), name))
        return;
    {
        TCacheIniFile ini(CfgIniFileName());
        ini.EraseSection(Section + QLatin1Char('.') + name);
    }
    eqforms::FillPresetBox(cbxPreset, FPresetNames, Section);
    cbxPreset->setCurrentIndex(0);
    cbxPresetChange();
}

// ---- processing -------------------------------------------------------------------

void TEqualizer10Form::SetFrequency(int Hz)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.SetFrequency(Hz);
}

void TEqualizer10Form::SetStereo(bool Value)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.SetStereo(Value);
}

void TEqualizer10Form::SetChannelRange(int First, int Last)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.SetChannelRange(First, Last);
}

// FLock is not recursive, so this and the other engine setters must not be called while it is
// held. LoadUserCfg calls it after the curve is set, when s0Change has released the lock.
void TEqualizer10Form::ResetState()
{
    const std::lock_guard<std::mutex> lock(FLock);
    FEngine.ResetState();
}

void TEqualizer10Form::ProcessStereo(TStereoFrame *Frames, int Count)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FEngine.ProcessStereo(Frames, Count);
    }
    // FVisible is atomic because the processing thread reads it while show and hide events write
    // it; a hidden window skips the search.
    if (!FVisible)
        return;
    for (int i = 0; i < Count; ++i)
        if (std::fabs(Frames[i].Left) > 1.0f || std::fabs(Frames[i].Right) > 1.0f) {
            LevelAlarm->Trigger();
            return;
        }
}

void TEqualizer10Form::ProcessMono(float *Samples, int Count)
{
    // One frame at a time through the stereo path, the left result kept.
    for (int i = 0; i < Count; ++i) {
        // The lock is taken anew for each sample, so a slider change can take effect within a
        // block.
        TStereoFrame f{Samples[i], Samples[i]};
        ProcessStereo(&f, 1);
        Samples[i] = f.Left;
    }
}

// ---- window -----------------------------------------------------------------------

void TEqualizer10Form::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FVisible = true;
    // The load is queued, so the window appears first and its settings follow from the event loop.
    if (!FStarted)
        Start(true);
}

void TEqualizer10Form::hideEvent(QHideEvent *e)
{
    FVisible = false;
    QDialog::hideEvent(e);
}

void TEqualizer10Form::closeEvent(QCloseEvent *e)
{
    // From here SaveUserCfg writes nothing until the flag is set again, for example by OK.
    FLoaded = false;
    TCloseAction action = CloseAction;
    if (OnClose)
        OnClose(this, action);
    QDialog::closeEvent(e);
    // The deletion waits for the event loop, so the object outlives this handler and its callers.
    if (action == caFree)
        deleteLater();
}

// ---- painting ---------------------------------------------------------------------

void TEqualizer10Form::TopPaintBoxPaint(QPainter &Canvas)
{
    FillGrayGradient(Canvas, TopPaintBox->width(), TopPaintBox->height(), 230, 240);
    Canvas.setPen(Qt::black);
    const char *labels[] = {"12", "6", "0", "-6", "-12"};
    for (int i = 0; i <= 10; ++i) {
        // Ten pixels are 3 dB, from 15 at the top to -15. The odd steps carry labels: i = 1 gives
        // y = 24 for "12", i = 5 gives y = 64 for "0". The graph box sits 8 pixels down, so its
        // lines at 6 + 10 * i meet these marks.
        const int y = 14 + 10 * i;
        Canvas.drawLine(35, y, 39, y);
        if (i % 2 == 1)
            Canvas.drawText(QRect(0, y - 8, 33, 16), Qt::AlignRight | Qt::AlignVCenter, QLatin1String(labels[i / 2]));
    }
}

void TEqualizer10Form::SliderPaintBoxPaint(QPainter &Canvas)
{
    const int w = SliderPaintBox->width();
    FillGrayGradient(Canvas, w, SliderPaintBox->height(), 220, 230);
    const char *labels[] = {"12", "6", "0", "-6", "-12"};
    for (int i = 0; i < 25; ++i) {
        // One line per dB, five pixels apart: i = 0 is 12 dB at y = 25, i = 12 is 0 dB at y = 85,
        // i = 24 is -12 dB at y = 145. Every sixth line has a label.
        const int y = 25 + 5 * i;
        const bool labelled = i % 6 == 0;
        Canvas.setPen(labelled ? QColor(128, 128, 128) : QColor(192, 192, 192));
        Canvas.drawLine(35, y, w - 4, y);
        if (labelled) {
            Canvas.setPen(Qt::black);
            Canvas.drawText(QRect(0, y - 8, 33, 16), Qt::AlignRight | Qt::AlignVCenter,
                            QLatin1String(labels[i / 6]));
        }
    }
}

void TEqualizer10Form::BottomPaintBoxPaint(QPainter &Canvas)
{
    FillGrayGradient(Canvas, BottomPaintBox->width(), BottomPaintBox->height(), 215, 220);
}

void TEqualizer10Form::GraphPaintBoxPaint(QPainter &Canvas)
{
    const int w = GraphPaintBox->width(), h = GraphPaintBox->height();
    Canvas.fillRect(0, 0, w, h, Qt::black);
    for (int i = 0; i <= 10; ++i) {
        // The odd lines, those labelled beside the graph, get the brighter colour.
        Canvas.setPen(QPen(LowRed(i % 2 ? 9067030 : 6833168), 1, Qt::DotLine));
        Canvas.drawLine(0, 6 + 10 * i, w, 6 + 10 * i);
    }
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k) {
        const int x = int(std::lrint(k / 9.0 * (w - 28))) + 13;
        Canvas.setPen(QPen(LowRed(6833168), 1, Qt::DotLine));
        Canvas.drawLine(x, 0, x, h);
    }
    std::vector<float> curve, position;
    double bandGain[TEqualizer10Settings::Bands];
    {
        // Everything needed is copied under the lock and drawn after it, so slow painting does not
        // hold up the processing.
        const std::lock_guard<std::mutex> lock(FLock);
        curve = FEngine.Curve();
        position = FEngine.Position();
        for (int k = 0; k < TEqualizer10Settings::Bands; ++k)
            bandGain[k] = FEngine.BandGain(k);
    }
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setPen(QPen(LowRed(15449725), 2));
    QPolygonF line;
    for (int i = 1; i < TEqualizer10::CurvePoints; ++i) {
        // The floor avoids the logarithm of zero; 1e-5 is itself -100 dB, so the value does not
        // jump there.
        const double db = curve[size_t(i)] <= 1e-5f ? -100.0 : 20.0 * std::log10(curve[size_t(i)]);
        // Positions count in bands and 15 dB take 50 pixels. A factor of 1 is 0 dB and lands at y
        // = 56, on the middle line; a factor of 2, about 6 dB, lands at y = 36. The floor of -100
        // dB falls far below the box and is clipped.
        line << QPointF(std::lrint((w - 28) * position[size_t(i)] / 9.0) + 13,
                        std::lrint((15.0 - db) * 50.0 / 15.0) + 6);
    }
    Canvas.drawPolyline(line);
    Canvas.setPen(QPen(LowRed(15449725), 4));
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k) {
        const int x = int(std::lrint(k / 9.0 * (w - 26))) + 10;
        // The rectangle's corner lies 3 pixels above the point, half the circle's height: 0 dB
        // gives y = 53 and a centre at 56, level with the curve.
        const int y = int(std::lrint((15.0 - bandGain[k]) * 50.0 / 15.0)) + 3;
        Canvas.drawEllipse(QRect(x, y, 6, 6));
    }
}

// ---- the rack's and the offline run's instances ---------------------------------

TEqualizer10FormRealTime::TEqualizer10FormRealTime(QWidget *Owner)
    : TEqualizer10Form(Owner)
{
    // closeEvent then ends in deleteLater, so an instance must be created with new.
    CloseAction = caFree;
}

TEqualizer10FormInvisible::TEqualizer10FormInvisible(QWidget *Owner)
    : TEqualizer10Form(Owner)
{
}

void TEqualizer10FormInvisible::setVisible(bool Visible)
{
    Q_UNUSED(Visible);
    // Each request to show becomes a hide, so no show event starts this window: the host must call
    // Start itself. FVisible stays false too, which spares ProcessStereo the level search.
    TEqualizer10Form::setVisible(false);
}
