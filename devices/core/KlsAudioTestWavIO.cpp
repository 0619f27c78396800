#include "devices/core/KlsAudioTestWavIO.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>

// What the worker and its owner share. It outlives the owner when a worker
// is left running, so the worker never touches a freed object.
struct TAudioTestShared {
    std::mutex Lock;
    bool Done = false;
    bool Result = false;
    bool Abandoned = false;
    // Hands the end of the run to the owner's thread; cleared by Stop.
    std::function<void()> Completion;
};

namespace {

std::mutex g_makerLock;
TAudioTestDeviceMaker g_maker;
std::atomic<int> g_abandoned{0};

TWavIO *makeDevice(int DriverMode, bool Recorder)
{
    TAudioTestDeviceMaker maker;
    {
        std::lock_guard g(g_makerLock);
        maker = g_maker;
    }
    if (maker)
        return maker(DriverMode, Recorder);
    TWavIOFactory factory;
    factory.SetTyp(TWavIOFactoryType(DriverMode));
    if (Recorder)
        return factory.CreateWavInp(nullptr);
    return factory.CreateWavOut(nullptr);
}

constexpr int BlockFrames = 256;
// A device must pass half a second of frames within this time.
constexpr qint64 ReferenceLimitMs = 5000;
constexpr qint64 MinWindowMs = 100, MaxWindowMs = 1000;
constexpr qint64 StopWaitMs = 3000;

} // namespace

TAudioTestDeviceMaker SetAudioTestDeviceMaker(TAudioTestDeviceMaker Maker)
{
    std::lock_guard g(g_makerLock);
    std::swap(g_maker, Maker);
    return Maker;
}

class TAudioTestThread : public QThread {
public:
    struct Params {
        int DriverMode = 0;
        bool Recorder = false;
        int DevNr = 0, Frequency = 44100, BitsPerSample = 16, Channels = 2;
        QObject *Window = nullptr;
    };

    TAudioTestThread(std::shared_ptr<TAudioTestShared> Shared, const Params &P)
        : m_shared(std::move(Shared)), m_p(P), m_block(BlockFrames)
    {
    }

protected:
    void run() override
    {
        {
            std::lock_guard g(m_shared->Lock);
            m_shared->Done = false;
            m_shared->Result = false;
        }
        bool outcome = false;
        if (TWavIO *device = makeDevice(m_p.DriverMode, m_p.Recorder)) {
            device->SetDevNr(m_p.DevNr);
            device->SetWindow(m_p.Window);
            device->SetFrequency(m_p.Frequency);
            device->SetBitsPerSample(m_p.BitsPerSample);
            device->SetChannels(m_p.Channels);
            device->SetBufferSize(m_p.Frequency * m_p.Channels * (m_p.BitsPerSample / 8));
            device->SetOpen(true);
            device->SetStart(true);
            if (device->Start())
                outcome = Measure(*device);
            delete device;
        }
        std::function<void()> completion;
        {
            std::lock_guard g(m_shared->Lock);
            m_shared->Done = true;
            m_shared->Result = outcome;
            completion = std::move(m_shared->Completion);
            m_shared->Completion = nullptr;
            if (m_shared->Abandoned)
                --g_abandoned;
        }
        if (completion)
            completion();
    }

private:
    // The device's frames per second against the process clock: first half a
    // second of frames must pass (the reference), then the rate over a window
    // of 100 ms to 1 s must lie within 92..108 % of the nominal rate; a window
    // that never does so starts over from a new reference.
    bool Measure(TWavIO &Device)
    {
        kls::Clock &clock = kls::clock();
        const int64_t frequency = Device.Frequency();
        const int64_t lowest = std::lrint(double(frequency) * 0.92);
        const int64_t highest = std::lrint(double(frequency) * 1.08);
        if (!Pump(Device))
            return false;
        const qint64 t0 = clock.now();
        for (;;) {
            qint64 tRef = 0;
            int64_t pRef = 0;
            do {
                if (!Step(Device))
                    return false;
                tRef = clock.now();
                if (tRef - t0 > ReferenceLimitMs)
                    return false;
                pRef = Device.GetPosition();
            } while (pRef < frequency / 2);
            qint64 t = tRef;
            do {
                if (!Step(Device))
                    return false;
                t = clock.now();
                if (t - tRef >= MinWindowMs) {
                    const double seconds = double(t - tRef) / 1000.0;
                    const int64_t rate = std::llrint(double(Device.GetPosition() - pRef) / seconds);
                    if (rate >= lowest && rate <= highest)
                        return true;
                }
            } while (t - tRef <= MaxWindowMs);
        }
    }

    // One round: a millisecond's pause, the device's queued calls delivered
    // (its objects live on this thread, which runs no event loop), then the
    // device kept busy.
    bool Step(TWavIO &Device)
    {
        kls::clock().sleep(1);
        QCoreApplication::sendPostedEvents();
        return Pump(Device);
    }

    // Keeps the device busy until it refuses; false when asked to stop.
    bool Pump(TWavIO &Device)
    {
        if (m_p.Recorder) {
            while (!isInterruptionRequested())
                if (!Device.ReadFloat(m_block.data(), BlockFrames))
                    return true;
            return false;
        }
        std::uniform_real_distribution<float> noise(0.0f, 0.001f);
        while (!isInterruptionRequested()) {
            for (TStereoFrame &f : m_block)
                f = MakeStereo(noise(m_random), noise(m_random));
            if (!Device.WriteFloat(m_block.data(), BlockFrames))
                return true;
        }
        return false;
    }

    std::shared_ptr<TAudioTestShared> m_shared;
    Params m_p;
    std::vector<TStereoFrame> m_block;
    std::minstd_rand m_random;
};

TAudioTestWavIO::TAudioTestWavIO(QObject *Owner) : QObject(Owner) {}

TAudioTestWavIO::~TAudioTestWavIO()
{
    Stop();
}

int TAudioTestWavIO::AbandonedWorkers()
{
    return g_abandoned;
}

void TAudioTestWavIO::Start()
{
    Stop();
    m_result = false;
    m_done = false;
    const unsigned run = ++m_run;
    m_shared = std::make_shared<TAudioTestShared>();
    TAudioTestThread::Params p;
    p.DriverMode = AudioDriverMode;
    p.Recorder = AudioRecorder;
    p.DevNr = DevNr;
    p.Frequency = Frequency;
    p.BitsPerSample = BitsPerSample;
    p.Channels = Channels;
    p.Window = Window;
    m_thread = new TAudioTestThread(m_shared, p);
    // A worker left running frees its thread object once it has ended.
    TAudioTestThread *thread = m_thread;
    std::shared_ptr<TAudioTestShared> shared = m_shared;
    connect(thread, &QThread::finished, thread, [thread, shared] {
        bool abandoned;
        {
            std::lock_guard g(shared->Lock);
            abandoned = shared->Abandoned;
        }
        if (abandoned)
            thread->deleteLater();
    });
    m_shared->Completion = [this, run] {
        QMetaObject::invokeMethod(this, [this, run] { Completed(run); }, Qt::QueuedConnection);
    };
    m_thread->start();
}

void TAudioTestWavIO::Stop()
{
    if (!m_thread)
        return;
    {
        std::lock_guard g(m_shared->Lock);
        m_shared->Completion = nullptr;
    }
    ++m_run; // a result already on its way is ignored
    m_thread->requestInterruption();
    kls::Clock &clock = kls::clock();
    const qint64 begin = clock.now();
    bool ended = false;
    for (;;) {
        if (m_thread->wait(QDeadlineTimer(2))) {
            ended = true;
            break;
        }
        if (clock.now() - begin >= StopWaitMs)
            break;
        clock.sleep(10);
    }
    if (!ended) {
        std::lock_guard g(m_shared->Lock);
        // It may have ended in the meantime; only a live worker is left.
        if (!m_shared->Done) {
            m_shared->Abandoned = true;
            ++g_abandoned;
        } else {
            ended = true;
        }
    }
    if (ended) {
        m_thread->wait();
        delete m_thread;
    }
    m_thread = nullptr;
    m_shared.reset();
    m_done = true;
}

void TAudioTestWavIO::Release()
{
    QTimer::singleShot(10, this, [this] { delete this; });
}

void TAudioTestWavIO::Completed(unsigned Run)
{
    if (Run != m_run || !m_shared)
        return;
    {
        std::lock_guard g(m_shared->Lock);
        m_result = m_shared->Result;
    }
    QTimer::singleShot(10, this, [this, Run] {
        if (Run != m_run)
            return;
        Stop();
        m_done = true;
        if (OnResult)
            OnResult(this);
    });
}
