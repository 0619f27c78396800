#pragma once
// An audio CD for tests: a simulated drive "SIM-CD 52X" on a bus of its own
// (in place of the system's while the rig lives) and a disc of random
// samples, tracks of the given numbers of sectors, inserted on request.
// The CD reader's drive list is forgotten on both ends, so that no other
// test sees this drive.

#include "platform/cdrom/SimulatedCdDrive.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace klstest {

struct SimulatedCdDisc {
    kls::cdrom::SimulatedCdBus Bus;
    kls::cdrom::ScopedCdBus BusScope{Bus};
    std::shared_ptr<kls::cdrom::SimulatedCdDrive> Drive =
        std::make_shared<kls::cdrom::SimulatedCdDrive>("KLSVEND", "SIM-CD 52X");
    kls::cdrom::SimDisc Disc;
    // The disc's samples as they lie on it, 16-bit stereo little-endian.
    std::vector<uint8_t> Bytes;

    SimulatedCdDisc(std::initializer_list<int> Sectors, unsigned Seed)
    {
        TWavLoadScsiCD::ForgetDrives();
        Bus.Add("/dev/sr0", Drive);
        std::mt19937 gen(Seed);
        for (int sectors : Sectors) {
            std::vector<uint8_t> t(size_t(sectors) * kls::cdrom::RawSectorBytes);
            for (auto &v : t)
                v = uint8_t(gen());
            Bytes.insert(Bytes.end(), t.begin(), t.end());
            Disc.Tracks.push_back(kls::cdrom::SimTrack::FromBytes(t));
        }
    }
    ~SimulatedCdDisc() { TWavLoadScsiCD::ForgetDrives(); }
    SimulatedCdDisc(const SimulatedCdDisc &) = delete;
    SimulatedCdDisc &operator=(const SimulatedCdDisc &) = delete;

    void Insert() { Drive->InsertDisc(Disc); }
    int32_t Frames() const { return int32_t(Bytes.size() / 4); }
    // The text a session file keeps for this disc.
    QString Source(int VolumePercent, const QString &Title) const
    {
        return QStringLiteral("cdrom:SIM-CD 52X|%1|%2|").arg(Frames()).arg(VolumePercent) + Title;
    }
};

} // namespace klstest
