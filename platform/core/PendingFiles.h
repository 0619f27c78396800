#pragma once
// Files that stand under a name only while a job runs (a save's temporary
// file beside its target where the file system cannot keep it nameless, the
// WAV file handed to an outside encoder): each is noted in a per-user list
// with the process that made it, so that a later start removes the ones
// whose process ended before it could (a crash, a kill) instead of leaving
// hundreds of megabytes behind for ever.
//
// The list is "Klarisonic/unfinished-files" in the per-user data folder;
// a process is told by its boot, number and start time, so a number that
// the system gave again to another process does not keep a file alive.

#include <QString>

namespace kls {

// Notes Path (an absolute path) as this process's unfinished file.
void notePendingFile(const QString &Path);
// Takes Path off the list once it is in place or removed.
void forgetPendingFile(const QString &Path);
// Removes the noted files of processes that no longer run and takes them off
// the list; only files whose names the program forms for such files (a
// hidden name with a six-character suffix, or a "~kls" temporary name) are
// removed. Returns how many files were removed.
int removeStalePendingFiles();

} // namespace kls
