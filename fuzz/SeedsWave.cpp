// Seeds of the harnesses of wave data: RIFF and .kls files, UAC frames, ID3
// tags and peak cache files, written by our own writers (short stretches of
// a tone with noise, so that every codec has something to code) and a few
// RIFF layouts assembled by hand.

#include "FuzzSeeds.h"

#include "platform/compression/Compression.h"
#include "wavedata/core/formats/WavSaveKls.h"
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"
#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmpPeaks.h"
#include "wavedata/core/uac/WavSaveKlsUAC.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace klsfuzz {

namespace {

// Builds wave seeds in two ways: savers are configured and passed to save, which feeds them frames
// from material, while chunk, fmt and riff assemble layouts byte by byte. The generators start
// from fixed values, so the input is the same in each run. klsSeeds and peakSeeds read files back
// after writing them, the first to cut out single frames, the second to put a control byte in
// front. A saver that cannot open its file, or a codec that is not found, costs only its own
// seeds.
std::vector<TStereoFrame> material(int Frames, int Rate)
{
    std::minstd_rand rng(5);
    std::vector<TStereoFrame> out(static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; ++i) {
        const float tone = float(0.6 * std::sin(2 * M_PI * 440.0 * i / Rate));
        // The noise lies between -0.1 and 0.1. With the tone's peak of 0.6 the left channel stays
        // within 0.7 and the right within 0.4. Adding the noise on one side and subtracting it on
        // the other keeps the channels different.
        const float noise = float(int(rng() % 2001) - 1000) / 10000.0f;
        out[size_t(i)] = MakeStereo(tone + noise, 0.5f * tone - noise);
    }
    return out;
}

// A file that cannot be opened gives an empty array, in which the frame search of klsSeeds finds
// nothing.
QByteArray fileBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes Frames through Saver (format set) into the seed folder.
void save(const SeedFolder &Out, const QString &Name, TWavSave &Saver, int Frames, int Rate)
{
    // The caller sets sample width, channels and codec beforehand; only the rate is set here,
    // before Open. Rate also shapes the tone, so it must match the rate of any codec format
    // already given to Saver.
    const std::vector<TStereoFrame> frames = material(Frames, Rate);
    Saver.SetFrequency(Rate);
    if (!Saver.Open(Out.path(Name)))
        return;
    Saver.WriteSamples(frames.data(), int(frames.size()));
    Saver.Close();
}

// Low byte first, as RIFF wants it: 505 is 0x01F9 and becomes F9 01.
QByteArray le16(uint16_t v)
{
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

QByteArray le32(uint32_t v)
{
    return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16));
}

// The size field holds the payload length without the pad byte: 51 bytes of data are stored as 52
// but declared as 51. Id must have at least four characters, since four are read from it. Pad =
// false leaves an odd chunk unaligned on purpose.
QByteArray chunk(const char *Id, const QByteArray &Payload, bool Pad = true)
{
    QByteArray c = QByteArray(Id, 4) + le32(uint32_t(Payload.size())) + Payload;
    if (Pad && Payload.size() % 2)
        c += '\0';
    return c;
}

// The four bytes added to the size are the "WAVE" mark; the "RIFF" mark and the size field itself
// do not count.
QByteArray riff(const QByteArray &Chunks)
{
    return "RIFF" + le32(uint32_t(Chunks.size() + 4)) + "WAVE" + Chunks;
}

QByteArray fmt(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits, const QByteArray &Extra = {})
{
    // Bits are rounded up to whole bytes. Three channels of 32 bits give 12 bytes a frame and, at
    // 48000 Hz, 576000 bytes a second.
    const uint16_t align = uint16_t(Channels * ((Bits + 7) / 8));
    QByteArray f = le16(Tag) + le16(Channels) + le32(Rate) + le32(Rate * align) + le16(align) + le16(Bits);
    // Without Extra the chunk ends after 16 bytes; otherwise a 16-bit length precedes the extra
    // bytes.
    if (!Extra.isEmpty())
        f += le16(uint16_t(Extra.size())) + Extra;
    return f;
}

// The generator restarts on each call, so a shorter result equals the beginning of a longer one.
QByteArray samples(int Bytes)
{
    QByteArray b(Bytes, '\0');
    std::minstd_rand rng(9);
    for (char &c : b)
        c = char(rng());
    return b;
}

// The compression layer's own format of a tag for a rate and channel count.
bool acmFormat(uint16_t Tag, int Channels, int Rate, TWaveFormatRecord &Found)
{
    // The wanted tag, channel count and rate go in through the same record whose size is passed as
    // the buffer, so there is room for codec bytes behind the basic header.
    TWaveFormatRecord want;
    want.Ex.wFormatTag = Tag;
    want.Ex.nChannels = uint16_t(Channels);
    want.Ex.nSamplesPerSec = uint32_t(Rate);
    COMPRESSIONFORMATDETAILS d{};
    d.cbStruct = sizeof(d);
    d.pwfx = &want.Ex;
    d.cbwfx = sizeof(want.Bytes);
    bool found = false;
    CompressionFormatEnum(
        nullptr, &d,
        [&](HCOMPRESSIONDRIVERID, COMPRESSIONFORMATDETAILS *f, uint32_t) {
            // The first match is taken and returning false ends the enumeration. Found is left
            // untouched when nothing matches, so callers must check the result.
            Found.Assign(f->pwfx);
            found = true;
            return false;
        },
        COMPRESSION_FORMATENUMF_WFORMATTAG | COMPRESSION_FORMATENUMF_NCHANNELS | COMPRESSION_FORMATENUMF_NSAMPLESPERSEC);
    return found;
}

void riffSeeds(const SeedFolder &Out)
{
    for (int bits : {8, 12, 16, 20, 24, 32}) {
        for (bool stereo : {false, true}) {
            TWavSaveRiffPcm s;
            s.SetBitsPerSample(bits);
            s.SetStereo(stereo);
            // The extensible header is used for 20, 24 and 32 bits.
            s.SetExtensible(bits > 16);
            save(Out, QStringLiteral("pcm%1%2.wav").arg(bits).arg(stereo ? "s" : "m"), s, 300, 22050);
        }
    }
    for (bool stereo : {false, true}) {
        TWavSaveRiffFloat s;
        s.SetStereo(stereo);
        save(Out, QStringLiteral("float%1.wav").arg(stereo ? "s" : "m"), s, 300, 44100);
    }
    struct Coded {
        uint16_t tag;
        int channels, rate, frames;
        const char *name;
    } coded[] = {{WAVE_FORMAT_IMA_ADPCM, 2, 11025, 1500, "ima"}, {WAVE_FORMAT_ADPCM, 1, 8000, 1500, "msadpcm"},
                 {WAVE_FORMAT_ALAW, 1, 8000, 600, "alaw"},       {WAVE_FORMAT_MULAW, 2, 8000, 600, "mulaw"},
                 {WAVE_FORMAT_GSM610, 1, 8000, 1600, "gsm"}};
    for (const Coded &c : coded) {
        TWaveFormatRecord format;
        // A codec the compression layer does not offer is passed over, so the set of seeds can
        // differ between builds.
        if (!acmFormat(c.tag, c.channels, c.rate, format))
            continue;
        TWavSaveRiffCodec s;
        s.SetCodecFormat(c.rate, &format.Ex);
        save(Out, QStringLiteral("%1.wav").arg(QLatin1String(c.name)), s, c.frames, c.rate);
    }
    // Layouts our writer does not make.
    Out.add(QStringLiteral("data-first.wav"),
            riff(chunk("data", samples(64)) + chunk("fmt ", fmt(1, 1, 8000, 16))));
    // The odd LIST payload gets a pad byte. The data hold 25 two-byte frames and one byte over,
    // while fact claims 20.
    Out.add(QStringLiteral("odd-chunks.wav"),
            riff(chunk("fmt ", fmt(1, 2, 8000, 8)) + chunk("LIST", "INFOx") + chunk("fact", le32(20))
                 + chunk("data", samples(51))));
    // The three-byte junk chunk has no pad, so the data chunk starts at offset 47 and a reader
    // that skips a pad byte lands one byte too far.
    Out.add(QStringLiteral("no-pad.wav"),
            riff(chunk("fmt ", fmt(1, 1, 8000, 8)) + chunk("junk", "abc", false) + chunk("data", samples(40))));
    const QByteArray guidPcm("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    // The extra part is 22 bytes: 24 valid bits in a 32-bit container, a channel mask of 7 for
    // three channels, and the GUID, whose length is given because it contains zero bytes.
    Out.add(QStringLiteral("ext-24in32.wav"),
            riff(chunk("fmt ", fmt(0xFFFE, 3, 48000, 32, le16(24) + le32(7) + guidPcm)) + chunk("data", samples(120))));
    // The whole file would be 444 bytes. Cutting it at 300 leaves 256 of the 400 data bytes that
    // the header still declares.
    Out.add(QStringLiteral("cut-short.wav"), riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("data", samples(400))).left(300));
    // The fact count of 1010 is two blocks of 505 samples.
    Out.add(QStringLiteral("ima-fact.wav"),
            riff(chunk("fmt ", fmt(WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4, le16(505))) + chunk("fact", le32(1010))
                 + chunk("data", samples(512))));
}

// Out receives whole files; Frames receives only the single frames cut from the UAC ones.
void klsSeeds(const SeedFolder &Out, const SeedFolder &Frames)
{
    for (int bits : {8, 16, 24}) {
        TWavSaveKlsPcm s;
        s.SetBitsPerSample(bits);
        s.SetStereo(bits != 8);
        save(Out, QStringLiteral("pcm%1.kls").arg(bits), s, 400, 22050);
    }
    {
        TWavSaveKlsPcm s;
        s.SetBitsPerSample(16);
        s.ID3v2()->SetEnabled(true);
        s.ID3v2()->SetTitle(QStringLiteral("Side A"));
        s.ID3v2()->SetArtist(QStringLiteral("Someone"));
        s.ID3v1()->SetEnabled(true);
        s.ID3v1()->SetTitle(QStringLiteral("Side A"));
        save(Out, QStringLiteral("tagged.kls"), s, 200, 8000);
    }
    for (bool stereo : {false, true}) {
        TWavSaveKlsAdPcm s;
        s.SetStereo(stereo);
        save(Out, QStringLiteral("adpcm%1.kls").arg(stereo ? "s" : "m"), s, 2500, 16000);
    }
    struct Uac {
        int rate, kbps;
        bool stereo, vbr;
    } uacs[] = {{8000, 16, false, false}, {11025, 32, true, true}, {22050, 48, true, false}};
    for (const Uac &u : uacs) {
        TWavSaveKlsUAC s;
        s.SetStereo(u.stereo);
        s.SetkBitrate(u.kbps);
        s.SetVBR(u.vbr);
        // Half the sampling rate is the highest frequency it can carry: 4000 for 8000 Hz, and 5512
        // for 11025 Hz after integer division.
        s.SetLowpassFilter(u.rate / 2);
        const QString name = QStringLiteral("uac%1.kls").arg(u.rate);
        save(Out, name, s, 100, u.rate);
        // Each frame of the payload is a seed of the frame decoder.
        const QByteArray file = fileBytes(Out.path(name));
        // A frame is the mark "UAC1", a 16-bit length with the low byte first, then that many
        // bytes. Length bytes 2C 01 mean 300, so 306 bytes are cut out. The bound makes sure both
        // length bytes exist before they are read.
        for (qsizetype at = file.indexOf("UAC1"); at >= 0 && at + 6 <= file.size();) {
            const int length = uint8_t(file[at + 4]) | uint8_t(file[at + 5]) << 8;
            Frames.add(QStringLiteral("%1-%2").arg(name).arg(at), file.mid(at, 6 + length));
            // The search resumes behind the frame, so a mark that happens to occur inside its
            // payload is not taken for a new one.
            at = file.indexOf("UAC1", at + 6 + length);
        }
    }
}

void id3Seeds(const SeedFolder &Out)
{
    const QByteArray audio = samples(300);
    {
        TMP3ID3v2 tag;
        tag.SetTitle(QStringLiteral("Title"));
        tag.SetArtist(QStringLiteral("Artist"));
        tag.SetAlbum(QStringLiteral("Album"));
        tag.SetYear(QStringLiteral("1979"));
        tag.SetComment(QStringLiteral("Comment"));
        tag.SetGenre(QStringLiteral("Rock"));
        tag.SetTrack(QStringLiteral("3/12"));
        tag.SetURL(QStringLiteral("http://example.org/"));
        tag.SetPadding(64);
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        tag.SaveToStream(&b);
        Out.add(QStringLiteral("v2.tag"), b.data() + audio);
        TMP3ID3v1 v1;
        v1.SetTitle(QStringLiteral("Title"));
        v1.SetArtist(QStringLiteral("Artist"));
        v1.SetTrack(3);
        v1.SetGenre(17);
        QBuffer both;
        // setData has to come before open, because QBuffer ignores it while open. ReadWrite keeps
        // these bytes and starts at position 0, so placing the tag is left to SaveToStream.
        both.setData(b.data() + audio);
        both.open(QIODevice::ReadWrite);
        v1.SaveToStream(&both);
        Out.add(QStringLiteral("v2v1.tag"), both.data());
        QBuffer only;
        only.setData(audio);
        only.open(QIODevice::ReadWrite);
        v1.SaveToStream(&only);
        Out.add(QStringLiteral("v1.tag"), only.data());
    }
    // A tag of another version with extended header flags and odd frames.
    Out.add(QStringLiteral("v24.tag"), QByteArray("ID3\x04\x00\x40\x00\x00\x00\x30", 10)
                                           + QByteArray("\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00", 10)
                                           + "TIT2" + QByteArray("\x00\x00\x00\x05\x00\x00\x03" "abcd", 11)
                                           + "TXXX" + QByteArray("\x00\x00\x00\x03\x00\x00\x01\xff\xfe", 9)
                                           + QByteArray(20, '\0') + audio.left(20));
}

// Input of the peaks harness: a byte of what it repairs (bit 0 the header
// checksum, bit 1 the data checksum, bit 2 the source name and stamp), then
// a cache file as written.
void peakSeeds(const SeedFolder &Out)
{
    // The trailing slash matters, as the source name is appended directly.
    const QString folder = Out.path(QStringLiteral("work/"));
    QDir().mkpath(folder);
    const QString source = folder + QStringLiteral("source.wav");
    QFile src(source);
    if (src.open(QIODevice::WriteOnly))
        src.write(samples(1000));
    // Closing flushes the bytes to disk before SavePeakCacheFile is given the name.
    src.close();
    for (bool stereo : {false, true}) {
        TWavTmpPeakList list;
        const std::vector<TStereoFrame> frames = material(65536, 44100);
        // Both records are computed from the same frames, so the two blocks have equal peaks.
        for (int r = 0; r < 2; ++r) {
            auto record = std::make_unique<TWavTmpBlockPeaks>();
            ComputeBlockPeaks(frames.data(), *record, stereo);
            record->State = 2;
            list.push_back(std::move(record));
        }
        if (SavePeakCacheFile(folder, QStringLiteral("Klarisonic"), source, 1, list, stereo)) {
            const QByteArray file = fileBytes(PeakCacheFileName(folder, 0));
            // 0x07 sets all three repair bits. The other seed has 0x04, which repairs only source
            // name and stamp and leaves both checksums to be judged as they stand.
            Out.add(QStringLiteral("repaired%1.pk").arg(stereo), QByteArray(1, '\x07') + file);
            Out.add(QStringLiteral("asis%1.pk").arg(stereo), QByteArray(1, '\x04') + file);
        }
        // Each pass reads back the cache file of index 0, so the mono one has to go before the
        // stereo one is saved.
        QFile::remove(PeakCacheFileName(folder, 0));
    }
    // The work folder lies inside the seed folder; left there, its source file would remain among
    // the seeds.
    QDir(folder).removeRecursively();
}

} // namespace

void writeWaveSeeds(const QString &Root)
{
    riffSeeds(SeedFolder(Root, "riff"));
    klsSeeds(SeedFolder(Root, "kls"), SeedFolder(Root, "uac_frame"));
    id3Seeds(SeedFolder(Root, "id3"));
    peakSeeds(SeedFolder(Root, "peaks"));
}

} // namespace klsfuzz
