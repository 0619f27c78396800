/*
 * Simulates a sound card for both directions without any hardware. A CardOut or CardInp passes its
 * opening to its CardCore, which logs the format, may wait at a gate and asks the setup whether to
 * accept it. Once started, the device derives its position from the process clock and compares it
 * with the bytes moved so far, which decides whether a Write or Read succeeds. ScopedTestCard
 * installs a maker for such devices, and all of them report to one shared log.
 */
#include "TestSoundCard.h"

#include "devices/core/KlsAudioTestWavIO.h"
#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "platform/core/Clock.h"

#include <cstring>

namespace cardtest {

void Gate::Wait()
{
    // Counted before the wait, so a test can see that a call has arrived while it is still blocked
    // here.
    ++m_arrived;
    std::unique_lock g(m_lock);
    // Nothing closes the gate again, so calls that arrive after Open pass straight through.
    m_cv.wait(g, [this] { return m_open; });
}

void Gate::Open()
{
    std::lock_guard g(m_lock);
    m_open = true;
    m_cv.notify_all();
}

namespace {

// The clock and the byte counts both directions share.
class CardCore {
public:
    CardCore(const CardSetup &Setup, std::shared_ptr<CardLog> Log) : m_setup(Setup), m_log(std::move(Log))
    {
        ++m_log->Made;
        ++m_log->Alive;
    }
    ~CardCore() { --m_log->Alive; }

    bool Open(TWavIO &Io, bool Recorder)
    {
        m_log->LastRate = Io.Frequency();
        m_log->LastBits = Io.BitsPerSample();
        m_log->LastChannels = Io.Channels();
        m_log->LastDevNr = Io.DevNr();
        m_log->LastRecorder = Recorder;
        {
            // The try is logged before the gate and the refusal, so hanging and refused openings
            // show up too. The lock is released before the wait, which keeps Tried() usable
            // meanwhile.
            std::lock_guard g(m_log->Lock);
            m_log->TriedFormats.push_back({Recorder, Io.Frequency(), Io.BitsPerSample(), Io.Channels()});
        }
        if (m_setup.OpenGate)
            m_setup.OpenGate->Wait();
        if (m_setup.Accepts && !m_setup.Accepts(Recorder, Io.Frequency(), Io.BitsPerSample(), Io.Channels()))
            return false;
        ++m_log->Opened;
        return true;
    }
    void Begin() { m_startMs = kls::clock().now(); m_moved = 0; }
    // Bytes played or captured since Begin: exact frames of the card's clock.
    int64_t Clocked(const TWavIO &Io) const
    {
        // At 44100 Hz and Speed 0.5, 1000 ms give 22050 frames. The cut to whole frames comes
        // before the multiplication, so the result never splits a frame.
        const double frames = double(kls::clock().now() - m_startMs) * Io.Frequency() * m_setup.Speed / 1000.0;
        return int64_t(frames) * Io.FrameSize();
    }

    int64_t m_moved = 0;

private:
    CardSetup m_setup;
    std::shared_ptr<CardLog> m_log;
    qint64 m_startMs = 0;
};

// What both directions do alike: opening through the card, the buffer,
// the start of the card's clock.
template <class Base, bool Recorder> class CardDevice : public Base {
public:
    CardDevice(const CardSetup &Setup, std::shared_ptr<CardLog> Log) : m_core(Setup, std::move(Log)) {}
    ~CardDevice() override { this->ShutDown(); }

    void SetOpen(bool Value) override
    {
        this->SwitchOpen(Value, [this] { return m_core.Open(*this, Recorder); }, [] {});
    }
    void SetBufferSize(int Value) override
    {
        if (!this->m_open)
            this->m_bufferSize = Value;
    }
    int64_t GetBufferByteCount() override { return m_core.m_moved; }

protected:
    void DoSetStart(bool Value) override
    {
        this->m_start = Value && this->m_open;
        if (this->m_start)
            m_core.Begin();
    }

    CardCore m_core;
};

class CardOut : public CardDevice<TWavOut, false> {
public:
    using CardDevice::CardDevice;

    // Playback cannot pass what was written: with 1000 bytes written and the clock at 1500, the
    // position is 1000.
    int64_t GetByteCount() override { return m_start ? std::min(m_core.Clocked(*this), m_core.m_moved) : 0; }
    bool Write(const void *, int Len) override
    {
        // A block is taken whole or not at all: with a buffer of 8000 bytes and 6000 unplayed,
        // 4000 more are refused.
        if (!m_start || m_core.m_moved + Len - GetByteCount() > m_bufferSize)
            return false;
        m_core.m_moved += Len;
        return true;
    }
    int GetPreProcessLimit() override { return 0; }
    void SetPreProcessLimit(int) override {}
    int64_t GetPreProcess() override { return m_core.m_moved - GetByteCount(); }
    bool GetEmpty() override { return GetPreProcess() <= 0; }
    void SetEmpty(bool) override {}
};

class CardInp : public CardDevice<TWavInp, true> {
public:
    using CardDevice::CardDevice;

    int64_t GetByteCount() override { return m_start ? m_core.Clocked(*this) : 0; }
    bool Read(void *Buffer, int Len) override
    {
        // Reading fails until the clock has captured the whole block; the data is silence.
        if (!m_start || GetByteCount() - m_core.m_moved < Len)
            return false;
        std::memset(Buffer, 0, size_t(Len));
        m_core.m_moved += Len;
        return true;
    }
};

} // namespace

TWavIO *MakeTestCard(const CardSetup &Setup, bool Recorder, std::shared_ptr<CardLog> Log)
{
    if (Recorder)
        return new CardInp(Setup, std::move(Log));
    return new CardOut(Setup, std::move(Log));
}

ScopedTestCard::ScopedTestCard(CardSetup Setup) : m_log(std::make_shared<CardLog>())
{
    // The maker holds its own reference to the log and its own copy of the setup, but a gate in
    // that setup remains the test's and must outlive the openings.
    std::shared_ptr<CardLog> log = m_log;
    SetAudioTestDeviceMaker([Setup, log](int, bool Recorder) { return MakeTestCard(Setup, Recorder, log); });
}

ScopedTestCard::~ScopedTestCard()
{
    SetAudioTestDeviceMaker(nullptr);
}

} // namespace cardtest
