// The real program driven only by remote commands sent as copy-data through
// the inter-process layer: an edit from loading to closing checked with sox,
// the close that keeps unsaved edits, and a table of bad command texts, each
// answered with its code while the program goes on working.
#include "ProgramProcess.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"

#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr quint64 RemoteTag = TKlsMainWindowLink::RemoteControlTag;
constexpr qint64 NoAnswer = -1;
constexpr int Rate = 44100;

// Runs a reference tool and returns its standard output; empty on failure.
QByteArray run(const QString &Program, const QStringList &Arguments)
{
    QProcess p;
    p.start(Program, Arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << Program.toStdString() << " " << Arguments.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

class RemoteControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *d : {"runtime", "data", "tmp", "work"})
            ASSERT_TRUE(QDir().mkpath(dir.file(d)));
        QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
        runtime.emplace("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());
        // Three seconds of a sweep, so that every second sounds different.
        run("sox", {"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", source(), "synth", "3", "sine",
                    "200-3000", "sine", "300-900"});
    }

    void TearDown() override
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
    }

    QString source() const { return dir.file("sweep.wav"); }

    // The program without files; boxes take their default button and are
    // written to stderr (with RealDialogs they open and wait, as in use).
    // With Warning, the first start's warning window opens and waits for the
    // user; else returns when it takes commands.
    void start(bool Warning = false, bool RealDialogs = false)
    {
        if (!Warning) {
            QDir().mkpath(dir.file("data/Klarisonic"));
            QFile ini(dir.file("data/Klarisonic/klarisonic.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Flags]\nStartupWarning=0\nDeviceWizardOk=1\nWizard=0\n[Window]\nWelcomeScreen=0\n"
                      "WelcomeSound=0\n[MainForm]\nSkipCheckTempFile=1\n[Path]\nLoad=" + dir.path().toUtf8() + "\nSave=" + dir.path().toUtf8() + "\n");
        }
        program = mainformtest::StartProgram(dir, dir.file("work"), {}, RealDialogs);
        window = mainformtest::MainWindowOf(*program);
        ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();
        if (Warning)
            return;
        // Commands are refused until the start stages have run.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && send("STOP") != 100)
            QThread::msleep(50);
        ASSERT_EQ(send("STOP"), 100) << program->readAllStandardError().toStdString();
    }

    qint64 send(const QByteArray &Text, quint64 Tag = RemoteTag, int TimeoutMs = 30000) const
    {
        return kls::IpcSendCopyData(window, Tag, Text, TimeoutMs).value_or(NoAnswer);
    }

    bool endsWithin(int Ms)
    {
        return program->waitForFinished(Ms) && program->exitStatus() == QProcess::NormalExit
               && program->exitCode() == 0;
    }

    // The 16-bit samples of a WAV file as sox reads them.
    static QByteArray pcm(const QString &File) { return run("sox", {File, "-t", "raw", "-e", "signed", "-b", "16", "-"}); }

    // The source without frames From..To (inclusive), made by sox.
    QByteArray sourceWithout(int From, int To)
    {
        const QString head = dir.file("head.wav"), tail = dir.file("tail.wav"), both = dir.file("expected.wav");
        run("sox", {source(), head, "trim", "0s", QStringLiteral("%1s").arg(From)});
        run("sox", {source(), tail, "trim", QStringLiteral("%1s").arg(To + 1)});
        run("sox", {head, tail, both});
        return pcm(both);
    }

    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime;
    std::unique_ptr<QProcess> program;
    QString window;
};

TEST_F(RemoteControlTest, LoadsSelectsDeletesSavesAndClosesByRemoteCommandsOnly)
{
    start();
    const QString saved = dir.file("out/cut.wav");
    ASSERT_TRUE(QDir().mkpath(dir.file("out")));

    EXPECT_EQ(send("LOAD \"" + source().toUtf8() + "\""), 100);
    EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), 3 * Rate);
    EXPECT_EQ(send("STATUS PLAY FILESIZE"), 3 * Rate * 4);
    // One second from 0:01 on, written once as frames and once as times.
    EXPECT_EQ(send("EDIT SELECT 0:01 88199"), 100);
    EXPECT_EQ(send("STATUS PLAY POSITION"), Rate);
    EXPECT_EQ(send("EDIT DELETE"), 100);
    EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), 2 * Rate);
    EXPECT_EQ(send("SAVE \"" + saved.toUtf8() + "\""), 100);
    EXPECT_EQ(send("CLOSE"), 100);
    EXPECT_TRUE(endsWithin(20000)) << program->readAllStandardError().toStdString();

    EXPECT_EQ(run("soxi", {"-s", saved}).trimmed(), QByteArray::number(2 * Rate));
    EXPECT_EQ(run("soxi", {"-r", saved}).trimmed(), QByteArray::number(Rate));
    EXPECT_EQ(run("soxi", {"-c", saved}).trimmed(), "2");
    const QByteArray expected = sourceWithout(Rate, 2 * Rate - 1);
    ASSERT_EQ(expected.size(), 2 * Rate * 4);
    EXPECT_TRUE(pcm(saved) == expected) << "the saved frames are the source without its second second";
    // The program's temporary stores went with it.
    EXPECT_TRUE(QDir(dir.file("tmp")).entryList({"kls*.tmp"}, QDir::Files).isEmpty());
}

// The client in remoteclient/, written from docs/REMOTE.md alone, finds the
// program, loads, reads a status, selects a second by time and frame,
// deletes it and reads the length again.
TEST_F(RemoteControlTest, AClientWrittenFromTheDocsAloneDrivesTheProgram)
{
    start();
    QProcess client;
    client.start(QCoreApplication::applicationDirPath() + "/klsremote",
                 {"LOAD \"" + source() + "\"", "status play totalsamples", "EDIT SELECT 0:01 88199", "EDIT DELETE",
                  "STATUS PLAY TOTALSAMPLES", "NOSUCHWORD"});
    ASSERT_TRUE(client.waitForFinished(120000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    const QByteArray expected = "100\n" + QByteArray::number(3 * Rate) + "\n100\n100\n" +
                                QByteArray::number(2 * Rate) + "\n101\n";
    EXPECT_EQ(client.readAllStandardOutput(), expected);
}

// A program ended by SIGTERM (as at logout or by kill) takes its socket
// file with it, so a finder never meets a dead one.
TEST_F(RemoteControlTest, AProgramEndedBySigtermRemovesItsSocket)
{
    start();
    ASSERT_TRUE(QFileInfo::exists(window));
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitStatus(), QProcess::CrashExit); // ended by the signal, as before
    EXPECT_FALSE(QFileInfo::exists(window)) << window.toStdString();
}

// Clients of the same user sending at once, more than the program has
// places for and more than one process may have read at once: every command
// is answered, with its own answer, and the program goes on.
TEST_F(RemoteControlTest, EveryCommandOfManyClientsAtOnceIsAnswered)
{
    start();
    ASSERT_EQ(send("LOAD \"" + source().toUtf8() + "\""), 100);
    std::atomic<int> right {0}, wrong {0}, unanswered {0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 50; ++t)
        clients.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Half ask for the length, half for the position.
                const bool length = (t + i) % 2 == 0;
                const qint64 answer = send(length ? "STATUS PLAY TOTALSAMPLES" : "STATUS PLAY POSITION", RemoteTag, 60000);
                (answer == NoAnswer ? unanswered : answer == (length ? 3 * Rate : 0) ? right : wrong)++;
            }
        });
    for (std::thread &client : clients)
        client.join();
    EXPECT_EQ(right, 1000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(send("CLOSE"), 100);
    EXPECT_TRUE(endsWithin(20000)) << program->readAllStandardError().toStdString();
}

TEST_F(RemoteControlTest, ACloseThatWouldLoseEditsIsRefusedAndKeepsThem)
{
    start();
    ASSERT_EQ(send("LOAD \"" + source().toUtf8() + "\""), 100);
    ASSERT_EQ(send("EDIT SELECT 0 999"), 100);
    ASSERT_EQ(send("EDIT DELETE"), 100);
    const QString ini = dir.file("data/Klarisonic/klarisonic.ini");
    QFile::remove(ini);

    EXPECT_EQ(send("CLOSE"), 0) << "nobody can answer the save question: the close is refused";
    EXPECT_FALSE(program->waitForFinished(1500));
    EXPECT_TRUE(QFileInfo::exists(ini)) << "the settings are written all the same";
    EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), 3 * Rate - 1000) << "the edit is still there";
    // Closing the editor alone is refused the same way.
    EXPECT_EQ(send("EDIT 0"), 0);
    EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), 3 * Rate - 1000);

    // Once saved, the same command closes the program. The save keeps to the
    // time grid without asking: 75 units a second are 588 frames at 44.1 kHz,
    // so the 131,300 frames lose 176, one at a time from the end and then the
    // start, and 223 units remain.
    EXPECT_EQ(send("SAVE \"" + dir.file("kept.wav").toUtf8() + "\""), 100);
    EXPECT_EQ(run("soxi", {"-s", dir.file("kept.wav")}).trimmed(), QByteArray::number(223 * 588));
    run("sox", {source(), dir.file("grid.wav"), "trim", QStringLiteral("%1s").arg(1000 + 88),
                QStringLiteral("%1s").arg(223 * 588)});
    EXPECT_TRUE(pcm(dir.file("kept.wav")) == pcm(dir.file("grid.wav")))
        << "88 frames off each end of the edited document";
    EXPECT_EQ(send("CLOSE"), 100);
    EXPECT_TRUE(endsWithin(20000)) << program->readAllStandardError().toStdString();
}

// SAVE checks the room on the disk first, as the menu's Save does: onto a
// disk without room for the document it answers 112 at once, writes
// nothing and shows no box (nobody is there to read it).
TEST_F(RemoteControlTest, SaveOntoADiskWithoutRoomFailsWithoutWriting)
{
    klstest::FullDiskFolder small(dir.file("small"), 256 * 1024);
    if (!small.ownFileSystem())
        GTEST_SKIP() << "needs a small file system of its own (mounting needs root)";
    start();
    ASSERT_EQ(send("LOAD \"" + source().toUtf8() + "\""), 100);
    // Three seconds of 16-bit stereo take 529,200 bytes; the disk has 256 KiB.
    EXPECT_EQ(send("SAVE \"" + dir.file("small/song.wav").toUtf8() + "\""), 112);
    EXPECT_TRUE(QDir(dir.file("small")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(send("CLOSE"), 100);
    EXPECT_TRUE(endsWithin(20000));
    const QByteArray errors = program->readAllStandardError();
    EXPECT_FALSE(errors.contains("Error while saving")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("not enough free space")) << errors.toStdString();
}

TEST_F(RemoteControlTest, BadCommandTextsGetTheirCodesAndTheProgramGoesOn)
{
    start();
    const QByteArray wav = "\"" + source().toUtf8() + "\"";
    const qint64 last = 3 * Rate - 1;
    struct Case {
        const char *What;
        QByteArray Text;
        qint64 Result;
        QByteArray Check = {}; // a STATUS text asked afterwards
        qint64 Value = 0;
    };
    const std::vector<Case> cases = {
        {"unknown command", "FROBNICATE 1 2", 101},
        {"empty text", "", 101},
        {"blanks only", "   \t ", 101},
        {"lower case is upper-cased", "stop", 100},
        {"extra parameters are ignored", "STOP now and then", 100},
        {"load without a name", "LOAD", 111},
        {"load of a path that does not exist", "LOAD /no/such/folder/x.wav", 111},
        {"load of a folder", "LOAD \"" + dir.path().toUtf8() + "\"", 111},
        {"load of bytes that are no UTF-8", "LOAD \"/tmp/\xff\xfe.wav\"", 111},
        {"load", "LOAD " + wav, 100, "STATUS PLAY TOTALSAMPLES", 3 * Rate},
        {"seek to a time", "SEEK 0:02", 100, "STATUS PLAY POSITION", 2 * Rate},
        {"seek to a time with milliseconds", "SEEK 0:01.500", 100, "STATUS PLAY POSITION", 66150},
        {"seek to 99:99:99 is no number: the end", "SEEK 99:99:99", 100, "STATUS PLAY POSITION", last},
        {"seconds of 60 are no time: the end", "SEEK 0:60", 100, "STATUS PLAY POSITION", last},
        {"seek without a position: the end", "SEEK", 100, "STATUS PLAY POSITION", last},
        {"seek below the start", "SEEK -5", 100, "STATUS PLAY POSITION", 0},
        {"seek past the end", "SEEK 2147483647", 100, "STATUS PLAY POSITION", last},
        {"a number too large for 32 bits", "SEEK 99999999999", 100, "STATUS PLAY POSITION", last},
        {"selection backwards", "EDIT SELECT 100 50", 123},
        {"selection from a time that is none", "EDIT SELECT 99:99:99 10", 123},
        {"selection to nothing", "EDIT SELECT 10 x", 123},
        {"selection", "EDIT SELECT 0 1000", 100, "STATUS PLAY POSITION", 0},
        {"a built-in filter over the selection", "EDIT PROCESS FILTER notch", 100, "STATUS PLAY TOTALSAMPLES", 3 * Rate},
        {"its undo", "EDIT UNDO", 100, "STATUS PLAY TOTALSAMPLES", 3 * Rate},
        {"unknown edit command", "EDIT SHUFFLE", 1},
        {"process without operation", "EDIT PROCESS", 102},
        {"unknown operation", "EDIT PROCESS JUGGLE", 2},
        {"fade with a fourth word other than LOG", "EDIT PROCESS FADEIN 50 LIN", 4},
        {"fade without percentage", "EDIT PROCESS FADEIN", 102},
        {"fade with a percentage that is no number", "EDIT PROCESS FADEOUT half", 3},
        {"volume below nothing", "EDIT PROCESS VOLUME -5", 3},
        {"filter without name", "EDIT PROCESS FILTER", 102},
        {"filter of a plug-in that does not exist", "EDIT PROCESS FILTER /no/such/plugin.so", 124},
        {"window position without top", "SHOW 10", 2},
        {"window width without height", "SHOW 10 20 300", 4},
        {"window height without width", "SHOW 10 20 x 200", 3},
        {"window position no number", "SHOW left", 1},
        {"window of no width", "SHOW 10 20 0 100", 3},
        {"window of negative height", "SHOW 10 20 100 -1", 4},
        {"unknown effect", "EFFECT WOBBLE 1", 1},
        {"rewind to the selection start", "REWIND", 100, "STATUS PLAY POSITION", 0},
        {"an effect already off", "EFFECT REVERB 0", 100},
        {"an effect switched on, the rack opened for it", "EFFECT REVERB", 100},
        {"all effects off", "EFFECT 0", 100},
        {"scaling the selection", "EDIT PROCESS VOLUME 50", 100, "STATUS PLAY TOTALSAMPLES", 3 * Rate},
        {"its undo too", "EDIT UNDO", 100},
        {"window placed and sized", "SHOW 10 20 640 480", 100},
        {"hidden", "HIDE", 100},
        {"shown again", "SHOW", 100},
        {"status of nothing", "STATUS", 0},
        {"status of an unknown quantity", "STATUS PLAY COLOUR", 0},
        {"save into a folder that does not exist", "SAVE /no/such/folder/x.wav", 112},
        {"bytes after the terminator", QByteArray("STOP\0LOAD /etc/passwd", 21), 101},
        {"a terminator at the end is fine", QByteArray("STATUS PLAY TOTALSAMPLES\0", 25), 3 * Rate},
        {"more than nine parameters", "STOP 1 2 3 4 5 6 7 8 9 10 11 12", 100},
        {"a quote that does not end", "LOAD \"/no/such", 111},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(send(c.Text), c.Result) << c.Text.toStdString();
        if (!c.Check.isEmpty()) {
            EXPECT_EQ(send(c.Check), c.Value);
        }
    }
    EXPECT_EQ(send("STOP", RemoteTag + 1), 0) << "copy-data with another tag is no command";
    EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), 3 * Rate) << "nothing above changed the document";

    // A thousand commands at once from four senders: every one is answered.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < 250; ++i) {
                const bool status = (i + s) % 2 == 0;
                const qint64 r = send(status ? "STATUS PLAY TOTALSAMPLES" : "SEEK 100", RemoteTag, 60000);
                // A command that meets another at work is refused, never lost.
                if (r != (status ? 3 * Rate : 100) && !(r == 0 && !status))
                    ++wrong;
            }
        });
    for (std::thread &t : senders)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(send("CLOSE"), 100);
    EXPECT_TRUE(endsWithin(20000)) << program->readAllStandardError().toStdString();
}

// With the program's real boxes, which wait for a user nobody is: loads in
// edit mode until every slot has an editor, and one more. Each is answered,
// and the next command is taken, so no window waits. (A file of fewer than
// 16 bits asks its question also for a remote command: RemoteUnattendedTest
// answers it.)
TEST_F(RemoteControlTest, LoadsThatWouldAskAreAnsweredWithoutAWindow)
{
    start(false, true);
    ASSERT_EQ(send("EDIT"), 100) << "edit mode, with a new document";
    const QByteArray load = "LOAD \"" + source().toUtf8() + "\"";
    for (int open = 1; open < 100; ++open)
        ASSERT_EQ(send(load, RemoteTag, 20000), 100) << open << " documents open";
    EXPECT_EQ(send(load, RemoteTag, 20000), 111) << "no slot is left";
    EXPECT_EQ(send("STOP"), 100) << "no message waits";
    EXPECT_EQ(send("CLOSE", RemoteTag, 60000), 100);
    EXPECT_TRUE(endsWithin(60000)) << program->readAllStandardError().toStdString();
}

TEST_F(RemoteControlTest, WhileAWindowWaitsForTheUserOnlyStatusIsAnswered)
{
    start(true);
    QElapsedTimer timer;
    timer.start();
    // Until the first start's warning window is up, commands may run.
    while (timer.elapsed() < 60000 && send("STOP") != 0)
        QThread::msleep(50);
    EXPECT_EQ(send("LOAD \"" + source().toUtf8() + "\""), 0);
    EXPECT_EQ(send("CLOSE"), 0);
    EXPECT_EQ(send("FROBNICATE"), 0);
    EXPECT_EQ(send("STATUS PLAY"), 0);
    EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), 0) << "the file was not loaded";
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_FALSE(kls::IpcSendMessage(window, TKlsMainWindowLink::WM_HALT, 0, 0).has_value());
    EXPECT_TRUE(endsWithin(10000));
}

} // namespace

namespace {

// One channel of raw 16-bit stereo samples.
std::vector<int> Channel(const QByteArray &Pcm, int Which)
{
    std::vector<int> samples;
    for (qsizetype at = 2 * Which; at + 1 < Pcm.size(); at += 4)
        samples.push_back(int(qint16(quint16(quint8(Pcm[at])) | quint16(quint16(quint8(Pcm[at + 1])) << 8))));
    return samples;
}

double Rms(const std::vector<int> &Samples, int From, int To)
{
    double sum = 0;
    for (int i = From; i <= To; ++i)
        sum += double(Samples[size_t(i)]) * Samples[size_t(i)];
    return std::sqrt(sum / (To - From + 1));
}

} // namespace

// The level commands and filters of plug-ins named by their file, each over
// the second second of a tone: what the selection becomes is worked out by
// hand (the fade curves, silence) or measured (a level, RIAA playback
// equalisation's +13.1 dB at 100 Hz, the test plug-in's gain of 1.5 on its
// third program); the frames outside the selection stay as they were.
TEST_F(RemoteControlTest, LevelCommandsAndPluginFiltersChangeTheSelectionOnly)
{
    const QString tone = dir.file("tone.wav"), low = dir.file("low.wav");
    run("sox", {"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", tone, "synth", "3", "sine", "1000", "vol",
                "0.25"});
    run("sox", {"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", low, "synth", "3", "sine", "100", "vol",
                "0.05"});
    // The test VST plug-in opens on its third program, whose gain is 1.5.
    const QString gain = QString::fromUtf8(klstest::paths::VstPluginDir) + "gain.so";
    const QString state = dir.file("data/Klarisonic/VST/gain ") +
                          QString::fromLatin1(QCryptographicHash::hash(gain.toUtf8(), QCryptographicHash::Md5).toHex());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(state).absolutePath()));
    {
        QFile index(state + " index");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("2\r\n");
    }
    start();

    constexpr int From = Rate, To = 2 * Rate - 1;
    const auto fade = [](bool In, double Level, bool Log) {
        return [=](int I) {
            double x = In ? double(I - From) / (To - From) : double(To - I) / (To - From);
            if (Log)
                x = (std::pow(10.0, x) - 1) / 9;
            return (1 - Level) * x + Level;
        };
    };
    struct Case {
        const char *What;
        QString Source;
        QByteArray Command;
        // The gain of frame I of the selection, when worked out by hand.
        std::function<double(int I)> Gain;
        // Else a figure measured over the selection: its peak (Volume), its
        // level against the source's in dB (Db), or its gain (Ratio).
        double Peak = 0, Db = 0, Ratio = 0;
        // How far a sample may be from the curve: the rounding to 16 bits.
        double Tolerance = 1.01;
    };
    const std::vector<Case> cases = {
        {"a fade in from nothing", tone, "EDIT PROCESS FADEIN 0", fade(true, 0, false)},
        {"a logarithmic fade out to half", tone, "EDIT PROCESS FADEOUT 50 LOG", fade(false, 16384.0 / 32767, true)},
        // By default silence is noise below -80 dB: under 0.0001 of full scale.
        {"silence", tone, "EDIT PROCESS SILENCE", [](int) { return 0.0; }, 0, 0, 0, 0.0001 * 32768},
        {"scaled to 80 % of full scale", tone, "EDIT PROCESS VOLUME 80", nullptr, 0.8 * 32768},
        {"a DSP plug-in by its file name", low, "EDIT PROCESS FILTER klarisonic_riaa", nullptr, 0, 13.09},
        {"a VST plug-in by its file", tone, "EDIT PROCESS FILTER \"" + gain.toUtf8() + "\"", nullptr, 0, 0, 1.5},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString out = dir.file(QStringLiteral("level%1.wav").arg(++n));
        ASSERT_EQ(send("LOAD \"" + c.Source.toUtf8() + "\""), 100);
        ASSERT_EQ(send("EDIT SELECT " + QByteArray::number(From) + " " + QByteArray::number(To)), 100);
        EXPECT_EQ(send(c.Command), 100) << c.Command.toStdString();
        ASSERT_EQ(send("EDIT SELECT ALL"), 100);
        ASSERT_EQ(send("SAVE \"" + out.toUtf8() + "\""), 100);
        const QByteArray before = pcm(c.Source), after = pcm(out);
        ASSERT_EQ(after.size(), before.size());
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<int> a = Channel(before, channel), b = Channel(after, channel);
            int outside = 0, wrong = 0;
            for (int i = 0; i < int(a.size()); ++i)
                if (i < From || i > To)
                    outside += a[size_t(i)] != b[size_t(i)];
                else if (c.Gain && std::abs(b[size_t(i)] - a[size_t(i)] * c.Gain(i)) > c.Tolerance)
                    ++wrong;
            EXPECT_EQ(outside, 0) << "frames outside the selection changed";
            EXPECT_EQ(wrong, 0) << "frames of the selection off the curve";
            if (c.Peak > 0) {
                int peak = 0;
                for (int i = From; i <= To; ++i)
                    peak = std::max(peak, std::abs(b[size_t(i)]));
                EXPECT_NEAR(peak, c.Peak, c.Peak * 0.005);
            }
            // Away from the selection's edges, where a filter settles.
            const int from = From + Rate / 10, to = To - Rate / 10;
            if (c.Db != 0) {
                EXPECT_NEAR(20 * std::log10(Rms(b, from, to) / Rms(a, from, to)), c.Db, 0.5);
            }
            if (c.Ratio != 0) {
                EXPECT_NEAR(Rms(b, from, to) / Rms(a, from, to), c.Ratio, 0.005);
            }
        }
    }
    EXPECT_EQ(send("CLOSE"), 100);
    EXPECT_TRUE(endsWithin(20000)) << program->readAllStandardError().toStdString();
}
