/*
 * Runs one device test against a time limit and reports whichever ends first. The test's result
 * and the watchdog both stop the timer, let go of the test object and end in Finish, so the later
 * of the two can no longer report.
 */
#include "devices/core/KlsAudioTester.h"

#include "devices/core/KlsAudioTestWavIO.h"
#include "platform/core/Clock.h"

#include <QTimer>

namespace {
constexpr qint64 WatchdogMs = 5000;
// How often the watchdog looks at the clock.
constexpr int WatchdogPollMs = 20;
} // namespace

TAudioTester::TAudioTester(QObject *Owner, TCallback Callback, int Channels, int BitsPerSample, int Frequency,
                           int DevNr, bool Recorder, int DriverMode, QObject *Window)
    : QObject(Owner), m_callback(std::move(Callback))
{
    m_started = kls::clock().now();
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(WatchdogPollMs);
    connect(m_watchdog, &QTimer::timeout, this, [this] { WatchdogTick(); });
    m_watchdog->start();

    m_test = new TAudioTestWavIO(this);
    m_test->Channels = Channels;
    m_test->BitsPerSample = BitsPerSample;
    m_test->Frequency = Frequency;
    m_test->DevNr = DevNr;
    m_test->AudioRecorder = Recorder;
    m_test->AudioDriverMode = uint8_t(DriverMode);
    m_test->Window = Window;
    m_test->OnResult = [this](QObject *) { TestResult(); };
    m_test->Start();
}

TAudioTester::~TAudioTester() = default; // the test object goes with its owner and stops its run

void TAudioTester::StopWatchdog()
{
    delete m_watchdog;
    m_watchdog = nullptr;
}

void TAudioTester::TestResult()
{
    StopWatchdog();
    m_success = m_test->Result();
    // Released with a delay rather than deleted, because this runs inside the test object's own
    // OnResult call.
    m_test->Release();
    m_test = nullptr;
    Finish();
}

void TAudioTester::WatchdogTick()
{
    if (kls::clock().now() - m_started < WatchdogMs)
        return;
    StopWatchdog();
    if (m_test) {
        // Stopping first discards a result already on its way; it can block for about 3 seconds if
        // the worker does not end.
        m_test->Stop();
        m_test->Release();
        m_test = nullptr;
    }
    m_success = false;
    Finish();
}

void TAudioTester::Finish()
{
    if (!m_callback)
        return;
    // Tied to this object, so destroying the tester earlier cancels the callback. The callback
    // must not delete its sender, which is freed right after it.
    QTimer::singleShot(10, this, [this] {
        TCallback callback = std::move(m_callback);
        callback(this, m_success);
        delete this;
    });
}
