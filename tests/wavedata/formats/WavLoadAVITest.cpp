// AVI soundtracks: files made by ffmpeg with and without video, read as
// ffmpeg itself decodes their audio; hand-built files for the layouts ffmpeg
// does not write; damaged files.

#include "FileTypesFixtures.h"
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadAVI.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using filetypestest::TestDoc;
using klstest::TempFolder;

namespace {

// Two tones, 440 Hz left and 660 Hz right (one channel: the left), as ffmpeg
// generates them.
QString Tones(int Channels)
{
    return Channels == 2 ? "aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t)" : "aevalsrc=0.5*sin(2*PI*440*t)";
}

// An AVI by ffmpeg: Seconds of the tones at Rate through Codec, with a small
// video stream before the audio when Video is set.
bool FfmpegAvi(const QString &File, const QString &Codec, int Rate, int Channels, double Seconds, bool Video,
               const QStringList &More = {})
{
    QStringList args = {"-v", "error", "-y"};
    if (Video)
        args << "-f" << "lavfi" << "-i" << QString("testsrc=size=64x48:rate=25:d=%1").arg(Seconds);
    args << "-f" << "lavfi" << "-i" << QString("%1:s=%2:d=%3").arg(Tones(Channels)).arg(Rate).arg(Seconds);
    if (Video)
        args << "-c:v" << "mpeg4";
    args << "-c:a" << Codec << More << File;
    return filetypestest::run("ffmpeg", args);
}

// The first audio stream of File as ffmpeg decodes it: interleaved floats.
std::vector<float> FfmpegDecode(const QString &File)
{
    QByteArray raw;
    if (!filetypestest::run("ffmpeg", {"-v", "error", "-i", File, "-map", "0:a:0", "-f", "f32le", "-"}, &raw))
        return {};
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.constData(), out.size() * 4);
    return out;
}

// The first audio stream of File copied unchanged into a RIFF file by
// ffmpeg, as sox decodes that: interleaved floats of the 16-bit samples.
std::vector<float> SoxDecodeSoundtrack(const QString &File, int Channels)
{
    const QString wav = File + ".wav";
    if (!filetypestest::run("ffmpeg", {"-v", "error", "-y", "-i", File, "-map", "0:a:0", "-c:a", "copy", wav}))
        return {};
    const std::vector<int16_t> samples = fmttest::soxDecode16(wav, Channels);
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = float(samples[i]) / 32768.0f;
    return out;
}

// Frames that differ from the reference by more than Tolerance (interleaved,
// Channels per frame; a mono reference is the left and the right alike).
int Mismatches(const std::vector<TStereoFrame> &Frames, const std::vector<float> &Reference, int Channels,
               size_t From = 0, float Tolerance = 0.0f)
{
    int wrong = 0;
    for (size_t i = 0; i < Frames.size(); ++i) {
        const size_t at = (From + i) * Channels;
        if (at + Channels > Reference.size())
            return wrong + int(Frames.size() - i);
        const float r = Reference[at + (Channels > 1 ? 1 : 0)];
        wrong += std::abs(Frames[i].Left - Reference[at]) > Tolerance || std::abs(Frames[i].Right - r) > Tolerance;
    }
    return wrong;
}

// ---- hand-built files

QByteArray Le16(uint16_t v)
{
    return fmttest::le16(v);
}
QByteArray Le32(uint32_t v)
{
    return fmttest::le32(v);
}

QByteArray AviChunk(const QByteArray &Id, const QByteArray &Payload)
{
    QByteArray out = Id + Le32(uint32_t(Payload.size())) + Payload;
    if (Payload.size() & 1)
        out += '\0';
    return out;
}

QByteArray List(const QByteArray &Type, const QByteArray &Children, const QByteArray &Id = "LIST")
{
    return Id + Le32(uint32_t(Children.size() + 4)) + Type + Children;
}

QByteArray MainHeader(uint32_t Streams)
{
    QByteArray h = Le32(40000) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(Streams) + Le32(0) + Le32(0) +
                   Le32(0);
    return AviChunk("avih", h + QByteArray(16, 0));
}

QByteArray StreamHeader(const QByteArray &Type, uint32_t Scale, uint32_t Rate, uint32_t Length, uint32_t SampleSize)
{
    QByteArray h = Type + QByteArray(4, 0) + Le32(0) + Le32(0) + Le32(0) + Le32(Scale) + Le32(Rate) + Le32(0) +
                   Le32(Length) + Le32(4096) + Le32(0xFFFFFFFF) + Le32(SampleSize) + QByteArray(8, 0);
    return AviChunk("strh", h);
}

QByteArray PcmFormat(uint16_t Channels, uint32_t Rate, uint16_t Bits)
{
    const uint16_t align = uint16_t(Channels * ((Bits + 7) / 8));
    return Le16(1) + Le16(Channels) + Le32(Rate) + Le32(Rate * align) + Le16(align) + Le16(Bits);
}

// A 16-bit stereo PCM stream of Frames frames at 8000 Hz: frame i is
// (i, -i) as 16-bit values.
QByteArray PcmFrames(int First, int Count)
{
    QByteArray out;
    for (int i = First; i < First + Count; ++i)
        out += Le16(uint16_t(int16_t(i))) + Le16(uint16_t(int16_t(-i)));
    return out;
}

QByteArray AudioHeaderList(uint32_t Frames, const QByteArray &Format, const QByteArray &Video = {})
{
    QByteArray streams = Video;
    streams += List("strl", StreamHeader("auds", 1, 8000, Frames, 4) + AviChunk("strf", Format));
    return List("hdrl", MainHeader(Video.isEmpty() ? 1 : 2) + streams);
}

QByteArray Avi(const QByteArray &Body, const QByteArray &Extensions = {})
{
    return List("AVI ", Body, "RIFF") + Extensions;
}

int64_t FramesOf(const QString &File)
{
    TWavLoadAVI loader;
    return loader.Open(File) ? loader.NumSamples() : -1;
}

} // namespace

// Soundtracks of every kind ffmpeg writes into AVI, with and without video:
// the loader delivers exactly the samples ffmpeg decodes from them.
TEST(WavLoadAVI, ReadsSoundtracksAsFfmpegDecodesThem)
{
    struct Case {
        const char *Name;
        const char *Codec;
        int Rate;
        int Channels;
        bool Video;
        int Bits;   // as the loader reports it
        int Format; // the stream's format tag
        // ADPCM decoders round their steps in two ways, ffmpeg's one, sox's
        // and ours the other (they differ by up to 36 16-bit steps): these
        // soundtracks are copied unchanged into a RIFF file by ffmpeg and
        // decoded by sox.
        bool Adpcm = false;
    };
    const Case cases[] = {
        {"PCM 16-bit stereo", "pcm_s16le", 44100, 2, false, 16, WAVE_FORMAT_PCM},
        {"PCM 16-bit stereo with video", "pcm_s16le", 32000, 2, true, 16, WAVE_FORMAT_PCM},
        {"PCM 8-bit mono with video", "pcm_u8", 22050, 1, true, 8, WAVE_FORMAT_PCM},
        {"PCM 24-bit stereo (extensible)", "pcm_s24le", 48000, 2, false, 24, WAVE_FORMAT_EXTENSIBLE},
        {"IMA ADPCM stereo with video", "adpcm_ima_wav", 22050, 2, true, 16, WAVE_FORMAT_IMA_ADPCM, true},
        {"MS ADPCM mono", "adpcm_ms", 11025, 1, false, 16, WAVE_FORMAT_ADPCM, true},
        {"A-law mono with video", "pcm_alaw", 8000, 1, true, 16, WAVE_FORMAT_ALAW},
        {"mu-law stereo", "pcm_mulaw", 8000, 2, false, 16, WAVE_FORMAT_MULAW},
    };
    TempFolder temp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = temp.file(QString("%1.avi").arg(c.Codec));
        ASSERT_TRUE(FfmpegAvi(file, c.Codec, c.Rate, c.Channels, 2.3, c.Video));
        const std::vector<float> reference = c.Adpcm ? SoxDecodeSoundtrack(file, c.Channels) : FfmpegDecode(file);
        ASSERT_FALSE(reference.empty());

        TWavLoadAVI loader;
        ASSERT_TRUE(loader.Open(file));
        EXPECT_EQ(loader.Frequency(), c.Rate);
        EXPECT_EQ(loader.Stereo(), c.Channels == 2);
        EXPECT_EQ(loader.BitsPerSample(), c.Bits);
        EXPECT_EQ(FileFormatNumber(loader.FormatType()), c.Format);
        EXPECT_EQ(loader.NumSamples(), int64_t(reference.size() / c.Channels));
        EXPECT_EQ(loader.FileSize(), QFileInfo(file).size());
        // Compressed soundtracks say which driver decodes them.
        COMPRESSIONDRIVERDETAILS driver{};
        const bool compressed = c.Format != WAVE_FORMAT_PCM && c.Format != WAVE_FORMAT_EXTENSIBLE;
        EXPECT_EQ(loader.GetDriverDetails(driver), compressed);
        if (compressed) {
            EXPECT_GT(std::strlen(driver.szShortName), 0u);
        }
        const std::vector<TStereoFrame> frames = fmttest::readFrames(loader, 1001);
        EXPECT_EQ(frames.size(), reference.size() / c.Channels);
        EXPECT_EQ(Mismatches(frames, reference, c.Channels), 0);

        // Jumps forward and back land on the same samples.
        const int64_t n = loader.NumSamples();
        for (int64_t at : {n / 2 + 3, int64_t(777), int64_t(0), n - 5}) {
            std::vector<TStereoFrame> some(5);
            loader.SetPosition(at);
            ASSERT_EQ(loader.ReadSamples(some.data(), 5), 5);
            EXPECT_EQ(Mismatches(some, reference, c.Channels, size_t(at)), 0) << "at " << at;
        }
    }
}

// An MP3 soundtrack decodes through the compression layer's MPEG layer 3
// driver, as ffmpeg decodes it.
TEST(WavLoadAVI, ReadsMp3SoundtrackAsFfmpegDecodesIt)
{
    struct Case {
        int Rate;
        int Channels;
        const char *Bitrate;
        bool Video;
    };
    // MPEG-1 frames of 1,152 samples, and MPEG-2 ones of 576.
    const Case cases[] = {{44100, 2, "128k", true}, {22050, 1, "48k", false}};
    TempFolder temp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Rate);
        const QString file = temp.file(QString("mp3-%1.avi").arg(c.Rate));
        ASSERT_TRUE(FfmpegAvi(file, "libmp3lame", c.Rate, c.Channels, 3.0, c.Video, {"-b:a", c.Bitrate}));
        const std::vector<float> reference = FfmpegDecode(file);
        TWavLoadAVI loader;
        ASSERT_TRUE(loader.Open(file));
        EXPECT_EQ(FileFormatNumber(loader.FormatType()), WAVE_FORMAT_MPEGLAYER3);
        EXPECT_EQ(loader.Frequency(), c.Rate);
        EXPECT_EQ(loader.NumSamples(), int64_t(reference.size() / c.Channels));
        const std::vector<TStereoFrame> frames = fmttest::readFrames(loader, 1000);
        ASSERT_EQ(frames.size(), reference.size() / c.Channels);
        // Two decoders of the same frames agree to the last bit or two of 16.
        EXPECT_EQ(Mismatches(frames, reference, c.Channels, 0, 3.0f / 32768), 0);
        // A jump back into the middle lands on the same samples.
        std::vector<TStereoFrame> some(100);
        loader.SetPosition(40000);
        ASSERT_EQ(loader.ReadSamples(some.data(), 100), 100);
        EXPECT_EQ(Mismatches(some, reference, c.Channels, 40000, 3.0f / 32768), 0);
    }
}

// The loader answers only frames the stream holds: a read at the end returns
// what is left, then nothing, and does not move past the end.
TEST(WavLoadAVI, ReadsStopAtTheEndOfTheStream)
{
    TempFolder temp;
    for (const char *codec : {"pcm_s16le", "adpcm_ima_wav"}) {
        SCOPED_TRACE(codec);
        const QString file = temp.file(QString("%1.avi").arg(codec));
        ASSERT_TRUE(FfmpegAvi(file, codec, 22050, 2, 0.5, false));
        TWavLoadAVI loader;
        ASSERT_TRUE(loader.Open(file));
        const int64_t n = loader.NumSamples();
        std::vector<TStereoFrame> buf(100, MakeStereo(9.0f, 9.0f));
        loader.SetPosition(n - 30);
        EXPECT_EQ(loader.ReadSamples(buf.data(), 100), 30);
        EXPECT_EQ(buf[30].Left, 9.0f); // nothing written past what was answered
        EXPECT_EQ(loader.Position(), n);
        EXPECT_EQ(loader.ReadSamples(buf.data(), 100), 0);
        TStereoFrame f = MakeStereo(1.0f, 1.0f);
        loader.ReadSample(f);
        EXPECT_EQ(f.Left, 0.0f);
        EXPECT_EQ(loader.Position(), n);
    }
}

// Audio in "rec " lists and in an "AVIX" extension after the first RIFF
// list is read in file order; chunks of other streams are skipped.
TEST(WavLoadAVI, ReadsAudioFromRecListsAndExtensions)
{
    const QByteArray video = List("strl", StreamHeader("vids", 1, 25, 2, 0) + AviChunk("strf", QByteArray(40, 0)));
    const QByteArray movi = List("movi", AviChunk("00dc", QByteArray(333, 'v')) + AviChunk("01wb", PcmFrames(0, 100)) +
                                             List("rec ", AviChunk("00dc", QByteArray(7, 'v')) +
                                                              AviChunk("01wb", PcmFrames(100, 51))) +
                                             AviChunk("01wb", QByteArray()) + AviChunk("02wb", PcmFrames(0, 9)));
    const QByteArray extension =
        List("AVIX", List("movi", AviChunk("01wb", PcmFrames(151, 49)) + AviChunk("00dc", QByteArray(5, 'v'))), "RIFF");
    TempFolder temp;
    const QString file = temp.file("layout.avi");
    klstest::writeAll(file, Avi(AudioHeaderList(200, PcmFormat(2, 8000, 16), video) + movi, extension));

    TestDoc doc;
    ASSERT_EQ(OpenAudioFileByExtension(&doc.Owner, file, doc.Wav, doc.Loader), oaOpened);
    EXPECT_EQ(FileTypeNumber(doc.Wav.FileType), 5);
    EXPECT_EQ(FileFormatNumber(doc.Wav.FileFormat), 1);
    EXPECT_EQ(doc.Wav.Frequency, 8000);
    EXPECT_EQ(doc.Wav.NumSamples, 200);
    const std::vector<TStereoFrame> frames = fmttest::readFrames(*doc.Loader, 64);
    ASSERT_EQ(frames.size(), size_t(200));
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(frames[i].Left, SmallIntToFloat(int16_t(i))) << i;
        ASSERT_EQ(frames[i].Right, SmallIntToFloat(int16_t(-i))) << i;
    }
}

// Damaged files: what cannot be read is refused, what is whole is read, and
// nothing claims more frames than the file holds.
TEST(WavLoadAVI, DamagedFilesAreRefusedOrReadAsFarAsTheyAreWhole)
{
    TempFolder temp;
    const QString ima = temp.file("ima.avi");
    ASSERT_TRUE(FfmpegAvi(ima, "adpcm_ima_wav", 22050, 1, 1.0, false));
    const QByteArray imaBytes = klstest::readAll(ima);
    const int64_t imaFrames = FramesOf(ima);
    ASSERT_GT(imaFrames, 20000);

    const QByteArray format = PcmFormat(2, 8000, 16);
    const QByteArray movi = List("movi", AviChunk("00wb", PcmFrames(0, 300)));
    // The "strh" of the first stream, with one field changed.
    auto withStreamHeader = [&](const QByteArray &Strh) {
        return Avi(List("hdrl", MainHeader(1) + List("strl", Strh + AviChunk("strf", format))) + movi);
    };
    auto withFormat = [&](const QByteArray &Strf) {
        return Avi(List("hdrl", MainHeader(1) + List("strl", StreamHeader("auds", 1, 8000, 300, 4) + AviChunk("strf", Strf))) +
                   movi);
    };
    // The IMA file with its dwLength claiming four billion blocks.
    QByteArray imaHugeLength = imaBytes;
    const int strh = int(imaHugeLength.indexOf("strh"));
    imaHugeLength.replace(strh + 8 + 32, 4, Le32(0xFFFFFFF0));

    struct Case {
        const char *Name;
        QByteArray Bytes;
        int64_t Frames; // -1: refused
    };
    const Case cases[] = {
        {"whole", withStreamHeader(StreamHeader("auds", 1, 8000, 300, 4)), 300},
        {"no RIFF list", QByteArray("RIFX") + Le32(100) + "AVI " + QByteArray(100, 0), -1},
        {"WAVE, not AVI", fmttest::riff({{"fmt ", format}, {"data", PcmFrames(0, 10)}}), -1},
        {"empty", QByteArray(), -1},
        {"only a video stream", withStreamHeader(StreamHeader("vids", 1, 25, 300, 0)), -1},
        {"stream header cut short", withStreamHeader(AviChunk("strh", QByteArray("auds") + QByteArray(20, 0))), -1},
        {"format of ten bytes", withFormat(format.left(10)), -1},
        {"no channels", withFormat(PcmFormat(0, 8000, 16)), -1},
        {"no sample rate", withFormat(PcmFormat(2, 0, 16)), -1},
        {"block size that does not fit the samples", withFormat(format.left(12) + Le16(3) + Le16(16)), -1},
        {"format no codec reads", withFormat(Le16(0x1234) + format.mid(2)), -1},
        {"no main header", Avi(List("hdrl", List("strl", StreamHeader("auds", 1, 8000, 300, 4) + AviChunk("strf", format))) + movi), -1},
        {"header length shorter than the data", withStreamHeader(StreamHeader("auds", 1, 8000, 120, 4)), 120},
        {"header length longer than the data", withStreamHeader(StreamHeader("auds", 1, 8000, 9000, 4)), 300},
        {"audio chunk claiming four gigabytes",
         Avi(AudioHeaderList(300, format) +
             List("movi", AviChunk("00wb", PcmFrames(0, 100)) + QByteArray("00wb") + Le32(0xFFFFFFF0) + PcmFrames(100, 200))),
         100},
        {"movi list claiming four gigabytes",
         Avi(AudioHeaderList(300, format) + QByteArray("LIST") + Le32(0xFFFFFFF0) + "movi" + AviChunk("00wb", PcmFrames(0, 50))),
         50},
        {"RIFF size of four gigabytes", QByteArray("RIFF") + Le32(0xFFFFFFFF) + "AVI " + AudioHeaderList(300, format) + movi, 300},
        {"format chunk claiming four gigabytes",
         Avi(List("hdrl", MainHeader(1) + List("strl", StreamHeader("auds", 1, 8000, 300, 4) + QByteArray("strf") + Le32(0xFFFFFFF0) + format))),
         -1},
        {"cut inside the header list", imaBytes.left(200), -1},
        {"cut inside the audio", imaBytes.left(imaBytes.size() / 2), -2},
        {"compressed, header length of four billion blocks", imaHugeLength, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = temp.file("damaged.avi");
        ASSERT_TRUE(klstest::writeAll(file, c.Bytes));
        TestDoc doc;
        const int result = OpenAudioFileByExtension(&doc.Owner, file, doc.Wav, doc.Loader);
        if (c.Frames == -1) {
            EXPECT_EQ(result, oaCannotRead);
            EXPECT_EQ(doc.Loader, nullptr);
            continue;
        }
        ASSERT_EQ(result, oaOpened);
        const int64_t frames = doc.Loader->NumSamples();
        if (c.Frames == -2)
            EXPECT_TRUE(frames > 0 && frames < imaFrames) << frames;
        else if (c.Frames == -3)
            // No more blocks than the chunks hold.
            EXPECT_EQ(frames, imaFrames);
        else
            EXPECT_EQ(frames, c.Frames);
        // Every frame answered can be read, and the last read stops at the end.
        EXPECT_EQ(int64_t(fmttest::readFrames(*doc.Loader, 4096).size()), frames);
    }
}
