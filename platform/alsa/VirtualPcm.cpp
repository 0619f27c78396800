/*
 * Simulates sound devices on a clock that moves only when Advance is called. Opening a device
 * gives the caller an object and lists its raw pointer in the backend; Advance walks those lists,
 * letting outputs consume their rings before inputs fill their chunks. The devices keep their own
 * positions but guard them with the backend's one lock. That lock is recursive because the input
 * generator and the chunk callback run while Advance holds it and may call back into the layer.
 */
#include "platform/alsa/VirtualPcm.h"

#include <algorithm>
#include <cstring>

namespace kls::mm {

struct VirtualPcmBackend::Out final : LoopOutput {
    VirtualPcmBackend *owner;
    PcmFormat fmt;
    const uint8_t *ring = nullptr;
    int64_t ringBytes = 0;
    int64_t played = 0;
    int64_t written = INT64_MAX;

    Out(VirtualPcmBackend *o, const PcmFormat &f) : owner(o), fmt(f) {}
    ~Out() override
    {
        // Leaves the list under the lock, so a later Advance finds no pointer to a destroyed
        // output.
        std::lock_guard g(owner->m_lock);
        auto &v = owner->m_openOutputs;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    bool Play(const uint8_t *Ring, int64_t Bytes) override
    {
        std::lock_guard g(owner->m_lock);
        if (!Ring || Bytes <= 0)
            return false;
        ring = Ring;
        ringBytes = Bytes;
        // Playing again restarts the position, but a limit given to SetWritten stays; until one is
        // given, the whole ring counts as written.
        played = 0;
        return true;
    }
    void Reset() override
    {
        std::lock_guard g(owner->m_lock);
        ring = nullptr;
        played = 0;
    }
    int64_t Position() override
    {
        std::lock_guard g(owner->m_lock);
        return ring ? played : 0;
    }
    void SetWritten(int64_t Bytes) override
    {
        std::lock_guard g(owner->m_lock);
        written = Bytes;
    }
    // Nothing is held between the ring and the ear here.
    int64_t Taken() override { return Position(); }
    void advance(int64_t frames)
    {
        if (!ring)
            return;
        const int ba = fmt.blockAlign();
        const char silence = fmt.Bits == 8 ? char(0x80) : char(0);
        // The position runs on past the ring's end and only the read wraps: with an 8-byte ring
        // and played at 6, four bytes come from offsets 6, 7, 0 and 1. Bytes from the written
        // limit on are kept as silence.
        for (int64_t i = 0; owner->m_keepPlayed && i < frames * ba; ++i)
            owner->m_played.append(played + i < written ? static_cast<char>(ring[(played + i) % ringBytes]) : silence);
        played += frames * ba;
    }
};

struct VirtualPcmBackend::In final : ChunkInput {
    VirtualPcmBackend *owner;
    PcmFormat fmt;
    std::vector<uint8_t *> chunks;
    int chunkBytes = 0;
    ChunkDone done;
    int64_t captured = 0;
    bool started = false;
    int64_t firstFrame = 0; // on the backend's timeline: the first frame delivered

    In(VirtualPcmBackend *o, const PcmFormat &f) : owner(o), fmt(f) {}
    ~In() override
    {
        std::lock_guard g(owner->m_lock);
        auto &v = owner->m_openInputs;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    bool Start(uint8_t *const *Chunks, int Count, int ChunkBytes, ChunkDone Done) override
    {
        std::lock_guard g(owner->m_lock);
        if (!Chunks || Count < 1 || ChunkBytes < 1)
            return false;
        chunks.assign(Chunks, Chunks + Count);
        chunkBytes = ChunkBytes;
        done = std::move(Done);
        captured = 0;
        started = true;
        // With the clock at 100 ms, a 20 ms delay and 44100 Hz, this is 120 * 44100 / 1000 = frame
        // 5292.
        firstFrame = (owner->m_timeMs + owner->m_startDelayMs) * fmt.Rate / 1000;
        return true;
    }
    void Reset() override
    {
        std::lock_guard g(owner->m_lock);
        started = false;
        captured = 0;
    }
    int64_t Position() override
    {
        std::lock_guard g(owner->m_lock);
        return started ? captured : 0;
    }
    // The frames of the backend's timeline up to ToFrame that came in since
    // the input began to deliver.
    void advance(int64_t ToFrame)
    {
        if (!started)
            return;
        const int64_t next = firstFrame + captured / fmt.blockAlign();
        if (ToFrame <= next)
            return;
        int64_t bytes = (ToFrame - next) * fmt.blockAlign();
        const int64_t ringBytes = int64_t(chunkBytes) * int64_t(chunks.size());
        // Each pass ends at a chunk boundary at the latest. With three 100-byte chunks, captured
        // at 250 and 120 bytes due, 50 bytes go into chunk 2, then 70 into chunk 0. The started
        // flag is tested again because the callback may call Reset.
        while (bytes > 0 && started) {
            const int64_t inRing = captured % ringBytes;
            const int index = int(inRing / chunkBytes);
            const int offset = int(inRing % chunkBytes);
            const int n = int(std::min<int64_t>(bytes, chunkBytes - offset));
            if (owner->m_gen)
                owner->m_gen(chunks[index] + offset, n,
                             owner->m_freeRunning ? firstFrame * fmt.blockAlign() + captured : captured);
            else
                std::memset(chunks[index] + offset, fmt.Bits == 8 ? 0x80 : 0, size_t(n));
            // Counted before the callback, so Position called from inside it already includes the
            // finished chunk.
            captured += n;
            bytes -= n;
            if (offset + n == chunkBytes && done)
                done(index);
        }
    }
};

VirtualPcmBackend &VirtualPcmBackend::Instance()
{
    static VirtualPcmBackend b;
    // Runs Reset once, on the first call, to fill in the device lists; later calls keep what a
    // test has set.
    static bool init = (b.Reset(), true);
    (void)init;
    return b;
}

void VirtualPcmBackend::Reset()
{
    std::lock_guard g(m_lock);
    m_outputs = {QStringLiteral("Virtual Output 1"), QStringLiteral("Virtual Output 2")};
    m_inputs = {QStringLiteral("Virtual Input 1"), QStringLiteral("Virtual Input 2")};
    m_gen = nullptr;
    m_played.clear();
    m_timeMs = 0;
    m_failNext = false;
    m_keepPlayed = false;
    m_freeRunning = false;
    m_startDelayMs = 0;
}

void VirtualPcmBackend::KeepPlayed(bool On)
{
    std::lock_guard g(m_lock);
    m_keepPlayed = On;
}

void VirtualPcmBackend::SetDevices(const QStringList &Outputs, const QStringList &Inputs)
{
    std::lock_guard g(m_lock);
    m_outputs = Outputs;
    m_inputs = Inputs;
}

QStringList VirtualPcmBackend::OutputDevices()
{
    ++m_listings;
    std::lock_guard g(m_lock);
    return m_outputs;
}

QStringList VirtualPcmBackend::InputDevices()
{
    ++m_listings;
    std::lock_guard g(m_lock);
    return m_inputs;
}

std::unique_ptr<LoopOutput> VirtualPcmBackend::OpenOutput(int Index, const PcmFormat &Format)
{
    std::lock_guard g(m_lock);
    // A negative index passes, as the default device. The index is tested first, so asking for a
    // device that does not exist leaves a pending failure armed for the next open.
    if (Index >= m_outputs.size() || std::exchange(m_failNext, false))
        return nullptr;
    auto o = std::make_unique<Out>(this, Format);
    m_openOutputs.push_back(o.get());
    return o;
}

std::unique_ptr<ChunkInput> VirtualPcmBackend::OpenInput(int Index, const PcmFormat &Format)
{
    std::lock_guard g(m_lock);
    if (Index >= m_inputs.size() || std::exchange(m_failNext, false))
        return nullptr;
    auto i = std::make_unique<In>(this, Format);
    m_openInputs.push_back(i.get());
    return i;
}

int64_t VirtualPcmBackend::TimeMs()
{
    std::lock_guard g(m_lock);
    return m_timeMs;
}

void VirtualPcmBackend::Advance(int Ms)
{
    std::lock_guard g(m_lock);
    // Outputs get the difference of two totals: at 44100 Hz, ten steps of 1 ms from zero give 44
    // frames nine times and then 45, exactly 441.
    const int64_t from = m_timeMs;
    m_timeMs += Ms;
    // Frames are counted from the clock so that rounding never drifts.
    for (Out *o : std::vector<Out *>(m_openOutputs))
        o->advance(m_timeMs * o->fmt.Rate / 1000 - from * o->fmt.Rate / 1000);
    // Inputs get the absolute frame to reach instead. The loop runs over a copy because a chunk
    // callback may open another input, which changes the list.
    for (In *i : std::vector<In *>(m_openInputs))
        i->advance(m_timeMs * i->fmt.Rate / 1000);
}

void VirtualPcmBackend::SetInputFreeRunning(bool On)
{
    std::lock_guard g(m_lock);
    m_freeRunning = On;
}

void VirtualPcmBackend::SetInputStartDelay(int Ms)
{
    std::lock_guard g(m_lock);
    // Read only when an input starts, so inputs already running are unaffected.
    m_startDelayMs = std::max(Ms, 0);
}

void VirtualPcmBackend::SetInputGenerator(Generator Gen)
{
    std::lock_guard g(m_lock);
    m_gen = std::move(Gen);
}

QByteArray VirtualPcmBackend::Played() const
{
    std::lock_guard g(m_lock);
    return m_played;
}

} // namespace kls::mm
