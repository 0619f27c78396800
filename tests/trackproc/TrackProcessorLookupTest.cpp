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
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class TrackProcessorLookup : public TrackProcessorWindowFixture {
protected:
    // A session on two tracks of a CD import of 10 s: the first 4 s long,
    // the second Second s.
    TTrackProcessorForm &twoTracks(int Second)
    {
        open(Rate * 10);
        TTrackProcessorForm &f = start(0);
        TTrackProcessorImportCDROMinfo info;
        info.SetTrackCount(2);
        info.SetTrackStart(0, 0);
        info.SetTrackLength(0, 4 * Rate);
        info.SetTrackStart(1, 4 * Rate);
        info.SetTrackLength(1, Second * Rate);
        f.StartSession(0, &info);
        EXPECT_TRUE(waitFor([&] { return !f.PostBtnNextTimer->isActive() && f.TrackCount() == 2; }));
        return f;
    }
    // Result as the lookup program's result file, then the CDDB button:
    // Choose acts in the lookup window once it has read the file (at its
    // first look). False when the window never showed.
    static bool lookUp(TTrackProcessorForm &F, const char *Result, const std::function<void(TKlsTrkProCDDBForm &)> &Choose)
    {
        QDir().mkpath(LookupResultFolder());
        if (!klstest::writeAll(LookupResultFileName(), Result))
            return false;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *w = dynamic_cast<TKlsTrkProCDDBForm *>(QApplication::activeModalWidget());
            if (!w || seen)
                return;
            seen = true;
            w->ObserveDataChangedTimerTimer();
            Choose(*w);
        });
        poll.start(10);
        F.SongInfoPage->BtnSongInfoCDDB->Click();
        return seen;
    }
};

TEST_F(TrackProcessorLookup, TheCheckedEntriesNameAndTagTheTracks)
{
    TTrackProcessorForm &f = twoTracks(6);
    int lengths[2] = {-1, -1};
    ASSERT_TRUE(lookUp(f,
                       "[info]\r\nalbum=The Band / Live Side\r\ngenre=\r\nid3g=17\r\nyear=1977\r\n"
                       "[track]\r\n01=Opening: Live\r\n[track.length]\r\n01=3:45\r\n",
                       [&](TKlsTrkProCDDBForm &W) {
                           lengths[0] = W.Tracks[0].LengthMs;
                           lengths[1] = W.Tracks[1].LengthMs;
                           W.BtnSelectAllClick();
                           W.BtnApplyClick();
                       }));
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

// Clearing the track list starts the lookup's numbering again: the next
// lookup offers track 1 first and no last result.
TEST_F(TrackProcessorLookup, ClearingTheTracksStartsTheLookupAtTrackOne)
{
    TTrackProcessorForm &f = twoTracks(6);
    ASSERT_TRUE(lookUp(f, "[info]\r\nalbum=Side\r\n[track]\r\n01=Opening\r\n", [](TKlsTrkProCDDBForm &W) {
        W.BtnSelectAllClick();
        W.BtnApplyClick();
    }));
    ASSERT_EQ(f.SongInfoPage->NextLookupNumber, 2);
    f.BtnClearListClick();
    ASSERT_EQ(f.TrackCount(), 0);
    f.SetTrackCount(2);
    int first = -1;
    bool lastResult = true;
    ASSERT_TRUE(lookUp(f, "[info]\r\nalbum=Side\r\n[track]\r\n01=Opening\r\n", [&](TKlsTrkProCDDBForm &W) {
        first = W.FirstTrackNumber;
        lastResult = W.UseLastResult;
        W.close();
    }));
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(lastResult);
}

// Once the lookup window has given its replacement character, the names
// the window makes from templates use it: in the track list and in the
// target files (before, they always removed the characters).
TEST_F(TrackProcessorLookup, TemplatesUseTheReplacementTheLookupGave)
{
    TTrackProcessorForm &f = twoTracks(4);
    ASSERT_TRUE(lookUp(f, "[info]\r\nalbum=Side\r\n[track]\r\n01=Opening\r\n", [](TKlsTrkProCDDBForm &W) {
        W.sedReplaceChar->setValue('_');
        W.BtnSelectAllClick();
        W.BtnApplyClick();
    }));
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

namespace {

// The first number of the checked tracks can be set where the tracks or
// their names show (and on the settings page), nowhere else; the start
// button's focus with no result yet clears the lists and says what it does.
TEST(TrackProcessorLookupWindow, TheFirstNumberAndTheStartHint)
{
    TKlsTrkProCDDBForm w;
    w.show();
    QApplication::processEvents();
    const struct {
        QWidget *Page;
        bool Usable;
    } pages[] = {{w.TabSheetStart, false}, {w.TabSheetSettings, true}, {w.TabSheetTracks, true}};
    for (const auto &p : pages) {
        w.pgc->setCurrentWidget(p.Page);
        QApplication::processEvents();
        EXPECT_EQ(w.sedTrackOffset->isEnabled(), p.Usable) << p.Page->objectName().toStdString();
    }
    w.pgc->setTabVisible(w.pgc->indexOf(w.TabSheetFileNames), true);
    w.pgc->setCurrentWidget(w.TabSheetFileNames);
    QApplication::processEvents();
    EXPECT_TRUE(w.sedTrackOffset->isEnabled());

    w.InfoMemo->setPlainText(QStringLiteral("old"));
    w.TracksCheckListBox->setEnabled(true);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w.BtnStartManu, &in);
    const QString hint = w.StartInfoLabel->text();
    EXPECT_FALSE(hint.isEmpty());
    EXPECT_FALSE(hint.startsWith(QLatin1Char('#'))) << hint.toStdString();
    EXPECT_EQ(w.InfoMemo->toPlainText().trimmed(), hint);
    EXPECT_EQ(w.TrackFileNamesMemo->toPlainText(), hint);
    EXPECT_FALSE(w.TracksCheckListBox->isEnabled());
}

} // namespace
