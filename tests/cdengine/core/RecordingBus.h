#pragma once
// A bus whose one drive hands every command to a simulated writer and
// keeps a copy of what was sent: the command block and the bytes that went
// out. For the tests of byte layouts.

#include "platform/cdrom/SimulatedCdWriter.h"

#include <memory>
#include <mutex>
#include <vector>

struct SentCommand {
    std::vector<uint8_t> Cdb;
    std::vector<uint8_t> Out;
};

class RecordingBus : public kls::cdrom::CdBus {
public:
    explicit RecordingBus(std::shared_ptr<kls::cdrom::SimulatedCdWriter> Writer) : m_writer(std::move(Writer)) {}

    std::vector<std::string> DrivePaths() override { return {"/dev/sr0"}; }
    std::unique_ptr<kls::cdrom::ScsiDevice> Open(const std::string &) override;

    std::vector<SentCommand> Sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    // The last command with that operation code.
    SentCommand Last(uint8_t OpCode) const;
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_sent.clear();
    }

private:
    friend class RecordingDevice;
    std::shared_ptr<kls::cdrom::SimulatedCdWriter> m_writer;
    mutable std::mutex m_mutex;
    std::vector<SentCommand> m_sent;
};
