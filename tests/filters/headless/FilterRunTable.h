#pragma once
// One run of every built-in filter over the same material, from a profile in
// the program ini: the table that the headless suite runs from the filters'
// descriptors, and that the window suite runs through the filters' windows
// as the editor does, to hold one run to the other bit for bit.

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/restoration/FFTNoiseFilterJob.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace filterruns {

// The build's program folder. Each suite that includes the table defines it:
// the window suite from its generated paths, the one without windows (no
// test support library) from a source its build writes.
const char *ProgramFolder();
// Where the build puts the plug-in suite's test DSP plug-ins.
const char *DspPluginFolder();

constexpr int Rate = 44100;
// Past the first store block, so that every run crosses one.
constexpr int Frames = 110000;
// The range run: frames before and after it must come out untouched.
constexpr int Start = 1500, End = Frames - 2500;

struct TRunCase {
    const char *Id;
    // The keys of the user profile "Table", as ini lines; empty for a run
    // from a built-in preset.
    const char *Keys;
    // The built-in preset to run with (its place in the filter's list), or -1.
    int Preset = -1;
    bool Left = true, Right = true;
};

// Every filter once with settings away from its defaults; a few once more
// from a preset or over one channel.
inline const TRunCase Cases[] = {
    {"fiClickPop", "ClickLevel=4\nPopLevel=8.5\nClickDetect=1\nPopDetect=1\nMultiPass=1\nQuery=0\nExtractClicks=0\n"},
    {"fiClickPop", "", 1},
    {"fiGap", "DetectLimit=-60\nMinGapWidth=20\n"},
    {"fiDCOffs", "Frequency=20\n"},
    {"fiFFTNoise", "NoiseLimitEnabled=1\nNoiseLimit=-20\nRumbling=1\nRumblingFrequency=80\nQuery=0\n"},
    {"fiFFTNoise", "", 2},
    {"fiFFTDNR", "NoiseMinimum=-80\nBandPassAttackTimeX10=25\nExtractNoise=0\n"},
    {"fiDNR", "TriggerLevel=40\nAttackTime=5\nDecayTime=200\n"},
    {"fiEqu10", "", 2},
    {"fiEqu", "", 3},
    {"fiLoPass", "FrequencyHi=5000\nFiltergrad=4\n"},
    {"fiLoPass", "FrequencyHi=2000\nFiltergrad=2\n", -1, true, false},
    {"fiHiPass", "FrequencyLo=800\nFiltergrad=3\n"},
    {"fiBandPass", "FrequencyLo=500\nFrequencyHi=3000\nFiltergrad=2\n"},
    {"fiBandStop", "FrequencyLo=1000\nFrequencyHi=4000\nFiltergrad=3\n"},
    {"fiRumpel", "Frequency=60\n"},
    {"fiNotch", "LoFrequency=48\nHiFrequency=52\nHarmonics=3\n"},
    {"fiStereoExpander", "Value=70\n"},
    {"fiVibratoTremolo",
     "Vibrato=1\nVibratoDepth=40\nVibratoPeriod=250\nTremolo=1\nTremoloDepth=30\nTremoloPeriod=200\n"},
    {"fiDynamic", "Attack=3\nSustain=20\nDecay=300\nIndex=2\n"},
    {"fiDynamic", "Attack=3\nSustain=20\nDecay=300\nIndex=2\n", -1, false, true},
    {"fiMultiBandDynamic", "NumBands=3\n"},
    {"fiEcho", "Mode=2\nDelay1=120\nDelay2=80\nFeedback1=40\nFeedback2=30\nLVolume1=-6\nRVolume1=-20\n"
               "LVolume2=-20\nRVolume2=-6\nMasterVolume=0\n"},
    {"fiReverb", "Typ=2\nDelay=12\nFeedback=60\nOriginalVolume=-3\nReverbVolume=-12\nMonoReverb=0\n"},
    {"fiLimiter", "Limit=50\nSaturation=10\n"},
    {"fiDeEsser", "CutFrequency=5000\nDepth=20\nSoft=100\n"},
};

// Every reading of the clock is 25 ms later: every block of a run reports
// its progress and asks whether to stop, whatever the machine's speed.
class TSteppingClock final : public kls::Clock {
public:
    qint64 now() override { return FNow += 25; }
    void sleep(qint64 ms) override { FNow += ms; }

private:
    qint64 FNow = 0;
};

inline QString CaseName(const TRunCase &C)
{
    QString name = QLatin1String(C.Id);
    if (C.Preset >= 0)
        name += QStringLiteral(" preset %1").arg(C.Preset);
    if (!(C.Left && C.Right))
        name += C.Left ? QStringLiteral(" left") : QStringLiteral(" right");
    return name;
}

// Two tones in each channel (different ones), a little noise, an offset,
// a click every 5000 frames and a drop-out of 200 frames: something for
// every filter to change.
inline std::vector<TStereoFrame> Material()
{
    std::vector<TStereoFrame> frames(static_cast<size_t>(Frames));
    uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
    };
    for (int i = 0; i < Frames; ++i) {
        const double t = double(i) / Rate;
        float l = float(0.3 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t)) + 0.01f * noise();
        float r = float(0.25 * std::sin(2 * M_PI * 660 * t) + 0.1 * std::sin(2 * M_PI * 7000 * t)) + 0.01f * noise();
        // Louder in the second half, for the dynamics.
        if (i > Frames / 2) {
            l *= 2.5f;
            r *= 2.5f;
        }
        l += 0.03f;
        r -= 0.02f;
        if (i % 5000 == 2500) {
            l = 0.95f;
            r = -0.9f;
        }
        if (i >= 40000 && i < 40200)
            l = r = 0.0f;
        frames[size_t(i)] = TStereoFrame{l, r};
    }
    return frames;
}

// The program ini of the row: the filter's section names the profile to run
// with (a user profile by "User", a built-in one by "Preset"), and the user
// profile holds the row's keys.
inline QByteArray IniText(const TFilterDescriptor &Descriptor, const TRunCase &C)
{
    const QByteArray section = Descriptor.Section().toUtf8();
    if (C.Preset >= 0)
        return "[" + section + "]\nPreset=" + Descriptor.PresetNames().value(C.Preset).toUtf8() + "\n";
    return "[" + section + "]\nUser=Table\n[" + section + ".Table]\n" + QByteArray(C.Keys);
}

// The program ini in a fresh folder ($XDG_DATA_HOME there) with the program
// folder in the build, for the lifetime of the object.
class TProgramIni {
public:
    explicit TProgramIni(const QByteArray &Text)
        : FOldHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", FFolder.path().toLocal8Bit());
        InitKlsCfg(QString::fromUtf8(ProgramFolder()) + QStringLiteral("/klarisonic"));
        QDir().mkpath(QFileInfo(CfgIniFileName()).path());
        QFile file(CfgIniFileName());
        Written = FFolder.isValid() && file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
    }
    ~TProgramIni()
    {
        qputenv("XDG_DATA_HOME", FOldHome);
        InitKlsCfg();
    }
    TProgramIni(const TProgramIni &) = delete;
    TProgramIni &operator=(const TProgramIni &) = delete;

    bool Written = false;

private:
    QTemporaryDir FFolder;
    QByteArray FOldHome;
};

// A store holding the material.
struct TMaterialStore {
    TMaterialStore()
    {
        Opened = OpenWaveTempBuffer(&Store, nullptr);
        if (Opened)
            Store.WriteFrames(0, Frames, Material().data());
    }
    std::vector<TStereoFrame> Content()
    {
        std::vector<TStereoFrame> frames(static_cast<size_t>(Frames));
        Store.ReadFrames(0, Frames, frames.data());
        return frames;
    }
    TWavTmp Store;
    bool Opened = false;
};

inline TFilterFormat FormatOf(const TRunCase &C)
{
    TFilterFormat format;
    format.Frequency = Rate;
    format.Stereo = true;
    format.Channel[0] = C.Left;
    format.Channel[1] = C.Right;
    // The callers tell the document's length, as the window and the track
    // processor do.
    format.DocumentFrames = Frames;
    return format;
}

// The FFT noise filter learns its profile from blocks it picks at random;
// the runs that are compared pick them alike.
constexpr uint32_t NoiseSeed = 7;

// The run as the track processor makes it: the descriptor's settings from
// the profile the filter's section names, the job over the range.
inline TFilterRunResult RunHeadless(const TFilterDescriptor &Descriptor, const TRunCase &C, TWavTmp &Store,
                                    const TFilterJobEvents &Events, bool &Modified)
{
    const std::unique_ptr<TFilterSetup> setup = Descriptor.NewSetup();
    setup->LoadProfile(QString());
    const std::unique_ptr<TFilterJob> job = setup->NewJob();
    auto *noise = dynamic_cast<TFFTNoiseFilterJob *>(job.get());
    if (!noise)
        return setup->Run(Store, Start, End, FormatOf(C), Events, Modified);
    noise->Passes.Seed = NoiseSeed;
    const TFilterRunResult result = job->Run(Store, Start, End, FormatOf(C), Events);
    Modified = job->Modified();
    return result;
}

// The first frame whose bits differ (in the channels asked for), or -1.
inline int FirstDifference(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B, int From = 0,
                           int To = Frames - 1, bool Left = true, bool Right = true)
{
    for (int i = From; i <= To && size_t(i) < A.size() && size_t(i) < B.size(); ++i) {
        const TStereoFrame &a = A[size_t(i)], &b = B[size_t(i)];
        if ((Left && std::memcmp(&a.Left, &b.Left, sizeof(float)) != 0) ||
            (Right && std::memcmp(&a.Right, &b.Right, sizeof(float)) != 0))
            return i;
    }
    return A.size() == B.size() ? -1 : int(std::min(A.size(), B.size()));
}

} // namespace filterruns
