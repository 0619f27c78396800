// The recorder's real-time filters by id: every fixed id (in any case)
// makes its window and runs it, other ids and non-real-time plug-ins give
// none, the limiter bends a loud tone as its stored settings say, a stopped
// echo forgets its delay lines, and a plug-in's short name runs the plug-in
// (in the recorder's chain with no window until its set-up opens).
#include "filters/forms/framework/KlsFilterProcessBlock.h"

#include "FilterTestSupport.h"
#include "PluginTestSupport.h"

#include "filters/forms/dynamics/DynamicProcessorDialog.h"
#include "filters/forms/dynamics/KlsFilterLimiter.h"
#include "filters/forms/effects/EchoProcessorDialog.h"
#include "filters/forms/effects/KlsFilterStereoExpander.h"
#include "filters/forms/effects/KlsFilterVibratoTremolo.h"
#include "filters/forms/effects/ReverbProcessorDialog.h"
#include "filters/forms/equalizers/KlsEqualizer.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "filters/forms/restoration/KlsFilterFFTDNR.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using plugintest::CopyBuilt;

namespace {

std::vector<TStereoFrame> Sine(double Hz, double Amplitude, int Frames, int Rate = 44100)
{
    std::vector<TStereoFrame> v(static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; ++i) {
        const float x = float(Amplitude * std::sin(2 * M_PI * Hz * i / Rate));
        v[size_t(i)] = TStereoFrame{x, x};
    }
    return v;
}

float Peak(const std::vector<TStereoFrame> &V, size_t From = 0)
{
    float p = 0;
    for (size_t i = From; i < V.size(); ++i)
        p = std::max({p, std::fabs(V[i].Left), std::fabs(V[i].Right)});
    return p;
}

// Runs Frames through the window in blocks of at most 512, as the recorder does.
void RunBlocks(QWidget *Form, std::vector<TStereoFrame> &Frames)
{
    for (size_t at = 0; at < Frames.size(); at += 512) {
        const int n = int(std::min<size_t>(512, Frames.size() - at));
        ASSERT_TRUE(ProcessRealTimeFilter(Form, Frames.data() + at, 32767, n));
    }
}

class RecorderFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        FTop = FFolder.path() + QStringLiteral("/Plugins/");
        ASSERT_TRUE(CopyBuilt("gain16", FTop + QStringLiteral("gain16.so")));
        ASSERT_TRUE(CopyBuilt("gainscan", FTop + QStringLiteral("gainscan.so")));
        ASSERT_TRUE(CopyBuilt("gaindelay", FTop + QStringLiteral("gaindelay.so")));
        ScanFilterPlugins(FTop);
    }
    void TearDown() override { ScanFilterPlugins(FFolder.path() + QStringLiteral("/none/")); }

    std::unique_ptr<QWidget> make(const QString &Id, int Rate = 44100, bool Stereo = true)
    {
        return std::unique_ptr<QWidget>(CreateRealTimeFilter(&FOwner, Id, Rate, Stereo));
    }

    filtertest::TSettingsFolder FSettings;
    klstest::TempFolder FFolder;
    QString FTop;
    QWidget FOwner;
};

TEST_F(RecorderFilters, EveryFixedIdMakesItsWindowWhichRunsABlock)
{
    struct Case {
        const char *id;
        std::function<bool(QWidget *)> is;
    };
    const Case cases[] = {
        {"fiStereoExpander", [](QWidget *w) { return dynamic_cast<TStereoExpanderRealTime *>(w); }},
        {"FIEQU", [](QWidget *w) { return dynamic_cast<TEqualizerFormRealTime *>(w); }},
        {"fiequ", [](QWidget *w) { return dynamic_cast<TEqualizerFormRealTime *>(w); }},
        {"fiReverb", [](QWidget *w) { return dynamic_cast<TReverbProcessorForm *>(w); }},
        {"FiEcho", [](QWidget *w) { return dynamic_cast<TEchoProcessorForm *>(w); }},
        {"fiVibratoTremolo", [](QWidget *w) { return dynamic_cast<TVibratoTremoloFilterForm *>(w); }},
        {"fiDynamic", [](QWidget *w) { return dynamic_cast<TDynamicProcessorForm *>(w); }},
        {"fiLimiter", [](QWidget *w) { return dynamic_cast<TLimiterFilterForm *>(w); }},
        {"fiFFTDNR", [](QWidget *w) { return dynamic_cast<TFFTDNRFilterForm *>(w); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<QWidget> form = make(QLatin1String(c.id));
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(c.is(form.get()));
        EXPECT_EQ(form->parent(), &FOwner);
        EXPECT_FALSE(form->isVisible());
        int delay = -1;
        EXPECT_TRUE(PrepareRealTimeFilter(form.get(), true, delay));
        EXPECT_GE(delay, 0);
        const int started = delay;
        std::vector<TStereoFrame> block = Sine(440, 0.25, 4096);
        RunBlocks(form.get(), block);
        for (const TStereoFrame &f : block)
            ASSERT_TRUE(std::isfinite(f.Left) && std::isfinite(f.Right));
        EXPECT_TRUE(PrepareRealTimeFilter(form.get(), false, delay));
        EXPECT_EQ(delay, started) << "a built-in filter tells its delay at the stop too";
    }
    // Filters that do not run in real time, and names of nothing.
    for (const char *id : {"fiHiPass", "fiClickPop", "", "Limiter", "no such filter", "Scanning Gain"})
        EXPECT_EQ(make(QLatin1String(id)), nullptr) << id;
}

// Every filter the registry lets the recorder run opens its window and
// runs as a processor under its registered id, in whatever case it is named.
TEST_F(RecorderFilters, EveryRegisteredRecorderFilterMakesItsWindowAndProcessor)
{
    ASSERT_FALSE(RecorderFilterIds().isEmpty());
    for (const QString &id : RecorderFilterIds()) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_NE(make(id.toUpper()), nullptr);
        std::unique_ptr<TRealTimeFilterProcessor> processor =
            TRealTimeFilterProcessor::Create(id.toLower(), 44100, true);
        ASSERT_NE(processor, nullptr);
        EXPECT_NE(processor->Form(), nullptr);
    }
}

// Limit 50 %, saturation 5 %: a tone at 90 % comes out at most at 55 %, one
// at 30 % passes as it was.
TEST_F(RecorderFilters, TheLimiterTakesItsStoredSettings)
{
    ASSERT_TRUE(FSettings.WriteIni("[LimiterFilter]\nLimit=50\nSaturation=5\n"));
    std::unique_ptr<QWidget> limiter = make(QStringLiteral("fiLimiter"));
    ASSERT_NE(limiter, nullptr);
    int delay = -1;
    StartRealTimeFilter(limiter.get(), delay);
    EXPECT_EQ(delay, 0);
    std::vector<TStereoFrame> loud = Sine(1000, 0.9, 8820);
    RunBlocks(limiter.get(), loud);
    EXPECT_LE(Peak(loud), 0.55f + 1e-4f);
    EXPECT_GT(Peak(loud), 0.50f);
    std::vector<TStereoFrame> quiet = Sine(1000, 0.3, 8820);
    const std::vector<TStereoFrame> before = quiet;
    RunBlocks(limiter.get(), quiet);
    for (size_t i = 0; i < quiet.size(); ++i)
        ASSERT_FLOAT_EQ(quiet[i].Left, before[i].Left) << i;
}

// The echo repeats an impulse 500 ms later; stopped in between, it has
// forgotten it.
TEST_F(RecorderFilters, AStoppedEchoForgetsItsDelayLines)
{
    auto feed = [](QWidget *Echo, bool StopBetween) {
        std::vector<TStereoFrame> head(13230, TStereoFrame{0, 0});
        head[0] = TStereoFrame{1.0f, 1.0f};
        RunBlocks(Echo, head);
        if (StopBetween) {
            StopRealTimeFilter(Echo);
            int delay = -1;
            EXPECT_TRUE(PrepareRealTimeFilter(Echo, false, delay));
            EXPECT_EQ(delay, 0);
        }
        std::vector<TStereoFrame> tail(44100, TStereoFrame{0, 0});
        RunBlocks(Echo, tail);
        return Peak(tail);
    };
    std::unique_ptr<QWidget> running = make(QStringLiteral("fiEcho"));
    std::unique_ptr<QWidget> stopped = make(QStringLiteral("fiEcho"));
    ASSERT_TRUE(running && stopped);
    EXPECT_GT(feed(running.get(), false), 0.1f) << "the echo of the impulse";
    EXPECT_EQ(feed(stopped.get(), true), 0.0f);
}

// "gain sixteen" is a real-time plug-in's short name: its window runs the
// plug-in (-6 dB by its gain parameter).
TEST_F(RecorderFilters, APluginsShortNameRunsThePlugin)
{
    std::unique_ptr<QWidget> form = make(QStringLiteral("gain sixteen"));
    ASSERT_NE(form, nullptr);
    auto *plugin = dynamic_cast<TPluginFilterForm *>(form.get());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->PluginPath(), FTop + QStringLiteral("gain16.so"));
    EXPECT_EQ(make(QStringLiteral("Gain Sixteen")), nullptr) << "short names match exactly";
    plugin->SetParameter(2, -600);
    int delay = -1;
    ASSERT_TRUE(PrepareRealTimeFilter(form.get(), true, delay));
    EXPECT_EQ(delay, 0);
    std::vector<TStereoFrame> tone = Sine(1000, 0.8, 8820);
    RunBlocks(form.get(), tone);
    EXPECT_NEAR(Peak(tone), 0.8 * std::pow(10.0, -6.0 / 20.0), 2e-3);
    EXPECT_TRUE(PrepareRealTimeFilter(form.get(), false, delay));
}

// In the recorder's chain the plug-in runs from its descriptor with no
// window; its settings window, once open, is what runs.
TEST_F(RecorderFilters, APluginAsAProcessorRunsWithoutItsWindowUntilItsSetUpOpens)
{
    const qsizetype widgets = QApplication::allWidgets().size();
    std::unique_ptr<TRealTimeFilterProcessor> processor =
        TRealTimeFilterProcessor::Create(QStringLiteral("gain sixteen"), 44100, true);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(TRealTimeFilterProcessor::Create(QStringLiteral("Scanning Gain"), 44100, true), nullptr)
        << "not a real-time plug-in";
    // The module's gain, which every user of the file shares: -6 dB.
    std::unique_ptr<QWidget> form = make(QStringLiteral("gain sixteen"));
    auto *plugin = dynamic_cast<TPluginFilterForm *>(form.get());
    ASSERT_NE(plugin, nullptr);
    plugin->SetParameter(2, -600);
    form.reset();
    const qsizetype before = QApplication::allWidgets().size();
    ASSERT_EQ(before, widgets);

    processor->ResetState();
    EXPECT_EQ(processor->GetSampleDelay(), 0);
    std::vector<TStereoFrame> tone = Sine(1000, 0.8, 8820);
    for (size_t at = 0; at < tone.size(); at += 700)
        processor->ProcessStereo(tone.data() + at, int(std::min<size_t>(700, tone.size() - at)));
    EXPECT_NEAR(Peak(tone), 0.8 * std::pow(10.0, -6.0 / 20.0), 2e-3);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "the processor made a window";

    ASSERT_TRUE(processor->ShowSetup());
    auto *window = dynamic_cast<TPluginFilterForm *>(processor->Form());
    ASSERT_NE(window, nullptr);
    window->SetParameter(2, -1200);
    std::vector<TStereoFrame> again = Sine(1000, 0.8, 8820);
    processor->ProcessStereo(again.data(), int(again.size()));
    EXPECT_NEAR(Peak(again), 0.8 * std::pow(10.0, -12.0 / 20.0), 2e-3);
}

// A plug-in that delays by 100 frames at -6 dB, its set-up opened and its
// window closed half-way through the stream: every frame out is the input
// 100 frames earlier at -6 dB, with no break where the window came and
// went, and the gain set through the window is heard.
TEST_F(RecorderFilters, OpeningAPluginsSetUpLeavesTheStreamUnbroken)
{
    std::unique_ptr<TRealTimeFilterProcessor> processor =
        TRealTimeFilterProcessor::Create(QStringLiteral("Delayed Gain"), 44100, true);
    ASSERT_NE(processor, nullptr);
    // The module's gain, which every user of the file shares: 0 dB.
    std::unique_ptr<QWidget> plain = make(QStringLiteral("Delayed Gain"));
    ASSERT_NE(dynamic_cast<TPluginFilterForm *>(plain.get()), nullptr);
    dynamic_cast<TPluginFilterForm *>(plain.get())->SetParameter(2, 0);
    plain.reset();
    processor->ResetState();
    EXPECT_EQ(processor->GetSampleDelay(), 100);
    const std::vector<TStereoFrame> in = Sine(441, 0.8, 12000);
    std::vector<TStereoFrame> out = in;
    const int split = 5000, changed = 9000;
    processor->ProcessStereo(out.data(), 1000);
    ASSERT_TRUE(processor->ShowSetup());
    auto *window = dynamic_cast<TPluginFilterForm *>(processor->Form());
    ASSERT_NE(window, nullptr);
    window->SetParameter(2, -600);
    processor->ProcessStereo(out.data() + 1000, split - 1000);
    window->close();
    processor->ProcessStereo(out.data() + split, changed - split);
    window->SetParameter(2, -1200);
    processor->ProcessStereo(out.data() + changed, int(out.size()) - changed);
    auto expected = [&](size_t I) {
        if (I < 100)
            return 0.0f;
        const double dB = I < 1000 ? 0 : I < size_t(changed) ? -6 : -12;
        return float(in[I - 100].Left * std::pow(10.0, dB / 20.0));
    };
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i].Left, expected(i), 1e-5) << i;
        ASSERT_NEAR(out[i].Right, expected(i), 1e-5) << i;
    }
}

TEST_F(RecorderFilters, AWindowThatIsNoFilterIsLeftAlone)
{
    QWidget plain;
    std::vector<TStereoFrame> block = Sine(1000, 0.5, 512);
    const std::vector<TStereoFrame> before = block;
    int delay = -1;
    EXPECT_FALSE(PrepareRealTimeFilter(&plain, true, delay));
    EXPECT_EQ(delay, 0);
    EXPECT_FALSE(ProcessRealTimeFilter(&plain, block.data(), 0, 512));
    EXPECT_FALSE(ProcessRealTimeFilter(nullptr, block.data(), 0, 512));
    EXPECT_EQ(std::memcmp(block.data(), before.data(), block.size() * sizeof(TStereoFrame)), 0);
    EXPECT_FALSE(ShowRealTimeFilterSetup(nullptr));
}

// The recorder's pump holds processors: the window behind one is started on
// the first reset, and its latency is the window's.
TEST_F(RecorderFilters, AsAProcessorTheWindowRunsAndReportsItsDelay)
{
    EXPECT_EQ(TRealTimeFilterProcessor::Create(QStringLiteral("fiNothing"), 44100, true), nullptr);
    std::unique_ptr<TRealTimeFilterProcessor> dnr =
        TRealTimeFilterProcessor::Create(QStringLiteral("fiFFTDNR"), 44100, true);
    ASSERT_NE(dnr, nullptr);
    dnr->ResetState();
    auto *form = dynamic_cast<TFFTDNRFilterForm *>(dnr->Form());
    ASSERT_NE(form, nullptr);
    EXPECT_GT(dnr->GetSampleDelay(), 0);
    EXPECT_EQ(dnr->GetSampleDelay(), form->GetSampleDelay());
    std::vector<TStereoFrame> block = Sine(1000, 0.5, 4096);
    dnr->ProcessStereo(block.data(), int(block.size()));
    // The first frames out are the latency: silence before the tone arrives.
    EXPECT_LT(Peak(std::vector<TStereoFrame>(block.begin(), block.begin() + 64)), 1e-3f);
}

} // namespace

namespace {

// A built-in filter runs in the recorder's chain from its descriptor, with
// no window: the same output as its window gives from the same stored
// settings, bit for bit, over a tone cut into uneven blocks.
TEST_F(RecorderFilters, ABuiltInFilterRunsWithoutItsWindowAsItsWindowDoes)
{
    ASSERT_TRUE(FSettings.WriteIni("[LimiterFilter]\nLimit=40\nSaturation=10\n"));
    const int blocks[] = {512, 1, 700, 0, 4096, 33};
    for (const char *id : {"fiStereoExpander", "fiEqu", "fiReverb", "fiEcho", "fiVibratoTremolo", "fiDynamic",
                           "fiLimiter", "fiFFTDNR"}) {
        SCOPED_TRACE(id);
        std::vector<TStereoFrame> tone = Sine(330, 0.7, 20000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i].Right = float(0.4 * std::sin(2 * M_PI * 1250.0 * double(i) / 44100));
        std::vector<TStereoFrame> byWindow = tone, byProcessor = tone;

        std::unique_ptr<QWidget> form = make(QLatin1String(id));
        ASSERT_NE(form, nullptr);
        int delay = -1;
        ASSERT_TRUE(PrepareRealTimeFilter(form.get(), true, delay));
        RunBlocks(form.get(), byWindow);

        const qsizetype widgets = QApplication::allWidgets().size();
        std::unique_ptr<TRealTimeFilterProcessor> processor =
            TRealTimeFilterProcessor::Create(QLatin1String(id), 44100, true);
        ASSERT_NE(processor, nullptr);
        processor->ResetState();
        EXPECT_EQ(processor->GetSampleDelay(), delay);
        size_t at = 0;
        for (int i = 0; at < byProcessor.size(); ++i) {
            const int n = int(std::min<size_t>(size_t(blocks[i % 6]), byProcessor.size() - at));
            processor->ProcessStereo(byProcessor.data() + at, n);
            at += size_t(n);
        }
        EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "the processor made a window";
        EXPECT_NE(std::memcmp(byWindow.data(), tone.data(), tone.size() * sizeof(TStereoFrame)), 0)
            << "the window's run changed nothing";
        EXPECT_EQ(std::memcmp(byWindow.data(), byProcessor.data(), tone.size() * sizeof(TStereoFrame)), 0);
    }
}

} // namespace
