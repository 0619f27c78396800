#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/IniFile.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/CodecFormatIni.h"

#include <gtest/gtest.h>

#include <cstring>

using klstest::TempFolder;

namespace {

// An IMA ADPCM record with its two extra bytes (samples per block 505).
TWaveFormatRecord imaRecord()
{
    TWaveFormatRecord r;
    r.Ex = WAVEFORMATEX{WAVE_FORMAT_IMA_ADPCM, 1, 22050, 11100, 256, 4, 2};
    r.Bytes[18] = 0xF9;
    r.Bytes[19] = 0x01;
    return r;
}

} // namespace

// 20 bytes become 40 digits, last byte first; they read back as they were.
TEST(CodecFormatIni, WritesTheRecordBackwardsInHexAndReadsItBack)
{
    TempFolder tmp;
    const QString ini = tmp.file("klarisonic.ini");
    const TWaveFormatRecord r = imaRecord();
    WriteCodecFormat(ini, "ACM", "Format", r.Ex);
    // Worked out by hand: 01F9 0002 0004 0100 00002B5C 00005622 0001 0011.
    EXPECT_EQ(TIniFile(ini).ReadString("ACM", "Format", ""), "01F900020004010000002B5C0000562200010011");
    TWaveFormatRecord back;
    ReadCodecFormat(ini, "ACM", "Format", back);
    EXPECT_EQ(std::memcmp(back.Bytes, r.Bytes, sizeof(r.Bytes)), 0);
}

// Damaged values read as no format at all.
TEST(CodecFormatIni, DamagedValuesReadAsAnEmptyRecord)
{
    TempFolder tmp;
    const QString ini = tmp.file("klarisonic.ini");
    const QString good = "01F900020004010000002B5C0000562200010011";
    struct Case {
        const char *Name;
        QString Value;
        bool Reads;
    } cases[] = {
        {"whole", good, true},
        {"an odd digit in front is left out", "7" + good, true},
        {"lower-case digits", good.toLower(), true},
        {"shorter than 18 bytes", good.right(34), false},
        {"a pair that is not hexadecimal", good.left(20) + "G0" + good.mid(22), false},
        {"a sign in a pair", good.left(20) + "+1" + good.mid(22), false},
        {"a blank in a pair", good.left(20) + " 1" + good.mid(22), false},
        {"missing", QString(), false},
    };
    const TWaveFormatRecord want = imaRecord();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TCacheIniFile w(ini);
            w.WriteString("ACM", "Format", c.Value);
            w.UpdateFile();
        }
        TWaveFormatRecord r;
        r.Bytes[0] = 0x55; // whatever was there before goes
        ReadCodecFormat(ini, "ACM", "Format", r);
        if (c.Reads) {
            EXPECT_EQ(std::memcmp(r.Bytes, want.Bytes, sizeof(r.Bytes)), 0);
        } else {
            EXPECT_EQ(r.Ex.wFormatTag, 0);
            EXPECT_EQ(r.Length(), 18);
        }
    }

    // At most 530 bytes are taken from a longer value.
    TCacheIniFile w(ini);
    w.WriteString("ACM", "Format", QString(2 * 600, 'A'));
    w.UpdateFile();
    TWaveFormatRecord r;
    ReadCodecFormat(ini, "ACM", "Format", r);
    EXPECT_EQ(r.Bytes[WAVEFORMAT_RECORD_SIZE - 1], 0xAA);
}
