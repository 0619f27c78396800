/*
 * Mixes the signal generators and an optional sweep into stereo blocks and sends them to the sound
 * output or into a wave file. The start button's down state is the run flag: BtnSigGenApplyClick
 * reads it, opens the target and enters Generate, which loops on the calling thread until the run
 * ends. Pump handles events inside that loop, so other handlers run in the middle of it and may
 * stop the run or even destroy the form. Code that ends a run therefore sets the button up first
 * and then calls BtnSigGenApplyClick, which leads to Stop.
 */
#include "mainwindow/forms/KlsSignalDesk.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "displays/forms/KlsOscilloscope.h"
#include "filters/forms/tools/KlsSignalGenerator.h"
#include "filters/forms/tools/KlsWobble.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Group numbers of the target buttons (one group) and of the toggles (one each).
constexpr int TargetGroup = 1;
constexpr int ApplyGroup = 2;
constexpr int FirstGeneratorGroup = 3;
// Counted from GeneratorCount, so another generator cannot end up in the sweep button's group.
constexpr int WobbleGroup = FirstGeneratorGroup + TSpecialsForm::GeneratorCount;

// Sound output has no time limit of its own.
constexpr double SoundTimeLimit = 1000000.0;

TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Rect, int Group)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    b->setGeometry(Rect);
    b->SetGroupIndex(Group);
    return b;
}

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Rect)
{
    auto *l = new QLabel(Caption, Parent);
    l->setObjectName(QLatin1String(Name));
    l->setGeometry(Rect);
    return l;
}

} // namespace

TSpecialsForm::TSpecialsForm(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    setObjectName(QStringLiteral("SpecialsForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);

    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    pgc->setGeometry(4, 4, 552, 412);
    TabSigGen = new QWidget;
    TabSigGen->setObjectName(QStringLiteral("TabSigGen"));
    pgc->addTab(TabSigGen, QStringLiteral("#TabSignalGenerator"));

    NewLabel(TabSigGen, "lblOutput", QStringLiteral("#Output"), {8, 10, 120, 18});
    BtnSignalSound = NewButton(TabSigGen, "BtnSignalSound", QStringLiteral("#SoundCard"), {8, 30, 120, 25}, TargetGroup);
    BtnSignalDisk = NewButton(TabSigGen, "BtnSignalDisk", QStringLiteral("#File"), {8, 58, 120, 25}, TargetGroup);
    BtnSignalSound->SetDown(true);
    BtnSigGenApply = NewButton(TabSigGen, "BtnSigGenApply", QStringLiteral("#Start"), {8, 96, 120, 30}, ApplyGroup);
    BtnSigGenApply->SetAllowAllUp(true);
    BtnSigGenApply->SetHint(QStringLiteral("#HintBtnSigGenApply"));
    TimeLabel = NewLabel(TabSigGen, "TimeLabel", QStringLiteral("0 s"), {8, 130, 120, 18});
    TimeLabel->setAlignment(Qt::AlignCenter);

    auto *generators = new QGroupBox(QStringLiteral("#Generators"), TabSigGen);
    generators->setObjectName(QStringLiteral("grpGenerators"));
    generators->setGeometry(8, 156, 120, 120);
    for (int i = 0; i < GeneratorCount; ++i) {
        const QByteArray name = "BtnSigGen" + QByteArray::number(i + 1);
        // Two columns: i = 3 lands in the second column of the second row, at x = 62, y = 52.
        TVclxButton *b = NewButton(generators, name.constData(), QStringLiteral("&%1").arg(i + 1),
                                   {8 + (i % 2) * 54, 22 + (i / 2) * 30, 50, 25}, FirstGeneratorGroup + i);
        b->SetAllowAllUp(true);
        b->setProperty("Tag", i + 1);
        b->OnClick = [this, b](QObject *) { BtnSigGen1Click(b); };
        BtnSigGen[size_t(i)] = b;
    }
    BtnWobbleGen = NewButton(generators, "BtnWobbleGen", QStringLiteral("&Wobble"), {8, 84, 104, 25}, WobbleGroup);
    BtnWobbleGen->SetAllowAllUp(true);
    BtnWobbleGen->SetHint(QStringLiteral("#HintBtnWobbleGen"));

    edTimeLimit = new QLineEdit(QStringLiteral("10"), TabSigGen);
    edTimeLimit->setObjectName(QStringLiteral("edTimeLimit"));
    edTimeLimit->setGeometry(8, 286, 80, 22);
    SecondLabel = NewLabel(TabSigGen, "SecondLabel", QStringLiteral("s"), {92, 288, 30, 18});

    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(100);
    connect(CloseTimer, &QTimer::timeout, this, &TSpecialsForm::CloseTimerTimer);

    BtnSignalSound->OnClick = [this](QObject *) { BtnSignalSoundClick(); };
    BtnSignalDisk->OnClick = [this](QObject *) { BtnSignalDiskClick(); };
    BtnSigGenApply->OnClick = [this](QObject *) { BtnSigGenApplyClick(); };
    BtnWobbleGen->OnClick = [this](QObject *) { BtnWobbleGenClick(); };

    // FormCreate
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klsspecial.txr"));
    for (int i = 0; i < GeneratorCount; ++i) {
        auto *g = new TSignalGeneratorForm(TabSigGen, i + 1);
        g->OnCloseEvent = [this](QObject *Sender) { GeneratorClosed(Sender); };
        // A first value only; BtnSigGenApplyClick sets the current rate on each generator again.
        g->SetSampleRate(44100);
        // Generator 1 starts at 1000, generator 2 at 2000, and so on, so they differ from the
        // beginning.
        g->SetFrequency((i + 1) * 1000.0, true);
        g->hide();
        FGenerators[size_t(i)] = g;
    }
    // Sized once here; ComputeBlock overwrites all its frames for each block.
    FBlock.resize(BlockFrames);
    // Brings the time limit field in line with the sound button set down above: hidden, as the
    // limit typed there is read for files only.
    BtnSignalSoundClick();
}

TSpecialsForm::~TSpecialsForm()
{
    // Stop nulls both pointers after deleting, so this frees just what a run still holds.
    delete FOutput;
    delete FSaver;
}

void TSpecialsForm::SetDisplays(TFFTDisplayForm *FFT, TOscilloscopeDisplayForm *Oscilloscope)
{
    FFFTDisplay = FFT;
    FOscilloscope = Oscilloscope;
}

void TSpecialsForm::SetWav(TWav *Wav)
{
    FWav = Wav;
    // A sweep window opened later gets the wave in BtnWobbleGenClick.
    if (FWobble)
        FWobble->SetWav(Wav);
}

// Without a wave, or with one whose rate is not positive, 44100 is used, so the result can be
// divided by.
int TSpecialsForm::SampleRate() const
{
    return FWav && FWav->Frequency > 0 ? FWav->Frequency : 44100;
}

// The button alone is not enough: it is down before BtnWobbleGenClick has made the window, and
// callers use FWobble unchecked once this is true.
bool TSpecialsForm::SweepDown() const
{
    return BtnWobbleGen->Down() && FWobble;
}

void TSpecialsForm::EnableTransport(bool Enable)
{
    if (OnEnableTransport)
        OnEnableTransport(Enable);
}

void TSpecialsForm::showEvent(QShowEvent *Event)
{
    FormShow();
    QWidget::showEvent(Event);
}

void TSpecialsForm::FormShow()
{
    // Read at each showing, so a load path changed in the meantime reaches the generators.
    const QString folder = FCfg ? FCfg->LoadPath : QString();
    for (TSignalGeneratorForm *g : FGenerators)
        g->FileFolder = folder;
}

// ---- generators and targets

void TSpecialsForm::BtnSigGen1Click(TVclxButton *Button)
{
    const int number = Button->property("Tag").toInt();
    TSignalGeneratorForm *g = Generator(number);
    if (Button->Down()) {
        // Stacks the windows upwards along the tab's right edge: number 4 touches the bottom,
        // number 1 starts four window heights above it.
        g->move(TabSigGen->width() - g->width(), TabSigGen->height() - (5 - number) * g->height());
        // A generator still without a type gets the sine; one that has a type keeps it when opened
        // again.
        if (g->GetSignalType() == TSignalType::None) {
            g->BtnSinus->SetDown(true);
            g->BtnTypeClick();
        }
        g->show();
        g->raise();
    } else {
        g->close();
    }
    FGeneratorOpen[size_t(number - 1)] = Button->Down();
}

// Keeps the button and the open flag in step when a generator's window reports that it closed. The
// cast relies on this handler being assigned to generators only, as the constructor does.
void TSpecialsForm::GeneratorClosed(QObject *Sender)
{
    const int number = static_cast<TSignalGeneratorForm *>(Sender)->Tag;
    BtnSigGen[size_t(number - 1)]->SetDown(false);
    FGeneratorOpen[size_t(number - 1)] = false;
}

void TSpecialsForm::BtnSignalSoundClick()
{
    edTimeLimit->hide();
    SecondLabel->hide();
    BtnSigGenApply->setEnabled(true);
}

void TSpecialsForm::BtnSignalDiskClick()
{
    edTimeLimit->show();
    SecondLabel->show();
}

// If sound is the chosen target when it is taken away, the file target takes its place, time limit
// field included. The flag is kept because BtnSigGenApplyClick enables the sound button again
// after a run and must respect the ban.
void TSpecialsForm::SetSoundAllowed(bool Allowed)
{
    BtnSignalSound->setEnabled(Allowed);
    if (BtnSignalSound->Down() && !Allowed) {
        BtnSignalDisk->SetDown(true);
        BtnSignalDiskClick();
    }
    FSoundAllowed = Allowed;
}

// ---- start, stop and the generation loop

void TSpecialsForm::BtnSigGenApplyClick()
{
    const int rate = SampleRate();
    for (TSignalGeneratorForm *g : FGenerators)
        g->SetSampleRate(rate);
    // Start and stop share this handler, and the button's state decides. While the form is closing
    // the call counts as a stop, even with the button down.
    const bool run = BtnSigGenApply->Down() && !FClosing;
    // The target stays locked during a run.
    BtnSignalSound->setEnabled(!run && FSoundAllowed);
    BtnSignalDisk->setEnabled(!run);
    if (!run) {
        Stop();
        return;
    }
    if (Generating())
        return; // already running further down the stack
    EnableTransport(false);
    const bool started = BtnSignalSound->Down() ? StartSound() : StartFile();
    if (!started) {
        // The handler calls itself with the button up, so a failed start takes the same way as a
        // stop: Stop frees an output that was created but did not start, and the transport is
        // enabled again.
        BtnSigGenApply->SetDown(false);
        BtnSigGenApplyClick();
        return;
    }
    for (TSignalGeneratorForm *g : FGenerators)
        g->Restart();
    if (SweepDown()) {
        FWobble->ResetMeasurement();
        FWobble->StartSweep(true);
        FWobble->update();
    }
    // Returns when the run is over, and the form may be gone by then, so no member may be touched
    // after this call.
    Generate();
}

bool TSpecialsForm::StartSound()
{
    const int driverMode = FCfg ? FCfg->DriverMode : ReadDriverMode();
    // Stored before it is known to work; if the start fails, the caller's stop path deletes it.
    FOutput = CreateWavOut(nullptr, driverMode);
    FOutput->SetWindow(this);
    FOutput->SetDevNr(ReadPlaybackDevice());
    FOutput->SetFrequency(SampleRate());
    FOutput->SetBitsPerSample(ReadPlayBits());
    FOutput->SetChannels(2);
    FOutput->SetBufferSize(2 * SampleRate());
    FOutput->SetPreProcessLimit(FOutput->BufferSize());
    FOutput->SetOpen(true);
    // The start is tied to the open having worked, and the value read back at the end tells the
    // caller whether sound is running.
    FOutput->SetStart(FOutput->Open());
    // At 44100 Hz this is 44,100,000,000 frames, too many for 32 bits.
    FLimitFrames = int64_t(SoundTimeLimit * SampleRate());
    FGenerated = 0;
    return FOutput->Start();
}

bool TSpecialsForm::StartFile()
{
    bool ok = false;
    const double limit = edTimeLimit->text().trimmed().toDouble(&ok);
    if (!ok || !(limit > 0.0) || limit > SoundTimeLimit) {
        kls::messageBox(FTexts->GetText(QStringLiteral("InvalidTimeLimit")), windowTitle(), kls::MsgButtons::Ok,
                        kls::MsgIcon::Error);
        return false;
    }
    kls::FileDialogRequest request;
    request.Caption = FTexts->GetText(QStringLiteral("SaveCaption"));
    request.Folder = FCfg ? FCfg->SavePath : QString();
    request.FileName = QStringLiteral("signal.wav");
    request.Filter = QStringLiteral("Wave files (*.wav)");
    request.Owner = this;
    const QString fileName = kls::dialogs().saveFileName(request);
    // No name means no file: the start counts as failed, but without a message.
    if (fileName.isEmpty())
        return false;
    auto *saver = new TWavSaveRiffPcm(nullptr);
    // The wave's own sample size is taken over from 8 to 32 bits; otherwise, or without a wave, 16
    // is used.
    const int bits = FWav && FWav->BitsPerSample >= 8 && FWav->BitsPerSample <= 32 ? FWav->BitsPerSample : 16;
    saver->SetFrequency(SampleRate());
    saver->SetStereo(true);
    saver->SetBitsPerSample(bits);
    if (!saver->Open(fileName)) {
        delete saver;
        kls::messageBox(FTexts->GetText(QStringLiteral("CannotCreateFile")) + QStringLiteral("\n") + fileName,
                        windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error);
        return false;
    }
    // Kept only once the file is open: after a failure Stop finds no FSaver and so does not call
    // OnLengthChange.
    FSaver = saver;
    // The file ends at the time limit to the frame.
    FLimitFrames = std::max<int64_t>(1, std::llrint(limit * SampleRate()));
    FGenerated = 0;
    return true;
}

// Also runs after a failed start, when there may be neither output nor saver.
void TSpecialsForm::Stop()
{
    if (FWobble)
        FWobble->CloseInput();
    delete FOutput;
    // The wait loop in Generate tests this pointer after each Pump, so null tells it that the
    // output is gone.
    FOutput = nullptr;
    // Remembered before FSaver is nulled, so OnLengthChange can come last, when the file is closed
    // and the transport is enabled.
    const bool wroteFile = FSaver;
    if (FSaver) {
        FSaver->Close();
        delete FSaver;
        FSaver = nullptr;
    }
    EnableTransport(true);
    if (wroteFile && OnLengthChange)
        OnLengthChange(this);
}

// Adds up all generators for each frame, whether their windows are open or not, so what a closed
// one contributes is decided by its GenerateFrame. The sum is not scaled here: 0.5 and 0.25 give
// 0.75.
void TSpecialsForm::ComputeBlock()
{
    const bool sweep = SweepDown();
    for (TStereoFrame &f : FBlock) {
        f = TStereoFrame{0.0f, 0.0f};
        for (TSignalGeneratorForm *g : FGenerators) {
            TStereoFrame one;
            g->GenerateFrame(one);
            f.Left += one.Left;
            f.Right += one.Right;
        }
        if (sweep) {
            const float s = FWobble->NextSample();
            // The sweep has one channel and goes to both sides at the same level.
            f.Left += s;
            f.Right += s;
        }
    }
}

void TSpecialsForm::Generate()
{
    // Events handled by Pump can delete the form. Pump then returns false, and this method must
    // return at once without touching a member.
    const QPointer<TSpecialsForm> alive(this);
    const double rate = SampleRate();
    int64_t blocks = 0;
    while (!FClosing && BtnSigGenApply->Down() && Generating()) {
        ComputeBlock();
        int count = BlockFrames;
        FGenerated += BlockFrames;
        const bool limitReached = FGenerated >= FLimitFrames;
        if (limitReached) {
            // Cuts the last block at the limit. With blocks of 1000 frames and a limit of 2500,
            // the third block brings FGenerated to 3000, so 500 frames are taken off and 500 are
            // written.
            count -= int(FGenerated - FLimitFrames);
            FGenerated = FLimitFrames;
        }
        TimeLabel->setText(QString::number(double(FGenerated) / rate, 'f', 1) + QStringLiteral(" s"));
        if (FOutput) {
            // The same block is offered until the output takes it, with Pump giving displays and
            // user a turn between tries. If the run is stopped meanwhile, the block is dropped.
            while (!FOutput->WriteFloat(FBlock.data(), count)) {
                if (!Pump())
                    return;
                if (!FOutput || FClosing || !BtnSigGenApply->Down())
                    break;
            }
        } else if (FSaver) {
            if (!FSaver->WriteSamples(FBlock.data(), count)) {
                // A full disk ends the file here; what was written stays.
                BtnSigGenApply->SetDown(false);
                // This deletes FSaver through Stop, so the loop is left right after it.
                BtnSigGenApplyClick();
                break;
            }
            // Writing a file has no wait loop in which events could be handled, so every 16th
            // block makes room for them.
            if (++blocks % 16 == 0 && !Pump())
                return;
        }
        // The limit ends the run as a click would. If the button came up during Pump, that stop
        // has been dealt with and is not repeated.
        if (limitReached && BtnSigGenApply->Down()) {
            BtnSigGenApply->SetDown(false);
            BtnSigGenApplyClick();
        }
    }
    // Closes a file that is still open although the button is up.
    if (alive && FSaver && !BtnSigGenApply->Down())
        Stop();
}

bool TSpecialsForm::Pump()
{
    const QPointer<TSpecialsForm> alive(this);
    if (FOutput) {
        const int rate = SampleRate();
        if (FFFTDisplay) {
            FFFTDisplay->SetSampleRate(rate);
            FFFTDisplay->Redraw();
            FFFTDisplay->FeedFromDevice(FOutput);
        }
        if (FOscilloscope) {
            FOscilloscope->SetSampleRate(rate);
            FOscilloscope->Redraw();
            FOscilloscope->FeedFromDevice(FOutput);
        }
    }
    if (SweepDown())
        FWobble->MonitorStep();
    // With sound the caller is waiting for the output and can spare the pause; for a file it would
    // only slow the writing.
    ProcessMessagesAndSleep(FOutput ? 1 : 0);
    // The guard is a local variable, so it can still be read when the form has been deleted during
    // the messages.
    return bool(alive);
}

// ---- the sweep

void TSpecialsForm::BtnWobbleGenClick()
{
    if (!BtnWobbleGen->Down()) {
        if (FWobble)
            FWobble->close();
        EnableTransport(true);
        return;
    }
    EnableTransport(false);
    // Made on first use, and again after each closing, because SweepClosed nulls the pointer.
    if (!FWobble) {
        FWobble = new TWobbleGeneratorForm(this);
        FWobble->setWindowFlags(Qt::Window);
        FWobble->SetWav(FWav);
        FWobble->OnCloseEvent = [this](QObject *) { SweepClosed(); };
        FWobble->OnSourceChange = [this](QObject *) { SweepStateChanged(); };
    }
    FWobble->StartSweep(true);
    FWobble->show();
    // MonitorLoop decides who drives the sweep. If it is set, the sweep window runs by itself and
    // the start button is locked; if not, the sweep is one more signal in this form's own run,
    // which is started unless it is already going.
    if (FWobble->MonitorLoop()) {
        BtnSigGenApply->setEnabled(false);
        FWobble->RunMonitor();
    } else if (!BtnSigGenApply->Down()) {
        BtnSigGenApply->SetDown(true);
        BtnSigGenApplyClick();
    }
}

void TSpecialsForm::SweepStateChanged()
{
    if (!FWobble)
        return;
    if (!FWobble->MonitorLoop()) {
        BtnSigGenApply->setEnabled(true);
        return;
    }
    // The form's own run is ended before the start button is locked, since a locked button could
    // no longer be used to stop it.
    if (BtnSigGenApply->Down()) {
        BtnSigGenApply->SetDown(false);
        BtnSigGenApplyClick();
        for (int i = 0; i < 3; ++i)
            ProcessMessagesAndSleep(0);
    }
    BtnSigGenApply->setEnabled(false);
}

void TSpecialsForm::SweepClosed()
{
    BtnWobbleGen->SetDown(false);
    BtnSigGenApply->setEnabled(true);
    EnableTransport(true);
    // The window closes itself after this notification; it is freed later.
    if (FWobble)
        FWobble->deleteLater();
    // Nulled at once, although the window lives on until the event loop deletes it: SweepDown is
    // false from here on, and the next press builds a new window.
    FWobble = nullptr;
}

// ---- closing

void TSpecialsForm::StopAll()
{
    // The run goes first, so the target is closed before the generators and the sweep that feed
    // it.
    if (BtnSigGenApply->Down()) {
        BtnSigGenApply->SetDown(false);
        BtnSigGenApplyClick();
    }
    for (TVclxButton *b : BtnSigGen)
        if (b->Down()) {
            b->SetDown(false);
            BtnSigGen1Click(b);
        }
    if (BtnWobbleGen->Down()) {
        BtnWobbleGen->SetDown(false);
        BtnWobbleGenClick();
    }
}

// With a run going, Generate is still further down the stack, so the form must not close yet. It
// stops everything, refuses, and lets CloseTimer try again after 100 ms, once the loop has had
// time to end.
bool TSpecialsForm::FormCloseQuery()
{
    // Set before StopAll, so that no click handled from here on can start a new run and Generate's
    // loop ends.
    FClosing = true;
    // Read before StopAll, which puts the button up and would hide that a run was active.
    const bool canClose = !BtnSigGenApply->Down();
    StopAll();
    if (!canClose)
        CloseTimer->start();
    return canClose;
}

void TSpecialsForm::CloseTimerTimer()
{
    // This timer repeats, so it is stopped before close(), which may need to start it again.
    CloseTimer->stop();
    close();
}

void TSpecialsForm::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TSpecialsForm::closeEvent(QCloseEvent *Event)
{
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    // FormClose
    for (TSignalGeneratorForm *g : FGenerators)
        g->close();
    Event->accept();
    // Called last, with the form still intact: WA_DeleteOnClose deletes it only after this event
    // has been handled.
    if (OnClosed)
        OnClosed(this);
}
