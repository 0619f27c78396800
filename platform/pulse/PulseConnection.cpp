/*
 * Runs a PulseAudio context on its own event thread and turns its asynchronous state changes into
 * blocking calls with a time-out. open() creates the loop and context, starts the thread and polls
 * until the context is ready or has failed. When a step fails, what was already made stays for
 * close() to release.
 */
#include "platform/pulse/PulseConnection.h"

#include <chrono>
#include <thread>

namespace kls::snd {

bool PulseConnection::open(const std::string &Server)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    m_ctx = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Klarisonic");
    if (!m_ctx ||
        pa_context_connect(m_ctx, Server.empty() ? nullptr : Server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    m_started = true;
    return waitFor([this] {
        const auto s = pa_context_get_state(m_ctx);
        return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
    });
}

void PulseConnection::close()
{
    // The thread is stopped first, without the lock held, so the context can then be torn down
    // with nothing else using it. The loop goes last because the context works through its API.
    if (m_started)
        pa_threaded_mainloop_stop(m_loop);
    m_started = false;
    if (m_ctx) {
        pa_context_disconnect(m_ctx);
        pa_context_unref(m_ctx);
        m_ctx = nullptr;
    }
    if (m_loop) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

bool PulseConnection::waitReady(pa_stream *Stream)
{
    return waitFor([Stream] {
        const auto s = pa_stream_get_state(Stream);
        return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
    });
}

int64_t PulseConnection::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PulseConnection::pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

pa_sample_format_t PulseSampleFormat(int Bits)
{
    switch (Bits) {
    case 8: return PA_SAMPLE_U8;
    case 16: return PA_SAMPLE_S16LE;
    case 24: return PA_SAMPLE_S24LE;
    case 32: return PA_SAMPLE_S32LE;
    default: return PA_SAMPLE_INVALID;
    }
}

} // namespace kls::snd
