#pragma once
// A new file that takes the place of its target only once it is complete.
// It is made without a name in the target's folder (O_TMPFILE), so that a
// crash or a kill during the save leaves nothing behind, and is given a name
// only when complete, synced to disk and renamed over the target. Until then
// the target (an older version, perhaps the very file the document is read
// from) stays as it was. Where the file system cannot keep a file without a
// name, the file is made under a unique hidden name beside the target, noted
// among the unfinished files (platform/core/PendingFiles.h) and removed on
// failure.

#include <QString>

class TSaveTarget {
public:
    explicit TSaveTarget(const QString &Target);
    // Drops the temporary file unless Commit moved it into place.
    ~TSaveTarget();
    TSaveTarget(const TSaveTarget &) = delete;
    TSaveTarget &operator=(const TSaveTarget &) = delete;

    // Reserves the file beside the target; false when the folder is missing
    // or not writable. KeepEmpty false is for writers that must create the
    // file themselves by its name (an outside program): the file then gets a
    // hidden name and is removed again until they create it.
    bool Reserve(bool KeepEmpty = true);
    // The name the writer opens: for a file without a name, its entry in
    // /proc/<process>/fd/, which opens the same file.
    const QString &TempFile() const { return FTemp; }
    const QString &Target() const { return FTarget; }
    // Whether the reserved file has no name (nothing is left after a crash).
    bool Anonymous() const { return FFd >= 0; }
    // Syncs the complete temporary file, gives it the target's permissions
    // (those of a new file when there is no target) and renames it over the
    // target. False when any step fails; the target is then untouched.
    bool Commit();
    // Why Reserve or Commit failed, for logs, and the system's error number.
    const QString &Error() const { return FError; }
    int SystemError() const { return FSystemError; }

private:
    bool ReserveNamed(bool KeepEmpty);
    bool Fail(const QString &What, const QString &Path, int Err);

    QString FTarget;
    QString FTemp;
    QString FError;
    int FSystemError = 0;
    int FFd = -1; // the file without a name
    bool FCommitted = false;
};
