#pragma once
// The main window on real sound servers: real time, ALSA's PCM backend and
// the PulseAudio test server for the sound-device library; and a null sink
// of the test's own on that server, so that no other test plays into what
// its monitor hears.

#include "MainFormFixture.h"

#include "devices/core/SndPortLoader.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "platform/alsa/MMPcm.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdlib>

#include <unistd.h>

namespace mainformtest {

class OwnSink;

class RealDevicesTest : public MainFormTest {
protected:
    void SetUp() override
    {
        // The test server, before the library is loaded (it lists devices on load).
        setenv("PULSE_SERVER", klstest::paths::PulseServer, 1);
        MainFormTest::SetUp();
        clockScope.reset(); // real devices run on real time
        ASSERT_TRUE(kls::mm::SelectPcmBackend("alsa"));
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        UnloadSndPortLibrary();
    }
    template <class Pred> bool waitFor(Pred p, int Ms)
    {
        QElapsedTimer t;
        t.start();
        while (!p()) {
            if (t.elapsed() > Ms)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    // The sound-device library records from Own's monitor (Sink: the sink's
    // playback device), without the level display and the record question.
    void recordFromMonitor(const OwnSink &Own, int &Sink);
};

// Made before the sound-device library lists the devices.
class OwnSink {
public:
    OwnSink()
    {
        description = QStringLiteral("Klarisonic-MainForm-%1").arg(getpid());
        const QString name = QStringLiteral("sink_name=klsmainform%1").arg(getpid());
        // A busy machine can keep pactl from its answer: it is asked again,
        // and a load that went through unanswered is found in the module list.
        for (int attempt = 0; attempt < 5 && module.isEmpty(); ++attempt) {
            if (attempt > 0)
                QTest::qWait(500);
            QByteArray out;
            if (pactl({"load-module", "module-null-sink", name, "sink_properties=device.description=" + description},
                      &out))
                module = out.trimmed();
            else if (pactl({"list", "short", "modules"}, &out))
                for (const QByteArray &line : out.split('\n'))
                    if (line.split('\t').value(2).split(' ').contains(name.toUtf8()))
                        module = line.split('\t').value(0).trimmed();
        }
    }
    ~OwnSink()
    {
        if (!module.isEmpty())
            QProcess::execute("pactl", {"unload-module", module});
    }
    // The sound-device library's index of the sink among the playback
    // devices and of its monitor among the capture devices (-1 when not
    // listed); the library must be loaded.
    int PlaybackDevice() const { return Find(false, description); }
    int MonitorDevice() const { return Find(true, "Monitor of " + description); }
    OwnSink(const OwnSink &) = delete;
    OwnSink &operator=(const OwnSink &) = delete;
    QString description;
    QString module;

private:
    static bool pactl(const QStringList &Args, QByteArray *Out)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel); // its reason, in the test's log
        p.start("pactl", Args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        *Out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static int Find(bool Capture, const QString &Prefix)
    {
        for (int i = 0; i < 32; ++i)
            if ((Capture ? GetCaptureDeviceName(i, 1) : GetPlaybackDeviceName(i, 1)).startsWith(Prefix))
                return i;
        return -1;
    }
};

inline void RealDevicesTest::recordFromMonitor(const OwnSink &Own, int &Sink)
{
    Sink = Own.PlaybackDevice();
    const int monitor = Own.MonitorDevice();
    ASSERT_GE(Sink, 0);
    ASSERT_GE(monitor, 0);
    setIni("Audio", "DriverMode", "1");
    setIni("Recorder", "Device", QString::number(monitor));
    setIni("Recorder", "DeviceStr", GetCaptureDeviceName(monitor, 1));
    setIni("Recorder", "Buffer", "2");
    setIni("Recorder", "WaveFormDisplay", "0");
    setIni("Flags", "QueryRecord", "0");
}

} // namespace mainformtest
