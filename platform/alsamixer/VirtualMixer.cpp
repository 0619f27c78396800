/*
 * Imitates mixer hardware in memory, so that mixer code can run against a topology, stored values
 * and failures set from outside. The backend owns the devices and their values; each handle from
 * Open keeps only a pointer to the backend and a device index, and looks its data up at each call.
 * Handles enter themselves in the backend's list of open devices, which Notify walks to reach
 * their callbacks. One recursive lock in the backend guards the topology, the values and that
 * list.
 */
#include "platform/alsamixer/VirtualMixer.h"

#include <algorithm>

namespace kls::mixer {

struct VirtualMixerBackend::Open_ final : MixerDevice {
    // Not owned. The handle uses it until its destructor has run, so the backend must outlive
    // every handle.
    VirtualMixerBackend *owner;
    int index;
    ChangeFn change;

    Open_(VirtualMixerBackend *o, int i) : owner(o), index(i)
    {
        std::lock_guard g(owner->m_lock);
        owner->m_open.push_back(this);
    }
    ~Open_() override
    {
        std::lock_guard g(owner->m_lock);
        auto &v = owner->m_open;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    // The reference points into the backend's vector, so it may be used only while m_lock is held.
    Device &dev() { return owner->m_devices[size_t(index)]; }
    std::string ProductName() override
    {
        std::lock_guard g(owner->m_lock);
        return dev().Name;
    }
    int DestinationCount() override
    {
        std::lock_guard g(owner->m_lock);
        return int(dev().Destinations.size());
    }
    bool GetDestination(int Index, LineInfo &Info) override
    {
        std::lock_guard g(owner->m_lock);
        if (Index < 0 || Index >= int(dev().Destinations.size()))
            return false;
        Info = dev().Destinations[size_t(Index)].Own.Info;
        // The count comes from the sources actually present and replaces whatever the stored Info
        // says.
        Info.Connections = int(dev().Destinations[size_t(Index)].Sources.size());
        return true;
    }
    bool GetSource(int Destination, int Source, LineInfo &Info) override
    {
        std::lock_guard g(owner->m_lock);
        if (Destination < 0 || Destination >= int(dev().Destinations.size()))
            return false;
        const auto &src = dev().Destinations[size_t(Destination)].Sources;
        if (Source < 0 || Source >= int(src.size()))
            return false;
        Info = src[size_t(Source)].Info;
        return true;
    }
    bool GetLineControls(uint32_t LineId, std::vector<ControlInfo> &Controls) override
    {
        std::lock_guard g(owner->m_lock);
        Controls.clear();
        for (auto &d : dev().Destinations) {
            // Copies the controls when the line id matches. Each destination's own line is tried
            // before its sources, and the first match ends the search, so a repeated id hides the
            // later line.
            auto take = [&](const Line &l) {
                if (l.Info.LineId != LineId)
                    return false;
                for (const auto &c : l.Controls)
                    Controls.push_back(c.Info);
                return true;
            };
            if (take(d.Own))
                return true;
            for (auto &s : d.Sources)
                if (take(s))
                    return true;
        }
        return false;
    }
    bool GetValues(uint32_t ControlId, int Channels, int Items, int32_t *Values) override
    {
        std::lock_guard g(owner->m_lock);
        // The search covers all devices and not just this handle's, so control ids need to differ
        // between devices.
        Control *c = owner->find(ControlId);
        if (!c || (c->FailMultiChannelRead && Channels > 1))
            return false;
        // A list control has Items x Channels numbers and a plain one has Channels: Items 4 with 1
        // channel gives 4, Items 0 with 2 channels gives 2.
        const size_t n = size_t(Items > 0 ? Items * Channels : Channels);
        // Grows the store with zeros up to the size asked for and never shrinks it, so a control
        // without values reads as 0.
        c->Values.resize(std::max(c->Values.size(), n), 0);
        std::copy(c->Values.begin(), c->Values.begin() + long(n), Values);
        return true;
    }
    bool SetValues(uint32_t ControlId, int Channels, int Items, const int32_t *Values) override
    {
        std::lock_guard g(owner->m_lock);
        Control *c = owner->find(ControlId);
        if (!c)
            return false;
        const size_t n = size_t(Items > 0 ? Items * Channels : Channels);
        // Replaces the whole store: after a one-channel write, a two-channel read finds 0 for the
        // second. No callback runs here; changes are reported through Notify alone.
        c->Values.assign(Values, Values + n);
        ++owner->m_writes;
        return true;
    }
    bool GetListTexts(uint32_t ControlId, int Items, std::vector<std::string> &Names) override
    {
        std::lock_guard g(owner->m_lock);
        Control *c = owner->find(ControlId);
        if (!c || c->Texts.empty())
            return false;
        Names = c->Texts;
        // The caller gets exactly Items names, the list being cut or filled up with empty texts.
        Names.resize(size_t(std::max(Items, 0)));
        return true;
    }
    void SetChangeCallback(ChangeFn Fn) override
    {
        std::lock_guard g(owner->m_lock);
        change = std::move(Fn);
    }
};

VirtualMixerBackend &VirtualMixerBackend::Instance()
{
    static VirtualMixerBackend b;
    return b;
}

int VirtualMixerBackend::DeviceCount()
{
    // Counted before the lock is taken, which works because the counter is atomic.
    ++m_listings;
    std::lock_guard g(m_lock);
    return int(m_devices.size());
}

std::string VirtualMixerBackend::DeviceName(int Index)
{
    ++m_listings;
    std::lock_guard g(m_lock);
    return Index >= 0 && Index < int(m_devices.size()) ? m_devices[size_t(Index)].Name : std::string();
}

bool VirtualMixerBackend::IsSoundServer(int Index)
{
    std::lock_guard g(m_lock);
    return Index >= 0 && Index < int(m_devices.size()) && m_devices[size_t(Index)].SoundServer;
}

std::unique_ptr<MixerDevice> VirtualMixerBackend::Open(int Index)
{
    ++m_listings;
    std::lock_guard g(m_lock);
    if (Index < 0 || Index >= int(m_devices.size()) || m_devices[size_t(Index)].FailOpen)
        return nullptr;
    // The handle's constructor takes m_lock again while it is held here, which needs the recursive
    // mutex.
    return std::make_unique<Open_>(this, Index);
}

void VirtualMixerBackend::SetDevices(std::vector<Device> Devices)
{
    std::lock_guard g(m_lock);
    m_devices = std::move(Devices);
    // The write count starts over with each topology, while open handles stay registered and see
    // the new devices.
    m_writes = 0;
}

// The caller holds m_lock, and the pointer is good only until the devices are replaced. Null means
// no control has this id.
VirtualMixerBackend::Control *VirtualMixerBackend::find(uint32_t ControlId)
{
    for (auto &d : m_devices)
        for (auto &dest : d.Destinations) {
            for (auto &c : dest.Own.Controls)
                if (c.Info.ControlId == ControlId)
                    return &c;
            for (auto &s : dest.Sources)
                for (auto &c : s.Controls)
                    if (c.Info.ControlId == ControlId)
                        return &c;
        }
    return nullptr;
}

std::vector<int32_t> VirtualMixerBackend::Values(uint32_t ControlId)
{
    std::lock_guard g(m_lock);
    Control *c = find(ControlId);
    return c ? c->Values : std::vector<int32_t>{};
}

void VirtualMixerBackend::SetStoredValues(uint32_t ControlId, std::vector<int32_t> Values)
{
    // Does not count as a write and calls no callback; an unknown id is ignored.
    std::lock_guard g(m_lock);
    if (Control *c = find(ControlId))
        c->Values = std::move(Values);
}

void VirtualMixerBackend::Notify(bool Line, uint32_t Id)
{
    std::lock_guard g(m_lock);
    // Walks a copy, because a callback may open another device on this thread and so add to m_open
    // during the loop. The device added that way does not hear of this change.
    for (Open_ *o : std::vector<Open_ *>(m_open))
        if (o->change)
            o->change(Line, Id);
}

} // namespace kls::mixer
