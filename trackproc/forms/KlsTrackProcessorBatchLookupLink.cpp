/*
 * Lends the track processor's title lookup window to the batch pages: the installed runner passes
 * each request to the modal form and, on OK, copies the form's tracks and album data into the
 * result.
 */
#include "trackproc/forms/KlsTrackProcessorBatchLookupLink.h"

#include "trackproc/forms/KlsTrackProcessorCDDB.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchLookup.h"

#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>

void InstallBatchLookupLink()
{
    SetBatchLookupRunner([](QObject *Owner, const TBatchLookupRequest &Request, TBatchLookupResult &Result) {
        return RunBatchLookupForm(Owner, Request, Result);
    });
}

bool RunBatchLookupForm(QObject *Owner, const TBatchLookupRequest &Request, TBatchLookupResult &Result,
                        const std::function<void(TKlsTrkProCDDBForm &Form)> &OnShown)
{
    // The batch's default ("%N %A - %T") holds for later lookup windows too.
    if (!Request.DefaultTemplate.isEmpty())
        TKlsTrkProCDDBForm::SetDefaultFileNameTemplate(Request.DefaultTemplate);
    TKlsTrkProCDDBForm lookup(qobject_cast<QWidget *>(Owner));
    // The request's count is limited to the form's fixed track table, so 120 becomes MaxTracks if
    // that is smaller and a negative count becomes 0.
    lookup.TrackCount = std::clamp(Request.TrackCount, 0, int(TKlsTrkProCDDBForm::MaxTracks));
    lookup.FirstTrackNumber = Request.FirstTrackNumber;
    lookup.UseLastResult = Request.UseLastResult;
    // Ticked tracks get the template itself: the batch track fills it in.
    lookup.GeneratorApplies = false;
    // A template already in the field is kept; only a blank one is replaced.
    if (lookup.edFileNameGenerator && lookup.edFileNameGenerator->text().trimmed().isEmpty())
        lookup.edFileNameGenerator->setText(Request.DefaultTemplate);
    // The timer fires once exec runs its event loop, when the form is open. The references stay
    // valid because exec does not return before the form closes.
    if (OnShown)
        QTimer::singleShot(0, &lookup, [&lookup, &OnShown] { OnShown(lookup); });
    // On cancel Result is left as the caller passed it.
    if (lookup.exec() != QDialog::Accepted)
        return false;
    // Starts from an empty result, so no entries of an earlier lookup remain in front of the new
    // ones.
    Result = TBatchLookupResult();
    Result.FirstTrackNumber = lookup.FirstTrackNumber;
    // Limited again, because the form may have changed TrackCount while it was open.
    const int used = std::clamp(lookup.TrackCount, 0, int(TKlsTrkProCDDBForm::MaxTracks));
    for (int i = 0; i < used; ++i) {
        const TKlsTrkProCDDBTrackEntry &e = lookup.Tracks[i];
        Result.Entries.push_back({e.Selected, e.Title, e.LengthMs, e.FileName});
    }
    Result.Album = lookup.Album;
    Result.Artist = lookup.Artist;
    Result.LabelText = lookup.LabelText;
    Result.Year = lookup.Year;
    Result.Genre = lookup.Genre;
    Result.ReplaceChar = lookup.ReplaceChar;
    Result.GeneratorEnabled = lookup.GeneratorEnabled;
    return true;
}
