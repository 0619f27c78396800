#include "support/Mp3Tools.h"

#include <QProcess>

#include <cstring>

namespace mp3tools {

bool run(const QString &Program, const QStringList &Args, QByteArray *Output)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (Output)
        *Output = p.readAllStandardOutput();
    return true;
}

bool soxTone(const QString &File, int Rate, int Channels, double Seconds, double Frequency, double Level)
{
    return run("sox", {"-n", "-r", QString::number(Rate), "-c", QString::number(Channels), "-b", "16", "-t", "wav",
                       File, "synth", QString::number(Seconds), "sine", QString::number(Frequency), "gain",
                       QString::number(Level)});
}

bool lame(const QStringList &Options, const QString &In, const QString &Out)
{
    return run("lame", QStringList{"--quiet"} + Options + QStringList{In, Out});
}

std::vector<int16_t> mpg123Decode(const QString &File, bool NoInfoFrame)
{
    QStringList args = {"-q", "--no-gapless", "-s"};
    if (NoInfoFrame)
        args << "--no-infoframe";
    QByteArray pcm;
    if (!run("mpg123", args << File, &pcm))
        return {};
    std::vector<int16_t> out(size_t(pcm.size()) / 2);
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

QString eyeD3(const QString &File, const QStringList &Options)
{
    QByteArray text;
    if (!run("eyeD3", QStringList{"--no-color"} + Options + QStringList{File}, &text))
        return {};
    return QString::fromUtf8(text);
}

} // namespace mp3tools
