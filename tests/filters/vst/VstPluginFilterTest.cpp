// A VST plug-in run as a filter: a real lsp gain changes a tone as its own
// display says, the delay of a plug-in is compensated over a document range,
// and each plug-in's state is kept in its own files and comes back.
#include "filters/core/plugins/VstPluginFilter.h"

#include "VstTestSupport.h"

#include "DocTestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "FilterTestSupport.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "filters/core/plugins/VstHost.h"
#include "foundation/core/config/KlsCfg.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

using vsttest::Param;
using vsttest::ParamIndex;

namespace {

const QString TestDir = QString::fromUtf8(klstest::paths::VstPluginDir);
const QString LspDir = QStringLiteral(KLS_SYSTEM_VST_DIR);
const QString LspGain = LspDir + QStringLiteral("comp-delay-mono.so");

std::string Display(int Handle, int Index)
{
    char text[256] = {};
    vstplugGetParamDisplay(Handle, Index, text, sizeof text);
    return text;
}

QString Md5Reference(const QString &Text)
{
    QProcess p;
    p.start(QStringLiteral("md5sum"), {});
    p.write(Text.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

class VstFilter : public ::testing::Test {
protected:
    filtertest::TSettingsFolder FSettings;
};

TEST_F(VstFilter, LspGainChangesAToneAsItsDisplaySays)
{
    for (double setting : {0.571582, 0.3, 0.75}) {
        SCOPED_TRACE(setting);
        TVstPluginFilter f;
        ASSERT_TRUE(f.LoadPlugin(LspGain)) << f.LoadError().toStdString();
        EXPECT_EQ(f.GetName(), QStringLiteral("VST:LSP Delay Compensator Mono [VST]"));
        EXPECT_EQ(f.GetShortName(), QStringLiteral("VST:Delay Compensator Mono"));
        const int gain = ParamIndex(f.Handle(), "g_out");
        ASSERT_GE(gain, 0);
        vstplugSetParam(f.Handle(), gain, setting);
        const double wantDb = std::stod(Display(f.Handle(), gain));

        // Left a 1 kHz tone, right another: the one output feeds both.
        const int n = 44100;
        const std::vector<float> tone = dsptest::Sine(n, 1000.0, 44100.0, 0.25);
        const std::vector<float> other = dsptest::Sine(n, 3000.0, 44100.0, 0.5);
        std::vector<TStereoFrame> frames(n);
        for (int k = 0; k < n; ++k)
            frames[k] = {tone[k], other[k]};
        f.SetFrequency(44100);
        f.BeginProcess();
        for (int p = 0; p < n; p += 1000)
            f.ProcessBlock(frames.data() + p, std::min(1000, n - p));
        f.EndProcess();
        // The second half, past any smoothing of the gain.
        const float *half = &frames[n / 2].Left;
        const double left = dsptest::ToneAmplitude(half, n / 2, 2, 1000.0, 44100.0);
        const double right = dsptest::ToneAmplitude(half + 1, n / 2, 2, 1000.0, 44100.0);
        EXPECT_NEAR(dsptest::Db(left / 0.25), wantDb, 0.05);
        EXPECT_NEAR(dsptest::Db(right / 0.25), wantDb, 0.05);
        EXPECT_LT(dsptest::ToneAmplitude(half + 1, n / 2, 2, 3000.0, 44100.0), 1e-4);
    }
}

TEST_F(VstFilter, MonoSamplesGoThroughTheGain)
{
    TVstPluginFilter f;
    ASSERT_TRUE(f.LoadPlugin(TestDir + QStringLiteral("mono-out.so")));
    vstplugSetParam(f.Handle(), 0, 0.75); // factor 1.5
    std::vector<float> samples = {0.5f, -0.25f, 0.125f};
    f.ProcessMono(samples.data(), 3);
    EXPECT_EQ(samples, (std::vector<float> {0.75f, -0.375f, 0.1875f}));
    EXPECT_TRUE(f.Stereo());
}

// A plug-in computes in the default environment whatever the caller set,
// and what it leaves behind (another rounding, a raised flag) does not
// reach the caller.
TEST_F(VstFilter, PlugInRunsInTheDefaultFloatingPointEnvironmentAndTheCallersComesBack)
{
    TVstPluginFilter f;
    ASSERT_TRUE(f.LoadPlugin(TestDir + QStringLiteral("rounding.so")));
    std::vector<TStereoFrame> frames(64, TStereoFrame {0.25f, -0.5f});
    // A flag raised by the library's call, or by plain float arithmetic (the
    // usual caller: an inexact result leaves its flag in the SSE register).
    enum class TFlag { None, Raised, Computed };
    volatile float one = 1.0f, three = 3.0f;
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD}) {
        for (const TFlag flag : {TFlag::None, TFlag::Raised, TFlag::Computed}) {
            SCOPED_TRACE(testing::Message() << "rounding " << mode << ", flag before " << int(flag));
            vstplugSetParam(f.Handle(), 1, 0.5);
            feclearexcept(FE_ALL_EXCEPT);
            fesetround(mode);
            if (flag == TFlag::Raised)
                feraiseexcept(FE_OVERFLOW);
            else if (flag == TFlag::Computed)
                one = one / three;
            const int flagsBefore = fetestexcept(FE_ALL_EXCEPT);
            f.ProcessBlock(frames.data(), int(frames.size()));
            const int roundingAfter = fegetround();
            const int flagsAfter = fetestexcept(FE_ALL_EXCEPT);
            fesetround(FE_TONEAREST);
            feclearexcept(FE_ALL_EXCEPT);
            one = 1.0f;
            EXPECT_EQ(vsttest::Param(f.Handle(), 1), 1.0);
            EXPECT_EQ(roundingAfter, mode);
            EXPECT_EQ(flagsBefore, flag == TFlag::None ? 0 : flag == TFlag::Raised ? FE_OVERFLOW : FE_INEXACT);
            EXPECT_EQ(flagsAfter, flagsBefore);
        }
    }
    EXPECT_EQ(frames[10].Left, 0.25f);
}

TEST_F(VstFilter, DelayIsCompensatedOverADocumentRange)
{
    doctest::Doc doc(20000);
    TVstPluginFilter f;
    ASSERT_TRUE(f.LoadPlugin(TestDir + QStringLiteral("gain.so")));
    EXPECT_EQ(f.GetSampleDelay(), 512);
    vstplugSetParam(f.Handle(), 0, 0.25); // factor 0.5, exact in floats
    TFilterRangeRun run(f, TFilterFormat {});
    run.BlockFrames = TVstPluginFilter::OfflineBlockFrames;
    ASSERT_EQ(run.Run(*doc.Wav.Tmp, 1000, 9999), TFilterRunResult::Done);
    f.Finish();
    std::vector<TStereoFrame> want = doc.Model;
    for (int k = 1000; k <= 9999; ++k)
        want[k] = {want[k].Left * 0.5f, want[k].Right * 0.5f};
    EXPECT_TRUE(doctest::SameFrames(doc.Content(), want));
}

TEST_F(VstFilter, StateNamesHoldTheFileNameAndTheDigestOfThePath)
{
    struct Case {
        const char *path;
        const char *name; // the file name part as it appears
    } cases[] = {
        {"/opt/vst/Gain.so", "Gain"},
        {"/opt/vst2/Gain.so", "Gain"},
        {"/opt/vst/My 100% Gain;v2.so", "My 100_ Gain_v2"},
        {"/opt/vst/Bass & Höhen.so", "Bass & Höhen"},
        {"/opt/vst/a\"b*c?d<e>f|g:h'i.so", "a_b_c_d_e_f_g_h_i"},
    };
    QStringList bases;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        const QString base = TVstPluginFilter::StateBaseName(path);
        EXPECT_EQ(base, LocalDataFolder() + QStringLiteral("VST/") + QString::fromUtf8(c.name) + QLatin1Char(' ') +
                            Md5Reference(path));
        bases << base;
    }
    // The same file under two folders keeps two sets of state.
    EXPECT_NE(bases[0], bases[1]);
}

TEST_F(VstFilter, ParameterStateIsSavedPerProgramAndComesBack)
{
    const QString path = TestDir + QStringLiteral("gain.so");
    const QString base = TVstPluginFilter::StateBaseName(path);
    {
        TVstPluginFilter f;
        ASSERT_TRUE(f.LoadPlugin(path));
        // Opening captured the plug-in's own values as program 0's defaults.
        EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(" ini def 000")));
        EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(" ini 000")));
        f.SetProgram(2);
        vstplugSetParam(f.Handle(), 0, 0.375);
        vstplugSetParam(f.Handle(), 1, 0.1);
        f.SaveState(false);
    }
    QFile index(base + QStringLiteral(" index"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.readAll().trimmed(), QByteArray("2"));
    QFile ini(base + QStringLiteral(" ini 002"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[vst]")) << text.constData();
    EXPECT_TRUE(text.contains("000=0.375")) << text.constData();
    EXPECT_TRUE(text.contains("001=0.10000000149011")) << text.constData();

    TVstPluginFilter g;
    ASSERT_TRUE(g.LoadPlugin(path));
    EXPECT_EQ(vstplugGetProgram(g.Handle()), 2);
    EXPECT_DOUBLE_EQ(Param(g.Handle(), 0), 0.375);
    EXPECT_NEAR(Param(g.Handle(), 1), 0.1, 1e-7);
    // The Default button: the plug-in's own values of that program.
    g.LoadState(false, true);
    EXPECT_DOUBLE_EQ(Param(g.Handle(), 0), 0.75);
    EXPECT_DOUBLE_EQ(Param(g.Handle(), 1), 0.25);
    // Another program without saved state keeps the plug-in's values.
    g.SetProgram(0);
    EXPECT_DOUBLE_EQ(Param(g.Handle(), 0), 0.25);
}

// The saved program number is outside input: one the plug-in does not have
// never reaches it, and the plug-in starts on its first program.
TEST_F(VstFilter, ASavedProgramBeyondThePluginsIsRefused)
{
    const QString path = TestDir + QStringLiteral("gain.so");
    const QString base = TVstPluginFilter::StateBaseName(path);
    QDir().mkpath(QFileInfo(base).path());
    const char *const texts[] = {"3\r\n", "-1\r\n", "4096", "2147483648", "1e1", "0x2", " 2 \r\n", "1\n7\n", ""};
    const int programs[] = {0, 0, 0, 0, 0, 0, 2, 1, 0};
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        QFile index(base + QStringLiteral(" index"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(texts[i]);
        index.close();
        TVstPluginFilter f;
        ASSERT_TRUE(f.LoadPlugin(path));
        EXPECT_EQ(vstplugGetProgram(f.Handle()), programs[i]);
        EXPECT_NE(Param(f.Handle(), 1), -1.0) << "the plug-in was asked for a program it does not have";
        EXPECT_EQ(TVstPluginFilter::ProgramOfIndexFile(texts[i], 3), i == 6 ? 2 : i == 7 ? 1 : -1);
    }
}

// Parameter texts: finite numbers with "." only, and what SaveState writes
// reads back as the same value.
TEST_F(VstFilter, ParameterTextsRoundTrip)
{
    struct Case {
        const char *text;
        bool taken;
        double value;
    };
    const Case cases[] = {
        {"0.375", true, 0.375}, {"1", true, 1},        {"-0.5", true, -0.5}, {"1e-3", true, 0.001},
        {"0,5", false, 0},      {"nan", false, 0},     {"inf", false, 0},    {"-inf", false, 0},
        {"", false, 0},         {"0.1x", false, 0},    {"1e999", false, 0},
        {"0.000000000000000000000000000001", true, 1e-30},
        {"0.0000000000000000000000000000001", false, 0}, // 33 characters
    };
    for (const Case &c : cases) {
        const std::optional<double> v = TVstPluginFilter::ParamValueOfText(QString::fromLatin1(c.text));
        EXPECT_EQ(v.has_value(), c.taken) << c.text;
        if (v && c.taken) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
    for (double v : {0.0, double(0.1f), 1.0 / 3, 0.999999999999999, 1e-300, -2.5}) {
        const std::optional<double> back = TVstPluginFilter::ParamValueOfText(TVstPluginFilter::ParamValueText(v));
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_NEAR(*back, v, std::abs(v) * 1e-14) << v;
    }
}

TEST_F(VstFilter, BadStateValuesAreSkipped)
{
    const QString path = TestDir + QStringLiteral("gain.so");
    const QString base = TVstPluginFilter::StateBaseName(path);
    QDir().mkpath(QFileInfo(base).path());
    QFile ini(base + QStringLiteral(" ini 000"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[vst]\r\n000=0,5\r\n001=0.625\r\n002=0.9\r\n");
    ini.close();
    TVstPluginFilter f;
    ASSERT_TRUE(f.LoadPlugin(path));
    // "0,5" is no number with "."; the good value is taken.
    EXPECT_DOUBLE_EQ(Param(f.Handle(), 0), 0.25);
    EXPECT_DOUBLE_EQ(Param(f.Handle(), 1), 0.625);
}

TEST_F(VstFilter, LspChunkStateComesBackInANewInstance)
{
    const QString base = TVstPluginFilter::StateBaseName(LspGain);
    double set = 0;
    {
        TVstPluginFilter f;
        ASSERT_TRUE(f.LoadPlugin(LspGain));
        const int gain = ParamIndex(f.Handle(), "g_out");
        ASSERT_GE(gain, 0);
        vstplugSetParam(f.Handle(), gain, 0.3);
        set = Param(f.Handle(), gain);
        f.SaveState(false);
    }
    // A plug-in without programs keeps its state as program 0.
    EXPECT_TRUE(QFileInfo(base + QStringLiteral(" chunk def 000")).size() > 0);
    EXPECT_TRUE(QFileInfo(base + QStringLiteral(" chunk 000")).size() > 0);
    TVstPluginFilter g;
    ASSERT_TRUE(g.LoadPlugin(LspGain));
    const int gain = ParamIndex(g.Handle(), "g_out");
    EXPECT_NEAR(Param(g.Handle(), gain), set, 1e-6);
    g.LoadState(false, true);
    EXPECT_NEAR(Param(g.Handle(), gain), 0.571582, 1e-5);
}

} // namespace
