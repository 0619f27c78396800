#pragma once
// Links and named anchors of the help pages, and the alphabetical index page
// the help window shows, made from the link texts of all pages.

#include <QString>
#include <QStringList>

namespace HtmlHelpKit {

// Separates link text and target in a link entry.
inline constexpr QChar LinkSeparator = QChar(0xFF);

// Adds to Strings the links ("text" + LinkSeparator + target) or, with
// AnchorsOnly, the anchor names of every file in Folder whose name matches
// Mask, leaving out ExcludedName (ignoring case) and unreadable files. In-page
// targets get the page name in front; with AbsoluteLinks the folder's file
// URL too. Each entry is added once. Links are sorted at the end.
void ScanPages(QStringList &Strings, const QString &Folder, const QString &Mask, const QString &ExcludedName,
               bool AnchorsOnly, bool AbsoluteLinks);

// The links (or anchor names) of one page's text, in page order, unsorted.
QStringList ScanPageText(const QString &Text, bool AnchorsOnly);

// Writes the index page of the link entries, grouped by first letter (Ä, Ö
// and Ü count as A, O and U). Returns false when it cannot be written.
bool WriteIndexPage(const QStringList &Links, const QString &FileName, const QString &Title, int FontSize,
                    const QString &BackgroundURL);

// The text of a page file (UTF-8), empty with ok false when unreadable.
QString ReadPageText(const QString &FileName, bool *ok = nullptr);

} // namespace HtmlHelpKit
