#include "FilterTestSupport.h"

#include "foundation/config/KlsCfg.h"

#include <QDir>
#include <QFileInfo>

namespace filtertest {

void TNegateEngine::Start(const TFilterFormat &F)
{
    Format = F;
    ++Starts;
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
