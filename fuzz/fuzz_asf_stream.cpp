// The Windows Media stream reader over a byte source: the input is the
// stream a station sends, handed over once whole and once in pieces of
// changing size.
// - The reader ends, in the end of the stream or an error, and never
//   hangs.
// - While it plays, the rate is one a decoder may give (1 Hz to 384 kHz)
//   and there are one or two channels; every read gives whole sample
//   frames, no more than asked for.
// - Tags are at most 1024 bytes.
// - The audio does not depend on how the bytes arrive.

#include "FuzzSupport.h"

#include "platform/asfread/AsfStreamReader.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using asfread::TAsfStreamReader;

struct TResult {
    asfread::TStatus Last = asfread::stOffline;
    std::vector<uint8_t> Pcm;
    int Frequency = 0, Channels = 0;
};

TResult Read(const std::shared_ptr<const QByteArray> &Bytes, uint32_t Seed)
{
    // The source lives as long as the reader's thread: the harness waits
    // for it to go before the next input.
    auto alive = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = alive;
    TResult r;
    {
        auto at = std::make_shared<qsizetype>(0);
        auto rng = std::make_shared<std::minstd_rand>(Seed ? Seed : 1);
        TAsfStreamReader reader(
            [Bytes, at, rng, Seed, alive](uint8_t *Buffer, int Size) -> int {
                const qsizetype left = Bytes->size() - *at;
                const int piece = Seed ? int(1 + (*rng)() % 997) : Size;
                const int n = int(std::min<qsizetype>({qsizetype(Size), qsizetype(piece), left}));
                std::memcpy(Buffer, Bytes->constData() + *at, size_t(n));
                *at += n;
                return n;
            },
            0);
        alive.reset();
        std::vector<uint8_t> buffer(8192 + 3);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            r.Last = reader.Status();
            const int ask = int(buffer.size()) - int((r.Pcm.size() / 7) % 4);
            const int n = reader.Samples(buffer.data(), ask);
            if (r.Last == asfread::stPlaying || r.Last == asfread::stEndOfStream || n > 0) {
                r.Frequency = reader.Frequency();
                r.Channels = reader.Channels();
                FUZZ_CHECK(r.Frequency >= 1 && r.Frequency <= 384000, QStringLiteral("rate %1").arg(r.Frequency));
                FUZZ_CHECK(r.Channels == 1 || r.Channels == 2, QStringLiteral("%1 channels").arg(r.Channels));
            }
            FUZZ_CHECK(n >= 0 && n <= ask, QStringLiteral("%1 bytes for %2").arg(n).arg(ask));
            if (n > 0) {
                FUZZ_CHECK(n % (2 * r.Channels) == 0, QStringLiteral("%1 bytes of %2 channels").arg(n).arg(r.Channels));
                r.Pcm.insert(r.Pcm.end(), buffer.begin(), buffer.begin() + n);
                continue;
            }
            if (r.Last == asfread::stEndOfStream || r.Last == asfread::stError)
                break;
            FUZZ_CHECK(std::chrono::steady_clock::now() < until, QStringLiteral("the reader never ended"));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (const char *tag : {"title", "author", "copyright", "WM/AlbumTitle", "comment"}) {
            std::string value;
            if (reader.Tag(tag, value))
                FUZZ_CHECK(value.size() <= 1024, QStringLiteral("tag %1 of %2 bytes").arg(tag).arg(value.size()));
        }
    }
    while (!watch.expired())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 16))
        return 0;
    const auto bytes = std::make_shared<const QByteArray>(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const TResult whole = Read(bytes, 0);
    if (whole.Last == asfread::stError && whole.Pcm.empty())
        return 0;
    const TResult pieces = Read(bytes, klsfuzz::inputSeed(Data, Size));
    FUZZ_CHECK(pieces.Last == whole.Last, QStringLiteral("ended in %1 by pieces, %2 whole").arg(pieces.Last).arg(whole.Last));
    FUZZ_CHECK(pieces.Pcm == whole.Pcm, QStringLiteral("%1 bytes of audio by pieces, %2 whole")
                                            .arg(pieces.Pcm.size())
                                            .arg(whole.Pcm.size()));
    return 0;
}
