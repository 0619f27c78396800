// The socket folder: made private, refused when others could enter it or it
// is not ours; names of windows and pipes stay inside it.
#include "IpcTestPeer.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcWindow.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace kls;

namespace {

// lstat reports a link as a link, not as what it points to. If the call fails, the zeroed struct
// gives mode 0, which then fails the S_ISDIR check.
mode_t modeOf(const QString &Path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(Path).constData(), &st);
    return st.st_mode;
}

} // namespace

TEST(IpcFolder, IsCreatedPrivateBelowTheRuntimeFolder)
{
    klstest::IpcRuntime runtime;
    EXPECT_EQ(IpcFolderPath(), runtime.ipcFolder());
    QString why;
    ASSERT_TRUE(EnsureIpcFolder(&why)) << why.toStdString();
    const mode_t mode = modeOf(runtime.ipcFolder());
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 0777, 0700u);
}

TEST(IpcFolder, WithoutRuntimeFolderFallsBackToAPrivateTempFolder)
{
    klstest::TempFolder temp;
    klstest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    klstest::ScopedEnv tmp("TMPDIR", temp.path().toLocal8Bit().constData());
    // The effective user id is part of the name, for example klarisonic-1000/ for user 1000, so
    // users who share one temp folder get different paths.
    EXPECT_EQ(IpcFolderPath(), temp.path() + QStringLiteral("klarisonic-%1/").arg(::geteuid()));
    EXPECT_TRUE(EnsureIpcFolder());
}

TEST(IpcFolder, IsRefusedWhenOthersCouldEnterOrItIsNotOurs)
{
    const struct Case {
        const char *name;
        std::function<void(const QByteArray &)> spoil;
    } cases[] = {
        {"group may enter", [](const QByteArray &p) { ::mkdir(p, 0700); ::chmod(p, 0750); }},
        {"world may read", [](const QByteArray &p) { ::mkdir(p, 0700); ::chmod(p, 0704); }},
        {"a file", [](const QByteArray &p) { QFile f(QString::fromLocal8Bit(p)); f.open(QIODevice::WriteOnly); }},
        {"a link to a private folder",
         [](const QByteArray &p) {
             ::mkdir(p + ".real", 0700);
             ::symlink(p + ".real", p);
         }},
        {"another user's",
         [](const QByteArray &p) {
             ::mkdir(p, 0700);
             // Where chown succeeds the mode stays 0700, so the foreign owner alone has to cause
             // the refusal.
             if (::chown(p, 65534, 65534) != 0)
                 ::chmod(p, 0755); // without the right to give it away, spoil it otherwise
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runtime folder for each case, or mkdir would meet what the case before left
        // behind.
        klstest::IpcRuntime runtime;
        // ipcFolder() ends in a slash. It is cut off because neither a plain file nor a link can
        // be created under a name with a trailing slash.
        c.spoil(QFile::encodeName(runtime.ipcFolder().chopped(1)));
        QString why;
        EXPECT_FALSE(EnsureIpcFolder(&why));
        EXPECT_FALSE(why.isEmpty());
        IpcWindow window;
        EXPECT_FALSE(window.Listen(QStringLiteral("KlarisonicMainWindow"), QStringLiteral("1")));
        EXPECT_FALSE(window.ErrorText().isEmpty());
    }
}

TEST(IpcFolder, WindowAndPipeNamesStayInsideIt)
{
    klstest::IpcRuntime runtime;
    EXPECT_EQ(IpcWindowSocketName("KlarisonicMainWindow", "4711"), "KlarisonicMainWindow.4711");
    // An empty second part leaves out the dot as well.
    EXPECT_EQ(IpcWindowSocketName("TMMWavein", ""), "TMMWavein");
    for (const char *bad : {"", "../x", "a/b", ".hidden"})
        EXPECT_EQ(IpcWindowSocketName(bad, "1"), QString()) << bad;
    EXPECT_EQ(IpcWindowSocketName("KlarisonicMainWindow", "1/../../x"), QString());

    EXPECT_EQ(PipeSocketPath("\\\\.\\pipe\\KlarisonicStreamer1"), runtime.ipcFolder() + "KlarisonicStreamer1");
    // The pipe prefix matches in either case, while the name after it keeps its case and its
    // blanks.
    EXPECT_EQ(PipeSocketPath("\\\\.\\PIPE\\Name With Blanks"), runtime.ipcFolder() + "Name With Blanks");
    // Refused in turn: no prefix, an empty name, the parent folder, either kind of separator
    // inside the name, and a pipe on a named server instead of the local dot.
    for (const char *bad : {"KlarisonicStreamer1", "\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a/b",
                            "\\\\.\\pipe\\a\\b", "\\\\server\\pipe\\x"})
        EXPECT_EQ(PipeSocketPath(bad), QString()) << bad;
}

TEST(IpcFolder, WindowNamesMatchTheirClassOnly)
{
    // A match is the class name alone, or the class name, a dot and at least one more character.
    // Case counts, and a longer class that merely begins the same way does not match.
    const struct {
        const char *file;
        bool matches;
    } cases[] = {
        {"KlarisonicMainWindow", true},      {"KlarisonicMainWindow.123", true},
        {"KlarisonicMainWindow.", false},    {"KlarisonicMainWindowX.1", false},
        {"klarisonicmainwindow.1", false},   {"TMMWavein.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IpcNameIsOfClass(c.file, "KlarisonicMainWindow"), c.matches) << c.file;
}
