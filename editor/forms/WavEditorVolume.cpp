// The volume page: scaling the selection to a target level through the
// loudness engine, fading it in or out along the chosen curve, overwriting
// it with silence or inserting silence at the cursor; the same five actions
// as tool bar buttons. The sample work is the engine's (editor/core); here
// are the controls, the settings, undo and the progress of the runs.
#include "editor/forms/WavEditor.h"

#include "editor/forms/LoudnessConfigDialog.h"
#include "editor/forms/VolumeMode.h"
#include "editor/core/FadeGain.h"
#include "editor/core/KlsLoudness.h"
#include "editor/core/VolumeTools.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString EditorSection = QStringLiteral("Editor");
// One block size serves three loops: progress callbacks act on multiples of it, the peak build in
// AutoScaleSelection counts its steps with it, and InsertSilence makes its frames in pieces of
// this length.
constexpr int32_t BlockFrames = 65536;

// Enter in a spin edit presses its button; the key goes no further.
class TEnterPresses : public QObject {
public:
    // The parent given here owns the filter. BindVolumeHandlers passes the spin edit that is being
    // watched, so the filter lives exactly as long as its edit and needs no cleanup.
    TEnterPresses(QObject *Parent, std::function<void()> Press) : QObject(Parent), FPress(std::move(Press)) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            // Qt reports the main Enter key and the one on the number pad as different keys, so
            // both are tested.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FPress();
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FPress;
};

// The name also yields the texts: BtnFadeIn gets the caption #BtnFadeIn and the hint
// #HintBtnFadeIn. A button whose caption does not follow its name must set it afterwards, as
// BtnSelectAll3 does.
TVclxButton *pageButton(QWidget *Parent, const char *Name, int Width)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(QLatin1Char('#') + QLatin1String(Name));
    b->SetHint(QStringLiteral("#Hint") + QLatin1String(Name));
    b->setFixedSize(Width, 24);
    return b;
}

QLabel *unitLabel(QWidget *Parent, const char *Name)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QLatin1String(Name));
    return l;
}

TVclxSpinEdit *spin(QWidget *Parent, const char *Name, int Min, int Max, int Increment)
{
    auto *s = new TVclxSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    s->SetIncrement(Increment);
    s->setFixedWidth(64);
    return s;
}

// The two tool bar boxes at the foot of a sub-page.
void addToolBarBoxes(QGridLayout *Grid, int Row, QCheckBox *&Show, QCheckBox *&Quick, QWidget *Page, int Index)
{
    // Show and Quick are references to the caller's pointers, so the new boxes land directly in
    // the member arrays. The boxes take Row and Row + 1, which the caller must leave free. Object
    // names count from one: Index 0 gives cbShowVolumeInToolBar1.
    Show = new QCheckBox(QStringLiteral("#cbShowVolumeInToolBar"), Page);
    Show->setObjectName(QStringLiteral("cbShowVolumeInToolBar%1").arg(Index + 1));
    Quick = new QCheckBox(QStringLiteral("#cbShowVolumeInToolBarQuick"), Page);
    Quick->setObjectName(QStringLiteral("cbShowVolumeInToolBarQuick%1").arg(Index + 1));
    Grid->addWidget(Show, Row, 0, 1, 4);
    Grid->addWidget(Quick, Row + 1, 0, 1, 4);
}

} // namespace

// ---- building

void TWavEditor::BuildVolumePage()
{
    auto *column = new QVBoxLayout(TabVolCtrl);
    pgcVol = new QTabWidget(TabVolCtrl);
    pgcVol->setObjectName(QStringLiteral("pgcVol"));
    auto makePage = [this](const char *Name) {
        auto *page = new QWidget(pgcVol);
        page->setObjectName(QLatin1String(Name));
        pgcVol->addTab(page, QLatin1Char('#') + QLatin1String(Name));
        return page;
    };
    TabVolScale = makePage("TabVolScale");
    TabVolFade = makePage("TabVolFade");
    TabVolSilence = makePage("TabVolSilence");
    column->addWidget(pgcVol);

    VolScaleNoSelectPanel = new QWidget(TabVolCtrl);
    VolScaleNoSelectPanel->setObjectName(QStringLiteral("VolScaleNoSelectPanel"));
    auto *note = new QHBoxLayout(VolScaleNoSelectPanel);
    auto *noteLabel = new QLabel(QStringLiteral("#TabVolNoSelectLabel"), VolScaleNoSelectPanel);
    noteLabel->setObjectName(QStringLiteral("TabVolNoSelectLabel"));
    BtnSelectAll3 = pageButton(VolScaleNoSelectPanel, "BtnSelectAll3", 90);
    // The digit in the object name keeps it unique, but the caption is shared, so the one that
    // pageButton made from the name is replaced.
    BtnSelectAll3->SetCaption(QStringLiteral("#BtnSelectAll"));
    note->addWidget(noteLabel);
    note->addWidget(BtnSelectAll3);
    note->addStretch(1);
    column->addWidget(VolScaleNoSelectPanel);
    // Without a selection the tool bar boxes stay reachable here.
    VolScaleShowToolBarPanel = new QWidget(TabVolCtrl);
    VolScaleShowToolBarPanel->setObjectName(QStringLiteral("VolScaleShowToolBarPanel"));
    auto *toolBarBoxes = new QGridLayout(VolScaleShowToolBarPanel);
    // The fourth pair of boxes sits below the tab widget, not on a sub-page. All four pairs show
    // the same two settings and are kept alike by SetShowVolumeInToolBar and
    // SetShowVolumeInToolBarQuick.
    addToolBarBoxes(toolBarBoxes, 0, cbShowVolumeInToolBar[3], cbShowVolumeInToolBarQuick[3], VolScaleShowToolBarPanel, 3);
    column->addWidget(VolScaleShowToolBarPanel);
    column->addStretch(1);

    // Scaling: the button beside the loudness engine's panel.
    {
        auto *grid = new QGridLayout(TabVolScale);
        BtnAutoScale = pageButton(TabVolScale, "BtnAutoScale", 120);
        LoudnessPanel = new TKlsLoudnessConfigDialog(TabVolScale);
        LoudnessPanel->setObjectName(QStringLiteral("LoudnessPanel"));
        grid->addWidget(BtnAutoScale, 0, 0, Qt::AlignTop);
        grid->addWidget(LoudnessPanel, 0, 1, 1, 3);
        addToolBarBoxes(grid, 1, cbShowVolumeInToolBar[0], cbShowVolumeInToolBarQuick[0], TabVolScale, 0);
        // The controls end at column 3, so the empty column 4 takes the spare width and they stay
        // together at the left.
        grid->setColumnStretch(4, 1);
    }
    // Fades: level of each end and the curve.
    {
        auto *grid = new QGridLayout(TabVolFade);
        BtnFadeIn = pageButton(TabVolFade, "BtnFadeIn", 120);
        sedFadeIn = spin(TabVolFade, "sedFadeIn", 0, 100, 1);
        FadeInUnitLabel = unitLabel(TabVolFade, "FadeInUnitLabel");
        BtnFadeOut = pageButton(TabVolFade, "BtnFadeOut", 120);
        sedFadeOut = spin(TabVolFade, "sedFadeOut", 0, 100, 1);
        FadeOutUnitLabel = unitLabel(TabVolFade, "FadeOutUnitLabel");
        cbFadeLog = new QCheckBox(QStringLiteral("#cbFadeLog"), TabVolFade);
        cbFadeLog->setObjectName(QStringLiteral("cbFadeLog"));
        grid->addWidget(BtnFadeIn, 0, 0);
        grid->addWidget(sedFadeIn, 0, 1);
        grid->addWidget(FadeInUnitLabel, 0, 2);
        grid->addWidget(BtnFadeOut, 1, 0);
        grid->addWidget(sedFadeOut, 1, 1);
        grid->addWidget(FadeOutUnitLabel, 1, 2);
        grid->addWidget(cbFadeLog, 2, 0, 1, 3);
        addToolBarBoxes(grid, 3, cbShowVolumeInToolBar[1], cbShowVolumeInToolBarQuick[1], TabVolFade, 1);
        grid->setColumnStretch(4, 1);
    }
    // Silence: overwrite or insert, zeros or faint noise.
    {
        auto *grid = new QGridLayout(TabVolSilence);
        BtnSilence = pageButton(TabVolSilence, "BtnSilence", 120);
        BtnInsertSilence = pageButton(TabVolSilence, "BtnInsertSilence", 120);
        sedSilenceTime = spin(TabVolSilence, "sedSilenceTime", 1, 99999, 100);
        SilenceTimeUnitLabel = unitLabel(TabVolSilence, "SilenceTimeUnitLabel");
        SilenceTimeUnitLabel->setText(QStringLiteral("ms"));
        // The two radio buttons exclude each other because they have the same parent.
        // ShowQuickPopup therefore has to move both of them together, even where one alone would
        // fit.
        rbZeroSamples = new QRadioButton(QStringLiteral("#rbZeroSamples"), TabVolSilence);
        rbZeroSamples->setObjectName(QStringLiteral("rbZeroSamples"));
        rb80dbNoise = new QRadioButton(QStringLiteral("#rb80dbNoise"), TabVolSilence);
        rb80dbNoise->setObjectName(QStringLiteral("rb80dbNoise"));
        grid->addWidget(BtnSilence, 0, 0);
        grid->addWidget(rbZeroSamples, 0, 1, 1, 2);
        grid->addWidget(BtnInsertSilence, 1, 0);
        grid->addWidget(sedSilenceTime, 1, 1);
        grid->addWidget(SilenceTimeUnitLabel, 1, 2);
        grid->addWidget(rb80dbNoise, 2, 1, 1, 2);
        addToolBarBoxes(grid, 3, cbShowVolumeInToolBar[2], cbShowVolumeInToolBarQuick[2], TabVolSilence, 2);
        grid->setColumnStretch(4, 1);
    }
}

void TWavEditor::BindVolumeHandlers()
{
    auto click = [this](TVclxButton *Button, void (TWavEditor::*Handler)()) {
        Button->OnClick = [this, Handler](QObject *) { (this->*Handler)(); };
    };
    click(BtnAutoScale, &TWavEditor::BtnAutoScaleClick);
    click(BtnFadeIn, &TWavEditor::BtnFadeInClick);
    click(BtnFadeOut, &TWavEditor::BtnFadeOutClick);
    click(BtnSilence, &TWavEditor::BtnSilenceClick);
    click(BtnInsertSilence, &TWavEditor::BtnInsertSilenceClick);
    click(BtnSelectAll3, &TWavEditor::BtnSelectAll2Click);
    // The tool bar buttons do not run an action themselves. They name the page button they stand
    // for, and ToolBarVolumeClick either presses that button or lends it to the quick window.
    BtnToolBarAutoScale->OnClick = [this](QObject *) { ToolBarVolumeClick(BtnAutoScale); };
    BtnToolBarFadeIn->OnClick = [this](QObject *) { ToolBarVolumeClick(BtnFadeIn); };
    BtnToolBarFadeOut->OnClick = [this](QObject *) { ToolBarVolumeClick(BtnFadeOut); };
    BtnToolBarSilence->OnClick = [this](QObject *) { ToolBarVolumeClick(BtnSilence); };
    BtnToolBarInsertSilence->OnClick = [this](QObject *) { ToolBarVolumeClick(BtnInsertSilence); };

    sedFadeIn->installEventFilter(new TEnterPresses(sedFadeIn, [this] { BtnFadeInClick(); }));
    sedFadeOut->installEventFilter(new TEnterPresses(sedFadeOut, [this] { BtnFadeOutClick(); }));
    sedSilenceTime->installEventFilter(new TEnterPresses(sedSilenceTime, [this] { BtnInsertSilenceClick(); }));

    // Settings written as they change (once the document is bound).
    auto fadeLevel = [this](TVclxSpinEdit *Edit, const QString &Key) {
        // FVolumeGuard is set while code, not the user, changes these controls. Without the test,
        // filling the controls would write the settings straight back.
        if (FVolumeGuard)
            return;
        // The amplitude is stored, not the number shown, so the setting keeps its meaning when the
        // display changes between dB and percent.
        WriteEditorSetting(Key, SpinEditGetAmplitude(Edit, TVolumeMode(VolumeMode)));
    };
    sedFadeIn->OnChange = [this, fadeLevel](QObject *) { fadeLevel(sedFadeIn, QStringLiteral("FadeInVolume")); };
    sedFadeOut->OnChange = [this, fadeLevel](QObject *) { fadeLevel(sedFadeOut, QStringLiteral("FadeOutVolume")); };
    sedSilenceTime->OnChange = [this](QObject *) {
        if (!FVolumeGuard)
            WriteEditorSetting(QStringLiteral("SilenceTime"), sedSilenceTime->Value());
    };
    connect(cbFadeLog, &QCheckBox::toggled, this, [this](bool On) {
        if (!FVolumeGuard)
            WriteEditorSetting(QStringLiteral("FadeLog"), On ? 1 : 0);
    });
    // Listening to one radio button is enough: choosing zero samples switches this one off, which
    // arrives here as false and writes 0.
    connect(rb80dbNoise, &QRadioButton::toggled, this, [this](bool On) {
        if (!FVolumeGuard)
            WriteEditorSetting(QStringLiteral("SilenceMode"), On ? 1 : 0);
    });
    // Each box stands for the shared setting. The setter copies the new state to the other three
    // under the guard, so their toggled signals return early and the setting is written once per
    // click.
    for (int i = 0; i < 4; ++i) {
        connect(cbShowVolumeInToolBar[i], &QCheckBox::toggled, this, [this](bool On) {
            if (FVolumeGuard)
                return;
            SetShowVolumeInToolBar(On);
            WriteEditorSetting(QStringLiteral("ShowVolumeInToolBar"), On ? 1 : 0);
        });
        connect(cbShowVolumeInToolBarQuick[i], &QCheckBox::toggled, this, [this](bool On) {
            if (FVolumeGuard)
                return;
            SetShowVolumeInToolBarQuick(On);
            WriteEditorSetting(QStringLiteral("ShowVolumeInToolBarQuick"), On ? 1 : 0);
        });
    }

    // The engine does not exist until ReadVolumeSettings has made it, so a change reported before
    // that is dropped.
    LoudnessPanel->OnChanged = [this](QObject *) {
        if (Loudness)
            Loudness->SaveSettings(CfgIniFileName());
    };
}

// Fills the page from the configuration file and creates the loudness engine. The page must be
// built first. The order inside matters: controls under the guard, then the tool bar setters, then
// the engine, and last ShowVolumeUnits, which needs all of them.
void TWavEditor::ReadVolumeSettings()
{
    const QString ini = CfgIniFileName();
    FVolumeGuard = true;
    // The level is kept as an amplitude from 0 to 32767 in the edit's Tag property, and values
    // outside that range are clamped. The visible number is left to ShowVolumeUnits at the end,
    // because it depends on the unit.
    sedFadeIn->setProperty("Tag", std::clamp(ReadIniFileInteger(ini, EditorSection, QStringLiteral("FadeInVolume"), 0), 0, 32767));
    sedFadeOut->setProperty("Tag", std::clamp(ReadIniFileInteger(ini, EditorSection, QStringLiteral("FadeOutVolume"), 0), 0, 32767));
    cbFadeLog->setChecked(ReadIniFileBool(ini, EditorSection, QStringLiteral("FadeLog"), true));
    sedSilenceTime->SetValue(ReadIniFileInteger(ini, EditorSection, QStringLiteral("SilenceTime"), 2000));
    (ReadIniFileBool(ini, EditorSection, QStringLiteral("SilenceMode"), true) ? rb80dbNoise : rbZeroSamples)->setChecked(true);
    // The guard is lifted before the two setters below because each raises it and lowers it again
    // itself. It is a plain flag, not a counter, so a setter called inside a guarded stretch would
    // end that stretch early.
    FVolumeGuard = false;
    SetShowVolumeInToolBar(ReadIniFileBool(ini, EditorSection, QStringLiteral("ShowVolumeInToolBar"), false));
    SetShowVolumeInToolBarQuick(ReadIniFileBool(ini, EditorSection, QStringLiteral("ShowVolumeInToolBarQuick"), false));

    // This replaces an engine from an earlier call, while the panel still holds the plain pointer
    // it was given. ShowVolumeUnits must follow to hand it the new one.
    Loudness = std::make_unique<TKlsLoudness>();
    Loudness->Section = EditorSection;
    // The section and the four key names are set before LoadSettings, so that the values are read
    // from these entries. SaveSettings later goes through the same engine object.
    Loudness->SetKeyName(0, QStringLiteral("AutoScaleVolume"));
    Loudness->SetKeyName(1, QStringLiteral("AutoScaleVolumeMode"));
    Loudness->SetKeyName(2, QStringLiteral("AutoScaleVolumeHuman"));
    Loudness->SetKeyName(3, QStringLiteral("AutoScaleVolumeMaintainStereoRatio"));
    Loudness->LoadSettings(ini);
    ShowVolumeUnits();
}

// Brings the edits, unit labels and loudness panel in line with VolumeMode. It changes how levels
// are shown, not the stored settings, hence the guard around the two edits.
void TWavEditor::ShowVolumeUnits()
{
    const TVolumeMode mode = TVolumeMode(VolumeMode);
    FVolumeGuard = true;
    SpinEditSetAmplitude(sedFadeIn, mode, -1);
    SpinEditSetAmplitude(sedFadeOut, mode, -1);
    FVolumeGuard = false;
    const QString unit = mode == volDB ? QStringLiteral("dB") : QStringLiteral("%");
    FadeInUnitLabel->setText(unit);
    FadeOutUnitLabel->setText(unit);
    // The panel gets the engine anew each time, since ReadVolumeSettings may have replaced it.
    // Refresh comes last so that it draws with the new mode and data.
    if (Loudness) {
        Loudness->VolumeMode = mode == volDB ? vmDB : vmPercent;
        LoudnessPanel->SetData(Loudness.get());
        LoudnessPanel->Refresh();
    }
}

// Shows or hides the five tool bar buttons and makes all copies of the box agree. The quick boxes
// are visible only while the buttons are, as they have no effect without them. Writing the setting
// is left to the caller.
void TWavEditor::SetShowVolumeInToolBar(bool On)
{
    FVolumeGuard = true;
    for (QCheckBox *c : cbShowVolumeInToolBar)
        c->setChecked(On);
    for (QCheckBox *c : cbShowVolumeInToolBarQuick)
        c->setVisible(On);
    FVolumeGuard = false;
    for (QWidget *w : std::initializer_list<QWidget *>{BtnToolBarAutoScale, BtnToolBarFadeIn, BtnToolBarFadeOut,
                                                       BtnToolBarSilence, BtnToolBarInsertSilence})
        w->setVisible(On);
}

// QuickDirect decides in ToolBarVolumeClick whether a tool bar button acts at once or opens the
// quick window. As with the other setter, the caller writes the setting.
void TWavEditor::SetShowVolumeInToolBarQuick(bool On)
{
    QuickDirect = On;
    FVolumeGuard = true;
    for (QCheckBox *c : cbShowVolumeInToolBarQuick)
        c->setChecked(On);
    FVolumeGuard = false;
}

void TWavEditor::ToolBarVolumeClick(TVclxButton *PageButton)
{
    // A press on a tool bar button takes the focus from an open quick window,
    // which closes itself a moment later: that click only closed it.
    if (kls::clock().now() - FQuickClosedAt < 250)
        return;
    if (QuickDirect) {
        // Calling OnClick directly bypasses the button's own check for being disabled, so it is
        // made here.
        if (PageButton->isEnabled())
            PageButton->OnClick(PageButton);
        return;
    }
    // Reached when the click arrives before the delayed closing has run. The second press then
    // closes the window in the same way, without opening another.
    if (QuickWindow) {
        CloseQuickPopup();
        return;
    }
    // The page button is translated back to its tool bar button, which the window is placed
    // against. The last case stands for inserting silence, so a sixth button would need its own
    // branch.
    TVclxButton *tool = PageButton == BtnAutoScale ? BtnToolBarAutoScale
                        : PageButton == BtnFadeIn  ? BtnToolBarFadeIn
                        : PageButton == BtnFadeOut ? BtnToolBarFadeOut
                        : PageButton == BtnSilence ? BtnToolBarSilence
                                                   : BtnToolBarInsertSilence;
    ShowQuickPopup(tool, PageButton);
}

namespace {

// Closes the quick window a moment after it lost the focus.
class TQuickFocus : public QObject {
public:
    TQuickFocus(QObject *Parent, std::function<void()> Lost) : QObject(Parent), FLost(std::move(Lost)) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // The 50 ms delay lets the activation settle before the callback looks at it. The timer is
        // tied to this filter, so it lapses if the window is destroyed first. Example: focus lost
        // at 0 closes the window at 50, and a click completed at 120 comes 70 ms later, inside the
        // 250 ms that ToolBarVolumeClick ignores.
        if (Event->type() == QEvent::WindowDeactivate)
            QTimer::singleShot(50, this, FLost);
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FLost;
};

} // namespace

// Builds the window from the page's real controls, not copies, so their handlers, values and
// settings keep working unchanged. FBorrowed remembers the grid cell of each, and CloseQuickPopup
// must put them back before the window is destroyed.
void TWavEditor::ShowQuickPopup(TVclxButton *ToolButton, TVclxButton *PageButton)
{
    // An open window must return its controls first. Otherwise they would be borrowed a second
    // time, with the old window recorded as their home.
    CloseQuickPopup();
    std::vector<QWidget *> controls;
    if (PageButton == BtnAutoScale)
        controls = {LoudnessPanel};
    else if (PageButton == BtnFadeIn)
        controls = {cbFadeLog, sedFadeIn, FadeInUnitLabel};
    else if (PageButton == BtnFadeOut)
        controls = {cbFadeLog, sedFadeOut, FadeOutUnitLabel};
    else if (PageButton == BtnSilence)
        controls = {rbZeroSamples, rb80dbNoise};
    else
        controls = {sedSilenceTime, SilenceTimeUnitLabel, rbZeroSamples, rb80dbNoise};
    controls.insert(controls.begin(), PageButton);

    // Where the scaling and fade controls stand on their pages, before they
    // are taken from there.
    auto pagePlace = [](QWidget *C) {
        // A page that has not been shown yet may have a pending layout. Activating it makes the
        // geometry valid before it is read.
        if (QLayout *home = C->parentWidget()->layout())
            home->activate();
        return C->geometry();
    };
    const QRect panelHome = pagePlace(LoudnessPanel), scaleHome = pagePlace(BtnAutoScale),
                logHome = pagePlace(cbFadeLog);

    // The window is a child of the editor, so it goes with it if it is still open at the end.
    QuickWindow = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QuickWindow->setObjectName(QStringLiteral("QuickWindow"));
    auto *outer = new QFrame(QuickWindow);
    outer->setFrameShape(QFrame::Box);
    outer->setLineWidth(1);
    // Created after the frame, this widget lies above it. Both cover the whole window, and the
    // controls must be on the upper one to receive the mouse.
    auto *inner = new QWidget(QuickWindow);

    for (QWidget *c : controls) {
        auto *home = qobject_cast<QGridLayout *>(c->parentWidget()->layout());
        TBorrowed b{c, home, 0, 0, 1, 1};
        if (home) {
            // The cell and span are read before removeWidget, which makes the layout forget them.
            // The 1 by 1 span set above is just the starting value.
            const int index = home->indexOf(c);
            if (index >= 0)
                home->getItemPosition(index, &b.Row, &b.Column, &b.RowSpan, &b.ColumnSpan);
            home->removeWidget(c);
        }
        // Changing the parent hides a widget in Qt. That is why the controls are shown explicitly
        // once they are placed, and again after their return.
        c->setParent(inner);
        FBorrowed.push_back(b);
    }
    // Every control at its natural size; the page button keeps its own.
    auto place = [](QWidget *C, int X, int Y) {
        // The size hint is raised to the minimum and then cut to the maximum. A button fixed at
        // 120 by 24 thus stays so whatever its hint is, while a spin edit gets its fixed width of
        // 64 and its natural height.
        C->setGeometry(X, Y, C->sizeHint().expandedTo(C->minimumSize()).boundedTo(C->maximumSize()).width(),
                       C->sizeHint().expandedTo(C->minimumSize()).boundedTo(C->maximumSize()).height());
        return C->geometry();
    };
    // QRect's own right() and bottom() give the last pixel inside, one less than the edge needed
    // here. With x + width, a button at 24 and 120 wide ends at 144, and a gap of 16 puts its
    // neighbour at 160.
    auto right = [](const QRect &R) { return R.x() + R.width(); };
    auto bottom = [](const QRect &R) { return R.y() + R.height(); };
    int width = 0, height = 0;
    if (PageButton == BtnAutoScale) {
        LoudnessPanel->setGeometry(panelHome);
        BtnAutoScale->setGeometry(scaleHome);
        width = right(panelHome) + 16;
        height = bottom(scaleHome) + 48;
    } else if (PageButton == BtnFadeIn || PageButton == BtnFadeOut) {
        TVclxSpinEdit *spin = PageButton == BtnFadeIn ? sedFadeIn : sedFadeOut;
        QLabel *unit = PageButton == BtnFadeIn ? FadeInUnitLabel : FadeOutUnitLabel;
        cbFadeLog->setGeometry(logHome);
        // The curve box keeps its place from the page, and the row of button, level and unit is
        // hung 24 pixels below it.
        const QRect button = place(PageButton, logHome.x(), bottom(logHome) + 24);
        const QRect edit = place(spin, right(button) + 16, button.y() + 4);
        const QRect label = place(unit, right(edit) + 2, edit.y() + 4);
        width = right(label) + 150;
        height = bottom(button) + 48;
    } else if (PageButton == BtnSilence) {
        const QRect button = place(BtnSilence, 24, 24);
        const QRect zero = place(rbZeroSamples, right(button) + 16, button.y());
        QRect noise = place(rb80dbNoise, zero.x(), 0);
        // The upper radio button is aligned with the top of the page button and this one with its
        // bottom, so the pair stands beside the button.
        noise.moveBottom(button.bottom());
        rb80dbNoise->setGeometry(noise);
        // The 150 pixels make room for the cancel button: it starts 132 before the right edge, 18
        // after the text, and leaves 32 free behind its width of 100. The 48 pixels below hold the
        // row with the check box.
        width = right(noise) + 150;
        height = bottom(button) + 48;
    } else {
        const QRect button = place(BtnInsertSilence, 24, 24);
        const QRect edit = place(sedSilenceTime, right(button) + 16, button.y() + 5);
        place(SilenceTimeUnitLabel, right(edit) + 2, edit.y() + 4);
        // Here the choice of samples goes under the time edit, one button below the other, so the
        // height follows from the lower one.
        const QRect zero = place(rbZeroSamples, right(button) + 16, bottom(button) + 4);
        const QRect noise = place(rb80dbNoise, zero.x(), bottom(zero));
        width = right(noise) + 150;
        height = bottom(noise) + 48;
    }
    for (const TBorrowed &b : FBorrowed)
        b.Control->show();

    auto *cancel = new QPushButton(Text(QStringLiteral("BtnCancel")), inner);
    cancel->setObjectName(QStringLiteral("BtnQuickCancel"));
    cancel->setGeometry(width - 32 - 100, PageButton->y(), 100, PageButton->height());
    // Cancelling leaves the sound alone, but the state of the check box still counts, because
    // CloseQuickPopup reads it on every way out.
    connect(cancel, &QPushButton::clicked, this, [this] { CloseQuickPopup(); });
    cbDoNotShowAgain = new QCheckBox(Text(QStringLiteral("DoNotShowAgainAndUseCurrentSettings")), inner);
    cbDoNotShowAgain->setObjectName(QStringLiteral("cbDoNotShowAgain"));
    cbDoNotShowAgain->setChecked(QuickDirect);
    cbDoNotShowAgain->setGeometry(PageButton->x(), height - 24, width - 4 - PageButton->x(),
                                  cbDoNotShowAgain->sizeHint().height());
    QuickWindow->setFixedSize(width, height);
    outer->setGeometry(0, 0, width, height);
    inner->setGeometry(0, 0, width, height);

    QuickWindow->installEventFilter(new TQuickFocus(QuickWindow, [this] {
        // By the time the delay has passed the window may already be closed, or may have the focus
        // again. In both cases nothing is left to do.
        if (QuickWindow && !QuickWindow->isActiveWindow())
            CloseQuickPopup();
    }));
    // Under the tool bar button; above it when it would leave the work area
    // at the bottom, moved left when it would leave it at the right.
    QPoint at = ToolButton->mapToGlobal(QPoint(0, ToolButton->height()));
    if (QScreen *screen = ToolButton->screen()) {
        const QRect area = screen->availableGeometry();
        // The limits are those of the work area of the button's screen, without task bars. Example
        // for the right edge: with area.right() at 1919, a window 400 wide at x 1600 would reach
        // 2000, so it moves to 1519.
        if (at.y() + QuickWindow->height() > area.bottom())
            at.setY(ToolButton->mapToGlobal(QPoint(0, 0)).y() - QuickWindow->height());
        if (at.x() + QuickWindow->width() > area.right())
            at.setX(area.right() - QuickWindow->width());
    }
    QuickWindow->move(at);
    QuickWindow->show();
    // The window must have been active to lose activation later, and that loss is what closes it
    // when the user clicks elsewhere.
    QuickWindow->activateWindow();
}

// Can be called at any time; without an open window it does nothing and leaves FQuickClosedAt
// alone. Otherwise it takes over the check box, returns the controls, and then drops the window,
// in that order.
void TWavEditor::CloseQuickPopup()
{
    if (!QuickWindow)
        return;
    const bool direct = cbDoNotShowAgain->isChecked();
    if (direct != QuickDirect) {
        SetShowVolumeInToolBarQuick(direct);
        WriteEditorSetting(QStringLiteral("ShowVolumeInToolBarQuick"), direct ? 1 : 0);
    }
    // Every borrowed control goes back to its place on its page.
    for (const TBorrowed &b : FBorrowed) {
        if (!b.Home)
            continue;
        // The control has to leave the window before the window is deleted, since Qt deletes
        // children along with their parent. The saved row, column and spans restore the page as it
        // was.
        b.Control->setParent(b.Home->parentWidget());
        b.Home->addWidget(b.Control, b.Row, b.Column, b.RowSpan, b.ColumnSpan);
        b.Control->show();
    }
    FBorrowed.clear();
    QuickWindow->hide();
    // Deletion is deferred because the call may come from the window's own cancel button or event
    // filter, which must outlive its handler. Clearing the pointers at once marks the window as
    // closed for everyone else.
    QuickWindow->deleteLater();
    QuickWindow = nullptr;
    cbDoNotShowAgain = nullptr;
    // ToolBarVolumeClick measures from this moment to tell a click that merely took the focus away
    // from a wish to open the window.
    FQuickClosedAt = kls::clock().now();
}

// ---- the buttons and the remote control's entries

void TWavEditor::BtnAutoScaleClick()
{
    // With both channels switched off there is nothing to scale, so neither the page nor the undo
    // list is touched.
    if (!IsChannelSelected(0) && !IsChannelSelected(1))
        return;
    // Gives the panel and the button back to their page before the long run begins.
    CloseQuickPopup();
    SwitchPage(TabEditor);
    AutoScaleSelection();
    UpdateControlsQuiet(true);
    pgcChange();
}

void TWavEditor::BtnFadeInClick()
{
    SwitchPage(TabEditor);
    FadeSelection(true, SpinEditGetAmplitude(sedFadeIn, TVolumeMode(VolumeMode)));
    UpdateControlsQuiet(true);
    pgcChange();
}

void TWavEditor::BtnFadeOutClick()
{
    SwitchPage(TabEditor);
    FadeSelection(false, SpinEditGetAmplitude(sedFadeOut, TVolumeMode(VolumeMode)));
    UpdateControlsQuiet(true);
    pgcChange();
}

void TWavEditor::BtnSilenceClick()
{
    SwitchPage(TabEditor);
    // A negative start asks FillSilence to take the selected range itself; the last argument asks
    // for an undo step.
    FillSilence(-1, -1, true);
    UpdateControlsQuiet(true);
    pgcChange();
}

void TWavEditor::BtnInsertSilenceClick()
{
    SwitchPage(TabEditor);
    InsertSilence();
    UpdateControlsQuiet(true);
    pgcChange();
}

// The remote entry works through the same button as the user, so it is ignored while that button
// is disabled. The axis is switched to percent first because the argument is a percentage.
void TWavEditor::EditScaleVolume(int Percent)
{
    if (!BtnAutoScale->isEnabled() || !Loudness)
        return;
    MnuAxisPercent->setChecked(true);
    MnuAxisClick(MnuAxisPercent);
    // The engine takes a fraction of full scale: 80 becomes 0.8, and 120 is clamped to 100 and
    // becomes 1.0. The panel is refreshed afterwards so that it shows the value in use.
    Loudness->Volume = float(std::clamp(Percent, 0, 100) / 100.0);
    LoudnessPanel->Refresh();
    BtnAutoScaleClick();
}

void TWavEditor::EditFadeIn(int Percent, bool Log)
{
    RemoteFade(BtnFadeIn, sedFadeIn, Percent, Log);
}

void TWavEditor::EditFadeOut(int Percent, bool Log)
{
    RemoteFade(BtnFadeOut, sedFadeOut, Percent, Log);
}

// Shared by both remote fades: it sets the page as a user would and then runs the button's
// handler, which reads level and curve back from the controls.
void TWavEditor::RemoteFade(TVclxButton *Button, TVclxSpinEdit *Level, int Percent, bool Log)
{
    if (!Button->isEnabled())
        return;
    MnuAxisPercent->setChecked(true);
    MnuAxisClick(MnuAxisPercent);
    // 50 percent is 16383.5 of 32767 and is rounded to 16384. The level is entered as percent
    // while the handler reads it by VolumeMode, so the axis must have been switched before this
    // line.
    SpinEditSetAmplitude(Level, volPercent, int(std::lrint(std::clamp(Percent, 0, 100) / 100.0 * 32767)));
    // The guard is off here, so a change of the curve is also written to the settings, as if the
    // user had clicked the box.
    cbFadeLog->setChecked(Log);
    Button->OnClick(Button);
}

void TWavEditor::EditSilence()
{
    if (BtnSilence->isEnabled())
        BtnSilenceClick();
}

// ---- the loops

void TWavEditor::BeginLevelLoop()
{
    // Every run that gets this far must end in EndLevelLoop, cancelled or not, since that enables
    // the controls again and reports the end. The start time is kept for its closing signal.
    FJobStarted = kls::clock().now();
    UpdateControls(false);
    if (OnProcessStart)
        OnProcessStart(this);
    // Lets the windows show the new state before the sample loop takes over the thread. From then
    // on events are handled just in the step callback.
    QApplication::processEvents();
    QThread::msleep(1);
}

// Makes the callback that the engine's loops call as they go. From and To are the share of the bar
// this loop fills: measuring takes 0 to 50 and the scaling after it 50 to 100, so one bar covers
// both.
std::function<void(int32_t, int, bool &)> TWavEditor::LevelLoopStep(const QString &Caption, int From, int To)
{
    const QString text = Caption + QStringLiteral(" ...");
    // The times are held by shared pointers because a std::function may be copied; all copies then
    // keep to the same rhythm.
    auto lastMove = std::make_shared<qint64>(kls::clock().now());
    auto lastReport = std::make_shared<qint64>(*lastMove);
    return [this, text, From, To, lastMove, lastReport](int32_t Frame, int Percent, bool &Cancel) {
        // Calls for frames between block boundaries return at once, which keeps the cost low. The
        // clock, the events and the cancel button are looked at on multiples of 65536.
        if (Frame % BlockFrames != 0)
            return;
        const qint64 now = kls::clock().now();
        if (now - *lastMove >= 100) {
            *lastMove = now;
            SetPosition(Frame);
        }
        if (now - *lastReport >= 20) {
            *lastReport = now;
            // Percent counts within this loop and is mapped to its share: 40 percent of the part
            // from 50 to 100 shows as 50 + 40 * 50 / 100 = 70.
            ShowStatus(text, From + Percent * (To - From) / 100);
            QApplication::processEvents();
            // Cancel is set but not reset here. The button's state is current because events were
            // handled just before.
            if (ProgressWindow && ProgressWindow->Canceled())
                Cancel = true;
        }
    };
}

void TWavEditor::EndLevelLoop(int32_t Cursor, bool EndSignal)
{
    // The callback moved the cursor along with the work, so the position saved before the run is
    // put back.
    SetPosition(Cursor);
    ShowStatus();
    Wav->Tmp->Flush();
    UpdateControls(true);
    if (OnProcessEnd)
        OnProcessEnd(this);
    DropTrackScan();
    if (EndSignal)
        EndOfLongJob(FJobStarted);
}

void TWavEditor::AutoScaleSelection()
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0 || !Loudness)
        return;
    int32_t start, stop;
    GetSelectedRange(start, stop);
    // The undo copy is taken before the first sample changes, and if it fails the action is given
    // up. This also precedes BeginLevelLoop, so returning here leaves no run open.
    if (Cfg && Cfg->Undo > 0 && !SaveUndo(start, stop))
        return;
    const int32_t cursor = GetPosition();
    BeginLevelLoop();
    TKlsLoudness &l = *Loudness;
    l.SetFrequency(Wav->Frequency);
    l.SetStereo(Wav->Stereo);
    l.SetChannelEnabled(0, IsChannelSelected(0));
    l.SetChannelEnabled(1, IsChannelSelected(1));
    const TLevelRange range{start, stop, IsChannelSelected(0), IsChannelSelected(1), Wav->Stereo};
    bool measured = true;
    int from = 0;
    // Average and human mode need a pass over the samples themselves, which takes the first half
    // of the bar. Plain peak mode can use the stored peak levels and goes straight to scaling.
    if (l.PeakMode == pmAvg || l.HumanMode) {
        l.Restart();
        // False means the user cancelled while measuring. No sample has been written by then, so
        // the scaling and the undo question are both skipped.
        measured = MeasureRange(*Wav->Tmp, range, l, LevelLoopStep(Text(QStringLiteral("AutoScalingVolume")), 0, 50));
        l.FinishMeasure();
        from = 50;
    } else {
        // Levels of blocks whose peaks the idle pass has not built yet would
        // read as silence and the scaling would clip: build them first.
        for (int32_t steps = stop / BlockFrames - start / BlockFrames + 2; steps > 0; --steps)
            if (Wav->Tmp->UpdatePeaks(start, stop))
                break;
        // The step limit of the loop above is the number of blocks touched plus one. From frame
        // 100000 to 300000 these are blocks 1 to 4, so at most 5 calls are made, and fewer if
        // UpdatePeaks reports that it is finished.
        double wave[2], selection[2];
        ViewLevels(wave, selection);
        const double *levels = HasSelection() ? selection : wave;
        l.Restart();
        // The floor of 1/32767, one step of a 16-bit sample, keeps the engine from being given a
        // peak of zero.
        l.SetPeakLevels(float(std::max(levels[0], 1.0 / 32767.0)), float(std::max(levels[1], 1.0 / 32767.0)));
        l.FinishMeasure();
    }
    if (measured) {
        // Silent material keeps its samples: there is no level to scale by.
        l.CalcGains();
        const bool done = ScaleRange(*Wav->Tmp, range, l, LevelLoopStep(Text(QStringLiteral("AutoScalingVolume")), from, 100));
        l.EndScale();
        // Set even after a cancel, because the blocks scaled up to that point have already
        // changed. For the same reason the user is then offered to undo the partial result.
        Wav->Modified = true;
        if (!done && AskUndoAfterCancel(Text(QStringLiteral("AutoScaleVolume"))))
            BtnUndoClick();
    }
    ViewRedraw();
    EndLevelLoop(cursor, true);
}

// Level is an amplitude on the scale to 32767, not a percentage; callers convert it with
// SpinEditGetAmplitude. The curve is read from its check box, which RemoteFade therefore sets
// beforehand.
void TWavEditor::FadeSelection(bool FadeIn, int Level)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return;
    int32_t start, stop;
    GetSelectedRange(start, stop);
    if (Cfg && Cfg->Undo > 0 && !SaveUndo(start, stop))
        return;
    const int32_t cursor = GetPosition();
    BeginLevelLoop();
    const TLevelRange range{start, stop, IsChannelSelected(0), IsChannelSelected(1), Wav->Stereo};
    const bool done = FadeRange(*Wav->Tmp, range, FadeIn, Level, cbFadeLog->isChecked(),
                                LevelLoopStep(Text(FadeIn ? QStringLiteral("FadingInVolume") : QStringLiteral("FadingOutVolume")), 0, 100));
    Wav->Modified = true;
    if (!done && AskUndoAfterCancel(Text(QStringLiteral("FadeVolume"))))
        BtnUndoClick();
    ViewRedraw();
    EndLevelLoop(cursor, true);
}

void TWavEditor::FillSilence(int32_t Start, int32_t Stop, bool WithUndo)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return;
    // A negative Start replaces both ends, whatever Stop was. A range given by the caller may run
    // past the last sample and is cut to it below.
    if (Start < 0)
        GetSelectedRange(Start, Stop);
    Stop = std::min(Stop, Wav->NumSamples - 1);
    // A caller that passes false for WithUndo gets no undo step from here.
    if (WithUndo && Cfg && Cfg->Undo > 0 && !SaveUndo(Start, Stop))
        return;
    const int32_t cursor = GetPosition();
    BeginLevelLoop();
    TNoiseSource noise;
    const TLevelRange range{Start, Stop, IsChannelSelected(0), IsChannelSelected(1), Wav->Stereo};
    const bool done = FillSilenceRange(*Wav->Tmp, range, rb80dbNoise->isChecked(), noise,
                                       LevelLoopStep(Text(QStringLiteral("FillSilence")), 0, 100));
    Wav->Modified = true;
    if (!done && AskUndoAfterCancel(Text(QStringLiteral("FillSilence"))))
        BtnUndoClick();
    ViewRedraw();
    EndLevelLoop(cursor, false); // filling silence never signals
}

void TWavEditor::InsertSilence()
{
    if (!Wav || !Wav->Tmp)
        return;
    // Milliseconds become frames: 2000 ms at 44100 Hz give 88200. The sum with the present length
    // must still fit a 32-bit sample count, so a longer insertion is refused before anything
    // changes.
    const int64_t n = std::llrint(sedSilenceTime->Value() / 1000.0 * Wav->Frequency);
    if (n <= 0 || n > INT32_MAX - int64_t(Wav->NumSamples))
        return;
    // The silence is first made in a buffer of its own. If that cannot be opened, the document is
    // still untouched.
    TWavTmp silence;
    if (!silence.Open(QString(), nullptr, false))
        return;
    TNoiseSource noise;
    // One block of memory is enough for any length: 88200 frames are written as 65536 and then
    // 22664. As n is at least 1, the vector is not empty and the loop advances.
    std::vector<TStereoFrame> frames(size_t(std::min<int64_t>(n, BlockFrames)));
    for (int64_t first = 0; first < n; first += int64_t(frames.size())) {
        const int count = int(std::min<int64_t>(int64_t(frames.size()), n - first));
        MakeSilenceFrames(frames.data(), count, Wav->Stereo, rb80dbNoise->isChecked(), noise);
        silence.WriteFrames(int32_t(first), count, frames.data());
    }
    // A cursor equal to the length is allowed and appends at the end; in an empty document the
    // position is 0.
    const int32_t p = std::clamp(GetPosition(), 0, std::max(0, Wav->NumSamples));
    // The last inserted frame is inclusive: 88200 frames at position 1000 end at 89199.
    const int32_t last = int32_t(p + n - 1);
    // Unlike the other actions, no old samples are overwritten here, so the undo step records the
    // inserted range and the visible part of the view.
    if (Cfg && Cfg->Undo > 0 && !UndoManager->AddInsert(*Wav, p, last, ViewStart(), ViewStop()))
        return;
    if (!Wav->Tmp->Opened())
        OpenWaveTempBuffer(Wav->Tmp.get(), nullptr);
    // The view is told of the new length ahead of the insertion. If that fails, the undo step just
    // added is removed and the view is set back to the real length, which also clears the
    // selection.
    GrowView(int32_t(n));
    if (InsertWaveRange(*Wav, &silence, 0, p, last, false, false, {}) <= 0) {
        if (Cfg && Cfg->Undo > 0)
            UndoManager->DeleteLast();
        ViewSetNumSamples(Wav->NumSamples);
        return;
    }
    Wav->Modified = true;
    AfterInsert(p, int32_t(n));
}
