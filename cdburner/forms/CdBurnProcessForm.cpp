/*
 * Runs one burn job and turns the device's events into status lines, gauge values and a final
 * message. Device, Tracks, BurnSettings and the texts have to be set before Start, which binds the
 * events and then starts the device. A plain burn ends in BurnResult; a simulation goes to
 * SimulationResult, which either ends there as well or starts a timer that binds again and starts
 * the real pass. BurnResult unbinds, puts the settings back and turns Cancel into Close.
 * OnBurnFinished follows from a timer, while OnResult waits until the window closes.
 */
#include "cdburner/forms/CdBurnProcessForm.h"

#include "cdengine/core/CdBurnDevice.h"
#include "cdburner/forms/CdBurnTexts.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/DialogService.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QProgressBar *Gauge(QWidget *Owner, const QString &Name)
{
    auto *g = new QProgressBar(Owner);
    g->setObjectName(Name);
    // QProgressBar ignores a value outside its range, so a percentage above 100 leaves the bar
    // where it was.
    g->setRange(0, 100);
    g->setValue(0);
    g->setFixedSize(161, 20);
    g->setTextVisible(true);
    g->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #2050C0; }"));
    return g;
}

// The timers repeat, so each timeout handler stops its own timer first; one start then leads to
// one run of the handler.
QTimer *Timer(QObject *Owner, int Ms)
{
    auto *t = new QTimer(Owner);
    t->setInterval(Ms);
    t->setSingleShot(false);
    return t;
}

} // namespace

TKlsBurnProcessForm::TKlsBurnProcessForm(QWidget *Owner)
    : QWidget(Owner, Qt::Window | Qt::Dialog | Qt::WindowStaysOnTopHint), Memo(new QPlainTextEdit(this)),
      LabelBuffer(new QLabel(QStringLiteral("#Buffer"), this)), LabelTrack(new QLabel(QStringLiteral("#Track"), this)),
      LabelTotal(new QLabel(QStringLiteral("#Total"), this)), BufferGauge(Gauge(this, QStringLiteral("BufferGauge"))),
      TrackGauge(Gauge(this, QStringLiteral("TrackGauge"))), TotalGauge(Gauge(this, QStringLiteral("TotalGauge"))),
      BtnCancel(new TVclxButton(this)), StartBurnAfterSimuTimer(Timer(this, 1000)),
      ResetAfterErrorTimer(Timer(this, 100)), BurnFinishedTimer(Timer(this, 500))
{
    setObjectName(QStringLiteral("KlsBurnProcessForm"));
    setWindowTitle(QStringLiteral("#Burning"));
    // An accepted close deletes the window, so it has to be created with new, and a plain pointer
    // to it must not be used afterwards. An ignored close leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->setFixedSize(97, 25);
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };

    auto *gauges = new QGridLayout;
    gauges->addWidget(LabelBuffer, 0, 0);
    gauges->addWidget(LabelTrack, 0, 1);
    gauges->addWidget(LabelTotal, 0, 2);
    gauges->addWidget(BufferGauge, 1, 0);
    gauges->addWidget(TrackGauge, 1, 1);
    gauges->addWidget(TotalGauge, 1, 2);
    gauges->addWidget(BtnCancel, 2, 2, Qt::AlignRight);
    gauges->setHorizontalSpacing(15);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(Memo, 1);
    layout->addLayout(gauges);
    resize(545, 289);
    setFixedSize(545, 289);

    // BurnResult runs inside the device's result event. The timer moves the reset out of that call
    // and into the event loop, where the device may also have gone, hence the check.
    connect(ResetAfterErrorTimer, &QTimer::timeout, this, [this] {
        ResetAfterErrorTimer->stop();
        if (Device)
            Device->ResetDevice();
    });
    // At 500 ms against the 100 ms of the reset timer, a failed job has its reset behind it before
    // the end is reported.
    connect(BurnFinishedTimer, &QTimer::timeout, this, [this] {
        BurnFinishedTimer->stop();
        if (OnBurnFinished)
            OnBurnFinished(this);
    });
    connect(StartBurnAfterSimuTimer, &QTimer::timeout, this, [this] { StartBurnAfterSimuTimerTimer(); });
}

// Covers a window that is destroyed without a close, for example by its owner. After a normal
// close FBound is already false and nothing happens.
TKlsBurnProcessForm::~TKlsBurnProcessForm() { UnbindDevice(); }

void TKlsBurnProcessForm::SetTxr(TTxtRscAbstract *Value)
{
    FTxr = Value;
    LocalizeComponent(FTxr, this, true);
}

QString TKlsBurnProcessForm::Txr(const char *Key) const { return TextOf(FTxr, Key); }

// Points the device's events at this window and replaces earlier handlers, so the second pass can
// bind again without unbinding. Result is the part that differs between the passes. Each handler
// holds a QPointer and does nothing once the window is gone.
void TKlsBurnProcessForm::BindDevice(const std::function<void(TScsiError)> &Result)
{
    if (!Device)
        return;
    FBound = true;
    QPointer<TKlsBurnProcessForm> self(this);
    Device->OnStatus = [self](const QString &Text) {
        if (self)
            self->AddStatus(Text);
    };
    Device->OnBufferStatus = [self](int Size, int Free) {
        if (self)
            self->BufferStatus(Size, Free);
    };
    Device->OnTrackProgress = [self](int Percent) {
        if (self)
            self->TrackProgress(Percent);
    };
    Device->OnTotalProgress = [self](int Percent) {
        if (self)
            self->TotalProgress(Percent);
    };
    Device->OnResult = [self, Result](TScsiError Error) {
        // Result holds a bare pointer to the window, so it may be called only after this check.
        if (self)
            Result(Error);
    };
}

void TKlsBurnProcessForm::UnbindDevice()
{
    // Only this window's own binding: a window that goes later must not
    // take the events of a job another window has started since.
    if (!Device || !FBound)
        return;
    FBound = false;
    Device->OnStatus = nullptr;
    Device->OnBufferStatus = nullptr;
    Device->OnTrackProgress = nullptr;
    Device->OnTotalProgress = nullptr;
    Device->OnResult = nullptr;
}

void TKlsBurnProcessForm::Start()
{
    FLog.Start(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    MemoLine(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    // The passes overwrite these two settings, so the caller's values are kept here. With
    // simulation, burn afterwards and eject all on, the first pass runs with simulation on and
    // eject off, the second with simulation off and eject on, and BurnResult leaves both on again.
    FSimulation = BurnSettings.Simulation;
    FEjectAfterBurn = BurnSettings.EjectAfterBurn;
    // The title says whether the disc is being written.
    setWindowTitle(Txr(BurnSettings.Simulation ? "Simulating" : "Burning"));
    if (BurnSettings.Simulation) {
        // The disc stays in between the simulation and the burn.
        if (BurnSettings.BurnAfterSimulation)
            BurnSettings.EjectAfterBurn = false;
        BindDevice([this](TScsiError E) { SimulationResult(E); });
    } else {
        BindDevice([this](TScsiError E) { BurnResult(E); });
    }
    // Starts only after the binding, so a status or result sent during this call already finds its
    // handler.
    if (Device)
        Device->StartBurn(Tracks, BurnSettings, FTxr);
}

// Shows a line in the window only; AddStatus is the way to put it into the log as well.
void TKlsBurnProcessForm::MemoLine(const QString &Text)
{
    Memo->appendPlainText(Text);
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

void TKlsBurnProcessForm::AddStatus(const QString &Text)
{
    MemoLine(Text);
    FLog.Add(Text);
}

void TKlsBurnProcessForm::BufferStatus(int Size, int Free)
{
    // The gauge shows the filled part: a size of 2048 with 512 free gives 1536 * 100 / 2048 = 75.
    // A size of zero or less shows 0 and avoids the division.
    BufferGauge->setValue(Size <= 0 ? 0 : int(std::lrint((Size - Free) * 100.0 / Size)));
}

void TKlsBurnProcessForm::TotalProgress(int Percent) { TotalGauge->setValue(Percent); }

void TKlsBurnProcessForm::TrackProgress(int Percent) { TrackGauge->setValue(Percent); }

void TKlsBurnProcessForm::BtnCancelClick()
{
    // BurnResult has turned this button into Close, so a finished job closes without the question.
    if (FCloseMode) {
        close();
        return;
    }
    if (kls::messageBox(Txr("AskCancelText"), Txr("AskCancelCaption"), kls::MsgButtons::YesNo, kls::MsgIcon::Question,
                        1, this) != kls::MsgResult::Yes)
        return;
    BtnCancel->setEnabled(false);
    if (Device)
        Device->CancelBurn();
}

void TKlsBurnProcessForm::SimulationResult(TScsiError Error)
{
    // A failed simulation, or one with no burn to follow, ends the job here. Otherwise the real
    // pass starts a second later from the timer, outside the device's result event.
    if (Error != TScsiError::Err_None || !BurnSettings.BurnAfterSimulation)
        BurnResult(Error);
    else
        StartBurnAfterSimuTimer->start();
}

void TKlsBurnProcessForm::StartBurnAfterSimuTimerTimer()
{
    StartBurnAfterSimuTimer->stop();
    MemoLine(QString());
    // Start switched ejecting off to keep the disc in for this pass; now the caller's choice
    // applies again.
    BurnSettings.EjectAfterBurn = FEjectAfterBurn;
    BurnSettings.Simulation = false;
    setWindowTitle(Txr("Burning"));
    // Binds anew because the result must now go to BurnResult; the old handler would treat it as
    // the end of a simulation.
    BindDevice([this](TScsiError E) { BurnResult(E); });
    if (Device)
        Device->StartBurn(Tracks, BurnSettings, FTxr);
}

void TKlsBurnProcessForm::BurnResult(TScsiError Error)
{
    // Unbinds first, so a late event cannot change the gauges or add lines after the final
    // message.
    UnbindDevice();
    // The pass that ended: a simulation wrote nothing, whatever its result.
    const bool simulated = BurnSettings.Simulation;
    // The pass has to be read before this line: after a simulation and a burn, Simulation is false
    // for the burn and turns true again here, and the messages would then speak of a simulation.
    BurnSettings.Simulation = FSimulation;
    BurnSettings.EjectAfterBurn = FEjectAfterBurn;
    MemoLine(QString());
    if (Error != TScsiError::Err_None) {
        MemoLine(Txr("Error") + QStringLiteral(" : ") + ScsiErrorName(Error));
        MemoLine(Txr(simulated ? "MsgSimulationFail" : "MsgBurnFail"));
    } else {
        MemoLine(Txr(simulated ? "MsgSimulationSuccess" : "MsgBurnSuccess"));
    }
    // Kept until the window closes, when closeEvent passes it to OnResult.
    FFinalError = Error;
    FCloseMode = true;
    BtnCancel->setEnabled(true);
    BtnCancel->SetCaption(Txr("Close"));
    if (Error != TScsiError::Err_None)
        ResetAfterErrorTimer->start();
    BurnFinishedTimer->start();
}

void TKlsBurnProcessForm::closeEvent(QCloseEvent *Event)
{
    if (Device && Device->Busy()) {
        Event->ignore();
        return;
    }
    UnbindDevice();
    Event->accept();
    // Called last, with this window already unbound, so a handler that starts another job on the
    // same device keeps its new binding. Without a finished job the value is still the initial
    // Err_None.
    if (OnResult)
        OnResult(FFinalError);
}
