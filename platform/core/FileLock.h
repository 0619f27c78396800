#pragma once
// The lock that writers of one file hold, across processes and threads, from
// reading the file to replacing it, so that none of them works on a copy that
// another has replaced meanwhile. The file itself cannot carry the lock, since
// every rewrite puts a new file in its place: the lock is taken (flock) on
// "<file>.lock" beside it, which the holder removes when it lets go.

#include <QByteArray>
#include <QString>

namespace kls {

class FileLock {
public:
    // Waits until no other holder has the lock of path; a symbolic link is
    // locked where the file it points to lies. When the lock file cannot be
    // made (a folder we may not write, say) nothing is held and the caller
    // goes on unlocked: its own write then fails or succeeds on its merits.
    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool locked() const { return m_fd >= 0; }

private:
    QByteArray m_lockName;
    int m_fd = -1;
};

} // namespace kls
