/*
 * Opens real Qt dialogs through kls::QtDialogService and checks both what they show and what the
 * calls return. A service call returns only when its dialog is closed, so a test that has to
 * answer one first queues a timer callback; this runs in the dialog's own event loop, finds the
 * active modal widget, reads it and closes it. Results travel through locals captured by
 * reference. The caption language and the installed dialog service are shared by the whole
 * process, so tests that set them clear them again.
 */
#include "platform/qtdialogs/QtDialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

using kls::MsgButtons;
using kls::MsgIcon;
using kls::MsgResult;

// Runs `act` on the message box as soon as it is shown (offscreen).
void whenBoxShows(std::function<void(QMessageBox *)> act)
{
    // The callback holds the shared pointer to itself, since whenBoxShows returns before the box
    // exists. What act captures by reference must live until the box has been answered, so the box
    // is opened in the same scope.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll]() {
        // The cast gives null when there is no modal widget or it is another kind of dialog, and
        // the search goes on 5 ms later. After act has run nothing is queued again: one call
        // answers one box.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            act(box);
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    // The timer fires only when an event loop runs, which is the one the box starts, so this must
    // be called before the box is opened.
    QTimer::singleShot(0, *poll);
}

TEST(QtDialogService, MessageBoxShowsTheRequestAndReturnsTheClickedButton)
{
    kls::QtDialogService service;
    kls::MessageBoxRequest request;
    request.Caption = "Klarisonic";
    request.Text = "Delete the file?";
    request.Buttons = MsgButtons::YesNoCancel;
    request.Icon = MsgIcon::Warning;
    // Buttons are counted from 0 in the order of the set's name: Yes 0, No 1, Cancel 2. The
    // default is therefore No, as checked at the end.
    request.DefaultButton = 1;
    request.CheckBoxText = "Do not ask again";

    QString seenTitle, seenText, defaultText;
    int buttonCount = 0;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    whenBoxShows([&](QMessageBox *box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttonCount = int(box->buttons().size());
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The tick has to come before the click, because the click ends the box and the answer
        // carries the state the check box had then.
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::No)->click();
    });
    const kls::MessageBoxAnswer answer = service.messageBox(request);

    EXPECT_EQ(answer.Button, MsgResult::No);
    EXPECT_TRUE(answer.CheckBoxChecked);
    EXPECT_EQ(seenTitle, "Klarisonic");
    EXPECT_EQ(seenText, "Delete the file?");
    EXPECT_EQ(seenIcon, QMessageBox::Warning);
    EXPECT_EQ(buttonCount, 3);
    // The expected caption is taken from a fresh box's own No button, so the check does not depend
    // on how Qt words it here.
    EXPECT_EQ(defaultText, QMessageBox(QMessageBox::NoIcon, "", "", QMessageBox::No).button(QMessageBox::No)->text());
}

// The check box lies in a strip added below the box: at the icon's left
// edge (10 px in without an icon), 25 px above the bottom, 20 px high and
// as wide as the box, clear of the buttons.
TEST(QtDialogService, TheCheckBoxSitsInTheStripBelowTheBox)
{
    struct Case {
        MsgIcon Icon;
        bool UsesIconLeft;
    };
    for (const Case c : {Case{MsgIcon::Warning, true}, Case{MsgIcon::None, false}}) {
        SCOPED_TRACE(int(c.Icon));
        kls::QtDialogService service;
        kls::MessageBoxRequest request;
        request.Caption = "Klarisonic";
        request.Text = "Delete the file?";
        request.Buttons = MsgButtons::OkCancel;
        request.Icon = c.Icon;
        request.CheckBoxText = "Do not ask again";
        QRect check, box, lowestButton;
        int iconLeft = -1;
        whenBoxShows([&](QMessageBox *b) {
            // Positions are read only once the box is visible, when its layout has been done.
            QTRY_VERIFY(b->isVisible());
            box = b->rect();
            check = b->checkBox()->geometry();
            // The icon label is found by the object name Qt gives it. If it is not found, iconLeft
            // stays -1 and the check for a value above 0 fails in the case with an icon.
            if (auto *icon = b->findChild<QLabel *>("qt_msgboxex_icon_label"))
                iconLeft = icon->x();
            // A button's position is relative to its own parent, so it is mapped to the box before
            // it is compared with the check box. The union covers all buttons, and its bottom is
            // that of the lowest.
            for (QAbstractButton *button : b->buttons())
                lowestButton = lowestButton.united(QRect(button->mapTo(b, QPoint(0, 0)), button->size()));
            b->button(QMessageBox::Ok)->click();
        });
        service.messageBox(request);
        EXPECT_EQ(check.x(), c.UsesIconLeft ? iconLeft : 10);
        if (c.UsesIconLeft) {
            EXPECT_GT(iconLeft, 0);
        }
        // In a box 150 px high the check box would start at 125 and cover rows 125 to 144, with 5
        // px left below it.
        EXPECT_EQ(check.y(), box.height() - 25);
        EXPECT_EQ(check.height(), 20);
        EXPECT_EQ(check.width(), box.width());
        EXPECT_LT(lowestButton.bottom(), check.top());
    }
}

// Language 0 gives German captions and 1 English ones. "Abbrechen" is Cancel in one set and, with
// a mnemonic, Abort in another, so captions depend on the button and not on the word alone.
TEST(QtDialogService, TheButtonsSpeakTheProgramsLanguage)
{
    kls::QtDialogService service;
    struct Case {
        int Language;
        MsgButtons Buttons;
        QStringList Captions;
    };
    const Case cases[] = {
        {0, MsgButtons::YesNoCancel, {"&Ja", "&Nein", "Abbrechen"}},
        {0, MsgButtons::AbortRetryIgnore, {"&Abbrechen", "&Wiederholen", "&Ignorieren"}},
        {0, MsgButtons::OkCancel, {"OK", "Abbrechen"}},
        {1, MsgButtons::YesNo, {"&Yes", "&No"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Captions.join(' ').toStdString());
        // The language is given as a function that refers to the loop's current case, so it must
        // not stay installed once the cases are gone.
        kls::setMessageBoxLanguage([&c] { return c.Language; });
        kls::MessageBoxRequest request;
        request.Buttons = c.Buttons;
        QStringList seen;
        whenBoxShows([&](QMessageBox *box) {
            for (QAbstractButton *b : box->buttons())
                seen << b->text();
            box->buttons().first()->click();
        });
        service.messageBox(request);
        // The style orders the buttons its own way: the captions must match.
        std::sort(seen.begin(), seen.end());
        QStringList expected = c.Captions;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
    }
    kls::setMessageBoxLanguage(nullptr);
}

// This goes through the free function kls::messageBox, which needs an installed service, and not
// through a service object's method. reject() stands for the Escape key, and a box with a Cancel
// button must report it as Cancel.
TEST(QtDialogService, EscapeGivesCancelWhereTheBoxHasIt)
{
    kls::QtDialogService service;
    kls::InstallQtDialogService();
    whenBoxShows([](QMessageBox *box) { box->reject(); });
    EXPECT_EQ(kls::messageBox("Retry?", "Disk", MsgButtons::RetryCancel, MsgIcon::Error), MsgResult::Cancel);
    kls::setDialogService(nullptr);
}

// When the request brings its own Run, the service must return that answer as it is. No callback
// is queued to close a Qt dialog, because none should open.
TEST(QtDialogService, FileDialogsWithTheirOwnDialogRunIt)
{
    kls::QtDialogService service;
    kls::FileDialogRequest request{"Save", "/tmp/", "x", "MP3 (*.mp3)", nullptr, 1, {}};
    request.Run = [] { return kls::FileDialogAnswer{{"/tmp/x.mp3"}, 3}; };
    const kls::FileDialogAnswer a = service.fileDialog(kls::FileDialogKind::Save, request);
    EXPECT_EQ(a.Files, QStringList{"/tmp/x.mp3"});
    EXPECT_EQ(a.FilterIndex, 3);
}

// Colours are numbers with red in the highest of three bytes: 0xAABBCC must show as red AA, green
// BB, blue CC. Both passes pick 0x123456 in the dialog, so the rejected one proves that a changed
// colour is dropped and nothing is returned.
TEST(QtDialogService, TheColourDialogStartsAtTheColourAndOffersTheCustomOnes)
{
    kls::QtDialogService service;
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        QColor shown;
        QList<QColor> custom;
        // whenBoxShows looks for message boxes only, so the other dialogs are polled for in the
        // same way here.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll]() {
            if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
                shown = dialog->currentColor();
                // Qt keeps the custom colours for the whole process and not in the dialog, hence
                // the static calls. Slots 0 and 1 must hold the request's two colours in order.
                custom = {QColorDialog::customColor(0), QColorDialog::customColor(1)};
                dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
                accept ? dialog->accept() : dialog->reject();
                return;
            }
            QTimer::singleShot(5, *poll);
        };
        QTimer::singleShot(0, *poll);
        const std::optional<quint32> chosen =
            service.color(kls::ColorDialogRequest{"Background", 0xAABBCC, {0xAABBCC, 0x010203}, nullptr});
        EXPECT_EQ(shown, QColor(0xAA, 0xBB, 0xCC));
        EXPECT_EQ(custom, (QList<QColor>{QColor(0xAA, 0xBB, 0xCC), QColor(0x01, 0x02, 0x03)}));
        EXPECT_EQ(chosen, accept ? std::optional<quint32>(0x123456) : std::nullopt);
    }
}

// A file dialog speaks the program's language (Qt's German translation, as
// Debian's qt6-translations-l10n ships it), opens in the user's documents
// folder when the request names none, and takes a name with wildcards for
// what it is: a filter, not a name to put in the name box.
TEST(QtDialogService, TheFileDialogSpeaksTheProgramsLanguageAndStartsInTheUsersFolder)
{
    kls::QtDialogService service;
    struct Case {
        int Language;
        QStringList Labels; // look in, file name, file type
    };
    const Case cases[] = {
        {0, {"Suchen in:", "Datei&name:", "Dateien des Typs:"}},
        {1, {"Look in:", "File &name:", "Files of type:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Language);
        kls::setMessageBoxLanguage([&c] { return c.Language; });
        QStringList labels;
        // The name starts as "not seen", so that an empty name box can be told from a callback
        // that never looked.
        QString name = "not seen", folder;
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll]() {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                for (const char *label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                    labels << dialog->findChild<QLabel *>(QLatin1String(label))->text();
                name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
                folder = dialog->directory().absolutePath();
                dialog->reject();
                return;
            }
            QTimer::singleShot(5, *poll);
        };
        QTimer::singleShot(0, *poll);
        kls::FileDialogRequest request;
        request.Caption = "Open";
        request.FileName = "*.kcd";
        request.Filter = "CD lists (*.kcd)";
        EXPECT_TRUE(service.openFileName(request).isEmpty());
        EXPECT_EQ(labels, c.Labels);
        EXPECT_EQ(name, "");
        EXPECT_EQ(QDir(folder), QDir(QDir::homePath()));
        // Qt falls back on the current folder when it is given none, and this tells that from the
        // home folder. The test therefore cannot pass when run from the home folder itself.
        EXPECT_NE(QDir(folder), QDir(QDir::currentPath()));
    }
    // The installed function still refers to the last case, so it is taken out before that goes
    // and before another test asks for the language.
    kls::setMessageBoxLanguage(nullptr);
}

// A name typed without an extension into a save dialog with a default
// suffix gets it.
TEST(QtDialogService, TheSaveDialogAddsTheDefaultSuffix)
{
    kls::QtDialogService service;
    const QString folder = QDir::tempPath();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&, poll]() {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The box already holds "Recorder.wav"; selecting it lets the typed name replace it.
            // "Side A" has no extension, so ".wav" in the result can only come from the default
            // suffix.
            edit->selectAll();
            QTest::keyClicks(edit, "Side A");
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
    kls::FileDialogRequest request;
    request.Caption = "Recording file";
    request.Folder = folder;
    request.FileName = "Recorder.wav";
    request.Filter = ".wav (*.wav)";
    request.DefaultSuffix = "wav";
    EXPECT_EQ(QFileInfo(service.saveFileName(request)).fileName(), "Side A.wav");
}

// A box without a cancelling button (Yes/No, Abort/Retry/Ignore) takes an
// answer only from its buttons: Escape and closing leave it up, so that a
// question such as "Continue anyway?" is not answered No by a stray key.
TEST(QtDialogService, WithoutCancelOnlyAButtonAnswers)
{
    kls::QtDialogService service;
    // The button clicked is one that a wrongly accepted Escape would hardly give: Yes where No
    // would be the natural refusal, Retry where Abort would be.
    const struct {
        MsgButtons buttons;
        QMessageBox::StandardButton click;
        MsgResult answer;
    } cases[] = {{MsgButtons::YesNo, QMessageBox::Yes, MsgResult::Yes},
                 {MsgButtons::AbortRetryIgnore, QMessageBox::Retry, MsgResult::Retry}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.buttons));
        kls::MessageBoxRequest request;
        request.Buttons = c.buttons;
        bool upAfterEscape = false, upAfterClose = false;
        whenBoxShows([&](QMessageBox *box) {
            QTest::keyClick(box, Qt::Key_Escape);
            upAfterEscape = box->isVisible();
            box->close();
            upAfterClose = box->isVisible();
            // If Escape or close() did end the box, the click is skipped, and the two flags show
            // which of them did it.
            if (box->isVisible())
                box->button(c.click)->click();
        });
        const kls::MessageBoxAnswer answer = service.messageBox(request);
        EXPECT_TRUE(upAfterEscape);
        EXPECT_TRUE(upAfterClose);
        EXPECT_EQ(answer.Button, c.answer);
    }
}

} // namespace
