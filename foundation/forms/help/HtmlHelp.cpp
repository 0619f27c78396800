#include "foundation/forms/help/HtmlHelp.h"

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
    if (m_hooked && qApp)
        qApp->removeEventFilter(this);
}

void THtmlHelp::HookApplication()
{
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
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    m_handler->DevelopmentKit = Value;
}

bool THtmlHelp::ProcessMessage(QObject *Receiver, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return false;
    auto *window = qobject_cast<QWidget *>(Receiver);
    if (!window)
        return false;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape && CanESC && m_handler->Browser() &&
            window->window() != m_handler->Browser())
            CloseHelp();
        if (m_busy || key->isAutoRepeat())
            return false;
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        const QKeyCombination pressed(mods, Qt::Key(key->key()));
        const QKeyCombination *keys[] = {&HotKeyDevelopmentKit, &HotKeyContent, &HotKeyWindow, &HotKeyControl,
                                         &HotKeyMenu};
        for (int i = 0; i < 5; ++i) {
            if (keys[i]->toCombined() == 0 || *keys[i] != pressed)
                continue;
            if (type == QEvent::KeyRelease) {
                switch (i) {
                case 0: SetDevelopmentKit(!DevelopmentKit(), true); break;
                case 1: ShowContent(); break;
                case 2: ShowWindowHelp(window); break;
                case 3: ShowControlHelp(window); break;
                case 4: ShowHelpMenu(window); break;
                }
            }
            return true;
        }
        return false;
    }
    if (m_busy)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(Event);
    const Qt::KeyboardModifiers mods =
        mouse->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    if (mouse->button() != HotMouseButton || mods != HotMouseShiftState)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        const QPoint at = mouse->globalPosition().toPoint();
        ShowHelpMenu(window, &at);
    }
    return true;
}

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
    request([this] { m_handler->ShowContent(Modal); });
}

void THtmlHelp::ShowIndex()
{
    request([this] { m_handler->ShowIndex(Modal); });
}

void THtmlHelp::ShowSearch()
{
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
