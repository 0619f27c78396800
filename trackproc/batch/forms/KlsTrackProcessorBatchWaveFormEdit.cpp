/*
 * Provides the transport bar of a batch file: playing, seeking, stepping through tracks and typing
 * a time, together with the zoom and scan windows it creates on demand. FCursor is the shared
 * position; MoveCursor passes it to the zoom window, the time label and the owner, while a timer
 * feeds it from the play thread during playback. The track marks live in the zoom window, so a
 * scan creates that window even when nothing is shown. Scan results arrive through the scan
 * window's callbacks, are written into these marks and reported to the owner. Bind supplies the
 * file before playing or scanning can work.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"

#include "editor/forms/KlsEditorTrackAssistent.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPlayThread.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackMarks.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "wavedata/core/formats/WavFile.h"
#include "editor/forms/views/WavTmpPeaksMan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The buttons take no focus, so a click on one leaves the keyboard with the control that had it
// and Space can go on toggling playback.
QPushButton *Button(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(Name);
    b->setToolTip(Hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Controls in which Space types, ticks or presses instead of playing: a
// keyboard user presses a focused button or option with it.
bool TakesSpace(const QWidget *W)
{
    // Of the lists only a check list (its entries carry a tick box) uses
    // Space; in a plain list, as the page's track list, Space plays.
    if (const auto *list = qobject_cast<const QListWidget *>(W)) {
        // Without a current entry the first one decides; an empty list gives no item and so does
        // not claim Space.
        const QListWidgetItem *item = list->currentItem() ? list->currentItem() : list->item(0);
        return item && item->data(Qt::CheckStateRole).isValid();
    }
    return qobject_cast<const QLineEdit *>(W) || qobject_cast<const QTextEdit *>(W) ||
           qobject_cast<const QPlainTextEdit *>(W) || qobject_cast<const QAbstractButton *>(W) ||
           qobject_cast<const QComboBox *>(W);
}

} // namespace

TTrackProcessorBatchWaveFormEditor::TTrackProcessorBatchWaveFormEditor(QWidget *Parent) : QWidget(Parent)
{
    setWindowTitle("#CaptionTrackEditor");
    BtnStop = Button(this, "BtnStop", QStringLiteral("\u25A0"), "#HintBtnStop");
    BtnPlay = Button(this, "BtnPlay", QStringLiteral("\u25B6"), "#HintBtnPlay");
    BtnPlay->setCheckable(true);
    BtnPrev = Button(this, "BtnPrev", QStringLiteral("|\u25C0"), "#HintBtnPrev");
    BtnBackward = Button(this, "BtnBackward", QStringLiteral("\u25C0\u25C0"), "#HintBtnBackward");
    BtnForward = Button(this, "BtnForward", QStringLiteral("\u25B6\u25B6"), "#HintBtnForward");
    BtnNext = Button(this, "BtnNext", QStringLiteral("\u25B6|"), "#HintBtnNext");
    TimeLabel = new QLabel(QStringLiteral("00:00.000"), this);
    TimeLabel->setObjectName("TimeLabel");
    TimeLabel->setCursor(Qt::IBeamCursor);
    // A QLabel has no click signal, so eventFilter watches it for the mouse press that opens the
    // time entry.
    TimeLabel->installEventFilter(this);
    TimeEditPanel = new QWidget(this);
    TimeEditPanel->setObjectName("TimeEditPanel");
    edTime = new QLineEdit(TimeEditPanel);
    edTime->setObjectName("edTime");
    edTime->setMaxLength(9);
    // Only limits the characters that can be typed; whether they form a time is decided in
    // ApplyTimeEntry.
    edTime->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:.]*")), edTime));
    BtnTimeSet = Button(TimeEditPanel, "BtnTimeSet", QStringLiteral("\u21B5"), "#HintBtnTimeSet");
    auto *timeRow = new QHBoxLayout(TimeEditPanel);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(1);
    timeRow->addWidget(edTime);
    timeRow->addWidget(BtnTimeSet);
    TimeEditPanel->hide();
    BtnDefaultLayout = Button(this, "BtnDefaultLayout", QStringLiteral("\u25A3"), "#HintBtnDefaultLayout");
    BtnScan = Button(this, "BtnScan", "#TrackScanZoom", "#HintTrackScanZoom");

    // Symbol buttons stay small so that the bar keeps its designed width.
    for (QPushButton *b : {BtnStop, BtnPlay, BtnPrev, BtnBackward, BtnForward, BtnNext, BtnDefaultLayout, BtnTimeSet})
        b->setFixedSize(30, 24);
    TimeLabel->setMinimumWidth(TimeLabel->fontMetrics().horizontalAdvance(QStringLiteral("000:00.000")) + 8);
    TimeLabel->setAlignment(Qt::AlignCenter);
    edTime->setMinimumWidth(TimeLabel->minimumWidth());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QWidget *w : {static_cast<QWidget *>(BtnStop), static_cast<QWidget *>(BtnPlay),
                       static_cast<QWidget *>(BtnPrev), static_cast<QWidget *>(BtnBackward),
                       static_cast<QWidget *>(BtnForward), static_cast<QWidget *>(BtnNext)})
        row->addWidget(w);
    row->addWidget(TimeLabel);
    row->addWidget(TimeEditPanel);
    row->addStretch(1);
    row->addWidget(BtnDefaultLayout);
    row->addWidget(BtnScan);
    setMinimumSize(433, 26);
    resize(433, 26);

    PlayPosTimer = new QTimer(this);
    PlayPosTimer->setInterval(10);
    SeekTimer = new QTimer(this);
    // SeekTimerTimer adds 100 to FSeekCount per tick and takes it for milliseconds, so the two
    // values must be changed together.
    SeekTimer->setInterval(100);
    connect(PlayPosTimer, &QTimer::timeout, this, [this] { PlayPosTimerTimer(); });
    connect(SeekTimer, &QTimer::timeout, this, [this] { SeekTimerTimer(); });
    // The clicked signal does not fire on setChecked, so code can pop the button up without
    // starting or stopping playback a second time.
    connect(BtnPlay, &QPushButton::clicked, this, [this] { BtnPlayClick(); });
    connect(BtnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(BtnPrev, &QPushButton::clicked, this, [this] { BtnPrevClick(); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(BtnBackward, &QPushButton::pressed, this, [this] { StepButtonDown(-1); });
    connect(BtnForward, &QPushButton::pressed, this, [this] { StepButtonDown(1); });
    connect(BtnBackward, &QPushButton::released, this, [this] { StepButtonUp(); });
    connect(BtnForward, &QPushButton::released, this, [this] { StepButtonUp(); });
    connect(BtnScan, &QPushButton::clicked, this, [this] { BtnScanClick(); });
    connect(BtnDefaultLayout, &QPushButton::clicked, this, [this] {
        if (OnDefaultLayout)
            OnDefaultLayout(this);
    });
    connect(edTime, &QLineEdit::returnPressed, this, [this] { ApplyTimeEntry(); });
    connect(BtnTimeSet, &QPushButton::clicked, this, [this] { ApplyTimeEntry(); });
}

TTrackProcessorBatchWaveFormEditor::~TTrackProcessorBatchWaveFormEditor()
{
    // The page that owns the bar is going as well: it hears nothing more.
    OnPositionChange = nullptr;
    OnMarksChanged = nullptr;
    OnQueryEditMarks = nullptr;
    OnMarksModified = nullptr;
    OnScanBegin = nullptr;
    OnScanProgress = nullptr;
    OnScanDone = nullptr;
    OnQueryScan = nullptr;
    OnQueryTrackCount = nullptr;
    OnTrackCountChanged = nullptr;
    OnSelectTrack = nullptr;
    OnDeleteTrack = nullptr;
    OnClearTracks = nullptr;
    OnDefaultLayout = nullptr;
    // Comes after the callbacks are cleared, because stopping playback moves the cursor, which
    // would otherwise call OnPositionChange. It also takes the key filter off the application.
    HideAll();
    // The windows call back into the bar while they go.
    if (FScanWindow) {
        FScanWindow->OnClose = nullptr;
        FScanWindow->Stop(true);
    }
    if (FZoom)
        FZoom->OnClose = nullptr;
    // Destroyed here and not with the members, while the bar that their callbacks point to is
    // still whole.
    FScanWindow.reset();
    FZoom.reset();
}

// Stops playback first, since the play thread works on the old data. Windows that exist are bound
// again; one created later gets the same values when it is made.
void TTrackProcessorBatchWaveFormEditor::Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg,
                                              TTrackProcessorBatchWaveFormData *Data)
{
    StopPlay(false);
    FTexts = Texts;
    FCfg = Cfg;
    FData = Data;
    LocalizeComponent(Texts, this, true);
    // Stand for a bar without an open file: ten seconds at 44100 Hz.
    FFrequency = 44100;
    FNumFrames = 441000;
    if (Data) {
        // The loader is shared through Data, so it is read only under its mutex.
        std::lock_guard<std::mutex> lock(Data->LoaderMutex());
        if (Data->Loader) {
            FFrequency = Data->Loader->Frequency();
            // Positions are 32-bit frame numbers throughout the bar, so a longer file is cut off
            // at INT32_MAX.
            FNumFrames = int32_t(std::min<int64_t>(Data->Loader->NumSamples(), INT32_MAX));
        }
    }
    FCursor = std::clamp(FCursor, 0, std::max(0, FNumFrames - 1));
    if (FZoom)
        FZoom->Bind(Texts, Cfg, Data);
    if (FScanWindow)
        FScanWindow->Bind(Texts, Cfg, Data);
    UpdateTimeLabel();
}

// Moves to a frame, kept within the file; with no frames the result is 0. A play thread gets its
// start frame when it is created, so seeking during playback means stopping it and starting a new
// one.
void TTrackProcessorBatchWaveFormEditor::Seek(int32_t Frame, bool Centre)
{
    Frame = std::clamp(Frame, 0, std::max(0, FNumFrames - 1));
    if (!IsPlaying()) {
        MoveCursor(Frame, Centre);
        return;
    }
    StopPlay(false);
    // StopPlay has just set the cursor to the position last played, so the target must be stored
    // after it.
    FCursor = Frame;
    QThread::msleep(10);
    bool jump = false;
    if (FZoom) {
        const int32_t from = FZoom->PeaksMan->ViewStart();
        const int32_t to = FZoom->PeaksMan->ViewStop();
        // The view is moved only when the target lies outside the part the zoom window shows;
        // otherwise the picture stays still.
        jump = Frame < from || Frame > to;
    }
    if (jump)
        SetZoomFollow(false);
    // Centring works only while nothing plays, as MoveCursor drops it otherwise, so this has to
    // come before StartPlay.
    MoveCursor(Frame, jump);
    StartPlay(jump);
}

// Stores the clamped frame before telling anyone, so OnPositionChange sees the new cursor and time
// text.
void TTrackProcessorBatchWaveFormEditor::MoveCursor(int32_t Frame, bool Centre)
{
    FCursor = std::clamp(Frame, 0, std::max(0, FNumFrames - 1));
    if (FZoom)
        FZoom->SetCursor(FCursor, Centre && !IsPlaying());
    UpdateTimeLabel();
    if (OnPositionChange)
        OnPositionChange(this);
}

// Skips the work while the bar is hidden; showEvent calls it again to catch up.
void TTrackProcessorBatchWaveFormEditor::UpdateTimeLabel()
{
    if (!isVisible() || FFrequency <= 0)
        return;
    // Frame 66150 at 44100 Hz gives 1500 ms, shown as 00:01.500.
    const QString text = FormatMsMinSecMs(std::lrint(double(FCursor) / FFrequency * 1000.0));
    // Called every 10 ms during playback, so the label is touched only when its text differs.
    if (TimeLabel->text() != text)
        TimeLabel->setText(text);
}

void TTrackProcessorBatchWaveFormEditor::SetZoomFollow(bool On)
{
    if (FZoom)
        FZoom->SetFollowPlay(On);
}

// Plays from FCursor at the current speed. Follow switches the zoom window's following on; without
// it that setting stays as it is.
void TTrackProcessorBatchWaveFormEditor::StartPlay(bool Follow)
{
    if (FPlayThread)
        StopPlay(false);
    // Nothing to play: the button is released again so that it does not look pressed.
    if (!FData) {
        BtnPlay->setChecked(false);
        return;
    }
    // Without a configuration the driver mode is 0 and the device -1.
    FPlayThread = std::make_unique<TMyPlayThread>(FData, FCfg ? FCfg->DriverMode : 0, FCfg ? FCfg->PlaybackDevice : -1,
                                                  this, FSpeed, FCursor);
    if (Follow)
        SetZoomFollow(true);
    PlayPosTimer->start();
    FPlayThread->Begin();
}

// Ends playback and leaves the cursor at the last position played. Follow also ends the zoom
// window's following; short interruptions such as Seek pass false to keep it.
void TTrackProcessorBatchWaveFormEditor::StopPlay(bool Follow)
{
    if (Follow)
        SetZoomFollow(false);
    PlayPosTimer->stop();
    if (!FPlayThread)
        return;
    // Read before the thread object is destroyed; the cursor is moved only after that, when the
    // bar no longer counts as playing.
    const int32_t at = FPlayThread->PlayPosition();
    FPlayThread->Terminate();
    FPlayThread.reset();
    MoveCursor(at, false);
}

void TTrackProcessorBatchWaveFormEditor::PlayPosTimerTimer()
{
    if (!FPlayThread)
        return;
    const int32_t at = FPlayThread->PlayPosition();
    // A device that would not open ends the thread at once; the cursor stays.
    if (FPlayThread->DeviceFailed()) {
        StopPlay(true);
        BtnPlay->setChecked(false);
        return;
    }
    // The last frame is the end: with 441000 frames playback stops from 440999 on.
    if (at >= FNumFrames - 1) {
        StopPlay(true);
        BtnPlay->setChecked(false);
        // StopPlay has put the cursor at the end, so the rewind to the start must come after it.
        MoveCursor(0, false);
        return;
    }
    MoveCursor(at, false);
}

// Qt flips the checked state before it sends clicked, so checked here means that playback is
// wanted.
void TTrackProcessorBatchWaveFormEditor::BtnPlayClick()
{
    if (BtnPlay->isChecked())
        StartPlay(true);
    else
        StopPlay(true);
}

void TTrackProcessorBatchWaveFormEditor::BtnStopClick()
{
    BtnPlay->setChecked(false);
    StopPlay(true);
}

// Searches from the last mark back for the nearest start before the cursor; the marks are expected
// in ascending order. Without such a mark it goes to the start of the file.
void TTrackProcessorBatchWaveFormEditor::BtnPrevClick()
{
    const TTrackProcessorBatchTrackMarks *marks = Marks();
    if (marks) {
        const auto &m = marks->Marks;
        for (int i = int(m.size()) - 1; i >= 0; --i) {
            if (m[size_t(i)].Start >= FCursor)
                continue;
            int32_t to = m[size_t(i)].Start;
            // Within two seconds of a track's start the previous track is meant. At 44100 Hz with
            // starts 0 and 441000, frame 500000 is 59000 past the start, less than 88200, and goes
            // to 0; frame 600000 goes to 441000.
            if (FCursor - to < 2 * FFrequency && i > 0)
                to = m[size_t(i) - 1].Start;
            Seek(to, true);
            return;
        }
    }
    Seek(0, true);
}

// Takes the first start strictly after the cursor, so that pressing it on a start moves on to the
// next one. Past the last start it goes to the final frame.
void TTrackProcessorBatchWaveFormEditor::BtnNextClick()
{
    if (const TTrackProcessorBatchTrackMarks *marks = Marks())
        for (const auto &m : marks->Marks)
            if (m.Start > FCursor) {
                Seek(m.Start, true);
                return;
            }
    Seek(FNumFrames - 1, true);
}

// Moves nothing yet: a short press is carried out on release, a long one by the timer. Whether the
// bar was playing is noted now, as the timer will stop it.
void TTrackProcessorBatchWaveFormEditor::StepButtonDown(int Direction)
{
    FSeekCount = 0;
    FSeekDirection = Direction;
    FSeekWasPlaying = IsPlaying();
    SeekTimer->start();
}

void TTrackProcessorBatchWaveFormEditor::SeekTimerTimer()
{
    FSeekCount += 100;
    // The first four ticks only count; from the fifth, at 500 ms, the press is a hold and steps
    // with each tick.
    if (FSeekCount < 500 || FFrequency <= 0)
        return;
    StopPlay(false);
    // Integer division lands on whole seconds. At 44100 Hz, frame 100000 goes forward to 132300
    // (second 3) or back to 44100 (second 1); a negative result is clamped to 0 in MoveCursor.
    MoveCursor(FFrequency * ((FCursor + FSeekDirection * FFrequency) / FFrequency), true);
}

void TTrackProcessorBatchWaveFormEditor::StepButtonUp()
{
    SeekTimer->stop();
    // A hold has already moved the cursor, so release only resumes playback if it ran when the
    // button went down.
    if (FSeekCount >= 500) {
        if (FSeekWasPlaying)
            StartPlay(true);
        return;
    }
    // A click: one whole second in the direction.
    if (FFrequency <= 0)
        return;
    const bool playing = IsPlaying();
    if (playing)
        StopPlay(false);
    MoveCursor(FFrequency * ((FCursor + FSeekDirection * FFrequency) / FFrequency), true);
    if (playing)
        StartPlay(true);
}

void TTrackProcessorBatchWaveFormEditor::ShowTimeEntry()
{
    edTime->setText(TimeLabel->text());
    // Lies over the label, 40 pixels wider to make room for the confirm button.
    TimeEditPanel->setGeometry(TimeLabel->geometry().adjusted(0, 0, 40, 0));
    TimeEditPanel->show();
    TimeEditPanel->raise();
    edTime->setFocus();
    edTime->selectAll();
}

void TTrackProcessorBatchWaveFormEditor::HideTimeEntry()
{
    TimeEditPanel->hide();
}

void TTrackProcessorBatchWaveFormEditor::ApplyTimeEntry()
{
    QString text = edTime->text().trimmed();
    // A number without a colon counts as minutes: \"2\" becomes \"2:00.000\", while \"1:30\" only
    // gains \".000\".
    if (!text.contains(':'))
        text += QStringLiteral(":00.000");
    if (!text.contains('.'))
        text += QStringLiteral(".000");
    const qint32 ms = ParseMinSecMsText(text);
    // The entry closes whatever was typed; a negative result means the text was no time, and the
    // cursor then stays. \"1:30\" gives 90000 ms, at 44100 Hz frame 3969000.
    HideTimeEntry();
    // The time typed is a time as the label shows it: at the speed's rate.
    if (ms >= 0)
        Seek(int32_t(std::lrint(ms / 1000.0 * FFrequency)), true);
}

// Queued, so the message is handled from the event loop after the current event is finished. With
// this as context, Qt drops it if the bar is destroyed first.
void TTrackProcessorBatchWaveFormEditor::PostUserMessage(int Message, int32_t Param2)
{
    QMetaObject::invokeMethod(this, [this, Message, Param2] { UserMessage(Message, Param2); }, Qt::QueuedConnection);
}

void TTrackProcessorBatchWaveFormEditor::UserMessage(int Message, int32_t Param2)
{
    switch (Message) {
    case WmSeek:
        // The frame comes from the zoom window, where it is already in view, so the view is not
        // centred on it.
        Seek(Param2, false);
        break;
    case WmMarksChanged:
        if (OnMarksChanged)
            OnMarksChanged(this);
        break;
    case WmMarksModified:
        if (OnMarksModified)
            OnMarksModified(this);
        break;
    case WmTimeEntry:
        if (TimeEditPanel->isVisible())
            HideTimeEntry();
        else
            ShowTimeEntry();
        break;
    case WmTogglePlay:
        // Does what a click would: flips the state, then calls the handler, which setChecked alone
        // does not reach.
        BtnPlay->setChecked(!BtnPlay->isChecked());
        BtnPlayClick();
        break;
    default:
        break;
    }
}

// Serves two purposes: mouse presses on the time label, and the keys of the whole application
// while the bar is shown. Returning true keeps an event from its target.
bool TTrackProcessorBatchWaveFormEditor::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == TimeLabel) {
        if (Event->type() == QEvent::MouseButtonPress)
            ShowTimeEntry();
        return false;
    }
    // The application's hook while the bar is shown: what it does not take
    // goes on to whoever filtered before.
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(Event);
    // A key event passes the filter once for each object on its way; only
    // the one addressed to the focused control (or to a window without one) counts.
    const QWidget *focus = QApplication::focusWidget();
    if (!Watched->isWidgetType() ||
        (focus ? Watched != focus : !static_cast<QWidget *>(Watched)->isWindow()))
        return false;
    if (key->key() == Qt::Key_Space) {
        if (TakesSpace(QApplication::focusWidget()))
            return false;
        // Acts on the release and ignores those of auto-repeat, so holding Space toggles playback
        // once. The press is swallowed as well, or the focused control would still react to it.
        if (Event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
            PostUserMessage(WmTogglePlay, 0);
        return true;
    }
    if (Event->type() != QEvent::KeyPress)
        return false;
    if (key->key() == Qt::Key_T && key->modifiers() == Qt::ControlModifier) {
        PostUserMessage(WmTimeEntry, 0);
        return true;
    }
    // Escape stops playback but is passed on, so it keeps its usual effect in the window.
    if (key->key() == Qt::Key_Escape && IsPlaying())
        PostUserMessage(WmTogglePlay, 0);
    return false;
}

void TTrackProcessorBatchWaveFormEditor::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // A widget can be shown many times; the flag keeps installing and removing the filter in
    // pairs.
    if (!FHookInstalled) {
        qApp->installEventFilter(this);
        FHookInstalled = true;
    }
    UpdateTimeLabel();
}

// Called on hide, on close and from the destructor, so it must stand being run repeatedly. It
// hides the scan window without stopping the scan; StopAll is the one that ends it.
void TTrackProcessorBatchWaveFormEditor::HideAll()
{
    StopPlay(true);
    BtnPlay->setChecked(false);
    if (FZoom)
        FZoom->hide();
    if (FScanWindow)
        FScanWindow->hide();
    if (FHookInstalled) {
        qApp->removeEventFilter(this);
        FHookInstalled = false;
    }
}

void TTrackProcessorBatchWaveFormEditor::hideEvent(QHideEvent *Event)
{
    HideAll();
    QWidget::hideEvent(Event);
}

void TTrackProcessorBatchWaveFormEditor::closeEvent(QCloseEvent *Event)
{
    HideAll();
    QWidget::closeEvent(Event);
}

// The zoom and scan windows.

void TTrackProcessorBatchWaveFormEditor::CreateZoom()
{
    // Made once and kept, as it holds the track marks. Callers that need the marks use this
    // without showing the window.
    if (FZoom)
        return;
    FZoom = std::make_unique<TTrackProcessorBatchWaveFormZoom>();
    FZoom->Bind(FTexts, FCfg, FData);
    // The track number and speed may have been set before the window existed; they are stored in
    // the bar and handed over here.
    FZoom->SetFirstTrackNumber(FFirstTrackNumber);
    FZoom->SetSpeed(FSpeed);
    WireZoom();
}

// Connects the zoom window to the bar. The owner's callbacks are looked up at each call, so they
// may be set or cleared later.
void TTrackProcessorBatchWaveFormEditor::WireZoom()
{
    // The zoom and scan windows go together: closing one hides the other.
    FZoom->OnClose = [this](QObject *) {
        if (FScanWindow)
            FScanWindow->hide();
    };
    FZoom->OnQueryEdit = [this](QObject *, bool &Allow) {
        if (OnQueryEditMarks)
            OnQueryEditMarks(this, Allow);
    };
    FZoom->OnMarksEdited = [this](QObject *) { ZoomMarksEdited(); };
    // The mark is not removed here: the request goes to the owner, and DeleteTrack is what takes
    // the mark out.
    FZoom->OnDeleteTrack = [this](QObject *, int Index) {
        if (OnDeleteTrack)
            OnDeleteTrack(this, Index);
        if (OnMarksModified)
            OnMarksModified(this);
    };
    FZoom->OnClearTracks = [this](QObject *) {
        if (OnClearTracks)
            OnClearTracks(this);
        if (OnMarksModified)
            OnMarksModified(this);
    };
    FZoom->OnSelectTrack = [this](QObject *, int Index) {
        FSelectedTrack = Index;
        if (OnSelectTrack)
            OnSelectTrack(this, Index);
    };
    FZoom->OnUserMessage = [this](QObject *, TTrackProcessorBatchWaveFormZoom::TUserMessage Message, int32_t Param2) {
        using enum TTrackProcessorBatchWaveFormZoom::TUserMessage;
        switch (Message) {
        case Seek: UserMessage(WmSeek, Param2); break;
        case EdgeMoved: UserMessage(WmMarksChanged, Param2); break;
        case DragEnded: UserMessage(WmMarksModified, Param2); break;
        }
    };
}

// Runs after the user has edited marks in the zoom window. The count is compared with the one last
// stored by RefreshMarks or here, so only a real change in the number of tracks is reported, and
// none during a scan.
void TTrackProcessorBatchWaveFormEditor::ZoomMarksEdited()
{
    FZoom->ListTracks();
    if (OnMarksChanged)
        OnMarksChanged(this);
    const bool countChanged = TrackCount() != FMarkCount;
    FMarkCount = TrackCount();
    if (countChanged && !IsScanning() && OnTrackCountChanged)
        OnTrackCountChanged(this);
    if (OnMarksModified)
        OnMarksModified(this);
}

// Opens the zoom window on ten seconds either side of the cursor; a window already visible keeps
// its range.
void TTrackProcessorBatchWaveFormEditor::ShowZoom()
{
    CreateZoom();
    if (FZoom->isVisible())
        return;
    const int32_t ten = int32_t(std::lrint(FFrequency * 10.0));
    const int32_t last = std::max(0, FNumFrames - 1);
    int32_t from = FCursor - ten, to = FCursor + ten;
    // Near an end the range is shifted and not shortened. At 44100 Hz, frame 100000 would start at
    // -341000, so 0 to 882000 is shown instead.
    if (from < 0) {
        from = 0;
        to = 2 * ten;
    }
    // Checked second, so a file shorter than 20 seconds ends up shown whole, from 0 to its last
    // frame.
    if (to > last) {
        to = last;
        from = std::max(0, last - 2 * ten);
    }
    // Keeps the range at least five frames wide, even for an empty file.
    if (to - from < 5)
        to = from + 5;
    FZoom->ZoomToRange(from, to);
    FZoom->SetCursor(FCursor, false);
    SetZoomFollow(IsPlaying());
    PlaceWindows();
    if (isVisible())
        FZoom->show();
}

void TTrackProcessorBatchWaveFormEditor::WireScanWindow()
{
    FScanWindow->OnQueryScan = [this](QObject *, bool &Allow) {
        if (OnQueryScan)
            OnQueryScan(this, Allow);
    };
    FScanWindow->OnScanStart = [this](QObject *) { ScanStarted(); };
    FScanWindow->OnTrack = [this](QObject *, int Index, int32_t Start, int32_t End) { ScanTrack(Index, Start, End); };
    FScanWindow->OnProgress = [this](QObject *, int Percent) {
        if (OnScanProgress)
            OnScanProgress(this, Percent);
    };
    FScanWindow->OnScanFinished = [this](QObject *) { ScanFinished(); };
    FScanWindow->OnScanCancel = [this](QObject *) { ScanCancelled(); };
    FScanWindow->OnClose = [this](QObject *) {
        if (FZoom)
            FZoom->hide();
    };
}

// Saves the present marks, so that ScanCancelled can bring them back, and starts with an empty
// list.
void TTrackProcessorBatchWaveFormEditor::ScanStarted()
{
    CreateZoom();
    FSavedMarks.clear();
    for (const auto &m : FZoom->Marks.Marks)
        FSavedMarks.push_back({m.Start, m.End});
    // Called before the marks are cleared, so the owner can still read the old ones.
    if (OnScanBegin)
        OnScanBegin(this);
    FZoom->Marks.Marks.clear();
    RefreshMarks();
    // The assistant counts tracks from 1, and 0 selects none.
    FZoom->Assistant->SelectTrack(0);
    FSelectedTrack = -1;
    if (isVisible() && OnMarksChanged)
        OnMarksChanged(this);
}

// Stores one found track and reports it straight away, so the list grows while the scan runs.
void TTrackProcessorBatchWaveFormEditor::ScanTrack(int Index, int32_t Start, int32_t End)
{
    CreateZoom();
    auto &m = FZoom->Marks.Marks;
    if (Index < 0)
        return;
    // A detection that runs again (at the measured threshold) reports from
    // its first track on: the marks after it are the earlier detection's.
    m.resize(size_t(Index) + 1);
    m[size_t(Index)] = {Start, End};
    // Updates the list and the stored count before the owner is told.
    RefreshMarks();
    if (OnMarksModified)
        OnMarksModified(this);
    if (OnMarksChanged)
        OnMarksChanged(this);
}

// The owner may reject the number of tracks found; without a handler the result is accepted.
void TTrackProcessorBatchWaveFormEditor::ScanFinished()
{
    bool accept = true;
    if (OnQueryTrackCount)
        OnQueryTrackCount(this, TrackCount(), accept);
    if (!accept) {
        // Restores the old marks and calls OnScanDone itself, hence the return: the owner must not
        // be told twice.
        ScanCancelled();
        return;
    }
    if (OnScanDone)
        OnScanDone(this);
}

// Puts back the marks saved by ScanStarted, for a cancelled scan as well as a rejected one.
// OnScanDone follows here too, so the owner hears that the scan is over however it ended.
void TTrackProcessorBatchWaveFormEditor::ScanCancelled()
{
    CreateZoom();
    FZoom->Marks.Marks.clear();
    for (const auto &m : FSavedMarks)
        FZoom->Marks.Marks.push_back({m.Start, m.End});
    if (FScanWindow)
        FScanWindow->Reset();
    FZoom->Assistant->SelectTrack(0);
    FSelectedTrack = -1;
    RefreshMarks();
    if (OnMarksChanged)
        OnMarksChanged(this);
    if (OnScanDone)
        OnScanDone(this);
}

QWidget *TTrackProcessorBatchWaveFormEditor::TopWindow() const
{
    return window();
}

namespace {

// The work area of the screen Top is on (a huge one without a screen).
QRect WorkArea(const QWidget *Top)
{
    const QScreen *screen = Top->screen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
}

// Left edge of a window Width wide (frame included) beside Owner, 8
// pixels apart: right of it when it fits, else left of it when that fits,
// else on the side with more room, at the screen's edge (over the owner
// rather than off the screen, where no one could reach it).
int BesideX(const QRect &Owner, const QRect &Work, int Width)
{
    // QRect::right() is the last pixel inside, hence the + 1. An owner 800 wide at x 100 ends at
    // 899, so the window goes to 908.
    const int right = Owner.right() + 1 + 8, left = Owner.left() - 8 - Width;
    if (right + Width <= Work.right() + 1)
        return right;
    if (left >= Work.left())
        return left;
    // Neither side fits. On a 1920-pixel screen with an owner from 50 to 1749 there are 162 pixels
    // right and 42 left, so a window 300 wide goes to x 1620.
    const int roomRight = Work.right() + 1 - right, roomLeft = Owner.left() - 8 - Work.left();
    return roomRight > roomLeft ? std::max(Work.left(), Work.right() + 1 - Width) : Work.left();
}

// Size of Window with its frame: a window never shown has no frame yet;
// it will get one like its owner's.
QSize FramedSize(const QWidget *Window, const QWidget *Owner)
{
    if (Window->isVisible())
        return Window->frameGeometry().size();
    // Adds the owner's frame to the bare size: an owner of 800 x 600 with a frame of 816 x 639
    // adds 16 x 39.
    return Window->size() + Owner->frameGeometry().size() - Owner->size();
}

} // namespace

void TTrackProcessorBatchWaveFormEditor::PlaceScanWindow()
{
    if (!FScanWindow)
        return;
    const QWidget *top = TopWindow();
    const QRect r = top->frameGeometry();
    const QRect work = WorkArea(top);
    if (!FScanWindow->isVisible())
        FScanWindow->adjustSize(); // a window never shown has no size of its own yet
    FScanWindow->move(BesideX(r, work, FramedSize(FScanWindow.get(), top).width()), std::max(r.top(), work.top()));
}

// Opens the scan and zoom windows, or hides both when the scan window is visible.
void TTrackProcessorBatchWaveFormEditor::BtnScanClick()
{
    // The scan window exists before the others are placed: the assistant
    // goes below it.
    if (!FScanWindow) {
        FScanWindow = std::make_unique<TTrackProcessorBatchScanForm>();
        FScanWindow->Bind(FTexts, FCfg, FData);
        WireScanWindow();
    }
    if (!FScanWindow->isVisible())
        ShowZoom();
    if (FScanWindow->isVisible()) {
        FScanWindow->hide();
        if (FZoom)
            FZoom->hide();
        return;
    }
    // Needed even after ShowZoom, which returns early and places nothing when the zoom window is
    // already up.
    PlaceScanWindow();
    FScanWindow->show();
}

// Arranges the windows around the owner: scan window and assistant beside it, zoom window above.
void TTrackProcessorBatchWaveFormEditor::PlaceWindows()
{
    if (!FZoom)
        return;
    const QWidget *top = TopWindow();
    const QRect r = top->frameGeometry();
    const QRect work = WorkArea(top);
    // First, because the assistant's height below depends on where the scan window ends.
    PlaceScanWindow();
    // The assistant beside the owner too, below the scan window when both
    // sit on the same side; always on the screen.
    QWidget *assistant = FZoom->Assistant;
    const QSize framed = FramedSize(assistant, top);
    const int aw = framed.width();
    const int ax = BesideX(r, work, aw);
    int ay = r.top() + 150;
    if (FScanWindow) {
        const QRect scan(FScanWindow->pos(), FramedSize(FScanWindow.get(), top));
        // Both left edges are compared with the owner's to tell the side. With the owner's top at
        // 100 and the scan window's last row at 499, the assistant moves from 250 down to 508.
        const bool sameSide = (ax > r.left()) == (scan.left() > r.left());
        if (sameSide)
            ay = std::max(ay, scan.bottom() + 1 + 8);
    }
    // std::clamp needs a lower bound no greater than the upper one; the inner max ensures this for
    // an assistant taller than the screen, which then starts at the top.
    ay = std::clamp(ay, work.top(), std::max(work.top(), work.bottom() + 1 - framed.height()));
    assistant->move(ax, ay);
    // The zoom window above the owner, as wide as it (or up to the
    // assistant's right edge when that lies further right), on the screen.
    int width = r.width();
    // With the owner 800 wide at x 100 and an assistant 300 wide at 908, the zoom window becomes
    // 1108 wide.
    if (ax > r.left() && ax + aw > r.right() + 1)
        width = ax + aw - r.left();
    width = std::min(width, work.width());
    const int zx = std::clamp(r.left(), work.left(), std::max(work.left(), work.right() + 1 - width));
    // It is 200 pixels high and 8 above the owner; without room there it covers part of the owner
    // and stays on the screen.
    FZoom->setGeometry(zx, std::max(work.top(), r.top() - 8 - 200), width, 200);
}

// Does nothing during a scan, so that its windows are not hidden by the toggle.
void TTrackProcessorBatchWaveFormEditor::ToggleScanWindows()
{
    if (!IsScanning())
        BtnScanClick();
}

// Starts a scan if the file has an open loader; otherwise it returns without telling the owner.
void TTrackProcessorBatchWaveFormEditor::RunScan()
{
    if (!FData)
        return;
    {
        // Held for this test only and released before the scan starts, since one thread must not
        // lock a std::mutex twice and the code called next may need it.
        std::lock_guard<std::mutex> lock(FData->LoaderMutex());
        if (!FData->Loader)
            return;
    }
    // A page the person does not see (a batch run's) opens no windows: the
    // run shows the progress.
    if (!IsScanning() && isVisible())
        BtnScanClick();
    // Still missing when the bar is hidden; the window then does the scan without being shown.
    if (!FScanWindow) {
        FScanWindow = std::make_unique<TTrackProcessorBatchScanForm>();
        FScanWindow->Bind(FTexts, FCfg, FData);
        WireScanWindow();
    }
    FScanWindow->StartScan();
}

// Unlike HideAll it ends a running scan, and it leaves the windows open.
void TTrackProcessorBatchWaveFormEditor::StopAll()
{
    StopPlay(true);
    BtnPlay->setChecked(false);
    if (FScanWindow)
        FScanWindow->Stop(true);
}

bool TTrackProcessorBatchWaveFormEditor::IsScanning() const
{
    return FScanWindow && FScanWindow->IsScanning();
}

// The marks.

int TTrackProcessorBatchWaveFormEditor::TrackCount() const
{
    return FZoom ? int(FZoom->Marks.Marks.size()) : 0;
}

TTrackProcessorBatchTrackMarks *TTrackProcessorBatchWaveFormEditor::Marks() const
{
    // Null until the zoom window exists; the pointer then stays valid as long as that window does.
    return FZoom ? &FZoom->Marks : nullptr;
}

void TTrackProcessorBatchWaveFormEditor::RefreshMarks()
{
    if (FZoom)
        FZoom->ListTracks();
    // Stored after changes made by code, so that ZoomMarksEdited later sees only the user's own as
    // a new count.
    FMarkCount = TrackCount();
}

void TTrackProcessorBatchWaveFormEditor::DeleteTrack(int Index)
{
    if (!FZoom || Index < 0 || Index >= TrackCount())
        return;
    FZoom->Marks.Delete(Index);
    // Removing a mark shifts the indexes after it, so the selection is dropped and not carried
    // over to another track.
    FZoom->Assistant->SelectTrack(0);
    FSelectedTrack = -1;
    RefreshMarks();
    if (isVisible() && OnMarksChanged)
        OnMarksChanged(this);
}

// Reports nothing to the owner, which has to refresh its own view after calling this.
void TTrackProcessorBatchWaveFormEditor::ClearTracks()
{
    if (!FZoom)
        return;
    FZoom->Marks.Marks.clear();
    RefreshMarks();
}

// Selects a track by its index from 0 and seeks to its start; the assistant gets the index plus
// one. An index out of range clears the selection and goes to the start of the file.
void TTrackProcessorBatchWaveFormEditor::SelectTrack(int Index)
{
    if (FZoom && Index >= 0 && Index < TrackCount()) {
        FSelectedTrack = Index;
        FZoom->Assistant->SelectTrack(Index + 1);
        Seek(FZoom->Marks.Marks[size_t(Index)].Start, true);
        return;
    }
    FSelectedTrack = -1;
    if (FZoom)
        FZoom->Assistant->SelectTrack(0);
    Seek(0, true);
}

void TTrackProcessorBatchWaveFormEditor::SetFirstTrackNumber(int N)
{
    FFirstTrackNumber = N;
    if (FZoom)
        FZoom->SetFirstTrackNumber(N);
}

// The play thread takes its speed when it is created, so playback is stopped and started again at
// the same place. Factors of zero or less are ignored.
void TTrackProcessorBatchWaveFormEditor::SetSpeed(double Factor)
{
    if (Factor <= 0)
        return;
    const bool playing = IsPlaying();
    if (playing)
        StopPlay(false);
    FSpeed = Factor;
    if (FZoom)
        FZoom->SetSpeed(Factor);
    UpdateTimeLabel();
    if (playing)
        StartPlay(true);
}

void TTrackProcessorBatchWaveFormEditor::SetScanButtonVisible(bool Visible)
{
    FScanButtonVisible = Visible;
    BtnScan->setVisible(Visible);
    // The windows are reached through this button, so they go when it does.
    if (!Visible) {
        if (FZoom)
            FZoom->hide();
        if (FScanWindow)
            FScanWindow->hide();
    }
}

// Both windows are created without a parent and do not follow the owner by themselves, so they are
// shifted by the same distance.
void TTrackProcessorBatchWaveFormEditor::MoveBy(int Dx, int Dy)
{
    if (FZoom)
        FZoom->MoveBy(Dx, Dy);
    if (FScanWindow)
        FScanWindow->MoveBy(Dx, Dy);
}
