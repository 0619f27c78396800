#pragma once
// One connection to the PulseAudio server with its own event thread, shared
// by the looping rings and the queued playback stream.

#include <pulse/pulseaudio.h>

#include <string>

namespace kls::snd {

// Never spawns a server: a missing server means the driver is unavailable.
class PulseConnection {
public:
    ~PulseConnection() { close(); }

    // Server empty: the one the environment names (or the user's own).
    bool open(const std::string &Server = {});
    void close();

    // Polls State (1 done, 0 waiting, -1 failed) with the loop locked, for at
    // most the connect time-out.
    template <class F> bool waitFor(F State)
    {
        const int64_t deadline = nowMs() + kConnectTimeoutMs;
        for (;;) {
            pa_threaded_mainloop_lock(m_loop);
            const int s = State();
            pa_threaded_mainloop_unlock(m_loop);
            if (s != 0)
                return s > 0;
            if (nowMs() > deadline)
                return false;
            pause();
        }
    }
    // Waits for Stream to become ready or fail.
    bool waitReady(pa_stream *Stream);

    pa_threaded_mainloop *loop() const { return m_loop; }
    pa_context *ctx() const { return m_ctx; }

private:
    static constexpr int64_t kConnectTimeoutMs = 3000;
    static int64_t nowMs();
    static void pause();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_ctx = nullptr;
    bool m_started = false;
};

// Holds the connection's loop lock for a scope.
class PulseLock {
public:
    explicit PulseLock(const PulseConnection &C) : m_loop(C.loop()) { pa_threaded_mainloop_lock(m_loop); }
    ~PulseLock() { pa_threaded_mainloop_unlock(m_loop); }
    PulseLock(const PulseLock &) = delete;
    PulseLock &operator=(const PulseLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

// The server's sample format for little-endian PCM of Bits (24 packed in 3
// bytes); PA_SAMPLE_INVALID for others.
pa_sample_format_t PulseSampleFormat(int Bits);

} // namespace kls::snd
