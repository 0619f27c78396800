#pragma once
// A simulated MMC CD drive whose disc is given as data: a table of tracks,
// each with its bytes (2,352 per sector; a track whose bytes end inside a
// sector is padded with zeros to the sector's end). It answers the commands
// that reading, the track list, tray control and audio playback send, and
// can be told to fail in the ways real drives fail.
//
// Audio playback advances with the process clock (kls::clock()), so a test
// on a virtual clock decides how far a disc has played.
//
// Command handlers are found by operation code in a table that a subclass
// extends (writing commands), and the disc is open to it.
//
// Media arrival and removal (a disc inserted or taken, the tray opened or
// closed) are reported to the listeners, after the drive's lock is left.

#include "platform/cdrom/ScsiDevice.h"

#include <cstdint>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kls::cdrom {

constexpr int RawSectorBytes = 2352;

struct SimTrack {
    bool Data = false;          // a data track (control bit 2)
    bool PreEmphasis = false;   // control bit 0
    bool CopyPermitted = false; // control bit 1
    bool FourChannel = false;   // control bit 3
    int64_t ByteLength = 0;
    // Fills Count bytes from Offset (within ByteLength).
    std::function<void(int64_t Offset, uint8_t *Dest, int Count)> Fill;

    int Sectors() const { return int((ByteLength + RawSectorBytes - 1) / RawSectorBytes); }
    // A track whose bytes are held here.
    static SimTrack FromBytes(std::vector<uint8_t> Bytes);
};

struct SimDisc {
    int FirstTrack = 1;
    std::vector<SimTrack> Tracks;

    int StartLba(int Index) const; // Index counts from 0
    int LeadOut() const;
    // The index of the track holding Lba, -1 outside every track.
    int TrackAt(int Lba) const;
};

// Ways a drive fails, in the order a command meets them.
struct SimFaults {
    bool NoAnswer = false;           // every command times out
    bool NotReady = false;           // medium commands: NOT READY, becoming ready
    int RemoveMediumAfterReads = -1; // READ CDs answered before the disc goes
    int UnreadableLba = -1;          // READ CD of this sector: MEDIUM ERROR
    int UnreadableTimes = 1 << 30;   // ... that many times, then it reads
    int ShortReplyBytes = 0;         // READ CD and READ TOC move this many bytes less
    int UnitAttentions = 0;          // commands answered with UNIT ATTENTION first
    int RefusedOpCode = -1;          // this command: ILLEGAL REQUEST, invalid field in CDB
};

class SimulatedCdDrive {
public:
    SimulatedCdDrive(std::string Vendor, std::string Product);
    virtual ~SimulatedCdDrive();

    virtual void InsertDisc(SimDisc Disc);
    void RemoveDisc();
    bool HasDisc() const;
    const SimDisc &Disc() const { return m_disc; }
    // A copy of the disc taken under the drive's lock, for a thread other
    // than the one writing it; empty without a disc.
    SimDisc DiscCopy() const;

    SimFaults Faults;
    // The buffer size the capabilities page reports, in KiB.
    int BufferKiB = 2048;

    ScsiReply Execute(const ScsiCommand &Command);
    // A device reset: counted; the drive answers again afterwards.
    void Reset();
    int Resets() const { return m_resets; }

    using MediaListener = std::function<void(bool Present)>;
    int AddMediaListener(MediaListener Listener);
    void RemoveMediaListener(int Id);

    // What the drive was asked, for tests: operation codes in order.
    std::vector<uint8_t> Commands() const;
    int Count(uint8_t Opcode) const;
    void ClearCommands();

    // Audio playback state, for tests.
    enum class Audio { None, Playing, Paused, Completed };
    Audio AudioState();
    int AudioLba();

protected:
    using Handler = std::function<void(const ScsiCommand &, ScsiReply &)>;
    // Adds or replaces the handler of an operation code.
    void SetHandler(uint8_t Opcode, Handler H);
    // The handler of an operation code (empty when there is none).
    Handler HandlerOf(uint8_t Opcode) const;

    // Called before the drive takes a command, outside its lock: a subclass
    // may hold the command there.
    virtual void BeforeCommand(const ScsiCommand &) {}
    // From a handler: the drive stops answering from this command on (it
    // times out, and so does every later one until a reset).
    void StopAnswering() { m_silent = true; }
    // From a handler: the listeners hear of a media change once the lock
    // is left.
    void NotifyMedia(bool Present) { m_pendingMedia = Present; }
    // Tells the listeners at once; never while holding the lock.
    void FireMedia(bool Present);

    static void Fail(ScsiReply &Reply, int Key, int Asc, int Ascq);
    // Copies Bytes into the command's buffer up to its length.
    static void Answer(const ScsiCommand &Command, ScsiReply &Reply, const uint8_t *Bytes, int Count);
    // NOT READY, medium not present, when there is no disc; true then.
    bool FailWithoutDisc(ScsiReply &Reply);

    // Held while a command runs; guards the disc and the drive's state.
    mutable std::mutex m_mutex;
    SimDisc m_disc;
    bool m_hasDisc = false;
    bool m_trayOpen = false;

private:
    void Inquiry(const ScsiCommand &C, ScsiReply &R);
    void ReadToc(const ScsiCommand &C, ScsiReply &R);
    void ReadCd(const ScsiCommand &C, ScsiReply &R);
    void ModeSense(const ScsiCommand &C, ScsiReply &R);
    void StartStop(const ScsiCommand &C, ScsiReply &R);
    void GetConfiguration(const ScsiCommand &C, ScsiReply &R);
    void ReadSubChannel(const ScsiCommand &C, ScsiReply &R);
    void PlayAudioMsf(const ScsiCommand &C, ScsiReply &R);
    void PauseResume(const ScsiCommand &C, ScsiReply &R);
    void StopPlay(const ScsiCommand &C, ScsiReply &R);
    void Seek(const ScsiCommand &C, ScsiReply &R);
    // Moves the play position on to the clock's time.
    void UpdatePlay();

    std::string m_vendor, m_product;
    std::map<uint8_t, Handler> m_handlers;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_resets{0};
    std::optional<bool> m_pendingMedia;
    std::mutex m_listenerMutex;
    std::map<int, MediaListener> m_listeners;
    int m_nextListener = 1;
    std::vector<uint8_t> m_commands;
    int m_readsAnswered = 0;
    int m_unreadableHits = 0;

    Audio m_audio = Audio::None;
    int m_playLba = 0;      // where playing (re)started, or the held position
    int m_playEnd = 0;      // the sector after the last one to play
    int64_t m_playStartMs = 0;
};

// A bus of simulated drives, in the order they were added.
class SimulatedCdBus : public CdBus {
public:
    void Add(const std::string &Path, std::shared_ptr<SimulatedCdDrive> Drive);
    std::vector<std::string> DrivePaths() override;
    std::unique_ptr<ScsiDevice> Open(const std::string &Path) override;
    // The drives raise the events themselves.
    std::unique_ptr<CdMediaWatch> WatchMedia(CdMediaHandler Handler) override;
    // How often drives were opened.
    int Opens() const { return m_opens; }

private:
    std::vector<std::pair<std::string, std::shared_ptr<SimulatedCdDrive>>> m_drives;
    int m_opens = 0;
};

} // namespace kls::cdrom
