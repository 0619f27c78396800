/*
 * Wraps the command-line audio tools and sums up the MP3 files they make. The tool calls all go
 * through run, which blocks until the program ends and turns a failed start, a timeout, a crash or
 * a non-zero exit code into false. The decoding helpers pass that on as an empty result, so a
 * caller has to check for emptiness before comparing samples.
 */
#include "support/Mp3Tools.h"

#include <QFile>
#include <QProcess>

#include <algorithm>

#include <cstring>

namespace mp3tools {

bool run(const QString &Program, const QStringList &Args, QByteArray *Output)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    // Output is written on success only; after a failure it keeps what the caller had in it.
    if (Output)
        *Output = p.readAllStandardOutput();
    return true;
}

bool soxTone(const QString &File, int Rate, int Channels, double Seconds, double Frequency, double Level)
{
    // QString::number keeps six significant digits, so a length of 123.4567 seconds reaches sox as
    // 123.457.
    return run("sox", {"-n", "-r", QString::number(Rate), "-c", QString::number(Channels), "-b", "16", "-t", "wav",
                       File, "synth", QString::number(Seconds), "sine", QString::number(Frequency), "gain",
                       QString::number(Level)});
}

bool soxMusic(const QString &File, int Rate, int Channels, int64_t Frames)
{
    // The "s" makes sox read the length as samples rather than seconds, which gives the exact
    // frame count.
    const QString n = QString::number(Frames) + "s";
    // The rate and channels are the null input's: at another rate sox would
    // make the samples there and convert them, and the count would change.
    return run("sox", {"-R", "-r", QString::number(Rate), "-c", QString::number(Channels), "-n", "-b", "16", File,
                       "synth", n, "sine", "200-2000", "synth", n, "pinknoise", "amod", "0.6", "gain", "-8"});
}

bool lame(const QStringList &Options, const QString &In, const QString &Out)
{
    return run("lame", QStringList{"--quiet"} + Options + QStringList{In, Out});
}

bool encodeWith(const QString &Program, const QStringList &Options, const QString &In, const QString &Out)
{
    // ffmpeg gets no -y here and would not overwrite an existing file; removing it also keeps an
    // old result from passing for a new one.
    QFile::remove(Out);
    if (Program == "lame")
        return lame(Options, In, Out);
    // Options stand after the input, so ffmpeg applies them to the output.
    return run("ffmpeg", QStringList{"-loglevel", "error", "-i", In} + Options + QStringList{Out});
}

namespace {

std::vector<int16_t> decodeWith(const QStringList &Args)
{
    QByteArray pcm;
    if (!run("mpg123", Args, &pcm))
        return {};
    // Two bytes make one sample, with channels interleaved: 1000 stereo frames give 4000 bytes and
    // 2000 entries.
    std::vector<int16_t> out(size_t(pcm.size()) / 2);
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

} // namespace

std::vector<int16_t> mpg123Decode(const QString &File, bool NoInfoFrame, const QStringList &Extra)
{
    QStringList args = {"-q", "--no-gapless", "-s"};
    if (NoInfoFrame)
        args << "--no-infoframe";
    return decodeWith(args << Extra << File);
}

std::vector<int16_t> mpg123Gapless(const QString &File)
{
    return decodeWith({"-q", "--gapless", "-s", File});
}

QString eyeD3(const QString &File, const QStringList &Options)
{
    QByteArray text;
    if (!run("eyeD3", QStringList{"--no-color"} + Options + QStringList{File}, &text))
        return {};
    return QString::fromUtf8(text);
}

std::vector<TFrameAt> frames(const QByteArray &Bytes)
{
    const auto *d = reinterpret_cast<const uint8_t *>(Bytes.constData());
    std::vector<TFrameAt> out;
    TMp3FrameInfo info;
    // Each search starts where the last frame ended, and a frame cut off by the end of the data is
    // left out: with 417-byte frames in 1000 bytes, those at 0 and 417 count, but one at 834 would
    // need 1251.
    for (int64_t p = FindMp3Frame(d, Bytes.size(), 0, -1, info); p >= 0 && p + info.FrameLength <= Bytes.size();
         p = FindMp3Frame(d, Bytes.size(), p + info.FrameLength, p + info.FrameLength, info))
        out.push_back(TFrameAt{p, info});
    return out;
}

TFramesSummary framesOf(const QString &File)
{
    QFile f(File);
    TFramesSummary s;
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const std::vector<TFrameAt> all = frames(f.readAll());
    if (all.empty())
        return s;
    s.Count = int(all.size());
    s.First = all.front().Info;
    // Both start from the first frame, as a minimum left at its default 0 would never rise.
    s.MinBitrate = s.MaxBitrate = s.First.Bitrate;
    for (const TFrameAt &a : all) {
        // Adds frame lengths only, so tags or other bytes between frames don't count.
        s.Bytes += a.Info.FrameLength;
        s.MinBitrate = std::min(s.MinBitrate, a.Info.Bitrate);
        s.MaxBitrate = std::max(s.MaxBitrate, a.Info.Bitrate);
    }
    return s;
}

} // namespace mp3tools
