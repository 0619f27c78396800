#pragma once
// Small helpers shared by the test suites.

#include <QString>
#include <QByteArray>
#include <QList>

#include <ostream>

// GoogleTest prints QString values in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace klstest {

// A fresh folder below $TMPDIR for one test, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // The folder's path, ending in "/".
    QString path() const { return m_path; }
    // path() + name
    QString file(const QString &name) const { return m_path + name; }

private:
    QString m_path;
};

// Sets (value given) or removes (nullptr) an environment variable for the
// lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A program file in the build's bin folder, where programs run and the text
// resources lie: InitKlsCfg(klstest::programFile()) makes it the program folder.
QString programFile();

// Path of a fixture below tests/data.
QString dataFile(const QString &name);

// Folder for renderings that people look at (not compared); created on demand.
QString artifactsFolder();

QByteArray readAll(const QString &path);

// While alive, files of this process cannot grow beyond Bytes: writes past it
// fail as on a full disk (SIGXFSZ is ignored, so the write only fails).
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long Bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    void Lift();

private:
    long long FOld;
    bool FActive = true;
};

// A folder whose disk fills up when the test says so. Where the test may
// mount (root), the folder gets a small file system of its own (a tmpfs of
// Bytes), and fill() takes its free room with a file that has no name, so
// writes there meet "No space left on device" as on a real full disk.
// Elsewhere the folder stays on its disk and fill() stops the files of this
// process at Limit bytes (the file size limit): writes meet "File too large".
class FullDiskFolder {
public:
    FullDiskFolder(const QString &Folder, long long Bytes);
    ~FullDiskFolder();
    FullDiskFolder(const FullDiskFolder &) = delete;
    FullDiskFolder &operator=(const FullDiskFolder &) = delete;

    bool ownFileSystem() const { return FMounted; }
    void fill(long long Limit = 65536);
    // Frees the room fill() took.
    void unfill();
    // What a write meets after fill(): ENOSPC or EFBIG.
    int error() const;
    // The system's words for error().
    QString reason() const;

private:
    QByteArray FFolder;
    bool FMounted = false;
    int FFiller = -1;
    FileSizeLimit *FLimit = nullptr;
};

// What rewriting a file changes: its bytes, its inode (an atomic replace
// makes a new one) and its modification time. Equal snapshots: untouched.
struct FileSnapshot {
    QByteArray bytes;
    quint64 inode = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileSnapshot &) const = default;
};
FileSnapshot snapshotOf(const QString &path);

bool writeAll(const QString &path, const QByteArray &bytes);

// An outside encoder at path that starts its output file (its last
// argument), notes its process id in pidFile and waits a minute: long enough
// for a test to cancel it, short enough to end a test where nobody does.
bool writeSlowEncoder(const QString &path, const QString &pidFile);
// The process id noted in pidFile, 0 while there is none.
qint64 notedPid(const QString &pidFile);

// A file this process holds open, as the system shows it: the name it was
// opened under (" (deleted)" appended once unlinked) and the open flags.
struct OpenFile {
    QString name;
    int flags = 0;
};
QList<OpenFile> openFiles();

} // namespace klstest
