/*
 * Checks how CreateWaveSaver turns a file type, a format number, the settings, a document and the
 * save dialog's options into a configured saver. Most tests build a document, create the saver,
 * write a short tone with it and then inspect the finished file, either by its header bytes or
 * with outside tools such as soxi, eyeD3 and mpg123. That way the expectations rest on what
 * reached the disk and not on what the saver says of itself. The options also carry results back
 * to the caller, namely the source rate, the target rate and whether to resample, so they are
 * checked after the call.
 */
#include "FileTypesFixtures.h"
#include "FormatFixtures.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WaveSaveOptions.h"
#include "wavedata/core/formats/WavLoadKls.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace fmttest;
using filetypestest::TestDoc;
using filetypestest::tone;
using klstest::TempFolder;
using klstestutil::U16;
using klstestutil::U32;

namespace {

// Writes Seconds of a tone at the saver's rate into File; false when a step fails.
bool writeTone(TWavSave &Saver, const QString &File, double Seconds = 0.25)
{
    // The tone is made at the saver's own rate, so the caller's resampling step is not needed
    // here. At 32000 Hz the default 0.25 seconds give 8000 frames, handed over in chunks of 4096.
    return klstestutil::WriteThrough(Saver, File, tone(int(Seconds * Saver.Frequency()), Saver.Frequency()), 4096);
}

// Wraps the numeric type and format and the returned raw pointer. The saver has no QObject owner,
// so the unique_ptr alone frees it; a null result means that the combination has no saver.
std::unique_ptr<TWavSave> makeSaver(int32_t FileType, int32_t FileFormat, bool Force16Bits, const TCfg &Cfg,
                                    const TWav *Wav, TWaveSaveOptions *Options = nullptr)
{
    return std::unique_ptr<TWavSave>(CreateWaveSaver(nullptr,
            FileTypeFromNumber(FileType), FileFormatFromNumber(FileFormat), Force16Bits, Cfg, Wav, Options));
}

// The format tag a RIFF file's header names.
int riffTag(const QString &File)
{
    // The tag is at byte 20 when the fmt chunk comes first: 12 bytes of RIFF header, then 8 bytes
    // of chunk name and size.
    return U16(klstest::readAll(File), 20);
}

using formatrecords::PcmChoice;

// These must match the text soxi prints for -e letter by letter.
const char *const SignedPcm = "Signed Integer PCM";
const char *const UnsignedPcm = "Unsigned Integer PCM";
const char *const FloatPcm = "Floating Point PCM";

} // namespace

// Which type and format get a saver, and which kind of file it writes: the
// .kls format number from the header, the RIFF encoding as soxi reads it.
TEST(CreateWaveSaver, ChoosesTheSaverByTypeAndFormat)
{
    struct Case {
        int32_t FileType, FileFormat;
        int KlsFormat;        // 0: not a .kls file
        const char *Encoding; // nullptr: no saver
    };
    // The same format number can mean different things: format 3 gives a .kls payload under type
    // 2, float under type 1 and integer PCM under type 4. The IMA ADPCM number alone still gives
    // plain PCM, since no codec was chosen in the options. An empty Encoding only says that a
    // saver is expected; for .kls files the text is not compared.
    const Case cases[] = {
        {2, 1, 1, ""},          {2, 2, 2, ""},         {2, 3, 3, ""},       {2, 4, 0, nullptr},
        {2, 0, 0, nullptr},     {4, 1, 0, SignedPcm},
        {4, 3, 0, SignedPcm},   {1, 1, 0, SignedPcm},  {1, 3, 0, FloatPcm}, {5, 1, 0, SignedPcm},
        {0, 1, 0, SignedPcm},   {1, WAVE_FORMAT_IMA_ADPCM, 0, SignedPcm},   {8, 1, 0, nullptr},
        {9, 3, 0, nullptr},
    };
    TempFolder tmp;
    const TCfg cfg;
    TestDoc doc(32000, 16, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("type %1 format %2").arg(c.FileType).arg(c.FileFormat).toStdString());
        auto saver = makeSaver(c.FileType, c.FileFormat, false, cfg, &doc.Wav);
        if (!c.Encoding) {
            EXPECT_EQ(saver, nullptr);
            // No saver is the expected result here, so there is nothing to write.
            continue;
        }
        ASSERT_NE(saver, nullptr);
        EXPECT_EQ(saver->Frequency(), 32000);
        const QString file = tmp.file(c.KlsFormat ? "out.kls" : "out.wav");
        ASSERT_TRUE(writeTone(*saver, file));
        if (c.KlsFormat) {
            const QByteArray bytes = klstest::readAll(file);
            // soxi is not used for .kls files, so their fields are read straight from the header.
            // A rate of 32000 fits the 16-bit field.
            EXPECT_EQ(U16(bytes, KlsHeader::Format), c.KlsFormat);
            EXPECT_EQ(U16(bytes, KlsHeader::Rate), 32000);
            EXPECT_EQ(U16(bytes, KlsHeader::Channels), 2);
        } else {
            EXPECT_EQ(soxi(file, "-e"), c.Encoding);
            EXPECT_EQ(soxi(file, "-r"), "32000");
            EXPECT_EQ(soxi(file, "-c"), "2");
            // 0.25 seconds at 32000 Hz are 8000 frames, so none were lost or added on the way.
            EXPECT_EQ(soxi(file, "-s"), "8000");
        }
    }
}

TEST(CreateWaveSaver, Force16BitsRaisesLowResolutions)
{
    struct Case {
        int DocBits;
        bool Force;
        int FileBits;
        const char *Encoding;
    };
    // Forcing sets a lower limit and not a fixed depth: 8 bits become 16, while 24 stay 24. A
    // 4-bit document is written with 16 bits even without forcing, and 8 bits that are kept turn
    // into unsigned samples.
    const Case cases[] = {
        {8, true, 16, SignedPcm}, {8, false, 8, UnsignedPcm}, {4, false, 16, SignedPcm}, {24, true, 24, SignedPcm},
    };
    TempFolder tmp;
    const TCfg cfg;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 bits, force %2").arg(c.DocBits).arg(c.Force).toStdString());
        TestDoc doc(22050, c.DocBits, false);
        auto riff = makeSaver(1, 1, c.Force, cfg, &doc.Wav);
        ASSERT_NE(riff, nullptr);
        ASSERT_TRUE(writeTone(*riff, tmp.file("out.wav")));
        EXPECT_EQ(soxi(tmp.file("out.wav"), "-b").toInt(), c.FileBits);
        EXPECT_EQ(soxi(tmp.file("out.wav"), "-e"), c.Encoding);

        // The same document also goes through the .kls saver, which has to settle on the same
        // depth as the RIFF one.
        auto kls = makeSaver(2, 1, c.Force, cfg, &doc.Wav);
        ASSERT_NE(kls, nullptr);
        ASSERT_TRUE(writeTone(*kls, tmp.file("out.kls")));
        EXPECT_EQ(U16(klstest::readAll(tmp.file("out.kls")), KlsHeader::Bits), c.FileBits);
    }
}

// The UAC rate in the settings is meant for two channels: a mono document
// is coded at half of it. Measured from the size of the coded payload.
TEST(CreateWaveSaver, UacRateHalvesForMono)
{
    TempFolder tmp;
    TCfg cfg;
    cfg.CodecKbps = 160;
    for (bool stereo : {true, false}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        TestDoc doc(44100, 16, stereo);
        auto saver = makeSaver(2, 3, false, cfg, &doc.Wav);
        ASSERT_NE(saver, nullptr);
        const QString file = tmp.file("out.kls");
        ASSERT_TRUE(writeTone(*saver, file, 1.5));
        const QByteArray bytes = klstest::readAll(file);
        // The length is worked out from the coded frames in the header and not from the 1.5
        // seconds written, because the last coded frame may be partly filling. One stereo frame of
        // 15616 samples lasts about 0.354 seconds, so at 160 kbps it takes about 7082 bytes; a
        // mono frame spans twice the samples.
        const int perFrame = stereo ? 15616 : 31232;
        const double seconds = U32(bytes, KlsHeader::UacFrames) * double(perFrame) / 44100.0;
        // Only the bytes behind the header count as payload; with the header included the rate
        // would come out too high.
        const double kbps = (bytes.size() - KlsHeader::Size) * 8.0 / seconds / 1000.0;
        EXPECT_NEAR(kbps, stereo ? 160 : 80, 0.5);
    }

    // The settings' VBR choice reaches the coded frames.
    cfg.CodecVBR = true;
    TestDoc doc(44100, 16, true);
    auto saver = makeSaver(2, 3, false, cfg, &doc.Wav);
    ASSERT_NE(saver, nullptr);
    ASSERT_TRUE(writeTone(*saver, tmp.file("vbr.kls"), 1.0));
    // A second, empty document is filled from the file, so the VBR value checked below comes from
    // the coded data and not from the document that was saved.
    TestDoc reopened;
    ASSERT_EQ(OpenAudioFileByExtension(&reopened.Owner, tmp.file("vbr.kls"), reopened.Wav, reopened.Loader), oaOpened);
    EXPECT_EQ(reopened.Wav.SourceVBR, 4);
}

// Float or integer, plain or extensible, or compressed: the choice by
// format number, the document and the dialog's format, as soxi reads it.
TEST(CreateWaveSaver, ChoosesFloatPcmOrCompressedRiff)
{
    struct Case {
        const char *Name;
        int32_t FileFormat;
        int DocBits;
        bool DocFloat;
        std::optional<WAVEFORMATEXTENSIBLE> Pcm;
        uint16_t AcmTag;
        const char *Encoding;
        int Bits;
        int Tag; // in the file's header
    };
    // Read together, the rows give the order of precedence. A PCM format from the dialog beats
    // both the format number and the document, as in the row where a float document is saved as
    // 16-bit integers. Without one, the extensible number follows the document's float flag, while
    // number 1 gives integers even for a float document. A nonzero AcmTag selects the codec
    // instead.
    const Case cases[] = {
        {"format 3", 3, 16, false, {}, 0, FloatPcm, 32, WAVE_FORMAT_IEEE_FLOAT},
        {"dialog float", 1, 16, false, PcmChoice(3, 2, 44100, 32), 0, FloatPcm, 32, WAVE_FORMAT_IEEE_FLOAT},
        {"dialog extensible float", 1, 16, false,
         PcmChoice(WAVE_FORMAT_EXTENSIBLE, 2, 44100, 32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), 0, FloatPcm, 32,
         WAVE_FORMAT_EXTENSIBLE},
        {"dialog extensible PCM", 1, 16, false, PcmChoice(WAVE_FORMAT_EXTENSIBLE, 2, 44100, 24, KSDATAFORMAT_SUBTYPE_PCM),
         0, SignedPcm, 24, WAVE_FORMAT_EXTENSIBLE},
        {"extensible number, float document", WAVE_FORMAT_EXTENSIBLE, 32, true, {}, 0, FloatPcm, 32,
         WAVE_FORMAT_EXTENSIBLE},
        {"extensible number, integer document", WAVE_FORMAT_EXTENSIBLE, 24, false, {}, 0, SignedPcm, 24,
         WAVE_FORMAT_EXTENSIBLE},
        {"dialog PCM over a float document", WAVE_FORMAT_EXTENSIBLE, 32, true, PcmChoice(1, 2, 44100, 16), 0, SignedPcm,
         16, WAVE_FORMAT_PCM},
        {"float document, PCM number", 1, 32, true, {}, 0, SignedPcm, 32, WAVE_FORMAT_PCM},
        {"dialog ADPCM", 1, 16, false, {}, WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM", 4, WAVE_FORMAT_IMA_ADPCM},
    };
    TempFolder tmp;
    TCfg cfg;
    // Switched off so that an extensible tag can only come from the case itself and not from the
    // settings.
    cfg.ExtensibleFormat = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TestDoc doc(44100, c.DocBits, true);
        doc.Wav.Float = c.DocFloat;
        TWaveSaveOptions options;
        // Rows without a PCM format still pass an options object; the cleared flag is what tells
        // the saver's creation to ignore PcmFormat.
        options.UsePcmFormat = c.Pcm.has_value();
        if (c.Pcm)
            options.PcmFormat = *c.Pcm;
        if (c.AcmTag) {
            options.UseCodec = true;
            options.AcmFormat = acmFormat(c.AcmTag, 2, 44100);
            // Stops here if the helper did not deliver the wanted codec format, as the checks
            // below would then judge the wrong input.
            ASSERT_EQ(options.AcmFormat.Ex.wFormatTag, c.AcmTag);
        }
        auto saver = makeSaver(1, c.FileFormat, false, cfg, &doc.Wav, &options);
        ASSERT_NE(saver, nullptr);
        const QString file = tmp.file("out.wav");
        ASSERT_TRUE(writeTone(*saver, file));
        EXPECT_EQ(soxi(file, "-e"), c.Encoding);
        EXPECT_EQ(soxi(file, "-b").toInt(), c.Bits);
        // soxi names the same encoding for plain and extensible files, so only the header's tag
        // tells the two apart.
        EXPECT_EQ(riffTag(file), c.Tag);
        EXPECT_EQ(soxi(file, "-r"), "44100");
    }
}

// The dialog's format sets rate, channels and depth; the caller learns
// whether the frames must be resampled to the saver's rate.
TEST(CreateWaveSaver, TellsTheCallerTheRatesOfTheDialogsFormat)
{
    struct Case {
        const char *Name;
        bool UsePcm;
        WAVEFORMATEXTENSIBLE Pcm;
        const char *Rate, *Channels, *Bits;
        int32_t TargetRate;
        bool Resample;
    };
    // The second row asks for 4 bits of PCM and gets 16. The last row holds a complete mono format
    // at 8000 Hz with UsePcm off, so any trace of it in the file would show that the flag was
    // ignored.
    const Case cases[] = {
        {"other rate, mono, 24 bits", true, PcmChoice(WAVE_FORMAT_EXTENSIBLE, 1, 48000, 24, KSDATAFORMAT_SUBTYPE_PCM),
         "48000", "1", "24", 48000, true},
        {"same rate, 4 bits", true, PcmChoice(1, 2, 44100, 4), "44100", "2", "16", 44100, false},
        {"no PCM choice", false, PcmChoice(1, 1, 8000, 8), "44100", "2", "16", 44100, false},
    };
    TempFolder tmp;
    const TCfg cfg;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TestDoc doc(44100, 16, true);
        TWaveSaveOptions options;
        options.UsePcmFormat = c.UsePcm;
        options.PcmFormat = c.Pcm;
        // Starts as the opposite of the expected answer, so a first call that left the flag alone
        // would fail the test.
        options.Resample = !c.Resample;
        for (int32_t type : {1, 4}) {
            auto saver = makeSaver(type, 1, false, cfg, &doc.Wav, &options);
            ASSERT_NE(saver, nullptr);
            // The source rate stays that of the document whatever the dialog asks for; only the
            // target rate follows the dialog.
            EXPECT_EQ(options.SourceRate, 44100);
            EXPECT_EQ(options.TargetRate, c.TargetRate);
            EXPECT_EQ(options.Resample, c.Resample);
            const QString file = tmp.file("out.wav");
            ASSERT_TRUE(writeTone(*saver, file));
            EXPECT_EQ(soxi(file, "-r"), c.Rate);
            EXPECT_EQ(soxi(file, "-c"), c.Channels);
            EXPECT_EQ(soxi(file, "-b"), c.Bits);
        }
    }

    // A compressed format is resampled by its saver: the caller has nothing to do.
    TestDoc doc(44100, 16, true);
    TWaveSaveOptions options;
    options.UseCodec = true;
    options.AcmFormat = acmFormat(WAVE_FORMAT_IMA_ADPCM, 2, 22050);
    // Set beforehand, so the check below proves that the call clears it. The document has 44100 Hz
    // and the codec format 22050, and yet the caller is told not to resample.
    options.Resample = true;
    auto saver = makeSaver(1, 1, false, cfg, &doc.Wav, &options);
    ASSERT_NE(saver, nullptr);
    EXPECT_FALSE(options.Resample);
    EXPECT_EQ(options.SourceRate, 44100);
    ASSERT_TRUE(writeTone(*saver, tmp.file("adpcm.wav"), 1.0));
    EXPECT_EQ(soxi(tmp.file("adpcm.wav"), "-r"), "22050");
    // IMA ADPCM is stored in blocks, so the count need not be exact: 21033 to 23067 frames pass,
    // while 44100 frames that were never resampled would not.
    EXPECT_NEAR(soxi(tmp.file("adpcm.wav"), "-s").toInt(), 22050, 1017);
}

// Without a document the settings' defaults give the format.
TEST(CreateWaveSaver, TakesTheDefaultFormatWithoutADocument)
{
    TempFolder tmp;
    for (bool extensible : {true, false}) {
        SCOPED_TRACE(extensible ? "extensible" : "plain");
        // The values differ from the 44100 Hz, 16-bit stereo used in other tests, so a format that
        // did not come from these settings would show.
        TCfg cfg;
        cfg.Frequency = 22050;
        cfg.Stereo = false;
        cfg.Bits = 24;
        cfg.ExtensibleFormat = extensible;
        TWaveSaveOptions options;
        // A null document is allowed: the source rate then comes from the settings as well.
        auto saver = makeSaver(1, 1, false, cfg, nullptr, &options);
        ASSERT_NE(saver, nullptr);
        EXPECT_EQ(options.SourceRate, 22050);
        const QString file = tmp.file("out.wav");
        ASSERT_TRUE(writeTone(*saver, file));
        EXPECT_EQ(soxi(file, "-r"), "22050");
        EXPECT_EQ(soxi(file, "-c"), "1");
        EXPECT_EQ(soxi(file, "-b"), "24");
        EXPECT_EQ(riffTag(file), extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM);
    }
}

// The MP3 saver over the encoder library: the settings' rate for two
// channels, half of it for one, or the dialog's choice as it stands; the
// document's tags with the encoder named "LAME". Read from the frame
// headers, with eyeD3 and mpg123.
TEST(CreateWaveSaver, Mp3SaverTakesTheSettingsOrTheDialogsChoice)
{
    struct Case {
        const char *Name;
        bool Stereo;
        bool Dialog;
        int Kbps; // in the frames
        int Channels;
        int Rate; // in the frames: resampled to the settings' rate, the dialog's is not one
    };
    // The halving applies to the settings only: 160 becomes 80 for mono, but the 96 chosen in the
    // dialog stays 96 for the same mono document.
    const Case cases[] = {
        {"stereo from the settings", true, false, 160, 2, 44100},
        {"mono from the settings", false, false, 80, 1, 44100},
        {"mono from the dialog", false, true, 96, 1, 32000},
    };
    TempFolder tmp;
    TCfg cfg;
    cfg.MP3Encoder.kbps = 160;
    cfg.MP3Encoder.AutoFrequency = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TestDoc doc(32000, 16, c.Stereo);
        doc.Wav.ID3v2->SetTitle("Song");
        doc.Wav.ID3v2->SetEnabled(true);
        TWaveSaveOptions options;
        options.UseMp3 = c.Dialog;
        options.Mp3.kbps = 96;
        options.Mp3.AutoFrequency = false;
        // A rate that must not turn up: the frames of the dialog case are expected to keep the
        // document's 32000 Hz.
        options.Mp3.ResampleFrequency = 11025;
        auto saver = makeSaver(3, 85, false, cfg, &doc.Wav, &options);
        ASSERT_NE(saver, nullptr);
        EXPECT_EQ(FileFormatNumber(saver->FormatType()), 85);
        // The saver takes frames at the document's rate even where the coded frames have 44100 Hz,
        // so the resampling happens inside the saver.
        EXPECT_EQ(saver->Frequency(), 32000);
        const QString file = tmp.file("out.mp3");
        ASSERT_TRUE(writeTone(*saver, file, 1.0));

        TMP3ID3v1 v1;
        TMP3ID3v2 v2;
        EXPECT_TRUE(ReadFileTags(nullptr, file, v1, v2));
        EXPECT_EQ(v2.Title(), "Song");
        EXPECT_EQ(v2.EncodedBy(), "LAME");
        EXPECT_TRUE(mp3tools::eyeD3(file).contains("Song"));

        const mp3tools::TFramesSummary frames = mp3tools::framesOf(file);
        ASSERT_GT(frames.Count, 0);
        const TMp3FrameInfo &info = frames.First;
        // The highest bitrate is checked along with the first frame's, so a later frame above the
        // chosen rate is noticed too.
        EXPECT_EQ(frames.MaxBitrate, c.Kbps);
        EXPECT_EQ(info.Bitrate, c.Kbps);
        EXPECT_EQ(info.SampleRate, c.Rate);
        EXPECT_EQ(info.Channels, c.Channels);
        // One second of sound must come back at least in full, for example 44100 x 2 = 88200
        // values for the first case; the codec may add some filling.
        EXPECT_GE(mp3tools::mpg123Decode(file).size(), size_t(c.Rate * c.Channels));
    }
}

// A .kls saver writes copies of the document's tags, naming the encoder
// when the document's ID3v2 tag names none; the document keeps its own.
TEST(CreateWaveSaver, CopiesTheDocumentsTagsIntoKlsFiles)
{
    struct Case {
        const char *Name;
        bool V2Enabled;
        const char *Title;
        const char *EncodedBy;
        bool FileHasV2;
        const char *FileEncodedBy;
    };
    // The default encoder name is filled in only where the tag is enabled and names none. A
    // disabled tag is left out of the file altogether, although its title is set.
    const Case cases[] = {
        {"title only", true, "Song", "", true, "Klarisonic"},
        {"encoder named", true, "Song", "Someone", true, "Someone"},
        {"ID3v2 disabled", false, "Song", "", false, ""},
    };
    TempFolder tmp;
    const TCfg cfg;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TestDoc doc(44100, 16, true);
        doc.Wav.ID3v2->SetTitle(c.Title);
        doc.Wav.ID3v2->SetEncodedBy(c.EncodedBy);
        doc.Wav.ID3v2->SetEnabled(c.V2Enabled);
        // The ID3v1 tag is enabled in each case, so the file has a tag to read even when ID3v2 is
        // disabled.
        doc.Wav.ID3v1->SetArtist("Band");
        doc.Wav.ID3v1->SetEnabled(true);
        auto saver = makeSaver(2, 1, false, cfg, &doc.Wav);
        ASSERT_NE(saver, nullptr);
        const QString file = tmp.file("tagged.kls");
        ASSERT_TRUE(writeTone(*saver, file));
        // Checked after the file is written: a saver working on the document's own tag would have
        // left the default name in it.
        EXPECT_EQ(doc.Wav.ID3v2->EncodedBy(), c.EncodedBy);

        TMP3ID3v1 v1;
        TMP3ID3v2 v2;
        EXPECT_TRUE(ReadFileTags(nullptr, file, v1, v2));
        EXPECT_EQ(v1.Artist(), "Band");
        EXPECT_EQ(v2.Enabled(), c.FileHasV2);
        if (c.FileHasV2) {
            EXPECT_EQ(v2.Title(), c.Title);
            EXPECT_EQ(v2.EncodedBy(), c.FileEncodedBy);
        }
    }

    // An enabled but empty ID3v2 tag gets no encoder name of its own.
    TestDoc doc(44100, 16, true);
    // Enabled without any field set. Adding the encoder name would turn an empty tag into one with
    // content.
    doc.Wav.ID3v2->SetEnabled(true);
    auto saver = makeSaver(2, 2, false, cfg, &doc.Wav);
    ASSERT_NE(saver, nullptr);
    ASSERT_TRUE(writeTone(*saver, tmp.file("empty.kls")));
    TMP3ID3v1 v1;
    TMP3ID3v2 v2;
    // The result is not checked, as this file may hold no tag at all; only the missing encoder
    // name matters.
    ReadFileTags(nullptr, tmp.file("empty.kls"), v1, v2);
    EXPECT_TRUE(v2.EncodedBy().isEmpty());
}

TEST(CreateWaveSaver, TakesTheWriteCacheFromTheSettings)
{
    TestDoc doc;
    for (bool cache : {true, false}) {
        TCfg cfg;
        // The choice has to be made while the saver is created, because an open saver ignores
        // SetWriteCache. No file is opened here; the property alone is compared, for each of four
        // file types.
        cfg.WriteCache = cache;
        for (int32_t type : {1, 2, 3, 4}) {
            auto saver = makeSaver(type, 1, false, cfg, &doc.Wav);
            ASSERT_NE(saver, nullptr);
            EXPECT_EQ(saver->WriteCache(), cache);
        }
    }
}
