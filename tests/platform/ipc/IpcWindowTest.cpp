// Windows other processes find and send to: sends, posts and copy-data
// between real processes, malformed frames, time-outs against a hung peer,
// stale sockets, two processes sending to each other, and peers of another
// user.
#include "IpcTestPeer.h"

#include "platform/core/Clock.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFrame.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <atomic>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <linux/sockios.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kls;
using klstest::IpcRuntime;
using klstest::IpcTestPeer;

namespace {

const QString PeerClass = QStringLiteral("KlsTestPeer");

QString sha1(const QByteArray &Bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1).toHex());
}

QByteArray noise(qsizetype Size)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

// A socket connected by hand, to send what the layer itself never would.
int rawConnect(const QString &Path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(Path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the peer sends back until it closes (or 5 s pass).
QByteArray readUntilClosed(int Fd)
{
    QByteArray got;
    char buffer[256];
    for (;;) {
        pollfd p {Fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            got += "<no close>";
            return got;
        }
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return got;
        got.append(buffer, n);
    }
}

bool exists(const QString &Path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0;
}

template <class Pred> bool processEventsUntil(Pred Done, int TimeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < TimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

} // namespace

TEST(IpcWindow, AnswersItsOwnProcessAndUnassignedHandlersAnswerZero)
{
    IpcRuntime runtime;
    IpcWindow window;
    ASSERT_TRUE(window.Listen(PeerClass, "own")) << window.ErrorText().toStdString();
    EXPECT_EQ(window.SocketPath(), runtime.ipcFolder() + PeerClass + ".own");

    // The sender serves its own window while it waits.
    EXPECT_EQ(IpcSendMessage(window.SocketPath(), 1137, 5, 6), 0);
    EXPECT_EQ(IpcSendCopyData(window.SocketPath(), 1, "abc"), 0);

    window.OnMessage = [](quint32 Msg, qint64 W, qint64 L) -> qint64 { return Msg + W * L; };
    window.OnCopyData = [](quint64 Tag, const QByteArray &Bytes) -> qint64 { return qint64(Tag) * 100 + Bytes.size(); };
    EXPECT_EQ(IpcSendMessage(window.SocketPath(), 1137, 5, 6), 1167);
    EXPECT_EQ(IpcSendCopyData(window.SocketPath(), 3, "abcd"), 304);
}

TEST(IpcWindow, PostedMessagesRunFromTheEventLoop)
{
    IpcRuntime runtime;
    IpcWindow window;
    ASSERT_TRUE(window.Listen(PeerClass, "post"));
    QList<qint64> seen;
    window.OnMessage = [&seen](quint32 Msg, qint64 W, qint64 L) -> qint64 {
        seen << Msg << W << L;
        return 0;
    };
    ASSERT_TRUE(IpcPostMessage(window.SocketPath(), 0x2B0F, -1, 12345678));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(processEventsUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, (QList<qint64> {0x2B0F, -1, 12345678}));
}

TEST(IpcWindow, SendsPostsAndCopiesDataToAnotherProcess)
{
    IpcRuntime runtime;
    IpcTestPeer peer({"serve", PeerClass, "1"});
    const QString path = peer.readyPath();
    ASSERT_EQ(path, runtime.ipcFolder() + PeerClass + ".1");
    EXPECT_EQ(FindIpcWindows(PeerClass), QStringList {path});

    EXPECT_EQ(IpcSendMessage(path, 5, 7, 2), 5005);
    EXPECT_EQ(peer.waitForLine("message"), "message 5 7 2");

    ASSERT_TRUE(IpcPostMessage(path, 9, 1, 2));
    EXPECT_EQ(peer.waitForLine("message"), "message 9 1 2");

    const QByteArray large = noise(4 * 1024 * 1024 + 3);
    for (const QByteArray &bytes : {QByteArray(), QByteArray("klsr text"), large}) {
        EXPECT_EQ(IpcSendCopyData(path, 0x72736c6b, bytes), bytes.size());
        EXPECT_EQ(peer.waitForLine("copydata"),
                  QStringLiteral("copydata %1 %2 %3").arg(0x72736c6b).arg(bytes.size()).arg(sha1(bytes)));
    }
    EXPECT_FALSE(IpcSendCopyData(path, 1, QByteArray(IpcMaxBytes + 1, 'x')).has_value());

    EXPECT_EQ(IpcSendMessage(path, 99, 0, 0), 99000);
    EXPECT_EQ(peer.waitForExit(), 0);
    // A window that ends removes its socket.
    EXPECT_FALSE(exists(path));
}

TEST(IpcWindow, MalformedFramesAreDroppedAndTheWindowServesOn)
{
    IpcRuntime runtime;
    IpcTestPeer peer({"serve", PeerClass, "1"});
    const QString path = peer.readyPath();
    ASSERT_FALSE(path.isEmpty());

    QByteArray lengthMismatch = EncodeRequest({IpcFrameKind::CopyData, 1, 0, 0, "abcd"});
    lengthMismatch[0] = char(lengthMismatch[0] + 1);
    QByteArray oversize = EncodeRequest({IpcFrameKind::CopyData, 1, 0, 0, {}});
    const quint32 tooMany = quint32(IpcMaxBytes) + 1, rest = tooMany + 32;
    std::memcpy(oversize.data(), &rest, 4);
    std::memcpy(oversize.data() + 32, &tooMany, 4);
    QByteArray unknownKind = EncodeRequest({IpcFrameKind::Send, 1, 0, 0, {}});
    unknownKind[4] = 9;
    const QByteArray truncated = EncodeRequest({IpcFrameKind::CopyData, 1, 0, 0, "abcdef"}).chopped(2);

    const struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"length does not match the bytes", lengthMismatch},
        {"count above the limit", oversize},
        {"unknown kind", unknownKind},
        {"truncated", truncated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = rawConnect(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.bytes.constData(), size_t(c.bytes.size()), MSG_NOSIGNAL), c.bytes.size());
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(readUntilClosed(fd), QByteArray()); // closed without an answer
        ::close(fd);
    }
    // None of them reached a handler, and the window still answers.
    EXPECT_EQ(IpcSendMessage(path, 3, 0, 0), 3000);
    EXPECT_EQ(peer.waitForLine("message"), "message 3 0 0");
    EXPECT_EQ(peer.lines(), (QStringList {"ready " + path, "message 3 0 0"}));
}

TEST(IpcWindow, AHungPeerCountsAsGoneAndKeepsItsSocket)
{
    IpcRuntime runtime;
    IpcTestPeer peer({"hang", PeerClass, "hung"});
    const QString path = peer.readyPath();
    ASSERT_FALSE(path.isEmpty());

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(IpcSendMessage(path, 1137, 0, 0, 300).has_value());
    EXPECT_FALSE(IpcSendCopyData(path, 1, "x", 300).has_value());
    const qint64 elapsed = timer.elapsed();
    // Two waits of 300 ms each, measured here by another clock that counts
    // whole milliseconds.
    EXPECT_GE(elapsed, 598);
    EXPECT_LT(elapsed, 5000);

    // Its process lives: the socket stays and the window is still found.
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(FindIpcWindows(PeerClass), QStringList {path});
}

TEST(IpcWindow, StaleSocketOfADeadProcessIsRemoved)
{
    IpcRuntime runtime;
    IpcTestPeer dead({"serve", PeerClass, "dead"});
    IpcTestPeer living({"serve", PeerClass, "living"});
    const QString deadPath = dead.readyPath(), livingPath = living.readyPath();
    ASSERT_FALSE(deadPath.isEmpty());
    ASSERT_FALSE(livingPath.isEmpty());
    dead.kill(); // no chance to clean up
    ASSERT_TRUE(exists(deadPath));

    EXPECT_EQ(FindIpcWindows(PeerClass), QStringList {livingPath});
    EXPECT_FALSE(exists(deadPath));
    EXPECT_TRUE(exists(livingPath));

    // A send to a dead window's socket removes it as well.
    IpcTestPeer dead2({"serve", PeerClass, "dead2"});
    const QString dead2Path = dead2.readyPath();
    dead2.kill();
    EXPECT_FALSE(IpcSendMessage(dead2Path, 1, 0, 0).has_value());
    EXPECT_FALSE(exists(dead2Path));
}

TEST(IpcWindow, TwoProcessesSendingToEachOtherDoNotDeadlock)
{
    IpcRuntime runtime;
    // Each waits (without serving) until the other listens, then sends; each
    // request is served only while its receiver waits for its own answer.
    IpcTestPeer a({"mutual", "KlsTestMutualA", "KlsTestMutualB"});
    IpcTestPeer b({"mutual", "KlsTestMutualB", "KlsTestMutualA"});
    ASSERT_FALSE(a.readyPath().isEmpty());
    ASSERT_FALSE(b.readyPath().isEmpty());

    // The answer is 7 * 1000 + the sender's pid; "gone" after the 5 s
    // time-out would mean the two blocked each other.
    EXPECT_EQ(a.waitForLine("answer", 4000), QStringLiteral("answer %1").arg(7000 + a.pid()));
    EXPECT_EQ(b.waitForLine("answer", 4000), QStringLiteral("answer %1").arg(7000 + b.pid()));
}

TEST(IpcWindow, ANameTakenByALivingProcessIsNotTakenOver)
{
    IpcRuntime runtime;
    IpcTestPeer peer({"serve", PeerClass, "1"});
    const QString path = peer.readyPath();
    ASSERT_FALSE(path.isEmpty());
    IpcWindow second;
    EXPECT_FALSE(second.Listen(PeerClass, "1"));
    EXPECT_EQ(IpcSendMessage(path, 2, 0, 0), 2000);

    // Once that process is dead, the name is free again.
    peer.kill();
    EXPECT_TRUE(second.Listen(PeerClass, "1")) << second.ErrorText().toStdString();
    second.OnMessage = [](quint32, qint64, qint64) -> qint64 { return 42; };
    EXPECT_EQ(IpcSendMessage(path, 2, 0, 0), 42);
}

TEST(IpcWindow, ClosingRemovesOnlyItsOwnSocket)
{
    IpcRuntime runtime;
    auto first = std::make_unique<IpcWindow>();
    ASSERT_TRUE(first->Listen(PeerClass, "x"));
    const QString path = first->SocketPath();
    first->Close();
    EXPECT_FALSE(exists(path));

    // A socket that replaced this window's file belongs to someone else.
    ASSERT_TRUE(first->Listen(PeerClass, "x"));
    ::unlink(QFile::encodeName(path).constData());
    IpcWindow second;
    ASSERT_TRUE(second.Listen(PeerClass, "x"));
    first.reset();
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(FindIpcWindows(PeerClass), QStringList {path});
}

TEST(IpcWindow, PeerCredentialsOfAnotherUserAreRefused)
{
    // The check itself, with credentials made up.
    ucred same {::getpid(), ::geteuid(), ::getegid()};
    ucred other = same;
    other.uid = ::geteuid() + 1;
    EXPECT_TRUE(PeerUserAllowed(same));
    EXPECT_FALSE(PeerUserAllowed(other));
}

TEST(IpcWindow, APeerOfAnotherUserIsRefusedBothWays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    constexpr uid_t nobody = 65534;
    // A runtime folder the other user can reach, with a socket folder of its own.
    QByteArray base = "/tmp/klstest-ipc-XXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    ::chmod(base.constData(), 0711);
    const QByteArray folder = base + "/klarisonic";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    ASSERT_EQ(::chown(folder.constData(), nobody, nobody), 0);
    klstest::ScopedEnv env("XDG_RUNTIME_DIR", base.constData());
    auto cleanup = qScopeGuard([&] { QDir(QString::fromLocal8Bit(base)).removeRecursively(); });

    IpcTestPeer peer({"serve", PeerClass, "1"}, [] {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(90);
    });
    const QString path = peer.readyPath();
    ASSERT_EQ(path, QString::fromLocal8Bit(folder) + "/" + PeerClass + ".1") << peer.lines().join('\n').toStdString();

    // This side refuses to talk to the other user's window...
    EXPECT_FALSE(IpcSendMessage(path, 1, 0, 0).has_value());
    EXPECT_FALSE(IpcPostMessage(path, 1, 0, 0));
    // ...and that window refuses this side's frames.
    const int fd = rawConnect(path);
    ASSERT_GE(fd, 0);
    const QByteArray frame = EncodeRequest({IpcFrameKind::Send, 1, 0, 0, {}});
    ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
    EXPECT_EQ(readUntilClosed(fd), QByteArray());
    ::close(fd);
    EXPECT_EQ(peer.lines(), QStringList {"ready " + path});
}

namespace {

// Event processing until Fd has something to read or has been closed by the
// other side (or TimeoutMs pass): the window of this process must run to
// answer.
bool readableServing(int Fd, int TimeoutMs = 10000)
{
    return processEventsUntil(
        [Fd] {
            pollfd p {Fd, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0;
        },
        TimeoutMs);
}

// The reply on Fd once it arrives; nothing when the window closed it.
std::optional<qint64> replyServing(int Fd)
{
    QByteArray got;
    while (got.size() < IpcReplySize && readableServing(Fd)) {
        char buffer[IpcReplySize];
        const ssize_t n = ::recv(Fd, buffer, size_t(IpcReplySize - got.size()), MSG_DONTWAIT);
        if (n <= 0)
            return std::nullopt;
        got.append(buffer, n);
    }
    return DecodeReply(got);
}

// Sends Bytes on a non-blocking Fd while the window reads them; false when
// the window closed the connection on the way.
bool sendServing(int Fd, QByteArrayView Bytes)
{
    for (qsizetype done = 0; done < Bytes.size();) {
        const ssize_t n = ::send(Fd, Bytes.data() + done, size_t(Bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int rawConnectNonBlocking(const QString &Path)
{
    const int fd = rawConnect(Path);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Takes every free descriptor below a lowered limit while it lives.
class DescriptorsExhausted {
public:
    DescriptorsExhausted()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        int highest = 0;
        for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, name.toInt());
        rlimit low = m_old;
        low.rlim_cur = rlim_t(highest) + 16;
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;)
            m_fds.push_back(fd);
        m_full = errno == EMFILE;
    }
    ~DescriptorsExhausted()
    {
        for (int fd : m_fds)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_old);
    }
    bool full() const { return m_full; }

private:
    rlimit m_old {};
    std::vector<int> m_fds;
    bool m_full = false;
};

} // namespace

// Out of descriptors, the window cannot accept the connection that waits:
// it pauses instead of trying again and again at full speed, and once
// descriptors are free it answers the waiting request.
TEST(IpcWindow, WithoutFreeDescriptorsTheWindowPausesAndAnswersLater)
{
    IpcRuntime runtime;
    IpcWindow window;
    ASSERT_TRUE(window.Listen(PeerClass, "full"));
    window.OnMessage = [](quint32 Msg, qint64, qint64) -> qint64 { return Msg + 1; };
    const QList<QSocketNotifier *> notifiers = window.findChildren<QSocketNotifier *>();
    ASSERT_EQ(notifiers.size(), 1);
    int wakeUps = 0;
    QObject::connect(notifiers.first(), &QSocketNotifier::activated, [&wakeUps] { ++wakeUps; });

    const int fd = rawConnectNonBlocking(window.SocketPath());
    ASSERT_GE(fd, 0);
    auto closeFd = qScopeGuard([fd] { ::close(fd); });
    ASSERT_TRUE(sendServing(fd, EncodeRequest({IpcFrameKind::Send, 41, 0, 0, {}})));
    {
        DescriptorsExhausted exhausted;
        ASSERT_TRUE(exhausted.full());
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A window that tried at once would have woken at every turn of the loop.
    EXPECT_LE(wakeUps, 8);
    EXPECT_EQ(replyServing(fd), 42);
}

// One process has only a few connections read at once and one frame's worth
// of unfinished bytes: a connection beyond its share waits its turn, and is
// answered once one of the process's own ends.
TEST(IpcWindow, APeerBeyondItsShareWaitsItsTurnAndItsUnfinishedBytesAreBounded)
{
    IpcRuntime runtime;
    // Held still: on a busy machine the large frames below take longer than
    // the idle time, and no connection here may go for being silent.
    VirtualClock clock;
    ScopedClock useClock(clock);
    IpcWindow window;
    ASSERT_TRUE(window.Listen(PeerClass, "limits"));
    window.OnMessage = [](quint32 Msg, qint64, qint64) -> qint64 { return Msg; };
    window.OnCopyData = [](quint64, const QByteArray &Bytes) -> qint64 { return Bytes.size(); };

    std::vector<int> fds;
    auto closeAll = qScopeGuard([&fds] {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    });
    for (int i = 0; i <= IpcMaxConnectionsPerPeer; ++i) {
        fds.push_back(rawConnectNonBlocking(window.SocketPath()));
        ASSERT_GE(fds.back(), 0);
    }
    // The one beyond the share asks first; it is kept, not closed.
    const int beyond = fds.back();
    ASSERT_TRUE(sendServing(beyond, EncodeRequest({IpcFrameKind::Send, 99, 0, 0, {}})));
    for (int i = 0; i < IpcMaxConnectionsPerPeer; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(sendServing(fds[size_t(i)], EncodeRequest({IpcFrameKind::Send, quint64(100 + i), 0, 0, {}})));
        EXPECT_EQ(replyServing(fds[size_t(i)]), 100 + i);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(readableServing(beyond, 0)) << "answered or closed before its turn";
    // One of the process's own ends: the waiting one is answered.
    ::close(fds[0]);
    fds[0] = -1;
    EXPECT_EQ(replyServing(beyond), 99);
    // And a closed connection makes room for another.
    ::close(fds[1]);
    fds[1] = rawConnectNonBlocking(window.SocketPath());
    ASSERT_TRUE(sendServing(fds[1], EncodeRequest({IpcFrameKind::Send, 7, 0, 0, {}})));
    EXPECT_EQ(replyServing(fds[1]), 7);

    // Two frames of the largest size begun at once: the second is cut off,
    // the first arrives whole.
    const QByteArray big = noise(IpcMaxBytes);
    const QByteArray frame = EncodeRequest({IpcFrameKind::CopyData, 1, 0, 0, big});
    const qsizetype half = frame.size() / 2;
    ASSERT_TRUE(sendServing(fds[1], QByteArrayView(frame).first(half)));
    EXPECT_FALSE(sendServing(fds[2], frame));
    ASSERT_TRUE(sendServing(fds[1], QByteArrayView(frame).sliced(half)));
    EXPECT_EQ(replyServing(fds[1]), IpcMaxBytes);
    // The peer's other connections go on.
    ASSERT_TRUE(sendServing(fds[3], EncodeRequest({IpcFrameKind::Send, 8, 0, 0, {}})));
    EXPECT_EQ(replyServing(fds[3]), 8);
}

namespace {

// Bytes sent on Fd that the other side has not read yet.
int unread(int Fd)
{
    int n = 0;
    return ::ioctl(Fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

// Sends Bytes on Fd and waits until the window has read them.
bool deliver(int Fd, QByteArrayView Bytes)
{
    return sendServing(Fd, Bytes) && processEventsUntil([Fd] { return unread(Fd) == 0; }, 10000);
}

// Whether the window has closed Fd (its end reads as the end).
bool closedByWindow(int Fd, int TimeoutMs = 10000)
{
    if (!readableServing(Fd, TimeoutMs))
        return false;
    char byte;
    return ::recv(Fd, &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace

// Processes that hold connections and send nothing, or only half a frame,
// keep the window's places only while nobody waits for one: once others
// wait, those silent for the short idle time go and the newcomers are
// answered, well before the full idle time.
TEST(IpcWindow, SilentConnectionsMakeRoomForWaitingOnesAfterTheShortIdleTime)
{
    for (const QString sent : {QStringLiteral("nothing"), QStringLiteral("half")}) {
        SCOPED_TRACE(sent.toStdString());
        IpcRuntime runtime;
        VirtualClock clock;
        ScopedClock useClock(clock);
        IpcWindow window;
        ASSERT_TRUE(window.Listen(PeerClass, "idle"));
        window.OnMessage = [](quint32 Msg, qint64 Param1, qint64) -> qint64 { return Msg + Param1; };

        std::vector<std::unique_ptr<IpcTestPeer>> holders;
        for (int i = 0; i < IpcMaxConnections / IpcMaxConnectionsPerPeer; ++i) {
            holders.push_back(std::make_unique<IpcTestPeer>(
                QStringList {"hold", window.SocketPath(), QString::number(IpcMaxConnectionsPerPeer), sent}));
            ASSERT_EQ(holders.back()->waitForLine("held"), QStringLiteral("held %1").arg(IpcMaxConnectionsPerPeer));
        }
        // The window takes the silent ones first; every place is taken.
        ASSERT_TRUE(processEventsUntil([&] { return window.ConnectionCount() == IpcMaxConnections; }));
        IpcTestPeer newcomer({"send", window.SocketPath(), "20", "4"});
        clock.advance(IpcCrowdedIdleMs);
        ASSERT_TRUE(processEventsUntil([&] { return newcomer.waitForExit(0) == 0; }, 60000));
        EXPECT_EQ(newcomer.waitForLine("sent"), QStringLiteral("sent 20 0 0"));
        for (auto &holder : holders)
            EXPECT_EQ(holder->waitForLine("closed"), QStringLiteral("closed %1").arg(IpcMaxConnectionsPerPeer));
    }
}

// Many clients at once, within the places and beyond them: threads of one
// process, processes that each keep one connection, and processes that
// each use several: every request is answered with its own answer, and the
// window never has more than its places open.
TEST(IpcWindow, EveryRequestOfManyClientsAtOnceIsAnswered)
{
    IpcRuntime runtime;
    IpcWindow window;
    ASSERT_TRUE(window.Listen(PeerClass, "crowd"));
    window.OnMessage = [](quint32 Msg, qint64 Param1, qint64) -> qint64 { return Msg + Param1; };
    const QString path = window.SocketPath();

    int most = 0;
    const auto watch = [&] { most = std::max(most, window.ConnectionCount()); };

    // 50 threads of this process send 1,000 messages.
    std::atomic<int> right {0}, wrong {0}, unanswered {0}, running {50};
    std::vector<std::thread> threads;
    for (int t = 0; t < 50; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const quint32 msg = quint32(t * 100 + i);
                const auto answer = IpcSendMessage(path, msg, 7, 0, 60000);
                (!answer ? unanswered : *answer == msg + 7 ? right : wrong)++;
            }
            --running;
        });
    EXPECT_TRUE(processEventsUntil(
        [&] {
            watch();
            return running == 0;
        },
        120000));
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(right, 1000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unanswered, 0);

    // 30 processes with one connection each at a time, then 6 processes
    // with 10 threads each: 1,020 and 600 messages.
    for (const auto &[processes, count, perProcess] : {std::tuple {30, 34, 1}, std::tuple {6, 100, 10}}) {
        SCOPED_TRACE(processes);
        std::vector<std::unique_ptr<IpcTestPeer>> senders;
        for (int p = 0; p < processes; ++p)
            senders.push_back(std::make_unique<IpcTestPeer>(
                QStringList {"send", path, QString::number(count), QString::number(perProcess)}));
        const auto allDone = [&] {
            watch();
            for (auto &sender : senders)
                if (sender->waitForExit(0) != 0)
                    return false;
            return true;
        };
        ASSERT_TRUE(processEventsUntil(allDone, 120000));
        for (auto &sender : senders)
            EXPECT_EQ(sender->waitForLine("sent"), QStringLiteral("sent %1 0 0").arg(count));
    }
    EXPECT_LE(most, IpcMaxConnections);
    EXPECT_GT(most, 0);
}

// A sender that sends its frame slowly, each piece within the idle time, is
// answered however long the whole takes; one that stops in the middle of a
// frame is closed once it has been silent for the idle time, with or without
// a newcomer to make room for.
TEST(IpcWindow, ASlowSenderIsAnsweredAndOneThatStoppedIsClosed)
{
    IpcRuntime runtime;
    VirtualClock clock;
    ScopedClock useClock(clock);
    IpcWindow window;
    ASSERT_TRUE(window.Listen(PeerClass, "slow"));
    window.OnMessage = [](quint32 Msg, qint64 W, qint64) -> qint64 { return Msg + W; };
    const QString path = window.SocketPath();

    const QByteArray frame = EncodeRequest({IpcFrameKind::Send, 40, 2, 0, {}});
    const int slow = rawConnectNonBlocking(path);
    const int stopped = rawConnectNonBlocking(path);
    int alsoStopped = -1;
    auto closeFds = qScopeGuard([&] {
        for (int fd : {slow, stopped, alsoStopped})
            if (fd >= 0)
                ::close(fd);
    });
    ASSERT_GE(stopped, 0);
    ASSERT_TRUE(deliver(stopped, QByteArrayView(frame).first(10)));
    for (qsizetype at = 0; at < frame.size(); at += 12) {
        ASSERT_TRUE(deliver(slow, QByteArrayView(frame).sliced(at, std::min<qsizetype>(12, frame.size() - at))));
        if (at + 12 >= frame.size())
            break;
        clock.advance(IpcIdleTimeoutMs - 1);
        // A newcomer lets the window look for idle connections at once.
        EXPECT_EQ(IpcSendMessage(path, 1, 0, 0), 1) << at;
    }
    EXPECT_EQ(replyServing(slow), 42);
    EXPECT_TRUE(closedByWindow(stopped));
    // Without a newcomer the window looks now and then by itself.
    alsoStopped = rawConnectNonBlocking(path);
    ASSERT_TRUE(deliver(alsoStopped, QByteArrayView(frame).first(20)));
    clock.advance(IpcIdleTimeoutMs);
    EXPECT_TRUE(closedByWindow(alsoStopped));
}

// A connection whose request is being answered is not idle, however long
// the answer takes.
TEST(IpcWindow, AConnectionBeingAnsweredIsNotIdle)
{
    IpcRuntime runtime;
    VirtualClock clock;
    ScopedClock useClock(clock);
    IpcWindow window;
    ASSERT_TRUE(window.Listen(PeerClass, "busy"));
    const QString path = window.SocketPath();
    window.OnMessage = [&](quint32 Msg, qint64, qint64) -> qint64 {
        if (Msg == 1) {
            clock.advance(3 * IpcIdleTimeoutMs);
            // Another request meanwhile: the window looks for idle ones.
            if (IpcSendMessage(path, 2, 0, 0) != 2)
                return -1;
        }
        return Msg;
    };
    const int fd = rawConnectNonBlocking(path);
    ASSERT_GE(fd, 0);
    auto closeFd = qScopeGuard([fd] { ::close(fd); });
    ASSERT_TRUE(sendServing(fd, EncodeRequest({IpcFrameKind::Send, 1, 0, 0, {}})));
    EXPECT_EQ(replyServing(fd), 1);
}
