// The keyboard hook: function keys, arrow keys and the space bar act on
// the transport and the windows wherever the focus is in the main window,
// except in text inputs and modal dialogs. The hook sees every key once,
// when it reaches its window, before any control does.
#include "mainwindow/forms/KlsMain.h"

#include "mainwindow/core/KlsSession.h"

#include "devices/core/WavOut.h"
#include "devices/forms/KlsWizard.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "mainwindow/forms/KlsMainSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

bool TMainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (FormDestroyed)
        return false;
    const QEvent::Type type = Event->type();
    if (Watched == BtnForward || Watched == BtnBackward) {
        auto *button = static_cast<TVclxButton *>(Watched);
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton && button->isEnabled()) {
            if (Watched == BtnForward)
                BtnForwardMouseDown();
            else
                BtnBackwardMouseDown();
        } else if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
            BtnForwardMouseUp();
        }
        return false;
    }
    if (type == QEvent::FocusIn && Watched
        && (Watched == TimeTrackBar || Watched == MasterVolumeTrackBar || Watched == MasterVolumePanTrackBar)) {
        // The check timer takes the focus back from the bar a few ticks later.
        KeyIdleTicks = 5;
        return false;
    }
    if (Watched == qApp && type == QEvent::ApplicationStateChange
        && static_cast<QApplicationStateChangeEvent *>(Event)->applicationState() == Qt::ApplicationActive) {
        AppActivate();
        return false;
    }
    if (Watched == windowHandle()) {
        // A deactivated window's bars lose the focus through Qt's own focus
        // change (their hint goes, their thumb stops blinking); the check
        // timer takes it from them again a few ticks after it comes back.
        if (type == QEvent::FocusIn)
            MainFormActive = true;
        else if (type == QEvent::FocusOut)
            MainFormActive = false;
    }
    return AppMessage(Watched, Event);
}

bool TMainForm::AppMessage(QObject *Target, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    if (type == QEvent::Wheel) {
        // In edit mode the wheel scrolls or, with Ctrl, zooms the active
        // editor wherever the pointer is. Over the editor that is all it
        // does; elsewhere the control under the pointer gets it as well.
        auto *wheel = static_cast<QWheelEvent *>(Event);
        TWavEditor *editor = EditMode ? ActiveEditor() : nullptr;
        // Each wheel step is looked at once: when it reaches its window.
        if (!editor || !qobject_cast<QWindow *>(Target))
            return false;
        const int delta = wheel->angleDelta().y();
        const qint64 flags = (wheel->modifiers() & Qt::ControlModifier) ? 8 : 0;
        editor->HandleMouseWheel((qint64(uint16_t(int16_t(delta))) << 16) | flags);
        QWidget *under = QApplication::widgetAt(wheel->globalPosition().toPoint());
        return under && IsWindowInsideControl(editor, under);
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // Each key is looked at once: when it reaches its window.
    auto *window = qobject_cast<QWindow *>(Target);
    if (!window)
        return false;
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window()->windowHandle() != window) {
        target = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window)
                target = top;
    }
    if (!target || IsInModalForm(target))
        return false;

    auto *key = static_cast<QKeyEvent *>(Event);
    const int k = key->key();
    // A text field keeps every key sent to it, the function keys too: a
    // save or an open must not start in the middle of typing.
    if (qobject_cast<QLineEdit *>(target))
        return false;
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool insideMain = IsWindowInsideControl(this, target);
    QMdiSubWindow *child = MdiArea->activeSubWindow();
    const bool textInput = IsTextInputWindow(target, false);
    const bool seekTarget = !textInput && insideMain;
    const bool inTimeBar = IsWindowInsideControl(TimeTrackBar, target);
    // Ctrl with Shift and the page or arrow keys move pitch and speed by a step.
    const auto stepBar = [](TVclxHTrackBar *Bar, int Step) {
        Bar->SetPos(std::clamp(Bar->Pos() + Step, Bar->Min(), Bar->Max()));
    };

    if (type == QEvent::KeyPress) {
        KeyIdleTicks = 5;
        switch (k) {
        case Qt::Key_Space:
            if (TopLevelParent(target) != this || IsTextInputWindow(target, true))
                return false;
            if (!ctrl && !shift) {
                if (Session->Playing())
                    StopPlayback();
                else
                    MnuRunPlayClick();
                return true;
            }
            if (!(ctrl && shift))
                return false;
            // Ctrl with Shift: normal speed and pitch.
            MasterSpeedTrackBar->SetPos(100);
            MasterPitchTrackBar->SetPos(0);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!Cfg.SpeedPitch || !ctrl || !shift || textInput)
                return false;
            if (k == Qt::Key_PageUp || k == Qt::Key_PageDown)
                stepBar(MasterPitchTrackBar, k == Qt::Key_PageUp ? 1 : -1);
            else
                stepBar(MasterSpeedTrackBar, k == Qt::Key_Up ? 1 : -1);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // The master volume and pan bars take their arrow keys themselves.
            if (seekTarget && !IsWindowInsideControl(MasterVolumeTrackBar, target)
                && !IsWindowInsideControl(MasterVolumePanTrackBar, target))
                HandleSeekKey(true, k);
            return inTimeBar;
        case Qt::Key_F2: case Qt::Key_F3: case Qt::Key_F4: case Qt::Key_F5: case Qt::Key_F6:
        case Qt::Key_F7: case Qt::Key_F8: case Qt::Key_F9: case Qt::Key_F11: case Qt::Key_F12:
            return true;
        default:
            return false;
        }
    }

    if (key->isAutoRepeat())
        return false; // a held key ends with its last release only
    switch (k) {
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (seekTarget)
            HandleSeekKey(false, k);
        return (k == Qt::Key_Left || k == Qt::Key_Right) && inTimeBar;
    case Qt::Key_F3:
        if (BtnLoad->isEnabled())
            BtnLoadClick();
        return true;
    case Qt::Key_F4:
        if (ctrl) {
            if (child)
                child->close();
            return true;
        }
        if (insideMain && BtnEdit->isEnabled() && !EditModeWanted) {
            SetEditMode(true);
        }
        return true;
    case Qt::Key_F5:
        if (child && !child->isMinimized())
            child->isMaximized() ? child->showNormal() : child->showMaximized();
        return true;
    case Qt::Key_F6:
        MdiArea->activateNextSubWindow();
        return true;
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
        if (TWavEditor *editor = EditMode ? ActiveEditor() : nullptr) {
            if (k == Qt::Key_F7)
                editor->ZoomIn();
            else if (k == Qt::Key_F8 && ctrl)
                editor->ZoomOutFull();
            else if (k == Qt::Key_F8)
                editor->ZoomOut();
            else
                editor->ZoomToSelection();
        }
        return true;
    case Qt::Key_Escape:
        if (TWavEditor *editor = EditMode ? ActiveEditor() : nullptr)
            editor->StopPreviews();
        return false;
    case Qt::Key_Delete:
        if (TWavEditor *editor = EditMode ? ActiveEditor() : nullptr)
            editor->DeleteCurrentTrack();
        return false;
    case Qt::Key_F2:
        if (BtnSave->isEnabled())
            BtnSaveClick();
        return true;
    case Qt::Key_F11:
    case Qt::Key_F12:
        return true;
    default:
        if (SeekTimer->isActive())
            BtnForwardMouseUp();
        return false;
    }
}

void TMainForm::AppActivate()
{
    // Coming back to the program, the step wizard is not left behind its other windows.
    if (StepWizard)
        StepWizard->raise();
}

void TMainForm::HandleSeekKey(bool KeyDown, int Key)
{
    if (IsRecording())
        return;
    if (KeyDown) {
        if (Key == Qt::Key_Left && BtnBackward->isEnabled() && !SeekTimer->isActive())
            BtnBackwardMouseDown();
        else if (Key == Qt::Key_Right && BtnForward->isEnabled() && !SeekTimer->isActive())
            BtnForwardMouseDown();
        return;
    }
    if (Key == Qt::Key_End) {
        if (BtnEndPos->isEnabled())
            BtnEndPosClick();
    } else if (Key == Qt::Key_Home) {
        if (BtnRewind->isEnabled())
            BtnRewindClick();
    } else if (SeekTimer->isActive()) {
        BtnForwardMouseUp();
    }
}
