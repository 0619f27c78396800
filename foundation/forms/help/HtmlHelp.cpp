/*
 * Turns calls, hot keys and a hot mouse button into requests to a help handler, and manages a
 * floating help button window. Once HookApplication has run, the application's events pass through
 * ProcessMessage, where returning true keeps an event from its receiver. Showing help goes through
 * request, whose busy flag drops further requests while one is waiting or running. Closing help
 * bypasses that flag.
 */
#include "foundation/forms/help/HtmlHelp.h"

#include "foundation/forms/help/HtmlHelpButtonForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

THtmlHelp::THtmlHelp(QObject *owner) : QObject(owner), m_handler(new THtmlHelpHandler(this))
{
    m_handler->ButtonFont = QFont(QStringLiteral("Arial"), 8);
}

THtmlHelp::~THtmlHelp()
{
    if (m_helpButtons) {
        m_helpButtons->MayClose = true;
        delete m_helpButtons.data();
    }
    // The application object may already be gone when a late owner destroys this one.
    if (m_hooked && qApp)
        qApp->removeEventFilter(this);
}

void THtmlHelp::HookApplication()
{
    // Without an application object nothing is marked as hooked, so a later call can still install
    // the filter.
    if (!m_hooked && qApp) {
        qApp->installEventFilter(this);
        m_hooked = true;
    }
}

bool THtmlHelp::eventFilter(QObject *watched, QEvent *event)
{
    return ProcessMessage(watched, event) || QObject::eventFilter(watched, event);
}

void THtmlHelp::SetDevelopmentKit(bool Value, bool Notice)
{
    if (Notice) {
        QLabel note(Value ? QStringLiteral("HTMLHELP : Development Kit = ON")
                          : QStringLiteral("HTMLHELP : Development Kit = OFF"),
                    nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        note.setAlignment(Qt::AlignCenter);
        note.setStyleSheet(QStringLiteral("background:#0000ff; color:#ffff00; font: bold 10pt Arial;"));
        note.resize(250, 30);
        if (QScreen *s = QGuiApplication::primaryScreen())
            note.move(s->geometry().center() - QPoint(125, 15));
        note.show();
        // The notice holds this call for a second while events go on being handled; the handler's
        // flag changes only afterwards.
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    m_handler->DevelopmentKit = Value;
}

bool THtmlHelp::ProcessMessage(QObject *Receiver, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    // The program losing the activation concerns only the help button.
    if (type == QEvent::ApplicationDeactivate)
        return !m_busy && m_helpButtons && m_helpButtons->ProcessMessage(Receiver, Event);
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    // Qt also delivers input to the native window object before the widget. Passing over receivers
    // that are not widgets keeps one key press from acting twice.
    auto *window = qobject_cast<QWidget *>(Receiver);
    if (!window)
        return false;
    // Escape first ends the active help button and only otherwise closes the browser. This step
    // does not consume the key, and it works even while a request is pending.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape && CanESC) {
        if (m_helpButtons && m_helpButtons->Active())
            m_helpButtons->SetActive(false);
        else if (m_handler->Browser())
            CloseHelp();
    }
    if (m_busy)
        return false;
    if (m_helpButtons && m_helpButtons->ProcessMessage(Receiver, Event))
        return true;
    if (type == QEvent::MouseButtonDblClick)
        return false;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // The mask drops flags such as the keypad one, which would otherwise make the comparison
        // fail.
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        const QKeyCombination pressed(mods, Qt::Key(key->key()));
        const QKeyCombination *keys[] = {&HotKeyDevelopmentKit, &HotKeyContent, &HotKeyWindow, &HotKeyControl,
                                         &HotKeyMenu};
        // The position in keys selects the case below, so both must keep the same order. A
        // combination of zero switches that hot key off.
        for (int i = 0; i < 5; ++i) {
            if (keys[i]->toCombined() == 0 || *keys[i] != pressed)
                continue;
            // A held key repeats its key-down (and, here, its key-up): only
            // the final release acts.
            if (type == QEvent::KeyRelease && !key->isAutoRepeat()) {
                switch (i) {
                case 0: SetDevelopmentKit(!DevelopmentKit(), true); break;
                case 1: ShowContent(); break;
                case 2: ShowWindowHelp(window); break;
                case 3: ShowControlHelp(window); break;
                case 4: ShowHelpMenu(window); break;
                }
            }
            // The press is swallowed as well as the release, so the focused control sees neither
            // half of a hot key.
            return true;
        }
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(Event);
    const Qt::KeyboardModifiers mods =
        mouse->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    if (mouse->button() != HotMouseButton || mods != HotMouseShiftState)
        return false;
    // The menu opens on the release; the matching press is only swallowed.
    if (type == QEvent::MouseButtonRelease) {
        const QPoint at = mouse->globalPosition().toPoint();
        ShowHelpMenu(window, &at);
    }
    return true;
}

// Runs at once when Modal is set or there is no MainForm, otherwise after 55 ms. The busy flag is
// set before either path and cleared after run, so a second request in between is dropped, not
// queued. Using this as the timer's context cancels the call if the object is destroyed first.
void THtmlHelp::request(const std::function<void()> &run, bool alwaysDeferred)
{
    if (m_busy)
        return;
    m_busy = true;
    if (!alwaysDeferred && (Modal || !MainForm)) {
        run();
        m_busy = false;
        return;
    }
    QTimer::singleShot(55, this, [this, run] {
        run();
        m_busy = false;
    });
}

void THtmlHelp::ShowContent()
{
    // Modal is read when the request runs, so a change made during the delay still counts.
    request([this] { m_handler->ShowContent(Modal); });
}

void THtmlHelp::ShowIndex()
{
    request([this] { m_handler->ShowIndex(Modal); });
}

void THtmlHelp::ShowSearch()
{
    // Search is deferred even when Modal is set.
    request([this] { m_handler->ShowSearch(Modal); }, true);
}

void THtmlHelp::ShowPage(const QString &Page)
{
    request([this, Page] { m_handler->ShowPage(Page, Modal); });
}

void THtmlHelp::ShowWindowHelp(QWidget *Window)
{
    QPointer<QWidget> w = Window;
    request([this, w] {
        if (w)
            m_handler->ContextHelpAt(w, nullptr, Modal, false, false);
    });
}

void THtmlHelp::ShowControlHelp(QWidget *Window, const QPoint *ScreenPos)
{
    contextRequest(Window, ScreenPos, false);
}

void THtmlHelp::ShowHelpMenu(QWidget *Window, const QPoint *ScreenPos)
{
    contextRequest(Window, ScreenPos, true);
}

void THtmlHelp::contextRequest(QWidget *Window, const QPoint *ScreenPos, bool Popup)
{
    // The request may run after the caller has returned: the window could be gone by then, and
    // ScreenPos may point to a local, as in ProcessMessage. Hence the guarded pointer and the
    // copied point.
    QPointer<QWidget> w = Window;
    const bool hasPos = ScreenPos != nullptr;
    const QPoint pos = hasPos ? *ScreenPos : QPoint();
    request([this, w, hasPos, pos, Popup] {
        if (w)
            m_handler->ContextHelpAt(w, hasPos ? &pos : nullptr, Modal, Popup, true);
    });
}

void THtmlHelp::CloseHelp()
{
    QTimer::singleShot(55, m_handler, [h = m_handler] { h->CloseBrowser(); });
}

THelpButtonForm *THtmlHelp::HelpButtons() const
{
    return m_helpButtons;
}

// An existing button window is always closed first, so a call with Show set replaces it.
void THtmlHelp::ShowHelpButtons(bool Show, int Options, QWidget *Parent, int Top, int Left)
{
    if (m_helpButtons) {
        THelpButtonForm *old = m_helpButtons;
        // Detached and stripped of its callback before close, so closing cannot ask for another
        // close. deleteLater allows for a call from within the window's own events.
        m_helpButtons = nullptr;
        old->MayClose = true;
        old->OnWantClose = nullptr;
        old->close();
        old->deleteLater();
    }
    if (!Show)
        return;
    auto *f = new THelpButtonForm(Parent, m_handler->Language, this, m_handler->SupportAllControls);
    f->HasCloseButton = Options & hboCloseButton;
    f->CloseAfterSelection = Options & hboCloseAfterSelection;
    f->CloseOnEsc = Options & hboCloseOnEsc;
    f->OpenActive = Options & hboOpenActive;
    // Asked from inside its own events: closed once they are done.
    f->OnWantClose = [this, f] {
        QMetaObject::invokeMethod(
            this,
            [this, button = QPointer<THelpButtonForm>(f)] {
                // By the time the queued call runs, the window may have been replaced; the
                // comparison keeps an old request from closing the new one.
                if (button && button == m_helpButtons)
                    ShowHelpButtons(false);
            },
            Qt::QueuedConnection);
    };
    if (Options & hboPosition)
        f->move(Left, Top);
    else
        f->PlaceInCorner(Left);
    m_helpButtons = f;
    // Remembered before show, so that the window the user was working in can be activated again if
    // the button took over.
    QWidget *foreground = QApplication::activeWindow();
    f->show();
    f->raise();
    if (f->OpenActive)
        f->SetActive(true);
    if (foreground && foreground != QApplication::activeWindow())
        foreground->activateWindow();
}
