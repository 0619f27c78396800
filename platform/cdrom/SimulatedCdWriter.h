#pragma once
// A simulated MMC CD writer: the drive of SimulatedCdDrive with blank CD-R
// and CD-RW media of a given capacity and the commands that write them.
// Its disc, once a session is closed, reads back through READ TOC and
// READ CD like any inserted disc.
//
// What it models: the write parameters page (05h) with its current,
// changeable and default values; track-at-once (each track opened by the
// first WRITE at the next writable address, a pause of the page's audio
// pause length before every track after the first, closed by SYNCHRONIZE
// CACHE or CLOSE TRACK, then CLOSE SESSION) and session-at-once (SEND CUE
// SHEET, then every sector from the first pregap to the lead-out in one
// run, closed by SYNCHRONIZE CACHE);
// test writes that write nothing; power calibration; write speeds set with
// SET CD SPEED; a buffer that fills with each WRITE and drains at the write
// speed on the process clock (kls::clock()), reported by READ BUFFER
// CAPACITY, with buffer-underrun-free recording or loss of streaming when
// it runs dry; BLANK (full and minimal) on CD-RW, at once or in the
// background (immediate), when NOT READY "operation in progress" carries the
// progress indication of its sense data; READ DISC INFORMATION,
// READ TRACK INFORMATION and GET CONFIGURATION for the disc as it stands.
// A cue sheet whose lead-in entry has data form 41h brings CD-TEXT: the
// lead-in is written first from the pre-groove's lead-in start, 96 bytes of
// packed R-W sub-channel a sector, and the packs it held are kept.
//
// Faults are placed at a sector address (or a command), met when a WRITE
// reaches it, so a test puts them into a burn without racing its thread.
// A test can also hold a chosen command at the drive's door.

#include "platform/cdrom/SimulatedCdDrive.h"

#include <climits>
#include <condition_variable>

namespace kls::cdrom {

enum class SimMedia { CdRom, CdR, CdRw };

// Disc lengths in sectors (75 a second).
constexpr int Sectors74Min = 74 * 60 * 75;
constexpr int Sectors80Min = 80 * 60 * 75;

struct SimWriterFaults {
    static constexpr int Never = INT_MIN;
    int WriteErrorAtLba = Never; // MEDIUM ERROR, write error (03/0C/00); the disc is spoilt
    int LongWriteAtLba = Never;  // NOT READY, long write in progress (02/04/08) ...
    int LongWriteTimes = 0;      // ... that many times, then the WRITE is taken
    int StallAtLba = Never;      // the host's data for this sector comes after the buffer ran dry
    int TrayOpenAtLba = Never;   // the tray is forced open just before this sector
    int SilentAtLba = Never;     // the drive stops answering at this sector
    bool OpcUnsupported = false; // SEND OPC INFORMATION is not known to the drive
};

class SimulatedCdWriter : public SimulatedCdDrive {
public:
    SimulatedCdWriter(std::string Vendor, std::string Product);
    ~SimulatedCdWriter() override;

    // A pressed disc (CD-ROM profile), as SimulatedCdDrive takes it.
    void InsertDisc(SimDisc Disc) override;
    // A blank disc of Capacity sectors.
    void InsertBlank(SimMedia Media, int Capacity);
    // A written and closed disc of that medium holding Disc.
    void InsertWritten(SimMedia Media, int Capacity, SimDisc Disc);
    // The tray pulled open by hand, whatever the lock says: a write in
    // progress is lost and the disc spoilt. CloseTray pushes it in again.
    void ForceTrayOpen();
    void CloseTray();

    // Set before a burn; read by the drive under its lock.
    SimWriterFaults WriterFaults;

    // With unlimited speed the buffer drains at once (nothing waits).
    void SetUnlimitedSpeed(bool Value);
    // Without keeping data the written sectors are checked and counted but
    // read back as zeros (a benchmark writes whole discs).
    void SetKeepData(bool Value);
    // Write speeds the drive takes, in kB/s, ascending; the highest is the
    // current one afterwards.
    void SetWriteSpeeds(std::vector<int> KBps);
    int CurrentWriteSpeed() const;
    int CurrentReadSpeed() const;
    void SetBufferBytes(int Bytes);

    // Holds the next command whose CDB Match accepts before the drive takes
    // it, until Release. One command at a time.
    void HoldAt(std::function<bool(const uint8_t *Cdb)> Match);
    bool Held() const;
    void Release();

    enum class State { NoDisc, Blank, Open, Closed, Spoilt };
    // NoDisc while the tray is open.
    State DiscState() const;
    // The current write parameters page (05h), from its code byte on.
    std::vector<uint8_t> WriteParameters() const;
    // The last cue sheet taken.
    std::vector<uint8_t> CueSheet() const;
    // The CD-TEXT packs (18 bytes each) of the disc's lead-in, one round of
    // them; empty without CD-TEXT.
    std::vector<uint8_t> CdTextPacks() const;
    // Times the buffer ran dry and buffer-underrun-free recording went on.
    int UnderrunsSurvived() const;
    // Sectors taken by WRITE since the disc went in (test writes included).
    int64_t SectorsWritten() const;
    // The highest fill of the buffer since the disc went in, in bytes.
    int BufferHighWater() const;

protected:
    void BeforeCommand(const ScsiCommand &Command) override;

private:
    struct Track {
        int Start = 0;   // LBA of index 1
        int Sectors = 0; // sectors written from Start
        uint8_t Control = 0;
    };
    struct CueTrack {
        int Number = 0;
        int Start = 0; // index 1
        uint8_t Control = 0;
    };

    bool FailWhileBusy(ScsiReply &R);
    void TestUnitReady(const ScsiCommand &C, ScsiReply &R);
    void ReadToc(const ScsiCommand &C, ScsiReply &R);
    void StartStop(const ScsiCommand &C, ScsiReply &R);
    void GetConfiguration(const ScsiCommand &C, ScsiReply &R);
    void ModeSense(const ScsiCommand &C, ScsiReply &R);
    void ModeSelect(const ScsiCommand &C, ScsiReply &R);
    void ReadDiscInformation(const ScsiCommand &C, ScsiReply &R);
    void ReadTrackInformation(const ScsiCommand &C, ScsiReply &R);
    void SendOpc(const ScsiCommand &C, ScsiReply &R);
    void SendCueSheet(const ScsiCommand &C, ScsiReply &R);
    void Write(const ScsiCommand &C, ScsiReply &R);
    void SynchronizeCache(const ScsiCommand &C, ScsiReply &R);
    void CloseTrackSession(const ScsiCommand &C, ScsiReply &R);
    void Blank(const ScsiCommand &C, ScsiReply &R);
    void SetCdSpeed(const ScsiCommand &C, ScsiReply &R);
    void ReadBufferCapacity(const ScsiCommand &C, ScsiReply &R);

    void Load(SimMedia Media, int Capacity, State S);
    std::vector<uint8_t> CapabilitiesPage() const;
    int WriteType() const { return m_page05[2] & 0x0F; }
    bool TestWrite() const { return m_page05[2] & 0x10; }
    int NextWritable() const;
    int TracksEnd() const;
    // Empties the buffer by what the drive wrote since the last look; notes
    // when it ran dry while a recording was going on.
    void Drain();
    void WaitForRoom(int Bytes);
    void Flush();
    // A recording ends unfinished (tray opened, write error, underrun).
    void Spoil();
    void AbortJob();
    void CloseOpenTrack();
    void FinishSession();
    // The closed tracks as the disc the reading commands show.
    void Publish();

    SimMedia m_media = SimMedia::CdRom;
    int m_capacity = 0;
    State m_state = State::NoDisc;
    std::vector<Track> m_tracks;
    int m_sessions = 0;
    std::shared_ptr<std::vector<uint8_t>> m_image; // raw sectors from LBA -150
    bool m_keepData = true;

    uint8_t m_page05[52] = {};
    std::vector<uint8_t> m_cueSheet;
    std::vector<CueTrack> m_cueTracks;
    bool m_saoArmed = false;
    bool m_saoText = false;          // the lead-in comes first, with CD-TEXT
    int m_leadInNext = 0;
    std::vector<uint8_t> m_leadIn;   // the sub-channel bytes written there
    std::vector<uint8_t> m_cdText;   // the packs of a closed disc
    int m_saoNext = 0;
    int m_saoLeadOut = 0;
    bool m_trackOpen = false;
    Track m_openTrack;
    bool m_recording = false; // from the first WRITE of a job to its end
    bool m_locked = false;    // PREVENT ALLOW MEDIUM REMOVAL

    std::vector<int> m_writeSpeeds{706, 1411, 2822, 4234, 5645};
    int m_writeSpeed = 5645;
    int m_readSpeed = 7056;
    bool m_unlimited = false;
    int m_bufferBytes = 2 * 1024 * 1024;
    double m_fill = 0;
    bool m_ranDry = false; // since the last WRITE
    int m_highWater = 0;
    int64_t m_drainedAt = 0;
    int64_t m_busyFrom = 0;
    int64_t m_busyUntil = 0;
    int m_underruns = 0;
    int64_t m_sectorsWritten = 0;
    int m_longWritesLeft = -1;

    mutable std::mutex m_gateMutex;
    std::condition_variable m_gate;
    std::function<bool(const uint8_t *)> m_holdMatch;
    bool m_held = false;
};

} // namespace kls::cdrom
