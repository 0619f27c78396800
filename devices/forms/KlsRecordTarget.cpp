/*
 * Maps between the recording settings in TCfg and the things derived from them: a list of record
 * types, a position in that list and a file name. The list is built first, and its entries are the
 * link in both directions: one function finds the entry that matches the configuration, another
 * writes a chosen entry back. File names take their extension from the configured file type, so
 * the type has to be in the configuration before a name is built.
 */
#include "devices/forms/KlsRecordTarget.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsStrLib.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QFileInfo>

std::vector<TRecordType> RecordTypeList(const TKlsPluginManager *Plugins)
{
    std::vector<TRecordType> list = {
        {QStringLiteral("WAV RIFF PCM"), TWavFileType::Riff, TWavFileFormat::PCM, true, -1, {}},
        {QStringLiteral("MP3"), TWavFileType::MP3, TWavFileFormat::MP3, false, -1, {}},
        {QStringLiteral("KLS Audio Compressor"), TWavFileType::Kls, TWavFileFormat::UAC, false, -1, {}},
        {QStringLiteral("KLS ADPCM"), TWavFileType::Kls, TWavFileFormat::ADPCM, false, -1, {}},
        {QStringLiteral("KLS PCM"), TWavFileType::Kls, TWavFileFormat::PCM, true, -1, {}},
    };
    // A null Plugins ends the loop before its first pass, which leaves just the fixed types.
    for (int i = 0; Plugins && i < Plugins->GetCount(); ++i) {
        const TKlsPluginManagerInfo *info = Plugins->GetInfo(i);
        if (!info || !info->Enabled() || info->Encoder.trimmed().isEmpty())
            continue;
        // The stored index i is the plug-in manager's, not the list position: if plug-in 0 is
        // disabled and plug-in 1 has an encoder, plug-in 1 lands at position 5 with PluginIndex 1.
        list.push_back(
            {info->FileDescription, info->FileType, TWavFileFormat::PCM, true, i, info->FileExtension.left(7)});
    }
    return list;
}

int RecordTypeIndex(const std::vector<TRecordType> &List, const TCfg &Cfg)
{
    if (Cfg.FileType == RecordTypeMemory)
        return -1;
    // Searches the fixed types only, so a plug-in entry with an equal type code is not taken for
    // one of them.
    auto find = [&](TWavFileType Type, TWavFileFormat Format) {
        for (size_t i = 0; i < List.size(); ++i)
            if (List[i].PluginIndex < 0 && List[i].FileType == Type && List[i].FileFormat == Format)
                return int(i);
        return -1;
    };
    switch (Cfg.FileType) {
    case TWavFileType::Riff: return find(TWavFileType::Riff, TWavFileFormat::PCM);
    case TWavFileType::MP3: return find(TWavFileType::MP3, TWavFileFormat::MP3);
    case TWavFileType::Kls:
        // Any .kls format other than ADPCM and UAC counts as PCM, so Kls with ADPCM gives position
        // 3 and Kls with an unexpected format gives 4.
        return find(TWavFileType::Kls,
                    Cfg.FileFormat == TWavFileFormat::ADPCM || Cfg.FileFormat == TWavFileFormat::UAC
                        ? Cfg.FileFormat
                        : TWavFileFormat::PCM);
    default: break;
    }
    // Plug-ins are matched by extension, ignoring case. An empty stored extension matches nothing,
    // even a plug-in whose own extension is empty.
    const QString ext = Cfg.AudioPluginExtension.trimmed();
    for (size_t i = 0; i < List.size(); ++i)
        if (List[i].PluginIndex >= 0 && !ext.isEmpty() && List[i].PluginExtension.compare(ext, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool ApplyRecordType(TCfg &Cfg, const TRecordType &Type)
{
    // Has to be worked out before the assignments below overwrite the old values. For a fixed type
    // the plug-in extension is neither compared nor changed.
    const bool changed = Cfg.FileType != Type.FileType || Cfg.FileFormat != Type.FileFormat
                         || (Type.PluginIndex >= 0 && Cfg.AudioPluginExtension != Type.PluginExtension);
    Cfg.FileType = Type.FileType;
    Cfg.FileFormat = Type.FileFormat;
    if (Type.PluginIndex >= 0)
        Cfg.AudioPluginExtension = Type.PluginExtension;
    return changed;
}

QString RecordFileExtension(TWavFileType FileType, const TKlsPluginManager *Plugins)
{
    switch (FileType) {
    case TWavFileType::Riff: return QStringLiteral(".wav");
    case TWavFileType::Kls: return QStringLiteral(".kls");
    case TWavFileType::MP3: return QStringLiteral(".mp3");
    default: break;
    }
    const int index = Plugins ? Plugins->IndexOfFileType(FileType) : -1;
    if (index < 0)
        return QString();
    return QLatin1Char('.') + Plugins->GetInfo(index)->FileExtension;
}

QString BuildRecordFileName(const TCfg &Cfg, const QString &BaseName, const TKlsPluginManager *Plugins)
{
    const QString folder = AddTrailingBackslash(Cfg.RecorderPath.isEmpty() ? Cfg.SavePath : Cfg.RecorderPath);
    const QString ext = RecordFileExtension(Cfg.FileType, Plugins);
    if (!Cfg.EnumFiles)
        return folder + BaseName + ext;
    // With take001.wav and take002.wav present, the base name take yields take003.wav. Gaps are
    // filled, since the search starts at 1 on every call.
    for (int n = 1;; ++n) {
        const QString name = folder + BaseName + ZeroPadInt(n, 3) + ext;
        if (!QFileInfo::exists(name))
            return name;
    }
}

TRecordNameCheck CheckRecordName(const QString &Name)
{
    if (Name.isEmpty())
        return TRecordNameCheck::Empty;
    // front() and back() need a non-empty string, which the test above ensures. Blanks inside the
    // name are allowed.
    if (Name.front().unicode() <= 32 || Name.back().unicode() <= 32)
        return TRecordNameCheck::Invalid;
    static const QString forbidden = QStringLiteral("\"%'*/:;<>?\\|");
    for (const QChar c : Name)
        if (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c))
            return TRecordNameCheck::Invalid;
    return TRecordNameCheck::Valid;
}

QString WithoutTrailingDigits(const QString &Name)
{
    // Only the ASCII digits count: take12 becomes take, and a name made of digits alone becomes
    // empty.
    qsizetype n = Name.size();
    while (n > 0 && Name.at(n - 1) >= QLatin1Char('0') && Name.at(n - 1) <= QLatin1Char('9'))
        --n;
    return Name.left(n);
}
