// The stream reader fed by a byte source in place of a URL: the audio it
// gives is ffmpeg's own decode of the stream, whatever pieces the bytes
// come in; a broken source or a stream that is no ASF ends in an error.
#include "platform/asfread/AsfStreamReader.h"

#include "support/Mp3Tools.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using asfread::TAsfStreamReader;

struct TStream {
    QByteArray Bytes;
    std::vector<int16_t> Pcm; // ffmpeg's decode
};

const TStream &Wma()
{
    static const TStream stream = [] {
        klstest::TempFolder tmp;
        TStream s;
        const QString asf = tmp.file("tone.wma"), raw = tmp.file("tone.raw");
        QByteArray pcm;
        if (!mp3tools::run("ffmpeg", {"-v", "error", "-y", "-filter_complex",
                                      "sine=f=440:d=2:r=22050[a];sine=f=660:d=2:r=22050[b];[a][b]amerge", "-c:a",
                                      "wmav2", "-b:a", "64k", "-metadata", "title=Byte Source", "-f", "asf", asf}) ||
            !mp3tools::run("ffmpeg", {"-v", "error", "-y", "-i", asf, "-f", "s16le", "-c:a", "pcm_s16le", raw})) {
            ADD_FAILURE() << "ffmpeg failed";
            return s;
        }
        s.Bytes = klstest::readAll(asf);
        pcm = klstest::readAll(raw);
        s.Pcm.resize(size_t(pcm.size()) / 2);
        std::memcpy(s.Pcm.data(), pcm.constData(), s.Pcm.size() * 2);
        return s;
    }();
    return stream;
}

// A source over Bytes in pieces of Piece bytes; Fail makes it report an
// error once half the bytes are out.
TAsfStreamReader::TByteSource Source(const QByteArray &Bytes, int Piece, bool Fail = false)
{
    auto at = std::make_shared<qsizetype>(0);
    return [Bytes, Piece, Fail, at](uint8_t *Buffer, int Size) -> int {
        if (Fail && *at >= Bytes.size() / 2)
            return -1;
        const int n = int(std::min<qsizetype>({qsizetype(Size), qsizetype(Piece), Bytes.size() - *at}));
        std::memcpy(Buffer, Bytes.constData() + *at, size_t(n));
        *at += n;
        return n;
    };
}

// Everything the reader gives until its stream ends or fails.
std::vector<int16_t> ReadAll(TAsfStreamReader &Reader, asfread::TStatus &Last)
{
    std::vector<int16_t> pcm;
    std::vector<uint8_t> buffer(65536);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        Last = Reader.Status();
        const int n = Reader.Samples(buffer.data(), int(buffer.size()));
        if (n > 0) {
            const size_t old = pcm.size();
            pcm.resize(old + size_t(n) / 2);
            std::memcpy(pcm.data() + old, buffer.data(), size_t(n));
            continue;
        }
        if (Last == asfread::stEndOfStream || Last == asfread::stError ||
            std::chrono::steady_clock::now() > until)
            return pcm;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(AsfByteSource, GivesTheDecodedStreamWhateverPiecesTheBytesComeIn)
{
    const TStream &wma = Wma();
    ASSERT_FALSE(wma.Pcm.empty());
    for (int piece : {1 << 20, 4096, 333, 1}) {
        TAsfStreamReader reader(Source(wma.Bytes, piece), 0);
        asfread::TStatus last = asfread::stOffline;
        const std::vector<int16_t> pcm = ReadAll(reader, last);
        EXPECT_EQ(last, asfread::stEndOfStream) << piece;
        EXPECT_EQ(reader.Frequency(), 22050);
        EXPECT_EQ(reader.Channels(), 2);
        std::string title;
        EXPECT_TRUE(reader.Tag("Title", title));
        EXPECT_EQ(title, "Byte Source");
        ASSERT_EQ(pcm.size(), wma.Pcm.size()) << piece;
        EXPECT_TRUE(pcm == wma.Pcm) << piece;
    }
}

TEST(AsfByteSource, AStreamCutShortGivesWhatItHolds)
{
    const TStream &wma = Wma();
    TAsfStreamReader reader(Source(wma.Bytes.left(wma.Bytes.size() / 2), 700), 0);
    asfread::TStatus last = asfread::stOffline;
    const std::vector<int16_t> pcm = ReadAll(reader, last);
    EXPECT_EQ(last, asfread::stEndOfStream);
    ASSERT_GT(pcm.size(), wma.Pcm.size() / 4);
    ASSERT_LT(pcm.size(), wma.Pcm.size());
    // Up to the last two frames (2048 samples a channel), whose ends the
    // decoder no longer overlaps with what would have followed.
    const size_t alike = pcm.size() - 2 * 2048 * 2;
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + std::ptrdiff_t(alike), wma.Pcm.begin()));
}

TEST(AsfByteSource, ABrokenSourceOrAnotherFormatEndsInAnError)
{
    const TStream &wma = Wma();
    const std::pair<QByteArray, bool> cases[] = {
        {wma.Bytes, true}, // the source fails half-way
        {QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(400, '\1'), false},
        {wma.Bytes.left(200), false}, // not even the whole header
        {QByteArray(), false},
    };
    for (const auto &[bytes, fail] : cases) {
        TAsfStreamReader reader(Source(bytes, 1000, fail), 0);
        asfread::TStatus last = asfread::stOffline;
        ReadAll(reader, last);
        EXPECT_EQ(last, asfread::stError) << bytes.size() << (fail ? " failing" : "");
    }
}

} // namespace
