// After the start stages: the splash and the welcome sound, the memory
// advice about temporary files, placing and showing the window, and the
// last work restored (the last file, the editors with their rectangles, the
// display windows); on closing the editors and display windows are stored
// for the next start.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsSupport.h"
#include "foundation/core/config/MemStatusEx.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsAppVisible.h"
#include "foundation/forms/ui/KlsWorkArea.h"
#include "mainwindow/forms/KlsAbout.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "mainwindow/forms/KlsSignalDesk.h"
#include "mainwindow/core/KlsWelcomeSound.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <array>

namespace {

// The display windows in the order they are reopened, with their [Window] flags.
struct TReopenEntry {
    // The key under which Displays finds the window and under which its position is stored, so the
    // same text has to serve for saving and reopening.
    const char *Name;
    // A member pointer lets one table both read the flag on reopening and write it on closing,
    // through Cfg.*entry.Flag.
    bool TCfg::*Flag;
};
// The order counts: WMReopenDisplays takes the message parameter less one as the index, so 1 is
// FFT and 5 is Disco.
constexpr std::array<TReopenEntry, 5> ReopenOrder{{{"FFT", &TCfg::FFTDisplay},
                                                   {"FFT3D", &TCfg::FFTDisplay3D},
                                                   {"Oscilloscope", &TCfg::Oscilloscope},
                                                   {"Lissajous", &TCfg::Lissjous},
                                                   {"Disco", &TCfg::Disco}}};

// Marks put in place of a real left edge in the editor history. AddEditorHistoryEntry writes them
// and RestoreEditors compares with >= and <=, so both sides must keep to the same values.
constexpr int MaximizedLeft = 99999;
constexpr int MinimizedLeft = -99999;

} // namespace

// Only creates and connects the two timers; neither runs yet. The repeating one drives the welcome
// stage through its Tag, the single-shot one limits how long the splash stays.
void TMainForm::BindWelcome()
{
    WelcomeTimer = new TTimer(this);
    WelcomeTimer->setObjectName(QStringLiteral("WelcomeTimer"));
    WelcomeTimer->setInterval(100);
    connect(WelcomeTimer, &QTimer::timeout, this, &TMainForm::WelcomeTimerTimer);
    CloseStartupInfoBoxTimer = new TTimer(this);
    CloseStartupInfoBoxTimer->setObjectName(QStringLiteral("CloseStartupInfoBoxTimer"));
    CloseStartupInfoBoxTimer->setInterval(8000);
    CloseStartupInfoBoxTimer->setSingleShot(true);
    connect(CloseStartupInfoBoxTimer, &QTimer::timeout, this, &TMainForm::CloseSplash);
}

// Tag adds up the elapsed milliseconds. The first tick (Tag 100) opens the splash and starts the
// sound, later ticks only wait until Splash is null, and then the start goes on. Without a splash
// the first tick goes straight on to AfterWelcomeScreen.
void TMainForm::WelcomeTimerTimer()
{
    WelcomeTimer->Tag += WelcomeTimer->interval();
    // Tick 80 gives 8000 and still waits; tick 81 gives 8100 and ends the wait. The timer stops
    // before the splash closes, so the OnClosed handler finds it inactive and leaves Tag alone.
    if (WelcomeTimer->Tag > 8000) {
        WelcomeTimer->stop();
        CloseSplash();
    }
    if (WelcomeTimer->Tag <= WelcomeTimer->interval()) {
        const bool files = !CommandLineFiles.isEmpty();
        if (!KlsCfgFlags.DebugMode && !files && !CommandLineSwitch(QStringLiteral("-NOLOGO")) && Cfg.WelcomeScreen) {
            auto *splash = new TDlgAbout(this);
            // The dialog frees itself on closing, which is why OnClosed has to clear Splash: the
            // tick takes a null Splash as the sign to go on.
            splash->setAttribute(Qt::WA_DeleteOnClose);
            splash->setObjectName(QStringLiteral("Splash"));
            splash->SetVersion(GetVersionText(), QString());
            splash->SetNavigationVisible(false);
            splash->OKBtn->hide();
            splash->setWindowFlag(Qt::WindowStaysOnTopHint);
            splash->OnClosed = [this](QObject *) {
                CloseStartupInfoBoxTimer->stop();
                setEnabled(true);
                Splash = nullptr;
                // Closed early, while the ticks still run: the large Tag sends the next tick
                // through the time-over branch, where Splash is already null and the start
                // continues.
                if (WelcomeTimer->isActive())
                    WelcomeTimer->Tag = 99999;
            };
            // Centred in the work area, without the task bar: a splash 600 wide on a work area
            // 1920 wide starts 660 from its left edge.
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                const QRect work = screen->availableGeometry();
                splash->move(work.left() + (work.width() - splash->width()) / 2,
                             work.top() + (work.height() - splash->height()) / 2);
            }
            Splash = splash;
            splash->show();
            CloseStartupInfoBoxTimer->start();
        }
        const QString sound = ProgramFolder() + QStringLiteral("welcome.mp3");
        if (!files && !KlsCfgFlags.DebugMode && Cfg.WelcomeSound && QFileInfo::exists(sound) && SoundOutputAvailable) {
            auto *thread = new TWelcomeSound(this);
            thread->FileName = sound;
            thread->DevNr = Cfg.PlaybackDevice;
            // The thread object deletes itself once its run has ended, so nobody has to wait for
            // the sound.
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            WelcomeSound = thread;
            thread->start();
        }
    }
    if (!Splash) {
        WelcomeTimer->stop();
        AfterWelcomeScreen();
    }
}

// Does nothing without a splash, so both the tick and the single-shot timer may call it, in either
// order.
void TMainForm::CloseSplash()
{
    if (Splash)
        Splash->close();
}

// Deletes the dialog directly instead of closing it. The single-shot timer is stopped first
// because no close handler can be relied on here; deleting null does nothing.
void TMainForm::FreeSplash()
{
    CloseStartupInfoBoxTimer->stop();
    delete Splash.data();
}

// Only asks the thread to stop and returns at once; the thread may still be running afterwards.
void TMainForm::StopWelcomeSound()
{
    if (WelcomeSound)
        WelcomeSound->requestInterruption();
}

// A refused close keeps the program running. Quitting is requested explicitly because this can be
// called during the start, before the main window was ever shown.
void TMainForm::EndProgram()
{
    if (close() && !isVisible())
        QCoreApplication::quit();
}

void TMainForm::EndProgramAtOnce()
{
    // No question and nothing stored, as an immediate end would; but the
    // run's temporary files and its socket still go with the window.
    EndingAtOnce = true;
    // The close handling runs inside this call, so EndingAtOnce has to be set before it.
    close();
    if (!isVisible())
        QCoreApplication::quit();
}

// Runs once the splash is gone. The questions that can end the program come first, then the window
// is placed and shown, then the last work is restored. The early returns leave the window unshown
// because the program is already ending.
void TMainForm::AfterWelcomeScreen()
{
    if (!CheckTempFileMode())
        return;
    // The wizard runs only while the audio setup is not marked as done, and the question follows
    // only if the wizard fails. Any answer but No goes on with the start.
    if (!Cfg.DeviceWizardOk && !RunAudioConfigWizard()) {
        const kls::MsgResult answer =
            kls::messageBox(Text(QStringLiteral("ErrAudioConfigNotOk")), Text(QStringLiteral("Warning")),
                            kls::MsgButtons::YesNo, kls::MsgIcon::Warning, 0, this);
        if (answer == kls::MsgResult::No) {
            EndProgram();
            return;
        }
    }

    // Placed and shown only now: every window of the start came and went
    // before, one after another, and the start wizard that follows is modal.
    ShowBuiltMainWindow(*this);

    // The array starts zeroed, so a slot the reading leaves untouched becomes a null rectangle.
    // WriteEditorRects is the counterpart.
    if (Cfg.SaveMDIPositions) {
        std::array<TCfgWindowPos, SlotCount> positions{};
        ReadMDIPositions(positions.data(), SlotCount - 1);
        for (int slot = 0; slot < SlotCount; ++slot) {
            const TCfgWindowPos &p = positions[size_t(slot)];
            EditorRects[size_t(slot)] = QRect(p.Left, p.Top, p.Width, p.Height);
        }
    }
    // Set on a hidden start too, when ShowBuiltMainWindow has placed the window but not shown it.
    WindowShown = true;
    MdiArea->viewport()->update();

    // Files on the command line take the place of the start wizard and the last session; only the
    // display windows still come back. Debug mode restores as if no files were given.
    if (CommandLineFiles.isEmpty() || KlsCfgFlags.DebugMode) {
        const bool wizardConfirmed = Cfg.Wizard && ShowStartWizard(false);
        if (Cfg.ToolWindows != 0)
            RequestDisplayReopen();
        // A confirmed wizard has already chosen the work to do, so the old session must not be
        // loaded on top of it.
        if (!wizardConfirmed) {
            if (Cfg.ReloadLastFile)
                ReloadLastFile();
            if (Cfg.ReloadLastEditors)
                RestoreEditors();
        }
    } else if (Cfg.ToolWindows != 0) {
        RequestDisplayReopen();
    }
    QTimer::singleShot(50, this, &TMainForm::AfterWelcomeScreenTimer);
}

// Hidden means any one of three: the program made invisible, an icon in the tray, or a minimized
// window.
bool IsHiddenStart(const TMainForm &Form)
{
    return !IsAppVisible() || Form.TrayIcon || Form.isMinimized();
}

void ShowBuiltMainWindow(TMainForm &Form)
{
    PlaceMainWindow(Form);
    if (!IsHiddenStart(Form))
        Form.show();
}

// Works on a reference into Cfg, so the default taken for an unusable rectangle is also stored.
// For a work area of 1920 by 1040 at the origin, DefaultPositionRect gives left 460, top 50, right
// 1460, bottom 800. Without a screen nothing changes.
void PlaceMainWindow(TMainForm &Form)
{
    TCfgRect &position = Form.Cfg.Position;
    if (IsUsableRect(position)) {
        Form.move(position.Left, position.Top);
        Form.resize(position.Right - position.Left, position.Bottom - position.Top);
    } else if (const QScreen *screen = Form.screen() ? Form.screen() : QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        ApplyRect(&Form,
                  TMainForm::DefaultPositionRect(
                      TCfgRect{work.left(), work.top(), work.left() + work.width(), work.top() + work.height()}),
                  true);
        // The rectangle taken, as closing stores it: placing again keeps it.
        position = StoredPosition(Form);
    }
}

void TMainForm::AfterWelcomeScreenTimer()
{
    // Taken before the window state is touched, since showMaximized would itself end a minimized
    // start.
    const bool hidden = IsHiddenStart(*this);
    // Placed again now that it is mapped: a window manager may have put it
    // where it found room.
    if (IsUsableRect(Cfg.Position) && !isMaximized())
        PlaceFrame(this, QPoint(Cfg.Position.Left, Cfg.Position.Top));
    // On a hidden start only the maximized bit is added to the state, so the window stays out of
    // sight and is maximized when it comes back.
    if (Cfg.Maximized) {
        if (hidden)
            setWindowState(windowState() | Qt::WindowMaximized);
        else
            showMaximized();
    }
    if (!hidden) {
        raise();
        activateWindow();
    }
    // For the other ToolWindows values AfterWelcomeScreen has made this request already; with 0 it
    // waits until the window has its final place and state.
    if (Cfg.ToolWindows == 0)
        RequestDisplayReopen();
    StartupComplete = true;
}

// Returns false only when the user cancels and the program is ending. When the memory cannot be
// read or no advice applies, the start simply goes on.
bool TMainForm::CheckTempFileMode()
{
    if (ReadIniFileBool(CfgIniFileName(), QStringLiteral("MainForm"), QStringLiteral("SkipCheckTempFile"), false))
        return true;
    TMemoryStatusEx status;
    if (!ReadMemoryStatus(status))
        return true;
    // Whole mebibytes, rounded down: 1610612736 bytes give 1536.
    const quint64 ram = status.ullTotalPhys / 1048576u;
    // The code below writes TempFiles 1 for on and 2 for off. With 1536 MB and TempFiles 2
    // switching on is advised; with 4096 MB and a limit of 512 switching off is advised even if
    // TempFiles is already 2. The two can't both hold, as the memory tests exclude each other.
    const bool switchOn = ram < 2000 && Cfg.TempFiles > 1;
    const bool switchOff = ram >= 2000 && (Cfg.TempFiles == 1 || Cfg.TempFileLimit < 1024);
    if (!switchOn && !switchOff)
        return true;
    const QString blank = QStringLiteral("\n\n");
    const QString text = Text(QStringLiteral("ThisComputerHasRAM")).replace(QStringLiteral("{ram}"), QString::number(ram))
                         + blank + Text(switchOn ? QStringLiteral("RecommendSwitchOnTempFile")
                                                 : QStringLiteral("RecommendSwitchOffTempFile"))
                         + blank
                         + Text(switchOn ? QStringLiteral("AskSwitchOnTempFile") : QStringLiteral("AskSwitchOffTempFile"));
    bool checked = false;
    const int answer = MessageBoxWithCheck(this, text, windowTitle(), BoxYesNoCancel | BoxIconQuestion,
                                           Text(QStringLiteral("DontShowThisMsgAgain")), checked);
    // Tested before the check box is looked at, so a tick made along with Cancel is not stored.
    // With Yes or No it is.
    if (answer == int(kls::MsgResult::Cancel)) {
        EndProgramAtOnce();
        return false;
    }
    if (checked)
        WriteIniFileBool(CfgIniFileName(), QStringLiteral("MainForm"), QStringLiteral("SkipCheckTempFile"), true);
    if (answer == int(kls::MsgResult::Yes)) {
        if (switchOn) {
            Cfg.TempFiles = 1;
        } else {
            Cfg.TempFiles = 2;
            // A limit the user has stored is kept if it is at least 1024.
            if (!TempFileLimitStored() || Cfg.TempFileLimit < 1024)
                Cfg.TempFileLimit = DefaultTempFileLimit();
        }
        // Handed on and written at once, before the later start steps reopen any file.
        SetWavTempSettings(Cfg);
        WriteCfg(Cfg);
    }
    return true;
}

void TMainForm::ReloadLastFile()
{
    QString files[9];
    ReadFileHistory(files);
    if (files[0].isEmpty())
        return;
    // If opening fails, the active document loses its name, type and format, so it cannot pass for
    // the last file.
    if (!OpenFileIntoSlot(files[0], false, !RemoteCommandActive && !TimerRecordingActive, 1.0f)) {
        TWav &wav = Documents->ActiveWav();
        wav.FileName.clear();
        wav.FileType = TWavFileType::None;
        wav.FileFormat = TWavFileFormat::None;
        UpdateStatusBar();
    }
}

// Reopens the stored editors in the order SaveEditorHistory wrote them. Entries without a file, or
// whose file is gone or fails to open, are skipped and the rest still come. ReopeningEditors stays
// set for the whole loop.
void TMainForm::RestoreEditors()
{
    ReopeningEditors = true;
    TCfgEditorHistory history;
    ReadEditorHistory(history);
    for (const TCfgEditorHistoryItem &item : history) {
        if (item.File.isEmpty() || !QFileInfo::exists(item.File))
            continue;
        // Cleared for each entry, so a maximized or minimized editor does not inherit the
        // rectangle of the one before.
        EditorRestoreBounds = QRect();
        Qt::WindowState state = Qt::WindowNoState;
        // ChildWindowState 2 maximizes every editor, even one stored as minimized. Otherwise the
        // rectangle is repaired field by field: left -20, top 30, width 8, height 300 becomes 0,
        // 30, 760, 300.
        if (item.Left >= MaximizedLeft || ChildWindowState == 2) {
            state = Qt::WindowMaximized;
        } else if (item.Left <= MinimizedLeft) {
            state = Qt::WindowMinimized;
        } else {
            // What is not stored keeps the editor's designed place and size.
            EditorRestoreBounds = QRect(std::max(item.Left, 0), std::max(item.Top, 0),
                                        item.Width > 10 ? item.Width : 760, item.Height > 20 ? item.Height : 420);
        }
        if (!OpenFileIntoSlot(item.File, false, false, 1.0f))
            continue;
        if (!EditMode) {
            SetEditMode(true);
        }
        // Lets the events of the newly opened editor be handled before its frame is given the
        // stored state.
        QCoreApplication::processEvents();
        if (TWavEditor *editor = CurrentEditor()) {
            QWidget *frame = editor->Frame();
            if (state == Qt::WindowMaximized)
                frame->showMaximized();
            else if (state == Qt::WindowMinimized)
                frame->showMinimized();
            else
                frame->showNormal();
        }
    }
    EditorRestoreBounds = QRect();
    if (TWavEditor *active = ActiveEditor(); active && ChildWindowState == 2)
        active->Frame()->showMaximized();
    ReopeningEditors = false;
    FitEditorsIntoArea();
}

void TMainForm::FitEditorsIntoArea()
{
    // The layout as it stands after what was just shown or docked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    KeepEditorsInSight();
}

void TMainForm::AddEditorHistoryEntry(TWavEditor *Editor, QList<TCfgEditorHistoryItem> &History)
{
    const int slot = SlotOfEditor(Editor);
    // An editor without a slot has no document to name, and the negative number must not reach the
    // Wavs index.
    if (slot < 0)
        return;
    TCfgEditorHistoryItem item;
    item.File = Documents->Wavs[size_t(slot)].FileName;
    const QWidget *frame = Editor->Frame();
    const QRect r = frame->geometry();
    // The marks replace only the left edge. Top, width and height are then those of the maximized
    // or minimized frame, which RestoreEditors ignores for such entries.
    item.Left = frame->isMaximized() ? MaximizedLeft : frame->isMinimized() ? MinimizedLeft : r.left();
    item.Top = r.top();
    item.Width = r.width();
    item.Height = r.height();
    History << item;
}

void TMainForm::SaveEditorHistory()
{
    // From the bottom of the stack to the top, the active editor last: it
    // is opened last next time and ends up active again.
    TCfgEditorHistory history;
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    TWavEditor *activeEditor = nullptr;
    for (QMdiSubWindow *child : MdiArea->subWindowList(QMdiArea::StackingOrder)) {
        // Display windows can be children of the same area; the cast leaves them out.
        auto *editor = qobject_cast<TWavEditor *>(child->widget());
        if (!editor || SlotOfEditor(editor) < 0)
            continue;
        if (child == active)
            activeEditor = editor;
        else
            AddEditorHistoryEntry(editor, history);
    }
    if (activeEditor)
        AddEditorHistoryEntry(activeEditor, history);
    WriteEditorHistory(history);
}

void TMainForm::WriteEditorRects()
{
    std::array<TCfgWindowPos, SlotCount> positions{};
    for (int slot = 0; slot < SlotCount; ++slot) {
        const QRect &r = EditorRects[size_t(slot)];
        positions[size_t(slot)] = TCfgWindowPos{r.left(), r.top(), r.width(), r.height()};
    }
    WriteMDIPositions(positions.data(), SlotCount - 1);
}

void TMainForm::RequestDisplayReopen()
{
    PostMessage(TMainMessage::ReopenDisplays, 0);
}

// Opens one display per message and posts the next number, so the event loop runs in between.
// Number 0 opens nothing and only starts the chain; 1 to 5 each try one table entry, and after 5
// the editors are fitted into the area.
void TMainForm::WMReopenDisplays(qint64 Param1)
{
    if (Param1 >= 1 && Param1 <= qint64(ReopenOrder.size())) {
        const TReopenEntry &entry = ReopenOrder[size_t(Param1 - 1)];
        // With ToolWindows 2 a display comes back only if positions are saved too, the same
        // condition SaveDisplayWindows sets the flag by. One that is already open is left alone,
        // so a repeated request does no harm.
        if (Cfg.*entry.Flag && (Cfg.ToolWindows != 2 || Cfg.SaveMDIPositions))
            if (TMainDisplay *display = Displays->Find(QLatin1String(entry.Name)); display && !display->Window)
                Displays->Open(*display);
    }
    if (Param1 < qint64(ReopenOrder.size()))
        PostMessage(TMainMessage::ReopenDisplays, Param1 + 1);
    else
        FitEditorsIntoArea();
}

// Must run while the display windows still exist, since a missing window clears its flag. The
// flags change only in Cfg here; the caller has to see that it is written.
void TMainForm::SaveDisplayWindows()
{
    for (const TReopenEntry &entry : ReopenOrder) {
        const QString name = QLatin1String(entry.Name);
        QWidget *window = Displays->Window(name);
        // Null for a closed display and for one that is not a child of the document area.
        auto *child = window ? qobject_cast<QMdiSubWindow *>(window->parentWidget()) : nullptr;
        Cfg.*entry.Flag = window && (Cfg.ToolWindows != 2 || (Cfg.SaveMDIPositions && child));
        // The geometry of a maximized or minimized child would overwrite its normal place, so the
        // position stored earlier stays.
        if (Cfg.SaveMDIPositions && child && TMainDisplays::NormalState(child)) {
            const QRect r = child->geometry();
            WriteMDIPosition(name, TCfgWindowPos{r.left(), r.top(), r.width(), r.height()});
        }
    }
}

void TMainForm::CloseToolWindowsForRecording()
{
    // Closed whatever the ToolWindows setting, unlike the displays below.
    if (Specials)
        Specials->close();
    // Displays that are documents would cover the recording's.
    if (Cfg.ToolWindows == 2)
        for (const char *name : {"FFT", "Oscilloscope", "Lissajous", "Disco"})
            if (TMainDisplay *d = Displays->Find(QLatin1String(name)); d && d->Window)
                Displays->Close(*d);
}
