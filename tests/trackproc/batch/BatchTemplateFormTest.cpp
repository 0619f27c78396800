// The filter template dialog under the offscreen platform: templates
// created (refused and corrected names included), their chains built from
// the program's filters, stored and read back from the program ini,
// chosen again and deleted; its texts in German and English fit; a filter
// configured in its own dialog; the name prompt of a new template on its
// timer.
#include "trackproc/batch/forms/KlsTrackProcessorBatchTemplateForm.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include "BatchTextsFixture.h"
#include "ControlTestSupport.h"
#include "filters/forms/framework/KlsFilter.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/IniFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Helpers for comparing chains as the user sees them. The tests build the expected rows from
// filter names and compare them with the list box, while the stored ids are checked separately
// through a template read back from an ini.
class BatchTemplateForm : public BatchTextsFixture {
protected:
    // GetFilterInfo also fills in the category, which is dropped here. The index counts in the
    // same order as BuiltInFilter, and the first test relies on that when it expects the ids of
    // filters 1 and 0 for the rows second and first.
    static QString FilterName(int Index)
    {
        QString category, name;
        GetFilterInfo(Index, category, name);
        return name;
    }
    // Rows are read from top to bottom, which is the order of the chain, so comparing the result
    // checks order as well as content.
    static QStringList Lines(const TTrackProcessorBatchTemplateForm &Form)
    {
        QStringList lines;
        for (int i = 0; i < Form.lboxFilters->count(); ++i)
            lines += Form.lboxFilters->item(i)->text();
        return lines;
    }
};

TEST_F(BatchTemplateForm, CreateEditCheckAndDeleteWithTheIniReadBack)
{
    klstest::TempFolder folder;
    TIniFile ini(folder.file("klarisonic.ini"));
    // Index 1 selects the English texts and 0 the German ones, as the language tables further down
    // show.
    const auto texts = BatchTexts(1);
    const QString first = FilterName(0), second = FilterName(1);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    int number = -1;

    // Create: a reserved name is refused, "Live: 1/2" is corrected with consent.
    {
        // Replies are queued before the call that needs them, because the prompts are answered
        // while that call is still running. They are used up in the order in which they were
        // queued.
        klstest::ScriptedDialogs scripted;
        TTrackProcessorBatchTemplateForm form;
        const QStringList names;
        // The bound name stands for having no template, so there is no chain to edit and nothing
        // to delete until a real name is given.
        form.Bind(texts.get(), QStringLiteral("(no filter)"), &names);
        form.show();
        EXPECT_FALSE(form.MainPanel->isEnabled());
        EXPECT_FALSE(form.BtnDeleteTemplate->isEnabled());
        // The first reply is the typed name, the second closes the message that refuses it. Called
        // directly, the click handler returns after a refusal and leaves the choice unchanged; it
        // does not ask again as new mode does.
        scripted.answerText(QStringLiteral("(User)"));
        scripted.answer(kls::MsgResult::Ok);
        form.BtnNewTemplateClick();
        EXPECT_EQ(form.GetTemplateName(), QStringLiteral("(no filter)"));
        scripted.answerText(QStringLiteral("Live: 1/2"));
        // Yes accepts the cleaned name that is offered, so "Live 12" becomes the chosen template
        // and not the text typed.
        scripted.answer(kls::MsgResult::Yes);
        form.BtnNewTemplateClick();
        EXPECT_EQ(form.GetTemplateName(), QStringLiteral("Live 12"));
        EXPECT_TRUE(form.MainPanel->isEnabled());
        EXPECT_TRUE(form.BtnOk->isEnabled());
        EXPECT_TRUE(form.BtnDeleteTemplate->isEnabled());

        // The third answer carries a trailing blank, so the duplicate question must come up
        // although the strings differ. takeFirst uses up one answer per Add, and the list holds
        // just enough for the three calls below.
        QStringList answers{first, second, first + QStringLiteral(" ")};
        form.ChooseFilter = [&] { return answers.takeFirst(); };
        form.BtnAddFilterClick();
        form.BtnAddFilterClick();
        scripted.answer(kls::MsgResult::No); // the same filter again: declined
        form.BtnAddFilterClick();
        EXPECT_EQ(Lines(form), (QStringList{first, second}));
        // Row 1 is the last of two, so it can only go up. The selection must travel with the moved
        // line to row 0, or a further click would move a different filter.
        form.lboxFilters->setCurrentRow(1);
        EXPECT_TRUE(form.BtnUpFilter->isEnabled());
        EXPECT_FALSE(form.BtnDownFilter->isEnabled());
        form.BtnUpFilter->click();
        EXPECT_EQ(Lines(form), (QStringList{second, first}));
        EXPECT_EQ(form.lboxFilters->currentRow(), 0);
        EXPECT_TRUE(form.Modified());
        EXPECT_TRUE(ctltest::textsThatDoNotFit(form).isEmpty());

        // What the owner does on OK.
        TIniFile scratch(folder.file("scratch.ini"));
        form.SaveTemplate(scratch, QStringLiteral("T"));
        // Store returns the number under which the template was filed. SectionOf turns it into the
        // section name for reading back, and zero is a valid number.
        number = BatchTemplates::Store(ini, form.GetTemplateName(), form.Template());
        ASSERT_GE(number, 0);
    }
    {
        TTrackProcessorBatchTemplate back;
        back.LoadFromIni(ini, BatchTemplates::SectionOf(number));
        // The ini holds filter ids, not the names on display, and they follow the order after the
        // move up: filter 1 first, then filter 0.
        EXPECT_EQ(back.Filters, (QStringList{BuiltInFilter(1).Id, BuiltInFilter(0).Id}));
    }

    // Choose it again, delete its last line, then delete the template.
    {
        klstest::ScriptedDialogs scripted;
        TTrackProcessorBatchTemplateForm form;
        const QStringList names{QStringLiteral("Live 12")};
        QStringList deleted;
        // The form knows templates by name, but the ini files them by number. The owner's handlers
        // therefore search the list for the name and take the section from the entry's number.
        form.OnLoadTemplate = [&](QObject *, const QString &Name, TTrackProcessorBatchTemplate &Template) {
            for (const BatchTemplates::TEntry &e : BatchTemplates::List(ini))
                if (e.Name == Name)
                    Template.LoadFromIni(ini, BatchTemplates::SectionOf(e.Number));
        };
        form.OnDeleteTemplate = [&](QObject *, const QString &Name) {
            deleted += Name;
            for (const BatchTemplates::TEntry &e : BatchTemplates::List(ini))
                if (e.Name == Name)
                    BatchTemplates::Delete(ini, e.Number);
        };
        form.Bind(texts.get(), QString(), &names);
        form.show();
        // Three fixed entries take the indexes 0 to 2, so the first template sits at 3. Setting
        // the index in code does not send activated, which Qt reserves for a choice by the user,
        // so the signal is emitted by hand to make the form load the chain.
        form.coBoxTemplate->setCurrentIndex(3);
        emit form.coBoxTemplate->activated(3);
        EXPECT_EQ(Lines(form), (QStringList{second, first}));
        form.lboxFilters->setCurrentRow(1);
        form.BtnDelFilter->click();
        EXPECT_EQ(Lines(form), QStringList{second});
        // The selection is not passed on to the remaining line. With row -1 there is no target, so
        // the delete button has to be disabled as well.
        EXPECT_EQ(form.lboxFilters->currentRow(), -1);
        EXPECT_FALSE(form.BtnDelFilter->isEnabled());
        form.BtnDeleteTemplate->click();
        // The handler has to run once with the template's name. It removes the entry from the ini,
        // while the form itself drops the name from the combo box and disables OK, as nothing is
        // chosen any more.
        EXPECT_EQ(deleted, QStringList{QStringLiteral("Live 12")});
        EXPECT_FALSE(form.BtnOk->isEnabled());
        EXPECT_EQ(form.coBoxTemplate->findText(QStringLiteral("Live 12")), -1);
    }
    EXPECT_TRUE(BatchTemplates::List(ini).empty());
}

TEST_F(BatchTemplateForm, PicturesInBothLanguages)
{
    // Index picks the texts, Suffix marks the picture file and the failure trace, and Caption is
    // the expected window title in UTF-8.
    const struct {
        int Index;
        const char *Suffix;
        const char *Caption;
    } languages[] = {{0, "de", "Filtervorlagen"}, {1, "en", "Filter templates"}};
    for (const auto &lang : languages) {
        SCOPED_TRACE(lang.Suffix);
        const auto texts = BatchTexts(lang.Index);
        TTrackProcessorBatchTemplateForm form;
        const QStringList names{QStringLiteral("Vinyl")};
        form.Bind(texts.get(), QStringLiteral("Vinyl"), &names);
        klstest::TempFolder folder;
        TIniFile ini(folder.file("klarisonic.ini"));
        TTrackProcessorBatchTemplate chain;
        // The two lines cover both ways of showing a filter: a built-in id is turned into its name
        // with the profile in brackets, while an unknown id is shown as stored, without brackets
        // because its profile is empty.
        chain.Add(BuiltInFilter(0).Id, QStringLiteral("Strong"));
        chain.Add(QStringLiteral("Some plug-in"), QString());
        chain.SaveToIni(ini, BatchTemplates::SectionOf(1));
        form.LoadTemplate(ini, BatchTemplates::SectionOf(1));
        EXPECT_EQ(Lines(form), (QStringList{FilterName(0) + QStringLiteral(" [Strong]"), QStringLiteral("Some plug-in")}));
        form.show();
        process();
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(lang.Caption));
        EXPECT_EQ(form.coBoxTemplate->itemText(0).startsWith(QLatin1Char('#')), false);
        // The picture once the start timer has set the buttons.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.BtnOk->isEnabled(); }, 20000));
        EXPECT_TRUE(form.BtnDeleteTemplate->isEnabled());
        // Configuring acts on the selected line, so a row has to be current before the button is
        // enabled.
        form.lboxFilters->setCurrentRow(0);
        EXPECT_TRUE(form.BtnCfgFilter->isEnabled());
        EXPECT_EQ(ctltest::textsThatDoNotFit(form), QStringList());
        EXPECT_TRUE(ctltest::savePicture(form, QStringLiteral("trackproc-batch-templates-%1.png").arg(lang.Suffix)));
    }
}

// The configure button opens the filter's own dialog on the line's profile:
// a profile chosen there and confirmed becomes the line's, a cancelled
// dialog keeps the line.
TEST_F(BatchTemplateForm, ConfigureAFilterInItsOwnDialog)
{
    klstest::TempFolder data;
    // The variable is set before InitKlsCfg, so that the configuration set up there is looked for
    // in the temporary folder and not in the data of the user who runs the test.
    klstest::ScopedEnv env("XDG_DATA_HOME", data.path().toLocal8Bit().constData());
    InitKlsCfg(klstest::programFile());
    // The temporary folder starts out empty, and the ini can only be written once its directory
    // exists.
    QDir().mkpath(QFileInfo(CfgIniFileName()).path());
    {
        // The filter's own settings sit in the plain section, and each profile has a section with
        // the profile name after a dot. "Tape" and "Vinyl" thus become the profiles the filter
        // dialog can offer. The scope ends the writer before the dialog reads the file.
        TIniFile ini(CfgIniFileName());
        ini.WriteString(QStringLiteral("DCOffsetFilter"), QStringLiteral("Frequency"), QStringLiteral("20"));
        ini.WriteString(QStringLiteral("DCOffsetFilter.Tape"), QStringLiteral("Frequency"), QStringLiteral("30"));
        ini.WriteString(QStringLiteral("DCOffsetFilter.Vinyl"), QStringLiteral("Frequency"), QStringLiteral("40"));
    }
    const QString name = GetFilterText(QStringLiteral("fiDCOffs"));
    ASSERT_FALSE(name.isEmpty());
    const auto texts = BatchTexts(1);
    TTrackProcessorBatchTemplateForm form;
    // This "Vinyl" is the name of a template. It has nothing to do with the filter profile "Vinyl"
    // written above, which is what appears in brackets on the line.
    const QStringList names{QStringLiteral("Vinyl")};
    form.Bind(texts.get(), QStringLiteral("Vinyl"), &names);
    klstest::TempFolder folder;
    TIniFile templates(folder.file("templates.ini"));
    TTrackProcessorBatchTemplate chain;
    chain.Add(QStringLiteral("fiDCOffs"), QStringLiteral("Tape"));
    chain.SaveToIni(templates, QStringLiteral("T"));
    form.LoadTemplate(templates, QStringLiteral("T"));
    form.show();
    process();
    // Loading a chain selects no line, so there is nothing to configure yet.
    EXPECT_FALSE(form.BtnCfgFilter->isEnabled());
    form.lboxFilters->setCurrentRow(0);
    ASSERT_TRUE(form.BtnCfgFilter->isEnabled());
    EXPECT_EQ(form.coboxFilterUserProfile->currentText(), QStringLiteral("Tape"));

    // In the dialog: another profile, then OK or Cancel.
    QString shownProfile;
    // The click on the configure button does not return while the filter dialog is open, so the
    // reply has to be scheduled first and runs inside the dialog's own event loop. Profile and
    // Button are captured by value because the lambda runs after this call has returned;
    // shownProfile lives until the end of the test.
    const auto answerDialog = [&](const QString &Profile, const char *Button) {
        QTimer::singleShot(0, &form, [&shownProfile, Profile, Button] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto *profiles = dialog->findChild<QComboBox *>(QStringLiteral("coBoxUserCfg"));
            auto *button = dialog->findChild<TVclxCustomButton *>(QString::fromLatin1(Button));
            ASSERT_NE(profiles, nullptr);
            ASSERT_NE(button, nullptr);
            // The profile is noted before the choice is changed, since it is the opening state
            // that is checked.
            shownProfile = profiles->currentText();
            profiles->setCurrentIndex(profiles->findText(Profile));
            button->Click();
        });
    };
    // Cancel is tried first, while the form is still unmodified. The profile is switched to
    // "Vinyl" in the dialog here too, so a line that still reads "[Tape]" shows that the change
    // was dropped.
    answerDialog(QStringLiteral("Vinyl"), "BtnCfgCancel");
    form.BtnCfgFilter->click();
    EXPECT_EQ(shownProfile, QStringLiteral("Tape")) << "the dialog opens on the line's profile";
    EXPECT_EQ(Lines(form), QStringList{name + QStringLiteral(" [Tape]")});
    EXPECT_FALSE(form.Modified());

    // The same choice confirmed with OK must reach three places: the text of the line, the profile
    // box beside the list and the modified state.
    answerDialog(QStringLiteral("Vinyl"), "BtnCfgOk");
    form.BtnCfgFilter->click();
    EXPECT_EQ(Lines(form), QStringList{name + QStringLiteral(" [Vinyl]")});
    EXPECT_EQ(form.coboxFilterUserProfile->currentText(), QStringLiteral("Vinyl"));
    EXPECT_TRUE(form.Modified());
    // Saving to the section the chain was loaded from shows that the new profile replaces "Tape"
    // in the ini as well.
    form.SaveTemplate(templates, QStringLiteral("T"));
    TTrackProcessorBatchTemplate back;
    back.LoadFromIni(templates, QStringLiteral("T"));
    EXPECT_EQ(back.Profiles, QStringList{QStringLiteral("Vinyl")});
    form.hide();
    InitKlsCfg(klstest::programFile());
}

// A new template: the name is asked for once the dialog shows (by its
// timer, not at once); a refused name asks again, a good one is chosen;
// cancelling the prompt with nothing chosen closes the dialog. Without
// new mode, OK waits for the start timer.
TEST_F(BatchTemplateForm, NamePromptOnItsTimers)
{
    const auto texts = BatchTexts(1);
    const QStringList names{QStringLiteral("Vinyl")};
    {
        klstest::ScriptedDialogs scripted;
        TTrackProcessorBatchTemplateForm form;
        form.Bind(texts.get(), QString(), &names);
        // New mode is set before the form is shown, because showing it decides which timer starts:
        // NameTimer here, StartTimer in the last block of this test.
        form.NewMode();
        // Seven replies in all: three refused names, each followed by the Ok that closes its
        // message, and then "Tape", which is accepted without a message.
        scripted.answerText(QStringLiteral("(user)"));
        scripted.answer(kls::MsgResult::Ok);
        scripted.answerText(QStringLiteral("Vinyl"));
        scripted.answer(kls::MsgResult::Ok);
        // Names compare without regard to case (a session stores them in
        // lower case): this is the same name.
        scripted.answerText(QStringLiteral("vinyl"));
        scripted.answer(kls::MsgResult::Ok);
        scripted.answerText(QStringLiteral("Tape"));
        form.show();
        EXPECT_TRUE(form.NameTimer->isActive());
        EXPECT_FALSE(form.StartTimer->isActive());
        EXPECT_EQ(scripted.pending(), 7) << "nothing asked before the timer";
        EXPECT_FALSE(form.BtnOk->isEnabled());
        // The queue is already empty when "Tape" has been handed over, so the wait also asks for
        // the name timer to have stopped before the form's state is checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.pending() == 0 && !form.NameTimer->isActive(); }, 20000));
        EXPECT_EQ(form.GetTemplateName(), QStringLiteral("Tape"));
        EXPECT_TRUE(form.BtnOk->isEnabled());
        EXPECT_TRUE(form.MainPanel->isEnabled());
        EXPECT_TRUE(form.isVisible());
        const auto asked = scripted.asked();
        // Prompts and messages alternate: entries 0, 2, 4 and 6 are the name prompts, and 1, 3 and
        // 5 are the refusals.
        ASSERT_EQ(asked.size(), 7);
        EXPECT_EQ(asked[1].Text, QStringLiteral("This name is reserved."));
        EXPECT_EQ(asked[3].Text, asked[5].Text) << "both refused as existing";
        // For a text prompt FileName holds the text it starts with, so the user can correct the
        // refused name and need not type it again.
        EXPECT_EQ(asked[2].FileName, QStringLiteral("(user)")) << "asked again with the last name typed";
    }
    {
        klstest::ScriptedDialogs scripted;
        TTrackProcessorBatchTemplateForm form;
        form.Bind(texts.get(), QString(), &names);
        form.NewMode();
        // A reply without a value stands for a cancelled prompt, which differs from confirming an
        // empty name.
        scripted.answerText(std::nullopt);
        form.show();
        EXPECT_TRUE(form.isVisible());
        // The test does not close the form itself. It has to go away by its own doing and end as
        // rejected, so that the caller does not take it for a confirmed template.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    {
        TTrackProcessorBatchTemplateForm form;
        // With a template already chosen and no new mode there is no name to ask for, so no
        // replies are scripted.
        form.Bind(texts.get(), QStringLiteral("Vinyl"), &names);
        form.show();
        EXPECT_FALSE(form.BtnOk->isEnabled()) << "OK waits for the start timer";
        EXPECT_TRUE(form.StartTimer->isActive());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.BtnOk->isEnabled(); }, 20000));
        EXPECT_TRUE(form.BtnDeleteTemplate->isEnabled());
        form.hide();
    }
}

// A new name given while a chain is shown names that chain: the lines
// built so far stay (and are what OK stores); from "(none)" the new
// template starts with an empty chain to build.
TEST_F(BatchTemplateForm, ANewNameKeepsTheChainBuiltSoFar)
{
    const auto texts = BatchTexts(1);
    const QStringList names{QStringLiteral("Vinyl")};
    const QString filter = FilterName(0);
    ASSERT_FALSE(filter.isEmpty());
    klstest::ScriptedDialogs scripted;
    TTrackProcessorBatchTemplateForm form;
    form.Bind(texts.get(), QStringLiteral("Vinyl"), &names);
    // This stands in for the chooser dialog and returns the name on display, which is also the
    // text of the new line.
    form.ChooseFilter = [&filter] { return filter; };
    // The form is not shown in this test. Binding it to a template is enough to enable the chain
    // controls, unlike OK, which waits for a timer.
    ASSERT_TRUE(form.BtnAddFilter->isEnabled());
    form.BtnAddFilter->click();
    ASSERT_EQ(Lines(form), QStringList{filter});
    // A single reply is enough, since a clean and unused name brings up no message.
    scripted.answerText(QStringLiteral("Tape"));
    EXPECT_EQ(form.BtnNewTemplateClick(), TTrackProcessorBatchTemplateForm::TNameAnswer::Added);
    EXPECT_EQ(form.GetTemplateName(), QStringLiteral("Tape"));
    EXPECT_EQ(Lines(form), QStringList{filter});
    // The template behind the lines is counted too, since the list box alone would not show that
    // the filter is still part of what gets stored.
    EXPECT_EQ(form.ChainTemplate().Count(), 1);

    // From "(none)": its info line is no filter of the new template.
    form.coBoxTemplate->setCurrentIndex(0);
    emit form.coBoxTemplate->activated(0);
    ASSERT_FALSE(form.MainPanel->isEnabled());
    scripted.answerText(QStringLiteral("Cassette"));
    EXPECT_EQ(form.BtnNewTemplateClick(), TTrackProcessorBatchTemplateForm::TNameAnswer::Added);
    EXPECT_TRUE(form.MainPanel->isEnabled());
    EXPECT_TRUE(Lines(form).isEmpty());
}

} // namespace

// The filter chooser that Add opens speaks the dialog's language: its own
// caption, the label over the tree and its two buttons; OK is offered only
// for a filter, not for a category, and the filter taken becomes a line.
TEST_F(BatchTemplateForm, FilterChooserInBothLanguages)
{
    const struct {
        int Index;
        const char *Caption, *Label, *Ok, *Cancel;
    } languages[] = {{0, "Filter auswählen", "Verfügbare Filter:", "OK", "Abbrechen"},
                     {1, "Choose a filter", "Available filters:", "OK", "Cancel"}};
    for (const auto &lang : languages) {
        SCOPED_TRACE(lang.Index);
        const auto texts = BatchTexts(lang.Index);
        TTrackProcessorBatchTemplateForm form;
        const QStringList names;
        // "Mine" is bound although the list of names is empty, which is enough for a chain that
        // can take filters.
        form.Bind(texts.get(), QStringLiteral("Mine"), &names);
        form.show();
        process();
        // Set at the end of the scheduled block, this shows that the checks in there were reached.
        // Without it, a block that never ran would go unnoticed.
        bool seen = false;
        // Add does not return while the chooser is open, so the checks are scheduled before it and
        // run in the chooser's event loop. The timer may fire before the chooser is active, hence
        // the wait for a modal widget. Capturing by reference works because the locals outlive the
        // blocked call.
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 20000);
            QWidget *chooser = QApplication::activeModalWidget();
            auto *tree = chooser->findChild<QTreeWidget *>(QStringLiteral("Tree"));
            auto *label = chooser->findChild<QLabel *>(QStringLiteral("TreeLabel"));
            auto *ok = chooser->findChild<QPushButton *>(QStringLiteral("BtnOk"));
            auto *cancel = chooser->findChild<QPushButton *>(QStringLiteral("BtnCancel"));
            // A missing control must not just end the block: the chooser has to be closed first,
            // or Add would never return and the test would hang.
            if (!tree || !label || !ok || !cancel) {
                ADD_FAILURE() << "chooser controls missing";
                chooser->close();
                return;
            }
            EXPECT_EQ(chooser->windowTitle(), QString::fromUtf8(lang.Caption));
            EXPECT_EQ(label->text(), QString::fromUtf8(lang.Label));
            EXPECT_EQ(ok->text(), QString::fromUtf8(lang.Ok));
            EXPECT_EQ(cancel->text(), QString::fromUtf8(lang.Cancel));
            EXPECT_TRUE(ctltest::textsThatDoNotFit(*chooser).isEmpty());
            EXPECT_FALSE(ok->isEnabled());
            // The top level of the tree holds categories and the children are the filters. OK must
            // stay disabled on a category, and the first child of the first category is the filter
            // with index 0, which is the line expected below.
            tree->setCurrentItem(tree->topLevelItem(0));
            EXPECT_FALSE(ok->isEnabled());
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            EXPECT_TRUE(ok->isEnabled());
            seen = true;
            ok->click();
        });
        // ChooseFilter is not set in this test, so the real chooser opens.
        form.BtnAddFilterClick();
        EXPECT_TRUE(seen);
        EXPECT_EQ(Lines(form), QStringList{FilterName(0)});
    }
}

// The chooser is made at the first Add and kept with the dialog: the second
// Add shows the same chooser, on the filter taken the first time.
TEST_F(BatchTemplateForm, TheFilterChooserIsKeptBetweenAdds)
{
    const auto texts = BatchTexts(1);
    TTrackProcessorBatchTemplateForm form;
    const QStringList names;
    form.Bind(texts.get(), QStringLiteral("Mine"), &names);
    form.show();
    process();
    klstest::ScriptedDialogs scripted;
    // The first pass adds to an empty chain and asks nothing, so this reply waits for the second
    // pass. Yes adds the filter a second time, which is why the chain ends with two equal lines.
    scripted.answer(kls::MsgResult::Yes); // the same filter again
    // The addresses are collected to compare identity: a second chooser with the same look would
    // not pass.
    QList<QWidget *> shown;
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 20000);
            QWidget *chooser = QApplication::activeModalWidget();
            shown.append(chooser);
            auto *tree = chooser->findChild<QTreeWidget *>(QStringLiteral("Tree"));
            auto *ok = chooser->findChild<QPushButton *>(QStringLiteral("BtnOk"));
            if (!tree || !ok) {
                ADD_FAILURE() << "chooser controls missing";
                chooser->close();
                return;
            }
            // Only the first pass picks a filter. The second presses OK without touching the tree,
            // so it depends on the choice still being there.
            if (first)
                tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            // OK is enabled only while a filter is current, so its state tells whether the earlier
            // choice was kept. The chooser is closed on failure, or Add would wait forever.
            if (!ok->isEnabled()) {
                ADD_FAILURE() << "the chooser does not open on the filter taken before";
                chooser->close();
                return;
            }
            ok->click();
        });
        form.BtnAddFilterClick();
    }
    // The size is asserted before the two entries are read, because a failed pass could leave the
    // list shorter.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(Lines(form), (QStringList{FilterName(0), FilterName(0)}));
}
