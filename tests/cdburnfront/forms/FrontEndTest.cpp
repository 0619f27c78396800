// The front end's window with a list of sox-made tracks and a libburn
// pseudo-drive: its three pages drawn, the save question before another
// list is opened, a track the library cannot take stops the burn with a
// message, and the real program answering the main program's queries.
#include "cdburnfront/core/klscdbCmdLine.h"
#include "cdburnfront/core/klscdbWrapNero.h"
#include "cdburnfront/core/nerowrapdll.h"
#include "cdburnfront/forms/klscdbMain.h"

#include "CdBurnRig.h"
#include "cdburner/core/CDBurnListFile.h"
#include "cdburner/core/cdburncmdline.h"
#include "foundation/config/KlsCfg.h"
#include "platform/ipc/IpcClient.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

using klstest::ScriptedDialogs;

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurn"));
        m_address = "stdio:" + m_dir.file(QStringLiteral("drive.img")).toStdString();
        const char *addresses[] = {m_address.c_str()};
        nerowSetDriveAddresses(addresses, 1);
    }
    void TearDown() override { nerowSetDriveAddresses(nullptr, 0); }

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

    void Shot(QWidget *Window, const QString &Name)
    {
        const QString file = klstest::artifactsFolder() + QStringLiteral("cdburnfront-") + Name + QStringLiteral(".png");
        EXPECT_TRUE(Window->grab().save(file)) << file.toStdString();
    }

    klstest::TempFolder m_dir;
    std::string m_address;
};

TEST_F(FrontEnd, TimeTextsAsTheTrackListReadsThem)
{
    const std::pair<const char *, int> cases[] = {
        {"00:02.00", 2000}, {"0:02", 2000}, {"00:02.5", 2050}, {"3", 180000}, {"01:59.99", 119990},
        {"00:60", -1},      {"00:02.100", -1}, {"-1:00", -1}, {"", -1}, {"a:b", -1}, {"1:2:3", -1},
    };
    for (const auto &[text, ms] : cases)
        EXPECT_EQ(TimeTextToMsStrict(QString::fromLatin1(text)), ms) << text;
    EXPECT_EQ(MsToMinSecText(61000), "01:01");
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
    // The pause and length texts fit their columns.
    for (int c : {1, 2})
        EXPECT_GE(form.grid->columnWidth(c), form.grid->fontMetrics().horizontalAdvance(form.grid->item(0, c)->text()) + 6);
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
