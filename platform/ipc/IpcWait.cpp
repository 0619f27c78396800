#include "platform/ipc/IpcWait.h"

#include <cerrno>
#include <climits>
#include <map>
#include <poll.h>
#include <vector>

namespace kls {

namespace {

struct Served {
    int fd = -1;
    std::function<void()> ready;
    bool paused = false;
};

// Windows and their connections live on one thread each; a wait serves only
// its own thread's sockets, as a sent message is served only by the thread
// that owns the window.
thread_local std::map<quint64, Served> served;
thread_local quint64 lastId = 0;

} // namespace

quint64 IpcServe(int Fd, std::function<void()> Ready)
{
    const quint64 id = ++lastId;
    served[id] = Served {Fd, std::move(Ready)};
    return id;
}

void IpcUnserve(quint64 Id)
{
    served.erase(Id);
}

void IpcPauseServing(quint64 Id, bool Paused)
{
    if (const auto it = served.find(Id); it != served.end())
        it->second.paused = Paused;
}

bool IpcWaitServing(int Fd, short Events, IpcDeadline Deadline)
{
    std::vector<pollfd> fds;
    std::vector<quint64> ids;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        fds.assign(1, pollfd {Fd, Events, 0});
        ids.clear();
        for (const auto &[id, entry] : served) {
            if (entry.paused)
                continue;
            fds.push_back(pollfd {entry.fd, POLLIN, 0});
            ids.push_back(id);
        }
        const int n = ::poll(fds.data(), nfds_t(fds.size()), int(std::min<qint64>(left.count(), INT_MAX)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A handler may end or open connections: each entry is looked up
        // again before it runs.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            const auto it = served.find(ids[i - 1]);
            if (it == served.end())
                continue;
            const auto ready = it->second.ready;
            ready();
        }
        if (fds[0].revents != 0)
            return true;
    }
}

} // namespace kls
