/*
 * Produces a frequency sweep sample by sample and draws the response measured from the signal that
 * comes back. NextSample advances FSweep; MonitorStep takes a window of samples from the sweep's
 * own Fifo or from the recorded FInput, passes it to FMonitor and repaints when there is news.
 * Starting the sweep again clears FInput, so that recorded samples of two sweeps do not mix. With
 * the external signal as source, RunMonitor repeats MonitorStep until FMonitorLoop is cleared; for
 * the other sources the caller sets the pace.
 */
#include "filters/forms/tools/KlsWobble.h"

#include "filters/forms/tools/ToolControls.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInp.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "wavedata/core/store/WavTmp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <cstring>

using toolcontrols::NewEdit;
using toolcontrols::NewLabel;

namespace {

// At 44100 samples a second, a block lasts 20 ms.
constexpr int CaptureBlockBytes = 1764; // 882 mono 16-bit samples
// The two groups differ, so that Monitor and Calibrate can be down together.
constexpr int MonitorGroup = 11;
constexpr int CalibrateGroup = 12;

// The box that the form paints.
class TPaintBox : public QWidget {
public:
    TPaintBox(QWidget *Parent, std::function<void(QWidget *)> Paint) : QWidget(Parent), FPaint(std::move(Paint)) {}

protected:
    // Qt allows painting on a widget only inside its paint event, so the form's drawing is called
    // from here and is requested through Repaint.
    void paintEvent(QPaintEvent *) override { FPaint(this); }

private:
    std::function<void(QWidget *)> FPaint;
};

QSpinBox *NewUpDown(QWidget *Parent, const char *Name, int Min, int Max, int Position, const QRect &Rect)
{
    auto *box = new QSpinBox(Parent);
    box->setObjectName(QLatin1String(Name));
    // The range goes before the value: the default 0 to 99 would turn a position of -140 into 0.
    box->setRange(Min, Max);
    box->setSingleStep(5);
    box->setValue(Position);
    box->setGeometry(Rect);
    return box;
}

TVclxButton *NewToggle(QWidget *Parent, const char *Name, const QString &Caption, int Group, const QRect &Rect)
{
    auto *button = new TVclxButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->SetCaption(Caption);
    // Group 0 leaves a plain push button, as BtnReset is; the others stay down until they are
    // clicked again.
    if (Group) {
        button->SetGroupIndex(Group);
        button->SetAllowAllUp(true);
    }
    button->setGeometry(Rect);
    return button;
}

} // namespace

TWobbleGeneratorForm::TWobbleGeneratorForm(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WobbleGeneratorForm"));
    setWindowTitle(QStringLiteral("Klarisonic - Wobble Generator"));
    resize(640, 400);

    NewLabel(this, "lblRange", QStringLiteral("Hz"), {8, 10, 20, 20});
    edflo = NewEdit(this, "edflo", QString(), 5, {30, 8, 56, 22});
    NewLabel(this, "lblTo", QStringLiteral("-"), {90, 10, 8, 20});
    edfhi = NewEdit(this, "edfhi", QString(), 5, {100, 8, 56, 22});
    NewLabel(this, "lblPeriod", QStringLiteral("s"), {200, 10, 12, 20});
    edWobblePeriod = NewEdit(this, "edWobblePeriod", QStringLiteral("10"), 3, {164, 8, 34, 22});
    MonRangeUpDown = NewUpDown(this, "MonRangeUpDown", -140, -40, -140, {8, 40, 70, 22});
    MonRangePanel = NewLabel(this, "MonRangePanel", QString(), {82, 40, 70, 22});
    VolumeUpDown = NewUpDown(this, "VolumeUpDown", -60, 0, -20, {8, 68, 70, 22});
    VolumeRangePanel = NewLabel(this, "VolumeRangePanel", QString(), {82, 68, 70, 22});
    cbLog = new QCheckBox(QStringLiteral("#Logarithmic"), this);
    cbLog->setObjectName(QStringLiteral("cbLog"));
    cbLog->setGeometry(160, 40, 130, 22);

    grpMonitorSource = new QGroupBox(QStringLiteral("#SignalSource"), this);
    grpMonitorSource->setObjectName(QStringLiteral("grpMonitorSource"));
    grpMonitorSource->setGeometry(300, 2, 170, 92);
    MonitorSources = new QButtonGroup(this);
    // The position becomes the button's id, and the code relies on it: 0 reads the sweep's Fifo, 1
    // and 2 read the input device, and 2 also runs the form's own loop. The order must not change.
    const char *items[] = {"#itmInternalLoop", "#itmExternalLoop", "#itmExternalSignal"};
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(QLatin1String(items[i]), grpMonitorSource);
        radio->setObjectName(QStringLiteral("itm%1").arg(i));
        radio->setGeometry(8, 18 + 23 * i, 156, 22);
        MonitorSources->addButton(radio, i);
    }
    MonitorSources->button(0)->setChecked(true);

    BtnMon = NewToggle(this, "BtnMon", QStringLiteral("#Monitor"), MonitorGroup, {480, 8, 150, 24});
    BtnMon->SetHint(QStringLiteral("Monitor an incoming wobble signal"));
    BtnCal = NewToggle(this, "BtnCal", QStringLiteral("#Calibrate"), CalibrateGroup, {480, 36, 150, 24});
    BtnCal->SetHint(QStringLiteral("Self calibration wobble monitor"));
    BtnReset = NewToggle(this, "BtnReset", QStringLiteral("#Reset"), 0, {480, 64, 150, 24});
    CalInfoLabel = NewLabel(this, "CalInfoLabel", QStringLiteral("#NotCalibrated"), {160, 68, 136, 22});

    PaintBoxPanel = new QWidget(this);
    PaintBoxPanel->setObjectName(QStringLiteral("PaintBoxPanel"));
    PaintBoxPanel->setGeometry(0, 100, 640, 300);
    PaintBoxPanel->setAutoFillBackground(true);
    QPalette panel = PaintBoxPanel->palette();
    panel.setColor(QPalette::Window, Qt::white);
    PaintBoxPanel->setPalette(panel);
    PaintBox = new TPaintBox(PaintBoxPanel, [this](QWidget *Box) { PaintBoxPaint(Box); });
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setGeometry(4, 4, 632, 292);

    // textChanged also fires for setText, so limits written by the code go through InputChange
    // just as typed ones do.
    for (QLineEdit *edit : {edflo, edfhi, edWobblePeriod})
        connect(edit, &QLineEdit::textChanged, this, [this] { InputChange(); });
    connect(MonRangeUpDown, &QSpinBox::valueChanged, this, [this] { MonRangeUpDownClick(); });
    connect(VolumeUpDown, &QSpinBox::valueChanged, this, [this] { VolumeUpDownClick(); });
    connect(cbLog, &QCheckBox::toggled, this, [this] { Repaint(false); });
    connect(MonitorSources, &QButtonGroup::idClicked, this, [this] { grpMonitorSourceClick(); });
    BtnMon->OnClick = [this](QObject *) { BtnMonClick(); };
    BtnCal->OnClick = [this](QObject *) { BtnCalClick(); };
    BtnReset->OnClick = [this](QObject *) { BtnResetClick(); };

    // FormCreate
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klswobble.txr"));
    FCalibrating = texts->GetText(QStringLiteral("Calibrating"));
    FCalibrated = texts->GetText(QStringLiteral("Calibrated"));
    FNotCalibrated = texts->GetText(QStringLiteral("NotCalibrated"));
    FWaitForNextPeriod = texts->GetText(QStringLiteral("WaitForNextPeriod"));
    // Each of the two calls runs InputChange at once, so the connections and the buttons have to
    // exist by now.
    edflo->setText(QString::number(FSweep.Low));
    edfhi->setText(QString::number(FSweep.High));

    FInp = CreateWavInp(this, ReadDriverMode());
    // Mono with 16 bits is what ReadInput expects, since it reads blocks of int16_t and takes each
    // value as one sample.
    FInp->SetChannels(1);
    FInp->SetBitsPerSample(16);
    FInp->SetFrequency(44100);
    FInp->SetBufferSize(88200);
}

TWobbleGeneratorForm::~TWobbleGeneratorForm()
{
    FMonitorLoop = false;
    CloseInput();
}

void TWobbleGeneratorForm::SetWav(const TWav *Wav)
{
    FWav = Wav;
    FSweep.HasDocument = Wav != nullptr;
    if (Wav) {
        // The rate is set before the texts, because changing them runs InputChange, which checks
        // the range against FSweep.Rate. At 44100 the range becomes 1 to 22050. Without a
        // document, the rate and the range stay as they were.
        FSweep.Rate = Wav->Frequency;
        edflo->setText(QStringLiteral("1"));
        edfhi->setText(QString::number(Wav->Frequency / 2));
        FInp->SetFrequency(Wav->Frequency);
    }
}

void TWobbleGeneratorForm::InputChange()
{
    // Parsed into a local first, so that a half-typed text leaves the last valid range in FSweep;
    // the two buttons are disabled until the texts parse again.
    TWobbleRange range;
    const bool ok = TWobbleRange::Parse(edflo->text(), edfhi->text(), edWobblePeriod->text(), FSweep.Rate, range);
    if (ok) {
        FSweep.Low = range.Low;
        FSweep.High = range.High;
        FSweep.Period = range.Period;
    }
    BtnMon->setEnabled(ok);
    BtnCal->setEnabled(ok);
}

float TWobbleGeneratorForm::NextSample()
{
    // The counter falls only when the sweep starts over, so comparing it before and after the step
    // finds that moment.
    const uint32_t before = FSweep.Counter();
    const float s = FSweep.NextSample(FMonitorLoop);
    // The sweep began again: as a start of the sweep does, the input's
    // samples start afresh and the picture is drawn anew.
    if (FSweep.Counter() < before) {
        FInput.Clear();
        Repaint(false);
    }
    return s;
}

void TWobbleGeneratorForm::StartSweep(bool PressMonitor)
{
    FSweep.Start();
    FInput.Clear();
    Repaint(false);
    // SetButtonDown also runs the click handler, which resets the measurement; a monitor that is
    // already on is left running.
    if (PressMonitor && !BtnMon->Down())
        SetButtonDown(BtnMon, true);
}

void TWobbleGeneratorForm::ResetMeasurement()
{
    FSweep.Fifo.Clear();
    FInput.Clear();
    FMonitor.Reset();
    // A monitor that is still on opens the input again at its next step, so recording starts
    // afresh.
    CloseInput();
}

void TWobbleGeneratorForm::CloseInput()
{
    // Does nothing without an input or with a closed one, so callers need not check.
    if (FInp && FInp->Open())
        FInp->SetOpen(false);
}

bool TWobbleGeneratorForm::ReadInput()
{
    if (!FInp->Open())
        FInp->SetOpen(true);
    // Asked again because opening can fail; the step is then skipped and the next one tries again.
    if (!FInp->Open())
        return false;
    if (!FInp->Start())
        FInp->SetStart(true);
    bool arrived = false;
    int16_t block[CaptureBlockBytes / 2];
    // Reads until no further block is ready, so that the window holds the latest samples.
    while (FInp->Read(block, CaptureBlockBytes)) {
        // Scales to the range from -1 up to just below 1: -32768 gives -1 and 16384 gives 0.5.
        for (int16_t v : block)
            FInput.Push(v / 32768.0f);
        arrived = true;
    }
    return arrived;
}

void TWobbleGeneratorForm::MonitorStep()
{
    if (!BtnMon->Down())
        return;
    std::vector<float> samples(TWobbleMonitor::FftSize);
    // Qt returns -1 when no button is checked, which counts as the internal loop here.
    if (MonitorSources->checkedId() <= 0) {
        FSweep.Fifo.CopyOut(samples.data());
    } else {
        // Without a new block the window would be the same as last time, so there is nothing to
        // measure.
        if (!ReadInput())
            return;
        FInput.CopyOut(samples.data());
    }
    switch (FMonitor.Step(samples.data(), BtnCal->Down(), VolumeUpDown->value())) {
    case TWobbleMonitor::TStep::CalibrationStarted:
        CalInfoLabel->setText(FCalibrating);
        break;
    case TWobbleMonitor::TStep::Calibrated:
        CalInfoLabel->setText(FCalibrated);
        // SetDown is used and not SetButtonDown, which would run BtnCalClick and throw away the
        // calibration just finished.
        BtnCal->SetDown(false);
        Repaint(true);
        break;
    case TWobbleMonitor::TStep::Moved:
        Repaint(true);
        break;
    default:
        break;
    }
}

// Runs inside the click on the source button, which does not return until the flag falls. Handling
// events between the steps keeps the window usable and lets another source or a close end the
// loop.
void TWobbleGeneratorForm::RunMonitor()
{
    while (FMonitorLoop) {
        MonitorStep();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void TWobbleGeneratorForm::MonRangeUpDownClick()
{
    MonRangePanel->setText(QStringLiteral("%1 dB").arg(MonRangeUpDown->value()));
    // The range sets the vertical scale, so the picture has to be drawn again.
    Repaint(false);
}

void TWobbleGeneratorForm::VolumeUpDownClick()
{
    VolumeRangePanel->setText(QStringLiteral("%1 dB").arg(VolumeUpDown->value()));
    FSweep.SetVolume(VolumeUpDown->value());
}

// Runs the handler by hand, so that a state set from code has the same effect as a click.
void TWobbleGeneratorForm::SetButtonDown(TVclxButton *Button, bool Down)
{
    Button->SetDown(Down);
    if (Button == BtnMon)
        BtnMonClick();
    else if (Button == BtnCal)
        BtnCalClick();
}

void TWobbleGeneratorForm::BtnMonClick()
{
    // Pressing starts from an empty measurement; ReadInput opens the device later, if the source
    // needs it. Releasing frees the device.
    if (BtnMon->Down())
        ResetMeasurement();
    else
        CloseInput();
    Repaint(false);
}

void TWobbleGeneratorForm::BtnCalClick()
{
    if (BtnCal->Down()) {
        // This only arms the calibration; MonitorStep changes the label when FMonitor reports the
        // start and the end. Releasing the button by hand drops the calibration.
        FMonitor.CalibrationArmed = true;
        CalInfoLabel->setText(FWaitForNextPeriod);
    } else {
        CalInfoLabel->setText(FNotCalibrated);
        FMonitor.ResetCalibration();
        FMonitor.CalibrationArmed = false;
    }
    Repaint(false);
}

void TWobbleGeneratorForm::BtnResetClick()
{
    // The calibration goes first, then the samples, and last the sweep starts again. False leaves
    // the monitor button as it is.
    SetButtonDown(BtnCal, false);
    ResetMeasurement();
    StartSweep(false);
}

void TWobbleGeneratorForm::grpMonitorSourceClick()
{
    const int index = MonitorSources->checkedId();
    if (index == 0)
        CloseInput();
    // Set before the callback and the loop, as both follow the new source.
    FMonitorLoop = index == 2;
    if (OnSourceChange)
        OnSourceChange(this);
    // Comes last because RunMonitor blocks; the owner would otherwise learn of the change only
    // after the loop had ended.
    if (FMonitorLoop)
        RunMonitor();
}

void TWobbleGeneratorForm::showEvent(QShowEvent *Event)
{
    // The handlers are run once by hand, because the spin boxes got their values before they were
    // connected: this fills the two labels and gives the sweep its volume.
    InputChange();
    MonRangeUpDownClick();
    VolumeUpDownClick();
    // Each showing begins with monitor and calibration off, whatever their state was on closing.
    SetButtonDown(BtnMon, false);
    SetButtonDown(BtnCal, false);
    FMonitorLoop = MonitorSources->checkedId() == 2;
    QWidget::showEvent(Event);
}

void TWobbleGeneratorForm::closeEvent(QCloseEvent *Event)
{
    // Cleared first, so that a RunMonitor loop that is handling this event ends when control
    // returns to it.
    FMonitorLoop = false;
    if (OnCloseEvent)
        OnCloseEvent(this);
    CloseInput();
    QWidget::closeEvent(Event);
}

void TWobbleGeneratorForm::Repaint(bool Erase)
{
    // repaint draws at once, so the flag applies to this picture; it also stays in force for later
    // paints that Qt asks for.
    FErase = Erase;
    PaintBox->repaint();
}

void TWobbleGeneratorForm::PaintBoxPaint(QWidget *Box)
{
    // At least 10, so that the scale does not get an empty or negative size from a very small box.
    const int w = std::max(10, Box->width() - 1);
    const int h = std::max(10, Box->height() - 1);
    const double rate = FSweep.Rate;
    TWobbleScale scale{w, h, TWobbleScale::DecadesOf(MonRangeUpDown->value())};
    const bool log = cbLog->isChecked();
    QPainter p(Box);
    p.fillRect(Box->rect(), PaintBoxPanel->palette().color(QPalette::Window));
    QPen grid(Qt::gray);
    grid.setStyle(Qt::DotLine);
    p.setPen(grid);
    const QFontMetrics metrics = p.fontMetrics();
    // One line for each decade of amplitude, which is 20 dB: c = 0 is 0 dB, and c = 3 is a factor
    // of 0.001, labelled -60 dB.
    for (int c = 0; c < int(std::lrint(scale.Decades)); ++c) {
        const int y = scale.Y(std::pow(10.0, -c));
        // A line within the last 10 pixels is left out, as its label would not fit.
        if (y >= h - 10)
            continue;
        p.drawLine(0, y, w, y);
        p.drawText(0, y + metrics.ascent() / 2, QStringLiteral(" %1 dB ").arg(-20 * c));
    }
    // The step grows with the rate to keep the labels apart: 11025 gives lines at 1 to 5 kHz,
    // 32000 every 2 kHz up to 14, and 44100 at 5, 10, 15 and 20 kHz.
    const int step = rate < 20000 ? 1000 : rate < 40000 ? 2000 : 5000;
    std::vector<int> lines;
    for (int f = step; f < rate / 2; f += step)
        lines.push_back(f);
    // A logarithmic axis gives the low end more room, so three lines below the first step are
    // added: 2000, 1000 and 500 Hz at a rate of 44100. Their order does not matter for drawing.
    if (log) {
        const std::array<int, 3> low = step == 1000 ? std::array<int, 3>{500, 200, 100}
                                       : step == 2000 ? std::array<int, 3>{1000, 500, 200}
                                                      : std::array<int, 3>{2000, 1000, 500};
        lines.insert(lines.end(), low.begin(), low.end());
    }
    for (int f : lines) {
        // Turns the frequency into a bin number, the unit in which the curves are placed too; it
        // need not be whole.
        const int x = scale.X(f * double(TWobbleMonitor::FftSize) / rate, log);
        p.drawLine(x, 0, x, h);
        // Whole kilohertz from 1000 up, tenths below: 2000 becomes "2 kHz" and 500 becomes "0.5
        // kHz".
        const QString label = f >= 1000 ? QStringLiteral("%1 kHz").arg(f / 1000)
                                        : QStringLiteral("0.%1 kHz").arg(f / 100);
        p.drawText(x - metrics.horizontalAdvance(label) / 2, metrics.ascent(), label);
    }
    const auto curve = [&](const std::array<double, TWobbleMonitor::Bins> &Values, const QColor &Colour) {
        QPolygon points(TWobbleMonitor::Bins);
        for (int i = 0; i < TWobbleMonitor::Bins; ++i) {
            // Bin 0 holds the constant part of the signal and not a tone, so the curve begins with
            // the level of bin 1.
            const int bin = i == 0 ? 1 : i;
            points[i] = QPoint(scale.X(i, log), scale.Y(Values[bin]));
        }
        p.setPen(Colour);
        p.drawPolyline(points);
    };
    // The spectrum is drawn only when a monitor step asked for the repaint, and before the
    // response, so that the red curve lies on top.
    if (FErase)
        curve(FMonitor.Spectrum, Qt::blue);
    curve(FMonitor.Response, Qt::red);
}
