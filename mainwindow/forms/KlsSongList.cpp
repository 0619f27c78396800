/*
 * Edits named lists of song files and reports the current song to the main window through
 * callbacks. OpenSongList must run first: it fills the browser and the list names and starts a
 * polling timer. Button and drop handlers change the widgets and write the songs or the chosen
 * list name back through TSongListFile at once. Selection changes, Enter, Escape and double clicks
 * are not reported directly; they leave state or flags that the next timer tick turns into
 * callbacks. Entry 0 of the list names stands for no list, and many methods depend on that.
 */
#include "mainwindow/forms/KlsSongList.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "mainwindow/core/SongListFile.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The five filter buttons share one group, while the edit button has a group of its own so that it
// toggles without touching them.
constexpr int FilterGroup = 1;
constexpr int EditGroup = 2;

// A list that takes drops only from its partner list, and only while the
// partner has a selected item; the drop runs Dropped instead of moving items.
class TDropList : public QListWidget {
public:
    explicit TDropList(QWidget *Parent) : QListWidget(Parent)
    {
        // Copy as the default action matters: after a drag that ends as a move, Qt removes the
        // dragged rows from the source list itself.
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
    }
    QListWidget *Partner = nullptr;
    std::function<void()> Dropped;

protected:
    // The source is null for drags that come from another program, so those are refused, as is a
    // drag within the list itself.
    bool fromPartner(QDropEvent *Event) const
    {
        return Partner && Event->source() == Partner && !Partner->selectedItems().isEmpty();
    }
    void dragEnterEvent(QDragEnterEvent *Event) override
    {
        if (fromPartner(Event))
            Event->acceptProposedAction();
        else
            Event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *Event) override
    {
        if (fromPartner(Event))
            Event->acceptProposedAction();
        else
            Event->ignore();
    }
    // Does not call the base handler, so Qt inserts no items of its own; Dropped works from the
    // partner's selection and not from the dragged data.
    void dropEvent(QDropEvent *Event) override
    {
        if (!fromPartner(Event)) {
            Event->ignore();
            return;
        }
        // Overrides a proposed move. Otherwise files dragged to the songs would vanish from the
        // file list once the drag ends.
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
        if (Dropped)
            Dropped();
    }
};

// SP_CustomBase serves as the mark for "no glyph": the button then shows Caption in 44 x 22
// pixels. With any other value it shows the icon in 26 x 24 and Caption is ignored.
TVclxButton *newButton(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint,
                       QStyle::StandardPixmap Glyph = QStyle::SP_CustomBase)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    if (Glyph != QStyle::SP_CustomBase)
        b->SetGlyph(Parent->style()->standardIcon(Glyph).pixmap(16, 16).toImage());
    else
        b->SetCaption(Caption);
    b->SetHint(Hint);
    b->setFixedSize(Glyph != QStyle::SP_CustomBase ? QSize(26, 24) : QSize(44, 22));
    return b;
}

} // namespace

// Builds the widgets and their wiring but loads no list and no folder; OpenSongList does that. The
// polling timer is created here yet stays stopped until then.
TSongListForm::TSongListForm(QMdiArea *Area, const QString &ListFileName)
    : QWidget(nullptr)
    , FFile(std::make_unique<TSongListFile>(ListFileName))
{
    setObjectName(QStringLiteral("SongListForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    resize(720, 420);

    // Selection area: list commands, file filters and the browser.
    SelectionPanel = new QWidget;
    SelectionPanel->setObjectName(QStringLiteral("SelectionPanel"));
    auto *selection = new QVBoxLayout(SelectionPanel);
    selection->setContentsMargins(4, 4, 4, 4);
    auto *commands = new QHBoxLayout;
    BtnNew = newButton(SelectionPanel, "BtnNew", QString(), QStringLiteral("#HintBtnNew"), QStyle::SP_FileDialogNewFolder);
    BtnDelete = newButton(SelectionPanel, "BtnDelete", QString(), QStringLiteral("#HintBtnDelete"), QStyle::SP_TrashIcon);
    BtnMoveUp = newButton(SelectionPanel, "BtnMoveUp", QString(), QStringLiteral("#HintBtnUp"), QStyle::SP_ArrowUp);
    BtnMoveDown = newButton(SelectionPanel, "BtnMoveDown", QString(), QStringLiteral("#HintBtnDown"), QStyle::SP_ArrowDown);
    BtnRemoveList = newButton(SelectionPanel, "BtnRemoveList", QString(), QStringLiteral("#HintBtnRemove"),
                              QStyle::SP_ArrowLeft);
    BtnAddList = newButton(SelectionPanel, "BtnAddList", QString(), QStringLiteral("#HintBtnAdd"), QStyle::SP_ArrowRight);
    for (TVclxButton *b : {BtnNew, BtnDelete, BtnMoveUp, BtnMoveDown, BtnRemoveList, BtnAddList})
        commands->addWidget(b);
    commands->addStretch();
    selection->addLayout(commands);

    auto *filters = new QHBoxLayout;
    BtnSelectAll = newButton(SelectionPanel, "BtnSelectAll", QStringLiteral("#&all"), QStringLiteral("#HintBtnSelectAll"));
    BtnSelectWAV = newButton(SelectionPanel, "BtnSelectWAV", QStringLiteral("&wav"), QStringLiteral("#HintBtnSelectWav"));
    BtnSelectKLS = newButton(SelectionPanel, "BtnSelectKLS", QStringLiteral("k&ls"), QStringLiteral("#HintBtnSelectKls"));
    BtnSelectMP3 = newButton(SelectionPanel, "BtnSelectMP3", QStringLiteral("&mp3"), QStringLiteral("#HintBtnSelectMp3"));
    BtnSelectUser = newButton(SelectionPanel, "BtnSelectUser", QStringLiteral("&user"),
                              QStringLiteral("#HintBtnSelectUser"));
    for (TVclxButton *b : {BtnSelectAll, BtnSelectWAV, BtnSelectKLS, BtnSelectMP3, BtnSelectUser}) {
        b->SetGroupIndex(FilterGroup);
        // The button pointer is captured by value, so each handler passes its own button on after
        // the loop has ended.
        b->OnClick = [this, b](QObject *) { BtnSelectClick(b); };
        filters->addWidget(b);
    }
    UserFileMask = new QLineEdit(QStringLiteral("*.*"), SelectionPanel);
    UserFileMask->setObjectName(QStringLiteral("UserFileMask"));
    UserFileMask->setToolTip(QStringLiteral("#HintUserFileMask"));
    filters->addWidget(UserFileMask, 1);
    selection->addLayout(filters);

    DriveComboBox = new QComboBox(SelectionPanel);
    DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
    // The root directory is entered first and unconditionally, so the box has an entry even if no
    // volume reports ready; the contains check keeps it from appearing twice.
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    DriveComboBox->addItems(roots);
    selection->addWidget(DriveComboBox);
    DirectoryListBox = new QListWidget(SelectionPanel);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    selection->addWidget(DirectoryListBox, 1);
    auto *fileList = new TDropList(SelectionPanel);
    FileListBox = fileList;
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    selection->addWidget(FileListBox, 2);

    // List area: the list names and the songs.
    auto *listPanel = new QWidget;
    listPanel->setObjectName(QStringLiteral("ListPanel"));
    auto *list = new QVBoxLayout(listPanel);
    list->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    LblSongList = new QLabel(QStringLiteral("#SongList"), listPanel);
    LblSongList->setObjectName(QStringLiteral("LblSongList"));
    BtnEdit = newButton(listPanel, "BtnEdit", QString(), QStringLiteral("#HintBtnEdit"),
                        QStyle::SP_FileDialogDetailedView);
    BtnEdit->SetGroupIndex(EditGroup);
    // Lets the button come up again although it is alone in its group, so a second click can leave
    // edit mode.
    BtnEdit->SetAllowAllUp(true);
    SongListNames = new QComboBox(listPanel);
    SongListNames->setObjectName(QStringLiteral("SongListNames"));
    SongListNames->setToolTip(QStringLiteral("#HintSelectList"));
    top->addWidget(LblSongList);
    top->addWidget(BtnEdit);
    top->addWidget(SongListNames, 1);
    list->addLayout(top);
    auto *songList = new TDropList(listPanel);
    SongList = songList;
    SongList->setObjectName(QStringLiteral("SongList"));
    SongList->setToolTip(QStringLiteral("#HintSelectSongForPlaying"));
    list->addWidget(SongList, 1);
    // With no list the songs are hidden: the row stays at the top.
    list->addStretch(0);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(SelectionPanel);
    Splitter->addWidget(listPanel);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({300, 420});
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(Splitter);

    // The partners are set crosswise once both lists exist. Files dropped on the songs act as the
    // add button, songs dropped on the files act as the remove button.
    songList->Partner = FileListBox;
    songList->Dropped = [this] { BtnAddListClick(); };
    fileList->Partner = SongList;
    fileList->Dropped = [this] { BtnRemoveListClick(); };

    CheckSongIndexChangeTimer = new QTimer(this);
    CheckSongIndexChangeTimer->setObjectName(QStringLiteral("CheckSongIndexChangeTimer"));
    CheckSongIndexChangeTimer->setInterval(200);
    connect(CheckSongIndexChangeTimer, &QTimer::timeout, this, &TSongListForm::CheckSongIndexChangeTimerTimer);

    BtnEdit->OnClick = [this](QObject *) { BtnEditClick(); };
    BtnNew->OnClick = [this](QObject *) { BtnNewClick(); };
    BtnDelete->OnClick = [this](QObject *) { BtnDeleteClick(); };
    BtnAddList->OnClick = [this](QObject *) { BtnAddListClick(); };
    BtnRemoveList->OnClick = [this](QObject *) { BtnRemoveListClick(); };
    BtnMoveUp->OnClick = [this](QObject *) { BtnMoveUpClick(); };
    BtnMoveDown->OnClick = [this](QObject *) { BtnMoveDownClick(); };
    // Only the user's choice counts as a change of the list.
    connect(SongListNames, &QComboBox::activated, this, [this](int) { SongListNamesChange(); });
    connect(UserFileMask, &QLineEdit::textChanged, this, [this](const QString &) { UserFileMaskChange(); });
    connect(DriveComboBox, &QComboBox::activated, this, [this](int) { DriveComboBoxChange(); });
    connect(DirectoryListBox, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *Item) { DirectoryListBoxOpen(Item->text()); });
    connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { BtnAddListClick(); });
    // Sets only a flag. The timer first reports a newly selected song and then asks for playing,
    // so the main window knows the song before it has to start it.
    connect(SongList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { FPlayRequest = true; });
    // Enter, Escape and Delete are caught in eventFilter before the list handles them.
    SongList->installEventFilter(this);

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klssonglist.txr"));

    // Inside an MDI area the subwindow is deleted on close and takes this form along as its child.
    // Standing alone, the form has to carry the delete attribute itself.
    if (Area) {
        auto *frame = Area->addSubWindow(this);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        FFrame = frame;
    } else {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    SetEditMode(false);
    UserFileMask->hide();
}

TSongListForm::~TSongListForm() = default;

// The outer window to show, move or close: the MDI frame if there is one, else the form itself.
QWidget *TSongListForm::Frame() const
{
    return FFrame ? FFrame : const_cast<TSongListForm *>(this);
}

// Text of entry 0 in the list names, cut to 49 characters.
QString TSongListForm::NoListText() const
{
    return FTexts->GetText(QStringLiteral("NoListLoaded")).left(49);
}

// Index 0 is the "no list" entry and -1 an empty box, so real lists start at 1.
bool TSongListForm::RealListSelected() const
{
    return SongListNames->currentIndex() > 0;
}

// Empty when no real list is chosen; StoreSelectedName then records that empty name as the
// selection.
QString TSongListForm::ListName() const
{
    return RealListSelected() ? SongListNames->currentText() : QString();
}

// ---- the main window's side

void TSongListForm::OpenSongList(const QString &ListName)
{
    // The mask is set before the folder. On the first call FFolder is still empty, so FillFileList
    // returns without listing, and SetFolder below fills the box with the mask already in place.
    BtnSelectAll->SetDown(true);
    BtnSelectClick(BtnSelectAll);
    // The configured load path is used only if it is an existing directory; a missing
    // configuration, an empty path or a path that is gone falls back to the home directory.
    QString folder = FCfg ? FCfg->LoadPath : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    SetFolder(folder);
    LoadListNames(ListName);
    CheckSongIndexChangeTimer->start();
    SetEditMode(false);
}

int TSongListForm::SongCount() const
{
    return SongList->count();
}

QString TSongListForm::SongAt(int Index) const
{
    return Index >= 0 && Index < SongList->count() ? SongList->item(Index)->text() : QString();
}

// Index of the current song, or -1 for none. Qt can keep row 0 current without selecting it, so
// row 0 counts only if its item is selected. A row above 0 is returned without that check. The
// count is tested first because item(0) is null in an empty list.
int TSongListForm::CurrentSong() const
{
    const int index = SongList->currentRow();
    if (SongList->count() == 0 || (index <= 0 && !SongList->item(0)->isSelected()))
        return -1;
    return index;
}

// An index past the end is ignored and leaves the selection alone, while a negative one deselects.
// The main window hears of a new selection at the next timer tick.
void TSongListForm::SelectSong(int Index)
{
    if (Index >= SongList->count())
        return;
    SongList->clearSelection();
    if (Index >= 0)
        SongList->setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
    else
        SongList->setCurrentRow(-1);
}

QStringList TSongListForm::Songs() const
{
    QStringList songs;
    for (int i = 0; i < SongList->count(); ++i)
        songs << SongList->item(i)->text();
    return songs;
}

// ---- loading

void TSongListForm::LoadListNames(const QString &Preferred)
{
    // Starts the failure flag afresh from the state of the file; later writes can only set it.
    FFileFailed = FFile->State() == TSongListFile::TState::Damaged;
    const QStringList names = FFile->ListNames();
    SongListNames->clear();
    SongListNames->addItem(NoListText());
    SongListNames->addItems(names);
    SongListNames->setCurrentIndex(0);
    // Starts from the "no list" state, which also empties the songs and reports an empty song
    // name. It is undone below if a list is found.
    EnableControls(false);
    auto find = [&names](const QString &Name) {
        for (int i = 0; i < names.size(); ++i)
            if (!Name.isEmpty() && names[i].compare(Name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The caller's preferred name wins over the one stored in the file. Both are compared without
    // regard to case, and an empty name matches nothing.
    int at = find(Preferred);
    if (at < 0)
        at = find(FFile->SelectedName());
    if (at >= 0) {
        // One is added for the "no list" entry: names[1] sits at box index 2. Setting the index in
        // code does not emit activated, so SongListNamesChange does not run and the songs are
        // loaded here.
        SongListNames->setCurrentIndex(at + 1);
        LoadList(names[at]);
        EnableControls(true);
    }
}

void TSongListForm::LoadList(const QString &Name)
{
    SongList->clear();
    SongList->addItems(FFile->Songs(Name));
    // Selecting the first song gives the timer something to report.
    if (SongList->count() > 0)
        SongList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void TSongListForm::EnableControls(bool Enable)
{
    // The name box, the new button and the edit button are left out on purpose: without a list the
    // user must still be able to choose or create one.
    for (QWidget *w : std::initializer_list<QWidget *>{SongList, DriveComboBox, DirectoryListBox, FileListBox,
                                                        BtnSelectAll, BtnSelectWAV, BtnSelectKLS, BtnSelectMP3,
                                                        BtnSelectUser, BtnAddList, BtnRemoveList, BtnMoveUp,
                                                        BtnMoveDown, BtnDelete}) {
        w->setEnabled(Enable);
        w->setVisible(Enable);
    }
    UserFileMask->setEnabled(Enable);
    // The mask field belongs to the user filter and stays hidden while another filter is down.
    UserFileMask->setVisible(Enable && BtnSelectUser->Down());
    if (!Enable)
        ClearSongs();
}

// Empties the widget only and does not write, so the stored list keeps its songs.
void TSongListForm::ClearSongs()
{
    SongList->clear();
    if (OnSongChange)
        OnSongChange(this, QString());
    // CurrentSong returns -1 or more, so -2 matches no index and the next song is reported even if
    // it has the same row and name as the last one.
    FLastIndex = -2;
}

// Sets the button as well, so that calls from code keep it in step with the panel.
void TSongListForm::SetEditMode(bool On)
{
    BtnEdit->SetDown(On);
    SelectionPanel->setVisible(On);
}

// ---- writing back

void TSongListForm::Stored(bool Ok)
{
    if (!Ok)
        FFileFailed = true;
}

// Rewrites the whole list under the name chosen at that moment, so the name box must already point
// to the list whose songs are shown.
void TSongListForm::StoreSongs()
{
    if (RealListSelected())
        Stored(FFile->WriteSongs(ListName(), Songs()));
}

void TSongListForm::StoreSelectedName()
{
    Stored(FFile->WriteSelectedName(ListName()));
}

void TSongListForm::ListChange()
{
    if (OnListChange)
        OnListChange(this);
}

// ---- handlers

void TSongListForm::SongListNamesChange()
{
    // Needed when two lists begin with the same song: row 0 and the path are then unchanged, and
    // only this flag with the differing list name makes the timer report the song.
    FListChanged = true;
    if (RealListSelected()) {
        LoadList(ListName());
        EnableControls(true);
    } else {
        EnableControls(false);
    }
    StoreSelectedName();
}

void TSongListForm::BtnEditClick()
{
    SetEditMode(BtnEdit->Down());
}

// The mask is kept, so that a later change of folder lists with the same filter.
void TSongListForm::SetMask(const QString &Mask)
{
    FMask = Mask;
    FillFileList();
}

void TSongListForm::BtnSelectClick(TVclxButton *Button)
{
    if (Button == BtnSelectAll) {
        QString mask = QStringLiteral("*.wav;*.kls;*.mp3;*.avi");
        TKlsPluginManager *plugins = GetPluginManager();
        // Extensions from the plugins are appended to the fixed ones: "xyz" adds ";*.xyz". A null
        // entry is skipped.
        for (int i = 0; i < plugins->GetCount(); ++i)
            if (const TKlsPluginManagerInfo *info = plugins->GetInfo(i))
                mask += QStringLiteral(";*.") + info->FileExtension;
        SetMask(mask);
    } else if (Button == BtnSelectWAV) {
        SetMask(QStringLiteral("*.wav"));
    } else if (Button == BtnSelectKLS) {
        SetMask(QStringLiteral("*.kls"));
    } else if (Button == BtnSelectMP3) {
        SetMask(QStringLiteral("*.mp3"));
    } else {
        SetMask(UserFileMask->text());
    }
    // isVisible is also false while the panel around the button is hidden, so the field does not
    // appear when the filter is set outside edit mode.
    UserFileMask->setVisible(BtnSelectUser->Down() && BtnSelectUser->isVisible());
}

void TSongListForm::UserFileMaskChange()
{
    // Under another filter the typed text has no effect yet; it is read when the user button is
    // clicked.
    if (BtnSelectUser->Down())
        SetMask(UserFileMask->text());
}

// Leaves FFolder absolute and ending in a slash. Opening a subdirectory and adding songs both
// append a name directly to it, so "/music" has to become "/music/". The root already ends in one.
void TSongListForm::SetFolder(const QString &Folder)
{
    QString folder = QDir(Folder).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    FFolder = folder;
    DirectoryListBox->clear();
    QDir dir(folder);
    if (!dir.isRoot())
        DirectoryListBox->addItem(QStringLiteral(".."));
    DirectoryListBox->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    // When several roots match, the last one wins: with "/" and "/mnt", the folder "/mnt/a/" ends
    // on "/mnt". This does not emit activated, so SetFolder is not entered again.
    for (int i = 0; i < DriveComboBox->count(); ++i)
        if (folder.startsWith(DriveComboBox->itemText(i)))
            DriveComboBox->setCurrentIndex(i); // the longest root that holds the folder comes last
    FillFileList();
}

void TSongListForm::DriveComboBoxChange()
{
    SetFolder(DriveComboBox->currentText());
}

void TSongListForm::DirectoryListBoxOpen(const QString &Entry)
{
    // absolutePath resolves the dots: from "/music/a/" the entry ".." gives "/music", to which
    // SetFolder adds the slash.
    SetFolder(Entry == QLatin1String("..") ? QDir(FFolder + QStringLiteral("..")).absolutePath() : FFolder + Entry);
}

void TSongListForm::FillFileList()
{
    FileListBox->clear();
    // An empty path would mean the working directory to QDir, which must not be listed before a
    // folder is set.
    if (FFolder.isEmpty())
        return;
    // The mask "*.wav;;*.mp3" gives two patterns, matched without regard to case. An empty mask
    // gives none, and QDir then lists every file.
    const QStringList patterns = FMask.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    FileListBox->addItems(QDir(FFolder).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void TSongListForm::BtnNewClick()
{
    const std::optional<QString> answer =
        kls::dialogs().inputText(FTexts->GetText(QStringLiteral("EnterName")), QStringLiteral("Name"), QString(), this);
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    // The search starts at entry 0, so the "no list" text is refused as a name too. Case is
    // ignored, as in the lookup of LoadListNames.
    bool present = false;
    for (int i = 0; i < SongListNames->count(); ++i)
        present = present || SongListNames->itemText(i).compare(name, Qt::CaseInsensitive) == 0;
    // A name the file cannot hold as a list of its own ("SelectedList", a
    // bracket) would mix with another section: refused like a duplicate.
    if (present || !TSongListFile::StorableName(name)) {
        kls::messageBox(QStringLiteral("Song list with this name already exist"), QStringLiteral("Error"),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return;
    }
    // The songs are cleared and the new name selected before StoreSongs, which takes both from the
    // widgets; in another order the old songs would be written or the old list overwritten.
    SongList->clear();
    SongListNames->addItem(name);
    SongListNames->setCurrentIndex(SongListNames->count() - 1);
    // Set by hand, since choosing the entry in code does not run SongListNamesChange.
    FListChanged = true;
    EnableControls(true);
    StoreSongs();
    StoreSelectedName();
    ListChange();
}

void TSongListForm::BtnDeleteClick()
{
    if (!RealListSelected())
        return;
    // Taken before the entry is removed, as ListName follows the box.
    const QString name = ListName();
    const QString question = FTexts->GetText(QStringLiteral("Delete")) + QStringLiteral(" \"") + name
                             + QStringLiteral("\" ?");
    if (kls::messageBox(question, FTexts->GetText(QStringLiteral("DeleteSongList")), kls::MsgButtons::YesNo,
                        kls::MsgIcon::Question, 0, this)
        != kls::MsgResult::Yes)
        return;
    Stored(FFile->EraseList(name));
    // Removing the current entry makes the box move to a neighbour. Index 0 is therefore set
    // before StoreSelectedName, which would otherwise store the neighbour as selected.
    SongListNames->removeItem(SongListNames->currentIndex());
    EnableControls(false);
    SongListNames->setCurrentIndex(0);
    StoreSelectedName();
    ListChange();
}

void TSongListForm::BtnAddListClick()
{
    if (!RealListSelected())
        return;
    bool changed = false;
    for (int i = 0; i < FileListBox->count(); ++i) {
        if (!FileListBox->item(i)->isSelected())
            continue;
        const QString path = FFolder + FileListBox->item(i)->text();
        // A path already in the list is skipped. The songs are read anew for each file, so
        // additions from this same run count as well.
        if (Songs().contains(path))
            continue;
        const int current = CurrentSong();
        // A song goes in before the current one, or at the end if there is none or the last is
        // current. With three songs, current 1 inserts at 1, while current 2 appends at 3.
        const int at = (current < 0 || current == SongList->count() - 1) ? SongList->count() : current;
        SongList->insertItem(at, path);
        SongList->setCurrentRow(at, QItemSelectionModel::ClearAndSelect);
        changed = true;
    }
    // Written once after the loop, and not at all if every selected file was already there.
    if (changed)
        StoreSongs();
}

void TSongListForm::BtnRemoveListClick()
{
    const QList<QListWidgetItem *> selected = SongList->selectedItems();
    // Deleting an item also takes it out of its list widget. The pointers in selected are dead
    // afterwards, so only its emptiness is tested below.
    for (QListWidgetItem *item : selected)
        delete item;
    SongList->clearSelection();
    // Without this Qt would keep a neighbouring row current. With none, CurrentSong gives -1 and
    // the timer reports nothing until the user picks a song.
    SongList->setCurrentRow(-1);
    if (OnSongChange)
        OnSongChange(this, QString());
    FLastIndex = -2;
    if (!selected.isEmpty())
        StoreSongs();
}

void TSongListForm::BtnMoveUpClick()
{
    const int index = CurrentSong();
    // Covers both no current song (-1) and the top row (0).
    if (index <= 0)
        return;
    // The item is taken out before it is inserted, so the target counts in the shortened list:
    // moving C in A, B, C leaves A, B, and inserting at 1 gives A, C, B.
    SongList->insertItem(index - 1, SongList->takeItem(index));
    SongList->setCurrentRow(index - 1, QItemSelectionModel::ClearAndSelect);
    StoreSongs();
}

void TSongListForm::BtnMoveDownClick()
{
    const int index = CurrentSong();
    if (index < 0 || index >= SongList->count() - 1)
        return;
    // Moving A in A, B, C leaves B, C, and inserting at 1 gives B, A, C; the target index + 1
    // needs no correction for the removed row.
    SongList->insertItem(index + 1, SongList->takeItem(index));
    SongList->setCurrentRow(index + 1, QItemSelectionModel::ClearAndSelect);
    StoreSongs();
}

// Runs every 200 ms and is where new songs, play and escape requests reach the main window. With
// no current song it returns early, and a pending request stays set.
void TSongListForm::CheckSongIndexChangeTimerTimer()
{
    const int index = CurrentSong();
    if (index < 0)
        return;
    const QString name = SongAt(index);
    if (index != FLastIndex || name != FLastFileName || (FListChanged && ListName() != FLastListName)) {
        // The new state is stored before the callback, so a tick that arrives while the handler
        // runs an event loop does not report the same song again.
        FLastIndex = index;
        FLastFileName = name;
        FLastListName = ListName();
        FListChanged = false;
        if (OnSongChange)
            OnSongChange(this, name);
    }
    if (FPlayRequest) {
        // Cleared before the call for the same reason. The song is checked again because
        // OnSongChange above may have altered the list.
        FPlayRequest = false;
        if (SongCount() > 0 && CurrentSong() >= 0 && OnPlaySong)
            OnPlaySong(this);
    } else if (FEscapeRequest) {
        FEscapeRequest = false;
        if (SongCount() > 0 && CurrentSong() >= 0 && OnEscape)
            OnEscape(this);
    }
}

bool TSongListForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Returning true keeps the key from the list and its parents. Delete removes songs only in
    // edit mode; otherwise it goes on to normal handling.
    if (Watched == SongList && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FPlayRequest = true;
            return true;
        }
        if (key == Qt::Key_Escape) {
            FEscapeRequest = true;
            return true;
        }
        if (key == Qt::Key_Delete && BtnEdit->Down()) {
            BtnRemoveListClick();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TSongListForm::FormCloseQuery()
{
    // The last list notification must come before the callbacks are dropped. After that nothing
    // done while closing reaches the main window through them; OnClosed is left for closeEvent.
    ListChange();
    OnSongChange = nullptr;
    OnListChange = nullptr;
    OnPlaySong = nullptr;
    OnEscape = nullptr;
    return true;
}

void TSongListForm::closeEvent(QCloseEvent *Event)
{
    // A window can receive more than one close event, so the flag lets the final store and
    // OnClosed happen once.
    if (!FClosed) {
        FClosed = true;
        FormCloseQuery();
        StoreSelectedName();
        // Stopped by hand because deletion on close is deferred, and ticks could still arrive
        // until then.
        CheckSongIndexChangeTimer->stop();
        if (OnClosed)
            OnClosed(this);
    }
    Event->accept();
}
