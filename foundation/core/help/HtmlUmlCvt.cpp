/*
 * Converts between plain text and HTML entities, each way in a single pass that appends to a new
 * string. The two directions are not exact mirrors: a space written as "&nbsp;" and an ordinary
 * space both come back as an ordinary space.
 */
#include "foundation/core/help/HtmlUmlCvt.h"

namespace HtmlHelpKit {

namespace {

// The name includes "&" and ";", so its length is exactly how far the decoder has to advance.
struct Entity {
    const char *name;
    char16_t ch;
};

// The entities the decoder knows; none begins another.
constexpr Entity entities[] = {
    {"&auml;", 228}, {"&ouml;", 246}, {"&uuml;", 252}, {"&Auml;", 196}, {"&Ouml;", 214}, {"&Uuml;", 220},
    {"&szlig;", 223}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&nbsp;", ' '},
};

} // namespace

QString TextToHtml(const QString &Text, bool SpacesAsEntities)
{
    QString out;
    out.reserve(Text.size());
    // Looking at source characters only means the "&" of an entity just written is not escaped
    // again: "a<b" gives "a&lt;b".
    for (QChar c : Text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case 196: out += QLatin1String("&Auml;"); break;
        case 214: out += QLatin1String("&Ouml;"); break;
        case 220: out += QLatin1String("&Uuml;"); break;
        case 223: out += QLatin1String("&szlig;"); break;
        case 228: out += QLatin1String("&auml;"); break;
        case 246: out += QLatin1String("&ouml;"); break;
        case 252: out += QLatin1String("&uuml;"); break;
        case ' ':
            if (SpacesAsEntities) {
                out += QLatin1String("&nbsp;");
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
    return out;
}

QString HtmlToText(const QString &Text)
{
    // One pass from left to right: a decoded character is never read again,
    // so "&amp;lt;" stays "&lt;" and the work grows with the text's length.
    QString out;
    out.reserve(Text.size());
    const QStringView text(Text);
    for (qsizetype i = 0; i < text.size();) {
        const Entity *found = nullptr;
        if (text[i] == QLatin1Char('&')) {
            for (const Entity &e : entities) {
                // The comparison respects case, which keeps "&Auml;" and "&auml;" apart.
                if (text.sliced(i).startsWith(QLatin1String(e.name))) {
                    found = &e;
                    break;
                }
            }
        }
        // A lone "&" or an unknown entity is copied character by character, so "&copy;" comes out
        // unchanged.
        if (!found) {
            out += text[i++];
            continue;
        }
        out += QChar(found->ch);
        // Skips the whole entity: after "&auml;" at position 0, reading goes on at 6.
        i += qsizetype(qstrlen(found->name));
    }
    return out;
}

} // namespace HtmlHelpKit
