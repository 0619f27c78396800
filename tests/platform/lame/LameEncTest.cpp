/*
 * Encodes sox-made PCM through the loaded encoder library and checks the MP3 files with
 * independent tools: the lame program for frame counts, mpg123 for the decoded sound. The fixture
 * loads the library for each test, and its encode helper runs a whole stream in the required
 * order: init, chunks, deinit, close. The other tests cover variable bit rate, the older
 * configuration record, refused input and a library that cannot be loaded.
 */
#include "platform/core/DynLib.h"
#include "platform/lame/LameEnc.h"

#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using klstest::TempFolder;

namespace {

// The 16-bit samples of a RIFF file that sox wrote (a plain 44-byte header).
std::vector<int16_t> pcmOf(const QString &Wav)
{
    // Skips the header by its fixed length without parsing it. The samples are copied byte for
    // byte, which relies on the host being little-endian like the file; an odd last byte would be
    // dropped by the halving.
    const QByteArray b = klstest::readAll(Wav).mid(44);
    std::vector<int16_t> out(size_t(b.size()) / 2);
    std::memcpy(out.data(), b.constData(), out.size() * 2);
    return out;
}

class LameEncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Library
        // without checking it.
        Library = TLameEncLibrary::Load("LAME_ENC.DLL");
        ASSERT_TRUE(Library);
    }

    // Encodes Pcm a chunk at a time into File; false when a call fails.
    bool encode(const BE_CONFIG &Config, const std::vector<int16_t> &Pcm, const QString &File)
    {
        // chunk counts 16-bit values over all channels, not sample pairs, while room is the output
        // size in bytes.
        uint32_t chunk = 0, room = 0;
        HBE_STREAM s = 0;
        if (Library->beInitStream(&Config, &chunk, &room, &s) != BE_ERR_SUCCESSFUL || s == 0)
            return false;
        std::vector<uint8_t> out(room);
        QByteArray mp3;
        for (size_t at = 0; at < Pcm.size(); at += chunk) {
            // The last chunk may be short. For 1.5 s of 44.1 kHz stereo there are 132300 values:
            // 57 full chunks of 2304 and a last one of 972.
            const uint32_t n = uint32_t(std::min<size_t>(chunk, Pcm.size() - at));
            uint32_t bytes = 0;
            if (Library->beEncodeChunk(s, n, Pcm.data() + at, out.data(), &bytes) != BE_ERR_SUCCESSFUL)
                return false;
            mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
        }
        // Deinit hands out what the encoder still holds, so its bytes must be appended before the
        // stream is closed. Its result is kept in ok rather than returned at once, so that the
        // stream is closed even when deinit fails.
        uint32_t bytes = 0;
        const bool ok = Library->beDeinitStream(s, out.data(), &bytes) == BE_ERR_SUCCESSFUL;
        mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
        return Library->beCloseStream(s) == BE_ERR_SUCCESSFUL && ok && klstest::writeAll(File, mp3);
    }

    // Asks for MPEG-1 whatever the rate, which the 22.05 kHz case relies on, and for an output
    // rate equal to the input rate. Callers change single fields afterwards for variable rate or
    // for a faulty record.
    static BE_CONFIG lameConfig(int Rate, int Mode, int Bitrate)
    {
        BE_CONFIG c;
        c.ConfigType = BE_CONFIG_LAME;
        c.Lame.SampleRate = uint32_t(Rate);
        c.Lame.ReSampleRate = uint32_t(Rate);
        c.Lame.Mode = Mode;
        c.Lame.Bitrate = uint32_t(Bitrate);
        c.Lame.MpegVersion = 1;
        return c;
    }

    std::shared_ptr<TLameEncLibrary> Library;
    TempFolder Tmp;
};

// The stream carries the tone at its level and frequency, in as many frames
// as the lame program makes of the same samples; the rate picks the MPEG
// version even where MPEG-1 was asked for.
TEST_F(LameEncTest, EncodesWhatTheLameProgramEncodes)
{
    struct Case {
        const char *Name;
        int Rate, Channels, Mode, Bitrate;
        QStringList LameOptions;
        int Version;
    } cases[] = {
        {"44.1k stereo 128k", 44100, 2, BE_MP3_MODE_STEREO, 128, {"-m", "s", "-b", "128"}, 1},
        {"48k joint stereo 320k", 48000, 2, BE_MP3_MODE_JSTEREO, 320, {"-m", "j", "-b", "320"}, 1},
        {"22.05k mono 64k asked as MPEG-1", 22050, 1, BE_MP3_MODE_MONO, 64, {"-m", "m", "-b", "64"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString wav = Tmp.file("in.wav"), ours = Tmp.file("ours.mp3"), theirs = Tmp.file("theirs.mp3");
        ASSERT_TRUE(mp3tools::soxTone(wav, c.Rate, c.Channels, 1.5, 1000, -6));
        ASSERT_TRUE(encode(lameConfig(c.Rate, c.Mode, c.Bitrate), pcmOf(wav), ours));
        // The option -t stops lame from writing its info frame, which would otherwise add one to
        // the count compared below.
        ASSERT_TRUE(mp3tools::lame(QStringList{"-t"} + c.LameOptions, wav, theirs));

        const mp3tools::TFramesSummary f = mp3tools::framesOf(ours);
        EXPECT_EQ(f.Count, mp3tools::framesOf(theirs).Count);
        EXPECT_EQ(f.First.Version, c.Version);
        EXPECT_EQ(f.First.SampleRate, c.Rate);
        EXPECT_EQ(f.First.Bitrate, c.Bitrate);
        EXPECT_EQ(f.First.Channels, c.Channels);

        const std::vector<int16_t> pcm = mp3tools::mpg123Decode(ours);
        // Every frame must decode in full: the count is frames times samples per frame times
        // channels.
        ASSERT_EQ(pcm.size(), size_t(f.Count) * f.First.SamplesPerFrame * c.Channels);
        std::vector<float> left;
        // Takes the first channel only and leaves out a quarter of a second at each end, where
        // encoder delay and padding would disturb the measurement. At 44.1 kHz stereo that is
        // 11025 * 2 = 22050 values, a multiple of the channel count, so the index stays on the
        // left channel.
        for (size_t i = c.Rate / 4 * c.Channels; i + c.Channels <= pcm.size() - c.Rate / 4 * c.Channels; i += c.Channels)
            left.push_back(pcm[i] / 32768.0f);
        // The level may differ from the -6 dB sox was given by half a decibel; whatever is not the
        // tone must stay below -40 dB.
        EXPECT_NEAR(dsptest::Db(dsptest::ToneAmplitude(left.data(), left.size(), 1, 1000, c.Rate)), -6.0, 0.5);
        EXPECT_LT(dsptest::Db(dsptest::ToneResidual(left.data(), left.size(), 1000, c.Rate)), -40.0);
    }
}

TEST_F(LameEncTest, VariableRateAndTheClassicRecord)
{
    const QString wav = Tmp.file("in.wav"), vbr = Tmp.file("vbr.mp3"), classic = Tmp.file("classic.mp3");
    // Modulating the tone with noise makes the signal uneven, so that a variable-rate encoder has
    // cause to choose different bit rates.
    ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440",
                                      "synth", "2", "pinknoise", "amod", "0.5", "gain", "-10"}));
    BE_CONFIG c = lameConfig(44100, BE_MP3_MODE_JSTEREO, 32);
    c.Lame.EnableVBR = true;
    c.Lame.VBRQuality = 2;
    c.Lame.MaxBitrate = 256;
    ASSERT_TRUE(encode(c, pcmOf(wav), vbr));
    mp3tools::TFramesSummary f = mp3tools::framesOf(vbr);
    EXPECT_LT(f.MinBitrate, f.MaxBitrate);
    // Two seconds at 44100 Hz are 88200 samples per channel, about 76.6 frames of 1152, so 70
    // leaves some margin.
    EXPECT_GT(f.Count, 70);

    BE_CONFIG m;
    // ConfigType decides which part of the record is read; here it is Mp3, filled in instead of
    // Lame. A constant rate shows as equal minimum and maximum.
    m.ConfigType = BE_CONFIG_MP3;
    m.Mp3.SampleRate = 44100;
    m.Mp3.Mode = BE_MP3_MODE_STEREO;
    m.Mp3.Bitrate = 160;
    m.Mp3.CrcWord = 1;
    ASSERT_TRUE(encode(m, pcmOf(wav), classic));
    f = mp3tools::framesOf(classic);
    EXPECT_EQ(f.MinBitrate, f.MaxBitrate);
    EXPECT_EQ(f.First.Bitrate, 160);
    EXPECT_TRUE(f.First.Crc);
}

TEST_F(LameEncTest, RefusesWhatItCannotEncode)
{
    uint32_t chunk = 0, room = 0;
    // Starts at a nonzero value so that the check for 0 proves the failed init cleared the handle.
    HBE_STREAM s = 1;
    BE_CONFIG c = lameConfig(44100, BE_MP3_MODE_STEREO, 128);
    c.ConfigType = 7;
    EXPECT_EQ(Library->beInitStream(&c, &chunk, &room, &s), BE_ERR_INVALID_FORMAT);
    EXPECT_EQ(s, 0u);
    // Building the record afresh restores the valid ConfigType, so each refusal has a single
    // cause.
    c = lameConfig(0, BE_MP3_MODE_STEREO, 128);
    EXPECT_EQ(Library->beInitStream(&c, &chunk, &room, &s), BE_ERR_INVALID_FORMAT_PARAMETERS);
    c = lameConfig(44100, 2, 128);
    EXPECT_EQ(Library->beInitStream(&c, &chunk, &room, &s), BE_ERR_INVALID_FORMAT_PARAMETERS);

    c = lameConfig(44100, BE_MP3_MODE_STEREO, 128);
    ASSERT_EQ(Library->beInitStream(&c, &chunk, &room, &s), BE_ERR_SUCCESSFUL);
    // One MPEG-1 layer 3 frame of 1152 samples for each of two channels.
    EXPECT_EQ(chunk, 2304u);
    // LAME's usual worst-case bound, 1.25 times the samples plus 7200 bytes: 2304 * 1.25 = 2880.
    EXPECT_EQ(room, 2880u + 7200u);
    // One stereo pair more than a chunk holds. The vector really has that many values, so only the
    // count is at fault, and the stream can still be closed after the refusal.
    std::vector<int16_t> in(chunk + 2, 0);
    std::vector<uint8_t> out(room);
    uint32_t bytes = 0;
    EXPECT_EQ(Library->beEncodeChunk(s, chunk + 2, in.data(), out.data(), &bytes), BE_ERR_INVALID_FORMAT_PARAMETERS);
    EXPECT_EQ(Library->beCloseStream(s), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(Library->beCloseStream(0), BE_ERR_INVALID_HANDLE);
    EXPECT_FALSE(Library->beVersion().isEmpty());
}

TEST(LameEncLibrary, AMissingLibraryIsNoLibrary)
{
    // The mapped file does not exist, so Load must return an empty pointer. The mapping outlasts
    // the call and is therefore replaced before the test ends; the last Load shows that the
    // earlier failure does not stick.
    kls::SetLibraryNameMapping("LAME_ENC.DLL", "libklarisonic-nothing-here.so");
    EXPECT_FALSE(TLameEncLibrary::Load("LAME_ENC.DLL"));
    kls::SetLibraryNameMapping("LAME_ENC.DLL", "");
    EXPECT_TRUE(TLameEncLibrary::Load("LAME_ENC.DLL"));
}

} // namespace
