// The front end's window with a list of sox-made tracks and a libburn
// pseudo-drive: its three pages drawn, the save question before another
// list is opened, a track the library cannot take stops the burn with a
// message, the grid's columns, keys, editing and row dragging, a list file
// changed on disk, the window's placement, the preview played through the
// PulseAudio test server, and the real program answering the main
// program's queries.
#include "cdburnfront/core/KlsCdbCmdLine.h"
#include "cdburnfront/core/KlsCdbWrapLibburn.h"
#include "cdburnfront/core/LibburnWrap.h"
#include "cdburnfront/forms/KlsCdbMain.h"

#include "CdBurnRig.h"
#include "cdengine/core/CDBurnListFile.h"
#include "cdengine/core/CdBurnCmdLine.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/IniFile.h"
#include "platform/ipc/IpcClient.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRadioButton>
#include <QCheckBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <string>

namespace {

using klstest::ScriptedDialogs;

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings of the test's own: what one test stores, another never reads.
        m_dataEnv.emplace("XDG_DATA_HOME", m_data.path().toUtf8().constData());
        InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurn"));
        m_address = "stdio:" + m_dir.file(QStringLiteral("drive.img")).toStdString();
        const char *addresses[] = {m_address.c_str()};
        libburnwSetDriveAddresses(addresses, 1);
    }
    void TearDown() override { libburnwSetDriveAddresses(nullptr, 0); }

    // A list of Count sox-made tracks; its file name.
    QString MakeList(int Count, const QString &Name = QStringLiteral("list.kcd"))
    {
        TCDBurnList list;
        list.Title = QStringLiteral("Album");
        list.Artist = QStringLiteral("Band");
        for (int i = 0; i < Count; ++i)
            list.Tracks.append(TCDBurnListEntry{i + 1, cdbtest::MakeTrack(m_dir, QStringLiteral("t%1.wav").arg(i), 44100 * (i + 1), i),
                                                QStringLiteral("Song %1").arg(i + 1), QStringLiteral("Singer"), 2000});
        const QString file = m_dir.file(Name);
        EXPECT_TRUE(WriteCDBurnList(file, list, true));
        return file;
    }

    // The front end's own settings file.
    static QString OwnIniFile()
    {
        QDir().mkpath(CfgFolder() + QStringLiteral("CDBurn"));
        return CfgFolder() + QStringLiteral("CDBurn/KlarisonicCDBurn.ini");
    }
    static int OwnIniInteger(const char *Section, const char *Key)
    {
        TIniFile ini(OwnIniFile());
        return ini.ReadInteger(QLatin1String(Section), QLatin1String(Key), -12345);
    }
    // The texts of a column, top to bottom, over the track rows.
    static QStringList Column(const TMainForm &Form, int Column)
    {
        QStringList texts;
        for (int r = 0; r < Form.TrackRows(); ++r)
            texts << Form.grid->item(r, Column)->text();
        return texts;
    }

    void Shot(QWidget *Window, const QString &Name)
    {
        const QString file = klstest::artifactsFolder() + QStringLiteral("cdburnfront-") + Name + QStringLiteral(".png");
        EXPECT_TRUE(Window->grab().save(file)) << file.toStdString();
    }

    klstest::TempFolder m_dir;
    klstest::TempFolder m_data;
    std::optional<klstest::ScopedEnv> m_dataEnv;
    std::string m_address;
};

TEST_F(FrontEnd, TimeTextsAsTheTrackListReadsThem)
{
    const std::pair<const char *, int> cases[] = {
        {"00:02.00", 2000}, {"0:02", 2000}, {"00:02.5", 2050}, {"3", 180000}, {"01:59.99", 119990},
        {"00:60", -1},      {"00:02.100", -1}, {"-1:00", -1}, {"", -1}, {"a:b", -1}, {"1:2:3", -1},
        // Times beyond what a count of milliseconds holds are no times.
        {"35791:23.64", 2147483640}, {"35791:23.65", -1}, {"35792", -1}, {"9999999", -1}, {"9999999:59.99", -1},
    };
    for (const auto &[text, ms] : cases)
        EXPECT_EQ(TimeTextToMsStrict(QString::fromLatin1(text)), ms) << text;
    EXPECT_EQ(MsToMinSecText(61000), "01:01");
}

// The suite names one option one way: the front end's buffer-underrun
// protection as the CD burner names it, in both languages.
TEST_F(FrontEnd, BothBurnersNameTheBufferUnderrunProtectionAlike)
{
    const QString bin = QString::fromUtf8(klstest::paths::BinDir);
    for (int language : {0, 1}) {
        TTxtRsc front, burner;
        front.SetFileName(bin + QStringLiteral("/KlarisonicCDBurn.txr"));
        burner.SetFileName(bin + QStringLiteral("/KlarisonicCDBurner.txr"));
        front.SetLanguage(language);
        burner.SetLanguage(language);
        EXPECT_EQ(front.GetText(QStringLiteral("cbBup")), burner.GetText(QStringLiteral("BUP"))) << language;
    }
}

TEST_F(FrontEnd, ThePagesShowTheListTheDriveAndItsSpeeds)
{
    const QString list = MakeList(3);
    TMainForm form({list});
    form.resize(720, 520);
    form.show();
    ASSERT_EQ(form.TrackRows(), 3);
    EXPECT_EQ(form.grid->item(2, 4)->text(), "Song 3");
    EXPECT_EQ(form.grid->item(1, 2)->text(), "00:02.00"); // two seconds of sox-made audio
    EXPECT_EQ(form.grid->item(0, 1)->text(), "00:02.00");
    EXPECT_EQ(form.edCDTitle->text(), "Album");
    // 2 s of pauses and 1 + 2 + 3 s of tracks.
    EXPECT_TRUE(form.SizeLabel->text().endsWith(QStringLiteral("= 00:12.00"))) << form.SizeLabel->text().toStdString();
    form.pgc->setCurrentWidget(form.tsInfo);
    Shot(&form, QStringLiteral("info"));
    form.pgc->setCurrentWidget(form.tsTracks);
    // Once the page is laid out the columns take its width; every file,
    // title and artist of the list fits its column.
    QCoreApplication::processEvents();
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.TrackResizeTimer->isActive(); }, 5000));
    const QFontMetrics metrics = form.grid->fontMetrics();
    // (Pause and length keep their 50 pixels, which the user widens by
    // hand or by a double click when a font needs more.)
    EXPECT_EQ(form.grid->columnWidth(1), 50);
    EXPECT_EQ(form.grid->columnWidth(2), 50);
    for (int r = 0; r < form.TrackRows(); ++r)
        for (int c = 3; c < 6; ++c) {
            const QString text = form.grid->item(r, c)->text();
            EXPECT_GE(form.grid->columnWidth(c), metrics.horizontalAdvance(c == 3 ? form.ShownFileText(text) : text) + 6)
                << r << "," << c;
        }
    Shot(&form, QStringLiteral("tracks"));
    form.ShowBurnPage();
    ASSERT_EQ(form.cbxDevices->count(), 1);
    EXPECT_EQ(form.cbxDevices->itemText(0), form.Wrapper()->Devices[0].Name);
    EXPECT_FALSE(form.cbxDevices->itemText(0).isEmpty());
    EXPECT_TRUE(form.BurnPanel->isEnabled());
    Shot(&form, QStringLiteral("burn"));
}

TEST_F(FrontEnd, OpeningAnotherListAsksAboutAChangedOne)
{
    const QString first = MakeList(1), second = MakeList(2, QStringLiteral("second.kcd"));
    TMainForm form({first});
    form.edCDTitle->setText(QStringLiteral("Changed"));
    emit form.edCDTitle->textEdited(QStringLiteral("Changed"));
    ASSERT_TRUE(form.Modified());
    {
        ScriptedDialogs dialogs;
        dialogs.answer(kls::MsgResult::Cancel);
        form.BtnLoadClick();
        EXPECT_EQ(form.TrackRows(), 1);
        EXPECT_EQ(form.edCDTitle->text(), "Changed");
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answer(kls::MsgResult::No);
        dialogs.answerFile(second);
        form.BtnLoadClick();
        EXPECT_EQ(form.TrackRows(), 2);
        EXPECT_FALSE(form.Modified());
    }
    // The remote list message: Cancel keeps the changed list and answers -1.
    form.edCDTitle->setText(QStringLiteral("Again"));
    emit form.edCDTitle->textEdited(QStringLiteral("Again"));
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Cancel);
    EXPECT_EQ(form.RemoteLoadList(first), -1);
    EXPECT_EQ(form.TrackRows(), 2);
}

// A file that is no CD list (or cannot be read) is refused with its name,
// from the Open dialog and from the remote list message alike; the list in
// the window stays as it was.
TEST_F(FrontEnd, AFileThatIsNoListIsRefusedAndTheListStays)
{
    const QString list = MakeList(2);
    const QString binary = m_dir.file(QStringLiteral("picture.kcd"));
    klstest::writeAll(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const QString missing = m_dir.file(QStringLiteral("gone.kcd"));
    struct Case {
        const char *Name;
        QString File;
        const char *Key;
    };
    const Case cases[] = {{"no list", binary, "MsgListNotAList"}, {"no file", missing, "MsgListCannotRead"}};
    for (const Case &c : cases) {
        TMainForm form({list});
        ASSERT_EQ(form.TrackRows(), 2);
        {
            ScriptedDialogs dialogs;
            dialogs.answer(kls::MsgResult::Ok);
            EXPECT_EQ(form.RemoteLoadList(c.File), -1) << c.Name;
            ASSERT_EQ(dialogs.asked().size(), 1) << c.Name;
            EXPECT_TRUE(dialogs.asked()[0].Text.startsWith(form.Text(c.Key))) << c.Name;
            EXPECT_TRUE(dialogs.asked()[0].Text.contains(c.File)) << c.Name;
        }
        {
            ScriptedDialogs dialogs;
            dialogs.answerFile(c.File);
            dialogs.answer(kls::MsgResult::Ok);
            form.BtnLoadClick();
            ASSERT_FALSE(dialogs.asked().isEmpty()) << c.Name;
            EXPECT_TRUE(dialogs.asked().last().Text.startsWith(form.Text(c.Key))) << c.Name;
        }
        EXPECT_EQ(form.TrackRows(), 2) << c.Name;
        EXPECT_EQ(form.edCDTitle->text(), "Album") << c.Name;
        EXPECT_EQ(form.ProjectLabel->text(), list) << c.Name;
    }
}

// A track section without a file stays a row, which stops a burn by name
// (a burn of the others would look like a burn of the list); a hand-over
// list of the main program is gone after it was read, whatever it held.
TEST_F(FrontEnd, AListLoadsAsWrittenAndAHandOverListIsReadOnce)
{
    const QString list = MakeList(1);
    TCDBurnList read;
    ASSERT_EQ(ReadCDBurnList(list, read), TCDBurnListError::None);
    const QString handOver = m_dir.file(QStringLiteral("~kls7C3A~.tmp"));
    klstest::writeAll(handOver, ("[CD]\r\nTitle=Album\r\n[Track01]\r\nFile=" + read.Tracks[0].File +
                                 "\r\nPause=0\r\n[Track03]\r\nTitle=Lost\r\nPause=soon\r\n")
                                    .toUtf8());
    TMainForm form({});
    ScriptedDialogs dialogs;
    EXPECT_EQ(form.RemoteLoadList(handOver), 0);
    EXPECT_TRUE(dialogs.asked().isEmpty());
    EXPECT_FALSE(QFile::exists(handOver));
    EXPECT_EQ(form.ProjectLabel->text(), form.Text("NewProject"));
    ASSERT_EQ(form.TrackRows(), 2);
    EXPECT_EQ(Column(form, 1), (QStringList{"00:00.00", "00:02.00"}));
    EXPECT_EQ(Column(form, 2).value(1), "??:??:??");
    EXPECT_EQ(Column(form, 4), (QStringList{"", "Lost"}));
    form.ShowBurnPage();
    form.cbDAO->setChecked(true);
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnBurnClick();
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, form.Text("Track") + QStringLiteral(" 2\n\n") + form.Text("MsgTrackFileNotFound"));

    // One that is no list goes too, and the list shown stays.
    klstest::writeAll(handOver, QByteArray(32, '\0'));
    dialogs.answer(kls::MsgResult::Ok);
    EXPECT_EQ(form.RemoteLoadList(handOver), -1);
    EXPECT_FALSE(QFile::exists(handOver));
    EXPECT_EQ(form.TrackRows(), 2);
}

// Without a started library no drive is listed, and a burn is refused for
// the drive before the library is asked: the library's start failing
// inside a burn is no road a user can take.
TEST_F(FrontEnd, WithoutADriveABurnIsRefusedBeforeTheLibraryIsAsked)
{
    const char *none[] = {nullptr};
    libburnwSetDriveAddresses(none, 0);
    TMainForm form({MakeList(1)});
    form.show();
    form.ShowBurnPage();
    ASSERT_EQ(form.cbxDevices->count(), 0);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnBurnClick();
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, form.Text("MsgNoDevice"));
    EXPECT_NE(form.PhaseLabel->text(), form.Text("phaseStartBurn"));
}

TEST_F(FrontEnd, ATrackTheLibraryCannotTakeStopsTheBurnWithAMessage)
{
    const QString list = MakeList(2);
    TMainForm form({list});
    form.ShowBurnPage();
    form.cbDAO->setChecked(true);
    // The file goes after its length was read: the library refuses it.
    ASSERT_TRUE(QFile::remove(form.grid->item(1, 3)->text()));
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnBurnClick();
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_TRUE(dialogs.asked()[0].Text.startsWith(form.Text("Track") + QStringLiteral(" 2")));
    EXPECT_TRUE(dialogs.asked()[0].Text.endsWith(form.Text("MsgTrackFileNotFound")));
    EXPECT_NE(form.PhaseLabel->text(), form.Text("Fail")); // the library was not asked to burn
    EXPECT_TRUE(form.BtnBurn->isEnabled());
}

TEST_F(FrontEnd, ABurnTheLibraryRefusesShowsItsErrorLog)
{
    const QString list = MakeList(1);
    TMainForm form({list});
    form.ShowBurnPage();
    form.cbDAO->setChecked(true);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnBurnClick();
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, form.Text("MsgBurnFail"));
    EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("ERRORLOG")));
    EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("audio"), Qt::CaseInsensitive));
}

TEST_F(FrontEnd, ColumnsSizeToTheirTextsAndTheFileColumnShowsNamesOrPaths)
{
    const QString list = MakeList(3);
    TMainForm form({list});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QFontMetrics metrics = form.grid->fontMetrics();
    const QString path = form.grid->item(1, 3)->text();
    const QString name = QFileInfo(path).fileName();
    ASSERT_NE(path, name);
    EXPECT_EQ(form.ShownFileText(path), name);
    EXPECT_EQ(form.grid->item(1, 3)->toolTip(), path); // the hint names the whole path
    EXPECT_TRUE(form.grid->item(1, 4)->toolTip().isEmpty());

    // After the page's resize: the columns fill the grid but 12 pixels, the
    // title and artist at most a fifth of it each, the file column the rest.
    // A busy machine may let the timer run out within the same pass of events,
    // so its run is counted rather than caught while it waits.
    QSignalSpy resized(form.TrackResizeTimer, &QTimer::timeout);
    form.pgc->setCurrentWidget(form.tsTracks);
    ASSERT_TRUE(cdbtest::WaitFor([&] { return resized.count() > 0 && !form.TrackResizeTimer->isActive(); }, 5000));
    int sum = 0;
    for (int c = 0; c < 6; ++c)
        sum += form.grid->columnWidth(c);
    EXPECT_GE(sum, form.grid->width() - 12);
    EXPECT_LE(sum, form.grid->width() - 12 + 2);
    for (int c : {4, 5})
        EXPECT_LE(form.grid->columnWidth(c), form.grid->width() / 5);
    EXPECT_GT(form.grid->columnWidth(3), form.grid->columnWidth(4));
    // Number, pause and length keep the widths they start from.
    EXPECT_EQ(form.grid->columnWidth(0), 35);
    EXPECT_EQ(form.grid->columnWidth(1), 50);
    EXPECT_EQ(form.grid->columnWidth(2), 50);
    EXPECT_EQ(form.grid->verticalHeader()->defaultSectionSize(), 16);

    // A double-click on the file column's header: as wide as the longest
    // name (here all have the same length) and 8 pixels.
    // The header is sized with the cells: its text fits as well.
    const QFontMetrics headerMetrics = form.grid->horizontalHeader()->fontMetrics();
    const int headerMargin =
        form.grid->horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, form.grid->horizontalHeader());
    auto header = [&](int Column) {
        return headerMetrics.horizontalAdvance(form.grid->horizontalHeaderItem(Column)->text()) + 2 * headerMargin;
    };
    emit form.grid->horizontalHeader()->sectionDoubleClicked(3);
    EXPECT_EQ(form.grid->columnWidth(3), std::max({42, metrics.horizontalAdvance(name), header(3)}) + 8);
    // Full names: stored, and the column sized to the path.
    form.MnuFullFileName->trigger();
    EXPECT_TRUE(form.FullFileName());
    EXPECT_EQ(form.ShownFileText(path), path);
    EXPECT_EQ(OwnIniInteger("General", "FullFileName"), 1);
    form.MnuAutoAdjust1->trigger();
    EXPECT_EQ(form.grid->columnWidth(3), metrics.horizontalAdvance(path) + 8);
    // A short column gets at least 42 pixels and 8; the header's top-left
    // cell sizes all five.
    form.grid->setColumnWidth(1, 300);
    form.grid->setColumnWidth(5, 300);
    emit form.grid->horizontalHeader()->sectionDoubleClicked(0);
    EXPECT_EQ(form.grid->columnWidth(1),
              std::max({42, metrics.horizontalAdvance(QStringLiteral("00:02.00")), header(1)}) + 8);
    EXPECT_EQ(form.grid->columnWidth(5), std::max({42, metrics.horizontalAdvance(QStringLiteral("Singer")), header(5)}) + 8);
    form.MnuFullFileName->trigger();
    EXPECT_EQ(OwnIniInteger("General", "FullFileName"), 0);
    form.MnuAutoAdjust1->trigger();

    // The picture: every file name, title and artist fits its column, and
    // so does every header (German: "Interpret" is wider than its artists).
    form.pgc->setCurrentWidget(form.tsTracks);
    for (int c = 1; c <= 5; ++c)
        EXPECT_GE(form.grid->columnWidth(c), header(c)) << form.grid->horizontalHeaderItem(c)->text().toStdString();
    for (int r = 0; r < form.TrackRows(); ++r)
        for (int c : {3, 4, 5})
            EXPECT_GE(form.grid->columnWidth(c),
                      metrics.horizontalAdvance(c == 3 ? QFileInfo(form.grid->item(r, c)->text()).fileName()
                                                       : form.grid->item(r, c)->text()) + 6)
                << r << "," << c;
    Shot(&form, QStringLiteral("tracks-sized"));

    // A second window starts with full names as stored.
    form.MnuFullFileName->trigger();
    TMainForm second({});
    second.show();
    EXPECT_TRUE(second.FullFileName());
    EXPECT_TRUE(second.MnuFullFileName->isChecked());
}

TEST_F(FrontEnd, RowsAreDraggedByTheirNumberAndKeysAddAndRemove)
{
    TMainForm form({MakeList(3)});
    form.show();
    form.pgc->setCurrentWidget(form.tsTracks);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_FALSE(form.Modified());
    QWidget *cells = form.grid->viewport();
    auto numberCell = [&](int Row) { return form.grid->visualRect(form.grid->model()->index(Row, 0)).center(); };
    // The first row dragged by its number onto the third.
    QTest::mousePress(cells, Qt::LeftButton, {}, numberCell(0));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, numberCell(2));
    EXPECT_EQ(Column(form, 4), (QStringList{"Song 2", "Song 3", "Song 1"}));
    EXPECT_EQ(Column(form, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(form.grid->item(2, 2)->text(), "00:01.00"); // its length went with it
    EXPECT_TRUE(form.Modified());
    EXPECT_EQ(form.grid->currentRow(), 2);
    // Pressed on a title, released elsewhere: nothing moves.
    const QPoint title = form.grid->visualRect(form.grid->model()->index(0, 4)).center();
    QTest::mousePress(cells, Qt::LeftButton, {}, title);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, numberCell(1));
    EXPECT_EQ(Column(form, 4), (QStringList{"Song 2", "Song 3", "Song 1"}));

    // Delete removes the selected row, but not while a cell is edited.
    form.grid->setFocus();
    form.grid->setCurrentCell(0, 4);
    form.grid->editItem(form.grid->item(0, 4));
    ASSERT_TRUE(form.GridEditing());
    QTest::keyClick(form.grid, Qt::Key_Delete);
    EXPECT_EQ(form.TrackRows(), 3);
    form.grid->closePersistentEditor(form.grid->item(0, 4));
    QTest::keyClick(form.grid->viewport(), Qt::Key_Escape);
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.GridEditing(); }, 5000));
    QTest::keyClick(form.grid, Qt::Key_Delete);
    EXPECT_EQ(Column(form, 4), (QStringList{"Song 3", "Song 1"}));
    EXPECT_EQ(Column(form, 0), (QStringList{"1", "2"}));
    // Insert adds files after the last track.
    const QString added = cdbtest::MakeTrack(m_dir, QStringLiteral("added.wav"), 22050, 7);
    ScriptedDialogs dialogs;
    dialogs.answerFiles({added});
    QTest::keyClick(form.grid, Qt::Key_Insert);
    ASSERT_EQ(form.TrackRows(), 3);
    EXPECT_EQ(form.grid->item(2, 3)->text(), added);
    EXPECT_EQ(form.grid->item(2, 2)->text(), "00:00.50");
    EXPECT_TRUE(form.GridFocusTimer->isActive());
}

TEST_F(FrontEnd, EditingKeepsOnlyPausesTitlesAndArtistsOfTracks)
{
    const QString list = MakeList(2);
    TMainForm form({list});
    form.show();
    // The empty row below the tracks takes no text.
    form.grid->model()->setData(form.grid->model()->index(2, 4), QStringLiteral("stray"));
    ASSERT_NE(form.grid->item(2, 4), nullptr);
    EXPECT_TRUE(form.grid->item(2, 4)->text().isEmpty());
    EXPECT_EQ(form.TrackRows(), 2);
    EXPECT_FALSE(form.Modified());
    // A title of a track stays and marks the list changed.
    form.grid->item(1, 4)->setText(QStringLiteral("New title"));
    EXPECT_EQ(form.grid->item(1, 4)->text(), "New title");
    EXPECT_TRUE(form.Modified());
    // Track-at-once: a pause of 3 s is refused with the message, 2 s put back;
    // a pause text is written in the grid's form.
    {
        ScriptedDialogs dialogs;
        dialogs.answer(kls::MsgResult::Ok);
        form.grid->item(0, 1)->setText(QStringLiteral("0:03"));
        ASSERT_EQ(dialogs.asked().size(), 1);
        EXPECT_EQ(dialogs.asked()[0].Text, form.Text("MsgIllegalPauseTAOMode"));
    }
    EXPECT_EQ(form.grid->item(0, 1)->text(), "00:02.00");
    form.grid->item(0, 1)->setText(QStringLiteral("0:2"));
    EXPECT_EQ(form.grid->item(0, 1)->text(), "00:02.00");
    // Disc-at-once takes it; nonsense becomes 2 s.
    form.cbDAO->setChecked(true);
    form.grid->item(0, 1)->setText(QStringLiteral("0:03.5"));
    EXPECT_EQ(form.grid->item(0, 1)->text(), "00:03.05");
    form.grid->item(1, 1)->setText(QStringLiteral("x"));
    EXPECT_EQ(form.grid->item(1, 1)->text(), "00:02.00");
    // 3.05 s and 2 s of pauses, 1 s and 2 s of tracks.
    EXPECT_TRUE(form.SizeLabel->text().endsWith(QStringLiteral("= 00:08.05"))) << form.SizeLabel->text().toStdString();
}

TEST_F(FrontEnd, AListChangedOnDiskIsOfferedForReloading)
{
    const QString list = MakeList(1);
    TMainForm form({list});
    ASSERT_EQ(form.TrackRows(), 1);
    // Another program writes the list anew.
    auto rewrite = [&](int Tracks, int SecondsLater) {
        TCDBurnList changed;
        ReadCDBurnList(list, changed);
        while (changed.Tracks.size() < Tracks)
            changed.Tracks.append(changed.Tracks.first());
        ASSERT_TRUE(WriteCDBurnList(list, changed, true));
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(SecondsLater),
                                     QFileDevice::FileModificationTime));
    };
    rewrite(2, 10);
    {
        // A second after the program is activated: No keeps the list shown.
        ScriptedDialogs dialogs;
        dialogs.answer(kls::MsgResult::No);
        form.ApplicationActivate();
        ASSERT_TRUE(form.CheckChangesTimer->isActive());
        EXPECT_EQ(form.CheckChangesTimer->interval(), 1000);
        ASSERT_TRUE(cdbtest::WaitFor([&] { return !dialogs.asked().isEmpty(); }, 10000));
        EXPECT_EQ(dialogs.asked()[0].Text, list + QStringLiteral("\n\n") + form.Text("QueryReloadFile"));
        EXPECT_EQ(dialogs.asked()[0].Buttons, kls::MsgButtons::YesNo);
        EXPECT_EQ(form.TrackRows(), 1);
    }
    // The answer No remembered the new stamp: no question until it changes again.
    form.CheckChangesTimerTimer();
    rewrite(3, 20);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Yes);
    form.CheckChangesTimerTimer();
    EXPECT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(form.TrackRows(), 3);
    EXPECT_FALSE(form.Modified());
    form.CheckChangesTimerTimer(); // reloaded: the stamp is the file's
}

TEST_F(FrontEnd, TheWindowComesBackWhereItWasLeft)
{
    {
        TIniFile ini(OwnIniFile());
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Left"), 30);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Top"), 40);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Width"), 700);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Height"), 100); // below the design height
    }
    {
        TMainForm form({});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.width(), 700);
        EXPECT_EQ(form.height(), 480);
        EXPECT_EQ(form.geometry().left() - form.screen()->availableGeometry().left(), 30);
        // A resize is written half a second later.
        form.resize(760, 500);
        ASSERT_TRUE(form.SaveWinPosTimer->isActive());
        ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.SaveWinPosTimer->isActive(); }, 5000));
        EXPECT_EQ(OwnIniInteger("General", "Width"), 760);
        EXPECT_EQ(OwnIniInteger("General", "Height"), 500);
        EXPECT_EQ(OwnIniInteger("General", "Maximized"), 0);
    }
    {
        // Far off the screen: kept 20 pixels inside it.
        TIniFile ini(OwnIniFile());
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Left"), 100000);
    }
    TMainForm form({});
    form.show();
    EXPECT_EQ(form.geometry().left() - form.screen()->availableGeometry().left(),
              form.screen()->availableGeometry().width() - 20);
}

// The main program's language, playback device and driver model, read from
// its ini as the main program reads them, with the front end's defaults: a
// language neither stored nor readable leaves the choice to the window's own
// setting (then German), a device none, a driver model the multimedia one.
TEST_F(FrontEnd, TheMainProgramsSettingsAreReadAsTheMainProgramReadsThem)
{
    const struct {
        const char *Name;
        const char *ProgramIni;
        int OwnLanguage; // -1: none stored
        int Language, Device, DriverMode;
    } cases[] = {
        {"all stored", "[Default]\nLanguage=1\n[Playback]\nDevice=2\n[Audio]\nDriverMode=1\n", 0, 1, 2, 1},
        {"German over the window's English", "[Default]\nLanguage=0\n", 1, 0, -1, 0},
        {"nothing stored, the window's own", "", 1, 1, -1, 0},
        {"nothing anywhere", "", -1, 0, -1, 0},
        {"no language, the window's own", "[Default]\nLanguage=-1\n", 1, 1, -1, 0},
        {"no numbers", "[default]\nlanguage=English\n[Playback]\nDevice=first\n[Audio]\nDriverMode=JACK\n", 1, 1, -1, 0},
        {"a driver model kept in a byte", "[Audio]\nDriverMode=258\n", -1, 0, -1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(klstest::writeAll(SuiteIniFileName(), c.ProgramIni));
        QFile::remove(OwnIniFile());
        if (c.OwnLanguage >= 0)
            TIniFile(OwnIniFile()).WriteInteger(QStringLiteral("General"), QStringLiteral("Language"), c.OwnLanguage);

        TMainForm form({});
        EXPECT_EQ(form.Language(), c.Language);
        EXPECT_EQ(form.grid->horizontalHeaderItem(3)->text(), c.Language == 0 ? "Datei" : "File");
        EXPECT_EQ(form.PlaybackDevice(), c.Device);
        EXPECT_EQ(form.DriverMode(), c.DriverMode);
    }
}

TEST_F(FrontEnd, TheLibraryVersionCheckAndTheImageFileQuestion)
{
    TMainForm form({});
    form.show(); // settings are written from the first show on
    form.Memo->setPlainText(QStringLiteral("library version 8.2.1 ready"));
    form.CheckLibraryVersion();
    EXPECT_TRUE(form.Memo->toPlainText().contains(form.Text("ErrLogVersionHigherThan7")));
    for (const char *log : {"library version 7.9 ready", "library version  1.5.6", "no number here version x.1", ""}) {
        form.Memo->setPlainText(QLatin1String(log));
        form.CheckLibraryVersion();
        EXPECT_EQ(form.Memo->toPlainText(), QLatin1String(log));
    }

    // The library's question for an image file, through the wrapper's event.
    std::vector<char> buffer(CDBurnWrapperImageNameSize, 'x');
    const QString image = m_dir.file(QStringLiteral("disc.nrg"));
    {
        ScriptedDialogs dialogs;
        dialogs.answerFile(image);
        ASSERT_TRUE(form.Wrapper()->SaveImage(buffer.data()));
        EXPECT_EQ(QString::fromLocal8Bit(buffer.data()), image);
        EXPECT_EQ(dialogs.asked()[0].Caption, form.Text("TitleSaveCDImage"));
        EXPECT_EQ(dialogs.asked()[0].FileName, "*.nrg");
    }
    TIniFile ini(OwnIniFile());
    {
        ScriptedDialogs dialogs;
        dialogs.answerFile(QString());
        EXPECT_FALSE(form.Wrapper()->SaveImage(buffer.data()));
        EXPECT_EQ(dialogs.asked()[0].Folder, m_dir.path()); // the previous image's folder
    }
    EXPECT_EQ(ini.ReadString(QStringLiteral("Path"), QStringLiteral("SaveImage"), QString()), m_dir.path());
    // A name longer than the library's buffer is refused, the buffer untouched.
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir.file(QString(CDBurnWrapperImageNameSize, QLatin1Char('n'))));
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_FALSE(form.Wrapper()->SaveImage(buffer.data()));
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(FrontEnd, NoDriveFoundIsSaidInTheLog)
{
    // The library starts with an empty drive table.
    const char *none[] = {nullptr};
    libburnwSetDriveAddresses(none, 0);
    TMainForm form({});
    form.show();
    form.ShowBurnPage();
    EXPECT_EQ(form.cbxDevices->count(), 0);
    EXPECT_FALSE(form.BurnPanel->isEnabled());
    EXPECT_TRUE(form.Memo->toPlainText().contains(form.Text("MsgNoDriveFound")));
    EXPECT_FALSE(form.Memo->toPlainText().contains(form.Text("ErrInitCDBurn")));
}

// A library that cannot start, asked again by a burn (as the automatic
// start presses Burn): nothing is burnt and no box is shown; the burn ends
// as any other, with its end phase, its cleared log saved and, with the
// shutdown switch, the count-down.
TEST_F(FrontEnd, ALibraryThatCannotStartBurnsNothingAndEndsTheBurnAsAnyOther)
{
    libburnwRefuseStart(true);
    TMainForm form({QStringLiteral("-shutdown"), MakeList(1)});
    form.show();
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.ProcessCommandLineTimer->isActive(); }, 10000));
    form.ShowBurnPage();
    ASSERT_EQ(form.cbxDevices->count(), 0);
    ASSERT_TRUE(form.Memo->toPlainText().contains(form.Text("ErrInitCDBurn")));
    const QString log = CfgFolder() + QStringLiteral("CDBurn/") + QFileInfo(ProgramFileName()).completeBaseName() +
                        QStringLiteral("_log.txt");
    QFile::remove(log);
    {
        ScriptedDialogs dialogs;
        form.BtnBurnClick();
        EXPECT_TRUE(dialogs.asked().isEmpty()) << dialogs.asked().value(0).Text.toStdString();
    }
    EXPECT_EQ(form.PhaseLabel->text(), form.Text("phaseEndBurn"));
    EXPECT_TRUE(QFile::exists(log)) << "the log is saved";
    EXPECT_FALSE(form.Memo->toPlainText().contains(form.Text("ErrInitCDBurn"))) << "the log is cleared for the burn";
    EXPECT_TRUE(form.ShutDownTimer->isActive()) << "no count-down";
    form.ShutDownTimer->stop();
    libburnwRefuseStart(false);
}

TEST_F(FrontEnd, TheBurnPageMarksTheMethodAndFollowsTheLibrarysAbortState)
{
    TMainForm form({MakeList(1)});
    form.show();
    form.ShowBurnPage();
    ASSERT_TRUE(form.BurnPanel->isEnabled());
    // Simulation then burn by default: its caption bold, the others not.
    EXPECT_TRUE(form.rbSimulationBurn->font().bold());
    EXPECT_FALSE(form.rbSimulation->font().bold());
    form.rbBurn->click();
    EXPECT_TRUE(form.rbBurn->font().bold());
    EXPECT_FALSE(form.rbSimulationBurn->font().bold());
    EXPECT_EQ(OwnIniInteger("CDBurn", "Method"), 2);
    // While the library can be stopped, the panel and Cancel are usable;
    // once it cannot, neither.
    form.Wrapper()->EnableAbort();
    EXPECT_TRUE(form.BtnCancel->isEnabled());
    EXPECT_TRUE(form.BurnPanel->isEnabled());
    form.Wrapper()->DisableAbort();
    EXPECT_FALSE(form.BtnCancel->isEnabled());
    EXPECT_FALSE(form.BurnPanel->isEnabled());
    // The library's question for a disc shows its text above the page.
    form.Wrapper()->WaitForCD(QStringLiteral("Insert a blank disc"));
    EXPECT_TRUE(form.PleaseInsertCDLabel->isVisible());
    EXPECT_EQ(form.PleaseInsertCDLabel->text(), "Insert a blank disc");
    form.Wrapper()->CloseWaitForCD();
    EXPECT_FALSE(form.PleaseInsertCDLabel->isVisible());
    // A burn ends with the panel usable again, whatever the library said last.
    form.cbDAO->setChecked(true);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok); // the pseudo-drive takes no audio
    form.BtnBurnClick();
    EXPECT_TRUE(form.BurnPanel->isEnabled());
    EXPECT_TRUE(form.BtnBurn->isEnabled());
}

// What a command line chooses on the burn page is chosen as by hand: the
// method's caption bold and every choice stored, so the library's start
// (which reads the stored choices) keeps them, and the no-pause box is
// usable exactly with disc-at-once.
TEST_F(FrontEnd, CommandLineChoicesAreMadeAsByHand)
{
    struct Case {
        const char *Name;
        QStringList Switches;
        QRadioButton *TMainForm::*Method;
        int Stored;
        bool Dao, NoPause;
    };
    const Case cases[] = {
        {"a list alone", {}, &TMainForm::rbBurn, 2, false, false},
        {"simulation", {QStringLiteral("-simulation")}, &TMainForm::rbSimulation, 0, false, false},
        {"disc-at-once without pauses", {QStringLiteral("-dao"), QStringLiteral("-nopause")}, &TMainForm::rbBurn, 2,
         true, true},
    };
    for (const Case &c : cases) {
        TIniFile(OwnIniFile()).WriteInteger(QStringLiteral("CDBurn"), QStringLiteral("Method"), 1);
        TIniFile(OwnIniFile()).WriteInteger(QStringLiteral("CDBurn"), QStringLiteral("DAO"), 0);
        TIniFile(OwnIniFile()).WriteInteger(QStringLiteral("CDBurn"), QStringLiteral("NoPause"), 0);
        TMainForm form(c.Switches + QStringList{MakeList(1)});
        form.show();
        ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.ProcessCommandLineTimer->isActive(); }, 10000)) << c.Name;
        form.ShowBurnPage();
        ASSERT_EQ(form.cbxDevices->count(), 1) << c.Name;
        for (QRadioButton *r : {form.rbSimulation, form.rbSimulationBurn, form.rbBurn}) {
            EXPECT_EQ(r->isChecked(), r == form.*c.Method) << c.Name;
            EXPECT_EQ(r->font().bold(), r == form.*c.Method) << c.Name;
        }
        EXPECT_EQ(OwnIniInteger("CDBurn", "Method"), c.Stored) << c.Name;
        EXPECT_EQ(form.cbDAO->isChecked(), c.Dao) << c.Name;
        EXPECT_EQ(OwnIniInteger("CDBurn", "DAO"), c.Dao ? 1 : 0) << c.Name;
        EXPECT_EQ(form.cbNoPause->isChecked(), c.NoPause) << c.Name;
        EXPECT_EQ(form.cbNoPause->isEnabled(), c.Dao) << c.Name;
        EXPECT_EQ(OwnIniInteger("CDBurn", "NoPause"), c.NoPause ? 1 : 0) << c.Name;
    }
}

// Each row shows its own file's length, frames over rate to the nearest
// millisecond, not the length its track takes on a CD (whole sectors); a
// file that is missing shows "??:??:??".
TEST_F(FrontEnd, EachRowShowsItsFilesOwnLength)
{
    TCDBurnList list;
    const struct {
        int Frames;
        const char *Shown;
    } cases[] = {{44100 + 100, "00:01.00"}, {2 * 44100 + 300, "00:02.00"}, {44100 / 2 + 441, "00:00.51"}};
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        list.Tracks.append(TCDBurnListEntry{n, cdbtest::MakeTrack(m_dir, QStringLiteral("own%1.wav").arg(n), c.Frames, n),
                                            QStringLiteral("Song"), QStringLiteral("Singer"), 2000});
    }
    list.Tracks.append(TCDBurnListEntry{n + 1, m_dir.file(QStringLiteral("gone.wav")), QString(), QString(), 2000});
    const QString file = m_dir.file(QStringLiteral("own.kcd"));
    ASSERT_TRUE(WriteCDBurnList(file, list, true));
    TMainForm form(QStringList{});
    form.show();
    ASSERT_TRUE(form.LoadProject(file));
    QStringList expected;
    for (const auto &c : cases)
        expected << QString::fromLatin1(c.Shown);
    expected << QStringLiteral("??:??:??");
    EXPECT_EQ(Column(form, 2), expected);
}

// A command line that arrives while the list's track lengths are read is
// answered before its message returns, as its sender reads the answers
// then; the rest of it waits for the lengths, and its answers are not
// written a second time.
TEST_F(FrontEnd, ACommandLineIsAnsweredAtOnceWhileTrackLengthsAreRead)
{
    const QString list = MakeList(3);
    TMainForm form(QStringList{});
    form.show();
    const QString disk = m_dir.file(QStringLiteral("disk.txt")), empty = m_dir.file(QStringLiteral("empty.txt"));
    bool reading = false, answered = false;
    QTimer::singleShot(0, &form, [&] {
        reading = !form.pgc->isEnabled();
        EXPECT_EQ(form.RemoteCommandLine(TCDBurnCommandLine::JoinCommandLine(
                      {QStringLiteral("-disk"), disk, QStringLiteral("-empty"), empty})),
                  0);
        answered = QFile::exists(disk) && QFile::exists(empty);
    });
    ASSERT_TRUE(form.LoadProject(list));
    ASSERT_TRUE(reading) << "the command line came after the lengths were read";
    EXPECT_TRUE(answered) << "the answers were not there when the message returned";
    // The sender took its answers away; the rest of the command line runs.
    QFile::remove(disk);
    QFile::remove(empty);
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.ProcessCommandLineTimer->isActive(); }, 10000));
    EXPECT_FALSE(QFile::exists(disk));
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_EQ(form.TrackRows(), 3);
}

// The preview through the PulseAudio test server: the suite's settings
// choose the sound-device library, whose default sink is the server's null
// sink.
class FrontEndPlayback : public FrontEnd {
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        setenv("PULSE_SERVER", klstest::paths::PulseServer, 1);
        TIniFile suite(CfgFolder() + QStringLiteral("klarisonic.ini"));
        suite.WriteInteger(QStringLiteral("Audio"), QStringLiteral("DriverMode"), 1);
    }
};

TEST_F(FrontEndPlayback, PlaysOnToTheNextRowAndStopsAfterTheLast)
{
    // Tracks of 1 s and 2 s.
    const QString list = MakeList(2);
    TMainForm form({list});
    form.show();
    // The command line's list is loaded again 100 ms after the window shows
    // (which stops a preview): a user plays after that.
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.ProcessCommandLineTimer->isActive(); }, 5000));
    form.pgc->setCurrentWidget(form.tsTracks);
    form.grid->setCurrentCell(0, 1);
    QElapsedTimer wall;
    wall.start();
    form.BtnPlayClick();
    ASSERT_TRUE(form.Playing()) << "the test server's sink did not open";
    EXPECT_TRUE(form.PlayPanel->isVisible());
    EXPECT_EQ(form.PlayFileLabel->text(), "t0.wav");
    EXPECT_EQ(form.PlayLengthLabel->text(), "00:01.00");
    EXPECT_EQ(form.PlayPosTrackBar->Max(), 44100);
    EXPECT_EQ(form.PlayPosTrackBar->Step(), 5 * 44100);
    // The position advances as the server plays, the bar following it.
    ASSERT_TRUE(cdbtest::WaitFor([&] { return form.PlayPositionMs() >= 200; }, 10000));
    EXPECT_GT(form.PlayPosTrackBar->Pos(), 0);
    EXPECT_NE(form.PlayPosLabel->text(), "00:00.00");
    Shot(&form, QStringLiteral("preview"));
    // At the row's end the next row is selected and plays; a device that
    // plays in real time cannot end a second of audio much sooner.
    ASSERT_TRUE(cdbtest::WaitFor([&] { return form.grid->currentRow() == 1; }, 20000));
    EXPECT_GE(wall.elapsed(), 900);
    EXPECT_TRUE(form.Playing());
    EXPECT_EQ(form.PlayFileLabel->text(), "t1.wav");
    EXPECT_EQ(form.PlayPosTrackBar->Max(), 2 * 44100);
    EXPECT_LT(form.PlayPositionMs(), 1000);

    // Held, the bar stays where the user put it; let go, playing goes on
    // from there.
    TVclxHTrackBar *bar = form.PlayPosTrackBar;
    auto thumb = [bar] { return QPoint(bar->ThumbOffset() + bar->ThumbSize() / 2, bar->height() / 2); };
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb());
    bar->SetPos(66150); // as if dragged there
    QTest::qWait(250);
    EXPECT_EQ(bar->Pos(), 66150);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb());
    EXPECT_NEAR(bar->Pos(), 66150, 44100 / 10);
    EXPECT_GE(form.PlayPositionMs(), 1500);
    EXPECT_LT(form.PlayPositionMs(), 2000);

    // The last row ends: playing stops, the row stays selected.
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.Playing(); }, 20000));
    EXPECT_EQ(form.grid->currentRow(), 1);
    EXPECT_FALSE(form.PlayPanel->isVisible());

    // Play and stop with the same button; the close button stops as well.
    form.BtnPlayClick();
    ASSERT_TRUE(form.Playing());
    form.BtnPlayClick();
    EXPECT_FALSE(form.Playing());
    form.BtnPlayClick();
    form.BtnPlayClose->click();
    EXPECT_FALSE(form.Playing());
    EXPECT_FALSE(form.PlayPanel->isVisible());
}

TEST_F(FrontEndPlayback, SelectingAnotherRowWhilePlayingPlaysThatRow)
{
    // Two sox-made rows and an MP3 made by lame.
    const QString list = MakeList(2);
    const QString tone = m_dir.file(QStringLiteral("tone.wav")), song = m_dir.file(QStringLiteral("song.mp3"));
    ASSERT_TRUE(mp3tools::soxTone(tone, 44100, 2, 1.5));
    ASSERT_TRUE(mp3tools::lame({QStringLiteral("-b"), QStringLiteral("128")}, tone, song));
    TMainForm form({list});
    form.show();
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.ProcessCommandLineTimer->isActive(); }, 5000));
    form.AddFiles({song});
    ASSERT_EQ(form.TrackRows(), 3);
    form.grid->setCurrentCell(2, 1);
    form.BtnPlayClick();
    ASSERT_TRUE(form.Playing());
    EXPECT_EQ(form.PlayFileLabel->text(), "song.mp3");
    // The bar spans the frames mpg123 plays from the file.
    EXPECT_EQ(form.PlayPosTrackBar->Max(), int(mp3tools::mpg123Gapless(song).size() / 2));
    form.grid->setCurrentCell(0, 1);
    ASSERT_TRUE(form.PlayNextTimer->isActive());
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.PlayNextTimer->isActive(); }, 5000));
    EXPECT_TRUE(form.Playing());
    EXPECT_EQ(form.PlayFileLabel->text(), "t0.wav");
    // The burn page stops the preview.
    form.pgc->setCurrentWidget(form.tsBurn);
    EXPECT_FALSE(form.Playing());
}

// A list loaded while a row plays (the remote list message, a command
// line) stops the preview first: nothing of the list before goes on playing.
TEST_F(FrontEndPlayback, AListLoadedWhilePlayingStopsThePreview)
{
    const QString first = MakeList(2), second = MakeList(1, QStringLiteral("second.kcd"));
    TMainForm form({first});
    form.show();
    ASSERT_TRUE(cdbtest::WaitFor([&] { return !form.ProcessCommandLineTimer->isActive(); }, 5000));
    form.grid->setCurrentCell(1, 1);
    form.BtnPlayClick();
    ASSERT_TRUE(form.Playing());
    EXPECT_EQ(form.RemoteLoadList(second), 0);
    EXPECT_EQ(form.TrackRows(), 1);
    EXPECT_FALSE(form.Playing());
    EXPECT_FALSE(form.PlayPanel->isVisible());
    EXPECT_FALSE(form.PlayNextTimer->isActive());
}

class FrontEndProgram : public FrontEnd {
protected:
    int Query(const QStringList &Arguments)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KLARISONIC_BURN_DRIVES"), QString::fromStdString(m_address));
        env.insert(QStringLiteral("KLARISONIC_NO_DIALOGS"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurn"), Arguments);
        if (!program.waitForStarted(30000) || !program.waitForFinished(60000)) {
            program.kill();
            return -1;
        }
        return program.exitCode();
    }
};

TEST_F(FrontEndProgram, QueriesAreAnsweredAndTheProgramEnds)
{
    const QString d = m_dir.file(QStringLiteral("devices.txt")), e = m_dir.file(QStringLiteral("empty.txt")),
                  k = m_dir.file(QStringLiteral("disk.txt")), s = m_dir.file(QStringLiteral("speeds.txt"));
    ASSERT_EQ(Query({QStringLiteral("-devicelist"), d}), 0);
    const QByteArray devices = klstest::readAll(d);
    EXPECT_TRUE(devices.endsWith("\r\n"));
    EXPECT_EQ(devices.count("\r\n"), 1);
    ASSERT_EQ(Query({QStringLiteral("-empty"), e, QStringLiteral("-disk"), k, QStringLiteral("-speedlist"), s}), 0);
    EXPECT_EQ(klstest::readAll(e), QByteArray("1\r\n"));
    EXPECT_EQ(klstest::readAll(k), QByteArray("1\r\n"));
    EXPECT_TRUE(QFile::exists(s));
    // A query switch without its file: nothing written, the program ends.
    EXPECT_EQ(Query({QStringLiteral("-time")}), 0);
}

} // namespace
