/*
 * Runs the program's message windows without a person at the screen. Questions with a check box
 * are answered by klstest::ScriptedDialogs, which also records what was asked. The startup warning
 * and the exception window are real modal forms, pressed by a callback that whenModal queues
 * before the blocking call. The fixtures point the program's configuration at a test folder or
 * program file and reset it in TearDown, as that state is shared by the whole process.
 */
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsException.h"
#include "foundation/forms/ui/KlsWarning.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/IniFile.h"

#include "ControlTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using kls::MsgButtons;
using kls::MsgIcon;
using kls::MsgResult;

namespace {

// Runs `act` on the modal window once it is open.
void whenModal(std::function<void(QWidget *)> act)
{
    // The zero timer waits for an event loop, and the next one to run is the modal window's own.
    // So whenModal has to be called before the call that opens the window and blocks.
    QTimer::singleShot(0, [act] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        act(w);
    });
}

TEST(ChkMsgBox, AsksWithCheckBoxAndReportsItsState)
{
    klstest::ScriptedDialogs dialogs;
    // Answers are queued before the question comes. The second argument is the state in which the
    // check box is left.
    dialogs.answer(MsgResult::No, true);
    bool checked = false;
    const int r = MessageBoxWithCheck(nullptr, "Delete the selection?", "Editor",
                                      BoxYesNoCancel | BoxIconQuestion | BoxDefaultButton2, "Do not ask again", checked);
    // The function returns a plain number for the button: 7 for No, and in the tests below 1 for
    // OK and 2 for Cancel.
    EXPECT_EQ(r, 7);
    EXPECT_TRUE(checked);
    const auto asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 1);
    const auto &q = asked.front();
    EXPECT_EQ(q.Caption, "Editor");
    EXPECT_EQ(q.Text, "Delete the selection?");
    EXPECT_EQ(q.Buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(q.Icon, MsgIcon::Question);
    // BoxDefaultButton2 counts buttons from one, the recorded question from zero.
    EXPECT_EQ(q.DefaultButton, 1);
    EXPECT_EQ(q.CheckBoxText, "Do not ask again");
    // The state the box was opened with, taken from checked; the true above came back with the
    // answer.
    EXPECT_FALSE(q.CheckBoxChecked);
}

// Keeps the INI variant's section, key and skip result fixed, so that the tests differ in the
// stored value and in the answer given.
class ChkMsgBoxIni : public ::testing::Test {
protected:
    // Returns 99 when the question is skipped, a number none of the buttons gives. skipWhen is the
    // stored value of SkipAsk that means "do not ask".
    int ask(bool skipWhen, bool &checked)
    {
        return MessageBoxWithCheckIni(nullptr, "Text", "Caption", BoxOkCancel, "Never again", ini, "Editor",
                                      "SkipAsk", 99, skipWhen, checked);
    }
    klstest::TempFolder dir;
    // Made from dir, so it has to stay declared after it: members are initialised in the order of
    // declaration.
    QString ini = dir.file("klarisonic.ini");
};

TEST_F(ChkMsgBoxIni, SkipsWithoutAskingOrWriting)
{
    ASSERT_TRUE(klstest::writeAll(ini, "[Editor]\nSkipAsk=1\n"));
    klstest::ScriptedDialogs dialogs; // no answer: a question would fail
    bool checked = false;
    EXPECT_EQ(ask(true, checked), 99);
    // The caller's variable is set from the stored value although no box was shown.
    EXPECT_TRUE(checked);
    EXPECT_EQ(klstest::readAll(ini), "[Editor]\nSkipAsk=1\n");
}

TEST_F(ChkMsgBoxIni, WritesOnlyAChangedState)
{
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(MsgResult::Ok); // check box left alone
    bool checked = false;
    EXPECT_EQ(ask(true, checked), 1);
    // The check box was false before and after, so nothing is written and the file is not even
    // created.
    EXPECT_FALSE(QFile::exists(ini));

    // Cancel with the box checked: the new state is stored all the same, whatever button ended the
    // question.
    dialogs.answer(MsgResult::Cancel, true);
    EXPECT_EQ(ask(true, checked), 2);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(TIniFile(ini).ReadBool("Editor", "SkipAsk", false));
    // Now stored: skipped without a question.
    EXPECT_EQ(MessageBoxWithCheckIni(nullptr, "Text", "Caption", BoxOkCancel, "Never again", ini, "Editor",
                                     "SkipAsk", 42, true),
              42);
}

// Makes the temporary folder the program folder, so the forms find the text files a test writes
// there. TearDown resets the configuration before dir is destroyed.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(dir.file("klarisonic")); }
    void TearDown() override { InitKlsCfg(); }
    klstest::TempFolder dir;
};

TEST_F(ProgramFolderTest, StartupWarningTextsAndAnswer)
{
    // Each key is followed by its German and its English text. The texts of info2 start with "?"
    // and count as not there.
    ASSERT_TRUE(klstest::writeAll(dir.file("klswarning.txr"),
                                  "#info1\nErstens\nFirst\n#info2\n?(x)\n?(x)\n#info3\nDrittens\nThird\n"
                                  "#rbDontShowAgain\nNie wieder\nNever again\n"));
    {
        TStartupWarningForm form;
        // Each text found is followed by a blank, which explains the one at the end; info2 leaves
        // no gap.
        EXPECT_EQ(form.Memo->toPlainText(), "Erstens Drittens ");
        EXPECT_EQ(form.rbDontShowAgain->text(), "Nie wieder");
        // The OK button must be there to press: laid out whole inside the form.
        form.show();
        // Lets the pending show and layout events run; before that the button's geometry may not
        // be final.
        QCoreApplication::processEvents();
        const QRect ok = form.BtnOk->geometry();
        EXPECT_GE(ok.width(), 75);
        EXPECT_GE(ok.height(), 25);
        EXPECT_TRUE(form.rect().contains(ok)) << ok.x() << "," << ok.y();
    }
    struct Case {
        bool check;
        bool ok;
        bool result;
    };
    // The result tells whether to warn again. It is false in one case, box checked and OK pressed;
    // a checked box does not count when the form is rejected.
    for (Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.check << c.ok);
        whenModal([c](QWidget *w) {
            auto *form = qobject_cast<TStartupWarningForm *>(w);
            ASSERT_TRUE(form);
            form->rbDontShowAgain->setChecked(c.check);
            if (c.ok)
                form->BtnOk->Click();
            else
                form->reject();
        });
        EXPECT_EQ(ShowStartupWarningForm(), c.result);
    }
}

TEST(KlsException, MemoAndSenderTexts)
{
    const TExceptionInfo plain = ExceptionInfoOf(std::runtime_error("disk full"));
    EXPECT_EQ(plain.ClassName, "std::runtime_error");
    // Without a code or an address those lines are left out, and nothing follows the message.
    EXPECT_EQ(TExceptionForm::MemoText(plain, "Code", "Address"), "std::runtime_error\r\ndisk full");
    // Code and address are written as eight hexadecimal digits, so 0x40ABCD is padded to
    // 0x0040ABCD.
    TExceptionInfo fault{"EAccessViolation", "Access violation", 0xC0000005u, 0x0040ABCDu};
    EXPECT_EQ(TExceptionForm::MemoText(fault, "Code", "Address"),
              "EAccessViolation\r\nAccess violation\r\nCode = 0xC0000005\r\nAddress = 0x0040ABCD");

    EXPECT_EQ(TExceptionForm::SenderText(nullptr), "unknown");
    QWidget form;
    form.setObjectName("MainForm");
    auto *button = new QWidget(&form);
    button->setObjectName("BtnPlay");
    // A widget is named after its window and itself; the window alone gives its name once, and an
    // object that is no widget gets the TComponent form below.
    EXPECT_EQ(TExceptionForm::SenderText(button), "TWinControl = MainForm.BtnPlay");
    EXPECT_EQ(TExceptionForm::SenderText(&form), "TWinControl = MainForm");
    QObject timer;
    timer.setObjectName("TmrFollow");
    EXPECT_EQ(TExceptionForm::SenderText(&timer), "TComponent.name = TmrFollow");
}

// Loads the real program configuration, whose German texts the window shows, and puts back what
// the tests replace.
class KlsExceptionWindow : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
    void TearDown() override
    {
        // TerminateProcess is shared by the process, and a test below sets it to a lambda that
        // refers to its own local variable. It must not stay set once that test has returned.
        TExceptionForm::TerminateProcess = [](int code) { std::_Exit(code); };
        InitKlsCfg();
    }
};

TEST_F(KlsExceptionWindow, EscapedExceptionIsShownOnceAndTheProgramContinues)
{
    QObject sender;
    sender.setObjectName("TmrPlay");
    int shown = 0;
    // The callback may refer to shown because DeliverGuarded returns after the window has closed.
    whenModal([&](QWidget *w) {
        auto *form = qobject_cast<TExceptionForm *>(w);
        ASSERT_TRUE(form);
        ++shown;
        EXPECT_EQ(form->windowTitle(), "Unerwarteter Fehler");
        // MemoText joins the lines with "\r\n"; the text control hands them back with a plain
        // "\n".
        EXPECT_EQ(form->ExceptionMemo->toPlainText(), "std::out_of_range\nslot 101");
        EXPECT_EQ(form->SenderLabel->text(), "TComponent.name = TmrPlay");
        EXPECT_EQ(form->Button2->Caption(), "Weiter versuchen");
        // A second exception while the window is open is not shown.
        ShowExceptionForm(nullptr, std::logic_error("again"));
        ctltest::saveArtifact(form, "ExceptionForm");
        form->Button2->Click();
    });
    // The exception thrown by the handler ends in DeliverGuarded, which shows it with the sender's
    // name and returns false.
    const bool delivered = DeliverGuarded(&sender, []() -> bool { throw std::out_of_range("slot 101"); });
    EXPECT_FALSE(delivered);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(KlsExceptionWindow, TerminateEndsTheProcessWithCodeZero)
{
    // Starts at -1, so the 0 checked below can come from nothing but the call.
    int exitCode = -1;
    TExceptionForm::TerminateProcess = [&](int code) { exitCode = code; };
    whenModal([](QWidget *w) {
        auto *form = qobject_cast<TExceptionForm *>(w);
        ASSERT_TRUE(form);
        form->Button1->Click();
        // The real function would end the process at the click. The replacement returns, so the
        // window is closed here for ShowExceptionForm to come back.
        form->reject();
    });
    ShowExceptionForm(nullptr, std::runtime_error("x"));
    EXPECT_EQ(exitCode, 0);
}

} // namespace
