#pragma once
// A main window on a fresh per-user folder, the virtual-clock device backend
// and a virtual clock, with scripted dialog answers: any message box the
// test did not script fails it.

#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace mainformtest {

// A hand-built 16-bit PCM WAV whose frames tell their own index: left =
// (index mod 4096) x 8, right = (index div 4096) x 8.
QByteArray RampWav(int Frames, int Rate = 44100, bool Stereo = true, int First = 0);
// The frame indices of 16-bit stereo PCM played from a ramp.
std::vector<int> RampIndices(const QByteArray &Pcm);
// The left channel of 16-bit stereo PCM, scaled to +-1.
std::vector<float> LeftChannel(const QByteArray &Pcm);
// How a tone of Hz runs on in 16-bit stereo PCM at 44.1 kHz: its left
// channel's upward zero crossings, and how many of the steps between them
// are off its period by more than half a frame (a jump or a gap).
struct TToneRun {
    size_t Crossings = 0;
    int Breaks = 0;
};
TToneRun ToneRun(const QByteArray &Pcm, double Hz);
// A 16-bit PCM WAV with the given header fields and data bytes.
QByteArray WavBytes(int Rate, int Channels, int Bits, const QByteArray &Data, uint16_t Tag = 1,
                    const QByteArray &Extra = QByteArray());
// Every frame of File as our own reader delivers it (for the types sox
// cannot read, and to compare with a document); empty when it cannot open it.
std::vector<TStereoFrame> FileFrames(const QString &File);
// A WAV made by sox (the reference tool): Args after "-n" and the output.
bool SoxWav(const QString &File, const QStringList &SynthArgs, int Rate = 44100, int Channels = 2);

// A clock whose every wait plays that long on the virtual device; OnSleep
// (when set) then gets the time waited so far. Waits may come from any thread.
class PumpClock : public kls::Clock {
public:
    qint64 now() override { return m_now; }
    void sleep(qint64 ms) override
    {
        m_now += ms;
        kls::mm::VirtualPcmBackend::Instance().Advance(int(ms));
        if (OnSleep)
            OnSleep(m_now - Start);
    }
    std::function<void(qint64 ElapsedMs)> OnSleep;
    static constexpr qint64 Start = 5000;

private:
    std::atomic<qint64> m_now{Start};
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ini keys written before the window reads them.
    void setIni(const QString &Section, const QString &Key, const QString &Value);
    // Creates the window with this command line and runs its start stages
    // until it shows (or closes).
    TMainForm &start(const QStringList &Arguments = {});
    // Runs the start stages and waits for the welcome timer to show the
    // window (when nothing holds it up) and start-up to complete.
    void waitForStartup();
    // Runs the posted messages and due events.
    void settle();
    // One pump step of Ms: the device plays, the clock moves, the pump runs.
    void play(int Ms, int Step = 20);
    // A file in the test's folder.
    QString file(const QString &Name) const { return folder.file(Name); }
    QString writeFile(const QString &Name, const QByteArray &Bytes);
    static kls::mm::VirtualPcmBackend &vb() { return kls::mm::VirtualPcmBackend::Instance(); }
    // Drags the files onto the window and drops them there; false when the
    // window refused the drag.
    bool dropFiles(const QStringList &Files);
    // Holds the window's timers still: tests run their handlers as ticks.
    void holdTimers();
    // Ms of recording: the capture device and the clock move, the recorder's
    // timer runs, in 20 ms steps.
    void record(int Ms);
    // A key of the configuration file ("<none>" when it is not there).
    QString ini(const char *Section, const char *Key);
    // Chooses the enabled menu item of that name and runs what it posted.
    void trigger(const char *Name);
    // Copies of the "Pseudostereo" test DSP plug-in in the program's plug-in
    // folder (those already there count), scanned: the plug-in rack lists a
    // row for each.
    void installPseudostereo(int Copies = 1);

    klstest::TempFolder folder;
    std::optional<klstest::ScopedEnv> xdg;
    kls::VirtualClock clock;
    std::optional<kls::ScopedClock> clockScope;
    std::optional<klstest::ScriptedDialogs> dialogs;
    std::unique_ptr<TMainForm> form;
};

} // namespace mainformtest
