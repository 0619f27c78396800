// The streamer's settings file with its station list. An input that starts
// with a NUL byte holds stations as the station editor or a server gives
// them (name, URL and command of each, separated by NUL bytes); any other
// input is the settings file itself.
// - Every station read has a name and a URL.
// - Read in remote mode (a copy in memory) the file gives the same stations
//   and the same selection as read directly.
// - The stations read, saved again (into the same file, or into the copy
//   in remote mode, which leaves the file as it was), read back the same;
//   sections that are no stations keep their keys.
// - Texts saved read back as the file keeps them (one line, trimmed, an
//   empty one taking its default): no value adds a station, a key or a
//   section.

#include "FuzzIniModel.h"
#include "FuzzSupport.h"

#include "platform/core/IniFile.h"
#include "streamer/core/KlarisonicStreamerTools.h"

#include <QFile>

#include <cstdint>

namespace {

QString Describe(const TStationList &List)
{
    QStringList parts;
    for (const TStreamConnectionInfo &s : List)
        parts << s.Name << s.URL << s.CMD;
    return QString::number(List.size()) + QLatin1Char(':') + parts.join(QChar(0x1F));
}

void CheckRead(const TStationList &List)
{
    for (const TStreamConnectionInfo &s : List)
        FUZZ_CHECK(!s.Name.isEmpty() && !s.URL.isEmpty(), QStringLiteral("a station without name or URL"));
}

// Saves List into File (a copy of which is kept as Before) and checks the
// file then.
void CheckSave(const QString &File, const TStationList &List, const TStationList &Expected)
{
    TIniFile before(File);
    const QList<TIniSection> old = before.ReadAll();
    const QString copy = klsfuzz::freshFile(".ini");
    QFile::copy(File, copy);
    {
        TIniFile ini(copy);
        SaveStationList(ini, List);
    }
    klsfuzz::settle(copy);
    TIniFile after(copy);
    TStationList back;
    LoadStationList(after, back);
    FUZZ_CHECK(Describe(back) == Describe(Expected),
               QStringLiteral("saved and read as\n") + Describe(back) + QStringLiteral("\nnot\n") + Describe(Expected));
    QStringList sections;
    after.ReadSections(sections);
    int stations = 0;
    for (const QString &s : sections) {
        if (!IsStationSection(s))
            continue;
        ++stations;
        QStringList keys;
        after.ReadSection(s, keys);
        for (const QString &k : keys)
            FUZZ_CHECK(k == QLatin1String("Name") || k == QLatin1String("URL") || k == QLatin1String("CMD"),
                       QStringLiteral("key [%1] in station [%2]").arg(k, s));
    }
    FUZZ_CHECK(stations == List.size(), QStringLiteral("%1 station sections for %2").arg(stations).arg(List.size()));
    klsfuzz::checkOthersKept(old, before, after, IsStationSection, QStringLiteral("saving the stations"));
    QFile::remove(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data), qsizetype(Size));

    if (input.startsWith('\0')) {
        const QList<QByteArray> fields = input.mid(1).split('\0');
        TStationList list, expected;
        for (qsizetype i = 0; i + 2 < fields.size() + 2 && list.size() < 200; i += 3) {
            TStreamConnectionInfo s;
            s.Name = QString::fromUtf8(fields.value(i));
            s.URL = QString::fromUtf8(fields.value(i + 1));
            s.CMD = QString::fromUtf8(fields.value(i + 2));
            list << s;
            TStreamConnectionInfo e;
            e.Name = TIniFile::StoredText(s.Name);
            if (e.Name.isEmpty())
                e.Name = QStringLiteral("Stream ") + QString::number(expected.size() + 1);
            e.URL = TIniFile::StoredText(s.URL);
            if (e.URL.isEmpty())
                e.URL = QString::fromLatin1(DefaultStationUrl);
            e.CMD = TIniFile::StoredText(s.CMD);
            expected << e;
        }
        const QString file = klsfuzz::freshFile(".ini");
        klsfuzz::writeFile(file, "[Window]\r\nLeft=10\r\n[Current]\r\nSection=2\r\n[0001]\r\nName=Old\r\nURL=http://old/\r\n");
        CheckSave(file, list, expected);
        QFile::remove(file);
        return 0;
    }

    const QString file = klsfuzz::inputFile(Data, Size, ".ini");
    TStationList list;
    {
        TIniFile ini(file);
        LoadStationList(ini, list);
        CheckRead(list);
        const std::unique_ptr<TCustomIniFile> remote = OpenStreamerSettings(file, true);
        TStationList fromCopy;
        LoadStationList(*remote, fromCopy);
        FUZZ_CHECK(Describe(fromCopy) == Describe(list), QStringLiteral("remote mode reads\n") + Describe(fromCopy) +
                                                             QStringLiteral("\nthe file\n") + Describe(list));
        FUZZ_CHECK(ReadCurrentStation(*remote) == ReadCurrentStation(ini), QStringLiteral("remote mode's selection"));
        // Saving in remote mode changes the copy only.
        const QByteArray bytes = klsfuzz::readFile(file);
        SaveStationList(*remote, list);
        WriteCurrentStation(*remote, int(list.size()) - 1);
        TStationList again;
        LoadStationList(*remote, again);
        FUZZ_CHECK(Describe(again) == Describe(list), QStringLiteral("the copy read back as ") + Describe(again));
        FUZZ_CHECK(klsfuzz::readFile(file) == bytes, QStringLiteral("remote mode wrote the file"));
    }
    CheckSave(file, list, list);
    QFile::remove(file);
    return 0;
}
