#include "platform/pulse/QueuedPlayback.h"

#include "platform/pulse/PulseConnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

namespace kls::snd {

namespace {

// The server's queue: as long as a late writer thread (ours, or the
// server's own on a busy machine) may need, and asked for in few large
// pieces, so that neither side wakes often. The server renders the queue
// less two requests ahead of what is heard: what lies past that is replaced
// in its queue alone.
constexpr int kQueueMs = 400;
constexpr int kRequestMs = 150;
// The played time moves in steps of this, as a device's does in periods.
constexpr int kStepMs = 50;
// How far past what is heard now the server may already be rendering (and
// how long a replacement takes to reach it): what lies closer is kept.
constexpr int kRenderingMs = 15;
// How often the server's timing report is fetched while playing.
constexpr int kReportMs = 250;

class PulseQueue final : public mm::LoopOutput {
public:
    PulseQueue(const std::string &Sink, const RingFormat &F) : m_sink(Sink), m_silence(F.Bits == 8 ? 0x80 : 0)
    {
        m_spec.format = PulseSampleFormat(F.Bits);
        m_spec.rate = uint32_t(F.Rate);
        m_spec.channels = uint8_t(F.Channels);
    }
    ~PulseQueue() override { Reset(); }

    bool open(const std::string &Server) { return pa_sample_spec_valid(&m_spec) && m_conn.open(Server); }

    bool Play(const uint8_t *Ring, int64_t Bytes) override
    {
        const int64_t frame = int64_t(pa_frame_size(&m_spec));
        if (m_stream || !Ring || Bytes < frame)
            return false;
        m_ring = Ring;
        m_ringBytes = Bytes - Bytes % frame;
        bool ok;
        {
            PulseLock lock(m_conn);
            m_sent = m_high = 0;
            m_played = 0;
            m_taken = 0;
            m_nextReport = {};
            publish({});
            m_stream = pa_stream_new(m_conn.ctx(), "Klarisonic playback", &m_spec, nullptr);
            ok = m_stream != nullptr;
            if (ok) {
                pa_buffer_attr attr;
                attr.maxlength = uint32_t(-1);
                attr.tlength = uint32_t(pa_usec_to_bytes(kQueueMs * PA_USEC_PER_MSEC, &m_spec));
                attr.prebuf = uint32_t(-1);
                attr.minreq = uint32_t(pa_usec_to_bytes(kRequestMs * PA_USEC_PER_MSEC, &m_spec));
                attr.fragsize = uint32_t(-1);
                // The position is asked for often: it is interpolated
                // between the server's reports, fetched now and then. It is
                // kept from going back here: the library's own guard would
                // hold an early wrong reading until playing caught up.
                const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_NOT_MONOTONIC);
                pa_stream_set_write_callback(m_stream, &PulseQueue::onWrite, this);
                pa_stream_set_latency_update_callback(m_stream, &PulseQueue::onTiming, this);
                pa_stream_set_started_callback(m_stream, &PulseQueue::onStateChange, this);
                pa_stream_set_underflow_callback(m_stream, &PulseQueue::onStateChange, this);
                ok = pa_stream_connect_playback(m_stream, m_sink.empty() ? nullptr : m_sink.c_str(), &attr, flags,
                                                nullptr, nullptr) >= 0;
            }
        }
        ok = ok && m_conn.waitReady(m_stream);
        if (ok) {
            PulseLock lock(m_conn);
            const pa_buffer_attr *a = pa_stream_get_buffer_attr(m_stream);
            m_chunk = a ? int64_t(a->minreq) : 0;
            m_chunk -= m_chunk % int64_t(pa_frame_size(&m_spec));
            m_step = frames(kStepMs * PA_USEC_PER_MSEC);
            m_queue = a ? int64_t(a->tlength) : 0;
            requestReport();
        } else {
            Reset();
        }
        return ok;
    }

    void Reset() override
    {
        if (!m_stream)
            return;
        PulseLock lock(m_conn);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
        pa_stream_set_started_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_sent = m_high = 0;
        m_played = 0;
        m_taken = 0;
        publish({});
    }

    // Asked for at every step of the window and of the player's thread: it
    // goes by the time the server's thread published with its last report,
    // so it takes neither the loop's lock nor a system call.
    int64_t Position() override
    {
        if (!m_stream)
            return 0;
        const int64_t high = m_taken.load(std::memory_order_acquire);
        int64_t now = 0;
        // Without a sound report, what the server holds is taken as unheard.
        if (!published(now))
            now = high - m_queue;
        int64_t floor = m_played.load();
        int64_t played = std::clamp(now, std::min(floor, high), high);
        // The window's and the player's threads may ask at once: the later
        // answer of either never falls behind what the other was told.
        while (played > floor && !m_played.compare_exchange_weak(floor, played)) {
        }
        played = std::max(played, std::min(floor, high));
        // Given in whole steps, as a device gives its played time in
        // periods: what shows it (position, meters, displays) then changes
        // once a step and no oftener, while the rewrites still go by the
        // finer time.
        return m_step > 0 ? played - played % m_step : played;
    }

    void SetWritten(int64_t Bytes) override { m_end.store(Bytes, std::memory_order_release); }
    int64_t Taken() override { return m_taken.load(); }
    int64_t Chunk() override { return m_chunk; }

    int64_t Replaceable() override
    {
        if (!m_stream)
            return 0;
        PulseLock lock(m_conn);
        return replaceable();
    }

    void Rewritten(int64_t From, int64_t To) override
    {
        if (!m_stream)
            return;
        PulseLock lock(m_conn);
        // What the server holds of it goes again, from where it may still
        // be replaced now (a caller held up meanwhile leaves the old sound
        // before it, which the server plays on), and with it what the ring
        // holds up to where the server's queue ended: the server plays only
        // up to where it was last written, and the caller may be late with
        // the rest.
        const int64_t frame = int64_t(pa_frame_size(&m_spec));
        const int64_t from = std::max(From - From % frame, replaceable());
        if (from < std::min(To, m_high))
            send(from, m_high);
    }

private:
    // Loop locked: the first byte the server may still be given anew.
    int64_t replaceable()
    {
        int64_t now = 0;
        return heard(now) ? std::max(now, m_played.load()) + frames(kRenderingMs * PA_USEC_PER_MSEC) : m_high;
    }

    // Loop locked: bytes heard by now, estimated between the server's
    // reports. False when there is no report yet or it is impossible (more
    // heard than was sent: a sink that was idle may report so at first).
    bool heard(int64_t &Bytes)
    {
        pa_usec_t t = 0;
        if (pa_stream_get_time(m_stream, &t) != 0)
            return false;
        Bytes = frames(t);
        return Bytes <= m_high;
    }

    // What the server's thread last learned of the time heard: the time
    // then, when (steady clock) and whether it was running on from there.
    struct Report {
        bool Valid = false;
        bool Running = false;
        pa_usec_t Usec = 0;
        std::chrono::steady_clock::time_point At;
    };
    void publish(const Report &R)
    {
        const std::lock_guard<std::mutex> hold(m_reportLock);
        m_report = R;
    }
    // Any thread: bytes heard by now, from the last report published, as
    // heard() tells them under the loop's lock.
    bool published(int64_t &Bytes)
    {
        Report r;
        {
            const std::lock_guard<std::mutex> hold(m_reportLock);
            r = m_report;
        }
        if (!r.Valid)
            return false;
        pa_usec_t t = r.Usec;
        if (r.Running) {
            const auto since = std::chrono::steady_clock::now() - r.At;
            t += pa_usec_t(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(since).count()));
        }
        Bytes = frames(t);
        return true;
    }
    // Loop locked: asks the server for its next timing report.
    void requestReport()
    {
        m_nextReport = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReportMs);
        if (pa_operation *o = pa_stream_update_timing_info(m_stream, nullptr, nullptr))
            pa_operation_unref(o);
    }
    int64_t frames(pa_usec_t Usec) const
    {
        const int64_t frame = int64_t(pa_frame_size(&m_spec));
        const int64_t bytes = int64_t(pa_usec_to_bytes(Usec, &m_spec));
        return bytes - bytes % frame;
    }

    // Loop locked: sends the ring's bytes From to To (silence past where
    // the caller has written) to the server's queue at From, replacing what
    // it held there.
    void send(int64_t From, int64_t To)
    {
        const int64_t frame = int64_t(pa_frame_size(&m_spec));
        int64_t seek = From - m_sent;
        while (From < To) {
            void *buf = nullptr;
            size_t n = size_t(To - From);
            if (pa_stream_begin_write(m_stream, &buf, &n) < 0 || !buf)
                return;
            n -= n % size_t(frame);
            if (n == 0) {
                pa_stream_cancel_write(m_stream);
                return;
            }
            auto *out = static_cast<uint8_t *>(buf);
            const int64_t valid = std::clamp<int64_t>(m_end.load(std::memory_order_acquire) - From, 0, int64_t(n));
            int64_t at = From % m_ringBytes;
            for (int64_t done = 0; done < valid;) {
                const int64_t k = std::min(valid - done, m_ringBytes - at);
                std::memcpy(out + done, m_ring + at, size_t(k));
                done += k;
                at = 0;
            }
            std::memset(out + valid, m_silence, n - size_t(valid));
            if (pa_stream_write(m_stream, buf, n, nullptr, seek, PA_SEEK_RELATIVE) < 0)
                return;
            seek = 0;
            From += int64_t(n);
            m_sent = From;
            m_high = std::max(m_high, m_sent);
            m_taken = m_high;
        }
    }

    // Server thread, loop locked: the server has room for N more bytes.
    // Its requests come while playing, a few times a second: the timing
    // report is asked for from here when due.
    static void onWrite(pa_stream *, size_t N, void *Self)
    {
        auto *q = static_cast<PulseQueue *>(Self);
        q->send(q->m_sent, q->m_sent + int64_t(N));
        if (std::chrono::steady_clock::now() >= q->m_nextReport)
            q->requestReport();
    }

    // Server thread, loop locked: a timing report came; the time heard is
    // published for the callers of Position.
    static void onTiming(pa_stream *S, void *Self)
    {
        auto *q = static_cast<PulseQueue *>(Self);
        Report r;
        const pa_timing_info *info = pa_stream_get_timing_info(S);
        r.Valid = info && pa_stream_get_time(S, &r.Usec) == 0 && q->frames(r.Usec) <= q->m_high;
        r.Running = r.Valid && info->playing;
        r.At = std::chrono::steady_clock::now();
        q->publish(r);
    }

    // Server thread, loop locked: playing started (after the first fill or
    // running dry) or ran dry: the time heard starts or stops running.
    static void onStateChange(pa_stream *, void *Self) { static_cast<PulseQueue *>(Self)->requestReport(); }

    PulseConnection m_conn;
    std::string m_sink;
    pa_sample_spec m_spec{};
    uint8_t m_silence;
    pa_stream *m_stream = nullptr;
    const uint8_t *m_ring = nullptr;
    int64_t m_ringBytes = 0;
    int64_t m_chunk = 0, m_queue = 0, m_step = 0;
    std::atomic<int64_t> m_end{INT64_MAX};
    // Loop locked: the server's write index and the furthest it ever was
    // (the same but while sending again; m_taken holds it for any thread).
    int64_t m_sent = 0, m_high = 0;
    // What was heard, as last given.
    std::atomic<int64_t> m_played{0};
    std::chrono::steady_clock::time_point m_nextReport;
    std::atomic<int64_t> m_taken{0};
    std::mutex m_reportLock;
    Report m_report;
};

} // namespace

std::unique_ptr<mm::LoopOutput> OpenQueuedPlayback(const std::string &Server, const std::string &Sink,
                                                   const RingFormat &Format)
{
    auto q = std::make_unique<PulseQueue>(Sink, Format);
    return q->open(Server) ? std::move(q) : nullptr;
}

} // namespace kls::snd
