// The save dialog's option records: the PCM page's 40-byte format checked
// byte by byte against the RIFF layout, the MP3 settings and the
// configuration, and what a chosen filter makes of the records.
#include "FileTypesFixtures.h"
#include "FormatFixtures.h"
#include "wavedata/KlsTestUtil.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavSaveDialogData.h"
#include "wavedata/core/formats/WaveSaveOptions.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace fmttest;

namespace {

// Takes the record's memory as it stands, all 40 bytes, so the fields after cbSize count in a
// comparison even when the format does not use them. They have to be zero then.
QByteArray bytesOf(const WAVEFORMATEXTENSIBLE &Format)
{
    return QByteArray(reinterpret_cast<const char *>(&Format), sizeof(Format));
}

// A WAVEFORMATEXTENSIBLE as a RIFF "fmt " chunk holds it, written out by
// hand; blanks and "|" only guide the eye.
QByteArray hex(const char *Text)
{
    return QByteArray::fromHex(QByteArray(Text).replace(' ', "").replace('|', ""));
}

TEST(WavSaveDialogPCMData, BuildsTheRiffFormatRecord)
{
    struct Case {
        const char *Name;
        int Rate, Bits;
        bool Float, Extensible, Stereo;
        const char *Bytes; // tag ch rate bytes/s align bits cbSize | valid mask sub-format
    };
    // Numbers are little-endian. For 24-bit stereo a frame is 2 * 3 = 6 bytes, and 44100 * 6 =
    // 264600 is hex 40998, written 98090400. Extensible rows have cbSize 22 (hex 16), a speaker
    // mask of 3 for stereo or 1 for mono, and a sub-format starting with 1 for integer or 3 for
    // float. Two rows ask for something that is not granted: extensible at 16 bits and float at 24
    // bits both end as plain PCM, tag 1.
    const Case cases[] = {
        {"defaults", 44100, 16, false, false, true,
         "0100 0200 44ac0000 10b10200 0400 1000 0000 | 0000 00000000 00000000000000000000000000000000"},
        {"24-bit extensible stereo", 44100, 24, false, true, true,
         "feff 0200 44ac0000 98090400 0600 1800 1600 | 1800 03000000 0100000000001000800000aa00389b71"},
        {"32-bit float mono", 48000, 32, true, false, false,
         "0300 0100 80bb0000 00ee0200 0400 2000 0000 | 0000 00000000 00000000000000000000000000000000"},
        {"32-bit float extensible mono", 96000, 32, true, true, false,
         "feff 0100 00770100 00dc0500 0400 2000 1600 | 2000 01000000 0300000000001000800000aa00389b71"},
        {"extensible asked at 16 bits", 44100, 16, false, true, true,
         "0100 0200 44ac0000 10b10200 0400 1000 0000 | 0000 00000000 00000000000000000000000000000000"},
        {"float asked at 24 bits", 44100, 24, true, false, true,
         "0100 0200 44ac0000 98090400 0600 1800 0000 | 0000 00000000 00000000000000000000000000000000"},
        {"8-bit mono", 8000, 8, false, false, false,
         "0100 0100 401f0000 401f0000 0100 0800 0000 | 0000 00000000 00000000000000000000000000000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWavSaveDialogPCMData data;
        data.SetFormat(c.Rate, c.Bits, c.Float, c.Extensible, c.Stereo);
        // Both sides are compared as spaced hex text, so a failure prints the bytes in readable
        // form.
        EXPECT_EQ(bytesOf(data.Format).toHex(' '), hex(c.Bytes).toHex(' '));
    }
    TWavSaveDialogPCMData fresh;
    EXPECT_EQ(bytesOf(fresh.Format), hex(cases[0].Bytes)) << "a new record holds 44100 Hz 16-bit stereo PCM";
    TWavSaveDialogPCMData copy;
    copy.SetFormat(96000, 24, false, true, true);
    fresh.Assign(&copy);
    EXPECT_EQ(bytesOf(fresh.Format), bytesOf(copy.Format));
    // Assigning null brings back the default rate; had it done nothing, the 96000 Hz copied just
    // before would still be there.
    fresh.Assign(nullptr);
    EXPECT_EQ(fresh.Format.Format.nSamplesPerSec, 44100u);
}

TEST(WavSaveDialogMP3Data, DefaultsRoundTripAndTheResamplingRule)
{
    TWavSaveDialogMP3Data data;
    EXPECT_EQ(data.Bitrate, 128);
    EXPECT_FALSE(data.VBR);
    EXPECT_EQ(data.VBRQuality, 4);
    EXPECT_EQ(data.VBRMaxBitrate, 320);
    EXPECT_FALSE(data.CRC);
    // Changes settings from both groups, those that Clear resets and those it leaves alone, so
    // that the checks after it can tell them apart.
    data.Bitrate = 64;
    data.CRC = true;
    data.JointStereo = true;
    data.Resample = 32000;
    data.Quality = uint8_t(TWavSaveMP3Quality::mp3BestQuality);
    data.Clear();
    EXPECT_EQ(data.Bitrate, 128);
    EXPECT_FALSE(data.CRC);
    EXPECT_TRUE(data.JointStereo) << "Clear restores only the first five settings";
    EXPECT_EQ(data.Resample, 32000);
    EXPECT_EQ(data.Quality, uint8_t(TWavSaveMP3Quality::mp3BestQuality));

    struct Rate {
        int Source, ResampleBefore;
        bool Auto;
        int ResampleAfter;
    };
    // A 96000 Hz source switches automatic resampling on. A target of 0 or 96000 then becomes
    // 48000, while a target of 32000 is low enough and stays. Sources of 48000 and 44100 Hz leave
    // the switch off and the target as it was, even when one is set.
    for (const Rate &r : {Rate{96000, 0, true, 48000}, Rate{96000, 96000, true, 48000}, Rate{96000, 32000, true, 32000},
                          Rate{48000, 0, false, 0}, Rate{44100, 22050, false, 22050}}) {
        TWavSaveDialogMP3Data d;
        d.Resample = r.ResampleBefore;
        d.FitSourceRate(r.Source);
        EXPECT_EQ(d.AutoResample, r.Auto) << r.Source;
        EXPECT_EQ(d.Resample, r.ResampleAfter) << r.Source;
    }

    // The encoder settings reach the record and come back unchanged.
    TCfgMP3Encoder cfg;
    // The bit rate, CRC and the VBR values all differ from the defaults checked above, so a field
    // lost on the way would show up as its default.
    cfg.kbps = 224;
    cfg.CRC = true;
    cfg.VBR = true;
    cfg.VBRQuality = 2;
    cfg.VBRMaxkbps = 256;
    cfg.JointStereo = true;
    cfg.AutoFrequency = false;
    cfg.ResampleFrequency = 32000;
    cfg.Quality = uint8_t(TWavSaveMP3Quality::mp3HighQuality);
    TWavSaveDialogMP3Data fromCfg;
    GetMP3Settings(cfg, fromCfg);
    TWavSaveDialogMP3Data copy;
    // The values travel from the configuration to a record, through Assign to a second record, and
    // back into a fresh configuration, so one set of checks covers all three steps.
    copy.Assign(&fromCfg);
    TCfgMP3Encoder back;
    EXPECT_TRUE(PutMP3Settings(copy, back)) << "the defaults differ";
    EXPECT_EQ(back.kbps, 224);
    EXPECT_TRUE(back.CRC);
    EXPECT_TRUE(back.VBR);
    EXPECT_EQ(back.VBRQuality, 2);
    EXPECT_EQ(back.VBRMaxkbps, 256);
    EXPECT_TRUE(back.JointStereo);
    EXPECT_FALSE(back.AutoFrequency);
    EXPECT_EQ(back.ResampleFrequency, 32000);
    EXPECT_EQ(back.Quality, uint8_t(TWavSaveMP3Quality::mp3HighQuality));
    // The result tells whether the configuration was changed. The same values put a second time
    // must report false.
    EXPECT_FALSE(PutMP3Settings(copy, back)) << "nothing changed the second time";
}

// The filter a document starts the dialog with, and what each filter stands
// for: the table of the save command.
TEST(SaveDialogFilters, MapDocumentTypesToFiltersAndBack)
{
    struct Start {
        int32_t FileType, FormatType;
        bool ExternDefault;
        int PluginFilter, Filter;
    };
    // For file type 1, formats 1, 3 and 0xFFFE lead to filter 1 and the other formats listed to
    // filter 2. For type 2 the order is reversed: formats 1, 2 and 3 give filters 7, 6 and 5. Type
    // 3 depends on the extern flag, which moves it from filter 3 to 4. Type 9 takes the plugin
    // filter passed in, and falls back to filter 1 when that is -1.
    const Start starts[] = {
        {1, 1, false, -1, 1},     {1, 3, false, -1, 1},     {1, 0xFFFE, false, -1, 1}, {1, 0x31, false, -1, 2},
        {1, 2, false, -1, 2},     {2, 1, false, -1, 7},     {2, 2, false, -1, 6},      {2, 3, false, -1, 5},
        {3, 85, false, -1, 3},    {3, 85, true, -1, 4},     {4, 85, false, -1, 4},     {5, 1, false, -1, 1},
        {9, 1, false, 10, 10},    {9, 1, false, -1, 1},
    };
    for (const Start &s : starts)
        EXPECT_EQ(SaveFilterIndexOf(FileTypeFromNumber(s.FileType), FileFormatFromNumber(s.FormatType), s.ExternDefault,
                                    s.PluginFilter),
                  s.Filter)
            << s.FileType << "/" << s.FormatType;

    TWavSaveDialogPCMData pcm;
    pcm.SetFormat(48000, 24, false, true, true);
    pcm.Format.Format.wBitsPerSample = 4; // below 8 bits is saved as 16
    TWavSaveDialogCodecData gsm;
    TWaveFormatRecord gsmFormat;
    gsmFormat.Ex = {WAVE_FORMAT_GSM610, 1, 8000, 1625, 65, 0, 2};
    // The last header field announces 2 extra bytes, which start at offset 18, right behind the
    // header. Read little-endian they are 320, the samples in a 65-byte block, which fits the byte
    // rate: 8000 * 65 / 320 = 1625.
    gsmFormat.Bytes[18] = 0x40;
    gsmFormat.Bytes[19] = 0x01;
    gsm.SetWaveFormat(&gsmFormat.Ex);
    // Codec data on which no format was ever set, for the row where the codec filter is chosen
    // without a codec.
    TWavSaveDialogCodecData none;
    TWavSaveDialogMP3Data mp3;
    mp3.Bitrate = 192;
    mp3.VBR = true;
    mp3.VBRQuality = 1;
    mp3.Resample = 44100;
    mp3.AutoResample = true;
    mp3.Quality = uint8_t(TWavSaveMP3Quality::mp3BestQuality);

    struct Choice {
        int Filter;
        const TWavSaveDialogCodecData *Acm;
        int32_t PluginType;
        int32_t FileType, FormatType;
        bool Pcm, Acm_, MP3;
    };
    // Filter 2 without a codec format yields format 0 and leaves the codec flag off. Filters 3 and
    // 4 both mean format 85, but only 3 uses the MP3 settings. Filter 8 takes the plugin's file
    // type, and with -1 it falls back to type 1, format 1, without setting the PCM flag.
    const Choice choices[] = {
        {1, &none, -1, 1, 1, true, false, false},   {2, &gsm, -1, 1, 0x31, false, true, false},
        {2, &none, -1, 1, 0, false, false, false}, {3, &none, -1, 3, 85, false, false, true},
        {4, &none, -1, 4, 85, false, false, false}, {5, &none, -1, 2, 3, false, false, false},
        {6, &none, -1, 2, 2, false, false, false},  {7, &none, -1, 2, 1, false, false, false},
        {8, &none, 9, 9, 1, false, false, false},   {8, &none, -1, 1, 1, false, false, false},
    };
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.Filter);
        TWaveSaveOptions options;
        // All three flags start as true, so the rows that expect false pass only if the call
        // clears them; at most one may survive a choice.
        options.UsePcmFormat = options.UseCodec = options.UseMp3 = true; // left from before
        const TWavSaveTarget t =
            TakeSaveDialogChoice(c.Filter, FileTypeFromNumber(c.PluginType), pcm, *c.Acm, mp3, options);
        EXPECT_EQ(FileTypeNumber(t.FileType), c.FileType);
        EXPECT_EQ(FileFormatNumber(t.FileFormat), c.FormatType);
        EXPECT_EQ(options.UsePcmFormat, c.Pcm);
        EXPECT_EQ(options.UseCodec, c.Acm_);
        EXPECT_EQ(options.UseMp3, c.MP3);
        if (c.Pcm) {
            EXPECT_EQ(options.PcmFormat.Format.wBitsPerSample, 16);
            EXPECT_EQ(options.PcmFormat.Format.nSamplesPerSec, 48000u);
        }
        if (c.Acm_) {
            // Compares the 18 header bytes and the 2 extra ones. Stopping at 18 would not notice a
            // copy that dropped the codec's own data.
            EXPECT_EQ(std::memcmp(options.AcmFormat.Bytes, gsmFormat.Bytes, 18 + 2), 0);
        }
        if (c.MP3) {
            EXPECT_EQ(options.Mp3.kbps, 192);
            EXPECT_TRUE(options.Mp3.VBR);
            EXPECT_EQ(options.Mp3.VBRQuality, 1);
            EXPECT_TRUE(options.Mp3.AutoFrequency);
            EXPECT_EQ(options.Mp3.ResampleFrequency, 44100);
            EXPECT_EQ(options.Mp3.Quality, uint8_t(TWavSaveMP3Quality::mp3BestQuality));
        }
    }
}

// A choice on the PCM page ends up in the file: the saver made from the
// options writes what soxi reads back.
TEST(SaveDialogFilters, ThePCMChoiceReachesTheFile)
{
    struct Case {
        int Rate, Bits;
        bool Float, Extensible, Stereo;
        const char *Encoding;
        int Tag;
    };
    const Case cases[] = {
        {48000, 24, false, true, true, "Signed Integer PCM", 0xFFFE},
        {44100, 32, true, false, false, "Floating Point PCM", 3},
        {22050, 16, false, false, false, "Signed Integer PCM", 1},
    };
    klstest::TempFolder tmp;
    TCfg cfg;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Rate);
        TWavSaveDialogPCMData pcm;
        pcm.SetFormat(c.Rate, c.Bits, c.Float, c.Extensible, c.Stereo);
        TWaveSaveOptions options;
        const TWavSaveTarget t =
            TakeSaveDialogChoice(sfRiffPcm, TWavFileType::None, pcm, TWavSaveDialogCodecData(), TWavSaveDialogMP3Data(),
                                 options);
        // The document is built with the same 16 and true for every row, so a 24-bit, 32-bit or
        // mono file can only have got its format from the options.
        filetypestest::TestDoc doc(c.Rate, 16, true);
        // The unique_ptr takes over the saver that the factory returns and frees it at the end of
        // each row.
        std::unique_ptr<TWavSave> saver(CreateWaveSaver(nullptr,
                t.FileType, t.FileFormat, false, cfg, &doc.Wav, &options));
        ASSERT_NE(saver, nullptr);
        const QString file = tmp.file("choice.wav");
        // A tenth of a second is enough, as only the header is checked: 4800 frames at 48000 Hz.
        // Each row writes to the same file name.
        ASSERT_TRUE(klstestutil::WriteThrough(*saver, file, filetypestest::tone(c.Rate / 10, c.Rate), 4096));
        EXPECT_EQ(soxi(file, "-e"), c.Encoding);
        EXPECT_EQ(soxi(file, "-b").toInt(), c.Bits);
        EXPECT_EQ(soxi(file, "-c").toInt(), c.Stereo ? 2 : 1);
        EXPECT_EQ(soxi(file, "-r").toInt(), c.Rate);
        // The format tag is read straight from the file, because sox names the encoding the same
        // for tags 1 and 0xFFFE. It sits at byte 20, after the 12-byte RIFF header and the 8-byte
        // head of the "fmt " chunk.
        EXPECT_EQ(klstestutil::U16(klstest::readAll(file), 20), c.Tag);
    }
}

} // namespace
