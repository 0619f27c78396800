// The controls and menus of the main window, as its form designer would
// have placed them: the control bar with its six bands above the MDI area,
// the status bar below it, the main menu and the play popup.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/forms/controls/ImageList.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxButtonUtils.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "mainwindow/forms/KlsControlBar.h"
#include "mainwindow/forms/KlsMainGlyphs.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "mainwindow/forms/KlsReadyPictures.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "mainwindow/forms/KlsTimePanel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QStyle>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Height of a row of the control bar and of one band.
constexpr int RowSize = 29;
// A band is 4 pixels lower than its row of 29, so bands placed 2 pixels into their rows cover 2 to
// 27 and 31 to 56 and never touch.
constexpr int BandHeight = 25;

// One band of the control bar: a raised face with a grip at its left,
// drawn to the left of the band's own area.
class TControlBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        DrawGradientLines(p, 0, 0, true, QColor(250, 250, 252), QColor(214, 218, 226), height(), width());
        p.setPen(QColor(150, 155, 165));
        // An outline one pixel wide falls on the row and column just past the rectangle's size, so
        // the rectangle is made one smaller; without that the right and bottom edges would be
        // clipped away.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Makes a button as a child of the band, so x counts from the band's left edge. At y 1 and 23 high
// it leaves one pixel free above and below in a band of 25. The hint is set as "#" and the key,
// such as "#HintNew", the same form the menu captions take.
TVclxButton *makeButton(QWidget *band, const char *name, TMainGlyph glyph, const char *hintKey, int x,
                        int width = 23)
{
    auto *b = new TVclxButton(band);
    b->setObjectName(QLatin1String(name));
    b->SetGlyph(MainGlyph(glyph));
    b->SetHint(QLatin1String("#") + QLatin1String(hintKey));
    b->SetFocusStyle(bfNone);
    b->SetColor(QColor(226, 229, 236));
    b->setGeometry(x, 1, width, 23);
    return b;
}

// A button that stays down until clicked again, alone in its group.
TVclxButton *makeToggle(QWidget *band, const char *name, TMainGlyph glyph, const char *hintKey, int x, int group,
                        int width = 23)
{
    // Builds on makeButton, so a toggle differs from a plain button in its group alone.
    // BuildControlBar gives each toggle its own number from 1 to 13; a new toggle needs one that
    // is still free, or two buttons would share a group.
    TVclxButton *b = makeButton(band, name, glyph, hintKey, x, width);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    return b;
}

// The band gets its name and place before it is handed to the bar, and the order of the calls is
// the order in which the bar comes to know its bands. The caller fills the returned widget with
// controls.
QWidget *makeBand(TKlsControlBar *bar, const char *name, int x, int y, int width)
{
    auto *band = new TControlBand(bar);
    band->setObjectName(QLatin1String(name));
    band->setGeometry(x, y, width, BandHeight);
    bar->AddBand(band);
    return band;
}

TKlsTimePanel *makeTimePanel(QWidget *band, const char *name)
{
    auto *l = new TKlsTimePanel(QStringLiteral("00:00:000"), band);
    l->setObjectName(QLatin1String(name));
    // The palette is copied, changed and set back, since palette() gives read-only access; roles
    // not named here keep their inherited colours.
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, QColor(16, 24, 20));
    pal.setColor(QPalette::WindowText, QColor(110, 240, 120));
    l->setPalette(pal);
    // Small enough for the two times to stand one above the other in a band.
    QFont f(QStringLiteral("Monospace"));
    // If no family named Monospace is installed, this hint makes Qt look for another font of fixed
    // pitch, so the digits keep their places while the time runs.
    f.setStyleHint(QFont::TypeWriter);
    // The size is given in pixels, not points, because the band's height is fixed in pixels too:
    // two lines of 9 take 18 of its 25, whatever the screen's resolution.
    f.setPixelSize(9);
    f.setBold(true);
    l->setFont(f);
    l->setFrameStyle(QFrame::NoFrame);
    return l;
}

// Makes a notice that starts hidden. BuildForm puts it into no layout, so whoever shows it must
// also give it a place and a size.
QLabel *makeInfoPanel(QWidget *parent, const char *name, const char *key, const QColor &color)
{
    auto *l = new QLabel(QLatin1String("#") + QLatin1String(key), parent);
    l->setObjectName(QLatin1String(name));
    // A child label lets its parent show through unless it fills its own background; without this
    // call the Window colour set below would not be seen.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    l->setMargin(6);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->hide();
    return l;
}

// Runs Fn when a person chooses Item, a submenu's item, in its menu: a click
// on it, its mnemonic, or Return, Enter, Space or the arrow into the submenu
// while the keys rest on it. Fn runs before the menu opens the submenu, so
// what Fn puts into it shows; resting the mouse on the item only opens the
// submenu.
class TSubmenuChosenFilter : public QObject {
public:
    // The filter is a child of the menu and goes with it, so nobody else has to delete it. The
    // item is kept as a plain pointer and must live as long as the menu still receives events.
    TSubmenuChosenFilter(QMenu *Menu, QAction *Item, std::function<void()> Fn)
        : QObject(Menu), FMenu(Menu), FItem(Item), FFn(std::move(Fn))
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // A greyed or hidden item can still lie under the mouse or share a key, so its state is
        // asked first and Fn does not run for it.
        if (Watched == FMenu && FItem->isEnabled() && FItem->isVisible() && chosen(Event))
            FFn();
        // The base class answers false, so the event travels on to the menu, which then opens the
        // submenu in its usual way. Answering true would swallow the click or key.
        return QObject::eventFilter(Watched, Event);
    }

private:
    bool chosen(QEvent *Event) const
    {
        // The press counts, not the release, because a menu opens a submenu on the press. The
        // event was sent to FMenu itself, so its position already is in the coordinates actionAt
        // expects; between items actionAt gives null, which matches nothing.
        if (Event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(Event);
            return mouse->button() == Qt::LeftButton && FMenu->actionAt(mouse->position().toPoint()) == FItem;
        }
        if (Event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(Event);
        // In a right-to-left layout submenus open to the left, so the arrow that leads into them
        // changes sides.
        const int into = FMenu->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
        if (FMenu->activeAction() == FItem
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == into
                || (key->key() == Qt::Key_Space
                    && FMenu->style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, FMenu))))
            return true;
        // The menu opens the submenu by its mnemonic only when no other item
        // shares it.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // The keypad flag is dropped first so that it cannot spoil the comparison. Ctrl, or two
        // modifiers together, is no mnemonic, and keys that type nothing, such as F1, are turned
        // away by their empty text.
        if ((mods != Qt::NoModifier && mods != Qt::AltModifier && mods != Qt::ShiftModifier)
            || key->text().size() != 1)
            return false;
        // Mnemonics are kept as upper-case key codes, so the typed letter is raised to match: "p"
        // becomes "P", 80.
        const int typed = key->text().at(0).toUpper().unicode();
        int matches = 0;
        bool item = false;
        for (QAction *a : FMenu->actions()) {
            // For a text like "&Plug" the mnemonic is Alt+P. Its combined value holds the Alt flag
            // in the high bits and the key in the low ones, so the mask 0xffff below leaves 80,
            // ready to compare with the typed letter.
            const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
            if (a->isVisible() && !a->isSeparator() && !mnemonic.isEmpty()
                && (mnemonic[0].toCombined() & 0xffff) == typed) {
                // The loop does not stop at the first hit, since a second item with the same
                // letter changes the answer: with two items on P, matches ends at 2 and the result
                // is false even if one of them is FItem.
                ++matches;
                item = item || a == FItem;
            }
        }
        return item && matches == 1;
    }

    QMenu *FMenu;
    QAction *FItem;
    std::function<void()> FFn;
};


} // namespace

namespace {

// Every action of the window by name, the first met in a walk of its
// objects winning; the editors under Skip are not searched: their widgets
// outnumber the window's many times over.
void IndexActions(const QObject *Root, const QObject *Skip, QHash<QString, QPointer<QAction>> &Index)
{
    // Walks depth first: a child is looked at before its own children, and those before its next
    // sibling. That order decides which of two actions with one name is kept.
    for (QObject *child : Root->children()) {
        // Leaves out the skipped object with everything below it. A null Skip equals no child, so
        // then the whole tree is searched.
        if (child == Skip)
            continue;
        // The test for a known name is needed because insert would replace the earlier entry. The
        // index holds guarded pointers, which turn null when their action is deleted.
        if (auto *action = qobject_cast<QAction *>(child); action && !Index.contains(action->objectName()))
            Index.insert(action->objectName(), action);
        IndexActions(child, Skip, Index);
    }
}

} // namespace

// Every control update asks for dozens of actions by name: one walk over
// the window's objects indexes them all. A name not in the index, or whose
// action has gone or been renamed, may belong to an action made since: the
// index is made again once for it.
QAction *TMainForm::Item(const QString &Name) const
{
    // A hit counts only if the action still lives and still has the name it was indexed under;
    // otherwise the entry is stale and the index is rebuilt below.
    if (const auto known = FItems.constFind(Name);
        known != FItems.constEnd() && *known && (*known)->objectName() == Name)
        return *known;
    // The old entries must go first: IndexActions leaves names it finds in the index alone, so a
    // stale entry would keep the new action of that name out.
    FItems.clear();
    IndexActions(this, MdiArea, FItems);
    // A name that no action carries gives null, and costs a full walk on each call, so it should
    // not be asked for regularly.
    const auto known = FItems.constFind(Name);
    return known != FItems.constEnd() ? known->data() : nullptr;
}

// Builds from the outside in: the frame and its layout, then the contents of the control bar, the
// menus and the timers. Widgets stand from top to bottom in the order they join the column layout.
// It must run before anything uses the member pointers it sets.
void TMainForm::BuildForm()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Klarisonic"));
    // Every window of the program, the editors too, carries its icon.
    QApplication::setWindowIcon(ProgramIcon());
    resize(800, 600);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TopControlPanel = new QWidget(central);
    TopControlPanel->setObjectName(QStringLiteral("TopControlPanel"));
    // Two rows of 29 and one pixel more make 59, which holds the lower bands, ending at 56.
    TopControlPanel->setFixedHeight(2 * RowSize + 1);
    auto *row = new QHBoxLayout(TopControlPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ControlBar = new TKlsControlBar(TopControlPanel);
    ControlBar->setObjectName(QStringLiteral("ControlBar"));
    ControlBar->SetRowSize(RowSize);
    // The bar takes all the width that the logo panel, fixed at 108 pixels, leaves over. Aligned
    // to the top, it keeps its own preferred height instead of being stretched to the panel's.
    row->addWidget(ControlBar, 1, Qt::AlignTop);
    TopControlRightPanel = new QWidget(TopControlPanel);
    TopControlRightPanel->setObjectName(QStringLiteral("TopControlRightPanel"));
    TopControlRightPanel->setFixedWidth(108);
    TopControlRightPanel->setAutoFillBackground(true);
    QPalette logoPal = TopControlRightPanel->palette();
    logoPal.setColor(QPalette::Window, QColor(44, 62, 96));
    logoPal.setColor(QPalette::WindowText, QColor(235, 240, 250));
    TopControlRightPanel->setPalette(logoPal);
    // The program's name in bold italics on the panel's blue, read ready-made:
    // drawing it would load a font of its own at the start.
    auto *logo = new QLabel(TopControlRightPanel);
    logo->setObjectName(QStringLiteral("VeltraxLogoImage"));
    logo->setPixmap(QPixmap::fromImage(ReadyPicture(QStringLiteral("logo-108"))));
    logo->setAlignment(Qt::AlignCenter);
    auto *logoBox = new QVBoxLayout(TopControlRightPanel);
    logoBox->setContentsMargins(0, 0, 0, 0);
    logoBox->addWidget(logo);
    row->addWidget(TopControlRightPanel);
    column->addWidget(TopControlPanel);

    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName(QStringLiteral("ClientWindow"));
    // The stretch of 1 gives all spare height to the MDI area; the other members of the column
    // have none and keep their own height when the window grows.
    column->addWidget(MdiArea, 1);

    // Master panel: its controls exist (the device buttons are filled from
    // the configuration), the panel itself comes with the mixer.
    MasterPanel = new QWidget(central);
    MasterPanel->setObjectName(QStringLiteral("MasterPanel"));
    MasterPanel->hide();
    MasterSpeedLabel = new QLabel(MasterPanel);
    MasterSpeedLabel->setObjectName(QStringLiteral("MasterSpeedLabel"));
    static const char *const deviceCaptions[5] = {"M", "1", "2", "3", "4"};
    // The tag is the device's index with the "M" button before it: i = 0 gives -1 for "M", and i =
    // 1 to 4 give 0 to 3 for the buttons captioned "1" to "4". Code reading the tag must expect
    // the -1.
    for (int i = 0; i < 5; ++i) {
        BtnPlayDev[size_t(i)] = new TVclxButton(MasterPanel);
        BtnPlayDev[size_t(i)]->setObjectName(QStringLiteral("BtnPlayDev%1").arg(i));
        BtnPlayDev[size_t(i)]->SetCaption(QLatin1String(deviceCaptions[i]));
        // The playback buttons share group 101 and the recording buttons 102, so choosing a device
        // for one leaves the choice for the other alone. Unlike the toggles of the bar, they are
        // not set to allow all up.
        BtnPlayDev[size_t(i)]->SetGroupIndex(101);
        SetComponentTag(BtnPlayDev[size_t(i)], i - 1);
        BtnRecDev[size_t(i)] = new TVclxButton(MasterPanel);
        BtnRecDev[size_t(i)]->setObjectName(QStringLiteral("BtnRecDev%1").arg(i));
        BtnRecDev[size_t(i)]->SetCaption(QLatin1String(deviceCaptions[i]));
        BtnRecDev[size_t(i)]->SetGroupIndex(102);
        SetComponentTag(BtnRecDev[size_t(i)], i - 1);
    }

    StatusBar = new TKlsStatusBar(central);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    static const int panelWidths[6] = {200, 80, 80, 70, 95, 50};
    // The second argument is false for the first and last panels and true for the four between.
    // Panels are later known by this order, so a new one in the middle would shift those after it.
    for (int i = 0; i < 6; ++i)
        StatusBar->AddPanel(panelWidths[i], i >= 1 && i <= 4);
    // Shown while an HTTP stream loads.
    WavLoadStreamProgressPanel = new QWidget(central);
    WavLoadStreamProgressPanel->setObjectName(QStringLiteral("WavLoadStreamProgressPanel"));
    auto *streamRow = new QHBoxLayout(WavLoadStreamProgressPanel);
    streamRow->setContentsMargins(6, 2, 6, 2);
    auto *streamCaption = new QLabel(QStringLiteral("#LoadingStream"), WavLoadStreamProgressPanel);
    streamCaption->setObjectName(QStringLiteral("WavLoadStreamProgressLabel"));
    streamRow->addWidget(streamCaption);
    WavLoadStreamProgressGauge = new QProgressBar(WavLoadStreamProgressPanel);
    WavLoadStreamProgressGauge->setObjectName(QStringLiteral("WavLoadStreamProgressGauge"));
    // The gauge works in percent; a byte count must be converted before it is set.
    WavLoadStreamProgressGauge->setRange(0, 100);
    streamRow->addWidget(WavLoadStreamProgressGauge, 1);
    WavLoadStreamBitrateLabel = new QLabel(WavLoadStreamProgressPanel);
    WavLoadStreamBitrateLabel->setObjectName(QStringLiteral("WavLoadStreamBitrateLabel"));
    WavLoadStreamBitrateLabel->setMinimumWidth(80);
    streamRow->addWidget(WavLoadStreamBitrateLabel);
    BtnCancelLoadingStream = new TVclxButton(WavLoadStreamProgressPanel);
    BtnCancelLoadingStream->setObjectName(QStringLiteral("BtnCancelLoadingStream"));
    BtnCancelLoadingStream->SetCaption(QStringLiteral("#BtnCancelLoadingStream"));
    streamRow->addWidget(BtnCancelLoadingStream);
    // A layout gives no room to a hidden widget, so until a stream loads the status bar follows
    // the MDI area directly.
    WavLoadStreamProgressPanel->hide();
    column->addWidget(WavLoadStreamProgressPanel);
    column->addWidget(StatusBar);
    setCentralWidget(central);

    // Both notices are made after the other children of the central widget, and Qt puts a new
    // child on top of its siblings, so they appear over the MDI area when shown.
    StartPlayInfoPanel = makeInfoPanel(central, "StartPlayInfoPanel", "StartingPlayBack", QColor(40, 110, 60));
    AppOverloadInfoPanel = makeInfoPanel(central, "AppOverloadInfoPanel", "AppOverload", QColor(Qt::red));

    // This order is needed: BuildMenus hangs popups on AudioLevelPanel and BtnPlay, which
    // BuildControlBar makes, and the bar itself must stand before either runs.
    BuildControlBar();
    BuildMenus();

    // Takes the member pointer by reference, so the call sets the member itself. Intervals are in
    // milliseconds and no timer is started here. Coarse timers may be off by some per cent so that
    // wake-ups can be joined; the ones of 55 and 20 ms ask for precise timing.
    auto makeTimer = [this](TTimer *&Timer, const char *Name, int Interval, Qt::TimerType Type = Qt::CoarseTimer) {
        Timer = new TTimer(this);
        Timer->setObjectName(QLatin1String(Name));
        Timer->setInterval(Interval);
        Timer->setTimerType(Type);
    };
    makeTimer(TmrClose, "TmrClose", 220);
    makeTimer(TmrCheck, "TmrCheck", 500);
    makeTimer(SeekTimer, "SeekTimer", 55, Qt::PreciseTimer);
    makeTimer(PlayProcTimer, "PlayProcTimer", 20, Qt::PreciseTimer);
    makeTimer(StartPlayTimer, "StartPlayTimer", 1000);
    makeTimer(PlayWaitStreamTimer, "PlayWaitStreamTimer", 500);
}

// Places three bands in each of two rows, in columns at x 11, 146 and 329. Each column leaves 13
// pixels to the next: 11 + 122 ends at 133, and 146 + 170 ends at 316. A wider band means moving
// those to its right.
void TMainForm::BuildControlBar()
{
    OptionsPanel = makeBand(ControlBar, "OptionsPanel", 11, 2, 122);
    ExtraPanel = makeBand(ControlBar, "ExtraPanel", 146, 2, 170);
    LEDPanel = makeBand(ControlBar, "LEDPanel", 329, 2, 170);
    MainPanel = makeBand(ControlBar, "MainPanel", 11, 2 + RowSize, 122);
    CtrlPanel = makeBand(ControlBar, "CtrlPanel", 146, 2 + RowSize, 170);
    PlayPosiPanel = makeBand(ControlBar, "PlayPosiPanel", 329, 2 + RowSize, 170);

    using G = TMainGlyph;
    // Buttons 23 wide stand 24 apart, at 1, 25, 49, 73 and 97. The fifth ends at 120, inside the
    // band's 122, so a sixth would need a wider band.
    BtnNew = makeButton(MainPanel, "BtnNew", G::New, "HintNew", 1);
    BtnLoad = makeButton(MainPanel, "BtnLoad", G::Load, "HintLoad", 25);
    BtnSave = makeButton(MainPanel, "BtnSave", G::Save, "HintSave", 49);
    BtnEdit = makeToggle(MainPanel, "BtnEdit", G::Edit, "HintEdit", 73, 3);
    BtnSongList = makeToggle(MainPanel, "BtnSongList", G::SongList, "HintSongList", 97, 4);

    BtnRecord = makeToggle(CtrlPanel, "BtnRecord", G::Record, "HintRecord", 1, 5);
    BtnRewind = makeButton(CtrlPanel, "BtnRewind", G::Rewind, "HintRewind", 25);
    BtnBackward = makeButton(CtrlPanel, "BtnBackward", G::Backward, "HintBackward", 49);
    BtnForward = makeButton(CtrlPanel, "BtnForward", G::Forward, "HintForward", 73);
    BtnEndPos = makeButton(CtrlPanel, "BtnEndPos", G::EndPos, "HintEndPos", 97);
    BtnRecordLevel = makeToggle(CtrlPanel, "BtnRecordLevel", G::RecordLevel, "HintRecordLevel", 121, 6);
    BtnStop = makeButton(CtrlPanel, "BtnStop", G::Stop, "HintStop", 121);
    // Play and Pause have the same place at 145, so only one of them can be seen at a time.
    BtnPlay = makeToggle(CtrlPanel, "BtnPlay", G::Play, "HintPlay", 145, 1);
    BtnPause = makeToggle(CtrlPanel, "BtnPause", G::Pause, "HintPause", 145, 2);
    // Stop shares x 121 with the record level button and, made later, would lie on top of it;
    // hidden, it leaves that button in view at the start.
    BtnStop->hide();

    BtnLoop = makeToggle(PlayPosiPanel, "BtnLoop", G::Loop, "HintLoop", 1, 7);
    TimePanel = makeTimePanel(PlayPosiPanel, "TimePanel");
    TimeTrackBar = new TVclxHTrackBar(PlayPosiPanel);
    TimeTrackBar->setObjectName(QStringLiteral("TimeTrackBar"));
    TimeTrackBar->SetMin(0);
    TimeTrackBar->SetMax(100);
    TimeTrackBar->SetHint(QStringLiteral("#PlayPosition"));
    TotalTimePanel = makeTimePanel(PlayPosiPanel, "TotalTimePanel");
    // The time panels and the track bar have had no geometry so far, so this call comes once all
    // of them exist.
    LayOutPlayPosiPanel();

    BtnSetup = makeButton(OptionsPanel, "BtnSetup", G::Setup, "HintSetup", 1);
    BtnSpecial = makeToggle(OptionsPanel, "BtnSpecial", G::Special, "HintSpecial", 25, 13);
    BtnTrackProcessor = makeButton(OptionsPanel, "BtnTrackProcessor", G::TrackProcessor, "HintTrackProcessor", 49);
    BtnCDBurn = makeButton(OptionsPanel, "BtnCDBurn", G::CDBurn, "HintCDBurn", 73);
    BtnWizard = makeButton(OptionsPanel, "BtnWizard", G::Wizard, "HintWizard", 97);

    // Eight buttons 24 apart would need 192 pixels, more than the band's 170. At 20 wide and 21
    // apart the last starts at 148 and ends at 168.
    BtnMaster = makeToggle(ExtraPanel, "BtnMaster", G::Master, "HintMaster", 1, 8, 20);
    BtnFFTdisplay = makeToggle(ExtraPanel, "BtnFFTdisplay", G::FFT, "HintFFT", 22, 11, 20);
    BtnOscilloscopeDisplay =
        makeToggle(ExtraPanel, "BtnOscilloscopeDisplay", G::Oscilloscope, "HintOscilloscope", 43, 12, 20);
    BtnExtraDisplay = makeButton(ExtraPanel, "BtnExtraDisplay", G::ExtraDisplay, "HintExtraDisplay", 64, 20);
    BtnEffects = makeToggle(ExtraPanel, "BtnEffects", G::Effects, "HintEffects", 85, 9, 20);
    BtnPlugins = makeToggle(ExtraPanel, "BtnPlugins", G::Plugins, "HintPlugins", 106, 10, 20);
    BtnAudioCD = makeButton(ExtraPanel, "BtnAudioCD", G::AudioCD, "HintAudioCD", 127, 20);
    BtnAudioTimer = makeButton(ExtraPanel, "BtnAudioTimer", G::AudioTimer, "HintAudioTimer", 148, 20);

    AudioLevelPanel = new TVclxAudioLevelVolumePanel(LEDPanel);
    AudioLevelPanel->setObjectName(QStringLiteral("AudioLevelVolumePanel"));
    AudioLevelPanel->SetOrientation(aloHorizontal);
    AudioLevelPanel->SetStereo(true);
    // The meter fills the band up to a rim: 170 - 4 = 166 wide and 25 - 2 = 23 high.
    AudioLevelPanel->setGeometry(2, 1, LEDPanel->width() - 4, BandHeight - 2);

    // The focus sink of the check timer: out of sight above the bar.
    FocusDummy = new TVclxHTrackBar(ControlBar);
    FocusDummy->setObjectName(QStringLiteral("FocusDummy"));
    // It is moved away, not hidden, because Qt gives the keyboard focus to no hidden widget. At y
    // -100 and 20 high it lies wholly outside the bar, which clips it.
    FocusDummy->setGeometry(0, -100, 20, 20);
}

// Fills the main menu and the popups through four small helpers. Actions get object names here,
// and Item finds them by these names, so a renamed entry must be renamed wherever it is asked for.
// The menus stand on the bar in the order of the addMenu calls that end their blocks.
void TMainForm::BuildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Each menu made here, popups included, asks for a refresh of the menu states after one of its
    // items is chosen. The name goes to the QMenu only; the action that stands for it in its
    // parent menu has none until the code sets it.
    auto menu = [this](QWidget *parent, const char *name) {
        auto *m = new QMenu(QLatin1String("#") + QLatin1String(name), parent);
        m->setObjectName(QLatin1String(name));
        connect(m, &QMenu::triggered, this, [this] { RequestMenuRefresh(); });
        return m;
    };
    // Without a caption the text is "#" and the name, such as "#MnuFileNew". A caption is taken as
    // it is, which lets an item show fixed text like "30 dB" or share the caption key of another
    // item.
    auto item = [](QMenu *m, const QString &name, const QString &caption = QString()) {
        QAction *a = m->addAction(caption.isEmpty() ? QLatin1Char('#') + name : caption);
        a->setObjectName(name);
        return a;
    };
    auto items = [&item](QMenu *m, std::initializer_list<const char *> names, bool checkable = false) {
        for (const char *name : names)
            item(m, QLatin1String(name))->setCheckable(checkable);
    };
    // A name is needed only for a separator that must be found again, such as the one above the
    // file history, shown and hidden with its entries.
    auto separator = [](QMenu *m, const QString &name = QString()) {
        QAction *a = m->addSeparator();
        if (!name.isEmpty())
            a->setObjectName(name);
        return a;
    };

    QMenu *file = menu(bar, "MnuFile");
    items(file, {"MnuFileNew", "MnuFileOpen", "MnuFileOpenCDROM", "MnuFileOpenHttp", "MnuFileInternetRadioStreamer"});
    separator(file);
    items(file, {"MnuFileSave", "MnuFileSaveAs"});
    separator(file);
    item(file, QStringLiteral("MnuFileSetup"));
    item(file, QStringLiteral("MnuFileMixerWizard"));
    item(file, QStringLiteral("MnuFileWizard"))->setCheckable(true);
    QMenu *priority = menu(file, "MnuFilePriority");
    // An action group is exclusive by default, so checking one priority clears the others. None is
    // checked here; the current one has to be marked later.
    auto *priorities = new QActionGroup(priority);
    for (const char *name : {"MnuFilePriorityIdle", "MnuFilePriorityNormal", "MnuFilePriorityHigh",
                             "MnuFilePriorityRealtime"}) {
        QAction *a = item(priority, QLatin1String(name));
        a->setCheckable(true);
        priorities->addAction(a);
    }
    file->addMenu(priority);
    // Number 0 is the separator and 1 to 9 are the entries. All start hidden, so an empty history
    // leaves no gap, and their captions "&1" to "&9" are replaced when there are files to show.
    separator(file, QStringLiteral("MnuFileHistory0"))->setVisible(false);
    for (int i = 1; i <= 9; ++i)
        item(file, QStringLiteral("MnuFileHistory%1").arg(i), QStringLiteral("&%1").arg(i))->setVisible(false);
    separator(file);
    item(file, QStringLiteral("MnuFileHide"));
    item(file, QStringLiteral("MnuFileExit"));
    bar->addMenu(file);

    QMenu *edit = menu(bar, "MnuEdit");
    // The marks say which of the two modes is on.
    items(edit, {"MnuEditOpen", "MnuEditClose"}, true);
    separator(edit);
    items(edit, {"MnuEditUndo", "MnuEditRedo"});
    separator(edit);
    items(edit, {"MnuEditCut", "MnuEditCopy", "MnuEditPaste", "MnuEditSpecialPaste", "MnuEditSelectAll"});
    separator(edit);
    item(edit, QStringLiteral("MnuEditSongInfo"));
    bar->addMenu(edit);

    QMenu *view = menu(bar, "MnuView");
    items(view, {"MnuViewMaster", "MnuViewFFT", "MnuViewOsci", "MnuViewLissajous", "MnuViewFFT3D", "MnuViewDisco",
                 "MnuViewMemoryDisplay"},
          true);
    // The level meter's settings, in the View menu and in the meter's popup.
    auto levelItems = [&](QMenu *m, const QString &prefix) {
        // Gives seven ranges, 30 to 90 dB. The prefix keeps the two copies apart:
        // "MnuViewVolumeLevel30dB" in the View menu and "MnuVolumeLevel30dB" in the popup. With
        // equal names Item would find only the first. No action group ties them, so the marks must
        // be set by code.
        for (int db = 30; db <= 90; db += 10)
            item(m, prefix + QStringLiteral("%1dB").arg(db), QStringLiteral("%1 dB").arg(db))->setCheckable(true);
        separator(m);
        item(m, prefix + QStringLiteral("LEDSize0"), QStringLiteral("#Bar"))->setCheckable(true);
        for (int size = 1; size <= 3; ++size)
            item(m, prefix + QStringLiteral("LEDSize%1").arg(size), QStringLiteral("%1 Pixel").arg(size))
                ->setCheckable(true);
    };
    QMenu *levels = menu(view, "MnuViewVolumeLevel");
    levelItems(levels, QStringLiteral("MnuViewVolumeLevel"));
    view->addMenu(levels);
    separator(view);
    item(view, QStringLiteral("MnuViewCloseAll"));
    item(view, QStringLiteral("MnuViewDefault"));
    item(view, QStringLiteral("MnuViewDefaultPos"));
    bar->addMenu(view);
    QMenu *meterPopup = menu(AudioLevelPanel, "AudioVolumeLevelPanelPopupMenu");
    levelItems(meterPopup, QStringLiteral("MnuVolumeLevel"));
    AudioLevelPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the custom policy Qt reports a right click by this signal, in the widget's own
    // coordinates, while popup wants screen coordinates; hence mapToGlobal.
    connect(AudioLevelPanel, &QWidget::customContextMenuRequested, this,
            [this, meterPopup](const QPoint &at) { meterPopup->popup(AudioLevelPanel->mapToGlobal(at)); });

    QMenu *run = menu(bar, "MnuRun");
    items(run, {"MnuRunPlay", "MnuRunPlayBackward"}, true);
    items(run, {"MnuRunStop"});
    separator(run);
    for (int n = 1; n <= 5; ++n) {
        QAction *a = item(run, QStringLiteral("MnuRunPlay%1").arg(n));
        a->setCheckable(true);
        // The digit keys have consecutive codes, so Key_0 + 3 is Key_3 and the third item gets
        // Ctrl+3. This holds for n up to 9; the tag keeps the same number for the handler.
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)));
        SetComponentTag(a, n);
    }
    separator(run);
    items(run, {"MnuRunPlayEndlessLoop", "MnuRunPlayFile"}, true);
    QMenu *speed = menu(run, "MnuRunPlaySpeed");
    items(speed, {"MnuRunPlayVarioSpeed", "MnuRunPlayVarioSpeed100"});
    run->addMenu(speed);
    // Item looks at actions, not menus, so the submenu's action needs the name as well, or a
    // search for "MnuRunPlaySpeed" would give null.
    speed->menuAction()->setObjectName(QStringLiteral("MnuRunPlaySpeed"));
    items(run, {"MnuRunPlayPitch", "MnuRunPlayPitchNo"});
    separator(run);
    items(run, {"MnuRunRecord"}, true);
    item(run, QStringLiteral("MnuRunRecordStream"));
    items(run, {"MnuRunRecordLevel"}, true);
    items(run, {"MnuRecordSettings"});
    bar->addMenu(run);

    // Belongs to the window, not to the menu bar. Its items repeat the captions of the Run menu
    // under names of their own, so each copy can be found, enabled and marked separately.
    PlayPopupMenu = menu(this, "PlayPopupMenu");
    item(PlayPopupMenu, QStringLiteral("MnuPopupRunPlay"), QStringLiteral("#MnuRunPlay"))->setCheckable(true);
    item(PlayPopupMenu, QStringLiteral("MnuPopupRunPlayBackward"), QStringLiteral("#MnuRunPlayBackward"))
        ->setCheckable(true);
    item(PlayPopupMenu, QStringLiteral("MnuPopupRunStop"), QStringLiteral("#MnuRunStop"));
    item(PlayPopupMenu, QStringLiteral("MnuPopupRunPlayFile"), QStringLiteral("#MnuRunPlayFile"))->setCheckable(true);
    BtnPlay->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BtnPlay, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PlayPopupMenu->popup(BtnPlay->mapToGlobal(at)); });

    QMenu *tools = menu(bar, "MnuTools");
    items(tools, {"MnuToolsTrackProcessor", "MnuToolsCDBurn"});
    items(tools, {"MnuToolsMixer"}, true);
    // The mixer lines for the master volume, filled when the mixer binds them.
    QMenu *mixerLines = menu(tools, "MnuToolsMixerMasterSelect");
    tools->addMenu(mixerLines);
    mixerLines->menuAction()->setObjectName(QStringLiteral("MnuToolsMixerMasterSelect"));
    separator(tools);
    // The effects of the effects rack (a Tag of 1 also shows the window of
    // the effect switched on).
    QMenu *effects = menu(tools, "MnuToolsEffects");
    items(effects, {"MnuToolsEqualizer10", "MnuToolsEqualizer", "MnuToolsReverb", "MnuToolsEcho",
                    "MnuToolsStereoExpander", "MnuToolsVibratoTremolo", "MnuToolsDynamic", "MnuToolsMultiDynamic",
                    "MnuToolsLimiter", "MnuToolsFFTDNR"},
          true);
    separator(effects);
    // The same effects once more, each showing its window (filled at start).
    QMenu *configure = menu(effects, "MnuToolsEffectsConfigure");
    effects->addMenu(configure);
    configure->menuAction()->setObjectName(QStringLiteral("MnuToolsEffectsConfigure"));
    items(effects, {"MnuToolsEffectsOff"});
    tools->addMenu(effects);
    effects->menuAction()->setObjectName(QStringLiteral("MnuToolsEffects"));
    // Lets the submenu's own line carry a mark, so the Tools menu can show a state without being
    // opened further.
    effects->menuAction()->setCheckable(true);
    // Choosing it opens the plug-in rack, which fills it (KlsMainPluginRack.cpp).
    // Passing over it must not: opening the rack while playing binds it to
    // the stream.
    MnuToolsPlugins = menu(tools, "MnuToolsPlugins");
    tools->addMenu(MnuToolsPlugins);
    MnuToolsPlugins->menuAction()->setObjectName(QStringLiteral("MnuToolsPlugins"));
    MnuToolsPlugins->menuAction()->setCheckable(true);
    // The filter sits on the Tools menu, not on the plug-in submenu, because the click or key that
    // chooses a line goes to the menu containing that line.
    tools->installEventFilter(
        new TSubmenuChosenFilter(tools, MnuToolsPlugins->menuAction(), [this] { MnuToolsPluginsClick(); }));
    separator(tools);
    items(tools, {"MnuToolsAudioTimer", "MnuToolsGenerator"});
    items(tools, {"MnuToolsSongList", "MnuToolsStreamer"}, true);
    MnuToolsCDPlayer = menu(tools, "MnuToolsCDPlayer");
    for (int i = 1; i <= 4; ++i)
        item(MnuToolsCDPlayer, QStringLiteral("MnuToolsCDPlayer%1").arg(i), QStringLiteral("Audio CD &%1").arg(i))
            ->setCheckable(true);
    separator(MnuToolsCDPlayer);
    item(MnuToolsCDPlayer, QStringLiteral("MnuToolsCDPlayerWindows"));
    // Item can find these already, though Tools is not yet on the bar, since each menu is a child
    // object of the bar or of its parent menu. The result is used without a null test, so the
    // names must match those made above. Actions added after this call are missing from the index
    // until a search for one fails and renews it.
    Item(QStringLiteral("MnuToolsCDPlayer1"))->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    Item(QStringLiteral("MnuToolsTrackProcessor"))->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
    tools->addMenu(MnuToolsCDPlayer);
    bar->addMenu(tools);

    QMenu *window = menu(bar, "MnuWindow");
    items(window, {"MnuWindowCascade", "MnuWindowHTile", "MnuWindowVTile", "MnuWindowMinimize", "MnuWindowArrange",
                   "MnuWindowCloseAll"});
    bar->addMenu(window);

    QMenu *help = menu(bar, "MnuHelp");
    items(help, {"MnuHelpContent", "MnuHelpIndex", "MnuHelpSearch"});
    separator(help);
    item(help, QStringLiteral("MnuHelpAbout"));
    bar->addMenu(help);
}
