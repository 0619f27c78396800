/*
 * Edits disc entries kept as sections of Ini, which must be set before the dialog is shown.
 * showEvent runs FillDiscList, which picks an entry and hands it to ShowEntry; from then on the id
 * text on DiscIDPanel names the section that SaveEntry and BtnDeleteClick work on. User changes
 * set Modified, for the question on closing, and FEdited, for the question on switching entries.
 * FFilling is raised while code changes the list or the grid, so that their signals are not taken
 * for user edits.
 */
#include "trackproc/forms/KlsCDROMDBEditor.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "trackproc/core/KlsCDDBFile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int GridRowHeight = 17;

QString IdText(uint32_t Id)
{
    return CDDBSectionName(Id);
}

} // namespace

TCDROMDBEditorForm::TCDROMDBEditorForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TCDROMDBEditorForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    auto *column = new QVBoxLayout(this);
    auto *fields = new QGridLayout;
    const auto label = [this, fields](const char *Name, const char *Key, int Row, int Column = 0) {
        auto *l = new QLabel(QStringLiteral("#") + QLatin1String(Key), this);
        l->setObjectName(QLatin1String(Name));
        fields->addWidget(l, Row, Column);
        return l;
    };
    label("LabelCDTitle", "CDTitle", 0);
    coBoxCDDB = new QComboBox(this);
    coBoxCDDB->setObjectName(QStringLiteral("coBoxCDDB"));
    coBoxCDDB->setEditable(false);
    fields->addWidget(coBoxCDDB, 0, 1, 1, 3);
    label("LabelEXTD", "EXTD", 1);
    edEXTD = new QLineEdit(this);
    edEXTD->setObjectName(QStringLiteral("edEXTD"));
    edEXTD->setMaxLength(99);
    fields->addWidget(edEXTD, 1, 1, 1, 3);
    label("LabelGenre", "Genre", 2);
    edGenre = new QLineEdit(this);
    edGenre->setObjectName(QStringLiteral("edGenre"));
    fields->addWidget(edGenre, 2, 1);
    label("LabelDiscID", "DiscID", 2, 2)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DiscIDPanel = new QLabel(this);
    DiscIDPanel->setObjectName(QStringLiteral("DiscIDPanel"));
    DiscIDPanel->setFrameShape(QFrame::StyledPanel);
    DiscIDPanel->setFrameShadow(QFrame::Sunken);
    DiscIDPanel->setAlignment(Qt::AlignCenter);
    DiscIDPanel->setMinimumWidth(90);
    fields->addWidget(DiscIDPanel, 2, 3);
    fields->setColumnStretch(1, 1);
    column->addLayout(fields);

    grid = new QTableWidget(0, 2, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    grid->verticalHeader()->setMinimumSectionSize(GridRowHeight);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
    column->addWidget(grid, 1);

    auto *bottom = new QHBoxLayout;
    const auto button = [this, bottom](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QLatin1String(Name));
        // Qt makes buttons in a dialog auto-default; turning that off leaves Enter to BtnOk,
        // whichever button was used last.
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    BtnDelete = button("BtnDelete", QString(QChar(0x2716)));
    BtnDelete->setToolTip(QStringLiteral("#HintBtnDelete"));
    BtnRename = button("BtnRename", QString(QChar(0x270E)));
    BtnRename->setToolTip(QStringLiteral("#HintBtnRename"));
    bottom->addStretch(1);
    BtnOk = button("BtnOk", QStringLiteral("#Ok"));
    BtnOk->setDefault(true);
    BnnCancel = button("BnnCancel", QStringLiteral("#Cancel"));
    column->addLayout(bottom);
    resize(520, 480);

    // Filling the list changes the current index too, for instance when the first item goes into
    // an empty box; FFilling keeps that from loading an entry.
    connect(coBoxCDDB, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            coBoxCDDBChange();
    });
    connect(edEXTD, &QLineEdit::textChanged, this, [this] { EditChanged(edEXTD); });
    connect(edGenre, &QLineEdit::textChanged, this, [this] { EditChanged(edGenre); });
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *Item) { CellChanged(Item); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(BtnRename, &QPushButton::clicked, this, [this] { BtnRenameClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BnnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klscdromdbeditor.txr"));
}

QString TCDROMDBEditorForm::Text(const char *Key) const
{
    return FTexts->GetText(QLatin1String(Key));
}

void TCDROMDBEditorForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, such as when a minimised window is
    // restored; refilling then would drop unsaved edits.
    if (!Event->spontaneous())
        FillDiscList();
}

QString TCDROMDBEditorForm::ShownSection() const
{
    return DiscIDPanel->text();
}

int TCDROMDBEditorForm::TrackCountOf(const QString &Section) const
{
    // Needs a non-null Ini. The count comes from the entry as stored, not from the drive.
    TCDDBEntry entry;
    ReadCDDBEntry(*Ini, Section, entry);
    return entry.TrackCount();
}

void TCDROMDBEditorForm::SetEditsQuietly(const QString &Extd, const QString &Genre)
{
    // Disabled while set, so that loading is no change.
    edEXTD->setEnabled(false);
    edGenre->setEnabled(false);
    edEXTD->setText(Extd);
    edGenre->setText(Genre);
    edEXTD->setEnabled(true);
    edGenre->setEnabled(true);
}

// A linear search that ignores case and steps past equal texts, so a duplicate goes after those
// already there: with "abba" and "Beatles" in the list, "ABBA" lands at index 1. The id is stored
// as uint, the type FillDiscList searches for with findData. Inserting may shift the current item,
// so callers raise FFilling and set the index themselves.
int TCDROMDBEditorForm::AddEntry(const QString &EntryText, uint32_t Id)
{
    int at = 0;
    while (at < coBoxCDDB->count() && coBoxCDDB->itemText(at).compare(EntryText, Qt::CaseInsensitive) <= 0)
        ++at;
    coBoxCDDB->insertItem(at, EntryText, QVariant::fromValue(uint(Id)));
    return at;
}

// Shows the titles stored for the section on DiscIDPanel, so the panel must be set first. A
// TrackCount of 0 still gives one blank row, without number or title. FCellTexts gets one text per
// row in the same order, since CellChanged looks up the old title by row.
void TCDROMDBEditorForm::FillGrid(int TrackCount)
{
    FFilling = true;
    grid->clearContents();
    grid->setColumnWidth(0, 25);
    grid->setColumnWidth(1, std::max(40, grid->viewport()->width() - 25 - 10));
    TCDDBEntry entry;
    if (Ini && !ShownSection().isEmpty())
        ReadCDDBEntry(*Ini, ShownSection(), entry);
    const int rows = std::max(1, TrackCount);
    grid->setRowCount(rows);
    FCellTexts.clear();
    for (int row = 0; row < rows; ++row) {
        QString number, title;
        if (TrackCount > 0) {
            number = QString::number(row + 1);
            // Rows past MaxTracks have no stored title to read, so they get a placeholder too; row
            // 4 without a title shows "Track05". SaveEntry reads the cells back, so a placeholder
            // left in place within MaxTracks is saved as the title.
            title = row < TCDDBEntry::MaxTracks && !entry.TTitle[row].isEmpty()
                        ? entry.TTitle[row]
                        : QStringLiteral("Track%1").arg(row + 1, 2, 10, QLatin1Char('0'));
        }
        auto *numberItem = new QTableWidgetItem(number);
        numberItem->setFlags(numberItem->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, 0, numberItem);
        grid->setItem(row, 1, new QTableWidgetItem(title));
        grid->setRowHeight(row, GridRowHeight);
        FCellTexts << title;
    }
    FFilling = false;
}

void TCDROMDBEditorForm::ShowEntry(uint32_t Id, int TrackCount)
{
    // The panel text comes first because FillGrid reads its section from there. TrackCount is
    // passed in since a disc not yet in the file has no stored count.
    DiscIDPanel->setText(IdText(Id));
    TCDDBEntry entry;
    ReadCDDBEntry(*Ini, IdText(Id), entry);
    SetEditsQuietly(entry.Extd, entry.Genre);
    FillGrid(TrackCount);
    grid->setEnabled(true);
    BtnDelete->setEnabled(true);
}

// Rebuilds the list and drops the state of the entry shown before, unsaved edits included. Three
// outcomes follow: the current disc is in the file and gets selected, it is unknown and gets a new
// entry, or there is no file or no disc (id 0) and the form is emptied.
void TCDROMDBEditorForm::FillDiscList()
{
    FFilling = true;
    coBoxCDDB->clear();
    SetEditsQuietly(QString(), QString());
    DiscIDPanel->clear();
    FNewEntryId = 0;
    FNewEntryTrackCount = 0;
    NewEntryPending = false;
    FSelectedIndex = -1;
    FSelectedText.clear();
    FEdited = false;
    if (Ini)
        for (const TCDDBListEntry &e : ListCDDBEntries(*Ini, DeletedSections))
            AddEntry(e.Text, e.Id);
    const int found = coBoxCDDB->findData(QVariant::fromValue(uint(CurrentDiscId)));
    if (Ini && found >= 0 && CurrentDiscId != 0) {
        coBoxCDDB->setCurrentIndex(found);
        FSelectedIndex = found;
        FSelectedText = coBoxCDDB->itemText(found);
        FFilling = false;
        ShowEntry(CurrentDiscId, TrackCountOf(IdText(CurrentDiscId)));
        Modified = false;
    } else if (Ini && CurrentDiscId != 0) {
        // The new entry exists in the list but not in the file until SaveEntry writes it; its rows
        // are made from the track count given by the opener.
        const int at = AddEntry(Text("NewCDROM") + QLatin1Char(' ') + IdText(CurrentDiscId), CurrentDiscId);
        coBoxCDDB->setCurrentIndex(at);
        FSelectedIndex = at;
        FSelectedText = coBoxCDDB->itemText(at);
        FFilling = false;
        ShowEntry(CurrentDiscId, CurrentTrackCount);
        Modified = false;
        // Kept while other entries are shown, so that coBoxCDDBChange can recognise this one when
        // the user returns to it.
        FNewEntryId = CurrentDiscId;
        FNewEntryTrackCount = CurrentTrackCount;
        NewEntryPending = true;
    } else {
        coBoxCDDB->setCurrentIndex(-1);
        FFilling = false;
        FillGrid(0);
        grid->setEnabled(false);
        BtnDelete->setEnabled(false);
    }
    FFilling = false;
}

QString TCDROMDBEditorForm::EntryName() const
{
    if (FSelectedIndex < 0)
        return Text("NewCDROM") + QLatin1Char(' ') + ShownSection();
    return FSelectedText;
}

void TCDROMDBEditorForm::coBoxCDDBChange()
{
    const int index = coBoxCDDB->currentIndex();
    // Choosing the same entry again must not reload it, which would drop edits not yet saved.
    if (index < 0 || index == FSelectedIndex)
        return;
    // Edits of the entry shown so far are not dropped unasked.
    if (FEdited && !ShownSection().isEmpty()) {
        const kls::MsgResult answer =
            kls::messageBox(Text("QuerySaveChanges") + QStringLiteral("\n\n") + EntryName(), windowTitle(),
                            kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, this);
        if (answer == kls::MsgResult::Cancel || answer == kls::MsgResult::None) {
            // Puts the list back on the entry still shown.
            FFilling = true;
            coBoxCDDB->setCurrentIndex(FSelectedIndex);
            FFilling = false;
            return;
        }
        // Has to come before FSelectedText changes, because SaveEntry takes the disc title from it
        // and the section from the panel.
        if (answer == kls::MsgResult::Yes)
            SaveEntry();
    }
    FSelectedIndex = index;
    FSelectedText = coBoxCDDB->itemText(index);
    const uint32_t id = coBoxCDDB->itemData(index).toUInt();
    // True while the new entry has not been saved: its section is missing from the file, so the
    // remembered track count is used. Modified is then set and closing offers to save it, but
    // FEdited stays false and leaving it for another entry asks nothing.
    const bool pending = FNewEntryId != 0 && id == FNewEntryId && !Ini->SectionExists(IdText(id));
    ShowEntry(id, pending ? FNewEntryTrackCount : TrackCountOf(IdText(id)));
    Modified = pending;
    NewEntryPending = pending;
    FEdited = false;
}

void TCDROMDBEditorForm::EditChanged(QLineEdit *Edit)
{
    if (!FFilling && Edit->isEnabled())
        Modified = FEdited = true;
}

void TCDROMDBEditorForm::CellChanged(QTableWidgetItem *Item)
{
    if (FFilling || !Item || Item->column() != 1 || Item->row() >= FCellTexts.size())
        return;
    QString &before = FCellTexts[Item->row()];
    // Compared without outer spaces: "Intro" changed to "Intro " is no edit. The remembered text
    // is updated either way, so the next change is measured against this one.
    if (Item->text().trimmed() != before.trimmed())
        Modified = FEdited = true;
    before = Item->text();
}

// Writes what the controls hold now to the section on the panel, and does nothing without a file
// or a selected entry. The disc title is taken from FSelectedText, which BtnRenameClick updates.
// Titles past MaxTracks are not stored.
void TCDROMDBEditorForm::SaveEntry()
{
    const QString section = ShownSection();
    if (!Ini || section.isEmpty() || FSelectedIndex < 0)
        return;
    TCDDBEntry entry;
    entry.DTitle = FSelectedText.trimmed();
    for (int row = 0; row < std::min(grid->rowCount(), TCDDBEntry::MaxTracks); ++row)
        if (QTableWidgetItem *item = grid->item(row, 1))
            entry.TTitle[row] = item->text().trimmed();
    entry.Extd = edEXTD->text();
    entry.Genre = edGenre->text();
    WriteCDDBEntry(*Ini, section, entry);
    Modified = FEdited = false;
    if (FNewEntryId != 0 && section == IdText(FNewEntryId))
        NewEntryPending = false;
}

// Removes the sections collected by BtnDeleteClick and then empties the list, so a second call
// erases nothing.
void TCDROMDBEditorForm::EraseDeleted()
{
    if (Ini)
        for (const QString &section : DeletedSections)
            Ini->EraseSection(section);
    DeletedSections.clear();
}

void TCDROMDBEditorForm::BtnDeleteClick()
{
    const QString section = ShownSection();
    // A new entry not yet saved has no section, so there is nothing to delete.
    if (!Ini || section.isEmpty() || !Ini->SectionExists(section))
        return;
    TCDDBEntry entry;
    ReadCDDBEntry(*Ini, section, entry);
    const QString title = entry.DTitle.trimmed().isEmpty() ? QStringLiteral("CDROM ") + section : entry.DTitle;
    const kls::MsgResult answer =
        kls::messageBox(section + QLatin1Char('\n') + title + QStringLiteral("\n\n") + Text("QueryDelete"),
                        windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 1, this);
    if (answer != kls::MsgResult::Yes)
        return;
    // The section stays in the file for now. It has to be in DeletedSections before FillDiscList
    // runs, which passes that list to ListCDDBEntries. Clearing CurrentDiscId keeps the deleted
    // disc from coming straight back as a new entry.
    DeletedSections << section;
    CurrentDiscId = 0;
    CurrentTrackCount = 0;
    FillDiscList();
    Modified = true;
}

void TCDROMDBEditorForm::BtnRenameClick()
{
    if (FSelectedIndex < 0)
        return;
    const std::optional<QString> answer =
        kls::dialogs().inputText(Text("CDTitle"), Text("CDTitle"), FSelectedText.trimmed(), this);
    if (!answer)
        return;
    const QString text = answer->trimmed();
    // An empty or unchanged name ends here without marking anything as modified.
    if (text.isEmpty() || text == FSelectedText)
        return;
    const uint32_t id = coBoxCDDB->itemData(FSelectedIndex).toUInt();
    // The item is taken out and inserted again because the new name can belong elsewhere in the
    // sorted order: "Alpha" renamed to "Zeta" moves towards the end. The id is read beforehand, as
    // it goes with the item. The file keeps the old title until SaveEntry.
    FFilling = true;
    coBoxCDDB->removeItem(FSelectedIndex);
    FSelectedIndex = AddEntry(text, id);
    FSelectedText = text;
    coBoxCDDB->setCurrentIndex(FSelectedIndex);
    FFilling = false;
    Modified = FEdited = true;
}

void TCDROMDBEditorForm::BtnOkClick()
{
    // Ok on a new entry counts as a change even if nothing was typed, so CloseQuery offers to save
    // it.
    if (NewEntryPending && FSelectedIndex >= 0 && coBoxCDDB->itemData(FSelectedIndex).toUInt() == FNewEntryId)
        Modified = true;
    accept();
}

// Asks about the shown entry first, then about the collected deletions. Cancel or None keeps the
// window open at either step; an entry saved in the first step stays saved.
bool TCDROMDBEditorForm::CloseQuery()
{
    if (Modified && !ShownSection().isEmpty()) {
        const kls::MsgResult answer =
            kls::messageBox(Text("QuerySaveChanges") + QStringLiteral("\n\n") + EntryName(), windowTitle(),
                            kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, this);
        if (answer == kls::MsgResult::Cancel || answer == kls::MsgResult::None)
            return false;
        if (answer == kls::MsgResult::Yes)
            SaveEntry();
        // Settled by Yes and No alike, so a Cancel on the deletions below does not bring this
        // question up again at the next attempt.
        Modified = false;
    }
    if (!DeletedSections.isEmpty()) {
        const kls::MsgResult answer = kls::messageBox(Text("QueryDeleteCDROMS"), windowTitle(),
                                                      kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, this);
        if (answer == kls::MsgResult::Cancel || answer == kls::MsgResult::None)
            return false;
        if (answer == kls::MsgResult::Yes)
            EraseDeleted();
        DeletedSections.clear();
    }
    return true;
}

void TCDROMDBEditorForm::done(int Result)
{
    // Returning without calling the base keeps the dialog open. accept, reject and the window's
    // close button come through here, so the questions cannot be passed by.
    if (!CloseQuery())
        return;
    QDialog::done(Result);
}
