#pragma once
// The words both programs of the streamer link speak: the message numbers of
// the link windows and the four-character codes carried in them. The main
// program and the streamer include this one header, so neither can drift
// from the other.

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

static_assert(CodeRun == 0x204E5552 && CodePcm == 0x204D4350 && CodeBitr == 0x52544942);

} // namespace klslink
