#pragma once
// HTML entities of the help kit: the few characters that must be escaped and
// the German letters the help pages write as entities.

#include <QString>

namespace HtmlHelpKit {

// Escapes quote, ampersand, less-than and greater-than and writes the German
// umlauts and sharp s as named entities; spaces become "&nbsp;" on request.
QString TextToHtml(const QString &Text, bool SpacesAsEntities);

// Decodes the twelve known entities in one pass ("&nbsp;" becomes a space):
// what a decoded entity gives is not decoded again, so "&amp;lt;" becomes
// "&lt;". Any other entity stays as written.
QString HtmlToText(const QString &Text);

} // namespace HtmlHelpKit
