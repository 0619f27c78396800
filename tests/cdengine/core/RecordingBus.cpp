/*
 * Devices opened here log each command in the bus's shared list before passing it to the one
 * writer, so commands that fail are logged too.
 */
#include "RecordingBus.h"

using namespace kls::cdrom;

class RecordingDevice : public ScsiDevice {
public:
    explicit RecordingDevice(RecordingBus &Bus) : m_bus(Bus) {}
    ScsiReply Execute(const ScsiCommand &Command) override
    {
        SentCommand sent;
        // Copied because Command only points at the caller's bytes; for other directions Out stays
        // empty.
        sent.Cdb.assign(Command.Cdb, Command.Cdb + Command.CdbLength);
        if (Command.Direction == ScsiDirection::Out && Command.Data)
            sent.Out.assign(Command.Data, Command.Data + Command.DataLength);
        {
            // Guards the log alone and is released before Execute, so a long write doesn't block
            // Sent or Last.
            std::lock_guard lock(m_bus.m_mutex);
            m_bus.m_sent.push_back(std::move(sent));
        }
        return m_bus.m_writer->Execute(Command);
    }
    bool Reset() override
    {
        m_bus.m_writer->Reset();
        return true;
    }

private:
    // A reference: the bus must outlive its devices.
    RecordingBus &m_bus;
};

std::unique_ptr<ScsiDevice> RecordingBus::Open(const std::string &) { return std::make_unique<RecordingDevice>(*this); }

SentCommand RecordingBus::Last(uint8_t OpCode) const
{
    std::lock_guard lock(m_mutex);
    // Newest first; no match gives an empty Cdb.
    for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it)
        if (!it->Cdb.empty() && it->Cdb[0] == OpCode)
            return *it;
    return {};
}
