// The codec plug-ins' page over descriptors of a program folder of the
// test's own: shown only with plug-ins, the settings of the plug-in shown,
// the bit-rate limits kept in order, the question before another plug-in
// (or OK) drops pending changes, and what saving writes.
#include "SetupFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "settings/forms/SetupCodecPluginsPage.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include "ControlTestSupport.h"
#include "support/TestPaths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

namespace {

using setuptest::SetupTest;

// Gives each test its own program folder with two plug-ins: Alpha, with an encoder and editable
// rates, and Beta, which only decodes. The configuration and the plug-in manager are global, so
// SetUp points them at this folder and TearDown drops the manager again.
class CodecPluginsPage : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        program = makeFolder("program");
        // Links the build's files, but not its subfolders, so the plugins folder made below is the
        // test's own and writing descriptors leaves the build alone. The names are simply
        // appended, so program has to end with a separator.
        for (const QFileInfo &entry : QDir(QString::fromUtf8(klstest::paths::BinDir)).entryInfoList(QDir::Files))
            QFile::link(entry.absoluteFilePath(), program + entry.fileName());
        QDir().mkpath(program + "plugins/codecs");
        // The numbers under [Default] are what the tests expect to see at first: 128 between 96
        // and 160, VBR off, quality 40.
        ASSERT_TRUE(klstest::writeAll(program + "plugins/codecs/alpha.plu",
                                      "[Info]\nDescription=Alpha codec\nFileExtension=alp\n"
                                      "[DLL]\nDecoder=libalpha.so\nEncoder=libalpha.so\n"
                                      "[Flags]\nBitrate=1\nBitrateMin=1\nBitrateMax=1\nVBR=1\n"
                                      "[Default]\nBitrate=128\nBitrateMin=96\nBitrateMax=160\nVBR=0\nVBRQuality=40\n"));
        // Has neither an Encoder entry nor flags, which is the case where the page must lock its
        // controls.
        ASSERT_TRUE(klstest::writeAll(program + "plugins/codecs/beta.plu",
                                      "[Info]\nDescription=Beta reader\nFileExtension=bet\n"
                                      "[DLL]\nDecoder=libbeta.so\n"));
        // Comes after the descriptors are written and before the manager is dropped, so that the
        // next manager is built from this folder.
        InitKlsCfg(program + "klarisonic");
        FreePluginManager();
    }
    void TearDown() override
    {
        // Dropped before the base class cleans up, so the next test does not meet plug-ins from
        // this folder.
        FreePluginManager();
        SetupTest::TearDown();
    }
    // Gives -1 when no item has exactly this text, because value(0) is then null and a null item
    // has no row. With equal texts the first one counts.
    static int rowOf(QListWidget *List, const QString &Text) { return List->row(List->findItems(Text, Qt::MatchExactly).value(0)); }
    // Returns null for an unknown description, which the callers here do not expect. Look the
    // pointer up again after FreePluginManager instead of keeping it.
    static TKlsPluginManagerInfo *info(const QString &Description)
    {
        for (int i = 0; i < GetPluginManager()->GetCount(); ++i)
            if (GetPluginManager()->GetInfo(i)->Description == Description)
                return GetPluginManager()->GetInfo(i);
        return nullptr;
    }
    // The plug-in's settings as a fresh read of its files gives them.
    static TKlsPluginSettings reread(const QString &Description)
    {
        // A separate object loaded from the descriptor, so edits that are only pending on the page
        // or held in the manager's entry do not show up in the result.
        TKlsPluginManagerInfo fresh;
        fresh.LoadFromDescriptor(info(Description)->Descriptor);
        return fresh.UserSettings;
    }
    // Page points into the returned dialog and is valid only as long as the caller keeps that
    // dialog. Alpha's row is looked up by text, so the tests do not depend on the order of the
    // list.
    std::unique_ptr<TDlgSetup> openShowingAlpha(TSetupCodecPluginsPage *&Page)
    {
        auto dialog = open(readCfg());
        Page = dialog->Page<TSetupCodecPluginsPage>();
        const int alpha = rowOf(Page->lbxPlugins, QStringLiteral("Alpha codec"));
        if (Page->lbxPlugins->currentRow() != alpha)
            Page->lbxPlugins->setCurrentRow(alpha);
        return dialog;
    }
    QString program;
};

TEST_F(CodecPluginsPage, ShowsThePluginsAndKeepsTheRatesInOrder)
{
    TSetupCodecPluginsPage *page = nullptr;
    auto dialog = openShowingAlpha(page);
    EXPECT_TRUE(dialog->pgcAudio->isTabVisible(dialog->pgcAudio->indexOf(dialog->TabPlugins)));
    ASSERT_EQ(page->lbxPlugins->count(), 2);
    EXPECT_EQ(page->sedPluginBitrate->Value(), 128);
    EXPECT_EQ(page->sedPluginBitrateMin->Value(), 96);
    EXPECT_EQ(page->sedPluginBitrateMax->Value(), 160);
    EXPECT_FALSE(page->cbPluginVBR->isChecked());
    // The quality slider follows the VBR box, which the descriptor's default leaves off; the click
    // further down enables it.
    EXPECT_FALSE(page->tbPluginVBRQuality->isEnabled());
    EXPECT_EQ(page->lblPluginVBRQuality->text(), QStringLiteral("40 %"));
    EXPECT_TRUE(page->cbEnablePlugin->isChecked());
    EXPECT_TRUE(page->BtnPluginSave->isEnabled());
    // Alpha's descriptor names no PluginConfig. isHidden asks for the button's own hidden state,
    // whereas isVisible would also be false merely because a parent is not shown.
    EXPECT_TRUE(page->BtnPluginConfig->isHidden());

    // The field just edited wins and the others give way, keeping minimum <= rate <= maximum. A
    // maximum of 64 pulls the rate down from 128 and the minimum from 96.
    page->sedPluginBitrateMax->setText(QStringLiteral("64"));
    EXPECT_EQ(page->sedPluginBitrate->Value(), 64);
    EXPECT_EQ(page->sedPluginBitrateMin->Value(), 64);
    // The other direction: a minimum of 200 lifts both the rate and the maximum from 64.
    page->sedPluginBitrateMin->setText(QStringLiteral("200"));
    EXPECT_EQ(page->sedPluginBitrate->Value(), 200);
    EXPECT_EQ(page->sedPluginBitrateMax->Value(), 200);
    // Only the limit that is crossed moves: 256 lifts the maximum from 200, while the minimum of
    // 200 still fits and stays.
    page->sedPluginBitrate->setText(QStringLiteral("256"));
    EXPECT_EQ(page->sedPluginBitrateMax->Value(), 256);
    EXPECT_EQ(page->sedPluginBitrateMin->Value(), 200);
    page->cbPluginVBR->click();
    EXPECT_TRUE(page->tbPluginVBRQuality->isEnabled());
    // The defaults come back without being saved.
    page->BtnPluginDefault->Click();
    EXPECT_EQ(page->sedPluginBitrate->Value(), 128);
    EXPECT_FALSE(page->cbPluginVBR->isChecked());

    // A plug-in without an encoder offers nothing to edit.
    page->lbxPlugins->setCurrentRow(rowOf(page->lbxPlugins, QStringLiteral("Beta reader")));
    EXPECT_FALSE(page->BtnPluginSave->isEnabled());
    EXPECT_FALSE(page->sedPluginBitrate->isEnabled());
    EXPECT_FALSE(page->cbPluginVBR->isEnabled());
    dialog->CancelBtnClick();
}

TEST_F(CodecPluginsPage, PendingChangesAreAskedFor)
{
    TSetupCodecPluginsPage *page = nullptr;
    auto dialog = openShowingAlpha(page);
    // Both rows are fixed here because the list's current row is about to change, and the checks
    // compare with the row shown before.
    const int alpha = page->lbxPlugins->currentRow();
    const int beta = rowOf(page->lbxPlugins, QStringLiteral("Beta reader"));
    page->sedPluginBitrate->setText(QStringLiteral("144"));

    // Cancel keeps the plug-in and its edits.
    dialogs->answer(kls::MsgResult::Cancel);
    // The question comes up inside this call, so its answer has to be queued beforehand; the same
    // holds for every question below.
    page->lbxPlugins->setCurrentRow(beta);
    EXPECT_EQ(page->lbxPlugins->currentRow(), alpha);
    // The list's row and the page's own index are checked separately, since after a refusal the
    // selection could be right while the page already counts another plug-in as shown.
    EXPECT_EQ(page->PluginIndex, alpha);
    EXPECT_EQ(page->sedPluginBitrate->Value(), 144);
    // No drops them.
    dialogs->answer(kls::MsgResult::No);
    page->lbxPlugins->setCurrentRow(beta);
    EXPECT_EQ(page->PluginIndex, beta);
    // Still the descriptor's default, as the 144 typed above was never written.
    EXPECT_EQ(reread(QStringLiteral("Alpha codec")).Bitrate, 128);

    // Yes saves them, and the enabled box with its note.
    page->lbxPlugins->setCurrentRow(alpha);
    // Has to be typed again, since answering No discarded the first edit.
    page->sedPluginBitrate->setText(QStringLiteral("144"));
    page->cbEnablePlugin->click();
    dialogs->answer(kls::MsgResult::Yes);
    // Answers are used in the order queued: Yes is for the question, Ok for the note about the
    // enabled box.
    dialogs->answer(kls::MsgResult::Ok);
    page->lbxPlugins->setCurrentRow(beta);
    EXPECT_EQ(reread(QStringLiteral("Alpha codec")).Bitrate, 144);
    // Read from the manager's entry rather than from a fresh read, so this shows that the running
    // program knows of the change too.
    EXPECT_FALSE(info(QStringLiteral("Alpha codec"))->Enabled());

    // OK asks too; Cancel keeps the dialog open.
    page->lbxPlugins->setCurrentRow(alpha);
    EXPECT_FALSE(page->cbEnablePlugin->isChecked());
    // The only edit pending now, as the enabled state was saved before. That is why the Yes below
    // needs no Ok for a note after it.
    page->cbPluginVBR->click();
    dialogs->answer(kls::MsgResult::Cancel);
    dialog->OKBtnClick();
    EXPECT_TRUE(dialog->isVisible());
    dialogs->answer(kls::MsgResult::Yes);
    // The edit outlived the cancelled attempt, so the second OK asks again, and this time saves
    // and closes.
    dialog->OKBtnClick();
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    EXPECT_TRUE(reread(QStringLiteral("Alpha codec")).VBR);
}

TEST_F(CodecPluginsPage, SaveButtonWritesWithoutAsking)
{
    TSetupCodecPluginsPage *page = nullptr;
    auto dialog = openShowingAlpha(page);
    // 112 stays below the rate of 128, so no other field is pushed along, and the checks below can
    // tell that saving left the remaining values as they were.
    page->sedPluginBitrateMin->setText(QStringLiteral("112"));
    page->BtnPluginSave->Click();
    const TKlsPluginSettings saved = reread(QStringLiteral("Alpha codec"));
    EXPECT_EQ(saved.BitrateMin, 112);
    EXPECT_EQ(saved.Bitrate, 128);
    EXPECT_EQ(saved.BitrateMax, 160);
    EXPECT_EQ(saved.VBRQuality, 40);
    // Nothing pending: another plug-in comes without a question.
    page->lbxPlugins->setCurrentRow(rowOf(page->lbxPlugins, QStringLiteral("Beta reader")));
    dialog->CancelBtnClick();
}

TEST_F(CodecPluginsPage, AConfigurationProgramThatCannotStartStillGetsItsNote)
{
    // Replaces the descriptor from SetUp with one that leads in two steps to a program: it names
    // alpha.cfg, and that file names the program to start, which does not exist.
    ASSERT_TRUE(klstest::writeAll(program + "plugins/codecs/alpha.plu",
                                  "[Info]\nDescription=Alpha codec\nPluginConfig=alpha.cfg\n"
                                  "[DLL]\nEncoder=libalpha.so\n[Flags]\nBitrate=1\n"));
    ASSERT_TRUE(klstest::writeAll(program + "plugins/codecs/alpha.cfg",
                                  "[Info]\nDescription=Alpha settings\nPluginConfig=no-such-program\n"));
    // The manager must be built after the rewrite, or the page could still show Alpha without its
    // configuration button.
    FreePluginManager();
    TSetupCodecPluginsPage *page = nullptr;
    auto dialog = openShowingAlpha(page);
    EXPECT_FALSE(page->BtnPluginConfig->isHidden());
    EXPECT_EQ(page->BtnPluginConfig->toolTip(), QStringLiteral("Alpha settings"));
    // Queued before the click because the note opens while the click is being handled.
    dialogs->answer(kls::MsgResult::Ok);
    page->BtnPluginConfig->Click();
    EXPECT_TRUE(dialogs->asked().last().Text.contains(QStringLiteral("Alpha settings")));
    dialog->CancelBtnClick();
}

TEST_F(CodecPluginsPage, PicturesInBothLanguages)
{
    // Pictures only, with no expectations on the contents. Language 1 is saved as "en" and 0 as
    // "de".
    for (const int language : {1, 0}) {
        // Set before the dialog is opened, so that its texts are built in this language; each
        // round therefore opens and closes a dialog of its own.
        setLanguage(language);
        TSetupCodecPluginsPage *page = nullptr;
        auto dialog = openShowingAlpha(page);
        dialog->ActivatePage(dialog->TabPlugins);
        // Gives the newly activated page time to be laid out and painted before the picture is
        // taken.
        settle(20);
        ctltest::saveArtifact(dialog.get(), QStringLiteral("setup-codec-plugins-%1").arg(language ? "en" : "de"));
        dialog->CancelBtnClick();
    }
}

} // namespace
