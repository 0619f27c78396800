// The welcome dialogs (every method reached by its answers, digit keys,
// Escape, pictures in German and English whose texts fit), the file order
// dialog, the song-list chooser and the quick-help pop-up.
#include "trackproc/forms/KlsTrackProcessorExportSongList.h"
#include "trackproc/forms/KlsTrackProcessorHelp.h"
#include "trackproc/forms/KlsTrackProcessorWelcome.h"
#include "trackproc/forms/KlsTrackProcessorWelcome2.h"
#include "trackproc/forms/KlsTrackProcessorWelcome3.h"
#include "trackproc/forms/KlsTrackProcessorWelcome4.h"
#include "trackproc/forms/KlsTrkProSortFiles.h"

#include "ControlTestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

// Drives the dialogs without a person: keys, button clicks and hooks stand in for input, and the
// checks read the dialogs' public controls and result fields. The fixture points the configuration
// at the test's program file, remembers the language and shows a plain parent window. Tests then
// switch language before they build a dialog, because the texts are already in place once the
// constructor returns. Measurements of fit come after show and a few rounds of event handling,
// when the layout has real sizes.
class TrackProcessorDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        TCfg cfg;
        ReadCfg(cfg);
        FLanguage = GetProgramLanguage();
        main.resize(900, 700);
        main.show();
    }
    // Puts back the language found in SetUp, because several tests switch it and would otherwise
    // pass their choice on to the next test.
    void TearDown() override
    {
        SetProgramLanguage(FLanguage);
        InitKlsCfg();
    }
    static void settle()
    {
        // One round is not enough to rely on: handling a show or resize can post further layout
        // and paint events.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The visible wrapped labels whose text needs more height than they have.
    static QStringList cutLabels(const QWidget &Window)
    {
        // Call this only on a shown and settled window: hidden labels are skipped, so before show
        // the result is empty whatever the texts are. Each entry carries name and text, so a
        // failed comparison tells which label is cut.
        QStringList cut;
        for (QLabel *l : Window.findChildren<QLabel *>())
            if (l->isVisible() && l->wordWrap() && l->heightForWidth(l->width()) > l->height())
                cut << l->objectName() + QStringLiteral(": ") + l->text();
        return cut;
    }

    QWidget main;

private:
    int FLanguage = 0;
};

TEST_F(TrackProcessorDialogs, EachMethodIsReachedByItsAnswers)
{
    struct Case {
        // Button numbers counted from 1, one for each dialog in the order they are asked.
        std::vector<int> Answers; // 0 cancels
        int Method;
        QStringList Dialogs;
    };
    const QString w1 = QStringLiteral("TrackProcessorWelcome"), w2 = QStringLiteral("TrackProcessorWelcome2"),
                  w3 = QStringLiteral("TrackProcessorWelcome3"), w4 = QStringLiteral("TrackProcessorWelcome4");
    // The rows cover each button and a cancel at each dialog. For example {1, 1, 2} presses button
    // 1 in the first and second dialog and button 2 in the third, which gives method 3; a cancel
    // at any depth gives 0.
    const Case cases[] = {
        {{1, 1, 1}, 1, {w1, w2, w3}}, {{1, 1, 2}, 3, {w1, w2, w3}}, {{1, 2}, 2, {w1, w2}},
        {{1, 3}, 4, {w1, w2}},        {{2, 1}, 5, {w1, w4}},        {{2, 2}, 6, {w1, w4}},
        {{0}, 0, {w1}},               {{1, 0}, 0, {w1, w2}},        {{1, 1, 0}, 0, {w1, w2, w3}},
        {{2, 0}, 0, {w1, w4}},
    };
    for (const Case &c : cases) {
        std::deque<int> answers(c.Answers.begin(), c.Answers.end());
        QStringList asked;
        // The callback takes the place of running each dialog modally: it notes the dialog's name,
        // acts on it and hands back its result, from which the chain decides whether to go on.
        const int method = TrackProcessorWelcomeMethod(&main, [&](QDialog &Dialog) {
            asked << Dialog.objectName();
            auto &welcome = dynamic_cast<TTrackProcessorWelcomeDialog &>(Dialog);
            // With no answers left the dialog is cancelled, so an unexpected extra dialog ends the
            // chain and shows up in the list of names instead of reading an empty queue.
            const int answer = answers.empty() ? 0 : answers.front();
            if (!answers.empty())
                answers.pop_front();
            Dialog.show();
            if (answer == 0)
                Dialog.reject();
            else
                welcome.Buttons.at(size_t(answer - 1))->Click();
            return Dialog.result();
        });
        EXPECT_EQ(method, c.Method) << asked.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(asked, c.Dialogs);
        // An answer left over means the chain stopped before it had asked every dialog of the row.
        EXPECT_TRUE(answers.empty());
    }
}

TEST_F(TrackProcessorDialogs, DigitKeysChooseOnlyExistingButtons)
{
    {
        TTrackProcessorWelcome3 dialog(&main);
        dialog.show();
        // The key goes to a button, not to the dialog, since that is where the focus is in use. A
        // digit beyond the last button must leave the dialog open and Result at 0.
        QTest::keyClick(dialog.Buttons[0], Qt::Key_3);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Result, 0);
        QTest::keyClick(dialog.Buttons[0], Qt::Key_2);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Result, 2);
    }
    {
        TTrackProcessorWelcome2 dialog(&main);
        dialog.show();
        // The second button receives the key, yet Result is 3: the digit decides, not the button
        // that has the focus.
        QTest::keyClick(dialog.Buttons[1], Qt::Key_3);
        EXPECT_EQ(dialog.Result, 3);
    }
    {
        TTrackProcessorWelcome dialog(&main);
        dialog.show();
        QTest::keyClick(dialog.Buttons[0], Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.Result, 0);
    }
}

TEST_F(TrackProcessorDialogs, WelcomePicturesInBothLanguagesShowTheirTexts)
{
    struct Language {
        int Index;
        const char *Suffix;
        const char *FirstChoice;
    };
    for (const Language &lang : {Language{0, "de", "Einzelne Aufnahmen"}, Language{1, "en", "Single recordings"}}) {
        SetProgramLanguage(lang.Index);
        // Owned here although main is the parent: each round's dialogs are deleted before the next
        // language builds its own.
        std::vector<std::unique_ptr<TTrackProcessorWelcomeDialog>> dialogs;
        dialogs.push_back(std::make_unique<TTrackProcessorWelcome>(&main));
        dialogs.push_back(std::make_unique<TTrackProcessorWelcome2>(&main));
        dialogs.push_back(std::make_unique<TTrackProcessorWelcome3>(&main));
        dialogs.push_back(std::make_unique<TTrackProcessorWelcome4>(&main));
        // Shows that the language switch really reached the dialogs; the later checks would pass
        // in the wrong language too.
        EXPECT_EQ(dialogs[0]->ChoiceLabels[0]->text(), QString::fromUtf8(lang.FirstChoice));
        EXPECT_EQ(dialogs[1]->Buttons.size(), 3u);
        for (size_t i = 0; i < dialogs.size(); ++i) {
            TTrackProcessorWelcomeDialog &d = *dialogs[i];
            d.show();
            settle();
            SCOPED_TRACE(d.objectName().toStdString() + " " + lang.Suffix);
            EXPECT_FALSE(d.windowTitle().startsWith(QLatin1Char('#')));
            EXPECT_FALSE(d.WizardCaptionLabel->text().startsWith(QLatin1Char('#')));
            for (QLabel *l : d.HintLabels)
                EXPECT_FALSE(l->text().isEmpty());
            EXPECT_EQ(ctltest::textsThatDoNotFit(d), QStringList());
            EXPECT_EQ(cutLabels(d), QStringList());
            // The buttons sit on the grey gradient: darker at the top.
            const QImage shot = d.MainPaintBox->grab().toImage();
            // Both samples come from column 2, near the left edge: row 2 against the third row
            // from the bottom, for a height of 200 rows 2 and 197.
            EXPECT_LT(qGray(shot.pixel(2, 2)), qGray(shot.pixel(2, shot.height() - 3)));
            EXPECT_TRUE(ctltest::savePicture(d, QStringLiteral("trackproc-welcome%1-%2.png")
                                                    .arg(i + 1)
                                                    .arg(QLatin1String(lang.Suffix))));
        }
    }
}

TEST_F(TrackProcessorDialogs, MissingTextsAndThePictureBesideTheProgram)
{
    {
        // A program folder without the text file: every key shows as missing.
        klstest::TempFolder folder;
        // The name lies in an empty temporary folder; a missing text then appears as its key in ?(
        // ).
        InitKlsCfg(folder.file(QStringLiteral("klarisonic")));
        TTrackProcessorWelcome dialog(&main);
        EXPECT_EQ(dialog.ChoiceLabels[0]->text(), QStringLiteral("?(itmSelect001)"));
        EXPECT_EQ(dialog.HintLabels[1]->text(), QStringLiteral("?(HintMethod002)"));
        // Back to the real texts before the picture checks build further dialogs.
        InitKlsCfg(klstest::programFile());
    }
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // The picture's name is the program's name without its last suffix plus top.jpg: /b/app.exe
    // looks for /b/apptop.jpg.
    const QString picture = program.path() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral("top.jpg");
    // A picture left by an interrupted run would break the check for an empty image.
    QFile::remove(picture);
    {
        TTrackProcessorWelcome dialog(&main);
        EXPECT_TRUE(dialog.Image1->pixmap().isNull());
    }
    // The odd size identifies the picture; colours are not compared because JPG does not keep them
    // exactly.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(picture, "JPG"));
    {
        TTrackProcessorWelcome dialog(&main);
        EXPECT_EQ(dialog.Image1->pixmap().size(), QSize(60, 40));
    }
    // The picture lies beside the test program itself, so if it stayed, dialogs in later tests
    // would load it.
    QFile::remove(picture);
}

TEST_F(TrackProcessorDialogs, TheFileOrderIsNumberedMovedAndReturnedBare)
{
    for (int language : {0, 1}) {
        SetProgramLanguage(language);
        TKlsTrkProSortFiles dialog(&main);
        dialog.SetItems({QStringLiteral("/rec/a.wav"), QStringLiteral("/rec/b.wav")});
        // OK stays disabled until the dialog is shown, even though two files are already set.
        EXPECT_FALSE(dialog.BtnOk->isEnabled());
        dialog.show();
        settle();
        EXPECT_EQ(dialog.Items(), QStringList({"0001 /rec/a.wav", "0002 /rec/b.wav"}));
        EXPECT_TRUE(dialog.BtnOk->isEnabled());
        // Stands in for the file picker: what it appends to List is numbered on from the present
        // end, here 0003 to 0005. The name with a space checks that only the number is cut off
        // again on OK.
        dialog.OnAddFiles = [](QObject *, QStringList &List) {
            List << QStringLiteral("/rec/c.wav") << QStringLiteral("/rec/d e.wav") << QStringLiteral("/rec/f.wav");
        };
        // A click made by code does not move the focus, so it is set first to have the dialog
        // start from where a user's click leaves it.
        dialog.BtnAdd->setFocus();
        dialog.BtnAdd->click();
        EXPECT_EQ(dialog.Items(), QStringList({"0001 /rec/a.wav", "0002 /rec/b.wav", "0003 /rec/c.wav",
                                               "0004 /rec/d e.wav", "0005 /rec/f.wav"}));
        // Return now accepts the list rather than pressing Add again.
        EXPECT_EQ(dialog.focusWidget(), dialog.BtnOk);
        EXPECT_EQ(ctltest::textsThatDoNotFit(dialog), QStringList());
        EXPECT_TRUE(ctltest::savePicture(dialog, QStringLiteral("trackproc-file-order-%1.png")
                                                     .arg(language == 0 ? QStringLiteral("de") : QStringLiteral("en"))));
        // Row 3 is "d e.wav". The numbers belong to the positions, so after the move it carries
        // 0003 and c.wav gets 0004.
        dialog.ListBox->setCurrentRow(3);
        dialog.BtnUp->click();
        EXPECT_EQ(dialog.ListBox->currentRow(), 2);
        EXPECT_EQ(dialog.Items().mid(2, 2), QStringList({"0003 /rec/d e.wav", "0004 /rec/c.wav"}));
        // Shift+Down moves it back; Down alone does not move.
        QTest::keyClick(dialog.ListBox, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(dialog.Items().mid(2, 2), QStringList({"0003 /rec/c.wav", "0004 /rec/d e.wav"}));
        dialog.ListBox->setCurrentRow(0);
        QTest::keyClick(dialog.ListBox, Qt::Key_Delete);
        // Deleting does not renumber: b.wav keeps 0002 although it is now first.
        EXPECT_EQ(dialog.Items().first(), QStringLiteral("0002 /rec/b.wav"));
        EXPECT_EQ(dialog.ListBox->currentRow(), 0);
        dialog.ListBox->setCurrentRow(dialog.ListBox->count() - 1);
        dialog.BtnRemove->click();
        // Four lines were left and the last, row 3, is removed; the selection falls back to row 2
        // instead of getting lost.
        EXPECT_EQ(dialog.ListBox->currentRow(), dialog.ListBox->count() - 1);
        dialog.BtnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // OK strips the numbers, so the caller reads plain paths in the chosen order.
        EXPECT_EQ(dialog.Items(), QStringList({"/rec/b.wav", "/rec/c.wav", "/rec/d e.wav"}));
    }
    {
        // The first file added to an empty list: Return accepts it as well.
        TKlsTrkProSortFiles first(&main);
        first.show();
        settle();
        first.OnAddFiles = [](QObject *, QStringList &List) { List << QStringLiteral("/rec/a.wav"); };
        first.BtnAdd->setFocus();
        first.BtnAdd->click();
        EXPECT_TRUE(first.BtnOk->isEnabled());
        EXPECT_EQ(first.focusWidget(), first.BtnOk);
    }
    TKlsTrkProSortFiles dialog(&main);
    dialog.SetItems({QStringLiteral("x")});
    dialog.show();
    dialog.BtnClear->click();
    EXPECT_FALSE(dialog.BtnOk->isEnabled());
    // The dialog's minimum width must hold against a smaller request.
    dialog.resize(100, 100);
    EXPECT_GE(dialog.width(), 560);
}

TEST_F(TrackProcessorDialogs, TheSongListChooserOffersTheListsAndNamesNewOnes)
{
    // Each section is a song list except SelectedList, which must not be offered. Rock stands
    // before Jazz in the file, so the expected order also shows the sorting.
    ASSERT_TRUE(klstest::writeAll(CfgListFileName(), "[Rock]\n1=a.mp3\n[SelectedList]\nName=Rock\n[Jazz]\n1=b.mp3\n"));
    SetProgramLanguage(1);
    {
        TTrackProcessorExportSongListForm form(&main);
        form.show();
        settle();
        QStringList names;
        for (int i = 0; i < form.ListBox->count(); ++i)
            names << form.ListBox->item(i)->text();
        EXPECT_EQ(names, QStringList({"Jazz", "Rock"}));
        EXPECT_FALSE(form.BtnOk->isEnabled());
        EXPECT_TRUE(form.rbAdd->isChecked());
        EXPECT_EQ(ctltest::textsThatDoNotFit(form), QStringList());
        form.ListBox->setCurrentRow(1);
        // Setting the row by code sends no click, so the handler is called directly; row 1 of the
        // sorted names is Rock.
        form.ListBoxClick();
        EXPECT_TRUE(form.BtnOk->isEnabled());
        EXPECT_EQ(form.ListName, QStringLiteral("Rock"));
        EXPECT_FALSE(form.NewList);
    }
    struct Case {
        std::optional<QString> Typed;
        // Also the value expected of NewList: a new list is reported only when the form accepts
        // the name and closes.
        bool Closes;
        QString Name;
        bool ErrorBox;
    };
    // Brackets and outer blanks are removed first: " [Party] " becomes Party, while "[ ] " leaves
    // nothing and the form stays open without a message. A name already in the file brings up the
    // error box.
    const Case cases[] = {
        {QStringLiteral(" [Party] "), true, QStringLiteral("Party"), false},
        {QStringLiteral("[ ] "), false, QString(), false},
        {std::nullopt, false, QString(), false},
        {QStringLiteral("Jazz"), false, QString(), true},
        // Lists are ini sections, whose names compare without regard to case.
        {QStringLiteral("jazz"), false, QString(), true},
    };
    for (const Case &c : cases) {
        // The answers are queued before the click and used in order: first the text, then OK for
        // the error box.
        klstest::ScriptedDialogs scripted;
        scripted.answerText(c.Typed);
        if (c.ErrorBox)
            scripted.answer(kls::MsgResult::Ok);
        TTrackProcessorExportSongListForm form(&main);
        form.show();
        form.BtnNew->click();
        EXPECT_EQ(!form.isVisible(), c.Closes);
        EXPECT_EQ(form.NewList, c.Closes);
        EXPECT_EQ(form.ListName, c.Name);
        if (c.ErrorBox) {
            // Stops here on a wrong count, since the next lines read the second entry; the first
            // is the question for the name.
            ASSERT_EQ(scripted.asked().size(), 2);
            EXPECT_TRUE(scripted.asked()[1].Text.startsWith(*c.Typed + QStringLiteral("\n\n")));
            EXPECT_FALSE(scripted.asked()[1].Text.contains(QStringLiteral("?(")));
        }
    }
}

TEST_F(TrackProcessorDialogs, TheQuickHelpStaysInsideTheScreenAndClosesAtAKey)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The pop-up deletes itself after closing; QPointer turns null then, where a plain pointer
    // would dangle.
    QPointer<TTrackProcessorHelp> help = new TTrackProcessorHelp(&main);
    // The x position is only 30 from the right edge, so the pop-up has to move left. The empty
    // last line must not add a line break to the text.
    help->ShowAt(work.width() - 30, 300,
                 {QStringLiteral("Scans the recording for pauses."), QStringLiteral("Second line"), QString()});
    settle();
    // QRect's right() is left plus width minus 1, hence the + 1. On a screen 1000 wide the pop-up
    // ends at 980, and its lower edge sits on the given y of 300.
    EXPECT_EQ(help->geometry().right() + 1, work.width() - 20);
    EXPECT_EQ(help->geometry().bottom() + 1, 300);
    EXPECT_EQ(help->InfoLabel->text(), QStringLiteral("Scans the recording for pauses.\nSecond line"));
    EXPECT_LE(help->InfoLabel->heightForWidth(help->InfoLabel->width()), help->InfoLabel->height());
    EXPECT_TRUE(ctltest::savePicture(*help, QStringLiteral("trackproc-quick-help.png")));
    QTest::keyClick(help, Qt::Key_Escape);
    settle();
    // Plain event processing outside a running event loop does not carry out deferred deletions,
    // so they are sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull());
}

} // namespace
