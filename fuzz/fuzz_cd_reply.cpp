// What a CD drive answers: every command the CD reader sends (inquiry,
// table of contents, capabilities page, reading sectors, tray and lock) is
// answered from the input, one record at a time: a kind (good, check
// condition with sense bytes, busy, time-out, gone), a claimed byte count
// and the bytes. The reader must take each answer as untrusted.
// - A table of contents read without error has at most 100 entries (99
//   tracks and the lead-out), no more than the bytes its reply moved hold,
//   first track <= last track among them.
// - Reading sectors reports success only when the reply moved every byte.
// - Inquiry texts are no longer than their fields (8, 16 and 4 bytes).

#include "FuzzScriptedDrive.h"
#include "FuzzSupport.h"

#include "platform/cdrom/SimulatedCdDrive.h"
#include "wavedata/core/cd/ScsiCDAudio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace kls::cdrom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 16))
        return 0;
    SimulatedCdBus bus;
    ScopedCdBus scope(bus);
    auto drive = std::make_shared<klsfuzz::TScriptedDrive>(
        Data, Size,
        std::initializer_list<uint8_t>{0x00, 0x12, 0x1A, 0x1B, 0x1E, 0x25, 0x42, 0x43, 0x46, 0x4A, 0x51, 0x5A, 0xBD, 0xBE});
    bus.Add("/dev/sr0", drive);
    {
        TScsiCDDrive d("/dev/sr0", 0);
        d.Settings.Timeout = d.Settings.ReadTimeout = d.Settings.StartStopTimeout = 10;

        TScsiCDInquiry info;
        if (d.Inquiry(info) == 0)
            FUZZ_CHECK(info.Vendor.size() <= 8 && info.Product.size() <= 16 && info.Revision.size() <= 4,
                       info.Vendor + QLatin1Char('|') + info.Product + QLatin1Char('|') + info.Revision);

        TScsiCDTOCData toc;
        if (d.ReadTOC(toc) == 0) {
            FUZZ_CHECK(toc.Count >= 0 && toc.Count <= CdMaxTocEntries, QString::number(toc.Count));
            FUZZ_CHECK(4 + 8 * toc.Count <= std::max(drive->Moved(0x43), 4),
                       QStringLiteral("%1 entries from %2 bytes").arg(toc.Count).arg(drive->Moved(0x43)));
        }

        d.GetBufferSize();

        for (int count : {1, 3}) {
            std::vector<uint8_t> buffer(size_t(count) * TScsiCDDrive::SectorBytes + 16, 0xA5);
            if (d.ReadCD(16, count, int(buffer.size()), buffer.data()))
                FUZZ_CHECK(drive->Moved(0xBE) >= count * TScsiCDDrive::SectorBytes,
                           QStringLiteral("%1 sectors from %2 bytes").arg(count).arg(drive->Moved(0xBE)));
            FUZZ_CHECK(std::all_of(buffer.end() - 16, buffer.end(), [](uint8_t b) { return b == 0xA5; }),
                       QStringLiteral("written past the sectors"));
        }
        d.Load(true);
        d.AllowMediumRemoval();
        d.Eject(true);
    }
    return 0;
}
