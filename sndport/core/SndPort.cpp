/*
 * Gives C callers numbered handles to sound devices: the exports look a handle up in one
 * process-wide table and pass the call to the playback or capture object stored there. Each object
 * moves bytes through a looping ring shared with the sound backend and compares running 64-bit
 * totals to decide which bytes may be copied. Attach must come first, as it fills the device lists
 * that the exports read. A format is best set before the start, because the ring is created with
 * it. The exports report failure as 0.
 */
#include "sndport/core/SndPort.h"

#include "platform/core/RingCopy.h"

#include "sndport/SndPortApi.h"

#include <algorithm>
#include <cstring>
#include <new>

#define SNDPORT_EXPORT extern "C" __attribute__((visibility("default")))

namespace kls::sndport {

namespace {

// State shared by the exports. A handle is an index into table, and a null entry marks a free
// slot.
struct Library {
    int attachCount = 0;
    std::vector<ListEntry> playback, capture;
    SndPortDevice *table[kHandleSlots] = {};
};

// Never destroyed: the library's unload code (Detach) runs after the static
// destructors of a process that exits with the library still loaded.
Library &lib()
{
    static Library *l = new Library;
    return *l;
}

// Cut to the field length without splitting a UTF-8 sequence.
std::string cutText(const std::string &s)
{
    if (s.size() <= size_t(kTextLen))
        return s;
    // s[n] is the first byte cut off; while it is a continuation byte the cut moves back. With a
    // two-byte character at bytes 63 and 64, n goes from 64 to 63, so no half character is left at
    // the end.
    size_t n = size_t(kTextLen);
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// List positions are the indexes callers pass in, so the order is kept. Id stays whole because the
// backend needs it to open the device; only the two texts are cut.
void fillList(const std::vector<kls::snd::DeviceEntry> &from, std::vector<ListEntry> &to)
{
    to.clear();
    for (const auto &d : from) {
        if (int(to.size()) >= kMaxListEntries)
            break; // the lists hold 16 entries; further devices are not offered
        to.push_back({d.Id, cutText(d.Description), cutText(d.Module)});
    }
}

// Copies like a fixed-size text field: zero-padded, unterminated when full.
void copyField(const std::string &text, char *buf, int len)
{
    if (!buf || len <= 0)
        return;
    // A 5-byte text in a field of 8 gives 5 bytes and 3 zeros. In a field of 5 no zero follows, so
    // the reader must go by the length.
    const size_t n = std::min(text.size(), size_t(len));
    std::memcpy(buf, text.data(), n);
    std::memset(buf + n, 0, size_t(len) - n);
}

// Handles 1 to 255 are looked up. Anything outside that range gives null, as does a slot with
// nothing open, and the exports answer 0 for null.
SndPortDevice *device(int32_t handle)
{
    if (handle < 1 || handle >= kHandleSlots)
        return nullptr;
    return lib().table[handle];
}

} // namespace

// The default format lets a device start without an earlier sndportSetFormat. A null Id leaves
// m_id empty, and the backend is asked to open that.
SndPortDevice::SndPortDevice(Kind K, void *Window, const std::string *Id)
    : m_kind(K), m_window(Window), m_hasId(Id != nullptr), m_id(Id ? *Id : std::string())
{
    SetFormat(44100, 16, 2);
    // No connection to the server makes a dead device: it opens, but every
    // transfer fails.
    if (K != Kind::Base)
        m_device = kls::snd::CurrentSoundBackend().OpenDevice(m_id, K == Kind::Capture);
}

// The base class refuses every operation, so Read stays refused on a playback device and Write on
// a capture device.
bool SndPortDevice::Start(int, bool) { return false; }
bool SndPortDevice::Stop() { return false; }
bool SndPortDevice::Read(void *, int) { return false; }
bool SndPortDevice::Write(const void *, int) { return false; }
bool SndPortDevice::Live(void *, int) { return false; }
bool SndPortDevice::Flush() { return false; }
bool SndPortDevice::GetPosition(uint32_t *, uint32_t *) { return false; }
bool SndPortDevice::GetCaps(void *) { return false; }

// A width that is not whole bytes is refused before the record is touched, so the earlier format
// stays. For 44100, 16, 2 the block is 16 / 8 * 2 = 4 bytes and the byte rate 4 * 44100 = 176400.
bool SndPortDevice::SetFormat(int Rate, int Bits, int Channels)
{
    if (Bits % 8 != 0)
        return false;
    std::memset(&m_format, 0, sizeof m_format);
    WAVEFORMATEX &f = m_format.Format;
    f.nChannels = uint16_t(Channels);
    f.nSamplesPerSec = uint32_t(Rate);
    f.wBitsPerSample = uint16_t(Bits);
    f.nBlockAlign = uint16_t(Bits / 8 * Channels);
    f.nAvgBytesPerSec = uint32_t(f.nBlockAlign) * uint32_t(Rate);
    if (Bits <= 16) {
        f.wFormatTag = WAVE_FORMAT_PCM;
    } else {
        f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        // The extensible record has 22 bytes after the basic WAVEFORMATEX, and cbSize has to say
        // so.
        f.cbSize = 22;
        m_format.wValidBitsPerSample = uint16_t(Bits);
        m_format.dwChannelMask = 0xFFFFFFFFu;
        m_format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    return true;
}

int SndPortDevice::RoundBufferBytes(int Bytes) const
{
    const int bits = m_format.Format.wBitsPerSample;
    // The unit is a stereo frame at the stored width. At 24 bits 1000 bytes become 996, and at 16
    // bits 1001 become 1000.
    const int unit = bits == 16 ? 4 : bits == 24 ? 6 : bits == 32 ? 8 : 2;
    return Bytes <= 0 ? 0 : Bytes - Bytes % unit;
}

kls::snd::RingFormat SndPortDevice::RingFormatOf() const
{
    const WAVEFORMATEX &f = m_format.Format;
    return {int(f.nSamplesPerSec), f.wBitsPerSample, f.nChannels};
}

// Both device classes reset m_ring in their Stop, which is what lets a new ring be created after a
// size change. The cursor arithmetic relies on m_ringSize matching the ring in use.
bool SndPortDevice::MakeRing(int BufferBytes)
{
    if (!m_device)
        return false;
    const int bytes = RoundBufferBytes(BufferBytes);
    if (bytes <= 0)
        return false;
    // A ring of another start would keep its old size: make it anew.
    if (m_ring && m_ring->Size() != bytes)
        Stop();
    if (!m_ring)
        m_ring = m_device->CreateRing(RingFormatOf(), bytes);
    if (!m_ring)
        return false;
    m_ringSize = bytes;
    return true;
}

// The totals start again from 0 after 4 GiB: 4294967301 is handed out as 5. The result is true
// even when nothing is known, so zeros do not mean failure.
bool SndPortDevice::HandOutTotals(bool Known, int64_t FirstTotal, int64_t SecondTotal, uint32_t *First,
                                  uint32_t *Second)
{
    if (First)
        *First = Known ? uint32_t(FirstTotal) : 0;
    if (Second)
        *Second = Known ? uint32_t(SecondTotal) : 0;
    return true;
}

// ---- playback ----

SndPortOutputDevice::SndPortOutputDevice(void *Window, const std::string *Id)
    : SndPortDevice(Kind::Playback, Window, Id)
{
}

// The ring has to be stopped here, while m_device still exists; the base destructor could no
// longer reach this override.
SndPortOutputDevice::~SndPortOutputDevice()
{
    Stop();
}

// Start does not call Play. It arms the ring, and Write plays it once half is filled, or Flush
// does so earlier.
bool SndPortOutputDevice::Start(int BufferBytes, bool)
{
    if (!MakeRing(BufferBytes))
        return false;
    m_written = m_played = m_writeProgress = 0;
    m_armed = true;
    return true;
}

bool SndPortOutputDevice::Stop()
{
    if (!m_ring)
        return false;
    const bool ok = m_ring->Stop() || m_armed; // an armed ring never ran
    m_ring.reset();
    m_armed = false;
    return ok;
}

// Lets a sound shorter than half the ring be heard. m_armed is cleared before Play, so later calls
// return true without playing again.
bool SndPortOutputDevice::Flush()
{
    if (!m_ring)
        return false;
    if (!m_armed)
        return true;
    m_armed = false;
    return m_ring->Play();
}

// While armed, m_played keeps the 0 set by Start and the ring's cursors are not asked for. m_ring
// must not be null; both callers test it first.
bool SndPortOutputDevice::UpdatePosition()
{
    return m_armed || m_ring->GetCursors(m_played, m_writeProgress);
}

bool SndPortOutputDevice::GetPosition(uint32_t *First, uint32_t *Second)
{
    const bool known = m_ring && UpdatePosition();
    return HandOutTotals(known, m_played, m_written, First, Second);
}

bool SndPortOutputDevice::Write(const void *Buffer, int Len)
{
    if (!m_ring || !Buffer || Len <= 0 || Len > m_ringSize || !UpdatePosition())
        return false;
    // With a ring of 1000, 900 written and 200 played, 299 bytes fit but 300 are refused. A
    // position exactly one ring ahead would share its offset with the play position. After a
    // refusal the caller can offer the same bytes again later.
    if (!m_armed && m_written + Len >= m_played + m_ringSize)
        return false; // would overwrite bytes not yet played
    kls::RingWrite(m_ring->Data(), m_ringSize, m_written, Buffer, Len);
    m_written += Len;
    // With a ring of 1000, a first write of 300 bytes leaves it armed and a second one plays it at
    // 600. Write then returns the result of Play.
    if (m_armed && m_written >= m_ringSize / 2)
        return Flush();
    return true;
}

bool SndPortOutputDevice::Live(void *Buffer, int Len)
{
    if (m_armed || !m_ring || !Buffer || Len <= 0)
        return false;
    int64_t play = 0, write = 0;
    if (!m_ring->GetCursors(play, write))
        return false;
    const int align = std::max<int>(m_format.Format.nBlockAlign, 1);
    // Our cursors sit on frame boundaries already; a cursor inside a frame
    // moves to the next boundary.
    const int64_t at = write % m_ringSize;
    // With 4-byte frames an offset of 1001 moves to 1004. The copy does not wrap, so a request
    // that would run past the ring's end is refused.
    const int64_t start = int64_t(align) * ((at + align - 1) / align);
    if (start + Len > m_ringSize)
        return false;
    std::memcpy(Buffer, m_ring->Data() + start, size_t(Len));
    return true;
}

// The caller must set dwSize first; a smaller record is refused unwritten. A device without a
// connection still gives true, but the record is all zeros, dwSize included.
bool SndPortOutputDevice::GetCaps(void *Caps)
{
    auto *c = static_cast<SndPortPlaybackCaps *>(Caps);
    if (!c || c->dwSize < sizeof(SndPortPlaybackCaps))
        return false;
    SndPortPlaybackCaps caps{};
    if (m_device) {
        caps.dwSize = sizeof caps;
        caps.dwFlags = 0x00000F00; // secondary buffers: mono, stereo, 8 and 16 bit
        caps.dwMinSecondarySampleRate = 1;
        caps.dwMaxSecondarySampleRate = 384000;
    }
    std::memcpy(c, &caps, sizeof caps);
    return true;
}

// ---- capture ----

SndPortCaptureDevice::SndPortCaptureDevice(void *Window, const std::string *Id)
    : SndPortDevice(Kind::Capture, Window, Id)
{
}

SndPortCaptureDevice::~SndPortCaptureDevice()
{
    Stop();
}

// Unlike playback, recording is started at once. The four totals restart together because Read
// compares them with each other.
bool SndPortCaptureDevice::Start(int BufferBytes, bool)
{
    if (!MakeRing(BufferBytes))
        return false;
    m_captured = m_readable = m_consumed = m_dropped = 0;
    return m_ring->Play();
}

bool SndPortCaptureDevice::Stop()
{
    if (!m_ring)
        return false;
    const bool ok = m_ring->Stop();
    m_ring.reset();
    return ok;
}

bool SndPortCaptureDevice::Flush()
{
    return true;
}

bool SndPortCaptureDevice::UpdatePosition()
{
    return m_ring->GetCursors(m_captured, m_readable);
}

bool SndPortCaptureDevice::DropOverwritten()
{
    // The server writes at the capture cursor: the ring holds the last ring
    // size of bytes before it. Whole frames are skipped.
    const int align = std::max<int>(m_format.Format.nBlockAlign, 1);
    // With a ring of 1000, 4-byte frames, 2501 captured and 1400 consumed, 101 bytes are lost. The
    // skip is rounded up to 104, so reading goes on at a frame boundary.
    const int64_t lost = m_captured - m_ringSize - m_consumed;
    if (lost <= 0)
        return false;
    const int64_t skip = (lost + align - 1) / align * align;
    m_consumed += skip;
    m_dropped += skip;
    return true;
}

bool SndPortCaptureDevice::GetPosition(uint32_t *First, uint32_t *Second)
{
    const bool known = m_ring && UpdatePosition();
    return HandOutTotals(known, m_captured, m_consumed, First, Second);
}

bool SndPortCaptureDevice::Read(void *Buffer, int Len)
{
    if (!m_ring || !Buffer || Len <= 0 || Len > m_ringSize || !UpdatePosition())
        return false;
    DropOverwritten();
    // Only whole requests are served: with 400 consumed, 200 bytes need a readable total of 600.
    // Otherwise the read position stays and the caller can ask again.
    if (m_readable < m_consumed + Len)
        return false;
    // m_consumed moves on by Len only after the second check. If the server overtook the copy,
    // DropOverwritten has already skipped the lost bytes, and the caller must discard what is in
    // Buffer.
    kls::RingRead(m_ring->Data(), m_ringSize, m_consumed, Buffer, Len);
    // The server goes on writing meanwhile: a copy it came round to is not good data.
    if (!UpdatePosition() || DropOverwritten())
        return false;
    m_consumed += Len;
    return true;
}

bool SndPortCaptureDevice::Live(void *Buffer, int Len)
{
    if (!m_ring || !Buffer || Len <= 0)
        return false;
    int64_t capture = 0, read = 0;
    if (!m_ring->GetCursors(capture, read))
        return false;
    const int align = std::max<int>(m_format.Format.nBlockAlign, 1);
    // Everything before the read cursor is complete; the newest Len bytes end there.
    const int64_t at = read % m_ringSize;
    // With a ring of 1000, 4-byte frames and a read total of 2500, end is 500, so 400 bytes come
    // from offsets 100 to 499. A request for 600 would have to wrap and is refused. The totals
    // that Read uses do not change.
    const int64_t end = int64_t(align) * ((at + align - 1) / align);
    if (end < Len || end > m_ringSize)
        return false;
    std::memcpy(Buffer, m_ring->Data() + (end - Len), size_t(Len));
    return true;
}

bool SndPortCaptureDevice::GetCaps(void *Caps)
{
    auto *c = static_cast<SndPortCaptureCaps *>(Caps);
    if (!c || c->dwSize < sizeof(SndPortCaptureCaps))
        return false;
    SndPortCaptureCaps caps{};
    if (m_device) {
        caps.dwSize = sizeof caps;
        caps.dwFormats = 0x00000FFF; // every rate of 11.025 to 44.1 kHz, 8 and 16 bit, mono and stereo
        caps.dwChannels = 2;
    }
    std::memcpy(c, &caps, sizeof caps);
    return true;
}

// ---- library life ----

void Attach()
{
    Library &l = lib();
    // Only the first attach enumerates, so an index keeps naming the same device until the last
    // detach.
    if (l.attachCount++ == 0) {
        std::fill(std::begin(l.table), std::end(l.table), nullptr);
        std::vector<kls::snd::DeviceEntry> playback, capture;
        kls::snd::CurrentSoundBackend().Enumerate(playback, capture);
        fillList(playback, l.playback);
        fillList(capture, l.capture);
    }
}

void Detach()
{
    Library &l = lib();
    // A detach without an attach is ignored. When the count reaches 0, deleting each device also
    // stops its ring through the destructor.
    if (l.attachCount == 0 || --l.attachCount > 0)
        return;
    l.playback.clear();
    l.capture.clear();
    for (auto &slot : l.table) {
        delete slot;
        slot = nullptr;
    }
}

} // namespace kls::sndport

using namespace kls::sndport;

SNDPORT_EXPORT int32_t sndportGetNumDevices(int32_t *PlaybackCount, int32_t *CaptureCount)
{
    if (PlaybackCount)
        *PlaybackCount = int32_t(lib().playback.size());
    if (CaptureCount)
        *CaptureCount = int32_t(lib().capture.size());
    return 1;
}

// Either text can be left out: copyField skips a null buffer or a length of 0, and the call still
// returns 1.
static int32_t deviceInfo(const std::vector<ListEntry> &list, int32_t Index, char *Description,
                          int32_t DescriptionLen, char *Module, int32_t ModuleLen)
{
    if (Index < 0 || Index >= int32_t(list.size()))
        return 0;
    copyField(list[size_t(Index)].Description, Description, DescriptionLen);
    copyField(list[size_t(Index)].Module, Module, ModuleLen);
    return 1;
}

SNDPORT_EXPORT int32_t sndportGetDeviceInfo(int32_t Index, char *Description, int32_t DescriptionLen, char *Module,
                                            int32_t ModuleLen)
{
    return deviceInfo(lib().playback, Index, Description, DescriptionLen, Module, ModuleLen);
}

SNDPORT_EXPORT int32_t sndportGetCapDeviceInfo(int32_t Index, char *Description, int32_t DescriptionLen,
                                               char *Module, int32_t ModuleLen)
{
    return deviceInfo(lib().capture, Index, Description, DescriptionLen, Module, ModuleLen);
}

// Hands out the lowest free slot from 1 up, so 0 can mean failure and the number of a closed
// handle may return. A negative DevIndex passes a null Id, naming no device from the list. A
// handle does not prove that sound works: a device without a connection opens too, and its start
// fails.
SNDPORT_EXPORT int32_t sndportOpen(void *Window, int32_t DevIndex, int32_t Capture)
{
    const auto &list = Capture ? lib().capture : lib().playback;
    if (DevIndex >= int32_t(list.size()))
        return 0;
    int32_t slot = 1;
    while (slot < kHandleSlots && lib().table[slot])
        ++slot;
    if (slot >= kHandleSlots)
        return 0;
    const std::string *id = DevIndex >= 0 ? &list[size_t(DevIndex)].Id : nullptr;
    SndPortDevice *d = Capture ? static_cast<SndPortDevice *>(new (std::nothrow) SndPortCaptureDevice(Window, id))
                               : new (std::nothrow) SndPortOutputDevice(Window, id);
    if (!d)
        return 0; // no device object, no handle
    lib().table[slot] = d;
    return slot;
}

SNDPORT_EXPORT int32_t sndportClose(int32_t Handle)
{
    SndPortDevice *d = device(Handle);
    if (!d)
        return 0;
    // This drops the ring, so the destructor's own Stop finds none. The result is ignored because
    // closing also succeeds for a device that was never started.
    d->Stop();
    delete d;
    lib().table[Handle] = nullptr;
    return 1;
}

SNDPORT_EXPORT int32_t sndportGetCaps(int32_t Handle, void *Caps)
{
    SndPortDevice *d = device(Handle);
    return d && d->GetCaps(Caps) ? 1 : 0;
}

SNDPORT_EXPORT int32_t sndportSetFormat(int32_t Handle, int32_t Rate, int32_t Bits, int32_t Channels)
{
    SndPortDevice *d = device(Handle);
    return d && d->SetFormat(Rate, Bits, Channels) ? 1 : 0;
}

SNDPORT_EXPORT int32_t sndportGetFormat(int32_t Handle, int32_t *Rate, int32_t *Bits, int32_t *Channels)
{
    SndPortDevice *d = device(Handle);
    if (!d)
        return 0;
    const WAVEFORMATEX &f = d->GetFormat().Format;
    if (Rate)
        *Rate = int32_t(f.nSamplesPerSec);
    if (Bits)
        *Bits = f.wBitsPerSample;
    if (Channels)
        *Channels = f.nChannels;
    return 1;
}

SNDPORT_EXPORT int32_t sndportStart(int32_t Handle, int32_t BufferBytes, int32_t StickyFocus)
{
    SndPortDevice *d = device(Handle);
    return d && d->Start(BufferBytes, StickyFocus != 0) ? 1 : 0;
}

SNDPORT_EXPORT int32_t sndportStop(int32_t Handle)
{
    SndPortDevice *d = device(Handle);
    return d && d->Stop() ? 1 : 0;
}

SNDPORT_EXPORT int32_t sndportRead(int32_t Handle, void *Buffer, int32_t Len)
{
    SndPortDevice *d = device(Handle);
    return d && d->Read(Buffer, Len) ? 1 : 0;
}

SNDPORT_EXPORT int32_t sndportWrite(int32_t Handle, const void *Buffer, int32_t Len)
{
    SndPortDevice *d = device(Handle);
    return d && d->Write(Buffer, Len) ? 1 : 0;
}

SNDPORT_EXPORT int32_t sndportLive(int32_t Handle, void *Buffer, int32_t Len)
{
    SndPortDevice *d = device(Handle);
    return d && d->Live(Buffer, Len) ? 1 : 0;
}

SNDPORT_EXPORT int32_t sndportFlush(int32_t Handle)
{
    SndPortDevice *d = device(Handle);
    return d && d->Flush() ? 1 : 0;
}

// First is the played or captured total and Second the written or consumed one, depending on the
// device's direction.
SNDPORT_EXPORT int32_t sndportGetPosition(int32_t Handle, uint32_t *First, uint32_t *Second)
{
    SndPortDevice *d = device(Handle);
    return d && d->GetPosition(First, Second) ? 1 : 0;
}
