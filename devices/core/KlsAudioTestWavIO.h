#pragma once
// Checks that a device really runs with a format: the device is opened with
// it on a worker thread, kept busy, and its sample clock is measured against
// the process clock; the outcome reaches the owner's thread through a queued
// call and a 10 ms timer, so a result handler may stop or release the object.
//
// A worker that does not end when asked (a driver call that never returns)
// is never killed: Stop waits up to 3 seconds, then leaves it to finish on
// its own; it reports nothing and frees its device when it finally returns.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class TWavIO;
class TAudioTestThread;
struct TAudioTestShared;

// Makes the device a test runs on, without an owner, on the worker thread.
using TAudioTestDeviceMaker = std::function<TWavIO *(int DriverMode, bool Recorder)>;
// Installs Maker for the whole process (empty: the device factory again) and
// returns the one installed before.
TAudioTestDeviceMaker SetAudioTestDeviceMaker(TAudioTestDeviceMaker Maker);

class TAudioTestWavIO : public QObject {
public:
    explicit TAudioTestWavIO(QObject *Owner = nullptr);
    ~TAudioTestWavIO() override;

    // The run's parameters, copied into the worker by Start.
    uint8_t AudioDriverMode = 0; // the factory type: 0 multimedia, 1 sound-device library, 2 JACK
    bool AudioRecorder = false;  // false: a playback device, true: a capture device
    int DevNr = 0;
    int Frequency = 44100;
    int BitsPerSample = 16;
    int Channels = 2;
    QObject *Window = nullptr;
    // Runs on the owner's thread when a run has ended.
    std::function<void(QObject *Sender)> OnResult;

    // Outcome of the last run.
    bool Result() const { return m_result; }
    // No run in progress (also before the first).
    bool Done() const { return m_done; }

    // Stops a run in progress (OnResult stays), then starts a new one.
    void Start();
    // Ends a run without a report: asks the worker to stop and joins it, or
    // leaves it after 3 seconds. Nothing happens without a worker.
    void Stop();
    // Frees the object 10 ms later, so that OnResult may call it.
    void Release();

    // Workers given up by Stop that have not ended yet, in the whole process.
    static int AbandonedWorkers();

private:
    void Completed(unsigned Run);

    std::shared_ptr<TAudioTestShared> m_shared;
    TAudioTestThread *m_thread = nullptr;
    unsigned m_run = 0;
    bool m_result = false;
    bool m_done = true;
};
