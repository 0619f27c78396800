/*
 * Runs a real icecast2 process on a free loopback port and feeds it MP3 streams, from ffmpeg
 * processes or from threads that write at a set rate. Starting writes a configuration into FDir,
 * launches the server and checks that the one answering at the port is this one; only then is
 * FPort set, on which the URLs, sources and title updates depend. A source counts as started when
 * a listener's request for its mount is answered with 200. Process output and failure notes gather
 * in FLog, which Log() returns.
 */
#include "IcecastServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace klstest {

namespace {

// The probe closes on return, which leaves the port for the server to bind. 0 means that none was
// found.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Done is asked at least once, and the time is looked at only between calls, so a slow Done can
// run past Ms.
bool WaitUntil(const std::function<bool()> &Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Asks the process to end, and kills it if it has not done so within 10 seconds. One that is not
// running is left as it is.
void Stop(QProcess &Process)
{
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.terminate();
    if (!Process.waitForFinished(10000)) {
        Process.kill();
        Process.waitForFinished(10000);
    }
}

// The head of the server's answer at Port to a listener's request for Mount.
QByteArray HeadAt(quint16 Port, const QByteArray &Mount, bool Metadata)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, Port);
    if (!s.waitForConnected(5000))
        return {};
    s.write("GET " + Mount + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + (Metadata ? "Icy-MetaData: 1\r\n" : "") + "\r\n");
    QByteArray head;
    QElapsedTimer t;
    t.start();
    while (!head.contains("\r\n\r\n") && t.elapsed() < 5000)
        if (s.waitForReadyRead(200))
            head += s.readAll();
    s.abort();
    // Stream bytes that came along with the head are cut off; a head without its blank line after
    // about 5 seconds counts as no answer.
    const qsizetype end = head.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : head.left(end + 4);
}

} // namespace

// The test's own source: a thread writing the stream at its pace.
struct IcecastServer::Paced {
    std::thread Thread;
    std::atomic<bool> Quit{false};
    std::atomic<bool> Accepted{false};
    ~Paced()
    {
        // The thread uses this object through a plain pointer, so it has to be joined before the
        // members go.
        Quit = true;
        if (Thread.joinable())
            Thread.join();
    }
};

IcecastServer::IcecastServer()
{
    StartOnFreePort();
}

bool IcecastServer::StartOnFreePort()
{
    // 0 stands for no server. The port is stored only after Start has succeeded, and up to five
    // ports are tried.
    FPort = 0;
    if (!FDir.isValid())
        return false;
    // A port taken by someone else between the look and the start: another.
    for (int attempt = 0; attempt < 5 && !FPort; ++attempt)
        if (const quint16 port = FreePort(); port && Start(port))
            FPort = port;
    return FPort != 0;
}

IcecastServer::~IcecastServer()
{
    // Clearing joins each writing thread through ~Paced. The server stops last, after everything
    // that sends to it.
    FPaced.clear();
    for (auto &s : FSources)
        Stop(*s);
    if (FServer)
        Stop(*FServer);
}

bool IcecastServer::Start(quint16 Port)
{
    // The server refuses to run as root unless it may change to another user.
    QByteArray owner;
    if (::geteuid() == 0 && ::getpwnam("nobody"))
        owner = "<changeowner><user>nobody</user><group>nogroup</group></changeowner>";
    const QByteArray folder = FDir.path().toUtf8();
    // SourcePassword is also what the ffmpeg address, the PUT head and SetTitle present, so all of
    // them must use the same constant. The bind address keeps the server on loopback.
    const QByteArray config =
        "<icecast>\n<location>loopback</location><admin>test@localhost</admin>\n"
        "<limits><clients>20</clients><sources>4</sources><queue-size>524288</queue-size>"
        "<client-timeout>30</client-timeout><header-timeout>15</header-timeout><source-timeout>10</source-timeout>"
        "<burst-on-connect>1</burst-on-connect><burst-size>65535</burst-size></limits>\n"
        "<authentication><source-password>" + QByteArray(SourcePassword) +
        "</source-password><admin-user>admin</admin-user><admin-password>klsadmin</admin-password></authentication>\n"
        "<hostname>127.0.0.1</hostname>\n"
        "<listen-socket><port>" + QByteArray::number(Port) + "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
        "<fileserve>0</fileserve>\n"
        "<paths><basedir>" + folder + "</basedir><logdir>" + folder + "</logdir><webroot>" + folder +
        "</webroot><adminroot>" + folder + "</adminroot></paths>\n"
        "<logging><accesslog>-</accesslog><errorlog>-</errorlog><loglevel>3</loglevel></logging>\n"
        "<security><chroot>0</chroot>" + owner + "</security>\n</icecast>\n";
    const QString file = FDir.filePath(QStringLiteral("icecast.xml"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(config) != config.size())
        return false;
    // Closing flushes the file; the server started below could otherwise read an incomplete
    // configuration.
    f.close();

    // A server from an earlier attempt: its output is saved first, because what is still unread
    // goes with the QProcess replaced below.
    if (FServer) {
        FLog += FServer->readAll();
        Stop(*FServer);
    }
    FServer = std::make_unique<QProcess>();
    FServer->setProcessChannelMode(QProcess::MergedChannels);
    FServer->start(QStringLiteral("icecast2"), {QStringLiteral("-c"), file});
    if (!FServer->waitForStarted(20000)) {
        FLog += "icecast2 did not start: " + FServer->errorString().toUtf8() + "\n";
        return false;
    }
    return WaitUntil(
        [&] {
            // A process that has ended will never listen, so the wait stops at once; the state
            // test after the wait turns this into a failure.
            if (FServer->state() == QProcess::NotRunning)
                return true;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, Port);
            return s.waitForConnected(200);
        },
        30000) &&
           FServer->state() == QProcess::Running && OwnServerAt(Port);
}

bool IcecastServer::OwnServerAt(quint16 Port)
{
    // Another process may have taken the port between the look and the
    // start: then the server that answers there is not this one (and this
    // one ends, its port taken).
    const QByteArray head = HeadAt(Port, "/kls-no-such-mount", false).toLower();
    // The head is in lower case, so the header's spelling does not matter, and neither does the
    // status: the mount is not meant to exist. The state is tested as well, since a foreign
    // icecast would send the same header.
    if (head.contains("\r\nserver: icecast") && FServer->state() == QProcess::Running)
        return true;
    FLog += "port " + QByteArray::number(Port) + " answered without our server: " +
            (head.isEmpty() ? QByteArray("nothing") : head.left(head.indexOf("\r\n"))) + "\n";
    return false;
}

QString IcecastServer::Log() const
{
    // readAll() takes the output out of the process, so it is added to FLog and a later call still
    // returns the whole text. The order is by process, not by time.
    if (FServer)
        FLog += FServer->readAll();
    for (const auto &s : FSources)
        FLog += s->readAll();
    return QString::fromUtf8(FLog);
}

QString IcecastServer::Url(const QByteArray &Mount) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort) + QString::fromLatin1(Mount);
}

bool IcecastServer::StartFfmpegSource(const QByteArray &Mount, const QString &Mp3File, const QString &Name)
{
    // A server that took no one for a minute (seen once on a full run, with
    // nothing in its log) is started anew, while no other source needs it.
    const bool first = FSources.empty() && FPaced.empty();
    for (int attempt = 0; attempt < (first ? 2 : 1); ++attempt) {
        if (attempt > 0) {
            // The source of the failed attempt is still in FSources and points at the old port.
            for (auto &s : FSources)
                Stop(*s);
            FSources.clear();
            FLog += "starting the server anew\n";
            if (!StartOnFreePort())
                return false;
        }
        if (!Running())
            return false;
        if (StartFfmpegSourceOnce(Mount, Mp3File, Name))
            return true;
    }
    return false;
}

bool IcecastServer::StartFfmpegSourceOnce(const QByteArray &Mount, const QString &Mp3File, const QString &Name)
{
    auto ffmpeg = std::make_unique<QProcess>();
    ffmpeg->setProcessChannelMode(QProcess::MergedChannels);
    // The frames as they are, without a tag or an info frame of ffmpeg's.
    ffmpeg->start(QStringLiteral("ffmpeg"),
                  {"-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", Mp3File, "-c",
                   "copy", "-id3v2_version", "0", "-write_xing", "0", "-content_type", "audio/mpeg", "-ice_name",
                   Name, "-f", "mp3",
                   QStringLiteral("icecast://source:%1@127.0.0.1:%2").arg(QLatin1String(SourcePassword)).arg(FPort) +
                       QString::fromLatin1(Mount)});
    if (!ffmpeg->waitForStarted(20000))
        return false;
    // Stored before the wait, so that WaitForMount can report its exit code, Log() can read its
    // output and the destructor stops it even if the mount never comes.
    FSources.push_back(std::move(ffmpeg));
    return WaitForMount(Mount);
}

bool IcecastServer::StartPacedSource(const QByteArray &Mount, const QByteArray &Mp3, int BytesPerSecond,
                                     const QByteArray &Headers)
{
    // Empty data would make the modulo in the thread divide by zero.
    if (!Running() || Mp3.isEmpty() || BytesPerSecond <= 0)
        return false;
    auto paced = std::make_unique<Paced>();
    // Stays valid when paced is moved into FPaced: the pointer's owner changes, the object does
    // not move.
    Paced *p = paced.get();
    const quint16 port = FPort;
    // Headers stands directly before the closing blank line, so each line in it must bring its own
    // "\r\n"; empty Headers add nothing.
    const QByteArray head = "PUT " + Mount + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                            "\r\nAuthorization: Basic " + ("source:" + QByteArray(SourcePassword)).toBase64() +
                            "\r\nContent-Type: audio/mpeg\r\n" + Headers + "\r\n";
    p->Thread = std::thread([p, port, head, Mp3, BytesPerSecond] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error; otherwise SIGPIPE
        // would end the whole test process.
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) != head.size()) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        p->Accepted = true;
        // Tenths of a second of the stream, each at its time.
        const int piece = std::max(1, BytesPerSecond / 10);
        // Each piece is due 100 ms after the previous due time, not after the previous send, so a
        // late send shortens the next sleep and the rate holds over time.
        auto due = std::chrono::steady_clock::now();
        for (qsizetype at = 0; !p->Quit;) {
            QByteArray out;
            while (out.size() < piece) {
                // Takes what is left of the data and wraps to its start: a piece of 1600 from 1000
                // bytes is all 1000 and then 600, and the next piece starts at 600.
                const qsizetype n = std::min<qsizetype>(piece - out.size(), Mp3.size() - at);
                out += Mp3.mid(at, n);
                at = (at + n) % Mp3.size();
            }
            // An error or a short send ends the stream, which is how the thread finishes when the
            // server has gone.
            if (::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL) != out.size())
                break;
            due += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(due);
        }
        ::close(fd);
    });
    FPaced.push_back(std::move(paced));
    return WaitForMount(Mount);
}

bool IcecastServer::WaitForMount(const QByteArray &Mount) const
{
    // Generous: a source starts slowly on a loaded machine. A mount that does
    // not come says in the log what the server answered last.
    QByteArray head;
    // Each try is a short listener connection of its own. head keeps the latest answer, so that a
    // timeout can report it.
    if (WaitUntil([&] { return (head = ListenerHead(Mount, false)).startsWith("HTTP/1.0 200"); }, 60000))
        return true;
    FLog += "no stream at " + Mount + "; the server's last answer: " +
            (head.isEmpty() ? QByteArray("none") : head.left(head.indexOf("\r\n"))) + "\n";
    if (FServer && FServer->state() == QProcess::NotRunning)
        FLog += "icecast2 ended with exit code " + QByteArray::number(FServer->exitCode()) + "\n";
    for (const auto &s : FSources)
        if (s->state() == QProcess::NotRunning)
            FLog += s->program().toUtf8() + " ended with exit code " + QByteArray::number(s->exitCode()) + "\n";
    return false;
}

QByteArray IcecastServer::ListenerHead(const QByteArray &Mount, bool Metadata) const
{
    return HeadAt(FPort, Mount, Metadata);
}

// Sets the title through the server's admin request, with the source's login. True only if the
// reply confirms it; no connection or no reply gives false.
bool IcecastServer::SetTitle(const QByteArray &Mount, const QString &Title)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, FPort);
    if (!s.waitForConnected(5000))
        return false;
    // Both values are percent-encoded, so that a "&" or a space in a title cannot break the query:
    // the mount "/live" becomes "%2Flive".
    const QByteArray query = "mount=" + QUrl::toPercentEncoding(QString::fromLatin1(Mount)) +
                             "&mode=updinfo&song=" + QUrl::toPercentEncoding(Title);
    s.write("GET /admin/metadata?" + query + " HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
            ("source:" + QByteArray(SourcePassword)).toBase64() + "\r\n\r\n");
    QByteArray reply;
    // Reads until the server closes the connection or sends nothing for 5 seconds, as the reply
    // may come in parts.
    while (s.waitForReadyRead(5000))
        reply += s.readAll();
    return reply.contains("<return>1</return>");
}

} // namespace klstest
