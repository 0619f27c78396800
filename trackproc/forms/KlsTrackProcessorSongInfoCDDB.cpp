// The Song-info page's CD database lookup: the lookup link's window gets the
// tracks' lengths, and the checked entries it returns become the tracks'
// names and tags.
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"

#include "trackproc/forms/KlsTrackProcessorCDDB.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"
#include "trackproc/core/KlsTrackProcessorText.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "editor/forms/WavEditor.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <cmath>

// Entries come back by their own Number, not by their place in the result, so each is matched to a
// track through that field. The lookup runs modally on a local window object, and its values are
// read before that object goes out of scope.
void TTrackProcessorSongInfoPage::BtnSongInfoCDDBClick()
{
    TKlsTrkProCDDBForm lookup(&FForm);
    const int rows = std::min(FForm.TrackCount(), int(TKlsTrkProCDDBForm::MaxTracks));
    lookup.TrackCount = rows;
    const TWav *doc = FForm.Editor() ? FForm.Editor()->Wav : nullptr;
    // Without a document, or with a frequency of zero, 44100 stands in so that the division below
    // stays defined.
    const double rate = doc && doc->Frequency > 0 ? doc->Frequency : 44100.0;
    for (int r = 1; r <= rows; ++r) {
        const TTrackProcessorTrack *t = FForm.Track(r);
        // Stop belongs to the track, hence the + 1: Start 0 and Stop 44099 at 44100 Hz make 44100
        // samples, or 1000 ms.
        lookup.Tracks[r - 1].LengthMs = FForm.FilesMode
                                            ? int32_t(AudioFileLengthMs(t->FileName))
                                            : int32_t(std::lrint(double(t->Stop - t->Start + 1) / rate * 1000.0));
    }
    lookup.FirstTrackNumber = NextLookupNumber;
    if (LookupReplaceChar != 1)
        lookup.ReplaceChar = LookupReplaceChar;
    lookup.UseLastResult = LookupUsed;
    if (lookup.exec() == QDialog::Accepted) {
        LookupReplaceChar = lookup.ReplaceChar;
        if (lookup.TrackCount > 0) {
            LookupUsed = true;
            FForm.MarkModified();
            const bool names = lookup.GeneratorEnabled;
            const QString year = lookup.Year;
            for (int r = 1; r <= lookup.TrackCount; ++r) {
                const TKlsTrkProCDDBTrackEntry &e = lookup.Tracks[r - 1];
                const int n = e.Number;
                // Track(n) counts from 1, so a number outside 1 to TrackCount is dropped before it
                // is used.
                if (!e.Selected || n < 1 || n > FForm.TrackCount())
                    continue;
                // Ends one past the highest number taken: after tracks 1 to 10 the next lookup is
                // offered 11 as its first number.
                if (n >= NextLookupNumber)
                    NextLookupNumber = n + 1;
                TTrackProcessorTrack *t = FForm.Track(n);
                // With the generator off, a name the track had before is cleared. This stands
                // before the tag test, so names are set even where tags are not supported.
                t->FileNameOut = names ? CleanFileName(e.FileName, QChar(LookupReplaceChar)) : QString();
                if (!TagsSupported)
                    continue;
                t->ID3v1->SetEnabled(true);
                t->ID3v2->SetEnabled(true);
                if (!lookup.Album.isEmpty()) {
                    t->ID3v1->SetAlbum(lookup.Album);
                    t->ID3v2->SetAlbum(lookup.Album);
                }
                if (!lookup.Artist.isEmpty()) {
                    t->ID3v1->SetArtist(lookup.Artist);
                    t->ID3v2->SetArtist(lookup.Artist);
                }
                if (!year.isEmpty()) {
                    t->ID3v1->SetYear(year);
                    t->ID3v2->SetYear(year);
                }
                // 255 is left out because the genre box stores it for no genre; outside 0 to 254
                // the ID3v1 genre stays as it was.
                if (lookup.ID3Genre >= 0 && lookup.ID3Genre < 255)
                    t->ID3v1->SetGenre(uint8_t(lookup.ID3Genre));
                if (!lookup.Genre.isEmpty())
                    t->ID3v2->SetGenre(lookup.Genre);
                t->ID3v1->SetTitle(e.Title);
                t->ID3v2->SetTitle(e.Title);
                t->ID3v1->SetTrack(uint8_t(r));
                t->ID3v2->SetTrack(QString::number(n));
            }
        }
    }
    // Reached after a cancelled lookup too.
    FForm.RebuildTrackList();
    ShowSongInfo();
}
