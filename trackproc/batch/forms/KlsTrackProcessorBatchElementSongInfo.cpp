/*
 * Fills in song information for a whole batch file, either by copying the selected track's fields
 * to the others or by importing a lookup result. An import is first planned against the present
 * tracks and may be refused; otherwise it adds missing tracks, writes names and tags, and then
 * offers to turn the track lengths into marks. The lengths travel through the tracks' comment
 * fields, where the last part reads them back. The file remembers the next track to look up and
 * whether a result was used, and the next request starts from both.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementSongInfo.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElementPrivate.h"

#include "foundation/core/config/KlsStrLib.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCopySongInfo.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchLookup.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"

#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

void TTrackProcessorBatchElementSongInfo::BtnCopySongInfoClick()
{
    // Created on first use and kept as a child of the page; binding it again on each click passes
    // on the current texts and settings.
    if (!P.FCopyDialog)
        P.FCopyDialog = new TCopySongInfoDialog(&P);
    P.FCopyDialog->Bind(P.d->Texts, P.d->Cfg);
    // The final size must be known here, since the placement below calculates with the dialog's
    // width and height.
    P.FCopyDialog->adjustSize();
    // Below the button's left corner, kept on the work area (above the
    // button when it does not fit below).
    const QRect area = P.screen() ? P.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint corner = P.BtnCopySongInfo->mapToGlobal(QPoint(0, P.BtnCopySongInfo->height()));
    QPoint at = corner;
    // With a right edge of 1919, a corner at 1700 and a dialog 400 wide, 2100 is too far, so the
    // dialog moves to 1519.
    if (at.x() + P.FCopyDialog->width() > area.right())
        at.setX(area.right() - P.FCopyDialog->width());
    // The corner lies at the button's lower edge, so the button's height is taken off too and the
    // dialog ends where the button begins.
    if (at.y() + P.FCopyDialog->height() > area.bottom())
        at.setY(corner.y() - P.BtnCopySongInfo->height() - P.FCopyDialog->height());
    P.FCopyDialog->move(at);
    if (P.FCopyDialog->exec() != QDialog::Accepted)
        return;
    const int selected = P.TrackListBox->currentRow();
    const TTrackProcessorBatchSongInfo *from = P.FFile.Track(selected);
    const uint32_t flags = P.FCopyDialog->Flags();
    // Without a source track, or with no field chosen in the dialog, nothing is copied.
    if (!from || !flags)
        return;
    for (int i = 0; i < P.NumTracks(); ++i)
        if (i != selected) {
            P.FFile.Tracks[size_t(i)]->CopyFrom(from, flags);
            P.d->Tracks[size_t(i)]->ShowSongInfo();
        }
}

void TTrackProcessorBatchElementSongInfo::BtnSongInfoCDDBClick()
{
    const TBatchLookupRunner &runner = BatchLookupRunner();
    if (!runner)
        return;
    TBatchLookupRequest request;
    // One request covers at most 99 tracks, however many the file has.
    request.TrackCount = std::min(P.NumTracks(), 99);
    request.FirstTrackNumber = P.FFile.NextLookupTrack;
    // Set once an import has brought entries, so a later request for the same file can go on from
    // the last result.
    request.UseLastResult = P.FFile.LookupUsed;
    request.DefaultTemplate = TTrackProcessorBatchSongInfo::GetDefaultFileNamePattern();
    TBatchLookupResult result;
    if (runner(&P, request, result))
        ImportLookupResult(result);
}

void TTrackProcessorBatchElementSongInfo::ImportLookupResult(const TBatchLookupResult &Result)
{
    const int first = P.FirstTrack();
    const int before = P.NumTracks();
    const TBatchLookupPlan plan = PlanBatchLookupImport(first, before, Result);
    if (plan.Refused) {
        // The lookup names tracks &P file does not have.
        QString text = P.Text("ErrLookupFirstTrackBelowFile");
        text.replace(QStringLiteral("<lookupfirst>"), QString::number(Result.FirstTrackNumber));
        text.replace(QStringLiteral("<first>"), QString::number(first));
        if (P.OnError)
            P.OnError(P.Text("InternetCDDBQuery"), text);
        // Leaves before the first change, so a refused result does not touch the file.
        return;
    }
    P.FFile.NextLookupTrack = Result.FirstTrackNumber;
    // New tracks take the lookup's character; the present ones only when
    // the lookup names the files.
    if (Result.GeneratorEnabled) {
        P.FFile.SetNameReplaceChar(QChar(Result.ReplaceChar));
        for (TTrackProcessorBatchTrack *t : P.d->Tracks)
            t->ShowFileName();
    } else {
        P.FFile.NameReplaceChar = QChar(Result.ReplaceChar);
    }
    // A result without entries still sets the replacement character and the next lookup track, but
    // no tags or marks.
    if (Result.Entries.empty())
        return;
    // The import only adds tracks; a result shorter than the file leaves the remaining tracks in
    // place.
    if (before < plan.NewCount)
        P.SetNumTracks(plan.NewCount);
    const int count = P.NumTracks();
    P.FFile.LookupUsed = true;
    const int s = plan.First;
    // One below the first track means "none filled": if the loop makes no pass, the check after it
    // ends the import before any mark is touched.
    int last = s - 1;
    for (size_t i = 0; i < plan.EntryOfTrack.size() && s + int(i) < count; ++i) {
        const TBatchLookupEntry &e = Result.Entries[size_t(plan.EntryOfTrack[i])];
        const int index = s + int(i);
        TTrackProcessorBatchSongInfo &t = *P.FFile.Tracks[size_t(index)];
        if (Result.GeneratorEnabled)
            t.SetFileNamePattern(e.FileName);
        // What the lookup does not know stays as the user typed it.
        const auto fill = [&t](void (TTrackProcessorBatchSongInfo::*Set)(const QString &), const QString &Value) {
            if (!Value.isEmpty())
                (t.*Set)(Value);
        };
        fill(&TTrackProcessorBatchSongInfo::SetLabel, Result.LabelText);
        fill(&TTrackProcessorBatchSongInfo::SetAlbum, Result.Album);
        fill(&TTrackProcessorBatchSongInfo::SetArtist, Result.Artist);
        fill(&TTrackProcessorBatchSongInfo::SetYear, Result.Year.left(TTrackProcessorBatchTrack::YearLength));
        fill(&TTrackProcessorBatchSongInfo::SetGenre, Result.Genre);
        t.SetTitle(e.Title);
        // Kept as text in the comment, from which the mark step below parses it again. An entry
        // without a length leaves the present comment alone.
        if (e.LengthMs > 0)
            t.SetComment(FormatMsMinSec(e.LengthMs));
        t.SetTrackNumber(first + index);
        P.d->Tracks[size_t(index)]->ShowSongInfo();
        // Moves past the highest track filled: with a first track of 1, index 4 is track 5, so the
        // next lookup starts at 6.
        P.FFile.NextLookupTrack = std::max(P.FFile.NextLookupTrack, first + index + 1);
        last = index;
    }
    if (last < s)
        return;

    // Each filled track needs a comment that parses as a length. The first one that does not ends
    // the loop, and the user is then not asked about applying lengths.
    std::vector<int32_t> lengths;
    bool allLengths = true;
    for (int e = s; e <= last && allLengths; ++e) {
        const int32_t ms = ParseMinSecText(P.FFile.Tracks[size_t(e)]->Fields().Comment);
        allLengths = ms >= 0;
        lengths.push_back(ms);
    }
    const bool apply =
        allLengths && P.OnQuestion && P.OnQuestion(P.Text("InternetCDDBQuery"), P.Text("MsgBoxQueryApplyTrackLength"));
    P.ResetEditor();
    std::vector<TBatchLookupMark> marks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int32_t start = -1, stop = -1;
        // The editor's mark is preferred; the track's stored start and stop serve where the editor
        // has none.
        if (!P.FBar->EditorMark(i, start, stop)) {
            start = P.FFile.Tracks[size_t(i)]->TrackData().Start;
            stop = P.FFile.Tracks[size_t(i)]->TrackData().Stop;
        }
        marks[size_t(i)] = {start, stop};
    }
    // Runs whether or not lengths are applied; without consent it gets a null pointer for them.
    // The result reaches the editor only in the loop below.
    const auto errors =
        PlaceBatchLookupMarks(marks, s, last, before, apply ? &lengths : nullptr, P.File().FrameCount, P.File().SampleRate);
    // The editor needs the full number of marks before the single ones are set by index.
    P.FBar->SetEditorMarkCount(count);
    for (int i = 0; i < count; ++i)
        P.SetMark(i, marks[size_t(i)].Start, marks[size_t(i)].Stop);
    for (const TBatchLookupMarkError &e : errors) {
        QString caption = P.Text("Track") + QLatin1Char(' ') + QString::number(e.Track);
        // With English texts, track 7 of 12 reads "Track 7", or "Track 7 to 12" when the error
        // covers the rest as well.
        if (e.WithCount)
            caption += QLatin1Char(' ') + P.Text("to") + QLatin1Char(' ') + QString::number(count);
        if (P.OnError)
            P.OnError(caption, P.Text("ErrorTrackMarkerOutOfRange") + QStringLiteral("\n\n")
                                 + P.Text("InfoTrackMarkerOutOfRangeCorrect"));
    }
    P.FBar->RefreshZoom();
    P.WaveFormPaintBox->update();
}
