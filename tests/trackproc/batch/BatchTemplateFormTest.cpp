// The filter template dialog under the offscreen platform: templates
// created (refused and corrected names included), their chains built from
// the program's filters, stored and read back from the program ini,
// chosen again and deleted; its texts in German and English fit.
#include "trackproc/batch/KlsTrackProcessorBatchTemplateForm.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include "BatchTextsFixture.h"
#include "ControlTestSupport.h"
#include "filters/framework/forms/KlsFilter.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/text/Txtrsc.h"
#include "platform/core/IniFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class BatchTemplateForm : public BatchTextsFixture {
protected:
    static QString FilterName(int Index)
    {
        QString category, name;
        GetFilterInfo(Index, category, name);
        return name;
    }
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
    const auto texts = BatchTexts(1);
    const QString first = FilterName(0), second = FilterName(1);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    int number = -1;

    // Create: a reserved name is refused, "Live: 1/2" is corrected with consent.
    {
        klstest::ScriptedDialogs scripted;
        TTrackProcessorBatchTemplateForm form;
        const QStringList names;
        form.Bind(texts.get(), QStringLiteral("(no filters)"), &names);
        form.show();
        EXPECT_FALSE(form.MainPanel->isEnabled());
        EXPECT_FALSE(form.BtnDeleteTemplate->isEnabled());
        scripted.answerText(QStringLiteral("(User)"));
        scripted.answer(kls::MsgResult::Ok);
        form.BtnNewTemplateClick();
        EXPECT_EQ(form.GetTemplateName(), QStringLiteral("(no filters)"));
        scripted.answerText(QStringLiteral("Live: 1/2"));
        scripted.answer(kls::MsgResult::Yes);
        form.BtnNewTemplateClick();
        EXPECT_EQ(form.GetTemplateName(), QStringLiteral("Live 12"));
        EXPECT_TRUE(form.MainPanel->isEnabled());
        EXPECT_TRUE(form.BtnOk->isEnabled());
        EXPECT_TRUE(form.BtnDeleteTemplate->isEnabled());

        QStringList answers{first, second, first + QStringLiteral(" ")};
        form.ChooseFilter = [&] { return answers.takeFirst(); };
        form.BtnAddFilterClick();
        form.BtnAddFilterClick();
        scripted.answer(kls::MsgResult::No); // the same filter again: declined
        form.BtnAddFilterClick();
        EXPECT_EQ(Lines(form), (QStringList{first, second}));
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
        number = BatchTemplates::Store(ini, form.GetTemplateName(), form.Template());
        ASSERT_GE(number, 0);
    }
    {
        TTrackProcessorBatchTemplate back;
        back.LoadFromIni(ini, BatchTemplates::SectionOf(number));
        EXPECT_EQ(back.Filters, (QStringList{BuiltInFilter(1).Id, BuiltInFilter(0).Id}));
    }

    // Choose it again, delete its last line, then delete the template.
    {
        klstest::ScriptedDialogs scripted;
        TTrackProcessorBatchTemplateForm form;
        const QStringList names{QStringLiteral("Live 12")};
        QStringList deleted;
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
        form.coBoxTemplate->setCurrentIndex(3);
        emit form.coBoxTemplate->activated(3);
        EXPECT_EQ(Lines(form), (QStringList{second, first}));
        form.lboxFilters->setCurrentRow(1);
        form.BtnDelFilter->click();
        EXPECT_EQ(Lines(form), QStringList{second});
        EXPECT_EQ(form.lboxFilters->currentRow(), -1);
        EXPECT_FALSE(form.BtnDelFilter->isEnabled());
        form.BtnDeleteTemplate->click();
        EXPECT_EQ(deleted, QStringList{QStringLiteral("Live 12")});
        EXPECT_FALSE(form.BtnOk->isEnabled());
        EXPECT_EQ(form.coBoxTemplate->findText(QStringLiteral("Live 12")), -1);
    }
    EXPECT_TRUE(BatchTemplates::List(ini).empty());
}

TEST_F(BatchTemplateForm, PicturesInBothLanguages)
{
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
        chain.Add(BuiltInFilter(0).Id, QStringLiteral("Strong"));
        chain.Add(QStringLiteral("Some plug-in"), QString());
        chain.SaveToIni(ini, BatchTemplates::SectionOf(1));
        form.LoadTemplate(ini, BatchTemplates::SectionOf(1));
        EXPECT_EQ(Lines(form), (QStringList{FilterName(0) + QStringLiteral(" [Strong]"), QStringLiteral("Some plug-in")}));
        form.show();
        process();
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(lang.Caption));
        EXPECT_EQ(form.coBoxTemplate->itemText(0).startsWith(QLatin1Char('#')), false);
        EXPECT_EQ(ctltest::textsThatDoNotFit(form), QStringList());
        EXPECT_TRUE(ctltest::savePicture(form, QStringLiteral("trackproc-batch-templates-%1.png").arg(lang.Suffix)));
    }
}

} // namespace
