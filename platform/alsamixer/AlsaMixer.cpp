// The ALSA simple-mixer backend of the mixer layer and the backend registry.
#include "platform/alsamixer/AlsaMixer.h"
#include "platform/alsamixer/VirtualMixer.h"
#include "platform/pulse/SoundRing.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace kls::mixer {

namespace {

// Turns the elements of an ALSA simple mixer into the lines and controls of MixerDevice and offers
// the result through a registry of backends. An opened device numbers its active elements from 1,
// and line and control ids carry that number, so a call decodes its id, looks the element up and
// asks ALSA under the device's lock. A watcher thread sleeps in poll on ALSA's descriptors; when
// it handles an event, ALSA calls elemChanged, which passes control ids to the client's callback.
// open() must succeed before the device is used, and the destructor ends the watcher before it
// closes the mixer.
constexpr uint32_t kPlaybackLine = 0x10000;
constexpr uint32_t kCaptureLine = 0x20000;
enum Kind : uint32_t { kVolume = 1, kMute = 2, kMux = 3 };

struct SoundCard {
    int Index;
    std::string Name;
};

// The sound cards, asked of ALSA once per process: each walk over the card
// slots opens every empty slot's control device and its loader device, and
// the mixer list is asked for several times while the window starts.
const std::vector<SoundCard> &soundCards()
{
    // The function-local static runs the walk at the first call, once even when several threads
    // call. A card plugged in later stays out of the list for the life of the process.
    static const std::vector<SoundCard> list = [] {
        std::vector<SoundCard> out;
        int card = -1;
        // snd_card_next starts from -1 and sets card back to -1 after the last one. Card numbers
        // may have gaps, so the number is stored instead of being taken from the position in the
        // list.
        while (snd_card_next(&card) == 0 && card >= 0) {
            char *name = nullptr;
            // A card whose name cannot be read stays in the list with an empty name. ALSA
            // allocates the text and leaves it to the caller to free.
            out.push_back({card, snd_card_get_name(card, &name) == 0 && name ? std::string(name) : std::string()});
            free(name);
        }
        return out;
    }();
    return list;
}

// Every call takes the lock the watcher thread holds while ALSA handles
// events: handling them updates (and may free) the elements the calls read.
class AlsaMixerDevice final : public MixerDevice {
public:
    AlsaMixerDevice(std::string ctl, std::string name) : m_ctl(std::move(ctl)), m_name(std::move(name)) {}
    // The order matters: m_run goes false before the write, so that the woken watcher sees it and
    // ends, and the join comes before m_wake and the mixer are closed, since the watcher uses
    // both. After a failed open() there is no thread, descriptor or mixer, and each step is
    // skipped.
    ~AlsaMixerDevice() override
    {
        m_run = false;
        if (m_wake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t w = ::write(m_wake, &one, sizeof one);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_wake >= 0)
            ::close(m_wake);
        std::lock_guard g(m_lock);
        m_change = nullptr;
        if (m_mixer)
            snd_mixer_close(m_mixer);
    }

    // Loads the elements, sorts them by direction and starts the watcher last, when the lists no
    // longer change. A failure after the mixer was opened closes it and sets m_mixer to null, so
    // that the destructor does not close it a second time.
    bool open()
    {
        if (snd_mixer_open(&m_mixer, 0) < 0)
            return false;
        if (snd_mixer_attach(m_mixer, m_ctl.c_str()) < 0 || snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 ||
            snd_mixer_load(m_mixer) < 0) {
            snd_mixer_close(m_mixer);
            m_mixer = nullptr;
            return false;
        }
        for (snd_mixer_elem_t *e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e))
                continue;
            // The number is the position in m_elems plus one, which leaves 0 free to mean no
            // element in m_mux, m_ownPlayback and m_ownCapture.
            const uint32_t index = uint32_t(m_elems.size() + 1);
            m_elems.push_back(e);
            snd_mixer_elem_set_callback(e, &AlsaMixerDevice::elemChanged);
            // elemChanged is static and finds its device through this pointer, so the device must
            // stay at its address while the mixer is open.
            snd_mixer_elem_set_callback_private(e, this);
            // An element can enter both lists, for example one with a playback and a capture
            // volume. One with neither a volume nor a switch enters none and can only serve as
            // m_mux.
            if (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e))
                m_playback.push_back(index);
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                m_capture.push_back(index);
            // The first capture enumeration becomes the recording source selector; later ones are
            // left out.
            if (snd_mixer_selem_is_enum_capture(e) && !m_mux)
                m_mux = index;
        }
        // A side with a single element (a sound server's control device has
        // one volume each way) carries it on the destination's own line,
        // where the master controls and the level wizard look first.
        for (auto [list, own] : {std::pair{&m_playback, &m_ownPlayback}, std::pair{&m_capture, &m_ownCapture}})
            if (list->size() == 1) {
                *own = list->front();
                list->clear();
            }
        // The watcher sleeps until the mixer changes or this closes.
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) {
            snd_mixer_close(m_mixer);
            m_mixer = nullptr;
            return false;
        }
        // Set before the thread starts, or watch() could still read false and end at once.
        m_run = true;
        m_thread = std::thread([this] { watch(); });
        return true;
    }

    std::string ProductName() override
    {
        std::lock_guard g(m_lock);
        return m_name;
    }
    int DestinationCount() override { return 2; }

    bool GetDestination(int Index, LineInfo &Info) override
    {
        std::lock_guard g(m_lock);
        if (Index < 0 || Index > 1)
            return false;
        Info.LineId = Index == 0 ? kPlaybackLine : kCaptureLine;
        Info.Channels = 2;
        Info.Connections = int(Index == 0 ? m_playback.size() : m_capture.size());
        Info.TargetType = Index == 0 ? TARGET_WAVEOUT : TARGET_WAVEIN;
        Info.ShortName = Info.Name = Index == 0 ? "Playback" : "Capture";
        return true;
    }

    bool GetSource(int Destination, int Source, LineInfo &Info) override
    {
        std::lock_guard g(m_lock);
        const auto &list = Destination == 0 ? m_playback : m_capture;
        if (Destination < 0 || Destination > 1 || Source < 0 || Source >= int(list.size()))
            return false;
        // The list holds element numbers, and elem() gives null for an element that ALSA has
        // removed since open(), so a source can fail although its index is in range.
        snd_mixer_elem_t *e = elem(list[size_t(Source)]);
        if (!e)
            return false;
        const bool capture = Destination == 1;
        Info.LineId = (capture ? kCaptureLine : kPlaybackLine) + list[size_t(Source)];
        Info.Channels = (capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e)) ? 1 : 2;
        Info.Connections = 0;
        Info.TargetType = TARGET_UNDEFINED;
        Info.ShortName = Info.Name = snd_mixer_selem_get_name(e);
        return true;
    }

    bool GetLineControls(uint32_t LineId, std::vector<ControlInfo> &Controls) override
    {
        std::lock_guard g(m_lock);
        Controls.clear();
        const bool capture = (LineId & 0xF0000) == kCaptureLine;
        const uint32_t index = LineId & 0xFFFF;
        // The own line lists the recording source selector first, for capture only, and then the
        // controls of a lone element, if this side has one.
        if (index == 0) {
            if (snd_mixer_elem_t *e = capture ? elem(m_mux) : nullptr) {
                ControlInfo c;
                // The selector's id always has the capture bit: element 4 gets 0x483.
                c.ControlId = id(m_mux, true, kMux);
                c.Type = CT_MUX;
                c.Maximum = 1;
                c.Items = std::max(snd_mixer_selem_get_enum_items(e), 0);
                c.ShortName = c.Name = "Recording Source";
                Controls.push_back(c);
            }
            if (LineId != kPlaybackLine && LineId != kCaptureLine)
                return false;
            if (const uint32_t own = capture ? m_ownCapture : m_ownPlayback)
                addElementControls(own, capture, Controls);
            return true;
        }
        return addElementControls(index, capture, Controls);
    }

    // Appends the volume and the mute that the element has in one direction, after whatever
    // Controls already holds. The caller holds m_lock. False means the element is gone; an element
    // with neither control gives true and adds nothing.
    bool addElementControls(uint32_t index, bool capture, std::vector<ControlInfo> &Controls)
    {
        snd_mixer_elem_t *e = elem(index);
        if (!e)
            return false;
        long lo = 0, hi = 0;
        if (capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e)) {
            if (capture)
                snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
            else
                snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
            ControlInfo c;
            c.ControlId = id(index, capture, kVolume);
            c.Type = CT_VOLUME;
            // These are the element's raw steps, and GetValues and SetValues use the same unscaled
            // numbers.
            c.Minimum = int32_t(lo);
            c.Maximum = int32_t(hi);
            c.ShortName = c.Name = std::string(snd_mixer_selem_get_name(e)) + " Volume";
            Controls.push_back(c);
        }
        if (capture ? snd_mixer_selem_has_capture_switch(e) : snd_mixer_selem_has_playback_switch(e)) {
            ControlInfo c;
            c.ControlId = id(index, capture, kMute);
            c.Type = CT_MUTE;
            c.Maximum = 1;
            c.ShortName = c.Name = std::string(snd_mixer_selem_get_name(e)) + " Mute";
            Controls.push_back(c);
        }
        return true;
    }

    bool GetValues(uint32_t ControlId, int Channels, int Items, int32_t *Values) override
    {
        std::lock_guard g(m_lock);
        // This undoes id(): 0x382 is element 3, the capture bit 0x80 and kind 2, a mute.
        snd_mixer_elem_t *e = elem(ControlId >> 8);
        const bool capture = ControlId & 0x80;
        if (!e)
            return false;
        switch (ControlId & 0xF) {
        case kVolume:
            // Channel c is passed on as ALSA's channel number, 0 being front left and 1 front
            // right. If a read fails, the values before it are already in the caller's array.
            for (int c = 0; c < Channels; ++c) {
                long v = 0;
                const auto ch = snd_mixer_selem_channel_id_t(c);
                if ((capture ? snd_mixer_selem_get_capture_volume(e, ch, &v)
                             : snd_mixer_selem_get_playback_volume(e, ch, &v)) < 0)
                    return false;
                Values[c] = int32_t(v);
            }
            return true;
        case kMute: {
            int on = 1;
            // The front left switch answers for the whole element, and a single value is written
            // whatever Channels says.
            if ((capture ? snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on)
                         : snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on)) < 0)
                return false;
            Values[0] = on ? 0 : 1; // a switch that is on is a mute that is off
            return true;
        }
        case kMux: {
            unsigned item = 0;
            if (snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0)
                return false;
            // The caller gets one flag per item: with item 2 chosen and Items 4, the values are 0,
            // 0, 1, 0.
            for (int i = 0; i < Items; ++i)
                Values[i] = unsigned(i) == item ? 1 : 0;
            return true;
        }
        }
        return false;
    }

    bool SetValues(uint32_t ControlId, int Channels, int Items, const int32_t *Values) override
    {
        std::lock_guard g(m_lock);
        snd_mixer_elem_t *e = elem(ControlId >> 8);
        const bool capture = ControlId & 0x80;
        if (!e)
            return false;
        switch (ControlId & 0xF) {
        case kVolume:
            // Channels are set one by one, so those before a failing one keep their new level.
            for (int c = 0; c < Channels; ++c) {
                const auto ch = snd_mixer_selem_channel_id_t(c);
                if ((capture ? snd_mixer_selem_set_capture_volume(e, ch, Values[c])
                             : snd_mixer_selem_set_playback_volume(e, ch, Values[c])) < 0)
                    return false;
            }
            return true;
        case kMute:
            // A nonzero value mutes, which means turning ALSA's switch off, and it does so on all
            // channels at once.
            return (capture ? snd_mixer_selem_set_capture_switch_all(e, Values[0] ? 0 : 1)
                            : snd_mixer_selem_set_playback_switch_all(e, Values[0] ? 0 : 1)) >= 0;
        case kMux:
            // The first nonzero flag decides: 0, 1, 1 chooses item 1. With no flag set the
            // selection stays as it is and the call fails.
            for (int i = 0; i < Items; ++i)
                if (Values[i])
                    return snd_mixer_selem_set_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, unsigned(i)) >= 0;
            return false;
        }
        return false;
    }

    bool GetListTexts(uint32_t ControlId, int Items, std::vector<std::string> &Names) override
    {
        std::lock_guard g(m_lock);
        snd_mixer_elem_t *e = elem(ControlId >> 8);
        if (!e || (ControlId & 0xF) != kMux)
            return false;
        Names.clear();
        for (int i = 0; i < Items; ++i) {
            // The buffer starts zeroed and one byte is held back, so a name that cannot be read
            // becomes an empty text and the later names keep their positions.
            char buf[64] = {};
            snd_mixer_selem_get_enum_item_name(e, unsigned(i), sizeof buf - 1, buf);
            Names.emplace_back(buf);
        }
        return true;
    }

    void SetChangeCallback(ChangeFn Fn) override
    {
        // The watcher calls m_change with this lock held. Once this returns on another thread, the
        // previous callback is no longer running and is not called again.
        std::lock_guard g(m_lock);
        m_change = std::move(Fn);
    }

private:
    // Element number from bit 8 up, direction in bit 7, kind in the low four bits. GetValues,
    // SetValues and GetListTexts take ids apart the same way, so the layout must change in all of
    // them together.
    static uint32_t id(uint32_t index, bool capture, Kind k) { return index << 8 | (capture ? 0x80 : 0) | k; }
    snd_mixer_elem_t *elem(uint32_t index) const
    {
        return index >= 1 && index <= m_elems.size() ? m_elems[index - 1] : nullptr;
    }

    // Runs inside snd_mixer_handle_events or snd_mixer_close, lock held.
    static int elemChanged(snd_mixer_elem_t *e, unsigned mask)
    {
        auto *self = static_cast<AlsaMixerDevice *>(snd_mixer_elem_get_callback_private(e));
        // The remove mask has all bits set, so it is compared as a whole and first; the test for
        // the value bit would match it too. The slot is set to null, not erased, because erasing
        // would shift the numbers of the elements behind it and make their ids point elsewhere.
        if (mask == SND_CTL_EVENT_MASK_REMOVE) {
            // ALSA frees the element after this call: forget it, the controls fail from now on.
            std::replace(self->m_elems.begin(), self->m_elems.end(), e, static_cast<snd_mixer_elem_t *>(nullptr));
            return 0;
        }
        if (!(mask & SND_CTL_EVENT_MASK_VALUE) || !self->m_change)
            return 0;
        for (uint32_t i = 1; i <= self->m_elems.size(); ++i) {
            if (self->m_elems[i - 1] != e)
                continue;
            // The event does not say which part of the element changed, so all six ids are
            // reported, for element 1 these being 0x101 to 0x103 and 0x181 to 0x183. Some may
            // belong to controls the element does not have.
            for (bool capture : {false, true})
                for (Kind k : {kVolume, kMute, kMux})
                    self->m_change(false, id(i, capture, k));
        }
        return 0;
    }

    // Mixer events arrive on this thread and are handed on by the callback.
    void watch()
    {
        while (m_run) {
            // The descriptors are asked for again in each round under the lock, but poll runs
            // without it, so that other threads can use the device while the watcher sleeps.
            std::vector<pollfd> fds;
            {
                std::lock_guard g(m_lock);
                fds.resize(size_t(std::max(snd_mixer_poll_descriptors_count(m_mixer), 0)));
                if (fds.empty())
                    return;
                snd_mixer_poll_descriptors(m_mixer, fds.data(), unsigned(fds.size()));
            }
            // The wake descriptor goes behind the mixer's own, and this count keeps it out of the
            // search for mixer events below.
            const size_t mixerFds = fds.size();
            fds.push_back(pollfd{m_wake, POLLIN, 0});
            const int r = poll(fds.data(), fds.size(), -1);
            if (r < 0 && errno != EINTR)
                return;
            if (!m_run)
                return;
            // After an interrupted poll r is -1 and the revents fields mean nothing, so they are
            // read only when r is positive.
            if (r > 0 && std::any_of(fds.begin(), fds.begin() + ptrdiff_t(mixerFds),
                                     [](const pollfd &p) { return p.revents != 0; })) {
                std::lock_guard g(m_lock);
                snd_mixer_handle_events(m_mixer);
            }
        }
    }

    std::string m_ctl;
    snd_mixer_t *m_mixer = nullptr;
    std::string m_name;
    // The elements belong to m_mixer, which frees them; an entry is null once its element is
    // removed.
    std::vector<snd_mixer_elem_t *> m_elems;
    std::vector<uint32_t> m_playback, m_capture;
    uint32_t m_mux = 0;
    uint32_t m_ownPlayback = 0, m_ownCapture = 0; // elements of the destinations' own lines
    ChangeFn m_change;
    // Recursive because m_change runs with the lock held and may call the device again on the same
    // thread.
    std::recursive_mutex m_lock;
    std::atomic<bool> m_run{false};
    int m_wake = -1; // eventfd: wakes the watcher to end
    std::thread m_thread;
};

// The mixers a user has: the sound server's, when PulseAudio answers and
// ALSA's plug-in for it is there (its control device sets the server's
// default output and input), then one per sound card.
struct ControlDevice {
    std::string Ctl, Name;
};

bool soundServerControl()
{
    // Asked of the server first: ALSA's plug-in would start a server when none runs.
    if (!kls::snd::SoundBackendAvailable("pulse"))
        return false;
    snd_ctl_t *ctl = nullptr;
    // Opened only to learn whether the plug-in works, and closed again at once.
    if (snd_ctl_open(&ctl, "pulse", 0) < 0)
        return false;
    snd_ctl_close(ctl);
    return true;
}

std::vector<ControlDevice> controlDevices()
{
    // Built anew at each call, so an index holds only as long as the server's state does. With the
    // server running, index 0 is "pulse" and card 0 comes at index 1; without it, card 0 is at
    // index 0.
    std::vector<ControlDevice> out;
    if (soundServerControl())
        out.push_back({"pulse", "PulseAudio"});
    for (const SoundCard &card : soundCards())
        out.push_back({"hw:" + std::to_string(card.Index), card.Name});
    return out;
}

class AlsaMixerBackend final : public MixerBackend {
public:
    const char *Name() const override { return "alsa"; }
    int DeviceCount() override { return int(controlDevices().size()); }
    std::string DeviceName(int Index) override
    {
        const auto list = controlDevices();
        if (Index < 0 || Index >= int(list.size()))
            return {};
        return list[size_t(Index)].Name;
    }
    bool IsSoundServer(int Index) override
    {
        const auto list = controlDevices();
        return Index >= 0 && Index < int(list.size()) && list[size_t(Index)].Ctl == "pulse";
    }
    std::unique_ptr<MixerDevice> Open(int Index) override
    {
        const auto list = controlDevices();
        if (Index < 0 || Index >= int(list.size()))
            return nullptr;
        const ControlDevice &c = list[size_t(Index)];
        auto d = std::make_unique<AlsaMixerDevice>(c.Ctl, c.Name);
        // When open() fails, the unfinished device is destroyed here and the caller gets null.
        return d->open() ? std::move(d) : nullptr;
    }
};

MixerBackend *alsaInstance()
{
    static AlsaMixerBackend b;
    return &b;
}

MixerBackend *virtualInstance() { return &VirtualMixerBackend::Instance(); }

BackendRegistry<MixerBackend> &registry()
{
    static BackendRegistry<MixerBackend> r{
        {"alsa", [] { return !controlDevices().empty(); }, alsaInstance},
        {"virtual", [] { return true; }, virtualInstance},
    };
    return r;
}

} // namespace

std::unique_ptr<MixerDevice> OpenAlsaMixer(const std::string &CtlName)
{
    // Goes straight to the named control device, past the registry and the device list, so it
    // works whichever backend is selected.
    auto d = std::make_unique<AlsaMixerDevice>(CtlName, CtlName);
    return d->open() ? std::move(d) : nullptr;
}

MixerBackend &CurrentMixerBackend()
{
    return registry().Current();
}

bool SelectMixerBackend(const char *Name)
{
    return registry().Select(Name);
}

bool MixerBackendAvailable(const char *Name)
{
    return registry().Available(Name);
}

} // namespace kls::mixer
