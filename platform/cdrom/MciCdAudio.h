#pragma once
// The CD audio device: the drive's own audio playback driven by command
// strings ("open cdaudio", "play cdaudio", "status cdaudio position", ...),
// answered with MMC commands (READ TOC, PLAY AUDIO MSF, PAUSE/RESUME, STOP
// PLAY/SCAN, SEEK, READ SUB-CHANNEL, TEST UNIT READY, START STOP UNIT) to
// the default CD drive. Times are milliseconds; positions count from the
// start of the disc's time code, which lies 2 s before its first sector.

#include <QString>

#include <memory>

namespace kls::cdrom {

class ScsiDevice;

// The drive the device plays (an index into the bus's drive list), kept in
// the per-user registry file; -1 when it is not set or cannot be read.
int ReadDefaultCDDrive();
// Stores Drive unless it is stored already; failures are ignored.
void WriteDefaultCDDrive(int Drive);

class MciCdAudio {
public:
    MciCdAudio();
    ~MciCdAudio();

    // 0 on success, an error number otherwise; Reply receives a status answer.
    int SendString(const QString &Command, QString *Reply = nullptr);

    // Time-out of every command, ms.
    int TimeoutMs = 5000;

private:
    struct Toc;
    int Open();
    bool ReadToc(Toc &T);
    int Position(int &Ms);
    int Send(std::initializer_list<uint8_t> Cdb, uint8_t *Data = nullptr, int Length = 0);

    std::unique_ptr<ScsiDevice> m_device;
};

} // namespace kls::cdrom
