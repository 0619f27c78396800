// Seeds of the AVI, MP3 and CD reply harnesses: AVI files assembled by hand (PCM
// streams with and without an index, a header counting more than the
// chunks hold) and, where the tools are installed, soundtracks ffmpeg
// writes and MP3 files lame encodes (constant and variable bit rate, both
// MPEG versions, tagged) from a short tone with noise; the answers of a drive
// holding a three-track disc.

#include "FuzzSeeds.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstdint>
#include <random>

namespace klsfuzz {

namespace {

QByteArray le16(uint16_t v)
{
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

QByteArray le32(uint32_t v)
{
    return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16));
}

QByteArray chunk(const QByteArray &Id, const QByteArray &Payload)
{
    QByteArray c = Id + le32(uint32_t(Payload.size())) + Payload;
    if (Payload.size() % 2)
        c += '\0';
    return c;
}

QByteArray list(const QByteArray &Type, const QByteArray &Children, const QByteArray &Id = "LIST")
{
    return Id + le32(uint32_t(Children.size() + 4)) + Type + Children;
}

QByteArray mainHeader(uint32_t Streams)
{
    QByteArray h = le32(40000) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(Streams);
    return chunk("avih", h + QByteArray(28, 0));
}

QByteArray streamHeader(uint32_t Rate, uint32_t Length, uint32_t SampleSize)
{
    const QByteArray h = QByteArray("auds") + QByteArray(4, 0) + le32(0) + le32(0) + le32(0) + le32(1) + le32(Rate)
                         + le32(0) + le32(Length) + le32(4096) + le32(0xFFFFFFFF) + le32(SampleSize)
                         + QByteArray(8, 0);
    return chunk("strh", h);
}

QByteArray pcmFormat(uint16_t Channels, uint32_t Rate, uint16_t Bits)
{
    const uint16_t align = uint16_t(Channels * ((Bits + 7) / 8));
    return le16(1) + le16(Channels) + le32(Rate) + le32(Rate * align) + le16(align) + le16(Bits);
}

// 16-bit samples of a tone with noise, Frames frames of Channels.
QByteArray pcm16(int Frames, int Channels)
{
    std::minstd_rand rng(3);
    QByteArray out;
    for (int i = 0; i < Frames; ++i)
        for (int c = 0; c < Channels; ++c)
            out += le16(uint16_t(int16_t(9000 * std::sin(0.07 * i * (c + 1)) + int(rng() % 601) - 300)));
    return out;
}

// An AVI of one PCM stream whose data lie in Chunks "01wb" chunks, with an
// "idx1" index when Indexed; the header counts HeaderFrames.
QByteArray pcmAvi(uint16_t Channels, uint32_t Rate, int Frames, int Chunks, bool Indexed, uint32_t HeaderFrames)
{
    const int align = 2 * Channels;
    const QByteArray data = pcm16(Frames, Channels);
    QByteArray movi, index;
    const int per = (Frames + Chunks - 1) / Chunks;
    for (int at = 0; at < Frames; at += per) {
        const QByteArray piece = data.mid(at * align, per * align);
        index += QByteArray("01wb") + le32(0x10) + le32(uint32_t(4 + movi.size())) + le32(uint32_t(piece.size()));
        movi += chunk("01wb", piece);
    }
    const QByteArray hdrl =
        list("hdrl", mainHeader(1) + list("strl", streamHeader(Rate, HeaderFrames, uint32_t(align))
                                                      + chunk("strf", pcmFormat(Channels, Rate, 16))));
    QByteArray body = hdrl + list("movi", movi);
    if (Indexed)
        body += chunk("idx1", index);
    return list("AVI ", body, "RIFF");
}

bool have(const char *Tool)
{
    return !QStandardPaths::findExecutable(QLatin1String(Tool)).isEmpty();
}

bool run(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A short stereo tone with noise as a 16-bit WAV for the encoders.
QString sourceWav(const SeedFolder &Out, int Rate)
{
    const QString path = Out.path(QStringLiteral("source%1.tmp.wav").arg(Rate));
    const QByteArray data = pcm16(Rate / 4, 2);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("RIFF" + le32(uint32_t(36 + data.size())) + "WAVE" + chunk("fmt ", pcmFormat(2, uint32_t(Rate), 16))
                + chunk("data", data));
    return path;
}

void aviSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("pcm-indexed.avi"), pcmAvi(2, 8000, 800, 4, true, 800));
    Out.add(QStringLiteral("pcm-no-index.avi"), pcmAvi(1, 11025, 500, 3, false, 500));
    Out.add(QStringLiteral("pcm-overcounted.avi"), pcmAvi(2, 8000, 300, 2, true, 100000));
    if (!have("ffmpeg"))
        return;
    const QString source = sourceWav(Out, 11025);
    for (const char *codec : {"adpcm_ima_wav", "adpcm_ms", "pcm_u8", "pcm_mulaw"}) {
        const QString name = Out.path(QStringLiteral("%1.avi").arg(QLatin1String(codec)));
        run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", source, "-c:a", codec, name});
    }
    QFile::remove(source);
}

void mp3Seeds(const SeedFolder &Out)
{
    if (!have("lame"))
        return;
    for (int rate : {44100, 22050, 8000}) {
        const QString source = sourceWav(Out, rate);
        const QString stem = Out.path(QStringLiteral("tone%1").arg(rate));
        run(QStringLiteral("lame"), {"--quiet", "-b", "32", source, stem + "-cbr.mp3"});
        run(QStringLiteral("lame"), {"--quiet", "-V", "5", source, stem + "-vbr.mp3"});
        run(QStringLiteral("lame"), {"--quiet", "-m", "m", "--tt", "Title", "--ta", "Artist", "--add-id3v2", source,
                                     stem + "-mono-tagged.mp3"});
        QFile::remove(source);
    }
}

// A drive's answer for the CD reply harness: kind, claimed count, bytes.
QByteArray reply(uint8_t Kind, const QByteArray &Bytes)
{
    return QByteArray(1, char(Kind)) + char(Bytes.size() >> 8) + char(Bytes.size() & 0xFF) + Bytes;
}

QByteArray be16(uint16_t v)
{
    return QByteArray(1, char(v >> 8)) + char(v & 0xFF);
}

QByteArray be32(uint32_t v)
{
    return be16(uint16_t(v >> 16)) + be16(uint16_t(v & 0xFFFF));
}

// The answers of a drive holding a disc of three audio tracks, in the order
// the reader asks (inquiry, table of contents, capabilities, sectors), then
// the same with an error first and a reply cut short.
void cdReplySeeds(const SeedFolder &Out)
{
    const QByteArray inquiry = QByteArray("\x05\x80\x05\x32\x1F\0\0\0", 8) + "VENDOR  " + "PRODUCT NAME    " + "1.00";
    QByteArray toc = be16(2 + 8 * 4) + char(1) + char(3);
    for (int t = 0; t < 4; ++t)
        toc += QByteArray(1, 0) + char(0x10) + char(t < 3 ? t + 1 : 0xAA) + char(0) + be32(uint32_t(t * 15000));
    QByteArray capabilities(8, '\0');
    capabilities += QByteArray(1, 0x2A) + char(20) + QByteArray(10, '\0') + be16(2048) + QByteArray(8, '\0');
    const QByteArray sector = QByteArray(2352, '\x11');
    const QByteArray good = reply(0, inquiry) + reply(0, toc) + reply(0, capabilities) + reply(0, sector)
                            + reply(0, sector + sector + sector);
    Out.add(QStringLiteral("good"), good);
    Out.add(QStringLiteral("unit-attention"), reply(1, QByteArray()) + QByteArray("\x06\x28\x00\x12", 4) + good);
    Out.add(QStringLiteral("short-toc"), reply(0, inquiry) + reply(0, toc.left(12)) + reply(3, {}) + reply(0, sector.left(100)));
}

// What a CD writer answers the burner's drive code, in the order the MMC
// harness asks: inquiry, then the device's profile and contents, the
// contents again (twice), five mode pages, the speeds, the write-speed
// probe (a speed set and read back for each of 15 speeds, then the old
// speeds set again), the free track, the profile once more, tray and lock.
void mmcReplySeeds(const SeedFolder &Out)
{
    const QByteArray inquiry = QByteArray("\x05\x80\x05\x32\x1F\0\0\0", 8) + "KLSVEND " + "SIM-RW 52X      " + "1.00";
    const QByteArray profile = be32(12) + be16(0) + be16(0x000A) + QByteArray(4, '\0');
    QByteArray toc = be16(2 + 8 * 4) + char(1) + char(3);
    for (int t = 0; t < 4; ++t)
        toc += QByteArray(1, 0) + char(0x10) + char(t < 3 ? t + 1 : 0xAA) + char(0) + be32(uint32_t(t * 15000));
    // MODE SENSE (10): header without block descriptors, then the page.
    const auto page = [](uint8_t Code, const QByteArray &Body) {
        return be16(uint16_t(6 + 2 + Body.size())) + QByteArray(4, '\0') + be16(0) + char(Code) + char(Body.size()) + Body;
    };
    const auto capabilities = [&](int WriteX) {
        QByteArray body(28, '\0');
        body.replace(6, 2, be16(uint16_t(WriteX * 176)));  // maximum read (bytes 8..9 of the page)
        body.replace(12, 2, be16(uint16_t(WriteX * 176))); // current read
        body.replace(16, 2, be16(uint16_t(52 * 176)));     // maximum write
        body.replace(18, 2, be16(uint16_t(WriteX * 176))); // current write
        return page(0x2A, body);
    };
    const QByteArray writeParameters = page(0x05, QByteArray(50, '\0'));
    QByteArray track(38, '\0');
    track.replace(0, 2, be16(36));
    track.replace(24, 4, be32(330000));
    QByteArray good = reply(0, inquiry) + reply(0, profile) + reply(0, toc) + reply(0, toc) + reply(0, toc);
    for (const QByteArray &p : {capabilities(8), capabilities(8), writeParameters, capabilities(8), capabilities(8)})
        good += reply(0, p);
    good += reply(0, capabilities(8));
    good += reply(0, capabilities(8));
    for (int x : {1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 52, 56})
        good += reply(0, {}) + reply(0, capabilities(x <= 16 ? x : 16));
    good += reply(0, {}) + reply(0, track) + reply(0, profile);
    for (int i = 0; i < 4; ++i)
        good += reply(0, {});
    Out.add(QStringLiteral("good"), good);
    Out.add(QStringLiteral("no-disc"), reply(0, inquiry) + reply(1, {}) + QByteArray("\x02\x3A\x00\x12", 4) +
                                           reply(1, {}) + QByteArray("\x02\x3A\x00\x12", 4) + reply(3, {}) +
                                           reply(0, toc.left(10)) + reply(2, {}) + reply(4, {}));
    QByteArray odd = be16(0xFFFF) + char(9) + char(1) + QByteArray(20, '\x7F');
    Out.add(QStringLiteral("odd"), reply(0, QByteArray(100, '\x0A')) + reply(0, be32(8) + be16(0) + be16(0x0009)) +
                                       reply(0, odd) + reply(0, odd) + reply(0, odd) + reply(0, be16(0) + QByteArray(5, '\0') +
                                       char(0xFF)) + reply(0, page(0x2A, QByteArray(300, '\xFF'))));
}

// Windows Media streams as ffmpeg writes them (where it is installed): the
// codecs stations used, short and at low rates.
void asfSeeds(const SeedFolder &Out)
{
    // The start of every ASF file: the header object's GUID.
    Out.add(QStringLiteral("guid-only.asf"), QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16));
    if (!have("ffmpeg"))
        return;
    const QString source = sourceWav(Out, 8000);
    for (const char *codec : {"wmav2", "wmav1"}) {
        const QString name = Out.path(QStringLiteral("%1.asf").arg(QLatin1String(codec)));
        run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", source, "-c:a", codec, "-b:a", "16k", "-metadata",
                                       "title=Station", "-f", "asf", name});
    }
    QFile::remove(source);
}

} // namespace

void writeMediaSeeds(const QString &Root)
{
    aviSeeds(SeedFolder(Root, "avi"));
    mp3Seeds(SeedFolder(Root, "mp3"));
    // The same frames as a radio station sends them.
    mp3Seeds(SeedFolder(Root, "mp3_stream"));
    cdReplySeeds(SeedFolder(Root, "cd_reply"));
    mmcReplySeeds(SeedFolder(Root, "mmc_reply"));
    asfSeeds(SeedFolder(Root, "asf_stream"));
}

} // namespace klsfuzz
