// The ALSA backend of the multimedia wave-device layer and the backend registry.
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/pulse/QueuedPlayback.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kls::mm {

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

snd_pcm_format_t alsaFormat(int bits)
{
    switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

struct HintDevice {
    QString pcmName;
    QString title;
};

// The PCM names worth offering: the default device, the null device, the
// sound-server bridges and every card; rate converters and other processing
// plug-ins are left out.
bool offered(const QString &name)
{
    static const QStringList plain = {QStringLiteral("default"), QStringLiteral("null"),
                                      QStringLiteral("pulse"), QStringLiteral("jack")};
    return plain.contains(name) || name.startsWith(QLatin1String("sysdefault:")) ||
           name.startsWith(QLatin1String("plughw:"));
}

// One PCM entry of ALSA's hints, as listed.
struct Hint {
    QString pcmName;
    QString description;
    QByteArray ioid; // empty: both directions
};

// ALSA reads its configuration and asks every card and plug-in for this list,
// so it is the slow part of listing devices.
std::vector<Hint> readHints()
{
    std::vector<Hint> out;
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return out;
    for (void **h = hints; *h; ++h) {
        char *name = snd_device_name_get_hint(*h, "NAME");
        char *desc = snd_device_name_get_hint(*h, "DESC");
        char *ioid = snd_device_name_get_hint(*h, "IOID");
        out.push_back({QString::fromLocal8Bit(name ? name : ""), QString::fromLocal8Bit(desc ? desc : ""),
                       QByteArray(ioid ? ioid : "")});
        free(name);
        free(desc);
        free(ioid);
    }
    snd_device_name_free_hint(hints);
    return out;
}

// The hints of one listing kept while someone holds the device lists.
struct HeldHints {
    std::shared_future<std::vector<Hint>> hints;
};

std::mutex heldLock;
std::weak_ptr<HeldHints> held;

std::shared_ptr<HeldHints> holdHints()
{
    std::lock_guard g(heldLock);
    if (auto h = held.lock())
        return h;
    auto h = std::make_shared<HeldHints>();
    h->hints = std::async(std::launch::async, readHints).share();
    held = h;
    return h;
}

std::vector<HintDevice> listDevices(bool capture)
{
    std::shared_ptr<HeldHints> keep;
    {
        std::lock_guard g(heldLock);
        keep = held.lock();
    }
    const std::vector<Hint> hints = keep ? keep->hints.get() : readHints();
    std::vector<HintDevice> out;
    const char *wanted = capture ? "Input" : "Output";
    for (const Hint &h : hints) {
        const QString &pcm = h.pcmName;
        if (!pcm.isEmpty() && offered(pcm) && (h.ioid.isEmpty() || h.ioid == wanted)) {
            QString title = h.description.section(QLatin1Char('\n'), 0, 0).trimmed();
            bool taken = title.isEmpty();
            for (const auto &d : out)
                taken = taken || d.title.compare(title, Qt::CaseInsensitive) == 0;
            // Names identify devices in the settings, so each one must be unique.
            out.push_back({pcm, taken ? title.isEmpty() ? pcm : title + QStringLiteral(" [") + pcm + QLatin1Char(']')
                                      : title});
        }
    }
    // The system's default device first: device 0 is what a first start
    // plays on, and the hints list the null device before it.
    std::stable_partition(out.begin(), out.end(),
                          [](const HintDevice &d) { return d.pcmName == QLatin1String("default"); });
    return out;
}

// The PCM name of device Index (-1: the system's default); empty when there
// is no such device.
QString pcmName(int index, bool capture)
{
    if (index < 0)
        return QStringLiteral("default");
    const auto list = listDevices(capture);
    return index < int(list.size()) ? list[size_t(index)].pcmName : QString();
}

snd_pcm_t *openNamed(const QString &name, bool capture)
{
    snd_pcm_t *pcm = nullptr;
    if (name.isEmpty() ||
        snd_pcm_open(&pcm, name.toLocal8Bit().constData(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                     0) < 0)
        return nullptr;
    return pcm;
}

// Sets the format of a PCM just opened; it is closed when it refuses.
bool setParams(snd_pcm_t *pcm, bool capture, const PcmFormat &f, snd_pcm_uframes_t &bufferFrames,
               snd_pcm_uframes_t &periodFrames)
{
    const snd_pcm_format_t fmt = alsaFormat(f.Bits);
    // Playback buffers 200 ms (periods of 50 ms): the writer and the sound
    // server wake half as often as with 100 ms, and the ring it plays from
    // (a second at least) stays well ahead. Capture keeps its 25 ms chunks.
    if (fmt == SND_PCM_FORMAT_UNKNOWN || f.Channels < 1 || f.Rate < 1 ||
        snd_pcm_set_params(pcm, fmt, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(f.Channels), unsigned(f.Rate), 1,
                           capture ? 100000 : 200000) < 0 ||
        snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    if (periodFrames < 1)
        periodFrames = 64;
    return true;
}

snd_pcm_t *openPcm(int index, bool capture, const PcmFormat &f, snd_pcm_uframes_t &bufferFrames,
                   snd_pcm_uframes_t &periodFrames)
{
    snd_pcm_t *pcm = openNamed(pcmName(index, capture), capture);
    return pcm && setParams(pcm, capture, f, bufferFrames, periodFrames) ? pcm : nullptr;
}

// Where a PCM is ALSA's bridge to a PulseAudio server (the plug-in of type
// "pulse", the system default on most desktops): the server and sink its
// definition names, empty for the defaults.
struct PulseBridge {
    std::string server, sink;
};

std::optional<PulseBridge> pulseBridge(snd_pcm_t *pcm, const QString &name)
{
    if (snd_pcm_type(pcm) != SND_PCM_TYPE_IOPLUG)
        return std::nullopt;
    snd_config_t *def = nullptr;
    if (snd_config_search_definition(snd_config, "pcm", name.toLocal8Bit().constData(), &def) < 0 || !def)
        return std::nullopt;
    auto text = [def](const char *key) {
        snd_config_t *node = nullptr;
        const char *value = nullptr;
        return snd_config_search(def, key, &node) >= 0 && snd_config_get_string(node, &value) >= 0 && value
                   ? std::string(value)
                   : std::string();
    };
    std::optional<PulseBridge> bridge;
    if (text("type") == "pulse")
        bridge = PulseBridge{text("server"), text("device")};
    snd_config_delete(def);
    return bridge;
}

// Some PCMs (the null device, file sinks) never block; the stream threads
// keep to real time themselves so positions advance as a sound card's would.
void paceTo(Clock::time_point start, int64_t frames, int64_t lead, int rate)
{
    const auto due = start + std::chrono::microseconds((frames - lead) * 1000000 / rate);
    if (due > Clock::now())
        std::this_thread::sleep_until(due);
}

// An open PCM with the thread that streams it; the PCM closes with the object,
// after the owner's own destructor has halted the thread.
class PcmStream {
protected:
    PcmStream(snd_pcm_t *pcm, const PcmFormat &f) : m_pcm(pcm), m_fmt(f) {}
    ~PcmStream() { snd_pcm_close(m_pcm); }
    bool streaming() const { return m_thread.joinable(); }
    template <class Run> void launch(Run run)
    {
        m_run = true;
        m_thread = std::thread(run);
    }
    // Ends the thread and drops what the PCM holds.
    void halt()
    {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
        snd_pcm_drop(m_pcm);
    }

    snd_pcm_t *m_pcm;
    PcmFormat m_fmt;
    std::atomic<bool> m_run{false};

private:
    std::thread m_thread;
};

class AlsaLoopOutput final : public LoopOutput, private PcmStream {
public:
    AlsaLoopOutput(snd_pcm_t *pcm, const PcmFormat &f, snd_pcm_uframes_t buffer, snd_pcm_uframes_t period)
        : PcmStream(pcm, f), m_buffer(int64_t(buffer)), m_period(int64_t(period))
    {
    }
    ~AlsaLoopOutput() override { Reset(); }
    bool Play(const uint8_t *Ring, int64_t Bytes) override
    {
        const int ba = m_fmt.blockAlign();
        if (streaming() || !Ring || Bytes < ba)
            return false;
        m_ring = Ring;
        m_ringBytes = Bytes - Bytes % ba;
        m_played = 0;
        m_taken = 0;
        launch([this] { run(); });
        return true;
    }
    void Reset() override
    {
        halt();
        snd_pcm_prepare(m_pcm);
        m_played = 0;
        m_taken = 0;
    }
    int64_t Position() override { return m_played.load(); }
    void SetWritten(int64_t Bytes) override { m_end.store(Bytes, std::memory_order_release); }
    int64_t Taken() override { return m_taken.load(); }
    int64_t Chunk() override { return m_period * m_fmt.blockAlign(); }

private:
    void run()
    {
        const int ba = m_fmt.blockAlign();
        std::vector<uint8_t> block(size_t(m_period * ba));
        const uint8_t silence = m_fmt.Bits == 8 ? 0x80 : 0;
        const auto start = Clock::now();
        int64_t written = 0;
        while (m_run) {
            // The caller's bytes up to where it has written, silence after.
            const int64_t from = written * ba;
            const int64_t valid = std::clamp<int64_t>(m_end.load(std::memory_order_acquire) - from, 0,
                                                      int64_t(block.size()));
            // Taken before the copy: a caller writing anew keeps off it.
            m_taken = from + int64_t(block.size());
            int64_t offset = from % m_ringBytes;
            for (int64_t i = 0; i < valid; ++i) {
                block[size_t(i)] = m_ring[offset++];
                if (offset == m_ringBytes)
                    offset = 0;
            }
            std::fill(block.begin() + valid, block.end(), silence);
            snd_pcm_sframes_t r = snd_pcm_writei(m_pcm, block.data(), snd_pcm_uframes_t(m_period));
            if (r < 0) {
                if (snd_pcm_recover(m_pcm, int(r), 1) < 0)
                    break;
                continue;
            }
            written += r;
            paceTo(start, written, m_buffer, m_fmt.Rate);
            // Room and delay in one question to the device (a sound server
            // answers each through its own thread).
            snd_pcm_sframes_t avail = 0, delay = 0;
            if (snd_pcm_avail_delay(m_pcm, &avail, &delay) < 0) {
                avail = snd_pcm_sframes_t(m_period);
                delay = 0;
            }
            const int64_t elapsed =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() * m_fmt.Rate /
                1000000;
            m_played = std::clamp<int64_t>(std::min<int64_t>(written - delay, elapsed), 0, written) * ba;
            // The next period's write would wait inside the device for room,
            // waking at every event of the device (a sound server's are
            // many): the thread sleeps until about a period is free instead.
            if (avail >= 0 && avail < m_period)
                std::this_thread::sleep_for(
                    std::chrono::microseconds((m_period - avail) * 1000000 / std::max(m_fmt.Rate, 1)));
        }
    }

    int64_t m_buffer, m_period;
    const uint8_t *m_ring = nullptr;
    int64_t m_ringBytes = 0;
    std::atomic<int64_t> m_played{0};
    std::atomic<int64_t> m_taken{0};
    std::atomic<int64_t> m_end{INT64_MAX};
};

class AlsaChunkInput final : public ChunkInput, private PcmStream {
public:
    AlsaChunkInput(snd_pcm_t *pcm, const PcmFormat &f, snd_pcm_uframes_t period)
        : PcmStream(pcm, f), m_period(int64_t(period))
    {
    }
    ~AlsaChunkInput() override { Reset(); }
    bool Start(uint8_t *const *Chunks, int Count, int ChunkBytes, ChunkDone Done) override
    {
        if (streaming() || !Chunks || Count < 1 || ChunkBytes < m_fmt.blockAlign())
            return false;
        m_chunks.assign(Chunks, Chunks + Count);
        m_chunkBytes = ChunkBytes - ChunkBytes % m_fmt.blockAlign();
        m_done = std::move(Done);
        m_captured = 0;
        // A device that is gone (a sound server that went away, a card
        // unplugged) refuses here; capture would never deliver a byte.
        if (snd_pcm_prepare(m_pcm) < 0 ||
            (snd_pcm_start(m_pcm) < 0 && snd_pcm_state(m_pcm) != SND_PCM_STATE_RUNNING))
            return false;
        launch([this] { run(); });
        return true;
    }
    void Reset() override
    {
        halt();
        m_captured = 0;
    }
    int64_t Position() override { return m_captured.load(); }

private:
    void run()
    {
        const int ba = m_fmt.blockAlign();
        const auto start = Clock::now();
        int64_t frames = 0;
        int index = 0, fill = 0;
        while (m_run) {
            const int64_t want = std::min<int64_t>(m_period, (m_chunkBytes - fill) / ba);
            snd_pcm_sframes_t r = snd_pcm_readi(m_pcm, m_chunks[size_t(index)] + fill, snd_pcm_uframes_t(want));
            if (r < 0) {
                if (snd_pcm_recover(m_pcm, int(r), 1) < 0)
                    break;
                continue;
            }
            frames += r;
            fill += int(r) * ba;
            m_captured = frames * ba;
            if (fill >= m_chunkBytes) {
                if (m_done)
                    m_done(index);
                fill = 0;
                index = (index + 1) % int(m_chunks.size());
            }
            paceTo(start, frames, 0, m_fmt.Rate);
        }
    }

    int64_t m_period;
    std::vector<uint8_t *> m_chunks;
    int m_chunkBytes = 0;
    ChunkDone m_done;
    std::atomic<int64_t> m_captured{0};
};

class AlsaPcmBackend final : public PcmBackend {
public:
    QString Name() const override { return QStringLiteral("alsa"); }
    QStringList OutputDevices() override { return titles(false); }
    QStringList InputDevices() override { return titles(true); }
    std::shared_ptr<void> HoldDevices() override { return holdHints(); }
    std::unique_ptr<LoopOutput> OpenOutput(int Index, const PcmFormat &Format) override
    {
        const QString name = pcmName(Index, false);
        snd_pcm_t *pcm = openNamed(name, false);
        if (!pcm)
            return nullptr;
        if (const auto bridge = pulseBridge(pcm, name)) {
            // The server's own stream: it holds as much as ALSA's buffer
            // would, and what it has not played yet can be replaced (the
            // bridge cannot take back what it sent).
            if (auto q = snd::OpenQueuedPlayback(bridge->server, bridge->sink,
                                                 {Format.Rate, Format.Bits, Format.Channels})) {
                snd_pcm_close(pcm);
                return q;
            }
        }
        snd_pcm_uframes_t buffer = 0, period = 0;
        return setParams(pcm, false, Format, buffer, period)
                   ? std::make_unique<AlsaLoopOutput>(pcm, Format, buffer, period)
                   : nullptr;
    }
    std::unique_ptr<ChunkInput> OpenInput(int Index, const PcmFormat &Format) override
    {
        snd_pcm_uframes_t buffer = 0, period = 0;
        snd_pcm_t *pcm = openPcm(Index, true, Format, buffer, period);
        return pcm ? std::make_unique<AlsaChunkInput>(pcm, Format, period) : nullptr;
    }
    int64_t TimeMs() override { return nowMs(); }

private:
    static QStringList titles(bool capture)
    {
        QStringList out;
        for (const auto &d : listDevices(capture))
            out << d.title;
        return out;
    }
};

PcmBackend *alsaInstance()
{
    static AlsaPcmBackend b;
    return &b;
}

PcmBackend *virtualInstance() { return &VirtualPcmBackend::Instance(); }

BackendRegistry<PcmBackend> &registry()
{
    static BackendRegistry<PcmBackend> r{
        {"alsa", [] { return !listDevices(false).empty() || !listDevices(true).empty(); }, alsaInstance},
        {"virtual", [] { return true; }, virtualInstance},
    };
    return r;
}

} // namespace

PcmBackend &CurrentPcmBackend()
{
    return registry().Current();
}

bool SelectPcmBackend(const QString &Name)
{
    return registry().Select(Name.toUtf8().constData());
}

bool PcmBackendAvailable(const QString &Name)
{
    return registry().Available(Name.toUtf8().constData());
}

} // namespace kls::mm
