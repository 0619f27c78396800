/*
 * Builds and reads small PCM and WAV samples, and runs the main window against a virtual sound
 * device and a virtual clock. SetUp puts the configuration, clock, dialog answers and device in
 * place before start creates the window, and TearDown undoes them after the window is gone. From
 * then on nothing plays or records by itself: play and record move the device and the clock
 * together, then call the window's timer handlers directly. The sample helpers turn what the
 * device played back into frame indices or tone measurements that tests can check.
 */
#include "MainFormFixture.h"

#include "foundation/forms/ui/KlsAppIdle.h"

#include "devices/core/WavOut.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "platform/core/IniFile.h"
#include "support/TestPaths.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QtEndian>

#include <cmath>

namespace mainformtest {

namespace {

void putU16(QByteArray &b, uint16_t v)
{
    char x[2];
    qToLittleEndian(v, x);
    b.append(x, 2);
}

void putU32(QByteArray &b, uint32_t v)
{
    char x[4];
    qToLittleEndian(v, x);
    b.append(x, 4);
}

} // namespace

QByteArray WavBytes(int Rate, int Channels, int Bits, const QByteArray &Data, uint16_t Tag, const QByteArray &Extra)
{
    QByteArray fmt;
    putU16(fmt, Tag);
    putU16(fmt, uint16_t(Channels));
    putU32(fmt, uint32_t(Rate));
    putU32(fmt, uint32_t(Rate * Channels * Bits / 8));
    putU16(fmt, uint16_t(Channels * Bits / 8));
    putU16(fmt, uint16_t(Bits));
    // Without Extra the fmt chunk stays at its 16-byte form; with it, a 16-bit size field must
    // come before the extra bytes.
    if (!Extra.isEmpty()) {
        putU16(fmt, uint16_t(Extra.size()));
        fmt += Extra;
    }
    QByteArray b("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", then an 8-byte header for each
    // of the two chunks. With a 16-byte fmt and 400 data bytes it is 436.
    putU32(b, uint32_t(4 + 8 + fmt.size() + 8 + Data.size()));
    b += "WAVEfmt ";
    putU32(b, uint32_t(fmt.size()));
    b += fmt;
    b += "data";
    putU32(b, uint32_t(Data.size()));
    b += Data;
    return b;
}

std::vector<TStereoFrame> FileFrames(const QString &File)
{
    QObject owner;
    TWav wav;
    TWavLoad *loader = nullptr;
    std::vector<TStereoFrame> out;
    if (OpenAudioFileByExtension(&owner, File, wav, loader) == oaOpened) {
        out.resize(size_t(loader->NumSamples()));
        loader->SetPosition(0);
        // Sized for the announced length first, then cut to what was really read; a negative
        // result counts as no frames.
        out.resize(size_t(std::max(0, loader->ReadSamples(out.data(), int(out.size())))));
    }
    delete loader;
    return out;
}

QByteArray RampWav(int Frames, int Rate, bool Stereo, int First)
{
    QByteArray data;
    data.reserve(Frames * (Stereo ? 4 : 2));
    for (int i = First; i < First + Frames; ++i) {
        // The largest value, 4095 x 8 = 32760, still fits a signed 16-bit sample. Frame 5000 gives
        // left 904 x 8 = 7232 and right 1 x 8 = 8. A mono ramp has no second part and repeats
        // after 4096 frames.
        putU16(data, uint16_t((i % 4096) * 8));
        if (Stereo)
            putU16(data, uint16_t((i / 4096) * 8));
    }
    return WavBytes(Rate, Stereo ? 2 : 1, 16, data);
}

std::vector<int> RampIndices(const QByteArray &Pcm)
{
    std::vector<int> out;
    const auto *p = reinterpret_cast<const uchar *>(Pcm.constData());
    for (qsizetype at = 0; at + 4 <= Pcm.size(); at += 4) {
        const int left = qFromLittleEndian<int16_t>(p + at);
        const int right = qFromLittleEndian<int16_t>(p + at + 2);
        // Rounding to the nearest multiple of 8 absorbs errors of up to 3 sample steps per
        // channel. Left 7230 and right 9 still give 904 + 1 x 4096 = 5000.
        out.push_back(int(std::lrint(left / 8.0)) + int(std::lrint(right / 8.0)) * 4096);
    }
    return out;
}

std::vector<float> LeftChannel(const QByteArray &Pcm)
{
    std::vector<float> left;
    const auto *p = reinterpret_cast<const uchar *>(Pcm.constData());
    for (qsizetype at = 0; at + 4 <= Pcm.size(); at += 4)
        left.push_back(qFromLittleEndian<int16_t>(p + at) / 32768.0f);
    return left;
}

// Places each crossing between two samples by linear interpolation: -0.25 at frame 10 and 0.75 at
// frame 11 cross at 10.25. At 1000 Hz successive crossings should lie 44.1 frames apart. Silence
// or an empty buffer gives no crossings and no breaks, so check Crossings as well as Breaks.
TToneRun ToneRun(const QByteArray &Pcm, double Hz)
{
    const std::vector<float> left = LeftChannel(Pcm);
    std::vector<double> crossings;
    for (size_t n = 1; n < left.size(); ++n)
        if (left[n - 1] < 0 && left[n] >= 0)
            crossings.push_back(double(n - 1) + double(-left[n - 1]) / double(left[n] - left[n - 1]));
    const double period = 44100.0 / Hz;
    TToneRun run;
    run.Crossings = crossings.size();
    for (size_t k = 1; k < crossings.size(); ++k)
        run.Breaks += std::abs(crossings[k] - crossings[k - 1] - period) > 0.5;
    return run;
}

bool SoxWav(const QString &File, const QStringList &SynthArgs, int Rate, int Channels)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), QStringList{"-R", "-n", "-r", QString::number(Rate), "-c", QString::number(Channels),
                                                 "-b", "16", File, "synth"}
                                         + SynthArgs);
    // A sox that is not installed, hangs beyond 30 seconds, crashes or reports an error gives
    // false.
    return sox.waitForFinished(30000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

void MainFormTest::SetUp()
{
    xdg.emplace("XDG_DATA_HOME", (folder.path() + "data/").toLocal8Bit().constData());
    InitKlsCfg(klstest::programFile());
    clockScope.emplace(clock);
    dialogs.emplace();
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    // The backend is one instance shared by all tests, so what an earlier test left in it has to
    // go.
    vb().Reset();
    vb().KeepPlayed(true);
    setIni("Flags", "StartupWarning", "0");
    for (const char *key : {"Load", "Save", "Recorder", "Temp", "Peak"})
        setIni("Path", key, folder.path());
    // No splash, welcome sound, start wizard, audio wizard or memory advice
    // unless a test asks for them; no last work restored.
    setIni("Window", "WelcomeScreen", "0");
    setIni("Window", "WelcomeSound", "0");
    setIni("Flags", "Wizard", "0");
    setIni("Flags", "DeviceWizardOk", "1");
    setIni("MainForm", "SkipCheckTempFile", "1");
    setIni("Flags", "ReloadLastFile", "0");
    setIni("Flags", "ReloadLastEditors", "0");
    // The start dialog before a recording is modal; tests that mean it turn it on.
    setIni("Recorder", "EnterFileName", "0");
    // The idle work is held like the timers: tests run it as a tick.
    TApplicationIdle::SetEnabled(false);
}

void MainFormTest::TearDown()
{
    // The window goes first, while the virtual device, scripted dialogs and clock it may still use
    // are in place. The environment is restored before InitKlsCfg runs again.
    form.reset();
    TApplicationIdle::SetEnabled(true);
    kls::mm::SelectPcmBackend("alsa");
    dialogs.reset();
    clockScope.reset();
    xdg.reset();
    InitKlsCfg();
}

void MainFormTest::setIni(const QString &Section, const QString &Key, const QString &Value)
{
    TIniFile ini(CfgIniFileName());
    ini.WriteString(Section, Key, Value);
}

TMainForm &MainFormTest::start(const QStringList &Arguments)
{
    ParseCommandLine(QStringList{klstest::programFile()} + Arguments);
    // The new window is built before the assignment destroys an old one. A test that starts a
    // second time resets form first, so that two windows never exist together.
    form = std::make_unique<TMainForm>();
    waitForStartup();
    return *form;
}

void MainFormTest::waitForStartup()
{
    // The welcome timer shows the window at its first tick (100 ms), and
    // start-up completes 50 ms later.
    for (int i = 0; i < 20 && !form->WelcomeTimer->isActive() && !form->WindowShown; ++i)
        settle();
    // Real time, not the virtual clock, since Qt's own timers drive these stages. Both loops share
    // the 5 seconds, and running out is no failure here: the test has to check what state it got.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 && form->WelcomeTimer->isActive())
        QTest::qWait(5);
    while (waited.elapsed() < 5000 && form->WindowShown && !form->StartupComplete)
        QTest::qWait(5);
    settle(); // what the last stage posted (the play start)
}

void MainFormTest::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Handlers run by processEvents may post further events; this second pass delivers them.
    QCoreApplication::sendPostedEvents();
}

// Whole steps only: 50 ms in steps of 20 plays 60. The device and the clock move before the
// handler, so it sees the time as already passed.
void MainFormTest::play(int Ms, int Step)
{
    for (int done = 0; done < Ms; done += Step) {
        vb().Advance(Step);
        clock.advance(Step);
        form->PlayProcTimerTimer();
    }
    form->UpdatePlayPosition();
}

QString MainFormTest::writeFile(const QString &Name, const QByteArray &Bytes)
{
    const QString path = file(Name);
    EXPECT_TRUE(klstest::writeAll(path, Bytes)) << path.toStdString();
    return path;
}

void MainFormTest::trigger(const char *Name)
{
    QAction *a = form->Item(QLatin1String(Name));
    ASSERT_TRUE(a) << Name;
    // Qt ignores trigger on a disabled action, which would otherwise pass unnoticed. A failed
    // assertion leaves only this method; the calling test goes on.
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
    settle();
}

bool MainFormTest::dropFiles(const QStringList &Files)
{
    // Both events only point to this data, so it must outlive them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &f : Files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // A drag enters the window first; the drop goes where it was accepted.
    QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);
    settle();
    return true;
}

void MainFormTest::record(int Ms)
{
    for (int done = 0; done < Ms; done += 20) {
        vb().Advance(20);
        clock.advance(20);
        // Events posted while the device advanced are delivered before the recorder's handler
        // runs.
        settle();
        form->RecordProcTimerTimer();
    }
    settle();
}

QString MainFormTest::ini(const char *Section, const char *Key)
{
    return TIniFile(CfgIniFileName()).ReadString(Section, Key, "<none>");
}

void MainFormTest::holdTimers()
{
    // About 28 hours, so none fires during a test, yet a running timer still reports itself
    // active. Code that sets an interval again ends the hold for that timer.
    for (QTimer *t : {static_cast<QTimer *>(form->PlayProcTimer), static_cast<QTimer *>(form->SeekTimer),
                      static_cast<QTimer *>(form->TmrCheck), static_cast<QTimer *>(form->StartPlayTimer),
                      static_cast<QTimer *>(form->RecordProcTimer)})
        t->setInterval(100000000);
}

void MainFormTest::installPseudostereo(int Copies)
{
    const QString plugins = file(QStringLiteral("Plugins/"));
    QDir().mkpath(plugins);
    for (int i = 0; i < Copies; ++i) {
        const QString name = i == 0 ? QStringLiteral("pseudostereo.so") : QStringLiteral("copy%1.so").arg(i);
        // QFile::copy does not overwrite and would fail on a copy from an earlier call. After one
        // copy, asking for 31 adds copy1.so to copy30.so; asking for fewer removes none.
        if (!QFileInfo::exists(plugins + name)) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(klstest::paths::DspPluginDir) + QStringLiteral("pseudostereo.so"), plugins + name));
        }
    }
    ScanFilterPlugins(plugins);
}

} // namespace mainformtest
