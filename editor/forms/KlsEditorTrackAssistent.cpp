/*
 * Shows a list of tracks in a small tool window and reports button presses and line selections as
 * numbered commands through OnCommand. The owner fills the list by setting the number of lines
 * first and then the text of each line; a guard flag keeps such changes from coming back as select
 * commands. Position, height and the tick box are read from the program ini in the constructor and
 * written back when the window is asked to close. What closing then does is up to the OnClose
 * handler.
 */
#include "editor/forms/KlsEditorTrackAssistent.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString WindowSection = QStringLiteral("Window");
const QString RectKey = QStringLiteral("TrackWizard");
const QString AutoKey = QStringLiteral("TrackWizardAuto");

TVclxButton *makeButton(QWidget *Parent, const char *Name)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    // The object name doubles as the text key, so renaming a button also changes the text it asks
    // for.
    b->SetCaption(QLatin1Char('#') + QLatin1String(Name));
    b->setFixedHeight(24);
    return b;
}

QLabel *makeLabel(QWidget *Parent, const char *Name, const char *Key)
{
    auto *l = new QLabel(QLatin1String(Key), Parent);
    l->setObjectName(QLatin1String(Name));
    return l;
}

} // namespace

TKlsEditorTrackAssistentForm::TKlsEditorTrackAssistentForm(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("KlsEditorTrackAssistentForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);

    // The list in a fixed font, so that its columns stand under the captions.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics fm(fixed);
    auto *captions = new QHBoxLayout;
    captions->setSpacing(0);
    captions->setContentsMargins(4, 0, 0, 0);
    lblTracks = makeLabel(this, "lblTracks", "#Tracks");
    lblPosition = makeLabel(this, "lblPosition", "#Position");
    lblLength = makeLabel(this, "lblLength", "#Length");
    // These widths mirror the line format of SetTrack: a two-digit number, then a time, each
    // followed by two blanks. A change of format there needs the same change here.
    lblTracks->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00  ")));
    lblPosition->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00:00.000  ")));
    for (QLabel *l : {lblTracks, lblPosition, lblLength})
        captions->addWidget(l);
    captions->addStretch(1);
    column->addLayout(captions);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setFont(fixed);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(ListBox, 1);

    // Every button sits in the bottom panel; the back button and the tick
    // box form its last row.
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *buttons = new QGridLayout(BottomPanel);
    buttons->setContentsMargins(0, 4, 0, 0);
    BtnStart = makeButton(BottomPanel, "BtnStart");
    BtnStop = makeButton(BottomPanel, "BtnStop");
    BtnSplit = makeButton(BottomPanel, "BtnSplit");
    BtnDelete = makeButton(BottomPanel, "BtnDelete");
    BtnClear = makeButton(BottomPanel, "BtnClear");
    BtnBack = makeButton(BottomPanel, "BtnBack");
    cbAuto = new QCheckBox(QStringLiteral("#cbAuto"), BottomPanel);
    cbAuto->setObjectName(QStringLiteral("cbAuto"));
    buttons->addWidget(BtnStart, 0, 0);
    buttons->addWidget(BtnStop, 0, 1);
    buttons->addWidget(BtnSplit, 1, 0);
    buttons->addWidget(BtnDelete, 1, 1);
    buttons->addWidget(BtnClear, 2, 0, 1, 2);
    buttons->addWidget(BtnBack, 3, 0);
    buttons->addWidget(cbAuto, 3, 1);
    column->addWidget(BottomPanel);

    setFixedWidth(DesignedWidth);
    setMinimumHeight(DesignedHeight);
    resize(DesignedWidth, DesignedHeight);

    const struct {
        TVclxButton *Button;
        int Command;
    } commands[] = {{BtnStart, tacStart}, {BtnStop, tacStop},   {BtnSplit, tacSplit},
                    {BtnDelete, tacDelete}, {BtnClear, tacClear}, {BtnBack, tacBack}};
    for (const auto &c : commands) {
        // Copied for each pass, so that every button's handler keeps its own command number.
        const int command = c.Command;
        c.Button->OnClick = [this, command](QObject *) { Command(command); };
    }
    // Every click on a line reports it, also on the line already selected;
    // a change by the keyboard reports the new line. A press changes the
    // selection before its release clicks: that change waits for the click.
    connect(ListBox, &QListWidget::itemClicked, this, [this] { ListBoxClick(); });
    connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            ListBoxClick();
    });

    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klseditortrackassi.txr"));
    // Comes last because it moves the finished window and sets cbAuto, which must exist by then.
    PlaceFromSettings();
}

void TKlsEditorTrackAssistentForm::PlaceFromSettings()
{
    const QString ini = CfgIniFileName();
    TCfgRect r;
    ReadIniFileRect(ini, WindowSection, RectKey, r);
    // The stored edges are inclusive: left 100 and right 399 mean a width of 300.
    const int width = r.Right - r.Left + 1, height = r.Bottom - r.Top + 1;
    // A stored height of 50 or less is ignored and the designed height stays; 200 is raised to
    // 340, and 500 is taken as it is. This must come before the centring below, which uses the
    // resulting height.
    if (height > 50)
        resize(DesignedWidth, std::max(height, int(DesignedHeight)));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The stored width is never applied, as the window's width is fixed. It only tells whether the
    // stored left edge is usable; below 51 the window is centred instead. The top edge is decided
    // in the same way from the height, independently of the left one.
    const int left = width < 51 ? area.left() + (area.width() - this->width()) / 2 : r.Left;
    const int top = height < 51 ? area.top() + (area.height() - this->height()) / 2 : r.Top;
    move(left, top);
    cbAuto->setChecked(ReadIniFileBool(ini, WindowSection, AutoKey, true));
}

void TKlsEditorTrackAssistentForm::Command(int Command, int Index)
{
    if (OnCommand)
        OnCommand(this, Command, Index);
}

void TKlsEditorTrackAssistentForm::SetTrackCount(int Count)
{
    // Removing lines can change the selection, which would otherwise send tacSelect to the owner
    // in the middle of its own update.
    FListGuard = true;
    Count = std::max(0, Count);
    // takeItem hands the item over, so it must be deleted here. The remaining lines keep their
    // texts: going from 3 lines to 1 leaves the former third line until SetTrack rewrites it.
    while (ListBox->count() > Count)
        delete ListBox->takeItem(0);
    while (ListBox->count() < Count)
        ListBox->addItem(QString());
    FListGuard = false;
}

void TKlsEditorTrackAssistentForm::SetTrack(int Index, qint64 StartMs, qint64 StopMs)
{
    // Lines are not created here: SetTrackCount must have made room, or the call does nothing.
    if (Index < 1 || Index > ListBox->count())
        return;
    const QString blanks = QStringLiteral("  ");
    ListBox->item(Index - 1)->setText(ZeroPadInt(FFirstTrackNumber + Index - 1, 2) + blanks
                                      + FormatMsMinSecMs(StartMs) + blanks
                                      + FormatMsMinSecMs(StopMs - StartMs + 1));
}

void TKlsEditorTrackAssistentForm::SelectTrack(int Index)
{
    // The owner already knows of a selection it makes itself, so no command goes back to it.
    FListGuard = true;
    if (Index >= 1 && Index <= ListBox->count())
        ListBox->setCurrentRow(Index - 1);
    else
        ListBox->clearSelection();
    FListGuard = false;
}

void TKlsEditorTrackAssistentForm::SetFirstTrackNumber(int N)
{
    if (N == FFirstTrackNumber)
        return;
    FFirstTrackNumber = N;
    for (int i = 0; i < ListBox->count(); ++i) {
        QListWidgetItem *item = ListBox->item(i);
        const QString text = item->text();
        if (text.isEmpty())
            continue; // a line the owner has not filled yet
        // Only the part before the first blank is replaced, so numbers of more than two digits
        // work too. With N = 10 the third line changes from "03  01:01.000" to "12  01:01.000",
        // with its times untouched.
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        item->setText(ZeroPadInt(N + i, 2) + (blank < 0 ? QString() : text.mid(blank)));
    }
}

void TKlsEditorTrackAssistentForm::HideBackButton()
{
    // Hidden, they take no room: the panel ends above their row.
    BtnBack->hide();
    cbAuto->hide();
    // Must follow the two hide calls, because the size hint leaves out hidden widgets only once
    // they are hidden.
    BottomPanel->setFixedHeight(BottomPanel->sizeHint().height());
}

void TKlsEditorTrackAssistentForm::SetExpressMode()
{
    // The button gets another text but still sends tacBack, so the owner has to know which mode it
    // has set.
    BtnBack->SetCaption(Texts->GetText(QStringLiteral("SplitTracks")));
    setWindowTitle(Texts->GetText(QStringLiteral("TrackExpressAssistent")));
    cbAuto->hide();
}

bool TKlsEditorTrackAssistentForm::IsAutoShow() const
{
    return cbAuto->isChecked();
}

void TKlsEditorTrackAssistentForm::ListBoxClick()
{
    if (FListGuard)
        return;
    const QList<QListWidgetItem *> selected = ListBox->selectedItems();
    // Read from the selection and not from the current row, since clearing the selection in
    // SelectTrack can leave a current row behind.
    Command(tacSelect, selected.isEmpty() ? 0 : ListBox->row(selected.first()) + 1);
}

void TKlsEditorTrackAssistentForm::FormCloseQuery()
{
    const QString ini = CfgIniFileName();
    const QPoint at = pos();
    // Edges are stored inclusively, as PlaceFromSettings expects. pos() and move() both refer to
    // the outer frame, so the window does not drift from one session to the next.
    WriteIniFileRect(ini, WindowSection, RectKey,
                     TCfgRect{at.x(), at.y(), at.x() + width() - 1, at.y() + height() - 1});
    WriteIniFileBool(ini, WindowSection, AutoKey, cbAuto->isChecked());
}

void TKlsEditorTrackAssistentForm::closeEvent(QCloseEvent *Event)
{
    // Saved before the owner decides, so the settings are written even when the close is then
    // refused.
    FormCloseQuery();
    // Without a handler the window is just hidden, and the owner can show it again.
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    switch (action) {
    case caNone:
        // Returning here skips the base handler, so the event stays ignored and the window stays
        // open.
        Event->ignore();
        return;
    case caMinimize:
        Event->ignore();
        showMinimized();
        return;
    case caFree:
        // Deletion waits for the event loop, because this object is still handling its own close
        // event.
        deleteLater();
        break;
    case caHide:
        break;
    }
    QWidget::closeEvent(Event);
}
