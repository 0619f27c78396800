#include "platform/ipc/IpcSocketCleanup.h"

#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kls {

namespace {

// A slot is read by the signal handler: only what is marked Ready is looked
// at, and a slot is filled or cleared while it is not Ready.
struct Slot {
    enum : int { Free, Busy, Ready };
    std::atomic<int> State {Free};
    ino_t Inode = 0;
    char Path[sizeof(sockaddr_un::sun_path)] {};
};

std::array<Slot, 64> ownSockets;
std::mutex ownSocketsMutex; // between threads; the handler never takes it
std::once_flag handlersOnce;

constexpr std::array<int, 3> endingSignals {SIGTERM, SIGINT, SIGHUP};

void removeNoted(int Signal)
{
    // Only async-signal-safe calls from here on.
    for (Slot &slot : ownSockets) {
        if (slot.State.load(std::memory_order_acquire) != Slot::Ready)
            continue;
        struct stat st {};
        if (::lstat(slot.Path, &st) == 0 && st.st_ino == slot.Inode)
            ::unlink(slot.Path);
    }
    // The signal then ends the process as it would have.
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
}

void installHandlers()
{
    for (int signal : endingSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = removeNoted;
        sigemptyset(&action.sa_mask);
        for (int other : endingSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

void NoteOwnSocket(const QString &Path, ino_t Inode)
{
    const QByteArray path = QFile::encodeName(Path);
    if (path.isEmpty() || size_t(path.size()) >= sizeof(Slot::Path))
        return;
    std::call_once(handlersOnce, installHandlers);
    const std::lock_guard lock(ownSocketsMutex);
    for (Slot &slot : ownSockets) {
        if (slot.State.load(std::memory_order_relaxed) != Slot::Free)
            continue;
        slot.State.store(Slot::Busy, std::memory_order_relaxed);
        std::memset(slot.Path, 0, sizeof slot.Path);
        std::memcpy(slot.Path, path.constData(), size_t(path.size()));
        slot.Inode = Inode;
        slot.State.store(Slot::Ready, std::memory_order_release);
        return;
    }
}

void ForgetOwnSocket(const QString &Path)
{
    const QByteArray path = QFile::encodeName(Path);
    const std::lock_guard lock(ownSocketsMutex);
    for (Slot &slot : ownSockets)
        if (slot.State.load(std::memory_order_relaxed) == Slot::Ready && path == slot.Path)
            slot.State.store(Slot::Free, std::memory_order_release);
}

} // namespace kls
