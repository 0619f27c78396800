/*
 * Sends command lines to one of two burner programs and collects the answers written to files.
 * RunCDBurner tries a running window first and otherwise starts the program. QueryCDBurnerAll
 * builds on it: it gives each switch a file name in a temporary folder, polls until the files
 * exist, then reads them through ReadAnswer and CDBurnAnswerLines. Queries block the calling
 * thread while they wait.
 */
#include "trackproc/core/KlsCDBurnerLink.h"

#include "cdengine/core/CdBurnCmdLine.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/ipc/IpcClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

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
    // Without arguments there is nothing to hand over, so the program is started even when a
    // window is running.
    if (!running.isEmpty() && !arguments.isEmpty()) {
        const QByteArray text = TCDBurnCommandLine::JoinCommandLine(arguments).toLocal8Bit();
        // A send that returns no value falls through to starting the program with the same
        // arguments.
        if (kls::IpcSendCopyData(running.first(), CDBurnRemoteCommandLine, text).has_value())
            return true;
    }
    return QProcess::startDetached(CDBurnerProgramFile(Typ), arguments);
}

namespace {

// The burner writes each answer whole at once; a file still growing is read
// again after a moment.
QStringList ReadAnswer(const QString &FileName)
{
    QByteArray bytes;
    for (int tries = 0; tries < 50; ++tries) {
        QFile file(FileName);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        QThread::msleep(10);
        // The size on disk is compared with what was read 10 ms earlier; equal means the file has
        // stopped growing. After 50 tries, about half a second, the last bytes read are used as
        // they are.
        if (QFile(FileName).size() == bytes.size())
            break;
    }
    QFile::remove(FileName);
    return CDBurnAnswerLines(bytes);
}

} // namespace

QStringList CDBurnAnswerLines(const QByteArray &Bytes)
{
    QStringList lines = QString::fromLocal8Bit(Bytes).split(QStringLiteral("\r\n"));
    // The closing CR LF leaves an empty last piece, which is dropped; blank lines inside an answer
    // stay. An empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::vector<std::optional<QStringList>> QueryCDBurnerAll(int Typ, const QStringList &Switches,
                                                         const QStringList &Extra, int TimeoutMs)
{
    // Sized before any early return, so QueryCDBurner can call front() even when the burner did
    // not start.
    std::vector<std::optional<QStringList>> answers(size_t(Switches.size()));
    // The answers go into a folder only this user can enter, so nobody can
    // put a file or a link in their place before the burner writes them;
    // each switch gets a name of its own there.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/klsanswer-XXXXXX"));
    if (!folder.isValid() || Switches.isEmpty())
        return answers;
    QStringList files;
    QStringList arguments = Extra;
    for (int i = 0; i < Switches.size(); ++i) {
        files << folder.filePath(QStringLiteral("answer%1.tmp").arg(i + 1));
        arguments << QLatin1Char('-') + Switches[i] << files.last();
    }
    if (!RunCDBurner(Typ, arguments, QString(), false))
        return answers;
    QElapsedTimer waited;
    waited.start();
    const auto allThere = [&files] {
        return std::all_of(files.cbegin(), files.cend(), [](const QString &f) { return QFile::exists(f); });
    };
    while (!allThere() && waited.elapsed() < TimeoutMs)
        QThread::msleep(10);
    // After a timeout the answers that did arrive are still read. The folder is removed with its
    // contents when this function returns.
    for (int i = 0; i < files.size(); ++i)
        if (QFile::exists(files[i]))
            answers[size_t(i)] = ReadAnswer(files[i]);
    return answers;
}

std::optional<QStringList> QueryCDBurner(int Typ, const QString &Switch, const QStringList &Extra, int TimeoutMs)
{
    return QueryCDBurnerAll(Typ, {Switch}, Extra, TimeoutMs).front();
}
