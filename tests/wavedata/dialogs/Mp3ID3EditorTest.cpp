// The ID3 tag editor over MP3s that lame made, its results checked with eyeD3.
#include "wavedata/forms/dialogs/Mp3Id3Editor.h"

#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include "ControlTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

class Mp3ID3Editor : public ::testing::Test {
protected:
    // A one-second MP3 with both tags, as lame writes them.
    QString makeMp3(const QString &name, const QStringList &tagOptions)
    {
        const QString wav = tmp.file(QStringLiteral("tone.wav"));
        // The tone is made once in the test's folder and used again, so a second call adds only
        // another MP3.
        if (!QFileInfo::exists(wav)) {
            EXPECT_TRUE(mp3tools::soxTone(wav, 44100, 2, 1.0));
        }
        const QString mp3 = tmp.file(name);
        // Without --add-id3v2 lame writes an ID3v2 tag only when a field does not fit into ID3v1,
        // and the tests need both.
        EXPECT_TRUE(mp3tools::lame(QStringList{QStringLiteral("--add-id3v2")} + tagOptions, wav, mp3));
        return mp3;
    }
    QString tagged()
    {
        return makeMp3(QStringLiteral("tagged.mp3"),
                       {"--tt", "Morning Raga", "--ta", "The Players", "--tl", "Tapes", "--ty", "1999", "--tc",
                        "First take", "--tn", "7", "--tg", "Jazz"});
    }
    void open(const QString &mp3)
    {
        ASSERT_TRUE(ReadFileTags(nullptr, mp3, v1, v2));
        // Language 1 gives the English texts that the tests compare.
        form.Language = 1;
        form.SetID3v1(&v1);
        form.SetID3v2(&v2);
        form.show();
    }

    klstest::TempFolder tmp;
    // The form is given pointers to these two tags. They are declared before it because members
    // are destroyed in reverse order, so the form goes first.
    TMP3ID3v1 v1;
    TMP3ID3v2 v2;
    TMP3ID3EditorForm form;
};

TEST_F(Mp3ID3Editor, ShowsTheTagsOfTheFileAndDetectsThemInStep)
{
    open(tagged());
    EXPECT_EQ(form.edv1Title->text(), QStringLiteral("Morning Raga"));
    EXPECT_EQ(form.edv1Album->text(), QStringLiteral("Tapes"));
    EXPECT_EQ(form.sedv1Track->value(), 7);
    EXPECT_EQ(form.coboxv1Genre->currentText(), QStringLiteral("Jazz"));
    EXPECT_EQ(form.edv2Artist->text(), QStringLiteral("The Players"));
    EXPECT_EQ(form.edv2Year->text(), QStringLiteral("1999"));
    EXPECT_EQ(form.memov2Comment->toPlainText(), QStringLiteral("First take"));
    EXPECT_EQ(form.coboxv2Genre->currentText(), QStringLiteral("Jazz"));
    // Nothing here ticks the box: the form does so by itself, since lame wrote matching values
    // into both tags.
    EXPECT_TRUE(form.cbSyncID3v1v2->isChecked());
    EXPECT_EQ(form.pgc->currentWidget(), form.tsID3v2);
    // English texts of the form, from its own table.
    EXPECT_EQ(form.BtnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.BtnV1ToV2->text(), QStringLiteral("Copy ID3v1 to ID3v2"));
    // The frame grid lists each frame with its size.
    form.pgc->setCurrentWidget(form.tsID3v2Frames);
    QStringList ids;
    // The grid's columns are the frame's ID, its size and its text.
    for (int r = 0; r < form.sgridv2->rowCount(); ++r)
        ids << form.sgridv2->item(r, 0)->text();
    EXPECT_TRUE(ids.contains(QStringLiteral("TIT2")));
    const int row = int(ids.indexOf(QStringLiteral("TIT2")));
    EXPECT_EQ(form.sgridv2->item(row, 2)->text(), QStringLiteral("Morning Raga"));
    EXPECT_TRUE(form.sgridv2->item(row, 1)->text().endsWith(QStringLiteral(" Byte")));
    // The size text has 13 characters: 5 for " Byte" and 8 for the number in front of it.
    EXPECT_EQ(form.sgridv2->item(row, 1)->text().size(), 13);
    form.resize(460, 520);
    form.pgc->setCurrentWidget(form.tsID3v2);
    ctltest::saveArtifact(&form, QStringLiteral("id3-tag-editor"));
}

// Follows an edit all the way: typed into the ID3v2 page, carried over to ID3v1 by the sync,
// handed to v1 and v2 by Ok, then written to the file and read back by another program.
TEST_F(Mp3ID3Editor, EditsInStepAndSavesWhatEyeD3Reads)
{
    const QString mp3 = tagged();
    open(mp3);
    const QString longTitle = QStringLiteral("A Very Long Title For The Morning Raga Set"); // 42 characters
    form.edv2Title->setText(longTitle);
    form.coboxv2Genre->setEditText(QStringLiteral("Blues"));
    form.edv2Composer->setText(QStringLiteral("R. Player"));
    form.BtnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(v2.Title(), longTitle);
    // ID3v1 has 30 bytes for a title, so the sync cuts this one to "A Very Long Title For The
    // Morn" while ID3v2 keeps it whole.
    EXPECT_EQ(v1.Title(), longTitle.left(30));
    EXPECT_EQ(v1.Genre(), TMP3ID3Genre::IndexOfGenre(QStringLiteral("Blues")));
    // Ok changes only the tags in memory. The file is written by this separate call.
    ASSERT_TRUE(SaveMP3Tags(mp3, &v1, &v2));

    // The options -2 and -1 limit eyeD3 to one tag version, so a value missing from one tag cannot
    // be hidden by the other.
    const QString both = mp3tools::eyeD3(mp3, {QStringLiteral("-2")});
    EXPECT_TRUE(both.contains(QStringLiteral("title: ") + longTitle)) << both.toStdString();
    EXPECT_TRUE(both.contains(QStringLiteral("genre: Blues"))) << both.toStdString();
    EXPECT_TRUE(both.contains(QStringLiteral("R. Player"))) << both.toStdString();
    const QString one = mp3tools::eyeD3(mp3, {QStringLiteral("-1")});
    // The line break after the title proves the cut: the uncut title begins with the same 30
    // characters and would match without it.
    EXPECT_TRUE(one.contains(QStringLiteral("title: ") + longTitle.left(30) + '\n')) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("genre: Blues"))) << one.toStdString();
    // The audio is all there and no temporary file is left beside it.
    EXPECT_GE(mp3tools::mpg123Decode(mp3).size(), size_t(2 * 44100));
    // QDir::Hidden includes dot files, so a temporary file left under a hidden name would raise
    // the count as well.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "tone.wav and the MP3 only";
}

// The form edits copies of the tags (WorkV1 and WorkV2), so v1 and v2 change only on Ok.
TEST_F(Mp3ID3Editor, CancelLeavesTheTagsAndOkWithoutChangesOnlyTheirSwitches)
{
    open(tagged());
    form.edv1Title->setText(QStringLiteral("Changed"));
    form.BtnCancel->click();
    EXPECT_EQ(v1.Title(), QStringLiteral("Morning Raga"));
    EXPECT_EQ(v2.Title(), QStringLiteral("Morning Raga"));

    // A new form takes its copies from v1 and v2 again, so the cancelled title is not in it and Ok
    // cannot bring it back.
    TMP3ID3EditorForm again;
    again.SetID3v1(&v1);
    again.SetID3v2(&v2);
    again.show();
    again.cbv1Enabled->click(); // off (both, in step)
    again.BtnOk->click();
    EXPECT_FALSE(v1.Enabled());
    EXPECT_FALSE(v2.Enabled());
    EXPECT_EQ(v2.Title(), QStringLiteral("Morning Raga"));
}

TEST_F(Mp3ID3Editor, CopiesBetweenTheTags)
{
    // Different tags: no sync; the copy buttons move the fields over.
    open(makeMp3(QStringLiteral("apart.mp3"), {"--tt", "One", "--tn", "3/12", "--tg", "Rock", "--id3v2-only"}));
    // setChecked does not emit clicked, so the click handler is called by hand on the next line.
    form.cbv1Enabled->setChecked(true);
    form.cbv1EnabledClick();
    EXPECT_FALSE(form.cbSyncID3v1v2->isChecked());
    form.BtnV2ToV1Click();
    EXPECT_EQ(form.WorkV1->Title(), QStringLiteral("One"));
    EXPECT_EQ(form.WorkV1->Track(), 0); // "3/12" is no number
    EXPECT_EQ(form.WorkV1->Genre(), TMP3ID3Genre::IndexOfGenre(QStringLiteral("Rock")));
    form.edv2Track->setText(QStringLiteral("300"));
    form.BtnV2ToV1Click();
    // An ID3v1 track number is a single byte, so 300 is held at 255 and does not wrap around to
    // 44.
    EXPECT_EQ(form.WorkV1->Track(), 255);

    form.pgc->setCurrentWidget(form.tsID3v1);
    form.edv1Artist->setText(QStringLiteral("Someone"));
    // Track 0 means no track number in ID3v1, so the copy must leave the ID3v2 track empty and not
    // write "0".
    form.sedv1Track->setValue(0);
    form.BtnV1ToV2Click();
    EXPECT_EQ(form.WorkV2->Artist(), QStringLiteral("Someone"));
    EXPECT_EQ(form.WorkV2->Track(), QString());

    // With sync on, "---" clears the ID3v2 genre and sets ID3v1's to 255.
    form.pgc->setCurrentWidget(form.tsID3v2);
    form.SetSyncID3v1v2(true);
    form.coboxv2Genre->setEditText(QStringLiteral("---"));
    EXPECT_EQ(form.WorkV2->Genre(), QString());
    EXPECT_EQ(form.WorkV1->Genre(), 255);
}

// A refused ID takes two dialogs, the question and the error box. The entries of asked() are
// therefore 0 and 1 for "TXT", then 2 and 3 for "tit2".
TEST_F(Mp3ID3Editor, FrameList)
{
    open(tagged());
    form.pgc->setCurrentWidget(form.tsID3v2Frames);
    const int frames = form.WorkV2->FrameCount();
    klstest::ScriptedDialogs dialogs;
    dialogs.answerText(QStringLiteral("TXT"));
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnAddFrameClick();
    ASSERT_EQ(dialogs.asked().size(), 2);
    EXPECT_EQ(dialogs.asked()[1].Text, QStringLiteral("Error: The Frame Ident must have 4 characters."));
    // The ID is turned into upper case before the look-up, so "tit2" meets the TIT2 frame that
    // lame wrote.
    dialogs.answerText(QStringLiteral("tit2"));
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnAddFrameClick();
    EXPECT_EQ(dialogs.asked()[3].Text, QStringLiteral("TIT2\n\nError: The Frame already exists."));
    dialogs.answerText(QStringLiteral("tmoo"));
    form.BtnAddFrameClick();
    // A new frame goes to the end, so its index equals the old count. That is why frames serves as
    // its row from here on.
    ASSERT_EQ(form.WorkV2->FrameCount(), frames + 1);
    EXPECT_EQ(form.WorkV2->GetFrame(frames)->ID(), QByteArray("TMOO"));
    EXPECT_EQ(form.sgridv2->currentRow(), frames);
    // Editing the text cell changes the frame; up moves it.
    form.sgridv2->item(frames, 2)->setText(QStringLiteral("calm"));
    EXPECT_EQ(form.WorkV2->GetFrameText("TMOO"), QStringLiteral("calm"));
    form.sgridv2->setCurrentCell(frames, 0);
    form.BtnUpClick();
    EXPECT_EQ(form.WorkV2->GetFrame(frames - 1)->ID(), QByteArray("TMOO"));
    // The selection moved up together with the frame. Remove acts on the selected row, so it takes
    // TMOO and not the frame that changed places with it.
    form.BtnRemoveFrameClick();
    EXPECT_EQ(form.WorkV2->FrameCount(), frames);
    EXPECT_FALSE(form.WorkV2->FindFrame("TMOO"));
}

// Both files are read and edited before the first save, so a temporary file shared between the
// saves would show up as a wrong title in one of them.
TEST_F(Mp3ID3Editor, TwoSavesUseTheirOwnTemporaryFiles)
{
    const QString a = tagged();
    const QString b = makeMp3(QStringLiteral("other.mp3"), {"--tt", "Other"});
    TMP3ID3v1 v1b;
    TMP3ID3v2 v2b;
    ASSERT_TRUE(ReadFileTags(nullptr, a, v1, v2));
    ASSERT_TRUE(ReadFileTags(nullptr, b, v1b, v2b));
    v2.SetTitle(QStringLiteral("First file"));
    v2b.SetTitle(QStringLiteral("Second file"));
    ASSERT_TRUE(SaveMP3Tags(a, &v1, &v2));
    ASSERT_TRUE(SaveMP3Tags(b, &v1b, &v2b));
    EXPECT_TRUE(mp3tools::eyeD3(a, {QStringLiteral("-2")}).contains(QStringLiteral("title: First file")));
    EXPECT_TRUE(mp3tools::eyeD3(b, {QStringLiteral("-2")}).contains(QStringLiteral("title: Second file")));
    // A file that cannot be read is refused and nothing is created.
    EXPECT_FALSE(SaveMP3Tags(tmp.file(QStringLiteral("missing.mp3")), &v1, &v2));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("missing.mp3"))));
}

} // namespace
