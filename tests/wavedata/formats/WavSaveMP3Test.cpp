// The MP3 saver over the encoder library, measured from outside: mpg123
// decodes its files, lame encodes the same samples for the frame count,
// eyeD3 reads the tags.
#include "FileTypesFixtures.h"

#include "platform/core/DynLib.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/KlsTestUtil.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavSaveMP3.h"
#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

using klstest::TempFolder;

namespace {

using mp3tools::framesOf;

// Frames through a saver set up by Setup; false when a step fails.
bool save(TWavSave &Saver, const QString &File, const std::vector<TStereoFrame> &Frames)
{
    return klstestutil::WriteThrough(Saver, File, Frames, 3000);
}

// The same frames as 16-bit PCM in a RIFF file, for lame.
bool pcmWav(const QString &File, const std::vector<TStereoFrame> &Frames, int Rate, bool Stereo)
{
    TWavSaveRiffPcm wav;
    wav.SetFrequency(Rate);
    wav.SetStereo(Stereo);
    wav.SetBitsPerSample(16);
    return save(wav, File, Frames);
}

// The left (or only) channel of what mpg123 decodes, from Skip samples on.
std::vector<float> decodedLeft(const QString &File, int Channels, size_t Skip)
{
    const std::vector<int16_t> s = mp3tools::mpg123Decode(File);
    std::vector<float> out;
    for (size_t i = Skip * Channels; i + Channels <= s.size(); i += Channels)
        out.push_back(SmallIntToFloat(s[i]));
    return out;
}

// A saver of the given format and mode, at the input's rate.
void setUp(TWavSaveMP3 &Saver, int Rate, bool Stereo, bool Joint, bool VBR, int Kbps)
{
    Saver.SetFrequency(Rate);
    Saver.SetStereo(Stereo);
    Saver.SetJointStereo(Joint);
    Saver.SetBitrate(Kbps);
    Saver.SetVBR(VBR);
    Saver.SetAutoFrequency(false);
}

class WavSaveMP3Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadMp3EncoderDll(1)); }
    TempFolder Tmp;
};

} // namespace

// A tone comes back at its frequency and level, in as many frames as the
// lame program makes of the same samples; a rate MPEG-1 cannot carry is
// written in the version that carries it.
TEST_F(WavSaveMP3Test, EncodesAToneAsTheLameProgramDoes)
{
    struct Case {
        const char *Name;
        int Rate;
        bool Stereo, Joint, VBR;
        int Kbps;
        QStringList LameOptions;
        int Version;
    } cases[] = {
        {"44.1k stereo 128k", 44100, true, false, false, 128, {"-m", "s", "-b", "128"}, 1},
        {"48k mono 64k", 48000, false, false, false, 64, {"-m", "m", "-b", "64"}, 1},
        {"22.05k joint stereo 64k", 22050, true, true, false, 64, {"-m", "j", "-b", "64"}, 2},
        {"44.1k VBR", 44100, true, true, true, 32, {"-m", "j", "-V", "4", "-b", "32", "-B", "320"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const int frames = 2 * c.Rate;
        const auto signal = filetypestest::tone(frames, c.Rate);
        TWavSaveMP3 saver;
        setUp(saver, c.Rate, c.Stereo, c.Joint, c.VBR, c.Kbps);
        const QString ours = Tmp.file("ours.mp3"), wav = Tmp.file("in.wav"), theirs = Tmp.file("theirs.mp3");
        ASSERT_TRUE(save(saver, ours, signal));
        EXPECT_EQ(saver.LastError(), TWavError::None);
        ASSERT_TRUE(pcmWav(wav, signal, c.Rate, c.Stereo));
        ASSERT_TRUE(mp3tools::lame(QStringList{"--resample", QString::number(c.Rate / 1000.0)} + c.LameOptions,
                                   wav, theirs));

        const mp3tools::TFramesSummary f = framesOf(ours);
        EXPECT_EQ(f.Count, framesOf(theirs).Count);
        EXPECT_EQ(f.Bytes, QFileInfo(ours).size()); // frames and nothing else
        EXPECT_EQ(f.First.Version, c.Version);
        EXPECT_EQ(f.First.SampleRate, c.Rate);
        EXPECT_EQ(f.First.Channels, c.Stereo ? 2 : 1);
        if (c.VBR)
            EXPECT_GT(f.MaxBitrate, f.MinBitrate);
        else
            EXPECT_EQ(f.First.Bitrate, c.Kbps);

        // The level lame's own file has (the pair of them lowers a tone a little).
        const std::vector<float> left = decodedLeft(ours, c.Stereo ? 2 : 1, size_t(c.Rate / 4));
        const std::vector<float> ref = decodedLeft(theirs, c.Stereo ? 2 : 1, size_t(c.Rate / 4));
        ASSERT_GT(left.size(), size_t(c.Rate));
        ASSERT_GT(ref.size(), size_t(c.Rate));
        const double level = dsptest::Db(dsptest::ToneAmplitude(left.data(), size_t(c.Rate), 1, 440, c.Rate));
        EXPECT_NEAR(level, dsptest::Db(dsptest::ToneAmplitude(ref.data(), size_t(c.Rate), 1, 440, c.Rate)), 0.1);
        EXPECT_NEAR(level, -6.02, 0.6);
        EXPECT_LT(dsptest::Db(dsptest::ToneResidual(left.data(), size_t(c.Rate), 440, c.Rate)), level - 30);
    }
}

// 1,000 frames, less than a chunk, are encoded as they are, not completed
// with silence: the file is the lame program's of the same samples to the
// byte, its info frame included.
TEST_F(WavSaveMP3Test, AShortLastChunkIsEncodedAsTheLameProgramEncodesIt)
{
    const auto signal = filetypestest::tone(1000, 44100);
    TWavSaveMP3 saver;
    saver.SetFrequency(44100);
    saver.SetStereo(true);
    saver.SetBitrate(128);
    const QString ours = Tmp.file("ours.mp3");
    ASSERT_TRUE(save(saver, ours, signal));
    EXPECT_EQ(saver.NumSamples(), 0); // not counted by this saver
    ASSERT_TRUE(pcmWav(Tmp.file("in.wav"), signal, 44100, true));
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "-m", "s", "--noreplaygain"}, Tmp.file("in.wav"), Tmp.file("theirs.mp3")));
    EXPECT_EQ(framesOf(ours).Count, framesOf(Tmp.file("theirs.mp3")).Count);
    EXPECT_EQ(klstest::readAll(ours), klstest::readAll(Tmp.file("theirs.mp3")));
}

namespace {

// A sweep under noise, the same nowhere else: decoded a frame early or late
// it no longer matches its source.
std::vector<TStereoFrame> sweep(int Count, int Rate)
{
    std::vector<TStereoFrame> out(static_cast<size_t>(Count));
    uint32_t x = 99;
    double phase = 0;
    for (int i = 0; i < Count; ++i) {
        const double f = 200.0 + 1800.0 * i / std::max(1, Count);
        phase += 2 * M_PI * f / Rate;
        x = x * 1664525u + 1013904223u;
        const float noise = float(int(x >> 16) - 32768) / 32768.0f * 0.05f;
        out[size_t(i)] = MakeStereo(float(0.4 * std::sin(phase)) + noise, float(0.3 * std::cos(phase)) - noise);
    }
    return out;
}

// How far the decoded left channel lies from its source, in dB of the
// source's level over the difference's.
double matchDb(const std::vector<TStereoFrame> &Source, const std::vector<float> &Decoded)
{
    double s = 0, e = 0;
    for (size_t i = 0; i < std::min(Source.size(), Decoded.size()); ++i) {
        s += double(Source[i].Left) * Source[i].Left;
        e += (double(Decoded[i]) - Source[i].Left) * (double(Decoded[i]) - Source[i].Left);
    }
    return 10 * std::log10(s / std::max(e, 1e-20));
}

} // namespace

// A saved file holds an info frame that tells its length: reopened, it has
// the frames it was given, whole chunks or not, and begins with the first of
// them; mpg123 plays it at that length too.
TEST_F(WavSaveMP3Test, ASavedFileReopensAtItsLengthFromItsFirstSample)
{
    struct Mode {
        const char *Name;
        int Rate;
        bool Stereo, Joint, VBR;
        int Kbps;
    } modes[] = {
        {"44.1k stereo 128k", 44100, true, false, false, 128},
        {"48k mono 64k", 48000, false, false, false, 64},
        {"22.05k joint stereo 64k", 22050, true, true, false, 64},
        {"44.1k VBR", 44100, true, true, true, 32},
    };
    for (const Mode &m : modes) {
        for (int frames : {1, 1000, 1152 * 40, 1152 * 40 + 1, 100001}) {
            SCOPED_TRACE(std::string(m.Name) + ", " + std::to_string(frames) + " frames");
            const auto signal = sweep(frames, m.Rate);
            TWavSaveMP3 saver;
            setUp(saver, m.Rate, m.Stereo, m.Joint, m.VBR, m.Kbps);
            const QString file = Tmp.file("round.mp3");
            ASSERT_TRUE(save(saver, file, signal));

            const int channels = m.Stereo ? 2 : 1;
            EXPECT_EQ(int64_t(mp3tools::mpg123Gapless(file).size()), int64_t(frames) * channels);
            TWavLoadMP3 load;
            ASSERT_TRUE(load.Open(file));
            EXPECT_TRUE(load.LengthKnown());
            EXPECT_EQ(load.NumSamples(), frames);
            EXPECT_EQ(load.Frequency(), m.Rate);
            if (frames < 1152 * 40)
                continue;
            const auto back = klstestutil::readFrames(load, 4096);
            std::vector<float> left(back.size());
            for (size_t i = 0; i < back.size(); ++i)
                left[i] = back[i].Left;
            EXPECT_GT(matchDb(signal, left), 10.0);
        }
    }
}

TEST_F(WavSaveMP3Test, TagsFrameTheAudioAndEyeD3ReadsThem)
{
    TWavSaveMP3 saver;
    saver.SetFrequency(44100);
    saver.SetStereo(true);
    saver.SetBitrate(128);
    saver.ID3v2()->SetTitle("Morning Raga");
    saver.ID3v2()->SetArtist("The Players");
    saver.ID3v2()->SetTrack("7");
    saver.ID3v2()->SetEnabled(true);
    saver.ID3v1()->SetTitle("Morning Raga");
    saver.ID3v1()->SetAlbum("Tapes");
    saver.ID3v1()->SetEnabled(true);
    const QString file = Tmp.file("tagged.mp3");
    ASSERT_TRUE(save(saver, file, filetypestest::tone(44100, 44100)));

    const QString text = mp3tools::eyeD3(file);
    EXPECT_TRUE(text.contains("Morning Raga")) << text.toStdString();
    EXPECT_TRUE(text.contains("The Players")) << text.toStdString();
    const QString v1 = mp3tools::eyeD3(file, {"-1"});
    EXPECT_TRUE(v1.contains("Tapes")) << v1.toStdString();
    EXPECT_TRUE(v1.contains("Morning Raga")) << v1.toStdString();
    const QByteArray bytes = klstest::readAll(file);
    EXPECT_TRUE(bytes.startsWith("ID3"));
    EXPECT_EQ(bytes.right(128).left(3), "TAG");
    // mpg123 and the reader pass over both tags and find the audio, the info
    // frame after the ID3v2 tag.
    EXPECT_EQ(mp3tools::mpg123Gapless(file).size(), size_t(2 * 44100));
    TWavLoadMP3 load;
    ASSERT_TRUE(load.Open(file));
    EXPECT_TRUE(load.LengthKnown());
    EXPECT_EQ(load.NumSamples(), 44100);
}

// What the settings make of the encoder's configuration, read from the
// frames written.
TEST_F(WavSaveMP3Test, SettingsReachTheFrames)
{
    struct Case {
        const char *Name;
        int Rate;
        bool Stereo, Joint, VBR, Auto;
        int Kbps, VBRMax, Resample;
        int FrameRate, Channels, MinKbps, MaxKbps;
    } cases[] = {
        // The lowest rate of a VBR stream cannot lie above its highest.
        {"VBR 320k capped at 256k", 44100, true, false, true, false, 320, 256, 0, 44100, 2, 256, 256},
        {"no MP3 rate to resample to", 44100, true, false, false, false, 128, 320, 11025, 44100, 2, 128, 128},
        {"mono stays mono with joint stereo", 32000, false, true, false, false, 64, 320, 0, 32000, 1, 64, 64},
        // The encoder's own choice: lame's, below.
        {"automatic rate", 44100, true, false, false, true, 32, 320, 44100, 0, 2, 32, 32},
    };
    const QString wav = Tmp.file("in.wav"), lame = Tmp.file("lame.mp3");
    ASSERT_TRUE(pcmWav(wav, filetypestest::tone(44100, 44100), 44100, true));
    ASSERT_TRUE(mp3tools::lame({"-b", "32", "-m", "s"}, wav, lame));
    const int lameRate = framesOf(lame).First.SampleRate;
    ASSERT_LT(lameRate, 44100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWavSaveMP3 saver;
        saver.SetFrequency(c.Rate);
        saver.SetStereo(c.Stereo);
        saver.SetJointStereo(c.Joint);
        saver.SetVBR(c.VBR);
        saver.SetAutoFrequency(c.Auto);
        saver.SetBitrate(c.Kbps);
        saver.SetVBRMaxBitrate(c.VBRMax);
        saver.SetResampleFrequency(c.Resample);
        const QString file = Tmp.file("set.mp3");
        ASSERT_TRUE(save(saver, file, filetypestest::tone(c.Rate, c.Rate)));
        const mp3tools::TFramesSummary f = framesOf(file);
        ASSERT_GT(f.Count, 10);
        EXPECT_EQ(f.First.SampleRate, c.FrameRate ? c.FrameRate : lameRate);
        EXPECT_EQ(f.First.Channels, c.Channels);
        // The rates of the audio: the info frame has one of its own where
        // the rate varies.
        const QByteArray bytes = klstest::readAll(file);
        auto audio = mp3tools::frames(bytes);
        const auto *first = reinterpret_cast<const uint8_t *>(bytes.constData()) + audio.front().Offset;
        if (ParseMp3InfoFrame(first, audio.front().Info.FrameLength).Present)
            audio.erase(audio.begin());
        int low = 1000, high = 0;
        for (const mp3tools::TFrameAt &a : audio) {
            low = std::min(low, a.Info.Bitrate);
            high = std::max(high, a.Info.Bitrate);
        }
        EXPECT_EQ(low, c.MinKbps);
        EXPECT_EQ(high, c.MaxKbps);
    }
}

TEST_F(WavSaveMP3Test, RefusalsAndFailedWritesAreReported)
{
    // Settings the encoder refuses: no file.
    TWavSaveMP3 refused;
    refused.SetFrequency(0);
    EXPECT_FALSE(refused.Open(Tmp.file("refused.mp3")));
    EXPECT_EQ(refused.LastError(), TWavError::Unsupported);
    EXPECT_FALSE(QFileInfo::exists(Tmp.file("refused.mp3")));
    EXPECT_FALSE(refused.WriteSample(MakeStereo(0, 0)));
    EXPECT_FALSE(refused.WriteSamples(nullptr, 0));

    // A disk that takes nothing.
    TWavSaveMP3 full;
    full.SetFrequency(44100);
    full.SetStereo(true);
    ASSERT_TRUE(full.Open("/dev/full"));
    const auto signal = filetypestest::tone(44100 * 30, 44100);
    EXPECT_FALSE(full.WriteSamples(signal.data(), int(signal.size())));
    full.Close();
    EXPECT_EQ(full.LastError(), TWavError::Write);
}

// Without LAME_ENC.DLL the automatic choice binds BLADEENC.DLL and writes
// with its classic record; without either, nothing opens.
TEST_F(WavSaveMP3Test, TheEncoderLibraryIsChosenByName)
{
    const QString missing = "libklarisonic-nothing-here.so";
    kls::SetLibraryNameMapping("LAME_ENC.DLL", missing);
    EXPECT_TRUE(LoadMp3EncoderDll(1)); // the same request as before, the same answer
    EXPECT_TRUE(LoadMp3EncoderDll(2));
    EXPECT_EQ(GetMp3EncoderDllType(), 2);
    EXPECT_FALSE(LoadMp3EncoderDll(1));
    EXPECT_EQ(GetMp3EncoderDllType(), 0);
    EXPECT_TRUE(LoadMp3EncoderDll(0));
    EXPECT_EQ(GetMp3EncoderDllType(), 2);
    TWavSaveMP3 classic;
    classic.SetFrequency(44100);
    classic.SetStereo(true);
    classic.SetBitrate(160);
    classic.SetCRC(true);
    ASSERT_TRUE(save(classic, Tmp.file("classic.mp3"), filetypestest::tone(44100, 44100)));
    const mp3tools::TFramesSummary f = framesOf(Tmp.file("classic.mp3"));
    EXPECT_EQ(f.First.Bitrate, 160);
    EXPECT_TRUE(f.First.Crc);

    kls::SetLibraryNameMapping("BLADEENC.DLL", missing);
    EXPECT_FALSE(LoadMp3EncoderDll(2));
    TWavSaveMP3 none;
    EXPECT_FALSE(none.Open(Tmp.file("none.mp3")));
    EXPECT_FALSE(QFileInfo::exists(Tmp.file("none.mp3")));

    kls::SetLibraryNameMapping("LAME_ENC.DLL", "");
    kls::SetLibraryNameMapping("BLADEENC.DLL", "");
    EXPECT_TRUE(LoadMp3EncoderDll(1));
    EXPECT_EQ(GetMp3EncoderDllType(), 1);
}
