// The track assistant (its list lines, the commands its buttons and list
// send, its place and tick box in the ini) and the track start/stop question,
// with pictures of both in German and English.
#include "EditorFixture.h"

#include "editor/forms/KlsEditSetTrackStartStop.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace editortest;

namespace {

// The tests play the owner of the window: they fill it through SetTrackCount, SetTrack and
// SelectTrack and collect what it sends back through OnCommand. Each command is a pair of a number
// and an index. The buttons send 0 to 5 with index 0, a chosen list line sends 6 with its place
// counted from 1.
class TrackAssistent : public EditorTest {
protected:
    // The window as its owner makes it, recording the commands it sends.
    std::unique_ptr<TKlsEditorTrackAssistentForm> make()
    {
        auto form = std::make_unique<TKlsEditorTrackAssistentForm>();
        // The handler writes into the fixture's list, so a form must not outlive the fixture; the
        // tests keep their forms in local variables.
        form->OnCommand = [this](QObject *, int Command, int Index) { commands.push_back({Command, Index}); };
        return form;
    }
    static QStringList lines(const TKlsEditorTrackAssistentForm &Form)
    {
        QStringList l;
        for (int i = 0; i < Form.ListBox->count(); ++i)
            l << Form.ListBox->item(i)->text();
        return l;
    }
    std::vector<std::pair<int, int>> commands;
};

using Commands = std::vector<std::pair<int, int>>;

TEST_F(TrackAssistent, LinesShowNumberStartAndLengthAndFollowTheFirstNumber)
{
    auto form = make();
    form->SetTrackCount(3);
    // Times are in milliseconds and the stop belongs to the track, so the length is stop - start +
    // 1: 60999 - 0 + 1 = 61000, shown as 01:01.000. A track whose start equals its stop is
    // therefore 1 ms long, as the second one shows.
    form->SetTrack(1, 0, 60999);
    form->SetTrack(2, 61000, 61000);
    form->SetTrack(3, 61000, 65999);
    form->SetTrack(4, 0, 1000); // no such line
    // Tracks are counted from 1. An index of 0 or beyond the count is ignored and adds no line.
    form->SetTrack(0, 0, 1000);
    EXPECT_EQ(lines(*form), (QStringList{QStringLiteral("01  00:00.000  01:01.000"),
                                         QStringLiteral("02  01:01.000  00:00.001"),
                                         QStringLiteral("03  01:01.000  00:05.000")}));
    // The lines that are already there are renumbered at once, without setting their tracks again.
    form->SetFirstTrackNumber(10);
    EXPECT_EQ(lines(*form), (QStringList{QStringLiteral("10  00:00.000  01:01.000"),
                                         QStringLiteral("11  01:01.000  00:00.001"),
                                         QStringLiteral("12  01:01.000  00:05.000")}));
    // Tracks of an hour and more keep counting minutes.
    form->SetTrack(1, 3600000, 3600000 + 5999999);
    // The stop lies 5999999 ms after the start, so the length is 6000000 ms, or 100 minutes. The
    // minutes simply grow to three digits.
    EXPECT_EQ(form->ListBox->item(0)->text(), QStringLiteral("10  60:00.000  100:00.000"));
    // Fewer tracks: lines go from the top; more: empty lines are appended.
    form->SetTrackCount(2);
    // The lines that remain keep the numbers 11 and 12 they already had; they are not counted
    // again from 10.
    EXPECT_EQ(lines(*form), (QStringList{QStringLiteral("11  01:01.000  00:00.001"),
                                         QStringLiteral("12  01:01.000  00:05.000")}));
    form->SetTrackCount(4);
    EXPECT_EQ(form->ListBox->count(), 4);
    // An appended line stays without text, even without a number, until SetTrack fills it.
    EXPECT_EQ(form->ListBox->item(3)->text(), QString());
    form->SetTrackCount(0);
    EXPECT_EQ(form->ListBox->count(), 0);
    EXPECT_TRUE(commands.empty());
}

TEST_F(TrackAssistent, ButtonsAndListClicksSendTheirCommandsAndTheOwnersChangesNone)
{
    auto form = make();
    form->show();
    settle();
    for (TVclxButton *b : {form->BtnStart, form->BtnStop, form->BtnSplit, form->BtnDelete, form->BtnClear,
                           form->BtnBack})
        QTest::mouseClick(b, Qt::LeftButton);
    // The order of the clicks above is the order of the command numbers, and a button sends index
    // 0.
    EXPECT_EQ(commands, (Commands{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    commands.clear();

    form->SetTrackCount(3);
    for (int i = 1; i <= 3; ++i)
        form->SetTrack(i, i * 1000, i * 1000 + 500);
    form->SelectTrack(2);
    // Track 2 is row 1, since rows count from 0.
    EXPECT_EQ(form->ListBox->currentRow(), 1);
    form->SelectTrack(0);
    EXPECT_TRUE(form->ListBox->selectedItems().isEmpty());
    // A line is selected again first, so that the index beyond the end has a selection to clear.
    form->SelectTrack(2);
    form->SelectTrack(4);
    EXPECT_TRUE(form->ListBox->selectedItems().isEmpty());
    // Selecting from the owner's side must stay silent. Otherwise an owner that follows its
    // current track would get its own change back as a command.
    EXPECT_TRUE(commands.empty());

    QListWidget *list = form->ListBox;
    // The click goes to the viewport, because that is the widget of the list that receives the
    // mouse and the one visualItemRect measures in.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(commands, (Commands{{6, 3}, {6, 1}}));
    // The line already selected, clicked again (the owner's current track
    // has moved on meanwhile), and one line down with the keyboard.
    commands.clear();
    // The row does not change with this click, so a handler that only followed the current row
    // would miss it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(commands, (Commands{{6, 1}, {6, 2}}));
}

TEST_F(TrackAssistent, ItsPlaceAndTheTickBoxAreKeptInTheIni)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // Nothing stored: centred on the screen, at the designed size, ticked.
        auto form = make();
        EXPECT_EQ(form->width(), TKlsEditorTrackAssistentForm::DesignedWidth);
        EXPECT_EQ(form->height(), TKlsEditorTrackAssistentForm::DesignedHeight);
        // Half of the free space goes to each side of the available area, which may itself start
        // away from 0.
        EXPECT_EQ(form->x(), area.left() + (area.width() - form->width()) / 2);
        EXPECT_EQ(form->y(), area.top() + (area.height() - form->height()) / 2);
        EXPECT_TRUE(form->IsAutoShow());
        form->show();
        settle();
        form->move(40, 50);
        form->resize(500, 420); // the width stays the designed one
        form->cbAuto->setChecked(false);
        int closes = 0;
        // The handler gets the action the form intends. caHide means that closing only hides the
        // window.
        form->OnClose = [&](QObject *, TCloseAction &Action) {
            ++closes;
            EXPECT_EQ(Action, caHide);
        };
        EXPECT_TRUE(form->close());
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(form->isVisible());
    }
    const QString ini = CfgIniFileName();
    TCfgRect stored;
    ReadIniFileRect(ini, QStringLiteral("Window"), QStringLiteral("TrackWizard"), stored);
    // The right and bottom edges are the last pixels inside the window, hence the -1: a top of 50
    // and a height of 420 give 469.
    EXPECT_EQ(stored, (TCfgRect{40, 50, 40 + TKlsEditorTrackAssistentForm::DesignedWidth - 1, 50 + 420 - 1}));
    // The fallback is true, so only an unticked state that was really stored gives false.
    EXPECT_FALSE(ReadIniFileBool(ini, QStringLiteral("Window"), QStringLiteral("TrackWizardAuto"), true));
    {
        auto form = make();
        // The place is taken over when the form is made; it does not have to be shown first.
        EXPECT_EQ(form->pos(), QPoint(40, 50));
        EXPECT_EQ(form->height(), 420);
        EXPECT_FALSE(form->IsAutoShow());
    }
    // A stored height below the designed one is not taken; a rectangle too
    // low to be a window centres the window vertically only.
    WriteIniFileRect(ini, QStringLiteral("Window"), QStringLiteral("TrackWizard"), TCfgRect{30, 20, 329, 119});
    // Rows 20 to 119 are a height of 100. That is less than the designed height, which is used
    // instead, but the stored corner still counts.
    EXPECT_EQ(make()->height(), TKlsEditorTrackAssistentForm::DesignedHeight);
    EXPECT_EQ(make()->pos(), QPoint(30, 20));
    // Rows 20 to 59 are a height of only 40. This makes the stored top unusable while the left
    // edge is kept.
    WriteIniFileRect(ini, QStringLiteral("Window"), QStringLiteral("TrackWizard"), TCfgRect{30, 20, 329, 59});
    auto low = make();
    EXPECT_EQ(low->x(), 30);
    EXPECT_EQ(low->y(), area.top() + (area.height() - low->height()) / 2);
}

TEST_F(TrackAssistent, AnOwnerThatRefusesTheCloseKeepsTheWindowOpen)
{
    auto form = make();
    form->show();
    settle();
    // With caNone the owner takes the close back, so close() returns false and the window stays.
    form->OnClose = [](QObject *, TCloseAction &Action) { Action = caNone; };
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    // The place is written all the same.
    TCfgRect stored;
    ReadIniFileRect(CfgIniFileName(), QStringLiteral("Window"), QStringLiteral("TrackWizard"), stored);
    EXPECT_EQ(stored.Right - stored.Left + 1, TKlsEditorTrackAssistentForm::DesignedWidth);
}

TEST_F(TrackAssistent, BackButtonHiddenAndExpressMode)
{
    const int language = GetProgramLanguage();
    SetProgramLanguage(1);
    auto plain = make();
    plain->show();
    settle();
    // The height is measured while the back button is still shown, as the reference for how far
    // the panel must shrink.
    const int panel = plain->BottomPanel->height();
    plain->HideBackButton();
    settle();
    EXPECT_FALSE(plain->BtnBack->isVisible());
    EXPECT_FALSE(plain->cbAuto->isVisible());
    EXPECT_TRUE(plain->BtnClear->isVisible());
    EXPECT_LE(plain->BottomPanel->height(), panel - plain->BtnBack->height());
    // The panel now ends at most 8 pixels below the clear button, so no empty row is left where
    // the hidden controls were.
    EXPECT_LE(plain->BottomPanel->height(), plain->BtnClear->geometry().bottom() + 8);

    auto express = make();
    express->show();
    // The mode is set on a window that is already visible. The back button stays and takes on the
    // splitting, while the tick box goes.
    express->SetExpressMode();
    settle();
    EXPECT_EQ(express->BtnBack->Caption(), QStringLiteral("Split tracks"));
    EXPECT_EQ(express->windowTitle(), QStringLiteral("Track express assistant"));
    EXPECT_TRUE(express->BtnBack->isVisible());
    EXPECT_FALSE(express->cbAuto->isVisible());
    SetProgramLanguage(language);
}

// ---- the question

TEST_F(TrackAssistent, TheQuestionsChoiceIsClampedAndRead)
{
    TKlsEditSetTrackStartStopForm form;
    struct Case {
        int Set, Expected;
        bool Move, Split;
    };
    // The choice is held between -1 and 1: 5 becomes 1 and -7 becomes -1. -1 means that neither
    // button is checked. The last case shows that a button can be checked again after that.
    for (const Case &c : {Case{0, 0, true, false}, Case{1, 1, false, true}, Case{-1, -1, false, false},
                          Case{5, 1, false, true}, Case{-7, -1, false, false}, Case{0, 0, true, false}}) {
        form.SetChoice(c.Set);
        EXPECT_EQ(form.GetChoice(), c.Expected) << c.Set;
        EXPECT_EQ(form.RadioButton1->isChecked(), c.Move) << c.Set;
        EXPECT_EQ(form.RadioButton2->isChecked(), c.Split) << c.Set;
    }
    // After neither, a click still checks just one.
    form.SetChoice(-1);
    form.show();
    settle();
    // The click lands 6 pixels from the left edge at half the height, where the round mark is.
    QTest::mouseClick(form.RadioButton2, Qt::LeftButton, {}, QPoint(6, form.RadioButton2->height() / 2));
    QTest::mouseClick(form.RadioButton1, Qt::LeftButton, {}, QPoint(6, form.RadioButton1->height() / 2));
    EXPECT_EQ(form.GetChoice(), 0);
    EXPECT_FALSE(form.RadioButton2->isChecked());
}

TEST_F(TrackAssistent, TheQuestionAnswersMoveSplitOrNothingAndStaysOnTheScreen)
{
    const int language = GetProgramLanguage();
    SetProgramLanguage(1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        bool ForStart;
        bool PickSplit, Ok;
        int Expected;
        QString Caption, Move;
    };
    const Case cases[] = {
        {true, false, true, 0, QStringLiteral("Set track start"), QStringLiteral("Move the start of the existing track")},
        {false, true, true, 1, QStringLiteral("Set track stop"), QStringLiteral("Move the stop of the existing track")},
        {true, true, false, -1, QStringLiteral("Set track start"), QStringLiteral("Move the start of the existing track")},
    };
    for (const Case &c : cases) {
        QString caption, move;
        // -2 is not a possible choice, so it shows up below if the lambda never reached the form.
        int preselected = -2;
        QRect placed;
        // Ask returns only when the question is closed, so everything done to the form has to be
        // queued before it and run in its own event loop. The values are copied out, because the
        // form is not available to the test afterwards.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TKlsEditSetTrackStartStopForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            caption = form->windowTitle();
            move = form->RadioButton1->text();
            preselected = form->GetChoice();
            placed = form->frameGeometry();
            // In the third case the split is picked and then cancelled, which must give -1 and not
            // the picked choice. The button is pressed last because it ends the question.
            if (c.PickSplit)
                form->RadioButton2->setChecked(true);
            (c.Ok ? form->BtnOk : form->BtnCancel)->Click();
        });
        // Asked at the screen's bottom right corner: moved back inside.
        EXPECT_EQ(TKlsEditSetTrackStartStopForm::Ask(nullptr, c.ForStart, area.bottomRight()), c.Expected);
        EXPECT_EQ(caption, c.Caption);
        EXPECT_EQ(move, c.Move);
        // Moving is the choice offered when the question opens, for the start as well as for the
        // stop.
        EXPECT_EQ(preselected, 0);
        // The corner it was asked at leaves no room to the right or below, so the whole frame has
        // to be shifted up and to the left.
        EXPECT_TRUE(area.contains(placed.topLeft()));
        EXPECT_LE(placed.right(), area.right());
        EXPECT_LE(placed.bottom(), area.bottom());
    }
    SetProgramLanguage(language);
}

TEST_F(TrackAssistent, PicturesInGermanAndEnglish)
{
    const int language = GetProgramLanguage();
    for (const int l : {0, 1}) {
        SetProgramLanguage(l);
        auto form = make();
        form->SetTrackCount(4);
        // Starts and stops in milliseconds with gaps between the tracks. The first one lasts
        // 184320 - 2150 + 1 = 182171 ms, shown as 03:02.171.
        const qint64 marks[][2] = {{2150, 184320}, {186900, 402777}, {405000, 611250}, {613010, 845999}};
        for (int i = 0; i < 4; ++i)
            form->SetTrack(i + 1, marks[i][0], marks[i][1]);
        form->SelectTrack(2);
        form->show();
        settle();
        for (QLabel *c : {form->lblTracks, form->lblPosition, form->lblLength})
            EXPECT_FALSE(c->text().startsWith(QLatin1Char('#')));
        // The caption's width in the button's own font plus 4 pixels must fit, which is checked in
        // each language because the texts differ in length.
        for (TVclxButton *b : {form->BtnStart, form->BtnStop, form->BtnSplit, form->BtnDelete, form->BtnClear,
                               form->BtnBack})
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->Caption()) + 4, b->width()) << b->Caption().toStdString();
        const QString suffix = l == 0 ? QStringLiteral("de") : QStringLiteral("en");
        EXPECT_TRUE(form->grab().save(klstest::artifactsFolder() + QStringLiteral("track-assistant-%1.png").arg(suffix)));

        TKlsEditSetTrackStartStopForm question;
        question.SetupForStop();
        question.SetChoice(0);
        question.show();
        settle();
        EXPECT_FALSE(question.RadioButton1->text().startsWith(QLatin1Char('#')));
        EXPECT_TRUE(question.grab().save(klstest::artifactsFolder()
                                         + QStringLiteral("track-start-stop-question-%1.png").arg(suffix)));
    }
    // The checks in this test do not return early, so the program's language is put back even when
    // one of them fails.
    SetProgramLanguage(language);
}

} // namespace
