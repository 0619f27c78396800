// Media changes found by asking the drives: TEST UNIT READY on every drive
// at a fixed interval, a change of "medium not present" reported. The wait
// between rounds is real time: the watch is a background chore, not a
// behaviour a test steps through.
#include "platform/cdrom/ScsiDevice.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kls::cdrom {

bool ScsiDevice::Reset() { return false; }

CdMediaWatch::~CdMediaWatch() = default;

namespace {

class PollingWatch : public CdMediaWatch {
public:
    PollingWatch(CdBus &Bus, CdMediaHandler Handler, int IntervalMs)
        : m_bus(Bus), m_handler(std::move(Handler)), m_intervalMs(IntervalMs < 10 ? 10 : IntervalMs)
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~PollingWatch() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    // Present, absent, or unknown (-1: the answer says neither).
    static int Presence(const ScsiReply &Reply)
    {
        if (Reply.good())
            return 1;
        if (Reply.NoDevice || Reply.TimedOut)
            return -1;
        if (Reply.TargetStatus == StatusCheckCondition && Reply.senseKey() == 0x02 && Reply.asc() == 0x3A)
            return 0;
        if (Reply.TargetStatus == StatusCheckCondition && Reply.senseKey() == 0x02)
            return 1; // becoming ready: a disc is in
        return -1;
    }

    void Run()
    {
        const std::vector<std::string> paths = m_bus.DrivePaths();
        std::map<std::string, std::unique_ptr<ScsiDevice>> devices;
        std::map<std::string, int> state;
        for (;;) {
            for (const std::string &path : paths) {
                auto &device = devices[path];
                if (!device)
                    device = m_bus.Open(path);
                if (!device)
                    continue;
                ScsiCommand tur;
                tur.CdbLength = 6;
                tur.TimeoutMs = 2000;
                const int now = Presence(device->Execute(tur));
                if (now < 0)
                    continue;
                const auto known = state.find(path);
                const bool changed = known != state.end() && known->second != now;
                state[path] = now;
                if (changed)
                    m_handler(path, now == 1);
            }
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stop; }))
                return;
        }
    }

    CdBus &m_bus;
    CdMediaHandler m_handler;
    int m_intervalMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<CdMediaWatch> PollMedia(CdBus &Bus, CdMediaHandler Handler, int IntervalMs)
{
    return std::make_unique<PollingWatch>(Bus, std::move(Handler), IntervalMs);
}

std::unique_ptr<CdMediaWatch> CdBus::WatchMedia(CdMediaHandler Handler)
{
    return PollMedia(*this, std::move(Handler), 2000);
}

} // namespace kls::cdrom
