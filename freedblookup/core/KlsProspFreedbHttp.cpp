/*
 * Reads disc records out of the tree of a result page. ScanResultPage finds the text that
 * announces the results and walks the tables after it in pairs, and ScanPair turns one pair into a
 * record or rejects it. The helpers hand nullptr on, so a missing label or cell shows up as a
 * rejected pair or an empty field.
 */
#include "freedblookup/core/KlsProspFreedbHttp.h"

#include "freedblookup/core/FreeDBHtmlScan.h"

#include <algorithm>

namespace {

using TNode = TFreeDBHtmlScanObject;

// The sibling Offset places after Node, or nullptr.
TNode *SiblingAfter(TNode *Node, int Offset)
{
    if (!Node || !Node->Parent)
        return nullptr;
    return Node->Parent->Child(Node->Parent->IndexOf(Node) + Offset);
}

// The trimmed text of the sibling after the node holding Label in Table.
QString ValueAfter(TNode *Table, const char *Label, bool &Found)
{
    TNode *next = SiblingAfter(FindNode(QString::fromLatin1(Label), Table), 1);
    Found = next != nullptr;
    return next ? next->Text.trimmed() : QString();
}

// The text of the first child of a td cell with children, or nothing.
bool CellText(TNode *Cell, QString &Text)
{
    if (!Cell || Cell->Name != QLatin1String("td") || Cell->Count() == 0)
        return false;
    Text = Cell->Child(0)->Text;
    return true;
}

bool ScanPair(TNode *Header, TNode *Detail, TFreeDBDiscRecord &Record)
{
    Record.Clear();
    TNode *row = Header->Child(0);
    TNode *cell = row && row->Name == QLatin1String("tr") ? row->Child(0) : nullptr;
    TNode *title = cell && cell->Name == QLatin1String("td") ? cell->Child(0) : nullptr;
    if (!title || !title->IsText())
        return false;
    Record.Album = title->Text.left(99);

    TNode *label = FindNode(QStringLiteral("disc-id:"), Detail);
    TNode *category = SiblingAfter(label, 1);
    TNode *id = SiblingAfter(label, 2);
    if (!category || !id)
        return false;
    // A category such as "rock /" loses the slash and then the blank, leaving "rock".
    QString genre = category->Text;
    if (genre.endsWith(QLatin1Char('/')))
        genre.chop(1);
    genre = genre.trimmed();
    if (!genre.isEmpty())
        Record.Genre = genre.left(19);
    Record.DiscIdText = id->Text.trimmed().left(8);

    bool found = false;
    bool ok = false;
    // toInt takes nothing but a number, so a value like "12 tracks" rejects the pair.
    const int tracks = ValueAfter(Detail, "tracks:", found).toInt(&ok, 10);
    if (!found || !ok || tracks <= 0)
        return false;
    Record.TrackCount = std::min(tracks, TFreeDBDiscRecord::MaxTracks);

    const QString total = ValueAfter(Detail, "total time:", found);
    if (total.isEmpty())
        return false;
    Record.TotalTime = total.left(8);

    const QString year = ValueAfter(Detail, "year:", found);
    if (!year.isEmpty())
        Record.Year = year.left(99);

    // Row 0 is no track, so row j belongs to track j. A row of another shape leaves its own track
    // empty and the later ones in their places.
    for (int j = 1; j <= Record.TrackCount; ++j) {
        TNode *track = Detail->Child(j);
        if (!track || track->Name != QLatin1String("tr") || track->Count() <= 2)
            continue;
        QString text;
        if (CellText(track->Child(1), text))
            Record.Tracks[j - 1].Title = text.left(99);
        if (CellText(track->Child(2), text))
            Record.Tracks[j - 1].Length = text.left(8);
    }
    return true;
}

} // namespace

int ScanResultPage(const QString &Html, QList<TFreeDBDiscRecord> &Records)
{
    Records.clear();
    static const QString marker = QStringLiteral("result(s) found");
    // Spares building the tree for a page without results. This test heeds the letter case,
    // FindNode does not.
    if (!Html.contains(marker))
        return 0;
    TFreeDBHtmlScan scan;
    scan.Parse(Html);
    TNode *found = FindNode(marker, scan.Root());
    if (!found || !found->Parent)
        return 0;
    TNode *parent = found->Parent;
    TFreeDBDiscRecord record;
    // Each step takes two siblings; the first two that are not both tables end the list.
    for (int k = parent->IndexOf(found) + 1;
         k + 1 < parent->Count() && Records.size() < MaxFreeDBRecords; k += 2) {
        TNode *header = parent->Child(k);
        TNode *detail = parent->Child(k + 1);
        if (header->Name != QLatin1String("table") || detail->Name != QLatin1String("table"))
            break;
        // A rejected pair is passed over. Appending copies the record, which ScanPair clears and
        // fills again for the next pair.
        if (ScanPair(header, detail, record))
            Records.append(record);
    }
    return int(Records.size());
}
