// The compression drivers and formats as the save dialog lists them, and the
// compression record that finds a format's details and driver.
#include "wavedata/core/formats/CodecObjects.h"
#include "wavedata/core/formats/WavSaveDialogData.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QString shortName(const TCodecDriver *Driver)
{
    return QString::fromLatin1(Driver->Details().szShortName);
}

// Gives the first driver in list order whose short name matches exactly, or nullptr when there is
// none. The pointer is to the list's own item, so use it only while List lives and is not
// enumerated again.
const TCodecDriver *driverNamed(const TCodecDriverList &List, const char *ShortName)
{
    for (int i = 0; i < List.Count(); ++i)
        if (shortName(List.Items(i)) == QLatin1String(ShortName))
            return List.Items(i);
    return nullptr;
}

// 16-bit PCM of a format's rate and channels, which every codec encodes from.
TWaveFormatRecord pcm16Like(const WAVEFORMATEX &Format)
{
    // Fields that are not set here, cbSize among them, keep the values a new record starts with.
    TWaveFormatRecord r;
    r.Ex.wFormatTag = WAVE_FORMAT_PCM;
    r.Ex.nChannels = Format.nChannels;
    r.Ex.nSamplesPerSec = Format.nSamplesPerSec;
    r.Ex.wBitsPerSample = 16;
    r.Ex.nBlockAlign = uint16_t(2 * Format.nChannels);
    // Uses the block size set just above: 44100 Hz stereo gives blocks of 4 bytes and 176400 bytes
    // a second.
    r.Ex.nAvgBytesPerSec = Format.nSamplesPerSec * r.Ex.nBlockAlign;
    return r;
}

TWaveFormatRecord pcm(int Rate, int Bits, int Channels)
{
    TWaveFormatRecord r;
    r.Ex.wFormatTag = WAVE_FORMAT_PCM;
    r.Ex.nChannels = uint16_t(Channels);
    r.Ex.nSamplesPerSec = uint32_t(Rate);
    r.Ex.wBitsPerSample = uint16_t(Bits);
    // Bytes of one frame, needed by the byte rate below: 2 channels of 16 bits give 2 * 16 / 8 =
    // 4. Bits has to be a multiple of 8 for the division to come out even in mono.
    r.Ex.nBlockAlign = uint16_t(Channels * Bits / 8);
    r.Ex.nAvgBytesPerSec = uint32_t(Rate) * r.Ex.nBlockAlign;
    return r;
}

// GSM 6.10 as every player knows it: 320 samples in 65 bytes, 13 kbit/s.
TWaveFormatRecord gsm8000()
{
    TWaveFormatRecord r;
    r.Ex.wFormatTag = WAVE_FORMAT_GSM610;
    r.Ex.nChannels = 1;
    r.Ex.nSamplesPerSec = 8000;
    // 8000 / 320 = 25 blocks a second, times 65 bytes a block.
    r.Ex.nAvgBytesPerSec = 1625;
    r.Ex.nBlockAlign = 65;
    r.Ex.wBitsPerSample = 0;
    // Two bytes follow the 18 of the fixed part. They hold the samples per block, low byte first:
    // 320 is 0x0140, so byte 18 is 0x40 and byte 19 is 0x01.
    r.Ex.cbSize = 2;
    r.Bytes[18] = 320 & 0xFF;
    r.Bytes[19] = 320 >> 8;
    return r;
}

TEST(CodecDriverList, ListsEveryDriverWithFormatsItCanWrite)
{
    TCodecDriverList drivers;
    drivers.Enumerate();
    // Names go into a set because neither their order nor further drivers matter here; only the
    // five below have to be present.
    QSet<QString> names;
    for (int d = 0; d < drivers.Count(); ++d)
        names.insert(shortName(drivers.Items(d)));
    for (const char *expected : {"PCM", "CCITT G.711", "IMA ADPCM", "MS ADPCM", "GSM 6.10"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;

    // Counted over all drivers, so a PCM format listed twice, or under a second driver, changes
    // the total.
    int pcmFormats = 0;
    for (int d = 0; d < drivers.Count(); ++d) {
        const TCodecDriver *driver = drivers.Items(d);
        SCOPED_TRACE(shortName(driver).toStdString());
        // The converter is told by its manufacturer and product numbers, not by its name, so the
        // PCM check below does not lean on the text shown to the user.
        const bool converter = driver->Details().wMid == 1 && driver->Details().wPid == 38;
        const TCodecFormatList *formats = driver->Formats();
        for (int i = 0; i < formats->Count(); ++i) {
            const TCodecFormat *f = formats->Items(i);
            const WAVEFORMATEX &wf = f->Format().Ex;
            EXPECT_EQ(f->DriverId(), driver->DriverId());
            // Compares addresses, not contents: equal bytes in some other buffer would not do,
            // since that buffer could go away before the item does.
            EXPECT_EQ(f->Details().pwfx, &wf) << "the details describe the item's own copy";
            EXPECT_EQ(f->Details().dwFormatTag, wf.wFormatTag);
            EXPECT_NE(f->Details().szFormat[0], '\0') << "every format has a name to list";
            if (wf.wFormatTag == WAVE_FORMAT_PCM) {
                EXPECT_TRUE(converter) << "plain PCM is listed under the PCM converter only";
                ++pcmFormats;
                // PCM needs no encoder, so the query below is left to the compressed formats.
                continue;
            }
            // What the list offers, a save through the compression layer can write.
            const TWaveFormatRecord source = pcm16Like(wf);
            // Only a query: no handle is asked for, so there is no stream to close. The source is
            // 16-bit PCM at the target's own rate and channels, which leaves the codec to encode
            // without resampling or mixing.
            EXPECT_EQ(CompressionStreamOpen(nullptr, nullptr, &source.Ex, &wf, COMPRESSION_STREAMOPENF_QUERY), COMPRESSION_OK)
                << "tag " << wf.wFormatTag << ", " << wf.nSamplesPerSec << " Hz";
        }
    }
    // 7 rates x 8 and 16 bits x mono and stereo, once.
    EXPECT_EQ(pcmFormats, 28);

    const TCodecDriver *gsm = driverNamed(drivers, "GSM 6.10");
    ASSERT_NE(gsm, nullptr);
    const TWaveFormatRecord g = gsm8000();
    // IndexOf gives -1 for a format that is not in the list, so any index from 0 up means found.
    EXPECT_GE(gsm->Formats()->IndexOf(g.Ex), 0) << "GSM 6.10 at 8000 Hz: 65-byte blocks, 1625 bytes a second";
}

TEST(CodecDriverList, FindsAFormatByItsWholeRecord)
{
    TCodecDriverList drivers;
    drivers.Enumerate();
    const TCodecDriver *converter = driverNamed(drivers, "PCM");
    const TCodecDriver *gsm = driverNamed(drivers, "GSM 6.10");
    const TCodecDriver *msadpcm = driverNamed(drivers, "MS ADPCM");
    ASSERT_TRUE(converter && gsm && msadpcm);
    // Turns a driver pointer into its place in the list, so that the expectations hold whatever
    // order the drivers are enumerated in.
    auto indexOfDriver = [&](const TCodecDriver *d) {
        for (int i = 0; i < drivers.Count(); ++i)
            if (drivers.Items(i) == d)
                return i;
        return -1;
    };

    const TWaveFormatRecord cd = pcm(44100, 16, 2);
    EXPECT_EQ(drivers.IndexOf(cd.Ex), indexOfDriver(converter));
    EXPECT_EQ(drivers.IndexOf(gsm8000().Ex), indexOfDriver(gsm));
    // One hertz off is enough to miss: the search wants an equal record and does not settle for
    // the nearest one.
    EXPECT_EQ(drivers.IndexOf(pcm(44101, 16, 2).Ex), -1);
    // MS ADPCM carries its coefficients behind cbSize: one changed byte there
    // is another format.
    TWaveFormatRecord adpcm = msadpcm->Formats()->Items(0)->Format();
    // The first 4 extra bytes of MS ADPCM are the samples per block and the number of
    // coefficients. More than 4 means that the last extra byte, changed below, belongs to the
    // coefficients.
    ASSERT_GT(adpcm.Ex.cbSize, 4);
    EXPECT_EQ(msadpcm->Formats()->IndexOf(adpcm.Ex), 0);
    // The extra bytes start at 18, so this is the last of them; with a cbSize of 32 it would be
    // byte 49. XOR with a value other than zero is sure to change the byte, whatever it held.
    adpcm.Bytes[18 + adpcm.Ex.cbSize - 1] ^= 0x55;
    EXPECT_EQ(msadpcm->Formats()->IndexOf(adpcm.Ex), -1);
    EXPECT_EQ(drivers.IndexOf(adpcm.Ex), -1);
}

TEST(CodecFormatList, OptionsChooseWhatIsListedAndAListWithoutDriverStaysEmpty)
{
    TCodecDriverList drivers;
    drivers.Enumerate();
    const TCodecDriver *gsm = driverNamed(drivers, "GSM 6.10");
    ASSERT_NE(gsm, nullptr);
    // A list of its own, apart from the one the driver keeps, so changing its options leaves
    // gsm->Formats() as the measure to compare with.
    TCodecFormatList list;
    list.SetDriverId(gsm->DriverId());
    list.SetOptions(CodecFormatEnumOption(acmfeHardware));
    list.Enumerate();
    EXPECT_EQ(list.Count(), 0) << "no driver drives hardware";
    list.SetOptions(0);
    EXPECT_EQ(list.Count(), 0) << "an empty list is not enumerated by a change of options";
    list.Enumerate();
    // With no options set, the list holds as many formats as the driver's own one.
    EXPECT_EQ(list.Count(), gsm->Formats()->Count());
    list.SetOptions(CodecFormatEnumOption(acmfeHardware));
    EXPECT_EQ(list.Count(), 0) << "a list with formats is enumerated again";

    // No driver was chosen for this list, so enumerating finds nothing and does not fail.
    TCodecFormatList none;
    none.Enumerate();
    EXPECT_EQ(none.Count(), 0);
}

TEST(WavSaveDialogCodecData, FindsTheDetailsAndTheDriverOfAFormat)
{
    TCodecDriverList drivers;
    drivers.Enumerate();
    struct Case {
        const char *Name;
        TWaveFormatRecord Format;
        bool Details;
        const char *Driver; // nullptr: none found
    };
    TWaveFormatRecord ima16k = driverNamed(drivers, "IMA ADPCM")->Formats()->Items(0)->Format();
    // Only the rate changes and the tag stays. That separates the two searches: the details are
    // still found for the tag, while the driver is looked up by the whole record and is not found.
    ima16k.Ex.nSamplesPerSec = 16000; // readable, but no driver offers it
    TWaveFormatRecord unknown = pcm(8000, 8, 1);
    unknown.Ex.wFormatTag = 0x1234;
    const Case cases[] = {
        {"GSM 6.10", gsm8000(), true, "GSM 6.10"},
        {"CD audio", pcm(44100, 16, 2), true, "PCM"},
        {"IMA ADPCM at a rate no driver lists", ima16k, true, nullptr},
        {"a tag nobody knows", unknown, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWavSaveDialogCodecData data;
        data.SetWaveFormat(&c.Format.Ex);
        // Compares the full record size, not just the 18 + cbSize bytes in use, so the bytes
        // behind the format have to agree as well.
        EXPECT_EQ(std::memcmp(data.Format.Bytes, c.Format.Bytes, WAVEFORMAT_RECORD_SIZE), 0) << "the format is kept";
        EXPECT_EQ(data.FormatDetails.pwfx, &data.Format.Ex);
        EXPECT_EQ(data.FormatDetails.szFormat[0] != '\0', c.Details);
        // A format without details leaves the tag in the details at 0, although the record itself
        // keeps the unknown tag.
        EXPECT_EQ(data.FormatDetails.dwFormatTag, c.Details ? c.Format.Ex.wFormatTag : 0u);
        EXPECT_EQ(QString::fromLatin1(data.DriverDetails.szShortName), QString::fromLatin1(c.Driver ? c.Driver : ""));

        // The details hold a pointer into the object's own Format. A copy made member by member
        // would still point into data, so copying has to set the pointer anew.
        const TWavSaveDialogCodecData copy(data);
        EXPECT_EQ(copy.FormatDetails.pwfx, &copy.Format.Ex) << "a copy describes its own format";
        EXPECT_EQ(std::memcmp(copy.Format.Bytes, data.Format.Bytes, WAVEFORMAT_RECORD_SIZE), 0);
    }
    TWavSaveDialogCodecData cleared;
    const TWaveFormatRecord g = gsm8000();
    // Filled first, so that the empty fields below are the work of Assign(nullptr) and not just
    // those of a new object.
    cleared.SetWaveFormat(&g.Ex);
    cleared.Assign(nullptr);
    EXPECT_EQ(cleared.Format.Ex.wFormatTag, 0);
    EXPECT_EQ(cleared.DriverDetails.szShortName[0], '\0');
}

} // namespace
