// Frames between processes: round trips of every kind and size, the byte
// layout against a hand-built frame, and malformed input judged before the
// bytes arrive.
#include "platform/ipc/IpcFrame.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kls;

namespace {

// A xorshift generator: the same bytes on every run, varied enough that shifted or swapped blocks
// would show in a comparison. The start value must not be zero, since zero would only produce
// zeros. The array may start uninitialized because the loop writes every byte.
QByteArray pattern(qsizetype Size)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

// Frame header fields written by hand, little-endian, for malformed cases.
QByteArray header(quint32 Length, quint32 Kind, quint32 Count)
{
    // The fields add up to 4 + 4 + 8 + 8 + 8 + 4 = 36 bytes. Length does not count its own 4
    // bytes, so a well-formed frame has Length = 32 + Count. put writes the low byte first: 1137
    // is 0x0471 and becomes 71 04 followed by six zeros.
    QByteArray h;
    auto put = [&h](quint64 Value, int Bytes) {
        for (int i = 0; i < Bytes; ++i)
            h.append(char(Value >> (8 * i)));
    };
    put(Length, 4);
    put(Kind, 4);
    put(1137, 8);
    put(0, 8);
    put(0, 8);
    put(Count, 4);
    return h;
}

} // namespace

TEST(IpcFrame, RoundTripsEveryKindAndSize)
{
    constexpr qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
    const struct Case {
        const char *name;
        IpcRequest request;
    } cases[] = {
        {"send", {IpcFrameKind::Send, 1137, 0, 0, {}}},
        {"send extremes", {IpcFrameKind::Send, 0xFFFFFFFFu, lo, hi, {}}},
        {"post", {IpcFrameKind::Post, 0x2B0F, -1, 12345678, {}}},
        {"copy-data empty", {IpcFrameKind::CopyData, 0x72736c6b, 0, 0, {}}},
        {"copy-data one byte", {IpcFrameKind::CopyData, ~0ull, 0, 0, QByteArray(1, '\0')}},
        {"copy-data text", {IpcFrameKind::CopyData, 7, 0, 0, QByteArray("seek 1:30.250")}},
        {"copy-data 1 MiB", {IpcFrameKind::CopyData, 7, 0, 0, pattern(1 << 20)}},
        {"copy-data at the limit", {IpcFrameKind::CopyData, 7, 0, 0, pattern(IpcMaxBytes)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray frame = EncodeRequest(c.request);
        ASSERT_EQ(frame.size(), IpcHeaderSize + c.request.Bytes.size());
        // The extra bytes stand for the start of a next frame. Decoding must leave them alone, so
        // Consumed has to equal the frame's own size and not that of the whole buffer.
        const IpcDecodeResult decoded = DecodeRequest(frame + "trailing");
        ASSERT_EQ(decoded.Status, IpcDecodeStatus::Complete);
        EXPECT_EQ(decoded.Consumed, frame.size());
        EXPECT_TRUE(decoded.Request == c.request);
    }
}

TEST(IpcFrame, LayoutMatchesHandBuiltFrame)
{
    const QByteArray expected = QByteArray::fromHex("23000000"          // rest: 32 + 3
                                                    "03000000"          // copy-data
                                                    "6b6c737200000000"  // tag "klsr"
                                                    "0000000000000000"  // wParam
                                                    "feffffffffffffff"  // lParam -2
                                                    "03000000"          // count
                                                    "616263");          // "abc"
    EXPECT_EQ(EncodeRequest({IpcFrameKind::CopyData, 0x72736c6b, 0, -2, "abc"}).toHex(), expected.toHex());
    // Replies are a bare 64-bit two's complement number, low byte first: -26499 is
    // 0xFFFFFFFFFFFF987D, hence 7d 98 and six ff.
    EXPECT_EQ(EncodeReply(-26499).toHex(), QByteArray("7d98ffffffffffff"));
    EXPECT_EQ(DecodeReply(QByteArray::fromHex("7d98ffffffffffff")), -26499);
}

TEST(IpcFrame, GrowingPrefixNeedsMoreUntilComplete)
{
    const QByteArray frame = EncodeRequest({IpcFrameKind::CopyData, 1, 2, 3, "payload"});
    // The frame is 36 + 7 = 43 bytes, so n runs from 0 to 42. That covers an empty buffer, a split
    // inside each header field, and a full header whose payload is still short.
    for (qsizetype n = 0; n < frame.size(); ++n)
        ASSERT_EQ(DecodeRequest(frame.first(n)).Status, IpcDecodeStatus::NeedMore) << n;
    EXPECT_EQ(DecodeRequest(frame).Status, IpcDecodeStatus::Complete);
}

TEST(IpcFrame, MalformedHeadersAreRefusedBeforeTheirBytes)
{
    // Each case breaks one rule: Length must be 32 + Count, Count must stay within IpcMaxBytes,
    // the kind must be 1 to 3, and only kind 3 may carry bytes. In the 4 GiB case 32 + 0xFFFFFFFF
    // wraps to 31 in 32 bits, so the length would seem to fit if the sum were made in 32 bits.
    const struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"length one short", header(32 + 3, 3, 4) + "abcd"},
        {"length one long", header(32 + 5, 3, 4) + "abcd"},
        {"count above the limit", header(32 + quint32(IpcMaxBytes) + 1, 3, quint32(IpcMaxBytes) + 1)},
        {"count at 4 GiB", header(31, 3, 0xFFFFFFFFu)},
        {"kind 0", header(32, 0, 0)},
        {"kind 4", header(32, 4, 0)},
        {"bytes on a sent message", header(32 + 1, 1, 1) + "x"},
        {"bytes on a posted message", header(32 + 1, 2, 1) + "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeRequest(c.bytes).Status, IpcDecodeStatus::Malformed);
        // The header alone already decides.
        EXPECT_EQ(DecodeRequest(c.bytes.first(IpcHeaderSize)).Status, IpcDecodeStatus::Malformed);
    }
}

TEST(IpcFrame, RepliesOfAnotherSizeAreNoReplies)
{
    // One byte less, one byte more and nothing at all: a reply counts only at exactly 8 bytes, so
    // a cut-off answer is not taken for a zero.
    EXPECT_FALSE(DecodeReply(QByteArray(7, '\0')).has_value());
    EXPECT_FALSE(DecodeReply(QByteArray(9, '\0')).has_value());
    EXPECT_FALSE(DecodeReply({}).has_value());
}
