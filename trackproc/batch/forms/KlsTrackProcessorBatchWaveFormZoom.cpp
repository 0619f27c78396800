#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"

#include "editor/forms/KlsEditorTrackAssistent.h"
#include "editor/forms/views/WavEditorColors.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSharedLoad.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int EdgePixels = 5;
constexpr int TimeHeight = 22;
constexpr int MarkImageSize = 18;
constexpr int HintWidth = 150;

// The images of a start mark (a bracket opening to the right) and an end
// mark (its mirror).
QPixmap MarkImage(bool Start)
{
    QPixmap image(MarkImageSize, MarkImageSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(Qt::darkBlue, 2));
    const int x = Start ? 5 : MarkImageSize - 6;
    const int tip = Start ? 4 : -4;
    p.drawLine(x, 2, x, MarkImageSize - 3);
    p.drawLine(x, 2, x + tip, 2);
    p.drawLine(x, MarkImageSize - 3, x + tip, MarkImageSize - 3);
    p.drawLine(x + tip, MarkImageSize / 2, x + 3 * tip, MarkImageSize / 2);
    return image;
}

void WriteRect(TCustomIniFile &Ini, const QString &Section, const QString &Key, const QWidget &Window)
{
    const QRect g = Window.geometry();
    WriteIniRect(Ini, Section, Key, TCfgRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
}

void ReadRect(TCustomIniFile &Ini, const QString &Section, const QString &Key, QWidget &Window)
{
    TCfgRect r;
    ReadIniRect(Ini, Section, Key, r);
    if (r.Right - r.Left <= 30 || r.Bottom - r.Top <= 30)
        return;
    // A place stored on another screen layout, where the window could not
    // be reached (off the screen, or its title above it), is brought onto
    // this one.
    QRect g(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    const QScreen *screen = Window.screen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    if (screen && (!work.intersects(g) || g.top() < work.top())) {
        g.setSize(g.size().boundedTo(work.size()));
        g.moveLeft(std::clamp(g.left(), work.left(), work.right() + 1 - g.width()));
        g.moveTop(std::clamp(g.top(), work.top(), work.bottom() + 1 - g.height()));
    }
    Window.setGeometry(g);
}
} // namespace

TTrackProcessorBatchWaveFormZoom::TTrackProcessorBatchWaveFormZoom(QWidget *Parent)
    : QWidget(Parent, Qt::Tool), PeaksMan(new TWavTmpPeaksMan(this))
{
    setWindowTitle("#CaptionZoomForm");
    PeaksMan->SetPositionMode(pomNone);
    PeaksMan->SetCursorFrameSize(1);
    CtrlPanel = new QWidget(this);
    BtnZoomOutFull = new QPushButton("#ZoomOutFull", CtrlPanel);
    BtnZoomOut = new QPushButton("#ZoomOut", CtrlPanel);
    BtnZoomIn = new QPushButton("#ZoomIn", CtrlPanel);
    ZoomTrackBar = new QSlider(Qt::Horizontal, CtrlPanel);
    ZoomTrackBar->setRange(0, TWavTmpPeaksMan::ZoomHigh);
    BtnCenterCursor = new QPushButton("#CenterCursor", CtrlPanel);
    BtnCenterCursor->setCheckable(true);
    BtnZoomOutFull->setToolTip("#HintZoomOutFull");
    BtnZoomOut->setToolTip("#HintZoomOut");
    BtnZoomIn->setToolTip("#HintZoomIn");
    BtnCenterCursor->setToolTip("#HintCenterCursor");
    TimeTrackBar = new QSlider(Qt::Horizontal, CtrlPanel);
    TimeTrackBar->setRange(0, 1000);
    auto *ctrl = new QHBoxLayout(CtrlPanel);
    ctrl->setContentsMargins(2, 2, 2, 2);
    for (QPushButton *b : {BtnZoomOutFull, BtnZoomOut, BtnZoomIn})
        ctrl->addWidget(b);
    ctrl->addWidget(ZoomTrackBar, 1);
    ctrl->addWidget(BtnCenterCursor);
    ctrl->addWidget(TimeTrackBar, 2);
    WavePaintBox = new TWavPaintBox(this);
    WavePaintBox->setObjectName("WavePaintBox");
    WavePaintBox->setMouseTracking(true);
    TimePaintBox = new TWavPaintBox(this);
    TimePaintBox->setObjectName("TimePaintBox");
    TimePaintBox->setFixedHeight(TimeHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(CtrlPanel);
    column->addWidget(WavePaintBox, 1);
    column->addWidget(TimePaintBox);
    resize(640, 240);

    HintPanel = new QWidget(WavePaintBox);
    HintPanel->setObjectName("HintPanel");
    HintPanel->setAutoFillBackground(true);
    HintPanel->setFixedSize(HintWidth, MarkImageSize + 4);
    HintImage = new QLabel(HintPanel);
    HintImage->setFixedSize(MarkImageSize, MarkImageSize);
    HintText = new QLabel(HintPanel);
    auto *hint = new QHBoxLayout(HintPanel);
    hint->setContentsMargins(2, 2, 2, 2);
    hint->setSpacing(2);
    hint->addWidget(HintImage);
    hint->addWidget(HintText, 1);
    HintPanel->hide();

    Assistant = new TKlsEditorTrackAssistentForm(this);
    Assistant->setWindowFlags(Qt::Window);
    Assistant->HideBackButton();
    Assistant->OnCommand = [this](QObject *, int Kind, int Index) { AssistantCommand(Kind, Index); };
    Assistant->OnClose = [this](QObject *, TCloseAction &) {
        hide();
        if (OnClose)
            OnClose(this);
    };

    ScanTimer = new QTimer(this);
    ScanTimer->setInterval(100);
    connect(ScanTimer, &QTimer::timeout, this, [this] { ScanTimerTimer(); });
    connect(BtnZoomOutFull, &QPushButton::clicked, this, [this] {
        FZoomFromProgram = true;
        ZoomTrackBar->setValue(0);
        FZoomFromProgram = false;
        ApplyZoom(0);
    });
    connect(BtnZoomOut, &QPushButton::clicked, this, [this] { ZoomTrackBar->setValue(ZoomTrackBar->value() - 10); });
    connect(BtnZoomIn, &QPushButton::clicked, this, [this] { ZoomTrackBar->setValue(ZoomTrackBar->value() + 10); });
    connect(BtnCenterCursor, &QPushButton::toggled, this, [this] { ApplyPositionMode(); });
    connect(ZoomTrackBar, &QSlider::valueChanged, this, [this](int v) {
        if (!FZoomFromProgram)
            ApplyZoom(v);
    });
    connect(TimeTrackBar, &QSlider::valueChanged, this, [this](int Position) {
        if (FZoomFromProgram)
            return;
        const int32_t frames = PeaksMan->NumSamples();
        const int32_t span = PeaksMan->ViewStop() - PeaksMan->ViewStart();
        PeaksMan->SetViewStart(int32_t(std::lrint(double(frames - span - 1) * Position / 1000.0)));
        Repaint();
    });
    WavePaintBox->OnMouseDown = [this](QObject *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        if (b == Qt::LeftButton)
            WaveMouseDown(x, y);
    };
    WavePaintBox->OnMouseMove = [this](QObject *, Qt::KeyboardModifiers, int x, int y) { WaveMouseMove(x, y); };
    WavePaintBox->OnMouseUp = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { WaveMouseUp(); };
    TimePaintBox->OnMouseDown = [this](QObject *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int) {
        if (b == Qt::LeftButton)
            TimeMouseDown(x);
    };
    TimePaintBox->OnMouseMove = [this](QObject *, Qt::KeyboardModifiers, int x, int) { TimeMouseMove(x); };
    TimePaintBox->OnMouseUp = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { TimeMouseUp(); };
    for (TWavPaintBox *box : {WavePaintBox, TimePaintBox})
        box->OnPaint = [this](QObject *) { Repaint(); };
}

TTrackProcessorBatchWaveFormZoom::~TTrackProcessorBatchWaveFormZoom()
{
    ScanTimer->stop();
    PeaksMan->SetWav(nullptr);
}

void TTrackProcessorBatchWaveFormZoom::Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg,
                                            TTrackProcessorBatchWaveFormData *Data)
{
    LocalizeComponent(Texts, this, true);
    FTexts = Texts;
    FCfg = Cfg;
    FData = Data;
    PeaksMan->SetWav(nullptr);
    FView.reset();
    int64_t frames = 0;
    FFrequency = 44100;
    if (Data) {
        std::lock_guard<std::mutex> lock(Data->LoaderMutex());
        if (Data->Loader) {
            FFrequency = Data->Loader->Frequency();
            frames = Data->Loader->NumSamples();
        }
    }
    // The view store reads the file through its own locked reads, so its
    // peak building never meets the overview or scan thread inside the loader.
    if (Data && frames > 0) {
        FView = std::make_unique<TWavTmp>();
        FView->SetPeaks(1);
        if (!FView->Open(QString(), new TTrackProcessorBatchSharedLoad(FView.get(), Data), true))
            FView.reset();
    }
    PeaksMan->SetWav(FView.get());
    if (Cfg)
        ApplyEditorColors(Cfg->EditorColors, PeaksMan, WavePaintBox, nullptr, nullptr, nullptr, TimePaintBox);
    else
        ApplyEditorColors(TWavEditorColors(), PeaksMan, WavePaintBox, nullptr, nullptr, nullptr, TimePaintBox);
    PeaksMan->SetNumSamples(int32_t(std::min<int64_t>(frames, INT32_MAX)));
    PeaksMan->PaintData()->Frequency = FFrequency * FSpeed;
    Marks.SetFile(int32_t(std::min<int64_t>(frames, INT32_MAX)), FFrequency, Cfg ? Cfg->TimeGrid : 75);
    if (isVisible()) {
        Repaint();
        ScanTimer->start();
    }
}

int32_t TTrackProcessorBatchWaveFormZoom::Cursor() const
{
    return PeaksMan->Position();
}

void TTrackProcessorBatchWaveFormZoom::SetCursor(int32_t Frame, bool Centre)
{
    if (Centre) {
        const TWavTmpPeaksManPositionMode old = PeaksMan->PositionMode();
        PeaksMan->SetPositionMode(pomCenter);
        PeaksMan->SetPosition(Frame);
        PeaksMan->SetPositionMode(old);
    } else {
        PeaksMan->SetPosition(Frame);
    }
    UpdateCurrentTrack();
}

void TTrackProcessorBatchWaveFormZoom::UpdateCurrentTrack()
{
    const int track = Marks.TrackAt(PeaksMan->Position());
    if (track == FCurrentTrack)
        return;
    FCurrentTrack = track;
    Assistant->SelectTrack(track + 1);
    if (OnSelectTrack)
        OnSelectTrack(this, track);
}

void TTrackProcessorBatchWaveFormZoom::ZoomToRange(int32_t From, int32_t To)
{
    PeaksMan->ZoomToRange(From, To);
    FZoomFromProgram = true;
    ZoomTrackBar->setValue(PeaksMan->Zoom());
    FZoomFromProgram = false;
    Repaint();
}

void TTrackProcessorBatchWaveFormZoom::ApplyZoom(int Level)
{
    PeaksMan->SetZoom(Level);
    Repaint();
}

void TTrackProcessorBatchWaveFormZoom::SetFirstTrackNumber(int N)
{
    if (N == FFirstTrackNumber)
        return;
    FFirstTrackNumber = N;
    PeaksMan->PaintData()->TrackNumberBase = N;
    Assistant->SetFirstTrackNumber(N);
    Repaint();
}

void TTrackProcessorBatchWaveFormZoom::SetSpeed(double Factor)
{
    if (Factor == FSpeed || Factor <= 0)
        return;
    FSpeed = Factor;
    PeaksMan->PaintData()->Frequency = FFrequency * Factor;
    Repaint();
    ListTracks();
    Assistant->SelectTrack(FCurrentTrack + 1);
}

void TTrackProcessorBatchWaveFormZoom::SetFollowPlay(bool On)
{
    FFollowPlay = On;
    ApplyPositionMode();
}

void TTrackProcessorBatchWaveFormZoom::ApplyPositionMode()
{
    PeaksMan->SetPositionMode(!FFollowPlay ? pomNone : BtnCenterCursor->isChecked() ? pomCenter : pomStep);
}

void TTrackProcessorBatchWaveFormZoom::ListTrack(int Index)
{
    const auto &m = Marks.Marks[size_t(Index)];
    const auto ms = [this](int32_t Frame) { return qint64(std::lrint(double(Frame) / FFrequency / FSpeed * 1000.0)); };
    Assistant->SetTrack(Index + 1, ms(m.Start), ms(m.End));
}

void TTrackProcessorBatchWaveFormZoom::ListTracks()
{
    Assistant->SetTrackCount(int(Marks.Marks.size()));
    for (size_t i = 0; i < Marks.Marks.size(); ++i)
        ListTrack(int(i));
    auto &tracks = PeaksMan->PaintData()->Tracks;
    tracks.clear();
    for (const auto &m : Marks.Marks)
        tracks.push_back({m.Start, m.End});
    Repaint();
}

void TTrackProcessorBatchWaveFormZoom::MoveBy(int Dx, int Dy)
{
    move(pos() + QPoint(Dx, Dy));
    Assistant->move(Assistant->pos() + QPoint(Dx, Dy));
}

bool TTrackProcessorBatchWaveFormZoom::QueryEdit()
{
    bool allow = true;
    if (OnQueryEdit)
        OnQueryEdit(this, allow);
    return allow;
}

void TTrackProcessorBatchWaveFormZoom::Post(TUserMessage Message, int32_t Param2)
{
    QMetaObject::invokeMethod(this, [this, Message, Param2] {
        if (OnUserMessage)
            OnUserMessage(this, Message, Param2);
    }, Qt::QueuedConnection);
}

void TTrackProcessorBatchWaveFormZoom::AssistantCommand(int Kind, int Index)
{
    const int32_t p = PeaksMan->Position();
    switch (Kind) {
    case tacStart:
    case tacStop: {
        if (!QueryEdit())
            return;
        const size_t before = Marks.Marks.size();
        const int i = Kind == tacStart ? Marks.SetStartAt(p) : Marks.SetEndAt(p);
        if (Marks.Marks.size() == before)
            ListTrack(i);
        ListTracks();
        if (OnMarksEdited)
            OnMarksEdited(this);
        break;
    }
    case tacSplit:
        if (!QueryEdit())
            return;
        if (Marks.SplitAt(p) >= 0)
            ListTracks();
        if (OnMarksEdited)
            OnMarksEdited(this);
        break;
    case tacDelete:
        if (QueryEdit() && OnDeleteTrack)
            OnDeleteTrack(this, FCurrentTrack);
        break;
    case tacClear:
        if (OnClearTracks)
            OnClearTracks(this);
        break;
    case tacSelect:
        if (Index - 1 != FCurrentTrack && Index >= 1 && Index <= int(Marks.Marks.size())) {
            const int32_t start = Marks.Marks[size_t(Index) - 1].Start;
            SetCursor(start, false);
            Post(TUserMessage::Seek, start);
            if (OnSelectTrack)
                OnSelectTrack(this, Index - 1);
        }
        break;
    default:
        break;
    }
}

int32_t TTrackProcessorBatchWaveFormZoom::FrameAt(int X) const
{
    const int32_t f = PeaksMan->QueryPoint(0, std::clamp(X, 0, WavePaintBox->width() - 1), 0, 2);
    return f == TWavTmpPeaksMan::NoPoint ? 0 : f;
}

int TTrackProcessorBatchWaveFormZoom::HitEdge(int X, int Kind, bool &IsStart) const
{
    // Start edges lie left of the pointer, end edges right of it.
    const int from = Kind == 1 ? X + 1 : X - EdgePixels;
    const int to = Kind == 0 ? X - 1 : X + EdgePixels;
    if (Marks.Marks.empty() || to < from)
        return -1;
    const int32_t a = FrameAt(from);
    const int32_t b = FrameAt(to);
    for (size_t i = 0; i < Marks.Marks.size(); ++i) {
        const auto &m = Marks.Marks[i];
        if (Kind != 1 && m.Start >= a && m.Start <= b) {
            IsStart = true;
            return int(i);
        }
        if (Kind != 0 && m.End >= a && m.End <= b) {
            IsStart = false;
            return int(i);
        }
    }
    return -1;
}

void TTrackProcessorBatchWaveFormZoom::WaveMouseDown(int X, int Y)
{
    FDragging = true;
    FDragged = false;
    FDragIndex = -1;
    bool isStart = false;
    int hit = HitEdge(X, 0, isStart);
    if (hit < 0)
        hit = HitEdge(X, 1, isStart);
    if (hit >= 0) {
        FDragIndex = hit;
        FDragStart = isStart;
        ShowHint(isStart, X, Y);
        return;
    }
    HideHint();
    // An edge right under the pointer is neither left of it (a start) nor
    // right of it (an end): no drag, and no seek either.
    if (HitEdge(X, 2, isStart) >= 0)
        return;
    Post(TUserMessage::Seek, FrameAt(X));
}

void TTrackProcessorBatchWaveFormZoom::WaveMouseMove(int X, int Y)
{
    if (!FDragging || FDragIndex < 0) {
        bool isStart = false;
        const bool over = HitEdge(X, 2, isStart) >= 0;
        WavePaintBox->setCursor(over ? Qt::SplitHCursor : Qt::ArrowCursor);
        if (FDragging)
            return;
        if (over)
            ShowHint(isStart, X, Y);
        else
            HideHint();
        return;
    }
    ShowHint(FDragStart, X, Y);
    const int32_t f = FrameAt(X);
    const bool moved = FDragStart ? Marks.DragStart(FDragIndex, f) : Marks.DragEnd(FDragIndex, f);
    if (!moved)
        return;
    FDragged = true;
    ListTrack(FDragIndex);
    auto &tracks = PeaksMan->PaintData()->Tracks;
    if (FDragIndex < int(tracks.size()))
        tracks[size_t(FDragIndex)] = {Marks.Marks[size_t(FDragIndex)].Start, Marks.Marks[size_t(FDragIndex)].End};
    Repaint();
    Post(TUserMessage::EdgeMoved, f);
}

void TTrackProcessorBatchWaveFormZoom::WaveMouseUp()
{
    if (FDragging && FDragIndex >= 0 && FDragged)
        Post(TUserMessage::DragEnded, 0);
    FDragging = false;
    FDragIndex = -1;
    FDragged = false;
    HideHint();
    WavePaintBox->setCursor(Qt::ArrowCursor);
}

void TTrackProcessorBatchWaveFormZoom::ShowHint(bool Start, int X, int Y)
{
    if (!HintPanel->isVisible() || FHintStart != Start)
        HintImage->setPixmap(MarkImage(Start));
    FHintStart = Start;
    const QString key = Start ? QStringLiteral("TrackStartMove") : QStringLiteral("TrackStopMove");
    const QString text = FTexts ? FTexts->GetText(key) : QString();
    HintText->setText(text.isEmpty() ? key : text);
    HintImage->setAlignment(Start ? Qt::AlignLeft : Qt::AlignRight);
    // The image stands on the side of the mark it belongs to.
    HintPanel->setLayoutDirection(Start ? Qt::LeftToRight : Qt::RightToLeft);
    const int top = Y < 50 ? 25 : Y - 25;
    const int left = Start ? X + 5 : X - HintWidth - 5;
    HintPanel->move(left, top);
    HintPanel->show();
    HintPanel->raise();
}

void TTrackProcessorBatchWaveFormZoom::HideHint()
{
    HintPanel->hide();
}

int32_t TTrackProcessorBatchWaveFormZoom::RulerFrameAt(int X) const
{
    const int32_t s = PeaksMan->ViewStart(), e = PeaksMan->ViewStop();
    const int width = std::max(1, TimePaintBox->width());
    const int32_t f = s + int32_t(std::lrint(double(X) / width * (double(e) - s + 1)));
    return Marks.SnapStart(std::clamp(f, s, e));
}

void TTrackProcessorBatchWaveFormZoom::TimeMouseDown(int X)
{
    FRulerDragging = true;
    FRulerX = X;
}

void TTrackProcessorBatchWaveFormZoom::TimeMouseMove(int X)
{
    if (!FRulerDragging)
        return;
    const int32_t s = PeaksMan->ViewStart(), e = PeaksMan->ViewStop();
    const int32_t frames = PeaksMan->NumSamples();
    if (s <= 0 && e >= frames - 1)
        return;
    const int32_t span = e - s;
    const int64_t moved = int64_t(s) + RulerFrameAt(FRulerX) - RulerFrameAt(X);
    const int32_t to = int32_t(std::clamp<int64_t>(moved, 0, std::max(0, frames - 1 - span)));
    FRulerX = X;
    if (to == s)
        return;
    PeaksMan->SetViewStart(to);
    Repaint();
    UpdateTimeTrackBar();
}

void TTrackProcessorBatchWaveFormZoom::TimeMouseUp()
{
    FRulerDragging = false;
    Repaint();
}

void TTrackProcessorBatchWaveFormZoom::Repaint()
{
    if (isVisible() && FView)
        PeaksMan->Invalidate();
}

void TTrackProcessorBatchWaveFormZoom::UpdateTimeTrackBar()
{
    const int32_t s = PeaksMan->ViewStart();
    const int32_t e = PeaksMan->ViewStop();
    const int32_t frames = PeaksMan->NumSamples();
    const double room = double(frames) + s - e - 1;
    const int position = room > 0 ? std::clamp(int(double(s) / room * 1000.0), 0, 1000) : 0;
    FZoomFromProgram = true;
    TimeTrackBar->setValue(position);
    FZoomFromProgram = false;
}

void TTrackProcessorBatchWaveFormZoom::ScanTimerTimer()
{
    QElapsedTimer t;
    t.start();
    while (FView && !PeaksMan->ProcessPeaks() && t.elapsed() < 90) {
    }
    if (PeaksMan->ViewStart() != FLastViewStart || PeaksMan->ViewStop() != FLastViewStop) {
        FLastViewStart = PeaksMan->ViewStart();
        FLastViewStop = PeaksMan->ViewStop();
        UpdateTimeTrackBar();
    }
}

void TTrackProcessorBatchWaveFormZoom::RestoreRects()
{
    if (!FCfg || !FCfg->Ini)
        return;
    const QString section = BatchWindowSection(*FCfg);
    ReadRect(*FCfg->Ini, section, QStringLiteral("Zoom"), *this);
    ReadRect(*FCfg->Ini, section, QStringLiteral("Assi"), *Assistant);
}

void TTrackProcessorBatchWaveFormZoom::StoreRects()
{
    if (!FCfg || !FCfg->Ini || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return;
    const QString section = BatchWindowSection(*FCfg);
    WriteRect(*FCfg->Ini, section, QStringLiteral("Zoom"), *this);
    WriteRect(*FCfg->Ini, section, QStringLiteral("Assi"), *Assistant);
}

void TTrackProcessorBatchWaveFormZoom::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    RestoreRects();
    Assistant->show();
    Repaint();
    ScanTimer->start();
}

void TTrackProcessorBatchWaveFormZoom::hideEvent(QHideEvent *Event)
{
    QWidget::hideEvent(Event);
    ScanTimer->stop();
    StoreRects();
    Assistant->hide();
}

void TTrackProcessorBatchWaveFormZoom::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
    ScanTimer->stop();
    Assistant->hide();
    if (OnClose)
        OnClose(this);
}

void TTrackProcessorBatchWaveFormZoom::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (FCfg)
        ApplyEditorColors(FCfg->EditorColors, PeaksMan, WavePaintBox, nullptr, nullptr, nullptr, TimePaintBox);
    else
        ApplyEditorColors(TWavEditorColors(), PeaksMan, WavePaintBox, nullptr, nullptr, nullptr, TimePaintBox);
    Repaint();
}
