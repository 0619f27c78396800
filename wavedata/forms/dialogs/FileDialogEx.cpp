/*
 * Extends Qt's own file dialog with a folder row and runs it through the dialog service. Execute
 * packs the properties into a request, and the service may call back into RunModal, which prepares
 * the window, shows it and collects the answer. While the window is open, accept decides whether
 * the choice may stand, and done ends each run, accepted or cancelled. FShown is true between
 * DoShow and DoClose and keeps layout work and the folder row within that span.
 */
#include "wavedata/forms/dialogs/FileDialogEx.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTreeView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace {

// The patterns of a Qt name filter: "RIFF (*.wav *.wave)" gives *.wav, *.wave.
QStringList patternsOf(const QString &Filter)
{
    // Takes the last bracketed group at the end of the text, so "Audio (mono) (*.wav;*.mp3)" gives
    // *.wav and *.mp3. A text without such a group is read as a bare pattern list.
    static const QRegularExpression tail(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = tail.match(Filter);
    const QString list = m.hasMatch() ? m.captured(1) : Filter;
    return list.split(QRegularExpression(QStringLiteral("[ ;]+")), Qt::SkipEmptyParts);
}

} // namespace

// The native dialog has to be switched off before anything else here, because the grid and the
// child widgets looked up below belong to Qt's own dialog.
TFileDialogEx::TFileDialogEx(QWidget *Parent, bool Save) : QFileDialog(Parent), FSave(Save)
{
    // Our own widgets go into Qt's dialog; the desktop's dialog has no room.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // accept asks the overwrite question itself, through the dialog service; with Qt's question
    // left on the user would be asked twice.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setSizeGripEnabled(true);

    FolderLabel = new QLabel(QStringLiteral("Directory:"), this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    FolderCombo = new QComboBox(this);
    FolderCombo->setObjectName(QStringLiteral("FolderCombo"));
    FolderCombo->setMaxVisibleItems(20);
    // The width follows the minimum length set below and not the longest entry, so a long folder
    // path cannot stretch the dialog.
    FolderCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FolderCombo->setMinimumContentsLength(20);
    FolderLabel->setBuddy(FolderCombo);
    // The signal comes for changes made by code as well as by the user, which is why DoClose
    // blocks it while emptying the list.
    connect(FolderCombo, &QComboBox::currentIndexChanged, this, [this] { FolderComboChange(this, FolderCombo); });

    // Below the file name and type rows, in their columns.
    QGridLayout *grid = Grid();
    // rowCount is the index just below the last row: a grid of 4 rows puts the folder row at index
    // 4 and leaves 5 as the first free row for subclasses.
    FFirstFreeRow = grid->rowCount();
    grid->addWidget(FolderLabel, FFirstFreeRow, 0);
    grid->addWidget(FolderCombo, FFirstFreeRow, 1);
    ++FFirstFreeRow;

    // The suffix is set before the hook runs, so an override of DoTypeChange already finds the new
    // filter's extension in place.
    connect(this, &QFileDialog::filterSelected, this, [this] {
        ApplyDefaultSuffix();
        DoTypeChange();
    });
    // Every way into a folder (the list, a typed folder, the folder row, the
    // "look in" list) moves the model's root.
    if (auto *model = findChild<QFileSystemModel *>()) {
        connect(model, &QFileSystemModel::rootPathChanged, this, [this](const QString &Folder) { DoFolderChange(Folder); });
        // Column widths depend on the entries' texts, so they are measured again once a folder's
        // contents have arrived.
        connect(model, &QFileSystemModel::directoryLoaded, this, [this] { FitListColumns(); });
    }
    connect(this, &QFileDialog::currentChanged, this, [this](const QString &Path) { DoSelectionChange(Path); });
}

TFileDialogEx::~TFileDialogEx() = default;

QGridLayout *TFileDialogEx::Grid() const
{
    return qobject_cast<QGridLayout *>(layout());
}

QWidget *TFileDialogEx::FileNameLabelControl() const
{
    // Looks the label up by the object name it has inside Qt's dialog; the result is null if no
    // child has that name.
    return findChild<QWidget *>(QStringLiteral("fileNameLabel"));
}

QWidget *TFileDialogEx::FileNameControl() const
{
    return findChild<QWidget *>(QStringLiteral("fileNameEdit"));
}

QWidget *TFileDialogEx::CancelButton() const
{
    auto *box = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    // Null both when the button box is not found and when it holds no Cancel button.
    return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
}

QString TFileDialogEx::PathHistoryPrompt() const
{
    // Cuts the last character, the colon that SetPathHistoryPrompt adds: "Directory:" gives
    // "Directory". For an empty label the count is 0 and the text stays empty.
    return FolderLabel->text().chopped(qMin<qsizetype>(1, FolderLabel->text().size()));
}

void TFileDialogEx::SetPathHistoryPrompt(const QString &Value)
{
    FolderLabel->setText(Value.isEmpty() ? QString() : Value + QLatin1Char(':'));
}

void TFileDialogEx::AddUserPath(const QString &Path, const QString &Caption)
{
    ::AddUserPath(FUserPaths, Path, Caption);
}

void TFileDialogEx::ClearUserPaths()
{
    FUserPaths.clear();
}

int TFileDialogEx::CurrentFilterIndex() const
{
    // A filter that is not in the list gives indexOf -1 and so 0, which lies outside the range
    // counted from 1.
    return int(nameFilters().indexOf(selectedNameFilter())) + 1;
}

// A cancelled run leaves FFiles, FFileName and FFilterIndex as they were, but AfterExecute is
// still called, with false, so it pairs with BeforeExecute.
bool TFileDialogEx::Execute()
{
    BeforeExecute();
    kls::FileDialogRequest request;
    request.Caption = FTitle;
    request.Folder = FInitialDir;
    request.FileName = FFileName;
    request.Filter = FFilter;
    request.FilterIndex = FFilterIndex;
    request.Owner = parent();
    request.Run = [this] { return RunModal(); };
    const kls::FileDialogKind kind = FSave                              ? kls::FileDialogKind::Save
                                     : (FOptions & ofAllowMultiSelect) ? kls::FileDialogKind::OpenMany
                                                                       : kls::FileDialogKind::Open;
    const kls::FileDialogAnswer answer = kls::dialogs().fileDialog(kind, request);
    // An empty file list is the only sign of a cancelled dialog; the answer carries no separate
    // flag.
    const bool chosen = !answer.Files.isEmpty();
    if (chosen) {
        FFiles = answer.Files;
        FFileName = answer.Files.first();
        FFilterIndex = answer.FilterIndex;
        if (FPathHistoryAutoUpdate)
            AddToHistory(FHistory, FPathHistorySize, FFileName);
    }
    AfterExecute(chosen);
    return chosen;
}

kls::FileDialogAnswer TFileDialogEx::RunModal()
{
    Prepare();
    return Collect(exec() == QDialog::Accepted);
}

// Carries the stored properties over to the Qt dialog. It has to run before the window is shown,
// since the setters of this class only store their values.
void TFileDialogEx::Prepare()
{
    setWindowTitle(FTitle.isEmpty() ? (FSave ? tr("Save As") : tr("Open")) : FTitle);
    if (FSave)
        setFileMode(QFileDialog::AnyFile);
    else if (FOptions & ofAllowMultiSelect)
        setFileMode(QFileDialog::ExistingFiles);
    else
        setFileMode((FOptions & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = FFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    setNameFilters(filters.isEmpty() ? QStringList{tr("All Files (*)")} : filters);
    // The index counts from 1: 2 with "RIFF (*.wav);;MP3 (*.mp3)" selects filters[1], the MP3
    // entry. An index out of range selects nothing here.
    if (FFilterIndex >= 1 && FFilterIndex <= filters.size())
        selectNameFilter(filters[FFilterIndex - 1]);
    // Reads the selected filter, so it must follow the selection above.
    ApplyDefaultSuffix();

    // The start folder is the initial folder if it exists, else the folder of an absolute file
    // name, else the current one. With no initial folder and "/music/a.wav" the dialog opens
    // /music and shows a.wav.
    const QFileInfo named(FFileName);
    QString folder = FInitialDir;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = named.isAbsolute() ? named.absolutePath() : QDir::currentPath();
    setDirectory(folder);
    selectFile(named.fileName());
}

// The filter index is filled in even after a cancel; Execute ignores it when there are no files.
kls::FileDialogAnswer TFileDialogEx::Collect(bool Accepted) const
{
    kls::FileDialogAnswer answer;
    answer.FilterIndex = CurrentFilterIndex();
    if (Accepted)
        answer.Files = selectedFiles();
    return answer;
}

void TFileDialogEx::ApplyDefaultSuffix()
{
    // A filter of one plain extension names the extension, as the classic
    // dialogs do; otherwise the default extension applies.
    QString suffix = FDefaultExt;
    const QStringList patterns = patternsOf(selectedNameFilter());
    if (!patterns.isEmpty()) {
        const QString first = patterns.first();
        // Matches "*.wav" and gives wav, but not "*" or "*.*", for which the default extension
        // stays. Only the first pattern counts: "*.wav *.wave" gives wav.
        static const QRegularExpression plain(QStringLiteral("^\\*\\.([^*?\\[\\]]+)$"));
        const QRegularExpressionMatch m = plain.match(first);
        if (m.hasMatch())
            suffix = m.captured(1);
    }
    setDefaultSuffix(suffix);
}

// Only a Yes gives true, so for the plain Ok messages the result carries nothing and the callers
// drop it.
bool TFileDialogEx::Ask(const QString &Text, kls::MsgButtons Buttons)
{
    const kls::MsgResult r = kls::messageBox(Text, windowTitle(), Buttons,
                                             Buttons == kls::MsgButtons::YesNo ? kls::MsgIcon::Warning
                                                                               : kls::MsgIcon::Error,
                                             Buttons == kls::MsgButtons::YesNo ? 1 : 0, this);
    return r == kls::MsgResult::Yes;
}

// Each early return without the base call keeps the dialog open, so the user can correct the
// choice.
void TFileDialogEx::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    const QFileInfo first(files.first());
    // A typed folder is entered, never chosen.
    if (files.size() == 1 && first.isDir()) {
        // The base class enters the folder; the hook and the file checks below are for files and
        // are passed over.
        QFileDialog::accept();
        return;
    }
    if (!DoCanClose())
        return;
    if (FSave) {
        if ((FOptions & ofPathMustExist) && !QFileInfo(first.absolutePath()).isDir()) {
            Ask(tr("%1\nThe folder does not exist.\nCheck the path and try again.").arg(first.absoluteFilePath()),
                kls::MsgButtons::Ok);
            return;
        }
        if ((FOptions & ofOverwritePrompt) && first.exists()
            && !Ask(tr("%1 already exists.\nDo you want to replace it?").arg(first.fileName()),
                    kls::MsgButtons::YesNo))
            return;
    } else if (fileMode() != QFileDialog::AnyFile) {
        // Reached for ExistingFiles as well as ExistingFile, so a multiple selection is checked
        // even without ofFileMustExist. The first missing file stops the whole selection.
        for (const QString &f : files) {
            if (!QFileInfo::exists(f)) {
                Ask(tr("%1\nFile not found.\nCheck the file name and try again.").arg(QFileInfo(f).fileName()),
                    kls::MsgButtons::Ok);
                return;
            }
        }
    }
    QFileDialog::accept();
}

void TFileDialogEx::done(int Result)
{
    // Return in the name's completion list closes the dialog but leaves the
    // list on the screen, over the window below.
    if (QLineEdit *box = fileNameBox(this); box && box->completer())
        box->completer()->popup()->hide();
    // Done before the base class hides the window, and only if a show came first, so DoClose pairs
    // with DoShow.
    if (FShown)
        DoClose();
    QFileDialog::done(Result);
}

void TFileDialogEx::showEvent(QShowEvent *Event)
{
    // Show events can come again while the dialog is open, for instance after it was minimised;
    // FShown limits DoShow to one call per opening.
    QFileDialog::showEvent(Event);
    if (!FShown)
        DoShow();
}

void TFileDialogEx::resizeEvent(QResizeEvent *Event)
{
    QFileDialog::resizeEvent(Event);
    // Sizes set before the first show are passed over, as DoShow lays everything out itself.
    if (FShown) {
        UpdateLayout();
        FitListColumns();
    }
}

// With a viewport of 600 and other columns of 250 in all, 350 is left: a name column of 200 grows
// to 350, while one of 400 keeps its width and the list scrolls sideways.
void TFileDialogEx::FitListColumns()
{
    auto *tree = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree || !tree->model())
        return;
    const int columns = tree->model()->columnCount(tree->rootIndex());
    int others = 0;
    for (int column = 1; column < columns; ++column)
        if (!tree->isColumnHidden(column)) {
            tree->resizeColumnToContents(column);
            others += tree->columnWidth(column);
        }
    // The names take what is left, and at least their own width.
    tree->resizeColumnToContents(0);
    const int room = tree->viewport()->width() - others;
    if (tree->columnWidth(0) < room)
        tree->setColumnWidth(0, room);
}

// The folder list is filled before it is matched to the current folder. Activating the layout
// applies pending sizes at once, so UpdateLayout works with final positions.
void TFileDialogEx::DoShow()
{
    FillFolderCombo(FolderCombo, FUserPaths, FHistory, FPathHistorySize);
    FShown = true;
    SyncFolderCombo(FolderCombo, directory().absolutePath());
    if (layout())
        layout()->activate();
    UpdateLayout();
    FitListColumns();
}

void TFileDialogEx::DoClose()
{
    FShown = false;
    // Without the blocker, emptying the list would reach FolderComboChange as if a folder had been
    // picked.
    const QSignalBlocker quiet(FolderCombo);
    FolderCombo->clear();
}

void TFileDialogEx::DoTypeChange() {}

void TFileDialogEx::DoFolderChange(const QString &Folder)
{
    SyncFolderCombo(FolderCombo, Folder);
}

void TFileDialogEx::DoSelectionChange(const QString &Path)
{
    Q_UNUSED(Path);
}
