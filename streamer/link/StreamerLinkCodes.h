#pragma once
// The words both programs of the streamer link speak: the names of the link
// windows and pipes, the message numbers of the windows and the
// four-character codes carried in them. The main program and the streamer
// include this one header, so neither can drift from the other.

#include <QString>

#include <cstdint>

namespace klslink {

// The 32-bit value of four ASCII characters, the first in the lowest byte.
constexpr uint32_t FourCC(const char (&Code)[5])
{
    return uint32_t(uint8_t(Code[0])) | uint32_t(uint8_t(Code[1])) << 8 | uint32_t(uint8_t(Code[2])) << 16 |
           uint32_t(uint8_t(Code[3])) << 24;
}

constexpr uint32_t WmClose = 0x0010;
constexpr uint32_t WmCopyData = 0x004A;
constexpr uint32_t WmUser = 0x0400;

// Main program to streamer (WM_USER, the URL by copy-data).
constexpr uint32_t CodeRun = FourCC("RUN ");
constexpr uint32_t CodeSound = FourCC("SOUN");
constexpr uint32_t CodeStop = FourCC("STOP");
constexpr uint32_t CodeUrl = FourCC("URL ");
// The recording ends: the streamer sends the audio it holds beyond what it
// sent (received, not yet due) at once, closes the PCM pipe and answers 1
// (0 when it had no PCM pipe to send on).
constexpr uint32_t CodeFlush = FourCC("FLSH");
// Streamer to main program.
constexpr uint32_t CodeMp3 = FourCC("MP3 ");
constexpr uint32_t CodePcm = FourCC("PCM ");
constexpr uint32_t CodeLive = FourCC("LIVE");
constexpr uint32_t CodeFreq = FourCC("FREQ");
constexpr uint32_t CodeChan = FourCC("CHAN");
constexpr uint32_t CodeBitr = FourCC("BITR");

// The endpoints of streamer Id (0: the streamer started without an id): the
// streamer's player window, its link window, and its pipes, Kind "LIVE",
// "PCM" or "MP3".
inline QString IdText(int64_t Id)
{
    return Id == 0 ? QString() : QString::number(Id);
}

inline QString StreamerWindowName(int64_t Id)
{
    return QStringLiteral("KlarisonicStreamer") + IdText(Id);
}

inline QString LinkWindowName(int64_t Id)
{
    return QStringLiteral("KlarisonicStreamerLink") + IdText(Id);
}

inline QString PipeName(int64_t Id, const char *Kind)
{
    return QStringLiteral("KlarisonicStreamerPipe") + IdText(Id) + QLatin1String(Kind);
}

static_assert(CodeRun == 0x204E5552 && CodePcm == 0x204D4350 && CodeBitr == 0x52544942);

} // namespace klslink
