/*
 * Turns the simulated drive into a CD writer by replacing or adding command handlers, which run
 * with the drive's lock held, while the public setters and getters take that lock themselves. A
 * track-at-once job goes from MODE SELECT through WRITE to SYNCHRONIZE CACHE or CLOSE TRACK; a
 * session-at-once job sends a cue sheet after MODE SELECT and ends at SYNCHRONIZE CACHE. Written
 * sectors go to a shared image, finished tracks to m_tracks, and Publish builds from both the disc
 * that the inherited reading commands see. The drive's buffer is just a fill level that drains
 * with the process clock, which is how underruns, waiting and free space arise.
 */
#include "platform/cdrom/SimulatedCdWriter.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kls::cdrom {

namespace {

// The lead-in start the disc's pre-groove gives (97:27:00), as an LBA.
constexpr int LeadInStart = (97 * 60 + 27) * 75 - 450150;

// Packed R-W sub-channel: each 24 bytes carry one 18-byte pack in the low
// six bits of each byte, the pack's bits in order. The packs repeat through
// the lead-in: one round is kept, up to the first pack that comes again.
std::vector<uint8_t> CdTextFromLeadIn(const std::vector<uint8_t> &Sub)
{
    // A trailing piece shorter than 24 bytes is ignored, and a lead-in that begins with an
    // all-zero pack gives an empty result.
    std::vector<uint8_t> packs;
    for (size_t at = 0; at + 24 <= Sub.size(); at += 24) {
        uint8_t pack[18] = {};
        // 24 bytes of six bits make the 144 bits of 18 bytes. Bit 8, for example, is read from
        // source byte 1 with a shift of 3 and lands as 0x80 in pack[1]. The top two bits of a
        // source byte are left out.
        for (int bit = 0; bit < 144; ++bit)
            if (Sub[at + size_t(bit / 6)] >> (5 - bit % 6) & 1)
                pack[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        const bool empty = std::all_of(pack, pack + 18, [](uint8_t b) { return b == 0; });
        // The comparison is with the first pack alone, so a later pack that repeats some other
        // pack is still kept.
        if (empty || (!packs.empty() && std::equal(pack, pack + 18, packs.begin())))
            break;
        packs.insert(packs.end(), pack, pack + 18);
    }
    return packs;
}

// Sense codes the writer answers with (key, ASC, ASCQ).
constexpr int IllegalRequest = 0x05, NotReady = 0x02, MediumError = 0x03, DataProtect = 0x07;

// Changeable bits of the write parameters page: buffer-underrun-free
// recording, link size valid, test write and write type; multi-session,
// fixed packet, copy and track mode; data block type; link size; host
// application code; session format; packet size; audio pause length; the
// catalogue number, ISRC and sub-header.
const uint8_t Page05Changeable[52] = {
    0x00, 0x00, 0x7F, 0xFF, 0x0F, 0xFF, 0x00, 0x3F, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Fills the 52 bytes of the write parameters page with the values at power-on, which MODE SENSE
// also reports as defaults. Byte 1 is the length after the first two bytes, 0x32 = 50. Bytes 14
// and 15 hold the pause of 150 sectors that NextWritable leaves between tracks.
void DefaultPage05(uint8_t *P)
{
    std::memset(P, 0, 52);
    P[0] = 0x05;
    P[1] = 0x32;
    P[2] = 0x01; // track-at-once
    P[4] = 0x08; // mode 1
    PutBE16(P + 14, 150);
}

// Block type 8 carries 2,048 bytes of user data; other types count as raw sectors of 2,352 bytes.
int BlockBytes(int DataBlockType) { return DataBlockType == 8 ? 2048 : RawSectorBytes; }

// True when sector Fault lies in the half-open range of a write: Lba 100 with Count 10 covers 100
// to 109, not 110.
bool Reaches(int Fault, int Lba, int Count) { return Fault >= Lba && Fault < Lba + Count; }

// Writes four bytes, a zero and then minute, second and frame, so P needs room for all four.
void PutMsf(uint8_t *P, int Lba)
{
    P[0] = 0;
    LbaToMsf(Lba, P + 1);
}

} // namespace

SimulatedCdWriter::SimulatedCdWriter(std::string Vendor, std::string Product)
    : SimulatedCdDrive(std::move(Vendor), std::move(Product))
{
    DefaultPage05(m_page05);
    // Wraps a member function as a table entry. The entry keeps this, so it is tied to the object
    // at this address.
    auto bind = [this](void (SimulatedCdWriter::*F)(const ScsiCommand &, ScsiReply &)) {
        return [this, F](const ScsiCommand &C, ScsiReply &R) { (this->*F)(C, R); };
    };
    // The inherited handlers have to be fetched before the SetHandler calls below replace them,
    // because the wrappers for 0x43 and 0x1B pass on to them after their own checks.
    const Handler readToc = HandlerOf(0x43);
    const Handler startStop = HandlerOf(0x1B);
    SetHandler(0x00, bind(&SimulatedCdWriter::TestUnitReady));
    SetHandler(0x43, [this, readToc](const ScsiCommand &C, ScsiReply &R) {
        if (FailWithoutDisc(R) || FailWhileBusy(R))
            return;
        if (m_state != State::Open && m_state != State::Closed) {
            Fail(R, IllegalRequest, 0x24, 0x00); // a blank or spoilt disc has no table of contents
            return;
        }
        readToc(C, R);
    });
    SetHandler(0x1B, [this, startStop](const ScsiCommand &C, ScsiReply &R) {
        // The low two bits are load/eject and start: 2 means eject, while 3 loads the tray and
        // goes straight to the inherited handler.
        const bool eject = (C.Cdb[4] & 0x03) == 0x02;
        if (eject && m_locked) {
            Fail(R, IllegalRequest, 0x53, 0x02); // medium removal prevented
            return;
        }
        // Ejecting in the middle of a recording ruins the disc. AbortJob still has to follow for a
        // job that is armed but has recorded nothing, such as a cue sheet without its first
        // sector.
        if (eject && m_hasDisc && !m_trayOpen) {
            if (m_recording)
                Spoil();
            AbortJob();
        }
        startStop(C, R);
    });
    // The lock stops the eject command and shows in the capabilities page; ForceTrayOpen does not
    // ask for it.
    SetHandler(0x1E, [this](const ScsiCommand &C, ScsiReply &) { m_locked = C.Cdb[4] & 0x01; });
    SetHandler(0x46, bind(&SimulatedCdWriter::GetConfiguration));
    // Both lengths of MODE SENSE share one handler, which tells them apart by the operation code.
    SetHandler(0x1A, bind(&SimulatedCdWriter::ModeSense));
    SetHandler(0x5A, bind(&SimulatedCdWriter::ModeSense));
    SetHandler(0x55, bind(&SimulatedCdWriter::ModeSelect));
    SetHandler(0x51, bind(&SimulatedCdWriter::ReadDiscInformation));
    SetHandler(0x52, bind(&SimulatedCdWriter::ReadTrackInformation));
    SetHandler(0x54, bind(&SimulatedCdWriter::SendOpc));
    SetHandler(0x5D, bind(&SimulatedCdWriter::SendCueSheet));
    SetHandler(0x2A, bind(&SimulatedCdWriter::Write));
    SetHandler(0x35, bind(&SimulatedCdWriter::SynchronizeCache));
    SetHandler(0x5B, bind(&SimulatedCdWriter::CloseTrackSession));
    SetHandler(0xA1, bind(&SimulatedCdWriter::Blank));
    SetHandler(0xBB, bind(&SimulatedCdWriter::SetCdSpeed));
    SetHandler(0x5C, bind(&SimulatedCdWriter::ReadBufferCapacity));
}

// Wakes a command still waiting in BeforeCommand, since that wait has no timeout.
SimulatedCdWriter::~SimulatedCdWriter() { Release(); }

// Puts the drive into its state for a newly loaded disc; the caller holds m_mutex. Settings of the
// drive itself, such as the speeds, the tray lock and the write parameters, outlive the change of
// disc. m_disc is emptied, so a caller with contents to show must set it afterwards.
void SimulatedCdWriter::Load(SimMedia Media, int Capacity, State S)
{
    m_media = Media;
    m_capacity = Capacity;
    m_state = S;
    m_tracks.clear();
    m_sessions = S == State::Closed ? 1 : 0;
    // A new image instead of clearing the old one: tracks published earlier share the old image,
    // and copies of them keep their bytes.
    m_image = std::make_shared<std::vector<uint8_t>>();
    m_cueSheet.clear();
    m_cueTracks.clear();
    m_cdText.clear();
    m_leadIn.clear();
    m_saoText = false;
    m_saoArmed = false;
    m_saoLeadOut = 0;
    m_trackOpen = false;
    m_recording = false;
    m_ranDry = false;
    m_fill = 0;
    m_highWater = 0;
    // The drain starts counting here, so the time before the disc went in is not charged to the
    // buffer.
    m_drainedAt = kls::clock().now();
    m_busyUntil = 0;
    m_underruns = 0;
    m_sectorsWritten = 0;
    // -1 means that no countdown is running; Write takes the count from the fault settings at the
    // first hit.
    m_longWritesLeft = -1;
    m_disc = SimDisc();
    m_hasDisc = true;
    m_trayOpen = false;
}

void SimulatedCdWriter::InsertDisc(SimDisc Disc)
{
    {
        std::lock_guard lock(m_mutex);
        // Load comes first because it clears m_disc and m_tracks, and the lead-out is read before
        // the disc is moved away.
        Load(SimMedia::CdRom, Disc.LeadOut(), State::Closed);
        m_disc = std::move(Disc);
        for (int i = 0; i < int(m_disc.Tracks.size()); ++i)
            m_tracks.push_back({m_disc.StartLba(i), m_disc.Tracks[size_t(i)].Sectors(), 0});
    }
    // Called after the lock's scope ends: a listener may ask the drive something, and m_mutex
    // cannot be locked twice by one thread.
    FireMedia(true);
}

void SimulatedCdWriter::InsertBlank(SimMedia Media, int Capacity)
{
    {
        std::lock_guard lock(m_mutex);
        Load(Media, Capacity, State::Blank);
    }
    FireMedia(true);
}

// Loads a recordable disc that is already full. Its state is Closed, so WRITE is refused, and a
// CD-RW has to be blanked before it takes data again.
void SimulatedCdWriter::InsertWritten(SimMedia Media, int Capacity, SimDisc Disc)
{
    {
        std::lock_guard lock(m_mutex);
        Load(Media, Capacity, State::Closed);
        m_disc = std::move(Disc);
        for (int i = 0; i < int(m_disc.Tracks.size()); ++i) {
            const SimTrack &t = m_disc.Tracks[size_t(i)];
            // The control bits are put together in the form Publish takes apart: 1 for
            // pre-emphasis, 2 for copy permitted, 4 for data.
            m_tracks.push_back({m_disc.StartLba(i), t.Sectors(),
                                uint8_t((t.PreEmphasis ? 1 : 0) | (t.CopyPermitted ? 2 : 0) | (t.Data ? 4 : 0))});
        }
    }
    FireMedia(true);
}

// Opens the tray as if by hand, whatever the lock says. The disc stays in the drive's keeping, so
// CloseTray brings the same one back, spoilt if a real recording was under way.
void SimulatedCdWriter::ForceTrayOpen()
{
    bool wasIn = false;
    {
        std::lock_guard lock(m_mutex);
        // Read before the tray flag changes, so that listeners are told only if a disc was really
        // within reach until now.
        wasIn = m_hasDisc && !m_trayOpen;
        if (m_recording)
            Spoil();
        AbortJob();
        m_trayOpen = true;
    }
    if (wasIn)
        FireMedia(false);
}

void SimulatedCdWriter::CloseTray()
{
    bool nowIn = false;
    {
        std::lock_guard lock(m_mutex);
        nowIn = m_hasDisc && m_trayOpen;
        m_trayOpen = false;
    }
    if (nowIn)
        FireMedia(true);
}

void SimulatedCdWriter::SetUnlimitedSpeed(bool Value)
{
    std::lock_guard lock(m_mutex);
    m_unlimited = Value;
}

void SimulatedCdWriter::SetKeepData(bool Value)
{
    std::lock_guard lock(m_mutex);
    m_keepData = Value;
}

// Keeps the speeds in ascending order, which SetCdSpeed and CapabilitiesPage depend on, and
// selects the fastest. An empty list gives speed 0, at which the buffer does not drain and writes
// do not wait for room.
void SimulatedCdWriter::SetWriteSpeeds(std::vector<int> KBps)
{
    std::lock_guard lock(m_mutex);
    std::sort(KBps.begin(), KBps.end());
    m_writeSpeeds = std::move(KBps);
    m_writeSpeed = m_writeSpeeds.empty() ? 0 : m_writeSpeeds.back();
}

int SimulatedCdWriter::CurrentWriteSpeed() const
{
    std::lock_guard lock(m_mutex);
    return m_writeSpeed;
}

int SimulatedCdWriter::CurrentReadSpeed() const
{
    std::lock_guard lock(m_mutex);
    return m_readSpeed;
}

// Data already in the buffer is not trimmed; if it exceeds the new size, the next write waits for
// the surplus to drain.
void SimulatedCdWriter::SetBufferBytes(int Bytes)
{
    std::lock_guard lock(m_mutex);
    m_bufferBytes = Bytes;
}

// Arms a single hold. It uses m_gateMutex rather than the drive's lock, so a test can arm, query
// and release while a command is under way.
void SimulatedCdWriter::HoldAt(std::function<bool(const uint8_t *)> Match)
{
    std::lock_guard lock(m_gateMutex);
    m_holdMatch = std::move(Match);
}

bool SimulatedCdWriter::Held() const
{
    std::lock_guard lock(m_gateMutex);
    return m_held;
}

// Also drops a match that has not been met yet, so a later command is not held by it.
void SimulatedCdWriter::Release()
{
    {
        std::lock_guard lock(m_gateMutex);
        m_held = false;
        m_holdMatch = nullptr;
    }
    m_gate.notify_all();
}

// Match runs under m_gateMutex, so it must not call HoldAt, Held or Release, which lock the same
// mutex.
void SimulatedCdWriter::BeforeCommand(const ScsiCommand &Command)
{
    std::unique_lock lock(m_gateMutex);
    if (!m_holdMatch || !m_holdMatch(Command.Cdb))
        return;
    // Cleared at the first match, so one HoldAt holds one command and those that follow pass.
    m_holdMatch = nullptr;
    m_held = true;
    // Waiting gives up m_gateMutex, which lets Held and Release in from another thread.
    m_gate.wait(lock, [this] { return !m_held; });
}

// m_state is kept while the tray is open and counts again once it closes; meanwhile the answer is
// NoDisc.
SimulatedCdWriter::State SimulatedCdWriter::DiscState() const
{
    std::lock_guard lock(m_mutex);
    return m_hasDisc && !m_trayOpen ? m_state : State::NoDisc;
}

std::vector<uint8_t> SimulatedCdWriter::WriteParameters() const
{
    std::lock_guard lock(m_mutex);
    return std::vector<uint8_t>(m_page05, m_page05 + sizeof m_page05);
}

std::vector<uint8_t> SimulatedCdWriter::CueSheet() const
{
    std::lock_guard lock(m_mutex);
    return m_cueSheet;
}

int SimulatedCdWriter::UnderrunsSurvived() const
{
    std::lock_guard lock(m_mutex);
    return m_underruns;
}

int64_t SimulatedCdWriter::SectorsWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_sectorsWritten;
}

int SimulatedCdWriter::BufferHighWater() const
{
    std::lock_guard lock(m_mutex);
    return m_highWater;
}

// Refuses a command during an immediate blank and returns true then, so handlers leave at once.
// m_busyUntil is 0 when nothing runs in the background.
bool SimulatedCdWriter::FailWhileBusy(ScsiReply &R)
{
    const int64_t now = kls::clock().now();
    if (now >= m_busyUntil)
        return false;
    Fail(R, NotReady, 0x04, 0x07); // operation in progress
    // Sense-key specific: the progress indication, of 65536.
    const int64_t span = std::max<int64_t>(1, m_busyUntil - m_busyFrom);
    // 5,000 ms into a blank of 20,000 ms gives 5000 * 65536 / 20000 = 16384, sent as 0x40 0x00.
    // The upper bound keeps the value within its two bytes.
    const uint32_t progress = uint32_t(std::clamp<int64_t>((now - m_busyFrom) * 65536 / span, 0, 65535));
    R.Sense[15] = 0x80;
    R.Sense[16] = uint8_t(progress >> 8);
    R.Sense[17] = uint8_t(progress);
    return true;
}

void SimulatedCdWriter::TestUnitReady(const ScsiCommand &, ScsiReply &R)
{
    if (!FailWithoutDisc(R))
        FailWhileBusy(R);
}

// The sector after the last closed track, 0 when there is none. An open track is not counted.
int SimulatedCdWriter::TracksEnd() const
{
    return m_tracks.empty() ? 0 : m_tracks.back().Start + m_tracks.back().Sectors;
}

// The one address a track-at-once WRITE accepts. On a blank disc it is 0; after a closed track of
// sectors 0 to 999 and a pause of 150 it is 1150; within an open track it follows the last sector
// written.
int SimulatedCdWriter::NextWritable() const
{
    if (m_trackOpen)
        return m_openTrack.Start + m_openTrack.Sectors;
    // Every track after the first begins after a pause the drive writes.
    return m_tracks.empty() ? 0 : TracksEnd() + int(BE16(m_page05 + 14));
}

// Brings the fill level up to the present time at the current write speed. It has to run before
// m_fill is used and before m_writeSpeed changes, or the elapsed time would be charged at the
// wrong speed.
void SimulatedCdWriter::Drain()
{
    const int64_t now = kls::clock().now();
    // A clock that was set back counts as no time passed and does not refill the buffer.
    const int64_t elapsed = std::max<int64_t>(0, now - m_drainedAt);
    m_drainedAt = now;
    if (m_unlimited) {
        m_fill = 0;
        return;
    }
    const double left = m_fill - double(elapsed) * m_writeSpeed; // kB/s are bytes per millisecond
    m_fill = std::max(0.0, left);
    // With 8,000 bytes held, 10 ms at 1,764 kB/s would take 17,640, so the buffer ran dry.
    // Reaching exactly zero does not count. The flag sticks until a write consumes it or the job
    // ends.
    m_ranDry |= m_recording && left < 0;
}

// Sleeps until Bytes more fit; Drain must have run just before. With 2,000,000 bytes held, 100,000
// to come and a buffer of 2,048,000, 52,000 are too many, which takes 30 ms at 1,764 kB/s. The
// sleep happens under the drive's lock, so other threads' calls wait too.
void SimulatedCdWriter::WaitForRoom(int Bytes)
{
    if (m_unlimited || m_writeSpeed <= 0)
        return;
    const double missing = m_fill + Bytes - m_bufferBytes;
    if (missing > 0) {
        kls::clock().sleep(int64_t(std::ceil(missing / m_writeSpeed)));
        // A request larger than the whole buffer waits past the point where it is empty, and Drain
        // would then report an underrun.
        const bool dry = m_ranDry; // waiting for room is no underrun
        Drain();
        m_ranDry = dry;
    }
}

// Waits until the buffer has been written out. The drain time is set again after the sleep, so
// that the slept time is not subtracted a second time from later data.
void SimulatedCdWriter::Flush()
{
    Drain();
    if (!m_unlimited && m_writeSpeed > 0 && m_fill > 0)
        kls::clock().sleep(int64_t(std::ceil(m_fill / m_writeSpeed)));
    m_fill = 0;
    m_drainedAt = kls::clock().now();
}

// Forgets the job in progress without touching the disc's state or its closed tracks.
void SimulatedCdWriter::AbortJob()
{
    m_saoArmed = false;
    m_trackOpen = false;
    m_recording = false;
    m_ranDry = false;
    m_fill = 0;
}

// Ends a recording that broke off. The disc becomes unreadable and unwritable unless this was a
// test write, which leaves it as it was.
void SimulatedCdWriter::Spoil()
{
    if (!TestWrite()) {
        m_state = State::Spoilt;
        m_disc = SimDisc();
    }
    AbortJob();
}

// Turns the open track into a finished one and leaves the disc appendable. Without an open track
// nothing happens, so CLOSE TRACK after a SYNCHRONIZE CACHE that already closed it succeeds.
void SimulatedCdWriter::CloseOpenTrack()
{
    if (!m_trackOpen)
        return;
    // The flags are cleared before the test-write exit, so a rehearsed track ends too, and the
    // next writable address falls back to where it began.
    m_trackOpen = false;
    m_recording = false;
    m_ranDry = false;
    if (TestWrite() || m_openTrack.Sectors == 0)
        return;
    m_tracks.push_back(m_openTrack);
    m_state = State::Open;
    Publish();
}

// The session's tracks must already be in m_tracks, since Publish builds the readable disc from
// them.
void SimulatedCdWriter::FinishSession()
{
    ++m_sessions;
    // Multi-session 11b leaves the disc open for a next session.
    m_state = (m_page05[3] >> 6) == 3 ? State::Open : State::Closed;
    Publish();
}

// Rebuilds m_disc from the closed tracks; the caller holds the lock.
void SimulatedCdWriter::Publish()
{
    SimDisc disc;
    const int n = int(m_tracks.size());
    const int leadOut = TracksEnd();
    for (int i = 0; i < n; ++i) {
        const Track &t = m_tracks[size_t(i)];
        // A track lasts until the next one starts, so the pause belongs to the track before it.
        // With tracks at 0 (1,000 sectors) and 1150, the first is published with 1,150 sectors.
        const int end = i + 1 < n ? m_tracks[size_t(i) + 1].Start : leadOut;
        SimTrack s;
        s.PreEmphasis = t.Control & 1;
        s.CopyPermitted = t.Control & 2;
        s.Data = t.Control & 4;
        s.FourChannel = t.Control & 8;
        s.ByteLength = int64_t(end - t.Start) * RawSectorBytes;
        // The image begins MsfOffset sectors before LBA 0, which leaves room for the first pregap
        // at negative addresses.
        const int64_t base = int64_t(t.Start + MsfOffset) * RawSectorBytes;
        // The closure shares the image instead of copying it, which keeps the bytes alive after
        // another disc is loaded.
        s.Fill = [image = m_image, base](int64_t Offset, uint8_t *Dest, int Count) {
            const int64_t from = base + Offset;
            // What the image does not hold reads as zeros. With data keeping switched off the
            // image stays empty, so the whole track reads as zeros.
            const int64_t have = std::clamp<int64_t>(int64_t(image->size()) - from, 0, Count);
            if (have > 0)
                std::memcpy(Dest, image->data() + from, size_t(have));
            std::memset(Dest + have, 0, size_t(Count - have));
        };
        disc.Tracks.push_back(std::move(s));
    }
    m_disc = std::move(disc);
}

void SimulatedCdWriter::GetConfiguration(const ScsiCommand &C, ScsiReply &R)
{
    const bool in = m_hasDisc && !m_trayOpen;
    const int current = !in ? 0x0000 : m_media == SimMedia::CdR ? 0x0009 : m_media == SimMedia::CdRw ? 0x000A : 0x0008;
    const int requestType = C.Cdb[1] & 0x03;
    const int first = int(BE16(C.Cdb + 2));
    std::vector<uint8_t> d(8);
    PutBE16(d.data() + 6, uint32_t(current));
    // Request type 2 asks for a single feature, so the profile list is left out unless that
    // feature is number 0; the answer is then the 8-byte header alone.
    if (first == 0 || requestType != 2) {
        // The profile list: CD-RW, CD-R, CD-ROM, the current one marked.
        const int profiles[] = {0x000A, 0x0009, 0x0008};
        const uint8_t head[4] = {0x00, 0x00, 0x03, uint8_t(4 * 3)};
        d.insert(d.end(), head, head + 4);
        for (int p : profiles) {
            uint8_t e[4] = {uint8_t(p >> 8), uint8_t(p), uint8_t(p == current ? 1 : 0), 0};
            d.insert(d.end(), e, e + 4);
        }
    }
    // The length leaves out its own four bytes: with the list, 8 + 4 + 12 = 24 bytes are sent and
    // 20 is reported.
    PutBE32(d.data(), uint32_t(d.size() - 4));
    Answer(C, R, d.data(), int(d.size()));
}

// Builds the page from the present state, with one 4-byte entry for each write speed. Three speeds
// make 44 bytes and a length byte of 42; that byte has room for 56 speeds at most.
std::vector<uint8_t> SimulatedCdWriter::CapabilitiesPage() const
{
    const int n = int(m_writeSpeeds.size());
    std::vector<uint8_t> p(size_t(32 + 4 * n));
    p[0] = 0x2A;
    p[1] = uint8_t(p.size() - 2);
    p[2] = 0x03; // reads CD-R and CD-RW
    p[3] = 0x07; // writes CD-R and CD-RW, test write
    p[4] = 0xC1; // buffer-underrun-free recording, multi-session, audio play
    p[5] = 0x03; // CD-DA commands, accurate stream
    p[6] = uint8_t(0x20 | 0x08 | 0x01 | (m_locked ? 0x02 : 0)); // tray, eject, lock
    PutBE16(p.data() + 8, 7056);
    PutBE16(p.data() + 10, 255);
    PutBE16(p.data() + 12, uint32_t(m_bufferBytes / 1024));
    PutBE16(p.data() + 14, uint32_t(m_readSpeed));
    PutBE16(p.data() + 18, uint32_t(m_writeSpeeds.empty() ? 0 : m_writeSpeeds.back()));
    PutBE16(p.data() + 20, uint32_t(m_writeSpeed));
    PutBE16(p.data() + 28, uint32_t(m_writeSpeed));
    PutBE16(p.data() + 30, uint32_t(n));
    for (int i = 0; i < n; ++i) // descending
        PutBE16(p.data() + 32 + 4 * i + 2, uint32_t(m_writeSpeeds[size_t(n - 1 - i)]));
    return p;
}

// Answers with a header, an optional block descriptor and the pages asked for, 0x3F meaning both.
// It needs no disc and does not look at the busy state.
void SimulatedCdWriter::ModeSense(const ScsiCommand &C, ScsiReply &R)
{
    const bool ten = C.Cdb[0] == 0x5A;
    const bool dbd = C.Cdb[1] & 0x08;
    const int control = C.Cdb[2] >> 6;
    const int page = C.Cdb[2] & 0x3F;
    if (page != 0x05 && page != 0x2A && page != 0x3F) {
        Fail(R, IllegalRequest, 0x24, 0x00);
        return;
    }
    if (control == 3) {
        Fail(R, IllegalRequest, 0x39, 0x00); // saving parameters not supported
        return;
    }
    std::vector<uint8_t> pages;
    if (page == 0x05 || page == 0x3F) {
        uint8_t p05[52];
        if (control == 0)
            std::memcpy(p05, m_page05, sizeof p05);
        else if (control == 1)
            std::memcpy(p05, Page05Changeable, sizeof p05);
        else
            DefaultPage05(p05);
        // The mask of changeable bits has zeros here, so the page code and length are put back for
        // the reader to recognise the page.
        p05[0] = 0x05;
        p05[1] = 0x32;
        pages.insert(pages.end(), p05, p05 + sizeof p05);
    }
    if (page == 0x2A || page == 0x3F) {
        std::vector<uint8_t> caps = CapabilitiesPage();
        if (control == 1) // nothing in it can be changed
            std::fill(caps.begin() + 2, caps.end(), 0);
        pages.insert(pages.end(), caps.begin(), caps.end());
    }
    std::vector<uint8_t> d(ten ? 8 : 4);
    if (!dbd) {
        const uint8_t block[8] = {0, 0, 0, 0, 0, 0, 0x08, 0x00};
        d.insert(d.end(), block, block + 8);
        if (ten)
            PutBE16(d.data() + 6, 8);
        else
            d[3] = 8;
    }
    // The length field leaves itself out. Page 5 with a descriptor takes 8 + 8 + 52 = 68 bytes in
    // the long form, reported as 66, and 4 + 8 + 52 = 64 in the short one, reported as 63.
    d.insert(d.end(), pages.begin(), pages.end());
    if (ten)
        PutBE16(d.data(), uint32_t(d.size() - 2));
    else
        d[0] = uint8_t(d.size() - 1);
    Answer(C, R, d.data(), int(d.size()));
}

// Takes a new write parameters page. Everything is checked before the copy at the end, so a
// refused command leaves the old parameters in force.
void SimulatedCdWriter::ModeSelect(const ScsiCommand &C, ScsiReply &R)
{
    const int listLength = int(BE16(C.Cdb + 7));
    if (!(C.Cdb[1] & 0x10)) {
        Fail(R, IllegalRequest, 0x24, 0x00); // pages only in the standard's format
        return;
    }
    if (listLength < 8 || !C.Data || C.DataLength < listLength) {
        Fail(R, IllegalRequest, 0x1A, 0x00); // parameter list length error
        return;
    }
    const uint8_t *d = C.Data;
    // The page follows the 8-byte header and any block descriptors. Without descriptors it starts
    // at 8, and a full page needs a list of 60 bytes.
    const int at = 8 + int(BE16(d + 6));
    // The first test has to come first: it makes sure that the page's length byte, which the
    // second one reads, lies within the list.
    if (at + 2 > listLength || at + 2 + d[at + 1] > listLength) {
        Fail(R, IllegalRequest, 0x1A, 0x00);
        return;
    }
    const uint8_t *p = d + at;
    const int length = p[1];
    if ((p[0] & 0x3F) != 0x05 || length < 0x32) {
        Fail(R, IllegalRequest, 0x26, 0x00); // invalid field in parameter list
        return;
    }
    // Bits outside the mask must be sent back as they are now, so a host has to read the page and
    // alter it rather than build it from nothing. The length check above covers the reads up to
    // byte 51.
    for (int i = 2; i < int(sizeof m_page05); ++i)
        if ((p[i] & ~Page05Changeable[i]) != (m_page05[i] & ~Page05Changeable[i])) {
            Fail(R, IllegalRequest, 0x26, 0x00);
            return;
        }
    const int writeType = p[2] & 0x0F;
    const int blockType = p[4] & 0x0F;
    const bool linkSizeValid = p[2] & 0x20;
    const bool dataTrack = p[3] & 0x04;
    // Session-at-once passes with any block type, as WRITE then takes raw sectors regardless.
    // Track-at-once needs raw blocks for audio and 2,048-byte blocks for data.
    const bool blockFits = writeType == 2 || (blockType == 0 && !dataTrack) || (blockType == 8 && dataTrack);
    if ((writeType != 1 && writeType != 2) || !blockFits || (linkSizeValid && p[5] != 7)) {
        Fail(R, IllegalRequest, 0x26, 0x00);
        return;
    }
    std::memcpy(m_page05 + 2, p + 2, sizeof m_page05 - 2);
}

void SimulatedCdWriter::ReadDiscInformation(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    uint8_t d[34] = {};
    PutBE16(d, 32);
    int status = 0, session = 0;
    switch (m_state) {
    case State::Blank: break;
    case State::Open: status = 1, session = 1; break;
    case State::Closed: status = 2, session = 3; break;
    default: status = 1, session = 2; break; // a damaged session
    }
    if (m_media == SimMedia::CdRom)
        status = 2, session = 3;
    // Bits 0 and 1 are the disc status, bits 2 and 3 the last session's state, bit 4 marks an
    // erasable disc. A closed CD-RW gives 0x10 | 3 << 2 | 2 = 0x1E, an open CD-R 0x05.
    d[2] = uint8_t((m_media == SimMedia::CdRw ? 0x10 : 0) | session << 2 | status);
    const int n = int(m_tracks.size());
    const bool appendable = m_state == State::Blank || m_state == State::Open;
    d[3] = 1;
    // An appendable disc counts the session still to be written, and likewise the next track
    // below: with one track closed, the last track number is 2.
    d[4] = uint8_t(std::max(1, m_sessions + (appendable ? 1 : 0)));
    d[5] = 1;
    d[6] = uint8_t(appendable ? n + 1 : std::max(1, n));
    d[7] = 0x20; // unrestricted use
    if (appendable) {
        const uint8_t leadIn[4] = {0x00, 97, 27, 0}; // the lead-in start the disc's pre-groove gives
        std::memcpy(d + 16, leadIn, 4);
        PutMsf(d + 20, m_capacity);
    } else {
        std::memset(d + 16, 0xFF, 8);
    }
    Answer(C, R, d, sizeof d);
}

// Finds a track by address (type 0) or by number (type 1); other types are refused. On an
// appendable disc the space still to be written answers as one more track, which is how a host
// learns the next writable address.
void SimulatedCdWriter::ReadTrackInformation(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    const int type = C.Cdb[1] & 0x03;
    const int value = int(BE32(C.Cdb + 2));
    const int n = int(m_tracks.size());
    const bool appendable = m_state == State::Blank || m_state == State::Open;
    int track = -1; // index into m_tracks, n for the invisible track
    if (type == 1) {
        if (value >= 1 && value <= n)
            track = value - 1;
        else if (appendable && (value == n + 1 || value == 0xFF))
            track = n;
    } else if (type == 0) {
        // An address in the pause between two tracks belongs to neither and is refused, although
        // the length reported below includes that pause.
        for (int i = 0; i < n; ++i)
            if (value >= m_tracks[size_t(i)].Start && value < m_tracks[size_t(i)].Start + m_tracks[size_t(i)].Sectors)
                track = i;
        if (track < 0 && appendable && value >= TracksEnd())
            track = n;
    }
    if (track < 0 || m_state == State::Spoilt) {
        Fail(R, IllegalRequest, 0x24, 0x00);
        return;
    }
    uint8_t d[36] = {};
    PutBE16(d, 34);
    d[2] = uint8_t(track + 1);
    if (track < n) {
        const Track &t = m_tracks[size_t(track)];
        const int end = track + 1 < n ? m_tracks[size_t(track) + 1].Start : TracksEnd();
        d[3] = 1;
        d[5] = t.Control & 0x0F;
        d[6] = t.Control & 4 ? 0x01 : 0x00;
        d[7] = 0x02; // last recorded address valid
        PutBE32(d + 8, uint32_t(t.Start));
        PutBE32(d + 24, uint32_t(end - t.Start));
        PutBE32(d + 28, uint32_t(t.Start + t.Sectors - 1));
    } else {
        // While a track is open its start stays put and the next address moves on: a track begun
        // at 1150 with 100 sectors written reports 1150 and 1250.
        const int start = m_trackOpen ? m_openTrack.Start : NextWritable();
        const int next = NextWritable();
        d[3] = uint8_t(m_sessions + 1);
        d[5] = m_page05[3] & 0x0F;
        d[6] = 0x40 | 0x0F; // blank, no data mode yet
        d[7] = 0x01;        // next writable address valid
        PutBE32(d + 8, uint32_t(start));
        PutBE32(d + 12, uint32_t(next));
        PutBE32(d + 16, uint32_t(std::max(0, m_capacity - next)));
        PutBE32(d + 24, uint32_t(std::max(0, m_capacity - next)));
    }
    Answer(C, R, d, sizeof d);
}

// Nothing is calibrated; a writable disc simply gets a good answer. The unsupported case comes
// first, so it is reported even with no disc in the drive.
void SimulatedCdWriter::SendOpc(const ScsiCommand &, ScsiReply &R)
{
    if (WriterFaults.OpcUnsupported) {
        Fail(R, IllegalRequest, 0x20, 0x00); // invalid command operation code
        return;
    }
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    if (m_media == SimMedia::CdRom)
        Fail(R, IllegalRequest, 0x30, 0x05); // cannot write: incompatible format
}

// Checks the layout of a session-at-once recording and arms the job. An entry has eight bytes:
// control and address type, track, index, data form, one byte not looked at, then minute, second
// and frame. Nothing is stored until the whole sheet has passed.
void SimulatedCdWriter::SendCueSheet(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    const int size = int(BE24(C.Cdb + 6));
    if (m_state != State::Blank || m_media == SimMedia::CdRom || WriteType() != 2) {
        Fail(R, IllegalRequest, 0x2C, 0x00); // command sequence error
        return;
    }
    // Three entries are the least that can work: lead-in, one position and lead-out.
    if (size < 24 || size % 8 != 0 || !C.Data || C.DataLength < size) {
        Fail(R, IllegalRequest, 0x26, 0x00);
        return;
    }
    auto bad = [&R] { Fail(R, IllegalRequest, 0x26, 0x00); };
    const uint8_t *e = C.Data;
    const int count = size / 8;
    auto lba = [&](int i) { return MsfToLba(e + 8 * i + 5); };
    auto msfValid = [&](int i) { return e[8 * i + 6] < 60 && e[8 * i + 7] < 75; };
    if (e[1] != 0x00 || e[8 * (count - 1) + 1] != 0xAA)
        return bad(); // lead-in first, lead-out last
    std::vector<CueTrack> tracks;
    // No position may lie before -150, and the first one must be exactly there.
    int previous = -150;
    for (int i = 1; i < count - 1; ++i) {
        const uint8_t *x = e + 8 * i;
        const int number = x[1], index = x[2];
        if (!msfValid(i) || lba(i) < previous || x[3] != 0x00 || (x[0] & 0x0F) != 1)
            return bad(); // audio only, positions in order
        previous = lba(i);
        // An entry with a new track number opens the next track, and numbers must run from 1
        // without gaps: 1, 1, 2, 2 passes, 1, 3 does not.
        const bool next = tracks.empty() || tracks.back().Number != number;
        if (next && number != int(tracks.size()) + 1)
            return bad();
        // INT_MIN marks a track whose index 1 has not been seen; one that still has it after the
        // loop makes the sheet invalid.
        if (next)
            tracks.push_back({number, INT_MIN, uint8_t(x[0] >> 4)});
        if (index == 1)
            tracks.back().Start = lba(i);
        if (i == 1 && lba(i) != -150)
            return bad(); // the program area starts with the first pregap
    }
    const int leadOut = lba(count - 1);
    if (tracks.empty() || !msfValid(count - 1) || leadOut < previous)
        return bad();
    for (const CueTrack &t : tracks)
        if (t.Start == INT_MIN)
            return bad();
    if (leadOut > m_capacity) {
        Fail(R, IllegalRequest, 0x21, 0x00); // beyond the disc's last lead-out
        return;
    }
    m_cueSheet.assign(e, e + size);
    m_cueTracks = std::move(tracks);
    m_saoLeadOut = leadOut;
    // Program data has to start with the first pregap, so the first sector expected is -150 and
    // not 0.
    m_saoNext = -150;
    m_saoArmed = true;
    // This data form in the lead-in entry announces CD-TEXT, and WRITE then also accepts addresses
    // before -150, counting up from LeadInStart, which works out as -11625.
    m_saoText = e[3] == 0x41;
    m_leadInNext = LeadInStart;
    m_leadIn.clear();
}

std::vector<uint8_t> SimulatedCdWriter::CdTextPacks() const
{
    std::lock_guard lock(m_mutex);
    return m_cdText;
}

// Takes sectors into the simulated buffer. The order matters: state of the disc, lead-in text,
// injected faults, address, underrun, and only then the bookkeeping, so a refused write does not
// move the next expected address.
void SimulatedCdWriter::Write(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    // Signed, because the pregap and lead-in have negative addresses: -150 arrives as 0xFFFFFF6A.
    const int lba = int(int32_t(BE32(C.Cdb + 2)));
    const int count = int(BE16(C.Cdb + 7));
    if (m_media == SimMedia::CdRom || m_state == State::Closed || m_state == State::Spoilt) {
        Fail(R, m_media == SimMedia::CdRom ? DataProtect : IllegalRequest, m_media == SimMedia::CdRom ? 0x27 : 0x21,
             m_media == SimMedia::CdRom ? 0x00 : 0x02); // write protected / invalid address for write
        return;
    }
    const bool sao = WriteType() == 2;
    const int block = sao ? RawSectorBytes : BlockBytes(m_page05[4] & 0x0F);
    if (count <= 0)
        return;
    // The lead-in's CD-TEXT: sub-channel sectors from its start up to the
    // first pregap.
    if (sao && m_saoArmed && m_saoText && lba < -150) {
        // Lead-in sectors are 96 bytes of sub-channel, four packs each. They must follow one
        // another without a gap and may end at -150 but not run past it.
        if (lba != m_leadInNext || lba + count > -150 || C.DataLength < count * 96) {
            Fail(R, IllegalRequest, 0x21, 0x02);
            return;
        }
        if (!TestWrite())
            m_leadIn.insert(m_leadIn.end(), C.Data, C.Data + count * 96);
        m_leadInNext += count;
        // From here on an eject counts as breaking off a recording and spoils the disc.
        m_recording = true;
        R.Transferred = count * 96;
        return;
    }
    if (!C.Data || C.DataLength < count * block) {
        Fail(R, IllegalRequest, 0x24, 0x00);
        return;
    }
    // The faults are tested before the address, so they also strike a misplaced write. A fault
    // switches itself off when it has done its work, and a repeated command then gets past it.
    SimWriterFaults &f = WriterFaults;
    if (Reaches(f.TrayOpenAtLba, lba, count)) {
        f.TrayOpenAtLba = SimWriterFaults::Never;
        Spoil();
        m_trayOpen = true;
        // Only noted here, since the lock is held; the listeners hear of it after the command.
        NotifyMedia(false);
        Fail(R, NotReady, 0x3A, 0x02); // medium not present, tray open
        return;
    }
    if (Reaches(f.SilentAtLba, lba, count)) {
        f.SilentAtLba = SimWriterFaults::Never;
        StopAnswering();
        return;
    }
    if (Reaches(f.WriteErrorAtLba, lba, count)) {
        f.WriteErrorAtLba = SimWriterFaults::Never;
        Spoil();
        Fail(R, MediumError, 0x0C, 0x00); // write error
        return;
    }
    if (Reaches(f.LongWriteAtLba, lba, count)) {
        // With LongWriteTimes at 2, the first and second attempts are refused and the third clears
        // the fault and writes. The host must repeat the same address, as nothing was taken.
        if (m_longWritesLeft < 0)
            m_longWritesLeft = f.LongWriteTimes;
        if (m_longWritesLeft > 0) {
            --m_longWritesLeft;
            Fail(R, NotReady, 0x04, 0x08); // long write in progress
            return;
        }
        f.LongWriteAtLba = SimWriterFaults::Never;
        m_longWritesLeft = -1;
    }
    // Where the sectors must go.
    if (sao) {
        if (!m_saoArmed) {
            Fail(R, IllegalRequest, 0x2C, 0x00);
            return;
        }
        // Sectors must come without gaps or repeats and end by the lead-out named in the cue
        // sheet.
        if (lba != m_saoNext || lba + count > m_saoLeadOut) {
            Fail(R, IllegalRequest, 0x21, 0x02); // invalid address for write
            return;
        }
    } else {
        const int expected = NextWritable();
        if (lba != expected || lba + count > m_capacity) {
            Fail(R, IllegalRequest, 0x21, 0x02);
            return;
        }
    }
    // The buffer: it must not have run dry while a recording went on.
    Drain();
    // Taken and cleared together, so one dry spell is counted once.
    bool dry = m_ranDry;
    m_ranDry = false;
    if (Reaches(f.StallAtLba, lba, count)) {
        f.StallAtLba = SimWriterFaults::Never;
        // A stall before recording has begun does no harm, as there is no stream to interrupt yet.
        dry = m_recording;
        m_fill = 0;
    }
    if (dry) {
        // Bit 0x40 of the parameters switches on underrun protection; without it a dry buffer
        // costs the disc.
        if (!(m_page05[2] & 0x40)) {
            Spoil();
            Fail(R, MediumError, 0x0C, 0x09); // write error: loss of streaming
            return;
        }
        ++m_underruns; // buffer-underrun-free recording pauses and goes on
    }
    // Room is made before the bytes are added, so the level stays within the buffer unless a
    // single request is larger than that.
    WaitForRoom(count * block);
    m_fill += count * block;
    m_highWater = std::max(m_highWater, int(m_fill));
    m_recording = true;
    // Test writes are counted here too, although their data is not kept.
    m_sectorsWritten += count;
    if (sao) {
        m_saoNext += count;
    } else {
        // A track-at-once track opens with its first write and takes its control bits from the
        // parameters in force at that moment.
        if (!m_trackOpen) {
            m_trackOpen = true;
            m_openTrack = {lba, 0, uint8_t(m_page05[3] & 0x0F)};
        }
        m_openTrack.Sectors += count;
    }
    if (m_keepData && !TestWrite()) {
        std::vector<uint8_t> &image = *m_image;
        const size_t end = size_t(lba + MsfOffset + count) * RawSectorBytes;
        if (image.size() < end)
            image.resize(end, 0);
        // A sector has a slot of 2,352 bytes in the image whatever the block size. A 2,048-byte
        // block sits at the start of its slot, and the remaining 304 bytes are zeroed.
        for (int s = 0; s < count; ++s) {
            uint8_t *to = image.data() + size_t(lba + MsfOffset + s) * RawSectorBytes;
            std::memcpy(to, C.Data + size_t(s) * size_t(block), size_t(block));
            std::memset(to + block, 0, size_t(RawSectorBytes - block));
        }
    }
    R.Transferred = count * block;
}

// Waits for the buffer to empty and then finishes what can be finished: the open track in
// track-at-once, or the whole session once its last sector before the lead-out has arrived.
void SimulatedCdWriter::SynchronizeCache(const ScsiCommand &, ScsiReply &R)
{
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    Flush();
    if (!m_saoArmed) {
        // Track-at-once: the drive writes the track's run-out and closes it.
        if (WriteType() == 1)
            CloseOpenTrack();
        return;
    }
    if (m_saoNext == m_saoLeadOut) {
        // The whole session arrived: lead-in and lead-out are written.
        m_saoArmed = false;
        m_recording = false;
        if (TestWrite())
            return;
        for (size_t i = 0; i < m_cueTracks.size(); ++i) {
            const CueTrack &t = m_cueTracks[i];
            // Tracks run from index 1 to the next index 1, so a later pregap goes to the track
            // before it. Starts at 0 and 20000 with the lead-out at 45000 give 20,000 and 25,000
            // sectors.
            const int end = i + 1 < m_cueTracks.size() ? m_cueTracks[i + 1].Start : m_saoLeadOut;
            m_tracks.push_back({t.Start, end - t.Start, t.Control});
        }
        m_cdText = m_saoText ? CdTextFromLeadIn(m_leadIn) : std::vector<uint8_t>();
        FinishSession();
    } else if (m_saoNext > -150) {
        Spoil(); // the session stops in the middle
    }
}

// Function 1 closes the open track, function 2 the session. Both write out the buffer first.
void SimulatedCdWriter::CloseTrackSession(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    const int function = C.Cdb[2] & 0x07;
    if (function != 1 && function != 2) {
        Fail(R, IllegalRequest, 0x24, 0x00);
        return;
    }
    Flush();
    if (function == 1) {
        CloseOpenTrack();
        return;
    }
    // The open track has to be closed first, or the finished session would lack it.
    CloseOpenTrack();
    m_recording = false;
    // A disc that is already closed answers well, so a host may send this after a session-at-once
    // job that SYNCHRONIZE CACHE has finished.
    if (TestWrite() || m_state == State::Closed)
        return;
    if (m_state != State::Open) {
        Fail(R, IllegalRequest, 0x2C, 0x00); // nothing written to close
        return;
    }
    FinishSession();
}

void SimulatedCdWriter::Blank(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R) || FailWhileBusy(R))
        return;
    if (m_media != SimMedia::CdRw) {
        Fail(R, IllegalRequest, 0x30, 0x05); // not an erasable medium
        return;
    }
    const int type = C.Cdb[1] & 0x07;
    if (type > 1) {
        Fail(R, IllegalRequest, 0x24, 0x00);
        return;
    }
    // A full blank passes the whole disc at the write speed; a minimal one
    // only the lead-in and the table of contents.
    const double sectorsPerMs = std::max(1, m_writeSpeed) * 1000.0 / RawSectorBytes / 1000.0;
    // At 1,764 kB/s the drive passes 1764 / 2352 = 0.75 sectors a millisecond, so a full blank of
    // 360,000 sectors takes 480,000 ms. A minimal blank takes a fixed 20 seconds.
    const int64_t ms = type == 0 ? int64_t(std::ceil(m_capacity / sectorsPerMs)) : 20000;
    const bool immediate = C.Cdb[1] & 0x10;
    if (!immediate)
        kls::clock().sleep(ms);
    Load(SimMedia::CdRw, m_capacity, State::Blank);
    if (immediate) {
        // Set after Load, which resets m_busyUntil. The disc is blank from now on, but commands
        // that ask FailWhileBusy are refused until the time is up.
        m_busyFrom = kls::clock().now();
        m_busyUntil = m_busyFrom + ms;
    }
}

void SimulatedCdWriter::SetCdSpeed(const ScsiCommand &C, ScsiReply &)
{
    const int read = int(BE16(C.Cdb + 2));
    const int write = int(BE16(C.Cdb + 4));
    m_readSpeed = read == 0xFFFF ? 7056 : std::clamp(read, 176, 7056);
    if (m_writeSpeeds.empty())
        return;
    // The list is ascending, so the last speed that fits wins: of 706, 1411 and 2822, a request
    // for 2000 picks 1411. One below the slowest gets the slowest, and 0xFFFF the fastest.
    int chosen = m_writeSpeeds.front();
    for (int s : m_writeSpeeds)
        if (write == 0xFFFF || s <= write)
            chosen = s;
    // The time up to now is settled at the old speed before the new one applies.
    Drain();
    m_writeSpeed = chosen;
}

void SimulatedCdWriter::ReadBufferCapacity(const ScsiCommand &C, ScsiReply &R)
{
    Drain();
    uint8_t d[12] = {};
    PutBE16(d, 10);
    PutBE32(d + 4, uint32_t(m_bufferBytes));
    // A partly drained byte counts as occupied, so the free space is not overstated, and a buffer
    // made smaller than its contents reports zero.
    PutBE32(d + 8, uint32_t(std::max(0, m_bufferBytes - int(std::ceil(m_fill)))));
    Answer(C, R, d, sizeof d);
}

} // namespace kls::cdrom
