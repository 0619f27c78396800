#pragma once
// Mixer devices as the mixer code sees them: destinations, each with its own
// line and source lines, each line with controls whose raw values are read
// and written as arrays (items x channels). Control types use the classic
// mixer codes (class in the top four bits). Change notifications may arrive
// on any thread.
//
// Backends: "alsa" (the ALSA simple mixer: PulseAudio's control device when
// the server answers, then the sound cards) and "virtual" (a topology a test
// builds).

#include "platform/core/BackendRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kls::mixer {

// Control type codes.
enum : uint32_t {
    CT_FADER = 0x50030000, CT_VOLUME = 0x50030001, CT_BASS = 0x50030002, CT_TREBLE = 0x50030003,
    CT_EQUALIZER = 0x50030004,
    CT_SLIDER = 0x40020000, CT_PAN = 0x40020001, CT_QSOUNDPAN = 0x40020002,
    CT_BOOLEANMETER = 0x10010000, CT_SIGNEDMETER = 0x10020000, CT_PEAKMETER = 0x10020001,
    CT_UNSIGNEDMETER = 0x10030000,
    CT_BOOLEAN = 0x20010000, CT_ONOFF = 0x20010001, CT_MUTE = 0x20010002, CT_MONO = 0x20010003,
    CT_LOUDNESS = 0x20010004, CT_STEREOENH = 0x20010005, CT_BUTTON = 0x21010000,
    CT_SINGLESELECT = 0x70010000, CT_MUX = 0x70010001, CT_MULTIPLESELECT = 0x71010000, CT_MIXER = 0x71010001,
};

// Destination target types.
enum : uint32_t { TARGET_UNDEFINED = 0, TARGET_WAVEOUT = 1, TARGET_WAVEIN = 2 };

struct LineInfo {
    uint32_t LineId = 0;
    int Channels = 1;
    int Connections = 0; // source lines of a destination
    uint32_t TargetType = TARGET_UNDEFINED;
    std::string ShortName, Name;
};

struct ControlInfo {
    uint32_t ControlId = 0;
    uint32_t Type = 0;
    int32_t Minimum = 0, Maximum = 0;
    int Items = 0; // list items (0 for plain controls)
    std::string ShortName, Name;
};

class MixerDevice {
public:
    // Line (true) or control (false) Id reported a change.
    using ChangeFn = std::function<void(bool Line, uint32_t Id)>;
    virtual ~MixerDevice() = default;
    virtual std::string ProductName() = 0;
    virtual int DestinationCount() = 0;
    virtual bool GetDestination(int Index, LineInfo &Info) = 0;
    virtual bool GetSource(int Destination, int Source, LineInfo &Info) = 0;
    virtual bool GetLineControls(uint32_t LineId, std::vector<ControlInfo> &Controls) = 0;
    // Values: Items x Channels (or Channels) raw numbers, in item-major order.
    virtual bool GetValues(uint32_t ControlId, int Channels, int Items, int32_t *Values) = 0;
    virtual bool SetValues(uint32_t ControlId, int Channels, int Items, const int32_t *Values) = 0;
    virtual bool GetListTexts(uint32_t ControlId, int Items, std::vector<std::string> &Names) = 0;
    virtual void SetChangeCallback(ChangeFn Fn) = 0;
};

class MixerBackend {
public:
    virtual ~MixerBackend() = default;
    virtual const char *Name() const = 0;
    virtual int DeviceCount() = 0;
    // Product name of device Index; empty when it does not exist.
    virtual std::string DeviceName(int Index) = 0;
    // Whether device Index is the sound server's own mixer, which sets the
    // server's default output and input rather than one card's.
    virtual bool IsSoundServer(int) { return false; }
    virtual std::unique_ptr<MixerDevice> Open(int Index) = 0;
};

// "alsa" unless a test selected another.
MixerBackend &CurrentMixerBackend();
bool SelectMixerBackend(const char *Name);
// Whether backend Name can work on this machine now: "alsa" when it finds a
// mixer device.
bool MixerBackendAvailable(const char *Name);

} // namespace kls::mixer
