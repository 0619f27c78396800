#pragma once
// Helpers of the view tests: a fresh per-user folder with the program folder
// in the build (its text resources), and pumping posted repaints.

#include "foundation/core/config/KlsCfg.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <optional>

namespace viewtest {

// While alive: $XDG_DATA_HOME in a fresh folder, so the program ini starts
// empty, and the build's bin folder as the program folder.
class UserFolder {
public:
    UserFolder()
    {
        FEnv.emplace("XDG_DATA_HOME", (FFolder.path() + "data/").toLocal8Bit().constData());
        InitKlsCfg(klstest::programFile());
    }
    ~UserFolder()
    {
        FEnv.reset();
        InitKlsCfg();
    }
    QString Path() const { return FFolder.path(); }

private:
    klstest::TempFolder FFolder;
    std::optional<klstest::ScopedEnv> FEnv;
};

// Delivers what was posted, including what that posts in turn.
inline void Pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace viewtest
