// The Song-info page's CD database button: the lookup link's window gets the
// tracks' lengths, reads a lookup program's result file (written here by
// hand in its layout) and its checked entries become the tracks' names and
// tags.
#include "TrackProcessorWindowFixture.h"
#include "trackproc/forms/KlsTrackProcessorCDDB.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"
#include "trackproc/core/KlsTrackProcessorCDDBResult.h"
#include "trackproc/core/KlsTrackProcessorImportCD.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "editor/forms/WavEditor.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "support/TestSupport.h"
#include "wavedata/formats/mp3id3.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TrackProcessorLookup : public TrackProcessorWindowFixture {};

TEST_F(TrackProcessorLookup, TheCheckedEntriesNameAndTagTheTracks)
{
    open(Rate * 10);
    TTrackProcessorForm &f = start(0);
    TTrackProcessorImportCDROMinfo info;
    info.SetTrackCount(2);
    for (int i = 0; i < 2; ++i) {
        info.SetTrackStart(i, i * 4 * Rate);
        info.SetTrackLength(i, (4 + 2 * i) * Rate);
    }
    f.StartSession(0, &info);
    ASSERT_TRUE(waitFor([&] { return !f.PostBtnNextTimer->isActive() && f.TrackCount() == 2; }));
    QDir().mkpath(LookupResultFolder());
    ASSERT_TRUE(klstest::writeAll(LookupResultFileName(),
                                  "[info]\r\nalbum=The Band / Live Side\r\ngenre=\r\nid3g=17\r\nyear=1977\r\n"
                                  "[track]\r\n01=Opening: Live\r\n[track.length]\r\n01=3:45\r\n"));
    int lengths[2] = {-1, -1};
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *w = dynamic_cast<TKlsTrkProCDDBForm *>(QApplication::activeModalWidget());
        if (!w || seen)
            return;
        seen = true;
        // The window reads the result at its first look.
        w->ObserveDataChangedTimerTimer();
        lengths[0] = w->Tracks[0].LengthMs;
        lengths[1] = w->Tracks[1].LengthMs;
        w->BtnSelectAllClick();
        w->BtnApplyClick();
    });
    poll.start(10);
    f.SongInfoPage->BtnSongInfoCDDB->Click();
    poll.stop();
    ASSERT_TRUE(seen);
    // The result names track 1 with its length; track 2 keeps the session's.
    EXPECT_EQ(lengths[0], 225000);
    EXPECT_EQ(lengths[1], 6000);
    const TTrackProcessorTrack *t = f.Track(1);
    EXPECT_EQ(t->FileNameOut, QStringLiteral("01 The Band Live Side Opening Live"));
    EXPECT_EQ(t->ID3v2->Title(), QStringLiteral("Opening: Live"));
    EXPECT_EQ(t->ID3v2->Album(), QStringLiteral("Live Side"));
    EXPECT_EQ(t->ID3v2->Artist(), QStringLiteral("The Band"));
    EXPECT_EQ(t->ID3v2->Year(), QStringLiteral("1977"));
    EXPECT_EQ(t->ID3v2->Genre(), QStringLiteral("Rock"));
    EXPECT_EQ(t->ID3v1->Genre(), 17);
    EXPECT_EQ(t->ID3v2->Track(), QStringLiteral("1"));
    EXPECT_EQ(f.SongInfoPage->NextLookupNumber, 2);
    EXPECT_TRUE(f.SongInfoPage->LookupUsed);
    // Track 2 had no entry: untouched.
    EXPECT_TRUE(f.Track(2)->FileNameOut.isEmpty());
}

// Once the lookup window has given its replacement character, the names
// the window makes from templates use it: in the track list and in the
// target files (before, they always removed the characters).
TEST_F(TrackProcessorLookup, TemplatesUseTheReplacementTheLookupGave)
{
    open(Rate * 10);
    TTrackProcessorForm &f = start(0);
    TTrackProcessorImportCDROMinfo info;
    info.SetTrackCount(2);
    for (int i = 0; i < 2; ++i) {
        info.SetTrackStart(i, i * 4 * Rate);
        info.SetTrackLength(i, 4 * Rate);
    }
    f.StartSession(0, &info);
    ASSERT_TRUE(waitFor([&] { return !f.PostBtnNextTimer->isActive() && f.TrackCount() == 2; }));
    QDir().mkpath(LookupResultFolder());
    ASSERT_TRUE(klstest::writeAll(LookupResultFileName(), "[info]\r\nalbum=Side\r\n[track]\r\n01=Opening\r\n"));
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *w = dynamic_cast<TKlsTrkProCDDBForm *>(QApplication::activeModalWidget());
        if (!w || seen)
            return;
        seen = true;
        w->ObserveDataChangedTimerTimer();
        w->sedReplaceChar->setValue('_');
        w->BtnSelectAllClick();
        w->BtnApplyClick();
    });
    poll.start(10);
    f.SongInfoPage->BtnSongInfoCDDB->Click();
    poll.stop();
    ASSERT_TRUE(seen);
    ASSERT_EQ(f.SongInfoPage->LookupReplaceChar, '_');

    // Track 2 named by a template typed afterwards.
    f.sedTrackStartNr->SetValue(3);
    TTrackProcessorTrack *t = f.Track(2);
    t->ID3v2->SetEnabled(true);
    t->ID3v2->SetArtist(QStringLiteral("AC/DC"));
    t->ID3v2->SetTitle(QStringLiteral("Back: in?"));
    t->FileNameOut = QStringLiteral("%N - %A - %T");
    f.RebuildTrackList();
    const QString name = QStringLiteral("0002 - AC_DC - Back_ in_");
    EXPECT_TRUE(f.lboxTrackList->item(1)->text().startsWith(name)) << f.lboxTrackList->item(1)->text().toStdString();
    EXPECT_EQ(QFileInfo(TrackTargetFileName(f.SessionForRun(), 1, TWavFileType::Riff)).fileName(),
              name + QStringLiteral(".wav"));
}

} // namespace
