// What a CD writer answers the burner: every command the burner's drive
// code sends (inquiry, table of contents, configuration, mode pages, track
// information, speeds) is answered from the input, one record at a time: a
// kind (good, check condition with sense bytes, busy, time-out, gone), a
// claimed byte count and the bytes. The burner must take each answer as
// untrusted.
// - The drive's texts are no longer than their fields and hold no control
//   characters (they go into answer files, one drive a line).
// - A table of contents has at most 100 entries, no more than the bytes its
//   reply moved hold.
// - A mode page copied out fits the room given and the reply that held it.
// - Speeds are those a 16-bit rate in kB/s gives; the confirmed write
//   speeds are a rising subset of those tried.
// - The free time is an "mm:ss.hh" text.
// - A disc counts as erasable only when the drive named it a CD-RW.

#include "FuzzScriptedDrive.h"
#include "FuzzSupport.h"

#include "cdengine/core/CDROMIOCTL.h"
#include "cdengine/core/SCSIUnit.h"
#include "cdengine/core/CdBurnCmdLine.h"
#include "cdengine/core/CdBurnDevice.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace kls::cdrom;

void CheckText(const QString &Text, int Width, const char *What)
{
    FUZZ_CHECK(Text.size() <= Width, QStringLiteral("%1 [%2] longer than %3").arg(What, Text).arg(Width));
    for (const QChar c : Text)
        FUZZ_CHECK(c.unicode() >= 0x20, QStringLiteral("%1 [%2] holds a control character").arg(What, Text));
}

void CheckSpeed(int X, const char *What)
{
    FUZZ_CHECK(X >= 0 && X <= KBpsToSpeed(65535), QStringLiteral("%1 speed %2").arg(What).arg(X));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 16))
        return 0;
    SimulatedCdBus bus;
    ScopedCdBus scope(bus);
    auto drive = std::make_shared<klsfuzz::TScriptedDrive>(
        Data, Size, std::initializer_list<uint8_t>{0x00, 0x12, 0x1A, 0x1B, 0x1E, 0x25, 0x35, 0x42, 0x43, 0x46, 0x4A, 0x51,
                                                   0x52, 0x55, 0x5A, 0x5B, 0xA1, 0xAC, 0xBB, 0xBD, 0xBE});
    bus.Add("/dev/sr0", drive);

    TCdRomEnumTable table;
    if (!CdRomEnumDrives(table) || table.Drives.empty())
        return 0;
    const TCdRomEnumEntry &entry = table.Drives.front();
    CheckText(entry.Vendor, 8, "vendor");
    CheckText(entry.Product, 16, "product");
    CheckText(entry.Revision, 4, "revision");

    TCDBurnDevice device(nullptr, 0, entry); // reads profile and contents
    const TCDBurnerInfo &address = device.Address();
    TScsiRequestContext context;

    TCDBurnToc toc;
    if (ScsiReadTocRecord(address, toc, context) == TScsiError::Err_None) {
        FUZZ_CHECK(toc.Count >= 0 && toc.Count <= 100, QStringLiteral("%1 entries").arg(toc.Count));
        FUZZ_CHECK(4 + 8 * toc.Count <= std::max(drive->Moved(0x43), 4),
                   QStringLiteral("%1 entries from %2 bytes").arg(toc.Count).arg(drive->Moved(0x43)));
    }
    device.DiskInfo()->IsEmpty();

    for (int room : {0, 1, 28, 391, 600}) {
        std::vector<uint8_t> page(size_t(room) + 16, 0xA5);
        int length = room;
        const TScsiError e = ScsiReadModePage(address, room == 28 ? 0x05 : 0x2A, page.data(), length, context);
        FUZZ_CHECK(length >= 0 && length <= std::min(room, 391), QStringLiteral("page of %1 in %2").arg(length).arg(room));
        FUZZ_CHECK(std::all_of(page.end() - 16, page.end(), [](uint8_t b) { return b == 0xA5; }),
                   QStringLiteral("written past the page's room"));
        if (e == TScsiError::Err_None && length > 0) {
            // The page came from the reply: header, block descriptors, page.
            const std::vector<uint8_t> &reply = drive->Reply(0x5A);
            const int at = reply.size() >= 8 ? 8 + (reply[6] << 8 | reply[7]) : 8;
            FUZZ_CHECK(at + length <= int(reply.size()),
                       QStringLiteral("a page of %1 at %2 from a reply of %3").arg(length).arg(at).arg(reply.size()));
            FUZZ_CHECK(std::equal(page.begin(), page.begin() + length, reply.begin() + at),
                       QStringLiteral("the page is not the reply's"));
        }
    }

    int read = 0, maxRead = 0, maxWrite = 0, write = 0;
    if (device.GetSpeeds(read, maxRead, maxWrite, write)) {
        CheckSpeed(read, "read");
        CheckSpeed(maxRead, "maximum read");
        CheckSpeed(maxWrite, "maximum write");
        CheckSpeed(write, "write");
    }
    const std::vector<int> speeds = device.GetWriteSpeeds();
    static const std::vector<int> tried{1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 52, 56};
    FUZZ_CHECK(std::is_sorted(speeds.begin(), speeds.end()) &&
                   std::adjacent_find(speeds.begin(), speeds.end()) == speeds.end() &&
                   std::all_of(speeds.begin(), speeds.end(),
                               [](int s) { return std::find(tried.begin(), tried.end(), s) != tried.end(); }),
               QStringLiteral("write speeds"));

    TCDBurnTrackRecord record;
    device.DiskInfo()->ReadTrackRecord(255, record);
    static const QRegularExpression time(QStringLiteral("^\\d{2,}:\\d{2}\\.\\d{2}$"));
    const QString free = TCDBurnCommandLine::FreeTimeText(record.TrackSize);
    FUZZ_CHECK(time.match(free).hasMatch(), QStringLiteral("free time [%1]").arg(free));

    if (device.DiscErasable()) {
        const std::vector<uint8_t> &reply = drive->Reply(0x46);
        FUZZ_CHECK(reply.size() >= 8 && reply[6] == 0x00 && reply[7] == 0x0A,
                   QStringLiteral("erasable, but the drive named no CD-RW"));
    }
    device.Eject();
    device.Load();
    device.LockMedium();
    device.UnlockMedium();
    return 0;
}
