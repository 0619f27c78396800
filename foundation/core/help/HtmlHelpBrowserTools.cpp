/*
 * Turns help file names into absolute paths and file URLs, and writes small HTML pages.
 * ResolveHelpPath tries the name as given first and falls back to findIgnoringCase, which walks
 * down from the root one component at a time. WriteMessagePage collects its page as a list of
 * lines and leaves the encoding and the atomic write to WriteTextLines.
 */
#include "foundation/core/help/HtmlHelpBrowserTools.h"

#include "foundation/core/help/HtmlUmlCvt.h"
#include "platform/core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace HtmlHelpKit {

namespace {

// Path below Base whose components match Parts ignoring case, or empty.
QString findIgnoringCase(const QString &Base, const QStringList &Parts)
{
    // Base has to end in "/", because the components are appended to it directly.
    QString at = Base;
    for (const QString &part : Parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // An exact match wins, so a folder is listed only for a component that does not exist as
        // spelled.
        if (QFileInfo::exists(at + part)) {
            at += part + '/';
            continue;
        }
        const QStringList names = QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        const auto hit = std::find_if(names.begin(), names.end(), [&](const QString &n) {
            return n.compare(part, Qt::CaseInsensitive) == 0;
        });
        // One component without a match ends the search; the empty result makes the caller keep
        // the path as written.
        if (hit == names.end())
            return {};
        at += *hit + '/';
    }
    // Every step leaves a "/" at the end, so "/help/Index.htm/" becomes "/help/Index.htm" here.
    at.chop(1);
    return at;
}

} // namespace

QString ResolveHelpPath(const QString &Folder, const QString &File)
{
    QString folder = QDir::fromNativeSeparators(Folder);
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    const QString file = QDir::fromNativeSeparators(File);
    const QString joined = file.startsWith('/') ? file : folder + file;
    const QString full = QDir::cleanPath(QFileInfo(joined.isEmpty() ? QStringLiteral(".") : joined).absoluteFilePath());
    // cleanPath drops a trailing "/", so it is put back when File is empty and the result names
    // the folder.
    const QString tail = file.isEmpty() ? QStringLiteral("/") : QString();
    if (QFileInfo::exists(full))
        return full + tail;
    // The split of an absolute path starts with an empty part, which the search skips.
    const QString found = findIgnoringCase(QStringLiteral("/"), full.split('/'));
    return (found.isEmpty() ? full : found) + tail;
}

QString PathToFileURL(const QString &Path)
{
    const int hash = Path.indexOf('#');
    // The anchor is cut off first, since fromLocalFile would take "#" as part of the file name.
    // "/h/a.htm#top" gives the path "/h/a.htm" and the fragment "top".
    QUrl url = QUrl::fromLocalFile(hash < 0 ? Path : Path.left(hash));
    if (hash >= 0)
        url.setFragment(Path.mid(hash + 1));
    return url.toString();
}

QString FileURLToPath(const QString &Text)
{
    if (!Text.startsWith(QLatin1String("file:")))
        return Text;
    return QUrl(Text).toLocalFile();
}

bool WriteTextLines(const QString &FileName, const QStringList &Lines)
{
    return kls::writeFileAtomically(FileName, (Lines.join('\n') + '\n').toUtf8());
}

bool WriteMessagePage(const QString &FileName, const QString &Text, const QString &Title,
                      const QString &BackgroundURL, const QString &Message)
{
    QStringList l{QStringLiteral("<html>"), QStringLiteral("<head>"),
                  QStringLiteral("  <meta charset=\"utf-8\">")};
    if (!Title.isEmpty())
        l << QStringLiteral("  <title>") + TextToHtml(Title, false) + QStringLiteral("</title>");
    l << QStringLiteral("</head>");
    l << (BackgroundURL.isEmpty() ? QStringLiteral("<body>")
                                  : QStringLiteral("<body background=\"") + BackgroundURL + QStringLiteral("\" nosave>"));
    if (!Message.isEmpty())
        l << QStringLiteral("<font face=\"Arial,Helvetica\"><font size=+0>") << TextToHtml(Message, false)
          << QStringLiteral("<br>") << QStringLiteral("<br>") << QStringLiteral("</font></font>");
    l << QStringLiteral("<font face=\"Arial,Helvetica\"><font size=+2>") << TextToHtml(Text, false)
      << QStringLiteral("</font></font>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return WriteTextLines(FileName, l);
}

} // namespace HtmlHelpKit
