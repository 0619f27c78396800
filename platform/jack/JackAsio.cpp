// The JACK backend of the ASIO driver model and the backend registry.
#include "platform/jack/AsioDriver.h"
#include "platform/jack/VirtualAsio.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kls::asio {

namespace {

// JACK's server sockets: /dev/shm/jack_<server>_<uid>_0.
constexpr const char *kSocketFolder = "/dev/shm";

// Swallows JACK's error and info texts, which the library would otherwise print, for instance when
// ListDrivers probes a server that no longer answers.
void quiet(const char *) {}

// Opens a client on the named server, or returns null when that fails. JackNoStartServer keeps a
// mere question from launching a server, and JackServerName makes JACK read the argument after
// &status as the server's name. The exact client name is not demanded, so JACK may vary it when
// another client already holds it.
jack_client_t *openClient(const std::string &server)
{
    static std::once_flag once;
    // The two handlers belong to the whole process, not to one client, so they are set once,
    // before the first open can print anything.
    std::call_once(once, [] {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
    });
    jack_status_t status;
    return jack_client_open("Klarisonic", jack_options_t(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

// The steady clock does not jump when the wall time is set. Buffer switches and GetSamplePosition
// both take their time from here, so their values can be compared.
int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One client on one server, used in the order Init, CreateBuffers, Start. The server thread reads
// m_channels, m_cb and m_bufferSize in process without a lock; this works because CreateBuffers
// refuses while the client is active and DisposeBuffers stops it before it frees anything.
class JackDriver final : public AsioDriver {
public:
    explicit JackDriver(std::string server) : m_server(std::move(server)) {}
    ~JackDriver() override
    {
        // The order matters: processing ends first, then the ports go, and the client they belong
        // to is closed last.
        Stop();
        DisposeBuffers();
        if (m_client)
            jack_client_close(m_client);
    }

    bool Init(void *) override
    {
        if (!m_client)
            m_client = openClient(m_server);
        return m_client != nullptr;
    }
    // Needs the ports made by CreateBuffers. A second call while running changes nothing and
    // returns true.
    bool Start() override
    {
        if (!m_client || m_channels.empty())
            return false;
        if (m_active)
            return true;
        // Activation comes before the connections, because JACK does not connect ports of an
        // inactive client. The process callback may therefore run before the loop below is done.
        if (jack_activate(m_client) != 0)
            return false;
        m_active = true;
        // Our ports meet the physical ones of the same number.
        for (auto &c : m_channels) {
            const auto &phys = c.isInput ? physical(true) : physical(false);
            // With two physical outputs, channels 0 and 1 are connected and a channel 2 stays
            // unconnected; Start still returns true.
            if (c.channel < int(phys.size())) {
                const char *ours = jack_port_name(c.port);
                if (c.isInput)
                    jack_connect(m_client, phys[size_t(c.channel)].c_str(), ours);
                else
                    jack_connect(m_client, ours, phys[size_t(c.channel)].c_str());
            }
        }
        return true;
    }
    // Deactivating ends the process callbacks and drops the ports' connections, which is why Start
    // makes them anew each time. Stopping an idle driver succeeds as long as there is a client.
    bool Stop() override
    {
        if (!m_active)
            return m_client != nullptr;
        m_active = false;
        return jack_deactivate(m_client) == 0;
    }
    bool GetChannels(int &Inputs, int &Outputs) override
    {
        if (!m_client)
            return false;
        Inputs = int(physical(true).size());
        Outputs = int(physical(false).size());
        return true;
    }
    bool GetBufferSize(int &Min, int &Max, int &Preferred, int &Granularity) override
    {
        if (!m_client)
            return false;
        // The server dictates the size, so the range holds one value; CreateBuffers accepts no
        // other.
        Min = Max = Preferred = int(jack_get_buffer_size(m_client));
        Granularity = 0;
        return true;
    }
    bool CanSampleRate(double Rate) override
    {
        // Rounded to whole hertz before comparing: 47999.6 matches a server at 48000, 44100 does
        // not.
        return m_client && std::lround(Rate) == long(jack_get_sample_rate(m_client));
    }
    bool GetSampleRate(double &Rate) override
    {
        if (!m_client)
            return false;
        Rate = jack_get_sample_rate(m_client);
        return true;
    }
    bool SetSampleRate(double Rate) override { return CanSampleRate(Rate); }
    bool GetSamplePosition(int64_t &Position, int64_t &TimeNs) override
    {
        if (!m_client)
            return false;
        // The position is the count of frames in completed blocks, while the time is that of this
        // call, not of the last block.
        Position = m_position.load();
        TimeNs = nowNs();
        return true;
    }
    bool GetChannelInfo(ChannelInfo &Info) override
    {
        if (!m_client)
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
    // Registers one port per entry and hands out both halves of its buffer through Infos. The
    // pointers stay valid until DisposeBuffers. It refuses while buffers exist, so the old ones
    // must be disposed of first.
    bool CreateBuffers(BufferInfo *Infos, int Count, int BufferSize, const Callbacks &Cb) override
    {
        if (!m_client || m_active || !m_channels.empty() || Count < 1 ||
            BufferSize != int(jack_get_buffer_size(m_client)))
            return false;
        m_bufferSize = BufferSize;
        m_cb = Cb;
        for (int i = 0; i < Count; ++i) {
            Chan c;
            c.isInput = Infos[i].IsInput;
            c.channel = Infos[i].Channel;
            // Port names count from 1, so input channel 0 becomes "in_1".
            const std::string name = (c.isInput ? "in_" : "out_") + std::to_string(c.channel + 1);
            c.port = jack_port_register(m_client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        c.isInput ? JackPortIsInput : JackPortIsOutput, 0);
            if (!c.port) {
                // All or nothing: the ports registered so far are given back, and the driver is
                // again without buffers.
                DisposeBuffers();
                return false;
            }
            // Both halves lie in one block: with 256 frames it holds 512 samples, and half 1
            // starts at sample 256.
            c.data.assign(size_t(2 * BufferSize), 0);
            Infos[i].Buffers[0] = c.data.data();
            Infos[i].Buffers[1] = c.data.data() + BufferSize;
            // Moving the Chan moves the vector's storage along with it, so the pointers just given
            // to Infos still point at the samples. A copy would leave them dangling.
            m_channels.push_back(std::move(c));
        }
        m_index = 0;
        m_position = 0;
        // JACK takes a process callback only while the client is inactive, which the check on
        // m_active at the top ensures.
        jack_set_process_callback(m_client, &JackDriver::process, this);
        return true;
    }
    bool DisposeBuffers() override
    {
        if (m_active)
            Stop();
        for (auto &c : m_channels)
            if (c.port)
                jack_port_unregister(m_client, c.port);
        m_channels.clear();
        return m_client != nullptr;
    }
    bool ControlPanel() override { return false; } // JACK servers have no panel of their own
    bool OutputReady() override { return true; }

private:
    struct Chan {
        bool isInput = false;
        int channel = 0;
        jack_port_t *port = nullptr;
        std::vector<int32_t> data;
    };

    // The full names of the hardware ports; the index is the channel number. The list is read once
    // and kept, so ports that appear later are not seen, but an empty list is asked for again on
    // the next call.
    const std::vector<std::string> &physical(bool capture)
    {
        auto &cache = capture ? m_physIn : m_physOut;
        if (cache.empty() && m_client) {
            // Capture ports are outputs of the server's system client, playback ports inputs.
            const char **ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput));
            for (const char **p = ports; p && *p; ++p)
                cache.emplace_back(*p);
            // The array comes from JACK and must go back through jack_free; it is null when no
            // port matches.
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
        // The buffers were cut for another block size, so the owner is not called and the position
        // stands still. The outputs are zeroed, since JACK would otherwise play whatever their
        // port buffers hold.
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
                // Clamping keeps the product within int32: 1.0 gives 2147483647 and -1.0 gives
                // -2147483647, while an unclamped 1.5 would not fit.
                const double v = std::clamp(double(in[i]), -1.0, 1.0) * 2147483647.0;
                dst[i] = int32_t(std::lrint(v));
            }
        }
        TimeInfo t;
        t.SamplePosition = d->m_position.load();
        t.SystemTimeNs = nowNs();
        t.SampleRate = jack_get_sample_rate(d->m_client);
        t.Flags = 3;
        // Only one of the two callbacks is called, the one with time information if it is set. It
        // must fill the outputs of this half before it returns, as they are read right after.
        if (d->m_cb.BufferSwitchTimeInfo)
            d->m_cb.BufferSwitchTimeInfo(t, half, true);
        else if (d->m_cb.BufferSwitch)
            d->m_cb.BufferSwitch(half, true);
        for (auto &c : d->m_channels) {
            if (c.isInput)
                continue;
            auto *out = static_cast<float *>(jack_port_get_buffer(c.port, n));
            const int32_t *src = c.data.data() + half * frames;
            // Dividing by 2 to the 31st maps the lowest value to exactly -1.0, and 1073741824 to
            // 0.5.
            for (int i = 0; i < frames; ++i)
                out[i] = float(src[i] * (1.0 / 2147483648.0));
        }
        d->m_position += frames;
        // The halves alternate 0, 1, 0, so the owner may work on one while the other is served.
        d->m_index = half ^ 1;
        return 0;
    }

    std::string m_server;
    jack_client_t *m_client = nullptr;
    bool m_active = false;
    int m_bufferSize = 0;
    Callbacks m_cb;
    std::vector<Chan> m_channels;
    std::vector<std::string> m_physIn, m_physOut;
    // Atomic because the server thread advances it while GetSamplePosition reads it from another.
    std::atomic<int64_t> m_position{0};
    int m_index = 0;
};

// Finds servers by their sockets in the shared memory folder and then asks each one whether it
// answers.
class JackBackend final : public AsioBackend {
public:
    const char *Name() const override { return "jack"; }

    std::vector<DriverEntry> ListDrivers() override
    {
        std::vector<DriverEntry> out;
        const std::string suffix = "_" + std::to_string(getuid()) + "_0";
        DIR *dir = opendir(kSocketFolder);
        if (!dir)
            return out;
        while (dirent *e = readdir(dir)) {
            const std::string file = e->d_name;
            // For user 1000 the suffix is "_1000_0", so "jack_default_1000_0" yields "default".
            // The length test rejects a file with an empty server name and keeps the subtraction
            // in the compare from wrapping.
            if (file.rfind("jack_", 0) != 0 || file.size() <= 5 + suffix.size() ||
                file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string path = std::string(kSocketFolder) + "/" + file;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
                continue;
            out.push_back({file.substr(5, file.size() - 5 - suffix.size()), path});
        }
        closedir(dir);
        // readdir gives no particular order; sorting by name keeps the list the same from call to
        // call.
        std::sort(out.begin(), out.end(), [](const DriverEntry &a, const DriverEntry &b) { return a.Name < b.Name; });
        // Only servers that answer count; a socket left by a dead server does not.
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [](const DriverEntry &d) {
                                     // The probe is a full client open and close for each socket,
                                     // so listing costs a round trip to every server found.
                                     jack_client_t *c = openClient(d.Name);
                                     if (c)
                                         jack_client_close(c);
                                     return c == nullptr;
                                 }),
                  out.end());
        return out;
    }

    std::unique_ptr<AsioDriver> CreateDriver(const DriverEntry &Entry) override
    {
        // Nothing is opened yet; an unreachable server shows only when Init returns false.
        return std::make_unique<JackDriver>(Entry.Name);
    }
};

AsioBackend *jackInstance()
{
    static JackBackend b;
    return &b;
}

AsioBackend *virtualInstance() { return &VirtualAsioBackend::Instance(); }

BackendRegistry<AsioBackend> &registry()
{
    // Built on first use, so it does not depend on the order in which static objects of other
    // files are set up.
    static BackendRegistry<AsioBackend> r{
        {"jack", [] { return true; }, jackInstance},
        {"virtual", [] { return true; }, virtualInstance},
    };
    return r;
}

} // namespace

AsioBackend &CurrentAsioBackend()
{
    return registry().Current();
}

bool SelectAsioBackend(const char *Name)
{
    return registry().Select(Name);
}

} // namespace kls::asio
