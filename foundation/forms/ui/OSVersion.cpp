/*
 * Turns a version record into an id or a set of display texts, and names the running Linux system
 * from its os-release text and the uname call. The two functions that take a record work from that
 * record alone and ask nothing of the system. GetWindowsVersionInfo gathers live values itself and
 * passes the os-release text through OSReleaseName. Both ways end in the same layout of full text:
 * name, edition, service pack, then version and build in brackets.
 */
#include "foundation/forms/ui/OSVersion.h"

#include <QFile>
#include <QStringList>

#include <sys/utsname.h>

// The platform is tested before the numbers because they overlap: 4.0 is Windows 95 under
// Windows9x but NT 4 under NT.
TWindowsVersionId WindowsVersionIdOf(const TOSVersionRecord &r)
{
    switch (r.PlatformId) {
    case TOSVersionRecord::Win32s:
        return wvWin32s;
    case TOSVersionRecord::Windows9x:
        if (r.Major != 4)
            return wvUnknown;
        // Minor is matched by range, so 4.10 gives Windows 98 (10 is below 90) and 4.90 gives
        // Windows Me.
        return r.Minor == 0 ? wvWin95 : r.Minor < 90 ? wvWin98 : wvWinMe;
    case TOSVersionRecord::NT:
        if (r.Major == 3)
            return r.Minor == 51 ? wvNT351 : wvUnknown;
        if (r.Major == 4)
            return wvNT4;
        if (r.Major == 5)
            return r.Minor == 0 ? wv2000 : r.Minor == 1 ? wvXP : r.Minor == 2 ? wvServer2003 : wvOther5;
        if (r.Major == 6)
            return wvVista;
        return wvNTAbove6;
    default:
        return wvUnknown;
    }
}

TOSVersionInfo WindowsVersionInfoOf(const TOSVersionRecord &r)
{
    TOSVersionInfo i;
    // Only the low 16 bits hold the build on the 9x line: 0x040A08AE gives 0x08AE, which is 2222
    // and so "Windows 98 SE" when Minor is 10.
    const quint32 low = r.Build & 0xFFFF;
    if (r.PlatformId == TOSVersionRecord::Windows9x) {
        if (r.Minor == 0) {
            // The thresholds run from the highest down, so the first hit wins: 1213 misses 1214
            // and becomes OSR2.1.
            i.Name = low >= 1214 ? "Windows 95 OSR2.5" : low >= 1212 ? "Windows 95 OSR2.1"
                     : low == 1111 ? "Windows 95 OSR2" : "Windows 95";
        } else if (r.Minor == 10) {
            i.Name = low < 2000 ? "Windows 98" : low < 2222 ? "Windows 98 SP1" : "Windows 98 SE";
        } else if (r.Minor == 90) {
            i.Name = "Windows Me";
        } else {
            i.Name = "Windows 9x";
        }
        i.Version = QString("%1.%2").arg(r.Major).arg(r.Minor);
        i.Build = QString::number(low);
    } else if (r.PlatformId == TOSVersionRecord::NT) {
        if (r.Major == 3)
            i.Name = QString("Windows NT3.%1").arg(r.Minor);
        else if (r.Major == 4 && r.Minor == 0)
            i.Name = "Windows NT4";
        else if (r.Major == 5 && r.Minor == 0)
            i.Name = "Windows 2000";
        else if (r.Major == 5 && r.Minor == 1)
            i.Name = "Windows XP";
        else if (r.Major == 5 && r.Minor == 2)
            i.Name = "Windows Server 2003";
        else if (r.Major == 6)
            i.Name = "Windows Vista";
        else
            i.Name = QString("Windows NT%1.%2").arg(r.Major).arg(r.Minor);
        const bool server2003 = r.Major == 5 && r.Minor == 2;
        if (!server2003) {
            constexpr quint32 SuitePersonal = 0x200, SuiteDataCenter = 0x80, SuiteEnterprise = 0x2;
            if (r.Extended) {
                // For servers the data center bit is tested before the enterprise bit, so a
                // SuiteMask of 0x82, which has both, gives "DataCenter Server".
                if (r.ProductType == 1)
                    i.Edition = (r.SuiteMask & SuitePersonal) ? "Home"
                                : r.Major == 5                ? "Professional"
                                : r.Major == 4                ? "Workstation"
                                                              : QString();
                else if (r.ProductType == 2 || r.ProductType == 3)
                    i.Edition = (r.SuiteMask & SuiteDataCenter)   ? "DataCenter Server"
                                : (r.SuiteMask & SuiteEnterprise) ? "Advanced Server"
                                                                  : "Server";
                else {
                    const QString t = r.ProductTypeRegistry.toUpper();
                    i.Edition = t == "WINNT" ? "Workstation" : t == "LANMANNT" ? "Server"
                                : t == "SERVERNT" ? "Advanced Server" : QString();
                }
            }
            i.ServicePack = r.ServicePack.left(128);
            i.Version = QString("%1.%2").arg(r.Major).arg(r.Minor);
            i.Build = QString::number(r.Build);
        }
    }
    i.NameAndServicePack = i.ServicePack.isEmpty() ? i.Name : i.Name + " " + i.ServicePack;
    i.Full = i.Name + " " + i.Edition + " " + i.ServicePack + " [ " + i.Version + " build " + i.Build + " ]";
    return i;
}

TWindowsVersionId GetWindowsVersionId()
{
    return wvUnknown;
}

QString OSReleaseName(const QString &osReleaseText)
{
    QString name, pretty;
    for (const QString &raw : osReleaseText.split('\n')) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        // Skips lines without "=" and lines that start with it, as neither has a key.
        if (eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Quotes go only as a matching pair; the size test keeps a lone quote character from
        // counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        const QString key = line.left(eq);
        // A key that occurs twice keeps its last value.
        if (key == "PRETTY_NAME")
            pretty = value;
        else if (key == "NAME")
            name = value;
    }
    return pretty.isEmpty() ? name : pretty;
}

void GetWindowsVersionInfo(QString &Name, QString &Edition, QString &ServicePack, QString &Full,
                           QString &NameAndServicePack, QString &Build, QString &Version)
{
    // Full and NameAndServicePack need no clearing because they are assigned at the end whatever
    // fails before. Edition and ServicePack stay empty on this path.
    Name.clear();
    Edition.clear();
    ServicePack.clear();
    Build.clear();
    Version.clear();
    QFile f("/etc/os-release");
    if (f.open(QIODevice::ReadOnly))
        Name = OSReleaseName(QString::fromUtf8(f.read(64 * 1024)));
    struct utsname u {};
    if (uname(&u) == 0) {
        // The kernel's system name stands in only when os-release gave no name.
        if (Name.isEmpty())
            Name = QString::fromLocal8Bit(u.sysname);
        Version = QString::fromLocal8Bit(u.release);
        Build = QString::fromLocal8Bit(u.version);
    }
    NameAndServicePack = Name;
    // The separators stay even around empty parts, so with no edition or service pack three spaces
    // stand between the name and the bracket.
    Full = Name + " " + Edition + " " + ServicePack + " [ " + Version + " build " + Build + " ]";
}
