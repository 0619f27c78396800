// The suite's own DSP plug-ins run from their descriptors over a store, with
// no window anywhere: the test gain plug-ins at -6 dB change the selected
// channels of the range only, their delay compensated, after the analysis
// pass a plug-in asks for.
#include "FilterRunTable.h"

#include "filters/core/plugins/DspPluginDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace filterruns;

namespace {

QString Built(const char *Name)
{
    return QString::fromUtf8(DspPluginFolder()) + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".so");
}

class HeadlessPlugins : public ::testing::Test {
protected:
    // Declared before FUseClock, which refers to it: members are destroyed in reverse order, so
    // the clock outlives its use.
    TSteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(HeadlessPlugins, AGainPluginRunsItsRangeFromItsDescriptor)
{
    struct Case {
        const char *plugin;
        bool left, right;
        // 16-bit samples: the plug-in's format rounds, and holds full scale.
        bool sixteen;
    } cases[] = {
        {"gainfloat", true, true, false},
        {"gain32", false, true, false},
        {"gaindelay", true, true, false},
        {"gainscan", true, false, true},
    };
    // Parameter 2 takes the gain in hundredths of a decibel: -600 is -6 dB, and 10^(-6/20) gives a
    // factor of about 0.501.
    const double scale = std::pow(10.0, -600 / 2000.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plugin);
        TProgramIni ini("");
        ASSERT_TRUE(ini.Written);
        QString error;
        const std::unique_ptr<TDspPluginDescriptor> descriptor = TDspPluginDescriptor::Create(Built(c.plugin), &error);
        ASSERT_TRUE(descriptor) << qPrintable(error);
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        // Set after the profile is loaded, so that loading cannot replace the gain under test.
        descriptor->Plugin().SetParameter(2, -600);
        TMaterialStore store;
        ASSERT_TRUE(store.Opened);
        TFilterFormat format;
        format.Frequency = Rate;
        format.Stereo = true;
        format.Channel[0] = c.left;
        format.Channel[1] = c.right;
        bool modified = false;
        ASSERT_EQ(setup->Run(store.Store, Start, End, format, {}, modified), TFilterRunResult::Done);
        EXPECT_TRUE(modified);
        if (descriptor->Plugin().NeedScan()) {
            // Both ends belong to the range: 1500 to 107500 makes 106001 frames.
            EXPECT_EQ(descriptor->Plugin().GetParameter(3), End - Start + 1) << "the analysis pass saw the range";
        }
        const std::vector<TStereoFrame> input = Material(), got = store.Content();
        // One and a half 16-bit steps, about 0.000046, leave room for rounding; the other plug-ins
        // must match to within 0.000001.
        const double tolerance = c.sixteen ? 1.5 / 32768 : 1e-6;
        // The expected value of a sample inside the range. The louder half of the left channel can
        // peak near 1.05, so the 16-bit case limits the input first and scales it afterwards: 1.05
        // becomes 32767/32768, then about 0.501.
        const auto want = [&](float x, bool changed) {
            if (!changed)
                return double(x);
            return (c.sixteen ? std::clamp(double(x), -1.0, 32767.0 / 32768) : double(x)) * scale;
        };
        // Output frame i is held against input frame i, so a delay left uncompensated would show
        // as a shift. The ASSERTs stop at the first bad frame instead of reporting thousands.
        for (int i = 0; i < Frames; ++i) {
            const bool inside = i >= Start && i <= End;
            const TStereoFrame &in = input[size_t(i)], &out = got[size_t(i)];
            if (!inside) {
                // Outside the range the samples must be equal exactly, with no tolerance even for
                // the 16-bit plug-in.
                ASSERT_EQ(out.Left, in.Left) << i;
                ASSERT_EQ(out.Right, in.Right) << i;
                continue;
            }
            ASSERT_NEAR(out.Left, want(in.Left, c.left), tolerance) << i;
            ASSERT_NEAR(out.Right, want(in.Right, c.right), tolerance) << i;
        }
        descriptor->Plugin().SetParameter(2, 0);
    }
}

} // namespace
