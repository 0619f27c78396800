// A VST plug-in as a described filter: the job its descriptor makes, over an
// instance opened with the saved state and no window, runs a range exactly
// as the VST form's run does (bit for bit, the plug-in's delay compensated),
// and its real-time processor gives the blocks the form's instance gives.
#include "filters/core/plugins/VstPluginDescriptor.h"

#include "VstTestSupport.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/VstHost.h"
#include "filters/forms/plugins/KlsFilterPluginVST.h"
#include "support/TestPaths.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace doctest;

namespace {

// Compares two routes through one plug-in: the filter window's form, and the setup or real-time
// processor that a descriptor creates. Each test first has a form save an edited state and then
// creates the descriptor, so the second route can learn of the edit through the saved state alone.
// The form keeps its live instance and serves as the reference. Both routes get equal input, and a
// rounding difference in a single sample is enough to fail a test.
const QString Gain = QString::fromUtf8(klstest::paths::VstPluginDir) + QStringLiteral("gain.so");

class VstDescriptor : public DocTest {
protected:
    filtertest::TSettingsFolder FSettings;

    // The form's instance on program 1 with its gain moved, saved as the
    // plug-in's state.
    static void SaveEdited(TVstPluginFilterForm &Form)
    {
        // The program goes first because a switch brings in that program's own values: chosen
        // after the 0.3, program 1 would put its own gain of 0.5 back.
        Form.Engine().SetProgram(1);
        vstplugSetParam(Form.Engine().Handle(), 0, 0.3);
        Form.Engine().SaveState(false);
    }
};

bool SameBits(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    // The size check comes first so that memcmp cannot read past the shorter vector. Comparing
    // bytes is stricter than == on floats: 0.0 and -0.0 differ here.
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(TStereoFrame)) == 0;
}

TEST_F(VstDescriptor, ItsJobRunsTheSavedStateAsTheFormsRunBitForBit)
{
    // Both ends are inclusive: 1000 to 6999 is 6000 frames, 0 to 7999 the whole document. The last
    // two cases each leave one channel unselected.
    struct Case {
        int start, end;
        bool left, right;
    } cases[] = {{1000, 6999, true, true}, {0, 7999, false, true}, {300, 5000, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        Doc byForm(8000), byJob(8000);
        TVstPluginFilterForm form;
        ASSERT_TRUE(form.LoadPlugin(Gain));
        SaveEdited(form);
        form.SetFrequency(byForm.Wav.Frequency);
        form.SetStereo(true);
        form.WavTmp = byForm.Wav.Tmp.get();
        form.StartFrame = c.start;
        form.EndFrame = c.end;
        form.NumSamples = byForm.Wav.NumSamples;
        form.SetChannelSelected(0, c.left);
        form.SetChannelSelected(1, c.right);
        ASSERT_TRUE(form.Process());

        QString error;
        const std::unique_ptr<TVstPluginDescriptor> descriptor = TVstPluginDescriptor::Create(Gain, &error);
        ASSERT_TRUE(descriptor) << qPrintable(error);
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        TFilterFormat format;
        format.Frequency = byJob.Wav.Frequency;
        format.Stereo = true;
        format.Channel[0] = c.left;
        format.Channel[1] = c.right;
        bool modified = false;
        EXPECT_EQ(setup->Run(*byJob.Wav.Tmp, c.start, c.end, format, {}, modified), TFilterRunResult::Done);
        EXPECT_TRUE(modified);
        // Whole documents are compared, so frames outside the range and an unselected channel must
        // match as well.
        EXPECT_TRUE(SameBits(byJob.Content(), byForm.Content()));
        // Without this, two runs that both did nothing would pass the comparison above.
        EXPECT_FALSE(SameBits(byJob.Content(), byJob.Model)) << "the plug-in changed the range";
    }
}

TEST_F(VstDescriptor, ItsIdAndItsRealTimeProcessorFollowThePlugin)
{
    TVstPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(Gain));
    SaveEdited(form);
    const std::unique_ptr<TVstPluginDescriptor> descriptor = TVstPluginDescriptor::Create(Gain);
    ASSERT_TRUE(descriptor);
    QString shortName;
    form.GetShortName(shortName);
    EXPECT_EQ(descriptor->Id(), shortName);
    EXPECT_TRUE(descriptor->Id().startsWith(QLatin1String("VST:")));
    EXPECT_TRUE(descriptor->RealTime());

    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    std::unique_ptr<TRealTimeProcessor> processor = setup->NewRealTime();
    ASSERT_TRUE(processor);
    processor->SetFrequency(44100);
    processor->SetStereo(true);
    processor->ResetState();
    form.SetFrequency(44100);
    form.SetStereo(true);
    form.BeginProcess();
    EXPECT_EQ(processor->GetSampleDelay(), form.GetSampleDelay());
    std::vector<TStereoFrame> byProcessor(6000);
    for (size_t i = 0; i < byProcessor.size(); ++i)
        byProcessor[i] = {float(std::sin(double(i) * 0.07) * 0.6), float(std::sin(double(i) * 0.011) * 0.4)};
    // Copied before the loop, because both sides process their blocks in place.
    std::vector<TStereoFrame> byForm = byProcessor;
    // Uneven blocks of 1 to 900 frames, the same for both sides: 1, 132, 263 and so on up to 787,
    // then 917 % 900 + 1 = 18. The last one is cut to what remains, 164 frames instead of 297.
    for (size_t at = 0, k = 0; at < byProcessor.size(); ++k) {
        const int n = int(std::min<size_t>(size_t(1 + k * 131 % 900), byProcessor.size() - at));
        processor->ProcessStereo(byProcessor.data() + at, n);
        form.ProcessBlock(byForm.data() + at, n);
        at += size_t(n);
    }
    form.EndProcess();
    EXPECT_TRUE(SameBits(byProcessor, byForm));

    QString error;
    EXPECT_FALSE(TVstPluginDescriptor::Create(QString::fromUtf8(klstest::paths::VstPluginDir) +
                                                  QStringLiteral("not-a-library.so"),
                                              &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
