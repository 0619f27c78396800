// The sub-editor's creation, layout, binding to its manager, its content
// (length, cursor, selection, tracks), zoom and scrolling, display settings,
// the colour dialog and the peak cache.
#include "editor/forms/views/WavSubEditor.h"

#include "editor/forms/views/WavEditorColorSetup.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavSubEditorGlyphs.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCloseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Heights and widths of the fixed parts in pixels. LeftColumn is 20 + 44 = 64; the wave boxes and
// the time box both start there, which keeps the ruler in line with the samples.
constexpr int ControlHeight = 28;
constexpr int TimeHeight = 26;
constexpr int SelectColumn = 20;
constexpr int AxisWidth = 44;
constexpr int LeftColumn = SelectColumn + AxisWidth;
constexpr int ZoomStep = 10;
// Steps of the scroll bar: its position is the view's start in thousandths of the possible scroll
// range.
constexpr int TimeBarMax = 1000;
// From this length on the peaks are worth a cache file; StorePeakFile removes the file of a
// shorter document.
constexpr int32_t PeakFileMinFrames = 1000000;
// Saving, loading and deleting have to pass the same tag, so they share this one.
const QString PeakTag = QStringLiteral("KLARISONICPEAKS");

TVclxButton *NewButton(QWidget *Parent, const char *Name, TSubEditorGlyph Glyph, const char *HintKey)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetGlyph(SubEditorGlyph(Glyph));
    b->SetHint(QLatin1String("#") + QLatin1String(HintKey));
    b->SetFocusStyle(bfNone);
    b->SetColor(QColor(226, 229, 236));
    b->resize(24, 24);
    return b;
}

// A button that stays down until clicked again, alone in its group.
TVclxButton *NewToggle(QWidget *Parent, const char *Name, TSubEditorGlyph Glyph, const char *HintKey, int Group)
{
    // Each toggle gets a group number of its own, 1 to 5 in CreateControls, so pressing one does
    // not release another. AllowAllUp lets the single button of a group come up again.
    TVclxButton *b = NewButton(Parent, Name, Glyph, HintKey);
    b->SetGroupIndex(Group);
    b->SetAllowAllUp(true);
    return b;
}

QWidget *NewPanel(QWidget *Parent, const char *Name)
{
    auto *w = new QWidget(Parent);
    w->setObjectName(QLatin1String(Name));
    w->setAutoFillBackground(true);
    return w;
}

void SetPanelColor(QWidget *Panel, const QColor &Color)
{
    QPalette pal = Panel->palette();
    pal.setColor(QPalette::Window, Color);
    Panel->setPalette(pal);
}

} // namespace

TWavSubEditor::TWavSubEditor(QWidget *Parent)
    : QWidget(Parent)
    , FManager(new TWavTmpPeaksMan(this))
    , FTexts(new TTxtRscAdapter(this))
{
    setObjectName(QStringLiteral("WavSubEditor"));
    // Only a sub-editor without a parent is a window of its own, and it then goes without a frame.
    if (!Parent)
        setWindowFlag(Qt::FramelessWindowHint);
    // Has to come first: the glyph, the stereo layout and the clearing below all touch the
    // controls.
    CreateControls();

    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klseditorsubform.txr"));
    FAlignTop = ReadIniFileBool(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("ZoomBarAlignTop"), true);
    BtnAlign->SetGlyph(SubEditorGlyph(FAlignTop ? TSubEditorGlyph::AlignTop : TSubEditorGlyph::AlignBottom));
    ReadEditorColors(FColors);

    FManager->SetPositionMode(pomNone);
    // Starting values for the cursor only. UpdatePaintData replaces both with those of FColors
    // once a store is bound.
    FManager->SetCursorFrameSize(10);
    FManager->SetCursorContrast(0.25f);
    SetStereo(true);
    SelectEnabled = true;
    AllowDoubleClick = true;
    ClearView();
    ClearTracks();
    resize(640, 300);
}

// The document's store belongs to its owner, who may have freed it already:
// only the view's own state is cleared.
TWavSubEditor::~TWavSubEditor()
{
    RemoveEdgeHint();
}

void TWavSubEditor::CreateControls()
{
    ControlPanel = NewPanel(this, "ControlPanel");
    BtnZoomIn = NewButton(ControlPanel, "BtnZoomIn", TSubEditorGlyph::ZoomIn, "HintZoomIn");
    BtnZoomOut = NewButton(ControlPanel, "BtnZoomOut", TSubEditorGlyph::ZoomOut, "HintZoomOut");
    BtnZoomInSelection = NewButton(ControlPanel, "BtnZoomInSelection", TSubEditorGlyph::ZoomSelection,
                                   "HintZoomInSelection");
    BtnZoomOutFull = NewButton(ControlPanel, "BtnZoomOutFull", TSubEditorGlyph::ZoomFull, "HintZoomOutFull");
    BtnCenterCursor = NewToggle(ControlPanel, "BtnCenterCursor", TSubEditorGlyph::CenterCursor, "HintCenterCursor", 1);
    BtnColors = NewButton(ControlPanel, "BtnColors", TSubEditorGlyph::Colors, "HintColors");
    ZoomTrackBar = new TVclxHTrackBar(ControlPanel);
    ZoomTrackBar->setObjectName(QStringLiteral("ZoomTrackBar"));
    ZoomTrackBar->SetHint(QStringLiteral("#HintZoom"));
    ZoomTrackBar->SetMin(0);
    ZoomTrackBar->SetMax(TWavTmpPeaksMan::ZoomHigh);
    ZoomTrackBar->SetTabStop(false);
    TimeTrackBar = new TVclxHTrackBar(ControlPanel);
    TimeTrackBar->setObjectName(QStringLiteral("TimeTrackBar"));
    TimeTrackBar->SetHint(QStringLiteral("#HintTime"));
    TimeTrackBar->SetMin(0);
    TimeTrackBar->SetMax(TimeBarMax);
    TimeTrackBar->SetTabStop(false);
    BtnAlign = NewButton(ControlPanel, "BtnAlign", TSubEditorGlyph::AlignTop, "HintAlign");
    int x = 2;
    // The six buttons start at x = 2, 28, 54, 80, 106 and 132. The last ends at 156, just before
    // the zoom bar that LayoutForm puts at 160.
    for (TVclxButton *b : {BtnZoomIn, BtnZoomOut, BtnZoomInSelection, BtnZoomOutFull, BtnCenterCursor, BtnColors}) {
        b->move(x, 2);
        x += 26;
    }

    TimePanel = NewPanel(this, "TimePanel");
    BtnMarkStart = NewButton(TimePanel, "BtnMarkStart", TSubEditorGlyph::MarkStart, "HintMarkStart");
    BtnMarkStop = NewButton(TimePanel, "BtnMarkStop", TSubEditorGlyph::MarkStop, "HintMarkStop");
    BtnMarkStart->setGeometry(4, 1, 24, 24);
    BtnMarkStop->setGeometry(32, 1, 24, 24);
    TimePaintBox = new TWavPaintBox(TimePanel);
    TimePaintBox->setObjectName(QStringLiteral("TimePaintBox"));

    LRPanel = NewPanel(this, "LRPanel");
    SplitPanel = NewPanel(LRPanel, "SplitPanel");
    SetPanelColor(SplitPanel, QColor(128, 128, 128));
    // Builds both channels with the same code, c = 0 for left and 1 for right; the grid buttons
    // exist once and sit in the left channel's column.
    for (int c = 0; c < 2; ++c) {
        QWidget *panel = NewPanel(LRPanel, c == 0 ? "LChannelPanel" : "RChannelPanel");
        QWidget *select = NewPanel(panel, c == 0 ? "LSelectPanel" : "RSelectPanel");
        auto *axis = new TWavPaintBox(panel);
        axis->setObjectName(c == 0 ? QStringLiteral("LAxisPaintBox") : QStringLiteral("RAxisPaintBox"));
        auto *wave = new TWavPaintBox(panel);
        wave->setObjectName(c == 0 ? QStringLiteral("LPaintBox") : QStringLiteral("RPaintBox"));
        TVclxButton *sel = NewToggle(select, c == 0 ? "BtnLSelect" : "BtnRSelect",
                                     c == 0 ? TSubEditorGlyph::LeftSelect : TSubEditorGlyph::RightSelect,
                                     c == 0 ? "HintLSelect" : "HintRSelect", 2 + c);
        sel->setGeometry(1, 2, 18, 18);
        // Both channels start selected. UpdatePaintData also reads this state to decide which
        // waves are shown.
        sel->SetDown(true);
        // c is captured by value, because the loop variable is gone by the time of a click.
        sel->OnClick = [this, c](QObject *) { BtnSelectClick(c); };
        if (c == 0) {
            LChannelPanel = panel;
            LSelectPanel = select;
            LAxisPaintBox = axis;
            LPaintBox = wave;
            BtnLSelect = sel;
            BtnHGrid = NewToggle(select, "BtnHGrid", TSubEditorGlyph::HGrid, "HintHGrid", 4);
            BtnVGrid = NewToggle(select, "BtnVGrid", TSubEditorGlyph::VGrid, "HintVGrid", 5);
            BtnHGrid->setGeometry(1, 22, 18, 18);
            BtnVGrid->setGeometry(1, 42, 18, 18);
            for (TVclxButton *g : {BtnHGrid, BtnVGrid}) {
                g->SetDown(true);
                g->OnClick = [this](QObject *) { BtnGridClick(); };
            }
        } else {
            RChannelPanel = panel;
            RSelectPanel = select;
            RAxisPaintBox = axis;
            RPaintBox = wave;
            BtnRSelect = sel;
        }
    }

    for (TWavPaintBox *box : {LPaintBox, RPaintBox}) {
        box->setCursor(Qt::PointingHandCursor);
        box->OnMouseDown = [this, box](QObject *, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
            PaintBoxMouseDown(box, b, s, x, y);
        };
        box->OnMouseMove = [this, box](QObject *, Qt::KeyboardModifiers, int x, int y) { PaintBoxMouseMove(box, x, y); };
        box->OnMouseUp = [this, box](QObject *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            PaintBoxMouseUp(box, b, x, y);
        };
        box->OnDblClick = [this](QObject *) { PaintBoxDblClick(); };
    }
    TimePaintBox->OnMouseDown = [this](QObject *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int) {
        TimePaintBoxMouseDown(b, x);
    };
    TimePaintBox->OnMouseMove = [this](QObject *, Qt::KeyboardModifiers, int x, int) { TimePaintBoxMouseMove(x); };
    TimePaintBox->OnMouseUp = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        TimePaintBoxMouseUp();
    };
    // Whichever box finds its picture out of date, the whole view is redrawn, as the manager
    // paints the panes together.
    for (TWavPaintBox *box : {LPaintBox, RPaintBox, LAxisPaintBox, RAxisPaintBox, TimePaintBox})
        box->OnPaint = [this](QObject *) { Redraw(); };

    BtnZoomIn->OnClick = [this](QObject *) { BtnZoomInClick(); };
    BtnZoomOut->OnClick = [this](QObject *) { BtnZoomOutClick(); };
    BtnZoomInSelection->OnClick = [this](QObject *) { BtnZoomInSelectionClick(); };
    BtnZoomOutFull->OnClick = [this](QObject *) { BtnZoomOutFullClick(); };
    BtnCenterCursor->OnClick = [this](QObject *) { BtnCenterCursorClick(); };
    BtnColors->OnClick = [this](QObject *) { BtnColorsClick(); };
    BtnAlign->OnClick = [this](QObject *) { BtnAlignClick(); };
    BtnMarkStart->OnClick = [this](QObject *) {
        // Tested at the click, not here, so the owner may set or clear the handler at any time
        // after construction.
        if (OnMarkStart)
            OnMarkStart(this);
    };
    BtnMarkStop->OnClick = [this](QObject *) {
        if (OnMarkStop)
            OnMarkStop(this);
    };
    ZoomTrackBar->OnChange = [this](QObject *) { ZoomTrackBarChange(); };
    TimeTrackBar->OnChange = [this](QObject *) { TimeTrackBarChange(); };

    // The three timers are only set up here. The startup timer is started by showEvent and gives
    // the window 110 ms to settle before the first painting.
    StartupTimer = new QTimer(this);
    StartupTimer->setInterval(110);
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    AutoScrollTimer = new QTimer(this);
    AutoScrollTimer->setInterval(55);
    connect(AutoScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTimerTimer(); });
    SetNeedleTimer = new QTimer(this);
    SetNeedleTimer->setInterval(NeedleDelay);
    connect(SetNeedleTimer, &QTimer::timeout, this, [this] { SetNeedleTimerTimer(); });
}

// ---- layout --------------------------------------------------------------------------

void TWavSubEditor::resizeEvent(QResizeEvent *)
{
    LayoutForm();
}

void TWavSubEditor::LayoutForm()
{
    // Example for 640 by 300 with the bar on top: the control panel takes rows 0 to 27, the time
    // panel starts at 300 - 26 = 274, and the channels get the 246 rows between them.
    const int w = width(), h = height();
    int top = 0, bottom = h;
    ControlPanel->setVisible(!FDisplayOnly);
    if (!FDisplayOnly) {
        if (FAlignTop) {
            ControlPanel->setGeometry(0, 0, w, ControlHeight);
            top = ControlHeight;
        } else {
            ControlPanel->setGeometry(0, h - ControlHeight, w, ControlHeight);
            bottom = h - ControlHeight;
        }
    }
    const int rightEnd = w - 30;
    ZoomTrackBar->setGeometry(160, 1, 140, 26);
    // At a width of 640 the bar runs from 306 to 610 and leaves room for the align button at 614.
    // On narrow windows it keeps at least 40 pixels.
    TimeTrackBar->setGeometry(306, 1, std::max(rightEnd - 306, 40), 26);
    BtnAlign->move(w - 26, 2);

    TimePanel->setGeometry(0, bottom - TimeHeight, w, TimeHeight);
    TimePaintBox->setGeometry(LeftColumn, 0, std::max(w - LeftColumn, 1), TimeHeight);
    LRPanel->setGeometry(0, top, w, std::max(bottom - TimeHeight - top, 1));
    // LRPanel is a plain widget with no resize handler of its own, so its children are arranged
    // from here.
    LRPanelResize();
    if (FStarted)
        UpdatePaintData();
}

void TWavSubEditor::LRPanelResize()
{
    const int w = std::max(LRPanel->width(), 32);
    // One row is set aside for the split line. A panel height of 246 leaves 245, so each half gets
    // 122 rows, the line lies at 122 and the right channel starts at 123.
    const int usable = std::max(LRPanel->height() - 1, 32);
    if (FStereo) {
        const int half = usable / 2;
        LChannelPanel->setGeometry(0, 0, w, half);
        SplitPanel->setGeometry(0, half, w, 1);
        RChannelPanel->setGeometry(0, half + 1, w, half);
        SplitPanel->show();
        RChannelPanel->show();
    } else {
        LChannelPanel->setGeometry(0, 0, w, usable);
        SplitPanel->hide();
        RChannelPanel->hide();
    }
    ChannelPanelResize(0);
    ChannelPanelResize(1);
    // After the boxes have their new geometry, because the paint data takes its rectangles from
    // their sizes.
    if (FStarted)
        UpdatePaintData();
    Redraw();
}

void TWavSubEditor::ChannelPanelResize(int Channel)
{
    QWidget *panel = Channel == 0 ? LChannelPanel : RChannelPanel;
    QWidget *select = Channel == 0 ? LSelectPanel : RSelectPanel;
    TWavPaintBox *axis = Channel == 0 ? LAxisPaintBox : RAxisPaintBox;
    TWavPaintBox *wave = Channel == 0 ? LPaintBox : RPaintBox;
    const int h = panel->height();
    select->setGeometry(0, 0, SelectColumn, h);
    axis->setGeometry(SelectColumn, 0, AxisWidth, h);
    wave->setGeometry(LeftColumn, 0, std::max(panel->width() - LeftColumn, 1), h);
}

void TWavSubEditor::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // Only until the first start; a later show finds FStarted set and needs no delay.
    if (!FStarted)
        StartupTimer->start();
}

// No painting happens before this first tick.
void TWavSubEditor::StartupTimerTimer()
{
    // The timer repeats, so it is stopped to make this a single event. FStarted goes up before
    // LayoutForm, which otherwise would skip the paint data, and before Redraw, which would return
    // at once.
    StartupTimer->stop();
    FStarted = true;
    LayoutForm();
    UpdatePaintData();
    Redraw();
}

void TWavSubEditor::closeEvent(QCloseEvent *Event)
{
    // Without a handler closing is allowed. A refusal leaves the view untouched; an accepted close
    // puts the zoom back to the whole document.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose) {
        Event->ignore();
        return;
    }
    Event->accept();
    ZoomOutFull();
}

// ---- binding ----------------------------------------------------------------------------

void TWavSubEditor::SetWav(TWavTmp *Value)
{
    // The store is only referenced, not owned. Its peak mode is not set here, so SetStereo has to
    // follow when the store should match the channel layout.
    FWav = Value;
    FManager->SetWav(Value);
}

void TWavSubEditor::SetStereo(bool Value)
{
    FStereo = Value;
    // One set of peaks for mono, two for stereo. With no store bound only the flag is kept.
    if (FWav)
        FWav->SetPeaks(Value ? 2 : 1);
    if (FStarted)
        LRPanelResize();
}

void TWavSubEditor::SetFrequency(int Value)
{
    // Kept in the field as well, because UpdatePaintData writes the frequency again from there.
    FFrequency = Value;
    FManager->PaintData()->Frequency = Value;
}

// Unbinding clears the five canvases so that the manager has nothing to paint on. Binding goes
// through UpdatePaintData, which calls back only with false, so the two do not recurse endlessly.
void TWavSubEditor::BindCanvases(bool Bind)
{
    if (Bind) {
        UpdatePaintData();
        return;
    }
    TWavTmpPeaksPaintData &d = *FManager->PaintData();
    d.Canvas[0] = d.Canvas[1] = d.RulerCanvas = d.ScaleCanvas[0] = d.ScaleCanvas[1] = nullptr;
}

void TWavSubEditor::UpdatePaintData()
{
    // Without a store the paint data stays as it is; the callers that follow with Redraw need no
    // check of their own.
    if (!FWav || !FManager)
        return;
    // Binds the boxes in any case; for a document too short to draw, the next step takes the
    // canvases away again.
    ApplyEditorColors(FColors, FManager, LPaintBox, RPaintBox, LAxisPaintBox, RAxisPaintBox, TimePaintBox);
    // Below two frames there is nothing to draw.
    if (FNumSamples < 2)
        BindCanvases(false);
    TWavTmpPeaksPaintData &d = *FManager->PaintData();
    // A released select button hides the wave of its channel as well as deselecting it.
    d.ShowWave[0] = BtnLSelect->Down();
    d.ShowWave[1] = BtnRSelect->Down();
    // The label is the text and the number, joined by a blank.
    d.TrackPrefix = FTexts->GetText(QStringLiteral("Track")) + QLatin1Char(' ');
    d.PointCount = 0;
    d.StartTime = FTimeOffset;
    d.Frequency = FFrequency;
    d.RulerGrid = BtnVGrid->Down();
    d.ScaleGrid = BtnHGrid->Down();
    ZoomTrackBar->SetMin(0);
    ZoomTrackBar->SetMax(TWavTmpPeaksMan::ZoomHigh);
    SetPanelColor(LChannelPanel, FColors.LeftBkColor);
    SetPanelColor(RChannelPanel, FColors.RightBkColor);
    // The box needs the colour too: it fills the parts its picture does not cover and is what
    // Clear paints with.
    LPaintBox->SetColor(FColors.LeftBkColor);
    RPaintBox->SetColor(FColors.RightBkColor);
}

void TWavSubEditor::Redraw()
{
    // Calls before the first startup tick or while hidden are dropped. Nothing is lost, since
    // StartupTimerTimer redraws, and so does a box whose picture is out of date.
    if (!isVisible() || !FStarted)
        return;
    // The canvases are unbound in this state, so the manager cannot wipe the old wave and the
    // boxes are cleared directly.
    if (FNumSamples < 2) {
        LPaintBox->Clear();
        RPaintBox->Clear();
        return;
    }
    FManager->Invalidate();
}

// ---- content -------------------------------------------------------------------------------

void TWavSubEditor::SetNumSamples(int32_t Value)
{
    // The same length again changes nothing, so selection, view and position survive such a call.
    if (Value == FNumSamples)
        return;
    // Taken before the field is overwritten. Canvases are bound or unbound only when the length
    // crosses two frames; growing from 1000 to 2000 leaves them alone.
    const bool wasShort = FNumSamples < 2;
    FNumSamples = Value;
    if (Value < 2)
        BindCanvases(false);
    else if (wasShort && FStarted)
        BindCanvases(true);
    FManager->SetNumSamples(Value);
    if (Value <= 0)
        FPosition = 0;
    // A selection made for the old length could reach past the new end, so it is dropped. This
    // comes after FNumSamples is set, which StoreSelection uses.
    StoreSelection(-1, -1);
    // The whole wave, whatever the zoom level says.
    SetView(0, Value - 1);
    UpdateTimeBar();
    Redraw();
}

void TWavSubEditor::SetPosition(int32_t Value)
{
    // An empty document has position 0, whatever the caller asks for.
    FPosition = FNumSamples <= 0 ? 0 : Value;
    FManager->SetPosition(FPosition);
}

// Selections never reach past the document: both ends lie within its
// frames, the stop not before the start.
void TWavSubEditor::StoreSelection(int32_t Start, int32_t Stop)
{
    TWavTmpPeaksPaintData &d = *FManager->PaintData();
    // A negative start or an empty document means no selection, stored as -1 at both ends. With
    // 1000 frames, 200 to 1500 becomes 200 to 999. Nothing is redrawn here; the callers see to
    // that.
    if (Start < 0 || FNumSamples <= 0) {
        d.SelStart = d.SelEnd = -1;
        return;
    }
    // Kept as given ("f .. f-1" stays empty); only a stop past the last
    // frame comes back onto it.
    d.SelStart = Start;
    d.SelEnd = std::min(Stop, FNumSamples - 1);
}

void TWavSubEditor::SetSelection(int32_t Start, int32_t Stop)
{
    // Compared after storing, because clamping can make a different request end in the same
    // selection, which then costs no redraw.
    const int32_t oldStart = GetSelStart(), oldStop = GetSelStop();
    StoreSelection(Start, Stop);
    if (GetSelStart() != oldStart || GetSelStop() != oldStop)
        Redraw();
}

void TWavSubEditor::SetSelStart(int32_t Value)
{
    // A value at or past the end is refused, not clamped, and one below -1 is stored as -1. The
    // two ends are not ordered against each other here, so readers such as GetSelectionLevel test
    // start against stop themselves.
    if (FNumSamples <= 0 || Value == GetSelStart() || Value >= FNumSamples)
        return;
    FManager->PaintData()->SelStart = std::max(Value, -1);
    Redraw();
}

void TWavSubEditor::SetSelStop(int32_t Value)
{
    if (FNumSamples <= 0 || Value == GetSelStop() || Value >= FNumSamples)
        return;
    FManager->PaintData()->SelEnd = std::max(Value, -1);
    Redraw();
}

int32_t TWavSubEditor::GetSelStart() const
{
    return FManager->PaintData()->SelStart;
}

int32_t TWavSubEditor::GetSelStop() const
{
    return FManager->PaintData()->SelEnd;
}

int32_t TWavSubEditor::GetViewStart() const
{
    return FManager->PaintData()->ViewStart;
}

int32_t TWavSubEditor::GetViewStop() const
{
    return FManager->PaintData()->ViewEnd;
}

void TWavSubEditor::SetTrack(int Index, int32_t Start, int32_t Stop)
{
    // Tracks are numbered from 1. Setting number 3 in an empty list grows it to three entries,
    // with 1 and 2 holding default values until they are set.
    if (Index < 1)
        return;
    TWavTmpPeaksTrackList &tracks = FManager->PaintData()->Tracks;
    if (int(tracks.size()) < Index)
        tracks.resize(size_t(Index));
    tracks[size_t(Index - 1)] = {Start, Stop};
    Redraw();
}

void TWavSubEditor::GetTrack(int Index, int32_t &Start, int32_t &Stop) const
{
    const TWavTmpPeaksTrackList &tracks = FManager->PaintData()->Tracks;
    // A number outside the list gives 0 and 0 instead of an error, so use GetTrackCount to tell a
    // missing track from one stored that way.
    if (Index < 1 || Index > int(tracks.size())) {
        Start = Stop = 0;
        return;
    }
    Start = tracks[size_t(Index - 1)].Start;
    Stop = tracks[size_t(Index - 1)].End;
}

int TWavSubEditor::GetTrackCount() const
{
    return int(FManager->PaintData()->Tracks.size());
}

void TWavSubEditor::SetTrackCount(int Count)
{
    FManager->PaintData()->Tracks.resize(size_t(std::max(Count, 0)));
    Redraw();
}

void TWavSubEditor::ClearTracks()
{
    FManager->PaintData()->Tracks.clear();
    if (isVisible())
        Redraw();
}

TStereoFrame TWavSubEditor::GetWaveLevel() const
{
    return FManager->WaveLevel();
}

TStereoFrame TWavSubEditor::GetSelectionLevel() const
{
    const int32_t s = GetSelStart();
    // With no selection, or one whose stop lies before its start, the level of the whole wave is
    // returned.
    return s >= 0 && s <= GetSelStop() ? FManager->SelectionLevel() : FManager->WaveLevel();
}

// ---- zoom and scrolling ----------------------------------------------------------------------

void TWavSubEditor::SetView(int32_t Start, int32_t Stop)
{
    // Takes the range as it comes, without clamping; ScrollBy and TimeTrackBarChange compute a
    // range that fits before they call it.
    TWavTmpPeaksPaintData &d = *FManager->PaintData();
    d.ViewStart = Start;
    d.ViewEnd = Stop;
    FManager->Invalidate();
}

int TWavSubEditor::GetZoom() const
{
    return FManager->Zoom();
}

double TWavSubEditor::GetZoomFactor() const
{
    return FManager->GetZoomFactor();
}

void TWavSubEditor::SetZoomLevel(int Level)
{
    FManager->SetZoom(Level);
    AfterZoom();
}

void TWavSubEditor::AfterZoom()
{
    // A new zoom level changes the width of the view and with it the scroll range, so the time bar
    // has to be recomputed along with the zoom bar.
    UpdateTimeBar();
    UpdateZoomBar();
    Redraw();
}

void TWavSubEditor::ZoomIn()
{
    // The step starts from the bar, which UpdateZoomBar keeps at the manager's level. Near an end
    // the clamp shortens it: from 5 zooming out lands on 0, not on -5.
    SetZoomLevel(std::clamp(ZoomTrackBar->Pos() + ZoomStep, ZoomTrackBar->Min(), ZoomTrackBar->Max()));
}

void TWavSubEditor::ZoomOut()
{
    SetZoomLevel(std::clamp(ZoomTrackBar->Pos() - ZoomStep, ZoomTrackBar->Min(), ZoomTrackBar->Max()));
}

void TWavSubEditor::ZoomToSelection()
{
    const int32_t s = GetSelStart(), e = GetSelStop();
    // The range needs at least two frames. Otherwise the zoom stays, and only the bars and the
    // picture are refreshed.
    if (s >= 0 && s < e)
        FManager->ZoomToRange(s, e);
    AfterZoom();
}

void TWavSubEditor::ZoomOutFull()
{
    FManager->SetZoom(0);
    AfterZoom();
}

// A range that is empty once kept inside the document zooms nowhere.
void TWavSubEditor::ZoomToRange(int32_t From, int32_t To)
{
    // The manager fits any range into the document.
    FManager->ZoomToRange(From, To);
    AfterZoom();
}

void TWavSubEditor::ScrollBy(int32_t Frames)
{
    const int32_t start = GetViewStart(), stop = GetViewStop();
    if (Frames < 0) {
        // Limits the step so that the view keeps its width and stops at the edges. With 1000
        // frames and a view of 100 to 599, -300 becomes -100 and gives 0 to 499, while +500
        // becomes +400 and gives 500 to 999.
        Frames = std::max(Frames, -start);
    } else if (Frames > 0) {
        const int32_t room = FNumSamples - stop - 1;
        // The view already reaches past the last frame, so there is nowhere to go to the right.
        if (room < 0)
            return;
        Frames = std::min(Frames, room);
    }
    SetView(start + Frames, stop + Frames);
    Redraw();
    UpdateTimeBar();
}

void TWavSubEditor::SetZoomEnabled(bool Value)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ZoomTrackBar, BtnZoomIn, BtnZoomOut, BtnZoomInSelection,
                                                       BtnZoomOutFull})
        w->setEnabled(Value);
}

void TWavSubEditor::UpdateTimeBar()
{
    const int32_t start = GetViewStart(), stop = GetViewStop();
    // The highest start the view can have at its present width. For 1000 frames and a view of 100
    // to 599 this is 1000 - 499 - 1 = 500, so the bar stands at 100 / 500 * 1000 = 200. When the
    // whole document is in view it is 0, which also rules out the division.
    const int64_t room = int64_t(FNumSamples) - (stop - start) - 1;
    const int max = TimeTrackBar->Max();
    const int pos = room > 0 ? int(std::clamp<double>(std::nearbyint(double(start) / double(room) * max), 0, max)) : 0;
    // Keeps TimeTrackBarChange from answering this update. It would compute the start back from a
    // rounded bar position and shift the view slightly.
    FUpdatingBars = true;
    TimeTrackBar->SetPos(pos);
    FUpdatingBars = false;
    // Remembers the view the bar stands for, so ProcessPeaks can tell when it has moved since.
    FSyncedView[0] = start;
    FSyncedView[1] = stop;
}

void TWavSubEditor::UpdateZoomBar()
{
    FUpdatingBars = true;
    ZoomTrackBar->SetPos(FManager->Zoom());
    FUpdatingBars = false;
}

void TWavSubEditor::ZoomTrackBarChange()
{
    if (!FUpdatingBars)
        SetZoomLevel(ZoomTrackBar->Pos());
}

void TWavSubEditor::TimeTrackBarChange()
{
    if (FUpdatingBars)
        return;
    // The inverse of UpdateTimeBar: with room for 500 starts, position 200 of 1000 gives 500 * 200
    // / 1000 = 100. The width of the view is kept.
    const int32_t w = GetViewStop() - GetViewStart();
    const int64_t room = int64_t(FNumSamples) - w - 1;
    if (room > 0) {
        const int32_t start = int32_t(std::nearbyint(double(room) * TimeTrackBar->Pos() / TimeTrackBar->Max()));
        SetView(start, start + w);
    } else {
        // Nothing to scroll, so the view goes back to the whole document.
        SetView(0, FNumSamples - 1);
    }
    Redraw();
}

void TWavSubEditor::BtnZoomInClick()
{
    ZoomIn();
    // Chosen after zooming, because the mode depends on whether the selection fits into the new
    // view.
    ChoosePositionMode();
}

void TWavSubEditor::BtnZoomOutClick()
{
    ZoomOut();
    ChoosePositionMode();
}

void TWavSubEditor::BtnZoomInSelectionClick()
{
    ZoomToSelection();
    ChoosePositionMode();
}

void TWavSubEditor::BtnZoomOutFullClick()
{
    ZoomOutFull();
    ChoosePositionMode();
}

// ---- playing -----------------------------------------------------------------------------------

void TWavSubEditor::ChoosePositionMode()
{
    TWavTmpPeaksManPositionMode mode = pomNone;
    if (FPlaying) {
        if (CenterCursor()) {
            mode = pomCenter;
        } else {
            const int32_t s = GetSelStart(), e = GetSelStop();
            // When the whole selection is in view, playing it needs no scrolling and the view
            // stays put. With a view of 100 to 599, a selection of 200 to 300 gives pomNone and
            // one of 200 to 800 gives pomStep.
            const bool inside = s >= 0 && s <= e && s >= GetViewStart() && e <= GetViewStop();
            mode = inside ? pomNone : pomStep;
        }
    }
    // The manager is told only of a real change, since this runs often, for instance from
    // ProcessPeaks.
    if (mode != FManager->PositionMode())
        FManager->SetPositionMode(mode);
}

void TWavSubEditor::SetPlaying(bool Value)
{
    FPlaying = Value;
    ChoosePositionMode();
}

bool TWavSubEditor::CenterCursor() const
{
    return BtnCenterCursor->Down();
}

void TWavSubEditor::SetCenterCursor(bool Value)
{
    BtnCenterCursor->SetDown(Value);
    // While nothing plays only the button changes; SetPlaying then picks the mode from it through
    // ChoosePositionMode.
    if (FPlaying)
        FManager->SetPositionMode(Value ? pomCenter : pomStep);
}

void TWavSubEditor::BtnCenterCursorClick()
{
    SetCenterCursor(BtnCenterCursor->Down());
}

bool TWavSubEditor::ProcessPeaks()
{
    // The view can change without the time bar being told, so it is compared with the last range
    // the bar showed. On a difference the bar is updated and the position mode chosen anew, before
    // the manager does its share of work.
    if (GetViewStart() != FSyncedView[0] || GetViewStop() != FSyncedView[1]) {
        UpdateTimeBar();
        ChoosePositionMode();
    }
    return FManager->ProcessPeaks();
}

// ---- display -------------------------------------------------------------------------------------

void TWavSubEditor::ReloadColors()
{
    // Takes the colours from the ini, so a scheme that was applied but not saved is given up.
    ReadEditorColors(FColors);
    UpdatePaintData();
    if (isVisible())
        Redraw();
}

void TWavSubEditor::ResetPeaks()
{
    if (!FWav)
        return;
    // The mode is taken to 0 and back, so the store ends in the mode it had before.
    const int mode = FWav->Peaks();
    FWav->SetPeaks(0);
    FWav->SetPeaks(mode);
}

void TWavSubEditor::SetLevelAxisMode(TVolumeMode Mode)
{
    FManager->PaintData()->LevelScaleDB = Mode == volDB ? 1 : 0;
    if (isVisible())
        Redraw();
}

void TWavSubEditor::SetTimeOffset(double Value)
{
    FTimeOffset = Value;
    FManager->PaintData()->StartTime = Value;
    Redraw();
}

void TWavSubEditor::SetDisplayOnly(bool Value)
{
    if (Value == FDisplayOnly)
        return;
    FDisplayOnly = Value;
    LChannelPanel->setEnabled(!Value);
    RChannelPanel->setEnabled(!Value);
    TimePanel->setEnabled(!Value);
    // A button the owner tagged stays hidden in either mode.
    for (TVclxButton *b : {BtnLSelect, BtnRSelect, BtnHGrid, BtnVGrid, BtnMarkStart, BtnMarkStop})
        b->setVisible(!Value && b->property("Tag").toInt() == 0);
    // Hides or shows the control panel and hands its 28 rows to the channels or takes them back.
    LayoutForm();
}

void TWavSubEditor::SetSelectButtonsVisible(bool Value)
{
    LSelectPanel->setVisible(Value);
    RSelectPanel->setVisible(Value);
}

bool TWavSubEditor::GetSelectButtonsVisible() const
{
    // Asks for the panel's own state. isVisible would also be false while the window is not shown.
    // The left panel stands for both, as they are switched together.
    return !LSelectPanel->isHidden();
}

bool TWavSubEditor::IsChannelSelected(int Channel) const
{
    if (Channel == 0)
        return BtnLSelect->Down();
    if (Channel == 1)
        return BtnRSelect->Down();
    return false;
}

void TWavSubEditor::SetChannelSelected(int Channel, bool State)
{
    // An unchanged state returns early, so OnChannelSelect is not raised for it through this
    // method. A real change runs BtnSelectClick, the same path as the user's click.
    if (Channel < 0 || Channel > 1 || IsChannelSelected(Channel) == State)
        return;
    (Channel == 0 ? BtnLSelect : BtnRSelect)->SetDown(State);
    BtnSelectClick(Channel);
}

void TWavSubEditor::BtnSelectClick(int Channel)
{
    UpdatePaintData();
    Redraw();
    if (OnChannelSelect)
        OnChannelSelect(this, Channel, IsChannelSelected(Channel));
}

void TWavSubEditor::BtnGridClick()
{
    UpdatePaintData();
    Redraw();
}

void TWavSubEditor::PaintWaveTo(int Channel, QPaintDevice *Canvas, int Width, int Height)
{
    if (!FWav || !Canvas || Width < 6 || Height < 6 || Channel < 0 || Channel > 1)
        return;
    TWavTmpPeaksPaintData &d = *FManager->PaintData();
    // The paint data is borrowed for one drawing: the canvases and the channel's rectangle are
    // saved, only the requested channel is pointed at Canvas, and all of it is put back
    // afterwards. View, selection, tracks and colours are those of the screen.
    QPaintDevice *const canvases[5] = {d.Canvas[0], d.Canvas[1], d.RulerCanvas, d.ScaleCanvas[0], d.ScaleCanvas[1]};
    const QRect rect = d.Rect[Channel];
    d.Canvas[0] = d.Canvas[1] = d.RulerCanvas = d.ScaleCanvas[0] = d.ScaleCanvas[1] = nullptr;
    d.Canvas[Channel] = Canvas;
    d.Rect[Channel] = QRect(0, 0, Width, Height);
    PaintPeaks(*FWav, d);
    d.Canvas[0] = canvases[0];
    d.Canvas[1] = canvases[1];
    d.RulerCanvas = canvases[2];
    d.ScaleCanvas[0] = canvases[3];
    d.ScaleCanvas[1] = canvases[4];
    d.Rect[Channel] = rect;
}

void TWavSubEditor::ClearView()
{
    StoreSelection(-1, -1);
    FPosition = 0;
    // Returns at once if the length is 0 already, so the selection, position, peaks and mouse
    // state are reset by calls of their own.
    SetNumSamples(0);
    FManager->SetPosition(0);
    ResetPeaks();
    ResetMouseState();
    if (isVisible())
        Redraw();
}

void TWavSubEditor::BtnColorsClick()
{
    TWavEditorColorSetup dlg(this);
    dlg.Colors = FColors;
    // The handler may hold dlg by reference, because exec returns before dlg goes out of scope.
    // Apply changes the display only and does not write to the ini.
    dlg.OnApply = [this, &dlg](QObject *) {
        FColors = dlg.Colors;
        UpdatePaintData();
        Redraw();
    };
    if (dlg.exec() == mrOk) {
        FColors = dlg.Colors;
        // Saved before OnColorsChanged runs, so a handler that calls ReloadColors on another view
        // finds the new scheme.
        WriteEditorColors(FColors);
        UpdatePaintData();
        Redraw();
        if (OnColorsChanged)
            OnColorsChanged(this);
    } else {
        // After Cancel the saved scheme is read again, which takes back whatever Apply had shown.
        ReloadColors();
    }
}

void TWavSubEditor::BtnAlignClick()
{
    FAlignTop = !FAlignTop;
    BtnAlign->SetGlyph(SubEditorGlyph(FAlignTop ? TSubEditorGlyph::AlignTop : TSubEditorGlyph::AlignBottom));
    // Stored at once, and read back by the constructor of the next sub-editor.
    WriteIniFileBool(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("ZoomBarAlignTop"), FAlignTop);
    LayoutForm();
}

// ---- peak cache ----------------------------------------------------------------------------------

void TWavSubEditor::StorePeakFile()
{
    // A count of zero or less switches the peak cache off, for loading as well.
    if (FPeakFiles <= 0 || !FWav)
        return;
    // 999999 frames have their file deleted, 1000000 have it saved. Deleting matters when a
    // document has shrunk, as its old file would otherwise remain.
    if (FNumSamples < PeakFileMinFrames)
        FWav->DeletePeakCache(FPeakFolder, PeakTag, FFileName, FPeakFiles);
    else
        FWav->SavePeakCache(FPeakFolder, PeakTag, FFileName, FPeakFiles);
}

bool TWavSubEditor::LoadPeakFile()
{
    // False means that nothing was loaded. The length limit is not tested here, because
    // StorePeakFile keeps no file for a short document.
    if (FNumSamples <= 0 || FPeakFiles <= 0 || !FWav)
        return false;
    return FWav->LoadPeakCache(FPeakFolder, PeakTag, FFileName, FPeakFiles);
}
