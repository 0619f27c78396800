// Song-list mode on the real main window with the virtual sound device: a
// list of sox-made tones loads, the selected song plays (the tone heard
// tells which), songs follow one another, Rewind and End step through the
// titles, the status line tells the list's state, changes made in the
// window are written back, and a damaged list file is left alone.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsSongList.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "ControlTestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTimer>


namespace {

using namespace mainformtest;

// Drives song-list mode through the window's buttons, keys and handlers, and judges it by the tone
// in the played PCM, the status panels and the bytes of the list file. SetUp makes one file per
// entry here, so songs[i] sounds at Tones[i]. A test that needs a list writes it before
// openSongList(), which puts the window's own check timer out of reach. From then on tick() makes
// a new selection take effect, run() alternates playback with ticks, and heard() reports the tone
// played since it was last called.
constexpr double Tones[] = {440, 880, 1320};

// The tone of Tones that the left channel of 16-bit stereo PCM carries most
// strongly over its last 4096 frames that are not silent; 0 for silence.
double HeardTone(const QByteArray &Pcm)
{
    std::vector<float> left = LeftChannel(Pcm);
    // The tail is trimmed so that silence after a song's end does not weaken the measurement. A
    // few quiet samples at a zero crossing may go too, which does no harm.
    while (!left.empty() && std::fabs(left.back()) < 0.01f)
        left.pop_back();
    if (left.size() < 4096)
        return 0;
    // Taking the end of the recording measures the latest song even if an earlier one is still in
    // the buffer. 4096 frames are about 93 ms at 44.1 kHz and resolve roughly 11 Hz, far finer
    // than the 440 Hz between neighbouring tones.
    const float *x = left.data() + left.size() - 4096;
    double best = 0, tone = 0;
    for (double f : Tones) {
        const double a = dsptest::ToneAmplitude(x, 4096, 1, f, 44100);
        if (a > best) {
            best = a;
            tone = f;
        }
    }
    // SetUp makes the songs at volume 0.5, so a tone that is really there stands well above 0.1,
    // while leakage or noise is reported as 0.
    return best > 0.1 ? tone : 0;
}

class SongList : public MainFormTest {
protected:
    // If sox cannot make a file, the assertion leaves SetUp at once, and the test framework then
    // skips the test body.
    void SetUp() override
    {
        MainFormTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            songs << file(QStringLiteral("tone%1.wav").arg(i + 1));
            ASSERT_TRUE(SoxWav(songs[i], {"1.5", "sine", QString::number(Tones[i]), "vol", "0.5"}));
        }
        listFile = CfgListFileName();
        QDir().mkpath(QFileInfo(listFile).path());
    }
    // A failed assertion here marks the test as failed but returns only from this helper; the
    // calling test runs on.
    void writeList(const QByteArray &Bytes) { ASSERT_TRUE(klstest::writeAll(listFile, Bytes)); }
    QByteArray listBytes() const
    {
        QFile f(listFile);
        // The marker tells a file that is absent or cannot be opened from one that is merely
        // empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // The three tones as the list "Tones", chosen last.
    void writeToneList()
    {
        // Each list is a section whose keys count from _001, and the SelectedList section names
        // the list to open. The song paths hold no escapes; the text is joined as a QString and
        // turned into UTF-8 as a whole.
        writeList(("[Tones]\n_001=" + songs[0] + "\n_002=" + songs[1] + "\n_003=" + songs[2]
                   + "\n\n[SelectedList]\nName=Tones\n")
                      .toUtf8());
    }
    // Starts the window and switches song-list mode on with its button.
    TSongListForm &openSongList()
    {
        start();
        holdTimers();
        EXPECT_TRUE(form->BtnSongList->isEnabled());
        QTest::mouseClick(form->BtnSongList, Qt::LeftButton);
        settle();
        EXPECT_TRUE(form->SongListForm);
        // The test runs the window's checks as ticks.
        form->SongListForm->CheckSongIndexChangeTimer->setInterval(100000000);
        // With the interval at 100,000,000 ms, nearly 28 hours, no check comes between a test's
        // steps. This first tick therefore does what the timer would have done and opens the
        // current song. The reference returned is good only while the mode is on, since
        // form->SongListForm is null afterwards.
        tick();
        return *form->SongListForm;
    }
    // One check of the window, then what it posted.
    void tick()
    {
        form->SongListForm->CheckSongIndexChangeTimerTimer();
        settle();
    }
    // Plays Ms with the window checking every 200 ms.
    void run(int Ms)
    {
        // Time advances in whole steps of 200 ms, so Ms should be a multiple of 200; 500 would
        // play 600.
        for (int done = 0; done < Ms; done += 200) {
            play(200);
            tick();
        }
    }
    // The tone heard since the last call.
    double heard()
    {
        // playedBefore is a byte offset into everything played since the start. Tests call this
        // once and ignore the result to drop older sound, then call it again after run(). A
        // run(400) adds about 17,640 frames, ample for the 4096 that HeardTone needs; with nothing
        // new the result is 0.
        const QByteArray all = vb().Played();
        const QByteArray fresh = all.mid(playedBefore);
        playedBefore = all.size();
        return HeardTone(fresh);
    }
    QString panel0() const { return form->StatusBar->PanelText(0); }

    QStringList songs;
    QString listFile;
    qsizetype playedBefore = 0;
};

TEST_F(SongList, TheSelectedSongPlaysAndTheNextFollowsAfterTheLastTheFirst)
{
    writeToneList();
    TSongListForm &w = openSongList();
    ASSERT_EQ(w.SongCount(), 3);
    EXPECT_EQ(w.ListName(), "Tones") << "the list chosen last";
    EXPECT_EQ(form->Documents->Wavs[0].FileName, songs[0]) << "the first song is current and opened";
    EXPECT_EQ(form->StatusBar->PanelText(5), " Song list");

    // Selecting only moves the list's current entry; the tick afterwards brings the file into
    // document slot 0. Indexes count from 0 but the status line from 1, so index 1 shows as "Song
    // 2 of 3".
    w.SelectSong(1);
    tick();
    EXPECT_EQ(form->Documents->Wavs[0].FileName, songs[1]);
    EXPECT_EQ(panel0(), "Song 2 of 3 = " + songs[1]);
    QTest::keyClick(w.SongList, Qt::Key_Return);
    tick();
    ASSERT_TRUE(form->Session->Playing()) << "Enter in the song list plays";
    heard();
    run(400);
    EXPECT_EQ(heard(), 880);

    // 400 + 1400 = 1800 ms exceed the song's 1500 ms, so its end falls inside this run. The next
    // song has then played for 300 ms at most, and is still far from its own end when it is
    // measured.
    run(1400);
    EXPECT_EQ(w.CurrentSong(), 2) << "the next song follows at the end";
    EXPECT_TRUE(form->Session->Playing());
    run(400);
    EXPECT_EQ(heard(), 1320);
    // The end is seen at the next position update after the song's 1.5 s.
    run(1400);
    EXPECT_EQ(w.CurrentSong(), 0) << "after the last the first";
    run(400);
    EXPECT_EQ(heard(), 440);
    EXPECT_EQ(panel0(), "Song 1 of 3 = " + songs[0]);

    QTest::keyClick(w.SongList, Qt::Key_Escape);
    tick();
    EXPECT_FALSE(form->Session->Playing()) << "Escape stops";
}

// Which song plays next is the session's mode; the button only shows it. A
// button drawn out of step with the mode (up while the mode is on) must not
// end the list at the song's end.
TEST_F(SongList, TheModeIsTheSessionsAndTheButtonOnlyShowsIt)
{
    writeToneList();
    TSongListForm &w = openSongList();
    EXPECT_TRUE(form->BtnSongList->Down());
    QTest::keyClick(w.SongList, Qt::Key_Return);
    tick();
    ASSERT_TRUE(form->Session->Playing());
    form->BtnSongList->SetDown(false);
    heard();
    // Nine steps of 200 ms pass the song's end at 1500 ms while the button is drawn up, which is
    // the moment when the next song must be chosen from the mode.
    run(1800);
    EXPECT_EQ(w.CurrentSong(), 1) << "the next song follows at the end";
    EXPECT_TRUE(form->Session->Playing());
    run(400);
    EXPECT_EQ(heard(), 880);

    // The menu item switches the mode off, whatever the button shows.
    form->BtnSongList->SetDown(true);
    // The button was set down just before this, so finding it up afterwards shows that leaving the
    // mode raised it, not the earlier SetDown(false).
    form->findChild<QAction *>(QStringLiteral("MnuToolsSongList"))->trigger();
    settle();
    EXPECT_FALSE(form->SongListForm) << "the mode went off";
    EXPECT_FALSE(form->BtnSongList->Down()) << "and the button shows it";
}

TEST_F(SongList, RewindAndEndStepThroughTheTitles)
{
    writeToneList();
    TSongListForm &w = openSongList();
    EXPECT_EQ(form->BtnEndPos->Hint(), "Next title");
    EXPECT_EQ(form->BtnRewind->Hint(), "Previous title");

    QTest::mouseClick(form->BtnRewind, Qt::LeftButton);
    tick();
    EXPECT_EQ(w.CurrentSong(), 2) << "Rewind at the first title selects the last";
    EXPECT_EQ(form->Documents->Wavs[0].FileName, songs[2]);
    QTest::mouseClick(form->BtnEndPos, Qt::LeftButton);
    tick();
    EXPECT_EQ(w.CurrentSong(), 0) << "End at the last title selects the first";

    form->RequestPlay(false, 1);
    settle();
    // 400 ms keeps the position under the one-second limit, below which Rewind changes the title
    // instead of returning to its start.
    run(400);
    QTest::mouseClick(form->BtnRewind, Qt::LeftButton);
    tick();
    EXPECT_EQ(w.CurrentSong(), 2) << "within the first second: the previous title";
    EXPECT_TRUE(form->Session->Playing()) << "and it plays on";
    heard();
    run(200);
    EXPECT_EQ(heard(), 1320);

    // Together with the 200 ms above this makes about 1200 ms: past the one-second limit for
    // Rewind, yet short of the song's end at 1500 ms, where the list would move on by itself.
    run(1000);
    ASSERT_GT(form->Transport->PositionMs, 1000);
    QTest::mouseClick(form->BtnRewind, Qt::LeftButton);
    tick();
    EXPECT_EQ(w.CurrentSong(), 2) << "after a second: back to the title's start";
    EXPECT_EQ(form->Transport->PositionMs, 0);

    QTest::mouseClick(form->BtnSongList, Qt::LeftButton);
    settle();
    EXPECT_FALSE(form->SongListForm);
    EXPECT_EQ(form->BtnEndPos->Hint(), "To the end");
}

// The first time, with no list file: the list row stands at the top of the
// window, where it stands with a list, not adrift in the empty middle.
TEST_F(SongList, WithNoListTheListRowStaysAtTheTop)
{
    TSongListForm &w = openSongList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Frame()));
    EXPECT_FALSE(w.SongList->isVisible()) << "no list: no songs to show";
    ASSERT_TRUE(w.SongListNames->isVisible());
    // The height gives the next check its meaning: in a very low window even a centred row would
    // lie within 20 pixels of the top.
    EXPECT_GT(w.height(), 200);
    EXPECT_LT(w.SongListNames->mapTo(&w, QPoint(0, 0)).y(), 20) << "the list row's top in a window "
                                                                 << w.height() << " high";
}

TEST_F(SongList, TheStatusLineTellsTheListsState)
{
    // gone.wav is named but never made, which gives the error state between two playable songs.
    // The empty list is the chosen one, so the window starts in that state.
    writeList(("[Good]\n_001=" + songs[0] + "\n_002=" + file("gone.wav") + "\n_003=" + songs[2]
               + "\n\n[Empty]\n\n[SelectedList]\nName=Empty\n")
                  .toUtf8());
    TSongListForm &w = openSongList();
    EXPECT_EQ(panel0(), "Song list is empty");

    w.SongListNames->setCurrentIndex(w.SongListNames->findText("Good"));
    w.SongListNamesChange();
    tick();
    EXPECT_EQ(panel0(), "Song 1 of 3 = " + songs[0]);
    EXPECT_EQ(form->StatusBar->PanelText(1), "PCM") << "a song's format is shown";

    w.SelectSong(1);
    tick();
    EXPECT_EQ(panel0(), "Song list error") << "a song whose file is gone";
    EXPECT_TRUE(form->Documents->Wavs[0].FileName.isEmpty()) << "the former song is not kept as the document";
    form->RequestPlay(false, 1);
    settle();
    EXPECT_FALSE(form->Session->Playing()) << "nothing plays in the error state";
    EXPECT_FALSE(form->BtnPlay->Down());

    w.SelectSong(2);
    tick();
    EXPECT_EQ(panel0(), "Song 3 of 3 = " + songs[2]) << "the next song recovers";

    // No tick follows here; the status bar is refreshed directly, so the text comes from the
    // missing selection itself.
    w.SelectSong(-1);
    form->UpdateStatusBar();
    EXPECT_EQ(panel0(), "No song selected");
}

TEST_F(SongList, ChangesInTheWindowAreWrittenBack)
{
    writeList("; kept\n[Old]\n_001=/m/old.wav\n\n[SelectedList]\nName=Old\n");
    TSongListForm &w = openSongList();
    // Dialog answers are queued before the click that needs them, because the click does not
    // return until the dialog is done. The blanks around the name check that it is trimmed.
    dialogs->answerText(QStringLiteral("  Party "));
    QTest::mouseClick(w.BtnEdit, Qt::LeftButton);
    QTest::mouseClick(w.BtnNew, Qt::LeftButton);
    EXPECT_EQ(w.ListName(), "Party");
    EXPECT_EQ(listBytes(), QByteArray("; kept\n[Old]\n_001=/m/old.wav\n\n[SelectedList]\nName=Party\n\n[Party]\n"))
        << "the new list is kept even while empty, and chosen";

    w.SetFolder(folder.path());
    // Clears the former selection so that exactly Names are marked. Each name must already be
    // shown in the file box, so SetFolder() has to come first; a missing one would give a null
    // item.
    auto select = [&w](const QStringList &Names) {
        w.FileListBox->clearSelection();
        for (const QString &name : Names)
            w.FileListBox->findItems(name, Qt::MatchExactly).value(0)->setSelected(true);
    };
    select({"tone1.wav", "tone3.wav"});
    QTest::mouseClick(w.BtnAddList, Qt::LeftButton);
    select({"tone2.wav"});
    // The list holds tone1, tone3 at this point. With the first song current, adding tone2 puts it
    // in front: tone2, tone1, tone3.
    w.SelectSong(0);
    QTest::mouseClick(w.BtnAddList, Qt::LeftButton);
    EXPECT_EQ(listBytes(), ("; kept\n[Old]\n_001=/m/old.wav\n\n[SelectedList]\nName=Party\n\n[Party]\n_001="
                            + songs[1] + "\n_002=" + songs[0] + "\n_003=" + songs[2] + "\n")
                               .toUtf8())
        << "appended in order, then inserted before the current song";

    select({"tone2.wav"});
    QTest::mouseClick(w.BtnAddList, Qt::LeftButton);
    EXPECT_EQ(w.SongCount(), 3) << "a song already in the list is not added again";

    // The first move turns tone2, tone1, tone3 into tone1, tone2, tone3. The last song moved down
    // and the first moved up then leave that order in the end, so Delete at index 1 removes tone2.
    w.SelectSong(0);
    QTest::mouseClick(w.BtnMoveDown, Qt::LeftButton);
    w.SelectSong(2);
    QTest::mouseClick(w.BtnMoveDown, Qt::LeftButton);
    w.SelectSong(0);
    QTest::mouseClick(w.BtnMoveUp, Qt::LeftButton);
    w.SelectSong(1);
    QTest::keyClick(w.SongList, Qt::Key_Delete);
    EXPECT_EQ(listBytes(), ("; kept\n[Old]\n_001=/m/old.wav\n\n[SelectedList]\nName=Party\n\n[Party]\n_001="
                            + songs[0] + "\n_002=" + songs[2] + "\n")
                               .toUtf8())
        << "moves and the Delete key in edit mode";

    w.SongListNames->setCurrentIndex(w.SongListNames->findText("Old"));
    w.SongListNamesChange();
    dialogs->answer(kls::MsgResult::Yes);
    QTest::mouseClick(w.BtnDelete, Qt::LeftButton);
    EXPECT_EQ(w.SongListNames->currentIndex(), 0) << "the no-list entry";
    EXPECT_EQ(w.SongCount(), 0);
    // The chosen list was the one deleted, so the stored name becomes empty. The comment line
    // above the removed section stays.
    EXPECT_EQ(listBytes(), ("; kept\n[SelectedList]\nName=\n\n[Party]\n_001=" + songs[0] + "\n_002=" + songs[2] + "\n")
                               .toUtf8());

    // Each pass needs two answers: the name for the prompt, then Ok for the message refusing it.
    // SelectedList is the file's own section for the choice, so a list of that name would collide
    // with it. The count of 2 is the no-list entry and Party.
    for (const char *name : {"party", "SelectedList"}) {
        dialogs->answerText(QString::fromLatin1(name));
        dialogs->answer(kls::MsgResult::Ok);
        QTest::mouseClick(w.BtnNew, Qt::LeftButton);
    }
    EXPECT_EQ(w.SongListNames->count(), 2) << "a name present in any case, and SelectedList, are refused";
}

TEST_F(SongList, ADamagedListFileIsReportedAndLeftAlone)
{
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end: 8 + 14 bytes of text and 4 damaged ones make 26.
    const QByteArray damaged("[Tones]\n_001=/m/a.wav\n\0\0\xff\xfe", 26);
    writeList(damaged);
    TSongListForm &w = openSongList();
    EXPECT_EQ(w.SongListNames->count(), 1) << "only the no-list entry";
    EXPECT_EQ(panel0(), "Song list error");

    dialogs->answerText(QStringLiteral("Mine"));
    QTest::mouseClick(w.BtnEdit, Qt::LeftButton);
    QTest::mouseClick(w.BtnNew, Qt::LeftButton);
    w.SetFolder(folder.path());
    w.FileListBox->findItems("tone2.wav", Qt::MatchExactly).value(0)->setSelected(true);
    QTest::mouseClick(w.BtnAddList, Qt::LeftButton);
    tick();
    EXPECT_EQ(w.SongAt(0), songs[1]) << "the list made in the window is held";
    EXPECT_EQ(panel0(), "Song list error");
    EXPECT_EQ(listBytes(), damaged) << "the file is not written over";

    // Leaving the mode is one more occasion to save, so the bytes are compared again after it.
    QTest::mouseClick(form->BtnSongList, Qt::LeftButton);
    settle();
    EXPECT_EQ(listBytes(), damaged);
}

TEST_F(SongList, LeavingSongListModeReturnsToTheDocument)
{
    writeToneList();
    const QString own = writeFile("own.wav", RampWav(44100));
    // openSongList() starts the window without arguments, so this test does its steps by hand to
    // have a document open before the mode goes on.
    start({own});
    holdTimers();
    form->StopAll();
    QTest::mouseClick(form->BtnSongList, Qt::LeftButton);
    settle();
    ASSERT_TRUE(form->SongListForm);
    EXPECT_FALSE(form->BtnLoad->isEnabled()) << "no opening in song-list mode";
    EXPECT_FALSE(form->BtnEdit->isEnabled());
    form->SongListForm->CheckSongIndexChangeTimerTimer();
    settle();
    EXPECT_EQ(form->Documents->Wavs[0].FileName, songs[0]);

    // Closing the window by itself leaves the mode too.
    form->SongListForm->Frame()->close();
    settle();
    EXPECT_FALSE(form->SongListForm);
    EXPECT_FALSE(form->BtnSongList->Down());
    // Slot 0 held the first song a moment ago, so finding the own file there shows that the
    // document was brought back.
    EXPECT_EQ(form->Documents->Wavs[0].FileName, own);
    EXPECT_TRUE(form->BtnLoad->isEnabled());
}

// New and Open, also when the step wizard asks for them with the buttons
// disabled, leave song-list mode before they replace the document.
TEST_F(SongList, NewAndOpenLeaveSongListMode)
{
    writeToneList();
    const QString own = writeFile("own.wav", RampWav(44100));
    const QString other = writeFile("other.wav", RampWav(22050));
    // The commands call the handlers directly, since a mouse click on a disabled button has no
    // effect.
    const struct Case {
        const char *name;
        std::function<void(TMainForm &)> command;
        QString document; // what the slot holds afterwards ("" = a new document)
    } cases[] = {
        {"New", [](TMainForm &F) { F.BtnNewClick(); }, QString()},
        {"Open", [](TMainForm &F) { F.BtnLoadClick(); }, other},
    };
    setIni("Flags", "NewOpenEditor", "0");
    setIni("Flags", "AutoOpenEditor", "0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start({own});
        holdTimers();
        form->StopAll();
        QTest::mouseClick(form->BtnSongList, Qt::LeftButton);
        settle();
        ASSERT_TRUE(form->SongListForm);
        form->SongListForm->CheckSongIndexChangeTimerTimer();
        settle();
        ASSERT_EQ(form->Documents->Wavs[0].FileName, songs[0]);
        if (!c.document.isEmpty())
            dialogs->answerFile(c.document);
        c.command(*form);
        settle();
        EXPECT_FALSE(form->SongListForm);
        EXPECT_FALSE(form->BtnSongList->Down());
        if (c.document.isEmpty()) {
            EXPECT_TRUE(form->Session->State.NewFileMode);
            EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 0);
        } else {
            EXPECT_EQ(form->Documents->Wavs[0].FileName, c.document);
            // The opened file has 22050 samples and the one given at the start 44100, so the count
            // also shows that the contents were replaced, not just the name.
            EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 22050);
        }
        // The window is destroyed here so that the next case starts from a fresh one.
        form.reset();
    }
}

TEST_F(SongList, TheCommandLineOpensTheNamedList)
{
    // The file chooses A while the command line asks for "b", so ending up with B shows both that
    // the argument wins over the stored choice and that case is ignored.
    writeList(("[A]\n_001=" + songs[0] + "\n\n[B]\n_001=" + songs[2] + "\n\n[SelectedList]\nName=A\n").toUtf8());
    start({"-L", "b"});
    holdTimers();
    ASSERT_TRUE(form->SongListForm);
    EXPECT_TRUE(form->BtnSongList->Down());
    EXPECT_EQ(form->SongListForm->ListName(), "B") << "the list named, found in any case";
    // The list's first song may already be playing; its name is no audio file.
    const QString opened = form->Documents->Wavs[0].FileName;
    EXPECT_TRUE(opened.isEmpty() || opened == songs[2]) << "the list's name is not opened as audio: "
                                                         << opened.toStdString();
}

TEST_F(SongList, PicturesInEnglishAndGerman)
{
    writeToneList();
    for (const int language : {1, 0}) {
        SetProgramLanguage(language);
        TSongListForm w(nullptr, listFile);
        // The window lives on the stack, so Qt must not delete it when it closes.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.OpenSongList(QString());
        w.SetFolder(folder.path());
        w.BtnEdit->SetDown(true);
        w.BtnEditClick();
        w.SelectSong(1);
        w.show();
        EXPECT_EQ(w.windowTitle(), language ? "Song list" : "Songliste");
        ctltest::saveArtifact(&w, language ? "songlist-english" : "songlist-german");
        w.CheckSongIndexChangeTimer->stop();
    }
    // The language is global to the program and the loop ends in German; tests that run later
    // compare English texts.
    SetProgramLanguage(1);
}

} // namespace
