// The dialog before a recording: it edits a private copy, marks bad names,
// and shares the record types, the target choice and the file dialog rules
// of the recorder window.
#include "RecorderFixture.h"

#include "devices/forms/KlsRecorderStart.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using rectest::RecorderTest;

// Opens the start dialog without exec(), so a test can work its controls and read its state
// between steps. The dialog belongs to the returned pointer and ends with the test.
class StartForm : public RecorderTest {
protected:
    // The dialog shown (not modally) on Cfg.
    std::unique_ptr<TKlsRecorderStartForm> open(const TCfg &Cfg)
    {
        auto form = std::make_unique<TKlsRecorderStartForm>();
        form->SetCfg(Cfg);
        form->show();
        return form;
    }
    // The user types Text into the name field.
    static void type(TKlsRecorderStartForm &Form, const QString &Text)
    {
        // setText does not emit textEdited, which Qt keeps for typing, so the signal follows by
        // hand. Without it the dialog would see no name edit.
        Form.edFileName->setText(Text);
        emit Form.edFileName->textEdited(Text);
    }
    // The mark for a bad name is the base colour of the field's palette, so that is what is
    // compared.
    static bool red(const QLineEdit *Edit) { return Edit->palette().color(QPalette::Base) == QColor(Qt::red); }
};

// The caller's record starts with type 1, and choosing KLS PCM gives type 2 in the dialog's
// record. Afterwards the caller's record must still say 1, so a caller has to fetch the changes
// through Cfg().
TEST_F(StartForm, EditsOnlyItsCopy)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(1);
    cfg.FileFormat = FileFormatFromNumber(1);
    const TCfg before = cfg;
    auto form = open(cfg);
    // Filling the controls from the record must not count as an edit, otherwise an untouched
    // dialog would report changes.
    EXPECT_FALSE(form->SettingsChanged);
    choose(form->coboxFrequency, "22050 Hz");
    choose(form->coboxStereo, 0);
    choose(form->coboxFileFormat, "KLS PCM");
    type(*form, "Session");
    EXPECT_EQ(form->Cfg().Frequency, 22050);
    EXPECT_FALSE(form->Cfg().Stereo);
    EXPECT_EQ(FileTypeNumber(form->Cfg().FileType), 2);
    EXPECT_TRUE(form->SettingsChanged);
    EXPECT_TRUE(form->FileNameChanged);
    EXPECT_EQ(form->GetFileName(), "Session");
    form->BtnCancel->Click();
    // Cancel sets only the result. The edited copy stays in the dialog, and it is up to the caller
    // to ignore it.
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(cfg.Frequency, before.Frequency);
    EXPECT_EQ(FileTypeNumber(cfg.FileType), 1);
    EXPECT_EQ(ReadRecorderFileName(), "Recorder") << "the dialog stores no name itself";
}

// Walks type and format through the target choice: buffer is 0 with format 1, file gives type 1,
// MP3 gives 3 with format 85, and the buffer again gives 0 with format 1. The type number
// therefore carries the target as well as the file format.
TEST_F(StartForm, FileThenBufferIsARecordingIntoMemory)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(0);
    cfg.FileFormat = FileFormatFromNumber(1);
    auto form = open(cfg);
    EXPECT_FALSE(form->coboxFileFormat->isVisible());
    choose(form->coboxTarget, TKlsRecorderSettingsForm::TargetFile);
    EXPECT_TRUE(form->coboxFileFormat->isVisible());
    EXPECT_TRUE(form->edFileName->isVisible()) << "EnterFileName is on";
    EXPECT_EQ(FileTypeNumber(form->Cfg().FileType), 1);
    choose(form->coboxFileFormat, "MP3");
    EXPECT_EQ(FileTypeNumber(form->Cfg().FileType), 3);
    EXPECT_EQ(FileFormatNumber(form->Cfg().FileFormat), 85);
    EXPECT_FALSE(form->coboxBits->isEnabled());
    EXPECT_EQ(form->coboxBits->currentIndex(), -1) << "a disabled bit depth list shows no entry";
    choose(form->coboxTarget, TKlsRecorderSettingsForm::TargetBuffer);
    EXPECT_EQ(FileTypeNumber(form->Cfg().FileType), 0);
    // Format 85 belongs to the MP3 choice, so the way back to the buffer must reset it along with
    // the type.
    EXPECT_EQ(FileFormatNumber(form->Cfg().FileFormat), 1);
    EXPECT_TRUE(form->coboxBits->isEnabled());
    EXPECT_EQ(form->coboxBits->currentText(), "16 Bit");
    EXPECT_FALSE(form->edFileName->isVisible());
    // The flag records that something was edited, not that the result differs: type and format are
    // back at 0 and 1, yet it stays set.
    EXPECT_TRUE(form->SettingsChanged);
    EXPECT_FALSE(form->FileNameChanged);
}

// Both recorder forms alike: without [Recorder] EnterFileName the file
// target shows its format list but no name controls; going back to the
// buffer after a format of fixed depth brings back the depth chosen before.
TEST_F(StartForm, BothFormsOfferTheFileTargetAsTheSettingSays)
{
    for (const bool wizard : {false, true}) {
        SCOPED_TRACE(wizard ? "recorder window" : "start dialog");
        TCfg cfg = readCfg();
        cfg.FileType = FileTypeFromNumber(0);
        cfg.FileFormat = FileFormatFromNumber(1);
        cfg.Bits = 24;
        cfg.RecorderEnterFileName = false;
        // Only one of the two owners is filled in each pass. The plain pointer below reaches the
        // controls through the common base class, so the same checks serve both forms.
        std::unique_ptr<TKlsRecorderStartForm> start;
        std::unique_ptr<TKlsRecorderWizardForm> window;
        TKlsRecorderSettingsForm *form;
        if (wizard) {
            window = std::make_unique<TKlsRecorderWizardForm>();
            // The unique_ptr owns the window here. If closing deleted it too, it would be freed
            // twice.
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            // The recorder window edits this record in place, so the record must outlive it. It
            // does, because cfg is declared before the owners and locals are destroyed in reverse
            // order.
            window->SetCfg(cfg);
            window->show();
            form = window.get();
        } else {
            start = open(cfg);
            form = start.get();
        }
        // The two forms keep their edits in different places: the recorder window in cfg itself,
        // the start dialog in its own copy. The reference is bound once and must show every later
        // edit.
        const TCfg &edited = wizard ? cfg : start->Cfg();
        EXPECT_EQ(form->coboxBits->currentText(), "24 Bit");
        choose(form->coboxTarget, TKlsRecorderSettingsForm::TargetFile);
        EXPECT_TRUE(form->coboxFileFormat->isVisible());
        // These controls depend on two conditions, the file target and RecorderEnterFileName. The
        // format list above depends on the target alone.
        for (QWidget *w : std::initializer_list<QWidget *>{form->edFileName, form->BtnSelectFileName,
                                                            form->lblFileName, form->lblTarget})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        choose(form->coboxFileFormat, "MP3");
        EXPECT_EQ(FileTypeNumber(edited.FileType), 3);
        EXPECT_EQ(FileFormatNumber(edited.FileFormat), 85);
        EXPECT_FALSE(form->coboxBits->isEnabled());
        choose(form->coboxTarget, TKlsRecorderSettingsForm::TargetBuffer);
        EXPECT_EQ(FileTypeNumber(edited.FileType), 0);
        EXPECT_EQ(FileFormatNumber(edited.FileFormat), 1);
        EXPECT_TRUE(form->coboxBits->isEnabled());
        EXPECT_EQ(form->coboxBits->currentText(), "24 Bit");
        // The depth was 24 before MP3 disabled the list and must be 24 again. A fallback to 16
        // would pass unnoticed if the test started with 16 bits.
        EXPECT_EQ(edited.Bits, 24);
        EXPECT_FALSE(form->coboxFileFormat->isVisible());
    }
}

// Type 2 alone does not name a list entry: choosing KLS PCM also gives type 2. Here type 2
// together with format 3 has to select the compressor, so both values are needed to find the
// entry.
TEST_F(StartForm, ShowsTheStoredTypeAndTheCheckBoxesEditTheCopy)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(2);
    cfg.FileFormat = FileFormatFromNumber(3);
    auto form = open(cfg);
    EXPECT_EQ(form->coboxFileFormat->currentText(), "KLS Audio Compressor");
    EXPECT_FALSE(form->coboxBits->isEnabled());
    EXPECT_TRUE(form->cbShowDialog->isChecked());
    // click() toggles the box as a user does. It was checked, so the copy must now hold false.
    form->cbShowDialog->click();
    EXPECT_FALSE(form->Cfg().RecorderEnterFileName);
    // setChecked signals nothing when the state stays the same. Negating the stored value makes
    // sure that there is a change, whatever the default is.
    form->cbLiveWaveFormDisplay->setChecked(!cfg.RecorderWaveFormDisplay);
    EXPECT_EQ(form->Cfg().RecorderWaveFormDisplay, !cfg.RecorderWaveFormDisplay);
    EXPECT_TRUE(form->SettingsChanged);
    form->BtnStart->Click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(StartForm, BadNamesAreMarkedAndNotBlocked)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(1);
    auto form = open(cfg);
    // The label joins the folder, the stored base name and the extension of the chosen format,
    // here "Recorder" and ".wav".
    EXPECT_EQ(form->lblFullFileName->text(), recordings + "Recorder.wav");
    struct Case {
        const char *name;
        const char *hint; // empty: the target file
    } cases[] = {
        {"a:b", "The file name is not valid"},
        {"50%", "The file name is not valid"},
        {"", "Please enter a file name."},
        {" Side A ", ""}, // the field is trimmed before the check
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type(*form, c.name);
        // An empty hint starts with the terminating zero, so this picks the branch for a good
        // name.
        if (*c.hint) {
            EXPECT_TRUE(red(form->edFileName));
            // Only the beginning is compared, which leaves room for further text after the hint.
            EXPECT_TRUE(form->edFileName->toolTip().startsWith(c.hint)) << form->edFileName->toolTip().toStdString();
        } else {
            EXPECT_FALSE(red(form->edFileName));
            // " Side A " loses its outer blanks and keeps the inner one, so the tool tip and the
            // label both end in "Side A.wav".
            EXPECT_EQ(form->edFileName->toolTip(), recordings + "Side A.wav");
            EXPECT_EQ(form->lblFullFileName->text(), recordings + "Side A.wav");
        }
    }
    // A format change shows the new extension and is no name edit.
    form->FileNameChanged = false;
    // This entry exists because the fixture puts the FLAC plug-in below the program folder.
    choose(form->coboxFileFormat, "FLAC audio");
    EXPECT_EQ(form->lblFullFileName->text(), recordings + "Side A.flac");
    EXPECT_FALSE(form->FileNameChanged);
    // The dialog is left with a bad name on purpose: Start still accepts it, so whoever uses the
    // result has to check the name again.
    type(*form, "a|b");
    form->BtnStart->Click();
    EXPECT_EQ(form->result(), QDialog::Accepted) << "OK is not blocked by a bad name";
}

// With EnumFiles on, a three-digit number follows the base name directly. Answering Yes to the
// question cuts "Take 7" down to "Take", and the first file becomes "Take001.wav".
TEST_F(StartForm, NumberedNamesEndingInADigitAreQuestionedOnce)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(1);
    cfg.EnumFiles = true;
    auto form = open(cfg);
    type(*form, "Take 7");
    // The question is not asked on the key stroke but by a timer, one second later, so typing is
    // not interrupted at once.
    ASSERT_TRUE(form->EnumFileWarningTimer->isActive());
    EXPECT_EQ(form->EnumFileWarningTimer->interval(), 1000);
    // The answer has to be queued before the timer's slot runs, because the slot asks its question
    // right away.
    dialogs->answer(kls::MsgResult::Yes);
    // The slot is called by hand to save the wait. Stopping the timer first keeps it from firing a
    // second time.
    form->EnumFileWarningTimer->stop();
    form->EnumFileWarningTimerTimer();
    // A fatal check, since the next line reads the first element of this list.
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Recording file");
    EXPECT_EQ(form->GetFileName(), "Take");
    EXPECT_EQ(form->lblFullFileName->text(), recordings + "Take001.wav");
    type(*form, "Take 8");
    // "Take 8" ends in a digit as well, but one question per dialog is enough, so the timer must
    // not start again.
    EXPECT_FALSE(form->EnumFileWarningTimer->isActive()) << "the warning was shown already";
}

// A chosen path is split into folder, base name and extension. The extension is checked first, and
// only a matching one lets the folder and the name into the dialog.
TEST_F(StartForm, TheFileDialogRefusesAnotherExtensionAndTakesANewFolder)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(1);
    auto form = open(cfg);
    dialogs->answerFile(folder.file("elsewhere/take.mp3"));
    // Two answers are queued: the path for the file dialog, then Ok for the message that refuses
    // it. asked() lists both in that order, so index 0 is the file dialog and index 1 the message.
    dialogs->answer(kls::MsgResult::Ok);
    form->BtnSelectFileNameClick();
    ASSERT_EQ(dialogs->asked().size(), 2);
    EXPECT_EQ(dialogs->asked()[0].Folder, recordings);
    EXPECT_EQ(dialogs->asked()[0].FileName, "Recorder.wav");
    EXPECT_EQ(dialogs->asked()[0].Filter, ".wav (*.wav)");
    EXPECT_EQ(dialogs->asked()[0].DefaultSuffix, "wav") << "a name typed without an extension gets it";
    EXPECT_EQ(dialogs->asked()[1].Text, ".mp3\n\nThe file extension does not match the chosen file format.");
    EXPECT_EQ(form->GetFileName(), "Recorder");
    // The refused path lay in another folder. A clear flag shows that the folder was not taken
    // over either.
    EXPECT_FALSE(form->SettingsChanged);

    // The upper-case extension has to match the WAV format too. The label below shows ".wav", so
    // the extension comes from the format and not from the chosen path.
    dialogs->answerFile(folder.file("elsewhere/Side B.WAV"));
    form->BtnSelectFileNameClick();
    EXPECT_EQ(form->GetFileName(), "Side B");
    // The folder is stored with its closing "/", the form in which the label puts the name
    // straight behind it.
    EXPECT_EQ(form->Cfg().RecorderPath, folder.file("elsewhere/"));
    EXPECT_TRUE(form->SettingsChanged);
    EXPECT_TRUE(form->FileNameChanged);
    EXPECT_EQ(form->lblFullFileName->text(), folder.file("elsewhere/Side B.wav"));
}

TEST_F(StartForm, PicturesInEnglishAndGerman)
{
    for (int language : {1, 0}) {
        // The language is set before the dialog is made, so that its captions are created in it.
        SetProgramLanguage(language);
        TCfg cfg = readCfg();
        cfg.FileType = FileTypeFromNumber(1);
        auto form = open(cfg);
        // Lets the event loop finish layout and painting before the picture is taken and widths
        // are compared.
        QTest::qWait(20);
        const QString name = language ? "recorder-start-en.png" : "recorder-start-de.png";
        EXPECT_TRUE(form->grab().save(klstest::artifactsFolder() + name));
        // Every caption fits its control.
        for (QCheckBox *box : {form->cbShowDialog, form->cbLiveWaveFormDisplay})
            EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
        EXPECT_LE(form->BtnStart->sizeHint().width(), form->BtnStart->width());
    }
}

} // namespace
