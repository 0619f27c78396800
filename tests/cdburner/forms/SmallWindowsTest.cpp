// The burner's small windows: the disc information (with its picture), the
// start dialog, the pause editor, the shutdown count-down and the about
// window.
#include "BurnerFormFixture.h"

#include "ControlTestSupport.h"
#include "cdengine/core/CdBurnDevice.h"
#include "cdburner/forms/CdBurnAboutForm.h"
#include "cdburner/forms/CdBurnInfoForm.h"
#include "cdburner/forms/CdBurnPauseForm.h"
#include "foundation/forms/ui/CdBurnShutdownForm.h"
#include "cdburner/forms/CdBurnStartDialog.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "platform/power/PowerOff.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace kls::cdrom;
using cdbtest::WaitFor;

namespace {

TEST_F(BurnerForms, TheInformationWindowShowsSessionsTracksAndFreeSpace)
{
    SimDisc disc;
    // The tracks are zero bytes of whole seconds: 75 sectors of 2352 bytes make one second, so 10
    // seconds are 1764000 bytes and must show as 00:10.00, while 75 seconds must carry over into
    // the minutes as 01:15.00.
    for (int seconds : {10, 75, 3})
        disc.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(size_t(2352) * 75 * size_t(seconds))));
    Rig->Writer->InsertWritten(SimMedia::CdR, Sectors74Min, disc);
    Rig->MakeDevices();
    TKlsCDBurnInfoForm info;
    info.SetTxr(&Texts);
    info.setWindowTitle(QStringLiteral("D: KLSVEND SIM-RW 52X"));
    info.SetDevice(Rig->Device());
    // The profile's text and its name.
    EXPECT_EQ(info.DiskTypeLabel->text(), "CD-R  /  pdfCD-R");
    EXPECT_EQ(info.NumTracksLabel->text(), "3 " + T("Tracks"));
    EXPECT_EQ(info.NumSessionLabel->text(), "1 " + T("Session"));
    // This and the child count are asserted, not just expected, because topLevelItem and child
    // return null for an index that does not exist and the lines after them dereference the
    // result.
    ASSERT_EQ(info.Tree->topLevelItemCount(), 1);
    QTreeWidgetItem *session = info.Tree->topLevelItem(0);
    EXPECT_EQ(session->text(0), T("Session") + " 1");
    ASSERT_EQ(session->childCount(), 3);
    EXPECT_EQ(session->child(0)->text(0), T("Track") + " 01     00:10.00");
    EXPECT_EQ(session->child(1)->text(0), T("Track") + " 02     01:15.00");
    EXPECT_EQ(info.FreeSpaceLabel->text(), T("FreeSpace") + " = 00:00.00"); // a closed disc
    info.show();
    ctltest::saveArtifact(&info, QStringLiteral("cdburner-disc-info"));

    // One track: the singular text; a blank disc: empty, with all its space.
    Rig->Writer->InsertWritten(SimMedia::CdR, Sectors74Min, SimDisc{1, {disc.Tracks[0]}});
    // The same window stays open for the following discs, so the checks from here on also prove
    // that Refresh replaces what the disc before left behind, such as the plural track text and
    // the tree's items.
    info.Refresh();
    EXPECT_EQ(info.NumTracksLabel->text(), "1 " + T("Track"));
    Rig->Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
    info.Refresh();
    EXPECT_EQ(info.NumSessionLabel->text(), T("DiskEmpty"));
    EXPECT_EQ(info.NumTracksLabel->text(), "");
    // An empty disc has no details.
    EXPECT_EQ(info.Tree->topLevelItemCount(), 0);
    EXPECT_EQ(info.FreeSpaceLabel->text(), T("FreeSpace") + " = 74:00.00");

    // A drive without a disc: empty, and no free space.
    Rig->Writer->RemoveDisc();
    info.Refresh();
    EXPECT_EQ(info.DiskTypeLabel->text(), "NONE  /  pdtNoCurrentProfile");
    EXPECT_EQ(info.NumSessionLabel->text(), T("DiskEmpty"));
    EXPECT_EQ(info.Tree->topLevelItemCount(), 0);
    EXPECT_EQ(info.FreeSpaceLabel->text(), T("FreeSpace") + " = 00:00.00");
}

TEST_F(BurnerForms, TheStartDialogOffersTheConfirmedSpeedsAndNeedsSimulationOrBurn)
{
    // The speeds are in kB/s, and single speed is about 176.4 of them: 706 is shown as 4x, 1411 is
    // 8x and 2822 is 16x.
    Rig->Writer->SetWriteSpeeds({706, 1411, 2822});
    Rig->MakeDevices();
    TKlsCDBurnStartForm start;
    start.SetTxr(&Texts);
    start.SetDevice(Rig->Device());
    ASSERT_EQ(start.cbxSpeed->count(), 3);
    EXPECT_EQ(start.cbxSpeed->itemText(0), "4x");
    EXPECT_EQ(start.cbxSpeed->currentText(), "16x"); // the drive's current speed
    EXPECT_EQ(start.cbxMethod->currentText(), T("AutoSelect"));
    // Index 1 is the middle entry, 8x. Choosing it must reach the writer as 1411 without the
    // dialog being accepted first.
    start.cbxSpeed->setCurrentIndex(1);
    EXPECT_EQ(Rig->Writer->CurrentWriteSpeed(), 1411); // set at once
    // Either box alone is enough for OK. Clearing the last one disables the button and ticking the
    // other brings it back, so the state has to follow each change of both boxes.
    start.cbSimulation->setChecked(true);
    start.cbBurn->setChecked(false);
    EXPECT_TRUE(start.BtnOk->isEnabled());
    start.cbSimulation->setChecked(false);
    EXPECT_FALSE(start.BtnOk->isEnabled());
    start.cbBurn->setChecked(true);
    EXPECT_TRUE(start.BtnOk->isEnabled());
}

TEST_F(BurnerForms, ThePauseEditorTakesEnterEscapeAndNoPause)
{
    struct Case {
        const char *Name;
        // Runs inside the dialog's own event loop, so it has to close the dialog or exec never
        // returns.
        std::function<void(TEditPauseForm &)> Act;
        int Result;
        int Pause;
    };
    // The pause is in milliseconds and the digits after the point are a decimal fraction: 00:03.25
    // is 3.25 seconds, hence 3250. Enter and Escape leave the value alone and differ in the
    // result, while the button for no pause accepts with 0.
    const Case cases[] = {
        {"Enter", [](TEditPauseForm &F) { QTest::keyClick(F.sedPause, Qt::Key_Return); }, QDialog::Accepted, 3250},
        {"Escape", [](TEditPauseForm &F) { QTest::keyClick(F.sedPause, Qt::Key_Escape); }, QDialog::Rejected, 3250},
        {"No pause", [](TEditPauseForm &F) { F.BtnNoPause->Click(); }, QDialog::Accepted, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TEditPauseForm editor;
        editor.SetTxr(&Texts);
        editor.SetPauseText(QStringLiteral("00:03.25"));
        // A text that is no time is ignored, so the pause set just before must survive it.
        editor.SetPauseText(QStringLiteral("not a time"));
        EXPECT_EQ(editor.PauseText(), "00:03.25");
        // Queued before exec because exec blocks. The zero timer fires once the dialog's loop
        // runs, and the captured references stay valid since exec returns within this pass.
        QTimer::singleShot(0, &editor, [&] { c.Act(editor); });
        EXPECT_EQ(editor.exec(), c.Result);
        EXPECT_EQ(editor.Pause(), c.Pause);
    }
}

// Takes the place of the machine's power control: it counts the requests and reports success, so a
// count-down that runs out switches nothing off.
class RecordedPower : public kls::PowerControl {
public:
    bool powerOff(QString *) override
    {
        ++Calls;
        return true;
    }
    int Calls = 0;
};

TEST_F(BurnerForms, TheShutdownCountsDownFromSixtyAndCancelStopsIt)
{
    RecordedPower power;
    // Installed before the first window exists, so that whatever a count-down triggers ends up in
    // the counter.
    kls::PowerControl *previous = kls::setPowerControl(&power);
    {
        TKlsBurnShutdownForm form;
        form.SetTxr(&Texts);
        bool cancelled = false;
        form.OnCancelShutDown = [&cancelled](QWidget *) { cancelled = true; };
        form.show();
        // Waits in real time for one tick of the window's timer, which takes the count from 60 to
        // 59.
        ASSERT_TRUE(WaitFor([&form] { return form.SecondsLeft() == 59; }, 5000));
        EXPECT_EQ(form.ShutdownLabel->text(), T("ShutdownText") + "\r\n\r\n59");
        form.BtnCancel->Click();
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(form.CountDownTimer->isActive());
    }
    {
        // The second count-down is driven by hand: sixty direct calls take it from 60 to 0 without
        // a minute of waiting. No events are processed in this block, so the timer cannot add
        // ticks of its own.
        TKlsBurnShutdownForm form;
        for (int i = 0; i < 60; ++i)
            form.CountDownTimerTimer();
        EXPECT_FALSE(form.CountDownTimer->isActive());
    }
    // Exactly one request: the cancelled window made none, and the one that ran out made one and
    // stopped its timer.
    EXPECT_EQ(power.Calls, 1);
    kls::setPowerControl(previous);
}

TEST_F(BurnerForms, TheAboutWindowNamesTheProgramAndItsVersion)
{
    TKlsCDBurnAboutForm about;
    about.SetTxr(&Texts);
    EXPECT_EQ(about.ProductLabel->text(), T("CDBurn"));
    EXPECT_EQ(about.VersionLabel->text(), "Version 6.50");
    // Shortened to 10 ms and started before exec, which blocks. Nobody clicks here, so the timer
    // is what ends the dialog, and it must end it as accepted.
    about.AutoCloseTimer->setInterval(10);
    about.AutoCloseTimer->start();
    EXPECT_EQ(about.exec(), QDialog::Accepted);
}

} // namespace
