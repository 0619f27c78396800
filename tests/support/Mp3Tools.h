#pragma once
// The outside MP3 tools the tests measure against: sox makes the signals,
// lame encodes them, mpg123 decodes them and eyeD3 reads tags. Each runs as a
// program with an argument list.

#include "platform/mpg123/Mp3Header.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace mp3tools {

// Runs Program with Args; true when it ended with exit code 0. Its standard
// output goes into Output when given.
bool run(const QString &Program, const QStringList &Args, QByteArray *Output = nullptr);

// A 16-bit RIFF file of Seconds of a sine of Frequency Hz at Level dBFS,
// made by sox.
bool soxTone(const QString &File, int Rate, int Channels, double Seconds, double Frequency = 440,
             double Level = -6);

// A 16-bit RIFF file of exactly Frames frames made by sox: a sweep under
// bursts of noise, so that no stretch repeats another and a variable rate
// varies.
bool soxMusic(const QString &File, int Rate, int Channels, int64_t Frames);

// lame with Options, from In to Out (quiet).
bool lame(const QStringList &Options, const QString &In, const QString &Out);
// The MP3 file Program ("lame" or "ffmpeg") makes of In with Options.
bool encodeWith(const QString &Program, const QStringList &Options, const QString &In, const QString &Out);

// What mpg123 decodes from File as 16-bit samples: no gapless trimming, the
// info frame decoded as an ordinary frame (NoInfoFrame) or left out, every
// other frame whole. Channels of the output are the stream's. Extra options
// (-k, -n) go before the file.
std::vector<int16_t> mpg123Decode(const QString &File, bool NoInfoFrame = true, const QStringList &Extra = {});
// What mpg123 decodes from File as a player gives it: the info frame read
// and the encoder's delay and padding it gives left out.
std::vector<int16_t> mpg123Gapless(const QString &File);

// The text eyeD3 prints for File with Options (empty when it fails).
QString eyeD3(const QString &File, const QStringList &Options = {});

// A frame of a stream: where it starts and what its header says.
struct TFrameAt {
    int64_t Offset;
    TMp3FrameInfo Info;
};
// The whole frames of an MPEG audio stream, header to header as our own
// parser finds them.
std::vector<TFrameAt> frames(const QByteArray &Bytes);

// What the frames of File add up to.
struct TFramesSummary {
    int Count = 0;
    int64_t Bytes = 0; // of all frames
    TMp3FrameInfo First;
    int MinBitrate = 0, MaxBitrate = 0;
};
TFramesSummary framesOf(const QString &File);

} // namespace mp3tools
