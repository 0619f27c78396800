#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace klstest {

TempFolder::TempFolder()
{
    QTemporaryDir dir(QDir::tempPath() + "/klstest-XXXXXX");
    dir.setAutoRemove(false);
    m_path = dir.path() + "/";
}

TempFolder::~TempFolder()
{
    QDir(m_path).removeRecursively();
}

QString dataFile(const QString &name)
{
    return QStringLiteral(KLS_TEST_DATA_DIR "/") + name;
}

QString artifactsFolder()
{
    const QString path = QStringLiteral(KLS_ARTIFACTS_DIR "/");
    QDir().mkpath(path);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace klstest
