// The main window's track grid: adding, removing and ordering tracks (the
// track objects always in the order shown), pauses, titles and artists,
// the CD size, and CD list files.
#include "cdengine/core/CDBurnListFile.h"
#include "cdengine/core/CdBurnCommands.h"
#include "cdengine/core/CdBurnTrack.h"
#include "cdengine/core/CdBurnUtils.h"
#include "cdburner/forms/CdBurnForm.h"
#include "cdburner/forms/CdBurnPauseForm.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

namespace {

constexpr int MinutesOf74 = 4440000; // 74 minutes in ms
constexpr int SixMinutes = 360000;

QString FolderOf(const QString &File) { return QFileInfo(File).absolutePath() + QLatin1Char('/'); }

} // namespace

int TKlsCDBurnForm::TrackRows() const { return FTracks->Count(); }

QString TKlsCDBurnForm::StartFolder(const QString &Last, const char *Key) const
{
    // The folder used last, else the one stored; the first time the user's
    // own folder, not wherever the program was started from.
    const QString folder = Last.isEmpty() ? OwnIni("Path", Key, QString()) : Last;
    // A remembered folder that no longer exists also falls back to the home folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void TKlsCDBurnForm::ConnectGrid()
{
    grid->installEventFilter(this);
    // Qt counts rows from 0, while EditPause, MoveRow, FillRow and ShowSelectedTrack count from 1
    // like the numbers shown; hence the + 1 in these handlers.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int Column) {
        if (Column == 1)
            EditPause(Row + 1);
    });
    // Typed titles and artists live in the grid and reach the list file.
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *Item) {
        // itemChanged also fires when the program itself sets a cell. FFillingGrid mutes those
        // changes, and the column test leaves out number, pause, length and file, which are not
        // typed in place.
        if (!FFillingGrid && Item->column() >= 4)
            SetModified(true);
    });
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int Previous, int) {
        ShowSelectedTrack(Row + 1);
        // The restart waits for the timer, so running quickly through several rows reopens the
        // output once, for the row where the selection rests.
        if (Previous != Row && Previewing()) {
            FNewRowPending = true;
            PlayRestartTimer->start();
        }
    });
    // A row dragged to another place takes its track with it.
    connect(grid->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int OldVisual, int NewVisual) {
        // The moveSection call below emits sectionMoved again; without this check the handler
        // would call itself and move the track back.
        if (FFillingGrid)
            return;
        FFillingGrid = true;
        // The header's own move is undone, so a row's place on screen stays equal to its index,
        // and MoveRow then moves the contents instead. Dragging the third row to the top gives
        // OldVisual 2 and NewVisual 0: section 0 goes back to 2, then MoveRow(3, 1) runs.
        grid->verticalHeader()->moveSection(NewVisual, OldVisual);
        FFillingGrid = false;
        MoveRow(OldVisual + 1, NewVisual + 1);
    });
}

bool TKlsCDBurnForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only the pause column is handled here. In the other columns the keys go on to the table,
    // which can then start editing a title or artist in place.
    if (Watched == grid && Event->type() == QEvent::KeyPress && grid->currentColumn() == 1) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditPause(grid->currentRow() + 1);
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TKlsCDBurnForm::SetModified(bool Value) { FModified = Value; }

// Row counts from 1, and its track must already be in FTracks, because the length and the full
// path are read from there. Title and Artist are passed in, since a list file may hold other texts
// than the track does.
void TKlsCDBurnForm::FillRow(int Row, const QString &Pause, const QString &File, const QString &Title,
                             const QString &Artist)
{
    FFillingGrid = true;
    // The file column shows File as given; its tip the track's whole path.
    const QString texts[6] = {QString::number(Row), Pause, FTracks->Get(Row - 1)->LengthText(), File, Title, Artist};
    for (int c = 0; c < 6; ++c) {
        auto *item = new QTableWidgetItem(texts[c]);
        if (c == 3)
            item->setToolTip(FTracks->Get(Row - 1)->FileName());
        // Only title and artist are typed in place; the pause has its editor.
        if (c < 4)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(Row - 1, c, item);
    }
    FFillingGrid = false;
}

// Brings the number column and the row handles in line with FTracks after rows were added, removed
// or moved. An empty list keeps one row without a number, so the grid always has a row to show;
// the first track added later fills it.
void TKlsCDBurnForm::Renumber()
{
    FFillingGrid = true;
    if (grid->rowCount() < 1)
        grid->setRowCount(1);
    for (int r = 0; r < grid->rowCount(); ++r) {
        QTableWidgetItem *item = grid->item(r, 0);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(r, 0, item);
        }
        item->setText(r < TrackRows() ? QString::number(r + 1) : QString());
        // The row header is only the handle rows are dragged by.
        grid->setVerticalHeaderItem(r, new QTableWidgetItem(QString()));
    }
    FFillingGrid = false;
}

void TKlsCDBurnForm::UpdateCDSize()
{
    FTotalMs = 0;
    for (int i = 0; i < TrackRows(); ++i)
        FTotalMs += FTracks->Get(i)->Pause() + FTracks->Get(i)->LengthMs();
    CDSizeLabel->setText(MsToTimeText(FTotalMs));
    // 74 minutes fill the first gauge, six more the second.
    const int percent = int(std::lrint(double(FTotalMs) / MinutesOf74 * 100.0));
    if (percent <= 100) {
        CDSizeGauge->setValue(percent);
        CDSizeGaugeOverBurn->setValue(0);
    } else {
        CDSizeGauge->setValue(100);
        CDSizeGaugeOverBurn->setValue(
            std::min(100, int(std::lrint(double(FTotalMs - MinutesOf74) / SixMinutes * 100.0))));
    }
    SetControlsBusy(FJobBurning, FJobErasing);
}

void TKlsCDBurnForm::ShowSelectedTrack(int Row)
{
    // Callers pass currentRow() + 1, which is 0 when nothing is selected; that and the blank row
    // of an empty list clear the label.
    if (Row < 1 || Row > TrackRows()) {
        SelectedTrackLabel->clear();
        return;
    }
    SelectedTrackLabel->setText(Text("Track") + QLatin1Char(' ') + QString::number(Row) + QStringLiteral("   ") +
                                FTracks->Get(Row - 1)->FileName());
}

bool TKlsCDBurnForm::QuerySaveChanges()
{
    // The status panel doubles as the store of the project's file name, with the NewProject text
    // standing for a project that has none. Such a project is saved with an empty name and the
    // file dialog. A cancelled dialog or a failed write makes SaveProject return false, which is
    // handed back here.
    return CDBurnQuerySaveChanges(FModified, Text("MsgSaveChanges"), Text("Warning"), this, [this] {
        const QString name = StatusPanel(3);
        return SaveProject(name == Text("NewProject") ? QString() : name, name == Text("NewProject"));
    });
}

void TKlsCDBurnForm::BtnNewClick()
{
    CDBurnNewProject([this] { return QuerySaveChanges(); },
                     [this] {
                         ClosePreview();
                         // The tracks go before the rows: shrinking the grid can change the
                         // current cell, and ShowSelectedTrack must then find no tracks rather
                         // than old ones.
                         FTracks->Clear();
                         grid->clearContents();
                         grid->setRowCount(1);
                         Renumber();
                         SetStatusPanel(3, Text("NewProject"));
                         SetModified(false);
                         UpdateCDSize();
                         ShowSelectedTrack(0);
                     });
}

void TKlsCDBurnForm::BtnLoadClick()
{
    // LoadProject replaces the list without asking, so unsaved changes are settled here first.
    if (!QuerySaveChanges())
        return;
    kls::FileDialogRequest request;
    request.Caption = Text("TitleLoadProject");
    request.Folder = StartFolder(FLastProjectFolder, "LoadProject");
    request.Filter = Text("KcdFilter") + QStringLiteral(" (*.kcd)");
    request.Owner = this;
    const QString file = kls::dialogs().openFileName(request);
    if (file.isEmpty())
        return;
    // Remembered before loading, so the next dialog opens here even if the list turns out to be
    // unreadable.
    FLastProjectFolder = FolderOf(file);
    WriteOwnIni("Path", "LoadProject", FLastProjectFolder);
    LoadProject(file);
}

void TKlsCDBurnForm::BtnSaveClick()
{
    const QString name = StatusPanel(3);
    const bool fresh = name == Text("NewProject");
    SaveProject(fresh ? QString() : name, fresh);
}

void TKlsCDBurnForm::MnuFileSaveAsClick()
{
    const QString name = StatusPanel(3);
    // The dialog is forced even for a named project; the present name only serves as its
    // suggestion.
    SaveProject(name == Text("NewProject") ? QString() : name, true);
}

void TKlsCDBurnForm::BtnAddClick()
{
    kls::FileDialogRequest request;
    request.Caption = Text("TitleLoadAudio");
    request.Folder = StartFolder(FLastAudioFolder, "LoadAudio");
    request.Filter = FAudioFilter;
    request.Owner = this;
    const QStringList files = kls::dialogs().openFileNames(request);
    if (files.isEmpty())
        return;
    FLastAudioFolder = FolderOf(files.first());
    WriteOwnIni("Path", "LoadAudio", FLastAudioFolder);
    AddFiles(files);
}

void TKlsCDBurnForm::AddFiles(const QStringList &Files)
{
    QStringList refused;
    for (const QString &file : Files) {
        if (FTracks->AddFile(file) < 0) {
            // Indexed by the value of LastError, so the order here must follow that enumeration,
            // as must the same table in LoadProject. The error belongs to the last AddFile and is
            // read before the next file is tried.
            static const char *const reasons[] = {"", "MsgTrackNotFound", "MsgTrackUnsupported", "MsgTrackCannotRead",
                                                  "MsgTrackNoAudio"};
            refused << file + QStringLiteral(": ") + Text(reasons[int(FTracks->LastError())]);
            continue;
        }
        // The new track is the last one, so its row number equals the count. The grid grows only
        // when needed, because the blank row of an empty list takes the first track.
        const int row = TrackRows();
        if (grid->rowCount() < row)
            grid->setRowCount(row);
        TCDBurnAudioTrack *track = FTracks->Get(row - 1);
        FillRow(row, MsToTimeText(track->Pause()), QFileInfo(track->FileName()).fileName(), track->Title,
                track->Artist);
        SetModified(true);
    }
    // Done once after the loop, since numbers, total and label depend on the finished list and not
    // on the single file.
    Renumber();
    UpdateCDSize();
    ShowSelectedTrack(grid->currentRow() + 1);
    if (!refused.isEmpty())
        ReportSkipped(refused);
}

void TKlsCDBurnForm::ReportSkipped(const QStringList &Lines)
{
    kls::messageBox(Text("MsgFilesRefused") + QStringLiteral("\n\n") + Lines.join(QLatin1Char('\n')), Text("Error"),
                    kls::MsgButtons::Ok, kls::MsgIcon::Warning, 0, this);
}

void TKlsCDBurnForm::BtnRemoveClick()
{
    // The preview finds its track by row number, so it has to end before a deletion shifts the
    // tracks below.
    ClosePreview();
    const int row = grid->currentRow() + 1;
    if (row < 1 || row > TrackRows())
        return;
    // The track is deleted before its row: removing the row can change the current cell, and the
    // label is then looked up in the shortened list. Renumber afterwards brings back the blank row
    // if this was the last track.
    FTracks->Delete(row - 1);
    grid->removeRow(row - 1);
    Renumber();
    SetModified(true);
    UpdateCDSize();
    ShowSelectedTrack(grid->currentRow() + 1);
}

// Moves one track to another place, with both places counted from 1, and shifts those between by
// one. The range check also drops moves from or to the blank row of an empty list.
void TKlsCDBurnForm::MoveRow(int From, int To)
{
    const int n = TrackRows();
    if (From < 1 || To < 1 || From > n || To > n || From == To)
        return;
    // The row's cells travel with their track.
    QList<QTableWidgetItem *> cells;
    FFillingGrid = true;
    for (int c = 1; c < 6; ++c)
        cells << grid->takeItem(From - 1, c);
    // Each cell is pulled from the neighbour on the side of To, which leaves the gap at To for the
    // saved cells. From 4 to 2: row 4 takes row 3, row 3 takes row 2, and the saved cells go into
    // row 2. Column 0 is left out because the numbers stay in place.
    const int step = To > From ? 1 : -1;
    for (int r = From; r != To; r += step)
        for (int c = 1; c < 6; ++c)
            grid->setItem(r - 1, c, grid->takeItem(r - 1 + step, c));
    for (int c = 1; c < 6; ++c)
        grid->setItem(To - 1, c, cells[c - 1]);
    FFillingGrid = false;
    // Must make the same move as the cells, since each row is matched with the track of the same
    // index.
    FTracks->Move(From - 1, To - 1);
    Renumber();
    // The first track's pause is always the two seconds of the pregap.
    FTracks->Get(0)->SetPause(2000);
    grid->item(0, 1)->setText(MsToTimeText(2000));
    // The selection follows the moved track. With no current column the pause column is chosen.
    grid->setCurrentCell(To - 1, grid->currentColumn() < 0 ? 1 : grid->currentColumn());
    SetModified(true);
    UpdateCDSize();
    ShowSelectedTrack(To);
}

void TKlsCDBurnForm::BtnUpClick()
{
    const int row = grid->currentRow() + 1;
    // The first row and a missing selection, which gives 0, stop here.
    if (row >= 2)
        MoveRow(row, row - 1);
}

void TKlsCDBurnForm::BtnDownClick()
{
    const int row = grid->currentRow() + 1;
    if (row >= 1 && row < TrackRows())
        MoveRow(row, row + 1);
}

void TKlsCDBurnForm::EditPause(int Row)
{
    // The first track is refused because its pause is fixed, which is also why a change for all
    // tracks starts at 2.
    if (Row < 2 || Row > TrackRows())
        return;
    TEditPauseForm editor(this);
    editor.SetTxr(FTxr);
    editor.SetPauseText(grid->item(Row - 1, 1)->text());
    // The rectangle is relative to the viewport, so it is the viewport that maps it to the screen;
    // the editor opens right under the cell.
    const QRect cell = grid->visualItemRect(grid->item(Row - 1, 1));
    editor.move(grid->viewport()->mapToGlobal(cell.bottomLeft()));
    if (editor.exec() != QDialog::Accepted)
        return;
    const int first = editor.AllTracks() ? 2 : Row;
    const int last = editor.AllTracks() ? TrackRows() : Row;
    for (int r = first; r <= last; ++r) {
        // The grid shows the pause SetPause returns, not the one asked for, so it agrees with the
        // track even where the two differ.
        const int ms = FTracks->Get(r - 1)->SetPause(editor.Pause());
        grid->item(r - 1, 1)->setText(MsToTimeText(ms));
    }
    SetModified(true);
    UpdateCDSize();
}

// Returns true only if the list was read and every entry became a track. The file is read into a
// local list first, so a failed read changes neither the tracks nor the grid, though a running
// preview has ended.
bool TKlsCDBurnForm::LoadProject(const QString &FileName)
{
    ClosePreview();
    TCDBurnList list;
    const TCDBurnListError error = ReadCDBurnList(FileName, list);
    // A hand-over list serves one burn, whatever it held.
    if (CDBurnListIsHandOver(FileName))
        QFile::remove(FileName);
    if (error != TCDBurnListError::None) {
        // A file that is no list is not shown as the project (a save would
        // overwrite it); the list in the window stays.
        kls::messageBox(Text(error == TCDBurnListError::CannotRead ? "MsgListCannotRead" : "MsgListNotAList") +
                            QStringLiteral("\n\n") + FileName,
                        Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return false;
    }
    FTracks->Clear();
    grid->clearContents();
    // Room for all entries at first. Refused ones take no row, so ten entries with two refused
    // fill rows 1 to 8, and the count is cut to 8 after the loop. At least one row stays in any
    // case.
    grid->setRowCount(std::max(1, int(list.Tracks.size())));
    QStringList skipped;
    for (const TCDBurnListEntry &e : list.Tracks) {
        if (FTracks->AddFile(e.File) < 0) {
            static const char *const reasons[] = {"", "MsgTrackNotFound", "MsgTrackUnsupported", "MsgTrackCannotRead",
                                                  "MsgTrackNoAudio"};
            skipped << CDBurnListSection(e.Number) + QStringLiteral(": ") +
                           (e.File.trimmed().isEmpty() ? Text("MsgListNoFile")
                                                       : e.File + QStringLiteral(": ") +
                                                             Text(reasons[int(FTracks->LastError())]));
            continue;
        }
        const int row = TrackRows();
        const int pause = FTracks->Get(row - 1)->SetPause(e.Pause);
        // The file column keeps the path as written in the list, while AddFiles shows the bare
        // file name.
        FillRow(row, MsToTimeText(pause), e.File, e.Title, e.Artist);
    }
    grid->setRowCount(std::max(1, TrackRows()));
    Renumber();
    UpdateCDSize();
    // A temporary list appears as a new project, so a later save asks for a name instead of
    // writing to the temporary file.
    SetStatusPanel(3, CDBurnListIsTemporary(FileName) ? Text("NewProject") : FileName);
    grid->setCurrentCell(0, 1);
    SetModified(false);
    ShowSelectedTrack(1);
    // A track left out would make a burn of the rest look like the burn of
    // the list: the user hears of it, and a burn asked for with the list
    // does not start.
    if (!skipped.isEmpty()) {
        kls::messageBox(Text("MsgListDamaged") + QStringLiteral("\n\n") + FileName + QStringLiteral("\n\n") +
                            skipped.join(QLatin1Char('\n')),
                        Text("Warning"), kls::MsgButtons::Ok, kls::MsgIcon::Warning, 0, this);
        // The tracks that could be loaded stay in the window; false tells the caller that the list
        // is incomplete.
        return false;
    }
    return true;
}

// Returns false if the dialog is cancelled or the file can't be written. The shown name and the
// modified mark change only after a successful write, so a failed save still counts as unsaved.
bool TKlsCDBurnForm::SaveProject(const QString &FileName, bool Ask)
{
    QString file = FileName;
    if (file.trimmed().isEmpty())
        Ask = true;
    if (Ask) {
        kls::FileDialogRequest request;
        request.Caption = Text("TitleSaveProject");
        request.Folder = StartFolder(FLastSaveFolder, "SaveProject");
        request.FileName = QFileInfo(file).fileName();
        request.Filter = Text("KcdFilter") + QStringLiteral(" (*.kcd)");
        request.Owner = this;
        file = kls::dialogs().saveFileName(request);
        if (file.isEmpty())
            return false;
        // Only a name with no suffix is completed: "mix" becomes "mix.kcd", while "mix.txt" stays
        // as typed.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".kcd");
        FLastSaveFolder = FolderOf(file);
        WriteOwnIni("Path", "SaveProject", FLastSaveFolder);
    }
    TCDBurnList list;
    for (int r = 0; r < TrackRows(); ++r) {
        TCDBurnListEntry e;
        // The path comes from the track, as the grid may show only the file name. Titles and
        // artists come from the grid, because typed texts are not written back to the tracks; a
        // missing cell counts as empty.
        e.File = FTracks->Get(r)->FileName();
        e.Title = grid->item(r, 4) ? grid->item(r, 4)->text() : QString();
        e.Artist = grid->item(r, 5) ? grid->item(r, 5)->text() : QString();
        // A pause text that can't be read, or a missing cell, is saved as two seconds.
        if (!TimeTextToMs(grid->item(r, 1) ? grid->item(r, 1)->text() : QString(), e.Pause))
            e.Pause = 2000;
        list.Tracks.append(e);
    }
    if (!WriteCDBurnList(file, list, true)) {
        kls::messageBox(Text("MsgCannotSave") + QStringLiteral("\n\n") + file, Text("Error"), kls::MsgButtons::Ok,
                        kls::MsgIcon::Error, 0, this);
        return false;
    }
    SetStatusPanel(3, file);
    SetModified(false);
    return true;
}
