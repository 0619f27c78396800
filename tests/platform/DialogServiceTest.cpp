/*
 * Asks message box, file, colour and text questions through kls::dialogs() and checks both the
 * answers and what was recorded about each question. In the scripted tests answers are queued
 * first, a ScopedDialogService puts the scripted service in use until the end of the test, and
 * each question then takes the next fitting answer. Trouble is reported as text to a callback,
 * which collects it in failures, while the caller still gets an answer and goes on. The headless
 * tests install no service and check the defaults that remain.
 */
#include "platform/core/DialogService.h"
#include "platform/core/ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace {

using kls::MsgButtons;
using kls::MsgIcon;
using kls::MsgResult;

TEST(ScriptedDialogService, AnswersInOrderAndRecordsEveryQuestion)
{
    QStringList failures;
    // The callback holds failures by reference, so the list is declared before the service. The
    // scope comes last and is therefore undone first, while the service it installed still exists.
    kls::ScriptedDialogService scripted([&](const QString &m) { failures.append(m); });
    kls::ScopedDialogService scope(scripted);
    scripted.answer(MsgResult::Retry);
    // The second argument is the state of the check box, returned as CheckBoxChecked beside the
    // button.
    scripted.answer(MsgResult::No, true);
    scripted.answerFile("/a/b.wav");
    scripted.answerColor(0x123456);
    // A scripted nullopt is an answer in its own right: the text question returns it and no
    // failure is reported.
    scripted.answerText(std::nullopt);

    EXPECT_EQ(kls::messageBox("Disk full", "Store", MsgButtons::AbortRetryIgnore, MsgIcon::Error, 1), MsgResult::Retry);
    kls::MessageBoxRequest box;
    box.Caption = "Ask";
    box.Text = "Again?";
    box.Buttons = MsgButtons::YesNo;
    box.CheckBoxText = "Do not ask again";
    const kls::MessageBoxAnswer answer = kls::dialogs().messageBox(box);
    EXPECT_EQ(answer.Button, MsgResult::No);
    EXPECT_TRUE(answer.CheckBoxChecked);
    EXPECT_EQ(kls::dialogs().openFileName({"Open", "/a", "", "*.wav", nullptr}), "/a/b.wav");
    EXPECT_EQ(kls::dialogs().color("Colour", 0xFFFFFF), std::optional<quint32>(0x123456));
    EXPECT_EQ(kls::dialogs().inputText("Name", "Profile name", "x"), std::nullopt);

    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    EXPECT_EQ(scripted.pending(), 0);
    const auto asked = scripted.asked();
    // Stops the test here if a question is missing, since the checks below index up to asked[4].
    ASSERT_EQ(asked.size(), 5);
    EXPECT_EQ(asked[0].Caption, "Store");
    EXPECT_EQ(asked[0].Text, "Disk full");
    EXPECT_EQ(asked[0].Buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(asked[0].Icon, MsgIcon::Error);
    EXPECT_EQ(asked[0].DefaultButton, 1);
    EXPECT_EQ(asked[1].CheckBoxText, "Do not ask again");
    EXPECT_EQ(asked[2].kind, kls::ScriptedDialogService::Kind::OpenFile);
    EXPECT_EQ(asked[2].Filter, "*.wav");
    EXPECT_EQ(asked[4].FileName, "x");
}

// A question without a usable answer gets a fallback that declines: Cancel where the box has it,
// No for a Yes/No box.
TEST(ScriptedDialogService, UnscriptedQuestionsFailClearlyInsteadOfWaiting)
{
    QStringList failures;
    kls::ScriptedDialogService scripted([&](const QString &m) { failures.append(m); });
    kls::ScopedDialogService scope(scripted);

    // Nothing queued.
    EXPECT_EQ(kls::messageBox("Overwrite?", "Save", MsgButtons::YesNoCancel), MsgResult::Cancel);
    // A button the box does not have.
    scripted.answer(MsgResult::Ok);
    // The unusable Ok is used up by this question. Were it still queued, the count of pending
    // answers below would be 2, not 1.
    EXPECT_EQ(kls::messageBox("Go on?", "Ask", MsgButtons::YesNo), MsgResult::No);
    // An answer of the wrong kind stays queued.
    scripted.answerFile("/x.wav");
    EXPECT_EQ(kls::messageBox("Sure?", "Quit", MsgButtons::OkCancel), MsgResult::Cancel);
    EXPECT_EQ(scripted.pending(), 1);
    // The path that did not fit the message box serves the next file question, so this call adds
    // no fourth failure.
    EXPECT_EQ(kls::dialogs().saveFileName({"Save as", "", "", "", nullptr}), "/x.wav");

    ASSERT_EQ(failures.size(), 3);
    EXPECT_TRUE(failures[0].contains("no scripted answer left")) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains("Overwrite?"));
    EXPECT_TRUE(failures[0].contains("Yes/No/Cancel"));
    EXPECT_TRUE(failures[1].contains("Ok is not a button")) << failures[1].toStdString();
    EXPECT_TRUE(failures[2].contains("does not fit")) << failures[2].toStdString();
}

TEST(DialogService, HeadlessDefaultTakesTheDefaultButton)
{
    // The call returns the service installed before, so a null result also shows that no earlier
    // test left its own in place.
    ASSERT_EQ(kls::setDialogService(nullptr), nullptr);
    // The default button is an index from zero: 2 in Abort, Retry, Ignore gives Ignore. An index
    // past the end, such as 7 with two buttons, falls back to the first, Yes.
    EXPECT_EQ(kls::messageBox("t", "c", MsgButtons::AbortRetryIgnore, MsgIcon::Warning, 2), MsgResult::Ignore);
    EXPECT_EQ(kls::messageBox("t", "c", MsgButtons::YesNo, MsgIcon::None, 7), MsgResult::Yes);
    EXPECT_TRUE(kls::dialogs().openFileName({}).isEmpty());
    EXPECT_EQ(kls::dialogs().inputText("c", "l", "i"), std::nullopt);
}

TEST(ScriptedDialogService, FileDialogsReportTheChosenFilter)
{
    QStringList failures;
    kls::ScriptedDialogService scripted([&](const QString &m) { failures.append(m); });
    kls::ScopedDialogService scope(scripted);
    // The second argument is the chosen filter, counted from one: 3 is the MP3 entry of the three
    // in the request below.
    scripted.answerFile("/a/song.mp3", 3);
    scripted.answerFile("/a/take.wav");
    scripted.answerFiles({"/a/1.wav", "/a/2.wav"});
    scripted.answerFile("");

    bool ranOwnDialog = false;
    kls::FileDialogRequest save{"Save", "/a/", "song", "RIFF (*.wav);;ACM (*.wav);;MP3 (*.mp3)", nullptr, 2};
    // Run would show the caller's own dialog. Here it only raises a flag and returns an empty
    // answer, so calling it would also spoil the file check that follows.
    save.Run = [&] {
        ranOwnDialog = true;
        return kls::FileDialogAnswer{};
    };
    kls::FileDialogAnswer a = kls::dialogs().fileDialog(kls::FileDialogKind::Save, save);
    EXPECT_EQ(a.Files, QStringList{"/a/song.mp3"});
    EXPECT_EQ(a.FilterIndex, 3);
    EXPECT_FALSE(ranOwnDialog) << "scripted answers never show the suite's dialog";
    // The same request again, but the next answer names no filter, so the 2 set in the request
    // comes back.
    a = kls::dialogs().fileDialog(kls::FileDialogKind::Save, save);
    EXPECT_EQ(a.Files, QStringList{"/a/take.wav"});
    EXPECT_EQ(a.FilterIndex, 2) << "without a scripted filter the one asked for stays";
    a = kls::dialogs().fileDialog(kls::FileDialogKind::OpenMany, {"Open", "/a/", "", "", nullptr, 1});
    EXPECT_EQ(a.Files, QStringList({"/a/1.wav", "/a/2.wav"}));
    a = kls::dialogs().fileDialog(kls::FileDialogKind::Open, {"Open", "/a/", "", "", nullptr, 1});
    EXPECT_TRUE(a.Files.isEmpty());

    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    const auto asked = scripted.asked();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[0].kind, kls::ScriptedDialogService::Kind::SaveFile);
    EXPECT_EQ(asked[0].FileName, "song");
    EXPECT_EQ(asked[0].FilterIndex, 2);
    EXPECT_EQ(asked[2].kind, kls::ScriptedDialogService::Kind::OpenFiles);
    EXPECT_EQ(asked[3].kind, kls::ScriptedDialogService::Kind::OpenFile);
}

TEST(DialogService, HeadlessFileDialogsCancelWithoutShowingTheSuitesDialog)
{
    ASSERT_EQ(kls::setDialogService(nullptr), nullptr);
    // The filter number 4 differs from the 1 that Run would return, so the result shows which of
    // the two it came from.
    kls::FileDialogRequest request{"Save", "", "", "", nullptr, 4};
    bool ran = false;
    request.Run = [&] {
        ran = true;
        return kls::FileDialogAnswer{{"/x.wav"}, 1};
    };
    const kls::FileDialogAnswer a = kls::dialogs().fileDialog(kls::FileDialogKind::Save, request);
    EXPECT_TRUE(a.Files.isEmpty());
    EXPECT_EQ(a.FilterIndex, 4);
    EXPECT_FALSE(ran);
}

TEST(DialogService, ButtonSets)
{
    // List equality includes the order, which is what a default button index counts along.
    EXPECT_EQ(kls::buttonsOf(MsgButtons::RetryCancel), QList<MsgResult>({MsgResult::Retry, MsgResult::Cancel}));
    // Pins the numeric values, so that reordering the enumeration cannot change them unnoticed.
    EXPECT_EQ(int(MsgResult::Yes), 6);
    EXPECT_EQ(int(MsgResult::Ignore), 5);
}

} // namespace
