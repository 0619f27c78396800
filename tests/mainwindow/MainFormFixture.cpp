#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCmdLine.h"
#include "platform/core/IniFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QtEndian>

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
    if (!Extra.isEmpty()) {
        putU16(fmt, uint16_t(Extra.size()));
        fmt += Extra;
    }
    QByteArray b("RIFF");
    putU32(b, uint32_t(4 + 8 + fmt.size() + 8 + Data.size()));
    b += "WAVEfmt ";
    putU32(b, uint32_t(fmt.size()));
    b += fmt;
    b += "data";
    putU32(b, uint32_t(Data.size()));
    b += Data;
    return b;
}

QByteArray RampWav(int Frames, int Rate, bool Stereo, int First)
{
    QByteArray data;
    data.reserve(Frames * (Stereo ? 4 : 2));
    for (int i = First; i < First + Frames; ++i) {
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
        out.push_back(int(std::lrint(left / 8.0)) + int(std::lrint(right / 8.0)) * 4096);
    }
    return out;
}

bool SoxWav(const QString &File, const QStringList &SynthArgs, int Rate, int Channels)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), QStringList{"-R", "-n", "-r", QString::number(Rate), "-c", QString::number(Channels),
                                                 "-b", "16", File, "synth"}
                                         + SynthArgs);
    return sox.waitForFinished(30000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

void MainFormTest::SetUp()
{
    xdg.emplace("XDG_DATA_HOME", (folder.path() + "data/").toLocal8Bit().constData());
    InitKlsCfg(klstest::programFile());
    clockScope.emplace(clock);
    dialogs.emplace();
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    vb().Reset();
    vb().KeepPlayed(true);
    setIni("Flags", "StartupWarning", "0");
    setIni("Path", "Temp", folder.path());
    setIni("Path", "Peak", folder.path());
    // The start dialog before a recording is modal; tests that mean it turn it on.
    setIni("Recorder", "EnterFileName", "0");
    // So is the start wizard's chooser.
    setIni("Flags", "Wizard", "0");
}

void MainFormTest::TearDown()
{
    form.reset();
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
    form = std::make_unique<TMainForm>();
    for (int i = 0; i < 20 && !form->WindowShown; ++i)
        settle();
    settle(); // what the last stage posted (the play start)
    return *form;
}

void MainFormTest::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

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
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
    settle();
}

bool MainFormTest::dropFiles(const QStringList &Files)
{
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
    for (QTimer *t : {static_cast<QTimer *>(form->PlayProcTimer), static_cast<QTimer *>(form->SeekTimer),
                      static_cast<QTimer *>(form->TmrCheck), static_cast<QTimer *>(form->StartPlayTimer)})
        t->setInterval(100000000);
}

} // namespace mainformtest
