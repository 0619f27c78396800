// The audio save dialog under Qt's offscreen platform: the option page of
// each file type, the name it completes, the questions it asks through the
// dialog service, and Execute both with scripted answers and with the real
// dialog the program shows.
#include "ControlTestSupport.h"
#include "DialogTestSupport.h"

#include "platform/qtdialogs/QtDialogService.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/forms/dialogs/WavSaveDialog.h"
#include "wavedata/forms/dialogs/WavSaveDialogCodec.h"
#include "wavedata/forms/dialogs/WavSaveDialogMP3.h"
#include "wavedata/forms/dialogs/WavSaveDialogPCM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace dialogtest;

namespace {

// Filter indexes count from 1 in this order, while rows of the file type list count from 0: MP3 is
// index 3 but row 2. Two pairs of types share an extension, so only the index tells which page
// belongs to a type.
const QString Filters = QStringLiteral("Microsoft RIFF (*.wav);;Microsoft RIFF ACM (*.wav);;MPEG Layer III (*.mp3);;"
                                       "MPEG Layer III, outside encoder (*.mp3);;Klarisonic UAC (*.kls)");

class SaveDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The contents are no real audio. The tests only need the names to exist, for the question
        // about replacing a file and for the file list.
        for (const char *name : {"Side A.wav", "Side B.wav", "Interview.mp3", "Tape 1976.kls"})
            klstest::writeAll(folder.file(name), QByteArray(64, 'x'));
        QDir(folder.path()).mkdir("Singles");
    }
    // A dialog as the save command prepares it, shown without a modal loop.
    // Before: what the caller sets up before the dialog shows.
    std::unique_ptr<TWavSaveDialog> shown(int FilterIndex = 1,
                                          const std::function<void(TWavSaveDialog &)> &Before = {})
    {
        auto d = std::make_unique<TWavSaveDialog>();
        d->SetLanguage(1);
        d->SetTitle("Save Wave File");
        d->SetFilter(Filters);
        d->SetFilterIndex(FilterIndex);
        // These tell the dialog which filter indexes have a page. Indexes 4 and 5 get none.
        d->PCMFilterIndex = 1;
        d->CodecFilterIndex = 2;
        d->MP3FilterIndex = 3;
        d->SetInitialDir(folder.path());
        d->SetOptions(TFileDialogEx::ofOverwritePrompt | TFileDialogEx::ofPathMustExist);
        // Runs after the defaults, so a test can override any of them, and before Prepare, so the
        // dialog comes up with the changes.
        if (Before)
            Before(*d);
        d->Prepare();
        d->show();
        // Lets Qt deliver the pending show and layout events, so that the tests can measure
        // positions and visibility.
        QApplication::processEvents();
        return d;
    }
    // Types Name and presses Save; the dialog's answer.
    kls::FileDialogAnswer save(TWavSaveDialog &D, const QString &Name)
    {
        fileNameBox(D)->setText(Name);
        acceptButton(D)->click();
        QApplication::processEvents();
        // The answer counts as accepted only if the dialog has also closed. After a refused save
        // the dialog is still open, and the tests then expect an empty file list.
        return D.Collect(D.result() == QDialog::Accepted && !D.isVisible());
    }
    klstest::TempFolder folder;
    klstest::ScriptedDialogs dialogs;
};

// The left edge of W in the coordinates of Window. The widgets compared sit in different parents,
// so their own x() values would not be comparable. Window must be an ancestor of W, as mapTo
// requires.
int leftIn(QWidget *W, QWidget *Window)
{
    return W->mapTo(Window, QPoint(0, 0)).x();
}

TEST_F(SaveDialog, EachFileTypeShowsItsPageAndThePagesWriteTheRecords)
{
    auto d = shown();
    // The dialog is already showing this type, so the records are changed behind the page's back.
    // Picking the type again makes the page show the new values, and the page pointer is fetched
    // only after that.
    d->PCMData.SetFormat(96000, 24, false, true, true);
    d->MP3Data.Bitrate = 160;
    pick(fileTypeList(*d), 0);

    TWavSaveDialogPCMForm *pcm = d->PCMPage();
    ASSERT_NE(pcm, nullptr);
    EXPECT_TRUE(pcm->isVisible());
    EXPECT_EQ(pcm->coboxFrequency->currentText(), "96000 Hz") << "the page shows the record";
    EXPECT_TRUE(pcm->cbExtensible->isChecked());
    // The page's controls stand in the file name box's column, its labels in
    // the label column, its CD button under Cancel.
    EXPECT_EQ(leftIn(pcm->coboxFrequency, d.get()), leftIn(fileNameBox(*d), d.get()));
    EXPECT_EQ(pcm->coboxFrequency->width(), fileNameBox(*d)->width());
    EXPECT_EQ(leftIn(pcm->FrequencyLabel, d.get()), leftIn(d->findChild<QWidget *>("fileNameLabel"), d.get()));
    EXPECT_GE(leftIn(pcm->coboxFrequency, d.get()) - leftIn(pcm->BitsLabel, d.get()), pcm->BitsLabel->sizeHint().width())
        << "the longest label fits its column";
    pickText(pcm->coboxFrequency, "48000 Hz");
    EXPECT_EQ(d->PCMData.Format.Format.nSamplesPerSec, 48000u) << "every change reaches the record";
    // The depth was set in the record and not touched on the page, so writing the rate back must
    // keep it.
    EXPECT_EQ(d->PCMData.Format.Format.wBitsPerSample, 24);

    // QPointer turns null when its object is destroyed. The plain pointer pcm dangles once the
    // type changes and must not be used after the next line.
    QPointer<QWidget> oldPage = pcm;
    pick(fileTypeList(*d), 1);
    EXPECT_TRUE(oldPage.isNull()) << "the page of another type is freed";
    TWavSaveDialogCodecForm *acm = d->CodecPage();
    ASSERT_NE(acm, nullptr);
    EXPECT_FALSE(d->CodecFormatChosen());
    pickText(acm->cbxDriver, "GSM 6.10 Audio CODEC");
    pick(acm->cbxFormat, 0);
    EXPECT_TRUE(d->CodecFormatChosen());
    EXPECT_EQ(d->CodecData.Format.Ex.wFormatTag, WAVE_FORMAT_GSM610);
    EXPECT_STREQ(d->CodecData.DriverDetails.szShortName, "GSM 6.10");
    // The pointer has to lead to the dialog's record, not the page's: the page is freed on the
    // next change of type, while the dialog's data lives on.
    EXPECT_EQ(d->CodecData.FormatDetails.pwfx, &d->CodecData.Format.Ex);

    pick(fileTypeList(*d), 2);
    TWavSaveDialogMP3Form *mp3 = d->MP3Page();
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(mp3->coboxBitrate->currentText(), "160 kbps");
    pickText(mp3->coboxBitrate, "256 kbps");
    EXPECT_EQ(d->MP3Data.Bitrate, 256);

    pick(fileTypeList(*d), 4);
    EXPECT_EQ(d->Page(), nullptr) << "the .kls type has no page";

    // A page a caller adds for a further type is shown, and only detached.
    auto extra = std::make_unique<QWidget>();
    // The list is indexed by filter index, so slot 5 belongs to the .kls type in row 4, and six
    // slots are needed to reach it.
    d->ExtraPages.resize(6);
    d->ExtraPages[5] = extra.get();
    pick(fileTypeList(*d), 4);
    EXPECT_EQ(d->Page(), extra.get());
    EXPECT_TRUE(d->PageIsForeign());
    EXPECT_TRUE(extra->isVisible());
    pick(fileTypeList(*d), 0);
    EXPECT_NE(d->PCMPage(), nullptr);
    // The test's unique_ptr still owns the page. If the dialog deleted it, it would be freed
    // twice.
    EXPECT_EQ(extra->parent(), nullptr) << "the extra page is handed back, not freed";
    // The rate was chosen on a page that has since been freed, so it can only come from the
    // record.
    EXPECT_EQ(d->PCMPage()->coboxFrequency->currentText(), "48000 Hz") << "a new page starts from the record";
}

TEST_F(SaveDialog, TheFilterCompletesATypedName)
{
    struct Case {
        int Filter;
        QString Typed, Chosen;
    };
    // The extension comes from the chosen filter, but one that was typed stays: "Side C.wav" under
    // the MP3 filter is not renamed. A relative folder is resolved against the folder the dialog
    // is in.
    const Case cases[] = {
        {1, "Side C", "Side C.wav"},
        {3, "Side C", "Side C.mp3"},
        {5, "Side C", "Side C.kls"},
        {3, "Side C.wav", "Side C.wav"},
        {1, "Singles/Side D", "Singles/Side D.wav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        // Each case needs a new dialog, because a successful save closes it.
        auto d = shown(c.Filter);
        const kls::FileDialogAnswer a = save(*d, c.Typed);
        EXPECT_EQ(a.Files, QStringList{folder.file(c.Chosen)});
        EXPECT_EQ(a.FilterIndex, c.Filter);
    }
}

TEST_F(SaveDialog, AsksBeforeReplacingAFileAndRefusesAMissingFolder)
{
    auto d = shown();
    // The answer has to be queued before the save, since the question comes up while the button
    // click is being handled.
    dialogs.answer(kls::MsgResult::No);
    // The typed name has no extension. The question can only arise if the dialog completes it to
    // "Side A.wav" before looking for an existing file.
    EXPECT_TRUE(save(*d, "Side A").Files.isEmpty());
    EXPECT_TRUE(d->isVisible()) << "No keeps the dialog open";
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Caption, "Save Wave File");
    EXPECT_EQ(dialogs.asked()[0].Text, "Side A.wav already exists.\nDo you want to replace it?");
    EXPECT_EQ(dialogs.asked()[0].Buttons, kls::MsgButtons::YesNo);
    // Buttons count from 0, so with Yes and No the value 1 is No.
    EXPECT_EQ(dialogs.asked()[0].DefaultButton, 1) << "No is the default";

    dialogs.answer(kls::MsgResult::Yes);
    EXPECT_EQ(save(*d, "Side A").Files, QStringList{folder.file("Side A.wav")});

    auto quiet = shown();
    // Set after the dialog is shown, so the options have to be read when the user saves, not when
    // the dialog is prepared.
    quiet->SetOptions(0);
    EXPECT_EQ(save(*quiet, "Side B").Files, QStringList{folder.file("Side B.wav")}) << "no question without the option";

    auto missing = shown();
    dialogs.answer(kls::MsgResult::Ok);
    EXPECT_TRUE(save(*missing, "Gone/Side E").Files.isEmpty());
    EXPECT_TRUE(missing->isVisible());
    // The log still holds the two questions about "Side A", so the newest entry is the one to
    // check.
    EXPECT_TRUE(dialogs.asked().last().Text.contains("The folder does not exist"));
}

TEST_F(SaveDialog, TheCompressionTypeNeedsAFormat)
{
    auto d = shown(2);
    ASSERT_NE(d->CodecPage(), nullptr);
    dialogs.answer(kls::MsgResult::Ok);
    // No file called Phone exists, so the missing format is the only possible reason for a
    // message, and exactly one is expected.
    EXPECT_TRUE(save(*d, "Phone").Files.isEmpty());
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Caption, "Error Save Wave File");
    EXPECT_EQ(dialogs.asked()[0].Text, "Please select a valid Audio Format for the Audio Compression Manager first.");
    EXPECT_EQ(dialogs.asked()[0].Icon, kls::MsgIcon::Error);

    pickText(d->CodecPage()->cbxDriver, "CCITT G.711 A-Law and u-Law");
    pick(d->CodecPage()->cbxFormat, 0);
    // The same dialog is used again: the error must leave it in a state from which the user can
    // choose a format and save.
    const kls::FileDialogAnswer a = save(*d, "Phone");
    EXPECT_EQ(a.Files, QStringList{folder.file("Phone.wav")});
    EXPECT_EQ(a.FilterIndex, 2);
    EXPECT_EQ(d->CodecData.Format.Ex.wFormatTag, WAVE_FORMAT_ALAW);
}

TEST_F(SaveDialog, ExecuteTakesTheScriptedAnswer)
{
    TWavSaveDialog d;
    d.SetTitle("Save Wave File");
    d.SetFilter(Filters);
    d.SetFilterIndex(1);
    d.SetInitialDir(folder.path());
    d.SetFileName("Side A");
    d.SetPathHistoryAutoUpdate(true);
    // The answers are used in the order they are queued: the first Execute gets a file and filter
    // 3, the second an empty name, which means cancel.
    dialogs.answerFile(folder.file("Singles/Take.mp3"), 3);
    dialogs.answerFile(QString());
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), folder.file("Singles/Take.mp3"));
    EXPECT_EQ(d.FilterIndex(), 3);
    EXPECT_EQ(d.PathHistory(), QStringList{folder.file("Singles/")});
    // Taken before the second Execute, so it holds only the first request.
    const auto asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, kls::ScriptedDialogService::Kind::SaveFile);
    EXPECT_EQ(asked[0].Caption, "Save Wave File");
    EXPECT_EQ(asked[0].Folder, folder.path());
    EXPECT_EQ(asked[0].FileName, "Side A");
    EXPECT_EQ(asked[0].Filter, Filters);
    EXPECT_EQ(asked[0].FilterIndex, 1);

    EXPECT_FALSE(d.Execute()) << "cancelled";
    // Cancelling keeps the name from the last successful run.
    EXPECT_EQ(d.FileName(), folder.file("Singles/Take.mp3"));
    EXPECT_FALSE(d.isVisible()) << "scripted answers show nothing";
}

// Runs Act on the save dialog once the program's service shows it.
void whenDialogShows(std::function<void(TWavSaveDialog *)> Act)
{
    // Must be called before Execute, which does not return until the dialog is closed. Act
    // therefore also has to close it, by rejecting it or by pressing Save.
    ctltest::whenModalShows<TWavSaveDialog>(std::move(Act));
}

TEST_F(SaveDialog, TheProgramsServiceRunsTheDialogAndCancelGivesTheFormatBack)
{
    kls::QtDialogService qt;
    // Takes the place of the fixture's scripted service until the end of the test. The service is
    // declared first, so it outlives this scope.
    kls::ScopedDialogService useQt(qt);
    TWavSaveDialog d;
    d.SetFilter(Filters);
    d.PCMFilterIndex = 1;
    d.CodecFilterIndex = 2;
    d.SetInitialDir(folder.path());
    d.SetPathHistoryAutoUpdate(true);
    const TWaveFormatRecord before = [] {
        TWaveFormatRecord r;
        // The fields are tag, channels, rate, bytes per second, block size, bits and extra size:
        // one channel of 8 bits at 8000 Hz gives 8000 bytes per second in blocks of 1.
        r.Ex = {WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0};
        return r;
    }();
    d.CodecData.SetWaveFormat(&before.Ex);

    // Another format chosen, then the dialog is cancelled.
    d.SetFilterIndex(2);
    whenDialogShows([](TWavSaveDialog *Shown) {
        pickText(Shown->CodecPage()->cbxDriver, "GSM 6.10 Audio CODEC");
        pick(Shown->CodecPage()->cbxFormat, 0);
        // By now the page has already written GSM into the dialog's record, because every choice
        // goes there at once. Cancelling therefore has to restore the earlier format actively.
        Shown->reject();
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(std::memcmp(d.CodecData.Format.Bytes, before.Bytes, WAVEFORMAT_RECORD_SIZE), 0);
    EXPECT_STREQ(d.CodecData.DriverDetails.szShortName, "CCITT G.711");
    // Restoring must also leave the details pointing at the live record, not at a saved copy that
    // is gone after Execute.
    EXPECT_EQ(d.CodecData.FormatDetails.pwfx, &d.CodecData.Format.Ex);
    // Automatic updating is on, but only an accepted dialog adds its folder.
    EXPECT_TRUE(d.PathHistory().isEmpty());

    // A 24-bit file chosen and saved.
    d.SetFilterIndex(1);
    // The same object runs a second time, so the cancelled run must leave nothing behind that
    // disturbs this one.
    whenDialogShows([](TWavSaveDialog *Shown) {
        pickText(Shown->PCMPage()->coboxBits, "24 Bit");
        fileNameBox(*Shown)->setText("Side C");
        acceptButton(*Shown)->click();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), folder.file("Side C.wav"));
    EXPECT_EQ(d.FilterIndex(), 1);
    EXPECT_EQ(d.PCMData.Format.Format.wBitsPerSample, 24);
    EXPECT_EQ(d.PathHistory(), QStringList{folder.path()});
    EXPECT_FALSE(d.Shown());
}

TEST_F(SaveDialog, Pictures)
{
    const QString dir = klstest::artifactsFolder();
    auto d = shown(1, [&](TWavSaveDialog &D) {
        // Added before Prepare, so the folder row can show the name "Records" in place of the path
        // as soon as the dialog opens.
        D.AddUserPath(folder.path(), "Records");
        D.PathHistory() = QStringList{folder.file("Singles/")};
    });
    EXPECT_EQ(d->FolderCombo->currentText(), "Records") << "the row shows the folder the dialog is in";
    fileNameBox(*d)->setText("Side C");
    // Under the wave filter the list holds Side A.wav, Side B.wav and the folder Singles. The
    // picture waits for these three entries.
    EXPECT_TRUE(waitForList(*d, 3));
    EXPECT_TRUE(d->grab().save(dir + "save-dialog-pcm.png"));
    pick(fileTypeList(*d), 1);
    pickText(d->CodecPage()->cbxDriver, "GSM 6.10 Audio CODEC");
    pick(d->CodecPage()->cbxFormat, 0);
    // Gives the new page a chance to be laid out and painted before it is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(dir + "save-dialog-acm.png"));
    pick(fileTypeList(*d), 2);
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(dir + "save-dialog-mp3.png"));

    // The longest hint, in German, stays whole below the quality list.
    auto german = shown(3, [](TWavSaveDialog &D) {
        // Language 0 is German and replaces the English that shown() sets first. The quality is
        // set at the same point, so the page starts with the longest hint.
        D.SetLanguage(0);
        D.MP3Data.Quality = uint8_t(TWavSaveMP3Quality::mp3BestQuality);
    });
    TWavSaveDialogMP3Form *page = german->MP3Page();
    ASSERT_NE(page, nullptr);
    QLabel *hint = page->QualityHintLabel;
    EXPECT_EQ(hint->text(), "sehr langsame Kodierung aber bestmögliche Qualität");
    EXPECT_GE(hint->x(), page->coboxEncoderQuality->x());
    EXPECT_GE(hint->y(), page->coboxEncoderQuality->geometry().bottom()) << "below the list";
    // Measures the height the text needs at the label's actual width, so a hint that wraps onto
    // more lines than the label has room for fails here.
    EXPECT_LE(hint->heightForWidth(hint->width()), hint->height()) << "no line is cut off";
    EXPECT_LE(hint->geometry().bottom(), page->height());
    EXPECT_TRUE(german->grab().save(dir + "save-dialog-mp3-german.png"));
}

} // namespace
