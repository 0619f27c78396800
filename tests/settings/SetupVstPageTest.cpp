// The VST list page with the VST host's test plug-ins: read on the first
// visit, files added once each by their effect names, a file that is no
// plug-in refused with the user's choice to go on, details of the selected
// plug-in, and the list written on OK only when it changed.
#include "SetupFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/SetupVstPage.h"
#include "support/TestPaths.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

using setuptest::SetupTest;

// Plays a user who edits the plug-in list: the fixture's prepared answers stand in for the file
// and message dialogs, and clicks on the page's buttons do the rest. openOnPage reaches the page
// through its tabs, because the stored list is read on that visit. What OK wrote is read back with
// stored(), past the dialog, so the tests see the configuration and not the page's own copy. An
// answer has to be prepared before the click that asks for it.
class VstPage : public SetupTest {
protected:
    // The folder and the file name are joined without a separator, so VstPluginDir has to end with
    // one.
    static QString gain() { return QString::fromUtf8(klstest::paths::VstPluginDir) + QStringLiteral("gain.so"); }
    static QString notAPlugin() { return QString::fromUtf8(klstest::paths::VstPluginDir) + QStringLiteral("not-a-library.so"); }
    // The dialog with the VST page brought up by the user.
    std::unique_ptr<TDlgSetup> openOnPage(TSetupVstPage *&Page)
    {
        auto dialog = open(readCfg());
        clickTab(dialog->pgcMain, dialog->pgcMain->indexOf(dialog->TabAudio));
        clickTab(dialog->pgcAudio, dialog->pgcAudio->indexOf(dialog->TabVstPlugins));
        // Page is a plain pointer to a part of the dialog, so callers must keep the returned
        // dialog alive while they use it.
        Page = dialog->Page<TSetupVstPage>();
        return dialog;
    }
    static void stored(QString &Path, QStringList &Names, QStringList &Files) { ReadVSTPluginList(Path, Names, Files); }
};

TEST_F(VstPage, AddingTheSameFileTwiceListsItOnce)
{
    TSetupVstPage *page = nullptr;
    auto dialog = openOnPage(page);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lbxVstPlugins->count(), 0);
    dialogs->answerFiles({gain()});
    page->BtnVstPluginAdd->Click();
    dialogs->answerFiles({gain()});
    page->BtnVstPluginAdd->Click();
    ASSERT_EQ(page->lbxVstPlugins->count(), 1);
    // The entry shows the name the plug-in gives itself, not gain.so.
    EXPECT_EQ(page->lbxVstPlugins->item(0)->text(), QStringLiteral("Test Gain"));
    EXPECT_EQ(page->Path, QString::fromUtf8(klstest::paths::VstPluginDir));
    EXPECT_TRUE(dialog->GetVstPluginsChanged());

    // The details follow the current row, so a row is selected before they are read.
    page->lbxVstPlugins->setCurrentRow(0);
    EXPECT_EQ(page->VstPluginDetailsMemo->toPlainText(),
              QStringLiteral("File name:\n") + gain() + QStringLiteral("\n\nTest Gain\nKlarisonic Test Gain\nKlarisonic tests"));
    EXPECT_TRUE(page->BtnVstConfig->isEnabled());

    dialog->OKBtnClick();
    QString path;
    QStringList names, files;
    stored(path, names, files);
    EXPECT_EQ(path, QString::fromUtf8(klstest::paths::VstPluginDir));
    EXPECT_EQ(names, QStringList{QStringLiteral("Test Gain")});
    EXPECT_EQ(files, QStringList{gain()});
}

TEST_F(VstPage, AFileThatIsNoPluginAsksWhetherToGoOn)
{
    TSetupVstPage *page = nullptr;
    auto dialog = openOnPage(page);
    // OK goes on with the next file, Cancel stops.
    dialogs->answerFiles({notAPlugin(), gain()});
    // One answer is enough, as only the first file is refused. That file comes first on purpose:
    // after OK gain.so is still added and the count is 1, after Cancel it is never reached and the
    // count is 0.
    dialogs->answer(kls::MsgResult::Ok);
    page->BtnVstPluginAdd->Click();
    EXPECT_EQ(page->lbxVstPlugins->count(), 1);
    // Without clearing, gain.so from the first half would still be listed and the count after
    // Cancel could not be 0.
    page->BtnVstPluginClear->Click();
    dialogs->answerFiles({notAPlugin(), gain()});
    dialogs->answer(kls::MsgResult::Cancel);
    page->BtnVstPluginAdd->Click();
    EXPECT_EQ(page->lbxVstPlugins->count(), 0);
    EXPECT_FALSE(page->BtnVstConfig->isEnabled());
    dialog->CancelBtnClick();
}

TEST_F(VstPage, StoredListIsReadOnTheFirstVisitAndAnEmptyOneWritten)
{
    // The list is stored before any dialog opens. Its first entry cannot be loaded, which must not
    // keep it off the page.
    WriteVSTPluginList(QString::fromUtf8(klstest::paths::VstPluginDir), {QStringLiteral("Broken"), QStringLiteral("Mine")},
                       {notAPlugin(), gain()});
    auto untouched = open(readCfg());
    EXPECT_EQ(untouched->Page<TSetupVstPage>()->lbxVstPlugins->count(), 0); // not visited
    // The unvisited page holds no entries while two are stored. If OK wrote the list regardless,
    // both would be lost.
    untouched->OKBtnClick();
    QString path;
    QStringList names, files;
    stored(path, names, files);
    EXPECT_EQ(names.size(), 2); // an unchanged list is not written

    TSetupVstPage *page = nullptr;
    auto dialog = openOnPage(page);
    ASSERT_EQ(page->lbxVstPlugins->count(), 2);
    // Filling the page from the configuration does not count as a change.
    EXPECT_FALSE(dialog->GetVstPluginsChanged());
    page->lbxVstPlugins->setCurrentRow(0);
    // A plug-in that cannot be loaded stays in the list, and the error appears only in its
    // details.
    EXPECT_EQ(page->VstPluginDetailsMemo->toPlainText(), QStringLiteral("File name:\n") + notAPlugin()
                                                             + QStringLiteral("\n\nError:\nThe VST plug-in cannot be loaded."));
    EXPECT_FALSE(page->BtnVstConfig->isEnabled());
    page->BtnVstPluginRemove->Click();
    // With the first entry gone "Mine" has moved up to row 0, which is selected again so that the
    // next removal takes it.
    page->lbxVstPlugins->setCurrentRow(0);
    EXPECT_EQ(page->lbxVstPlugins->currentItem()->text(), QStringLiteral("Mine"));
    page->BtnVstPluginRemove->Click();
    EXPECT_EQ(page->lbxVstPlugins->count(), 0);
    dialog->OKBtnClick();
    stored(path, names, files);
    EXPECT_TRUE(names.isEmpty());
    // The file itself is searched as well, to show that the empty list was written with its count.
    EXPECT_TRUE(klstest::readAll(CfgIniFileName()).contains("Count=0"));
}

} // namespace

namespace {

TEST_F(VstPage, ButtonsAreEnabledOnlyWhenTheyHaveSomethingToDo)
{
    TSetupVstPage *page = nullptr;
    auto dialog = openOnPage(page);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->lbxVstPlugins->count(), 0);
    // An empty list: nothing to remove, clear or set up.
    EXPECT_TRUE(page->BtnVstPluginAdd->isEnabled());
    EXPECT_FALSE(page->BtnVstPluginRemove->isEnabled());
    EXPECT_FALSE(page->BtnVstPluginClear->isEnabled());
    EXPECT_FALSE(page->BtnVstConfig->isEnabled());

    dialogs->answerFiles({gain()});
    page->BtnVstPluginAdd->Click();
    ASSERT_EQ(page->lbxVstPlugins->count(), 1);
    // One entry is enough for Clear. Remove is checked only after a row has been selected.
    EXPECT_TRUE(page->BtnVstPluginClear->isEnabled());
    page->lbxVstPlugins->setCurrentRow(0);
    EXPECT_TRUE(page->BtnVstPluginRemove->isEnabled());
    page->BtnVstPluginRemove->Click();
    EXPECT_EQ(page->lbxVstPlugins->count(), 0);
    // Taking out the last entry must switch off both buttons again, just as Clear does in the
    // second round below.
    EXPECT_FALSE(page->BtnVstPluginRemove->isEnabled());
    EXPECT_FALSE(page->BtnVstPluginClear->isEnabled());
    EXPECT_FALSE(page->BtnVstConfig->isEnabled());

    dialogs->answerFiles({gain()});
    page->BtnVstPluginAdd->Click();
    page->lbxVstPlugins->setCurrentRow(0);
    page->BtnVstPluginClear->Click();
    EXPECT_FALSE(page->BtnVstPluginRemove->isEnabled());
    EXPECT_FALSE(page->BtnVstPluginClear->isEnabled());
    dialog->CancelBtnClick();
}

} // namespace
