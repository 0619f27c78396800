#pragma once
// Plays a batch file from a start frame through the configured output
// device, at the file's rate times a speed factor (the audio is resampled to
// fewer frames and played at the file's rate, so it runs faster). Every read
// is one locked seek-and-read of the shared loader; the device and the
// audible position are guarded by the thread's own lock.

#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>

class TTrackProcessorBatchWaveFormData;
class TWavOut;

class TMyPlayThread : public QThread {
public:
    static constexpr int BlockFrames = 1024;

    // Device is the playback device number of DriverMode (-1 the default);
    // Window receives the device's notifications.
    TMyPlayThread(TTrackProcessorBatchWaveFormData *Data, int DriverMode, int Device, QObject *Window, double Speed,
                  int32_t StartPosition);
    // Ends and waits for the thread.
    ~TMyPlayThread() override;

    // Starts above normal priority.
    void Begin();
    // Asks the thread to end and waits for it; the device is gone then.
    void Terminate();

    // The frame of the file now audible.
    int32_t PlayPosition();
    // Set when the device could not be opened or started; the thread ends then.
    bool DeviceFailed() const { return FDeviceFailed.load(); }

    // Frames read per block at Speed: round(Speed x 1024) - 2, within 1..1024.
    static int ReadCount(double Speed);

    const double Speed;
    const int32_t StartPosition;

protected:
    void run() override;

private:
    TTrackProcessorBatchWaveFormData *FData;
    int FDriverMode;
    int FDevice;
    QObject *FWindow;
    std::mutex FLock;
    TWavOut *FOut = nullptr;
    int32_t FPlayPosition;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDeviceFailed{false};
};
