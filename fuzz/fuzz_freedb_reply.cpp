// Replies of FREEDB servers: the input is the body of a reply, read as the
// FREEDB client reads it, both as the answer to "cddb query" and as the
// answer to "cddb read".
// - Document lines hold no control characters and no blanks at their ends.
// - A reply that is taken gives matches without control characters and a
//   disc record whose texts fit their 99 characters; a reply that is refused
//   says why and leaves the record held before exactly as it was.
// - The year of a record is 0 or a number the record's text names.

#include "FuzzSupport.h"

#include "trackproc/core/CddbHttp.h"

#include <cstdint>

namespace {

bool clean(const QString &Text)
{
    for (const QChar c : Text)
        if (c.unicode() < 32)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > TCDDBhttp::MaxReplyBytes)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QStringList lines = TCDDBhttp::SplitReply(body);
    const QStringList raw = TCDDBhttp::SplitReplyRaw(body);
    FUZZ_CHECK(lines.size() == raw.size(), QStringLiteral("%1 / %2 lines").arg(lines.size()).arg(raw.size()));
    for (const QString &line : lines)
        FUZZ_CHECK(clean(line) && line == line.trimmed(), line.left(80));

    TCDDBhttp client;
    QStringList matches{QStringLiteral("held")};
    if (client.ParseQueryReply(lines, matches)) {
        FUZZ_CHECK(client.LastError() == TCDDBhttp::errNone, client.ErrorText());
        for (const QString &m : matches)
            FUZZ_CHECK(clean(m) && m.size() <= TCDDBhttp::MaxReplyBytes, m.left(80));
        FUZZ_CHECK(client.StatusCode() >= 200 && client.StatusCode() <= 299, QString::number(client.StatusCode()));
    } else {
        FUZZ_CHECK(!client.ErrorText().isEmpty(), QStringLiteral("query refused without a reason"));
        FUZZ_CHECK(matches.isEmpty(), QStringLiteral("matches of a refused reply"));
    }

    TCDDBhttpInfo held;
    held.DTitle = QStringLiteral("held title");
    held.TTitle[5] = QStringLiteral("held track");
    TCDDBhttpInfo record = held;
    if (client.ParseReadReply(raw, record)) {
        FUZZ_CHECK(client.StatusCode() == 210, QString::number(client.StatusCode()));
        const auto fits = [](const QString &T) { return T.size() <= TCDDBhttpInfo::MaxText && clean(T); };
        FUZZ_CHECK(fits(record.DTitle) && fits(record.Extd), record.DTitle.left(120));
        for (int i = 0; i < TCDDBhttpInfo::MaxTracks; ++i)
            FUZZ_CHECK(fits(record.TTitle[i]) && fits(record.Comments[i]), record.TTitle[i].left(120));
        const int year = CddbYearOf(record);
        FUZZ_CHECK(year == 0 || record.Extd.contains(QString::number(year)), record.Extd);
    } else {
        FUZZ_CHECK(!client.ErrorText().isEmpty(), QStringLiteral("read refused without a reason"));
        FUZZ_CHECK(record.DTitle == held.DTitle && record.TTitle[5] == held.TTitle[5] && record.Extd.isEmpty(),
                   QStringLiteral("a refused reply changed the record"));
    }
    return 0;
}
