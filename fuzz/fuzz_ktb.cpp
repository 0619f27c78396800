// Batch session files (.ktb) with the filter templates they carry, read
// and written the way the batch wizard and its file pages do. An input that
// starts with a NUL byte holds the texts of one file's page (file, target
// folder, template name, a filter and its profile, then name pattern,
// title, artist, album, comment, year, genre and label of each track,
// separated by NUL bytes); any other input is the session file itself,
// also read as a program ini's named templates.
// - A session read has at most 10000 entries, each with at most 9999
//   tracks, a first track from 1 to 99 and a known scan mode.
// - Each track's output file name is a single name: no "/", never "." or
//   "..", so a track never lands outside its target folder.
// - What was read, written again (the wizard's order, into memory, then
//   saved as a file), reads back the same.
// - Texts written read back as the file keeps them: no value adds an
//   entry, a track, a key or a section.
// - A named template stored reads back as it was.

#include "FuzzSupport.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSession.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"

#include <QFile>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The harness reads no more than these (every rule is checked on what it
// reads): entries of a session, tracks of an entry.
constexpr size_t ReadEntries = 40;
constexpr int ReadTracks = 24;
const QString DefaultPath = QStringLiteral("/default/target/");

struct TTrack {
    int32_t Start = -1, Stop = -1;
    QString Pattern;
    TBatchSongFields Fields;
    QString FileName;
};

struct TPage {
    int Id = 0;
    bool Ticked = false;
    TBatchElementEntry Entry;
    TTrackProcessorBatchTemplate Private; // its "(user)" chain
    bool HasPrivate = false;
    std::vector<TTrack> Tracks;
};

QString Describe(const std::vector<TPage> &Pages)
{
    QStringList p;
    for (const TPage &g : Pages) {
        const TBatchElementEntry &e = g.Entry;
        p << QString::number(g.Id) << QString::number(g.Ticked) << e.FileName << QString::number(e.NumTracks)
          << QString::number(e.FirstTrack) << QString::number(e.ScanMode) << QString::number(e.ScanFailMode)
          << QString::number(e.SpeedCorrection) << QString::number(e.SpeedCorrection == 1 ? e.SpeedFrequency : 0)
          << QString::number(e.Resample) << e.Path << e.FilterTemplate << QString::number(e.AudioFormat);
        if (e.Resample)
            p << QString::number(e.ResampleFrequency) << QString::number(e.ResampleBits)
              << QString::number(e.ResampleStereo);
        p << QString::number(g.HasPrivate) << g.Private.Filters.join(QLatin1Char('/'))
          << g.Private.Profiles.join(QLatin1Char('/'));
        for (const TTrack &t : g.Tracks)
            p << QString::number(t.Start) << QString::number(t.Stop) << t.Pattern << t.Fields.Title << t.Fields.Artist
              << t.Fields.Album << t.Fields.Comment << t.Fields.Year << t.Fields.Genre << t.Fields.Label << t.FileName;
    }
    return p.join(QChar(0x1F));
}

void CheckName(const QString &Name)
{
    FUZZ_CHECK(!Name.contains(QLatin1Char('/')) && Name != QLatin1String(".") && Name != QLatin1String("..") &&
                   !Name.contains(QChar(0)),
               QStringLiteral("a track named [%1]").arg(Name));
}

TTrack ReadTrack(TCustomIniFile &Ini, int Id, int Number)
{
    TTrackProcessorBatchSongInfo info;
    info.LoadFromIni(Ini, Id, Number);
    TTrack t;
    t.Start = info.TrackData().Start;
    t.Stop = info.TrackData().Stop;
    FUZZ_CHECK((t.Start == -1 && t.Stop == -1) || (t.Start >= 0 && t.Stop >= t.Start),
               QStringLiteral("range %1..%2").arg(t.Start).arg(t.Stop));
    t.Pattern = info.FileNamePattern();
    t.Fields = info.Fields();
    t.FileName = info.FileName();
    CheckName(t.FileName);
    return t;
}

// The session as the wizard reads it; false when the file is refused.
bool ReadSession(const QString &File, std::vector<TPage> &Pages)
{
    Pages.clear();
    QString error;
    if (!BatchSession::CheckFile(File, &error)) {
        FUZZ_CHECK(!error.isEmpty(), QStringLiteral("refused without a reason"));
        return false;
    }
    TIniFile ini(File);
    const std::vector<BatchSession::TEntry> entries = BatchSession::ReadList(ini);
    FUZZ_CHECK(entries.size() <= size_t(BatchSession::MaxEntries), QStringLiteral("%1 entries").arg(entries.size()));
    for (const BatchSession::TEntry &entry : entries) {
        if (Pages.size() == ReadEntries)
            break;
        FUZZ_CHECK(entry.SessionID >= 1, QStringLiteral("id %1").arg(entry.SessionID));
        TPage page;
        page.Id = entry.SessionID;
        page.Ticked = entry.Ticked;
        page.Entry = BatchElement::ReadEntry(ini, entry.SessionID, DefaultPath);
        TBatchElementEntry &e = page.Entry;
        FUZZ_CHECK(e.NumTracks >= 0 && e.NumTracks <= 9999, QStringLiteral("%1 tracks").arg(e.NumTracks));
        FUZZ_CHECK(e.FirstTrack >= 1 && e.FirstTrack <= 99, QStringLiteral("first track %1").arg(e.FirstTrack));
        FUZZ_CHECK(QList<int>({0, 1, 2, 8, 9}).contains(e.ScanMode), QStringLiteral("scan mode %1").arg(e.ScanMode));
        FUZZ_CHECK(e.SpeedCorrection >= 0 && e.SpeedCorrection < BatchElement::SpeedChoiceCount(),
                   QStringLiteral("speed choice %1").arg(e.SpeedCorrection));
        const QString privateSection = QString::number(page.Id) + QStringLiteral(".FilterTemplate");
        if (e.FilterTemplate == BatchTemplates::User && ini.SectionExists(privateSection)) {
            TMemIniFile chain(QStringLiteral("FilterTemplate"));
            BatchElement::CopySection(ini, privateSection, chain, BatchTemplates::UserSection);
            page.Private.LoadFromIni(chain, BatchTemplates::UserSection);
            page.HasPrivate = true;
        }
        // The harness keeps the first tracks only: the page then has as
        // many as it read.
        e.NumTracks = std::min(e.NumTracks, ReadTracks);
        for (int i = 0; i < e.NumTracks; ++i)
            page.Tracks.push_back(ReadTrack(ini, page.Id, e.FirstTrack + i));
        Pages.push_back(std::move(page));
    }
    return true;
}

// The wizard's WriteSession into memory, then saved as File.
void WriteSession(const std::vector<TPage> &Pages, const QString &File)
{
    TMemIniFile memory(QStringLiteral("session"));
    BatchSession::WriteCount(memory, int(Pages.size()));
    for (size_t p = 0; p < Pages.size(); ++p) {
        const TPage &page = Pages[p];
        BatchElement::WriteEntry(memory, page.Id, page.Entry);
        const QString privateSection = QString::number(page.Id) + QStringLiteral(".FilterTemplate");
        memory.EraseSection(privateSection);
        if (page.Entry.FilterTemplate == BatchTemplates::User && page.HasPrivate) {
            TMemIniFile chain(QStringLiteral("FilterTemplate"));
            page.Private.SaveToIni(chain, BatchTemplates::UserSection);
            BatchElement::CopySection(chain, BatchTemplates::UserSection, memory, privateSection);
        }
        for (size_t i = 0; i < page.Tracks.size(); ++i) {
            const TTrack &t = page.Tracks[i];
            TTrackProcessorBatchSongInfo info;
            info.SetElementNumber(page.Id);
            info.SetTrackNumber(page.Entry.FirstTrack + int(i));
            info.TrackData().Start = t.Start;
            info.TrackData().Stop = t.Stop;
            info.SetFileNamePattern(t.Pattern);
            info.SetTitle(t.Fields.Title);
            info.SetArtist(t.Fields.Artist);
            info.SetAlbum(t.Fields.Album);
            info.SetComment(t.Fields.Comment);
            info.SetYear(t.Fields.Year);
            info.SetGenre(t.Fields.Genre);
            info.SetLabel(t.Fields.Label);
            info.SaveToIni(memory);
        }
        BatchSession::WriteEntry(memory, int(p + 1), page.Id);
    }
    for (size_t p = 0; p < Pages.size(); ++p)
        if (Pages[p].Ticked)
            BatchSession::WriteTick(memory, int(p + 1));
    QString error;
    FUZZ_CHECK(BatchSession::SaveIniAs(memory, File, &error), QStringLiteral("not saved: ") + error);
    klsfuzz::settle(File);
}

// The pages as they read back once written: ids are unique in a written
// session (the wizard gives each page its own).
std::vector<TPage> Unique(const std::vector<TPage> &Pages)
{
    std::vector<TPage> out;
    for (const TPage &p : Pages) {
        bool seen = false;
        for (const TPage &o : out)
            seen |= o.Id == p.Id;
        if (!seen) {
            TPage copy;
            copy.Id = p.Id;
            copy.Ticked = p.Ticked;
            copy.Entry = p.Entry;
            copy.Private.Filters = p.Private.Filters;
            copy.Private.Profiles = p.Private.Profiles;
            copy.HasPrivate = p.HasPrivate;
            copy.Tracks = p.Tracks;
            // An empty name pattern is not stored: it reads back as the
            // default one.
            for (size_t i = 0; i < copy.Tracks.size(); ++i) {
                TTrack &t = copy.Tracks[i];
                if (t.Pattern.trimmed().isEmpty()) {
                    t.Pattern = TTrackProcessorBatchSongInfo::GetDefaultFileNamePattern();
                    t.FileName = MakeBatchTrackFileName(t.Pattern, t.Fields, copy.Entry.FirstTrack + int(i),
                                                        QLatin1Char('_'));
                }
            }
            out.push_back(std::move(copy));
        }
    }
    return out;
}

// The named templates of a program ini: each stored anew reads back alike.
void CheckTemplates(const QString &File)
{
    TIniFile ini(File);
    const std::vector<BatchTemplates::TEntry> list = BatchTemplates::List(ini);
    const QString store = klsfuzz::freshFile(".ini");
    int n = 0;
    for (const BatchTemplates::TEntry &e : list) {
        if (n++ == 8)
            break;
        FUZZ_CHECK(e.Number >= 0 && e.Number <= BatchTemplates::MaxNumber && !e.Name.isEmpty(),
                   QStringLiteral("template %1 [%2]").arg(e.Number).arg(e.Name));
        TTrackProcessorBatchTemplate t;
        t.LoadFromIni(ini, BatchTemplates::SectionOf(e.Number));
        TIniFile out(store);
        const int number = BatchTemplates::Store(out, e.Name, t);
        FUZZ_CHECK(number >= 0, QStringLiteral("not stored"));
        klsfuzz::settle(store);
        TIniFile back(store);
        TTrackProcessorBatchTemplate again;
        again.LoadFromIni(back, BatchTemplates::SectionOf(number));
        FUZZ_CHECK(again.Filters == t.Filters && again.Profiles == t.Profiles,
                   QStringLiteral("template [%1] read back as ").arg(e.Name) + again.Filters.join(QLatin1Char('/')));
        bool found = false;
        for (const BatchTemplates::TEntry &b : BatchTemplates::List(back))
            found |= b.Number == number && b.Name == e.Name;
        FUZZ_CHECK(found, QStringLiteral("template [%1] not listed by its name").arg(e.Name));
    }
    QFile::remove(store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);

    if (input.startsWith('\0')) {
        const QList<QByteArray> f = input.mid(1).split('\0');
        const auto text = [&f](qsizetype i) { return QString::fromUtf8(f.value(i)); };
        TPage page;
        page.Id = int(seed % 90000) + 10000;
        page.Ticked = (seed & 1) != 0;
        TBatchElementEntry &e = page.Entry;
        e.FileName = text(0);
        e.Path = text(1).trimmed();
        e.FilterTemplate = BatchTemplates::User;
        e.FirstTrack = int(seed % 99) + 1;
        e.ScanMode = 8;
        page.HasPrivate = true;
        page.Private.Add(text(3).isEmpty() ? QStringLiteral("fiClickPop") : text(3), text(4));
        for (qsizetype i = 5; i + 7 < f.size() + 7 && page.Tracks.size() < size_t(ReadTracks); i += 8) {
            TTrackProcessorBatchSongInfo info;
            info.SetElementNumber(page.Id);
            info.SetTrackNumber(e.FirstTrack + int(page.Tracks.size()));
            info.SetFileNamePattern(text(i));
            info.SetTitle(text(i + 1));
            info.SetArtist(text(i + 2));
            info.SetAlbum(text(i + 3));
            info.SetComment(text(i + 4));
            info.SetYear(text(i + 5));
            info.SetGenre(text(i + 6));
            info.SetLabel(text(i + 7));
            CheckName(info.FileName());
            TTrack t;
            t.Start = int32_t(page.Tracks.size()) * 1000;
            t.Stop = t.Start + 999;
            t.Pattern = info.FileNamePattern();
            t.Fields = info.Fields();
            t.FileName = info.FileName();
            page.Tracks.push_back(t);
        }
        e.NumTracks = int(page.Tracks.size());
        if (e.NumTracks == 0)
            e.ScanMode = 1;
        const QString file = klsfuzz::freshFile(".ktb");
        WriteSession({page}, file);
        std::vector<TPage> back;
        FUZZ_CHECK(ReadSession(file, back), QStringLiteral("a written session was refused"));
        FUZZ_CHECK(back.size() == 1, QStringLiteral("%1 pages read of one").arg(back.size()));
        const TPage &b = back.front();
        FUZZ_CHECK(b.Tracks.size() == page.Tracks.size(),
                   QStringLiteral("%1 tracks read of %2").arg(b.Tracks.size()).arg(page.Tracks.size()));
        FUZZ_CHECK(b.Entry.FileName == TIniFile::StoredText(e.FileName) && b.Entry.Path == TIniFile::StoredText(e.Path),
                   QStringLiteral("file and folder read back as [%1] [%2]").arg(b.Entry.FileName, b.Entry.Path));
        for (size_t i = 0; i < b.Tracks.size(); ++i) {
            const TBatchSongFields &w = page.Tracks[i].Fields, &r = b.Tracks[i].Fields;
            for (const auto &[written, read] : {std::pair{&w.Title, &r.Title}, {&w.Artist, &r.Artist},
                                                {&w.Album, &r.Album}, {&w.Comment, &r.Comment}, {&w.Year, &r.Year},
                                                {&w.Genre, &r.Genre}, {&w.Label, &r.Label}})
                FUZZ_CHECK(*read == TIniFile::StoredText(*written),
                           QStringLiteral("track %1: [%2] read back as [%3]").arg(i).arg(*written, *read));
        }
        QStringList sections;
        TIniFile(file).ReadSections(sections);
        // [Batch], [Select] when ticked, the page's section, its chain and
        // one section per track.
        FUZZ_CHECK(sections.size() == qsizetype(3 + (page.Ticked ? 1 : 0) + b.Tracks.size()),
                   QStringLiteral("sections: ") + sections.join(QLatin1Char(',')));
        QFile::remove(file);
        return 0;
    }

    const QString file = klsfuzz::inputFile(Data, Size, ".ktb");
    std::vector<TPage> pages;
    if (ReadSession(file, pages)) {
        const QString again = klsfuzz::freshFile(".ktb");
        const std::vector<TPage> written = Unique(pages);
        WriteSession(written, again);
        std::vector<TPage> back;
        FUZZ_CHECK(ReadSession(again, back), QStringLiteral("a written session was refused"));
        FUZZ_CHECK(Describe(back) == Describe(written),
                   QStringLiteral("read back as\n") + Describe(back) + QStringLiteral("\nnot\n") + Describe(written));
        QFile::remove(again);
    }
    CheckTemplates(file);
    QFile::remove(file);
    return 0;
}
