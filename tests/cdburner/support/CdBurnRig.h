#pragma once
// What the burner tests share: tracks made by sox with an exact number of
// frames, the PCM bytes of a WAV file read by hand, a simulated writer on a
// bus of its own with the burner's drive list over it and a virtual clock,
// and the written disc read back through the suite's CD loader.

#include "cdengine/core/CDBurnTypes.h"
#include "cdengine/core/SCSITypes.h"
#include "platform/cdrom/SimulatedCdWriter.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TCDBurnAudioTracks;
class TCDBurnDevice;
class TCDBurnDevices;
class TTxtRscAbstract;

namespace cdbtest {

// Runs sox with the arguments; false (and a test failure) when it fails.
bool Sox(const QStringList &Arguments);
// A WAV of exactly Frames frames made by sox at Rate with Channels and the
// given sample options: a tone on the left, noise on the right, different
// for each Seed.
QString MakeTrack(const klstest::TempFolder &Dir, const QString &Name, int Frames, int Seed, int Rate = 44100,
                  int Channels = 2, const QStringList &Sample = {QStringLiteral("-b"), QStringLiteral("16")});
// The bytes of a WAV file's data chunk, found by walking its chunks.
QByteArray WavData(const QString &File);

// Processes events until Done or until SafetyMs of real time pass (false).
bool WaitFor(const std::function<bool()> &Done, int SafetyMs = 120000);

// A writer "SIM-RW 52X" at /dev/sr0 (drive letter D) on a bus of its own,
// the burner's drive list over it, and a virtual clock.
class WriterRig {
public:
    explicit WriterRig(kls::cdrom::SimMedia Media = kls::cdrom::SimMedia::CdR,
                       int Capacity = kls::cdrom::Sectors74Min);
    ~WriterRig();

    TCDBurnDevice *Device() const;
    // Builds the drive list (after the disc and faults are set up).
    void MakeDevices();

    // Starts a burn on the device and waits for its result; the status
    // lines arrive in Statuses.
    TScsiError Burn(TCDBurnAudioTracks &Tracks, const TBurnSettings &Settings,
                    const TTxtRscAbstract *Texts = nullptr);
    TScsiError Erase(int EraseType);
    // A burn started and left running (Result set when it ends).
    void StartBurn(TCDBurnAudioTracks &Tracks, const TBurnSettings &Settings);
    bool Finished() const { return FFinished; }

    kls::VirtualClock Clock;
    kls::ScopedClock ClockScope{Clock};
    kls::cdrom::SimulatedCdBus Bus;
    kls::cdrom::ScopedCdBus BusScope{Bus};
    std::shared_ptr<kls::cdrom::SimulatedCdWriter> Writer;
    std::unique_ptr<TCDBurnDevices> Devices;
    QStringList Statuses;
    // The total progress reports of the last job, in order.
    QList<int> Progress;
    TScsiError Result = TScsiError::Err_None;

private:
    void Bind();
    bool FFinished = false;
};

// The disc in the rig's writer as the CD loader reads it.
struct ReadBack {
    bool Opened = false;
    std::vector<int> Starts; // LBA of each track, the lead-out last
    std::vector<QByteArray> Tracks; // the raw bytes of each track's sectors
};
ReadBack ReadDisc();

// CD-TEXT packs (18 bytes each): whether a pack's CRC-16 CCITT over its 16
// bytes, stored inverted, is right; the texts of one pack type by track
// number (0 the disc), decoded from the packs of block 0 up to track
// LastTrack (padding follows; a lone tab repeats the text before it).
bool PackCrcOk(const unsigned char *Pack);
std::map<int, std::string> DecodeTexts(const unsigned char *Packs, int Count, int Type, int LastTrack);
// What is wrong with CD-TEXT packs that should hold the disc's (0) and the
// tracks' titles and performers, as text; empty when they pass their CRCs
// and hold exactly those.
std::string CdTextMismatch(const std::vector<uint8_t> &Packs, const std::map<int, std::string> &Titles,
                           const std::map<int, std::string> &Performers);

// The sectors of a source file on a disc: its bytes padded with zeros to
// whole sectors.
int SectorsOf(const QByteArray &Pcm);

} // namespace cdbtest
