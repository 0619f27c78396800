#include "FilterTestSupport.h"

#include "foundation/config/KlsCfg.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace filtertest {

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
    Seen.insert(Seen.end(), Frames, Frames + Count);
    for (int i = 0; i < Count; ++i) {
        if (Format.Processes(0))
            Frames[i].Left = -Frames[i].Left;
        if (Format.Processes(1))
            Frames[i].Right = -Frames[i].Right;
    }
    if (Delay > 0) {
        FLate.insert(FLate.end(), Frames, Frames + Count);
        std::copy_n(FLate.begin(), Count, Frames);
        FLate.erase(FLate.begin(), FLate.begin() + Count);
    }
}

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
    FEnv.reset();
    InitKlsCfg();
}

bool TSettingsFolder::WriteIni(const QByteArray &Text) const
{
    return klstest::writeAll(CfgIniFileName(), Text);
}

QByteArray TSettingsFolder::ReadIni() const
{
    return klstest::readAll(CfgIniFileName());
}

} // namespace filtertest
