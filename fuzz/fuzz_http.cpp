// What a stream server answers: the input is the bytes of a reply, read by
// the reply-head parser and, once the head is complete, by the body decoder
// set up as the head says (plain, with a length, chunked, ICY metadata).
// - The result never depends on how the bytes arrive: fed whole and fed in
//   pieces of sizes chosen from the input, the head (status, fields), the
//   bytes it used, the payload, the metadata, the states and the error texts
//   are the same.
// - The head holds at most its limit of fields and uses no more bytes than
//   it was given; a failed head carries an error text.
// - The payload counts what was given out; a body with a length gives no
//   more than that; a plain body without length or metadata is the rest of
//   the bytes unchanged; ICY metadata text fits its block (16 x 255 bytes).

#include "FuzzSupport.h"

#include "platform/net/HttpReply.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

struct TResult {
    THttpReplyParser::TState HeadState = THttpReplyParser::NeedMore;
    int64_t Used = 0;
    THttpReplyHead Head;
    QString HeadError;
    THttpBodyDecoder::TState BodyState = THttpBodyDecoder::More;
    QByteArray Payload;
    QByteArray Metadata;
    QString BodyError;
    int64_t Delivered = 0;
};

// Feeds Data in pieces: all at once when Seed is 0, else of sizes 1..64
// drawn from Seed.
TResult read(const char *Data, int64_t Size, uint32_t Seed)
{
    std::minstd_rand rng(Seed ? Seed : 1);
    const auto piece = [&](int64_t Left) { return Seed ? std::min<int64_t>(Left, 1 + rng() % 64) : Left; };
    TResult r;
    THttpReplyParser head;
    int64_t pos = 0;
    while (pos < Size && head.State() == THttpReplyParser::NeedMore) {
        const int64_t n = piece(Size - pos);
        int64_t used = 0;
        head.Feed(Data + pos, n, used);
        FUZZ_CHECK(used >= 0 && used <= n, QStringLiteral("used %1 of %2").arg(used).arg(n));
        if (head.State() == THttpReplyParser::Complete) {
            pos += used;
            break;
        }
        pos += n;
    }
    r.HeadState = head.State();
    r.Used = pos;
    r.Head = head.Head();
    r.HeadError = head.ErrorText();
    FUZZ_CHECK(r.Head.Fields.size() <= THttpReplyParser::MaxFields, QString::number(r.Head.Fields.size()));
    FUZZ_CHECK(r.HeadState != THttpReplyParser::Failed || !r.HeadError.isEmpty(), QStringLiteral("no error text"));
    if (r.HeadState != THttpReplyParser::Complete)
        return r;

    THttpBodyDecoder body;
    const int64_t interval = r.Head.IcyMetaInterval();
    body.Setup(r.Head.Chunked(), r.Head.ContentLength(), interval);
    while (pos < Size && body.State() == THttpBodyDecoder::More) {
        const int64_t n = piece(Size - pos);
        body.Feed(Data + pos, n, r.Payload);
        pos += n;
        FUZZ_CHECK(body.Metadata().size() <= 16 * 255, QString::number(body.Metadata().size()));
    }
    r.BodyState = body.Close();
    r.Metadata = body.Metadata();
    r.BodyError = body.ErrorText();
    r.Delivered = body.Delivered();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 18))
        return 0;
    const char *bytes = reinterpret_cast<const char *>(Data);
    const TResult whole = read(bytes, int64_t(Size), 0);
    const TResult pieces = read(bytes, int64_t(Size), klsfuzz::inputSeed(Data, Size));

    FUZZ_CHECK(whole.HeadState == pieces.HeadState, QStringLiteral("%1 / %2").arg(whole.HeadState).arg(pieces.HeadState));
    FUZZ_CHECK(whole.HeadError == pieces.HeadError, whole.HeadError + QStringLiteral(" / ") + pieces.HeadError);
    if (whole.HeadState != THttpReplyParser::Complete)
        return 0;
    FUZZ_CHECK(whole.Used == pieces.Used, QStringLiteral("head of %1 / %2 bytes").arg(whole.Used).arg(pieces.Used));
    FUZZ_CHECK(whole.Head.StatusCode == pieces.Head.StatusCode && whole.Head.Icy == pieces.Head.Icy
                   && whole.Head.Reason == pieces.Head.Reason && whole.Head.Fields == pieces.Head.Fields,
               QStringLiteral("heads differ"));
    FUZZ_CHECK(whole.BodyState == pieces.BodyState, QStringLiteral("%1 / %2").arg(whole.BodyState).arg(pieces.BodyState));
    FUZZ_CHECK(whole.Payload == pieces.Payload,
               QStringLiteral("payload of %1 / %2 bytes").arg(whole.Payload.size()).arg(pieces.Payload.size()));
    FUZZ_CHECK(whole.Metadata == pieces.Metadata, QString::fromLatin1(whole.Metadata + " / " + pieces.Metadata));
    FUZZ_CHECK(whole.BodyError == pieces.BodyError, whole.BodyError + QStringLiteral(" / ") + pieces.BodyError);

    FUZZ_CHECK(whole.Delivered == whole.Payload.size(),
               QStringLiteral("%1 delivered, %2 given").arg(whole.Delivered).arg(whole.Payload.size()));
    const int64_t length = whole.Head.ContentLength();
    const bool chunked = whole.Head.Chunked();
    const int64_t interval = whole.Head.IcyMetaInterval();
    if (!chunked && length >= 0)
        FUZZ_CHECK(whole.Payload.size() <= length, QStringLiteral("%1 of %2").arg(whole.Payload.size()).arg(length));
    if (!chunked && length < 0 && interval <= 0)
        FUZZ_CHECK(whole.Payload == QByteArray(bytes + whole.Used, qsizetype(Size) - qsizetype(whole.Used)),
                   QStringLiteral("a plain body changed"));
    return 0;
}
