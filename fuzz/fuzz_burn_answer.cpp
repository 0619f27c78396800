// The burners' answer files, as the main program reads them. The input's
// first byte chooses: 0 the input's other bytes are the lines a burner
// writes (drive names, speeds, times), separated by NUL bytes; 1 they are
// a number of free blocks and a speed; anything else, the input is an
// answer file as it arrives.
// - Lines a burner writes come back one for one: no text adds a line (a
//   drive named with a line break would add a drive to the list).
// - A free time the burner writes reads back as its whole seconds; a speed
//   line "N x" reads back as N.
// - Read from any file: a speed is -1 or 1..10000, a free time -1 or at
//   least 0, and the speed chosen for N is one whose speed is not above N.

#include "FuzzSupport.h"

#include "cdengine/core/CdBurnCmdLine.h"
#include "trackproc/core/KlsCDBurnerLink.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

QStringList WrittenAndRead(const QStringList &Lines)
{
    const QString path = klsfuzz::freshFile(".tmp");
    FUZZ_CHECK(TCDBurnCommandLine::WriteAnswer(path, Lines), QStringLiteral("an answer was not written"));
    const QStringList back = CDBurnAnswerLines(klsfuzz::readFile(path));
    QFile::remove(path);
    return back;
}

void CheckLines(const QStringList &Lines)
{
    const QStringList back = WrittenAndRead(Lines);
    FUZZ_CHECK(back.size() == Lines.size(),
               QStringLiteral("%1 lines written, %2 read: ").arg(Lines.size()).arg(back.size()) +
                   back.join(QLatin1Char('|')));
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        // What a line may lose is its line breaks, nothing else.
        QString expected = Lines[i];
        expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        FUZZ_CHECK(back[i] == expected || back[i] == Lines[i],
                   QStringLiteral("line %1 [%2] read as [%3]").arg(i).arg(Lines[i], back[i]));
    }
}

void CheckRead(const QStringList &Lines, uint32_t Seed)
{
    for (const QString &line : Lines) {
        const int speed = CDBurnSpeedOfLine(line);
        FUZZ_CHECK(speed == -1 || (speed >= 1 && speed <= 10000), QStringLiteral("speed %1 of [%2]").arg(speed).arg(line));
        const int64_t ms = CDBurnFreeTimeMs(line);
        FUZZ_CHECK(ms >= -1, QStringLiteral("free time %1 of [%2]").arg(ms).arg(line));
    }
    const int n = int(Seed % 64) - 8;
    const int index = SelectCDBurnSpeedIndex(Lines, n);
    FUZZ_CHECK(index >= -1 && index < Lines.size(), QStringLiteral("index %1").arg(index));
    if (index >= 0) {
        const int chosen = CDBurnSpeedOfLine(Lines[index]);
        FUZZ_CHECK(chosen >= 1 && chosen <= n, QStringLiteral("speed %1 chosen for %2").arg(chosen).arg(n));
        for (const QString &line : Lines) {
            const int s = CDBurnSpeedOfLine(line);
            FUZZ_CHECK(s > n || s <= chosen || s < 1, QStringLiteral("speed %1 passed over for %2").arg(s).arg(chosen));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 4096 || Size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(Data) + 1, qsizetype(Size - 1));
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);
    switch (Data[0]) {
    case 0: {
        QStringList lines;
        for (const QByteArray &l : rest.split('\0'))
            lines << QString::fromUtf8(l);
        CheckLines(lines);
        CheckRead(WrittenAndRead(lines), seed);
        break;
    }
    case 1: {
        uint32_t blocks = 0, speed = 0;
        std::memcpy(&blocks, rest.constData(), std::min<size_t>(sizeof blocks, size_t(rest.size())));
        if (rest.size() > 4)
            std::memcpy(&speed, rest.constData() + 4, std::min<size_t>(sizeof speed, size_t(rest.size() - 4)));
        // The burner's own sum: the bytes in 64 bits (a room beyond 4 GiB
        // is told whole), then milliseconds.
        const uint64_t bytes = uint64_t(blocks) * 2352u;
        const int64_t ms = std::llrint(double(bytes) / 4.0 / 44100.0 * 1000.0);
        const QStringList time = WrittenAndRead({TCDBurnCommandLine::FreeTimeText(blocks)});
        FUZZ_CHECK(time.size() == 1 && CDBurnFreeTimeMs(time[0]) == ms / 1000 * 1000,
                   QStringLiteral("%1 blocks written as [%2], read as %3 ms")
                       .arg(blocks)
                       .arg(time.value(0))
                       .arg(CDBurnFreeTimeMs(time.value(0))));
        const int x = int(speed % 10000) + 1;
        const QStringList speeds = WrittenAndRead({QString::number(x) + QStringLiteral(" x")});
        FUZZ_CHECK(speeds.size() == 1 && CDBurnSpeedOfLine(speeds[0]) == x, QStringLiteral("speed %1").arg(x));
        break;
    }
    default:
        CheckRead(CDBurnAnswerLines(rest), seed);
        break;
    }
    return 0;
}
