// The save-range question (each button's answer) and the window list (the
// main window's child windows, OK only with a line picked, a double-click),
// with pictures of both in German.
#include "EditorFixture.h"

#include "editor/forms/AskSaveDialog.h"
#include "editor/forms/SelectMDIChildForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

using namespace editortest;

namespace {

class SmallDialogs : public EditorTest {};

// Runs Dialog modally, pressing Button once it shows; its result.
int Answer(QDialog &Dialog, const std::function<void()> &Press)
{
    QTimer::singleShot(0, &Dialog, Press);
    return Dialog.exec();
}

TEST_F(SmallDialogs, TheSaveQuestionAnswersByItsButtons)
{
    const int language = GetProgramLanguage();
    SetProgramLanguage(0);
    QWidget main;
    main.resize(800, 600);
    main.show();
    struct Case {
        TVclxButton *TAskSaveDialog::*Button;
        int Result;
    };
    for (const Case &c : {Case{&TAskSaveDialog::BtnAll, 1}, Case{&TAskSaveDialog::BtnRegion, 6},
                          Case{&TAskSaveDialog::Button3, 2}}) {
        TAskSaveDialog dialog(&main);
        EXPECT_EQ(Answer(dialog, [&] { (dialog.*c.Button)->Click(); }), c.Result);
    }
    TAskSaveDialog dialog(&main);
    dialog.show();
    settle();
    EXPECT_EQ(dialog.BtnRegion->Caption(), QStringLiteral("Nur die Auswahl speichern"));
    EXPECT_FALSE(dialog.HintLabel->text().startsWith(QLatin1Char('#')));
    for (TVclxButton *b : {dialog.BtnAll, dialog.BtnRegion, dialog.Button3})
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->Caption()) + 4, b->width()) << b->Caption().toStdString();
    EXPECT_TRUE(dialog.grab().save(klstest::artifactsFolder() + QStringLiteral("ask-save-dialog.png")));
    SetProgramLanguage(language);
}

TEST_F(SmallDialogs, TheWindowListOffersTheChildWindows)
{
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(800, 600);
    main.show();

    // No child windows: an empty list, OK disabled, Cancel gives none.
    {
        TSelectMDIChildForm form(&main);
        form.FillList(&main);
        EXPECT_EQ(form.ListBox->count(), 0);
        EXPECT_FALSE(form.BtnOk->isEnabled());
        EXPECT_EQ(Answer(form, [&] { form.BtnCancel->Click(); }), 2);
        EXPECT_EQ(form.GetSelectedForm(), nullptr);
    }

    QWidget *first = new QWidget;
    first->setWindowTitle(QStringLiteral("first.wav"));
    QWidget *second = new QWidget;
    second->setWindowTitle(QStringLiteral("second.wav"));
    area->addSubWindow(first)->show();
    area->addSubWindow(second)->show();
    area->setActiveSubWindow(area->subWindowList().first());
    settle();

    TSelectMDIChildForm form(&main);
    form.FillList(&main);
    ASSERT_EQ(form.ListBox->count(), 2);
    // The front window first.
    EXPECT_EQ(form.ListBox->item(0)->text(), QStringLiteral("first.wav"));
    EXPECT_EQ(form.ListBox->item(1)->text(), QStringLiteral("second.wav"));
    EXPECT_FALSE(form.BtnOk->isEnabled());
    form.ListBox->setCurrentRow(1);
    EXPECT_TRUE(form.BtnOk->isEnabled());
    form.show();
    settle();
    EXPECT_TRUE(form.grab().save(klstest::artifactsFolder() + QStringLiteral("window-list.png")));
    form.hide();
    // A double-click on a line answers OK with its window.
    EXPECT_EQ(Answer(form,
                     [&] {
                         form.ListBox->setCurrentRow(1);
                         emit form.ListBox->itemDoubleClicked(form.ListBox->item(1));
                     }),
              1);
    EXPECT_EQ(form.GetSelectedForm(), second);
    // Filling again starts afresh.
    form.FillList(&main);
    EXPECT_FALSE(form.BtnOk->isEnabled());
    EXPECT_EQ(form.GetSelectedForm(), nullptr);
}

} // namespace
