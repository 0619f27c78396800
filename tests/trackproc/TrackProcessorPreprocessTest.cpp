// The session's pre-processing settings in the editor's format: auto-scale
// is never read or written, a reset erases only its own section.
#include "trackproc/core/KlsTrackProcessorPreprocess.h"

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Takes one settings record through its whole life: read from the session's section, changed,
// written, its steps switched off, then reset. The same ini object serves throughout, while the
// file beneath it is replaced between reading and writing.
TEST(TrackProcessorPreprocess, AutoScaleIsNeitherReadNorWritten)
{
    klstest::TempFolder folder;
    const QString path = folder.file(QStringLiteral("klarisonic.ini"));
    // The editor's section says the opposite about iRIAA, so reading the wrong section would show
    // at once.
    ASSERT_TRUE(klstest::writeAll(path, "[Trackprocessor.Preprocess]\niRIAA=1\niRIAAvolume=-9\nResample=1\n"
                                        "ResampleIndex=3\nAutoScale=1\nAutoScalePercent=80\n"
                                        "[EditorPreProcess]\niRIAA=0\n"));
    TIniFile ini(path);
    TWavEditorPreProcessSettings record;
    ReadPreprocessOptions(ini, TrackProcessorPreprocessSection(), record);
    EXPECT_TRUE(record.iRIAA);
    EXPECT_EQ(record.iRIAAvolume, -9);
    EXPECT_TRUE(record.Resample);
    EXPECT_EQ(record.ResampleIndex, 3);
    EXPECT_FALSE(record.AutoScale);
    // The file says 80; -1 is the value a new record starts with, so the key was passed over.
    EXPECT_EQ(record.AutoScalePercent, -1);

    record.Equalization = true;
    record.EqualizationType = 2;
    // The session's section is removed from the file first, so an AutoScale found afterwards could
    // only have come from the write.
    ASSERT_TRUE(klstest::writeAll(path, "[EditorPreProcess]\niRIAA=0\n"));
    WritePreprocessOptions(ini, TrackProcessorPreprocessSection(), record);
    const QByteArray text = klstest::readAll(path);
    for (const char *line : {"iRIAA=1", "iRIAAvolume=-9", "ResampleIndex=3", "Equalization=1", "EqualizationType=2"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();
    EXPECT_FALSE(text.contains("AutoScale")) << text.constData();

    // Three switches are on at this point, iRIAA and Resample from the file and Equalization from
    // the change above.
    ClearPreprocessSteps(record);
    EXPECT_FALSE(record.iRIAA || record.Resample || record.Equalization || record.AutoScale);
    EXPECT_EQ(record.iRIAAvolume, -9); // the values behind the switches stay

    // Unlike the clearing before it, the reset also returns the values to their defaults, so the
    // -9 goes too.
    ResetPreprocessOptions(ini, record);
    EXPECT_FALSE(ini.SectionExists(TrackProcessorPreprocessSection()));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("EditorPreProcess")));
    // Comparing with a new record keeps these checks in step with the defaults of the type.
    const TWavEditorPreProcessSettings defaults;
    EXPECT_EQ(record.iRIAA, defaults.iRIAA);
    EXPECT_EQ(record.iRIAAvolume, defaults.iRIAAvolume);
    EXPECT_EQ(record.ResamplePercentX100, defaults.ResamplePercentX100);
    EXPECT_EQ(record.AutoScalePercent, -1);
}

} // namespace
