// A DSP plug-in as a described filter: the job its descriptor makes runs a
// range exactly as the plug-in form's run does (the same frames bit for
// bit, with its analysis pass and its delay), and the real-time processor
// from the same settings applies the plug-in to a stream.
#include "filters/core/plugins/DspPluginDescriptor.h"

#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "PluginTestSupport.h"

#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace doctest;
using plugintest::Built;

namespace {

// A plug-in library is wrapped as a filter descriptor and then driven along two paths: a job over
// a stored range and a real-time processor over a stream. The processing tests go from Create to
// NewSetup and LoadProfile before they ask the setup to Run or for NewRealTime. The job's result
// is held against a TPluginFilterForm run on a document of its own, while the stream is held
// against computed values. Gain and channel switches are parameters set on the plug-in itself, so
// a value set there counts for the processing that follows.
class DspPluginDescriptor : public DocTest {
protected:
    filtertest::TSettingsFolder FSettings;
};

// Compares the bytes of the frames, so 0.0 and -0.0 count as different, which == on floats would
// let pass. The sizes are compared first, because memcmp takes its length from A alone and would
// read past a shorter B.
bool SameBits(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(TStereoFrame)) == 0;
}

TEST_F(DspPluginDescriptor, ItsJobRunsAsTheFormsRunBitForBit)
{
    // Both ends of a range are included: 0 to 4999 is the whole document of 5000 frames. The cases
    // cover inner ranges, either channel switched off, and a mono document.
    struct Case {
        const char *plugin;
        int start, end;
        bool left, right, stereo;
    } cases[] = {
        {"gainfloat", 1000, 3999, true, true, true},
        {"gain16", 0, 4999, false, true, true},
        {"gain32", 200, 4000, true, false, true},
        {"gaindelay", 500, 4899, true, true, true},
        {"gainscan", 10, 3009, true, true, true},
        {"gainfloat", 0, 4999, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plugin);
        // Each run changes its document in place, so the two runs need one each, made alike.
        Doc byForm(5000, c.stereo), byJob(5000, c.stereo);
        TPluginFilterForm form;
        ASSERT_TRUE(form.LoadPlugin(Built(c.plugin)));
        ASSERT_TRUE(form.PluginDescriptor());
        // Parameter 2 counts hundredths of a dB, so this is -6 dB. The job run further down sets
        // no parameter of its own and must still give the same bits.
        form.SetParameter(2, -600);
        form.SetFrequency(byForm.Wav.Frequency);
        form.SetStereo(c.stereo);
        // The form borrows the store and byForm keeps it; form is declared later and is therefore
        // destroyed first.
        form.WavTmp = byForm.Wav.Tmp.get();
        form.StartFrame = c.start;
        form.EndFrame = c.end;
        form.NumSamples = byForm.Wav.NumSamples;
        form.SetChannelSelected(0, c.left);
        form.SetChannelSelected(1, c.right);
        ASSERT_TRUE(form.Process());

        // The descriptor alone: no form in this run.
        QString error;
        const std::unique_ptr<TDspPluginDescriptor> descriptor = TDspPluginDescriptor::Create(Built(c.plugin), &error);
        ASSERT_TRUE(descriptor) << qPrintable(error);
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        TFilterFormat format;
        format.Frequency = byJob.Wav.Frequency;
        format.Stereo = c.stereo;
        format.Channel[0] = c.left;
        format.Channel[1] = c.right;
        bool modified = false;
        EXPECT_EQ(setup->Run(*byJob.Wav.Tmp, c.start, c.end, format, {}, modified), TFilterRunResult::Done);
        EXPECT_TRUE(modified);
        EXPECT_TRUE(SameBits(byJob.Content(), byForm.Content()));
        // Two runs that both did nothing would also agree with each other, so the result must
        // differ from the starting audio as well.
        EXPECT_FALSE(SameBits(byJob.Content(), byJob.Model)) << "the gain changed the range";
    }
}

TEST_F(DspPluginDescriptor, ItsIdIsTheShortNameAndItRunsInRealTimeWhenThePluginDoes)
{
    const std::unique_ptr<TDspPluginDescriptor> agile = TDspPluginDescriptor::Create(Built("gainfloat"));
    ASSERT_TRUE(agile);
    // The id comes from the short name and differs from the display name checked next.
    EXPECT_EQ(agile->Id(), QStringLiteral("Agile gain"));
    EXPECT_EQ(agile->Name(), QStringLiteral("Gain Float"));
    EXPECT_TRUE(agile->RealTime());
    EXPECT_EQ(agile->StageKey(TDspPluginDescriptor::Scanning), QStringLiteral("ScanningData"));

    const std::unique_ptr<TDspPluginDescriptor> scanning = TDspPluginDescriptor::Create(Built("gainscan"));
    ASSERT_TRUE(scanning);
    EXPECT_FALSE(scanning->RealTime());
    // A plug-in that does not run in real time yields a null processor, so a caller has to test
    // the result.
    EXPECT_FALSE(scanning->NewSetup()->NewRealTime());

    QString error;
    EXPECT_FALSE(TDspPluginDescriptor::Create(Built("badnoprocess"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// -20 dB (the plug-in's parameter 2 in hundredths of a dB) on a stream of
// blocks of any length, with the plug-in's 100 frames of delay reported.
TEST_F(DspPluginDescriptor, TheRealTimeProcessorAppliesThePlugin)
{
    const std::unique_ptr<TDspPluginDescriptor> descriptor = TDspPluginDescriptor::Create(Built("gaindelay"));
    ASSERT_TRUE(descriptor);
    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    setup->LoadProfile(QString());
    // Parameters 0 and 1 switch the gain on for left and right. The gain of -2000 is -20 dB, a
    // factor of 10^(-20/20) = 0.1.
    descriptor->Plugin().SetParameter(0, 1);
    descriptor->Plugin().SetParameter(1, 1);
    descriptor->Plugin().SetParameter(2, -2000);
    std::unique_ptr<TRealTimeProcessor> processor = setup->NewRealTime();
    ASSERT_TRUE(processor);
    processor->SetFrequency(44100);
    processor->SetStereo(true);
    processor->ResetState();
    EXPECT_EQ(processor->GetSampleDelay(), 100);
    std::vector<TStereoFrame> frames(3000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = {float(std::sin(double(i) * 0.05) * 0.5), float(std::cos(double(i) * 0.03) * 0.5)};
    // ProcessStereo overwrites the frames it is given, so the input is kept for the comparison.
    const std::vector<TStereoFrame> input = frames;
    for (size_t at = 0, k = 0; at < frames.size(); ++k) {
        // The lengths run 1, 98, 195 and on to 680 at k = 7, then wrap to 77 at k = 8, and never
        // exceed 700. The minimum cuts the last block to the frames left.
        const size_t n = std::min<size_t>(size_t(1 + k * 97 % 700), frames.size() - at);
        processor->ProcessStereo(frames.data() + at, int(n));
        at += n;
    }
    // Output frame i holds input frame i - 100, so frame 100 is the first that carries input and
    // the ones before it are not compared.
    for (size_t i = 100; i < frames.size(); ++i) {
        ASSERT_NEAR(frames[i].Left, input[i - 100].Left * 0.1, 1e-6) << i;
        ASSERT_NEAR(frames[i].Right, input[i - 100].Right * 0.1, 1e-6) << i;
    }
    // The processor is released before the gain goes back to 0 dB, so that -20 dB does not stay
    // set in the plug-in.
    processor.reset();
    descriptor->Plugin().SetParameter(2, 0);
}

} // namespace
