#include "trackproc/forms/KlsTrackProcessorSessionListPage.h"

#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorSessionList.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"
#include "wavedata/forms/dialogs/OpenDialogEx.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

TTrackProcessorSessionListPage::TTrackProcessorSessionListPage(TTrackProcessorForm &Form)
    : QObject(&Form), FForm(Form)
{
    setObjectName(QStringLiteral("SessionListPage"));
    auto tx = [this](const char *Key) { return FForm.Text(QLatin1String(Key)); };

    // The window made the list box; it keeps its own keys (none of the
    // track list's).
    QWidget *page = FForm.Page(tpSessionList);
    lbxSessionList = page->findChild<QListWidget *>(QStringLiteral("lbxSessionList"));
    lbxSessionList->setParent(nullptr);
    ClearPageForBuild(page);
    auto *row = new QHBoxLayout(page);
    lbxSessionList->setParent(page);
    row->addWidget(lbxSessionList, 1);
    auto *buttons = new QVBoxLayout();
    BtnSessionListAdd = MakePageButton(page, "BtnSessionListAdd", tx("BtnSessionListAdd"));
    BtnSessionListDelete = MakePageButton(page, "BtnSessionListDelete", tx("BtnSessionListDelete"));
    BtnSessionListClear = MakePageButton(page, "BtnSessionListClear", tx("BtnSessionListClear"));
    BtnSessionListUp = MakePageButton(page, "BtnSessionListUp", tx("BtnUserUp"));
    BtnSessionListDown = MakePageButton(page, "BtnSessionListDown", tx("BtnUserDown"));
    BtnSessionListCheck = MakePageButton(page, "BtnSessionListCheck", tx("BtnSessionListCheck"));
    BtnSessionListStart = MakePageButton(page, "BtnSessionListStart", tx("BtnSessionListStart"));
    int width = 0;
    const auto all = {BtnSessionListAdd,   BtnSessionListDelete, BtnSessionListClear, BtnSessionListUp,
                      BtnSessionListDown, BtnSessionListCheck,  BtnSessionListStart};
    for (TVclxButton *b : all)
        width = std::max(width, b->minimumWidth());
    for (TVclxButton *b : all) {
        b->setMinimumWidth(width);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    row->addLayout(buttons);

    QWidget *info = FForm.Page(tpSessionListInfo);
    ClearPageForBuild(info);
    auto *column = new QVBoxLayout(info);
    SessionListInfoLabel = new QLabel(info);
    SessionListInfoLabel->setObjectName(QStringLiteral("SessionListInfoLabel"));
    SessionListInfoLabel->setWordWrap(true);
    column->addWidget(SessionListInfoLabel);
    column->addStretch();

    SessionListTimer = new QTimer(this);
    SessionListTimer->setObjectName(QStringLiteral("SessionListTimer"));
    SessionListTimer->setInterval(3000);
    connect(SessionListTimer, &QTimer::timeout, this, [this] { SessionListTimerTimer(); });

    BtnSessionListAdd->OnClick = [this](QObject *) { BtnSessionListAddClick(); };
    BtnSessionListDelete->OnClick = [this](QObject *) { BtnSessionListDeleteClick(); };
    BtnSessionListClear->OnClick = [this](QObject *) { BtnSessionListClearClick(); };
    BtnSessionListUp->OnClick = [this](QObject *) { MoveEntry(-1); };
    BtnSessionListDown->OnClick = [this](QObject *) { MoveEntry(1); };
    BtnSessionListCheck->OnClick = [this](QObject *) {
        if (CheckSessionList())
            kls::messageBox(FForm.Text(QStringLiteral("SessionListCheckOk")), FForm.windowTitle(),
                            kls::MsgButtons::Ok, kls::MsgIcon::Information, 0, &FForm);
    };
    BtnSessionListStart->OnClick = [this](QObject *) { BtnSessionListStartClick(); };
    connect(lbxSessionList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

TTrackProcessorSessionListPage::~TTrackProcessorSessionListPage() = default;

QStringList TTrackProcessorSessionListPage::Files() const
{
    QStringList files;
    for (int i = 0; i < lbxSessionList->count(); ++i)
        files << lbxSessionList->item(i)->text();
    return files;
}

void TTrackProcessorSessionListPage::ShowFiles(const QStringList &Files)
{
    const int row = lbxSessionList->currentRow();
    lbxSessionList->clear();
    lbxSessionList->addItems(Files);
    if (!Files.isEmpty())
        lbxSessionList->setCurrentRow(std::clamp(row, 0, int(Files.size()) - 1));
    UpdateButtons();
}

void TTrackProcessorSessionListPage::UpdateButtons()
{
    const bool any = lbxSessionList->count() > 0;
    const int row = lbxSessionList->currentRow();
    const bool idle = !SessionListRunning;
    BtnSessionListAdd->setEnabled(idle);
    BtnSessionListDelete->setEnabled(idle && any);
    BtnSessionListClear->setEnabled(idle && any);
    BtnSessionListCheck->setEnabled(idle && any);
    BtnSessionListStart->setEnabled(idle && any);
    BtnSessionListUp->setEnabled(idle && row > 0);
    BtnSessionListDown->setEnabled(idle && row >= 0 && row < lbxSessionList->count() - 1);
}

void TTrackProcessorSessionListPage::AddFiles(const QStringList &Files)
{
    QStringList files = this->Files();
    for (const QString &f : Files)
        if (!files.contains(f, Qt::CaseInsensitive))
            files.append(f);
    ShowFiles(files);
}

void TTrackProcessorSessionListPage::BtnSessionListAddClick()
{
    TOpenDialogEx dialog(&FForm);
    dialog.setObjectName(QStringLiteral("LoadDialog"));
    dialog.SetTitle(FForm.Text(QStringLiteral("itmLoadSessionList")).remove(QLatin1Char('&')));
    dialog.SetOptions(TFileDialogEx::ofAllowMultiSelect | TFileDialogEx::ofFileMustExist);
    QStringList history;
    QString folder;
    ReadDialogPath(QStringLiteral("TrkProSession"), &history, folder);
    dialog.SetInitialDir(folder.isEmpty() ? FForm.Session.TargetDir : folder);
    dialog.SetFileName(QStringLiteral("*.ktp"));
    dialog.SetFilter(FForm.Text(QStringLiteral("KlarisonicTrackProcessorFormat")) + QStringLiteral(" (*.ktp)"));
    // The program's own folders first, then the last ten the user went to.
    dialog.ClearUserPaths();
    if (const TCfg *cfg = FForm.Editor() ? FForm.Editor()->Cfg : nullptr) {
        dialog.AddUserPath(cfg->LoadPath, FForm.Text(QStringLiteral("SynonymLoadPath")));
        dialog.AddUserPath(cfg->SavePath, FForm.Text(QStringLiteral("SynonymSavePath")));
        dialog.AddUserPath(cfg->RecorderPath, FForm.Text(QStringLiteral("SynonymRecorderPath")));
    }
    dialog.PathHistory() = history;
    dialog.SetPathHistoryAutoUpdate(true);
    dialog.SetPathHistorySize(10);
    if (!dialog.Execute())
        return;
    WriteDialogPath(QStringLiteral("TrkProSession"), dialog.FileName(), &dialog.PathHistory());
    AddFiles(dialog.Files());
}

void TTrackProcessorSessionListPage::BtnSessionListDeleteClick()
{
    const int row = lbxSessionList->currentRow();
    if (row < 0)
        return;
    QStringList files = Files();
    files.removeAt(row);
    ShowFiles(files);
}

void TTrackProcessorSessionListPage::BtnSessionListClearClick()
{
    ShowFiles({});
}

void TTrackProcessorSessionListPage::MoveEntry(int By)
{
    const int row = lbxSessionList->currentRow();
    QStringList files = Files();
    if (row < 0 || row + By < 0 || row + By >= files.size())
        return;
    files.swapItemsAt(row, row + By);
    ShowFiles(files);
    lbxSessionList->setCurrentRow(row + By);
}

void TTrackProcessorSessionListPage::ShowError(const QString &Text)
{
    kls::messageBox(Text, (FForm.windowTitle() + QLatin1Char(' ') + FForm.Text(QStringLiteral("Error"))).trimmed(),
                    kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &FForm);
}

bool TTrackProcessorSessionListPage::CheckSessionList(bool Reset)
{
    const QStringList files = Files();
    if (files.isEmpty())
        return false;
    TCfg cfg;
    ReadCfg(cfg);
    // Each entry is read into a record of its own: the session in the
    // window stays as it is while the list is checked.
    QStringList targets, existing;
    bool ok = true;
    for (const QString &file : files) {
        const QString prefix = file + QStringLiteral("\n\n");
        TTrackProcessorSession session;
        QString error;
        if (!LoadTrackProcessorSession(file, TrackProcessorOptions(), cfg.SavePath, session, error, nullptr, false)) {
            ShowError(error);
            ok = false;
            break;
        }
        if (!CheckTrackProcessorSources(session, error)) {
            ShowError(prefix + error);
            ok = false;
            break;
        }
        if (session.Tracks.empty()) {
            ShowError(prefix + FForm.Text(QStringLiteral("ErrNoTracks")));
            ok = false;
            break;
        }
        // Files written in place of their sources need no target folder.
        if (session.FilesMode && WritesInPlace(session.TrackFileMode))
            ;
        else {
            const QString target = QDir::cleanPath(QFileInfo(session.TargetDir).absoluteFilePath());
            if (targets.contains(target, Qt::CaseInsensitive)) {
                const QString text = prefix + FForm.Text(QStringLiteral("ErrSessionListSameTarget"))
                                     + QStringLiteral("\n\n") + FForm.Text(QStringLiteral("TargetDirectory"))
                                     + QStringLiteral(":\n") + target + QStringLiteral("\n\n\n")
                                     + FForm.Text(QStringLiteral("AskContinueAnyway"));
                if (kls::messageBox(text, FForm.windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Error, 1, &FForm)
                    != kls::MsgResult::Yes) {
                    ok = false;
                    break;
                }
            } else {
                targets.append(target);
            }
            if (!QFileInfo(target).isDir()) {
                ShowError(prefix + FForm.Text(QStringLiteral("ErrTargetDirNotExist")) + QStringLiteral("\n\n") + target);
                ok = false;
                break;
            }
        }
        for (const QString &name : TrackTargetFileNames(session))
            if (QFileInfo::exists(name) && !existing.contains(name, Qt::CaseInsensitive))
                existing.append(name);
    }
    // Nobody is asked once the list runs: files it would overwrite are
    // named now.
    if (ok && !existing.isEmpty())
        ok = kls::messageBox(SessionListOverwriteQuestion(existing), FForm.windowTitle(), kls::MsgButtons::YesNo,
                             kls::MsgIcon::Question, 0, &FForm)
             == kls::MsgResult::Yes;
    if (Reset)
        FForm.ResetSession();
    return ok;
}

void TTrackProcessorSessionListPage::BackToWelcome()
{
    SessionListRunning = false;
    SessionListTimer->stop();
    // START stays down between two sessions; it comes up here.
    if (FForm.BtnStart->Down()) {
        FForm.BtnStart->SetDown(false);
        FForm.ProcessPage->StopProcessing();
        FForm.StopRequested = false;
    }
    FForm.SetPageEnabled(tpWelcome, true);
    FForm.GotoPage(tpWelcome);
    FForm.BtnPrev->setEnabled(false);
    FForm.BtnNext->setEnabled(true);
    // Next comes back to the list.
    FForm.Method = 4;
    UpdateButtons();
}

void TTrackProcessorSessionListPage::BtnSessionListStartClick()
{
    if (SessionListRunning || lbxSessionList->count() == 0)
        return;
    SessionListRunning = true;
    FForm.StopRequested = false;
    UpdateButtons();
    if (CheckSessionList(true))
        StartNextSessionListEntry();
    else
        BackToWelcome();
}

bool TTrackProcessorSessionListPage::StartNextSessionListEntry()
{
    if (lbxSessionList->count() == 0)
        return false;
    FForm.SetPageEnabled(tpSessionListInfo, true);
    FForm.GotoPage(tpSessionListInfo);
    FForm.BtnPrev->setEnabled(false);
    FForm.BtnNext->setEnabled(false);
    SessionListInfoLabel->setText(lbxSessionList->item(0)->text());
    SessionListTimer->start();
    return true;
}

void TTrackProcessorSessionListPage::SessionListTimerTimer()
{
    SessionListTimer->stop();
    // Asked to stop while it waited (Cancel, or the window's close).
    if (FForm.StopRequested) {
        StopSessionList();
        return;
    }
    if (lbxSessionList->count() == 0)
        return;
    SessionListRunning = true;
    FForm.SetPageEnabled(tpWelcome, true);
    FForm.GotoPage(tpWelcome);
    const QString file = lbxSessionList->item(0)->text();
    // A session that cannot be loaded stops the list here and stays in it.
    if (!FForm.SessionFiles->LoadSession(file)) {
        BackToWelcome();
        return;
    }
    lbxSessionList->setCurrentRow(0);
    BtnSessionListDeleteClick();
    // Its Process page, as if the user had walked there and pressed START.
    FForm.SetPageEnabled(tpWelcome, false);
    for (int page : {int(tpParams), int(tpProcess), int(tpDone)})
        FForm.SetPageEnabled(page, true);
    FForm.GotoPage(tpProcess);
    FForm.BtnStart->SetDown(true);
    FForm.ProcessPage->BtnProcessClick();
    // The run ends the list itself (the next entry, or the Done page). A
    // run that did not start at all leaves it here, on that session.
    if (SessionListRunning && !SessionListTimer->isActive() && !FForm.ProcessPage->Running()) {
        SessionListRunning = false;
        UpdateButtons();
    }
}

void TTrackProcessorSessionListPage::StopSessionList()
{
    SessionListTimer->stop();
    SessionListRunning = false;
    UpdateButtons();
    FForm.BtnStart->SetDown(false);
    FForm.ProcessPage->StopProcessing();
    FForm.StopRequested = false;
    FForm.SetPageEnabled(tpDone, true);
    FForm.GotoPage(tpDone);
    FForm.BtnNext->setEnabled(false);
}
