/*
 * Edits the cut-offs and order of a band filter and draws the magnitude response they give.
 * BuildResponse keeps three things in step: it copies the edits to the settings, lets a
 * TBandFilter compute the response at the form's rate, stores it in FResponse and asks for a
 * repaint. A changed edit, settings put into the controls and a new sample rate all end there.
 * Painting happens later, from the event filter on InfoPaintBox, and reads only FResponse.
 * Configure moves that display aside while the settings panel shows.
 */
#include "filters/forms/equalizers/KlsFilterBandPass.h"

#include "filters/core/equalizers/BandFilter.h"
#include "filters/core/equalizers/EqualizerFilters.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using S = TBandFilterSettings;

constexpr int CfgWidth = 330;
constexpr int CfgHeight = 180;
// The response beside the settings while they show.
constexpr int DisplayWidth = 300;

// A cut-off's edit shows kHz with one decimal.
TVclxSpinEditDouble *NewKHzEdit(QWidget *Parent, const char *Name, int S::*Field, const QRect &Geometry)
{
    // The key holds its limits and step in Hz, the edit works in kHz: a step of 100 would become
    // 0.1, the smallest the one decimal can show.
    const TSettingsKey<S> &key = SettingsKeyOf(S::Keys(), Field);
    auto *e = new TVclxSpinEditDouble(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setGeometry(Geometry);
    e->SetMinValue(key.Min / 1000.0);
    e->SetMaxValue(key.Max / 1000.0);
    e->SetIncrement(key.Step / 1000.0);
    e->SetCommaDigits(1);
    return e;
}

// Rounds rather than truncates: kHz values such as 2.3 are not exact in binary, and a product just
// below 2300 must not become 2299.
int ToHz(const TVclxSpinEditDouble *Edit)
{
    return int(std::lrint(Edit->Value() * 1000.0));
}

const char *CaptionOf(TBandFilterKind Kind)
{
    switch (Kind) {
    case TBandFilterKind::LowPass:
        return "#CaptionLoPass";
    case TBandFilterKind::HighPass:
        return "#CaptionHiPass";
    case TBandFilterKind::BandStop:
        return "#CaptionBandStop";
    case TBandFilterKind::BandPass:
        break;
    }
    return "#CaptionBandPass";
}

} // namespace

TBandpassFilter::TBandpassFilter(QWidget *Owner)
    : TBandpassFilter(Owner, TBandFilterKind::BandPass)
{
}

TBandpassFilter::TBandpassFilter(QWidget *Owner, TBandFilterKind Kind)
    : TFilterForm(Owner)
    , FKind(Kind)
{
    setObjectName(QStringLiteral("BandpassFilter"));
    setWindowTitle(QLatin1String(CaptionOf(Kind)));
    resize(CfgWidth, 60 + ProgressBarHeight);
    SetDescriptor(BandFilterDescriptor(Kind));

    const S defaults;
    const TSettingsKey<S> &order = SettingsKeyOf(S::Keys(), &S::Filtergrad);
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, CfgWidth, CfgHeight);
    CfgPanel->hide();
    LoPromptLabel = NewLabel(CfgPanel, "LoPromptLabel", QStringLiteral("#LoCutOffFrequency"), {12, 16, 160, 21});
    sedFilterFrequencyLo = NewKHzEdit(CfgPanel, "sedFilterFrequencyLo", &S::FrequencyLo, {178, 14, 64, 24});
    sedFilterFrequencyLo->SetValue(defaults.FrequencyLo / 1000.0);
    LoUnitLabel = NewLabel(CfgPanel, "LoUnitLabel", QStringLiteral("kHz"), {248, 16, 40, 21});
    HiPromptLabel = NewLabel(CfgPanel, "HiPromptLabel", QStringLiteral("#HiCutOffFrequency"), {12, 46, 160, 21});
    sedFilterFrequencyHi = NewKHzEdit(CfgPanel, "sedFilterFrequencyHi", &S::FrequencyHi, {178, 44, 64, 24});
    sedFilterFrequencyHi->SetValue(defaults.FrequencyHi / 1000.0);
    HiUnitLabel = NewLabel(CfgPanel, "HiUnitLabel", QStringLiteral("kHz"), {248, 46, 40, 21});
    lblFilterOrder = NewLabel(CfgPanel, "lblFilterOrder", QStringLiteral("#FilterOrder"), {12, 76, 160, 21});
    sedFiltergrad = NewSpinEdit(CfgPanel, "sedFiltergrad", order.IntMin(), order.IntMax(), defaults.Filtergrad,
                                {178, 74, 64, 24});
    // Set only after the starting values went in. Changed reads all three edits through
    // BuildResponse, so a handler set earlier could run while sedFiltergrad is still null.
    for (TVclxSpinEdit *e : {static_cast<TVclxSpinEdit *>(sedFilterFrequencyLo),
                             static_cast<TVclxSpinEdit *>(sedFilterFrequencyHi), sedFiltergrad})
        e->OnChange = [this](QObject *) { Changed(); };
    // Only the cut-offs the kind has are shown.
    for (QWidget *w : {static_cast<QWidget *>(LoPromptLabel), static_cast<QWidget *>(sedFilterFrequencyLo),
                       static_cast<QWidget *>(LoUnitLabel)})
        w->setVisible(S::HasLoCut(Kind));
    for (QWidget *w : {static_cast<QWidget *>(HiPromptLabel), static_cast<QWidget *>(sedFilterFrequencyHi),
                       static_cast<QWidget *>(HiUnitLabel)})
        w->setVisible(S::HasHiCut(Kind));

    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 104, 146);

    InfoPaintBox->installEventFilter(this);
    // Comes last because it reads and fills the edits made above. Called from a constructor, it
    // runs this class's FormCreate, not an override in a class derived from it.
    FormCreate();
}

void TBandpassFilter::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
    BuildResponse();
}

TBandFilterSettings &TBandpassFilter::Settings()
{
    return SettingsOf<TBandFilterSettings>(*Setup());
}

// The kind is written each time, so settings that came from elsewhere still get this form's kind.
// Normalize changes the settings only; the edits keep showing what was typed.
void TBandpassFilter::ControlsToSettings()
{
    S &s = Settings();
    s.Kind = FKind;
    s.FrequencyLo = ToHz(sedFilterFrequencyLo);
    s.FrequencyHi = ToHz(sedFilterFrequencyHi);
    s.Filtergrad = sedFiltergrad->Value();
    s.Normalize();
}

void TBandpassFilter::SettingsToControls()
{
    const S s = Settings(); // a copy: showing one value must not change the others
    // A cut-off the kind does not have keeps its edit's default.
    const S defaults;
    // SetValue can fire Changed, which writes all three edits back to the settings. With 300 and
    // 3000 Hz arriving over edits at 100 and 8000, the first call would store 300 beside the old
    // 8000; the copy still has 3000.
    sedFilterFrequencyLo->SetValue((S::HasLoCut(FKind) ? s.FrequencyLo : defaults.FrequencyLo) / 1000.0);
    sedFilterFrequencyHi->SetValue((S::HasHiCut(FKind) ? s.FrequencyHi : defaults.FrequencyHi) / 1000.0);
    sedFiltergrad->SetValue(s.Filtergrad);
    BuildResponse();
}

int TBandpassFilter::GetSampleDelay()
{
    return TBandFilter::ResponsePoints;
}

// The base class takes the rate first, as the response is computed for Frequency.
void TBandpassFilter::SetFrequency(int Hz)
{
    TFilterForm::SetFrequency(Hz);
    BuildResponse();
}

void TBandpassFilter::Changed()
{
    ClearUserProfile();
    BuildResponse();
}

void TBandpassFilter::BuildResponse()
{
    ControlsToSettings();
    TBandFilter engine;
    engine.SetSettings(Settings());
    // The engine lives only for this call. Its result is copied to FResponse, since the repaint
    // comes after the engine is gone.
    engine.BuildResponse(Frequency);
    FResponse = engine.Response();
    InfoPaintBox->update();
}

bool TBandpassFilter::Configure()
{
    // The panel stands right of the display, so the form grows to 632 by 181. Size, progress bar
    // and display are put back whatever the modal call returns.
    const QSize designed = size();
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    resize(DisplayWidth + CfgWidth + 2, CfgHeight + 1);
    CfgPanel->move(DisplayWidth, 0);
    CfgPanel->show();
    // PlaceDisplay asks whether the panel shows, so it must follow show() here and hide() below.
    // The resize before it may have placed the display with the panel still hidden.
    PlaceDisplay();
    const bool ok = ShowSettingsModal();
    CfgPanel->hide();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    resize(designed);
    PlaceDisplay();
    BuildResponse();
    return ok;
}

// isVisibleTo asks whether the panel would show if the form did, so the right place is found even
// before the form itself is on screen.
void TBandpassFilter::PlaceDisplay()
{
    // Beside the settings while they show, else over the whole info panel.
    if (CfgPanel->isVisibleTo(this))
        InfoPaintBox->setGeometry(1, 1, DisplayWidth - 8, InfoPanel->height() - 2);
    else
        InfoPaintBox->setGeometry(InfoPanel->rect());
}

void TBandpassFilter::resizeEvent(QResizeEvent *e)
{
    TFilterForm::resizeEvent(e);
    PlaceDisplay();
}

bool TBandpassFilter::eventFilter(QObject *Watched, QEvent *Event)
{
    // Qt lets a widget be painted only during its own paint event, so the drawing is done here.
    // Returning true keeps the widget's own painting from running afterwards.
    if (Watched == InfoPaintBox && Event->type() == QEvent::Paint) {
        PaintDisplay();
        return true;
    }
    return TFilterForm::eventFilter(Watched, Event);
}

void TBandpassFilter::PaintDisplay()
{
    if (!isVisible())
        return;
    QPainter g(InfoPaintBox);
    g.fillRect(InfoPaintBox->rect(), palette().window());
    // In x, nine times the share of half the rate, plus 1, runs from 1 to 10, so the logarithm
    // runs from 0 to 1 and 0 Hz is no special case. With w = 341 at 44100 Hz, 2450 Hz is a ninth
    // of 22050: log10(2) * 300 + 36 gives 126.
    const int w = InfoPaintBox->width() - 1, h = InfoPaintBox->height() - 1;
    // Logarithmic frequency from 0 Hz at 36 to half the rate at W - 5;
    // 0 dB at 18 down to -120 dB at H - 5.
    const auto x = [&](double Hz) { return int(std::lrint(std::log10(Hz / Frequency * 2 * 9 + 1) * (w - 41) + 36)); };
    // The 120 dB share h - 23 pixels. With h = 123, -60 dB lies at 18 + 50 = 68.
    const auto y = [&](double dB) { return int(std::lrint(18 - (h - 23) * dB / 6 / 20)); };
    const QPen dotted(Qt::gray, 1, Qt::DotLine);
    g.setFont(QFont(g.font().family(), 7));
    for (int dB = -120; dB <= 0; dB += 20) {
        g.setPen(dotted);
        g.drawLine(36, y(dB), w - 5, y(dB));
        g.setPen(Qt::black);
        g.drawText(2, y(dB) + 4, QStringLiteral("%1dB").arg(dB, 3));
    }
    static const int Low[] = {100, 200, 500, 1000, 1500, 2000, 2500, 3000, 4000, 5000};
    static const int Mid[] = {200, 500, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000};
    static const int High[] = {500, 1000, 2000, 4000, 6000, 8000, 10000, 12000, 15000, 20000};
    // The marks follow the rate: 44100 Hz takes High, whose last mark of 20000 still lies below
    // half the rate, 22050.
    const int *marks = Frequency <= 20000 ? Low : Frequency <= 40000 ? Mid : High;
    for (int i = 0; i < 10; ++i) {
        const int f = marks[i];
        g.setPen(dotted);
        g.drawLine(x(f), y(0), x(f), y(-120));
        g.setPen(Qt::black);
        // Whole kHz go without a decimal: 2000 gives "2", 1500 gives "1.5".
        const QString label = f % 1000 ? QString::number(f / 1000.0, 'f', 1) : QString::number(f / 1000);
        g.drawText(x(f) - 8, 12, label);
    }
    g.drawText(2, 12, QStringLiteral("kHz"));
    g.setPen(Qt::red);
    QPolygon curve;
    for (int i = 0; i < int(FResponse.size()); ++i) {
        // The logarithm of 0 is minus infinity, which has no pixel. The floor of 1e-8 is -160 dB,
        // below the last line at -120.
        const double level = std::max(double(FResponse[size_t(i)]), 1e-8);
        // Point i stands for i/64 of half the rate: at 44100 Hz, point 32 is 11025 Hz.
        curve << QPoint(x(i / 64.0 * Frequency / 2), y(20 * std::log10(level)));
    }
    g.drawPolyline(curve);
}
