// The local CD database's editor on hand-written "cddb.ini" files: the list
// of discs, the new entry of the disc in the drive, edits saved or dropped
// as the user answers, deletions done on closing, titles that try to add
// keys; pictures in German and English whose texts fit.
#include "trackproc/forms/KlsCDROMDBEditor.h"

#include "ControlTestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/core/IniFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kls::MsgResult;

// The sections stand in the opposite order of their titles, so a list in file order would differ
// from a sorted one. TTITLE1 is left out of the first disc to show the default title, and "cfg1"
// and "config" have a DTITLE but must not be listed as discs.
const QByteArray TwoDiscs = "[Config]\r\nDrive=0\r\n"
                            "[2B03C004]\r\nDISCID=2B03C004\r\nDTITLE=Zeta / Last\r\nTTITLE0=Z one\r\nTTITLE2=Z three\r\n"
                            "EXTD=YEAR: 2001\r\nGENRE=jazz\r\n"
                            "[cfg1]\r\nDTITLE=no disc\r\n"
                            "[config]\r\nDTITLE=no disc either\r\n"
                            "[10018E02]\r\nDISCID=10018E02\r\nDTITLE=Alpha / First\r\nTTITLE0=A one\r\nTTITLE1=A two\r\n"
                            "EXTD=YEAR: 1999\r\nGENRE=rock\r\n";

class CDROMDBEditor : public ::testing::Test {
protected:
    // The tests compare English texts, so language 1 is set for each of them. The language found
    // after reading the configuration is kept for TearDown.
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        TCfg cfg;
        ReadCfg(cfg);
        FLanguage = GetProgramLanguage();
        SetProgramLanguage(1);
    }
    void TearDown() override
    {
        SetProgramLanguage(FLanguage);
        InitKlsCfg();
    }
    // Handling one event can post another, so a single pass may leave work behind. Five passes are
    // a fixed bound, not a wait for a condition.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // An editor over a file of Bytes, shown for the disc Id of Tracks tracks.
    std::unique_ptr<TCDROMDBEditorForm> open(const QByteArray &Bytes, uint32_t Id, int Tracks)
    {
        // The file is written before the TIniFile on it is made. A second call in one test
        // overwrites the file and destroys the previous TIniFile, so an earlier form must be
        // finished with it by then.
        EXPECT_TRUE(klstest::writeAll(dir.file("cddb.ini"), Bytes));
        ini = std::make_unique<TIniFile>(dir.file("cddb.ini"));
        auto form = std::make_unique<TCDROMDBEditorForm>();
        // The form gets a plain pointer; the fixture owns the TIniFile and outlives a form held in
        // a test's body. All three values are set before show(), so they are in place when the
        // window appears.
        form->Ini = ini.get();
        form->CurrentDiscId = Id;
        form->CurrentTrackCount = Tracks;
        form->show();
        settle();
        return form;
    }
    static QStringList entries(const TCDROMDBEditorForm &Form)
    {
        QStringList list;
        for (int i = 0; i < Form.coBoxCDDB->count(); ++i)
            list << Form.coBoxCDDB->itemText(i);
        return list;
    }
    // One text per row, number and title joined, as "2 Track02". Both cells of each row must hold
    // an item, since item() gives null for a cell never set.
    static QStringList titles(const TCDROMDBEditorForm &Form)
    {
        QStringList list;
        for (int i = 0; i < Form.grid->rowCount(); ++i)
            list << Form.grid->item(i, 0)->text() + QLatin1Char(' ') + Form.grid->item(i, 1)->text();
        return list;
    }
    // Reads through a TIniFile of its own, so the answer comes from the file on disk and not from
    // the object the form works with. The default "<missing>" tells an absent key from one stored
    // empty.
    QString value(const char *Section, const char *Key)
    {
        TIniFile file(dir.file("cddb.ini"));
        return file.ReadString(QLatin1String(Section), QLatin1String(Key), QStringLiteral("<missing>"));
    }

    // Declared before ini, so that ini is destroyed first, while its folder still exists.
    klstest::TempFolder dir;
    std::unique_ptr<TIniFile> ini;

private:
    int FLanguage = 0;
};

TEST_F(CDROMDBEditor, EmptyFileAndNoDisc)
{
    klstest::ScriptedDialogs scripted;
    auto form = open("[Config]\r\nDrive=0\r\n", 0, 0);
    EXPECT_EQ(form->coBoxCDDB->count(), 0);
    EXPECT_FALSE(form->grid->isEnabled());
    EXPECT_FALSE(form->BtnDelete->isEnabled());
    // With no tracks the grid still keeps one row, though disabled.
    EXPECT_EQ(form->grid->rowCount(), 1);
    form->BtnOk->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(scripted.asked().isEmpty());
}

TEST_F(CDROMDBEditor, ListsTheDiscsSortedAndSelectsTheOneInTheDrive)
{
    klstest::ScriptedDialogs scripted;
    auto form = open(TwoDiscs, 0x2B03C004, 3);
    EXPECT_EQ(entries(*form), QStringList({"Alpha / First", "Zeta / Last"}));
    EXPECT_EQ(form->coBoxCDDB->currentText(), QStringLiteral("Zeta / Last"));
    EXPECT_EQ(form->DiscIDPanel->text(), QStringLiteral("2B03C004"));
    EXPECT_EQ(form->edEXTD->text(), QStringLiteral("YEAR: 2001"));
    EXPECT_EQ(form->edGenre->text(), QStringLiteral("jazz"));
    // Keys count from 0 and rows from 1: the missing TTITLE1 is row 2, which therefore shows
    // "Track02".
    EXPECT_EQ(titles(*form), QStringList({"1 Z one", "2 Track02", "3 Z three"}));
    EXPECT_FALSE(form->Modified);
    // Choosing without edits asks nothing.
    form->coBoxCDDB->setCurrentIndex(0);
    EXPECT_EQ(form->DiscIDPanel->text(), QStringLiteral("10018E02"));
    // Two rows, although the disc in the drive has three tracks: the count follows the entry
    // chosen, not CurrentTrackCount.
    EXPECT_EQ(titles(*form), QStringList({"1 A one", "2 A two"}));
    form->BnnCancel->click();
    EXPECT_TRUE(scripted.asked().isEmpty());
}

TEST_F(CDROMDBEditor, ANewDiscIsOfferedAndSavedOnOk)
{
    klstest::ScriptedDialogs scripted;
    scripted.answer(MsgResult::Yes);
    // This id has no section in the file, so the editor adds an entry for it with default titles,
    // one per track.
    auto form = open(TwoDiscs, 0x0A0B0C03, 3);
    EXPECT_EQ(form->coBoxCDDB->currentText(), QStringLiteral("New CD 0A0B0C03"));
    EXPECT_TRUE(form->NewEntryPending);
    EXPECT_EQ(titles(*form), QStringList({"1 Track01", "2 Track02", "3 Track03"}));
    form->BtnOk->click();
    // Nothing was edited; the pending new entry alone is enough for the question.
    ASSERT_EQ(scripted.asked().size(), 1);
    EXPECT_EQ(scripted.asked()[0].Text, QStringLiteral("Save the changes?\n\nNew CD 0A0B0C03"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(value("0A0B0C03", "DISCID"), QStringLiteral("0A0B0C03"));
    EXPECT_EQ(value("0A0B0C03", "DTITLE"), QStringLiteral("New CD 0A0B0C03"));
    EXPECT_EQ(value("0A0B0C03", "TTITLE2"), QStringLiteral("Track03"));
    // Empty, not "<missing>": the key is written even when its field was left blank.
    EXPECT_EQ(value("0A0B0C03", "EXTD"), QString());
    EXPECT_EQ(value("0A0B0C03", "GENRE"), QString());
}

TEST_F(CDROMDBEditor, SwitchingEntriesAsksAboutEdits)
{
    struct TCase {
        MsgResult Answer;
        QString Stored;   // TTITLE1 of 10018E02 afterwards
        QString Shown;    // the entry shown afterwards
    };
    const TCase cases[] = {
        {MsgResult::Yes, QStringLiteral("Edited two"), QStringLiteral("Zeta / Last")},
        {MsgResult::No, QStringLiteral("A two"), QStringLiteral("Zeta / Last")},
        {MsgResult::Cancel, QStringLiteral("A two"), QStringLiteral("Alpha / First")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(kls::resultName(c.Answer).toStdString());
        klstest::ScriptedDialogs scripted;
        scripted.answer(c.Answer);
        auto form = open(TwoDiscs, 0x10018E02, 2);
        // Row 1 is the second track, stored as TTITLE1. The outer spaces are there to show that
        // saving trims them, giving "Edited two".
        form->grid->item(1, 1)->setText(QStringLiteral("  Edited two "));
        EXPECT_TRUE(form->Modified);
        // The question is asked and answered inside this call, so the checks can follow at once.
        // On Cancel the box goes back to the entry it left.
        form->coBoxCDDB->setCurrentIndex(1);
        ASSERT_EQ(scripted.asked().size(), 1);
        EXPECT_EQ(scripted.asked()[0].Text, QStringLiteral("Save the changes?\n\nAlpha / First"));
        EXPECT_EQ(form->coBoxCDDB->currentText(), c.Shown);
        EXPECT_EQ(value("10018E02", "TTITLE1"), c.Stored);
        // Cancel keeps the edit as typed, spaces included, so closing asks a second time and needs
        // an answer of its own. After Yes or No nothing is left to ask about.
        if (c.Answer == MsgResult::Cancel) {
            EXPECT_EQ(form->grid->item(1, 1)->text(), QStringLiteral("  Edited two "));
            scripted.answer(MsgResult::No);
        }
        form->BnnCancel->click();
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(CDROMDBEditor, DeletionsHappenOnClosingWhenConfirmed)
{
    for (const MsgResult closing : {MsgResult::No, MsgResult::Yes}) {
        klstest::ScriptedDialogs scripted;
        // Answers are used in the order given: the first confirms the deletion, the second the
        // question on closing.
        scripted.answer(MsgResult::Yes);
        scripted.answer(closing);
        auto form = open(TwoDiscs, 0x10018E02, 2);
        form->BtnDelete->click();
        ASSERT_GE(scripted.asked().size(), 1);
        EXPECT_EQ(scripted.asked()[0].Text, QStringLiteral("10018E02\nAlpha / First\n\nDelete this entry?"));
        EXPECT_EQ(scripted.asked()[0].DefaultButton, 1);
        EXPECT_EQ(entries(*form), QStringList({"Zeta / Last"}));
        EXPECT_FALSE(form->BtnDelete->isEnabled());
        // So far the entry is only marked: it has left the list, but the file still holds it until
        // the form closes.
        EXPECT_EQ(value("10018E02", "DTITLE"), QStringLiteral("Alpha / First"));
        form->BtnOk->click();
        ASSERT_EQ(scripted.asked().size(), 2);
        EXPECT_EQ(scripted.asked()[1].Text, QStringLiteral("Delete the marked CDs from the database?"));
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(value("10018E02", "DTITLE"),
                  closing == MsgResult::Yes ? QStringLiteral("<missing>") : QStringLiteral("Alpha / First"));
        // The other disc and the program's own section must survive either answer.
        EXPECT_EQ(value("2B03C004", "DTITLE"), QStringLiteral("Zeta / Last"));
        EXPECT_EQ(value("Config", "Drive"), QStringLiteral("0"));
    }
}

TEST_F(CDROMDBEditor, RenamedAndEditedTitlesCannotAddKeys)
{
    klstest::ScriptedDialogs scripted;
    // Written as it is, the line break would start a new line in the file, and "FILE=" would
    // become a key of the section.
    scripted.answerText(QStringLiteral("  Omega\nFILE=/etc/passwd  "));
    scripted.answer(MsgResult::Yes);
    auto form = open(TwoDiscs, 0x10018E02, 2);
    // Taken before any edit, so that the comparison at the end shows a section added, lost or
    // moved.
    QStringList sectionsBefore;
    ini->ReadSections(sectionsBefore);
    form->BtnRename->click();
    // Only the outer spaces are trimmed; the line break inside the title stays.
    EXPECT_EQ(entries(*form), QStringList({"Omega\nFILE=/etc/passwd", "Zeta / Last"}));
    form->grid->item(0, 1)->setText(QStringLiteral("One\r\nTTITLE5=injected"));
    // Typed after the existing "rock", this gives "rock=pop": a value may contain the sign that
    // separates key and value.
    QTest::keyClicks(form->edGenre, QStringLiteral("=pop"));
    form->BtnOk->click();
    EXPECT_FALSE(form->isVisible());
    TIniFile file(dir.file("cddb.ini"));
    QStringList keys;
    file.ReadSection(QStringLiteral("10018E02"), keys);
    // The whole list is compared, so an extra FILE or TTITLE5 would fail here.
    EXPECT_EQ(keys, QStringList({"DISCID", "DTITLE", "TTITLE0", "TTITLE1", "EXTD", "GENRE"}));
    QStringList sections;
    file.ReadSections(sections);
    EXPECT_EQ(sections, sectionsBefore);
    // Read back, the texts are as typed.
    QFile saved(dir.file("cddb.ini"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The argument is read before open() writes the file anew, so the second editor starts from
    // exactly the bytes the first one saved.
    auto again = open(saved.readAll(), 0x10018E02, 2);
    EXPECT_EQ(again->coBoxCDDB->currentText(), QStringLiteral("Omega\nFILE=/etc/passwd"));
    EXPECT_EQ(again->grid->item(0, 1)->text(), QStringLiteral("One\r\nTTITLE5=injected"));
    EXPECT_EQ(again->edGenre->text(), QStringLiteral("rock=pop"));
    again->BnnCancel->click();
}

TEST_F(CDROMDBEditor, PicturesInBothLanguages)
{
    for (const int language : {0, 1}) {
        // Set before the form is made, so that its texts are built in this language: 0 is German,
        // 1 English. TearDown restores the former one.
        SetProgramLanguage(language);
        klstest::ScriptedDialogs scripted;
        auto form = open(TwoDiscs, 0x2B03C004, 3);
        EXPECT_EQ(form->windowTitle(), language == 0 ? QStringLiteral("Lokale CD-Datenbank")
                                                     : QStringLiteral("Local CD database"));
        EXPECT_EQ(form->BnnCancel->text(), language == 0 ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
        // Compared with an empty list rather than counted, so a failure names the texts that are
        // cut off.
        EXPECT_EQ(ctltest::textsThatDoNotFit(*form), QStringList());
        EXPECT_TRUE(form->grid->isEnabled());
        EXPECT_TRUE(ctltest::savePicture(
            *form, QStringLiteral("trackproc-cd-database-%1.png").arg(language == 0 ? QStringLiteral("de")
                                                                                 : QStringLiteral("en"))));
        form->BnnCancel->click();
    }
}

} // namespace
