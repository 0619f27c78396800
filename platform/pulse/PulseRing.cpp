// The PulseAudio backend of the sound-server layer and the backend registry.
#include "platform/pulse/SoundRing.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/VirtualSound.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kls::snd {

namespace {

// A looping buffer shared between the caller, who reaches the bytes through Data(), and the loop's
// thread, which moves them in the stream callbacks. m_cursor counts bytes since Play() and does
// not wrap; its remainder by the ring size gives the place in m_data.
class PulseRing final : public SoundRing {
public:
    // Unsigned 8-bit samples rest at 0x80 and the wider signed ones at 0, so a new ring holds
    // silence.
    PulseRing(PulseConnection &c, const std::string &id, bool capture, const RingFormat &f, int bytes)
        : m_conn(c), m_id(id), m_capture(capture), m_data(size_t(bytes), f.Bits == 8 ? 0x80 : 0)
    {
        m_sampleFormat.format = PulseSampleFormat(f.Bits);
        m_sampleFormat.rate = uint32_t(f.Rate);
        m_sampleFormat.channels = uint8_t(f.Channels);
    }
    ~PulseRing() override { Stop(); }

    // An unsupported bit depth has become PA_SAMPLE_INVALID by now and fails here, as do a rate or
    // channel count PulseAudio does not accept.
    bool valid() const { return pa_sample_spec_valid(&m_sampleFormat) != 0; }
    uint8_t *Data() override { return m_data.data(); }
    int Size() const override { return int(m_data.size()); }

    bool Play() override
    {
        if (m_stream)
            return true;
        // Both counts restart while no stream exists, so no callback can be moving the cursor
        // meanwhile.
        m_cursor = 0;
        m_heard = 0;
        pa_threaded_mainloop_lock(m_conn.loop());
        m_stream = pa_stream_new(m_conn.ctx(), m_capture ? "Klarisonic capture" : "Klarisonic playback",
                                 &m_sampleFormat, nullptr);
        bool ok = m_stream != nullptr;
        if (ok) {
            // Short server-side buffers keep the cursors close to what is heard.
            pa_buffer_attr attr;
            // Bytes in 10 ms: at 48000 Hz, 16-bit stereo, that is 480 frames of 4 bytes, or 1920.
            // Playback then asks for a queue of 7680 bytes (40 ms) refilled in steps of 1920, and
            // capture for fragments of 1920. Fields set to uint32_t(-1) are left to the server.
            const uint32_t ms10 = uint32_t(pa_usec_to_bytes(10000, &m_sampleFormat));
            attr.maxlength = uint32_t(-1);
            attr.tlength = m_capture ? uint32_t(-1) : 4 * ms10;
            attr.prebuf = uint32_t(-1);
            attr.minreq = m_capture ? uint32_t(-1) : ms10;
            attr.fragsize = m_capture ? ms10 : uint32_t(-1);
            const char *dev = m_id.empty() ? nullptr : m_id.c_str();
            // Timing kept fresh by the server, so the latency is there to ask for.
            const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                 PA_STREAM_AUTO_TIMING_UPDATE);
            if (m_capture) {
                // The callback is set before connecting, so it is in place when the first data
                // arrives.
                pa_stream_set_read_callback(m_stream, &PulseRing::onRead, this);
                ok = pa_stream_connect_record(m_stream, dev, &attr, flags) >= 0;
            } else {
                pa_stream_set_write_callback(m_stream, &PulseRing::onWrite, this);
                ok = pa_stream_connect_playback(m_stream, dev, &attr, flags, nullptr, nullptr) >= 0;
            }
        }
        pa_threaded_mainloop_unlock(m_conn.loop());
        // The lock has to be released before this wait: the loop's thread needs it to move the
        // stream towards ready.
        ok = ok && m_conn.waitReady(m_stream);
        if (!ok)
            Stop();
        return ok;
    }

    bool Stop() override
    {
        if (!m_stream)
            return false;
        // Clearing the callbacks under the lock means none is running now and none will start
        // later with a pointer to this ring, whose memory may be about to go.
        pa_threaded_mainloop_lock(m_conn.loop());
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        pa_threaded_mainloop_unlock(m_conn.loop());
        return true;
    }

    bool GetCursors(int64_t &First, int64_t &Second) override
    {
        if (!m_stream)
            return false;
        if (m_capture) {
            // Under the loop's lock, which the server's thread holds while it
            // writes: bytes copied out before this reading come before the
            // server's next round over them.
            pa_threaded_mainloop_lock(m_conn.loop());
            First = Second = m_cursor.load();
            pa_threaded_mainloop_unlock(m_conn.loop());
            return true;
        }
        // What the server took is heard only after the stream's latency; a
        // reading without timing information yet keeps the last one.
        pa_threaded_mainloop_lock(m_conn.loop());
        const int64_t taken = m_cursor.load();
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &latency, &negative) == 0) {
            // With 9600 bytes taken and 40 ms of latency at 1920 bytes per 10 ms, 7680 are pending
            // and 1920 have been heard. If the latency then reads 50 ms with nothing more taken,
            // the sum gives 0, but the clamp keeps 1920. A negative latency counts as nothing
            // pending.
            const int64_t pending = negative ? 0 : int64_t(pa_usec_to_bytes(latency, &m_sampleFormat));
            m_heard = std::clamp(taken - pending, m_heard, taken);
        }
        pa_threaded_mainloop_unlock(m_conn.loop());
        First = m_heard;
        Second = taken;
        return true;
    }

private:
    // Server thread, loop locked: hand out ring bytes from the play cursor on.
    static void onWrite(pa_stream *s, size_t n, void *self)
    {
        auto *r = static_cast<PulseRing *>(self);
        const int64_t size = int64_t(r->m_data.size());
        while (n > 0) {
            void *buf = nullptr;
            // Goes in as the size wanted and comes back as the size granted, which may be smaller;
            // the outer loop asks again for the rest.
            size_t m = n;
            if (pa_stream_begin_write(s, &buf, &m) < 0 || !buf || m == 0)
                return;
            auto *out = static_cast<uint8_t *>(buf);
            int64_t at = r->m_cursor.load() % size;
            // Copies in runs that stop at the ring's end. In a ring of 1000 bytes at place 900, a
            // request for 300 takes 100 from there and 200 from the start. A request larger than
            // the ring goes round again.
            for (size_t done = 0; done < m;) {
                const size_t k = std::min<size_t>(m - done, size_t(size - at));
                std::memcpy(out + done, r->m_data.data() + at, k);
                done += k;
                at = 0;
            }
            pa_stream_write(s, buf, m, nullptr, 0, PA_SEEK_RELATIVE);
            r->m_cursor += int64_t(m);
            n -= m;
        }
    }

    // Server thread, loop locked: store captured bytes at the capture cursor.
    static void onRead(pa_stream *s, size_t, void *self)
    {
        auto *r = static_cast<PulseRing *>(self);
        const int64_t size = int64_t(r->m_data.size());
        const void *data = nullptr;
        size_t n = 0;
        // A peek that gives a size but no data is a hole, which still has to be dropped; a size of
        // 0 means nothing is buffered, and the loop ends without a drop.
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) >= 0 && n > 0) {
            int64_t at = r->m_cursor.load() % size;
            for (size_t done = 0; done < n;) {
                const size_t k = std::min<size_t>(n - done, size_t(size - at));
                if (data)
                    std::memcpy(r->m_data.data() + at, static_cast<const uint8_t *>(data) + done, k);
                else // a hole in the stream reads as silence
                    std::memset(r->m_data.data() + at, r->m_sampleFormat.format == PA_SAMPLE_U8 ? 0x80 : 0, k);
                done += k;
                at = 0;
            }
            // Holes advance the cursor too, so the ring's position keeps pace with the recorded
            // time.
            r->m_cursor += int64_t(n);
            pa_stream_drop(s);
        }
    }

    PulseConnection &m_conn;
    std::string m_id;
    bool m_capture;
    pa_sample_spec m_sampleFormat{};
    std::vector<uint8_t> m_data;
    pa_stream *m_stream = nullptr;
    std::atomic<int64_t> m_cursor{0}; // bytes handed to or taken from the server
    int64_t m_heard = 0;               // playback: bytes heard, never going back
};

// Each device has a connection of its own, and its rings hold a reference to it, so they must be
// destroyed before the device.
class PulseDevice final : public SoundDevice {
public:
    PulseDevice(std::string id, bool capture) : m_id(std::move(id)), m_capture(capture) {}
    bool connect() { return m_conn.open(); }
    std::unique_ptr<SoundRing> CreateRing(const RingFormat &Format, int Bytes) override
    {
        // The callbacks take the cursor's remainder by the ring size, so an empty ring must not
        // come into being.
        if (Bytes <= 0)
            return nullptr;
        auto r = std::make_unique<PulseRing>(m_conn, m_id, m_capture, Format, Bytes);
        return r->valid() ? std::move(r) : nullptr;
    }

private:
    PulseConnection m_conn;
    std::string m_id;
    bool m_capture;
};

struct ListJob {
    std::vector<DeviceEntry> *out;
    bool done = false;
};

// A nonzero eol marks the last call, which carries no entry: positive at the end of the list,
// negative on an error. Either one lets the waiting caller go on.
template <class Info> void addEntry(ListJob *job, const Info *i, int eol)
{
    if (eol)
        job->done = true;
    else if (i)
        job->out->push_back({i->name ? i->name : "", i->description ? i->description : "",
                             i->driver ? i->driver : ""});
}

class PulseBackend final : public SoundBackend {
public:
    const char *Name() const override { return "pulse"; }

    // Uses a short-lived connection and sends both list requests before waiting, so the two
    // answers share one time-out. The lists are cleared first and may be partly filled when this
    // returns false.
    bool Enumerate(std::vector<DeviceEntry> &Playback, std::vector<DeviceEntry> &Capture) override
    {
        Playback.clear();
        Capture.clear();
        PulseConnection c;
        if (!c.open())
            return false;
        ListJob sinks{&Playback}, sources{&Capture};
        pa_threaded_mainloop_lock(c.loop());
        pa_operation *a = pa_context_get_sink_info_list(
            c.ctx(), [](pa_context *, const pa_sink_info *i, int eol, void *j) {
                addEntry(static_cast<ListJob *>(j), i, eol);
            },
            &sinks);
        pa_operation *b = pa_context_get_source_info_list(
            c.ctx(), [](pa_context *, const pa_source_info *i, int eol, void *j) {
                addEntry(static_cast<ListJob *>(j), i, eol);
            },
            &sources);
        pa_threaded_mainloop_unlock(c.loop());
        // The flags need no atomics: waitFor reads them under the loop lock, which the callbacks
        // setting them also run under. The state never reports failure, so a lost answer ends only
        // by the time-out.
        const bool ok = a && b && c.waitFor([&] { return sinks.done && sources.done ? 1 : 0; });
        pa_threaded_mainloop_lock(c.loop());
        if (a)
            pa_operation_unref(a);
        if (b)
            pa_operation_unref(b);
        pa_threaded_mainloop_unlock(c.loop());
        return ok;
    }

    std::unique_ptr<SoundDevice> OpenDevice(const std::string &Id, bool Capture) override
    {
        auto d = std::make_unique<PulseDevice>(Id, Capture);
        return d->connect() ? std::move(d) : nullptr;
    }
};

SoundBackend *pulseInstance()
{
    static PulseBackend b;
    return &b;
}

SoundBackend *virtualInstance() { return &VirtualSoundBackend::Instance(); }

// Built on first use. The probe for "pulse" opens a real connection and drops it at once, so it
// can block for about the 3000 ms time-out when a server does not answer; the one for "virtual"
// succeeds at once.
BackendRegistry<SoundBackend> &registry()
{
    static BackendRegistry<SoundBackend> r{
        {"pulse", [] { return PulseConnection().open(); }, pulseInstance},
        {"virtual", [] { return true; }, virtualInstance},
    };
    return r;
}

} // namespace

SoundBackend &CurrentSoundBackend()
{
    return registry().Current();
}

bool SelectSoundBackend(const char *Name)
{
    return registry().Select(Name);
}

bool SoundBackendAvailable(const char *Name)
{
    return registry().Available(Name);
}

} // namespace kls::snd
