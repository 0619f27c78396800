// The batch wizard's list under the offscreen platform: files added,
// inserted, moved, removed and ticked through its buttons and keys with
// scripted file dialogs; a session saved, its keys read back by hand and
// loaded into a new wizard; damaged sessions refused with the list kept;
// the window in German and English with its texts fitting.
#include "BatchTestFiles.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchNoTracksForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchPreview.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchProcessForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "ControlTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using klstest::TempFolder;

namespace {

class BatchWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        FLanguage = GetProgramLanguage();
        dialogs.emplace();
        cfg = std::make_unique<TTrackProcessorBatchCfg>(dir.file(QStringLiteral("klarisonic.ini")),
                                                        QStringLiteral("Trackprocessor.BatchWizard"));
        cfg->SavePath = dir.path();
    }
    void TearDown() override
    {
        wizard.reset();
        dialogs.reset();
        cfg.reset();
        SetProgramLanguage(FLanguage);
        InitKlsCfg();
    }
    // A second of a tone, as a stereo file at 44.1 kHz.
    QString Recording(const QString &Name)
    {
        const QString file = dir.file(Name);
        EXPECT_TRUE(batchtest::Sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                    QStringLiteral("16"), file, QStringLiteral("synth"), QStringLiteral("1"),
                                    QStringLiteral("sine"), QStringLiteral("440")}));
        return file;
    }
    TTrackProcessorBatchWizard &MakeWizard()
    {
        wizard = std::make_unique<TTrackProcessorBatchWizard>();
        wizard->SetCfg(cfg.get());
        wizard->resize(1000, 680);
        wizard->show();
        settle();
        return *wizard;
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < wizard->Count(); ++i)
            names << wizard->cbBatchList->item(i)->text();
        return names;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // A run started by Button reaches its end panel (its log then in Log)
    // and the panel's OK closes the run view.
    void RunToTheEnd(QPushButton *Button, QStringList *Log = nullptr)
    {
        Button->click();
        ASSERT_NE(wizard->RunView(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(wizard->EndPanelShown(), 120000);
        if (Log)
            *Log = wizard->RunView()->LogLines();
        wizard->BtnEndOfProcess->click();
        QTRY_VERIFY_WITH_TIMEOUT(wizard->RunView() == nullptr, 10000);
    }
    // A wizard with a.wav and b.wav, each one track over the whole file.
    TTrackProcessorBatchWizard &TwoFilesOfOneTrack()
    {
        TTrackProcessorBatchWizard &w = MakeWizard();
        dialogs->answerFiles({Recording("a.wav"), Recording("b.wav")});
        w.BtnAdd->click();
        EXPECT_EQ(w.Count(), 2);
        for (int i = 0; i < w.Count(); ++i)
            w.Page(i)->SetWholeFileTrack();
        return w;
    }
    void ExpectNoMessageBox() const
    {
        for (const auto &a : dialogs->asked())
            EXPECT_NE(a.kind, kls::ScriptedDialogService::Kind::MessageBox) << a.Text.toStdString();
    }

    TempFolder dir;
    std::optional<klstest::ScriptedDialogs> dialogs;
    std::unique_ptr<TTrackProcessorBatchCfg> cfg;
    std::unique_ptr<TTrackProcessorBatchWizard> wizard;

private:
    int FLanguage = 0;
};

} // namespace

TEST_F(BatchWizardTest, FilesAreAddedInsertedMovedRemovedAndTicked)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    const QString a = Recording("a.wav"), b = Recording("b.wav"), c = Recording("c.wav"), d = Recording("d.wav"),
                  e = Recording("e.wav");
    EXPECT_FALSE(w.BtnDelete->isEnabled());
    EXPECT_FALSE(w.BtnProcess->isEnabled());
    dialogs->answerFiles({a, b});
    w.BtnAdd->click();
    EXPECT_EQ(Names(), (QStringList{"a.wav", "b.wav"}));
    EXPECT_TRUE(w.Ticked(0) && w.Ticked(1));
    EXPECT_EQ(w.Selected(), 1);
    EXPECT_EQ(w.ShownPage(), w.Page(1));
    EXPECT_EQ(w.Page(1)->FileName(), b);
    EXPECT_EQ(cfg->FilesFolder, QDir::cleanPath(dir.path()));

    // Three files inserted at the selected entry keep the dialog's order.
    w.Select(1);
    dialogs->answerFiles({c, d, e});
    w.BtnInsert->click();
    EXPECT_EQ(Names(), (QStringList{"a.wav", "c.wav", "d.wav", "e.wav", "b.wav"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(w.Ticked(i)) << i;
    EXPECT_EQ(w.AddTag, -1);

    // Every page has its own id from 10000 to 99999.
    QList<int> ids;
    for (int i = 0; i < w.Count(); ++i) {
        const int id = w.Page(i)->SessionID();
        EXPECT_GE(id, 10000);
        EXPECT_LE(id, 99999);
        EXPECT_FALSE(ids.contains(id));
        ids << id;
    }

    // Up and Down, by button and by Shift+arrow; nothing at the ends.
    w.Select(0);
    w.BtnUp->click();
    EXPECT_EQ(Names().first(), QStringLiteral("a.wav"));
    w.BtnDown->click();
    EXPECT_EQ(Names(), (QStringList{"c.wav", "a.wav", "d.wav", "e.wav", "b.wav"}));
    EXPECT_EQ(w.Selected(), 1);
    QTest::keyClick(w.cbBatchList, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Names(), (QStringList{"c.wav", "d.wav", "a.wav", "e.wav", "b.wav"}));
    EXPECT_EQ(w.Selected(), 2);
    QTest::keyClick(w.cbBatchList, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Names(), (QStringList{"c.wav", "a.wav", "d.wav", "e.wav", "b.wav"}));

    // Delete removes the selected entry and shows the one now there.
    QTest::keyClick(w.cbBatchList, Qt::Key_Delete);
    EXPECT_EQ(Names(), (QStringList{"c.wav", "d.wav", "e.wav", "b.wav"}));
    EXPECT_EQ(w.Selected(), 1);
    EXPECT_EQ(w.ShownPage(), w.Page(1));
    w.Select(3);
    w.BtnDelete->click();
    EXPECT_EQ(Names(), (QStringList{"c.wav", "d.wav", "e.wav"}));
    EXPECT_EQ(w.Selected(), 2);

    w.BtnSelectNone->click();
    for (int i = 0; i < w.Count(); ++i)
        EXPECT_FALSE(w.Ticked(i));
    w.BtnSelectAll->click();
    for (int i = 0; i < w.Count(); ++i)
        EXPECT_TRUE(w.Ticked(i));

    // A file that is no recording is reported and not added.
    const QString text = dir.file("notes.wav");
    klstest::writeAll(text, "not audio at all");
    dialogs->answerFiles({text});
    dialogs->answer(kls::MsgResult::Ok);
    w.BtnAdd->click();
    EXPECT_EQ(w.Count(), 3);
    EXPECT_TRUE(dialogs->asked().last().Text.startsWith(text));

    // A cancelled dialog changes nothing.
    dialogs->answerFiles({});
    w.BtnAdd->click();
    EXPECT_EQ(w.Count(), 3);

    w.BtnClear->click();
    EXPECT_EQ(w.Count(), 0);
    EXPECT_EQ(w.ShownPage(), nullptr);
    EXPECT_FALSE(w.BtnDelete->isEnabled());
}

TEST_F(BatchWizardTest, SessionIsSavedAndLoadedIntoANewWizard)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    const QString a = Recording("side a.wav"), b = Recording("side b.wav");
    dialogs->answerFiles({a, b});
    w.BtnAdd->click();
    w.SetTicked(0, false);
    const int idA = w.Page(0)->SessionID(), idB = w.Page(1)->SessionID();

    const QString session = dir.file("records.ktb");
    dialogs->answerFile(session);
    ASSERT_TRUE(w.SaveSession());
    EXPECT_EQ(cfg->SessionFile, session);
    EXPECT_EQ(w.StatusBar->currentMessage(), session);

    // The list's keys, by hand.
    TIniFile ini(session);
    EXPECT_EQ(ini.ReadString("Batch", "Count", ""), "2");
    EXPECT_EQ(ini.ReadString("Batch", "1", ""), QString::number(idA));
    EXPECT_EQ(ini.ReadString("Batch", "2", ""), QString::number(idB));
    EXPECT_FALSE(ini.ValueExists("Select", "1"));
    EXPECT_EQ(ini.ReadString("Select", "2", ""), "1");
    EXPECT_EQ(ini.ReadString(QString::number(idA), "FileName", ""), a);
    EXPECT_EQ(ini.ReadString(QString::number(idB), "FileName", ""), b);
    EXPECT_EQ(ini.ReadString(QString::number(idB), "Path", ""), dir.path());

    // A new wizard takes the same list back.
    wizard.reset();
    TTrackProcessorBatchWizard &again = MakeWizard();
    ASSERT_TRUE(again.LoadSession(session));
    EXPECT_EQ(Names(), (QStringList{"side a.wav", "side b.wav"}));
    EXPECT_FALSE(again.Ticked(0));
    EXPECT_TRUE(again.Ticked(1));
    EXPECT_EQ(again.Page(0)->SessionID(), idA);
    EXPECT_EQ(again.Page(1)->SessionID(), idB);
    EXPECT_EQ(again.Page(1)->FileName(), b);
    EXPECT_EQ(again.Selected(), 0);
    EXPECT_EQ(again.StatusBar->currentMessage(), session);

    // Saved again, the file reads the same.
    const QString second = dir.file("again.ktb");
    dialogs->answerFile(second);
    ASSERT_TRUE(again.SaveSession());
    TIniFile ini2(second);
    for (const char *key : {"Count", "1", "2"})
        EXPECT_EQ(ini2.ReadString("Batch", key, "x"), ini.ReadString("Batch", key, "y")) << key;
}

TEST_F(BatchWizardTest, DamagedSessionsAreRefusedAndTheListIsKept)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    const QString a = Recording("a.wav");
    dialogs->answerFiles({a});
    w.BtnAdd->click();
    ASSERT_EQ(w.Count(), 1);

    const QString damaged = dir.file("damaged.ktb");
    klstest::writeAll(damaged, QByteArray("\x00\x01garbage\x00", 10));
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(w.LoadSession(damaged));
    EXPECT_EQ(w.Count(), 1);
    EXPECT_EQ(w.Page(0)->FileName(), a);
    EXPECT_TRUE(dialogs->asked().last().Text.contains(damaged));

    const QString noList = dir.file("nolist.ktb");
    klstest::writeAll(noList, "[12345]\nFileName=" + a.toUtf8() + "\n");
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(w.LoadSession(noList));
    EXPECT_EQ(w.Count(), 1);

    // A session cut short inside a file's tracks is refused whole.
    const QString cut = dir.file("cut.ktb");
    klstest::writeAll(cut, "[Batch]\nCount=1\n1=44444\n[44444]\nFileName=" + a.toUtf8()
                               + "\nNumTracks=9999\nFirstTrack=1\n[44444.1]\nStart=0\nStop=99\n[44444.2]\nStart=1");
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(w.LoadSession(cut));
    EXPECT_TRUE(dialogs->asked().last().Text.contains(cut));
    EXPECT_TRUE(dialogs->asked().last().Text.contains("[44444.3]")) << dialogs->asked().last().Text.toStdString();
    ASSERT_EQ(w.Count(), 1);
    EXPECT_NE(w.Page(0)->SessionID(), 44444);
    EXPECT_EQ(w.Page(0)->FileName(), a);

    // An entry whose recording is gone is reported; the others load.
    const QString gone = dir.file("gone.ktb");
    klstest::writeAll(gone, "[Batch]\nCount=3\n1=11111\n2=22222\n3=33333\n[Select]\n3=1\n[11111]\nFileName="
                                + dir.file("missing.wav").toUtf8() + "\n[33333]\nFileName=" + a.toUtf8()
                                + "\nNumTracks=0\n");
    dialogs->answer(kls::MsgResult::Ok);
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_TRUE(w.LoadSession(gone));
    {
        // The entry without a section names its section and says why, as
        // the gone recording's box does.
        const auto asked = dialogs->asked();
        ASSERT_GE(asked.size(), 2);
        const QString goneBox = asked[asked.size() - 2].Text, noSectionBox = asked.last().Text;
        EXPECT_TRUE(goneBox.startsWith(dir.file("missing.wav") + "\n\n")) << goneBox.toStdString();
        const QString reason = goneBox.section(QStringLiteral("\n\n"), 1);
        ASSERT_FALSE(reason.isEmpty());
        EXPECT_EQ(noSectionBox, QStringLiteral("[22222]\n\n") + reason);
    }
    EXPECT_EQ(Names(), QStringList{"a.wav"});
    EXPECT_EQ(w.Page(0)->SessionID(), 33333);
    EXPECT_TRUE(w.Ticked(0));

    // A cancelled session dialog changes nothing.
    dialogs->answerFile(QString());
    EXPECT_FALSE(w.LoadSession(QString()));
    EXPECT_EQ(w.Count(), 1);
}

TEST_F(BatchWizardTest, NoTickedFileStartsNoRun)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    dialogs->answerFiles({Recording("a.wav")});
    w.BtnAdd->click();
    w.BtnSelectNone->click();
    dialogs->answer(kls::MsgResult::Ok);
    w.StartBatch(false, true);
    EXPECT_EQ(w.RunView(), nullptr);
    EXPECT_EQ(dialogs->asked().last().Text, w.Text("MsgBoxNoFilesSelected"));
}

TEST_F(BatchWizardTest, WindowInBothLanguages)
{
    struct Language {
        int Number;
        const char *Tag, *Add;
    };
    for (const Language &lang : {Language{0, "de", "Hinzufügen"}, Language{1, "en", "Add"}}) {
        SetProgramLanguage(lang.Number);
        TTrackProcessorBatchWizard &w = MakeWizard();
        dialogs->answerFiles({Recording("a.wav"), Recording("b.wav"), Recording("c.wav"), Recording("d.wav"),
                              Recording("e.wav")});
        w.BtnAdd->click();
        settle();
        EXPECT_EQ(w.BtnAdd->text(), QString::fromUtf8(lang.Add));
        EXPECT_EQ(w.Count(), 5);
        for (QWidget *part : {w.ListPanel, w.ButtonPanel})
            EXPECT_EQ(ctltest::textsThatDoNotFit(*part), QStringList()) << lang.Tag;
        // The settings page of the selected file and its windows too.
        EXPECT_EQ(ctltest::textsOfMissingKeys(w), QStringList()) << lang.Tag;
        EXPECT_TRUE(ctltest::savePicture(w, QStringLiteral("trackproc-batch-wizard-%1.png").arg(lang.Tag)));
        wizard.reset();
    }
}

// A run is refused while a ticked file's target folder is missing; the box
// names the file and the folder. An unticked file is not asked about.
TEST_F(BatchWizardTest, AMissingTargetFolderOfATickedFileIsNamed)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    const QString a = Recording("a.wav"), b = Recording("b.wav");
    dialogs->answerFiles({a, b});
    w.BtnAdd->click();
    ASSERT_EQ(w.Count(), 2);
    const QString missing = QFileInfo(a).absolutePath() + QStringLiteral("/no such folder");
    w.Page(0)->edTargetDir->setText(QFileInfo(a).absolutePath());
    w.Page(1)->edTargetDir->setText(missing);
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(w.CheckTargetFoldersExist());
    ASSERT_FALSE(dialogs->asked().isEmpty());
    const QString said = dialogs->asked().last().Text;
    EXPECT_TRUE(said.startsWith(w.Text("ErrTargetPathNotExist"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("2 = ") + b)) << said.toStdString();
    EXPECT_TRUE(said.endsWith(w.Page(1)->TargetPath())) << said.toStdString();

    const qsizetype asked = dialogs->asked().size();
    w.SetTicked(1, false);
    EXPECT_TRUE(w.CheckTargetFoldersExist());
    EXPECT_EQ(dialogs->asked().size(), asked);
}

TEST_F(BatchWizardTest, PreviewTakesTheTickedFilesWithTracksOnly)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    const QString a = Recording("a.wav"), b = Recording("b.wav"), c = Recording("c.wav");
    int shown = 0;
    QStringList listed;
    w.OnPreview = [&](QDialog &Dialog) {
        ++shown;
        auto &preview = static_cast<TTrackProcessorBatchPreviewForm &>(Dialog);
        for (int i = 0; i < preview.BatchListBox->count(); ++i)
            listed << preview.BatchListBox->item(i)->text();
    };
    // A file whose track scan is not set up stops the preview.
    dialogs->answerFiles({a});
    w.BtnAdd->click();
    dialogs->answer(kls::MsgResult::Ok);
    w.BtnPreview->click();
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(dialogs->asked().last().Text.startsWith(w.Text("MsgBoxTrackScanModeNotAdjusted")));
    EXPECT_TRUE(dialogs->asked().last().Text.endsWith(QStringLiteral("1 = ") + a));

    // Files of one track each, the second unticked.
    dialogs->answerFiles({b, c});
    w.BtnAdd->click();
    ASSERT_EQ(w.Count(), 3);
    for (int i : {0, 2})
        w.Page(i)->SetWholeFileTrack();
    w.SetTicked(1, false);
    w.BtnPreview->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(listed, (QStringList{"a.wav", "c.wav"}));
}

// Song information typed for a file whose output format holds no tags (WAV)
// is not asked about at Start: the checks before a batch run are the
// scan modes, the folders, the names and the files that exist. The run
// starts without a question, the single run's "do not show again" aside.
TEST_F(BatchWizardTest, SongInformationForAFormatWithoutTagsStartsWithoutAQuestion)
{
    {
        TIniFile ini(CfgIniFileName());
        ini.WriteBool(QStringLiteral("Trackprocessor.Warning"), QStringLiteral("SongInfo"), true);
    }
    TTrackProcessorBatchWizard &w = TwoFilesOfOneTrack();
    ASSERT_EQ(w.Count(), 2);
    ASSERT_EQ(w.Page(1)->coboxAudioFormat->currentIndex(), 0); // WAV
    w.Page(1)->Track(0)->edArtist->setText(QStringLiteral("The Band"));
    RunToTheEnd(w.BtnProcess);
    ExpectNoMessageBox();
}

// MP3 holds the tags: no question, whatever was typed.
TEST_F(BatchWizardTest, SongInformationForAFormatWithTagsStartsWithoutAQuestion)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    dialogs->answerFiles({Recording("a.wav")});
    w.BtnAdd->click();
    w.Page(0)->SetWholeFileTrack();
    w.Page(0)->coboxAudioFormat->setCurrentIndex(1); // MP3
    w.Page(0)->Track(0)->edTitle->setText(QStringLiteral("Song"));
    RunToTheEnd(w.BtnProcess);
    ExpectNoMessageBox();
}

// A scan run logs each file's track count as a person reads it.
TEST_F(BatchWizardTest, AScanRunLogsEachFilesTrackCount)
{
    TTrackProcessorBatchWizard &w = TwoFilesOfOneTrack();
    ASSERT_EQ(w.Count(), 2);
    dialogs->answer(kls::MsgResult::Yes); // three tracks instead of the fixed one
    w.Page(1)->SetNumTracks(3);
    ASSERT_EQ(w.Page(1)->NumTracks(), 3);
    QStringList log;
    RunToTheEnd(w.BtnTrackScan, &log);
    // One track is counted like any other count.
    EXPECT_TRUE(log.contains(QStringLiteral("    1 ") + w.Text(QStringLiteral("Tracks")))) << log.join('\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("    ") + w.Text(QStringLiteral("OneTrack")))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("    3 ") + w.Text(QStringLiteral("Tracks")))) << log.join('\n').toStdString();
}

// At the end of a run the lime panel covers the run buttons, from the track
// scan's top left to Cancel's right edge and the start button's bottom; its
// text fits above its OK, which stands centred 10 pixels above the panel's
// bottom and ends the run view when clicked.
TEST_F(BatchWizardTest, TheEndPanelCoversTheRunButtonsWithItsTextAboveOk)
{
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        SetProgramLanguage(language);
        TTrackProcessorBatchWizard &w = TwoFilesOfOneTrack();
        const QRect scan = w.BtnTrackScan->geometry(), cancel = w.BtnCancel->geometry(),
                    start = w.BtnProcess->geometry();
        EXPECT_GE(start.top(), scan.bottom()) << "the start button stands below the track scan";
        EXPECT_GE(cancel.left(), scan.right()) << "Cancel stands right of the track scan";
        w.BtnTrackScan->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.EndPanelShown(), 120000);
        settle();
        const QRect area(w.ButtonPanel->mapTo(&w, scan.topLeft()),
                         w.ButtonPanel->mapTo(&w, QPoint(cancel.right(), start.bottom())));
        EXPECT_EQ(w.EndOfProcessPanel->geometry(), area);
        const QRect ok = w.BtnEndOfProcess->geometry();
        EXPECT_EQ(ok.bottom() + 1, area.height() - 10);
        EXPECT_LE(std::abs((ok.left() + ok.right() + 1) - area.width()), 1) << "centred";
        EXPECT_TRUE(w.BtnEndOfProcess->hasFocus());

        const QLabel *label = w.EndOfProcessLabel;
        ASSERT_FALSE(label->text().startsWith(QLatin1Char('#')));
        EXPECT_EQ(label->text(), w.Text(QStringLiteral("InfoTextEndOfProcess")));
        EXPECT_TRUE(QRect(QPoint(), area.size()).contains(label->geometry()));
        EXPECT_LE(label->geometry().bottom(), ok.top()) << "the text stands above OK";
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "every line of the text shows";
        for (const QString &word : label->text().split(QLatin1Char(' ')))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width()) << word.toStdString();
        EXPECT_TRUE(ctltest::savePicture(
            w, QStringLiteral("trackproc-batch-end-panel-%1.png").arg(QLatin1String(language == 0 ? "de" : "en"))));

        QTest::mouseClick(w.BtnEndOfProcess, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.RunView() == nullptr, 10000);
        EXPECT_FALSE(w.EndPanelShown());
        wizard.reset();
    }
}

// What a person does with two new files: picks "number unknown" on each
// file's panel (no Continue) and clicks Track scan, later Start: both run.
// The scan windows that popped up during the run are gone after it.
TEST_F(BatchWizardTest, APickedOptionIsEnoughForTheScanAndTheStart)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    dialogs->answerFiles({Recording("a.wav"), Recording("b.wav")});
    w.BtnAdd->click();
    ASSERT_EQ(w.Count(), 2);
    for (int i : {1, 0}) {
        w.Select(i);
        w.cbBatchListClick();
        settle();
        ASSERT_EQ(w.ShownPage(), w.Page(i));
        ASSERT_NE(w.Page(i)->NoTracksForm(), nullptr);
        w.Page(i)->NoTracksForm()->rbUnknown->click();
        settle();
    }
    RunToTheEnd(w.BtnTrackScan);
    ExpectNoMessageBox();
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(w.Page(i)->ScanOk());
        EXPECT_GE(w.Page(i)->NumTracks(), 1);
        for (QWidget *window : {w.Page(i)->ScanWindow(), w.Page(i)->ZoomWindow(), w.Page(i)->TrackAssistantWindow()})
            EXPECT_TRUE(window == nullptr || !window->isVisible());
    }
    // Start runs without a refusal (the files of the scan are the ones written).
    RunToTheEnd(w.BtnProcess);
    ExpectNoMessageBox();
}

// A file whose panel has no choice yet stops the run, and its page is shown
// so the person sees what to pick.
TEST_F(BatchWizardTest, TheFileThatNeedsAChoiceIsShown)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    const QString a = Recording("a.wav");
    dialogs->answerFiles({a, Recording("b.wav")});
    w.BtnAdd->click();
    ASSERT_EQ(w.ShownPage(), w.Page(1));
    w.Page(1)->NoTracksForm()->rbUnknown->click();
    dialogs->answer(kls::MsgResult::Ok);
    w.BtnTrackScan->click();
    EXPECT_EQ(w.RunView(), nullptr);
    ASSERT_FALSE(dialogs->asked().isEmpty());
    EXPECT_TRUE(dialogs->asked().last().Text.endsWith(QStringLiteral("1 = ") + a));
    EXPECT_EQ(w.ShownPage(), w.Page(0));
    EXPECT_EQ(w.cbBatchList->currentRow(), 0);
}

// Shown as the track processor shows it (a plain show, a new session): the
// main window gives way (minimised) and Add has the focus, so a keyboard
// user starts with it; closing gives the main window back.
TEST_F(BatchWizardTest, ShowingTheWizardMinimisesTheMainWindowAndFocusesAdd)
{
    QWidget main;
    main.show();
    settle();
    cfg->MainWindow = &main;
    TTrackProcessorBatchWizard &w = MakeWizard();
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(w.focusWidget(), w.BtnAdd);
    w.close();
    settle();
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
}

// The editor's windows follow the wizard when it is moved; the default
// layout (asked first) centres the wizard and puts them in their default
// places beside it, where the move that centred it leaves them.
TEST_F(BatchWizardTest, FloatingWindowsFollowTheWizardAndTakeTheDefaultLayout)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    dialogs->answerFiles({Recording("a.wav")});
    w.BtnAdd->click();
    ASSERT_EQ(w.Count(), 1);
    TTrackProcessorBatchElement &page = *w.Page(0);
    page.SetWholeFileTrack();
    settle();
    ASSERT_NE(page.Editor(), nullptr);
    page.Editor()->BtnScanClick();
    settle();
    QWidget *zoom = page.ZoomWindow();
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->isVisible());

    const QPoint before = zoom->pos();
    w.move(w.pos() + QPoint(40, 30));
    QTRY_COMPARE_WITH_TIMEOUT(zoom->pos(), before + QPoint(40, 30), 5000);

    w.move(w.pos() + QPoint(-90, 60));
    settle();
    dialogs->answer(kls::MsgResult::Yes);
    page.Editor()->BtnDefaultLayout->click();
    // Whatever the moves still to arrive, the windows end where the default
    // layout puts them beside the centred wizard.
    QTest::qWait(500);
    settle();
    const QRect area = w.screen()->availableGeometry();
    const QRect r = w.frameGeometry();
    EXPECT_EQ(r.left(), std::max(0, area.left() + area.width() / 2 - (w.width() + 230) / 2));
    // The zoom window above the wizard, its frame kept on the screen.
    EXPECT_EQ(zoom->frameGeometry().top(), std::max(area.top(), r.top() - 8 - 200));
    EXPECT_EQ(zoom->frameGeometry().left(), std::max(area.left(), r.left()));
}

// The add dialog opens in the load folder the first time (not in the folder
// the track processor remembers from earlier runs), then where its last file
// was; when the last of the chosen files cannot be added, no entry is
// selected and no page shown, the others stay added and ticked.
TEST_F(BatchWizardTest, AddDialogFolderAndALastFileThatCannotBeAdded)
{
    QDir(dir.path()).mkpath(QStringLiteral("loads"));
    QDir(dir.path()).mkpath(QStringLiteral("earlier"));
    QDir(dir.path()).mkpath(QStringLiteral("songs"));
    cfg->LoadPath = dir.file("loads") + QLatin1Char('/');
    cfg->FilesFolder = dir.file("earlier");
    TTrackProcessorBatchWizard &w = MakeWizard();
    const QString a = Recording("songs/a.wav"), b = Recording("songs/b.wav");
    const QString broken = dir.file("songs/broken.wav");
    klstest::writeAll(broken, "not audio at all");

    auto lastFolder = [this] {
        QString folder;
        for (const auto &asked : dialogs->asked())
            if (asked.kind == kls::ScriptedDialogService::Kind::OpenFiles)
                folder = asked.Folder;
        return QDir::cleanPath(folder);
    };
    dialogs->answerFiles({a});
    w.BtnAdd->click();
    EXPECT_EQ(lastFolder(), QDir::cleanPath(dir.file("loads")));
    ASSERT_EQ(w.Count(), 1);
    EXPECT_EQ(w.Selected(), 0);
    EXPECT_EQ(cfg->FilesFolder, QDir::cleanPath(dir.file("songs")));

    dialogs->answerFiles({b, broken});
    dialogs->answer(kls::MsgResult::Ok); // broken.wav cannot be opened
    w.BtnAdd->click();
    EXPECT_EQ(lastFolder(), QDir::cleanPath(dir.file("songs")));
    EXPECT_EQ(Names(), (QStringList{"a.wav", "b.wav"}));
    EXPECT_TRUE(w.Ticked(1));
    EXPECT_EQ(w.Selected(), -1);
    EXPECT_EQ(w.ShownPage(), nullptr);
    EXPECT_FALSE(w.BtnUp->isEnabled());
    EXPECT_FALSE(w.BtnInsert->isEnabled());
    EXPECT_TRUE(w.BtnDelete->isEnabled());
}

// Cancel without a run closes the wizard through its close timer: the main
// window gets its state back and the track processor hears of the close
// once, after the window has closed.
TEST_F(BatchWizardTest, CancelWithoutARunClosesTheWizardOnce)
{
    QWidget main;
    main.show();
    settle();
    cfg->MainWindow = &main;
    int closes = 0;
    bool visibleAtClose = true;
    cfg->OnClose = [&](QObject *) {
        ++closes;
        visibleAtClose = wizard->isVisible();
    };
    TTrackProcessorBatchWizard &w = MakeWizard();
    ASSERT_TRUE(main.windowState() & Qt::WindowMinimized);
    w.BtnCancel->click();
    EXPECT_TRUE(w.isVisible()); // the timer closes it, not the click
    QTRY_COMPARE_WITH_TIMEOUT(closes, 1, 10000);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(visibleAtClose);
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
    settle();
    EXPECT_EQ(closes, 1);
}

// Loading a session shows its "Loading" panel over the settings and keeps
// it there for a pause of 200 ms after the last entry, then takes it away.
TEST_F(BatchWizardTest, LoadingShowsItsPanelForAPause)
{
    TTrackProcessorBatchWizard &w = MakeWizard();
    dialogs->answerFiles({Recording("a.wav")});
    w.BtnAdd->click();
    const QString session = dir.file("one.ktb");
    dialogs->answerFile(session);
    ASSERT_TRUE(w.SaveSession());

    // The program's clock, noting each pause of the window's thread and
    // whether the panel showed then.
    class TNotingClock : public kls::Clock {
    public:
        TNotingClock(kls::Clock &System, QWidget &Wizard) : FSystem(System), FWizard(Wizard) {}
        qint64 now() override { return FSystem.now(); }
        void sleep(qint64 ms) override
        {
            if (QThread::currentThread() != FWizard.thread()) {
                FSystem.sleep(ms); // the pages' own threads
                return;
            }
            auto *panel = FWizard.findChild<QLabel *>(QStringLiteral("LoadingPanel"));
            Pauses << ms;
            PanelShown << (panel && panel->isVisible() && !FWizard.findChild<QWidget *>(QStringLiteral("ListPanel"))->isEnabled());
            FSystem.sleep(ms);
        }
        QList<qint64> Pauses;
        QList<bool> PanelShown;

    private:
        kls::Clock &FSystem;
        QWidget &FWizard;
    } clock(kls::clock(), w);
    {
        kls::ScopedClock scoped(clock);
        ASSERT_TRUE(w.LoadSession(session));
    }
    const qsizetype at = clock.Pauses.indexOf(200);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(clock.PanelShown[at]);
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("LoadingPanel")), nullptr);
    EXPECT_TRUE(w.ListPanel->isEnabled());
    EXPECT_EQ(w.Count(), 1);
}
