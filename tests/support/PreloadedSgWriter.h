#pragma once
// The environment under which a burner program started by the test (or by
// the code under test) finds one simulated writer with a blank disc as the
// SCSI CD device "/dev/sr9" of the burning library: the device layer is
// preloaded into the program, and the disc the program burns is left in
// DiscFile for the test to read back.

#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>

namespace klstest {

struct PreloadedSgWriter {
    explicit PreloadedSgWriter(const QString &DiscFile, const char *Disc = "cdr74")
        : DiscPath(DiscFile.toLocal8Bit()), Writers(QByteArray("/dev/sr9=") + Disc)
    {
    }
    QByteArray DiscPath;
    QByteArray Writers;
    ScopedEnv Preload{"LD_PRELOAD", paths::SgShimLibrary};
    ScopedEnv WriterList{"KLARISONIC_SG_SHIM_WRITERS", Writers.constData()};
    ScopedEnv Drives{"KLARISONIC_BURN_DRIVES", "/dev/sr9"};
    ScopedEnv DiscFileEnv{"KLARISONIC_SIMULATED_DISC_FILE", DiscPath.constData()};
};

} // namespace klstest
