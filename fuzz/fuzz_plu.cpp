// Codec plug-in descriptors (".plu"): the input is a descriptor, read as the
// plug-in manager reads the ones it finds below the program folder.
// - The texts of the descriptor are what the ini rules say its [Info] and
//   [DLL] sections hold (the first block and key win, names without regard
//   to case); the file extension in lower case.
// - The user's settings written into the user copy come back as they were
//   from a fresh reading, and so does the switch that disables a plug-in.
// - Reading the same descriptor twice gives the same.

#include "FuzzIniModel.h"
#include "FuzzSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QDir>
#include <QFile>

#include <cstdint>

namespace {

using klsfuzz::IniModel;

bool sameSettings(const TKlsPluginSettings &A, const TKlsPluginSettings &B)
{
    return A.Bitrate == B.Bitrate && A.BitrateMin == B.BitrateMin && A.BitrateMax == B.BitrateMax && A.VBR == B.VBR
           && A.VBRQuality == B.VBRQuality;
}

QString show(const TKlsPluginSettings &S)
{
    return QStringLiteral("%1 %2 %3 %4 %5").arg(S.Bitrate).arg(S.BitrateMin).arg(S.BitrateMax).arg(S.VBR).arg(S.VBRQuality);
}

void checkTexts(const TKlsPluginManagerInfo &Info, const IniModel &Model)
{
    const struct {
        const char *section, *key;
        QString got;
    } texts[] = {
        {"Info", "Description", Info.Description},
        {"Info", "Splash", Info.Splash},
        {"Info", "FileDescription", Info.FileDescription},
        {"DLL", "Decoder", Info.Decoder},
        {"DLL", "Encoder", Info.Encoder},
    };
    for (const auto &t : texts) {
        const QString want = Model.lookUp(QLatin1String(t.section), QLatin1String(t.key), QString());
        FUZZ_CHECK(t.got == want, QStringLiteral("[%1] %2: %3 / %4").arg(QLatin1String(t.section), QLatin1String(t.key), t.got, want));
    }
    const QString extension = Model.lookUp(QStringLiteral("Info"), QStringLiteral("FileExtension"), QString()).toLower();
    FUZZ_CHECK(Info.FileExtension == extension, Info.FileExtension + QStringLiteral(" / ") + extension);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 16))
        return 0;
    static const bool configured = [] {
        // The user copies go below the scratch folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(klsfuzz::scratchFolder() + QStringLiteral("data")));
        InitKlsCfg();
        return true;
    }();
    (void)configured;
    // A name of its own, so that its user copy is new as well.
    const QString descriptor = klsfuzz::freshFile(".plu");
    klsfuzz::writeFile(descriptor, QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));

    TKlsPluginManagerInfo info;
    info.LoadFromDescriptor(descriptor);
    TIniFile ini(descriptor);
    checkTexts(info, IniModel{ini.ReadAll()});

    TKlsPluginManagerInfo twin;
    twin.LoadFromDescriptor(descriptor);
    FUZZ_CHECK(twin.Description == info.Description && twin.FileExtension == info.FileExtension
                   && twin.Decoder == info.Decoder && twin.Encoder == info.Encoder
                   && twin.FlagBitrate == info.FlagBitrate && twin.FlagVBR == info.FlagVBR
                   && twin.FlagSongInfo == info.FlagSongInfo && sameSettings(twin.Settings, info.Settings)
                   && twin.ConfigProgram == info.ConfigProgram,
               QStringLiteral("two readings differ"));
    FUZZ_CHECK(sameSettings(info.UserSettings, info.Settings),
               QStringLiteral("user settings without a user copy: ") + show(info.UserSettings));

    // The user's choice, written and read back.
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);
    info.UserSettings.Bitrate = int(seed % 321);
    info.UserSettings.BitrateMin = -int(seed % 7);
    info.UserSettings.VBR = seed & 1;
    info.UserSettings.VBRQuality = int(seed >> 24);
    info.SaveConfig();
    TKlsPluginManagerInfo after;
    after.LoadFromDescriptor(descriptor);
    FUZZ_CHECK(sameSettings(after.UserSettings, info.UserSettings),
               show(after.UserSettings) + QStringLiteral(" / ") + show(info.UserSettings));
    FUZZ_CHECK(sameSettings(after.Settings, info.Settings), QStringLiteral("the descriptor's settings changed"));
    // The user's copy lies in the user's configuration folder, whatever the descriptor says.
    FUZZ_CHECK(after.UserCopy == info.UserCopy && after.UserCopy.startsWith(CfgFolder()), after.UserCopy);

    FUZZ_CHECK(info.Enabled(), QStringLiteral("a new plug-in starts disabled"));
    info.SetEnabled(false);
    FUZZ_CHECK(!after.Enabled(), QStringLiteral("still enabled"));
    info.SetEnabled(true);
    FUZZ_CHECK(after.Enabled(), QStringLiteral("still disabled"));

    QFile::remove(info.UserCopy);
    QFile::remove(descriptor);
    return 0;
}
