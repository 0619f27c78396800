// The folder row the suite's file dialogs share: fixed folders and the
// history of folders files were chosen in, offered in a combo box that moves
// the dialog into the chosen folder.
#include "DialogTestSupport.h"

#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/forms/dialogs/OpenDialogEx.h"
#include "wavedata/forms/dialogs/OpenDialogExUtils.h"
#include "wavedata/forms/dialogs/SaveDialogEx.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace dialogtest;

namespace {

// AddToHistory takes a file's path, not a folder: it puts the file's folder, ending in a slash, at
// the front, drops an earlier copy of it and cuts the list to Size.
TEST(FolderHistory, NewestFolderFirstEachOnceCutToSize)
{
    struct Case {
        const char *Name;
        QStringList Before;
        int Size;
        QString File;
        QStringList After;
    };
    const QStringList ten{"/f0/", "/f1/", "/f2/", "/f3/", "/f4/", "/f5/", "/f6/", "/f7/", "/f8/", "/f9/"};
    // The first nine of the ten stay. /f9/ stands last, so it is the oldest and makes room for
    // /new/.
    QStringList elevenCut = ten.mid(0, 9);
    elevenCut.prepend("/new/");
    const Case cases[] = {
        {"into an empty list", {}, 10, "/music/a.wav", {"/music/"}},
        {"same folder again stays once at the top", {"/music/", "/tapes/"}, 10, "/music/b.wav", {"/music/", "/tapes/"}},
        {"a folder further down moves up", {"/tapes/", "/music/"}, 10, "/music/c.wav", {"/music/", "/tapes/"}},
        {"an eleventh folder drops the oldest", ten, 10, "/new/x.mp3", elevenCut},
        {"letter case tells folders apart", {"/music/"}, 10, "/Music/d.wav", {"/Music/", "/music/"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList history = c.Before;
        AddToHistory(history, c.Size, c.File);
        EXPECT_EQ(history, c.After);
    }
}

// Gives each test a temporary folder with three subfolders. Other names used in the tests, such as
// "missing", do not exist on disk.
class FolderRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *sub : {"Records", "Tapes", "Radio"})
            QDir(folder.path()).mkdir(sub);
        klstest::writeAll(folder.file("Records/Side A.wav"), QByteArray(64, 'x'));
    }
    klstest::TempFolder folder;
};

TEST_F(FolderRow, FixedFoldersThenHistoryAndTheChoiceMovesTheDialog)
{
    TSaveDialogEx d;
    d.SetPathHistoryPrompt("Directory");
    EXPECT_EQ(d.FolderLabel->text(), "Directory:");
    EXPECT_EQ(d.PathHistoryPrompt(), "Directory");
    // Blanks around the path and the caption are dropped: the row lists this entry as plain
    // "Records".
    d.AddUserPath("  " + folder.file("Records") + " ", " Records ");
    // With an empty caption the path itself becomes the entry's text, ending in a slash.
    d.AddUserPath(folder.file("Tapes"), "");
    // Neither a folder that does not exist nor an empty path gets an entry, even with a caption.
    d.AddUserPath(folder.file("missing"), "Gone");
    d.AddUserPath("", "Empty");
    // Three history folders meet a size of 2, so Radio and the base folder are offered and
    // /elsewhere/ is not. The fixed folders do not count towards the size.
    d.SetPathHistorySize(2);
    d.PathHistory() = QStringList{folder.file("Radio/"), folder.path(), "/elsewhere/"};
    d.SetInitialDir(folder.file("Records"));
    d.Prepare();
    d.show();
    QApplication::processEvents();

    QStringList items;
    for (int i = 0; i < d.FolderCombo->count(); ++i)
        items << d.FolderCombo->itemText(i);
    EXPECT_EQ(items, QStringList({"Records", folder.file("Tapes/"), folder.file("Radio/"), folder.path()}))
        << "existing fixed folders by caption, then as many history folders as the size allows";
    EXPECT_EQ(d.FolderCombo->currentText(), "Records") << "the row shows the folder the dialog is in";

    fileNameBox(d)->setText("Side B");
    // Entry 2 is Radio, as the two fixed folders take 0 and 1. pick also emits the activated
    // signals, which setCurrentIndex alone would not do.
    pick(d.FolderCombo, 2);
    QApplication::processEvents();
    // absolutePath returns no slash at the end while the expected path has one, so it is added for
    // the comparison.
    EXPECT_EQ(QDir(d.directory()).absolutePath() + "/", folder.file("Radio/"));
    EXPECT_EQ(fileNameBox(d)->text(), "Side B") << "the typed name stays";

    // Moving by other means keeps the row in step.
    d.setDirectory(folder.file("Tapes"));
    QApplication::processEvents();
    EXPECT_EQ(d.FolderCombo->currentIndex(), 1);
    // The slash at the end makes no difference: the folder was added without one and still matches
    // entry 0.
    d.setDirectory(folder.file("Records/"));
    QApplication::processEvents();
    EXPECT_EQ(d.FolderCombo->currentIndex(), 0);

    // A folder that vanished while the dialog was open.
    ASSERT_TRUE(QDir(folder.file("Radio")).removeRecursively());
    // The row still lists Radio although it is gone from disk. Choosing it leaves the dialog in
    // Records and no entry selected.
    pick(d.FolderCombo, 2);
    QApplication::processEvents();
    EXPECT_EQ(d.FolderCombo->currentIndex(), -1);
    EXPECT_EQ(QDir(d.directory()).absolutePath() + "/", folder.file("Records/"));
    d.reject();
    EXPECT_EQ(d.FolderCombo->count(), 0) << "closing empties the row";
}

// The scripted answers are used up in order, one for each Execute, and an empty list of files
// counts as a cancel.
TEST_F(FolderRow, ConfirmedChoicesHeadTheHistory)
{
    klstest::ScriptedDialogs dialogs;
    TOpenDialogEx d;
    d.SetPathHistoryAutoUpdate(true);
    d.SetOptions(TFileDialogEx::ofAllowMultiSelect | TFileDialogEx::ofFileMustExist);
    dialogs.answerFiles({folder.file("Records/Side A.wav"), folder.file("Records/Side B.wav")});
    dialogs.answerFiles({folder.file("Tapes/1.wav")});
    dialogs.answerFiles({folder.file("Records/Side C.wav")});
    dialogs.answerFiles({});
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Files().size(), 2);
    ASSERT_TRUE(d.Execute());
    ASSERT_TRUE(d.Execute());
    // Three confirmed choices leave two entries: Records comes first, Tapes goes ahead of it, and
    // Side C brings Records back to the top. The two files chosen together count once.
    EXPECT_EQ(d.PathHistory(), QStringList({folder.file("Records/"), folder.file("Tapes/")}));
    EXPECT_FALSE(d.Execute()) << "cancelled";
    EXPECT_EQ(d.PathHistory(), QStringList({folder.file("Records/"), folder.file("Tapes/")}));
    EXPECT_EQ(dialogs.asked()[0].kind, kls::ScriptedDialogService::Kind::OpenFiles);
}

} // namespace
