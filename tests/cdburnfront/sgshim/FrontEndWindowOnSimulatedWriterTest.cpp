// The front end's window in this process over libburn on the simulated
// writer (shown to libburn as "/dev/sr9" by the SCSI device layer of this
// test program): what a burn, a simulation, a refused CD-TEXT, a refused
// erase, Eject and Load leave on the disc and show on the window, its
// status lines, its caption and its boxes; the library started before the
// user reaches the burn page.
#include "OnSimulatedWriter.h"

#include "cdburnfront/core/KlsCdbWrapLibburn.h"
#include "cdburnfront/core/LibburnWrap.h"
#include "cdburnfront/forms/KlsCdbMain.h"

#include "CdBurnRig.h"
#include "cdengine/core/CDBurnListFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/cdrom/SimulatedCdWriter.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace kls::cdrom;
using klstest::ScriptedDialogs;

class FrontEndWindow : public OnSimulatedWriter {
protected:
    void SetUp() override
    {
        m_dataEnv.emplace("XDG_DATA_HOME", m_data.path().toUtf8().constData());
        InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurn"));
        OnSimulatedWriter::SetUp();
    }

    // Two tracks of four and five seconds with titles; its file name.
    QString MakeList()
    {
        TCDBurnList list;
        list.Title = QStringLiteral("My Album");
        list.Artist = QStringLiteral("Various");
        list.Tracks.append(TCDBurnListEntry{1, cdbtest::MakeTrack(m_dir, QStringLiteral("a.wav"), 44100 * 4, 1),
                                            QStringLiteral("First Song"), QStringLiteral("Singer"), 2000});
        list.Tracks.append(TCDBurnListEntry{2, cdbtest::MakeTrack(m_dir, QStringLiteral("b.wav"), 44100 * 5 + 588, 2),
                                            QStringLiteral("Second"), QStringLiteral("Band"), 2000});
        const QString file = m_dir.file(QStringLiteral("album.kcd"));
        EXPECT_TRUE(WriteCDBurnList(file, list, true));
        return file;
    }

    // The disc holds the list's audio bit for bit.
    void ExpectTheListOnTheDisc()
    {
        ASSERT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Closed);
        EXPECT_EQ(TrackMismatch(Writer->DiscCopy(), {m_dir.file(QStringLiteral("a.wav")), m_dir.file(QStringLiteral("b.wav"))}), "");
    }

    static QString LogFile()
    {
        return CfgFolder() + QStringLiteral("CDBurn/KlarisonicCDBurn_log.txt");
    }

    klstest::TempFolder m_dir;
    klstest::TempFolder m_data;
    std::optional<klstest::ScopedEnv> m_dataEnv;
};

// The texts a window shows while it works, gathered as they change.
class ShownTexts {
public:
    explicit ShownTexts(TMainForm &Form) : m_form(Form)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(2);
    }
    void Look()
    {
        const QString texts[] = {m_form.PhaseLabel->text(), m_form.MajorPhaseLabel->text(), m_form.windowTitle()};
        for (const QString &t : texts)
            if (!t.isEmpty())
                Seen.insert(t);
    }
    QSet<QString> Seen;

private:
    TMainForm &m_form;
    QTimer m_timer;
};

struct MethodCase {
    const char *Name;
    int Method;         // as stored: 0 simulation only, 1 simulation then burn, 2 burn only
    bool DiscAtOnce;
    bool Written;       // the disc holds the list afterwards
    const char *Result; // the key of the box's text
};

class FrontEndMethods : public FrontEndWindow, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(FrontEndMethods, TheMethodChosenIsWhatHappensAndWhatTheWindowSays)
{
    const MethodCase c = GetParam();
    TMainForm form({});
    form.show();
    form.LoadProject(MakeList());
    form.ShowBurnPage();
    ASSERT_EQ(form.cbxDevices->count(), 1);
    // A new user's defaults: simulation, then burn.
    EXPECT_TRUE(form.rbSimulationBurn->isChecked());
    QRadioButton *methods[] = {form.rbSimulation, form.rbSimulationBurn, form.rbBurn};
    methods[c.Method]->click();
    form.cbDAO->setChecked(c.DiscAtOnce);
    form.cbEject->setChecked(false);
    ShownTexts shown(form);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnBurnClick();
    shown.Look();

    // One box: what happened, under the window's own caption (no percentage
    // left over from the burn).
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, form.Text(c.Result));
    EXPECT_EQ(dialogs.asked()[0].Caption, form.Text("KlarisonicCDBurn"));
    EXPECT_EQ(form.windowTitle(), form.Text("KlarisonicCDBurn"));
    if (c.Written)
        ExpectTheListOnTheDisc();
    else
        EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Blank);

    // The passes as they ran, named in the window's language.
    const bool simulated = c.Method != 2;
    EXPECT_EQ(shown.Seen.contains(form.Text("MajorPhase0x02")), simulated);
    EXPECT_EQ(shown.Seen.contains(form.Text("MajorPhase0x01")), c.Written);
    // Neither the status lines nor the log on the page carry libburn's
    // English lines; its log file keeps them.
    const QString memo = form.Memo->toPlainText();
    QStringList texts = shown.Seen.values();
    texts += memo.split(QLatin1Char('\n'));
    for (const QString &text : texts)
        for (const char *word : {"Simulating", "Writing", "SCSI", "Async", "nwa", "TOC", "MODE SENSE"})
            EXPECT_FALSE(text.contains(QLatin1String(word))) << text.toStdString();
    EXPECT_FALSE(memo.isEmpty());
    const QByteArray log = klstest::readAll(LogFile());
    EXPECT_TRUE(log.contains("MODE SENSE")) << log.constData();
    EXPECT_TRUE(log.contains(memo.split(QLatin1Char('\n')).first().toUtf8())) << log.constData();
}

INSTANTIATE_TEST_SUITE_P(Methods, FrontEndMethods,
                         ::testing::Values(MethodCase{"SimulationOnly", 0, true, false, "MsgSimulationSuccess"},
                                           MethodCase{"SimulationThenBurn", 1, false, true, "MsgBurnSuccess"},
                                           MethodCase{"BurnOnly", 2, true, true, "MsgBurnSuccess"}),
                         [](const ::testing::TestParamInfo<MethodCase> &I) { return std::string(I.param.Name); });

// A command line reaching the window while the library burns (the main
// program asking about the drive) is answered without the drive, which the
// burn holds: the queries that need it are left unanswered, the burn's
// drive stays chosen, and the burn goes on to its end.
TEST_F(FrontEndWindow, ACommandLineDuringABurnIsAnsweredWithoutTheDrive)
{
    TMainForm form({});
    form.show();
    form.LoadProject(MakeList());
    form.ShowBurnPage();
    ASSERT_EQ(form.cbxDevices->count(), 1);
    form.rbBurn->click();
    form.cbDAO->setChecked(true);
    form.cbEject->setChecked(false);
    const QString time = m_dir.file(QStringLiteral("time.txt")), empty = m_dir.file(QStringLiteral("empty.txt")),
                  devices = m_dir.file(QStringLiteral("devices.txt"));
    // The drive is held at the burn's first write until the command line
    // has been answered: it surely arrives while the library burns, however
    // fast or slow the machine runs the burn.
    Writer->HoldAt([](const uint8_t *Cdb) { return Cdb[0] == 0x2A; });
    bool sent = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sent || !Writer->Held())
            return;
        sent = true;
        form.RemoteCommandLine(TCDBurnCommandLine::JoinCommandLine(
            {QStringLiteral("-device"), QStringLiteral("KLSVEND SIM-RW 52X"), QStringLiteral("-time"), time,
             QStringLiteral("-empty"), empty, QStringLiteral("-devicelist"), devices}));
        Writer->Release();
    });
    poll.start(5);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnBurnClick();
    poll.stop();
    ASSERT_TRUE(sent);
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, form.Text("MsgBurnSuccess"));
    ExpectTheListOnTheDisc();
    EXPECT_FALSE(QFile::exists(time));
    EXPECT_EQ(klstest::readAll(empty), QByteArray("1\r\n"));
    EXPECT_EQ(klstest::readAll(devices), QByteArray("KLSVEND SIM-RW 52X\r\n"));
    EXPECT_EQ(form.cbxDevices->currentIndex(), 0);
    EXPECT_EQ(form.cbxSpeed->count(), form.Wrapper()->Devices[0].SpeedCount);
}

// The main program names a drive by the whole line the drive list gave it:
// two drives of one maker are told apart; a text naming no drive whole
// still goes by its first letter, the last such drive winning.
TEST_F(FrontEndWindow, TheDeviceSwitchChoosesTheDriveItNames)
{
    auto other = std::make_shared<SimulatedCdWriter>("KLSVEND", "OTHER-RW 24X");
    other->InsertBlank(SimMedia::CdRw, Sectors80Min);
    sgshim::Add("/dev/sr8", other);
    const char *addresses[] = {Path, "/dev/sr8"};
    libburnwSetDriveAddresses(addresses, 2);
    TMainForm form({});
    form.show();
    form.ShowBurnPage();
    ASSERT_EQ(form.cbxDevices->count(), 2);
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("KLSVEND SIM-RW 52X"), 0},
        {QStringLiteral("KLSVEND OTHER-RW 24X"), 1},
        {QStringLiteral("klsvend sim-rw 52x"), 0},
        {QStringLiteral("K"), 1},
    };
    for (const auto &[device, index] : cases) {
        form.RemoteCommandLine(TCDBurnCommandLine::JoinCommandLine({QStringLiteral("-device"), device}));
        EXPECT_EQ(form.cbxDevices->currentIndex(), index) << device.toStdString();
        EXPECT_EQ(form.Wrapper()->DeviceIndex, index) << device.toStdString();
    }
    sgshim::Remove("/dev/sr8");
}

TEST_F(FrontEndWindow, CdTextWithTrackAtOnceIsRefusedBeforeTheBurn)
{
    TMainForm form({});
    form.show();
    form.LoadProject(MakeList());
    form.ShowBurnPage();
    form.cbCDText->setChecked(true);
    form.cbDAO->setChecked(false);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnBurnClick();
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, form.Text("MsgCDTextNeedsDAO"));
    EXPECT_EQ(Writer->SectorsWritten(), 0);
    EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Blank);
    EXPECT_TRUE(form.BtnBurn->isEnabled());
}

TEST_F(FrontEndWindow, ARefusedEraseLeavesNoErasingStatus)
{
    TMainForm form({});
    form.show();
    form.ShowBurnPage();
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::No);  // quick erase
    dialogs.answer(kls::MsgResult::Ok);  // a CD-R cannot be erased
    form.BtnEraseCDRWClick();
    ASSERT_EQ(dialogs.asked().size(), 2);
    // Return on the question erases nothing: Cancel is its default button.
    const auto &question = dialogs.asked()[0];
    ASSERT_EQ(question.Buttons, kls::MsgButtons::YesNoCancel);
    ASSERT_LT(question.DefaultButton, 3);
    EXPECT_EQ(kls::buttonsOf(question.Buttons)[question.DefaultButton], kls::MsgResult::Cancel);
    EXPECT_EQ(dialogs.asked()[1].Text, form.Text("ErrCDRWMedia"));
    EXPECT_FALSE(form.MajorPhaseLabel->text().contains(form.Text("ErasingCDRW"))) << form.MajorPhaseLabel->text().toStdString();
    EXPECT_EQ(form.PhaseLabel->text(), form.Text("ErrCDRWMedia"));
    EXPECT_EQ(form.windowTitle(), form.Text("KlarisonicCDBurn"));
    EXPECT_FALSE(form.Gauge->isVisible());
}

TEST_F(FrontEndWindow, EjectAndLoadSayWhatHappened)
{
    TMainForm form({});
    form.show();
    form.ShowBurnPage();
    form.BtnEjectCD->click();
    EXPECT_EQ(form.PhaseLabel->text(), form.Text("MsgCDEjected"));
    EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::NoDisc); // the tray is open
    form.BtnLoadCD->click();
    EXPECT_EQ(form.PhaseLabel->text(), form.Text("MsgCDLoaded"));
    EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Blank);
    // The drive gone: a box says so.
    sgshim::Remove(Path);
    ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    form.BtnEjectCD->click();
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, form.Text("MsgEjectFailed"));
    EXPECT_EQ(form.PhaseLabel->text(), form.Text("MsgEjectFailed"));
}

TEST_F(FrontEndWindow, TheBurnPageIsReadyWhenTheUserGetsThere)
{
    TMainForm form({});
    form.show();
    // The library starts while the user reads the first page.
    ASSERT_TRUE(cdbtest::WaitFor([&] { return form.cbxDevices->count() == 1; }, 60000));
    form.pgc->setCurrentWidget(form.tsBurn);
    EXPECT_FALSE(form.InitCDBurnModulePanel->isVisible());
    EXPECT_TRUE(form.BurnPanel->isEnabled());
    EXPECT_TRUE(form.BtnBurn->isEnabled());
    EXPECT_FALSE(form.InitialTimer->isActive());
    EXPECT_EQ(form.cbxDevices->currentText(), QStringLiteral("KLSVEND SIM-RW 52X"));
}

} // namespace
