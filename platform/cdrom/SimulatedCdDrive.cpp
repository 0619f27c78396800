/*
 * Plays the part of a CD drive in memory. Execute applies the configured faults, then finds the
 * handler for the opcode and runs it with m_mutex held, so the handlers use the disc and play
 * state without locking. No timer moves the audio: the position is worked out from the clock
 * whenever it is asked for. Media changes reach the listeners after m_mutex is released. The bus
 * gives out handles that share ownership of its drives, so all handles to a path see the same disc
 * and state.
 */
#include "platform/cdrom/SimulatedCdDrive.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <cstring>

namespace kls::cdrom {

// The bytes sit behind a shared pointer inside Fill, so copying the track, as DiscCopy does, does
// not copy them. Fill checks no range: Offset + Count must stay within ByteLength.
SimTrack SimTrack::FromBytes(std::vector<uint8_t> Bytes)
{
    SimTrack t;
    auto held = std::make_shared<std::vector<uint8_t>>(std::move(Bytes));
    t.ByteLength = int64_t(held->size());
    t.Fill = [held](int64_t Offset, uint8_t *Dest, int Count) {
        std::memcpy(Dest, held->data() + Offset, size_t(Count));
    };
    return t;
}

// Tracks lie back to back from LBA 0: with 300 and 200 sectors, index 1 starts at 300 and index 2
// gives 500, the lead-out. Higher indexes give the lead-out too.
int SimDisc::StartLba(int Index) const
{
    int lba = 0;
    for (int i = 0; i < Index && i < int(Tracks.size()); ++i)
        lba += Tracks[size_t(i)].Sectors();
    return lba;
}

int SimDisc::LeadOut() const { return StartLba(int(Tracks.size())); }

// Gives the index in Tracks, not the track number. With tracks of 300 and 200 sectors, 299 gives
// 0, 300 gives 1, and 500 or a negative address gives -1.
int SimDisc::TrackAt(int Lba) const
{
    int start = 0;
    for (int i = 0; i < int(Tracks.size()); ++i) {
        const int end = start + Tracks[size_t(i)].Sectors();
        if (Lba >= start && Lba < end)
            return i;
        start = end;
    }
    return -1;
}

SimulatedCdDrive::SimulatedCdDrive(std::string Vendor, std::string Product)
    : m_vendor(std::move(Vendor)), m_product(std::move(Product))
{
    // The handlers made here capture this, so the table is valid for this object alone.
    auto bind = [this](void (SimulatedCdDrive::*F)(const ScsiCommand &, ScsiReply &)) {
        return [this, F](const ScsiCommand &C, ScsiReply &R) { (this->*F)(C, R); };
    };
    m_handlers[0x00] = [this](const ScsiCommand &, ScsiReply &R) { FailWithoutDisc(R); }; // TEST UNIT READY
    m_handlers[0x12] = bind(&SimulatedCdDrive::Inquiry);
    m_handlers[0x43] = bind(&SimulatedCdDrive::ReadToc);
    m_handlers[0xBE] = bind(&SimulatedCdDrive::ReadCd);
    m_handlers[0x1A] = bind(&SimulatedCdDrive::ModeSense);
    m_handlers[0x5A] = bind(&SimulatedCdDrive::ModeSense);
    m_handlers[0x15] = [](const ScsiCommand &, ScsiReply &) {}; // MODE SELECT (6): taken
    m_handlers[0x55] = [](const ScsiCommand &, ScsiReply &) {}; // MODE SELECT (10): taken
    m_handlers[0x1B] = bind(&SimulatedCdDrive::StartStop);
    m_handlers[0x1E] = [](const ScsiCommand &, ScsiReply &) {}; // PREVENT ALLOW MEDIUM REMOVAL
    m_handlers[0x46] = bind(&SimulatedCdDrive::GetConfiguration);
    m_handlers[0x42] = bind(&SimulatedCdDrive::ReadSubChannel);
    m_handlers[0x47] = bind(&SimulatedCdDrive::PlayAudioMsf);
    m_handlers[0x4B] = bind(&SimulatedCdDrive::PauseResume);
    m_handlers[0x4E] = bind(&SimulatedCdDrive::StopPlay);
    m_handlers[0x2B] = bind(&SimulatedCdDrive::Seek);
}

SimulatedCdDrive::~SimulatedCdDrive() = default;

void SimulatedCdDrive::InsertDisc(SimDisc Disc)
{
    {
        std::lock_guard lock(m_mutex);
        m_disc = std::move(Disc);
        m_hasDisc = true;
        m_trayOpen = false;
        m_audio = Audio::None;
        m_playLba = 0;
    }
    // Called after the lock is released, so a listener may ask the drive for its state.
    FireMedia(true);
}

void SimulatedCdDrive::RemoveDisc()
{
    {
        std::lock_guard lock(m_mutex);
        // The tracks stay in m_disc; m_hasDisc alone decides whether the other methods show them.
        m_hasDisc = false;
        m_audio = Audio::None;
    }
    FireMedia(false);
}

// Ends the silence that makes Execute time out. The disc, the tray and the play state stay as they
// are.
void SimulatedCdDrive::Reset()
{
    ++m_resets;
    m_silent = false;
}

int SimulatedCdDrive::AddMediaListener(MediaListener Listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners[m_nextListener] = std::move(Listener);
    return m_nextListener++;
}

void SimulatedCdDrive::RemoveMediaListener(int Id)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(Id);
}

// Runs the listeners with m_listenerMutex held, so a removal on another thread waits for the
// running round, and a removed listener is not called afterwards. A listener must not remove
// itself from inside the call, as that would change the map during the loop.
void SimulatedCdDrive::FireMedia(bool Present)
{
    std::lock_guard lock(m_listenerMutex);
    for (auto &l : m_listeners)
        l.second(Present);
}

SimDisc SimulatedCdDrive::DiscCopy() const
{
    std::lock_guard lock(m_mutex);
    return m_hasDisc ? m_disc : SimDisc{};
}

bool SimulatedCdDrive::HasDisc() const
{
    std::lock_guard lock(m_mutex);
    return m_hasDisc;
}

// Adds or replaces a handler without taking m_mutex, so call it while no command is running.
void SimulatedCdDrive::SetHandler(uint8_t Opcode, Handler H) { m_handlers[Opcode] = std::move(H); }

// Gives an empty function for an unknown opcode, so test it before calling. A replacement handler
// can use it to keep the former one and call it.
SimulatedCdDrive::Handler SimulatedCdDrive::HandlerOf(uint8_t Opcode) const
{
    const auto h = m_handlers.find(Opcode);
    return h == m_handlers.end() ? Handler() : h->second;
}

std::vector<uint8_t> SimulatedCdDrive::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

int SimulatedCdDrive::Count(uint8_t Opcode) const
{
    std::lock_guard lock(m_mutex);
    return int(std::count(m_commands.begin(), m_commands.end(), Opcode));
}

void SimulatedCdDrive::ClearCommands()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

// Builds fixed-format sense data: 8 bytes and the 10 more announced in byte 7 make the length of
// 18. Key and ASC go where ScsiReply::senseKey() and asc() look for them.
void SimulatedCdDrive::Fail(ScsiReply &Reply, int Key, int Asc, int Ascq)
{
    Reply.TargetStatus = StatusCheckCondition;
    std::memset(Reply.Sense, 0, sizeof(Reply.Sense));
    Reply.Sense[0] = 0x70;
    Reply.Sense[2] = uint8_t(Key);
    Reply.Sense[7] = 10;
    Reply.Sense[12] = uint8_t(Asc);
    Reply.Sense[13] = uint8_t(Ascq);
    Reply.SenseLength = 18;
    Reply.Transferred = 0;
}

// Cuts the reply to the caller's buffer, going by DataLength and not by the allocation length in
// the command block: 36 bytes for a buffer of 8 copy 8 and report 8.
void SimulatedCdDrive::Answer(const ScsiCommand &Command, ScsiReply &Reply, const uint8_t *Bytes, int Count)
{
    const int n = std::clamp(std::min(Count, Command.DataLength), 0, Count);
    if (n > 0 && Command.Data)
        std::memcpy(Command.Data, Bytes, size_t(n));
    Reply.Transferred = Command.Data ? n : 0;
}

// True means the reply already carries the error and the handler must return. A disc on an open
// tray counts as absent; the last sense byte tells an open tray (2) from a closed one (1).
bool SimulatedCdDrive::FailWithoutDisc(ScsiReply &Reply)
{
    if (m_hasDisc && !m_trayOpen)
        return false;
    Fail(Reply, 0x02, 0x3A, m_trayOpen ? 0x02 : 0x01); // medium not present
    return true;
}

ScsiReply SimulatedCdDrive::Execute(const ScsiCommand &Command)
{
    BeforeCommand(Command);
    ScsiReply reply;
    const uint8_t op = Command.Cdb[0];
    auto silence = [&] {
        // The drive keeps silent; the command is aborted when its time runs out.
        kls::clock().sleep(Command.TimeoutMs);
        ScsiReply none;
        none.TimedOut = true;
        return none;
    };
    if (Faults.NoAnswer || m_silent)
        return silence();
    std::optional<bool> media;
    {
        std::lock_guard lock(m_mutex);
        // Noted before the faults are applied, so Commands and Count include commands that fail. A
        // command that meets a silent drive on entry has returned before this point.
        m_commands.push_back(op);
        const bool mediumCommand = op == 0x00 || op == 0x43 || op == 0xBE || op == 0x42 || op == 0x47 || op == 0x2B;
        // Each failing command uses up one unit attention, and INQUIRY passes without using one.
        // With a count of 2, a caller that retries once, like MciCdAudio::Send, still ends with an
        // error.
        if (op != 0x12 && Faults.UnitAttentions > 0) {
            --Faults.UnitAttentions;
            Fail(reply, 0x06, 0x28, 0x00); // not ready to ready change, medium may have changed
        } else if (mediumCommand && Faults.NotReady) {
            Fail(reply, 0x02, 0x04, 0x01); // becoming ready
        } else if (op == Faults.RefusedOpCode) {
            Fail(reply, 0x05, 0x24, 0x00); // invalid field in CDB
        } else {
            const auto h = m_handlers.find(op);
            if (h == m_handlers.end())
                Fail(reply, 0x05, 0x20, 0x00); // invalid command operation code
            else
                h->second(Command, reply);
        }
        // Taken and cleared under the lock, so one change is reported once; the listeners run
        // after the block.
        media = m_pendingMedia;
        m_pendingMedia.reset();
    }
    if (media)
        FireMedia(*media);
    // Looked at again because the drive may have fallen silent during the command. The answer is
    // then withheld although the command took effect.
    if (m_silent)
        return silence();
    return reply;
}

void SimulatedCdDrive::Inquiry(const ScsiCommand &C, ScsiReply &R)
{
    uint8_t d[36] = {};
    d[0] = 0x05;
    d[1] = 0x80;
    d[2] = 0x05;
    d[3] = 0x02;
    // Counts the bytes after this one: 36 - 5 = 31.
    d[4] = 31;
    // The text fields have a fixed width and no end mark: short text is padded with spaces, long
    // text is cut.
    auto put = [&](int At, int Width, const std::string &Text) {
        for (int i = 0; i < Width; ++i)
            d[At + i] = i < int(Text.size()) ? uint8_t(Text[size_t(i)]) : uint8_t(' ');
    };
    put(8, 8, m_vendor);
    put(16, 16, m_product);
    put(32, 4, "1.00");
    Answer(C, R, d, sizeof d);
}

void SimulatedCdDrive::ReadToc(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R))
        return;
    const bool msf = C.Cdb[1] & 0x02;
    const int format = C.Cdb[2] & 0x0F;
    if (format != 0) {
        Fail(R, 0x05, 0x24, 0x00); // invalid field in CDB
        return;
    }
    // Tracks below this number are left out, but the lead-out is added regardless, so asking from
    // AAh yields the lead-out alone.
    const int from = C.Cdb[6];
    std::vector<uint8_t> d(4);
    auto entry = [&](int Control, int Track, int Lba) {
        uint8_t e[8] = {};
        e[1] = uint8_t(0x10 | Control); // ADR 1: position
        e[2] = uint8_t(Track);
        // An MSF address takes 3 bytes and leaves byte 4 zero; an LBA fills all 4.
        if (msf)
            LbaToMsf(Lba, e + 5);
        else
            PutBE32(e + 4, uint32_t(Lba));
        d.insert(d.end(), e, e + 8);
    };
    const int count = int(m_disc.Tracks.size());
    for (int i = 0; i < count; ++i) {
        const SimTrack &t = m_disc.Tracks[size_t(i)];
        const int number = m_disc.FirstTrack + i;
        if (number < from)
            continue;
        entry((t.PreEmphasis ? 1 : 0) | (t.CopyPermitted ? 2 : 0) | (t.Data ? 4 : 0) | (t.FourChannel ? 8 : 0), number,
              m_disc.StartLba(i));
    }
    // The lead-out takes its data flag from the last track; count guards back() on a disc without
    // tracks.
    entry(count && m_disc.Tracks.back().Data ? 4 : 0, 0xAA, m_disc.LeadOut());
    // The length leaves out its own 2 bytes: ten tracks and the lead-out make 92 bytes and store
    // 90.
    PutBE16(d.data(), uint32_t(d.size() - 2));
    d[2] = uint8_t(m_disc.FirstTrack);
    d[3] = uint8_t(m_disc.FirstTrack + count - 1);
    Answer(C, R, d.data(), int(d.size()));
    // This fault shortens the reported count alone; the buffer has been filled as usual.
    R.Transferred = std::max(0, R.Transferred - Faults.ShortReplyBytes);
}

void SimulatedCdDrive::ReadCd(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R))
        return;
    // A negative setting turns this fault off. With 3, three reads succeed and the next finds the
    // disc gone; the listeners are not told.
    if (Faults.RemoveMediumAfterReads >= 0 && m_readsAnswered >= Faults.RemoveMediumAfterReads) {
        m_hasDisc = false;
        Fail(R, 0x02, 0x3A, 0x00);
        return;
    }
    const int lba = int(BE32(C.Cdb + 2));
    const int count = int(BE24(C.Cdb + 6));
    if (lba < 0 || count < 0 || lba + count > m_disc.LeadOut()) {
        Fail(R, 0x05, 0x21, 0x00); // logical block address out of range
        return;
    }
    // The product is 64-bit because a 24-bit sector count times the raw sector size can exceed an
    // int.
    if (int64_t(count) * RawSectorBytes > C.DataLength || !C.Data) {
        Fail(R, 0x05, 0x24, 0x00);
        return;
    }
    // Reads that touch the bad sector fail UnreadableTimes times and then succeed: with 2, the
    // third try gets the data.
    if (Faults.UnreadableLba >= lba && Faults.UnreadableLba < lba + count && m_unreadableHits < Faults.UnreadableTimes) {
        ++m_unreadableHits;
        Fail(R, 0x03, 0x11, 0x05); // L-EC uncorrectable error
        // The top bit marks bytes 3 to 6 as valid; they name the sector that failed, which need
        // not be the first one asked for.
        R.Sense[0] |= 0x80;
        PutBE32(R.Sense + 3, uint32_t(Faults.UnreadableLba));
        return;
    }
    ++m_readsAnswered;
    uint8_t *out = C.Data;
    for (int s = lba; s < lba + count; ++s, out += RawSectorBytes) {
        // The range check above keeps s below the lead-out, so a track is found for each sector.
        const int index = m_disc.TrackAt(s);
        const SimTrack &t = m_disc.Tracks[size_t(index)];
        const int64_t offset = int64_t(s - m_disc.StartLba(index)) * RawSectorBytes;
        // The last sector of a track may be partly covered: with 100 bytes left, 100 are copied
        // and the rest of the sector is zeroed.
        const int have = int(std::clamp<int64_t>(t.ByteLength - offset, 0, RawSectorBytes));
        if (have > 0)
            t.Fill(offset, out, have);
        std::memset(out + have, 0, size_t(RawSectorBytes - have));
    }
    R.Transferred = std::max(0, count * RawSectorBytes - Faults.ShortReplyBytes);
}

void SimulatedCdDrive::ModeSense(const ScsiCommand &C, ScsiReply &R)
{
    const bool ten = C.Cdb[0] == 0x5A;
    const bool dbd = C.Cdb[1] & 0x08;
    const int page = C.Cdb[2] & 0x3F;
    // The capabilities page is the one page held, so a request for all pages (3Fh) gets the same
    // answer.
    if (page != 0x2A && page != 0x3F) {
        Fail(R, 0x05, 0x24, 0x00);
        return;
    }
    uint8_t caps[28] = {};
    caps[0] = 0x2A;
    // Page length without its first 2 bytes: 28 - 2.
    caps[1] = 26;
    caps[2] = 0x03;                    // reads CD-R and CD-RW
    caps[4] = 0x01;                    // plays audio
    caps[5] = 0x03;                    // CD-DA commands, accurate stream
    caps[6] = 0x29;                    // tray, eject, lock
    PutBE16(caps + 8, 176 * 24);       // maximum speed, kB/s
    PutBE16(caps + 10, 255);           // volume levels
    PutBE16(caps + 12, uint32_t(BufferKiB));
    PutBE16(caps + 14, 176 * 24);      // current speed
    std::vector<uint8_t> d(ten ? 8 : 4);
    if (!dbd) {
        const uint8_t block[8] = {0, 0, 0, 0, 0, 0, 0x08, 0x00}; // 2048-byte blocks
        d.insert(d.end(), block, block + 8);
        if (ten)
            PutBE16(d.data() + 6, 8);
        else
            d[3] = 8;
    }
    d.insert(d.end(), caps, caps + sizeof caps);
    // The length field does not count itself and is 2 bytes wide in the long form, 1 in the short.
    // With a block descriptor the long form is 44 bytes and stores 42, the short one 40 and stores
    // 39.
    if (ten)
        PutBE16(d.data(), uint32_t(d.size() - 2));
    else
        d[0] = uint8_t(d.size() - 1);
    Answer(C, R, d.data(), int(d.size()));
}

// Without the load/eject bit nothing changes. With it, play ends and the tray follows the start
// bit. A change is reported when a disc becomes usable or stops being so; moving an empty tray
// reports none.
void SimulatedCdDrive::StartStop(const ScsiCommand &C, ScsiReply &)
{
    const bool loej = C.Cdb[4] & 0x02;
    const bool start = C.Cdb[4] & 0x01;
    if (loej) {
        const bool wasIn = m_hasDisc && !m_trayOpen;
        m_trayOpen = !start;
        m_audio = Audio::None;
        const bool isIn = m_hasDisc && !m_trayOpen;
        if (wasIn != isIn)
            NotifyMedia(isIn);
    }
}

void SimulatedCdDrive::GetConfiguration(const ScsiCommand &C, ScsiReply &R)
{
    uint8_t d[8] = {};
    // The reply is the bare 8-byte header without features, so 4 bytes follow the length field.
    PutBE32(d, 4);
    PutBE16(d + 6, m_hasDisc && !m_trayOpen ? 0x0008 : 0x0000); // CD-ROM profile when a disc is in
    Answer(C, R, d, sizeof d);
}

// Turns a play whose time has run out into Completed, with the position set to its end. Call it
// with m_mutex held before trusting m_audio, since nothing else notices the end.
void SimulatedCdDrive::UpdatePlay()
{
    if (m_audio != Audio::Playing)
        return;
    const int64_t now = kls::clock().now();
    // A play begun at LBA 750 stands at 750 + 2000 * 75 / 1000 = 900 after 2000 ms.
    const int64_t lba = m_playLba + (now - m_playStartMs) * SectorsPerSecond / 1000;
    if (lba >= m_playEnd) {
        m_audio = Audio::Completed;
        m_playLba = m_playEnd;
    }
}

int SimulatedCdDrive::AudioLba()
{
    std::lock_guard lock(m_mutex);
    UpdatePlay();
    // Outside of play m_playLba is the position itself; during play it is where the current
    // stretch began.
    if (m_audio != Audio::Playing)
        return m_playLba;
    return int(m_playLba + (kls::clock().now() - m_playStartMs) * SectorsPerSecond / 1000);
}

SimulatedCdDrive::Audio SimulatedCdDrive::AudioState()
{
    std::lock_guard lock(m_mutex);
    UpdatePlay();
    return m_audio;
}

void SimulatedCdDrive::ReadSubChannel(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R))
        return;
    UpdatePlay();
    const bool msf = C.Cdb[1] & 0x02;
    const int lba = m_audio == Audio::Playing
                        ? int(m_playLba + (kls::clock().now() - m_playStartMs) * SectorsPerSecond / 1000)
                        : m_playLba;
    uint8_t d[16] = {};
    d[1] = m_audio == Audio::Playing ? 0x11 : m_audio == Audio::Paused ? 0x12 : m_audio == Audio::Completed ? 0x13 : 0x15;
    // Counts the bytes after the 4-byte header: 16 - 4.
    PutBE16(d + 2, 12);
    d[4] = 0x01;
    const int index = m_disc.TrackAt(lba);
    d[5] = 0x10;
    // At the lead-out, where a finished play may stand, no track matches: the number is AAh and
    // the time in the track 0.
    d[6] = uint8_t(index < 0 ? 0xAA : m_disc.FirstTrack + index);
    d[7] = 1;
    const int relative = index < 0 ? 0 : lba - m_disc.StartLba(index);
    if (msf) {
        LbaToMsf(lba, d + 9);
        // Time within a track has no 2 s lead, so the offset that LbaToMsf adds is taken off
        // first: 75 sectors in gives 0:01:00.
        LbaToMsf(relative - MsfOffset, d + 13);
    } else {
        PutBE32(d + 8, uint32_t(lba));
        PutBE32(d + 12, uint32_t(relative));
    }
    Answer(C, R, d, sizeof d);
}

void SimulatedCdDrive::PlayAudioMsf(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R))
        return;
    const int start = MsfToLba(C.Cdb + 3);
    const int end = MsfToLba(C.Cdb + 6);
    const int index = m_disc.TrackAt(start);
    // The end is exclusive and may be the lead-out. Equal start and end are accepted and count as
    // completed at once.
    if (start < 0 || end > m_disc.LeadOut() || start > end) {
        Fail(R, 0x05, 0x21, 0x00);
        return;
    }
    // Only the track at the start address is checked for data.
    if (index >= 0 && m_disc.Tracks[size_t(index)].Data) {
        Fail(R, 0x05, 0x64, 0x00); // illegal mode for this track
        return;
    }
    m_playLba = start;
    m_playEnd = end;
    m_playStartMs = kls::clock().now();
    m_audio = start == end ? Audio::Completed : Audio::Playing;
}

// Pausing stores the position reached, and resuming restarts the clock from there, so the pause
// itself does not count: paused at LBA 300, play goes on at 300 however long it waited, up to the
// same m_playEnd. Repeating a pause or a resume changes nothing and succeeds. After the play has
// run out, both fail.
void SimulatedCdDrive::PauseResume(const ScsiCommand &C, ScsiReply &R)
{
    UpdatePlay();
    const bool resume = C.Cdb[8] & 0x01;
    if (resume && m_audio == Audio::Paused) {
        m_playStartMs = kls::clock().now();
        m_audio = Audio::Playing;
    } else if (!resume && m_audio == Audio::Playing) {
        m_playLba = int(m_playLba + (kls::clock().now() - m_playStartMs) * SectorsPerSecond / 1000);
        m_audio = Audio::Paused;
    } else if (m_audio != Audio::Paused && m_audio != Audio::Playing) {
        Fail(R, 0x05, 0x2C, 0x00); // command sequence error: nothing plays
    }
}

// Keeps the position reached, so that a player which asks for it, as MciCdAudio does for "play",
// goes on from there. Unlike a pause, it cannot be resumed.
void SimulatedCdDrive::StopPlay(const ScsiCommand &, ScsiReply &)
{
    UpdatePlay();
    if (m_audio == Audio::Playing)
        m_playLba = int(m_playLba + (kls::clock().now() - m_playStartMs) * SectorsPerSecond / 1000);
    m_audio = Audio::None;
}

void SimulatedCdDrive::Seek(const ScsiCommand &C, ScsiReply &R)
{
    if (FailWithoutDisc(R))
        return;
    const int lba = int(BE32(C.Cdb + 2));
    // The lead-out itself is a valid target, one past the last sector.
    if (lba < 0 || lba > m_disc.LeadOut()) {
        Fail(R, 0x05, 0x21, 0x00);
        return;
    }
    // A seek ends audio play and leaves the head at the sector.
    m_audio = Audio::None;
    m_playLba = lba;
}

void SimulatedCdBus::Add(const std::string &Path, std::shared_ptr<SimulatedCdDrive> Drive)
{
    m_drives.emplace_back(Path, std::move(Drive));
}

namespace {

// Owns the listener registrations and ends them when it is freed. It shares ownership of the
// drives, so they are still there to unregister from even if the bus has gone.
class SimulatedWatch : public CdMediaWatch {
public:
    explicit SimulatedWatch(std::vector<std::pair<std::shared_ptr<SimulatedCdDrive>, int>> Listeners)
        : m_listeners(std::move(Listeners))
    {
    }
    ~SimulatedWatch() override
    {
        for (auto &l : m_listeners)
            l.first->RemoveMediaListener(l.second);
    }

private:
    std::vector<std::pair<std::shared_ptr<SimulatedCdDrive>, int>> m_listeners;
};

} // namespace

// Registers one listener for each drive added so far; drives added later are not watched. Each
// listener has its own copy of the handler and path.
std::unique_ptr<CdMediaWatch> SimulatedCdBus::WatchMedia(CdMediaHandler Handler)
{
    std::vector<std::pair<std::shared_ptr<SimulatedCdDrive>, int>> listeners;
    for (const auto &d : m_drives) {
        const std::string path = d.first;
        listeners.emplace_back(d.second, d.second->AddMediaListener([Handler, path](bool Present) { Handler(path, Present); }));
    }
    return std::make_unique<SimulatedWatch>(std::move(listeners));
}

std::vector<std::string> SimulatedCdBus::DrivePaths()
{
    std::vector<std::string> paths;
    for (const auto &d : m_drives)
        paths.push_back(d.first);
    return paths;
}

namespace {

// An open drive as the bus hands it out. It has no state of its own, so freeing it leaves the
// disc, play and command list of the shared drive untouched.
class SimulatedHandle : public ScsiDevice {
public:
    explicit SimulatedHandle(std::shared_ptr<SimulatedCdDrive> Drive) : m_drive(std::move(Drive)) {}
    ScsiReply Execute(const ScsiCommand &Command) override { return m_drive->Execute(Command); }
    bool Reset() override
    {
        m_drive->Reset();
        return true;
    }

private:
    std::shared_ptr<SimulatedCdDrive> m_drive;
};

} // namespace

// The first drive added under the path wins, and m_opens counts successful opens alone.
std::unique_ptr<ScsiDevice> SimulatedCdBus::Open(const std::string &Path)
{
    for (const auto &d : m_drives)
        if (d.first == Path) {
            ++m_opens;
            return std::make_unique<SimulatedHandle>(d.second);
        }
    return nullptr;
}

} // namespace kls::cdrom
