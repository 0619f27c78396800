#pragma once
// Test streams: a lame-made MP3 file, its frames, and ICY bodies whose
// metadata blocks carry a title that changes with every block.

#include "support/Mp3Tools.h"
#include "support/TestSupport.h"

#include "HttpTestServer.h"
#include "IcecastServer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace streamertest {

struct TMp3Stream {
    QByteArray Bytes;
    std::vector<mp3tools::TFrameAt> Frames;
};

// Seconds of a tone at Rate and Channels, encoded by lame at 128 kbit/s in
// Folder; made once per process.
TMp3Stream MakeMp3(klstest::TempFolder &Folder, double Seconds, int Rate = 44100, int Channels = 2);

// Seconds of 440 Hz left and 660 Hz right at 44100 Hz as WMA (wmav2,
// 128 kbit/s) in ASF titled Title, made by ffmpeg, and ffmpeg's own decoding
// of that file (16-bit, interleaved); made once per process.
struct TWmaStream {
    QByteArray Bytes;
    std::vector<int16_t> Pcm;
};
const TWmaStream &WmaStream();
constexpr int WmaSeconds = 14;
constexpr const char *WmaTitle = "Radio Eins";

// The title carried after audio block Block (counted from 1).
QByteArray TitleOfBlock(int Block);

// Audio with a metadata block after every Interval bytes: block k carries
// "StreamTitle='<TitleOfBlock(k)>';StreamUrl='';"; every third block is empty
// (length byte 0), as servers send when nothing changed.
QByteArray Interleave(const QByteArray &Audio, int Interval);

// An ICY reply head with the given interval (none when 0).
QByteArray IcyHead(int Interval, const QByteArray &Extra = {});

// A 128 kbit/s station sending Body after Head as servers do: the first
// twelve seconds at once (more than the player's start buffer, so it plays
// at once), then three times faster than it plays, so data keeps coming.
klstest::HttpRoute StationRoute(const QByteArray &Head, const QByteArray &Body);

// The two stations of a real Icecast 2 server that the suites try: "/live",
// fed by ffmpeg from Stream (no bit rate in the server's answer), and "/br",
// from a source that names its bit rate and sends in real time. A station
// that cannot start fails the test.
void StartIcecastStations(klstest::IcecastServer &Ice, klstest::TempFolder &Folder, const TMp3Stream &Stream);

} // namespace streamertest
