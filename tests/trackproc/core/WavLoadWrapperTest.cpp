// The forwarding loader over a real RIFF loader of a sox-made file: the
// same format and samples, a format type of its own when told, no clone.
#include "trackproc/core/KlsTrackProcessorWavLoadWrapper.h"

#include "CdBurnRig.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WavLoadWrapper, PassesEverythingOnAndReportsItsOwnFormatType)
{
    klstest::TempFolder dir;
    const QString file = cdbtest::MakeTrack(dir, QStringLiteral("w.wav"), 3000, 7, 22050, 1);
    TWavLoadRiffPCM reference, loader;
    ASSERT_TRUE(reference.Open(file));
    ASSERT_TRUE(loader.Open(file));

    TTrackProcessorWavLoadWrapper w(nullptr, &loader);
    EXPECT_EQ(w.FileName(), file);
    EXPECT_EQ(w.Frequency(), 22050);
    EXPECT_FALSE(w.Stereo());
    EXPECT_EQ(w.BitsPerSample(), 16);
    EXPECT_EQ(w.NumSamples(), 3000);
    EXPECT_EQ(FileFormatNumber(w.FormatType()), 1);
    EXPECT_EQ(w.FileSize(), reference.FileSize());

    w.OverrideFormatType(FileFormatFromNumber(85));
    EXPECT_EQ(FileFormatNumber(w.FormatType()), 85);
    EXPECT_EQ(FileFormatNumber(loader.FormatType()), 1);

    std::vector<TStereoFrame> a(1000), b(1000);
    w.SetPosition(500);
    EXPECT_EQ(loader.Position(), 500);
    reference.SetPosition(500);
    ASSERT_EQ(w.ReadSamples(a.data(), 1000), 1000);
    ASSERT_EQ(reference.ReadSamples(b.data(), 1000), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a[size_t(i)].Left, b[size_t(i)].Left) << i;
    EXPECT_EQ(w.Position(), 1500);
    EXPECT_EQ(w.Clone(nullptr), nullptr);

    w.OverrideFormatType(loader.FormatType());
    w.Close();
    EXPECT_TRUE(loader.FileName().isEmpty()); // closed with the wrapper
    ASSERT_TRUE(w.Open(file)); // opens the wrapped loader again
    EXPECT_EQ(w.NumSamples(), 3000);

    TTrackProcessorWavLoadWrapper none(nullptr, nullptr);
    EXPECT_EQ(none.Frequency(), 0);
    EXPECT_EQ(FileFormatNumber(none.FormatType()), 0);
    EXPECT_TRUE(none.FileName().isEmpty());
    EXPECT_FALSE(none.Open(file));
}

} // namespace
