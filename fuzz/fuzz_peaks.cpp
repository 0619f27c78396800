// Peak cache files: the input is a byte saying what to repair, then a cache
// file. Bit 0 repairs the header checksum, bit 1 the data checksum, bit 2
// points the header at a source file of this process with its date and
// size, so that the fuzzer reaches past the checks it could not pass alone.
// - A file that loads keeps the rules: its header checksum (CRC-32 of the
//   first 296 bytes, computed here bit by bit) and its data checksum hold,
//   it holds whole records, and the records loaded are the file's values
//   with a consistent pyramid above them.
// - The same file with one bit turned anywhere in the header or the data is
//   rejected, not trusted.
// - The records loaded, saved for the same source and loaded again, are the
//   same.

#include "FuzzSupport.h"

#include "wavedata/core/store/WavTmpPeaks.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int HeaderBytes = 300;
constexpr int HeaderCrcAt = 296;
const QString Tag = QStringLiteral("Klarisonic");

uint32_t crc32(const uint8_t *Data, size_t Size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < Size; ++i) {
        crc ^= Data[i];
        for (int b = 0; b < 8; ++b)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

uint32_t get32(const QByteArray &B, int At)
{
    const auto *p = reinterpret_cast<const uint8_t *>(B.constData() + At);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(QByteArray &B, int At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + i] = char((V >> (8 * i)) & 0xFF);
}

struct Fixture {
    QString folder;
    QString source;
    QByteArray stamp; // the source's date and size as a header holds them
};

const Fixture &fixture()
{
    static const Fixture f = [] {
        Fixture x;
        x.folder = klsfuzz::scratchFolder() + QStringLiteral("peaks/");
        QDir().mkpath(x.folder);
        x.source = x.folder + QStringLiteral("source.wav");
        klsfuzz::writeFile(x.source, QByteArray(777, 'x'));
        // Our own writer tells how a header holds the source's date and size.
        TWavTmpPeakList one;
        one.push_back(std::make_unique<TWavTmpBlockPeaks>());
        one.back()->State = 2;
        SavePeakCacheFile(x.folder, Tag, x.source, 1, one, false);
        x.stamp = klsfuzz::readFile(PeakCacheFileName(x.folder, 0)).mid(272, 8);
        QFile::remove(PeakCacheFileName(x.folder, 0));
        return x;
    }();
    return f;
}

bool load(const QByteArray &File, TWavTmpPeakList &List)
{
    const Fixture &f = fixture();
    klsfuzz::writeFile(PeakCacheFileName(f.folder, 0), File);
    return LoadPeakCacheFile(f.folder, Tag, f.source, 1, List);
}

void checkPyramid(const TWavTmpBlockPeaks &R, int Record)
{
    for (const auto &pairs : R.Channel)
        for (int k = 0; k < PeakFinestFirst; ++k) {
            const TPeakPair &a = pairs[2 * k + 1], &b = pairs[2 * k + 2];
            FUZZ_CHECK(pairs[k].Min == std::min(a.Min, b.Min) && pairs[k].Max == std::max(a.Max, b.Max),
                       QStringLiteral("record %1, pair %2").arg(Record).arg(k));
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 1 || Size > (1 << 20))
        return 0;
    const uint8_t repair = Data[0];
    QByteArray file(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
    if (file.size() >= HeaderBytes) {
        const Fixture &f = fixture();
        if (repair & 4) {
            QByteArray name = QFile::encodeName(f.source);
            name.resize(256, '\0');
            file.replace(16, 256, name);
            file.replace(272, 8, f.stamp);
        }
        const uint32_t dataBytes = get32(file, 288);
        if ((repair & 2) && dataBytes <= uint32_t(file.size() - HeaderBytes))
            put32(file, 292, crc32(reinterpret_cast<const uint8_t *>(file.constData()) + HeaderBytes, dataBytes));
        if (repair & 1)
            put32(file, HeaderCrcAt, crc32(reinterpret_cast<const uint8_t *>(file.constData()), HeaderCrcAt));
    }

    TWavTmpPeakList list;
    if (!load(file, list)) {
        FUZZ_CHECK(list.empty(), QStringLiteral("a refused file left %1 records").arg(list.size()));
        return 0;
    }
    klsfuzz::trace(QStringLiteral("loaded %1 records").arg(list.size()));
    // What was trusted keeps the rules.
    FUZZ_CHECK(file.size() >= HeaderBytes, QString::number(file.size()));
    const auto *bytes = reinterpret_cast<const uint8_t *>(file.constData());
    FUZZ_CHECK(crc32(bytes, HeaderCrcAt) == get32(file, HeaderCrcAt), QStringLiteral("header checksum"));
    const bool stereo = get32(file, 280) != 0;
    const uint32_t recordBytes = stereo ? 2048 : 1024;
    const uint32_t dataBytes = get32(file, 288);
    FUZZ_CHECK(dataBytes % recordBytes == 0 && HeaderBytes + qsizetype(dataBytes) <= file.size(),
               QStringLiteral("%1 data bytes in a file of %2").arg(dataBytes).arg(file.size()));
    FUZZ_CHECK(crc32(bytes + HeaderBytes, dataBytes) == get32(file, 292), QStringLiteral("data checksum"));
    FUZZ_CHECK(list.size() == dataBytes / recordBytes, QStringLiteral("%1 records").arg(list.size()));
    for (size_t r = 0; r < list.size(); ++r) {
        const TWavTmpBlockPeaks &rec = *list[r];
        FUZZ_CHECK(rec.State == 2, QString::number(rec.State));
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
            for (int g = 0; g < PeakGroups; ++g) {
                const uint8_t *p = bytes + HeaderBytes + r * recordBytes + c * 1024 + 4 * g;
                const TPeakPair &pair = rec.Channel[c][PeakFinestFirst + g];
                FUZZ_CHECK(pair.Min == int16_t(p[0] | p[1] << 8) && pair.Max == int16_t(p[2] | p[3] << 8),
                           QStringLiteral("record %1, channel %2, group %3").arg(r).arg(c).arg(g));
            }
        checkPyramid(rec, int(r));
    }

    // One bit turned anywhere the checksums cover.
    const uint32_t covered = HeaderBytes + dataBytes;
    const uint32_t bit = (uint32_t(Size) * 2654435761u) % (covered * 8);
    QByteArray damaged = file;
    damaged[qsizetype(bit / 8)] = char(damaged[qsizetype(bit / 8)] ^ (1 << (bit % 8)));
    TWavTmpPeakList trusted;
    FUZZ_CHECK(!load(damaged, trusted), QStringLiteral("bit %1 turned, still loaded").arg(bit));

    // Saved again and loaded: the same records.
    const Fixture &f = fixture();
    FUZZ_CHECK(SavePeakCacheFile(f.folder, Tag, f.source, 1, list, stereo), QStringLiteral("cannot save"));
    TWavTmpPeakList again;
    FUZZ_CHECK(LoadPeakCacheFile(f.folder, Tag, f.source, 1, again), QStringLiteral("saved records do not load"));
    FUZZ_CHECK(again.size() == list.size(), QStringLiteral("%1 records back of %2").arg(again.size()).arg(list.size()));
    for (size_t r = 0; r < list.size(); ++r)
        FUZZ_CHECK(std::memcmp(again[r]->Channel, list[r]->Channel, sizeof(list[r]->Channel)) == 0,
                   QStringLiteral("record %1 saved and loaded").arg(r));
    QFile::remove(PeakCacheFileName(f.folder, 0));
    return 0;
}
