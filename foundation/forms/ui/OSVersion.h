#pragma once
// Naming the system the program runs on. The classic version ids and names
// are kept for the version records they describe; on Linux the system is
// named from /etc/os-release and the kernel release.

#include <QString>

// Id of a version: 0 Win32s, 1 Windows 95, 2 Windows 98, 3 Windows Me,
// 4 NT 3.51, 5 NT 4, 6 Windows 2000, 7 XP, 8 Server 2003, 9 Vista (any 6.x),
// 10 another 5.x, 11 an NT version above 6, 12 unknown.
enum TWindowsVersionId : quint8 {
    wvWin32s, wvWin95, wvWin98, wvWinMe, wvNT351, wvNT4, wv2000, wvXP, wvServer2003, wvVista, wvOther5, wvNTAbove6,
    wvUnknown
};

// A version record as the classic version call reports it.
struct TOSVersionRecord {
    enum Platform { Win32s = 0, Windows9x = 1, NT = 2, Other = 3 };
    int PlatformId = Other;
    int Major = 0, Minor = 0;
    quint32 Build = 0;
    QString ServicePack;
    bool Extended = false;       // the extended record was delivered
    int ProductType = 0;         // 1 workstation, 2 domain controller, 3 server
    quint32 SuiteMask = 0;
    QString ProductTypeRegistry; // "WINNT", "LANMANNT", "SERVERNT"
};

struct TOSVersionInfo {
    QString Name, Edition, ServicePack, Full, NameAndServicePack, Build, Version;
};

TWindowsVersionId WindowsVersionIdOf(const TOSVersionRecord &r);
TOSVersionInfo WindowsVersionInfoOf(const TOSVersionRecord &r);

// The running system: never a Windows version here.
TWindowsVersionId GetWindowsVersionId();
// The running system's name (os-release), kernel release and build.
void GetWindowsVersionInfo(QString &Name, QString &Edition, QString &ServicePack, QString &Full,
                           QString &NameAndServicePack, QString &Build, QString &Version);
// The PRETTY_NAME (else NAME) of an os-release text; empty when neither.
QString OSReleaseName(const QString &osReleaseText);
