/*
 * Shows the description of the selected file and steers its playback through one worker per file.
 * LoadFile ends the previous worker, sets up the next one and resumes it; the worker's description
 * comes back as a queued call and reaches ShowInfo on the frame's thread. The buttons pass
 * requests to the worker, while PlayPosTimer reads its position, turns the tape picture and ends
 * the playing state when the device no longer plays. The checked state of BtnPlay stands for
 * playing and carries over from one file to the next.
 */
#include "wavedata/forms/dialogs/WavOpenDialogPlayer.h"

#include "foundation/forms/ui/TxtRscAdapt.h"
#include "wavedata/forms/dialogs/WavOpenDialogTxtRsc.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A cassette whose reels have turned by Step eighths of a quarter turn.
QPixmap tapePicture(int Step)
{
    QPixmap p(34, 20);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QColor(60, 60, 60));
    g.setBrush(QColor(200, 200, 190));
    g.drawRoundedRect(QRectF(0.5, 0.5, 33, 19), 2, 2);
    g.setBrush(QColor(250, 250, 245));
    g.drawRect(QRectF(5.5, 4.5, 23, 9));
    for (const QPointF centre : {QPointF(11, 9), QPointF(23, 9)}) {
        g.setBrush(Qt::white);
        g.drawEllipse(centre, 3.5, 3.5);
        g.save();
        g.translate(centre);
        // Each step turns the reel by 30 degrees. With three spokes 120 degrees apart, a fourth
        // step would look like step 0, so four pictures make an endless turn.
        g.rotate(Step * 30.0);
        for (int spoke = 0; spoke < 3; ++spoke) {
            g.drawLine(QPointF(0, 0), QPointF(0, -3.2));
            g.rotate(120.0);
        }
        g.restore();
    }
    return p;
}

QToolButton *playerButton(QWidget *Parent, const char *Name, QStyle::StandardPixmap Icon, const char *HintKey)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setIcon(Parent->style()->standardIcon(Icon));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // The hint starts as a key with "#", the form the rows of the text table use; SetLanguage has
    // it turned into text.
    b->setToolTip(QLatin1Char('#') + QString::fromLatin1(HintKey));
    return b;
}

} // namespace

TWavOpenDialogPlayerFrame::TWavOpenDialogPlayerFrame(QWidget *Parent)
    : QWidget(Parent), FTexts(new TWavOpenDialogTxtRsc(this))
{
    setObjectName(QStringLiteral("WavOpenDialogPlayerFrame"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    TopPanel = new QWidget(this);
    auto *top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(2, 0, 2, 0);
    AudioDetailsLabel = new QLabel(TopPanel);
    AudioDetailsLabel->setObjectName(QStringLiteral("AudioDetailsLabel"));
    top->addStretch();
    top->addWidget(AudioDetailsLabel);
    column->addWidget(TopPanel);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The stretch of 1 gives the memo the height the other rows leave over.
    column->addWidget(Memo, 1);

    Panel4 = new QWidget(this);
    auto *times = new QHBoxLayout(Panel4);
    times->setContentsMargins(2, 0, 2, 0);
    PlayPosLabel = new QLabel(QStringLiteral("00:00"), Panel4);
    PlayPosLabel->setObjectName(QStringLiteral("PlayPosLabel"));
    times->addWidget(PlayPosLabel);
    times->addStretch();
    // All four stay hidden until PlayPosTimerTimer shows them in turn.
    for (int i = 0; i < 4; ++i) {
        imgtape[size_t(i)] = new QLabel(Panel4);
        imgtape[size_t(i)]->setPixmap(tapePicture(i));
        imgtape[size_t(i)]->hide();
        times->addWidget(imgtape[size_t(i)]);
    }
    times->addStretch();
    PlayLengthLabel = new QLabel(QStringLiteral("00:00"), Panel4);
    PlayLengthLabel->setObjectName(QStringLiteral("PlayLengthLabel"));
    PlayLengthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(PlayLengthLabel);
    column->addWidget(Panel4);

    ButtonPanel = new QWidget(this);
    auto *buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    BtnStop = playerButton(ButtonPanel, "BtnStop", QStyle::SP_MediaStop, "HintBtnStop");
    BtnPlay = playerButton(ButtonPanel, "BtnPlay", QStyle::SP_MediaPlay, "HintBtnPlay");
    // A click toggles the button before clicked is emitted, so BtnPlayClick already sees the new
    // state.
    BtnPlay->setCheckable(true);
    BtnPrev = playerButton(ButtonPanel, "BtnPrev", QStyle::SP_MediaSkipBackward, "HintBtnPrev");
    BtnBackward = playerButton(ButtonPanel, "BtnBackward", QStyle::SP_MediaSeekBackward, "HintBtnBackward");
    BtnForward = playerButton(ButtonPanel, "BtnForward", QStyle::SP_MediaSeekForward, "HintBtnForward");
    BtnNext = playerButton(ButtonPanel, "BtnNext", QStyle::SP_MediaSkipForward, "HintBtnNext");
    buttons->addStretch();
    for (QToolButton *b : {BtnStop, BtnPlay, BtnPrev, BtnBackward, BtnForward, BtnNext})
        buttons->addWidget(b);
    buttons->addStretch();
    column->addWidget(ButtonPanel);

    PlayPosTimer = new QTimer(this);
    // PlayPosTimerTimer adds these 200 ms to its count at each tick; the two numbers must stay
    // equal.
    PlayPosTimer->setInterval(200);
    connect(PlayPosTimer, &QTimer::timeout, this, &TWavOpenDialogPlayerFrame::PlayPosTimerTimer);
    connect(BtnStop, &QToolButton::clicked, this, &TWavOpenDialogPlayerFrame::BtnStopClick);
    connect(BtnPlay, &QToolButton::clicked, this, &TWavOpenDialogPlayerFrame::BtnPlayClick);
    connect(BtnPrev, &QToolButton::clicked, this, &TWavOpenDialogPlayerFrame::BtnPrevClick);
    connect(BtnNext, &QToolButton::clicked, this, &TWavOpenDialogPlayerFrame::BtnNextClick);
    // Winding lasts as long as the button is held, hence pressed and released instead of clicked.
    // FThread is looked up at each event because LoadFile replaces the worker.
    connect(BtnBackward, &QToolButton::pressed, this, [this] {
        if (FThread)
            FThread->BackwardDown();
    });
    connect(BtnBackward, &QToolButton::released, this, [this] {
        if (FThread)
            FThread->BackwardUp();
    });
    connect(BtnForward, &QToolButton::pressed, this, [this] {
        if (FThread)
            FThread->ForwardDown();
    });
    connect(BtnForward, &QToolButton::released, this, [this] {
        if (FThread)
            FThread->ForwardUp();
    });
    // Has to come last, as it writes to the label and the buttons made above.
    SetLanguage(FLanguage);
}

TWavOpenDialogPlayerFrame::~TWavOpenDialogPlayerFrame()
{
    // The worker calls back into this frame, so it must have ended before the members go.
    // Descriptions still queued are dropped by Qt together with the frame, their context object.
    Finish();
}

void TWavOpenDialogPlayerFrame::SetLanguage(int Value)
{
    FLanguage = Value;
    FTexts->SetLanguage(Value);
    // The keys are written again before localizing, so a change of language starts from keys
    // whatever the label and hints hold by then.
    AudioDetailsLabel->setText(QStringLiteral("#AudioDetails"));
    for (auto [b, key] : {std::pair{BtnStop, "HintBtnStop"}, {BtnPlay, "HintBtnPlay"}, {BtnPrev, "HintBtnPrev"},
                          {BtnBackward, "HintBtnBackward"}, {BtnForward, "HintBtnForward"}, {BtnNext, "HintBtnNext"}})
        b->setToolTip(QLatin1Char('#') + QString::fromLatin1(key));
    LocalizeComponent(FTexts, this, true);
}

void TWavOpenDialogPlayerFrame::StopPlaying()
{
    if (FThread)
        FThread->StopDevice();
}

void TWavOpenDialogPlayerFrame::Finish()
{
    // The device is silenced first, because the wait below lasts until the worker has finished the
    // step it is in, such as loading. BtnPlay keeps its state for LoadFile to read. Without a
    // worker only the timer is stopped.
    StopPlaying();
    PlayPosTimer->stop();
    if (FThread) {
        FThread->Terminate();
        FThread->WaitFor();
        FThread.reset();
    }
}

void TWavOpenDialogPlayerFrame::LoadFile(const QString &FileName)
{
    Finish();
    // A description queued by an ended worker can still arrive after the next file was chosen. If
    // it carries 1 while FGeneration is already 2, it is dropped.
    const int generation = ++FGeneration;
    FThread = std::make_unique<TMyWavLoadThread>();
    FThread->FileName = FileName;
    FThread->AudioDriverMode = AudioDriverMode;
    FThread->DevNr = DevNr;
    FThread->Window = this;
    FThread->Language = FLanguage;
    FThread->Sender = this;
    FThread->OnLoad = OnLoad;
    FThread->OnLoadFromThread = OnLoadFromThread;
    // Runs on the worker's thread, where widgets must not be touched, so it only queues a call.
    // The inner function holds copies, as the worker may be gone when it runs.
    FThread->OnInfoReady = [this, generation](const QStringList &Info, int LengthMs, int PositionMs) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, Info, LengthMs, PositionMs] {
                if (generation == FGeneration)
                    ShowInfo(Info, LengthMs, PositionMs);
            },
            Qt::QueuedConnection);
    };
    // A pressed play button goes on playing with the new file even when AutoPlay is off.
    FThread->StartPlaying = AutoPlay || BtnPlay->isChecked();
    BtnPlay->setChecked(FThread->StartPlaying);
    PlayPosTimerTag = 0;
    if (FThread->StartPlaying)
        PlayPosTimer->start();
    // Everything above is read by the worker without a lock, so it has to be set before the thread
    // starts.
    FThread->Resume();
}

void TWavOpenDialogPlayerFrame::ShowInfo(const QStringList &Info, int LengthMs, int PositionMs)
{
    Memo->setPlainText(Info.join(QLatin1Char('\n')));
    PlayLengthLabel->setText(TMyWavLoadThread::TimeText(LengthMs));
    PlayPosLabel->setText(TMyWavLoadThread::TimeText(PositionMs));
}

void TWavOpenDialogPlayerFrame::BtnStopClick()
{
    // setChecked does not emit clicked, so this can't lead back into BtnPlayClick.
    BtnPlay->setChecked(false);
    PlayPosTimer->stop();
    StopPlaying();
}

void TWavOpenDialogPlayerFrame::BtnPlayClick()
{
    if (!BtnPlay->isChecked()) {
        BtnStopClick();
        return;
    }
    // The length is 0 until the file is described, and a click before that releases the button
    // again. A file that failed to load has NoLengthMs and passes; the timer then ends the playing
    // state.
    const bool playable = FThread && FThread->LengthMs() > 0;
    if (playable)
        FThread->RequestPlay();
    PlayPosTimerTag = 0;
    if (playable)
        PlayPosTimer->start();
    else
        PlayPosTimer->stop();
    BtnPlay->setChecked(playable);
}

void TWavOpenDialogPlayerFrame::BtnPrevClick()
{
    if (FThread)
        FThread->RequestPrev();
}

void TWavOpenDialogPlayerFrame::BtnNextClick()
{
    if (FThread)
        FThread->RequestNext();
}

void TWavOpenDialogPlayerFrame::PlayPosTimerTimer()
{
    // The old picture is hidden before the next is shown, so no more than one is visible.
    imgtape[size_t(FTapeIndex)]->hide();
    FTapeIndex = (FTapeIndex + 1) % 4;
    imgtape[size_t(FTapeIndex)]->show();
    if (FThread)
        PlayPosLabel->setText(TMyWavLoadThread::TimeText(FThread->PositionMs()));
    PlayPosTimerTag += 200;
    // Loading and opening the device take time, so Playing is not consulted for the first two
    // seconds. The count reaches 2200 on the eleventh tick, the first that can stop.
    if (PlayPosTimerTag > 2000 && !(FThread && FThread->Playing()))
        BtnStopClick();
}
