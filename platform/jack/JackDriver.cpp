// The JACK backend of the driver model and the backend registry.
#include "platform/jack/AudioDriver.h"
#include "platform/jack/VirtualDriver.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kls::jackio {

namespace {

// Message selectors the driver sends.
constexpr long kResetRequest = 3;
// Sent with the new size as its value; the reset request carries 0.
constexpr long kBufferSizeChange = 4;

// Stands in for JACK's own printing, so that asking for servers that are not running leaves no
// messages on the terminal.
void quiet(const char *) {}

// The server names to ask, in this order: those listed (separated by ':') in
// KLARISONIC_JACK_SERVERS, then JACK's own default server ($JACK_DEFAULT_SERVER,
// else "default"). Each name once.
std::vector<std::string> serverNames()
{
    std::vector<std::string> names;
    auto add = [&](const std::string &n) {
        if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(n);
    };
    if (const char *list = std::getenv("KLARISONIC_JACK_SERVERS")) {
        const std::string all = list;
        // An empty piece is dropped by add, and the last piece ends at the string's end, because
        // min turns "not found" into the size. For "a::b" the pieces are "a", "" and "b"; then
        // from becomes 5, past the size of 4, and the loop ends.
        for (size_t from = 0; from <= all.size();) {
            const size_t to = std::min(all.find(':', from), all.size());
            add(all.substr(from, to - from));
            from = to + 1;
        }
    }
    const char *fallback = std::getenv("JACK_DEFAULT_SERVER");
    // A variable that is set but empty counts as unset. With the list "studio:default" and no such
    // variable the result is studio, default, as the second "default" is already there.
    add(fallback && *fallback ? fallback : "default");
    return names;
}

// Returns null when the server does not let the client in; the status is not looked at. The flags
// forbid starting a server and announce that the server's name follows as an extra argument.
jack_client_t *openClient(const std::string &server)
{
    static std::once_flag once;
    // JACK keeps these handlers per process, so once is enough, and it must happen before the
    // first open.
    std::call_once(once, [] {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
    });
    jack_status_t status;
    return jack_client_open("Klarisonic", jack_options_t(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

// Monotonic time, shared by process and GetSamplePosition so that an owner can relate the two.
int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A JACK client on one server. The server's shutdown and its buffer-size and
// sample-rate changes reach the owner as the driver model's reset requests;
// after a shutdown the client is dead and only closing it remains.
class JackDriver final : public AudioDriver {
public:
    explicit JackDriver(std::string server) : m_server(std::move(server)) {}
    // After a shutdown, Stop and DisposeBuffers leave out their JACK calls, but the client must
    // still be closed to release it.
    ~JackDriver() override
    {
        Stop();
        DisposeBuffers();
        if (m_client)
            jack_client_close(m_client);
    }

    bool Init(void *) override
    {
        // A dead client is not replaced: Init keeps returning false, and the owner has to build a
        // new driver.
        if (m_client)
            return !m_dead;
        m_client = openClient(m_server);
        if (!m_client)
            return false;
        // Stored before the callbacks are set, so that JACK's first report of the same values is
        // not taken for a change.
        m_knownSize = jack_get_buffer_size(m_client);
        m_knownRate = jack_get_sample_rate(m_client);
        // JACK wants these callbacks set before the client is activated. From here on they may
        // arrive on a thread of JACK's, even before CreateBuffers; notify then finds no owner
        // callbacks and does nothing.
        jack_on_info_shutdown(m_client, &JackDriver::onShutdown, this);
        jack_set_buffer_size_callback(m_client, &JackDriver::onBufferSize, this);
        jack_set_sample_rate_callback(m_client, &JackDriver::onSampleRate, this);
        return true;
    }
    // Activates first and connects afterwards, since JACK refuses connections for an inactive
    // client. The connections do not outlive a Stop, so every real start makes them again.
    bool Start() override
    {
        if (!live() || m_channels.empty())
            return false;
        if (m_active)
            return true;
        if (jack_activate(m_client) != 0)
            return false;
        m_active = true;
        // Our ports meet the physical ones of the same number.
        for (auto &c : m_channels) {
            const auto &phys = c.isInput ? physical(true) : physical(false);
            if (c.channel < int(phys.size())) {
                // JACK's full port name, including the client's part, which JACK may have altered;
                // so it is asked for rather than put together here.
                const char *ours = jack_port_name(c.port);
                if (c.isInput)
                    jack_connect(m_client, phys[size_t(c.channel)].c_str(), ours);
                else
                    jack_connect(m_client, ours, phys[size_t(c.channel)].c_str());
            }
        }
        return true;
    }
    // An idle driver reports success while its server lives. Once the server is gone the flag is
    // still cleared, but nothing is deactivated and the result is false.
    bool Stop() override
    {
        if (!m_active)
            return live();
        m_active = false;
        return !m_dead && jack_deactivate(m_client) == 0;
    }
    bool GetChannels(int &Inputs, int &Outputs) override
    {
        if (!live())
            return false;
        Inputs = int(physical(true).size());
        Outputs = int(physical(false).size());
        return true;
    }
    bool GetBufferSize(int &Min, int &Max, int &Preferred, int &Granularity) override
    {
        if (!live())
            return false;
        // Only the server's current size is offered. When it changes, onBufferSize tells the
        // owner, who must ask again before creating buffers.
        Min = Max = Preferred = int(jack_get_buffer_size(m_client));
        Granularity = 0;
        return true;
    }
    bool CanSampleRate(double Rate) override
    {
        // Compares whole hertz, so 44100.4 passes on a server at 44100. SetSampleRate goes by the
        // same test and never changes the server's rate.
        return live() && std::lround(Rate) == long(jack_get_sample_rate(m_client));
    }
    bool GetSampleRate(double &Rate) override
    {
        if (!live())
            return false;
        Rate = jack_get_sample_rate(m_client);
        return true;
    }
    bool SetSampleRate(double Rate) override { return CanSampleRate(Rate); }
    bool GetSamplePosition(int64_t &Position, int64_t &TimeNs) override
    {
        if (!live())
            return false;
        Position = m_position.load();
        TimeNs = nowNs();
        return true;
    }
    bool GetChannelInfo(ChannelInfo &Info) override
    {
        if (!live())
            return false;
        const auto &phys = physical(Info.IsInput);
        if (Info.Channel < 0 || Info.Channel >= int(phys.size()))
            return false;
        Info.IsActive = m_active;
        Info.Group = 0;
        Info.SampleType = kInt32LSB;
        Info.Name = phys[size_t(Info.Channel)];
        return true;
    }
    // Makes a port and a double buffer for each entry, with the size the server has now. A size
    // read before a buffer-size change is refused, and so is a second call without DisposeBuffers
    // in between.
    bool CreateBuffers(BufferInfo *Infos, int Count, int BufferSize, const Callbacks &Cb) override
    {
        if (!live() || m_active || !m_channels.empty() || Count < 1 ||
            BufferSize != int(jack_get_buffer_size(m_client)))
            return false;
        m_bufferSize = BufferSize;
        {
            // The lock is against notify, which may run already, as the notification callbacks are
            // set in Init. process needs none, because the client is inactive here.
            std::lock_guard g(m_cbLock);
            m_cb = Cb;
        }
        for (int i = 0; i < Count; ++i) {
            Chan c;
            c.isInput = Infos[i].IsInput;
            c.channel = Infos[i].Channel;
            const std::string name = (c.isInput ? "in_" : "out_") + std::to_string(c.channel + 1);
            c.port = jack_port_register(m_client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        c.isInput ? JackPortIsInput : JackPortIsOutput, 0);
            // JACK gives no port when, for example, the name "in_1" is already in use because an
            // input channel was listed twice. DisposeBuffers then undoes the whole attempt,
            // callbacks included.
            if (!c.port) {
                DisposeBuffers();
                return false;
            }
            c.data.assign(size_t(2 * BufferSize), 0);
            // Half 0 starts at the first sample and half 1 BufferSize samples later. Both pointers
            // survive the move into m_channels, which hands over the vector's storage instead of
            // copying it.
            Infos[i].Buffers[0] = c.data.data();
            Infos[i].Buffers[1] = c.data.data() + BufferSize;
            m_channels.push_back(std::move(c));
        }
        m_index = 0;
        m_position = 0;
        // Set last, with channels, index and position ready; it must precede activation, which
        // Start does.
        jack_set_process_callback(m_client, &JackDriver::process, this);
        return true;
    }
    bool DisposeBuffers() override
    {
        // process walks m_channels and calls m_cb without the lock, so it has to be stopped before
        // either is cleared.
        if (m_active)
            Stop();
        {
            // The owner's callbacks go now; notifications find none after this.
            std::lock_guard g(m_cbLock);
            m_cb = {};
        }
        for (auto &c : m_channels)
            if (c.port && !m_dead)
                jack_port_unregister(m_client, c.port);
        m_channels.clear();
        return live();
    }
    bool ControlPanel() override { return false; } // JACK servers have no panel of their own
    bool OutputReady() override { return true; }

private:
    bool live() const { return m_client && !m_dead; }

    // JACK's notification thread: hands an event to the owner's callbacks.
    void notify(double NewRate, long Selector, long Value)
    {
        // Held while the owner's callbacks run. They must not call CreateBuffers or DisposeBuffers
        // from within, since those take the same lock and it is not recursive; the owner notes the
        // request and rebuilds after returning.
        std::lock_guard g(m_cbLock);
        // The rate goes first, so the owner knows it when the request to rebuild arrives. A
        // NewRate of 0 means that the rate is not the subject.
        if (NewRate > 0 && m_cb.SampleRateDidChange)
            m_cb.SampleRateDidChange(NewRate);
        if (m_cb.Message)
            m_cb.Message(Selector, Value);
    }
    static void onShutdown(jack_status_t, const char *, void *self)
    {
        auto *d = static_cast<JackDriver *>(self);
        // Set before the owner is told, so that whatever it calls in response already finds the
        // driver dead and makes no calls on the lost server.
        d->m_dead = true;
        d->notify(0, kResetRequest, 0);
    }
    // JACK also reports the current size and rate when a callback is set or
    // the client activated; only a change is passed on.
    static int onBufferSize(jack_nframes_t n, void *self)
    {
        auto *d = static_cast<JackDriver *>(self);
        // exchange stores the new size and returns the old one in a single step. Known 256 and
        // reported 256 passes nothing on; a report of 512 sends the change once, and a repeat of
        // 512 is silent.
        if (d->m_knownSize.exchange(n) != n)
            d->notify(0, kBufferSizeChange, long(n));
        return 0;
    }
    static int onSampleRate(jack_nframes_t n, void *self)
    {
        auto *d = static_cast<JackDriver *>(self);
        // A new rate sends two calls, SampleRateDidChange and then the reset request.
        if (d->m_knownRate.exchange(n) != n)
            d->notify(double(n), kResetRequest, 0);
        return 0;
    }

    // A port with its samples: the inputs are written by process and read by the owner, the
    // outputs the other way round.
    struct Chan {
        bool isInput = false;
        int channel = 0;
        jack_port_t *port = nullptr;
        std::vector<int32_t> data;
    };

    // Position in the list is the channel number used throughout. A list that has entries is kept
    // for the driver's life, so numbers do not shift under the owner; a rebuilt driver reads the
    // ports afresh.
    const std::vector<std::string> &physical(bool capture)
    {
        auto &cache = capture ? m_physIn : m_physOut;
        if (cache.empty() && m_client) {
            // Capture ports are outputs of the server's system client, playback ports inputs.
            const char **ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput));
            for (const char **p = ports; p && *p; ++p)
                cache.emplace_back(*p);
            jack_free(ports);
        }
        return cache;
    }

    // Server thread: inputs into the half to serve, the buffer switch, then that
    // half of the outputs to the server.
    static int process(jack_nframes_t n, void *self)
    {
        auto *d = static_cast<JackDriver *>(self);
        const int frames = int(n);
        // After a size change blocks may arrive before the owner has rebuilt. They would not fit
        // the halves, so they are answered with silence, without a buffer switch and without
        // moving the position.
        if (frames != d->m_bufferSize) {
            for (auto &c : d->m_channels)
                if (!c.isInput)
                    std::memset(jack_port_get_buffer(c.port, n), 0, sizeof(float) * n);
            return 0;
        }
        const int half = d->m_index;
        for (auto &c : d->m_channels) {
            if (!c.isInput)
                continue;
            const auto *in = static_cast<const float *>(jack_port_get_buffer(c.port, n));
            int32_t *dst = c.data.data() + half * frames;
            for (int i = 0; i < frames; ++i) {
                // Full scale becomes the int32 range without overflow: 0.5 gives 1073741823.5,
                // which lrint rounds to the even 1073741824.
                const double v = std::clamp(double(in[i]), -1.0, 1.0) * 2147483647.0;
                dst[i] = int32_t(std::lrint(v));
            }
        }
        TimeInfo t;
        // The position of the block's first frame: with 256 frames the switches report 0, 256,
        // 512.
        t.SamplePosition = d->m_position.load();
        t.SystemTimeNs = nowNs();
        t.SampleRate = jack_get_sample_rate(d->m_client);
        // Position valid (1) plus system time valid (2).
        t.Flags = 3;
        // Runs on the server's thread and holds up its cycle, so the owner has to finish this half
        // quickly; its outputs are read as soon as the call returns.
        if (d->m_cb.BufferSwitchTimeInfo)
            d->m_cb.BufferSwitchTimeInfo(t, half, true);
        else if (d->m_cb.BufferSwitch)
            d->m_cb.BufferSwitch(half, true);
        for (auto &c : d->m_channels) {
            if (c.isInput)
                continue;
            auto *out = static_cast<float *>(jack_port_get_buffer(c.port, n));
            const int32_t *src = c.data.data() + half * frames;
            for (int i = 0; i < frames; ++i)
                out[i] = float(src[i] * (1.0 / 2147483648.0));
        }
        d->m_position += frames;
        d->m_index = half ^ 1;
        return 0;
    }

    std::string m_server;
    jack_client_t *m_client = nullptr;
    // Set by onShutdown on JACK's thread and read by the owner's, and never reset.
    std::atomic<bool> m_dead{false};
    std::atomic<jack_nframes_t> m_knownSize{0}, m_knownRate{0};
    bool m_active = false;
    int m_bufferSize = 0;
    // Guards m_cb between notify and the owner's CreateBuffers and DisposeBuffers; process does
    // not take it and so never waits for a notification.
    std::mutex m_cbLock;
    Callbacks m_cb;
    std::vector<Chan> m_channels;
    std::vector<std::string> m_physIn, m_physOut;
    std::atomic<int64_t> m_position{0};
    int m_index = 0;
};

class JackBackend final : public DriverBackend {
public:
    const char *Name() const override { return "jack"; }

    // A server counts when JACK lets a client in; none is started for the asking.
    std::vector<DriverEntry> ListDrivers() override
    {
        std::vector<DriverEntry> out;
        for (const auto &name : serverNames()) {
            // Opening a client is the test itself, and it is closed at once. The results keep the
            // order of serverNames, so "default" comes out with the path "jack:default".
            if (jack_client_t *c = openClient(name)) {
                jack_client_close(c);
                out.push_back({name, "jack:" + name});
            }
        }
        return out;
    }

    std::unique_ptr<AudioDriver> CreateDriver(const DriverEntry &Entry) override
    {
        return std::make_unique<JackDriver>(Entry.Name);
    }
};

DriverBackend *jackInstance()
{
    static JackBackend b;
    return &b;
}

DriverBackend *virtualInstance() { return &VirtualDriverBackend::Instance(); }

BackendRegistry<DriverBackend> &registry()
{
    static BackendRegistry<DriverBackend> r{
        {"jack", [] { return !jackInstance()->ListDrivers().empty(); }, jackInstance},
        {"virtual", [] { return true; }, virtualInstance},
    };
    return r;
}

} // namespace

DriverBackend &CurrentDriverBackend()
{
    return registry().Current();
}

bool SelectDriverBackend(const char *Name)
{
    return registry().Select(Name);
}

bool DriverBackendAvailable(const char *Name)
{
    return registry().Available(Name);
}

} // namespace kls::jackio
