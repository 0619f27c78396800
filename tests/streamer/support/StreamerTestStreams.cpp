/*
 * Builds the audio and the reply bytes that the streamer tests play. The MP3 and WMA tones come
 * from outside encoders and stay in function-local statics, so later calls skip the encoding.
 * Interleave and IcyHead have to be given the same interval, since the head announces the spacing
 * the body uses; StationRoute then joins a head and a body with a sending pace.
 */
#include "StreamerTestStreams.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>

namespace streamertest {

// The key leaves Folder out: a repeated request returns the stream but writes no tone.mp3 into the
// caller's folder. A failed run is not stored, so the next call tries again.
TMp3Stream MakeMp3(klstest::TempFolder &Folder, double Seconds, int Rate, int Channels)
{
    // Encoding a minute took seconds, and most suites ask for the same stream
    // again and again.
    static std::map<std::tuple<double, int, int>, TMp3Stream> made;
    const auto key = std::make_tuple(Seconds, Rate, Channels);
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    const QString wav = Folder.file("tone.wav"), mp3 = Folder.file("tone.mp3");
    TMp3Stream s;
    if (!mp3tools::soxTone(wav, Rate, Channels, Seconds, 997) || !mp3tools::lame({"-b", "128"}, wav, mp3)) {
        ADD_FAILURE() << "sox or lame failed";
        return s;
    }
    s.Bytes = klstest::readAll(mp3);
    s.Frames = mp3tools::frames(s.Bytes);
    made[key] = s;
    return s;
}

namespace {
bool RunFfmpeg(const QStringList &Args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + Args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

const TWmaStream &WmaStream()
{
    // The result stays even after a failure: later calls then get the same empty stream without
    // running ffmpeg or failing again.
    static const TWmaStream wma = [] {
        klstest::TempFolder tmp;
        TWmaStream w;
        const QString asf = tmp.file("tone.wma"), raw = tmp.file("tone.raw");
        const QString tone = QStringLiteral("sine=f=440:d=%1:r=44100[a];sine=f=660:d=%1:r=44100[b];[a][b]amerge")
                                 .arg(WmaSeconds);
        if (!RunFfmpeg({"-filter_complex", tone, "-c:a", "wmav2", "-b:a", "128k", "-metadata",
                        QStringLiteral("title=") + WmaTitle, "-f", "asf", asf}) ||
            !RunFfmpeg({"-i", asf, "-f", "s16le", "-c:a", "pcm_s16le", raw})) {
            ADD_FAILURE() << "ffmpeg failed";
            return w;
        }
        w.Bytes = klstest::readAll(asf);
        const QByteArray pcm = klstest::readAll(raw);
        w.Pcm.resize(size_t(pcm.size()) / 2);
        std::memcpy(w.Pcm.data(), pcm.constData(), w.Pcm.size() * 2);
        return w;
    }();
    return wma;
}

QByteArray TitleOfBlock(int Block)
{
    return "Song " + QByteArray::number(Block);
}

QByteArray Interleave(const QByteArray &Audio, int Interval)
{
    QByteArray out;
    int block = 0;
    for (qsizetype at = 0; at < Audio.size(); at += Interval) {
        out += Audio.mid(at, Interval);
        // A short last piece gets no metadata: 10 bytes at interval 4 give pieces of 4, 4 and 2
        // with blocks after the first two, while 8 bytes end with a block.
        if (at + Interval > Audio.size())
            break;
        ++block;
        if (block % 3 == 0) {
            out += char(0);
            continue;
        }
        QByteArray meta = "StreamTitle='" + TitleOfBlock(block) + "';StreamUrl='';";
        // Rounded up because the length byte counts units of 16 bytes: the text for "Song 1" has
        // 34 bytes, so 3 units and 14 NULs of padding.
        const int units = int(meta.size() + 15) / 16;
        meta.append(QByteArray(units * 16 - meta.size(), '\0'));
        out += char(units) + meta;
    }
    return out;
}

klstest::HttpRoute StationRoute(const QByteArray &Head, const QByteArray &Body)
{
    constexpr int BytesPerSecond = 128000 / 8;
    klstest::HttpRoute r{Head, Body};
    r.Burst = 12 * BytesPerSecond;
    // 4800 bytes every 100 ms make 48000 a second, against the 16000 that playing uses up.
    r.Piece = 3 * BytesPerSecond / 10;
    r.IntervalMs = 100;
    return r;
}

QByteArray IcyHead(int Interval, const QByteArray &Extra)
{
    QByteArray head = "ICY 200 OK\r\nicy-name:Loopback Radio\r\nicy-br:128\r\ncontent-type:audio/mpeg\r\n";
    if (Interval > 0)
        head += "icy-metaint:" + QByteArray::number(Interval) + "\r\n";
    // The last CRLF is the blank line that ends the head, so each line in Extra must bring its own
    // CRLF.
    return head + Extra + "\r\n";
}

// A failed ASSERT leaves only this function; the caller runs on unless it checks for fatal
// failures itself.
void StartIcecastStations(klstest::IcecastServer &Ice, klstest::TempFolder &Folder, const TMp3Stream &Stream)
{
    const QString file = Folder.file("station.mp3");
    ASSERT_TRUE(klstest::writeAll(file, Stream.Bytes));
    ASSERT_TRUE(Ice.Running()) << Ice.Log().toStdString();
    ASSERT_TRUE(Ice.StartFfmpegSource("/live", file, "Ice Radio")) << Ice.Log().toStdString();
    ASSERT_TRUE(Ice.StartPacedSource("/br", Stream.Bytes, 16000,
                                     "ice-name: Paced Radio\r\nice-bitrate: 128\r\n"
                                     "ice-audio-info: ice-bitrate=128;ice-samplerate=44100;ice-channels=2\r\n"))
        << Ice.Log().toStdString();
}

} // namespace streamertest
