#pragma once
// A null sink of the test's own on the PulseAudio test server, so that no
// other test plays into what its monitor hears; made before the sound-device
// library lists the devices.

#include <QProcess>
#include <QString>

#include <unistd.h>

namespace mainformtest {

class OwnSink {
public:
    OwnSink()
    {
        description = QStringLiteral("Klarisonic-MainForm-%1").arg(getpid());
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", QStringLiteral("sink_name=klsmainform%1").arg(getpid()),
                              "sink_properties=device.description=" + description});
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            module = pactl.readAllStandardOutput().trimmed();
    }
    ~OwnSink()
    {
        if (!module.isEmpty())
            QProcess::execute("pactl", {"unload-module", module});
    }
    OwnSink(const OwnSink &) = delete;
    OwnSink &operator=(const OwnSink &) = delete;
    QString description;
    QString module;
};

} // namespace mainformtest
