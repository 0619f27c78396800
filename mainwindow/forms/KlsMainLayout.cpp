// The main window's surface: the control bar's bands laid out from the
// configuration or in the default layout (a chain of posted $46B messages,
// one band per message), band moves and sizes recorded, the panels at the
// bottom edge, the level meter's panel and menus, the Window menu, the tag
// lines and the place of the progress window.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/forms/KlsTimePanel.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"

#include "editor/forms/SelectMDIChildForm.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/KlsProgressRect.h"
#include "mainwindow/forms/KlsControlBar.h"
#include "mainwindow/forms/KlsEventHook.h"
#include "mainwindow/forms/KlsMainBackground.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "mainwindow/forms/KlsMainToolDock.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QAction>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

namespace {

// The bands in the order of the restoring steps 1 to 6.
constexpr int BandMain = 0, BandCtrl = 1, BandOptions = 2, BandExtra = 3, BandLED = 4, BandPlayPosi = 5;
// Steps 1 to 6 of a layout chain handle the band at index step - 1. The local arrays of bands and
// stored rectangles keep this same order, so one index must mean the same band in them and in
// DesignedBands.
constexpr int LayoutSteps = 6;

// Bit 31 of the level-meter panel's Tag: a width drag; bit 30: a height drag.
constexpr uint32_t LEDWidthDrag = 1u << 31;
constexpr uint32_t LEDHeightDrag = 1u << 30;
constexpr int LEDEdge = 4;

// The main window's answer to the progress window; leaves with the window.
class TMainProgressRect : public QObject, public TProgressRectProvider {
public:
    // The form is the QObject parent and so owns this object. The provider registered before is
    // kept, to be put back on destruction.
    explicit TMainProgressRect(TMainForm *Form) : QObject(Form), FForm(Form)
    {
        FBefore = SetProgressRectProvider(this);
    }
    ~TMainProgressRect() override
    {
        // Only while this object is still the registered one: a provider set later must not be
        // pushed out by the older one.
        if (ProgressRectProvider() == this)
            SetProgressRectProvider(FBefore);
    }
    QRect GetProgressRect(QWidget *) override
    {
        QRect r;
        FForm->GetProgressRect(r);
        return r;
    }

private:
    TMainForm *FForm;
    TProgressRectProvider *FBefore = nullptr;
};

// Maps the control's top left corner to the screen and keeps its size, so controls with different
// parents can be compared with the screen's work area.
QRect ScreenRect(const QWidget *Control)
{
    const QPoint at = Control->mapToGlobal(QPoint(0, 0));
    return QRect(at, Control->size());
}

} // namespace

// Records the bands' designed rectangles from where they stand now, so it must run before any
// layout moves them: the default layout and the minimum sizes are both taken from these values.
void TMainForm::BindLayout()
{
    const std::array<QWidget *, LayoutSteps> bands{MainPanel, CtrlPanel, OptionsPanel, ExtraPanel, LEDPanel, PlayPosiPanel};
    // Right and Bottom are inclusive: a band at x 10 with width 100 is stored as Left 10, Right
    // 109. Code that works out a width or a gap from them has to allow for the one pixel.
    for (int i = 0; i < LayoutSteps; ++i)
        (*DesignedBands)[size_t(i)] = TCfgRect{bands[size_t(i)]->x(), bands[size_t(i)]->y(),
                                            bands[size_t(i)]->x() + bands[size_t(i)]->width() - 1,
                                            bands[size_t(i)]->y() + bands[size_t(i)]->height() - 1};
    ControlBar->OnBandMove = [this](QWidget *Band, const QRect &) { ControlBarBandMove(Band); };
    ControlBar->OnBandResize = [this](QWidget *Band) {
        // The meter leaves 2 pixels free at the left and right and 1 above and below: a panel of
        // 100 x 40 gives it 96 x 38.
        if (Band == LEDPanel) {
            AudioLevelPanel->setGeometry(2, 1, LEDPanel->width() - 4, LEDPanel->height() - 2);
            return; // the level-meter panel is no band of MainPanelResize
        }
        if (Band == PlayPosiPanel)
            LayOutPlayPosiPanel();
        MainPanelResize();
    };
    ControlBar->OnResize = [this] { ControlBarResize(); };
    TopControlPanel->setFixedHeight(ControlBar->height());

    // The control bar's popup: the panel at the top or at the bottom, the default layout.
    auto *alignMenu = new QMenu(ControlBar);
    alignMenu->setObjectName(QStringLiteral("ControlBarAlignPopupMenu"));
    QAction *top = alignMenu->addAction(QStringLiteral("#MnuControlBarAlignTop"));
    top->setObjectName(QStringLiteral("MnuControlBarAlignTop"));
    QAction *bottom = alignMenu->addAction(QStringLiteral("#MnuControlBarAlignBottom"));
    bottom->setObjectName(QStringLiteral("MnuControlBarAlignBottom"));
    SetComponentTag(bottom, 1);
    alignMenu->addSeparator();
    QAction *defaultLayout = alignMenu->addAction(QStringLiteral("#MnuViewDefault"));
    defaultLayout->setObjectName(QStringLiteral("MnuControlBarDefault"));
    connect(top, &QAction::triggered, this, [this] { AlignControlPanelTop(); });
    connect(bottom, &QAction::triggered, this, [this] { AlignControlPanelBottom(); });
    // Goes through the View menu's own item, so both entries run whatever is connected to it.
    connect(defaultLayout, &QAction::triggered, this, [this] {
        if (QAction *viewDefault = Item(QStringLiteral("MnuViewDefault")))
            viewDefault->trigger();
    });
    ControlBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ControlBar, &QWidget::customContextMenuRequested, this,
            [this, alignMenu](const QPoint &At) { alignMenu->popup(ControlBar->mapToGlobal(At)); });

    // The level meter's menus, in the View menu and in the meter's popup.
    for (const QString &prefix : {QStringLiteral("MnuVolumeLevel"), QStringLiteral("MnuViewVolumeLevel")}) {
        // An item missing from the menus is skipped. The handler gets the action itself, because
        // it reads the chosen range from the caption.
        for (int db = 30; db <= 90; db += 10)
            if (QAction *a = Item(prefix + QString::number(db) + QStringLiteral("dB")))
                connect(a, &QAction::triggered, this, [this, a] { MnuVolumeLevelClick(a); });
        for (int size = 0; size <= 3; ++size)
            if (QAction *a = Item(prefix + QStringLiteral("LEDSize") + QString::number(size)))
                connect(a, &QAction::triggered, this, [this, a] { MnuVolumeLevelLEDSizeClick(a); });
    }

    // The level-meter panel's edges: the meter covers the rest and passes
    // its presses on.
    LEDPanel->setMouseTracking(true);
    new TEventHook(LEDPanel, [this](QEvent *Event) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(Event);
            const QPoint at = m->position().toPoint();
            LEDPanelMouseDown(m->button(), at.x(), at.y());
            // LEDPanelMouseDown sets the tag only for a left press on an edge, so a non-zero tag
            // here tells that a drag has begun. Other presses are left to the panel.
            return ComponentTag(LEDPanel) != 0;
        }
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent *>(Event)->position().toPoint();
            LEDPanelMouseMove(at.x(), at.y());
            return ComponentTag(LEDPanel) != 0;
        }
        case QEvent::MouseButtonRelease:
            if (ComponentTag(LEDPanel) == 0)
                return false;
            LEDPanelMouseUp();
            return true;
        default: return false;
        }
    });

    // The Window menu's list of document windows.
    if (auto *window = findChild<QMenu *>(QStringLiteral("MnuWindow"))) {
        QAction *separator = window->addSeparator();
        separator->setObjectName(QStringLiteral("MnuWindowMdiChildSeparator"));
        separator->setVisible(false);
        // No window count can be -1, so the tag differs from any real count until UpdateWindowMenu
        // stores one there.
        SetComponentTag(separator, -1);
        // The nine entries are made once, hidden and without text. UpdateWindowMenu fills, shows
        // and checks them, and each passes its fixed number to the click handler.
        for (int n = 1; n <= 9; ++n) {
            QAction *a = window->addAction(QString());
            a->setObjectName(QStringLiteral("MnuWindowMdiChild%1").arg(n));
            a->setCheckable(true);
            a->setVisible(false);
            connect(a, &QAction::triggered, this, [this, n] { MnuWindowMdiChildXClick(n); });
        }
        QAction *select = window->addAction(QStringLiteral("#MnuWindowMdiChildSelect"));
        select->setObjectName(QStringLiteral("MnuWindowMdiChildSelect"));
        select->setVisible(false);
        connect(select, &QAction::triggered, this, [this] { MnuWindowMdiChildSelectClick(); });
        // The check timer keeps the list; opening the menu before its next
        // tick shows the windows as they are too.
        connect(window, &QMenu::aboutToShow, this, [this] { UpdateWindowMenu(); });
    }

    if (QAction *about = Item(QStringLiteral("MnuHelpAbout")))
        connect(about, &QAction::triggered, this, [this] { MnuHelpAboutClick(); });

    Background = new TMainBackground(MdiArea, Cfg);
    // Not stored anywhere: the form is its parent and deletes it, which also unregisters it.
    new TMainProgressRect(this);
}

// Only sets the counter; no band is moved within this call.
void TMainForm::MnuViewDefaultClick()
{
    RestoreLayoutCount = 1;
}

// With the options band visible the layout is done by the posted chain in mode 1 and is not
// finished when this returns. Without it three bands are placed here at once.
void TMainForm::RestoreDefaultLayout()
{
    if (!isMaximized() && width() < minimumWidth())
        resize(minimumWidth(), height());
    ToolDockPanel->setFixedHeight(150);
    ToolDockPanelResize(); // a hidden dock hears of its new height only when shown
    if (!OptionsPanel->isHidden()) {
        // The high word of the second parameter is the mode (1, the default layout), the low word
        // the step (0). A first parameter of 0 opens the chain.
        PostMessage(TMainMessage::ControlBarLayout, 0, qint64(1) << 16);
        return;
    }
    // Without the options band the file, transport and position bands take
    // their designed places in the top row.
    ControlBar->SetAutoSize(false);
    ControlBar->SetHeight(ControlBar->RowSize() * 10);
    for (const auto &[band, index] : {std::pair{MainPanel, BandMain}, {CtrlPanel, BandCtrl}, {PlayPosiPanel, BandPlayPosi}}) {
        TCfgRect r = (*DesignedBands)[size_t(index)];
        // Moves the rectangle up to the top row without changing its height: Top 30 and Bottom 54
        // become 1 and 25. Bottom has to be changed first, since it needs the old Top.
        r.Bottom += 1 - r.Top;
        r.Top = 1;
        ApplyRect(band, r, true);
    }
    ControlBar->SetAutoSize(true);
    ControlBarResize();
}

// One message of the layout chain. Param1 is the phase: 0 opens, 1 does one step, anything else
// closes. Param2 holds the mode in its high word (0 takes the rectangles from the configuration,
// otherwise the designed ones) and the step in its low word. A full chain is one opening message,
// steps 0 to 6 and one closing message.
void TMainForm::WMControlBarLayout(qint64 Param1, qint64 Param2)
{
    const int mode = int((Param2 >> 16) & 0xFFFF);
    const int step = int(Param2 & 0xFFFF);
    if (Param1 == 0) {
        ControlBar->SetAutoSize(false);
        // The tag marks a running chain. While it is set, ControlBarBandMove records nothing and
        // ControlBarResize leaves the top panel's height alone.
        SetComponentTag(ControlBar, 1);
        PostMessage(TMainMessage::ControlBarLayout, 1, qint64(mode) << 16);
        return;
    }
    if (Param1 != 1) {
        ControlBar->SetAutoSize(true);
        // The tag must be cleared before ControlBarResize, which would otherwise skip the top
        // panel's new height.
        SetComponentTag(ControlBar, 0);
        ControlBarResize();
        // The moves made by the chain were not recorded, so a default layout is written to the
        // configuration here. In mode 0 the rectangles came from there and are left as they are.
        if (mode != 0) {
            GetNormalRect(MainPanel, Cfg.MainPanel);
            GetNormalRect(CtrlPanel, Cfg.ControlPanel);
            GetNormalRect(OptionsPanel, Cfg.OptionsPanel);
            GetNormalRect(ExtraPanel, Cfg.ExtraPanel);
            GetNormalRect(LEDPanel, Cfg.LEDPanel);
            GetNormalRect(PlayPosiPanel, Cfg.PlayPosPanel);
        }
        return;
    }

    const std::array<QWidget *, LayoutSteps> bands{MainPanel, CtrlPanel, OptionsPanel, ExtraPanel, LEDPanel, PlayPosiPanel};
    const int tallBar = ControlBar->RowSize() * 15; // room for every band while the bar does not fit itself
    if (mode == 0) {
        const std::array<const TCfgRect *, LayoutSteps> stored{&Cfg.MainPanel, &Cfg.ControlPanel, &Cfg.OptionsPanel,
                                                                &Cfg.ExtraPanel, &Cfg.LEDPanel, &Cfg.PlayPosPanel};
        // Step 0 only makes the bar tall enough; the bands follow one per message from step 1.
        if (step == 0)
            ControlBar->SetHeight(tallBar);
        else if (step <= LayoutSteps)
            ApplyRect(bands[size_t(step - 1)], *stored[size_t(step - 1)], step - 1 >= BandLED);
    } else {
        const TCfgRect &options = (*DesignedBands)[BandOptions];
        QList<QWidget *> listed;
        // The order from left to right when all bands share one row. It differs from the order of
        // the steps, and hidden bands take no room.
        for (QWidget *band : {OptionsPanel, MainPanel, CtrlPanel, PlayPosiPanel, LEDPanel, ExtraPanel})
            if (!band->isHidden())
                listed << band;
        // The free pixels between the options and the extra band in the design, used between all
        // bands: Right 199 and Left 203 give 203 - 199 - 1 = 3.
        const int gap = (*DesignedBands)[BandExtra].Left - options.Right - 1;
        int oneRow = options.Left;
        for (QWidget *band : listed)
            oneRow += band->width() + gap;
        // If the row does not fit beside the right panel, the bands go to their designed places as
        // in mode 0, with step 0 for the bar's height. Otherwise they are lined up, and step 0
        // already places the first band.
        if (TopControlPanel->width() < oneRow + TopControlRightPanel->width()) {
            if (step == 0)
                ControlBar->SetHeight(tallBar);
            else if (step <= LayoutSteps)
                ApplyRect(bands[size_t(step - 1)], (*DesignedBands)[size_t(step - 1)], true);
        } else if (step < listed.size()) {
            // In one row the step is the index in the visible list. With five visible bands steps
            // 0 to 4 place them, and steps 5 and 6 only pass the message on.
            QWidget *band = listed[step];
            int left = options.Left;
            // The bands to the left were placed by earlier messages, so their present widths
            // count: with Left 2, a gap of 3 and widths of 100 and 80, the third band starts at 2
            // + 103 + 83 = 188.
            for (int k = 0; k < step; ++k)
                left += listed[k]->width() + gap;
            // The visible list has its own order, so the band's designed rectangle is found
            // through its place in the bands array. Only its width is used; top and bottom are
            // those of the options band.
            const TCfgRect &designed = (*DesignedBands)[size_t(std::find(bands.begin(), bands.end(), band) - bands.begin())];
            ApplyRect(band, TCfgRect{left, options.Top, left + designed.Right - designed.Left, options.Bottom}, true);
        }
    }
    ControlBar->repaint();
    // Adding 1 raises the step and leaves the mode in the high word untouched. Step 6 is the last
    // and posts the closing phase. Since each step is posted, the event loop runs between two of
    // them.
    PostMessage(TMainMessage::ControlBarLayout, step > 5 ? 2 : 1, Param2 + 1);
}

// Records where a band was moved to. Moves before the layout is ready or during a chain are
// ignored: a chain in mode 0 still reads the stored rectangles, and recording its steps on the way
// could overwrite them.
void TMainForm::ControlBarBandMove(QWidget *Control)
{
    if (!LayoutReady || ComponentTag(ControlBar) != 0)
        return;
    PanelsResized = true;
    const std::array<std::pair<QWidget *, TCfgRect *>, LayoutSteps> keys{
        {{MainPanel, &Cfg.MainPanel},
         {CtrlPanel, &Cfg.ControlPanel},
         {OptionsPanel, &Cfg.OptionsPanel},
         {ExtraPanel, &Cfg.ExtraPanel},
         {LEDPanel, &Cfg.LEDPanel},
         {PlayPosiPanel, &Cfg.PlayPosPanel}}};
    for (const auto &[band, key] : keys)
        if (band == Control)
            GetNormalRect(band, *key);
}

void TMainForm::LayOutPlayPosiPanel()
{
    // The loop button, the position above the length, and the position bar
    // in the rest of the band: a wider band gives the bar the room.
    constexpr int timesLeft = 26, timesWidth = 58, timeHeight = 11, barLeft = timesLeft + timesWidth + 3;
    TimePanel->setGeometry(timesLeft, 1, timesWidth, timeHeight);
    TotalTimePanel->setGeometry(timesLeft, 2 + timeHeight, timesWidth, timeHeight);
    TimeTrackBar->setGeometry(barLeft, 2, std::max(10, PlayPosiPanel->width() - barLeft - 3), 21);
}

void TMainForm::MainPanelResize()
{
    PanelsResized = true;
}

void TMainForm::ControlBarResize()
{
    PanelsResized = true;
    // The bar is 15 rows high only while a layout chain runs; the top panel
    // keeps its height meanwhile, or the document area would shrink under
    // the editors restored during the chain and move them.
    if (ComponentTag(ControlBar) == 0)
        TopControlPanel->setFixedHeight(ControlBar->minimumHeight());
}

// Holds each band to its designed size as the minimum. The flag is cleared last, because resizing
// a band here can set it again through the bar's resize handler.
void TMainForm::EnsureDesignedBandSizes()
{
    const std::array<QWidget *, LayoutSteps> bands{MainPanel, CtrlPanel, OptionsPanel, ExtraPanel, LEDPanel, PlayPosiPanel};
    for (int i = 0; i < LayoutSteps; ++i)
        EnsureMinimumSize(bands[size_t(i)], (*DesignedBands)[size_t(i)]);
    PanelsResized = false;
}

// Puts everything below the client panel into a fixed order, from the bottom up: status bar,
// control panel if it is down there, other panels such as the tag lines, tool dock, splitter. Does
// nothing until startup is complete.
void TMainForm::ArrangeBottomPanels()
{
    if (!StartupComplete)
        return;
    auto *column = qobject_cast<QBoxLayout *>(centralWidget()->layout());
    auto *client = centralWidget()->findChild<QWidget *>(QStringLiteral("ClientPanel"), Qt::FindDirectChildrenOnly);
    // The first place below the client panel. A missing layout or panel gives -1, and a panel that
    // is not in the layout gives 0; both end the call.
    const int first = column && client ? column->indexOf(client) + 1 : -1;
    if (first <= 0)
        return;
    // Lowest first.
    QList<QWidget *> current;
    // Read from the end, so that the list runs from the lowest widget up like the wanted one and
    // the two can be compared directly.
    for (int i = column->count() - 1; i >= first; --i)
        if (QWidget *w = column->itemAt(i)->widget())
            current << w;
    // The tool dock and its splitter come last, the splitter on top.
    QList<QWidget *> wanted{StatusBar};
    // A control panel aligned at the top is not among the widgets below the client panel and must
    // stay where it is.
    if (current.contains(TopControlPanel))
        wanted << TopControlPanel;
    for (QWidget *w : current)
        if (w != StatusBar && w != TopControlPanel && w != ToolDockPanel && w != ToolDockPanelTopSplitter)
            wanted << w;
    for (QWidget *w : {ToolDockPanel, static_cast<QWidget *>(ToolDockPanelTopSplitter)})
        if (current.contains(w))
            wanted << w;
    // Callers may ask at any time: when the order is already right, the layout is not touched and
    // nothing is repainted.
    if (wanted == current)
        return;
    setUpdatesEnabled(false);
    for (QWidget *w : current)
        column->removeWidget(w);
    // Each widget goes in at the same index and pushes the earlier ones down, so the status bar,
    // inserted first, ends up lowest.
    for (QWidget *w : wanted)
        column->insertWidget(first, w);
    setUpdatesEnabled(true);
}

void TMainForm::AlignControlPanelTop()
{
    auto *column = qobject_cast<QBoxLayout *>(centralWidget()->layout());
    column->removeWidget(TopControlPanel);
    column->insertWidget(0, TopControlPanel);
    ArrangeBottomPanels();
    WriteMainControlPanelAlignTop(Cfg, true);
}

void TMainForm::AlignControlPanelBottom()
{
    auto *column = qobject_cast<QBoxLayout *>(centralWidget()->layout());
    column->removeWidget(TopControlPanel);
    // The index is looked up after the panel has been removed, so it is the status bar's real
    // place and the panel lands directly above it.
    column->insertWidget(column->indexOf(StatusBar), TopControlPanel);
    ArrangeBottomPanels();
    WriteMainControlPanelAlignTop(Cfg, false);
}

// A left press on an edge starts a drag by storing its kind and start point in the panel's tag.
// The right edge is tested first, so a press in a right corner changes the width.
void TMainForm::LEDPanelMouseDown(Qt::MouseButton Button, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    uint32_t drag = 0;
    if (X >= LEDPanel->width() - LEDEdge)
        drag = LEDWidthDrag;
    else if (Y < LEDEdge || Y >= LEDPanel->height() - LEDEdge)
        drag = LEDHeightDrag;
    // X takes bits 0 to 15 and Y bits 16 to 29, below the two drag bits. A width drag from X 198,
    // Y 20 is stored as 0x801400C6.
    if (drag)
        SetComponentTag(LEDPanel, int(drag | (uint32_t(X) & 0xFFFF) | ((uint32_t(Y) & 0x3FFF) << 16)));
}

// Without a drag only the cursor changes, by the same edge tests as in LEDPanelMouseDown. During a
// drag the panel is resized by the distance from the point kept in the tag.
void TMainForm::LEDPanelMouseMove(int X, int Y)
{
    const auto tag = uint32_t(ComponentTag(LEDPanel));
    if (!(tag & (LEDWidthDrag | LEDHeightDrag))) {
        if (X >= LEDPanel->width() - LEDEdge)
            LEDPanel->setCursor(Qt::SplitHCursor);
        else if (Y < LEDEdge || Y >= LEDPanel->height() - LEDEdge)
            LEDPanel->setCursor(Qt::SplitVCursor);
        else
            LEDPanel->unsetCursor();
        return;
    }
    // The pointer can leave the panel during a drag, so both values are signed. The cast restores
    // the sign of X; Y has 14 bits and is done by hand: -3 is stored as 0x3FFD, and 0x3FFD -
    // 0x4000 gives -3 again.
    int lastX = int16_t(tag & 0xFFFF);
    int lastY = int((tag >> 16) & 0x3FFF);
    if (lastY & 0x2000)
        lastY -= 0x4000; // above the panel
    if (tag & LEDHeightDrag) {
        // The height changes by whole rows. A shorter move returns without storing Y, so small
        // moves add up: with rows of 26 pixels, 20 below the last point does nothing and 30 adds
        // one row.
        const int rows = (Y - lastY) / ControlBar->RowSize();
        if (rows == 0)
            return;
        LEDPanel->resize(LEDPanel->width(), std::max(1, LEDPanel->height() + rows * ControlBar->RowSize()));
        lastY = Y;
    } else {
        if (X == lastX)
            return;
        LEDPanel->resize(std::max(1, LEDPanel->width() + X - lastX), LEDPanel->height());
        lastX = X;
    }
    // The next move is measured from the new point. The drag bits are carried over, or the drag
    // would end here.
    SetComponentTag(LEDPanel, int((tag & (LEDWidthDrag | LEDHeightDrag)) | (uint32_t(lastX) & 0xFFFF)
                                  | ((uint32_t(lastY) & 0x3FFF) << 16)));
}

void TMainForm::LEDPanelMouseUp()
{
    SetComponentTag(LEDPanel, 0);
}

// The range is read from the caption, not from the object name. Both menus are kept in step,
// whichever of them was clicked.
void TMainForm::MnuVolumeLevelClick(QAction *Item)
{
    const QStringList prefixes{QStringLiteral("MnuVolumeLevel"), QStringLiteral("MnuViewVolumeLevel")};
    // The parameter hides the method of the same name, hence this->Item for the lookup.
    for (const QString &prefix : prefixes)
        for (int db = 10; db <= 90; db += 10)
            if (QAction *a = this->Item(prefix + QString::number(db) + QStringLiteral("dB")))
                a->setChecked(false);
    bool number = false;
    // The accelerator mark is removed first, then the first two characters are read: "&60 dB"
    // gives 60. A caption that does not start with a number changes neither the configuration nor
    // the meter.
    const int db = Item->text().remove(QLatin1Char('&')).left(2).toInt(&number);
    if (!number)
        return;
    Cfg.VolumeLevelRange = db;
    AudioLevelPanel->SetDBRange(db);
    for (const QString &prefix : prefixes)
        if (QAction *a = this->Item(prefix + QString::number(db) + QStringLiteral("dB")))
            a->setChecked(true);
}

void TMainForm::MnuVolumeLevelLEDSizeClick(QAction *Item)
{
    const QString caption = Item->text().remove(QLatin1Char('&'));
    // The caption's first character is the size; a caption that does not begin with a digit counts
    // as size 0.
    const int size = !caption.isEmpty() && caption[0].isDigit() ? caption[0].digitValue() : 0;
    Cfg.VolumeLevelLEDSize = size;
    AudioLevelPanel->SetLEDSize(size);
    for (const QString &prefix : {QStringLiteral("MnuVolumeLevel"), QStringLiteral("MnuViewVolumeLevel")})
        for (int n = 0; n <= 3; ++n)
            if (QAction *a = this->Item(prefix + QStringLiteral("LEDSize") + QString::number(n)))
                a->setChecked(n == size);
}

void TMainForm::UpdateWindowMenu()
{
    // Asked twice a second: what the list shows is kept, and the menu is
    // touched only when it changes.
    TWindowMenuShown &shown = WindowMenuShown;
    // The actions are looked up once and then kept. If the separator or the select entry is not
    // found, the next call tries again.
    if (!shown.Separator || !shown.Select) {
        shown = {};
        shown.Separator = Item(QStringLiteral("MnuWindowMdiChildSeparator"));
        shown.Select = Item(QStringLiteral("MnuWindowMdiChildSelect"));
        if (!shown.Separator || !shown.Select)
            return;
        for (int n = 1; n <= 9; ++n)
            shown.Children[size_t(n - 1)] = Item(QStringLiteral("MnuWindowMdiChild%1").arg(n));
    }
    // The front window first, as the window list shows them.
    QList<QMdiSubWindow *> children = MdiArea->subWindowList(QMdiArea::StackingOrder);
    // Qt lists the stacking order from the bottom window to the top one, so it is reversed to put
    // the front window at number 1.
    std::reverse(children.begin(), children.end());
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    // A window that took the place of a closed one may have its address, and
    // a caption changes with its document: the captions count too.
    QStringList captions;
    // Only the first nine captions are compared, since no more are shown; a change in the number
    // of windows beyond them is caught by the count.
    for (int n = 0; n < std::min<int>(9, int(children.size())); ++n)
        captions << (children[n]->widget() ? children[n]->widget()->windowTitle() : children[n]->windowTitle());
    if (shown.Count == children.size() && shown.Active == active && shown.Captions == captions)
        return;
    shown.Count = children.size();
    shown.Active = active;
    shown.Captions = captions;
    SetComponentTag(shown.Separator, int(children.size()));
    shown.Select->setVisible(children.size() > 9);
    shown.Separator->setVisible(!children.isEmpty());
    for (int n = 1; n <= 9; ++n) {
        QAction *a = shown.Children[size_t(n - 1)];
        if (!a)
            continue;
        QMdiSubWindow *child = n <= children.size() ? children[n - 1] : nullptr;
        // Remembers which window the number stands for, so that a click goes to the window shown
        // under it even if the stacking order has changed since.
        WindowMenuChildren[size_t(n - 1)] = child;
        a->setVisible(child);
        if (!child)
            continue;
        a->setText(QLatin1Char('&') + QString::number(n) + QLatin1Char(' ') + captions[n - 1]);
        a->setChecked(child == active);
    }
}

void TMainForm::MnuWindowMdiChildXClick(int Number)
{
    if (Number < 1 || Number > 9)
        return;
    // The window may have been closed since the menu was filled, so it must still exist and still
    // belong to the document area.
    QPointer<QMdiSubWindow> child = WindowMenuChildren[size_t(Number - 1)];
    if (!child || !MdiArea->subWindowList().contains(child.data()))
        return;
    // Queued, so the window is activated from the event loop after this handler has returned. It
    // may be gone by then, which is why the pointer is tested again.
    QMetaObject::invokeMethod(
        MdiArea, [this, child] { if (child) MdiArea->setActiveSubWindow(child); }, Qt::QueuedConnection);
}

void TMainForm::MnuWindowMdiChildSelectClick()
{
    TSelectMDIChildForm dialog(this);
    dialog.FillList(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPointer<QWidget> chosen = dialog.GetSelectedForm();
    if (!chosen)
        return;
    QMetaObject::invokeMethod(
        MdiArea,
        [this, chosen] {
            // The chosen form may be the document window itself or the widget inside it, so both
            // are compared.
            for (QMdiSubWindow *child : MdiArea->subWindowList())
                if (chosen && (child == chosen || child->widget() == chosen))
                    MdiArea->setActiveSubWindow(child);
        },
        Qt::QueuedConnection);
}

void TMainForm::StoreMDIChildMaximized()
{
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    if (!active)
        return;
    // 0 is normal, 1 minimized, 2 maximized. The setting is written only when the state changes,
    // and without an active window the last state stays.
    const int state = active->isMaximized() ? 2 : active->isMinimized() ? 1 : 0;
    if (state == ChildWindowState)
        return;
    ChildWindowState = state;
    WriteMDIChildMaximized(state == 2);
}

void TMainForm::UpdateTagPanels(bool Show)
{
    if (!Show || !Cfg.ShowID3Tags) {
        // Has to be worked out before the labels are hidden, since afterwards both would count as
        // hidden and the panels would not be arranged again.
        const bool changed = (ID3v1Panel && !ID3v1Panel->isHidden()) || (ID3v2Panel && !ID3v2Panel->isHidden());
        for (QLabel *panel : {ID3v1Panel, ID3v2Panel})
            if (panel)
                panel->hide();
        if (changed)
            ArrangeBottomPanels();
        return;
    }
    // The labels are made when tags are first to be shown. Both go in directly below the client
    // panel, so the ID3v2 line, inserted second, stands above the ID3v1 line.
    if (!ID3v1Panel) {
        auto *column = qobject_cast<QBoxLayout *>(centralWidget()->layout());
        auto *client = centralWidget()->findChild<QWidget *>(QStringLiteral("ClientPanel"), Qt::FindDirectChildrenOnly);
        for (auto [panel, name] : {std::pair{&ID3v1Panel, "ID3v1Panel"}, std::pair{&ID3v2Panel, "ID3v2Panel"}}) {
            auto *label = new QLabel(centralWidget());
            label->setObjectName(QLatin1String(name));
            label->setFixedHeight(13);
            label->setFont(QFont(font().family(), 7));
            label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
            label->setContentsMargins(0, 0, 0, 0);
            label->hide();
            new TEventHook(label, [this](QEvent *Event) {
                if (Event->type() == QEvent::MouseButtonDblClick)
                    if (QAction *songInfo = Item(QStringLiteral("MnuEditSongInfo")); songInfo && songInfo->isEnabled())
                        songInfo->trigger();
                return false;
            });
            if (column && client)
                column->insertWidget(column->indexOf(client) + 1, label);
            *panel = label;
        }
    }
    const TWav &wav = Documents->ActiveWav();
    const bool wasV1 = !ID3v1Panel->isHidden(), wasV2 = !ID3v2Panel->isHidden();
    const bool v2 = wav.ID3v2 && !wav.ID3v2->IsEmpty() && wav.ID3v2->Enabled();
    const bool v1 = wav.ID3v1 && !wav.ID3v1->IsEmpty() && wav.ID3v1->Enabled();
    // Blank fields are left out together with their separator: " ID3v1 Tag" with "A", "" and "C"
    // becomes " ID3v1 Tag - A - C".
    auto join = [](QString Text, const QStringList &Fields) {
        for (const QString &field : Fields)
            if (!field.trimmed().isEmpty())
                Text += QStringLiteral(" - ") + NormalizeWhitespace(field);
        return Text;
    };
    if (v2) {
        const TMP3ID3v2 &tag = *wav.ID3v2;
        ID3v2Panel->setText(join(QStringLiteral(" ID3v2 Tag"),
                                 {tag.Title(), tag.Artist(), tag.Album(), tag.Year(), tag.Track(), tag.Genre(),
                                  tag.Comment(), tag.GetFrameText("TCOM"), tag.GetFrameText("TOPE"),
                                  tag.GetFrameText("TCOP"), tag.URL()}));
    }
    if (v1) {
        const TMP3ID3v1 &tag = *wav.ID3v1;
        const QString genre = TMP3ID3Genre::GetGenreName(tag.Genre()).left(31);
        // Track 0 is passed as an empty text, so the join drops it instead of showing a zero.
        ID3v1Panel->setText(join(QStringLiteral(" ID3v1 Tag"),
                                 {tag.Title(), tag.Artist(), tag.Album(), tag.Year(),
                                  tag.Track() ? QString::number(tag.Track()) : QString(), genre, tag.Comment()}));
    }
    // When the ID3v2 line appears above an ID3v1 line already on show, the lower one is taken away
    // first and comes back after it.
    if (v2 && !wasV2 && wasV1)
        ID3v1Panel->hide();
    ID3v2Panel->setVisible(v2);
    ID3v1Panel->setVisible(v1);
    if (v1 != wasV1 || v2 != wasV2)
        ArrangeBottomPanels();
}

// Position 2 centres the window on the main window, 1 puts it over the status bar, any other value
// over the control bar. The result is in screen coordinates with inclusive edges.
void TMainForm::GetProgressRect(QRect &Rect)
{
    int left, top, right, bottom;
    if (Cfg.ProgressBarPosition == 2) {
        const QRect window = frameGeometry();
        // At most 1000 pixels wide and 50 narrower than the main window: a window at left 100 with
        // width 800 gives 750 pixels, from 125 to 874.
        const int d = std::min(window.width() - 50, 1000);
        left = window.left() + window.width() / 2 - d / 2;
        right = left + d - 1;
        top = window.top() + window.height() / 2 - 25;
        bottom = window.top() + window.height() / 2 + 9;
    } else {
        const QRect r = ScreenRect(Cfg.ProgressBarPosition == 1 ? static_cast<QWidget *>(StatusBar) : ControlBar);
        left = r.left();
        top = r.top();
        right = r.left() + r.width() - 1;
        bottom = r.top() + r.height() - 1;
    }
    // Gives at least 36 rows, counting both edges. The centred case starts with a difference of 34
    // (from -25 to +9) and so gains one row here.
    if (bottom - top < 35)
        bottom = top + 35;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        const int workBottom = work.top() + work.height();
        // The rectangle is moved as a whole, so its height is kept. The bottom is checked last:
        // with a work area ending at 1040, rows 1020 to 1055 move up by 15 to 1005 to 1040.
        if (top < work.top()) {
            bottom += work.top() - top;
            top = work.top();
        }
        if (bottom > workBottom) {
            top -= bottom - workBottom;
            bottom = workBottom;
        }
    }
    Rect = QRect(QPoint(left, top), QPoint(right, bottom));
}
