/*
 * Reduces stereo frames to minimum and maximum pairs at several resolutions, keeps those records
 * in step with edits, and stores their finest level in numbered cache files. ComputeBlockPeaks
 * fills level 8 of a record and BuildPeakPyramid derives the coarser levels from it; ShiftPeakList
 * and LoadPeakCacheFile also recover level 8 first and then build the pyramid. Saving and loading
 * share one header format, guarded by its own checksum and a second one over the records. Saving
 * purges stale files before it picks a slot, while loading validates a slot's header before it
 * reads any records. No state is shared between calls except the constant CRC table.
 */
#include "wavedata/core/store/WavTmpPeaks.h"

#include "devices/core/WavType.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Peak records

int16_t ScalePeakSample(float x)
{
    // Scaling, rounding and clamping keep the order of values, so converting
    // only the extremes of a group gives the extremes of the converted samples.
    const long v = std::lrint(double(x) * 32767.0);
    // The range is symmetric, so -32768 never results: 1.0 gives 32767, and both -1.0 and -1.5
    // give -32767.
    return int16_t(std::clamp(v, -32767L, 32767L));
}

namespace {

// Extremes of 256 frames: lows[0], highs[0] left; lows[1], highs[1] right.
void GroupExtremes(const TStereoFrame *Frames, float Lows[2], float Highs[2])
{
#ifdef __SSE2__
    // Frames are interleaved L R L R: lanes 0 and 2 carry the left channel.
    // Four independent pairs of running extremes keep the adds of the
    // processor busy instead of waiting on one chain.
    const float *p = &Frames[0].Left;
    // The first 16 floats (8 frames) seed the extremes, so the loop starts at 16. A group has 512
    // floats, which 16 divides evenly, so no tail is left over. The unaligned loads put no demand
    // on the address of Frames.
    __m128 lo0 = _mm_loadu_ps(p), hi0 = lo0;
    __m128 lo1 = _mm_loadu_ps(p + 4), hi1 = lo1;
    __m128 lo2 = _mm_loadu_ps(p + 8), hi2 = lo2;
    __m128 lo3 = _mm_loadu_ps(p + 12), hi3 = lo3;
    for (int i = 16; i < PeakGroupFrames * 2; i += 16) {
        const __m128 a = _mm_loadu_ps(p + i);
        const __m128 b = _mm_loadu_ps(p + i + 4);
        const __m128 c = _mm_loadu_ps(p + i + 8);
        const __m128 d = _mm_loadu_ps(p + i + 12);
        // The operand order matters: when either value is NaN, _mm_min_ps and _mm_max_ps return
        // the second one. A NaN met in the loop therefore leaves the running extreme as it was,
        // just as the comparisons of the scalar branch do.
        lo0 = _mm_min_ps(a, lo0);
        hi0 = _mm_max_ps(a, hi0);
        lo1 = _mm_min_ps(b, lo1);
        hi1 = _mm_max_ps(b, hi1);
        lo2 = _mm_min_ps(c, lo2);
        hi2 = _mm_max_ps(c, hi2);
        lo3 = _mm_min_ps(d, lo3);
        hi3 = _mm_max_ps(d, hi3);
    }
    alignas(16) float l[4], h[4];
    // The four chains fold into one vector that still alternates L R L R, so each channel's result
    // is the extreme of two lanes.
    _mm_store_ps(l, _mm_min_ps(_mm_min_ps(lo0, lo1), _mm_min_ps(lo2, lo3)));
    _mm_store_ps(h, _mm_max_ps(_mm_max_ps(hi0, hi1), _mm_max_ps(hi2, hi3)));
    Lows[0] = std::min(l[0], l[2]);
    Lows[1] = std::min(l[1], l[3]);
    Highs[0] = std::max(h[0], h[2]);
    Highs[1] = std::max(h[1], h[3]);
#else
    Lows[0] = Highs[0] = Frames[0].Left;
    Lows[1] = Highs[1] = Frames[0].Right;
    for (int i = 1; i < PeakGroupFrames; ++i) {
        const TStereoFrame f = Frames[i];
        Lows[0] = f.Left < Lows[0] ? f.Left : Lows[0];
        Highs[0] = f.Left > Highs[0] ? f.Left : Highs[0];
        Lows[1] = f.Right < Lows[1] ? f.Right : Lows[1];
        Highs[1] = f.Right > Highs[1] ? f.Right : Highs[1];
    }
#endif
}

} // namespace

// Frames must hold a whole block of 65,536 frames, as no count is passed and a short block would
// be read past its end. State is left alone, so the caller has to set it before the record counts
// as present.
void ComputeBlockPeaks(const TStereoFrame *Frames, TWavTmpBlockPeaks &Record, bool Stereo)
{
    float lows[2], highs[2];
    for (int g = 0; g < PeakGroups; ++g) {
        GroupExtremes(Frames + g * PeakGroupFrames, lows, highs);
        // Group g lands at heap position 255 + g, so the 256 groups fill pairs 255 to 510.
        Record.Channel[0][PeakFinestFirst + g] = {ScalePeakSample(lows[0]), ScalePeakSample(highs[0])};
        Record.Channel[1][PeakFinestFirst + g] = {ScalePeakSample(lows[1]), ScalePeakSample(highs[1])};
    }
    // Cleared before the pyramid is built, so that the coarser levels of the unused channel come
    // out as zero too.
    if (!Stereo)
        std::memset(Record.Channel[1], 0, sizeof(Record.Channel[1]));
    BuildPeakPyramid(Record);
}

// Needs level 8 filled in both channels and overwrites pairs 0 to 254. State is not touched.
void BuildPeakPyramid(TWavTmpBlockPeaks &Record)
{
    for (auto &pairs : Record.Channel) {
        // The children of pair k are 2k + 1 and 2k + 2. Counting down makes sure they are finished
        // first: pair 254 joins 509 and 510, and pair 0 comes last, from 1 and 2.
        for (int k = PeakFinestFirst - 1; k >= 0; --k) {
            const TPeakPair &a = pairs[2 * k + 1];
            const TPeakPair &b = pairs[2 * k + 2];
            pairs[k] = {std::min(a.Min, b.Min), std::max(a.Max, b.Max)};
        }
    }
}

// Works on level 8 only and never reads samples. Example: two records, At 0, Removed 256, Inserted
// 0. New group g of record 0 is old group g + 1, so the record is rebuilt exactly. The last group
// of record 1 would need old group 512, which does not exist, so that entry becomes null.
void ShiftPeakList(TWavTmpPeakList &List, int64_t At, int64_t Removed, int64_t Inserted)
{
    constexpr int64_t B = int64_t(PeakGroups) * PeakGroupFrames;
    // The same limit as in LoadPeakCacheFile: 32,768 blocks of 65,536 frames are 2^31 frames.
    constexpr int64_t MaxRecords = 32768;
    const int64_t delta = Inserted - Removed;
    const int64_t oldFrames = int64_t(List.size()) * B;
    if (At >= oldFrames || (Removed == 0 && Inserted == 0))
        return;
    // A removal may reach past the end of the list, but the frames before At remain. With 131,072
    // old frames, At 100,000 and Removed 50,000 the difference gives 81,072, which is raised to
    // 100,000 and keeps two records.
    const int64_t newFrames = std::max(oldFrames + delta, At);
    const size_t newSize = size_t(std::min((newFrames + B - 1) / B, MaxRecords));
    // The old records stay reachable here while the list is refilled. The resized list starts with
    // null entries, so whatever is not filled in below counts as missing.
    TWavTmpPeakList old = std::move(List);
    List.clear();
    List.resize(newSize);
    // Blocks before this one lie wholly in front of At and keep both their place and their state.
    const size_t firstChanged = size_t(At / B);
    for (size_t w = 0; w < std::min(firstChanged, newSize); ++w)
        List[w] = std::move(old[w]);

    // Old frames A .. E - 1 into Pair; false when a record is missing.
    auto unite = [&](int64_t A, int64_t E, TPeakPair Pair[2], bool &Exact, int32_t &State) {
        if (A < 0)
            return false;
        // A range that cuts through a group still takes in the whole group's extremes. The result
        // then covers the true peaks but may be wider, so it is not exact.
        if (A % PeakGroupFrames != 0 || E % PeakGroupFrames != 0)
            Exact = false;
        // E is exclusive, hence E - 1. Frames 100 to 355 (A = 100, E = 356) touch groups 0 and 1.
        for (int64_t g = A / PeakGroupFrames; g <= (E - 1) / PeakGroupFrames; ++g) {
            const size_t w = size_t(g / PeakGroups);
            const TWavTmpBlockPeaks *r = w < old.size() ? old[w].get() : nullptr;
            if (!r || r->State == 0)
                return false;
            // A rebuilt record is only as good as the weakest record it draws from.
            State = std::min(State, r->State);
            for (int c = 0; c < 2; ++c) {
                const TPeakPair &p = r->Channel[c][PeakFinestFirst + int(g % PeakGroups)];
                Pair[c] = {std::min(Pair[c].Min, p.Min), std::max(Pair[c].Max, p.Max)};
            }
        }
        return true;
    };
    for (size_t w = firstChanged; w < newSize; ++w) {
        const int64_t first = int64_t(w) * B;
        // Applies only where the block starts behind the inserted frames and the shift is a whole
        // number of blocks. With At 0 and 65,536 frames inserted, new record 1 simply takes over
        // old record 0.
        if (first >= At + Inserted && delta % B == 0) {
            // A whole record moved as it is (never one a record before needs).
            const int64_t from = int64_t(w) - delta / B;
            // A source outside the old list leaves the entry null.
            if (from >= 0 && size_t(from) < old.size())
                List[w] = std::move(old[size_t(from)]);
            continue;
        }
        auto record = std::make_unique<TWavTmpBlockPeaks>();
        bool exact = true, whole = true;
        // Starts at the highest state; unite lowers it to that of the records used.
        int32_t state = 2;
        for (int g = 0; g < PeakGroups && whole; ++g) {
            const int64_t s = first + int64_t(g) * PeakGroupFrames, e = s + PeakGroupFrames;
            // An empty range, minimum above maximum, so that the first pair united replaces both
            // values.
            TPeakPair pair[2] = {{INT16_MAX, INT16_MIN}, {INT16_MAX, INT16_MIN}};
            // The part of the group in front of At has not moved, so old and new frame numbers
            // agree.
            if (s < At)
                whole = unite(s, std::min(e, At), pair, exact, state);
            if (whole && std::max(s, At) < std::min(e, At + Inserted))
                whole = false; // new frames: no record knows them
            // Frames behind the insertion are looked up at their old place, delta earlier. A group
            // across a cut unites both sides: with At 100, Removed 50 and Inserted 0, group 0
            // takes old frames 0 to 99 and 150 to 305, which touch old groups 0 and 1, and is
            // marked inexact.
            if (whole && e > At + Inserted)
                whole = unite(std::max(s, At + Inserted) - delta, e - delta, pair, exact, state);
            for (int c = 0; c < 2; ++c)
                record->Channel[c][PeakFinestFirst + g] = pair[c];
        }
        // The unfinished record is dropped and the entry stays null.
        if (!whole)
            continue;
        BuildPeakPyramid(*record);
        record->State = exact ? state : 1;
        List[w] = std::move(record);
    }
}

// ---------------------------------------------------------------------------
// CRC-32

namespace {

// Built on the first call and constant afterwards; the language makes the initialisation of a
// local static safe across threads.
const std::array<uint32_t, 256> &CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Bits leave at the low end, matching the reflected polynomial. Entry 128 shifts down
            // to 1 in seven steps, and the eighth turns it into 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

// The register starts with all bits set and Value() inverts it, so the checksum of no data is 0.
TCrc32::TCrc32()
    : FCrc(0xFFFFFFFFu)
{
}

// Keeps the register uninverted, so data may be passed in pieces with the same result as in one
// call. A Length of zero changes nothing.
void TCrc32::Update(const void *Data, int Length)
{
    const auto &table = CrcTable();
    const auto *p = static_cast<const uint8_t *>(Data);
    uint32_t c = FCrc;
    for (int i = 0; i < Length; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    FCrc = c;
}

// ---------------------------------------------------------------------------
// Peak cache files

namespace {

// Layout by byte offset: tag 0, source name 16, date 272, size 276, stereo 280, version 284, data
// bytes 288, data checksum 292, header checksum 296. The integers are little-endian.
constexpr int HeaderSize = 300;
constexpr int HeaderCrcOffset = 296;
constexpr int TagBytes = 16;
constexpr int NameBytes = 256;
constexpr int RecordChannelBytes = PeakGroups * int(sizeof(TPeakPair)); // 1,024
// ParseHeader refuses every other number, so a change of layout needs a new one here, or older
// files would be misread.
constexpr int PeakFileVersion = 2;

// The decoded form of a header. Version is filled in by ParseHeader only; MakeHeader ignores it
// and writes PeakFileVersion.
struct TPeakHeader {
    QByteArray Tag;
    QString SourceName;
    uint32_t SourceDate = 0;
    uint32_t SourceSize = 0;
    bool Stereo = false;
    int32_t Version = 0;
    uint32_t DataBytes = 0;
    uint32_t DataCrc = 0;
};

uint32_t GetLE32(const char *p)
{
    // Unsigned bytes are needed here: a plain char of 0x80 or more could be sign-extended and
    // spoil the higher bits.
    const auto *u = reinterpret_cast<const uint8_t *>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

void PutLE32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// Stops at the first NUL or after Size bytes, so a field without a terminator is not read past its
// end.
QByteArray NulString(const char *p, int Size)
{
    return QByteArray(p, int(qstrnlen(p, uint(Size))));
}

// Saving and comparing both go through this cut, so a longer tag still matches its own file.
// Fifteen Latin-1 bytes leave room for the terminator in the 16-byte field.
QByteArray PeakTagBytes(const QString &Tag)
{
    return Tag.trimmed().left(TagBytes - 1).toLatin1();
}

// Modification time as the packed date and time of old directory entries.
uint32_t DosDateTime(const QDateTime &Time)
{
    const QDateTime local = Time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // An invalid time ends up here as well, since its year reads as 0.
    if (d.year() < 1980)
        return (1u << 5 | 1u) << 16; // the earliest representable day
    // The year has seven bits, so it is capped at 127 (2107). Seconds are halved to fit five bits:
    // 30 and 31 both store 15. As the larger units sit in the higher bits, comparing two stamps as
    // numbers orders them by time.
    const uint32_t date = uint32_t(std::min(d.year() - 1980, 127)) << 9 | uint32_t(d.month()) << 5 | uint32_t(d.day());
    const uint32_t time = uint32_t(t.hour()) << 11 | uint32_t(t.minute()) << 5 | uint32_t(t.second() / 2);
    return date << 16 | time;
}

struct TSourceStamp {
    uint32_t Date = 0;
    uint32_t Size = 0;
};

// A missing file, a folder or an empty name gives zeros, which a check against the source never
// accepts. Sizes keep their low 32 bits: 4 GiB + 5 bytes becomes 5.
TSourceStamp SourceStamp(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists() || !info.isFile())
        return {};
    return {DosDateTime(info.lastModified()), uint32_t(uint64_t(info.size()) & 0xFFFFFFFFu)};
}

// The checksum is compared before any field is used. Header may already be filled when the version
// is refused, so its contents count only when the answer is true.
bool ParseHeader(const QByteArray &Bytes, TPeakHeader &Header)
{
    // A file shorter than a header gives a short read and fails here, before any offset is used.
    if (Bytes.size() != HeaderSize)
        return false;
    const char *p = Bytes.constData();
    TCrc32 crc;
    crc.Update(p, HeaderCrcOffset);
    if (crc.Value() != GetLE32(p + HeaderCrcOffset))
        return false;
    Header.Tag = NulString(p, TagBytes);
    Header.SourceName = QFile::decodeName(NulString(p + TagBytes, NameBytes));
    Header.SourceDate = GetLE32(p + 272);
    Header.SourceSize = GetLE32(p + 276);
    Header.Stereo = int32_t(GetLE32(p + 280)) != 0;
    Header.Version = int32_t(GetLE32(p + 284));
    Header.DataBytes = GetLE32(p + 288);
    Header.DataCrc = GetLE32(p + 292);
    return Header.Version == PeakFileVersion;
}

QByteArray MakeHeader(const TPeakHeader &Header)
{
    // Zero filling supplies the terminators and gives unused bytes a fixed value for the checksum.
    QByteArray bytes(HeaderSize, '\0');
    char *p = bytes.data();
    std::memcpy(p, Header.Tag.constData(), size_t(std::min<qsizetype>(Header.Tag.size(), TagBytes - 1)));
    QByteArray name = QFile::encodeName(Header.SourceName).left(NameBytes - 1);
    std::memcpy(p + TagBytes, name.constData(), size_t(name.size()));
    PutLE32(p + 272, Header.SourceDate);
    PutLE32(p + 276, Header.SourceSize);
    PutLE32(p + 280, Header.Stereo ? 0xFFFFFFFFu : 0u);
    PutLE32(p + 284, uint32_t(PeakFileVersion));
    PutLE32(p + 288, Header.DataBytes);
    PutLE32(p + 292, Header.DataCrc);
    // Computed last, because it covers every field written above.
    TCrc32 crc;
    crc.Update(p, HeaderCrcOffset);
    PutLE32(p + HeaderCrcOffset, crc.Value());
    return bytes;
}

// Reads and checks the header of an open file: size, version, checksum, tag,
// and with CheckSource that its source still has the recorded date and size.
bool ValidatePeakHeader(QFile &File, const QByteArray &Tag, bool CheckSource, TPeakHeader &Header)
{
    // On success the file stands at byte 300, where the records begin; LoadPeakCacheFile reads on
    // from there.
    if (!File.seek(0) || !ParseHeader(File.read(HeaderSize), Header))
        return false;
    // An empty tag accepts files of any tag.
    if (!Tag.isEmpty() && Header.Tag != Tag)
        return false;
    if (CheckSource) {
        const TSourceStamp now = SourceStamp(Header.SourceName);
        if (Header.SourceDate == 0 || Header.SourceSize == 0 || now.Date != Header.SourceDate
            || now.Size != Header.SourceSize)
            return false;
    }
    return true;
}

bool ValidatePeakFile(const QString &FileName, const QByteArray &Tag, bool CheckSource, TPeakHeader &Header)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) && ValidatePeakHeader(file, Tag, CheckSource, Header);
}

int RecordBytes(bool Stereo)
{
    return RecordChannelBytes * (Stereo ? 2 : 1);
}

// Peak pairs are stored as little-endian 16-bit values, min first.
void PutFinest(const TPeakPair *Finest, char *Out)
{
    // The unsigned cast keeps the bit pattern of negative values: -32767 is 0x8001 and is stored
    // as 01 80.
    for (int g = 0; g < PeakGroups; ++g) {
        Out[4 * g] = char(uint16_t(Finest[g].Min) & 0xFF);
        Out[4 * g + 1] = char(uint16_t(Finest[g].Min) >> 8);
        Out[4 * g + 2] = char(uint16_t(Finest[g].Max) & 0xFF);
        Out[4 * g + 3] = char(uint16_t(Finest[g].Max) >> 8);
    }
}

void GetFinest(const char *In, TPeakPair *Finest)
{
    const auto *u = reinterpret_cast<const uint8_t *>(In);
    for (int g = 0; g < PeakGroups; ++g) {
        // The cast back to int16_t restores the sign, so 01 80 becomes -32767 again.
        Finest[g].Min = int16_t(uint16_t(u[4 * g] | u[4 * g + 1] << 8));
        Finest[g].Max = int16_t(uint16_t(u[4 * g + 2] | u[4 * g + 3] << 8));
    }
}

} // namespace

QString PeakCacheFileName(const QString &Folder, int Slot)
{
    QString folder = Folder.trimmed();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("~%1~.pk").arg(Slot, 2, 10, QLatin1Char('0'));
}

// Deletes slot files whose header is damaged, whose tag differs or whose source has changed or
// gone. The records themselves are not checked here, only the header.
void PurgePeakCacheFiles(const QString &Folder, const QString &Tag)
{
    const QByteArray tag = PeakTagBytes(Tag);
    for (int slot = 0; slot < PeakCacheSlots; ++slot) {
        const QString name = PeakCacheFileName(Folder, slot);
        if (!QFileInfo::exists(name))
            continue;
        TPeakHeader header;
        if (!ValidatePeakFile(name, tag, true, header))
            QFile::remove(name);
    }
}

// List is emptied at the start and again on failure, so it holds records only when the answer is
// true. A file saved without records loads successfully as an empty list.
bool LoadPeakCacheFile(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count,
                       TWavTmpPeakList &List)
{
    List.clear();
    const QByteArray tag = PeakTagBytes(Tag);
    const QString source = SourceFile.trimmed();
    Count = std::min(Count, PeakCacheSlots);
    QString match;
    // Only the first Count slots are searched, and the first match ends the search.
    for (int slot = 0; slot < Count && match.isEmpty(); ++slot) {
        const QString name = PeakCacheFileName(Folder, slot);
        TPeakHeader header;
        // Paths are case-sensitive here: only the very same name matches.
        if (ValidatePeakFile(name, tag, true, header) && header.SourceName == source)
            match = name;
    }
    if (match.isEmpty())
        return false;

    // The search closed its handle, and the file may have been replaced since, so the header is
    // checked again on the handle that the records are read from.
    QFile file(match);
    TPeakHeader header;
    if (!file.open(QIODevice::ReadOnly) || !ValidatePeakHeader(file, tag, true, header))
        return false;
    const int recordBytes = RecordBytes(header.Stereo);
    // A count that is no whole number of records, or more records than a store
    // can hold, comes from a damaged file.
    if (header.DataBytes % uint32_t(recordBytes) != 0 || header.DataBytes / uint32_t(recordBytes) > 32768u
        || uint64_t(file.size()) < uint64_t(HeaderSize) + header.DataBytes) {
        return false;
    }
    const int records = int(header.DataBytes / uint32_t(recordBytes));
    TCrc32 crc;
    QByteArray bytes(recordBytes, '\0');
    List.reserve(32768);
    for (int r = 0; r < records; ++r) {
        if (file.read(bytes.data(), recordBytes) != recordBytes) {
            List.clear();
            return false;
        }
        crc.Update(bytes.constData(), recordBytes);
        auto record = std::make_unique<TWavTmpBlockPeaks>();
        // A mono file has no data for channel 1, so its pairs must be zero before the pyramid is
        // built.
        std::memset(record->Channel, 0, sizeof(record->Channel));
        GetFinest(bytes.constData(), record->Channel[0] + PeakFinestFirst);
        if (header.Stereo)
            GetFinest(bytes.constData() + RecordChannelBytes, record->Channel[1] + PeakFinestFirst);
        BuildPeakPyramid(*record);
        record->State = 2;
        List.push_back(std::move(record));
    }
    // The checksum is complete only after the last record, so records already in the list have to
    // be taken back when it disagrees.
    if (crc.Value() != header.DataCrc) {
        List.clear();
        return false;
    }
    return true;
}

bool SavePeakCacheFile(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count,
                       const TWavTmpPeakList &List, bool Stereo)
{
    // Comes before the slot search: it frees the slots of changed or deleted sources, and that is
    // why the search below need not check sources again.
    PurgePeakCacheFiles(Folder, Tag);
    Count = std::min(Count, PeakCacheSlots);
    if (Count <= 0)
        return false;
    const QByteArray tag = PeakTagBytes(Tag);
    const QString source = SourceFile.trimmed();

    TPeakHeader header;
    header.Tag = tag;
    header.SourceName = source;
    const TSourceStamp stamp = SourceStamp(source);
    header.SourceDate = stamp.Date;
    header.SourceSize = stamp.Size;
    header.Stereo = Stereo;

    // Slot: this source's own file, else a free slot, else the file of the
    // oldest source.
    int slot = -1;
    int freeSlot = -1;
    int oldestSlot = -1;
    uint32_t oldestDate = 0;
    for (int i = 0; i < Count; ++i) {
        TPeakHeader other;
        // A slot that is empty or fails the header check counts as free; only the first such slot
        // is remembered.
        if (!ValidatePeakFile(PeakCacheFileName(Folder, i), tag, false, other)) {
            if (freeSlot < 0)
                freeSlot = i;
            continue;
        }
        if (other.SourceName == source) {
            slot = i;
            break;
        }
        // Age is the modification time of the source, not of the cache file. A header without a
        // date does not take part.
        if (other.SourceDate != 0 && (oldestSlot < 0 || other.SourceDate < oldestDate)) {
            oldestSlot = i;
            oldestDate = other.SourceDate;
        }
    }
    // If no slot is free and none has a dated source, slot 0 is overwritten.
    if (slot < 0)
        slot = freeSlot >= 0 ? freeSlot : std::max(oldestSlot, 0);

    const QString name = PeakCacheFileName(Folder, slot);
    // Written beside the slot and renamed over it, so that no one else's file
    // or link under that name is written through.
    QSaveFile file(name);
    // The byte count and checksum are not known yet, so this header holds zeros for them and
    // mainly reserves the 300 bytes.
    bool ok = file.open(QIODevice::WriteOnly) && file.write(MakeHeader(header)) == HeaderSize;
    const int recordBytes = RecordBytes(Stereo);
    QByteArray bytes(recordBytes, '\0');
    TCrc32 crc;
    uint32_t dataBytes = 0;
    // Records are stored one after another and loaded from block 0 on, so the
    // file ends before the first block without a record: every later record
    // would otherwise be loaded onto the wrong block.
    for (size_t b = 0; ok && b < List.size(); ++b) {
        const TWavTmpBlockPeaks *record = List[b].get();
        if (!record || record->State == 0)
            break;
        PutFinest(record->Channel[0] + PeakFinestFirst, bytes.data());
        if (Stereo)
            PutFinest(record->Channel[1] + PeakFinestFirst, bytes.data() + RecordChannelBytes);
        ok = file.write(bytes) == recordBytes;
        crc.Update(bytes.constData(), recordBytes);
        // Even 32,768 stereo records of 2,048 bytes make 64 MiB, well within 32 bits.
        dataBytes += uint32_t(recordBytes);
    }
    if (ok) {
        header.DataBytes = dataBytes;
        header.DataCrc = crc.Value();
        // The final header replaces the first one in place. The slot gets its new content only
        // with commit(), so a failure before that never leaves a half-written file there.
        ok = file.seek(0) && file.write(MakeHeader(header)) == HeaderSize && file.commit();
    }
    if (!ok) {
        file.cancelWriting();
        // After a failure, the earlier file in this slot goes too, so the slot ends up empty.
        QFile::remove(name);
    }
    return ok;
}

// The source is not checked against its stamp, so a cache file can be deleted after its source has
// changed or gone. The search runs over all slots without stopping at a match, and the answer is
// true even when nothing matched.
bool DeletePeakCacheFile(const QString &Folder, const QString &Tag, const QString &SourceFile)
{
    const QByteArray tag = PeakTagBytes(Tag);
    const QString source = SourceFile.trimmed();
    for (int slot = 0; slot < PeakCacheSlots; ++slot) {
        const QString name = PeakCacheFileName(Folder, slot);
        TPeakHeader header;
        if (ValidatePeakFile(name, tag, false, header) && header.SourceName == source)
            QFile::remove(name);
    }
    return true;
}
