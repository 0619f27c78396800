// The track processor window on a real editor, driven as a person drives
// it: each method's first page, the Next and Prev rules over the pages, a
// recording made by sox loaded, scanned and corrected in the list and in the
// editor, several files joined (compared with sox's own concatenation), the
// failures of loading, the time grid, and pictures in both languages.
#include "TrackProcessorWindowFixture.h"
#include "trackproc/forms/KlsTrackProcessorFilterPage.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"

#include "ControlTestSupport.h"
#include "editor/forms/WavEditor.h"
#include "editor/core/EditorTrackList.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/cdrom/SimulatedCdDrive.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "trackproc/core/KlsTrackProcessorCDSource.h"
#include "trackproc/core/KlsTrackProcessorImportCD.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "support/ScriptedDialogs.h"
#include "SimulatedCdDisc.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

constexpr int32_t G = TrackProcessorWindowFixture::Rate / 75; // frames of one CD frame

// Runs sox with Arguments; false (and the test failed) when it did not end
// well.
bool sox(const QStringList &Arguments, QByteArray *Output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("sox"), Arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "sox " << Arguments.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    if (Output)
        *Output = p.readAllStandardOutput();
    return true;
}

class TrackProcessorWindow : public TrackProcessorWindowFixture {
protected:
    // A stereo 16-bit WAV made by sox; Synth is what follows "synth".
    QString makeWav(const QString &Name, const QStringList &Synth, int FileRate = Rate)
    {
        const QString file = folder.file(Name);
        sox(QStringList{"-n", "-r", QString::number(FileRate), "-c", "2", "-b", "16", file, "synth"} + Synth);
        return file;
    }
    // Tones of 3, 5 and 4 s between pauses of 2 s of -70 dB noise.
    QString makeRecording()
    {
        const QString file = folder.file(QStringLiteral("side-a.wav"));
        QStringList parts;
        auto add = [&](const QString &Name, const QStringList &Synth) { parts << makeWav(Name, Synth); };
        add("n0.wav", {"1", "whitenoise", "vol", "-70dB"});
        add("t1.wav", {"3", "sine", "440", "sine", "330", "vol", "0.3"});
        add("n1.wav", {"2", "whitenoise", "vol", "-70dB"});
        add("t2.wav", {"5", "sine", "523", "sine", "330", "vol", "0.3"});
        add("n2.wav", {"2", "whitenoise", "vol", "-70dB"});
        add("t3.wav", {"4", "sine", "659", "sine", "330", "vol", "0.3"});
        add("n3.wav", {"1", "whitenoise", "vol", "-70dB"});
        sox(parts + QStringList{file});
        return file;
    }
    // The frames sox makes of Files one behind the other, as 16-bit stereo.
    static std::vector<TStereoFrame> soxConcatenation(const QStringList &Files)
    {
        QByteArray raw;
        sox(Files + QStringList{"-t", "raw", "-e", "signed", "-b", "16", "-c", "2", "-"}, &raw);
        std::vector<TStereoFrame> frames(size_t(raw.size()) / 4);
        for (size_t i = 0; i < frames.size(); ++i) {
            int16_t s[2];
            std::memcpy(s, raw.constData() + i * 4, 4);
            frames[i] = {s[0] / 32768.0f, s[1] / 32768.0f};
        }
        return frames;
    }
    std::vector<TStereoFrame> content() const
    {
        std::vector<TStereoFrame> frames(size_t(std::max(wav.NumSamples, 0)));
        wav.Tmp->ReadFrames(0, int(frames.size()), frames.data());
        return frames;
    }
    // The scripted time-grid questions keep their box unticked.
    void scanThreeTracks(TTrackProcessorForm &F)
    {
        F.sedMinTrackLen->SetValue(1);
        F.sedPause->SetValue(1000);
        QTest::mouseClick(F.BtnNext, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return F.TrackCount() > 0 && page() == "TabTrack"; }));
    }
};

TEST_F(TrackProcessorWindow, EachMethodReachesItsFirstPage)
{
    struct Case {
        int Method;
        int32_t Frames; // of the document before the session
        bool WithFile;
        const char *Page;
        int MethodAfter;
    };
    const Case cases[] = {
        {0, Rate * 4, false, "TabScan", 0},
        // A document that holds audio always starts with the scan.
        {3, Rate * 4, false, "TabScan", 0},
        {1, 0, true, "TabScan", 0},
        // Cancelled file choice: the welcome page stays.
        {1, 0, false, "TabWelcome", 1},
        {3, 0, false, "TabUser", 3},
        {4, 0, false, "TabSessionList", 4},
        {5, 0, false, "TabBatchWizard", 5},
    };
    const QString file = makeWav(QStringLiteral("one.wav"), {"2", "sine", "440"});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.Method << " frames " << c.Frames);
        open(c.Frames);
        TTrackProcessorForm &f = start(c.Method, c.WithFile ? QStringList{file} : QStringList{});
        EXPECT_EQ(page(), QLatin1String(c.Page));
        EXPECT_EQ(f.Method, c.MethodAfter);
        EXPECT_EQ(editor->pgc->currentWidget(), editor->TabTrkPro);
        EXPECT_EQ(f.FilesMode, c.MethodAfter == 3);
        if (c.WithFile) {
            EXPECT_EQ(wav.NumSamples, 2 * Rate);
        }
        delete editor.data();
        settle();
        wav = TWav{};
        delete clip;
        clip = nullptr;
    }
}

TEST_F(TrackProcessorWindow, NextAndPrevFollowThePageRules)
{
    open(Rate * 20);
    TTrackProcessorForm &f = start(0);
    struct Row {
        const char *Page;
        bool Prev, Next;
    };
    auto check = [&](const Row &R) {
        SCOPED_TRACE(R.Page);
        EXPECT_EQ(page(), QLatin1String(R.Page));
        EXPECT_EQ(f.BtnPrev->isEnabled(), R.Prev);
        EXPECT_EQ(f.BtnNext->isEnabled(), R.Next);
    };
    // Method 0 without tracks: the scan page asks for the scan mode on Next;
    // going back to the welcome page is not offered.
    check({"TabScan", false, true});
    // The scan-mode question closed without a choice: the page stays.
    int asked = 0;
    f.ChooseScanMode = [&] { return ++asked, 0; };
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(asked, 1);
    check({"TabScan", false, true});
    EXPECT_EQ(f.TrackCount(), 0);
    // The only-one-track choice makes one track and moves on (the grid
    // question answered Yes).
    dialogs->answer(kls::MsgResult::Yes);
    f.ChooseScanMode = [] { return 2; };
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page() == QStringLiteral("TabTrack"); }));
    settle();
    check({"TabTrack", true, true});
    EXPECT_EQ(f.TrackCount(), 1);
    const Row walk[] = {{"TabParams", true, true},      {"TabPreProcessing", true, true}, {"TabTarget", true, true},
                        {"TabSongInfo", true, true},    {"TabPrepare", true, true},       {"TabReadyForStart", true, true},
                        {"TabProcess", true, true}};
    for (const Row &r : walk) {
        // Leaving Prepare asks about the unsaved session.
        if (page() == QStringLiteral("TabPrepare"))
            dialogs->answer(kls::MsgResult::No);
        QTest::mouseClick(f.BtnNext, Qt::LeftButton);
        settle();
        check(r);
    }
    // Next on the process page presses START; the page stays until done.
    int started = 0;
    f.OnStartProcessing = [&] { ++started; };
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(started, 1);
    check({"TabProcess", true, true});
    f.Done = true;
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    check({"TabDone", true, false});
    // Back page by page to the scan page, whose Prev is off.
    for (int i = 0; i < 9; ++i) {
        QTest::mouseClick(f.BtnPrev, Qt::LeftButton);
        settle();
    }
    check({"TabScan", false, true});
    // Without tracks the Params page offers no Next.
    f.ClearTracks();
    f.GotoPage(tpParams);
    check({"TabParams", true, false});
}

// While the recording plays, a page change first has the owner stop it;
// with no owner to ask the page stays. A pressed Pause keeps the page too.
TEST_F(TrackProcessorWindow, PagesChangeWhilePlayingOnlyAfterTheOwnerStoppedIt)
{
    open(Rate * 20);
    TTrackProcessorForm &f = start(0);
    dialogs->answer(kls::MsgResult::Yes);
    f.ChooseScanMode = [] { return 2; };
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page() == QStringLiteral("TabTrack"); }));

    // The program's own owner is the editor's owner: it is asked to stop.
    int stopped = 0;
    editor->OnStopPlayback = [&](QObject *) {
        ++stopped;
        editor->SetPlaying(false);
    };
    editor->SetPlaying(true);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(page(), QStringLiteral("TabParams"));

    // Nobody to stop the playing: the page stays, also going back.
    f.OnPageChange = nullptr;
    editor->SetPlaying(true);
    for (TVclxButton *b : {f.BtnNext, f.BtnPrev}) {
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        EXPECT_EQ(page(), QStringLiteral("TabParams"));
    }
    editor->SetPlaying(false);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabPreProcessing"));

    // Pause held down keeps the page.
    f.ProcessPage->BtnPause->SetDown(true);
    QTest::mouseClick(f.BtnPrev, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabPreProcessing"));
    f.ProcessPage->BtnPause->SetDown(false);
    QTest::mouseClick(f.BtnPrev, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabParams"));
}

// Deleting the selected track leaves the same line selected, now holding
// the next track: the pages show that track, not the one deleted.
TEST_F(TrackProcessorWindow, AfterADeleteThePagesShowTheTrackNowSelected)
{
    open(Rate * 30);
    TTrackProcessorForm &f = start(0);
    f.SetTrackCount(3);
    const char *titles[] = {"First", "Second", "Third"};
    for (int n = 1; n <= 3; ++n) {
        f.SetTrackRange(n, (n - 1) * 10 * Rate, n * 10 * Rate - 1);
        f.Track(n)->ID3v2->SetEnabled(true);
        f.Track(n)->ID3v2->SetTitle(QLatin1String(titles[n - 1]));
        f.Track(n)->StartScale = n == 2;
    }
    f.SetPageEnabled(tpSongInfo, true);
    f.GotoPage(tpSongInfo);
    settle();
    f.SelectTrack(2);
    settle();
    ASSERT_EQ(f.SongInfoPage->edSonginfoTitle->text(), QStringLiteral("Second"));
    QTest::keyClick(f.lboxTrackList, Qt::Key_Delete);
    settle();
    ASSERT_EQ(f.TrackCount(), 2);
    EXPECT_EQ(f.GetSelectedTrack(), 2);
    EXPECT_EQ(f.SongInfoPage->edSonginfoTitle->text(), QStringLiteral("Third"));
    // The options page shows the third track's scaling, not the second's.
    f.GotoPage(tpParams);
    settle();
    EXPECT_FALSE(f.FilterPage->cbVolStart->isChecked());
    // The editor shows the range of the track now selected.
    EXPECT_EQ(editor->CurrentTrack, 2);
}

TEST_F(TrackProcessorWindow, FilesModeWalksFromTheUserPageWithoutScanAndTrackPages)
{
    open();
    TTrackProcessorForm &f = start(3);
    EXPECT_EQ(page(), QStringLiteral("TabUser"));
    EXPECT_FALSE(f.BtnPrev->isEnabled());
    EXPECT_TRUE(f.BtnNext->isEnabled());
    EXPECT_FALSE(f.IsPageEnabled(tpScan));
    EXPECT_FALSE(f.IsPageEnabled(tpTrack));
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabParams"));
    EXPECT_FALSE(f.BtnNext->isEnabled()); // no files yet
    QTest::mouseClick(f.BtnPrev, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabUser"));
}

TEST_F(TrackProcessorWindow, JoinedDocumentEqualsSoxConcatenation)
{
    const QStringList files{makeWav(QStringLiteral("a.wav"), {"1.3", "sine", "440", "sine", "660", "vol", "0.5"}),
                            makeWav(QStringLiteral("b.wav"), {"0.7", "whitenoise", "vol", "0.2"}),
                            makeWav(QStringLiteral("c.wav"), {"2.1", "square", "220", "sine", "100", "vol", "0.4"})};
    const std::vector<TStereoFrame> expected = soxConcatenation(files);
    ASSERT_GT(expected.size(), size_t(Rate * 4));
    open();
    // The owner hears of the new length (its time display follows).
    QList<int32_t> lengths;
    editor->OnLengthChange = [&](QObject *) { lengths << wav.NumSamples; };
    TTrackProcessorForm &f = start(1, files);
    EXPECT_EQ(page(), QStringLiteral("TabScan"));
    ASSERT_FALSE(lengths.isEmpty());
    EXPECT_EQ(lengths.last(), int32_t(expected.size()));
    EXPECT_EQ(f.JoinedFiles(), files);
    ASSERT_EQ(wav.NumSamples, int32_t(expected.size()));
    EXPECT_EQ(wav.Frequency, Rate);
    EXPECT_TRUE(wav.Stereo);
    const std::vector<TStereoFrame> got = content();
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differ += got[i].Left != expected[i].Left || got[i].Right != expected[i].Right;
    EXPECT_EQ(differ, 0u);
}

TEST_F(TrackProcessorWindow, JoiningSkipsAFileOfAnotherRateWhenTold)
{
    const QStringList files{makeWav(QStringLiteral("a.wav"), {"1", "sine", "440"}),
                            makeWav(QStringLiteral("b48.wav"), {"1", "sine", "440"}, 48000)};
    open();
    dialogs->answer(kls::MsgResult::Ok);
    TTrackProcessorForm &f = start(1, files);
    const auto asked = dialogs->asked();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].Text.contains(QStringLiteral("b48.wav")));
    EXPECT_EQ(f.JoinedFiles(), QStringList{files[0]});
    EXPECT_EQ(wav.NumSamples, Rate);
    EXPECT_EQ(page(), QStringLiteral("TabScan"));
}

TEST_F(TrackProcessorWindow, AFailedLoadLeavesTheSessionAsItWas)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    scanThreeTracks(f);
    const int32_t frames = wav.NumSamples;
    const std::vector<TStereoFrame> before = content();
    const std::vector<TEditorTrackMark> marks = editor->Tracks->Marks();
    ASSERT_EQ(f.TrackCount(), 3);

    // One file that is not there: Cancel on the question.
    const QString missing = folder.file(QStringLiteral("missing.wav"));
    dialogs->answer(kls::MsgResult::Cancel);
    EXPECT_FALSE(f.LoadRecording(missing));
    // A join whose second file cannot be opened, aborted there: the message
    // names that file.
    const QString broken = folder.file(QStringLiteral("broken.wav"));
    ASSERT_TRUE(klstest::writeAll(broken, QByteArray("RIFF\x10\0\0\0WAVEjunk", 16)));
    dialogs->answer(kls::MsgResult::Abort);
    EXPECT_FALSE(f.JoinRecordings({recording, broken}));
    // A join cancelled on its progress window, which names the file.
    QString progressCaption;
    QTimer::singleShot(0, &f, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TProgressBarForm *>(w); p && p->isVisible()) {
                progressCaption = p->Caption();
                QTest::mouseClick(p->BtnCancel, Qt::LeftButton);
            }
    });
    EXPECT_FALSE(f.JoinRecordings({recording, recording}));
    EXPECT_EQ(progressCaption, f.Text(QStringLiteral("Loading")) + QStringLiteral(" side-a.wav"));
    const auto asked = dialogs->asked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].Text.contains(missing));
    EXPECT_TRUE(asked[1].Text.contains(broken));

    EXPECT_EQ(f.TrackCount(), 3);
    EXPECT_EQ(f.lboxTrackList->count(), 3);
    EXPECT_EQ(editor->Tracks->Marks(), marks);
    ASSERT_EQ(wav.NumSamples, frames);
    const std::vector<TStereoFrame> after = content();
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(TStereoFrame)), 0);
}

TEST_F(TrackProcessorWindow, ScannedTracksShowInTheListAndAsEditorMarks)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    scanThreeTracks(f);
    // The tones lie at 1..4 s, 6..11 s and 13..17 s.
    const double tones[3][2] = {{1, 4}, {6, 11}, {13, 17}};
    ASSERT_EQ(f.TrackCount(), 3);
    ASSERT_EQ(editor->Tracks->Count(), 3);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        int32_t start = 0, stop = 0;
        f.GetTrackRange(n, start, stop);
        EXPECT_EQ(f.lboxTrackList->item(n - 1)->text(), QStringLiteral("track%1").arg(n, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(editor->Tracks->Get(n), (TEditorTrackMark{start, stop}));
        EXPECT_EQ(start % G, 0);
        EXPECT_EQ((stop + 1) % G, 0);
        // Each track holds its whole tone and ends before the next one.
        EXPECT_LE(start, int32_t(tones[n - 1][0] * Rate));
        EXPECT_GE(stop, int32_t(tones[n - 1][1] * Rate) - G);
        if (n < 3) {
            EXPECT_LT(stop, int32_t(tones[n][0] * Rate));
        }
    }
    EXPECT_EQ(f.RTopLabel->text(), QStringLiteral("3 ") + f.Text(QStringLiteral("Tracks")));

    // Choosing a line selects its range in the editor.
    f.lboxTrackList->setCurrentRow(1);
    settle();
    EXPECT_EQ(editor->CurrentTrack, 2);

    // Editing the marks in the editor: the list follows.
    const TEditorTrackMark third = editor->Tracks->Get(3);
    editor->Tracks->Delete(2);
    editor->TracksChanged();
    settle();
    EXPECT_EQ(f.TrackCount(), 2);
    EXPECT_EQ(f.lboxTrackList->count(), 2);
    int32_t start = 0, stop = 0;
    f.GetTrackRange(2, start, stop);
    EXPECT_EQ((TEditorTrackMark{start, stop}), third);
}

TEST_F(TrackProcessorWindow, DeleteKeyRemovesATrackOnlyInTheTrackList)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    scanThreeTracks(f);
    const TEditorTrackMark third = editor->Tracks->Get(3);
    auto *sessions = f.findChild<QListWidget *>(QStringLiteral("lbxSessionList"));
    ASSERT_NE(sessions, nullptr);
    sessions->addItem(QStringLiteral("session.ktp"));
    sessions->setCurrentRow(0);
    QTest::keyClick(sessions, Qt::Key_Delete);
    settle();
    EXPECT_EQ(f.TrackCount(), 3);
    EXPECT_EQ(sessions->count(), 1);

    f.lboxTrackList->setCurrentRow(1);
    settle();
    QTest::keyClick(f.lboxTrackList, Qt::Key_Delete);
    settle();
    EXPECT_EQ(f.TrackCount(), 2);
    EXPECT_EQ(f.lboxTrackList->count(), 2);
    EXPECT_EQ(editor->Tracks->Count(), 2);
    EXPECT_EQ(editor->Tracks->Get(2), third);
    EXPECT_EQ(f.GetSelectedTrack(), 2);
    // The last track goes too: list and buttons are off.
    f.lboxTrackList->setCurrentRow(0);
    f.BtnTrackDeleteClick();
    f.BtnTrackDeleteClick();
    EXPECT_EQ(f.TrackCount(), 0);
    EXPECT_FALSE(f.lboxTrackList->isEnabled());
    EXPECT_FALSE(f.BtnTrackDelete->isEnabled());
    EXPECT_FALSE(f.BtnClearList->isEnabled());
    EXPECT_EQ(editor->Tracks->Count(), 0);
}

// The scan view of a mono recording shows its one channel over the whole
// height; a stereo one shows both halves.
TEST_F(TrackProcessorWindow, AMonoRecordingsScanViewTakesTheWholeHeight)
{
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo);
        open(Rate * 5);
        wav.Stereo = stereo;
        TTrackProcessorForm &f = start(0);
        ASSERT_EQ(page(), QStringLiteral("TabScan"));
        f.resize(900, 640);
        settle();
        ASSERT_TRUE(waitFor([&] { return f.ScanViewPanel->isVisible() && f.LPaintBox->height() > 40; }));
        EXPECT_TRUE(waitFor([&] { return f.RPaintBox->isVisible() == stereo; }));
        settle();
        const int view = f.LPaintBox->height() + (stereo ? f.RPaintBox->height() : 0);
        if (stereo)
            EXPECT_LE(f.LPaintBox->height(), view / 2 + 2);
        else
            EXPECT_GE(f.LPaintBox->height(), f.ScanViewPanel->height() - 4 - (f.ScanGauge->isVisible() ? f.ScanGauge->height() + 2 : 0));
        f.Close();
        close();
    }
}

TEST_F(TrackProcessorWindow, TrackBoundariesKeepTheTimeGrid)
{
    open(1000000);
    TTrackProcessorForm &f = start(0);
    // The only-one-track command: the end on the last whole grid unit with
    // Yes, the last frame with No.
    struct Case {
        kls::MsgResult Answer;
        int32_t Stop;
    };
    for (const Case &c : {Case{kls::MsgResult::Yes, 999599}, Case{kls::MsgResult::No, 999999}}) {
        f.GotoPage(tpScan);
        if (f.TrackCount() > 0)
            dialogs->answer(kls::MsgResult::Yes); // replace the list
        dialogs->answer(c.Answer);
        f.BtnOnlyOneTrackClick();
        int32_t start = -2, stop = -2;
        // The command runs from a timer.
        ASSERT_TRUE(waitFor([&] {
            f.GetTrackRange(1, start, stop);
            return dialogs->pending() == 0 && stop == c.Stop;
        }));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(stop, c.Stop);
        // A single track keeps its options when the command comes again.
        f.Track(1)->FinalVolume = 77;
        f.GotoPage(tpScan);
        dialogs->answer(kls::MsgResult::Yes); // replace the list
        dialogs->answer(c.Answer);
        f.BtnOnlyOneTrackClick();
        ASSERT_TRUE(waitFor([&] { return dialogs->pending() == 0; }));
        settle();
        ASSERT_EQ(f.TrackCount(), 1);
        EXPECT_EQ(f.Track(1)->FinalVolume, 77);
    }
    // Leaving the track page puts the boundaries on the grid when asked.
    f.SetTrackCount(2);
    f.SetTrackRange(1, 0, 44099);
    f.SetTrackRange(2, 44100, 88199);
    EXPECT_TRUE(f.CheckTimeGrid(true)); // on the grid: no question
    f.SetTrackRange(2, 44150, 88199);
    dialogs->answer(kls::MsgResult::Yes);
    EXPECT_TRUE(f.CheckTimeGrid(true));
    int32_t start = 0, stop = 0;
    f.GetTrackRange(2, start, stop);
    EXPECT_EQ(start, 44100);
    EXPECT_EQ(stop, 88199);
    EXPECT_EQ(editor->Tracks->Get(2), (TEditorTrackMark{44100, 88199}));
}

TEST_F(TrackProcessorWindow, PuttingTracksOnTheGridKeepsTheEndOfTheRecording)
{
    // 1,000,000 frames: the last whole grid unit ends at 1700 x 588 = 999,600,
    // so snapping the last track's end would cut 400 frames of music.
    open(1000000);
    TTrackProcessorForm &f = start(0);
    f.SetTrackCount(2);
    f.SetTrackRange(1, 0, 499999);
    f.SetTrackRange(2, 500000, 999999);
    dialogs->answer(kls::MsgResult::Yes);
    EXPECT_TRUE(f.CheckTimeGrid(true));
    EXPECT_EQ(dialogs->pending(), 0) << "the boundary inside the recording asks";
    struct Case {
        int Track;
        int32_t Start, Stop;
    };
    // 500,000 lies in grid unit 850 (499,800 .. 500,387).
    for (const Case &c : {Case{1, 0, 499799}, Case{2, 499800, 999999}}) {
        int32_t start = -2, stop = -2;
        f.GetTrackRange(c.Track, start, stop);
        EXPECT_EQ(start, c.Start) << "track " << c.Track;
        EXPECT_EQ(stop, c.Stop) << "track " << c.Track;
        EXPECT_EQ(editor->Tracks->Get(c.Track), (TEditorTrackMark{c.Start, c.Stop}));
    }
    // A list whose only off-grid boundary is the recording's end is on the
    // grid: nothing is asked.
    EXPECT_TRUE(f.CheckTimeGrid(true));
    f.SetTrackCount(1);
    f.SetTrackRange(1, 0, 999999);
    EXPECT_TRUE(f.CheckTimeGrid(true));
    int32_t start = -2, stop = -2;
    f.GetTrackRange(1, start, stop);
    EXPECT_EQ(stop, 999999);
}

TEST_F(TrackProcessorWindow, PicturesOfAScannedRecordingInBothLanguages)
{
    const QString recording = makeRecording();
    struct Language {
        int Index;
        const char *Suffix;
        const char *Next;
    };
    for (const Language &lang : {Language{0, "de", "Weiter >"}, Language{1, "en", "Next >"}}) {
        SCOPED_TRACE(lang.Suffix);
        SetProgramLanguage(lang.Index);
        open();
        TTrackProcessorForm &f = start(1, {recording});
        scanThreeTracks(f);
        settle();
        EXPECT_EQ(f.BtnNext->Caption(), QLatin1String(lang.Next));
        EXPECT_EQ(f.LTopLabel->text(), f.Text(QStringLiteral("TabTrack")));
        EXPECT_EQ(f.lboxTrackList->count(), 3);
        EXPECT_EQ(ctltest::textsThatDoNotFit(f), QStringList());
        for (int i = 0; i < f.lboxTrackList->count(); ++i)
            EXPECT_LT(f.lboxTrackList->fontMetrics().horizontalAdvance(f.lboxTrackList->item(i)->text()),
                      f.lboxTrackList->viewport()->width());
        // The scan view draws the wave: not one colour all over.
        const QImage view = f.LPaintBox->grab().toImage();
        bool drawn = false;
        for (int x = 0; x < view.width() && !drawn; ++x)
            drawn = view.pixel(x, view.height() / 2) != view.pixel(0, 0);
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-window-tracks-%1.png")
                                                      .arg(QLatin1String(lang.Suffix))));
        // The editor page with the three marks.
        editor->pgc->setCurrentWidget(editor->TabEditor);
        settle();
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-editor-marks-%1.png")
                                                      .arg(QLatin1String(lang.Suffix))));
        delete editor.data();
        settle();
        wav = TWav{};
        delete clip;
        clip = nullptr;
    }
}

// Files mode: Add asks the open dialog for files, each file becomes a track
// once (a name that differs only in letter case too), the list sits on the
// user page with its numbered lines, and the dialog starts where the last
// choice was made.
TEST_F(TrackProcessorWindow, FilesModeAddsEachChosenFileOnceOnTheUserPage)
{
    cfg.SavePath = folder.file(QStringLiteral("target")) + QLatin1Char('/');
    QDir().mkpath(cfg.SavePath);
    WriteCfg(cfg);
    const QString a = makeWav(QStringLiteral("a.wav"), {"1", "sine", "440"});
    const QString b = makeWav(QStringLiteral("b.wav"), {"1", "sine", "550"});
    open();
    TTrackProcessorForm &f = start(3);
    ASSERT_EQ(page(), QStringLiteral("TabUser"));
    EXPECT_TRUE(f.FilesMode);
    EXPECT_TRUE(f.lboxTrackList->isVisibleTo(f.Page(tpUser)));
    EXPECT_TRUE(f.BtnAdd->isVisibleTo(f.Page(tpUser)));
    EXPECT_FALSE(f.BtnPreview->isVisibleTo(f.Page(tpUser)));
    EXPECT_FALSE(f.BtnGotoEditor2->isVisibleTo(f.Page(tpUser)));
    EXPECT_FALSE(f.lboxTrackList->isEnabled());

    dialogs->answerFiles({a, b});
    QTest::mouseClick(f.BtnAdd, Qt::LeftButton);
    settle();
    // Again: one name already held, one held in other letter case, one new.
    const QString c = makeWav(QStringLiteral("c.wav"), {"1", "sine", "660"});
    QString upper = a;
    upper.replace(QStringLiteral("a.wav"), QStringLiteral("A.WAV"));
    dialogs->answerFiles({b, upper, c});
    QTest::mouseClick(f.BtnAdd, Qt::LeftButton);
    settle();

    ASSERT_EQ(f.TrackCount(), 3);
    const QStringList lines{QStringLiteral("0001 ") + a, QStringLiteral("0002 ") + b, QStringLiteral("0003 ") + c};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.lboxTrackList->item(i)->text(), lines[i]);
    EXPECT_TRUE(f.lboxTrackList->isEnabled());
    EXPECT_TRUE(f.BtnTrackDelete->isEnabled());
    EXPECT_EQ(f.GetSelectedTrack(), 0); // no track chosen after adding
    EXPECT_EQ(f.RTopLabel->text(), QStringLiteral("3 ") + f.Text(QStringLiteral("Tracks")));
    EXPECT_EQ(wav.NumSamples, 0); // separate files: the document stays empty

    const auto asked = dialogs->asked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].kind, kls::ScriptedDialogService::Kind::OpenFiles);
    EXPECT_EQ(asked[0].Caption, f.Text(QStringLiteral("HintBtnAdd")));
    EXPECT_TRUE(asked[0].Filter.contains(QStringLiteral("*.wav")));
    EXPECT_TRUE(asked[0].Filter.contains(QStringLiteral("*.mp3")));
    // The first time in the target folder, then where the files were.
    EXPECT_EQ(QDir(asked[0].Folder).absolutePath(), QDir(cfg.SavePath).absolutePath());
    EXPECT_EQ(QDir(asked[1].Folder).absolutePath(), QFileInfo(a).absolutePath());

    // Next walks on with the files; Params now offers Next.
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabParams"));
    EXPECT_TRUE(f.BtnNext->isEnabled());
    EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-files-mode-params.png")));
    QTest::mouseClick(f.BtnPrev, Qt::LeftButton);
    settle();
    EXPECT_EQ(f.lboxTrackList->count(), 3);
    EXPECT_EQ(ctltest::textsThatDoNotFit(*f.Page(tpUser)), QStringList());
    EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-files-mode-user.png")));
}

// The Params page: without tracks only the note that there are none; with
// tracks the track prefix only where it names the files (not in files mode
// while the sources' names are kept); the filter chain's own panels follow
// their box whatever the page does.
TEST_F(TrackProcessorWindow, ParamsPageShowsThePrefixOnlyWhereItNamesTheFiles)
{
    const QString source = makeWav(QStringLiteral("a.wav"), {"1", "sine", "440"});
    struct Case {
        bool FilesMode;
        int OutputMode; // 0 new files, 1 backup, 2 overwrite, 3 copy under the source names
        bool Tracks;
        bool Prefix;
    };
    const Case cases[] = {
        {false, 0, true, true},  {false, 0, false, false}, {true, 0, true, true},  {true, 1, true, false},
        {true, 2, true, false},  {true, 3, true, false},   {true, 2, false, false}, {true, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("files %1, mode %2, tracks %3").arg(c.FilesMode).arg(c.OutputMode).arg(c.Tracks)
                         .toStdString());
        open(c.FilesMode ? 0 : 4 * Rate);
        TTrackProcessorForm &f = start(c.FilesMode ? 3 : 0);
        ASSERT_EQ(f.FilesMode, c.FilesMode);
        f.OutputPages->OverwriteModes->button(c.OutputMode)->click();
        if (c.Tracks && c.FilesMode)
            f.AddSourceFiles({source});
        else if (c.Tracks)
            f.SetTrackCount(2);
        // The chain's panels hidden by their box stay hidden on the page.
        if (c.Tracks)
            f.Track(1)->UseFilters = false;
        f.GotoPage(tpParams);
        settle();
        QWidget *params = f.Page(tpParams);
        EXPECT_EQ(f.NoTracksSelectedLabel->isVisibleTo(params), !c.Tracks);
        EXPECT_EQ(f.edTrackPrefix->isVisibleTo(params), c.Prefix);
        EXPECT_EQ(params->findChild<QLabel *>(QStringLiteral("LabelTrackPrefix"))->isVisibleTo(params), c.Prefix);
        EXPECT_EQ(f.sedTrackStartNr->isVisibleTo(params), c.Tracks);
        EXPECT_EQ(f.FilterPage->cbUseFilters->isVisibleTo(params), c.Tracks);
        EXPECT_FALSE(f.FilterPage->lboxFilters->isVisibleTo(params));
        EXPECT_EQ(f.BtnNext->isEnabled(), c.Tracks);
        // Shown again (as after the Target page) the rules still hold.
        f.GotoPage(tpTarget);
        f.GotoPage(tpParams);
        EXPECT_EQ(f.edTrackPrefix->isVisibleTo(params), c.Prefix);
        close();
    }
}

// Files joined for a session made the editor's document: closing the window
// closes the editor with it. One loaded file leaves the editor open.
TEST_F(TrackProcessorWindow, ClosingAfterJoiningFilesClosesTheEditorToo)
{
    const QString a = makeWav(QStringLiteral("a.wav"), {"1", "sine", "440"});
    const QString b = makeWav(QStringLiteral("b.wav"), {"1", "sine", "550"});
    for (const bool joined : {true, false}) {
        SCOPED_TRACE(joined);
        open();
        TTrackProcessorForm &f = start(1, joined ? QStringList{a, b} : QStringList{a});
        ASSERT_EQ(page(), QStringLiteral("TabScan"));
        EXPECT_EQ(f.JoinedFiles().size(), joined ? 2 : 0);
        wav.Modified = true;
        f.Close();
        settle();
        const bool editorOpen = !editor.isNull() && editor->isVisible();
        EXPECT_EQ(editorOpen, !joined);
        if (editorOpen) {
            EXPECT_EQ(editor->TrackProcessor, nullptr);
        }
        EXPECT_FALSE(wav.Modified);
        close();
    }
}

// An audio CD named by a session file: read through the CD drive layer from
// a simulated drive, sample for sample at the volume asked; a disc of
// another length or none at all asks Retry or Cancel and leaves the session
// as it was; a malformed name asks nothing.
TEST_F(TrackProcessorWindow, AnAudioCdBecomesTheRecording)
{
    // Two tracks of 40 and 75 sectors of random samples, not yet inserted.
    klstest::SimulatedCdDisc cd({40, 75}, 11);
    const std::vector<uint8_t> &bytes = cd.Bytes;
    const int32_t frames = cd.Frames();
    const QString good = QStringLiteral("cdrom:SIM-CD 52X|%1|50|Side A|B").arg(frames);

    const QString recording = makeWav(QStringLiteral("one.wav"), {"2", "sine", "440"});
    open();
    TTrackProcessorForm &f = start(1, {recording});
    ASSERT_EQ(wav.NumSamples, 2 * Rate);

    // Malformed: no question, nothing changes.
    for (const char *source : {"cdrom:", "cdrom:SIM|0|100|x", "cdrom:SIM|12|0|x", "cdrom:SIM|x|100|t",
                             "cdrom:SIM|12|100", "file:SIM|12|100|t"}) {
        EXPECT_FALSE(f.LoadCDAudioSource(QLatin1String(source))) << source;
    }
    // No disc: Retry once, then Cancel.
    dialogs->answer(kls::MsgResult::Retry);
    dialogs->answer(kls::MsgResult::Cancel);
    EXPECT_FALSE(f.LoadCDAudioSource(good));
    // Another disc than the session's: its title in the question.
    cd.Insert();
    dialogs->answer(kls::MsgResult::Cancel);
    EXPECT_FALSE(f.LoadCDAudioSource(QStringLiteral("cdrom:SIM-CD 52X|%1|100|Side B").arg(frames + 1)));
    auto asked = dialogs->asked();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].Text, TrackProcessorText(QStringLiteral("ErrLoadAspiCD")));
    EXPECT_EQ(asked[1].Text, TrackProcessorText(QStringLiteral("ErrLoadAspiCD")));
    EXPECT_EQ(asked[2].Text, TrackProcessorText(QStringLiteral("ErrWrongAspiCD")) + QStringLiteral("\n\nSide B"));
    EXPECT_EQ(asked[2].Buttons, kls::MsgButtons::RetryCancel);
    EXPECT_EQ(wav.NumSamples, 2 * Rate);
    EXPECT_FALSE(f.CDImport);

    ASSERT_TRUE(f.LoadCDAudioSource(good));
    EXPECT_TRUE(f.CDImport);
    EXPECT_EQ(f.CDTitle, QStringLiteral("Side A|B"));
    ASSERT_EQ(wav.NumSamples, frames);
    EXPECT_EQ(wav.Frequency, 44100);
    EXPECT_TRUE(wav.Stereo);
    const std::vector<TStereoFrame> got = content();
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        int16_t s[2];
        std::memcpy(s, bytes.data() + i * 4, 4);
        // Half the volume: each sample halved, exactly in floating point.
        differ += got[i].Left != s[0] / 65536.0f || got[i].Right != s[1] / 65536.0f;
    }
    EXPECT_EQ(differ, 0u);
    // Closing frees the store over the drive; the editor is left empty.
    f.Close();
    settle();
    EXPECT_EQ(editor->TrackProcessor, nullptr);
    EXPECT_EQ(wav.NumSamples, 0);
}

// A session file whose recording is an audio CD loads the disc from the
// drive; saved again, it names the disc the same way and loads again.
TEST_F(TrackProcessorWindow, ASessionOnAnAudioCdLoadsTheDiscAndIsSavedAsOne)
{
    klstest::SimulatedCdDisc cd({40, 75}, 3);
    cd.Insert();
    const std::vector<uint8_t> &bytes = cd.Bytes;
    const int32_t frames = cd.Frames();
    const int32_t split = 40 * kls::cdrom::RawSectorBytes / 4;
    const QString source = QStringLiteral("cdrom:SIM-CD 52X|%1|100|Side A").arg(frames);
    const QString file = folder.file(QStringLiteral("cd.ktp"));
    ASSERT_TRUE(klstest::writeAll(file, QStringLiteral("[Session]\nID=KTP\nSampleFile=%1\nNumTracks=2\n"
                                                       "[Track0001]\nStart=0\nStop=%2\n"
                                                       "[Track0002]\nStart=%3\nStop=%4\n")
                                            .arg(source)
                                            .arg(split - 1)
                                            .arg(split)
                                            .arg(frames - 1)
                                            .toUtf8()));
    open();
    TTrackProcessorForm &f = start(0);
    ASSERT_TRUE(f.SessionFiles->LoadSession(file)) << dialogs->asked().size();
    EXPECT_TRUE(f.CDImport);
    // Named by the disc, not by the session's file.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("CDROM: Side A"));
    ASSERT_EQ(wav.NumSamples, frames);
    ASSERT_EQ(f.TrackCount(), 2);
    int32_t start = 0, stop = 0;
    f.GetTrackRange(2, start, stop);
    EXPECT_EQ(start, split);
    EXPECT_EQ(stop, frames - 1);
    EXPECT_EQ(editor->Tracks->Count(), 2);
    const std::vector<TStereoFrame> got = content();
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        int16_t s[2];
        std::memcpy(s, bytes.data() + i * 4, 4);
        differ += got[i].Left != s[0] / 32768.0f || got[i].Right != s[1] / 32768.0f;
    }
    EXPECT_EQ(differ, 0u);

    const QString again = folder.file(QStringLiteral("cd-again.ktp"));
    ASSERT_TRUE(f.SessionFiles->SaveSession(again));
    {
        TIniFile ini(again);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Session"), QStringLiteral("SampleFile"), QString()), source);
    }
    ASSERT_TRUE(f.SessionFiles->LoadSession(again));
    EXPECT_EQ(wav.NumSamples, frames);
    EXPECT_EQ(f.TrackCount(), 2);
    f.Close();
    settle();
}

// A CD import reads the disc through the track processor's loader wrapper;
// its session is saved naming that disc, as a CD session file does.
TEST_F(TrackProcessorWindow, ACdImportIsSavedAsASessionOnTheDisc)
{
    klstest::SimulatedCdDisc disc({75}, 7);
    disc.Insert();
    const int32_t frames = disc.Frames();

    open();
    TTrackProcessorCDSource cd;
    cd.Drive = QStringLiteral("SIM-CD 52X");
    cd.Frames = frames;
    bool wrongDisc = false;
    std::unique_ptr<TWavLoadScsiCD> reader = OpenCDAudioDisc(cd, wrongDisc);
    ASSERT_TRUE(reader);
    wav.Tmp->Close();
    ASSERT_TRUE(OpenStoreOverCDAudio(*wav.Tmp, std::move(reader)));
    wav.NumSamples = frames;
    editor->BindWav(false);
    TTrackProcessorForm &f = start(0);
    TTrackProcessorImportCDROMinfo info;
    info.Album = QStringLiteral("Side A");
    info.SetTrackCount(1);
    info.SetTrackStart(0, 0);
    info.SetTrackLength(0, frames);
    f.StartSession(0, &info);
    ASSERT_TRUE(waitFor([&] { return !f.PostBtnNextTimer->isActive(); }));
    settle();
    ASSERT_TRUE(f.CDImport);
    const QString file = folder.file(QStringLiteral("import.ktp"));
    ASSERT_TRUE(f.SessionFiles->SaveSession(file));
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Session"), QStringLiteral("SampleFile"), QString()),
              QStringLiteral("cdrom:SIM-CD 52X|%1|100|Side A").arg(frames));
    f.Close();
    settle();
}

// A clock that moves on by 25 ms whenever it is read, so that a scan
// reports progress (and lets events run) after every block it reads.
class TickingClock : public kls::Clock {
public:
    qint64 now() override { return t += 25; }
    void sleep(qint64 ms) override { t += ms; }

private:
    qint64 t = 0;
};

// While a scan reads the recording the program's title carries its
// percentage (the window may be hidden behind others), and each track found
// is marked and selected in the editor; afterwards the plain title is back.
TEST_F(TrackProcessorWindow, AScanShowsItsProgressInTheTitleAndSelectsEachTrackFound)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    f.sedMinTrackLen->SetValue(1);
    f.sedPause->SetValue(1000);
    QStringList titles;
    // Each track found is marked and selected in the editor at once.
    int marked = 0, selected = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        titles << QGuiApplication::applicationDisplayName();
        // While the scan runs; once it has ended, track 1 is selected.
        if (const int n = editor->Tracks->Count(); n > 0 && f.IsBusy()) {
            ++marked;
            int32_t from = 0, to = 0;
            editor->GetSelectedRange(from, to);
            const TEditorTrackMark last = editor->Tracks->Get(n);
            selected += from == last.Start && to == last.Stop;
        }
    });
    sample.start(0);
    {
        TickingClock clock;
        kls::ScopedClock scope(clock);
        f.BtnScanClick();
    }
    sample.stop();
    ASSERT_GT(f.TrackCount(), 0);
    bool withPercent = false;
    for (const QString &t : titles)
        withPercent = withPercent || (t.startsWith(ProductName() + QLatin1Char('\n')) && t.endsWith(QLatin1Char('%')));
    EXPECT_TRUE(withPercent) << titles.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), ProductName());
    ASSERT_GT(marked, 0);
    EXPECT_EQ(selected, marked);
}

// A ticking clock that notes each wait and what showed at its start.
class WaitNotingClock : public kls::Clock {
public:
    qint64 now() override { return t += 25; }
    void sleep(qint64 ms) override
    {
        if (ms > 0) {
            Waits.append(ms);
            if (OnWait)
                OnWait(ms);
        }
        t += ms;
    }
    QList<qint64> Waits;
    std::function<void(qint64)> OnWait;

private:
    qint64 t = 0;
};

// The end of a scan: the full gauge stays 400 ms; when tracks were found the
// scan page shows them 100 ms more before the track page comes. A stopped
// scan waits the 400 ms only, and leaves no selection and no marks in the
// editor. The button's captions, "cancel" while the scan runs and "start"
// after it, are never narrower than the button beside it.
TEST_F(TrackProcessorWindow, AScanEndsAfterItsWaitsAndAStoppedOneLeavesNoSelection)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    f.sedMinTrackLen->SetValue(1);
    f.sedPause->SetValue(1000);
    const QFontMetrics metrics(f.font());
    const int wide = metrics.horizontalAdvance(f.BtnOnlyOneTrack->Caption());
    auto captionIs = [&](const char *Key) {
        const QString caption = f.BtnScan->Caption();
        return caption.trimmed() == f.Text(QLatin1String(Key)).trimmed() && metrics.horizontalAdvance(caption) >= wide;
    };
    // The stopped scan first: a finished one would leave its levels, and the
    // next scan would read no audio.
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        f.StopRequested = false;
        struct TSeen {
            qint64 Wait;
            bool Gauge;
            int Value;
            QString Page;
            bool Cancel;
        };
        QList<TSeen> seen;
        WaitNotingClock clock;
        clock.OnWait = [&](qint64 Ms) {
            seen.append({Ms, f.ScanGauge->isVisible(), f.ScanGauge->value(), page(), captionIs("CancelTrackScan")});
        };
        bool selectedWhileScanning = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (editor->HasSelection() && editor->Tracks->Count() > 0) {
                selectedWhileScanning = true;
                if (stop)
                    f.BtnScanClick();
            }
        });
        probe.start(0);
        {
            kls::ScopedClock scope(clock);
            f.BtnScanClick();
        }
        probe.stop();
        ASSERT_TRUE(selectedWhileScanning);
        ASSERT_GE(seen.size(), 1);
        EXPECT_EQ(seen[0].Wait, 400);
        EXPECT_TRUE(seen[0].Gauge);
        EXPECT_EQ(seen[0].Value, 100);
        EXPECT_TRUE(seen[0].Cancel);
        EXPECT_FALSE(f.ScanGauge->isVisible());
        EXPECT_TRUE(captionIs("StartTrackScan")) << f.BtnScan->Caption().toStdString();
        if (stop) {
            EXPECT_EQ(seen.size(), 1);
            EXPECT_EQ(f.TrackCount(), 0);
            EXPECT_FALSE(editor->HasSelection());
            EXPECT_EQ(editor->Tracks->Count(), 0);
            EXPECT_EQ(page(), QStringLiteral("TabScan"));
        } else {
            ASSERT_EQ(seen.size(), 2);
            EXPECT_EQ(seen[1].Wait, 100);
            EXPECT_FALSE(seen[1].Gauge);
            EXPECT_EQ(seen[1].Page, QStringLiteral("TabScan"));
            EXPECT_EQ(f.TrackCount(), 3);
            EXPECT_EQ(page(), QStringLiteral("TabTrack"));
        }
    }
}

// "Only one track" pressed while a scan runs stops the scan first; the one
// track it makes is what stays (the scan's tracks do not come back over it).
TEST_F(TrackProcessorWindow, OnlyOneTrackDuringAScanStopsTheScanFirst)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    f.sedMinTrackLen->SetValue(1);
    f.sedPause->SetValue(1000);
    bool pressed = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!pressed && editor->Tracks->Count() > 0) {
            pressed = true;
            // The stopped scan leaves no list to replace: only the grid
            // question is asked.
            dialogs->answer(kls::MsgResult::No);
            QTest::mouseClick(f.BtnOnlyOneTrack, Qt::LeftButton);
        }
    });
    probe.start(0);
    f.BtnScanClick();
    ASSERT_TRUE(waitFor([&] { return pressed && dialogs->pending() == 0; }));
    probe.stop();
    settle();
    QTest::qWait(300);
    settle();
    ASSERT_EQ(f.TrackCount(), 1);
    int32_t start = -2, stop = -2;
    f.GetTrackRange(1, start, stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, wav.NumSamples - 1);
    EXPECT_EQ(editor->Tracks->Count(), 1);
}

// Closing while a scan runs asks first; Yes stops the scan and the window
// closes once the scan has ended, No lets the scan finish.
TEST_F(TrackProcessorWindow, ClosingDuringAScanWaitsForTheScanToEnd)
{
    const QString recording = makeRecording();
    for (const kls::MsgResult answer : {kls::MsgResult::No, kls::MsgResult::Yes}) {
        SCOPED_TRACE(int(answer));
        open();
        TTrackProcessorForm &f = start(1, {recording});
        f.sedMinTrackLen->SetValue(1);
        f.sedPause->SetValue(1000);
        QPointer<TTrackProcessorForm> alive(&f);
        const qsizetype before = dialogs->asked().size();
        bool askedDuringScan = false;
        QTimer::singleShot(0, &f, [&] {
            askedDuringScan = f.IsBusy();
            dialogs->answer(answer);
            f.Close();
            // Never closed under the running scan.
            EXPECT_FALSE(alive.isNull());
        });
        {
            TickingClock clock;
            kls::ScopedClock scope(clock);
            f.BtnScanClick();
        }
        EXPECT_TRUE(askedDuringScan);
        ASSERT_FALSE(alive.isNull());
        const auto asked = dialogs->asked();
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked[before].Text, f.Text(QStringLiteral("AskCancelProcess")));
        if (answer == kls::MsgResult::No) {
            EXPECT_EQ(f.TrackCount(), 3);
            QTest::qWait(300);
            EXPECT_NE(editor->TrackProcessor, nullptr);
            // The scan's tracks are unsaved: closing now asks to save them.
            dialogs->answer(kls::MsgResult::Cancel);
            f.Close();
            settle();
            EXPECT_NE(editor->TrackProcessor, nullptr);
            // Closed without saving: the session's recording and its marks go,
            // the document has its own name again.
            dialogs->answer(kls::MsgResult::No);
            f.Close();
            settle();
            EXPECT_EQ(editor->TrackProcessor, nullptr);
            EXPECT_EQ(editor->Tracks->Count(), 0);
            EXPECT_EQ(wav.NumSamples, 0);
            EXPECT_EQ(wav.FileName, folder.file(QStringLiteral("doc.wav")));
        } else {
            EXPECT_EQ(f.TrackCount(), 0);
            EXPECT_TRUE(waitFor([&] { return editor->TrackProcessor == nullptr; }));
            EXPECT_EQ(wav.NumSamples, 0);
        }
        delete editor.data();
        settle();
        wav = TWav{};
        delete clip;
        clip = nullptr;
    }
}

// Cancel during a scan stops the scan, asks nothing and keeps the window
// with the session; once nothing runs, Cancel ends the session: a session
// that loaded its own recording takes its editor along, one started on the
// editor's document leaves the editor with it.
TEST_F(TrackProcessorWindow, CancelStopsAScanAndOtherwiseEndsTheSession)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    ASSERT_FALSE(f.KeepRecording);
    f.sedMinTrackLen->SetValue(1);
    f.sedPause->SetValue(1000);
    QPointer<TTrackProcessorForm> alive(&f);
    const qsizetype before = dialogs->asked().size();
    bool scanning = false;
    QTimer::singleShot(0, &f, [&] {
        scanning = f.IsBusy();
        QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
    });
    {
        TickingClock clock;
        kls::ScopedClock scope(clock);
        f.BtnScanClick();
    }
    ASSERT_TRUE(scanning);
    ASSERT_FALSE(alive.isNull());
    EXPECT_FALSE(f.IsBusy());
    EXPECT_EQ(dialogs->asked().size(), before);
    EXPECT_EQ(f.TrackCount(), 0);
    EXPECT_EQ(page(), QStringLiteral("TabScan"));
    // Nothing closes later either.
    settle();
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->TrackProcessor, &f);
    const int32_t frames = wav.NumSamples;
    EXPECT_GT(frames, 0);

    // The same scan, run to its end, is what Cancel stopped.
    f.BtnScanClick();
    EXPECT_EQ(f.TrackCount(), 3);

    // Idle: Cancel asks about the unsaved tracks; Cancel on that question
    // keeps everything, No ends the session and its editor.
    dialogs->answer(kls::MsgResult::Cancel);
    QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
    settle();
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->TrackProcessor, &f);
    EXPECT_EQ(dialogs->asked().back().Text, f.Text(QStringLiteral("AskSaveSession")));
    dialogs->answer(kls::MsgResult::No);
    QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return editor.isNull() || !editor->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return alive.isNull(); }));
    close();

    // A session on the editor's own document: the window goes, the editor
    // and its recording stay.
    open(Rate * 4);
    TTrackProcessorForm &kept = start(0);
    ASSERT_TRUE(kept.KeepRecording);
    QTest::mouseClick(kept.BtnCancel, Qt::LeftButton);
    settle();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->TrackProcessor, nullptr);
    EXPECT_EQ(wav.NumSamples, Rate * 4);
}

// Cancel on an idle session that brought its own recording closes the
// editor, and the editor's own question about the changed recording
// decides: refused, the editor, the window and the changes stay; agreed,
// both windows go. Nothing clears the recording's changes on its behalf.
TEST_F(TrackProcessorWindow, CancelOnAnIdleSessionLeavesTheRecordingToTheEditorsQuestion)
{
    const QString recording = makeRecording();
    open();
    TTrackProcessorForm &f = start(1, {recording});
    ASSERT_FALSE(f.KeepRecording);
    ASSERT_GT(wav.NumSamples, 0);
    QPointer<TTrackProcessorForm> alive(&f);
    int asked = 0;
    bool save = false;
    editor->OnCloseQueryDocument = [](QObject *, bool &, bool &KeepModified) { KeepModified = true; };
    editor->OnSaveOnClose = [&](QObject *, bool &Saved) {
        ++asked;
        Saved = save;
    };
    wav.Modified = true;
    QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return asked == 1; }));
    settle();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(wav.Modified);
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(editor->TrackProcessor, &f);

    save = true;
    QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return asked == 2; }));
    EXPECT_TRUE(waitFor([&] { return editor.isNull() || !editor->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return alive.isNull(); }));
}

// A session from the CD import: the window walks straight to the params
// page with the CD's tracks, their names and tags; the scan and track pages
// stay out of the walk.
TEST_F(TrackProcessorWindow, ACdImportStartsWithTheCdsTracksNamedAndTagged)
{
    open(Rate * 10);
    TTrackProcessorForm &f = start(0);
    TTrackProcessorImportCDROMinfo info;
    info.Album = QStringLiteral("Live Side");
    info.Artist = QStringLiteral("The Band");
    info.Year = 1977;
    info.ExtendedData = QStringLiteral("remastered");
    info.SetTrackCount(2);
    const int64_t starts[2] = {0, 4 * G * 75}, lengths[2] = {4 * G * 75, 6 * G * 75};
    for (int i = 0; i < 2; ++i) {
        info.SetTrackStart(i, starts[i]);
        info.SetTrackLength(i, lengths[i]);
        info.SetTrackFileName(i, QStringLiteral("%N %T"));
        info.SetTrackTitle(i, QStringLiteral("Song %1").arg(i + 1));
    }
    f.StartSession(0, &info);
    ASSERT_TRUE(waitFor([&] { return !f.PostBtnNextTimer->isActive(); }));
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabParams"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("CDROM: Live Side"));
    EXPECT_FALSE(f.IsPageEnabled(tpScan));
    EXPECT_FALSE(f.IsPageEnabled(tpTrack));
    EXPECT_FALSE(f.Modified);
    ASSERT_EQ(f.TrackCount(), 2);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const TTrackProcessorTrack *t = f.Track(n);
        EXPECT_EQ(t->Start, starts[n - 1]);
        EXPECT_EQ(t->Stop, starts[n - 1] + lengths[n - 1] - 1);
        EXPECT_EQ(editor->Tracks->Get(n), (TEditorTrackMark{int32_t(t->Start), int32_t(t->Stop)}));
        EXPECT_EQ(t->FileNameOut, QStringLiteral("%N %T"));
        EXPECT_TRUE(t->ID3v1->Enabled());
        EXPECT_TRUE(t->ID3v2->Enabled());
        EXPECT_EQ(t->ID3v2->Title(), QStringLiteral("Song %1").arg(n));
        EXPECT_EQ(t->ID3v2->Artist(), QStringLiteral("The Band"));
        EXPECT_EQ(t->ID3v2->Album(), QStringLiteral("Live Side"));
        EXPECT_EQ(t->ID3v2->Year(), QStringLiteral("1977"));
        EXPECT_EQ(t->ID3v1->Title(), QStringLiteral("Song %1").arg(n));
        EXPECT_EQ(t->ID3v1->Comment(), QStringLiteral("remastered"));
    }
}

} // namespace
