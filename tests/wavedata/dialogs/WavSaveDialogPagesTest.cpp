// The save dialog's option pages on their own: what a user's choices make of
// the page's settings, and what the page shows for given settings.
#include "DialogTestSupport.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestSupport.h"
#include "wavedata/forms/dialogs/WavSaveDialogCodec.h"
#include "wavedata/forms/dialogs/WavSaveDialogMP3.h"
#include "wavedata/forms/dialogs/WavSaveDialogPCM.h"
#include "wavedata/forms/dialogs/WavSaveDialogTxtRsc.h"
#include "wavedata/core/formats/WavSaveDialogData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>

using dialogtest::pick;
using dialogtest::pickText;

namespace {

// googletest builds a new fixture for each test, so the texts and the change count start afresh
// every time.
class Pages : public ::testing::Test {
protected:
    // Language 1 selects the English texts that the label and list checks below compare against.
    // It is set here so that it is in place before a page is localized.
    Pages() { texts.SetLanguage(1); }
    // Counts the changes a page reports.
    void watch(TWavSaveDialogPage &Page)
    {
        // The sender is ignored: only the number of reports counts. Pages watched in the same test
        // would add to the same counter.
        Page.OnChanged = [this](QObject *) { ++changes; };
    }
    TWavSaveDialogTxtRsc texts;
    int changes = 0;
};

// Compares the whole structure byte by byte, including the channel mask and the sub-format. Fields
// that plain PCM does not use must therefore match too, which is why the tests build the expected
// side with SetFormat or a fresh record.
bool sameFormat(const WAVEFORMATEXTENSIBLE &A, const WAVEFORMATEXTENSIBLE &B)
{
    return std::memcmp(&A, &B, sizeof(A)) == 0;
}

TEST_F(Pages, PCMPageBuildsTheFormatTheUserChooses)
{
    TWavSaveDialogPCMForm page;
    page.Localize(&texts);
    watch(page);
    EXPECT_EQ(page.FrequencyLabel->text(), "Frequency:");
    EXPECT_EQ(page.coboxChannels->itemText(1), "Stereo");
    TWavSaveDialogPCMData start;
    // The arguments are rate, bits, float, extensible and stereo, so this is 96 kHz, 8-bit, mono.
    start.SetFormat(96000, 8, false, false, false);
    page.SetWaveFormat(start.Format);
    page.Refresh();
    EXPECT_EQ(changes, 0) << "filling the page is no change";
    EXPECT_EQ(page.coboxFrequency->currentText(), "96000 Hz");
    EXPECT_EQ(page.coboxBits->currentText(), "8 Bit");
    EXPECT_EQ(page.coboxChannels->currentIndex(), 0);

    // The CD button always gives CD audio.
    page.BtnCDROM->click();
    // An untouched record serves as the reference for CD audio, so this check also depends on the
    // defaults of TWavSaveDialogPCMData.
    TWavSaveDialogPCMData cd;
    EXPECT_TRUE(sameFormat(page.Format, cd.Format));
    EXPECT_EQ(page.coboxFrequency->currentText(), "44100 Hz");
    // The button changes rate, bits and channels together but reports once.
    EXPECT_EQ(changes, 1);

    pickText(page.coboxBits, "24 Bit");
    EXPECT_EQ(page.Format.Format.wBitsPerSample, 24);
    EXPECT_TRUE(page.cbExtensible->isEnabled());
    EXPECT_FALSE(page.cbFloat->isEnabled()) << "float needs 32 bits";
    EXPECT_FALSE(page.cbFloat->isChecked());
    page.cbExtensible->click();
    EXPECT_EQ(page.Format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    // Mask 3 is front left (1) plus front right (2), because the CD button has left the page on
    // stereo.
    EXPECT_EQ(page.Format.dwChannelMask, 3u);
    pickText(page.coboxBits, "32 Bit");
    EXPECT_TRUE(page.cbFloat->isEnabled());
    page.cbFloat->click();
    EXPECT_TRUE(page.Format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    // Another rate or channel count keeps the two boxes' choice.
    pickText(page.coboxFrequency, "48000 Hz");
    // Entry 0 is mono, which is why the expected record below passes false for stereo.
    pick(page.coboxChannels, 0);
    TWavSaveDialogPCMData expected;
    expected.SetFormat(48000, 32, true, true, false);
    EXPECT_TRUE(sameFormat(page.Format, expected.Format));
    EXPECT_TRUE(page.cbFloat->isChecked());
    EXPECT_TRUE(page.cbExtensible->isChecked());
    // 16 bits allow neither.
    pickText(page.coboxBits, "16 Bit");
    EXPECT_EQ(page.Format.Format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_FALSE(page.cbExtensible->isChecked());
    EXPECT_FALSE(page.cbExtensible->isEnabled());
    EXPECT_FALSE(page.cbFloat->isChecked());
    // One report for each choice: CD, 24 bit, extensible, 32 bit, float, 48000 Hz, mono, 16 bit.
    // The boxes that 16 bits clear by themselves add none.
    EXPECT_EQ(changes, 8);

    // A float file shows as such.
    expected.SetFormat(44100, 32, true, false, true);
    // This format is float without the extensible form, so the page has to recognise float without
    // relying on an extensible header.
    page.SetWaveFormat(expected.Format);
    page.Refresh();
    EXPECT_TRUE(page.cbFloat->isChecked());
    EXPECT_FALSE(page.cbExtensible->isChecked());
}

TEST_F(Pages, CodecPageListsDriversAndTakesTheChosenFormat)
{
    TWavSaveDialogCodecForm page;
    // This page takes its texts through a pointer, and FormShow puts them on the labels, so the
    // pointer has to be set first.
    page.Texts = &texts;
    watch(page);
    page.FormShow();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(page.Label1->text(), "Driver:");
    ASSERT_GT(page.cbxDriver->count(), 4);
    EXPECT_EQ(page.cbxDriver->currentIndex(), 0) << "without a format the first driver is shown";
    EXPECT_GT(page.cbxFormat->count(), 0) << "with its formats";
    EXPECT_EQ(page.cbxFormat->currentIndex(), -1) << "and none chosen";
    // Tag 0 stands for "no format chosen yet", although a driver and its formats are already
    // listed.
    EXPECT_EQ(page.Format.Ex.wFormatTag, 0);
    EXPECT_TRUE(page.DetailsLabel->text().startsWith(page.cbxDriver->currentText()));

    pickText(page.cbxDriver, "GSM 6.10 Audio CODEC");
    // Changing the driver also refills the format list and clears the format, yet it counts as a
    // single change.
    EXPECT_EQ(changes, 1);
    EXPECT_STREQ(page.DriverDetails.szShortName, "GSM 6.10");
    EXPECT_EQ(page.Format.Ex.wFormatTag, 0) << "a new driver forgets the format";
    pick(page.cbxFormat, 0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(page.Format.Ex.wFormatTag, WAVE_FORMAT_GSM610);
    // GSM 6.10 in a wave file packs two frames, 320 samples, into a block of 65 bytes.
    EXPECT_EQ(page.Format.Ex.nBlockAlign, 65);
    // The details point into the page's own record instead of holding a format themselves. Whoever
    // copies them elsewhere has to redirect the pointer to the new record.
    EXPECT_EQ(page.FormatDetails.pwfx, &page.Format.Ex);
    EXPECT_EQ(QString::fromLatin1(page.FormatDetails.szFormat), page.cbxFormat->currentText());

    // Shown again with that format, the page finds its driver and entry.
    const TWaveFormatRecord chosen = page.Format;
    TWavSaveDialogCodecForm again;
    again.Texts = &texts;
    // The format must be in place before FormShow, which picks the driver and the list entry from
    // it.
    again.Format = chosen;
    again.FormShow();
    EXPECT_EQ(again.cbxDriver->currentText(), "GSM 6.10 Audio CODEC");
    EXPECT_EQ(again.cbxFormat->currentIndex(), 0);
    // The whole record is compared, so showing a format must not alter the extra bytes behind the
    // basic header either.
    EXPECT_EQ(std::memcmp(again.Format.Bytes, chosen.Bytes, WAVEFORMAT_RECORD_SIZE), 0);
}

TEST_F(Pages, MP3PageSwitchesBetweenBitRateAndQuality)
{
    TWavSaveDialogMP3Form page;
    page.Localize(&texts);
    watch(page);
    // Entry 0 is VBR, which leaves ten entries for fixed rates.
    EXPECT_EQ(page.coboxBitrate->count(), 11);
    // Entries 0 to 9 are the VBR qualities; entry 10 switches VBR off.
    EXPECT_EQ(page.coboxVBRQuality->itemText(10), "Constant Bitrate");
    EXPECT_EQ(page.coboxResample->itemText(0), "Auto Target Frequency");

    // A rate the list does not have shows no entry but stays.
    page.Bitrate = 100;
    page.Refresh();
    EXPECT_EQ(page.coboxBitrate->currentIndex(), -1);
    EXPECT_EQ(page.Bitrate, 100);
    EXPECT_EQ(page.coboxVBRQuality->currentIndex(), 10) << "constant bit rate";
    EXPECT_FALSE(page.coboxVBRMaxBitrate->isEnabled());

    // VBR in the bit-rate list takes the quality chosen last.
    pick(page.coboxVBRQuality, 2);
    // Both lists show the same mode: choosing a quality moves the bit-rate list to its VBR entry,
    // and choosing a rate moves the quality list to entry 10.
    EXPECT_TRUE(page.VBR);
    EXPECT_EQ(page.VBRQuality, 2);
    EXPECT_EQ(page.coboxBitrate->currentIndex(), 0);
    pickText(page.coboxBitrate, "192 kbps");
    EXPECT_FALSE(page.VBR);
    EXPECT_EQ(page.Bitrate, 192);
    EXPECT_EQ(page.coboxVBRQuality->currentIndex(), 10);
    EXPECT_EQ(page.coboxVBRMaxBitrate->currentIndex(), -1);
    pick(page.coboxBitrate, 0);
    EXPECT_TRUE(page.VBR);
    // The quality is still 2 because choosing 192 kbps switched the mode without clearing
    // VBRQuality. Bitrate is kept in the same way while VBR is on.
    EXPECT_EQ(page.VBRQuality, 2);
    EXPECT_TRUE(page.coboxVBRMaxBitrate->isEnabled());
    pickText(page.coboxVBRMaxBitrate, "256 kbps max");
    EXPECT_EQ(page.VBRMaxBitrate, 256);
    // Constant bit rate in the quality list brings back the last rate.
    pick(page.coboxVBRQuality, 10);
    EXPECT_FALSE(page.VBR);
    EXPECT_EQ(page.Bitrate, 192);
    EXPECT_EQ(page.coboxBitrate->currentText(), "192 kbps");

    pick(page.coboxEncoderQuality, 3);
    EXPECT_EQ(page.Quality, uint8_t(TWavSaveMP3Quality::mp3BestQuality));
    EXPECT_EQ(page.QualityHintLabel->text(), "very slow encoding but best possible encoding");
    pickText(page.coboxResample, "32000 Hz");
    EXPECT_EQ(page.Resample, 32000);
    pick(page.coboxResample, 0);
    EXPECT_EQ(page.Resample, 32000) << "the automatic entry is the owner's to set";
    EXPECT_FALSE(page.AutoResample);
    page.cbCRC->click();
    page.cbJointStereo->click();
    EXPECT_TRUE(page.CRC);
    EXPECT_TRUE(page.JointStereo);
    // Five choices come from the two mode lists and the maximum, then encoder quality, 32000 Hz,
    // CRC and joint stereo make nine.
    EXPECT_EQ(changes, 9) << "one report per user choice, none for the automatic entry";
}

// The encoder settings of the configuration pass through the page unchanged.
TEST_F(Pages, MP3PageRoundTripsTheEncoderSettings)
{
    struct Case {
        int kbps;
        bool CRC, VBR;
        int VBRQuality, VBRMaxkbps;
        bool JointStereo, AutoFrequency;
        int ResampleFrequency;
        uint8_t Quality;
    };
    // The rows cover all four encoder qualities and both modes. Row three has a rate missing from
    // the list; rows one and four carry a VBR quality while VBR is off. Such values must survive
    // although the page cannot show them.
    const Case cases[] = {
        {192, false, false, 4, 320, false, true, 44100, 2},
        {128, true, true, 0, 256, true, false, 22050, 3},
        {100, false, true, 9, 224, false, false, 24000, 1},
        {320, true, false, 5, 64, true, true, 48000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kbps);
        TCfgMP3Encoder cfg;
        cfg.kbps = c.kbps;
        cfg.CRC = c.CRC;
        cfg.VBR = c.VBR;
        cfg.VBRQuality = c.VBRQuality;
        cfg.VBRMaxkbps = c.VBRMaxkbps;
        cfg.JointStereo = c.JointStereo;
        cfg.AutoFrequency = c.AutoFrequency;
        cfg.ResampleFrequency = c.ResampleFrequency;
        cfg.Quality = c.Quality;
        TWavSaveDialogMP3Data data;
        GetMP3Settings(cfg, data);
        TWavSaveDialogMP3Form page;
        page.Localize(&texts);
        page.SetSettings(data);
        page.Refresh();
        EXPECT_EQ(page.coboxEncoderQuality->currentIndex(), c.Quality);
        EXPECT_EQ(page.cbCRC->isChecked(), c.CRC);
        EXPECT_EQ(page.coboxVBRMaxBitrate->isEnabled(), c.VBR);
        TWavSaveDialogMP3Data out;
        page.GetSettings(out);
        // The copy starts equal to the configuration, so a setting the page lost or altered would
        // count as a change when it is written back.
        TCfgMP3Encoder back = cfg;
        EXPECT_FALSE(PutMP3Settings(out, back)) << "a page left alone changes no setting";
    }
}

} // namespace
