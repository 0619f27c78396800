#pragma once
// One device test for a test sequence: starts at once, gives up after 5
// seconds (measured on the process clock), and calls back exactly once on
// the owner's thread, 10 ms after the outcome is known; the tester frees
// itself right after its callback returns.

#include <QObject>

#include <functional>

class QTimer;
class TAudioTestWavIO;

class TAudioTester : public QObject {
public:
    using TCallback = std::function<void(TAudioTester *Sender, bool Success)>;

    // Window is handed to the device (the program's main window).
    TAudioTester(QObject *Owner, TCallback Callback, int Channels, int BitsPerSample, int Frequency, int DevNr,
                 bool Recorder, int DriverMode, QObject *Window = nullptr);
    ~TAudioTester() override;

    bool Success() const { return m_success; }

private:
    void TestResult();
    void WatchdogTick();
    void StopWatchdog();
    void Finish();

    TCallback m_callback;
    TAudioTestWavIO *m_test = nullptr;
    QTimer *m_watchdog = nullptr;
    qint64 m_started = 0;
    bool m_success = false;
};
