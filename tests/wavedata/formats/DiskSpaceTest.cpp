#include "support/TestSupport.h"
#include "wavedata/core/formats/DiskSpace.h"
#include "wavedata/core/formats/KlsAdPcm.h"

#include <QStorageInfo>
#include <gtest/gtest.h>

using klstest::TempFolder;

// The estimates, worked out by hand from the rates of each type.
TEST(DiskSpace, EstimatesTheSizeByFileType)
{
    struct Case {
        const char *Name;
        int64_t Frames;
        int Rate, Bits;
        bool Stereo;
        int Type, Format;
        int64_t Bytes;
    } cases[] = {
        {"RIFF 16-bit stereo", 44100, 44100, 16, true, 1, 1, 176400},
        {"RIFF 24-bit mono", 1000, 48000, 24, false, 1, 1, 3000},
        {".kls UAC: 320 kbit/s", 441000, 44100, 16, true, 2, 3, 400000},
        {"MP3: 256 kbit/s", 22050, 44100, 16, true, 3, 85, 16000},
        {"MP3 without a rate", 22050, 0, 16, true, 3, 85, 0},
        {".kls ADPCM", 2042 * 3, 44100, 16, false, 2, 2, AdPcmDataSize(2042 * 3, false) + 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EstimatedFileBytes(c.Frames, c.Rate, c.Bits, c.Stereo, FileTypeFromNumber(c.Type),
                                     FileFormatFromNumber(c.Format)),
                  c.Bytes);
    }
}

TEST(DiskSpace, ComparesWithTheFreeSpaceOfTheFolder)
{
    TempFolder tmp;
    const int64_t free = QStorageInfo(tmp.path()).bytesAvailable();
    ASSERT_GT(free, 100000);
    // Plain 8-bit mono samples: a frame is a byte. Wide margins: others
    // write to the same disk meanwhile.
    const TWavFileType riff = FileTypeFromNumber(1);
    const TWavFileFormat pcm = FileFormatFromNumber(1);
    EXPECT_TRUE(CheckFreeDiskSpace(tmp.path(), free / 2, 44100, 8, false, riff, pcm));
    EXPECT_FALSE(CheckFreeDiskSpace(tmp.path(), free * 2, 44100, 8, false, riff, pcm));
    // Nothing to ask: no refusal.
    EXPECT_TRUE(CheckFreeDiskSpace(QString(), int64_t(1) << 60, 44100, 16, true, riff, pcm));
}
