// The recorder window and what the main window does before a recording
// starts: the start dialog, the new document and the editor that shows the
// recording. The recording itself is KlsMainRecord.cpp's.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/forms/KlsRecordMonitor.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordingSession.h"

#include "devices/forms/KlsRecorderStart.h"
#include "devices/forms/KlsRecorderStartStream.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsWorkArea.h"
#include "mainwindow/forms/KlsMainDisplays.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <algorithm>

namespace {

// A recording runs (the input runs for level monitoring too).
bool Recording(const TMainForm &Form)
{
    return Form.RecordingSession->Pump && Form.IsRecording();
}

} // namespace

// Each menu entry is placed relative to a neighbour found by its object name; where that neighbour
// is missing, its entry is simply left out. The inserted entries and the popup's second one share
// MnuFileRecorderClick, so the recorder window opens the same way from all of them.
void TMainForm::BindRecorderHandlers()
{
    // File > Recorder before the settings, Run > Recorder after level
    // monitoring, and the Record button's popup.
    auto insert = [this](const char *Neighbour, const char *Name, const char *Caption, bool After) -> QAction * {
        QAction *next = Item(QLatin1String(Neighbour));
        // The menu is taken from the neighbour's QObject parent, so an action owned by something
        // other than a QMenu gives nullptr here and nothing is inserted.
        auto *menu = next ? qobject_cast<QMenu *>(next->parent()) : nullptr;
        if (!menu)
            return nullptr;
        auto *a = new QAction(QLatin1String(Caption), menu);
        a->setObjectName(QLatin1String(Name));
        if (After) {
            // QMenu inserts only before an action, so "after" means before the following one. With
            // the neighbour at index 3 of 4 actions, at is 4, past the end, and the null action
            // makes insertAction append.
            const QList<QAction *> actions = menu->actions();
            const qsizetype at = actions.indexOf(next) + 1;
            menu->insertAction(at < actions.size() ? actions[at] : nullptr, a);
        } else {
            menu->insertAction(next, a);
        }
        connect(a, &QAction::triggered, this, [this] { MnuFileRecorderClick(); });
        return a;
    };
    insert("MnuFileSetup", "MnuFileRecorder", "#MnuFileRecorder", false);
    insert("MnuRunRecordLevel", "MnuRunRecorder", "#MnuFileRecorder", true);

    auto *popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("BtnRecordPopupMenu"));
    QAction *record = popup->addAction(QStringLiteral("#MnuRunRecord"));
    record->setObjectName(QStringLiteral("MnuPopupRunRecord"));
    connect(record, &QAction::triggered, this, [this] { MnuRunRecordClick(); });
    QAction *recorder = popup->addAction(QStringLiteral("#MnuFileRecorder"));
    recorder->setObjectName(QStringLiteral("MnuPopupRecorder"));
    connect(recorder, &QAction::triggered, this, [this] { MnuFileRecorderClick(); });
    // With this policy Qt emits customContextMenuRequested and leaves the menu to the handler. The
    // position arrives in the button's own coordinates and must be mapped to the screen for the
    // popup.
    BtnRecord->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BtnRecord, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &At) { popup->popup(BtnRecord->mapToGlobal(At)); });
}

void TMainForm::MnuFileRecorderClick()
{
    ShowRecorderWindow();
}

// A hidden recorder window does not count, since a dialog owned by it would have no visible window
// to stay above.
QWidget *TMainForm::DialogOwner()
{
    if (RecorderWindow && RecorderWindow->isVisible())
        return RecorderWindow;
    return this;
}

// The window is created once and kept until RecorderWindowClosed clears the pointer. A further
// call hands the open window the current settings, puts it back in its place and activates it.
void TMainForm::ShowRecorderWindow()
{
    if (!RecorderWindow) {
        RecorderWindow = new TKlsRecorderWizardForm(this);
        RecorderWindow->OnCloseNotify = [this](QObject *) { RecorderWindowClosed(); };
        RecorderWindow->OnCommand = [this](QObject *Window, TKlsRecorderWizardCommand Command) {
            RecorderWindowCommand(Window, Command);
        };
    }
    RecorderWindow->SetCfg(Cfg);
    RecorderWindow->adjustSize();
    // Shown first: only then does its size include the frame.
    RecorderWindow->show();
    // Centred over the document area, 8 pixels below its top, inside the work area.
    const QRect client(MdiArea->mapToGlobal(QPoint(0, 0)), MdiArea->size());
    const QSize size = RecorderWindow->frameGeometry().size();
    // With the document area at left 100 and 1000 wide, and a frame 400 wide, the left edge
    // becomes 100 + (1000 - 400) / 2 = 400.
    PlaceFrame(RecorderWindow, KeptInside(QPoint(client.left() + (client.width() - size.width()) / 2, client.top() + 8),
                                          size, ScreenWorkArea(this)));
    KeepFrameInWorkArea(RecorderWindow);
    // The keys go to it (Escape, Alt+F4), as to any window just opened; a
    // window manager does not activate a tool window by itself.
    RecorderWindow->raise();
    RecorderWindow->activateWindow();
    // A recording may already run when the window opens, so its state is shown at once and the
    // editor makes room.
    if (Recording(*this)) {
        ShowRecorderState();
        PlaceEditorBelowRecorder();
    }
    FollowInputArm();
}

// Without a window this does nothing. The pause state is asked only while a recording runs, so
// otherwise the window shows stopped.
void TMainForm::ShowRecorderState()
{
    if (!RecorderWindow)
        return;
    if (!Recording(*this))
        RecorderWindow->ShowStopped();
    else if (RecordingSession->Paused())
        RecorderWindow->ShowPaused();
    else
        RecorderWindow->ShowRecording();
}

void TMainForm::ShowRecorderTime(qint64 Ms)
{
    if (RecorderWindow)
        RecorderWindow->ShowTime(Ms);
}

// Slots without an editor hold nullptr, so the array has to be searched; its size tells nothing.
bool TMainForm::HasEditors() const
{
    return std::any_of(Editors.begin(), Editors.end(), [](const TWavEditor *E) { return E != nullptr; });
}

void TMainForm::RecorderWindowClosed()
{
    // The flag must be read before the pointer is cleared. The pointer goes before StopAll and
    // FollowInputArm, so code that looks for the recorder window from there on finds none.
    const bool changed = RecorderWindow && RecorderWindow->CfgChanged;
    RecorderWindow = nullptr;
    if (changed)
        WriteCfg(Cfg);
    // Closing the window ends level monitoring; a recording without monitoring is not stopped
    // here.
    if (LevelMonitoring)
        StopAll();
    FollowInputArm();
    if (HasEditors())
        CascadeChildren();
}

void TMainForm::SaveRecorderSettings()
{
    // Clearing the flag after writing keeps RecorderWindowClosed from writing the same settings
    // again.
    if (RecorderWindow && RecorderWindow->CfgChanged) {
        WriteCfg(Cfg);
        RecorderWindow->CfgChanged = false;
    }
}

// After the command, ShowRecorderState reads the actual state, so the window is right even when a
// start was given up halfway.
void TMainForm::RecorderWindowCommand(QObject *, int Command)
{
    switch (Command) {
    case rwzExtended: {
        SaveRecorderSettings();
        StopAll();
        if (RunSettings(2, false, false) && RecorderWindow)
            RecorderWindow->SetCfg(Cfg);
        break;
    }
    case rwzMixer: {
        // The record page while recording or monitoring, else the wizard page.
        const int page = Recording(*this) || LevelMonitoring ? 2 : 1;
        if (ShowRecorderMixer) {
            if (RecorderWindow) {
                const QRect r = RecorderWindow->frameGeometry();
                // The mixer goes 8 pixels below the recorder's frame: a frame at top 100 with
                // height 200 gives 308. The last argument is false while a recording runs.
                ShowRecorderMixer(r.left(), page, r.top() + r.height() + 8, !Recording(*this));
            } else {
                // There is no window to align to, so -1 is passed for left, page and top.
                ShowRecorderMixer(-1, -1, -1, !Recording(*this));
            }
        }
        break;
    }
    case rwzLevel:
        SaveRecorderSettings();
        // The test must come before StopAll, which would otherwise end a running recording just to
        // show the level.
        if (!LevelMonitoring && !Recording(*this)) {
            StopAll();
            SetLevelMonitoring(true);
            PlaceOpenSpectrumBelowRecorder();
        }
        break;
    case rwzStart:
        SaveRecorderSettings();
        if (Recording(*this)) {
            // During a recording, Start only lifts the pause; starting anew would call StopAll and
            // end the running recording.
            RecordingSession->SetPaused(false);
        } else {
            StartRecorderWindowRecording();
        }
        break;
    case rwzStop: StopAll(); break;
    case rwzPause:
        if (Recording(*this))
            RecordingSession->SetPaused(true);
        break;
    default: break;
    }
    ShowRecorderState();
}

void TMainForm::StartRecorderWindowRecording()
{
    StopAll();
    // FileType above None means a recording into a file, for which edit mode is left first. If an
    // editor is still current afterwards, the start ends before NewDocument is reached.
    if (Cfg.FileType > TWavFileType::None && EditMode) {
        SetEditMode(false);
        if (CurrentEditor())
            return; // the editor refused to close
    }
    // Events still pending from stopping and leaving edit mode are handled before the new document
    // is made, and those of the new document before CurrentEditor is asked.
    QCoreApplication::processEvents();
    ChildWindowState = 0;
    NewDocument(false);
    QCoreApplication::processEvents();
    if (Cfg.FileType == TWavFileType::None && Cfg.RecorderWaveFormDisplay && !CurrentEditor()) {
        // The editor shows the recording as it grows.
        SetEditMode(true);
    }
    ResetRecorderSettings();
    StartRecording(0, false);
    if (Cfg.RecorderWaveFormDisplay)
        PlaceEditorBelowRecorder();
}

// Returns the dialog's result code. Over is optional; without it the Record button decides the
// position.
int TMainForm::ExecBelowRecordButton(QDialog &Dialog, const QWidget *Over)
{
    Dialog.adjustSize();
    // Shown first (modal already): only then does its size include the frame.
    Dialog.setWindowModality(Qt::ApplicationModal);
    // The modality has to be set by now, because Qt ignores a change of it on a visible window.
    Dialog.show();
    // 5 pixels below the Record button, or centred on Over with its top 30
    // pixels above Over's; moved back when it would leave the work area.
    QPoint at = BtnRecord->mapToGlobal(QPoint(0, BtnRecord->height() + 5));
    if (Over) {
        const QRect r = Over->frameGeometry();
        // With Over at left 200, 600 wide and top 250, and a dialog frame 400 wide, the dialog
        // goes to 200 + 300 - 200 = 300 and 250 - 30 = 220.
        at = QPoint(r.left() + r.width() / 2 - Dialog.frameGeometry().width() / 2, r.top() - 30);
    }
    PlaceFrame(&Dialog, KeptInside(at, Dialog.frameGeometry().size(), ScreenWorkArea(this)));
    KeepFrameInWorkArea(&Dialog);
    return Dialog.exec();
}

// Address is written only when the dialog is accepted, and is then also stored as the proposal for
// the next time.
bool TMainForm::RunRecorderStartStreamDialog(QString &Address)
{
    TKlsRecorderStartStreamForm dialog(this);
    dialog.SetFileName(ReadLastRadioURL());
    if (ExecBelowRecordButton(dialog) != QDialog::Accepted)
        return false;
    Address = dialog.FileName();
    WriteLastRadioURL(Address);
    return true;
}

bool TMainForm::RunRecorderStartDialog(const QWidget *Over)
{
    TKlsRecorderStartForm dialog(this);
    dialog.SetCfg(Cfg);
    if (ExecBelowRecordButton(dialog, Over) != QDialog::Accepted)
        return false;
    // Settings and file name have separate change flags, so accepting an untouched dialog writes
    // nothing.
    if (dialog.SettingsChanged) {
        Cfg = dialog.Cfg();
        WriteCfg(Cfg);
    }
    if (dialog.FileNameChanged)
        WriteRecorderFileName(dialog.GetFileName());
    return true;
}

void TMainForm::PlaceFFTBelowRecorder(QWidget *Spectrum)
{
    PlaceBelowRecorder(Spectrum, true);
}

void TMainForm::PlaceOpenSpectrumBelowRecorder()
{
    if (!RecorderWindow)
        return;
    // The display sits inside an MDI subwindow, and it is this frame that must be moved. A display
    // with another kind of parent is left where it is.
    if (QWidget *spectrum = Displays->Window(QStringLiteral("FFT")))
        if (auto *sub = qobject_cast<QMdiSubWindow *>(spectrum->parentWidget()))
            PlaceFFTBelowRecorder(sub);
}

void TMainForm::PlaceEditorBelowRecorder()
{
    if (!RecorderWindow)
        return;
    // Cascading moves the editors, so it has to come before the current one gets its place.
    if (HasEditors())
        CascadeChildren();
    if (TWavEditor *editor = CurrentEditor())
        PlaceBelowRecorder(editor->Frame(), true);
    else if (RecordMonitor)
        PlaceBelowRecorder(RecordMonitor->Window(), false);
}

// Fits Window into the larger of the two strips the recorder leaves free in the document area.
// Everything is worked out in screen coordinates first; an MDI child is then converted to the
// viewport's.
void TMainForm::PlaceBelowRecorder(QWidget *Window, bool MdiChild)
{
    if (!RecorderWindow || !Window)
        return;
    const QRect c(MdiArea->viewport()->mapToGlobal(QPoint(0, 0)), MdiArea->viewport()->size());
    const QRect r = RecorderWindow->frameGeometry();
    // With the viewport at top 100 and 600 high, and the recorder at top 108 and 200 high, below
    // is 700 - 308 - 5 = 387 and above is 3, so the window goes below, at top 313.
    const int below = c.top() + c.height() - (r.top() + r.height()) - 5;
    const int above = r.top() - c.top() - 5;
    const bool useAbove = above > below;
    // Where neither strip offers 130 pixels the window still gets that height and may overlap the
    // recorder.
    const int height = std::max(useAbove ? above : below, 130);
    int top = useAbove ? c.top() : r.top() + r.height() + 5;
    if (MdiChild) {
        top -= c.top();
        // Happens when the minimum height exceeds the strip: top 550 with height 130 in a viewport
        // 600 high is moved up to 470.
        if (top + height > c.height())
            top = c.height() - height;
        Window->setGeometry(0, top, c.width() - 4, height - 4);
        return;
    }
    // A window of its own keeps screen coordinates, its frame's, and lies
    // inside the work area with it (the documents may reach off the screen).
    if (top + height > c.top() + c.height())
        top = c.top() + c.height() - height;
    // The frame's thickness on each side is the distance between the outer and the inner
    // rectangle.
    const QRect inner = Window->geometry(), outer = Window->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QRect area = ScreenWorkArea(Window);
    const QSize size = QSize(c.width() - 4, height - 4).boundedTo(area.size());
    // resize sets the size without the frame, while size includes it. With 8 pixels of frame at
    // the sides and bottom and 30 at the top, 800 x 400 becomes 784 x 362.
    Window->resize(size.shrunkBy(frame));
    PlaceFrame(Window, KeptInside(QPoint(c.left() + 2, top), size, area));
}
