#include "support/XServer.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <algorithm>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace klstest {

namespace {

// How long one xdotool call may take before the test gives up on it: on a
// machine whose cores are all busy a single call has taken seconds.
constexpr int XdotoolTimeoutMs = 60000;

} // namespace

// The test's own client connection, used to read window rectangles and
// pictures straight from the server.
struct XServer::Connection {
    xcb_connection_t *Link = nullptr;
    xcb_window_t Root = 0;
    bool LsbFirst = true;

    explicit Connection(const QString &Display)
    {
        int screenNumber = 0;
        Link = xcb_connect(Display.toLocal8Bit().constData(), &screenNumber);
        if (xcb_connection_has_error(Link)) {
            xcb_disconnect(Link);
            Link = nullptr;
            return;
        }
        const xcb_setup_t *setup = xcb_get_setup(Link);
        LsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            Root = it.data->root;
    }
    ~Connection()
    {
        if (Link)
            xcb_disconnect(Link);
    }
};

XServer::XServer(QSize Size, Manager WindowManager) : m_size(Size), m_server(std::make_unique<QProcess>())
{
    // The server picks a free display number itself and writes it to the
    // descriptor named by -displayfd once it takes clients, so two tests
    // starting at once cannot race for the same number.
    m_server->setProgram(QStringLiteral("Xvfb"));
    m_server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(Size.width()).arg(Size.height()),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // The server goes with the test, even when the test dies.
    m_server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server->start();
    if (!m_server->waitForStarted(10000))
        return;
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.contains('\n') && timer.elapsed() < 30000 && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(200);
        number += m_server->readAllStandardOutput();
    }
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok)
        return;
    m_display = QStringLiteral(":%1").arg(display);
    m_connection = std::make_unique<Connection>(m_display);
    if (!m_connection->Link)
        m_display.clear();
    else if (WindowManager == Manager::Openbox && !StartManager())
        m_display.clear();
}

bool XServer::StartManager()
{
    m_manager = std::make_unique<QProcess>();
    m_manager->setProcessEnvironment(Environment());
    m_manager->setProgram(QStringLiteral("openbox"));
    // Its own configuration only: a user's would change what the tests see.
    m_manager->setArguments({QStringLiteral("--sm-disable")});
    m_manager->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_manager->start();
    if (!m_manager->waitForStarted(10000))
        return false;
    // A manager announces itself on the root window's _NET_SUPPORTING_WM_CHECK;
    // windows mapped before that would come up unframed.
    xcb_connection_t *c = m_connection->Link;
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && m_manager->state() == QProcess::Running) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, m_connection->Root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool there = property && xcb_get_property_value_length(property) > 0;
        std::free(property);
        if (there)
            return true;
        QThread::msleep(50);
    }
    return false;
}

XServer::~XServer()
{
    m_connection.reset();
    if (m_manager && m_manager->state() != QProcess::NotRunning) {
        m_manager->terminate();
        if (!m_manager->waitForFinished(10000)) {
            m_manager->kill();
            m_manager->waitForFinished(5000);
        }
    }
    if (m_server->state() != QProcess::NotRunning) {
        m_server->terminate();
        if (!m_server->waitForFinished(10000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
}

bool XServer::Running() const
{
    return !m_display.isEmpty() && m_server->state() == QProcess::Running &&
           (!m_manager || m_manager->state() == QProcess::Running);
}

QString XServer::Log() const
{
    return QString::fromLocal8Bit(m_server->readAllStandardError());
}

QProcessEnvironment XServer::Environment(QProcessEnvironment Base) const
{
    Base.insert(QStringLiteral("DISPLAY"), m_display);
    Base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session services to reach on this private server.
    Base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    Base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return Base;
}

bool XServer::Xdotool(const QStringList &Arguments, QString *Output) const
{
    if (!Running())
        return false;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), Arguments);
    if (!tool.waitForFinished(XdotoolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        return false;
    }
    if (Output)
        *Output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QList<XServer::WindowId> XServer::Windows(qint64 Pid, const QString &TitlePattern) const
{
    QString out;
    QList<WindowId> found;
    // xdotool ends with 1 when nothing matched.
    // Without --all xdotool takes any one of the conditions as enough.
    Xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(Pid), QStringLiteral("--name"), TitlePattern},
            &out);
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
        bool ok = false;
        const WindowId id = line.trimmed().toUInt(&ok);
        if (ok)
            found << id;
    }
    if (m_manager) {
        // Framed windows are children of their frames, so xdotool's order is
        // not the stacking order; the manager keeps that on the root window.
        const QList<WindowId> stacking = ClientStacking();
        std::stable_sort(found.begin(), found.end(), [&](WindowId a, WindowId b) {
            return stacking.indexOf(a) < stacking.indexOf(b);
        });
    }
    return found;
}

QList<XServer::WindowId> XServer::ClientStacking() const
{
    QList<WindowId> order;
    if (!m_connection || !m_connection->Link)
        return order;
    xcb_connection_t *c = m_connection->Link;
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 26, "_NET_CLIENT_LIST_STACKING"), nullptr);
    if (!atom)
        return order;
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_connection->Root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    std::free(atom);
    if (!property)
        return order;
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(property));
    const int count = xcb_get_property_value_length(property) / int(sizeof(xcb_window_t));
    for (int i = 0; i < count; ++i)
        order << ids[i];
    std::free(property);
    return order;
}

XServer::WindowId XServer::WaitForWindow(qint64 Pid, const QString &TitlePattern, int TimeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (Running()) {
        const QList<WindowId> windows = Windows(Pid, TitlePattern);
        if (!windows.isEmpty())
            return windows.last();
        if (timer.elapsed() > TimeoutMs)
            break;
        QThread::msleep(100);
    }
    return 0;
}

bool XServer::IsVisible(WindowId Window) const
{
    if (!m_connection || !m_connection->Link)
        return false;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        m_connection->Link, xcb_get_window_attributes(m_connection->Link, Window), nullptr);
    if (!reply)
        return false;
    const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

bool XServer::WaitUntilHidden(WindowId Window, int TimeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (IsVisible(Window)) {
        if (timer.elapsed() > TimeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

QString XServer::WindowTitle(WindowId Window) const
{
    QString out;
    if (!Xdotool({QStringLiteral("getwindowname"), QString::number(Window)}, &out))
        return {};
    return out.trimmed();
}

QRect XServer::WindowGeometry(WindowId Window) const
{
    if (!m_connection || !m_connection->Link)
        return {};
    xcb_connection_t *c = m_connection->Link;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, Window), nullptr);
    if (!geometry)
        return {};
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, Window, m_connection->Root, 0, 0), nullptr);
    if (!origin)
        return {};
    const QRect rect(QPoint(origin->dst_x, origin->dst_y), size);
    std::free(origin);
    return rect;
}

bool XServer::Focus(WindowId Window) const
{
    // Under a manager the window is raised and activated through it, as a
    // click on its frame would; without one the focus is set directly.
    return Xdotool({m_manager ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"),
                    QStringLiteral("--sync"), QString::number(Window)});
}

bool XServer::Key(WindowId Window, const QStringList &Keys) const
{
    // Keys go to the focus window, as a keyboard's would.
    if (!Focus(Window))
        return false;
    return Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + Keys);
}

bool XServer::Type(WindowId Window, const QString &Text) const
{
    if (!Focus(Window))
        return false;
    return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), Text});
}

bool XServer::Click(WindowId Window, QPoint At, int Button) const
{
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                    QString::number(Window), QString::number(At.x()), QString::number(At.y())}) &&
           Xdotool({QStringLiteral("click"), QString::number(Button)});
}

bool XServer::Click(WindowId Window, const QRect &Rect, int Button) const
{
    return Click(Window, Rect.center(), Button);
}

QImage XServer::Grab(WindowId Window) const
{
    if (!m_connection || !m_connection->Link || !m_connection->Root)
        return {};
    QRect rect(QPoint(0, 0), m_size);
    if (Window) {
        rect = WindowGeometry(Window).intersected(rect);
        if (rect.isEmpty())
            return {};
    }
    // Read from the root window, so what overlaps the window shows as the
    // user sees it.
    xcb_connection_t *c = m_connection->Link;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->Root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr);
    if (!reply)
        return {};
    QImage image;
    const int length = xcb_get_image_data_length(reply);
    // A 24-bit screen comes as 32 bits a pixel, blue first on a
    // little-endian server: Qt's RGB32 as it lies in memory.
    if (reply->depth == 24 && m_connection->LsbFirst && length >= rect.width() * rect.height() * 4) {
        const uint8_t *data = xcb_get_image_data(reply);
        image = QImage(data, rect.width(), rect.height(), rect.width() * 4, QImage::Format_RGB32).copy();
    }
    std::free(reply);
    return image;
}

bool XServer::SaveDrawn(WindowId Window, const QString &Path, QString *Why) const
{
    const QImage picture = Grab(Window);
    picture.save(Path);
    return Drawn(picture, Why);
}

bool XServer::Drawn(const QImage &Picture, QString *Why)
{
    if (Picture.isNull()) {
        if (Why)
            *Why = QStringLiteral("no picture");
        return false;
    }
    qint64 black = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x) {
            const QRgb c = Picture.pixel(x, y) & 0xFFFFFF;
            black += c == 0;
            if (colours.size() < 64)
                colours.insert(c);
        }
    const double blackShare = double(black) / (qint64(Picture.width()) * Picture.height());
    if (blackShare <= 0.5 && colours.size() >= 8)
        return true;
    if (Why)
        *Why = QStringLiteral("blank: %1% black, %2 colours").arg(blackShare * 100).arg(colours.size());
    return false;
}

void XServer::WaitUntilDrawn(WindowId Window, int TimeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    QImage last;
    while (Window && timer.elapsed() < TimeoutMs) {
        const QImage now = Grab(Window);
        if (Drawn(now) && now == last)
            return;
        last = now;
        QThread::msleep(250);
    }
}

bool XServer::Answer(WindowId Window, const std::function<bool()> &Act, int TimeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // Input that reaches a window before it has painted may be lost: wait
    // for it first. A busy program may take seconds to answer input that did
    // arrive, and a second press in that time would reach the window below
    // once this one goes: each try waits longer than the one before.
    // (Bounded: a window that animates never holds still.)
    if (IsVisible(Window))
        WaitUntilDrawn(Window, std::min(TimeoutMs / 2, 15000));
    int patienceMs = 2000;
    while (IsVisible(Window) && timer.elapsed() < TimeoutMs) {
        Act();
        WaitUntilHidden(Window, patienceMs);
        patienceMs = std::min(patienceMs * 2, 15000);
    }
    return !IsVisible(Window);
}

} // namespace klstest
