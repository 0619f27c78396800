/*
 * Exercises an integer and a floating-point spin edit as live widgets: text goes in through
 * setters, key clicks or arrow clicks, and comes back out as value, validity, text and background
 * colour. The fixture gives each test a fresh host window and a second line edit, because moving
 * the focus there is what makes a spin edit correct its text. Many tests build on state left by
 * their earlier steps, such as limits, digits or locale, so the order of statements matters.
 */
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"

#include "ControlTestSupport.h"

#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ctltest;

namespace {

class VclxSpinEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host owns the spin edit and this line edit as child widgets, so the raw pointers
        // stay valid until the fixture is destroyed.
        host = makeHost();
        other = new QLineEdit(host.get());
        other->move(10, 200);
        other->show();
    }
    // The default locale is global to the process. Without this reset the German locale of one
    // test would change the separator expected by later ones.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    template <class Edit> Edit *edit()
    {
        auto *e = new Edit(host.get());
        e->move(10, 10);
        e->show();
        return e;
    }
    static QColor background(QLineEdit *e) { return e->palette().color(QPalette::Base); }
    // The argument only names the widget being left at the call site; the focus change itself does
    // the work.
    void leave(QWidget *) { other->setFocus(); }

    std::unique_ptr<QWidget> host;
    QLineEdit *other = nullptr;
};

TEST_F(VclxSpinEditTest, ValueFromTextWithAndWithoutRange)
{
    TVclxSpinEdit *e = edit<TVclxSpinEdit>();
    EXPECT_EQ(e->text(), "0");
    struct Case {
        int min, max;
        QString text;
        int value;
        bool valid;
    };
    const Case cases[] = {
        {0, 0, "-123456", -123456, true}, // equal limits: no range
        {0, 0, "abc", 0, false},          {1, 10, "5", 5, true},
        {1, 10, "12", 10, false},         {1, 10, "-3", 1, false},
        {1, 10, "x", 1, false},           {1, 10, "+7", 7, true},
        {0, 0, "99999999999", 0, false},  // does not fit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Setting a limit can rewrite the current text, so each case starts from equal limits and
        // sets its text again after the new ones. Otherwise "12" could already have become "10"
        // before it is judged.
        e->SetMinValue(0);
        e->SetMaxValue(0);
        e->setText(c.text);
        e->SetMinValue(c.min);
        e->SetMaxValue(c.max);
        e->setText(c.text);
        EXPECT_EQ(e->Value(), c.value);
        EXPECT_EQ(e->IsValidText(), c.valid);
    }
    e->SetMinValue(0);
    e->SetMaxValue(0);
    e->SetValue(-5000);
    EXPECT_EQ(e->text(), "-5000");
}

TEST_F(VclxSpinEditTest, OutOfRangeTurnsRedUntilLeaving)
{
    TVclxSpinEdit *e = edit<TVclxSpinEdit>();
    const QColor valid = e->Color();
    int changes = 0, exits = 0;
    e->OnChange = [&](QObject *) { ++changes; };
    e->OnExit = [&](QObject *) { ++exits; };
    // The handlers are attached before the limits are set, so the later check on changes is a
    // lower bound, not an exact count.
    e->SetMaxValue(10);
    e->SetMinValue(1); // raises the value 0 to 1
    EXPECT_EQ(e->text(), "1");
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, "12");
    EXPECT_EQ(e->text(), "12");
    EXPECT_EQ(background(e), QColor(255, 0, 0));
    EXPECT_GE(changes, 2);
    saveArtifact(e, "VclxSpinEdit-error");
    // Typing leaves 12 in place and only marks it. Losing the focus clamps it to 10, restores the
    // valid colour and raises OnExit once.
    leave(e);
    EXPECT_EQ(e->text(), "10");
    EXPECT_EQ(background(e), valid);
    EXPECT_EQ(exits, 1);
    saveArtifact(e, "VclxSpinEdit");
    // Lowering the maximum lowers the value first.
    e->SetMaxValue(4);
    EXPECT_EQ(e->text(), "4");
    // Colours apply to the state they belong to.
    e->SetColor(Qt::yellow);
    EXPECT_EQ(background(e), QColor(Qt::yellow));
    e->SetErrorColor(Qt::magenta);
    e->setText("zz");
    EXPECT_EQ(background(e), QColor(Qt::magenta));
}

TEST_F(VclxSpinEditTest, TypingFilter)
{
    TVclxSpinEdit *e = edit<TVclxSpinEdit>();
    e->setFocus();
    e->setText("");
    // The filter judges single characters, not the number as a whole: "a" and "." are dropped,
    // while "1-2+" passes although it is no integer.
    QTest::keyClicks(e, "1a-2.+");
    EXPECT_EQ(e->text(), "1-2+");
    QTest::keyClick(e, Qt::Key_Return); // refused, nothing happens
    EXPECT_EQ(e->text(), "1-2+");
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), "1-2");

    // Without the editor only the arrows change the value.
    e->setText("5");
    e->SetEditorEnabled(false);
    // With the cursor behind the 5, Backspace would have a character to remove if it got through.
    e->setCursorPosition(1);
    QTest::keyClicks(e, "7");
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClick(e, Qt::Key_Delete);
    EXPECT_EQ(e->text(), "5");
    QTest::keyClick(e, Qt::Key_Up);
    EXPECT_EQ(e->text(), "6");
    e->selectAll();
    QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier); // cut refused
    EXPECT_EQ(e->text(), "6");
    EXPECT_FALSE(e->IsValidChar('\b'));
    EXPECT_TRUE(e->IsValidChar(QChar(3))); // copy still works
}

TEST_F(VclxSpinEditTest, ArrowsStepAndReadOnlyRefuses)
{
    TVclxSpinEdit *e = edit<TVclxSpinEdit>();
    e->SetIncrement(5);
    e->SetMaxValue(12);
    e->SetValue(3);
    // 3 + 5 gives 8; the next step would give 13 and stops at 12. Down then counts from the
    // clamped value, 12 - 5 = 7.
    e->Button()->UpButton()->click();
    EXPECT_EQ(e->Value(), 8);
    e->Button()->UpButton()->click();
    EXPECT_EQ(e->Value(), 12); // clamped
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(e->Value(), 7);
    e->SetReadOnly(true);
    e->Button()->DownButton()->click();
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(e->Value(), 7);
    // The arrows sit at the right, inside the frame.
    EXPECT_EQ(e->Button()->geometry(), QRect(e->width() - 17, 2, 15, e->height() - 4));
    EXPECT_GE(e->height(), e->minimumHeight());
}

TEST_F(VclxSpinEditTest, AutoSelectOnEntry)
{
    TVclxSpinEdit *e = edit<TVclxSpinEdit>();
    e->setText("123");
    e->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(e->selectedText(), "123");
    leave(e);
    e->SetAutoSelect(false);
    // A plain QLineEdit selects its text on Tab focus by itself, so this reason shows that
    // switching AutoSelect off suppresses that too.
    e->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(e->selectedText().isEmpty());
}

TEST_F(VclxSpinEditTest, DoubleReadsCommaAndWritesLocaleSeparator)
{
    TVclxSpinEditDouble *d = edit<TVclxSpinEditDouble>();
    d->SetCommaDigits(2);
    d->SetValue(1.5);
    EXPECT_EQ(d->text(), "1.50");
    d->setText("1,25");
    EXPECT_DOUBLE_EQ(d->Value(), 1.25);
    EXPECT_TRUE(d->IsValidText());
    d->setText("2.5e1");
    EXPECT_DOUBLE_EQ(d->Value(), 25.0);
    // "inf" and "nan" are refused like any other word, although common number parsers accept them;
    // Value falls back to 0.
    for (const char *bad : {"abc", "inf", "nan", ""}) {
        SCOPED_TRACE(bad);
        d->setText(bad);
        EXPECT_FALSE(d->IsValidText());
        EXPECT_DOUBLE_EQ(d->Value(), 0.0);
    }
    // The control already exists here, so it has to look up the default locale when it writes, not
    // when it is created.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    d->SetValue(1.5);
    EXPECT_EQ(d->text(), "1,50");
    EXPECT_DOUBLE_EQ(d->Value(), 1.5);
}

TEST_F(VclxSpinEditTest, DoubleRangeDigitsAndTyping)
{
    TVclxSpinEditDouble *d = edit<TVclxSpinEditDouble>();
    d->SetMaxValue(2.0);
    d->SetMinValue(-1.0);
    d->SetIncrement(0.75);
    d->SetValue(1.0);
    EXPECT_EQ(d->text(), "1.0");
    // 1.0 + 0.75 = 1.75 is shown with one digit as "1.8". The next step passes 2.0 and is clamped.
    d->UpClick();
    EXPECT_EQ(d->text(), "1.8");
    d->UpClick();
    EXPECT_EQ(d->text(), "2.0");
    d->setText("3");
    EXPECT_FALSE(d->IsValidText());
    EXPECT_DOUBLE_EQ(d->Value(), 2.0);

    struct Digits {
        int in, stored;
    };
    // Digits are limited to 0..20. The last case leaves 3 digits set, which gives "0.500" below.
    for (Digits c : {Digits{25, 20}, Digits{-1, 0}, Digits{3, 3}}) {
        d->SetCommaDigits(c.in);
        EXPECT_EQ(d->CommaDigits(), c.stored);
    }
    d->SetValue(0.5);
    EXPECT_EQ(d->text(), "0.500");
    d->setText("oops");
    d->SetCommaDigits(1); // an invalid text is kept
    EXPECT_EQ(d->text(), "oops");

    d->setFocus();
    d->setText("");
    // The filter also lets the exponent letter and both separators through; only "x" is dropped.
    QTest::keyClicks(d, "1e,x-.");
    EXPECT_EQ(d->text(), "1e,-.");
    leave(d);
    EXPECT_EQ(d->text(), "-1.0"); // invalid text normalised to the minimum
    saveArtifact(d, "VclxSpinEditDouble");
}

} // namespace
