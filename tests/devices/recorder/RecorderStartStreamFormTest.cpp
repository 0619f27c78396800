// The address dialog before a stream recording, used as a person would: the
// address is typed and trimmed, the focus goes where the next key is needed,
// Cancel and Start end it with their results, and its texts fit in both
// languages.
#include "RecorderFixture.h"

#include "devices/forms/KlsRecorderStartStream.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using rectest::RecorderTest;

// Adds nothing to the fixture. It only gives these tests a suite name of their own.
class StartStreamForm : public RecorderTest {};

// Without an address the next key belongs in the field, with one it belongs on Start. Three blanks
// count as no address, because the text is trimmed before the choice is made.
TEST_F(StartStreamForm, FocusFollowsTheAddressAtHand)
{
    struct Case {
        const char *Given;
        const char *Focused;
    };
    for (const Case &c : {Case{"", "edFileName"}, Case{"   ", "edFileName"}, Case{"http://127.0.0.1/radio", "BtnStart"}}) {
        TKlsRecorderStartStreamForm form;
        form.SetFileName(QString::fromLatin1(c.Given));
        form.show();
        // Qt reports a focus widget only while one of the program's windows is active, so the test
        // waits for that before asking.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.Focused) << "given '" << c.Given << "'";
    }
}

TEST_F(StartStreamForm, TypedAddressIsTrimmedAndStartOrCancelEndsIt)
{
    for (bool start : {true, false}) {
        TKlsRecorderStartStreamForm form;
        form.SetFileName(QStringLiteral("  http://old.example/  "));
        // SetFileName trims what it is given, so the blanks never reach the field.
        EXPECT_EQ(form.edFileName->text(), "http://old.example/");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // With everything selected, the typed keys replace the old address instead of being
        // inserted into it.
        form.edFileName->selectAll();
        QTest::keyClicks(form.edFileName, QStringLiteral(" http://127.0.0.1:8000/live.mp3  "));
        // Typed blanks are taken off when the address is read, so a caller gets it without them.
        EXPECT_EQ(form.FileName(), "http://127.0.0.1:8000/live.mp3");
        int result = -1;
        // exec() blocks until the dialog ends, so the click is queued first and runs inside the
        // dialog's own event loop.
        QTimer::singleShot(0, &form, [&] { (start ? form.BtnStart : form.BtnCancel)->Click(); });
        result = form.exec();
        EXPECT_EQ(result, start ? QDialog::Accepted : QDialog::Rejected);
    }
}

// Goes through the keyboard instead of the buttons. With an address given the focus is on Start,
// and the key is sent to whatever has the focus.
TEST_F(StartStreamForm, ReturnStartsAndEscapeCancels)
{
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        TKlsRecorderStartStreamForm form;
        form.SetFileName(QStringLiteral("http://127.0.0.1/radio"));
        QTimer::singleShot(0, &form, [&] {
            // An ASSERT would leave the lambda before the key is sent, and exec() would then wait
            // without end.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        EXPECT_EQ(form.exec(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(StartStreamForm, PicturesInEnglishAndGerman)
{
    struct Case {
        int Language;
        const char *Caption;
        const char *Label;
        const char *Png;
    };
    for (const Case &c : {Case{1, "Record internet radio", "Stream address (URL):", "recorder-start-stream-en.png"},
                          Case{0, "Internetradio aufnehmen", "Adresse des Streams (URL):", "recorder-start-stream-de.png"}}) {
        SetProgramLanguage(c.Language);
        TKlsRecorderStartStreamForm form;
        form.SetFileName(QStringLiteral("http://radio.example.org:8000/stream/live.mp3"));
        form.show();
        // A picture needs the window on screen but not active, so waiting for exposure is enough.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(20);
        EXPECT_TRUE(form.grab().save(klstest::artifactsFolder() + c.Png));
        EXPECT_EQ(form.windowTitle(), c.Caption);
        EXPECT_EQ(form.lblFileName->text(), c.Label);
        // Also catches a caption that still begins with "#".
        EXPECT_FALSE(form.BtnStart->Caption().startsWith('#'));
        // Every text fits its control.
        EXPECT_LE(form.lblFileName->sizeHint().width(), form.lblFileName->width());
        for (TVclxButton *button : {form.BtnStart, form.BtnCancel, form.BtnHelp})
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->Caption().toStdString();
        // The size hint of a line edit does not follow its text, so the width of the address is
        // measured with the field's own font.
        EXPECT_LE(form.edFileName->fontMetrics().horizontalAdvance(form.edFileName->text()), form.edFileName->width())
            << "a typical address shows whole";
    }
}

} // namespace
