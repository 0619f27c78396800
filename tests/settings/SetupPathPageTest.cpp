// The folders page: shortcuts to the documents and temporary folders, the
// folder browser, and OK refusing folders that do not exist.
#include "SetupFixture.h"

#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/SetupPathPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

using kls::MsgResult;
using setuptest::SetupTest;

// Nothing is added to SetupTest here. The class gives these tests a suite of their own, and home,
// folder and the scripted dialogs come from the base.
class SetupPathPage : public SetupTest {};

TEST_F(SetupPathPage, ShortcutBoxesFollowTheirFolders)
{
    TCfg cfg = readCfg();
    // A box starts ticked when its folder equals the documents or temporary folder at loading.
    // Save and peak path are set to match, the load path is not.
    cfg.SavePath = home;
    cfg.PeakPath = qEnvironmentVariable("TMPDIR");
    auto dialog = open(cfg);
    auto *paths = dialog->Page<TSetupPathPage>();
    EXPECT_FALSE(paths->cbUsePersonalDirLoad->isChecked());
    EXPECT_TRUE(paths->cbUsePersonalDirSave->isChecked());
    EXPECT_TRUE(paths->cbUseWinTmpPk->isChecked());
    paths->cbUsePersonalDirLoad->setChecked(true);
    EXPECT_EQ(paths->edLoadPath->text(), home);
    EXPECT_EQ(dialog->Cfg.LoadPath, home);
    // The blanks around the path are cut off before it is stored, and the new folder unticks the
    // box.
    paths->edSavePath->setText("  " + folder.file("save/") + " ");
    EXPECT_EQ(dialog->Cfg.SavePath, folder.file("save/"));
    EXPECT_FALSE(paths->cbUsePersonalDirSave->isChecked());
    // Typing the documents folder leaves the box as it is; only another
    // folder unticks it.
    paths->edSavePath->selectAll();
    // The keys arrive one by one over the selected text, so the page sees every unfinished path on
    // the way to the documents folder. Reaching it does not tick the box.
    QTest::keyClicks(paths->edSavePath, home);
    EXPECT_EQ(dialog->Cfg.SavePath, home);
    EXPECT_FALSE(paths->cbUsePersonalDirSave->isChecked());
    paths->cbUsePersonalDirSave->setChecked(true);
    // The comparison uses the path without its blanks, so a leading space does not count as
    // another folder.
    paths->edSavePath->setText(" " + home);
    EXPECT_TRUE(paths->cbUsePersonalDirSave->isChecked());
    paths->edSavePath->setText(folder.file("save/"));
    EXPECT_FALSE(paths->cbUsePersonalDirSave->isChecked());
    paths->cbUseWinTmp->setChecked(true);
    EXPECT_EQ(dialog->Cfg.TempPath, dialog->WinTempFolder);
    // The browser's folder, as a full path ending in "/".
    dialogs->answerFolder(folder.file("takes"));
    paths->BtnSearchRecorder->Click();
    EXPECT_EQ(dialog->Cfg.RecorderPath, folder.file("takes/"));
    // An empty answer stands for a cancelled browser, and the folder chosen before must survive
    // it.
    dialogs->answerFolder(QString());
    paths->BtnSearchRecorder->Click();
    EXPECT_EQ(dialog->Cfg.RecorderPath, folder.file("takes/"));
    dialog->CancelBtnClick();
}

TEST_F(SetupPathPage, OkFillsInTheTemporaryFolderAndEndsFoldersInASlash)
{
    TCfg cfg = readCfg();
    cfg.TempPath.clear();
    cfg.PeakPath.clear();
    // The folder exists but lacks its slash, so OK must accept it and add the slash. The two empty
    // folders are filled with the temporary one instead of being refused.
    cfg.LoadPath = folder.file("load");
    auto dialog = open(cfg);
    dialog->OKBtnClick();
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(dialog->Cfg.TempPath, dialog->WinTempFolder);
    EXPECT_EQ(dialog->Cfg.PeakPath, dialog->WinTempFolder);
    EXPECT_EQ(dialog->Cfg.LoadPath, folder.file("load/"));
}

TEST_F(SetupPathPage, AMissingFolderIsRefusedAndFocused)
{
    struct Case {
        const char *Edit;
        // The pointer to a member lets each row spoil one folder of an otherwise good record, so
        // the refusal can only come from that one.
        QString TCfg::*Field;
        QString Value;
    };
    const Case cases[] = {{"edLoadPath", &TCfg::LoadPath, QString()},
                          {"edSavePath", &TCfg::SavePath, folder.file("nowhere/")},
                          {"edRecorderPath", &TCfg::RecorderPath, folder.file("nothere")},
                          {"edPeakPath", &TCfg::PeakPath, folder.file("home/missing/")}};
    for (const Case &c : cases) {
        TCfg cfg = readCfg();
        cfg.*c.Field = c.Value;
        auto dialog = open(cfg);
        // Another tab is put in front first, so the check that the folders tab is current proves
        // that OK switched to it.
        dialog->pgcMain->setCurrentWidget(dialog->TabGeneral);
        // The answer has to wait before OK is pressed, because the message comes up inside that
        // click.
        dialogs->answer(MsgResult::Ok);
        dialog->OKBtnClick();
        EXPECT_TRUE(dialog->isVisible()) << c.Edit;
        EXPECT_EQ(dialogs->asked().last().Text, dialog->Text("PathInvalid"));
        EXPECT_EQ(dialog->pgcMain->currentWidget(), dialog->TabPath) << c.Edit;
        EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QLineEdit *>(c.Edit)) << c.Edit;
        // The dialog stays usable: a good folder lets it close.
        dialog->findChild<QLineEdit *>(c.Edit)->setText(folder.file("load/"));
        dialog->OKBtnClick();
        EXPECT_EQ(dialog->result(), mrOk) << c.Edit;
    }
}

TEST_F(SetupPathPage, AFirstStartOffersTheDocumentsFolder)
{
    TCfg cfg = readCfg();
    cfg.LoadPath.clear();
    cfg.SavePath.clear();
    cfg.RecorderPath.clear();
    dialogs->answer(MsgResult::Yes);
    auto dialog = open(cfg, TDlgSetup::InitialPagePath);
    // The question is asked some time after the dialog opens, so events have to run before its
    // effects can be checked.
    settle(400);
    EXPECT_EQ(dialog->pgcMain->currentWidget(), dialog->TabPath);
    EXPECT_TRUE(dialogs->asked().last().Text.startsWith(home + "\n\n"));
    EXPECT_EQ(dialog->Cfg.LoadPath, home);
    EXPECT_EQ(dialog->Cfg.SavePath, home);
    EXPECT_EQ(dialog->Cfg.RecorderPath, home);
    // The load path read outside the dialog is already the new one, although OK has not been
    // pressed yet.
    EXPECT_EQ(ReadLoadPath(nullptr), home);
    // The folder goes into the edits; a folder put there ticks no box.
    auto *paths = dialog->Page<TSetupPathPage>();
    for (QCheckBox *box : {paths->cbUsePersonalDirLoad, paths->cbUsePersonalDirSave, paths->cbUsePersonalDirRecorder})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    dialog->OKBtnClick();
    EXPECT_EQ(dialog->result(), mrOk);

    // Cancel to the question closes the dialog as cancelled.
    dialogs->answer(MsgResult::Cancel);
    // cfg still has its three empty folders, because the first dialog changed only its own record.
    // The question therefore comes again.
    auto second = open(cfg, TDlgSetup::InitialPagePath);
    settle(400);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(second->result(), mrCancel);
}

TEST_F(SetupPathPage, SetFoldersAreOnlyAskedToBeChecked)
{
    // All folders are set here, so the dialog only asks for them to be looked over. OK leaves it
    // open with the cursor in the first folder, Cancel closes it.
    for (const MsgResult answer : {MsgResult::Ok, MsgResult::Cancel}) {
        dialogs->answer(answer);
        auto dialog = open(readCfg(), TDlgSetup::InitialPagePath);
        settle(400);
        EXPECT_EQ(dialogs->asked().last().Caption, dialog->Text("PathPleaseSetupCaption"));
        EXPECT_EQ(dialog->isVisible(), answer == MsgResult::Ok);
        if (answer == MsgResult::Ok) {
            EXPECT_EQ(QApplication::focusWidget(), dialog->Page<TSetupPathPage>()->edLoadPath);
        }
        dialog->CancelBtnClick();
    }
}

} // namespace
