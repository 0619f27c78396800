/*
 * Checks that kls::TInputHold swallows mouse and key input to the controls of one window while it
 * lives, without disabling them and without affecting other windows. The first test keeps the hold
 * in an optional, so that the same input can be repeated once it has ended.
 */
#include "foundation/forms/ui/KlsInputHold.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

// A window with a button and an edit, and a second window beside it.
struct TwoWindows {
    // Declared first, because the controls below take these windows as parents, which also delete
    // them.
    QWidget held, other;
    QPushButton *button = new QPushButton("Go", &held);
    QLineEdit *edit = new QLineEdit(&held);
    QLineEdit *otherEdit = new QLineEdit(&other);
    TwoWindows()
    {
        auto *layout = new QVBoxLayout(&held);
        layout->addWidget(button);
        layout->addWidget(edit);
        held.show();
        other.show();
    }
};

TEST(KlsInputHold, DropsInputToTheWindowOnlyWhileItLivesAndLeavesStatesAlone)
{
    TwoWindows w;
    QSignalSpy clicks(w.button, &QPushButton::clicked);
    std::optional<kls::TInputHold> hold;
    hold.emplace(&w.held);
    QTest::mouseClick(w.button, Qt::LeftButton);
    QTest::keyClicks(w.edit, "abc");
    QTest::keyClicks(w.otherEdit, "xyz");
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(w.edit->text(), "");
    EXPECT_EQ(w.otherEdit->text(), "xyz") << "another window still takes input";
    EXPECT_TRUE(w.held.isEnabled());
    EXPECT_TRUE(w.button->isEnabled());

    hold.reset();
    QTest::mouseClick(w.button, Qt::LeftButton);
    QTest::keyClicks(w.edit, "abc");
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(w.edit->text(), "abc");
}

// The hold outlives its window here: it must cope both with input sent elsewhere and with its own
// end after the window is gone.
TEST(KlsInputHold, AWindowGoneWhileHeldIsNoTrouble)
{
    auto *window = new QWidget;
    kls::TInputHold hold(window);
    delete window;
    QWidget other;
    QLineEdit edit(&other);
    other.show();
    QTest::keyClicks(&edit, "ok");
    EXPECT_EQ(edit.text(), "ok");
}

} // namespace
