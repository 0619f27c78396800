#pragma once
// What the tests of libburn on the simulated writer share: the writer with a
// blank CD-R shown to libburn in this program as "/dev/sr9", and the check
// of a written disc against the audio files it was burnt from.

#include "SimulatedSgDevices.h"

#include "CdBurnRig.h"
#include "cdburnfront/core/LibburnWrap.h"
#include "platform/cdrom/SimulatedCdWriter.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class OnSimulatedWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        Writer->InsertBlank(kls::cdrom::SimMedia::CdR, kls::cdrom::Sectors74Min);
        Writer->SetUnlimitedSpeed(true);
        sgshim::Add(Path, Writer);
        const char *addresses[] = {Path};
        libburnwSetDriveAddresses(addresses, 1);
    }
    void TearDown() override
    {
        libburnwSetDriveAddresses(nullptr, 0);
        sgshim::Remove(Path);
    }

    static constexpr const char *Path = "/dev/sr9";
    std::shared_ptr<kls::cdrom::SimulatedCdWriter> Writer =
        std::make_shared<kls::cdrom::SimulatedCdWriter>("KLSVEND", "SIM-RW 52X");
};

// What is wrong with a disc that should hold the audio of Files as its
// tracks, in order, each bit for bit and followed only by silence (its
// padding and the pause after it); empty when nothing is.
inline std::string TrackMismatch(const kls::cdrom::SimDisc &Disc, const QStringList &Files)
{
    if (Disc.Tracks.size() != size_t(Files.size()))
        return std::to_string(Disc.Tracks.size()) + " tracks on the disc";
    std::string wrong;
    for (int i = 0; i < Files.size(); ++i) {
        const QByteArray pcm = cdbtest::WavData(Files[i]);
        const kls::cdrom::SimTrack &t = Disc.Tracks[size_t(i)];
        QByteArray bytes(qsizetype(t.ByteLength), '\0');
        t.Fill(0, reinterpret_cast<uint8_t *>(bytes.data()), int(bytes.size()));
        if (bytes.left(pcm.size()) != pcm)
            wrong += "track " + std::to_string(i + 1) + " differs from its file; ";
        else if (bytes.mid(pcm.size()).count('\0') != bytes.size() - pcm.size())
            wrong += "the silence after track " + std::to_string(i + 1) + " is not silent; ";
    }
    return wrong;
}
