// Song-list mode from the main window: the Song-list button and its Tools
// item open and close the song-list window; the window's current song is
// opened as the document, played on at the end of each song, and stepped
// through with Rewind and End.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"
#include "mainwindow/forms/KlsSongList.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QAction>

#include <algorithm>

void TMainForm::BindSongListCommands()
{
    // The button and the menu item switch the session's mode; the button
    // only shows it.
    BtnSongList->OnClick = [this](QObject *) { SetSongListMode(!Session->State.SongListMode); };
    BindItem("MnuToolsSongList", [this] { SetSongListMode(!Session->State.SongListMode); });
}

void TMainForm::SetSongListMode(bool On)
{
    if (On)
        OpenSongList(QString());
    else
        SongListModeOff();
    UpdateStatusBar();
    UpdateControls(true);
}

void TMainForm::ShowSongListMode(bool On)
{
    Session->State.SongListMode = On;
    BtnSongList->SetDown(On);
}

void TMainForm::OpenSongList(const QString &ListFileName)
{
    if (EditModeWanted) {
        SetEditMode(false);
    }
    if (std::any_of(Editors.begin(), Editors.end(), [](TWavEditor *e) { return e != nullptr; })) {
        ShowSongListMode(false);
        return;
    }
    ShowSongListMode(true);
    SongListReturnFile = Documents->ActiveWav().FileName;
    BtnRewind->SetHint(Text(QStringLiteral("HintBtnRewind2")));
    BtnEndPos->SetHint(Text(QStringLiteral("HintBtnEndPos2")));
    if (!SongListForm) {
        SongListForm = new TSongListForm(MdiArea, CfgListFileName());
        SongListForm->OnClosed = [this](QObject *) { SongListClosed(); };
        SongListForm->OnListChange = [this](QObject *) { ClosePlayerDocument(); };
        SongListForm->OnSongChange = [this](QObject *Form, const QString &FileName) { SongListSelect(Form, FileName); };
        SongListForm->OnPlaySong = [this](QObject *) { SongListPlay(); };
        SongListForm->OnEscape = [this](QObject *) { SongListStop(); };
    }
    SongListForm->SetCfg(&Cfg);
    SongListForm->show();
    if (ChildWindowState == 2)
        SongListForm->Frame()->showMaximized();
    else
        SongListForm->Frame()->show();
    SongListForm->OpenSongList(ListFileName);
    UpdateStatusBar();
    UpdateControls(true);
}

void TMainForm::SongListModeOff()
{
    ShowSongListMode(false);
    BtnRewind->SetHint(Text(QStringLiteral("HintRewind")));
    BtnEndPos->SetHint(Text(QStringLiteral("HintEndPos")));
    if (TSongListForm *form = SongListForm) {
        SongListForm = nullptr;
        form->Frame()->close();
    }
    ClosePlayerDocument();
    SongListFailed = false;
    SongChangePending = false;
    const QString back = SongListReturnFile;
    SongListReturnFile.clear();
    if (!back.isEmpty())
        OpenFileIntoSlot(back, false, false, 1.0f);
}

void TMainForm::LeaveSongListMode()
{
    // As the button does when it is raised: the list's document goes.
    if (!Session->State.SongListMode && !SongListForm)
        return;
    SetSongListMode(false);
}

void TMainForm::SongListClosed()
{
    // Closed by the main window itself, or while the program ends.
    if (!SongListForm || Closing) {
        SongListForm = nullptr;
        return;
    }
    SongListForm = nullptr;
    SongListModeOff();
    UpdateStatusBar();
    UpdateControls(true);
}

void TMainForm::SongListSelect(QObject *, const QString &FileName)
{
    if (!Session->State.SongListMode || Closing)
        return;
    const bool wasPlaying = Session->Playing() || SongChangePending;
    if (wasPlaying)
        StopPlayback();
    SongChangePending = false;
    UpdateStatusBar();
    bool opened = false;
    if (!FileName.isEmpty()) {
        opened = OpenFileIntoSlot(FileName, false, !RemoteCommandActive && !TimerRecordingActive, 1.0f);
        if (wasPlaying && opened)
            RequestPlay(Transport->Backward, Transport->SpeedNumber);
    }
    // Only a song that failed is an error; no song is an empty list.
    SongListFailed = !FileName.isEmpty() && !opened;
    if (!opened) {
        ClosePlayerDocument();
        Transport->PositionMs = 0;
    }
    UpdateStatusBar();
    UpdateControls(true);
}

void TMainForm::SongListPlay()
{
    if (Session->State.SongListMode && !Session->Playing())
        RequestPlay(false, 1);
}

void TMainForm::SongListStop()
{
    if (Session->State.SongListMode && Session->Playing())
        StopPlayback();
}

bool TMainForm::SongListStatusText(QString &Panel0)
{
    const int count = SongListForm->SongCount();
    const int current = SongListForm->CurrentSong();
    if (SongListFailed || SongListForm->FileFailed()) {
        Panel0 = Text(QStringLiteral("SongListError"));
        return false;
    }
    if (count == 0) {
        Panel0 = Text(QStringLiteral("EmptySongList"));
        return false;
    }
    if (current < 0) {
        Panel0 = Text(QStringLiteral("NoSongSelected"));
        return false;
    }
    Panel0 = Text(QStringLiteral("Song")) + QLatin1Char(' ') + QString::number(current + 1) + QLatin1Char(' ')
             + Text(QStringLiteral("of")) + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" = ")
             + SongListForm->SongAt(current);
    return true;
}

void TMainForm::SongListStep(bool Forward)
{
    const int count = SongListForm->SongCount();
    if (count == 0)
        return;
    const int current = SongListForm->CurrentSong();
    const int next = Forward ? (current + 1 >= count ? 0 : current + 1) : (current <= 0 ? count - 1 : current - 1);
    SongListForm->SelectSong(next);
}

bool TMainForm::SongListPlayNext()
{
    if (!Session->State.SongListMode || !SongListForm || SongListForm->SongCount() == 0)
        return false;
    if (!Session->Playing())
        return true;
    const int current = SongListForm->CurrentSong();
    const int next = current + 1 >= SongListForm->SongCount() ? 0 : current + 1;
    if (next == current) {
        // A list of one song: its own start is the next title; the window
        // would see no change of the song and playback would hang stopped.
        StopPlayback();
        Transport->PositionMs = 0;
        Documents->ActiveWav().Position = 0;
        RequestPlay(false, 1);
        return true;
    }
    // The window opens the next song at its next check, and playback goes on.
    Session->Output()->SetStart(false);
    SongChangePending = true;
    SongListForm->SelectSong(next);
    return true;
}
