/*
 * Gives filter tests inputs and results that can be worked out by hand. Negated models what a
 * TNegateEngine run without delay should leave, and TSourceStore pairs a store with the frames it
 * should read. TSettingsFolder redirects XDG_DATA_HOME before the configuration is set up, so
 * WriteIni, ReadIni and IniLayout reach the same temporary file through CfgIniFileName.
 */
#include "FilterTestSupport.h"

#include "DocTestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "wavedata/core/store/WavTmp.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace filtertest {

// Refills the delay line with silence, so no tail of an earlier run comes out. Blocks and Seen are
// not cleared and grow over several runs. Delay must be set before this call.
void TNegateEngine::Start(const TFilterFormat &F)
{
    Format = F;
    ++Starts;
    FLate.assign(size_t(Delay), TStereoFrame{0, 0});
}

void TNegateEngine::ProcessBlock(TStereoFrame *Frames, int Count)
{
    if (OnBlock)
        OnBlock(int(Blocks.size()));
    Blocks.push_back(Count);
    // Copied before the loop below, which negates the frames in place.
    Seen.insert(Seen.end(), Frames, Frames + Count);
    for (int i = 0; i < Count; ++i) {
        if (Format.Processes(0))
            Frames[i].Left = -Frames[i].Left;
        if (Format.Processes(1))
            Frames[i].Right = -Frames[i].Right;
    }
    // With Delay 2 and a block a, b, c the line holds 0, 0, a, b, c: 0, 0, a go out and b, c wait
    // for the next block. Blocks shorter than Delay work the same way.
    if (Delay > 0) {
        FLate.insert(FLate.end(), Frames, Frames + Count);
        std::copy_n(FLate.begin(), Count, Frames);
        FLate.erase(FLate.begin(), FLate.begin() + Count);
    }
}

// End is included and must lie within Model; an End before Start changes nothing.
std::vector<TStereoFrame> Negated(std::vector<TStereoFrame> Model, int Start, int End, bool Left, bool Right)
{
    for (int i = Start; i <= End; ++i) {
        if (Left)
            Model[size_t(i)].Left = -Model[size_t(i)].Left;
        if (Right)
            Model[size_t(i)].Right = -Model[size_t(i)].Right;
    }
    return Model;
}

QStringList IniLayout()
{
    TIniFile ini(CfgIniFileName());
    QStringList out;
    for (const TIniSection &s : ini.ReadAll()) {
        QString line = QLatin1Char('[') + s.Name + QLatin1Char(']');
        for (const auto &[k, v] : s.Keys)
            line += QLatin1Char(' ') + k + QLatin1Char('=') + v;
        out << line;
    }
    // Only whole sections are sorted. Keys stay in the order read, so a changed key order shows as
    // a difference.
    out.sort();
    return out;
}

TSettingsFolder::TSettingsFolder()
{
    FEnv = std::make_unique<klstest::ScopedEnv>("XDG_DATA_HOME", FFolder.path().toLocal8Bit().constData());
    InitKlsCfg(klstest::programFile());
    QDir().mkpath(QFileInfo(CfgIniFileName()).path());
}

TSettingsFolder::~TSettingsFolder()
{
    // The variable is restored before InitKlsCfg, so the configuration is not set up again on the
    // folder about to go.
    ClearWavTempSettings();
    FEnv.reset();
    InitKlsCfg();
}

bool TSettingsFolder::WriteIni(const QByteArray &Text) const
{
    if (!klstest::writeAll(CfgIniFileName(), Text))
        return false;
    // The program hands the stores their settings as it reads them.
    TCfg cfg;
    ReadCfg(cfg);
    SetWavTempSettings(cfg);
    return true;
}

QByteArray TSettingsFolder::ReadIni() const
{
    return klstest::readAll(CfgIniFileName());
}

TSourceStore::TSourceStore()
{
    constexpr int B = WavTmpBlockFrames;
    const QString file = Folder.file(QStringLiteral("source.wav"));
    std::vector<TStereoFrame> source(size_t(3 * B + 500));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = doctest::DocFrame(int64_t(i));
    TWavSaveRiffFloat save;
    save.SetFrequency(44100);
    save.SetStereo(true);
    // A constructor has no result, so a failed step leaves Opened false, which tests must check
    // before using Store.
    if (!save.Open(file) || !save.WriteSamples(source.data(), int(source.size())))
        return;
    save.Close();
    auto *loader = new TWavLoadRiffFloat;
    if (!loader->Open(file)) {
        delete loader;
        return;
    }
    if (!OpenWaveTempBuffer(&Store, loader))
        return;
    Store.WriteFrame(B + 10, TStereoFrame{0.125f, -0.25f});
    Before = source;
    Before[size_t(B + 10)] = TStereoFrame{0.125f, -0.25f};
    // Adds 2900 silent frames after the file's 3 * B + 500.
    Before.resize(size_t(3 * B + 3400), TStereoFrame{0, 0});
    Opened = true;
}

} // namespace filtertest
