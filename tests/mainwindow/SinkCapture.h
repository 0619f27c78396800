#pragma once
// What the sound server's default sink plays, recorded from its monitor by
// parec into a file as 16-bit stereo at 44.1 kHz; stopped when it goes.

#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace mainformtest {

class SinkCapture {
public:
    ~SinkCapture() { Stop(); }
    // False when the server names no default sink or parec does not start.
    bool Start(const QString &File)
    {
        QProcess sink;
        sink.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        if (!sink.waitForFinished(30000) || sink.exitCode() != 0)
            return false;
        const QString monitor = QString::fromUtf8(sink.readAllStandardOutput()).trimmed() + QStringLiteral(".monitor");
        m_parec.setStandardOutputFile(File);
        m_parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), monitor, QStringLiteral("--raw"),
                                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                                QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
        return m_parec.waitForStarted(30000);
    }
    void Stop()
    {
        if (m_parec.state() == QProcess::NotRunning)
            return;
        m_parec.terminate();
        if (!m_parec.waitForFinished(10000)) {
            m_parec.kill();
            m_parec.waitForFinished(10000);
        }
    }

    // The left channel of what File holds so far.
    static std::vector<int16_t> Left(const QString &File)
    {
        QFile f(File);
        std::vector<int16_t> left;
        if (!f.open(QIODevice::ReadOnly))
            return left;
        const QByteArray pcm = f.readAll();
        for (qsizetype i = 0; i + 3 < pcm.size(); i += 4) {
            int16_t v;
            std::memcpy(&v, pcm.constData() + i, 2);
            left.push_back(v);
        }
        return left;
    }

private:
    QProcess m_parec;
};

} // namespace mainformtest
