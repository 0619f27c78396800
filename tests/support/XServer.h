#pragma once
// A private X server for tests that drive real windows as a user would: Xvfb
// on a free display number, with or without a window manager (openbox, as a
// user's desktop has one: frames, focus, stacking), the windows of a process
// found and driven through xdotool (real key presses and clicks through the
// server's test extension), and pictures of the screen read from the server.

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace klstest {

class XServer {
public:
    using WindowId = quint32;

    enum class Manager { None, Openbox };

    // Starts the server with one screen of Size in 24-bit colour and waits
    // until it takes clients; with Manager::Openbox also a window manager,
    // waited for until it has taken the screen. Running() tells whether both
    // came up.
    explicit XServer(QSize Size = QSize(1280, 1024), Manager WindowManager = Manager::None);
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool Running() const;
    // ":N"; empty when the server did not start.
    QString Display() const { return m_display; }
    QSize ScreenSize() const { return m_size; }
    // What the server printed (for a failure message).
    QString Log() const;

    // Base with DISPLAY set to this server and Qt's X11 platform, for a
    // program whose windows show here.
    QProcessEnvironment Environment(QProcessEnvironment Base = QProcessEnvironment::systemEnvironment()) const;

    // The visible top-level windows of process Pid whose title matches the
    // regular expression TitlePattern, in stacking order.
    QList<WindowId> Windows(qint64 Pid, const QString &TitlePattern = QStringLiteral(".")) const;
    // The first such window once one is shown; 0 after TimeoutMs.
    WindowId WaitForWindow(qint64 Pid, const QString &TitlePattern, int TimeoutMs = 180000) const;
    // True once Window is no longer shown (closed or hidden) within TimeoutMs.
    bool WaitUntilHidden(WindowId Window, int TimeoutMs = 120000) const;
    bool IsVisible(WindowId Window) const;

    QString WindowTitle(WindowId Window) const;
    // The window's rectangle on the screen; empty when it does not exist.
    QRect WindowGeometry(WindowId Window) const;

    // Gives Window the keyboard focus (as a click on it would) and presses each key in turn, in xdotool's names ("Return", "Escape",
    // "alt+f", "Tab").
    bool Key(WindowId Window, const QStringList &Keys) const;
    // Types Text into Window as key presses.
    bool Type(WindowId Window, const QString &Text) const;
    // Moves the pointer to At (relative to Window's top left corner) and
    // clicks Button there.
    bool Click(WindowId Window, QPoint At, int Button = 1) const;
    // Clicks the centre of Rect given relative to Window.
    bool Click(WindowId Window, const QRect &Rect, int Button = 1) const;

    // What the screen shows: the whole screen (Window 0) or the part a
    // window covers; null when it cannot be read.
    QImage Grab(WindowId Window = 0) const;
    // Whether a picture shows a window the server really drew: not mostly
    // the black of the bare screen, and more than a handful of colours. Why
    // gets the reason when not.
    static bool Drawn(const QImage &Picture, QString *Why = nullptr);
    // Grabs Window (0: the screen), saves the picture at Path and tells
    // whether it was drawn (Why: the reason when not).
    bool SaveDrawn(WindowId Window, const QString &Path, QString *Why = nullptr) const;
    // Waits until Window is drawn and done drawing (the same picture twice in
    // a row: a window just mapped shows what lies below it until it paints).
    void WaitUntilDrawn(WindowId Window, int TimeoutMs = 120000) const;
    // Does what a user does to leave Window (Act: a key, a click) until it
    // goes: input that reaches a window in the moment it opens may be lost,
    // and a user then presses again, each time waiting longer for an answer.
    // True once it is gone.
    bool Answer(WindowId Window, const std::function<bool()> &Act, int TimeoutMs = 240000) const;

    // Runs xdotool with Arguments on this server; its standard output goes
    // to Output when given. True when it exited with 0.
    bool Xdotool(const QStringList &Arguments, QString *Output = nullptr) const;

private:
    struct Connection;

    QSize m_size;
    QString m_display;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_manager;
    std::unique_ptr<Connection> m_connection;

    bool StartManager();
    bool Focus(WindowId Window) const;
    // The manager's client windows, bottom first.
    QList<WindowId> ClientStacking() const;
};

} // namespace klstest
