#pragma once
// A temporary and a runtime folder of the test's own, for tests that start
// programs which answer through files and find each other by their runtime
// folder (the burners): the suite's other tests, and other suites running at
// the same time, have their own, so no program of theirs is taken for ours.
// Dialogs of the started programs are answered unseen.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace klstest {

struct OwnProcessFolders {
    QTemporaryDir Tmp;
    QByteArray TmpPath = Tmp.path().toLocal8Bit();
    ScopedEnv TmpDir{"TMPDIR", TmpPath.constData()};
    QTemporaryDir Runtime;
    QByteArray RuntimePath = Runtime.path().toLocal8Bit();
    ScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", RuntimePath.constData()};
    ScopedEnv NoDialogs{"KLARISONIC_NO_DIALOGS", "1"};
};

} // namespace klstest
