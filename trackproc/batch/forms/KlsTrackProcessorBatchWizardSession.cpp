/*
 * Loads and saves the wizard's list as a session file, working on the wizard's pages, controls and
 * configuration through the reference W. Loading settles the name, checks the file, and only then
 * empties the list and rebuilds it page by page, every page reading its own section by session id.
 * Saving asks for a name, lets WriteSession fill an ini in memory and has BatchSession store it.
 * Both directions share one path history and leave the session's file and folder in FCfg, from
 * which the next dialog starts. FCfg may be null, so its uses are guarded.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizardSession.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSession.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "wavedata/forms/dialogs/OpenDialogEx.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

bool TTrackProcessorBatchWizardSession::LoadSession(const QString &Name)
{
    QString fileName = Name;
    // The name part is empty for an empty name and also for a bare folder such as "D:/sets/", so
    // both bring up the dialog, as a wildcard does.
    const QString namePart = QFileInfo(fileName).fileName();
    if (namePart.isEmpty() || fileName.contains(QLatin1Char('*')) || fileName.contains(QLatin1Char('?'))) {
        TOpenDialogEx dialog(&W);
        dialog.setObjectName(QStringLiteral("OpenSessionDialog"));
        QStringList history;
        QString unused;
        ReadDialogPath(QStringLiteral("TrkProSession"), &history, unused);
        dialog.PathHistory() = history;
        dialog.SetPathHistoryAutoUpdate(true);
        dialog.SetPathHistorySize(10);
        if (W.FCfg) {
            const std::pair<QString, const char *> paths[] = {{W.FCfg->LoadPath, "SynonymLoadPath"},
                                                              {W.FCfg->SavePath, "SynonymSavePath"},
                                                              {W.FCfg->RecorderPath, "SynonymRecorderPath"},
                                                              {W.FCfg->SessionFolder, "SynonymLastPath"}};
            for (const auto &[path, key] : paths)
                if (!path.isEmpty())
                    dialog.AddUserPath(path, W.Text(QLatin1String(key)));
        }
        dialog.SetFilter(W.Text(QStringLiteral("SessionOpenDialogFilter")) + QStringLiteral(" (*.")
                         + BatchSession::Extension + QLatin1Char(')'));
        QString folder;
        // The folder of the name passed in counts only after this window has shown the dialog
        // once. Before that the last session's folder is taken, or SessionFolder when no session
        // is known.
        if (W.FSessionDialogUsed && !fileName.isEmpty())
            folder = QFileInfo(fileName).path();
        else if (W.FCfg && !W.FCfg->SessionFile.isEmpty())
            folder = QFileInfo(W.FCfg->SessionFile).path();
        else if (W.FCfg)
            folder = W.FCfg->SessionFolder;
        dialog.SetInitialDir(folder);
        dialog.SetFileName(namePart.isEmpty() || namePart.contains(QLatin1Char('*')) ? QStringLiteral("*.")
                                                                                              + BatchSession::Extension
                                                                                        : namePart);
        dialog.SetOptions(TFileDialogEx::ofFileMustExist);
        W.FSessionDialogUsed = true;
        if (!dialog.Execute())
            return false;
        fileName = dialog.FileName();
        // The folder and the path history are kept as soon as a file is chosen, before it is
        // checked, so a refused file still moves the next dialog to its folder.
        if (W.FCfg)
            W.FCfg->SessionFolder = QFileInfo(fileName).absolutePath();
        WriteDialogPath(QStringLiteral("TrkProSession"), fileName, &dialog.PathHistory());
    }

    // A file that is no session changes nothing of the list held.
    QString error;
    if (!BatchSession::CheckFile(fileName, &error)) {
        kls::messageBox(W.Text(QStringLiteral("ErrSessionFile")) + QStringLiteral("\n\n") + fileName
                            + QStringLiteral("\n\n") + error,
                        W.Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &W);
        return false;
    }

    // From here on the old list is gone. Entries that fail below are dropped one by one and do not
    // bring it back.
    W.ClearList();
    // The loop below runs the event queue, so the panel is locked to keep clicks and keys there
    // from changing a list that is half built.
    W.ListPanel->setEnabled(false);
    auto *loading = new QLabel(W.Text(QStringLiteral("Loading")), W.SettingsPanel);
    loading->setObjectName(QStringLiteral("LoadingPanel"));
    QFont font = loading->font();
    font.setPointSize(20);
    font.setBold(true);
    loading->setFont(font);
    loading->move(16, 16);
    loading->adjustSize();
    loading->show();

    TIniFile ini(fileName);
    for (const BatchSession::TEntry &entry : BatchSession::ReadList(ini)) {
        // The page is made without a file, as only ReadEntry knows its name from the entry's
        // section. Whether the file opened is therefore asked of FileLoadOk afterwards.
        TTrackProcessorBatchElement *page = W.CreatePage(entry.SessionID, QString());
        if (!page)
            continue;
        page->ReadEntry(ini, entry.SessionID);
        if (!page->FileLoadOk()) {
            // An entry without its section names no file: its section is
            // named, with the reason of a file not found.
            const bool named = !page->FileName().isEmpty();
            const QString what = named ? page->FileName() : QStringLiteral("[%1]").arg(entry.SessionID);
            const QString why = named ? page->FileInfo() : W.Text(QStringLiteral("ErrFileNotFound"));
            kls::messageBox(what + QStringLiteral("\n\n") + why, W.Text(QStringLiteral("Error")), kls::MsgButtons::Ok,
                            kls::MsgIcon::Error, 0, &W);
            // A failed page has not reached AppendEntry, so it is still this function's to delete,
            // after its activity is stopped.
            page->StopActivity(true);
            delete page;
            continue;
        }
        W.AppendEntry(page, -1, entry.Ticked);
        // Lets the window repaint between files, so the list is seen to grow during a long load.
        QApplication::processEvents();
    }
    // However short the load, the panel is seen for a moment.
    QApplication::processEvents();
    kls::clock().sleep(200);
    delete loading;
    W.ListPanel->setEnabled(true);
    // An empty list has no page to select, so the controls are brought up to date directly.
    if (W.Count() > 0)
        W.Select(0);
    else
        W.UpdateControls();
    // The session counts as loaded even when some or all of its entries were dropped, so the next
    // save dialog proposes this file again.
    if (W.FCfg)
        W.FCfg->SessionFile = fileName;
    W.StatusBar->showMessage(fileName);
    return true;
}

void TTrackProcessorBatchWizardSession::WriteSession(TCustomIniFile &Ini) const
{
    // List positions in the file start at 1 while the wizard's indexes start at 0: the page at
    // index 0 is written as entry 1. An entry holds only the position and the session id, and the
    // id leads to the page's own section, so ids must be unique within the list.
    BatchSession::WriteCount(Ini, W.Count());
    for (int p = 1; p <= W.Count(); ++p) {
        TTrackProcessorBatchElement *page = W.Page(p - 1);
        page->WriteEntry(Ini);
        BatchSession::WriteEntry(Ini, p, page->SessionID());
    }
    // Only ticked positions are written; an unticked file is known by the lack of a tick.
    for (int p = 1; p <= W.Count(); ++p)
        if (W.Ticked(p - 1))
            BatchSession::WriteTick(Ini, p);
}

bool TTrackProcessorBatchWizardSession::SaveSession()
{
    TFileDialogEx dialog(&W, true);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.SetTitle(W.Text(QStringLiteral("SessionSaveDialogTitle")));
    dialog.SetDefaultExt(BatchSession::Extension);
    dialog.SetFilter(W.Text(QStringLiteral("SessionOpenDialogFilter")) + QStringLiteral(" (*.")
                     + BatchSession::Extension + QLatin1Char(')'));
    dialog.SetOptions(TFileDialogEx::ofOverwritePrompt | TFileDialogEx::ofPathMustExist);
    QStringList history;
    QString unused;
    ReadDialogPath(QStringLiteral("TrkProSession"), &history, unused);
    dialog.PathHistory() = history;
    dialog.SetPathHistoryAutoUpdate(true);
    dialog.SetPathHistorySize(10);
    if (W.FCfg) {
        dialog.SetInitialDir(!W.FCfg->SessionFile.isEmpty() ? QFileInfo(W.FCfg->SessionFile).path()
                                                            : W.FCfg->SessionFolder);
        dialog.SetFileName(QFileInfo(W.FCfg->SessionFile).fileName());
    }
    if (!dialog.Execute())
        return false;
    QString fileName = dialog.FileName();
    // A name without a suffix gets the session's, so "set1" becomes "set1.ktb". A suffix already
    // there is kept whatever it is: "set.old" stays as typed.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + BatchSession::Extension;
    // Written whole into memory first, then into the file in one go: a
    // failed write leaves the old file as it was.
    TMemIniFile memory(fileName);
    WriteSession(memory);
    QString error;
    if (!BatchSession::SaveIniAs(memory, fileName, &error)) {
        kls::messageBox(W.Text(QStringLiteral("ErrSessionWrite")) + QStringLiteral("\n\n") + fileName
                            + QStringLiteral("\n\n") + error,
                        W.Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &W);
        // Leaving here keeps the history, SessionFile and SessionFolder as they were, so the
        // wizard goes on pointing at the last session that was really stored.
        return false;
    }
    WriteDialogPath(QStringLiteral("TrkProSession"), fileName, &dialog.PathHistory());
    if (W.FCfg) {
        W.FCfg->SessionFile = fileName;
        W.FCfg->SessionFolder = QFileInfo(fileName).absolutePath();
    }
    W.StatusBar->showMessage(fileName);
    return true;
}
