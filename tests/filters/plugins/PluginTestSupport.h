#pragma once
// The test plug-ins of dsp/ as the suites find them: built into
// klstest::paths::DspPluginDir, copied into a plug-in folder of a test.

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace plugintest {

inline QString Built(const char *Name)
{
    return QString::fromUtf8(klstest::paths::DspPluginDir) + QLatin1String(Name) + QStringLiteral(".so");
}

inline bool CopyBuilt(const char *Name, const QString &To)
{
    QDir().mkpath(QFileInfo(To).absolutePath());
    return QFile::copy(Built(Name), To);
}

} // namespace plugintest
