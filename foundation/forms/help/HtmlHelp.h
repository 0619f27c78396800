#pragma once
// The help kit's component: a program places one on its main form and routes
// the application's events through it; it then answers the help hot keys and
// the help mouse click by opening the page the context map gives for the
// window or control concerned.

#include "foundation/forms/help/HtmlHelpHandler.h"

#include <QKeyCombination>
#include <QObject>
#include <QPointer>

class QTimer;
class THelpButtonForm;

class THtmlHelp : public QObject {
    Q_OBJECT
public:
    explicit THtmlHelp(QObject *owner = nullptr);
    ~THtmlHelp() override;

    THtmlHelpHandler *Handler() const { return m_handler; }

    // Requests run at once when set (or without MainForm); otherwise after
    // 55 ms, and a request arriving meanwhile is dropped.
    bool Modal = false;
    bool CanESC = true;
    QPointer<QWidget> MainForm;
    // A hot key of 0 is switched off.
    QKeyCombination HotKeyDevelopmentKit{};
    QKeyCombination HotKeyContent{Qt::ShiftModifier, Qt::Key_F1};
    QKeyCombination HotKeyWindow{Qt::Key_F1};
    QKeyCombination HotKeyControl{Qt::ControlModifier, Qt::Key_F1};
    QKeyCombination HotKeyMenu{Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_F1};
    Qt::MouseButton HotMouseButton = Qt::RightButton;
    Qt::KeyboardModifiers HotMouseShiftState = Qt::ShiftModifier | Qt::ControlModifier;

    bool DevelopmentKit() const { return m_handler->DevelopmentKit; }
    // Through the hot key a notice says the new state first.
    void SetDevelopmentKit(bool Value, bool Notice = false);

    // Routes every event of the application through ProcessMessage.
    void HookApplication();
    // True when the event was a help key or click (the receiver must not see it).
    bool ProcessMessage(QObject *Receiver, QEvent *Event);

    void ShowContent();
    void ShowIndex();
    void ShowSearch();
    void ShowPage(const QString &Page);
    void ShowWindowHelp(QWidget *Window);
    // Help for the control at the screen point, or for Window's own control
    // when none is given.
    void ShowControlHelp(QWidget *Window, const QPoint *ScreenPos = nullptr);
    void ShowHelpMenu(QWidget *Window, const QPoint *ScreenPos = nullptr);
    void CloseHelp();
    // Option bits of ShowHelpButtons.
    enum : int {
        hboCloseButton = 1,
        hboCloseAfterSelection = 2,
        hboCloseOnEsc = 4,
        hboOpenActive = 8,
        hboPosition = 16, // Left and Top place it; otherwise Left is the corner
    };
    // Opens (Show) or closes the floating help button, inside Parent when one
    // is given.
    void ShowHelpButtons(bool Show, int Options = 0, QWidget *Parent = nullptr, int Top = 0, int Left = 0);
    THelpButtonForm *HelpButtons() const;
    // A request is pending (not yet run).
    bool Busy() const { return m_busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void request(const std::function<void()> &run, bool alwaysDeferred = false);
    // Control help or, with Popup, the selection popup for Window.
    void contextRequest(QWidget *Window, const QPoint *ScreenPos, bool Popup);

    THtmlHelpHandler *m_handler;
    bool m_busy = false;
    bool m_hooked = false;
    QPointer<THelpButtonForm> m_helpButtons;
};
