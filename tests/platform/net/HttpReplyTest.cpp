// The reply head and body readers, fed whole and in pieces of every size.

#include "platform/net/HttpReply.h"

#include "HttpTestServer.h"

#include <gtest/gtest.h>

namespace {

// Feeds Bytes in pieces of Piece bytes (0: at once) until the head is
// complete or failed; Used counts the head's bytes.
THttpReplyParser::TState ParseHead(const QByteArray &Bytes, int Piece, THttpReplyParser &Parser, int64_t &Used)
{
    Used = 0;
    // Piece 0 becomes the full length, raised to at least 1, so step is above 0 and the loop moves
    // on. Empty Bytes skip the loop and give the parser's current state.
    const int step = Piece > 0 ? Piece : int(std::max<qsizetype>(1, Bytes.size()));
    for (int at = 0; at < Bytes.size(); at += step) {
        int64_t used = 0;
        const int n = std::min<int>(step, int(Bytes.size()) - at);
        const auto state = Parser.Feed(Bytes.constData() + at, n, used);
        if (state != THttpReplyParser::NeedMore) {
            // Feed counts from the start of its own piece, so the offset is added. The 126-byte
            // http head below, fed in pieces of 64, ends in the second piece: at 64 plus used 62
            // gives 126, though that piece also held two bytes of the body.
            Used = at + used;
            return state;
        }
    }
    // The bytes ran out before the head was decided. Used is still 0 here and says nothing about
    // how much was fed.
    return Parser.State();
}

// The payload of a body fed in pieces, and the decoder's state after Close
// when CloseAtEnd.
QByteArray DecodeBody(THttpBodyDecoder &Decoder, const QByteArray &Body, int Piece, bool CloseAtEnd = false)
{
    QByteArray out;
    const int step = Piece > 0 ? Piece : int(std::max<qsizetype>(1, Body.size()));
    // Feeding stops once the decoder leaves More, so later pieces are not offered to it. Surplus
    // bytes in the same piece as the end still reach it, and it has to leave them out of the
    // payload itself.
    for (int at = 0; at < Body.size() && Decoder.State() == THttpBodyDecoder::More; at += step)
        Decoder.Feed(Body.constData() + at, std::min<int>(step, int(Body.size()) - at), out);
    // Close stands for the server ending the connection. It is also called on a decoder that has
    // already failed, and the first reason must survive that.
    if (CloseAtEnd)
        Decoder.Close();
    return out;
}

} // namespace

// Heads of HTTP and ICY servers read the same in pieces of any size; the
// body starts right after the blank line.
TEST(HttpReplyParser, ReadsHeadsWhateverThePieces)
{
    // This head mixes cases, pads the length with blanks and folds one field over two lines. The
    // continuation has no colon, yet must be joined to "first" with a single blank and not be
    // refused as a malformed line.
    const QByteArray http = "HTTP/1.1 200 OK\r\nContent-Type: Audio/MPEG; charset=x\r\nContent-Length:  4711 \r\n"
                            "X-Folded: first\r\n  second\r\nicy-metaint: 8192\r\n\r\nBODY";
    // The ICY head ends its lines with a bare line feed and has no blank after its colons. It is
    // 51 bytes long, followed by the same four bytes of body.
    const QByteArray icy = "ICY 200 OK\nicy-name:Radio\ncontent-type:audio/aacp\n\nBODY";
    for (int piece : {0, 1, 2, 3, 7, 64}) {
        SCOPED_TRACE(piece);
        THttpReplyParser parser;
        int64_t used = 0;
        ASSERT_EQ(ParseHead(http, piece, parser, used), THttpReplyParser::Complete);
        EXPECT_EQ(used, http.size() - 4);
        const THttpReplyHead &head = parser.Head();
        EXPECT_FALSE(head.Icy);
        EXPECT_EQ(head.StatusCode, 200);
        EXPECT_EQ(head.Reason, "OK");
        EXPECT_EQ(head.MediaType(), "audio/mpeg");
        EXPECT_EQ(head.ContentLength(), 4711);
        EXPECT_EQ(head.Value("x-folded"), "first second");
        EXPECT_EQ(head.IcyMetaInterval(), 8192);
        EXPECT_FALSE(head.Chunked());

        THttpReplyParser icyParser;
        ASSERT_EQ(ParseHead(icy, piece, icyParser, used), THttpReplyParser::Complete);
        EXPECT_EQ(used, icy.size() - 4);
        EXPECT_TRUE(icyParser.Head().Icy);
        EXPECT_EQ(icyParser.Head().StatusCode, 200);
        EXPECT_EQ(icyParser.Head().Value("ICY-NAME"), "Radio");
        // A length that is not given reads as -1, but a metadata interval that is not given reads
        // as 0. For the interval, -1 means something else: it was given and cannot be used.
        EXPECT_EQ(icyParser.Head().ContentLength(), -1);
        EXPECT_EQ(icyParser.Head().IcyMetaInterval(), 0);
    }
}

// Field values that are not what they should be read as "not given".
TEST(HttpReplyParser, FieldValuesAreReadStrictly)
{
    struct Case {
        QByteArray Fields;
        int64_t Length;
        int64_t Interval;
        bool Chunked;
        bool Redirect;
    };
    // Numbers must be valid as a whole: "12a" is not read as 12, nor "0x100" as 256. 99999999 is a
    // proper number but still gives -1, so the interval has an upper limit. Chunked holds where
    // chunked is the last coding named, hence true for "gzip, chunked" and false for "chunked,
    // gzip".
    const Case cases[] = {
        {"Content-Length: 12a\r\n", -1, 0, false, false},
        {"Content-Length: -5\r\n", -1, 0, false, false},
        {"Content-Length: 99999999999999999999999\r\n", -1, 0, false, false},
        {"icy-metaint: 0\r\n", -1, -1, false, false},
        {"icy-metaint: 0x100\r\n", -1, -1, false, false},
        {"icy-metaint: 99999999\r\n", -1, -1, false, false},
        {"Transfer-Encoding: gzip, chunked\r\n", -1, 0, true, false},
        {"Transfer-Encoding: chunked, gzip\r\n", -1, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Fields.toStdString());
        THttpReplyParser parser;
        int64_t used = 0;
        // Each Fields text ends its own line, so the added line end is the blank line that closes
        // the head. The head must be Complete: a bad value spoils its field, not the reply.
        ASSERT_EQ(ParseHead("HTTP/1.0 200 OK\r\n" + c.Fields + "\r\n", 0, parser, used), THttpReplyParser::Complete);
        EXPECT_EQ(parser.Head().ContentLength(), c.Length);
        EXPECT_EQ(parser.Head().IcyMetaInterval(), c.Interval);
        EXPECT_EQ(parser.Head().Chunked(), c.Chunked);
    }
    for (int code : {301, 302, 303, 307, 308}) {
        THttpReplyParser parser;
        int64_t used = 0;
        ParseHead("HTTP/1.1 " + QByteArray::number(code) + " Moved\r\nLocation: /x\r\n\r\n", 0, parser, used);
        EXPECT_TRUE(parser.Head().IsRedirect()) << code;
    }
}

// What is not a reply head fails with a reason, however it arrives.
TEST(HttpReplyParser, MalformedHeadsFailWithAReason)
{
    // 300 fields come to about 2900 bytes, far below the 65536 limit on the head, so it is the
    // count of fields that must stop this one. No blank line follows, and without that limit the
    // parser would still be asking for more.
    QByteArray manyFields = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 300; ++i)
        manyFields += "X-" + QByteArray::number(i) + ": 1\r\n";
    struct Case {
        const char *Name;
        QByteArray Bytes;
        const char *Reason;
    };
    // The binary case states its size because its first byte is zero, which would end a plain C
    // string at once. The 70000 letters hold no line end, so the length limit has to act on an
    // unfinished line.
    const Case cases[] = {
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", "not HTTP"},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", "not HTTP"},
        {"status too long", "HTTP/1.1 2000 OK\r\n\r\n", "not HTTP"},
        {"empty first line", "\r\nHTTP/1.1 200 OK\r\n\r\n", "not HTTP"},
        {"binary", QByteArray("\x00\xff\xfe\x01\n", 5), "not HTTP"},
        {"line without a colon", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", "malformed header line"},
        {"blank in a name", "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", "malformed header line"},
        {"head without end", "HTTP/1.1 200 OK\r\n" + QByteArray(70000, 'a'), "longer than 65536"},
        {"too many fields", manyFields, "more than 256"},
    };
    for (const Case &c : cases) {
        for (int piece : {0, 1, 5}) {
            SCOPED_TRACE(std::string(c.Name) + " piece " + std::to_string(piece));
            THttpReplyParser parser;
            int64_t used = 0;
            ASSERT_EQ(ParseHead(c.Bytes, piece, parser, used), THttpReplyParser::Failed);
            EXPECT_TRUE(parser.ErrorText().contains(c.Reason)) << parser.ErrorText().toStdString();
        }
    }
}

// Bodies: a known length, the end of the connection, chunks and ICY
// metadata give the payload alone, in pieces of any size.
TEST(HttpBodyDecoder, GivesThePayloadOfEveryFraming)
{
    const QByteArray audio = QByteArray("0123456789abcdefghijklmnopqrstuvwxyz").repeated(40);
    // The audio is 1440 bytes: a chunk of 5 with an extension to skip, then one of 1435, written
    // 59b. A trailer field and bytes beyond the end follow, and neither may reach the payload.
    const QByteArray chunked = "5;name=value\r\n01234\r\n" + QByteArray::number(audio.size() - 5, 16) + "\r\n" +
                               audio.mid(5) + "\r\n0\r\nX-Trailer: 1\r\n\r\nIGNORED";
    // ICY blocks inside chunks: the metadata lies within the entity.
    const QByteArray icy = klstest::IcyInterleave(audio, 100, "Artist - Title");
    // One chunk wraps the whole interleaved stream, so the chunk framing has to come off before
    // the metadata interval is counted.
    const QByteArray icyChunked = QByteArray::number(icy.size(), 16) + "\r\n" + icy + "\r\n0\r\n\r\n";
    struct Case {
        const char *Name;
        bool Chunked;
        int64_t Length;
        int64_t Interval;
        QByteArray Body;
        bool CloseAtEnd;
    };
    // CloseAtEnd is set where the framing names no end, so that only the close can finish the
    // body. The other cases must reach Finished from the length or the last chunk alone.
    const Case cases[] = {
        {"length", false, audio.size(), 0, audio + "EXTRA BYTES", false},
        {"until closed", false, -1, 0, audio, true},
        {"chunked", true, -1, 0, chunked, false},
        {"ICY metadata", false, -1, 100, icy, true},
        {"ICY metadata in chunks", true, -1, 100, icyChunked, false},
    };
    for (const Case &c : cases) {
        // Pieces of 100 and 101 bytes fall on and just beside the metadata interval of 100; pieces
        // of 1 split each size line and metadata block.
        for (int piece : {0, 1, 2, 13, 100, 101}) {
            SCOPED_TRACE(std::string(c.Name) + " piece " + std::to_string(piece));
            THttpBodyDecoder decoder;
            decoder.Setup(c.Chunked, c.Length, c.Interval);
            EXPECT_EQ(DecodeBody(decoder, c.Body, piece, c.CloseAtEnd), audio);
            EXPECT_EQ(decoder.State(), THttpBodyDecoder::Finished);
            EXPECT_EQ(decoder.Delivered(), audio.size());
            if (c.Interval) {
                EXPECT_TRUE(decoder.Metadata().startsWith("StreamTitle='Artist - Title';"));
            }
        }
    }
}

// Bodies cut short or framed wrongly fail with a reason; the payload that
// came before stays.
TEST(HttpBodyDecoder, BrokenBodiesFailWithAReason)
{
    struct Case {
        const char *Name;
        bool Chunked;
        int64_t Length;
        QByteArray Body;
        QByteArray Payload;
        const char *Reason;
    };
    // In the chunk announced as 3 bytes, "hel" is delivered and the next "l" stands where the line
    // end is due. Sixteen F digits are 2^64 - 1, too large for a signed 64-bit size.
    const Case cases[] = {
        {"closed before the length", false, 100, "only 20 bytes here..", "only 20 bytes here..", "closed after 20 of 100"},
        {"chunk size not hexadecimal", true, -1, "5\r\nhello\r\nzz\r\n", "hello", "malformed chunk size"},
        {"chunk size negative", true, -1, "-5\r\nhello\r\n", "", "malformed chunk size"},
        {"chunk size huge", true, -1, "FFFFFFFFFFFFFFFF\r\n", "", "malformed chunk size"},
        {"chunk longer than announced", true, -1, "3\r\nhello\r\n", "hel", "more bytes than its chunk"},
        {"chunk line without end", true, -1, QByteArray(2000, '1'), "", "longer than 1024"},
        {"closed before the last chunk", true, -1, "5\r\nhello\r\n", "hello", "before the last chunk"},
        {"endless trailer", true, -1, "0\r\n" + QByteArray("T: 1\r\n").repeated(100), "", "more than 64 trailer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        THttpBodyDecoder decoder;
        decoder.Setup(c.Chunked, c.Length, 0);
        // All cases are closed at the end. For the two that were merely cut short this brings the
        // failure; for the others the reason found earlier must remain.
        EXPECT_EQ(DecodeBody(decoder, c.Body, 3, true), c.Payload);
        EXPECT_EQ(decoder.State(), THttpBodyDecoder::Failed);
        EXPECT_TRUE(decoder.ErrorText().contains(c.Reason)) << decoder.ErrorText().toStdString();
    }
}
