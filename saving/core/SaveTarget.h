#pragma once
// A new file that takes the place of its target only once it is complete:
// it is written under a unique name in the target's folder, synced to disk
// and then renamed over the target. Until then the target (an older version,
// perhaps the very file the document is read from) stays as it was, and a
// failed write leaves nothing behind.

#include <QString>

class TSaveTarget {
public:
    explicit TSaveTarget(const QString &Target);
    // Removes the temporary file unless Commit moved it into place.
    ~TSaveTarget();
    TSaveTarget(const TSaveTarget &) = delete;
    TSaveTarget &operator=(const TSaveTarget &) = delete;

    // Reserves a unique file beside the target (created empty); false when
    // the folder is missing or not writable. KeepEmpty false removes the
    // reserved file again, for writers that must create the file themselves.
    bool Reserve(bool KeepEmpty = true);
    const QString &TempFile() const { return FTemp; }
    const QString &Target() const { return FTarget; }
    // Syncs the complete temporary file, gives it the target's permissions
    // (those of a new file when there is no target) and renames it over the
    // target. False when any step fails; the target is then untouched.
    bool Commit();
    // Why Reserve or Commit failed, for logs.
    const QString &Error() const { return FError; }

private:
    QString FTarget;
    QString FTemp;
    QString FError;
    bool FCommitted = false;
};
