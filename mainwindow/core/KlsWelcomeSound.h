#pragma once
// The welcome sound: a worker thread that decodes a sound file with the
// normal loaders and plays it once on a playback device of the configured
// driver model while the start goes on. It shares nothing with the main
// thread; a stop request (the program is closing) ends it within one block.

#include <QString>
#include <QThread>

#include <atomic>

class TWelcomeSound : public QThread {
public:
    explicit TWelcomeSound(QObject *Owner = nullptr);
    // Asks the thread to stop and waits for it.
    ~TWelcomeSound() override;

    QString FileName;
    int DevNr = 0; // playback device index

    // Set once the device has been opened and started (tests look).
    bool DeviceStarted() const { return FDeviceStarted; }

protected:
    void run() override;

private:
    bool Stopping() const;
    std::atomic<bool> FDeviceStarted{false};
};
