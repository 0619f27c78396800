/*
 * Reads, writes and checks the list part of a batch session, and copies a whole ini to another
 * file. The order lives in one section and the ticks in another, joined by position, not by
 * session id. The check parses the file into memory and reuses the list reader, so it judges the
 * same entries that a later load would take. Failures come back as false with a reason text.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchSession.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"

#include <QFile>
#include <QFileInfo>

namespace BatchSession {

std::vector<TEntry> ReadList(TCustomIniFile &Ini)
{
    std::vector<TEntry> entries;
    // Caps a damaged count; a negative one leaves the loop with nothing to do.
    const int count = std::min(Ini.ReadInteger(ListSection, QStringLiteral("Count"), 0), MaxEntries);
    for (int p = 1; p <= count; ++p) {
        const int id = Ini.ReadInteger(ListSection, QString::number(p), 0);
        if (id < 1)
            continue;
        // The tick is looked up by p, not by id or by place in the result. If position 2 is
        // skipped, the entry at position 3 still gets tick 3.
        entries.push_back({id, Ini.ReadBool(SelectSection, QString::number(p), false)});
    }
    return entries;
}

void WriteCount(TCustomIniFile &Ini, int Count)
{
    Ini.WriteInteger(ListSection, QStringLiteral("Count"), Count);
}

void WriteEntry(TCustomIniFile &Ini, int Position, int SessionID)
{
    Ini.WriteInteger(ListSection, QString::number(Position), SessionID);
}

void WriteTick(TCustomIniFile &Ini, int Position)
{
    // Only ticks are written, since a missing key reads as false. Clearing an old tick is left to
    // the caller.
    Ini.WriteBool(SelectSection, QString::number(Position), true);
}

bool CheckFile(const QString &FileName, QString *Error)
{
    auto fail = [Error](const QString &Why) {
        if (Error)
            *Error = Why;
        return false;
    };
    QFile file(FileName);
    // Refuses folders as well as missing files.
    if (!QFileInfo(FileName).isFile())
        return fail(QStringLiteral("no such file"));
    // The size is tested before readAll, so a huge file is never pulled into memory.
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // A session is a small text; a huge or binary file is not one.
    if (file.size() > 64LL * 1024 * 1024)
        return fail(QStringLiteral("too large for a session file"));
    if (file.readAll().contains('\0'))
        return fail(QStringLiteral("not a text file"));
    file.close();
    TMemIniFile ini(FileName, TIniFile(FileName).ReadAll());
    // Read as text, because ReadInteger with a default could not tell a missing or malformed count
    // from a real 0.
    const QString count = ini.ReadString(ListSection, QStringLiteral("Count"), QString()).trimmed();
    if (count.isEmpty())
        return fail(QStringLiteral("no [Batch] Count"));
    bool ok = false;
    const int n = count.toInt(&ok);
    if (!ok || n < 0 || n > MaxEntries)
        return fail(QStringLiteral("[Batch] Count is not a number from 0 to %1").arg(MaxEntries));
    // Each file's stored track count has a section per track in a file as
    // written; a file cut short lacks them, and the pages would take a track
    // with no marks for each.
    for (const TEntry &entry : ReadList(ini)) {
        const QString id = QString::number(entry.SessionID);
        // An entry without a stored track count has no track sections to check and passes.
        if (!ini.ValueExists(id, QStringLiteral("NumTracks")))
            continue;
        const TBatchElementEntry e = BatchElement::ReadEntry(ini, entry.SessionID, QString());
        for (int t = 0; t < e.NumTracks; ++t) {
            // Session id 3 with FirstTrack 1 and NumTracks 2 needs the sections [3.1] and [3.2].
            const QString section = id + QLatin1Char('.') + QString::number(e.FirstTrack + t);
            if (!ini.SectionExists(section))
                return fail(QStringLiteral("the file is incomplete (cut off or damaged): [%1] NumTracks=%2, no [%3]")
                                .arg(id)
                                .arg(e.NumTracks)
                                .arg(section));
        }
    }
    return true;
}

bool SaveIniAs(TCustomIniFile &Ini, const QString &FileName, QString *Error)
{
    QList<TIniSection> sections;
    QStringList names;
    Ini.ReadSections(names);
    for (const QString &name : names) {
        TIniSection section;
        section.Name = name;
        QStringList keys;
        Ini.ReadSection(name, keys);
        // Values are copied as text, so no number or flag is converted on the way.
        for (const QString &key : keys)
            section.Keys.append({key, Ini.ReadString(name, key, QString())});
        sections.append(section);
    }
    // Everything is collected first and written by one WriteAll call, so Ini is read in full
    // before the target is touched.
    TIniFile file(FileName);
    if (file.WriteAll(sections))
        return true;
    if (Error)
        *Error = file.LastError();
    return false;
}

} // namespace BatchSession
