#pragma once
// A session with no window on the virtual PCM backend, its documents empty
// at the configuration's format, and sox to make and read the material.

#include "devices/core/WavType.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sessiontest {

constexpr int Rate = 8000;

// Runs a sox tool; its standard output, or a failed test.
inline QByteArray RunSox(const QString &Program, const QStringList &Arguments)
{
    QProcess p;
    p.start(Program, Arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << Program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << Program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// File's frames as 16-bit signed PCM (Channels of them), as sox decodes them.
inline QByteArray Pcm16(const QString &File, int Channels = 2)
{
    return RunSox(QStringLiteral("sox"), {File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                          QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                                          QStringLiteral("-c"), QString::number(Channels), QStringLiteral("-")});
}

// Seconds of 440 Hz left and 660 Hz right at half scale, 16 bits at Rate,
// made by sox into File.
inline void MakeTones(const QString &File, int Seconds)
{
    RunSox(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(Rate),
                                   QStringLiteral("-b"), QStringLiteral("16"), File, QStringLiteral("synth"),
                                   QString::number(Seconds), QStringLiteral("sine"), QStringLiteral("440"),
                                   QStringLiteral("sine"), QStringLiteral("660"), QStringLiteral("vol"),
                                   QStringLiteral("0.5")});
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        vb().Reset();
        vb().KeepPlayed(true);
        for (TWav &wav : documents.Wavs)
            InitWav(wav, QString(), cfg.Frequency, cfg.Bits, cfg.Stereo, TWavFileType::Riff, TWavFileFormat::PCM, true);
    }
    void TearDown() override
    {
        session.StopAll();
        kls::mm::SelectPcmBackend("alsa");
    }
    static kls::mm::VirtualPcmBackend &vb() { return kls::mm::VirtualPcmBackend::Instance(); }
    QString file(const char *Name) const { return dir.filePath(QLatin1String(Name)); }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/session-XXXXXX")};
    TCfg cfg;
    TDocumentTable documents;
    TKlsSession session{documents, cfg};
};

} // namespace sessiontest
