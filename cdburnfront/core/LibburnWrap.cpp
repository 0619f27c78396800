/*
 * Burns audio CDs through libburn behind a set of C functions that share one process-wide State.
 * libburnwInit starts libburn, libburnwGetDeviceInfoCount fills the list of addresses that drive
 * indexes refer to, and libburnwAddTrack collects opened tracks. libburnwBurn decodes the option
 * word and runs its passes; a pass grabs the drive, builds a libburn disc from the tracks and
 * polls until the drive is idle, calling back to the owner on the way. Drive operations take
 * DriveLock and hold the drive only for their own duration.
 */
#include "cdburnfront/core/LibburnWrap.h"

#include "cdengine/core/CdBurnTrack.h"
#include "foundation/core/text/FixedTxtRsc.h"

#include <libburn/libburn.h>

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// libburn puts its C++ declarations into a namespace of its own.
using namespace burn;

namespace {

// One CD speed ("1x") in the kB/s libburn counts in.
constexpr int CdSpeedKBps = 176;
// What an erase is expected to take, in seconds; libburn gives no estimate.
constexpr int QuickEraseSeconds = 60;
constexpr int FullEraseSeconds = 900;
constexpr int LanguageGerman = 0x08;
constexpr int LanguageEnglish = 0x09;

// The library's own messages in the language of its message file: what the
// window shows. libburn's lines are English and technical; they go to the
// library log only.
const TFixedTxtRow LibraryTexts[] = {
    {"#PhaseLeadIn", "Einlaufzone wird geschrieben", "Writing the lead-in"},
    {"#PhaseTrack", "Titel %1 von %2", "Track %1 of %2"},
    {"#PhaseLeadOut", "Auslaufzone wird geschrieben", "Writing the lead-out"},
    {"#PhaseClosing", "Die CD wird abgeschlossen", "Closing the disc"},
    {"#TrackAtOnce", "Track-at-once", "track-at-once"},
    {"#DiscAtOnce", "Disc-at-once", "disc-at-once"},
    {"#LogSimulationStart", "Simulation: %1 Titel, %2.", "Simulation: %1 tracks, %2."},
    {"#LogWriteStart", "Schreiben: %1 Titel, %2.", "Writing: %1 tracks, %2."},
    {"#LogTrack", "Titel %1: %2", "Track %1: %2"},
    {"#LogSimulationDone", "Die Simulation ist ohne Fehler beendet; auf die CD wurde nichts geschrieben.",
     "The simulation ended without error; nothing was written to the CD."},
    {"#LogWriteDone", "Die CD ist geschrieben und abgeschlossen.", "The CD has been written and closed."},
    {"#ErrNoTracks", "Es sind keine Titel zu brennen.", "There are no tracks to burn."},
    {"#ErrNoDrive", "Der Brenner kann nicht benutzt werden.", "The drive cannot be used."},
    {"#ErrNoDisc", "Im Brenner liegt keine CD.", "There is no disc in the drive."},
    {"#ErrNotBlank", "Die CD im Brenner ist nicht leer.", "The disc in the drive is not blank."},
    {"#ErrNotCd", "Das Medium im Brenner ist keine beschreibbare CD; Audio-CDs lassen sich nur auf CD-R und CD-RW schreiben.",
     "The medium in the drive is not a writable CD; audio CDs can only be written onto CD-R and CD-RW."},
    {"#ErrNoAudio", "Der Brenner kann in dieser Schreibart keine Audio-CDs schreiben.",
     "The drive cannot write audio CDs in this write mode."},
    {"#ErrNoSimulation", "Der Brenner kann das Brennen nicht simulieren.", "The drive cannot simulate a burn."},
    {"#ErrCdTextTrackAtOnce", "CD-Text kann nur disc-at-once geschrieben werden.",
     "CD-TEXT can only be written disc-at-once."},
    {"#ErrRefused", "Der Brenner lehnt diesen Auftrag ab; die Gründe stehen in der Protokolldatei.",
     "The drive refuses this job; the log file gives the reasons."},
    {"#ErrSimulationFailed", "Die Simulation ist fehlgeschlagen; auf die CD wurde nichts geschrieben.",
     "The simulation failed; nothing was written to the CD."},
    {"#ErrWriteFailed", "Das Schreiben ist fehlgeschlagen; die Gründe stehen in der Protokolldatei.",
     "Writing failed; the log file gives the reasons."},
    {"#ErrCancelled", "Der Auftrag wurde abgebrochen.", "The job was cancelled."},
    {"#LogCdTextReplaced", "CD-Text: Zeichen außerhalb von ISO-8859-1 werden als \"?\" geschrieben: %1",
     "CD-TEXT: characters outside ISO-8859-1 are written as \"?\": %1"},
};

// An entry owns its opened audio, while the libburn sources made from it only borrow the pointer.
// Entries must therefore not be removed during a burn.
struct TLibburnwTrack {
    std::string File, Title, Artist;
    int PauseMs = 2000;
    std::unique_ptr<TCDBurnAudioTrack> Audio;
};

// Positions in Drives are the drive indexes, and while it is empty every index is refused.
// DriveLock is not recursive and is held for a whole burn, so a callback that runs during one must
// not call a function that takes it, such as libburnwGetDeviceInfo. The lock does not cover the
// track list and the callbacks, which are to be set up before a burn starts.
struct TLibburnwState {
    bool Initialised = false;
    bool RefuseStart = false; // libburnwRefuseStart
    int Language = LanguageGerman;
    bool Overridden = false;           // the addresses below instead of a scan
    std::vector<std::string> Override;
    std::vector<std::string> Drives;
    std::vector<TLibburnwTrack> Tracks;
    std::mutex DriveLock; // the erase thread reaches the drives too

    TLibburnwCallback Idle = nullptr, Abort = nullptr, EnableAbort = nullptr, DisableAbort = nullptr,
                   CloseWaitForCD = nullptr, QueryTrackAtOnce = nullptr;
    TLibburnwTextCallback LogLine = nullptr, ErrorLog = nullptr, Phase = nullptr, WaitForCD = nullptr,
                       LibraryLog = nullptr;
    TLibburnwIntCallback MajorPhase = nullptr, Progress = nullptr;
    TLibburnwBufferCallback SaveImage = nullptr;

    TFixedTxtRsc Texts{LibraryTexts, int(std::size(LibraryTexts))};
};

TLibburnwState &State()
{
    static TLibburnwState state;
    return state;
}

// A drive held for one operation, given back when it goes.
class TGrabbedDrive {
public:
    // An index outside the list, a library not started or a failed grab leaves the object empty,
    // so callers must test Drive() before anything else. With Load, libburn is asked to pull the
    // tray in.
    TGrabbedDrive(int Index, bool Load)
    {
        auto &s = State();
        if (!s.Initialised || Index < 0 || Index >= int(s.Drives.size()))
            return;
        std::vector<char> address(s.Drives[size_t(Index)].begin(), s.Drives[size_t(Index)].end());
        address.push_back('\0');
        if (burn_drive_scan_and_grab(&m_info, address.data(), Load ? 1 : 0) <= 0)
            m_info = nullptr;
    }
    ~TGrabbedDrive() { Release(false); }
    TGrabbedDrive(const TGrabbedDrive &) = delete;
    TGrabbedDrive &operator=(const TGrabbedDrive &) = delete;

    burn_drive *Drive() const { return m_info ? m_info[0].drive : nullptr; }
    const burn_drive_info *Info() const { return m_info; }
    // The null pointer makes a second call, the destructor's included, do nothing. The drive is
    // released before the array is freed, since its pointer is read from there.
    void Release(bool Eject)
    {
        if (!m_info)
            return;
        burn_drive_release(m_info[0].drive, Eject ? 1 : 0);
        burn_drive_info_free(m_info);
        m_info = nullptr;
    }

private:
    burn_drive_info *m_info = nullptr;
};

// libburn's queued messages, each as "SEVERITY: text", to the library log.
void ForwardMessages(void *Owner)
{
    auto &s = State();
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, osErrno = 0;
    // Messages are taken out even when no callback is set, so old ones do not pile up and appear
    // in the log of a later operation.
    while (burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) > 0) {
        if (!s.LibraryLog)
            continue;
        const std::string line = std::string(severity) + ": " + text;
        s.LibraryLog(Owner, line.c_str());
    }
}

QString Said(const char *Key) { return State().Texts.GetText(QLatin1String(Key)); }

// The encoded bytes live only until the callback returns, so a receiver that keeps the text has to
// copy it.
void Tell(TLibburnwTextCallback Callback, void *Owner, const QString &Text)
{
    if (Callback)
        Callback(Owner, Text.toLocal8Bit().constData());
}

// Runs with DriveLock held. The list is emptied first, so a failed scan leaves no drives rather
// than old ones. An override replaces the scan even when it holds no address.
void ScanDrives()
{
    auto &s = State();
    s.Drives.clear();
    if (s.Overridden) {
        s.Drives = s.Override;
        return;
    }
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    if (burn_drive_scan(&infos, &count) <= 0)
        return;
    // A drive without an address is left out, so an index counts listed drives and not entries of
    // the scan.
    for (unsigned int i = 0; i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN];
        if (burn_drive_get_adr(&infos[i], address) > 0)
            s.Drives.emplace_back(address);
    }
    burn_drive_info_free(infos);
}

// The track's audio as CD sectors, read by libburn's thread. libburn lays
// out every audio track as at least four seconds in the cue sheet but
// sends only what the source gives, so a shorter track would leave the
// disc-at-once stream short of its own lead-out: the source gives silence
// up to four seconds itself.
constexpr int64_t MinTrackBytes = 4 * 75 * 2352;

// Audio is borrowed from the track list. Served counts the bytes given to libburn so far, silence
// included.
struct TLibburnwSource {
    TCDBurnAudioTrack *Audio;
    int64_t Served = 0;
};

// With 600000 bytes of audio and 2352 per call, call 256 reads the last 240 bytes and adds 2112 of
// silence; 44 silent sectors follow, and at 705600 bytes a 0 from Read ends the track. Below four
// seconds a short read is taken as the end of the audio, so Read has to fill the buffer until
// then. A negative result is passed on and not counted.
int SourceRead(burn_source *Source, unsigned char *Buffer, int Size)
{
    auto *s = static_cast<TLibburnwSource *>(Source->data);
    int n = int(s->Audio->Read(Buffer, Size));
    if (n >= 0 && n < Size && s->Served + n < MinTrackBytes) {
        const int pad = int(std::min<int64_t>(Size - n, MinTrackBytes - s->Served - n));
        std::memset(Buffer + n, 0, size_t(pad));
        n += pad;
    }
    if (n > 0)
        s->Served += n;
    return n;
}
// Has to agree with what SourceRead delivers, because libburn lays out the track by this size: the
// audio's bytes, or 705600 if that is more.
off_t SourceSize(burn_source *Source)
{
    const auto *s = static_cast<TLibburnwSource *>(Source->data);
    return off_t(std::max<int64_t>(int64_t(s->Audio->GetSize()), MinTrackBytes));
}
int SourceSetSize(burn_source *, off_t) { return 1; }
// The track list owns the audio.
void SourceFree(burn_source *Source) { delete static_cast<TLibburnwSource *>(Source->data); }

// The struct comes from calloc because libburn gives it back with free, and zeroing leaves the
// members not set here null. The count of 1 is the caller's own reference, which TLibburnwDisc
// drops in its destructor; the track takes another.
burn_source *NewSource(TCDBurnAudioTrack *Audio)
{
    auto *source = static_cast<burn_source *>(std::calloc(1, sizeof(burn_source)));
    source->refcount = 1;
    source->read = SourceRead;
    source->get_size = SourceSize;
    source->set_size = SourceSetSize;
    source->free_data = SourceFree;
    source->data = new TLibburnwSource{Audio};
    return source;
}

// The CD-TEXT block declares ISO-8859-1 (character code 00h): a text is
// written in it, a character it lacks as "?". Replaced tells whether any was.
std::vector<unsigned char> CdTextBytes(const std::string &Text, bool *Replaced = nullptr)
{
    // Goes by code points, not UTF-16 units, so a character beyond U+FFFF becomes one "?" and not
    // two. 0x20..0x7E and 0xA0..0xFF pass: "ü" (U+00FC) becomes the byte FC, "€" (U+20AC) becomes
    // "?". Replaced is only ever set to true, so the caller starts it at false.
    std::vector<unsigned char> bytes;
    for (const char32_t c : QString::fromLocal8Bit(Text.c_str()).toUcs4()) {
        const bool fits = c >= 0x20 && c <= 0xFF && !(c >= 0x7F && c < 0xA0);
        bytes.push_back(fits ? static_cast<unsigned char>(c) : '?');
        if (!fits && Replaced)
            *Replaced = true;
    }
    return bytes;
}

// Sets a text of the track, or of the whole disc when Track is null. Type 0x80 is the title and
// 0x81 the performer. The terminating zero is part of the payload and its length, so an empty text
// still has one byte.
void SetText(burn_session *Session, burn_track *Track, int PackType, const std::string &Text)
{
    std::vector<unsigned char> payload = CdTextBytes(Text);
    payload.push_back(0);
    const char *name = PackType == 0x80 ? "TITLE" : "PERFORMER";
    if (Track)
        burn_track_set_cdtext(Track, 0, PackType, const_cast<char *>(name), payload.data(), int(payload.size()), 0);
    else
        burn_session_set_cdtext(Session, 0, PackType, const_cast<char *>(name), payload.data(), int(payload.size()), 0);
}

// The disc of the current tracks; its tracks and sources go with it.
struct TLibburnwDisc {
    // These objects have to outlive the write, since libburn's thread works on them until the
    // drive is idle.
    burn_disc *Disc = nullptr;
    burn_session *Session = nullptr;
    std::vector<burn_track *> Tracks;
    std::vector<burn_source *> Sources;

    // The tracks from First on, Count of them (all by default).
    TLibburnwDisc(const TLibburnwBurnOptions &Options, const std::string &CDTitle, const std::string &CDArtist,
               size_t First = 0, size_t Count = SIZE_MAX)
    {
        auto &s = State();
        Disc = burn_disc_create();
        Session = burn_session_create();
        burn_disc_add_session(Disc, Session, BURN_POS_END);
        // Count is capped before the sum, as First plus SIZE_MAX could wrap round. Of three
        // tracks, First 1 and Count 1 give end 2, so just the second is taken.
        const size_t end = std::min(s.Tracks.size(), First + std::min(Count, s.Tracks.size()));
        for (size_t i = First; i < end; ++i) {
            TLibburnwTrack &entry = s.Tracks[i];
            // The write after a simulation reads the same audio again, so every disc starts by
            // rewinding it.
            entry.Audio->Seek(0, 0);
            burn_track *track = burn_track_create();
            // There is no offset and no tail, and libburn pads the last sector with zeros where
            // the audio does not fill it.
            burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
            burn_source *source = NewSource(entry.Audio.get());
            burn_track_set_source(track, source);
            // The pause before the track as silence of index 0; the first
            // track keeps at least the lead-in's two seconds.
            const int sectors = int(int64_t(entry.PauseMs) * 75 / 1000);
            // 2000 ms give 150 sectors at 75 a second; less than 14 ms gives 0. For a later track,
            // 0 or NoPause passes -1, which turns the pre-gap off. The first one is set only above
            // 150, otherwise libburn's default stands. In a track-by-track test each track is the
            // first of its session.
            if (i > First)
                burn_track_set_pregap_size(track, Options.NoPause || sectors == 0 ? -1 : sectors, 0);
            else if (sectors > 150)
                burn_track_set_pregap_size(track, sectors, 0);
            if (Options.CdText) {
                SetText(Session, track, 0x80, entry.Title);
                SetText(Session, track, 0x81, entry.Artist);
            }
            burn_session_add_track(Session, track, BURN_POS_END);
            Tracks.push_back(track);
            Sources.push_back(source);
        }
        if (Options.CdText) {
            // libburn takes one value for each of eight CD-TEXT blocks; only block 0 is filled, in
            // the language libburnwInit chose.
            int charCodes[8] = {0x00, 0, 0, 0, 0, 0, 0, 0}; // ISO-8859-1
            int copyrights[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            int languages[8] = {s.Language, 0, 0, 0, 0, 0, 0, 0};
            burn_session_set_cdtext_par(Session, charCodes, copyrights, languages, 0);
            SetText(Session, nullptr, 0x80, CDTitle);
            SetText(Session, nullptr, 0x81, CDArtist);
        }
    }
    // Each call drops this object's own reference. Tracks hold their sources and the session its
    // tracks, so the memory goes when the last holder lets go.
    ~TLibburnwDisc()
    {
        for (burn_source *source : Sources)
            burn_source_free(source);
        for (burn_track *track : Tracks)
            burn_track_free(track);
        if (Session)
            burn_session_free(Session);
        if (Disc)
            burn_disc_free(Disc);
    }
    TLibburnwDisc(const TLibburnwDisc &) = delete;
    TLibburnwDisc &operator=(const TLibburnwDisc &) = delete;
};

// One burn job as libburnwBurn got it.
struct TLibburnwBurn {
    void *Owner;
    int Index;
    TLibburnwBurnOptions Options;
    std::string CDTitle, CDArtist;
};

// WriteTracks has already told Refused and Cancelled through the error log. Failed is left to the
// caller, which knows whether the simulation or the write went wrong.
enum class TPassResult { Done, Failed, Refused, Cancelled };

// What the drive's state means to a person, in the message file's language.
QString PhaseText(burn_drive_status Status, int Track, int Tracks)
{
    switch (Status) {
    case BURN_DRIVE_WRITING_LEADIN: return Said("PhaseLeadIn");
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_PREGAP:
    case BURN_DRIVE_WRITING_SYNC: return Said("PhaseTrack").arg(Track).arg(Tracks);
    case BURN_DRIVE_WRITING_LEADOUT: return Said("PhaseLeadOut");
    case BURN_DRIVE_CLOSING_TRACK:
    case BURN_DRIVE_CLOSING_SESSION: return Said("PhaseClosing");
    // An empty text means nothing new to show: WriteTracks then leaves the last phase standing.
    default: return QString();
    }
}

// Writes (or, with Simulate, test-writes) Count tracks from First as one
// session and watches libburn until it is done; progress and phases count
// over all tracks of the job. A refusal is told through the error log.
// The caller holds the drive lock.
TPassResult WriteTracks(const TLibburnwBurn &Burn, size_t First, size_t Count, bool Simulate, bool EjectAfter)
{
    auto &s = State();
    void *owner = Burn.Owner;
    TGrabbedDrive drive(Burn.Index, true);
    ForwardMessages(owner);
    if (!drive.Drive()) {
        Tell(s.ErrorLog, owner, Said("ErrNoDrive"));
        return TPassResult::Refused;
    }
    const burn_drive_info &info = drive.Info()[0];
    const burn_disc_status status = burn_disc_get_status(drive.Drive());
    // The checks go from the drive to the disc to the abilities this job needs, and the first that
    // fails is the one told. A missing disc has to be tested before the blank test, which would
    // otherwise call it not blank.
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY || status == BURN_DISC_UNSUITABLE) {
        Tell(s.ErrorLog, owner, Said("ErrNoDisc"));
        return TPassResult::Refused;
    }
    if (status != BURN_DISC_BLANK) {
        Tell(s.ErrorLog, owner, Said("ErrNotBlank"));
        return TPassResult::Refused;
    }
    // CD-R (profile 09h) and CD-RW (0Ah) take audio; libburn refuses it on
    // anything else.
    int profile = 0;
    char profileName[80] = {};
    if (burn_disc_get_profile(drive.Drive(), &profile, profileName) <= 0 || (profile != 0x09 && profile != 0x0a)) {
        Tell(s.ErrorLog, owner, Said("ErrNotCd"));
        return TPassResult::Refused;
    }
    const bool trackAtOnce = Burn.Options.TrackAtOnce;
    // Track-at-once audio needs block type RAW0 and disc-at-once needs SAO, the same types the
    // write options get below.
    if (!(trackAtOnce ? info.tao_block_types & BURN_BLOCK_RAW0 : info.sao_block_types & BURN_BLOCK_SAO)) {
        Tell(s.ErrorLog, owner, Said("ErrNoAudio"));
        return TPassResult::Refused;
    }
    if (Simulate && !info.write_simulate) {
        Tell(s.ErrorLog, owner, Said("ErrNoSimulation"));
        return TPassResult::Refused;
    }
    TLibburnwDisc disc(Burn.Options, Burn.CDTitle, Burn.CDArtist, First, Count);
    burn_write_opts *opts = burn_write_opts_new(drive.Drive());
    if (trackAtOnce)
        burn_write_opts_set_write_type(opts, BURN_WRITE_TAO, BURN_BLOCK_RAW0);
    else
        burn_write_opts_set_write_type(opts, BURN_WRITE_SAO, BURN_BLOCK_SAO);
    burn_write_opts_set_simulate(opts, Simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(opts, Burn.Options.UnderrunProof ? 1 : 0);
    // Speed 8 gives 1408 kB/s. A 0 means the fastest to libburn, for the read speed and for the
    // write speed of a speed test.
    burn_drive_set_speed(drive.Drive(), 0, Burn.Options.SpeedTest ? 0 : Burn.Options.Speed * CdSpeedKBps);
    char reasons[BURN_REASONS_LEN] = {};
    // libburn checks the job against drive and disc before anything is written. Its reasons go to
    // the library log, while the user gets a short text.
    if (burn_precheck_write(opts, disc.Disc, reasons, 0) <= 0) {
        ForwardMessages(owner);
        if (s.LibraryLog)
            s.LibraryLog(owner, (std::string("precheck: ") + reasons).c_str());
        Tell(s.ErrorLog, owner, Said("ErrRefused"));
        burn_write_opts_free(opts);
        return TPassResult::Refused;
    }
    const size_t total = s.Tracks.size();
    for (size_t i = First; i < First + disc.Tracks.size(); ++i)
        Tell(s.LogLine, owner,
             Said("LogTrack").arg(i + 1).arg(QFileInfo(QString::fromLocal8Bit(s.Tracks[i].File.c_str())).fileName()));
    // Aborting is offered only from here, past the last refusal. DisableAbort follows the loop,
    // which has no other way out, so the two stay paired.
    if (s.EnableAbort)
        s.EnableAbort(owner);
    // Returns at once while libburn writes on its own thread. opts, disc and the audio must stay
    // alive until the loop has seen BURN_DRIVE_IDLE.
    burn_disc_write(opts, disc.Disc);
    bool cancelled = false;
    // Starting at -1 lets 0 through as the first report; after that only changes are sent.
    int lastPercent = -1;
    QString lastPhase;
    burn_progress progress {};
    burn_drive_status busy;
    // An idle callback's answer is dropped and the pause between looks is left to it, so one that
    // returns at once makes this loop spin.
    while ((busy = burn_drive_get_status(drive.Drive(), &progress)) != BURN_DRIVE_IDLE) {
        ForwardMessages(owner);
        int percent = 0;
        // A finished track counts 100 and the current one its share, divided by the job's tracks:
        // track 1, counted from 0, of 4 at half gives (100 + 50) / 4 = 37. In a track-by-track
        // test First supplies the tracks done before.
        if (progress.tracks > 0 && progress.sectors > 0)
            percent = int(((int64_t(First) + progress.track) * 100 + int64_t(progress.sector) * 100 / progress.sectors) /
                          int64_t(total));
        percent = std::clamp(percent, 0, 100);
        if (percent != lastPercent && s.Progress) {
            lastPercent = percent;
            s.Progress(owner, percent);
        }
        const QString phase = PhaseText(busy, int(First) + progress.track + 1, int(total));
        if (!phase.isEmpty() && phase != lastPhase) {
            lastPhase = phase;
            Tell(s.Phase, owner, phase);
        }
        // Only the low byte of the answer counts; the wrapper's -1 gives 0xFF. After a cancel the
        // loop goes on until the drive is idle, since it is still busy until then, and the owner
        // is not asked again.
        if (!cancelled && s.Abort && (s.Abort(owner) & 0xFF)) {
            cancelled = true;
            burn_drive_cancel(drive.Drive());
        }
        // Without the idle callback nothing else sleeps between looks.
        if (!s.Idle || (s.Idle(owner), false))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (s.DisableAbort)
        s.DisableAbort(owner);
    // Asked while the drive is still held. A cancelled write counts as not done, whatever libburn
    // says of it.
    const bool ok = burn_drive_wrote_well(drive.Drive()) && !cancelled;
    ForwardMessages(owner);
    burn_write_opts_free(opts);
    // Released here and not by the destructor, so that the disc comes out only after a success and
    // messages from the release are still forwarded.
    drive.Release(ok && EjectAfter);
    ForwardMessages(owner);
    if (cancelled) {
        Tell(s.ErrorLog, owner, Said("ErrCancelled"));
        return TPassResult::Cancelled;
    }
    return ok ? TPassResult::Done : TPassResult::Failed;
}

void StartPass(const TLibburnwBurn &Burn, int MajorPhase, const char *LogKey)
{
    auto &s = State();
    if (s.MajorPhase)
        s.MajorPhase(Burn.Owner, MajorPhase);
    Tell(s.LogLine, Burn.Owner,
         Said(LogKey).arg(s.Tracks.size()).arg(Said(Burn.Options.TrackAtOnce ? "TrackAtOnce" : "DiscAtOnce")));
}

// The test write of every track. A drive keeps no trace of a test write,
// so after a track-at-once test track it names the same next writable
// address again, which libburn refuses for a second track: track-at-once
// is rehearsed track by track, each as a session of its own.
TPassResult SimulationPass(const TLibburnwBurn &Burn)
{
    StartPass(Burn, libburnwMajorSimulating, "LogSimulationStart");
    const size_t count = State().Tracks.size();
    // No test write ejects, because the write that may follow needs the disc. The first track that
    // does not end in Done ends the rehearsal with its result.
    if (!Burn.Options.TrackAtOnce)
        return WriteTracks(Burn, 0, count, true, false);
    for (size_t i = 0; i < count; ++i)
        if (const TPassResult r = WriteTracks(Burn, i, 1, true, false); r != TPassResult::Done)
            return r;
    return TPassResult::Done;
}

// All tracks go out as one session in both write modes. The disc comes out after a success unless
// NoEject is set.
TPassResult WritePass(const TLibburnwBurn &Burn)
{
    StartPass(Burn, libburnwMajorWriting, "LogWriteStart");
    return WriteTracks(Burn, 0, State().Tracks.size(), false, !Burn.Options.NoEject);
}

} // namespace

extern "C" {

// The file is not opened; its name alone picks the language: "libburn_de.txt" gives German, any
// other name or null English. That happens on every call, even one that is then refused. Returns
// 0, also when already started, or -1.
int32_t libburnwInit(void *Owner, const char *MessageFile)
{
    auto &s = State();
    s.Language = MessageFile && !std::strcmp(MessageFile, "libburn_de.txt") ? LanguageGerman : LanguageEnglish;
    s.Texts.SetLanguage(s.Language == LanguageGerman ? 0 : 1);
    if (s.RefuseStart)
        return -1;
    if (!s.Initialised) {
        if (!burn_initialize())
            return -1;
        // Messages are queued and handed to the callbacks, never printed.
        burn_msgs_set_severities(const_cast<char *>("ALL"), const_cast<char *>("NEVER"),
                                 const_cast<char *>("KlarisonicCDBurn: "));
        s.Initialised = true;
    }
    ForwardMessages(Owner);
    return 0;
}

// No burn or erase may still be running here. Callbacks and override stay for a later
// libburnwInit, after which the drives have to be counted again before an index works.
int32_t libburnwDone()
{
    auto &s = State();
    s.Tracks.clear();
    if (s.Initialised) {
        burn_finish();
        s.Initialised = false;
    }
    s.Drives.clear();
    return 0;
}

// Scans on every call, so an index can mean another drive afterwards. It has to run before any
// index is used; a library not started gives 0.
int32_t libburnwGetDeviceInfoCount()
{
    auto &s = State();
    if (!s.Initialised)
        return 0;
    std::lock_guard lock(s.DriveLock);
    ScanDrives();
    return int32_t(s.Drives.size());
}

// Reads a drive without pulling its tray in. Returns the number of speeds written, which may be 0
// for a good record, or -1 when the drive cannot be grabbed. Each output may be null, and a name
// too long for NameSize is cut.
int32_t libburnwGetDeviceInfo(int32_t Index, char *Name, int32_t NameSize, int32_t *Caps, int32_t *Speeds,
                           int32_t SpeedCapacity)
{
    auto &s = State();
    std::lock_guard lock(s.DriveLock);
    TGrabbedDrive drive(Index, false);
    if (!drive.Drive())
        return -1;
    const burn_drive_info &info = drive.Info()[0];
    if (Name && NameSize > 0) {
        std::string name = std::string(info.vendor) + " " + info.product;
        std::snprintf(Name, size_t(NameSize), "%s", name.c_str());
    }
    if (Caps) {
        *Caps = (info.write_cdr ? 1 : 0) | (info.write_cdrw ? 2 : 0) | (info.write_dvdr ? 4 : 0) |
                (info.write_dvdram ? 8 : 0) | (info.write_simulate ? 16 : 0) | (info.sao_block_types ? 64 : 0);
    }
    int written = 0;
    burn_speed_descriptor *list = nullptr;
    if (Speeds && burn_drive_get_speedlist(drive.Drive(), &list) > 0 && list) {
        std::vector<int> speeds;
        for (burn_speed_descriptor *d = list; d; d = d->next) {
            // Rounds to the nearest speed: 1400 kB/s gives (1400 + 88) / 176 = 8, where plain
            // division gives 7. Descriptors that round alike are entered once.
            const int x = (d->write_speed + CdSpeedKBps / 2) / CdSpeedKBps;
            if (x > 0 && std::find(speeds.begin(), speeds.end(), x) == speeds.end())
                speeds.push_back(x);
        }
        // Ascending, so it is the fastest speeds that drop out when SpeedCapacity is too small.
        std::sort(speeds.begin(), speeds.end());
        for (int x : speeds)
            if (written < SpeedCapacity)
                Speeds[written++] = x;
        burn_drive_free_speedlist(&list);
    }
    return written;
}

int32_t libburnwClearTracks()
{
    State().Tracks.clear();
    return 0;
}

// The audio is opened before the entry joins the list, so a file that cannot be opened returns -1
// and leaves the list as it was. A negative pause becomes 0.
int32_t libburnwAddTrack(const char *FileName, const char *Title, const char *Artist, int32_t PauseMs)
{
    TLibburnwTrack track;
    track.File = FileName ? FileName : "";
    track.Title = Title ? Title : "";
    track.Artist = Artist ? Artist : "";
    track.PauseMs = std::max(0, PauseMs);
    track.Audio = std::make_unique<TCDBurnAudioTrack>();
    if (!track.Audio->Open(QString::fromLocal8Bit(track.File.c_str())))
        return -1;
    State().Tracks.push_back(std::move(track));
    return 0;
}

// Returns only when the job has ended: 0 for success, or -1 with the cause told through the error
// log. Jobs that cannot work are refused before the drive is touched.
int32_t libburnwBurn(void *Owner, int32_t SpeedAndOptions, int32_t Index, const char *CDTitle, const char *CDArtist)
{
    auto &s = State();
    const TLibburnwBurnOptions options = libburnwDecodeBurnWord(SpeedAndOptions);
    if (s.Tracks.empty()) {
        Tell(s.ErrorLog, Owner, Said("ErrNoTracks"));
        return -1;
    }
    // libburn writes CD-TEXT only into the lead-in of a disc-at-once burn: a
    // track-at-once burn would leave it out without a word.
    if (options.CdText && options.TrackAtOnce) {
        Tell(s.ErrorLog, Owner, Said("ErrCdTextTrackAtOnce"));
        return -1;
    }
    const TLibburnwBurn burn{Owner, Index, options, CDTitle ? CDTitle : "", CDArtist ? CDArtist : ""};
    if (options.CdText) {
        // Looks through the texts of the disc and all tracks in advance, only to name those that
        // will show a "?"; the burn goes on. The pointers rely on burn and the track list staying
        // unchanged.
        std::vector<const std::string *> texts{&burn.CDTitle, &burn.CDArtist};
        for (const TLibburnwTrack &t : s.Tracks)
            texts.insert(texts.end(), {&t.Title, &t.Artist});
        for (const std::string *text : texts) {
            bool replaced = false;
            CdTextBytes(*text, &replaced);
            if (replaced)
                Tell(s.LogLine, Owner, Said("LogCdTextReplaced").arg(QString::fromLocal8Bit(text->c_str())));
        }
    }
    // Held across both passes, so no other operation takes the drive between the simulation and
    // the write.
    std::unique_lock lock(s.DriveLock);
    // The simulation first, when asked for; the write only after a
    // simulation that went well (or without one).
    if (options.Simulate) {
        const TPassResult simulated = SimulationPass(burn);
        if (simulated != TPassResult::Done) {
            if (simulated == TPassResult::Failed)
                Tell(s.ErrorLog, Owner, Said("ErrSimulationFailed"));
            return -1;
        }
        Tell(s.LogLine, Owner, Said("LogSimulationDone"));
        if (!options.Write) {
            if (s.Progress)
                s.Progress(Owner, 100);
            return 0;
        }
    }
    const TPassResult written = WritePass(burn);
    if (written != TPassResult::Done) {
        if (written == TPassResult::Failed)
            Tell(s.ErrorLog, Owner, Said("ErrWriteFailed"));
        return -1;
    }
    Tell(s.LogLine, Owner, Said("LogWriteDone"));
    // The drive can go idle before the loop has seen the last sector, so the full 100 is sent
    // here.
    if (s.Progress)
        s.Progress(Owner, 100);
    return 0;
}

// The tray moves as a side effect of holding the drive: 0 loads it while grabbing, any other value
// grabs without loading and ejects on release.
int32_t libburnwEjectLoad(int32_t Index, int32_t Eject)
{
    auto &s = State();
    std::lock_guard lock(s.DriveLock);
    TGrabbedDrive drive(Index, Eject == 0);
    if (!drive.Drive())
        return -1;
    drive.Release(Eject != 0);
    return 0;
}

// Returns 0 once the disc is blank and -1 for no drive, no disc or a failed erase. A disc that
// cannot be erased gives -3 if the drive writes CD-RW, else -2. A Mode other than 0 passes the
// same checks, then returns the expected seconds without erasing.
int32_t libburnwEraseDisc(int32_t Index, int32_t Full, int32_t Mode)
{
    auto &s = State();
    std::lock_guard lock(s.DriveLock);
    TGrabbedDrive drive(Index, true);
    if (!drive.Drive())
        return -1;
    const burn_disc_status status = burn_disc_get_status(drive.Drive());
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY)
        return -1;
    if (!burn_disc_erasable(drive.Drive()))
        return drive.Info()[0].write_cdrw ? -3 : -2;
    if (Mode != 0)
        return Full ? FullEraseSeconds : QuickEraseSeconds;
    // libburn's argument asks for the fast erase, so Full is turned round. The erase runs on
    // libburn's thread; this waits with DriveLock held and judges the outcome by the disc's
    // status.
    burn_disc_erase(drive.Drive(), Full ? 0 : 1);
    burn_progress progress {};
    while (burn_drive_get_status(drive.Drive(), &progress) != BURN_DRIVE_IDLE)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return burn_disc_get_status(drive.Drive()) == BURN_DISC_BLANK ? 0 : -1;
}

// The setters replace a process-wide pointer and return 0. The owner is not stored with it but
// comes with libburnwInit and libburnwBurn.
int32_t libburnwSetIdleCallBack(TLibburnwCallback Callback) { return State().Idle = Callback, 0; }
int32_t libburnwSetAbortCallBack(TLibburnwCallback Callback) { return State().Abort = Callback, 0; }
int32_t libburnwSetEnableAbortCallBack(TLibburnwCallback Callback) { return State().EnableAbort = Callback, 0; }
int32_t libburnwSetDisableAbortCallBack(TLibburnwCallback Callback) { return State().DisableAbort = Callback, 0; }
int32_t libburnwSetLogLineCallBack(TLibburnwTextCallback Callback) { return State().LogLine = Callback, 0; }
int32_t libburnwSetErrorLogCallBack(TLibburnwTextCallback Callback) { return State().ErrorLog = Callback, 0; }
int32_t libburnwSetPhaseCallBack(TLibburnwTextCallback Callback) { return State().Phase = Callback, 0; }
int32_t libburnwSetMajorPhaseCallBack(TLibburnwIntCallback Callback) { return State().MajorPhase = Callback, 0; }
int32_t libburnwSetProgressCallBack(TLibburnwIntCallback Callback) { return State().Progress = Callback, 0; }
int32_t libburnwSetSaveImageCallBack(TLibburnwBufferCallback Callback) { return State().SaveImage = Callback, 0; }
int32_t libburnwSetWaitForCDCallBack(TLibburnwTextCallback Callback) { return State().WaitForCD = Callback, 0; }
int32_t libburnwSetCloseWaitForCDCallBack(TLibburnwCallback Callback) { return State().CloseWaitForCD = Callback, 0; }
int32_t libburnwSetQueryTrackAtOnceCallBack(TLibburnwCallback Callback) { return State().QueryTrackAtOnce = Callback, 0; }

} // extern "C"

void libburnwSetLibraryLogCallBack(TLibburnwTextCallback Callback) { State().LibraryLog = Callback; }

// Makes libburnwInit return -1 until called with false; a library already started is not stopped.
void libburnwRefuseStart(bool Refuse) { State().RefuseStart = Refuse; }

// The addresses are copied. A null array returns to scanning, while an array with Count 0 means no
// drives. Drives itself is not touched, so the change shows at the next
// libburnwGetDeviceInfoCount.
void libburnwSetDriveAddresses(const char *const *Addresses, int Count)
{
    auto &s = State();
    std::lock_guard lock(s.DriveLock);
    s.Override.clear();
    s.Overridden = Addresses != nullptr;
    for (int i = 0; Addresses && i < Count; ++i)
        s.Override.emplace_back(Addresses[i]);
}

// Counts free space in blocks of 2048 bytes, after loading the tray: 737280000 bytes give 360000.
// A full disc gives 0; -1 means no drive or no usable disc.
int libburnwGetFreeBlocks(int32_t Index)
{
    auto &s = State();
    std::lock_guard lock(s.DriveLock);
    TGrabbedDrive drive(Index, true);
    if (!drive.Drive())
        return -1;
    const burn_disc_status status = burn_disc_get_status(drive.Drive());
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE && status != BURN_DISC_FULL)
        return -1;
    if (status == BURN_DISC_FULL)
        return 0;
    const off_t bytes = burn_disc_available_space(drive.Drive(), nullptr);
    return bytes > 0 ? int(std::min<off_t>(bytes / 2048, INT32_MAX)) : 0;
}

// The counterpart of the wrapper's BurnWord: 0x308 gives speed 8 with Write and Simulate set.
TLibburnwBurnOptions libburnwDecodeBurnWord(int32_t SpeedAndOptions)
{
    TLibburnwBurnOptions o;
    o.Speed = SpeedAndOptions & 0xFF;
    o.Write = SpeedAndOptions & 0x100;
    o.Simulate = SpeedAndOptions & 0x200;
    o.UnderrunProof = SpeedAndOptions & 0x400;
    o.TrackAtOnce = SpeedAndOptions & 0x800;
    o.CdText = SpeedAndOptions & 0x1000;
    o.SpeedTest = SpeedAndOptions & 0x2000;
    o.NoPause = SpeedAndOptions & 0x4000;
    o.NoEject = SpeedAndOptions & 0x8000;
    return o;
}

// Builds the disc as a burn would, but needs no drive. A pack has 18 bytes and only whole ones are
// copied, so a Capacity of 100 takes 5. Building the disc rewinds the tracks' audio, so this must
// not run during a burn. Without CdText, tracks or a started library it returns 0.
int libburnwCdTextPacks(int32_t SpeedAndOptions, const char *CDTitle, const char *CDArtist, unsigned char *Packs,
                     int Capacity)
{
    const TLibburnwBurnOptions options = libburnwDecodeBurnWord(SpeedAndOptions);
    if (!options.CdText || State().Tracks.empty() || !State().Initialised)
        return 0;
    TLibburnwDisc disc(options, CDTitle ? CDTitle : "", CDArtist ? CDArtist : "");
    unsigned char *packs = nullptr;
    int count = 0;
    if (burn_cdtext_from_session(disc.Session, &packs, &count, 0) <= 0 || !packs)
        return 0;
    const int copied = std::min(count, Capacity / 18);
    std::memcpy(Packs, packs, size_t(copied) * 18);
    std::free(packs);
    return copied;
}
