#include "trackproc/core/KlsCDBurnerLink.h"

#include "cdburner/core/cdburncmdline.h"
#include "foundation/config/KlsCfg.h"
#include "platform/ipc/IpcClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

QString CDBurnerProgramFile(int Typ)
{
    return ProgramFolder() + (Typ == 0 ? QStringLiteral("KlarisonicCDBurner") : QStringLiteral("KlarisonicCDBurn"));
}

QString CDBurnerWindowClassOf(int Typ)
{
    return QLatin1String(Typ == 0 ? CDBurnerWindowClass : CDBurnFrontWindowClass);
}

bool RunCDBurner(int Typ, const QStringList &Arguments, const QString &ListFile, bool Burn)
{
    QStringList arguments = Arguments;
    if (Burn && !ListFile.isEmpty())
        arguments << ListFile;
    const QStringList running = kls::FindIpcWindows(CDBurnerWindowClassOf(Typ));
    if (!running.isEmpty() && !arguments.isEmpty()) {
        const QByteArray text = TCDBurnCommandLine::JoinCommandLine(arguments).toLocal8Bit();
        if (kls::IpcSendCopyData(running.first(), CDBurnRemoteCommandLine, text).has_value())
            return true;
    }
    return QProcess::startDetached(CDBurnerProgramFile(Typ), arguments);
}

std::optional<QStringList> QueryCDBurner(int Typ, const QString &Switch, const QStringList &Extra, int TimeoutMs)
{
    // The answer goes into a folder only this user can enter, so nobody can
    // put a file or a link in its place before the burner writes it.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/klsanswer-XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    const QString answer = folder.filePath(QStringLiteral("answer.txt"));
    QStringList arguments = Extra;
    arguments << QLatin1Char('-') + Switch << answer;
    if (!RunCDBurner(Typ, arguments, QString(), false))
        return std::nullopt;
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(answer)) {
        if (waited.elapsed() >= TimeoutMs)
            return std::nullopt;
        QThread::msleep(10);
    }
    // The burner writes the whole answer at once; a file still growing is
    // read again after a moment.
    QByteArray bytes;
    for (;;) {
        QFile file(answer);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        QThread::msleep(10);
        if (QFile(answer).size() == bytes.size() || waited.elapsed() >= TimeoutMs)
            break;
    }
    QFile::remove(answer);
    QStringList lines = QString::fromLocal8Bit(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
