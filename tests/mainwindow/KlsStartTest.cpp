// Program start: the single-instance check against other running instances
// (same folder, other folder, hung, gone), the double-instance box and its
// answers, the switches that skip the check, the help-only start, and the
// floating-point environment of the run.
#include "KlsStartFixture.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "mainwindow/forms/KlsStart.h"
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/core/DialogService.h"
#include "platform/ipc/IpcFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <cfenv>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using kls::MsgResult;

namespace {

// Answers from a script like ScriptedDialogs, and runs a step before each
// answer (the other instance ends while the box is up).
class DialogsWithStep : public klstest::ScriptedDialogs {
public:
    std::function<void()> BeforeAnswer;
    kls::MessageBoxAnswer messageBox(const kls::MessageBoxRequest &Request) override
    {
        if (BeforeAnswer)
            BeforeAnswer();
        return ScriptedDialogs::messageBox(Request);
    }
};

// A box nobody answers: it runs the event loop, as a shown box does, until
// the process is ended or five seconds pass.
class UnansweredBox : public klstest::ScriptedDialogs {
public:
    QEventLoop Loop;
    int Shown = 0;
    kls::MessageBoxAnswer messageBox(const kls::MessageBoxRequest &) override
    {
        ++Shown;
        QTimer::singleShot(5000, &Loop, &QEventLoop::quit);
        Loop.exec();
        return {MsgResult::Ignore};
    }
};

// A socket file of an instance that hangs: connections queue, nobody answers.
int hungInstance(const QString &Path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(Path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
        return -1;
    return fd;
}

bool exists(const QString &Path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0;
}

// Runs the application's loop until the start ends it, five seconds at most.
// The safety net goes with the call: left pending, it would end the event
// loops of a later test in this process (and every loop after it at once).
int execUntilEnded()
{
    QObject net;
    QTimer::singleShot(5000, &net, [] { QCoreApplication::exit(7); });
    return QCoreApplication::exec();
}

QStringList args(std::initializer_list<const char *> Switches)
{
    QStringList list {QStringLiteral("klarisonic")};
    for (const char *s : Switches)
        list << QString::fromLatin1(s);
    return list;
}

} // namespace

using KlsStartTest = KlsStartFixture;

TEST_F(KlsStartTest, NoOtherInstanceOrOnlyOthersInOtherFoldersLetTheStartGoOn)
{
    klstest::ScriptedDialogs dialogs; // any box would fail the test
    TKlsStart::CheckSingleInstance();
    EXPECT_FALSE(haltedWith.has_value());

    const auto elsewhere = otherInstance(dir.file("elsewhere"));
    const auto parent = otherInstance(dir.path());
    TKlsStart::CheckSingleInstance();
    EXPECT_FALSE(haltedWith.has_value());
    EXPECT_TRUE(dialogs.asked().isEmpty());
}

TEST_F(KlsStartTest, AnInstanceInTheSameFolderAsksAndAbortEndsTheProcess)
{
    // Its folder written in another case is the same folder.
    const auto other = otherInstance(here().toUpper());
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(MsgResult::Abort);
    TKlsStart::CheckSingleInstance();
    EXPECT_EQ(haltedWith, 1);

    ASSERT_EQ(dialogs.asked().size(), 1);
    const auto box = dialogs.asked().first();
    EXPECT_EQ(box.Caption, generalText("Error"));
    EXPECT_EQ(box.Text, here() + "\n\n" + generalText("ErrDoubleInstance"));
    EXPECT_TRUE(box.Text.contains("already running in this folder")) << "the texts come from klsgeneral.txr";
    EXPECT_EQ(box.Buttons, kls::MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(box.Icon, kls::MsgIcon::Warning);
}

TEST_F(KlsStartTest, EachAnswerOfTheBoxAndEachMatchingInstance)
{
    using enum MsgResult;
    const struct Case {
        const char *name;
        std::vector<bool> inThisFolder; // the other instances
        std::vector<MsgResult> answers;
        bool othersEndAtTheFirstBox;
        int boxes;
        std::optional<int> halted;
    } cases[] = {
        {"Ignore goes on", {true}, {Ignore}, false, 1, std::nullopt},
        {"Retry while the other runs asks again", {true}, {Retry, Ignore}, false, 2, std::nullopt},
        {"Retry after the other has ended goes on", {true}, {Retry}, true, 1, std::nullopt},
        {"one box per instance in this folder, the last answer decides",
         {true, false, true}, {Retry, Ignore}, false, 2, std::nullopt},
        {"Abort at the first of two ends at once", {true, true}, {Abort}, false, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        haltedWith.reset();
        std::vector<std::unique_ptr<kls::IpcWindow>> others;
        for (bool same : c.inThisFolder)
            others.push_back(otherInstance(same ? here() : dir.file("elsewhere")));
        DialogsWithStep dialogs;
        if (c.othersEndAtTheFirstBox)
            dialogs.BeforeAnswer = [&others] { others.clear(); };
        for (MsgResult answer : c.answers)
            dialogs.answer(answer);
        TKlsStart::CheckSingleInstance();
        EXPECT_EQ(haltedWith, c.halted);
        EXPECT_EQ(dialogs.asked().size(), c.boxes);
    }
}

TEST_F(KlsStartTest, AHungInstanceDoesNotHoldUpTheStartAndADeadOneIsCleanedUp)
{
    ASSERT_TRUE(kls::EnsureIpcFolder());
    const QString folder = kls::IpcFolderPath();
    const int hung = hungInstance(folder + "KlarisonicMainWindow.1");
    ASSERT_GE(hung, 0);
    const int dead = hungInstance(folder + "KlarisonicMainWindow.2");
    ASSERT_GE(dead, 0);
    ::close(dead); // its process has gone without removing the socket
    const auto same = otherInstance(here());

    TKlsStart::InstanceReplyTimeoutMs = 200;
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(MsgResult::Ignore);
    TKlsStart::CheckSingleInstance();
    // The answering instance behind the hung one is still asked about.
    EXPECT_EQ(dialogs.asked().size(), 1);
    EXPECT_FALSE(haltedWith.has_value());
    EXPECT_TRUE(exists(folder + "KlarisonicMainWindow.1")) << "a living process keeps its socket";
    EXPECT_FALSE(exists(folder + "KlarisonicMainWindow.2"));
    ::close(hung);
}

TEST_F(KlsStartTest, AnUnansweredBoxEndsTheProgram)
{
    const auto other = otherInstance(here());
    UnansweredBox box;
    TKlsStart::HaltTimeoutMs = 50;
    TKlsStart::HaltProcess = [this, &box](int ExitCode) {
        haltedWith = ExitCode;
        box.Loop.quit();
    };
    TKlsStart::CheckSingleInstance();
    EXPECT_EQ(haltedWith, 1);
    EXPECT_EQ(box.Shown, 1);
}

TEST_F(KlsStartTest, StartCreatesTheMainWindowHidden)
{
    const auto other = otherInstance(dir.file("elsewhere"));
    klstest::ScriptedDialogs dialogs;
    QWidget *created = nullptr;
    TKlsStart start([&created] { return created = new QWidget; }, args({"song.wav"}));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(start.MainForm(), created);
    EXPECT_FALSE(created->isVisible());
}

// A save that a crash cut short left its file under a hidden name and noted
// it: the next start removes it before the main window is made.
TEST_F(KlsStartTest, TheStartRemovesWhatACrashedSaveLeft)
{
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ended.kill();
    ended.waitForFinished();
    const QString left = dir.file("songs/.song.wav.a1B2c3");
    ASSERT_TRUE(QDir().mkpath(dir.file("songs")));
    ASSERT_TRUE(klstest::writeAll(left, QByteArray(1000, 'x')));
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    ASSERT_TRUE(boot.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QDir().mkpath(dir.file("data/Klarisonic")));
    ASSERT_TRUE(klstest::writeAll(dir.file("data/Klarisonic/unfinished-files"),
                                  boot.readAll().trimmed() + ' ' + QByteArray::number(pid) + " 1 "
                                      + QFile::encodeName(left).toPercentEncoding() + '\n'));
    klstest::ScriptedDialogs dialogs;
    bool existedAtCreation = true;
    TKlsStart start([&] {
        existedAtCreation = QFileInfo::exists(left);
        return new QWidget;
    }, args({}));
    EXPECT_FALSE(existedAtCreation);
    EXPECT_FALSE(QFileInfo::exists(dir.file("data/Klarisonic/unfinished-files")));
}

TEST_F(KlsStartTest, SwitchesAndTheSettingSkipTheCheck)
{
    const auto other = otherInstance(here());
    const struct Case {
        QStringList arguments;
        bool warn;
    } cases[] = {
        {args({"-I"}), true},           {args({"-U"}), true},        {args({"-K"}), true},
        {args({"-NOCHECKMULTI"}), true}, {args({"/nocheckmulti"}), true}, {args({"file.wav"}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        writeWarnMultipleInstance(c.warn);
        klstest::ScriptedDialogs dialogs; // no box expected
        int created = 0;
        TKlsStart start([&created] { return ++created, new QWidget; }, c.arguments);
        EXPECT_EQ(created, 1);
        EXPECT_FALSE(haltedWith.has_value());
    }
    // Without a skip the check runs.
    writeWarnMultipleInstance(true);
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(MsgResult::Abort);
    try {
        TKlsStart::HaltProcess = [](int ExitCode) { throw ExitCode; };
        TKlsStart start([] { return new QWidget; }, args({"-Q"}));
        ADD_FAILURE() << "the start went on after Abort";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
}

TEST_F(KlsStartTest, HelpOnlyStartShowsTheHelpAndEndsWithIt)
{
    // The switch chooses the pages; the caption's word stays in the
    // configured language.
    const struct Case {
        int configured;
        const char *language;
        const char *pages;
        const char *welcome;
        const char *help;
    } cases[] = {
        {1, "-L1", "/Help01/helpcontent.htm", "Welcome", "Help"},
        {0, "-L1", "/Help01/helpcontent.htm", "Welcome", "Hilfe"},
        {1, "-L0", "/Help00/helpcontent.htm", "Willkommen", "Help"},
        {1, "-Q", "/Help01/helpcontent.htm", "Welcome", "Help"},
        {0, "-Q", "/Help00/helpcontent.htm", "Willkommen", "Hilfe"},
    };
    const auto other = otherInstance(here());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        KlsCfgFlags.CfgWritesBlocked = false;
        SetProgramLanguage(c.configured);
        // As in a fresh process: nothing has read the settings yet.
        KlsCfgFlags.LanguageIndex = 0;
        klstest::ScriptedDialogs dialogs; // no box at all, not even the double-instance one
        bool created = false;
        TKlsStart start([&created] { return created = true, new QWidget; }, args({"-H", c.language}));
        EXPECT_FALSE(created);
        ASSERT_TRUE(start.HelpViewer());
        THelpBrowserForm *window = start.HelpViewer()->Handler()->Browser();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->WebBrowser->source().toLocalFile().endsWith(QLatin1String(c.pages)));
        EXPECT_TRUE(window->WebBrowser->toPlainText().contains(QLatin1String(c.welcome)));
        EXPECT_EQ(window->windowTitle(), ProductName() + QStringLiteral(" - ") + QLatin1String(c.help));
        TCfg stored;
        ReadCfg(stored);
        EXPECT_EQ(stored.Language, c.configured) << "the switch changes no setting";
        // Closing the help window ends the application's loop.
        QTimer::singleShot(0, window, [window] { window->close(); });
        EXPECT_EQ(execUntilEnded(), 0);
    }
    KlsCfgFlags.CfgWritesBlocked = false;
}

TEST_F(KlsStartTest, HelpOnlyStartWithoutBrowserControlEndsAtOnce)
{
    const auto other = otherInstance(here());
    QList<QUrl> opened;
    const auto systemBrowser = THtmlHelpHandler::SystemBrowser;
    THtmlHelpHandler::SystemBrowser = [&opened](const QUrl &u) { opened << u; };
    TKlsStart start([] { return new QWidget; }, args({"-H", "-L0", "-X"}));
    THtmlHelpHandler::SystemBrowser = systemBrowser;
    ASSERT_TRUE(start.HelpViewer());
    EXPECT_EQ(start.HelpViewer()->Handler()->Browser(), nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/Help00/helpcontent.htm")));
    EXPECT_EQ(execUntilEnded(), 0);
}

namespace {

// Checked after the process's static objects are gone: the start's
// environment is back.
void checkRestoredAtExit()
{
    const bool restored = fegetround() == FE_TOWARDZERO && fegetexcept() == FE_DIVBYZERO;
    ::_exit(restored ? 0 : 20);
}

} // namespace

// The environment at the first start of a process is what comes back, so
// this test runs its check in a process of its own.
TEST(KlsStartFpu, RunsMaskedToNearestAndRestoresTheStartEnvironmentAtExit)
{
    if (qEnvironmentVariableIsSet("KLS_FPU_CHILD")) {
        fesetround(FE_TOWARDZERO);
        feenableexcept(FE_DIVBYZERO);
        std::atexit(checkRestoredAtExit);
        TKlsStart::SetRunFpuEnvironment();
        if (fegetround() != FE_TONEAREST || fegetexcept() != 0)
            ::_exit(10);
        // Division by zero neither traps nor goes unnoticed.
        volatile double zero = 0.0;
        volatile double r = 1.0 / zero;
        if (!std::isinf(r) || !fetestexcept(FE_DIVBYZERO))
            ::_exit(11);
        std::exit(0);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KLS_FPU_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KlsStartFpu.RunsMaskedToNearestAndRestoresTheStartEnvironmentAtExit"});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "10: not set for the run, 11: traps, 20: not restored at exit";
}
