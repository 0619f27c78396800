// The burn window on the simulated writer, through a table of what goes
// wrong with drives and discs: each job ends with its result, shown in the
// window and named in the log file, without hanging. Also a simulation
// followed by the burn, cancelling, closing while busy, and a picture
// during a burn.
#include "BurnerFormFixture.h"

#include "ControlTestSupport.h"
#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnTrack.h"
#include "cdburner/forms/CdBurnProcessForm.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>

using namespace kls::cdrom;
using cdbtest::WaitFor;

namespace {

// A WRITE whose sectors reach Lba.
std::function<bool(const uint8_t *)> WriteReaching(int Lba)
{
    return [Lba](const uint8_t *Cdb) {
        // Bytes 2 to 5 hold the start address, highest byte first. They are joined unsigned and
        // then read as signed, because the sectors before the first track have negative addresses:
        // FF FF FF 6A is -150.
        const int at = int(int32_t(uint32_t(Cdb[2]) << 24 | Cdb[3] << 16 | Cdb[4] << 8 | Cdb[5]));
        // 0x2A is WRITE(10), with its sector count in bytes 7 and 8. The end is exclusive: 27
        // sectors from 290 cover 290 to 316, so 316 matches and 317 does not.
        return Cdb[0] == 0x2A && at <= Lba && Lba < at + (Cdb[7] << 8 | Cdb[8]);
    };
}

// Matches on the operation code alone, so a hold set with it stops the first such command whatever
// its parameters.
std::function<bool(const uint8_t *)> Command(uint8_t OpCode)
{
    return [OpCode](const uint8_t *Cdb) { return Cdb[0] == OpCode; };
}

// A WAV header for Frames of CD audio over a file that holds no bytes on
// disk (a sparse file): long lists without long files.
QString SparseWav(const QString &File, int64_t Frames)
{
    QFile f(File);
    f.open(QIODevice::WriteOnly);
    // A frame is two channels of 16 bits, 4 bytes. Twenty minutes are 52,920,000 frames or
    // 211,680,000 bytes, well inside the 32-bit size fields of the header.
    const quint32 data = quint32(Frames * 4);
    auto le32 = [](quint32 V) { return QByteArray(reinterpret_cast<const char *>(&V), 4); };
    auto le16 = [](quint16 V) { return QByteArray(reinterpret_cast<const char *>(&V), 2); };
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44 on top of the data.
    // 176400 is the byte rate, 44100 frames of 4 bytes.
    f.write("RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) +
            le16(4) + le16(16) + "data" + le32(data));
    f.resize(44 + qint64(data));
    return File;
}

// The window works on pointers to the rig's device and to this fixture's track list, so both have
// to stay in place until the window is gone.
class BurnWindow : public BurnerForms {
protected:
    TKlsBurnProcessForm *Open(const TBurnSettings &Settings)
    {
        // Makes the devices only when the test has not done so, which lets a test prepare the
        // writer and its disc first.
        if (!Rig->Devices)
            Rig->MakeDevices();
        // No test deletes this window: once the job is over, closing it destroys it, and the tests
        // follow that with a QPointer.
        auto *w = new TKlsBurnProcessForm;
        w->SetTxr(&Texts);
        w->Device = Rig->Device();
        w->Tracks = &Tracks;
        w->BurnSettings = Settings;
        w->show();
        return w;
    }
    // Burns and waits for the window's end of the job.
    TKlsBurnProcessForm *Run(const TBurnSettings &Settings)
    {
        TKlsBurnProcessForm *w = Open(Settings);
        w->Start();
        EXPECT_TRUE(WaitFor([w, this] { return w->CloseMode() && !Rig->Device()->Busy(); })) << "the burn never ended";
        return w;
    }
    TCDBurnAudioTracks Tracks;
};

// Each row is a whole burn on a new rig: set up the fault, start, cancel if the row asks for it,
// wait for the end, then compare result, log, memo and disc with the row.
TEST_F(BurnWindow, EachFaultEndsWithItsResultAndTheLogSaysWhatHappened)
{
    // The addresses below count sectors from the start of track 1. That track has 78 sectors and a
    // pause has 150, so track 2 begins at 228; with its 31 sectors and another pause, track 3
    // begins at 409.
    FillTracks(Tracks);
    // Where tracks begin on a disc-at-once disc of this list (2 s pauses).
    const int track2 = 78 + 150, track3 = track2 + 31 + 150;
    // Setup and HoldForCancel may both be null. Without a HoldForCancel the burn runs undisturbed
    // to its end; with one, the test cancels while the matching command is held. The sign of
    // WriteType carries the underrun protection.
    struct Case {
        const char *Name;
        int WriteType;
        std::function<void(SimulatedCdWriter &, TCDBurnAudioTracks &)> Setup;
        std::function<bool(const uint8_t *)> HoldForCancel; // cancel while this command waits
        TScsiError Result;
        QStringList LogLines; // each found in the log
        bool Writes;          // sectors reached the disc
        SimulatedCdWriter::State After;
    };
    const QString dir = Dir.path();
    const Case cases[] = {
        {"drive not ready", 2, [](SimulatedCdWriter &W, TCDBurnAudioTracks &) { W.Faults.NotReady = true; }, nullptr,
         TScsiError::Err_Unknown, {T("btErrDeviceNotReady"), T("btFail")},
         false, SimulatedCdWriter::State::Blank},
        {"no disc", 1, [](SimulatedCdWriter &W, TCDBurnAudioTracks &) { W.RemoveDisc(); }, nullptr,
         TScsiError::Err_Unknown, {T("btErrDeviceNotReady"), T("btFail")}, false,
         SimulatedCdWriter::State::NoDisc},
        {"disc not blank", 2,
         [](SimulatedCdWriter &W, TCDBurnAudioTracks &) {
             // One track of 100 sectors makes this a closed disc. The job gets as far as the cue
             // sheet and fails there, before any sector is written.
             SimDisc d;
             d.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(2352 * 100)));
             W.InsertWritten(SimMedia::CdR, Sectors74Min, d);
         },
         nullptr, TScsiError::Err_Unknown, {T("btSendCueSheet"), T("btFail")}, false, SimulatedCdWriter::State::Closed},
        {"an 80-minute list on a 74-minute disc", 2,
         [dir](SimulatedCdWriter &, TCDBurnAudioTracks &L) {
             // Replaces the usual list by four tracks of 20 minutes: 360,000 sectors even before
             // the pauses, where 74 minutes hold 333,000.
             L.Clear();
             for (int i = 0; i < 4; ++i)
                 L.AddFile(SparseWav(dir + QStringLiteral("long%1.wav").arg(i), int64_t(20) * 60 * 44100));
         },
         nullptr, TScsiError::Err_Unknown, {T("btSendCueSheet"), T("btFail")}, false,
         SimulatedCdWriter::State::Blank},
        {"a write error in track 2", 2,
         [track2](SimulatedCdWriter &W, TCDBurnAudioTracks &) { W.WriterFaults.WriteErrorAtLba = track2 + 5; }, nullptr,
         TScsiError::Err_Unknown, {T("btFail")}, true,
         SimulatedCdWriter::State::Spoilt},
        {"a write error track at once", 1,
         [track2](SimulatedCdWriter &W, TCDBurnAudioTracks &) { W.WriterFaults.WriteErrorAtLba = track2 + 5; }, nullptr,
         TScsiError::Err_Unknown, {T("btCloseSession"), T("btFail")}, true,
         SimulatedCdWriter::State::Spoilt},
        {"a long write that never ends", 2,
         [](SimulatedCdWriter &W, TCDBurnAudioTracks &) {
             // Sector 300 lies in the pause before track 3. The repeat count is meant to outlast
             // the burn's patience, so the job has to give up by itself.
             W.WriterFaults.LongWriteAtLba = 300;
             W.WriterFaults.LongWriteTimes = 1000000;
         },
         nullptr, TScsiError::Err_Unknown, {T("btFail")}, true, SimulatedCdWriter::State::Spoilt},
        {"the buffer runs dry, underrun protection on", 2,
         [track3](SimulatedCdWriter &W, TCDBurnAudioTracks &) {
             // This row and the next use the same speed and the same stall and differ only in the
             // sign of WriteType, so the protection alone decides between a closed disc and a
             // spoilt one.
             W.SetWriteSpeeds({1411});
             W.WriterFaults.StallAtLba = track3;
         },
         nullptr, TScsiError::Err_None, {T("btDone")}, true, SimulatedCdWriter::State::Closed},
        {"the buffer runs dry, no underrun protection", -2,
         [track3](SimulatedCdWriter &W, TCDBurnAudioTracks &) {
             W.SetWriteSpeeds({1411});
             W.WriterFaults.StallAtLba = track3;
         },
         nullptr, TScsiError::Err_Unknown, {T("btFail")}, true,
         SimulatedCdWriter::State::Spoilt},
        {"the tray opened during the burn", 2,
         [track2](SimulatedCdWriter &W, TCDBurnAudioTracks &) { W.WriterFaults.TrayOpenAtLba = track2; }, nullptr,
         TScsiError::Err_Unknown, {T("btFail")}, true,
         SimulatedCdWriter::State::NoDisc},
        {"the drive stops answering", 2,
         [track2](SimulatedCdWriter &W, TCDBurnAudioTracks &) { W.WriterFaults.SilentAtLba = track2; }, nullptr,
         TScsiError::Err_CommandTimeout, {T("btFail")}, true, SimulatedCdWriter::State::Blank},
        {"cancel at the lead-in", 2, nullptr, Command(0x5D), TScsiError::Err_Aborted, {T("btCanceling"), T("btErrCancel")},
         false, SimulatedCdWriter::State::Blank},
        {"cancel in track 3", 2, nullptr, WriteReaching(track3 + 20), TScsiError::Err_Aborted,
         {T("btCanceling"), T("btErrCancel")}, true, SimulatedCdWriter::State::Spoilt},
        {"cancel in track 3, track at once", 1, nullptr, WriteReaching(track3 + 20), TScsiError::Err_Aborted,
         {T("btCanceling"), T("btCloseTrack"), T("btCloseSession"), T("btErrCancel")}, true,
         SimulatedCdWriter::State::Closed},
        {"cancel while closing", 1, nullptr, Command(0x5B), TScsiError::Err_Aborted,
         {T("btCanceling"), T("btErrCancel")}, true, SimulatedCdWriter::State::Closed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Rig.reset(); // its bus and clock go before the next ones come
        Rig = std::make_unique<cdbtest::WriterRig>();
        // The list belongs to the fixture and outlives the row, and the 80-minute row leaves its
        // own long files in it.
        Tracks.Clear();
        FillTracks(Tracks);
        // Runs after the list is refilled, since a row may replace it, and before the devices are
        // made, so that they meet the writer with its fault or disc already in place.
        if (c.Setup)
            c.Setup(*Rig->Writer, Tracks);
        Rig->MakeDevices();
        Rig->Writer->ClearCommands();
        TBurnSettings settings;
        // A row's -2 becomes write type 2 with the underrun protection off, a plain 2 the same
        // type with it on.
        settings.WriteType = TWriteType(std::abs(c.WriteType));
        settings.BufferUnderrunFree = c.WriteType > 0;
        // An ejected disc would read as NoDisc below and hide the state the burn left it in.
        settings.EjectAfterBurn = false;
        // Set before Start, or the command to wait for could pass before the hold exists.
        if (c.HoldForCancel)
            Rig->Writer->HoldAt(c.HoldForCancel);
        TKlsBurnProcessForm *w = Open(settings);
        // Turns null when the window is destroyed, which the bare pointer w cannot show.
        QPointer<TKlsBurnProcessForm> alive(w);
        w->Start();
        if (c.HoldForCancel) {
            // Cancelling only once the command is held puts the cancel at the same point of the
            // burn on each run.
            ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
            // The answer has to be ready before the click, because the click asks its question and
            // acts on the answer before it returns.
            Dialogs->answer(kls::MsgResult::Yes);
            w->BtnCancelClick();
            // Checked while the command is still held: after a Yes the button is off at once, so a
            // second cancel cannot be asked for.
            EXPECT_FALSE(w->BtnCancel->isEnabled());
            Rig->Writer->Release();
        }
        // Waits for the window and the drive alike, as the window can reach its closing state
        // while the device is still busy.
        ASSERT_TRUE(WaitFor([&] { return w->CloseMode() && !Rig->Device()->Busy(); })) << "no end";
        EXPECT_EQ(w->FinalError(), c.Result) << ScsiErrorName(w->FinalError()).toStdString();
        const QString log = ReadLog();
        for (const QString &line : c.LogLines)
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n--- log:\n" << log.toStdString();
        // The thread's own lines only: no line per failed command, none for
        // a buffer that ran low.
        for (const char *key : {"btCommandFailed", "btBufferEmpty", "btDiskTooSmall"})
            EXPECT_FALSE(log.contains(T(key))) << key << "\n--- log:\n" << log.toStdString();
        // Counted, not just searched for, so a cancel logged twice fails as well as one logged in
        // a row that never cancels.
        EXPECT_EQ(log.count(T("btCanceling")), c.HoldForCancel ? 1 : 0);
        const QString memo = w->Memo->toPlainText();
        if (c.Result == TScsiError::Err_None)
            EXPECT_TRUE(memo.contains(T("MsgBurnSuccess")));
        else
            EXPECT_TRUE(memo.contains(T("Error") + " : " + ScsiErrorName(c.Result))) << memo.toStdString();
        EXPECT_EQ(Rig->Writer->SectorsWritten() > 0, c.Writes);
        EXPECT_EQ(Rig->Writer->DiscState(), c.After);
        // The one button serves both purposes: Cancel during the job, Close after it.
        EXPECT_EQ(w->BtnCancel->Caption(), T("Close"));
        w->close();
        // The window still points to this row's device, so it must be gone before the next row
        // resets the rig.
        ASSERT_TRUE(WaitFor([&alive] { return alive.isNull(); }));
        Rig->Writer->Release();
    }
}

// The hold counts cue sheets, operation code 0x5D: the first belongs to the simulation and passes,
// the second belongs to the burn and stops. That gives the test a fixed moment between the two
// halves of the job.
TEST_F(BurnWindow, ASimulationThenTheBurnKeepsTheDiscInBetweenAndEjectsAfter)
{
    FillTracks(Tracks, 2);
    TBurnSettings settings;
    settings.WriteType = TWriteType::SessionAtOnce;
    settings.Simulation = true;
    settings.BurnAfterSimulation = true;
    settings.EjectAfterBurn = true;
    Rig->MakeDevices();
    // Held: the burn's cue sheet, the second one.
    Rig->Writer->HoldAt([n = 0](const uint8_t *Cdb) mutable { return Cdb[0] == 0x5D && ++n == 2; });
    TKlsBurnProcessForm *w = Open(settings);
    w->Start();
    // The simulation ends without ejecting; the burn follows a second later.
    ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
    // 0x1B is START STOP UNIT, the command that moves the tray. None so far means that the
    // simulation left the disc in, although EjectAfterBurn is set.
    EXPECT_EQ(Rig->Writer->Count(0x1B), 0);
    Rig->Writer->Release();
    ASSERT_TRUE(WaitFor([w, this] { return w->CloseMode() && !Rig->Device()->Busy(); }));
    EXPECT_EQ(w->FinalError(), TScsiError::Err_None);
    // One job, one log: the simulation and the burn.
    for (const QString &text : {w->Memo->toPlainText(), ReadLog()}) {
        // Exact counts catch a half of the job that is run or reported twice, which a plain search
        // would miss.
        EXPECT_EQ(text.count(T("btStartSimulation")), 1);
        EXPECT_EQ(text.count(T("btSimulationDone")), 1);
        EXPECT_EQ(text.count(T("btStartBurn")), 1);
        EXPECT_EQ(text.count(T("btDone")), 1);
    }
    EXPECT_TRUE(w->Memo->toPlainText().contains(T("MsgBurnSuccess")));
    // The title follows the half that ran last, although BurnSettings still asks for a simulation.
    EXPECT_EQ(w->windowTitle(), T("Burning"));
    EXPECT_EQ(Rig->Writer->Count(0x1B), 1); // ejected once, at the end
    EXPECT_EQ(Rig->Writer->DiscState(), SimulatedCdWriter::State::NoDisc);
    EXPECT_EQ(w->BurnSettings.Simulation, true); // the settings as they came
    w->close();
}

// A simulation alone writes nothing and says so: in the window's title
// while it runs, in the log and in the result; a failed simulation is not
// reported as a failed burn either.
TEST_F(BurnWindow, ASimulationSaysItWasASimulation)
{
    FillTracks(Tracks, 2);
    // The flag also picks the outcome. With false the disc is blank and the simulation succeeds;
    // with true the disc is already written, the simulation fails, and the burn asked for after it
    // must not start.
    for (bool burnAfter : {false, true}) {
        SCOPED_TRACE(burnAfter);
        Rig.reset();
        Rig = std::make_unique<cdbtest::WriterRig>();
        if (burnAfter) {
            // A written disc: the simulation fails, nothing is burnt.
            SimDisc d;
            d.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(2352 * 100)));
            Rig->Writer->InsertWritten(SimMedia::CdR, Sectors74Min, d);
        }
        Rig->MakeDevices();
        TBurnSettings settings;
        settings.WriteType = TWriteType::TrackAtOnce;
        settings.Simulation = true;
        settings.BurnAfterSimulation = burnAfter;
        settings.EjectAfterBurn = false;
        Rig->Writer->HoldAt(Command(0x52)); // the room on the disc
        TKlsBurnProcessForm *w = Open(settings);
        QPointer<TKlsBurnProcessForm> alive(w);
        w->Start();
        ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
        // Read while the drive is held, so the job cannot end between the wait and the check.
        EXPECT_EQ(w->windowTitle(), T("Simulating"));
        Rig->Writer->Release();
        ASSERT_TRUE(WaitFor([w, this] { return w->CloseMode() && !Rig->Device()->Busy(); }));
        const QString memo = w->Memo->toPlainText();
        EXPECT_FALSE(memo.contains(T("MsgBurnSuccess"))) << memo.toStdString();
        EXPECT_FALSE(memo.contains(T("MsgBurnFail"))) << memo.toStdString();
        EXPECT_FALSE(ReadLog().contains(T("btDone"))) << ReadLog().toStdString();
        if (burnAfter) {
            EXPECT_TRUE(memo.contains(T("MsgSimulationFail"))) << memo.toStdString();
            // Only that there is an error matters here, not which one.
            EXPECT_NE(w->FinalError(), TScsiError::Err_None);
        } else {
            EXPECT_TRUE(memo.contains(T("MsgSimulationSuccess"))) << memo.toStdString();
            EXPECT_TRUE(ReadLog().contains(T("btSimulationDone"))) << ReadLog().toStdString();
            EXPECT_EQ(w->FinalError(), TScsiError::Err_None);
        }
        // Stays so in both rounds, as no burn began that would change the title.
        EXPECT_EQ(w->windowTitle(), T("Simulating"));
        // The simulated writer also counts sectors sent during a simulation, so the round that
        // succeeds ends above 0. The round with the written disc fails before any sector is sent.
        EXPECT_EQ(Rig->Writer->SectorsWritten() > 0, !burnAfter);
        w->close();
        ASSERT_TRUE(WaitFor([&alive] { return alive.isNull(); }));
    }
}

// Holds one WRITE while it tries a refused cancel, a close and a confirmed cancel in turn, then
// lets the drive go and closes the window through its button.
TEST_F(BurnWindow, CancelAsksAndClosingWaitsForTheDrive)
{
    FillTracks(Tracks, 3);
    TBurnSettings settings;
    settings.WriteType = TWriteType::SessionAtOnce;
    settings.EjectAfterBurn = false;
    Rig->MakeDevices();
    Rig->Writer->HoldAt(WriteReaching(300));
    TKlsBurnProcessForm *w = Open(settings);
    QPointer<TKlsBurnProcessForm> alive(w);
    w->Start();
    ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
    QCoreApplication::processEvents(); // the reports posted before the held WRITE
    // The gauges show how far it got; a picture of the running burn.
    ctltest::saveArtifact(w, QStringLiteral("cdburner-burn-window-running"));
    EXPECT_TRUE(w->Memo->toPlainText().contains(T("btSendCueSheet")));
    // By sector 300 the total gauge must have left 0, which shows that progress reaches the window
    // during the burn.
    EXPECT_GE(w->TotalGauge->value(), 1);

    // With No the burn goes on and the button stays usable for another try.
    Dialogs->answer(kls::MsgResult::No);
    w->BtnCancelClick();
    EXPECT_TRUE(w->BtnCancel->isEnabled());
    // Closing while the drive works does nothing.
    w->close();
    // Lets anything the close may have posted run first, so that a window about to vanish would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(alive.isNull());
    EXPECT_TRUE(w->isVisible());

    Dialogs->answer(kls::MsgResult::Yes);
    w->BtnCancelClick();
    EXPECT_FALSE(w->BtnCancel->isEnabled());
    Rig->Writer->Release();
    ASSERT_TRUE(WaitFor([w] { return w->CloseMode(); }));
    // The button, off since the Yes, comes back on as Close; otherwise the finished window could
    // not be left by it.
    EXPECT_TRUE(w->BtnCancel->isEnabled());
    EXPECT_EQ(w->BtnCancel->Caption(), T("Close"));
    EXPECT_EQ(w->FinalError(), TScsiError::Err_Aborted);
    // Starts as Err_None so that a callback that never comes fails the last check. The window
    // holds a reference to this variable until it is destroyed, which the test awaits before it
    // returns.
    TScsiError reported = TScsiError::Err_None;
    // Set only after the job has ended, and still called: the result is handed over when the
    // window closes.
    w->OnResult = [&reported](TScsiError E) { reported = E; };
    // A close is ignored while the drive is busy, so the click has to wait for it.
    ASSERT_TRUE(WaitFor([this] { return !Rig->Device()->Busy(); }));
    w->BtnCancelClick(); // Close
    ASSERT_TRUE(WaitFor([&alive] { return alive.isNull(); }));
    EXPECT_EQ(reported, TScsiError::Err_Aborted);
}

TEST_F(BurnWindow, AnEmptyBufferReportShowsAnEmptyGauge)
{
    // No device, list or Start is needed, since the gauge depends on the two numbers alone.
    TKlsBurnProcessForm w;
    // A buffer size of 0 must give an empty gauge and not a division by zero.
    w.BufferStatus(0, 0);
    EXPECT_EQ(w.BufferGauge->value(), 0);
    // The second number is the free part: 500,000 of 2,000,000 free leaves 1,500,000 filled, or 75
    // percent.
    w.BufferStatus(2000000, 500000);
    EXPECT_EQ(w.BufferGauge->value(), 75);
}

} // namespace
