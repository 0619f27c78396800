/*
 * Builds the drive list by rescanning the SCSI bus and sending each device path found an INQUIRY.
 * The fixed-width text fields of the reply become the entry's strings.
 */
#include "cdengine/core/CDROMIOCTL.h"

#include "cdengine/core/MqScsi.h"

namespace {

// An INQUIRY text field; bytes below blank (a drive that leaves the
// field unset) read as blanks.
QString Text(const uint8_t *Reply, int From, int Count)
{
    QString text;
    for (int i = From; i < From + Count; ++i)
        text += Reply[i] < 0x20 ? QChar(' ') : QChar(char16_t(Reply[i]));
    return text;
}

} // namespace

bool CdRomEnumDrives(TCdRomEnumTable &Table)
{
    Table.Drives.clear();
    const std::vector<std::string> paths = TmqSCSI::Instance().Rescan();
    // 23 drives use up the letters, since 'D' + 22 is 'Z'.
    for (size_t i = 0; i < paths.size() && i < 23; ++i) {
        TCdRomEnumEntry e;
        e.Target = uint8_t(i);
        e.DriveLetter = char('D' + i);
        e.DevicePath = paths[i];
        // INQUIRY (0x12); byte 4 is the allocation length and must match the size of reply.
        uint8_t cdb[6] = {0x12, 0, 0, 0, 100, 0};
        uint8_t reply[100] = {};
        int senseLength = 0;
        uint8_t target = 0, host = 0;
        const uint8_t srb = TmqSCSI::Instance().ExecSCSICommand(e.HaId, e.Target, e.Lun, cdb, 6, TScsiDirection::In,
                                                                reply, sizeof reply, nullptr, 0, senseLength, target,
                                                                host, 2000);
        // The entry is added below whatever the outcome, so a silent drive keeps its place and
        // letter.
        if (srb == SS_COMP) {
            e.Vendor = Text(reply, 8, 8);
            e.Product = Text(reply, 16, 16);
            e.Revision = Text(reply, 32, 4);
            e.VendorSpecific = Text(reply, 36, 20);
            e.Joined = e.Vendor + e.Product + e.Revision;
        }
        Table.Drives.push_back(std::move(e));
    }
    return !Table.Drives.empty();
}
