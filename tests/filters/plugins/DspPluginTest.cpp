// The suite's own DSP plug-ins without windows: each broken plug-in refused
// with its reason while the program goes on, the folder scan with its
// skipped folders, the sample formats a plug-in asks for, and the gain
// plug-in changing a tone by as many dB as its parameter says.
#include "filters/core/plugins/DspPlugin.h"
#include "filters/core/plugins/DspPluginLoader.h"
#include "filters/core/plugins/FilterPluginList.h"

#include "wavedata/dsp/DspTestUtil.h"
#include "PluginTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;
using plugintest::Built;
using plugintest::CopyBuilt;

namespace {

// Plug-in libraries are taken through three steps: ProbeDspPlugin judges a file,
// TLoadedPlugins::Load gives a module or null with a reason, and a TDspPlugin bound to that module
// processes blocks. LoadedPlugin joins the last two for the format and gain tests; its checks
// record a failure without stopping, so a plug-in comes back even then. The scan test works on a
// list shared by the whole process, which each ScanFilterPlugins call replaces, so it has to scan
// before it lists. The gain tests call BeginProcess and set the parameters before the first block.
TDspPlugin LoadedPlugin(const char *Name)
{
    TDspPlugin plugin;
    QString error;
    void *module = TLoadedPlugins::Load(Built(Name), &error);
    EXPECT_NE(module, nullptr) << Name << ": " << error.toStdString();
    EXPECT_TRUE(plugin.Bind(module)) << Name;
    return plugin;
}

} // namespace

TEST(DspPluginCheck, EachBrokenPluginIsRefusedWithItsReason)
{
    klstest::TempFolder folder;
    const QString notObject = folder.path() + QStringLiteral("/notaplugin.so");
    QFile text(notObject);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is a text file, not a shared object\n");
    // Closing writes out the buffered text, so the probe finds the full file on disk.
    text.close();

    // The reason is only a part of the expected message, as the full text may carry more detail.
    struct Case {
        QString path;
        const char *reason;
    };
    const Case cases[] = {
        {notObject, "cannot be loaded"},
        {folder.path() + QStringLiteral("/missing.so"), "is not a file"},
        {Built("badundefined"), "cannot be loaded"},
        {Built("badnoprocess"), "no \"Process\" export"},
        {Built("badconstructor"), "crashed while loading (signal 11)"},
        {Built("badnamecrash"), "crashed while loading"},
        {Built("badnameunterminated"), "name without terminator"},
        {Built("badnameoverflow"), "wrote past the 256-byte name buffer"},
        {Built("badnegativedelay"), "sample delay of -5 frames"},
        {Built("badhugedelay"), "sample delay of 10000000 frames"},
    };
    for (const Case &c : cases) {
        const TDspPluginProbe probe = ProbeDspPlugin(c.path);
        EXPECT_FALSE(probe.Ok) << c.path.toStdString();
        EXPECT_TRUE(probe.Error.contains(QLatin1String(c.reason)))
            << c.path.toStdString() << ": " << probe.Error.toStdString();
        // Load must refuse the same files with exactly the probe's text. The test program has to
        // survive this too, even for a library that crashes in its constructor.
        QString error;
        EXPECT_EQ(TLoadedPlugins::Load(c.path, &error), nullptr);
        EXPECT_EQ(error, probe.Error);
    }
    // The second argument is the time limit in milliseconds, and the message names it. A short
    // limit keeps the test from waiting long on a plug-in that does not answer.
    const TDspPluginProbe hang = ProbeDspPlugin(Built("badhang"), 300);
    EXPECT_FALSE(hang.Ok);
    EXPECT_EQ(hang.Error, QStringLiteral("did not answer within 300 ms"));

    // The good one next to them loads.
    const TDspPluginProbe good = ProbeDspPlugin(Built("gain16"));
    EXPECT_TRUE(good.Ok) << good.Error.toStdString();
    EXPECT_EQ(good.Name, QStringLiteral("Gain 16"));
    EXPECT_EQ(good.ShortName, QStringLiteral("gain sixteen"));
    EXPECT_TRUE(good.RealTime);
}

TEST(DspPluginCheck, TheScanListsTheGoodOnesAndSkipsCodecsOnlyAtTheTop)
{
    klstest::TempFolder folder;
    const QString top = folder.path() + QStringLiteral("/Plugins/");
    ASSERT_TRUE(CopyBuilt("gain16", top + QStringLiteral("gain16.so")));
    ASSERT_TRUE(CopyBuilt("gainscan", top + QStringLiteral("More/gainscan.so")));
    // This copy and the next lie in folders that are skipped directly under the top, so they are
    // neither listed nor refused. The codecs folder inside More is one level deeper and is
    // searched.
    ASSERT_TRUE(CopyBuilt("gain32", top + QStringLiteral("codecs/gain32.so")));
    ASSERT_TRUE(CopyBuilt("gainfloat", top + QStringLiteral("Marventis/gainfloat.so")));
    ASSERT_TRUE(CopyBuilt("gainfloat", top + QStringLiteral("More/codecs/gainfloat.so")));
    ASSERT_TRUE(CopyBuilt("badconstructor", top + QStringLiteral("crash.so")));
    ASSERT_TRUE(CopyBuilt("badnoprocess", top + QStringLiteral("More/noprocess.so")));
    // The same kind of library under another extension is passed over without being reported as
    // refused.
    ASSERT_TRUE(CopyBuilt("gain32", top + QStringLiteral("gain32.dll")));

    // Of the eight copies three are listed, two are refused with a reason, and three are passed
    // over: the two in skipped folders and the .dll.
    ScanFilterPlugins(top);
    QStringList names;
    EXPECT_EQ(ListFilterPlugins(&names), 3);
    // Sub-folders first, each folder's files by name; the display name of a
    // plug-in without "Name" would be its file name.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Gain Float"), QStringLiteral("Scanning Gain"),
                                  QStringLiteral("Gain 16")}));
    // The entries stand in the same order as the names, so index 1 is Scanning Gain.
    EXPECT_EQ(FilterPluginEntries()[1].Path, top + QStringLiteral("More/gainscan.so"));
    // An assertion, because the next lines index into the list. Refused files follow the scan
    // order too: the one in the sub-folder comes before the one at the top.
    ASSERT_EQ(RefusedFilterPlugins().size(), 2u);
    EXPECT_EQ(RefusedFilterPlugins()[0].Path, top + QStringLiteral("More/noprocess.so"));
    EXPECT_EQ(RefusedFilterPlugins()[1].Path, top + QStringLiteral("crash.so"));

    // The plug-in without "RealTime" is not in the real-time lists; the
    // others sort by their short names ignoring case, paths alongside.
    QStringList paths, shortNames;
    EXPECT_EQ(ListRealTimePlugins(paths, shortNames, true), 2);
    EXPECT_EQ(shortNames, (QStringList{QStringLiteral("Agile gain"), QStringLiteral("gain sixteen")}));
    EXPECT_EQ(paths, (QStringList{top + QStringLiteral("More/codecs/gainfloat.so"), top + QStringLiteral("gain16.so")}));
    // Emptied so that the second listing is judged by itself.
    paths.clear();
    shortNames.clear();
    // False turns the sorting round instead of keeping the scan order: the scan met gainfloat
    // before gain16, yet gain sixteen now comes first.
    ListRealTimePlugins(paths, shortNames, false);
    EXPECT_EQ(shortNames, (QStringList{QStringLiteral("gain sixteen"), QStringLiteral("Agile gain")}));
    // Scanning a folder that does not exist leaves an empty list, with nothing kept from the scan
    // before.
    ScanFilterPlugins(folder.path() + QStringLiteral("/none/"));
    EXPECT_EQ(ListFilterPlugins(nullptr), 0);
}

TEST(DspPluginCheck, SortPairedStringsKeepsEachPartnerBesideItsKey)
{
    QStringList keys{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("a2")};
    QStringList others{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    // Both lists are rearranged in place by the keys alone. A moves from index 1 to 0 and takes
    // its 2 along; a2 moves from the end to index 1 with its 4, which leaves b with 1 and c with
    // 3.
    SortPairedStrings(keys, others);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("A"), QStringLiteral("a2"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(others, (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("3")}));
}

TEST(DspPluginFormat, TheSampleFormatFollowsBitsFloatAndTheExportsThere)
{
    struct Case {
        const char *name;
        bool is32, isFloat;
    };
    const Case cases[] = {
        {"gain16", false, false},
        {"gain32", true, false},
        {"gainfloat", true, true},
        {"gainfloat16", false, false},      // "Float" without 32 bits
        {"gain32noprocess32", false, false}, // 32 bits without "Process32"
    };
    for (const Case &c : cases) {
        TDspPlugin plugin = LoadedPlugin(c.name);
        // Float counts only on top of 32 bits, and 32 bits only with the matching export; a
        // plug-in lacking either falls back to 16 bits instead of being refused.
        EXPECT_EQ(plugin.Is32Bit(), c.is32) << c.name;
        EXPECT_EQ(plugin.IsFloat(), c.isFloat) << c.name;
        EXPECT_EQ(plugin.VersionText(), QStringLiteral("1.05"));
    }
    // A plug-in bound to no module still answers, with version zero.
    EXPECT_EQ(TDspPlugin().VersionText(), QStringLiteral("0.00"));
}

TEST(DspPluginGain, TheToneChangesByTheParameterInEveryFormat)
{
    constexpr double rate = 44100, frequency = 1000;
    constexpr size_t count = 44100;
    // An amplitude of 0.5 leaves room for the loudest case: +3.5 dB is a factor of about 1.496, so
    // the peak reaches about 0.75 and the integer formats do not clip.
    const std::vector<float> tone = Sine(count, frequency, rate, 0.5);
    for (const char *name : {"gain16", "gain32", "gainfloat", "gain32noprocess32"}) {
        for (int centiDb : {-600, -2000, 350}) {
            TDspPlugin plugin = LoadedPlugin(name);
            ASSERT_TRUE(plugin.BeginProcess(44100, true, 0x7FFFFFFF));
            plugin.SetParameter(0, 1);
            plugin.SetParameter(1, 0); // the right channel is left alone
            // Hundredths of a dB: 350 is +3.5 dB.
            plugin.SetParameter(2, centiDb);
            // Processed in place in blocks of 1, 4, 13, 40, 121 frames and so on, each length
            // being three times the last, modulo 1500, plus 1. The final block is cut to what is
            // left.
            std::vector<TStereoFrame> frames(count);
            for (size_t i = 0; i < count; ++i)
                frames[i] = TStereoFrame{tone[i], tone[i]};
            // Blocks of uneven sizes, as a player hands them.
            for (size_t p = 0, n = 1; p < count; p += n, n = n * 3 % 1500 + 1)
                ASSERT_TRUE(plugin.ProcessBlock(frames.data() + p, int(std::min(n, count - p)), true));
            plugin.EndProcess();
            std::vector<float> left(count), right(count);
            for (size_t i = 0; i < count; ++i) {
                left[i] = frames[i].Left;
                right[i] = frames[i].Right;
            }
            // Output and input are compared at the tone's own frequency, so the rounding noise of
            // the 16-bit format hardly counts. For -600 the ratio is about 0.501, which is -6 dB.
            const double got = Db(ToneAmplitude(left.data(), count, 1, frequency, rate) /
                                  ToneAmplitude(tone.data(), count, 1, frequency, rate));
            EXPECT_NEAR(got, centiDb / 100.0, 0.01) << name << " " << centiDb;
            EXPECT_NEAR(Db(ToneAmplitude(right.data(), count, 1, frequency, rate) /
                           ToneAmplitude(tone.data(), count, 1, frequency, rate)),
                        0.0, 0.001)
                << name;
            // The right channel is switched on again so that the plug-in is not left with it off.
            plugin.SetParameter(1, 1);
        }
    }
}

TEST(DspPluginGain, MonoSamplesGoThroughTheLeftChannel)
{
    TDspPlugin plugin = LoadedPlugin("gainfloat");
    plugin.BeginProcess(48000, false, 0x7FFFFFFF);
    // Only the left channel's switch is set, since that is the one mono samples depend on.
    plugin.SetParameter(0, 1);
    plugin.SetParameter(2, -600);
    std::vector<float> samples = Sine(4800, 440, 48000, 0.25);
    // ProcessMono works in place, so the level before it is measured on a copy.
    const std::vector<float> before = samples;
    ASSERT_TRUE(plugin.ProcessMono(samples.data(), int(samples.size())));
    EXPECT_NEAR(Db(Rms(samples.data(), samples.size()) / Rms(before.data(), before.size())), -6.0, 0.001);
}
