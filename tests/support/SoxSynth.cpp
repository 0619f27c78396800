/*
 * Has a child sox write headerless 32-bit floats into a temporary folder and copies them into a
 * vector before the folder goes.
 */
#include "support/SoxSynth.h"

#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

std::vector<float> klstest::soxSynth(int Rate, int Channels, const QStringList &Arguments)
{
    TempFolder folder;
    const QString out = folder.file(QStringLiteral("made.raw"));
    QStringList args{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(Rate), QStringLiteral("-c"),
                     QString::number(Channels), QStringLiteral("-t"), QStringLiteral("f32"), out,
                     QStringLiteral("synth")};
    args << Arguments;
    QProcess sox;
    sox.start(QStringLiteral("sox"), args);
    // The wait also yields false when sox could not be started or is still running after a minute.
    const bool ran = sox.waitForFinished(60000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
    EXPECT_TRUE(ran) << "sox " << args.join(QLatin1Char(' ')).toStdString() << ": "
                     << sox.readAllStandardError().toStdString();
    if (!ran)
        return {};
    const QByteArray bytes = readAll(out);
    // Whole samples only: 10 bytes would give 2 samples, the last 2 bytes dropped.
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}
