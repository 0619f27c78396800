#pragma once
// The socket files a process listens on are removed when it is ended by a
// signal whose default action ends it (SIGTERM, SIGINT, SIGHUP): a finder
// would otherwise meet a dead socket, and the folder fills with them. A
// handler the program installed itself is left alone.

#include <QString>

#include <sys/types.h>

namespace kls {

// Notes a socket file this process listens on; the handlers are installed
// at the first note. At most 64 sockets are noted at once; beyond that a
// socket is only removed the ordinary way.
void NoteOwnSocket(const QString &Path, ino_t Inode);

// Forgets a noted socket (before the process removes it itself).
void ForgetOwnSocket(const QString &Path);

} // namespace kls
