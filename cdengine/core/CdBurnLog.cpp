/*
 * Finds the place of the log and writes it, opening and closing the file for each line, so no
 * handle stays open between lines.
 */
#include "cdengine/core/CdBurnLog.h"

#include "foundation/core/config/KlsCfg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString CDBurnDataFolder()
{
    const QString folder = CfgFolder() + QStringLiteral("CDBurner/");
    QDir().mkpath(folder);
    return folder;
}

QString CDBurnLogFileName()
{
    // completeBaseName cuts only the last suffix: "burner.2.exe" gives "burner.2_log.txt".
    return CDBurnDataFolder() + QFileInfo(ProgramFileName()).completeBaseName() + QStringLiteral("_log.txt");
}

void TCDBurnLog::Start(const QString &FirstLine)
{
    // Add only appends, so the old file has to go first.
    QFile::remove(FFileName);
    Add(FirstLine);
}

void TCDBurnLog::Add(const QString &Line)
{
    QFile file(FFileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((Line + QStringLiteral("\r\n")).toUtf8());
}
