/*
 * Queues ini changes under text keys, "[Section]" for an erased section and "[Section]Key" for a
 * single key, and replays them in order over the file. Each new change first drops the older
 * entries it replaces, so a key has at most one entry, and an erase stands before the writes made
 * after it. ReadString asks the queue first and the file second. The whole-section reads flush the
 * queue and then ask the file alone.
 */
#include "foundation/core/config/CacheIniFile.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

// Names pass through StoredText so that a queued key is spelled as the file will hold it and later
// lookups match.
QString sectionEntryKey(const QString &section)
{
    return QLatin1Char('[') + TIniFile::StoredText(section) + QLatin1Char(']');
}

QString keyEntryKey(const QString &section, const QString &key)
{
    return sectionEntryKey(section) + TIniFile::StoredText(key);
}

// A change names a key when the key's name is more than blanks and control
// characters. The name itself may end in "]", as "File[1]" does, so the
// entry key's last character tells nothing.
bool namesKey(const QString &ident)
{
    return !TIniFile::StoredText(ident).isEmpty();
}

// Section and key names are equal regardless of case, in the queue as well as in the file's
// blocks.
bool sameKey(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first "]" ends the section, so brackets in the key survive: "[Window]File[1]" splits into
// "Window" and "File[1]".
void splitEntryKey(const QString &entry, QString &section, QString &key)
{
    const qsizetype open = entry.indexOf(QLatin1Char('['));
    const qsizetype close = entry.indexOf(QLatin1Char(']'));
    section = entry.mid(open + 1, close - open - 1);
    key = entry.mid(close + 1);
}

// Gives the first block of that name or null. The pointer leads into the list, so it must not be
// used after blocks are added or removed.
TIniSection *findSection(QList<TIniSection> &sections, const QString &name)
{
    for (TIniSection &s : sections)
        if (sameKey(s.Name, name))
            return &s;
    return nullptr;
}

} // namespace

TCacheIniFile::TCacheIniFile(const QString &FileName, int UpdateInterval)
    : TCustomIniFile(FileName)
    , m_reader(std::make_unique<TIniFile>(FileName))
    , m_updateInterval(UpdateInterval)
{
    if (m_updateInterval > 0) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(m_updateInterval);
        // The callback holds a bare this, so the timer must not outlive the object; the destructor
        // frees it first.
        QObject::connect(m_timer.get(), &QTimer::timeout, [this]() { UpdateFile(); });
        m_timer->start();
    }
}

TCacheIniFile::~TCacheIniFile()
{
    m_timer.reset();
    // Last chance to save: whatever is still pending after this call is gone with the object,
    // hence the warning.
    UpdateFile();
    if (!m_pending.isEmpty())
        qWarning().noquote() << "Settings not saved:" << m_pending.size() << "changes to" << FileName() << "were lost";
}

void TCacheIniFile::removeEntries(const QString &key)
{
    m_pending.removeIf([&](const Entry &e) { return sameKey(e.first, key); });
}

// The pointer returned leads into m_pending and holds only until the list next changes.
const TCacheIniFileObject *TCacheIniFile::findNewest(const QString &key, quint8 kind) const
{
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i)
        if (m_pending[i].second.Kind == kind && sameKey(m_pending[i].first, key))
            return &m_pending[i].second;
    return nullptr;
}

void TCacheIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    const QString key = keyEntryKey(Section, Ident);
    if (!namesKey(Ident))
        return;
    // Dropped before the comparison with the file, so that going back to the stored value cancels
    // the change: with 5 in the file, writing 7 and then 5 leaves nothing queued.
    removeEntries(key);
    // Reads before the flush give the value as the file will hold it.
    const QString value = TIniFile::StoredText(Value);
    // The default differs from the value by a "~", so a missing key cannot pass for a match: for
    // "5" it reads as "5~" and the write is queued. With an erase pending the file's copy is about
    // to go, so the comparison is skipped.
    if (!findNewest(sectionEntryKey(Section), TCacheIniFileObject::SectionErased)
        && m_reader->ReadString(Section, Ident, value + QLatin1Char('~')) == value)
        return; // the file holds this value already
    m_pending.append({key, TCacheIniFileObject{TCacheIniFileObject::ValueWritten, value}});
}

void TCacheIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    const QString key = keyEntryKey(Section, Ident);
    if (!namesKey(Ident))
        return;
    // An earlier queued write must go even when the file lacks the key, or the flush would create
    // it.
    removeEntries(key);
    // Two different defaults tell a missing key from one holding a default.
    if (m_reader->ReadString(Section, Ident, QStringLiteral("?")) == QLatin1String("?")
        && m_reader->ReadString(Section, Ident, QStringLiteral("_")) == QLatin1String("_"))
        return;
    m_pending.append({key, TCacheIniFileObject{TCacheIniFileObject::KeyDeleted, {}}});
}

void TCacheIniFile::EraseSection(const QString &Section)
{
    const QString key = sectionEntryKey(Section);
    // "[]" has two characters, so a section name that is empty once stored is ignored.
    if (key.size() <= 2)
        return;
    // The closing bracket is part of the prefix, so erasing "[Win]" leaves changes to "[Window]"
    // alone.
    m_pending.removeIf([&](const Entry &e) { return e.first.startsWith(key, Qt::CaseInsensitive); });
    if (m_reader->SectionExists(Section))
        m_pending.append({key, TCacheIniFileObject{TCacheIniFileObject::SectionErased, {}}});
}

QString TCacheIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    const QString key = keyEntryKey(Section, Ident);
    if (!namesKey(Ident))
        return QString();
    // A queued write is asked first because it can only be newer than a queued erase of its
    // section, which removes the writes before it.
    if (const TCacheIniFileObject *written = findNewest(key, TCacheIniFileObject::ValueWritten))
        return written->Value;
    if (findNewest(key, TCacheIniFileObject::KeyDeleted)
        || findNewest(sectionEntryKey(Section), TCacheIniFileObject::SectionErased))
        return Default;
    return m_reader->ReadString(Section, Ident, Default);
}

void TCacheIniFile::ReadSection(const QString &Section, QStringList &Strings)
{
    // The reader knows only the file, so pending changes have to be written before it can list
    // them.
    UpdateFile();
    m_reader->ReadSection(Section, Strings);
}

void TCacheIniFile::ReadSections(QStringList &Strings)
{
    UpdateFile();
    m_reader->ReadSections(Strings);
}

void TCacheIniFile::ReadSectionValues(const QString &Section, QStringList &Strings)
{
    UpdateFile();
    m_reader->ReadSectionValues(Section, Strings);
}

void TCacheIniFile::UpdateFile()
{
    if (m_pending.isEmpty())
        return;
    // Applied to the file as it is at the moment of writing, under the
    // writers' lock, so that changes other programs made since stay.
    const bool written = m_reader->UpdateAll([this](QList<TIniSection> &sections) {
        // Order matters: an erase replayed after a later write to its section would remove that
        // write again.
        for (const auto &[entry, change] : std::as_const(m_pending)) {
            QString sectionName, keyName;
            splitEntryKey(entry, sectionName, keyName);
            switch (change.Kind) {
            case TCacheIniFileObject::ValueWritten: {
                TIniSection *section = findSection(sections, sectionName);
                if (!section) {
                    sections.append(TIniSection{sectionName, {}});
                    // Taken after the append, as the new block has its address only then.
                    section = &sections.last();
                }
                auto it = std::find_if(section->Keys.begin(), section->Keys.end(),
                                       [&](const auto &kv) { return sameKey(kv.first, keyName); });
                // An existing key keeps its place and spelling; only its value changes.
                if (it != section->Keys.end())
                    it->second = change.Value;
                else
                    section->Keys.append({keyName, change.Value});
                break;
            }
            case TCacheIniFileObject::KeyDeleted:
                if (TIniSection *section = findSection(sections, sectionName)) {
                    const qsizetype at = section - sections.data();
                    // An emptied block stays while a later block of its name
                    // follows: readers would find that one's keys instead.
                    const bool later = std::any_of(sections.begin() + at + 1, sections.end(),
                                                   [&](const TIniSection &s) { return sameKey(s.Name, sectionName); });
                    // A block goes only when this deletion took its last key; one that was empty
                    // before stays.
                    if (section->Keys.removeIf([&](const auto &kv) { return sameKey(kv.first, keyName); }) > 0
                        && section->Keys.isEmpty() && !later)
                        sections.removeAt(at);
                }
                break;
            case TCacheIniFileObject::SectionErased:
                // Unlike a write, which changes the first block of the name, an erase removes
                // every block that bears it.
                sections.removeIf([&](const TIniSection &s) { return sameKey(s.Name, sectionName); });
                break;
            }
        }
    });
    if (!written) {
        qWarning().noquote() << "Cannot save settings:" << m_reader->LastError();
        return;
    }
    m_pending.clear();
}
