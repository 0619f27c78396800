// main() of every test suite: GoogleTest inside a QApplication, so that
// widgets, timers and queued calls work. Windows use the offscreen platform.
// Each run keeps to folders of its own, whatever starts it (test.sh, ctest,
// a shell): a home folder with the per-user data, configuration, cache,
// runtime and temporary folders inside, made before anything reads them
// and removed at the end, so no test reads or writes the user's own.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class OwnFolders {
public:
    OwnFolders()
    {
        // Inside the temporary folder the run was given (test.sh gives one
        // in memory), else the system's.
        std::error_code error;
        std::string parent = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // Sockets made below it (runtime folders of tests, of the programs
        // they start) must stay within 107 bytes: a long parent gives way.
        if (parent.empty() || parent.size() > 32 || !std::filesystem::is_directory(parent, error))
            parent = "/tmp";
        std::string name = parent + "/kt-XXXXXX";
        if (!::mkdtemp(name.data())) {
            std::perror(("cannot make the test's own folder in " + parent).c_str());
            std::exit(2);
        }
        FRoot = name;
        const struct {
            const char *Variable, *Folder;
        } folders[] = {{"XDG_DATA_HOME", "/data"},     {"XDG_CONFIG_HOME", "/config"}, {"XDG_CACHE_HOME", "/cache"},
                       {"XDG_STATE_HOME", "/state"},   {"XDG_RUNTIME_DIR", "/runtime"}, {"TMPDIR", "/tmp"}};
        for (const auto &f : folders) {
            const std::string path = FRoot + f.Folder;
            if (::mkdir(path.c_str(), 0700) != 0) {
                std::perror(("cannot make " + path).c_str());
                std::exit(2);
            }
            setenv(f.Variable, path.c_str(), 1);
        }
        setenv("HOME", FRoot.c_str(), 1);
    }
    ~OwnFolders()
    {
        std::error_code error;
        std::filesystem::remove_all(FRoot, error);
    }
    OwnFolders(const OwnFolders &) = delete;
    OwnFolders &operator=(const OwnFolders &) = delete;

private:
    std::string FRoot;
};

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists every suite before each run; a listing needs no
    // application, and starting one costs more than the listing itself.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Before any thread starts: every later one, and every program a test
    // starts, takes the folders over.
    const OwnFolders folders;
    // Suites that play or record in time keep it beside the others, which
    // yield to them (test.sh runs two suites per core). Set before any
    // thread starts: every later thread takes it over.
    if (!std::getenv("KLS_TEST_REALTIME"))
        setpriority(PRIO_PROCESS, 0, 10);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
