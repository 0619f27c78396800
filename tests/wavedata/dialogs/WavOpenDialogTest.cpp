// The audio open dialog and its preview under Qt's offscreen platform: what
// the preview says about files made by sox, lame and eyeD3, and how it plays
// them on the virtual-clock device backend (positions move only when the
// test advances the device clock or, for winding, the program clock).
#include "DialogTestSupport.h"

#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/forms/dialogs/WavOpenDialog.h"
#include "wavedata/forms/dialogs/WavOpenDialogPlayer.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavLoadKlsPlugin.h"
#include "support/TestPaths.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace dialogtest;
using kls::mm::VirtualPcmBackend;

namespace {

// What the program's owner does for the preview: opens the file with the
// loader of its type, on the preview's thread.
void openLoader(QObject *, const QString &FileName, TWavLoad *&Loader)
{
    // A QObject destroys its children when it goes out of scope, so an opened loader is detached
    // from this local owner before the function returns and from then on belongs to the caller. On
    // every other result the caller gets a null pointer, and whatever still hangs on owner goes
    // with it.
    QObject owner;
    TWav wav{};
    Loader = nullptr;
    if (OpenAudioFileByExtension(&owner, FileName, wav, Loader) == oaOpened)
        Loader->setParent(nullptr);
    else
        Loader = nullptr;
}

QString soxi(const QString &File, const char *Option)
{
    QByteArray out;
    mp3tools::run("soxi", {Option, File}, &out);
    return QString::fromUtf8(out).trimmed();
}

// Whole minutes and whole seconds, both cut rather than rounded: 90500 ms gives 1 and 30500 / 1000
// = 30, so "01:30", and 1500 ms gives "00:01".
QString mmss(qint64 Ms)
{
    return QStringLiteral("%1:%2").arg(Ms / 60000, 2, 10, QLatin1Char('0')).arg(Ms % 60000 / 1000, 2, 10, QLatin1Char('0'));
}

// The sound files are made once for the whole suite and shared by its tests, which only read them.
// The audio backend, in contrast, is set up anew around each test.
class OpenDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before the first call of file(), which goes through this
        // pointer. Seven files are made below, the 7 that the dialog tests hand to waitForList, so
        // adding or dropping one here means revisiting those counts.
        files = new klstest::TempFolder;
        ASSERT_TRUE(mp3tools::soxTone(file("tone.wav"), 44100, 2, 3.0));
        ASSERT_TRUE(mp3tools::soxTone(file("short.wav"), 8000, 1, 2.0));
        ASSERT_TRUE(mp3tools::soxTone(file("long.wav"), 8000, 1, 30.0));
        ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "24", file("hires.wav"), "synth", "1.5",
                                          "sine", "1000"}));
        // Encoded from tone.wav, so that file must be made first. The tags are then written into
        // the finished MP3, with different texts in the ID3v2 and ID3v1 tags so that a test can
        // tell which one was shown.
        ASSERT_TRUE(mp3tools::lame({"-b", "128"}, file("tone.wav"), file("tagged.mp3")));
        ASSERT_TRUE(mp3tools::run("eyeD3", {"-Q", "--v2", "-t", "Two Title", "-a", "Two Artist", "-n", "7",
                                            file("tagged.mp3")}));
        ASSERT_TRUE(mp3tools::run("eyeD3", {"-Q", "--v1", "-t", "One Title", "-a", "One Artist", file("tagged.mp3")}));
        ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "8000", "-c", "1", "-e", "gsm-full-rate", file("gsm.wav"), "synth",
                                          "1", "sine", "440"}));
        // The length is passed because the size field holds zero bytes, at which a plain C string
        // would end. A 12-byte RIFF/WAVE header and three times "junk" make 24 bytes, with neither
        // a format nor a data chunk.
        klstest::writeAll(file("broken.wav"), QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24));
    }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }
    static QString file(const QString &Name) { return files->file(Name); }

    void SetUp() override
    {
        // The virtual backend is one shared instance, so it is reset before each test to keep
        // device time and sound of an earlier test out of this one. TearDown selects "alsa" again.
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        vb().Reset();
    }
    void TearDown() override { kls::mm::SelectPcmBackend("alsa"); }
    static VirtualPcmBackend &vb() { return VirtualPcmBackend::Instance(); }

    // A preview frame as the dialog makes it, with the program's loader.
    std::unique_ptr<TWavOpenDialogPlayerFrame> frame(bool AutoPlay = false)
    {
        auto f = std::make_unique<TWavOpenDialogPlayerFrame>();
        f->SetLanguage(1);
        f->AutoPlay = AutoPlay;
        f->OnLoadFromThread = openLoader;
        return f;
    }
    // Loads Name and waits for its description.
    static bool describe(TWavOpenDialogPlayerFrame &F, const QString &Name)
    {
        // Clearing first makes any text found afterwards the result of this load and not of the
        // previous file. A file that fails to load also ends the wait, as its error message is
        // text too.
        F.Memo->clear();
        F.LoadFile(file(Name));
        return waitFor([&] { return !F.Memo->toPlainText().isEmpty(); });
    }
    static QStringList lines(TWavOpenDialogPlayerFrame &F) { return F.Memo->toPlainText().split('\n'); }
    // Thread() may be null, so it is checked first. Tests that call Thread() directly do so only
    // after a file has been described.
    static bool playing(TWavOpenDialogPlayerFrame &F) { return F.Thread() && F.Thread()->Playing(); }
    // Lets the device play Ms milliseconds and the preview's worker catch up
    // (a full device holds the worker until it takes the next block).
    static void play(int Ms)
    {
        vb().Advance(Ms);
        QThread::msleep(30);
    }
    // Plays on in steps of 20 ms until Condition holds (at most 10 s of sound);
    // the milliseconds played go into Played.
    template <class Pred> static bool playUntil(Pred Condition, int &Played)
    {
        // 500 steps of 20 ms make the 10 s limit. Played is added to and not reset, so a caller
        // that measures from a certain event must set it to zero there. The short real sleep gives
        // the worker its turn after each step.
        for (int i = 0; i < 500; ++i) {
            if (Condition())
                return true;
            vb().Advance(20);
            Played += 20;
            QThread::msleep(5);
        }
        // Checks once more, since the condition may have come true during the last sleep.
        return Condition();
    }

    // The dialog in English, without auto play, opening the test's files
    // with the program's loader, shown.
    static void showOnTheFiles(TWavOpenDialog &D)
    {
        D.SetLanguage(1);
        D.SetAutoPlay(false);
        D.SetOnLoadFromThread(openLoader);
        D.SetInitialDir(files->path());
        D.SetFilter("Wave files (*.wav *.mp3)");
        D.SetOptions(TFileDialogEx::ofFileMustExist);
        D.Prepare();
        D.show();
    }

    // Allocated in SetUpTestSuite and deleted in TearDownTestSuite; static because gtest makes a
    // new fixture object for each test.
    static klstest::TempFolder *files;
};

klstest::TempFolder *OpenDialog::files = nullptr;

TEST_F(OpenDialog, ThePreviewDescribesEachKindOfFile)
{
    struct Case {
        const char *Name;
        const char *Channels;
        const char *TypeLine;
    };
    const Case cases[] = {
        {"tone.wav", "Stereo", "PCM 16 Bit"},
        {"short.wav", "Mono", "PCM 16 Bit"},
        {"hires.wav", "Stereo", "WAV Extensible 24 Bit"},
    };
    auto f = frame();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(describe(*f, c.Name));
        // The expected figures come from soxi and not from the program's own loader, so a loader
        // that misreads the header can't confirm itself. For hires.wav, 72000 samples at 48000 Hz
        // give 1500 ms, shown as "00:01".
        const qint64 samples = soxi(file(c.Name), "-s").toLongLong();
        const int rate = soxi(file(c.Name), "-r").toInt();
        const qint64 ms = std::llrint(double(samples) / rate * 1000.0);
        // This is the layout the other tests index into: 0 name, 1 blank, 2 heading, 3 rate and
        // channels, 4 format, 5 blank, 6 "Length:", 7 time, 8 samples. A line added in between
        // shifts the positions used with mid() further down.
        EXPECT_EQ(lines(*f), QStringList({c.Name, "", "Audio Format:", QString("%1 Hz; %2").arg(rate).arg(c.Channels),
                                          c.TypeLine, "", "Length:", mmss(ms), QString("%1 Samples").arg(samples)}));
        EXPECT_EQ(f->PlayLengthLabel->text(), mmss(ms));
        EXPECT_EQ(f->PlayPosLabel->text(), "00:00");
    }

    // A file read through the compression layer names its format and driver.
    ASSERT_TRUE(describe(*f, "gsm.wav"));
    const QStringList gsm = lines(*f);
    // Fatal on purpose: the lines below index the list directly, which is not allowed beyond its
    // end.
    ASSERT_GE(gsm.size(), 9);
    EXPECT_EQ(gsm[2], "Audio Format:");
    EXPECT_TRUE(gsm[3].startsWith("8000 Hz")) << gsm[3].toStdString();
    EXPECT_EQ(gsm[4], "GSM 6.10");
    EXPECT_EQ(gsm.mid(6, 2), QStringList({"Length:", "00:01"}));

    // Tags: the ID3v2 tag wins over the ID3v1 tag of the same file.
    ASSERT_TRUE(describe(*f, "tagged.mp3"));
    const QStringList mp3 = lines(*f);
    ASSERT_GE(mp3.size(), 9);
    EXPECT_EQ(mp3.mid(2, 3), QStringList({"Audio Format:", "44100 Hz; Stereo", "MP3 CBR 128 kbps"}));
    // Only the time is compared, not the samples: MP3 codes whole frames of 1152 samples, and the
    // tone's 132300 samples don't divide evenly into them.
    EXPECT_EQ(mp3.mid(6, 2), QStringList({"Length:", "00:03"}));
    // eyeD3 stores the track number as "07".
    EXPECT_EQ(mp3.mid(mp3.indexOf("ID3v2 Information:")), QStringList({"ID3v2 Information:", "Two Title", "Two Artist",
                                                                        "Track 07"}));
    EXPECT_FALSE(mp3.contains("One Title"));
    EXPECT_FALSE(mp3.contains("ID3v1 Information:"));
}

TEST_F(OpenDialog, AFileThatCannotBeOpenedSaysSoAndDoesNotPlay)
{
    klstest::ScriptedDialogs dialogs; // no message box may appear
    auto f = frame(true);
    ASSERT_TRUE(describe(*f, "broken.wav"));
    EXPECT_EQ(lines(*f), QStringList({"broken.wav", "", "Error loading file"}));
    EXPECT_EQ(f->PlayLengthLabel->text(), "653:00");
    // Runs the events still queued, so that an auto play start waiting among them would have
    // happened before the check.
    QApplication::processEvents();
    EXPECT_FALSE(playing(*f));
    // Play with no usable file must spring back: the button is checkable and would otherwise show
    // a playback that isn't running.
    f->BtnPlay->click();
    EXPECT_FALSE(f->BtnPlay->isChecked());
}

TEST_F(OpenDialog, SilentUntilPlayThenStopStops)
{
    // Set before any sound is made, since the test later reads with Played() what reached the
    // device.
    vb().KeepPlayed(true);
    auto f = frame(false);
    ASSERT_TRUE(describe(*f, "tone.wav"));
    vb().Advance(500);
    QThread::msleep(50);
    EXPECT_FALSE(playing(*f));
    EXPECT_TRUE(vb().Played().isEmpty()) << "auto play is off";

    f->BtnPlay->click();
    ASSERT_TRUE(f->BtnPlay->isChecked());
    ASSERT_TRUE(waitFor([&] { return playing(*f); }));
    int played = 0;
    ASSERT_TRUE(playUntil([&] { return f->Thread()->PositionMs() >= 1000; }, played));
    // The device moves only by what the test advances, so a position beyond played would count
    // sound that was not heard yet.
    EXPECT_LE(f->Thread()->PositionMs(), played);
    const QByteArray sound = vb().Played();
    // 44100 frames of 4 bytes (16 bit, stereo) are one second, so this asks for more than half a
    // second, 88200 bytes, after at least one second was reported as played.
    EXPECT_GT(sound.size(), 44100 * 4 / 2);
    EXPECT_LT(sound.count(char(0)), sound.size() / 2) << "the tone, not silence";

    f->BtnStop->click();
    // Checked without waiting: the stop has to be complete when the click returns.
    EXPECT_FALSE(f->BtnPlay->isChecked());
    EXPECT_FALSE(playing(*f));
}

TEST_F(OpenDialog, AutoPlayStartsTheFileAndRunsToItsEnd)
{
    auto f = frame(true);
    ASSERT_TRUE(describe(*f, "short.wav"));
    EXPECT_TRUE(f->BtnPlay->isChecked());
    ASSERT_TRUE(waitFor([&] { return playing(*f); }));
    // Up to 300 steps of 100 ms, far more than the two seconds of the file, so the loop normally
    // ends because playing ends. The position must then rest exactly on the file's length.
    for (int i = 0; i < 300 && playing(*f); ++i) {
        vb().Advance(100);
        QThread::msleep(15);
    }
    ASSERT_TRUE(waitFor([&] { return !playing(*f); }));
    EXPECT_EQ(f->Thread()->PositionMs(), 2000) << "the end of the file";
}

TEST_F(OpenDialog, EndAndStartButtons)
{
    auto f = frame(true);
    const auto position = [&] { return f->Thread()->PositionMs(); };
    int played = 0;
    // Shorter than three seconds: the end button does nothing.
    ASSERT_TRUE(describe(*f, "short.wav"));
    ASSERT_TRUE(waitFor([&] { return playing(*f); }));
    f->BtnNext->click();
    ASSERT_TRUE(playUntil([&] { return position() >= 600; }, played));
    // A jump towards the end would have gone past this bound, while plain playing in steps of 20
    // ms is caught shortly after 600 ms.
    EXPECT_LT(position(), 1000);

    ASSERT_TRUE(describe(*f, "long.wav"));
    ASSERT_TRUE(waitFor([&] { return playing(*f); }));
    played = 0;
    // The target is 30000 - 3000 = 27000 ms. Setting played to zero just before makes the upper
    // bound count only the sound since the click.
    f->BtnNext->click();
    ASSERT_TRUE(playUntil([&] { return position() >= 27000; }, played));
    EXPECT_LE(position(), 27000 + played) << "three seconds before the end";
    EXPECT_TRUE(playing(*f));
    played = 0;
    f->BtnPrev->click();
    ASSERT_TRUE(playUntil([&] { return position() < 27000; }, played));
    // After a return to the start, the position can be no more than what was played since the
    // click.
    EXPECT_LE(position(), played);
    EXPECT_TRUE(playing(*f)) << "a seek while playing plays on";
}

TEST_F(OpenDialog, WindingMovesTenTimesRealSpeedAndStopsAtTheStart)
{
    // Declared before the frame so that it is destroyed after it: the frame may still ask the
    // program clock while it is being torn down.
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    auto f = frame(true);
    const auto position = [&] { return f->Thread()->PositionMs(); };
    ASSERT_TRUE(describe(*f, "long.wav"));
    ASSERT_TRUE(waitFor([&] { return playing(*f); }));

    // Rewinding at the start stays there.
    emit f->BtnBackward->pressed();
    int played = 0;
    for (int i = 0; i < 3; ++i) {
        // Winding takes a step every 100 ms of the program clock; 101 goes just past one step and
        // stays well short of two.
        clock.advance(101);
        play(150);
        played += 150;
    }
    emit f->BtnBackward->released();
    play(150);
    played += 150;
    // The worker shows what it played once it gets its turn.
    EXPECT_TRUE(waitFor([&] { return position() >= played - 200; })) << position() << " of " << played;
    EXPECT_LE(position(), played);

    // Held for a second: ten steps of one second each, besides what played.
    // The position shown may lag what played by a round of the worker.
    const auto wound = [&] { return position() - played; };
    const int before = wound();
    emit f->BtnForward->pressed();
    for (int step = 1; step <= 10; ++step) {
        clock.advance(101);
        // Waits for each jump before the clock moves on, so that steps can't merge. With before at
        // -100, step 3 needs at least 2600; the 300 allows for the worker's lag.
        ASSERT_TRUE(playUntil([&] { return wound() >= before + step * 1000 - 300; }, played)) << step;
    }
    emit f->BtnForward->released();
    // The clock passes three more steps after the release. One further jump would add 1000 and
    // break the limit of 300 in the last check.
    for (int i = 0; i < 3; ++i) {
        clock.advance(101);
        play(150);
        played += 150;
    }
    EXPECT_TRUE(waitFor([&] { return wound() >= before + 10000 - 300; })) << wound();
    EXPECT_NEAR(wound(), before + 10000, 300);
}

TEST_F(OpenDialog, OnlyTheFileTheSelectionRestsOnIsLoaded)
{
    // The loader callback runs on the preview's thread while the test reads the list on its own,
    // hence the mutex. Both are declared before the dialog so that they outlive it and its thread.
    std::mutex lock;
    QStringList loaded;
    TWavOpenDialog d;
    d.SetLanguage(1);
    d.SetOnLoadFromThread([&](QObject *Sender, const QString &Name, TWavLoad *&Loader) {
        {
            // The inner block releases the lock before the file is opened, so a slow load doesn't
            // hold up the test.
            std::lock_guard guard(lock);
            loaded << QFileInfo(Name).fileName();
        }
        openLoader(Sender, Name, Loader);
    });
    d.SetInitialDir(files->path());
    d.SetFilter("Wave files (*.wav *.mp3)");
    d.Prepare();
    d.show();
    ASSERT_TRUE(waitForList(d, 7));
    ASSERT_NE(d.Frame(), nullptr);
    // Each file stays selected for about 100 ms, which must be too short to start a load. Events
    // are handled before the pause to deliver the selection and after it to let due timers fire.
    for (const char *name : {"tone.wav", "short.wav", "hires.wav"}) {
        highlight(d, file(name));
        QApplication::processEvents();
        QThread::msleep(100);
        QApplication::processEvents();
    }
    // The selection is known at once, while its description arrives later and has to be waited
    // for.
    EXPECT_EQ(d.LastFile(), file("hires.wav"));
    ASSERT_TRUE(waitFor([&] { return d.Frame()->Memo->toPlainText().startsWith("hires.wav"); }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(loaded, QStringList{"hires.wav"});
    }
    d.reject();
    EXPECT_EQ(d.Frame(), nullptr) << "closing ends the preview";
}

TEST_F(OpenDialog, TheAutoPlayBoxPlaysAndConfirmingEndsThePreview)
{
    TWavOpenDialog d;
    d.SetPathHistoryAutoUpdate(true);
    showOnTheFiles(d);
    ASSERT_TRUE(waitForList(d, 7));
    EXPECT_EQ(d.AutoPlayBox->text(), "Auto Play");
    EXPECT_EQ(d.FolderLabel->text(), "Folders:");
    highlight(d, file("long.wav"));
    ASSERT_TRUE(waitFor([&] { return d.Frame()->Memo->toPlainText().startsWith("long.wav"); }));
    EXPECT_FALSE(d.Frame()->Thread()->Playing());
    // Ticking the box plays the file shown.
    d.AutoPlayBox->click();
    EXPECT_TRUE(d.AutoPlay());
    EXPECT_TRUE(d.Frame()->AutoPlay);
    ASSERT_TRUE(waitFor([&] { return d.Frame()->Thread()->Playing(); }));
    // Confirmed while the file is still playing, so closing has to end a running preview. The
    // frame is gone afterwards, but the chosen files can still be collected from the dialog.
    acceptButton(d)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Frame(), nullptr);
    EXPECT_EQ(d.Collect(true).Files, QStringList{file("long.wav")});
}

// A name typed with its completion list open and confirmed with Return
// opens the file, and the list goes with the dialog: left open, it stays on
// the screen over the main window.
TEST_F(OpenDialog, ANameConfirmedFromItsCompletionListLeavesNoListBehind)
{
    TWavOpenDialog d;
    showOnTheFiles(d);
    ASSERT_TRUE(waitForList(d, 7));
    QLineEdit *box = fileNameBox(d);
    ASSERT_NE(box, nullptr);
    box->setFocus();
    // The last letter is left out so that the list still has something to complete. Once open, the
    // popup receives the keys and passes typed letters on to the edit box, so the test sends "v"
    // and Return to the list.
    QTest::keyClicks(box, "long.wa");
    ASSERT_NE(box->completer(), nullptr);
    QWidget *list = box->completer()->popup();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); })) << "the completion list opens";
    QTest::keyClick(list, Qt::Key_V);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !d.isVisible(); }));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Collect(true).Files, QStringList{file("long.wav")});
    EXPECT_FALSE(list->isVisible()) << "the completion list is gone with the dialog";
}

// Saves a screenshot to look at; nothing compares it, so only the loading of the preview and the
// saving can fail.
TEST_F(OpenDialog, Picture)
{
    TWavOpenDialog d;
    d.SetLanguage(1);
    d.SetOnLoadFromThread(openLoader);
    d.SetInitialDir(files->path());
    d.AddUserPath(files->path(), "Recordings");
    d.SetFilter("Wave files (*.wav *.mp3);;All files (*)");
    d.Prepare();
    d.show();
    ASSERT_TRUE(waitForList(d, 7));
    highlight(d, file("tagged.mp3"));
    ASSERT_TRUE(waitFor([&] { return d.Frame()->Memo->toPlainText().startsWith("tagged.mp3"); }));
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save(klstest::artifactsFolder() + "open-dialog.png"));
}

} // namespace

namespace {

// The list's columns show their texts whole ("WAV audio", dates, sizes), the
// name taking the room left.
TEST_F(OpenDialog, TheListsColumnsShowTheirTextsWhole)
{
    TWavOpenDialog d;
    d.SetLanguage(1);
    d.SetOnLoadFromThread(openLoader);
    d.SetInitialDir(files->path());
    d.SetFilter("Wave files (*.wav *.mp3);;All files (*)");
    d.Prepare();
    d.show();
    ASSERT_TRUE(waitForList(d, 7));
    // Found by its object name inside the dialog, so the test depends on that name staying as it
    // is.
    auto *tree = d.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_TRUE(tree);
    QAbstractItemModel *model = tree->model();
    // Rows are counted below the root index, which is the folder shown and not the top of the file
    // system model.
    const QModelIndex root = tree->rootIndex();
    ASSERT_GE(model->rowCount(root), 7);
    const QFontMetrics metrics(tree->font());
    // Wait for the columns to settle after the folder loaded.
    const auto whole = [&] {
        for (int row = 0; row < model->rowCount(root); ++row)
            for (int column = 1; column < model->columnCount(root); ++column) {
                // A hidden column has width 0 and would keep the condition from ever being met.
                if (tree->isColumnHidden(column))
                    continue;
                const QString text = model->index(row, column, root).data().toString();
                if (tree->columnWidth(column) < metrics.horizontalAdvance(text) + 4)
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(waitFor(whole));
    // Repeats the check on the first row to name the column and text that don't fit. Hidden
    // columns are not skipped here, so one with width 0 fails the test.
    for (int column = 1; column < model->columnCount(root); ++column)
        EXPECT_GE(tree->columnWidth(column),
                  metrics.horizontalAdvance(model->index(0, column, root).data().toString()) + 4)
            << model->headerData(column, Qt::Horizontal).toString().toStdString() << ": "
            << model->index(0, column, root).data().toString().toStdString();
    EXPECT_GE(tree->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("tagged.mp3")));
    // Short names leave the room to the other columns: all of them show
    // without scrolling.
    int total = 0;
    for (int column = 0; column < model->columnCount(root); ++column)
        total += tree->isColumnHidden(column) ? 0 : tree->columnWidth(column);
    EXPECT_LE(total, tree->viewport()->width());
}

} // namespace

namespace {

// A file read through a codec plug-in names the plug-in, its extension and
// its bit rate.
TEST(OpenDialogPreview, APluginFileNamesThePluginAndItsBitRate)
{
    klstest::TempFolder folder;
    const QString lib = QString::fromUtf8(klstest::paths::CodecPluginDir) + "libklsflacdec.so";
    // The .plu file below names its decoder without a path, so a copy of the library is placed
    // beside it.
    ASSERT_TRUE(QFile::copy(lib, folder.file("libklsflacdec.so")));
    const QString plu = folder.file("flac.plu");
    klstest::writeAll(plu, "[Info]\nDescription=flac plug-in\nFileDescription=flac files\nFileExtension=flac\n"
                           "[DLL]\nDecoder=libklsflacdec.so\n");
    const QString song = folder.file("Song.flac");
    ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "32000", "-c", "1", "-b", "16", song, "synth", "1", "sine", "440"}));

    TWavLoadKlsPlugin loader;
    loader.SetInfoFile(plu);
    ASSERT_TRUE(loader.Open(song)) << loader.ErrorText().toStdString();
    // Describe is static and is called here on the test's own thread, so no frame, device or
    // worker is involved. That is why this test does without the fixture.
    const QStringList lines = TMyWavLoadThread::Describe(song, &loader, 1);
    ASSERT_GE(lines.size(), 5);
    // The bit rate is taken from the loader because FLAC's depends on how well the sound
    // compresses; the test fixes only how it is shown.
    EXPECT_EQ(lines.mid(2, 3), QStringList({"Audio Format:", "32000 Hz; Mono",
                                             QString("KLS Plugin .flac %1 kbps").arg(loader.BitRate())}));
    EXPECT_EQ(lines.mid(6, 3), QStringList({"Length:", "00:01", "32000 Samples"}));
}

// The old tag lists its fixed fields, the empty ones as empty lines.
TEST(OpenDialogPreview, AnOldTagListsEachOfItsFields)
{
    klstest::TempFolder folder;
    const QString song = folder.file("old.mp3");
    ASSERT_TRUE(mp3tools::soxTone(folder.file("old.wav"), 44100, 1, 1.0));
    ASSERT_TRUE(mp3tools::lame({"-b", "64"}, folder.file("old.wav"), song));
    ASSERT_TRUE(mp3tools::run("eyeD3", {"-Q", "--v1", "-t", "One Title", "-A", "One Album", song}));
    // No loader is passed: the tags are read from the file itself, whether or not its sound could
    // be opened.
    const QStringList lines = TMyWavLoadThread::Describe(song, nullptr, 1);
    // Found by its heading, so the test doesn't depend on how many lines come before the tag.
    const int at = int(lines.indexOf("ID3v1 Information:"));
    ASSERT_GE(at, 0) << lines.join('|').toStdString();
    EXPECT_EQ(lines.mid(at + 1, 4), QStringList({"One Title", "", "One Album", ""})) << "title, artist, album, year";
    EXPECT_EQ(lines.mid(at + 5), QStringList({"Other", ""})) << "the genre eyeD3 set, then the comment";

    // A record made by hand: genre 255 has no name, track 7.
    QByteArray record("TAG");
    // Zero bytes fill each field to its fixed width. 3 for "TAG" and 30 + 30 + 30 + 4 + 28 make
    // 125; the three bytes that follow complete the 128 of an ID3v1 tag.
    for (const auto &[text, width] : {std::pair{"Title", 30}, {"", 30}, {"Album", 30}, {"1999", 4}, {"Note", 28}})
        record += QByteArray(text).leftJustified(width, '\0');
    // In ID3v1.1 a zero at this place says that the next byte is the track number; otherwise both
    // bytes belong to a 30-character comment.
    record += char(0);
    record += char(7);
    record += char(255);
    ASSERT_EQ(record.size(), 128);
    const QString hand = folder.file("hand.bin");
    // The tag is looked for in the last 128 bytes, so the 500 filler bytes go in front of it.
    ASSERT_TRUE(klstest::writeAll(hand, QByteArray(500, 'x') + record));
    // The unset artist and the nameless genre each keep their place as an empty line. The track, a
    // plain number in this tag, appears as "7" and not as the "07" that the ID3v2 text held.
    EXPECT_EQ(TMyWavLoadThread::Describe(hand, nullptr, 1),
              QStringList({"hand.bin", "", "Error loading file", "", "ID3v1 Information:", "Title", "", "Album", "1999",
                           "", "Track 7", "Note"}));
}

} // namespace
