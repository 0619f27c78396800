/*
 * Builds the window of the ten-band equalizer, in which the sliders themselves hold the settings.
 * Settings reads them out and ShowSettings moves them without telling the engine; s0Change then
 * hands the result to the engine under the window's lock and asks for a new graph. Code that moves
 * sliders therefore calls ShowSettings first and s0Change, or ComputeCurveKeepPreset, after it.
 * The graph is painted from the curve and band gains read back from the engine, not from the
 * sliders.
 */
#include "filters/forms/equalizers/KlsEqualizer10.h"

#include "filters/forms/equalizers/EqualizerFormParts.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "foundation/core/config/SettingsKeys.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxVTrackBar.h"
#include "foundation/forms/ui/KlsDraw.h"
#include "platform/core/MemIniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

constexpr int BandSpacing = 40; // the graph's band lines and the slider columns
constexpr int GraphLeft = 40;
// Nine gaps between ten bands, plus 13 pixels before the first band and 15 after the last: 388 in
// all. The painting code takes the same 28 off the width to get back to 360.
constexpr int GraphWidth = 9 * BandSpacing + 28;
constexpr int FormWidth = 500;

// The windows' colours are given with red in the low byte.
QColor LowRed(int Value)
{
    // For example 9067030 is 0x8A5A16, which gives red 22, green 90 and blue 138.
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// The range is set before the caller assigns OnChange, so setting up a bar does not run s0Change,
// which needs all the bars to exist.
TVclxVTrackBar *NewBar(QWidget *Parent, const QString &Name, int CentreX)
{
    auto *bar = new TVclxVTrackBar(Parent);
    bar->setObjectName(Name);
    // Every slider's row of the key table holds the same range.
    const TSettingsKey<TEqualizer10Settings> &range = TEqualizer10Settings::Keys().front();
    bar->SetMin(range.IntMin());
    bar->SetMax(range.IntMax());
    // The thumb's centre (16 pixels) runs over the level lines 25..145.
    bar->setGeometry(CentreX - 11, 17, 22, 137);
    bar->SetShowPosHint(true);
    return bar;
}

} // namespace

TEqualizer10Form::TEqualizer10Form(QWidget *Owner)
    : TEqualizerWindow(Owner, FEngine, Section, TextFile, PresetNames())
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
        // The graph starts at GraphLeft and draws band k at 13 + 40 * k inside itself, so each
        // slider stands right below its band line: 53 for the first, 413 for the last.
        const int x = GraphLeft + 13 + BandSpacing * k;
        s[k] = NewBar(SliderPaintBox, QStringLiteral("s%1").arg(k), x);
        L[k] = new QLabel(QString::number(double(TEqualizer10::BandFreq[size_t(k)])), SliderPaintBox);
        L[k]->setObjectName(QStringLiteral("L%1").arg(k));
        L[k]->setAlignment(Qt::AlignCenter);
        L[k]->setGeometry(x - BandSpacing / 2, 154, BandSpacing, 18);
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
    BtnSave = TFilterForm::NewButton(BottomPaintBox, "BtnSave", QStringLiteral("#Save"), {296, 8, 96, 25});
    BtnDelete = TFilterForm::NewButton(BottomPaintBox, "BtnDelete", QStringLiteral("#Delete"), {398, 8, 94, 25});
    BtnReset = TFilterForm::NewButton(BottomPaintBox, "BtnReset", QStringLiteral("0"), {8, 44, 36, 25});
    BtnMin = TFilterForm::NewButton(BottomPaintBox, "BtnMin", QStringLiteral("-12"), {48, 44, 36, 25});
    BtnMax = TFilterForm::NewButton(BottomPaintBox, "BtnMax", QStringLiteral("+12"), {88, 44, 36, 25});
    BtnDefault = TFilterForm::NewButton(BottomPaintBox, "BtnDefault", QStringLiteral("#Default"), {132, 44, 96, 25});
    BtnMinimize = TFilterForm::NewButton(BottomPaintBox, "BtnMinimize", QStringLiteral("_"), {236, 44, 30, 25});
    BtnMinimize->SetHint(QStringLiteral("#Minimize"));
    BtnOk = TFilterForm::NewButton(BottomPaintBox, "BtnOk", QStringLiteral("#Ok"), {296, 44, 96, 25});
    BtnCancel = TFilterForm::NewButton(BottomPaintBox, "BtnCancel", QStringLiteral("#Cancel"), {398, 44, 94, 25});
    setFixedSize(FormWidth, 384);

    FormCreate(cbxPreset);
    BtnReset->OnClick = [this](QObject *) { BtnResetClick(); };
    BtnMin->OnClick = [this](QObject *) { BtnMinClick(); };
    BtnMax->OnClick = [this](QObject *) { BtnMaxClick(); };
    BtnDefault->OnClick = [this](QObject *) { BtnDefaultClick(); };
    // Brings the engine in line with the sliders as they stand after creation. This is not an
    // edit, so the preset is left alone.
    ComputeCurveKeepPreset();
    UpdateDeleteButton();
}

TEqualizer10Form::~TEqualizer10Form() = default;

// Static because the constructor needs the names for the base class, before this object's own
// members exist.
QStringList TEqualizer10Form::PresetNames()
{
    return eqforms::PresetNames(TextFile, &TEqualizer10Settings::PresetKey, TEqualizer10Settings::PresetCount);
}

void TEqualizer10Form::FillProfiles(QStringList &List, bool Clear, bool AtTop)
{
    eqforms::FillProfiles(List, PresetNames(), Clear, AtTop);
}

// ---- start and settings ---------------------------------------------------------

TEqualizer10Settings TEqualizer10Form::Settings() const
{
    // Reads widgets, so it may only run on the window's thread. No second copy of the values is
    // kept; what the sliders show is what gets saved and played.
    TEqualizer10Settings result;
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k)
        result.Slider[size_t(k)] = s[k]->Pos();
    result.Volume = volume->Pos();
    result.Normalize();
    return result;
}

void TEqualizer10Form::ShowSettings(const TEqualizer10Settings &S)
{
    // Without the guard every SetPos would send the engine a mixture of new and old slider values,
    // and would count as an edit that drops the preset. The engine still has the former settings
    // when this returns.
    FResetGuard = true;
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k)
        s[k]->SetPos(S.Slider[size_t(k)]);
    volume->SetPos(S.Volume);
    FResetGuard = false;
}

void TEqualizer10Form::LoadUserCfg(const QString &Name, bool Defaults)
{
    // Left false on return: PresetChange restores it and BtnDefaultClick sets it, and SaveUserCfg
    // refuses to write until then.
    FLoaded = false;
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name;
    if (IsBuiltIn(name)) {
        // PresetChange takes the name from the box, so the box has to be set before it is called.
        SelectPreset(name);
        cbxPresetChange();
        ResetState();
        return;
    }
    TMemIniFile empty(QStringLiteral("defaults"));
    TIniFile file(CfgIniFileName());
    TCustomIniFile &ini = Defaults ? static_cast<TCustomIniFile &>(empty) : static_cast<TCustomIniFile &>(file);
    QString section = FSection;
    if (name.isEmpty())
        FPresetName = TFilterProfileStore::NormalizeProfileName(ini.ReadString(FSection, QStringLiteral("Preset"), {}));
    else
        section += QLatin1Char('.') + name;
    TEqualizer10Settings settings;
    settings.Load(ini, section);
    ShowSettings(settings);
    // With an empty Name the window's section may name a preset, which then wins over the slider
    // values stored beside it. The second call has a non-empty name and so goes no deeper; the
    // engine gets its settings only there.
    if (!name.isEmpty() || FPresetName.isEmpty()) {
        ComputeCurveKeepPreset();
        ResetState();
    } else {
        LoadUserCfg(FPresetName, Defaults);
    }
}

void TEqualizer10Form::SaveUserCfg(const QString &Name)
{
    // Keeps sliders that were not loaded yet from overwriting the stored settings.
    if (!FLoaded)
        return;
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    FPresetName = name.isEmpty() ? GetPresetName() : name;
    TCacheIniFile ini(CfgIniFileName());
    QString section = FSection;
    if (name.isEmpty())
        ini.WriteString(FSection, QStringLiteral("Preset"), FPresetName);
    else
        section += QLatin1Char('.') + name;
    // The sliders are stored in the window's section even when a preset is named there; loading
    // then reads them but goes on to the preset.
    Settings().Save(ini, section);
}

// ---- the curve --------------------------------------------------------------------

void TEqualizer10Form::s0Change()
{
    // The common handler of the band sliders and the volume. A change of one slider sends the
    // complete settings, so the engine never depends on which slider moved.
    if (FResetGuard)
        return;
    {
        // Audio may be processed on another thread; the lock keeps the settings from changing in
        // the middle of a block.
        const std::lock_guard lock(EngineLock());
        FEngine.SetSettings(Settings());
    }
    // Slider positions are tenths of a decibel: 35 is shown as 3.5 dB.
    for (TVclxVTrackBar *bar : s)
        bar->SetHint(QString::number(bar->Pos() / 10.0, 'f', 1) + QStringLiteral(" dB"));
    volume->SetHint(QString::number(volume->Pos() / 10.0, 'f', 1) + QStringLiteral(" dB"));
    if (isVisible())
        GraphPaintBox->update();
    // A user's move leaves the preset behind, while loading a preset comes through here with
    // FPresetGuard set and keeps it.
    if (!FPresetGuard)
        Deselect();
}

void TEqualizer10Form::ComputeCurveKeepPreset()
{
    // For settings that come from a preset or a file: the same path as an edit, but the choice in
    // the box survives.
    FPresetGuard = true;
    s0Change();
    FPresetGuard = false;
}

void TEqualizer10Form::PresetChange()
{
    const QString name = GetPresetName();
    const int preset = eqforms::BuiltInIndex(FPresetNames, name);
    if (preset >= 0) {
        // The sliders move silently, and the engine then gets the whole preset in one step.
        ShowSettings(TEqualizer10Settings::Preset(preset));
        ComputeCurveKeepPreset();
        FPresetName = name;
    } else if (!name.isEmpty()) {
        // Also the current preset: chosen again after an edit, it is loaded anew.
        const bool loaded = FLoaded;
        // LoadUserCfg clears FLoaded, and leaving it so would keep OK from saving after a user
        // preset was chosen.
        LoadUserCfg(name, false);
        FLoaded = loaded;
        SelectPreset(name);
    }
    UpdateDeleteButton();
}

// ---- buttons ----------------------------------------------------------------------

void TEqualizer10Form::BtnResetClick()
{
    // Starts from fresh settings and so resets the volume too, whereas BtnMinClick and BtnMaxClick
    // start from the current ones and keep it.
    TEqualizer10Settings zero;
    ShowSettings(zero);
    s0Change();
    Deselect();
}

void TEqualizer10Form::BtnMinClick()
{
    TEqualizer10Settings settings = Settings();
    // Fills only the bands; the volume read from its slider goes back unchanged.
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

void TEqualizer10Form::BtnDefaultClick()
{
    // An empty ini names no preset, so this ends with the default slider values and without a
    // second load. FLoaded is set afterwards so that OK can save them.
    LoadUserCfg(QString(), true);
    FLoaded = true;
    // Index and text are both cleared, because the preset's name is taken from the box text when
    // saving.
    cbxPreset->setCurrentIndex(-1);
    cbxPreset->setEditText(QString());
    FPresetName.clear();
    UpdateDeleteButton();
}

// ---- painting ---------------------------------------------------------------------

void TEqualizer10Form::TopPaintBoxPaint(QPainter &Canvas)
{
    FillGrayGradient(Canvas, TopPaintBox->width(), TopPaintBox->height(), 230, 240);
    Canvas.setPen(Qt::black);
    const char *labels[] = {"12", "6", "0", "-6", "-12"};
    for (int i = 0; i <= 10; ++i) {
        // The graph lies 8 pixels down in this box and has its level lines at 6 + 10 * i, so the
        // ticks at 14 + 10 * i meet them. A step is 3 dB, from 15 down to -15; the odd ones carry
        // the labels, for example i = 3 the "6".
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
        // One line per decibel, 5 pixels apart: 12 dB at 25, 0 dB at 85, -12 dB at 145. Every
        // sixth line is darker and labelled.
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
        Canvas.setPen(QPen(LowRed(i % 2 ? 9067030 : 6833168), 1, Qt::DotLine));
        Canvas.drawLine(0, 6 + 10 * i, w, 6 + 10 * i);
    }
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k) {
        // At the full width of 388 this gives 13 + 40 * k, the columns of the sliders below.
        const int x = int(std::lrint(k / 9.0 * (w - 28))) + 13;
        Canvas.setPen(QPen(LowRed(6833168), 1, Qt::DotLine));
        Canvas.drawLine(x, 0, x, h);
    }
    std::vector<float> curve, position;
    double bandGain[TEqualizer10Settings::Bands];
    {
        // The values are copied under the lock and drawn after it is released, so that slow
        // painting does not hold up the audio.
        const std::lock_guard lock(EngineLock());
        curve = FEngine.Curve();
        position = FEngine.Position();
        for (int k = 0; k < TEqualizer10Settings::Bands; ++k)
            bandGain[k] = FEngine.BandGain(k);
    }
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setPen(QPen(LowRed(15449725), 2));
    QPolygonF line;
    for (int i = 1; i < TEqualizer10::CurvePoints; ++i) {
        // Values near zero are set to -100 dB, as the logarithm of zero is infinite and could not
        // be rounded to a pixel. Such points fall far below the box and are cut off.
        const double db = curve[size_t(i)] <= 1e-5f ? -100.0 : 20.0 * std::log10(curve[size_t(i)]);
        // Positions count in bands from 0 to 9, and 15 dB take 50 pixels: 0 dB gives 50 + 6 = 56
        // and 12 dB gives 10 + 6 = 16, both on their level lines.
        line << QPointF(std::lrint((w - 28) * position[size_t(i)] / 9.0) + 13,
                        std::lrint((15.0 - db) * 50.0 / 15.0) + 6);
    }
    Canvas.drawPolyline(line);
    Canvas.setPen(QPen(LowRed(15449725), 4));
    for (int k = 0; k < TEqualizer10Settings::Bands; ++k) {
        const int x = int(std::lrint(k / 9.0 * (w - 26))) + 10;
        // The offset is 3 instead of the curve's 6 because this is the top of a dot 6 pixels high;
        // its middle then lies at the height of the band's gain.
        const int y = int(std::lrint((15.0 - bandGain[k]) * 50.0 / 15.0)) + 3;
        Canvas.drawEllipse(QRect(x, y, 6, 6));
    }
}
