// A second process for the inter-process tests. Every line it writes goes to
// standard output at once, so the test can follow it.
//
//   serve <class> <id>     answers sends with Msg * 1000 + Param1 - Param2,
//                          copy-data with the byte count; reports each
//                          request as a line; message 99 ends it
//   hang <class> <id>      listens but never serves
//   mutual <class> <other> waits until a window of <other> exists, then sends
//                          it message 7 (Param1 = own pid) and reports the
//                          answer; keeps serving until message 99
//   hold <socket> <count> [half]
//                          opens that many connections to the window at
//                          <socket> and sends nothing, or with "half" the
//                          first half of a frame on each ("held <count>");
//                          says "closed <count>" once the window has closed all
//   send <socket> <count> <threads>
//                          sends <count> messages to the window at <socket>
//                          from <threads> threads at once, message i with
//                          Param1 = this pid; says "sent <right> <wrong>
//                          <unanswered>" when all are done (the window is
//                          expected to answer Msg + Param1)
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcWindow.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

void say(const QString &Line)
{
    std::printf("%s\n", qPrintable(Line));
    std::fflush(stdout);
}

void serveAnswers(kls::IpcWindow &Window)
{
    Window.OnMessage = [](quint32 Msg, qint64 Param1, qint64 Param2) -> qint64 {
        say(QStringLiteral("message %1 %2 %3").arg(Msg).arg(Param1).arg(Param2));
        if (Msg == 99)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return qint64(Msg) * 1000 + Param1 - Param2;
    };
    Window.OnCopyData = [](quint64 Tag, const QByteArray &Bytes) -> qint64 {
        say(QStringLiteral("copydata %1 %2 %3")
                .arg(Tag)
                .arg(Bytes.size())
                .arg(QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1).toHex())));
        return Bytes.size();
    };
}

// Silent connections to the window at Path, until the window closes them.
int hold(const QString &Path, int Count, bool Half)
{
    const QByteArray frame = kls::EncodeRequest({kls::IpcFrameKind::Send, 40, 2, 0, {}});
    std::vector<pollfd> fds;
    for (int i = 0; i < Count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(Path);
        std::memcpy(address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof address.sun_path - 1));
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return 5;
        if (Half && ::send(fd, frame.constData(), size_t(frame.size() / 2), MSG_NOSIGNAL) != frame.size() / 2)
            return 6;
        fds.push_back(pollfd {fd, POLLIN, 0});
    }
    say(QStringLiteral("held %1").arg(Count));
    int closed = 0;
    while (closed < Count) {
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0)
            continue;
        for (pollfd &p : fds) {
            char byte;
            if (p.fd >= 0 && p.revents != 0 && ::recv(p.fd, &byte, 1, MSG_DONTWAIT) == 0) {
                ::close(p.fd);
                p.fd = -1;
                ++closed;
            }
        }
    }
    say(QStringLiteral("closed %1").arg(closed));
    for (;;)
        ::pause();
}

// Count messages from Threads threads at once; each answer must be Msg + pid.
int sendMany(const QString &Path, int Count, int Threads)
{
    std::atomic<int> next {0}, right {0}, wrong {0}, unanswered {0};
    const qint64 pid = ::getpid();
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < Count; i = next++) {
                const auto answer = kls::IpcSendMessage(Path, quint32(i), pid, 0, 60000);
                if (!answer)
                    ++unanswered;
                else if (*answer == i + pid)
                    ++right;
                else
                    ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    say(QStringLiteral("sent %1 %2 %3").arg(right.load()).arg(wrong.load()).arg(unanswered.load()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args[1];
    if (mode == QLatin1String("hold"))
        return hold(args[2], args[3].toInt(), args.size() > 4 && args[4] == QLatin1String("half"));
    if (mode == QLatin1String("send") && args.size() >= 5)
        return sendMany(args[2], args[3].toInt(), args[4].toInt());

    kls::IpcWindow window;
    if (!window.Listen(args[2], mode == QLatin1String("mutual") ? QString::number(::getpid()) : args[3])) {
        say(QStringLiteral("error ") + window.ErrorText());
        return 3;
    }
    say(QStringLiteral("ready ") + window.SocketPath());

    if (mode == QLatin1String("hang")) {
        for (;;)
            ::pause();
    }
    serveAnswers(window);
    if (mode == QLatin1String("mutual")) {
        // Not serving while waiting for the other: its send reaches this
        // process only once this one is waiting for its own answer.
        QStringList others;
        for (int i = 0; i < 1000 && others.isEmpty(); ++i) {
            others = kls::FindIpcWindows(args[3]);
            if (others.isEmpty())
                QThread::msleep(10);
        }
        if (others.isEmpty())
            return 4;
        const auto answer = kls::IpcSendMessage(others.first(), 7, ::getpid(), 0);
        say(answer ? QStringLiteral("answer %1").arg(*answer) : QStringLiteral("gone"));
    }
    return app.exec();
}
