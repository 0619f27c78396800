/*
 * Lets the user edit a working copy of a station list. SetStations stores the list twice, as
 * FGiven for comparison and as FStations for editing; the slots change FStations and the list box
 * in step, so that row i is always station i. FShowing is set while the code itself changes the
 * widgets, which keeps their signals from being taken for user actions. A URL test runs through
 * FProbe and reports into lblStatus, and DropTest ends it as soon as its address no longer
 * applies. OK only works out whether anything changed; the caller fetches the result with
 * GetStations.
 */
#include "streamer/forms/KlarisonicStreamerEdit.h"

#include "streamer/core/KlarisonicStreamerCheckType.h"

#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The # before the hint key is the mark the form's captions carry too; SetStations passes the
// whole form to LocalizeComponent. Buttons in a dialog are auto-default unless told otherwise, and
// Enter in a field could then press one of these instead of OK.
QPushButton *MakeButton(QWidget *Owner, const char *Name, const QString &Caption, const char *HintKey)
{
    auto *b = new QPushButton(Caption, Owner);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(QLatin1Char('#') + QLatin1String(HintKey));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TEditForm::TEditForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditForm"));
    setWindowTitle(QStringLiteral("#EditForm"));
    Label1 = new QLabel(QStringLiteral("#StreamConnections"), this);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setMinimumSize(360, 160);
    Label2 = new QLabel(QStringLiteral("#Name"), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    Label3 = new QLabel(QStringLiteral("#URL"), this);
    edURL = new QLineEdit(this);
    edURL->setObjectName(QStringLiteral("edURL"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Plain text keeps status messages from being read as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);
    cbInitCmd = new QCheckBox(QStringLiteral("#OptionalInitCommand"), this);
    cbInitCmd->setObjectName(QStringLiteral("cbInitCmd"));
    cbInitCmd->setToolTip(QStringLiteral("#HintOptionalInitCommand"));
    InitCmdPanel = new QWidget(this);
    InitCmdPanel->setObjectName(QStringLiteral("InitCmdPanel"));
    edInitCmd = new QLineEdit(InitCmdPanel);
    edInitCmd->setObjectName(QStringLiteral("edInitCmd"));
    BtnInitCmd = MakeButton(InitCmdPanel, "BtnInitCmd", QStringLiteral("\u2026"), "HintBtnInitCmd");
    auto *panel = new QHBoxLayout(InitCmdPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(edInitCmd);
    panel->addWidget(BtnInitCmd);
    // Hidden until ShowStation finds a command in the station or the user ticks the box.
    InitCmdPanel->hide();

    BtnNew = MakeButton(this, "BtnNew", QStringLiteral("+"), "HintBtnNew");
    BtnRemove = MakeButton(this, "BtnRemove", QStringLiteral("\u2212"), "HintBtnRemove");
    BtnClear = MakeButton(this, "BtnClear", QStringLiteral("\u2205"), "HintBtnClear");
    BtnUp = MakeButton(this, "BtnUp", QStringLiteral("\u25b2"), "HintBtnUp");
    BtnDown = MakeButton(this, "BtnDown", QStringLiteral("\u25bc"), "HintBtnDown");
    BtnTest = MakeButton(this, "BtnTest", QStringLiteral("#BtnTest"), "HintBtnTest");
    BtnOk = new QPushButton(QStringLiteral("#Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("#Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {BtnNew, BtnRemove, BtnClear, BtnUp, BtnDown})
        side->addWidget(b);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(ListBox, 1);
    top->addLayout(side);
    auto *fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(edName, 0, 1, 1, 2);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(edURL, 1, 1);
    fields->addWidget(BtnTest, 1, 2);
    fields->addWidget(lblStatus, 2, 1, 1, 2);
    fields->addWidget(cbInitCmd, 3, 0, 1, 3);
    fields->addWidget(InitCmdPanel, 4, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(Label1);
    all->addLayout(top, 1);
    all->addLayout(fields);
    all->addLayout(buttons);

    // The result appears half a second after the probe reports, which leaves the last progress
    // text readable; DropTest can still stop it in that time.
    FTestTimer = new QTimer(this);
    FTestTimer->setSingleShot(true);
    FTestTimer->setInterval(500);
    connect(FTestTimer, &QTimer::timeout, this, [this] { ShowTestResult(); });
    // This signal comes for selection changes made by code as well as by the user, hence the
    // FShowing test in ListBoxClick.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this](int) { ListBoxClick(); });
    // textEdited comes only for typing, not for setText, so filling the fields in ShowStation
    // writes nothing back into the stations.
    connect(edName, &QLineEdit::textEdited, this, [this] { edNameChange(); });
    connect(edURL, &QLineEdit::textEdited, this, [this] { edURLChange(); });
    connect(edInitCmd, &QLineEdit::textEdited, this, [this] { edInitCmdChange(); });
    connect(cbInitCmd, &QCheckBox::clicked, this, [this] { cbInitCmdClick(); });
    connect(BtnInitCmd, &QPushButton::clicked, this, [this] { BtnInitCmdClick(); });
    connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
    connect(BtnClear, &QPushButton::clicked, this, [this] { BtnClearClick(); });
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpClick(); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnDownClick(); });
    connect(BtnTest, &QPushButton::clicked, this, [this] { BtnTestClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TEditForm::~TEditForm() = default;

// Before SetStations has supplied the resources, the key itself is returned.
QString TEditForm::Text(const char *Key) const
{
    return FTxr ? FTxr->GetText(QLatin1String(Key)) : QLatin1String(Key);
}

void TEditForm::SetStatus(const QString &Text, const char *Colour)
{
    lblStatus->setText(Text);
    lblStatus->setStyleSheet(QStringLiteral("color:%1").arg(QLatin1String(Colour)));
}

void TEditForm::SetStations(const TTxtRscAbstract *TextResources, const TStationList &Stations, int Index)
{
    // Only the pointer is kept, so the resources must outlive the editor's use of them.
    FTxr = TextResources;
    FGiven = Stations;
    FStations = Stations;
    FChanged = false;
    LocalizeComponent(FTxr, this, true);
    SetStatus(QString(), "green");
    // Filling the list can move the current row; FShowing holds back ListBoxClick until all rows
    // are there.
    FShowing = true;
    ListBox->clear();
    for (const TStreamConnectionInfo &s : FStations)
        ListBox->addItem(s.Name);
    FShowing = false;
    // An index outside the list selects nothing: 5 with three stations becomes -1, and the call
    // below then shows empty fields. That call is made directly because setCurrentRow sends no
    // signal when the row stays the same.
    ListBox->setCurrentRow(Index >= 0 && Index < FStations.size() ? Index : -1);
    if (Index >= 0)
        ListBoxClick();
}

// Hands out the working copy whether or not the dialog was accepted, so the caller must look at
// the result of exec first.
int TEditForm::GetStations(TStationList &Stations) const
{
    Stations = FStations;
    return ListBox->currentRow();
}

// Fills the fields from one station, or empties them for an index outside the list, such as -1. A
// running test is dropped first, as it belongs to the address shown before.
void TEditForm::ShowStation(int Index)
{
    DropTest();
    FShowing = true;
    const TStreamConnectionInfo s = Index >= 0 && Index < FStations.size() ? FStations[Index] : TStreamConnectionInfo{};
    edName->setText(s.Name);
    edURL->setText(s.URL);
    edInitCmd->setText(s.CMD);
    // The box is ticked exactly when the station has a command. setChecked does not send clicked,
    // so the panel has to be shown or hidden here as well.
    cbInitCmd->setChecked(!s.CMD.isEmpty());
    InitCmdPanel->setVisible(cbInitCmd->isChecked());
    FShowing = false;
}

void TEditForm::ListBoxClick()
{
    if (FShowing)
        return;
    ShowStation(ListBox->currentRow());
}

// Called wherever the shown address may change and before each new test; without a test it only
// empties the status.
void TEditForm::DropTest()
{
    // A result tells about the address it was made for, no other.
    FTestTimer->stop();
    if (FProbe) {
        // The callback goes before Cancel, so that a report made while cancelling cannot start the
        // timer again. deleteLater keeps the object alive until control is back in the event loop,
        // in case this runs from within one of its own callbacks.
        FProbe->OnChecked = nullptr;
        FProbe->Cancel();
        FProbe->deleteLater();
        FProbe = nullptr;
    }
    SetStatus(QString(), "green");
}

void TEditForm::edNameChange()
{
    const int i = ListBox->currentRow();
    if (i < 0 || FShowing)
        return;
    // The station and the list row get the trimmed name while the field keeps what was typed;
    // writing the trimmed text back would swallow a blank between two words as it is typed.
    FStations[i].Name = edName->text().trimmed();
    ListBox->item(i)->setText(FStations[i].Name);
}

void TEditForm::edURLChange()
{
    // The test ends even when no station is selected, since a test takes its address from the
    // field and not from the list.
    DropTest();
    const int i = ListBox->currentRow();
    if (i >= 0 && !FShowing)
        FStations[i].URL = edURL->text().trimmed();
}

void TEditForm::edInitCmdChange()
{
    const int i = ListBox->currentRow();
    if (i >= 0 && !FShowing)
        FStations[i].CMD = edInitCmd->text().trimmed();
}

void TEditForm::cbInitCmdClick()
{
    // Unchecking only hides the field; the command stays with the station.
    InitCmdPanel->setVisible(cbInitCmd->isChecked());
}

// Asks for a program or batch file and puts it into the command field. The dialog opens in the
// folder and with the filter of the last choice; cancelling leaves everything as it was.
void TEditForm::BtnInitCmdClick()
{
    static const char *const Patterns[] = {"*.exe;*.bat;*.cmd", "*.exe", "*.bat;*.cmd"};
    static const char *const Keys[] = {"DlgInitCmdAll", "DlgInitCmdExe", "DlgInitCmdBat"};
    QStringList filters;
    // Builds one entry per pattern, with blanks between the masks: "*.exe;*.bat;*.cmd" becomes
    // "(*.exe *.bat *.cmd)" after its text.
    for (int i = 0; i < 3; ++i)
        filters << Text(Keys[i]) + QStringLiteral(" (") + QString::fromLatin1(Patterns[i]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    // Filter numbers start at 1, array positions at 0. The clamp keeps Patterns[index - 1] within
    // its three entries whatever number the dialog returned last time.
    const int index = std::clamp(FInitCmdFilterIndex, 1, 3);
    kls::FileDialogRequest request;
    request.Caption = Text("CapInitCommand");
    if (!FInitCmdFileName.isEmpty())
        request.Folder = QFileInfo(FInitCmdFileName).absolutePath();
    request.FileName = QLatin1String(Patterns[index - 1]);
    request.Filter = filters.join(QStringLiteral(";;"));
    request.FilterIndex = index;
    request.Owner = this;
    const kls::FileDialogAnswer answer = kls::dialogs().fileDialog(kls::FileDialogKind::Open, request);
    if (answer.Files.isEmpty())
        return;
    FInitCmdFileName = answer.Files.first();
    FInitCmdFilterIndex = answer.FilterIndex;
    // The command is split into program and arguments at blanks: a path
    // with blanks stays one program in quotes.
    QString command = FInitCmdFileName;
    if (command.contains(QLatin1Char(' ')) || command.contains(QLatin1Char('\t')))
        command = QLatin1Char('"') + command + QLatin1Char('"');
    edInitCmd->setText(command);
    // setText does not send textEdited, so the station is updated by a direct call.
    edInitCmdChange();
}

// Adds a station under a free name before the selected one, or at the end without a selection.
// Numbering starts at the count plus one: with "Stream 1" and "Stream 3" it tries 3, finds it
// taken and uses "Stream 4".
void TEditForm::BtnNewClick()
{
    int n = int(FStations.size()) + 1;
    auto taken = [this](const QString &Name) {
        for (const TStreamConnectionInfo &s : FStations)
            if (s.Name == Name)
                return true;
        return false;
    };
    while (taken(QStringLiteral("Stream ") + QString::number(n)))
        ++n;
    const TStreamConnectionInfo s{QStringLiteral("Stream ") + QString::number(n), QLatin1String(DefaultStationUrl), {}};
    int at = ListBox->currentRow();
    if (at < 0)
        at = int(FStations.size());
    // FStations grows before the list box does, so that a row number taken from the box is valid
    // in FStations.
    FStations.insert(at, s);
    FShowing = true;
    ListBox->insertItem(at, s.Name);
    FShowing = false;
    ListBox->setCurrentRow(at);
    // Called directly because the selection signal may not come when the row number is the same as
    // before.
    ShowStation(at);
}

// Removes the selected station and selects a neighbour. Of three stations, removing row 2 selects
// row 1, removing row 0 selects the new row 0, and removing the last one left gives -1, which
// empties the fields.
void TEditForm::BtnRemoveClick()
{
    const int i = ListBox->currentRow();
    if (i < 0)
        return;
    FStations.removeAt(i);
    FShowing = true;
    // takeItem hands the item over to the caller, which has to delete it. FShowing is set since
    // the current row moves on its own here.
    delete ListBox->takeItem(i);
    FShowing = false;
    // The next station takes the removed one's place, else the one before it.
    const int next = std::min(i, int(FStations.size()) - 1);
    ListBox->setCurrentRow(next);
    ShowStation(next);
}

void TEditForm::BtnClearClick()
{
    FStations.clear();
    FShowing = true;
    ListBox->clear();
    FShowing = false;
    ShowStation(-1);
}

// Exchanges the selected station with its neighbour and moves the selection along. At either end j
// falls outside the list and nothing happens. The test for i is needed as well: with no selection,
// i is -1 and an offset of 1 would give a valid j of 0.
void TEditForm::SwapWith(int Offset)
{
    const int i = ListBox->currentRow();
    const int j = i + Offset;
    if (i < 0 || j < 0 || j >= FStations.size())
        return;
    FStations.swapItemsAt(i, j);
    ListBox->item(i)->setText(FStations[i].Name);
    ListBox->item(j)->setText(FStations[j].Name);
    // The same station stays selected, so the fields need no refill, and a test result for its
    // address remains.
    FShowing = true;
    ListBox->setCurrentRow(j);
    FShowing = false;
}

void TEditForm::BtnUpClick()
{
    SwapWith(-1);
}

void TEditForm::BtnDownClick()
{
    SwapWith(1);
}

// Tests the address in the field, which need not belong to a station. The callbacks are set before
// Check starts, so that no early step is missed; the final one only starts the timer that leads to
// ShowTestResult.
void TEditForm::BtnTestClick()
{
    DropTest();
    SetStatus(QString(), "blue");
    FProbe = new THttpStreamCheckType(this);
    FProbe->OnLocating = [this](THttpStreamCheckType *) { SetStatus(Text("StreamTypeQueryLocating"), "blue"); };
    FProbe->OnConnecting = [this](THttpStreamCheckType *) { SetStatus(Text("StreamTypeQueryConnecting"), "blue"); };
    FProbe->OnConnected = [this](THttpStreamCheckType *) { SetStatus(Text("StreamTypeQueryConnected"), "blue"); };
    FProbe->OnChecked = [this](THttpStreamCheckType *) { FTestTimer->start(); };
    FProbe->Check(edURL->text().trimmed());
}

// Turns the probe's stream type into a message, green for a recognised type and red for an unknown
// or invalid one. The probe is kept afterwards, until the next DropTest.
void TEditForm::ShowTestResult()
{
    if (!FProbe || FProbe->StreamURLs.isEmpty())
        return;
    const QString error = Text("ERROR") + QStringLiteral(": ");
    switch (FProbe->StreamType) {
    case stUnknown:
        SetStatus(error + Text("StreamTypeUnknown"), "red");
        break;
    case stASX:
        SetStatus(Text("StreamTypeASXFound"), "green");
        break;
    case stShoutCast:
        SetStatus(Text("StreamTypeShoutCastFound"), "green");
        break;
    case stIceCast:
        SetStatus(Text("StreamTypeIceCastFound"), "green");
        break;
    case stM3U:
        SetStatus(Text("StreamTypeM3UFound"), "green");
        break;
    case stInvalid:
        SetStatus(error + Text("ConnectionFailed"), "red");
        break;
    }
}

// Compares position by position, so a changed order counts as a change, while moving a station
// down and up again does not. The count is compared first, which keeps the index within both
// lists.
void TEditForm::BtnOkClick()
{
    FChanged = FStations.size() != FGiven.size();
    for (int i = 0; !FChanged && i < FStations.size(); ++i)
        FChanged = !FStations[i].Equals(FGiven[i]);
    accept();
}
