// Pages of the FREEDB web site: the input is the page's bytes, decoded as
// the lookup tool decodes them and read by the page scanner.
// - Decoding entities never makes a text longer.
// - The tree is a tree: each child names its parent, text nodes have no
//   children and a trimmed, non-empty text, element nodes no text, and
//   structural elements nest no deeper than the scanner's limit.
// - A result page gives at most 50 records, each with 1 to 99 tracks and
//   every field within its width.

#include "FuzzSupport.h"

#include "freedblookup/core/FreeDBHtmlScan.h"
#include "freedblookup/core/KlsProspFreedbHttp.h"

#include <cstdint>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 18))
        return 0;
    const QString page = DecodePageBytes(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    const QString decoded = DecodeHtmlText(page);
    FUZZ_CHECK(decoded.size() <= page.size(), QStringLiteral("%1 > %2").arg(decoded.size()).arg(page.size()));

    TFreeDBHtmlScan scan;
    scan.Parse(page);
    std::vector<std::pair<TFreeDBHtmlScanObject *, int>> stack{{scan.Root(), 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        FUZZ_CHECK(depth <= TFreeDBHtmlScan::MaxDepth + 1, QString::number(depth));
        if (node->IsText()) {
            FUZZ_CHECK(node->Count() == 0, QStringLiteral("a text node with children"));
            FUZZ_CHECK(!node->Text.isEmpty() && node->Text == node->Text.trimmed(), node->Text.left(80));
        } else {
            FUZZ_CHECK(node->Text.isEmpty(), node->Name);
        }
        for (int i = 0; i < node->Count(); ++i) {
            FUZZ_CHECK(node->Child(i)->Parent == node, QStringLiteral("child %1 of %2").arg(i).arg(node->Name));
            stack.push_back({node->Child(i), depth + (node->Child(i)->IsText() ? 0 : 1)});
        }
    }

    QList<TFreeDBDiscRecord> records;
    const int count = ScanResultPage(page, records);
    FUZZ_CHECK(count == records.size() && count <= MaxFreeDBRecords, QString::number(count));
    for (const TFreeDBDiscRecord &r : records) {
        FUZZ_CHECK(r.TrackCount >= 1 && r.TrackCount <= TFreeDBDiscRecord::MaxTracks, QString::number(r.TrackCount));
        FUZZ_CHECK(r.DiscIdText.size() <= 8 && r.Album.size() <= 99 && r.Year.size() <= 99 && r.Genre.size() <= 19
                       && r.TotalTime.size() <= 8 && !r.TotalTime.isEmpty() && r.ID3Genre == 255,
                   r.Album.left(120));
        for (const TFreeDBTrack &t : r.Tracks)
            FUZZ_CHECK(t.Title.size() <= 99 && t.Length.size() <= 8, t.Title.left(120));
    }
    return 0;
}
