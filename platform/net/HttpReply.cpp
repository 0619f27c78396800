/*
 * Turns a server's answer into a head and then into bare audio with two state machines used one
 * after the other. THttpReplyParser collects lines until the empty one that ends the head, and
 * tells how many bytes of that piece it used. The head's methods then interpret single fields,
 * whose values set up THttpBodyDecoder. The decoder strips chunk framing first and passes what is
 * left through TakePayload, which takes out ICY metadata. Both keep unfinished lines and counts in
 * members, so a piece may end at any byte, and both stay in Failed once an error is found.
 */
#include "platform/net/HttpReply.h"

#include <algorithm>

namespace {

// A reply's bytes quoted in a message: printable ASCII, cut short.
QString Quoted(const QByteArray &Bytes)
{
    // Control and non-ASCII bytes become '?', so the quoted text cannot break a message into
    // lines.
    QString out;
    for (char c : Bytes.left(60))
        out += c >= 32 && c < 127 ? QChar(c) : QChar('?');
    return out;
}

// A plain decimal number below 2^62; -1 for anything else.
int64_t PlainNumber(const QByteArray &Text)
{
    // Eighteen digits give at most 10^18 - 1, so the sum below cannot overflow. Signs and inner
    // blanks fail the digit test.
    if (Text.isEmpty() || Text.size() > 18)
        return -1;
    int64_t n = 0;
    for (char c : Text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Chunks may not claim more than this; no stream sends such chunks.
constexpr int64_t MaxChunkSize = int64_t(1) << 40;
constexpr int MaxTrailerLines = 64;

} // namespace

// ---------------------------------------------------------------- THttpReplyHead

QByteArray THttpReplyHead::Value(const QByteArray &Name) const
{
    // The first of several equal names wins. The value is trimmed again because an empty
    // continuation line can leave a blank at its end.
    for (const auto &[name, value] : Fields) {
        if (name.compare(Name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return {};
}

bool THttpReplyHead::Has(const QByteArray &Name) const
{
    return std::any_of(Fields.begin(), Fields.end(),
                       [&](const auto &f) { return f.first.compare(Name, Qt::CaseInsensitive) == 0; });
}

int64_t THttpReplyHead::ContentLength() const
{
    // The decoder takes -1 as a body that ends with the connection, so an unreadable length is
    // treated like a missing one.
    return Has("Content-Length") ? PlainNumber(Value("Content-Length")) : -1;
}

bool THttpReplyHead::Chunked() const
{
    // Only the last coding counts: "gzip, chunked" is chunked, "chunked, gzip" is not. Without the
    // field the list holds one empty entry.
    const QList<QByteArray> codings = Value("Transfer-Encoding").toLower().split(',');
    return !codings.isEmpty() && codings.last().trimmed() == "chunked";
}

int64_t THttpReplyHead::IcyMetaInterval() const
{
    if (!Has("icy-metaint"))
        return 0;
    // A field that is present but says 0, or more than 2^24 = 16777216, gives -1; only a missing
    // field means no metadata.
    const int64_t n = PlainNumber(Value("icy-metaint"));
    return n > 0 && n <= (int64_t(1) << 24) ? n : -1;
}

QByteArray THttpReplyHead::MediaType() const
{
    return Value("Content-Type").split(';').first().trimmed().toLower();
}

bool THttpReplyHead::IsRedirect() const
{
    return StatusCode == 301 || StatusCode == 302 || StatusCode == 303 || StatusCode == 307 || StatusCode == 308;
}

// ---------------------------------------------------------------- THttpReplyParser

THttpReplyParser::TState THttpReplyParser::Fail(const QString &Text)
{
    FError = Text;
    FState = Failed;
    return FState;
}

THttpReplyParser::TState THttpReplyParser::Feed(const char *Data, int64_t Size, int64_t &Used)
{
    Used = 0;
    for (int64_t i = 0; i < Size && FState == NeedMore; ++i) {
        // Counting before the byte is stored also limits FLine, even when a line never ends.
        if (++FHeadBytes > MaxHeadBytes)
            return Fail(QStringLiteral("The server's reply head is longer than %1 bytes.").arg(MaxHeadBytes));
        const char c = Data[i];
        if (c != '\n') {
            FLine += c;
            continue;
        }
        // Lines may end in "\r\n" or "\n" alone. The '\r' is looked for in FLine, not in Data,
        // since it may have come with an earlier piece.
        if (FLine.endsWith('\r'))
            FLine.chop(1);
        const QByteArray line = FLine;
        FLine.clear();
        // An empty line ends the head only after a status line; before one it goes to TakeLine,
        // which rejects it.
        if (line.isEmpty() && FHaveStatus) {
            Used = i + 1;
            FState = Complete;
            return FState;
        }
        if (!TakeLine(line))
            return FState;
    }
    Used = Size;
    return FState;
}

bool THttpReplyParser::TakeLine(const QByteArray &Line)
{
    if (!FHaveStatus) {
        // "HTTP/1.1 200 OK" or "ICY 200 OK"; the reason may be empty.
        const int space = int(Line.indexOf(' '));
        // Without a blank, space is -1 and left() returns the whole line; rest is then empty and
        // fails the size test below.
        const QByteArray protocol = Line.left(space);
        const QByteArray rest = space < 0 ? QByteArray() : Line.mid(space + 1);
        const bool icy = protocol == "ICY";
        // The size test must come before all_of, which reads three characters of rest.
        if (!(icy || protocol.startsWith("HTTP/")) || rest.size() < 3
            || !std::all_of(rest.begin(), rest.begin() + 3, [](char c) { return c >= '0' && c <= '9'; })
            || (rest.size() > 3 && rest[3] != ' ')) {
            Fail(QStringLiteral("The server's reply is not HTTP: \"%1\".").arg(Quoted(Line)));
            return false;
        }
        FHead.Icy = icy;
        FHead.StatusCode = rest.left(3).toInt();
        FHead.Reason = rest.mid(4);
        FHaveStatus = true;
        return true;
    }
    // A line that starts with a blank continues the field before it.
    if ((Line.startsWith(' ') || Line.startsWith('\t')) && !FHead.Fields.isEmpty()) {
        // Pieces are joined by one blank: the value "a" and the line "   b" give "a b". This adds
        // no field, so only MaxHeadBytes limits such lines.
        FHead.Fields.last().second += ' ' + Line.trimmed();
        return true;
    }
    // Only the first colon separates, so a value may hold others. The test below refuses a missing
    // colon (-1), an empty name (0) and a blank inside or after the name.
    const int colon = int(Line.indexOf(':'));
    const QByteArray name = Line.left(colon);
    if (colon <= 0 || name.contains(' ') || name.contains('\t')) {
        Fail(QStringLiteral("The server's reply holds a malformed header line: \"%1\".").arg(Quoted(Line)));
        return false;
    }
    if (FHead.Fields.size() >= MaxFields) {
        Fail(QStringLiteral("The server's reply holds more than %1 header lines.").arg(MaxFields));
        return false;
    }
    FHead.Fields.append({name, Line.mid(colon + 1).trimmed()});
    return true;
}

// ---------------------------------------------------------------- THttpBodyDecoder

void THttpBodyDecoder::Setup(bool Chunked, int64_t ContentLength, int64_t IcyMetaInterval)
{
    *this = THttpBodyDecoder();
    FChunked = Chunked;
    // A chunked body ends with its last chunk, whatever a length says.
    FLength = Chunked ? -1 : ContentLength;
    // An interval of 0 switches the metadata handling in TakePayload off; a negative one counts as
    // 0.
    FMetaInterval = std::max<int64_t>(0, IcyMetaInterval);
    FMetaLeft = FMetaInterval;
    FPhase = Chunked ? ChunkSize : Payload;
    if (FLength == 0)
        FState = Finished;
}

THttpBodyDecoder::TState THttpBodyDecoder::Fail(const QString &Text)
{
    FError = Text;
    FState = Failed;
    return FState;
}

// Moves Pos past what it read even when the line is incomplete, and keeps that part in FLine for
// the next call. The caller clears FLine after using a line. False means either that Data ran out
// or that the line was too long; FState tells which.
bool THttpBodyDecoder::TakeLine(const char *Data, int64_t Size, int64_t &Pos)
{
    while (Pos < Size) {
        const char c = Data[Pos++];
        if (c == '\n') {
            if (FLine.endsWith('\r'))
                FLine.chop(1);
            return true;
        }
        FLine += c;
        if (FLine.size() > MaxChunkLine) {
            Fail(QStringLiteral("The server sent a chunk line longer than %1 bytes.").arg(MaxChunkLine));
            return false;
        }
    }
    return false;
}

// Each round handles one stretch of payload or one framing line, so one call can pass through
// several chunks. Payload decoded before an error is already in Out when Failed is returned.
THttpBodyDecoder::TState THttpBodyDecoder::Feed(const char *Data, int64_t Size, QByteArray &Out)
{
    int64_t pos = 0;
    while (pos < Size && FState == More) {
        switch (FPhase) {
        case Payload: {
            int64_t n = Size - pos;
            if (FChunked)
                n = std::min(n, FChunkLeft);
            // Setup leaves FLength at -1 for a chunked body, so at most one of the two limits
            // applies.
            if (FLength >= 0)
                n = std::min(n, FLength - FBodyBytes);
            TakePayload(Data + pos, n, Out);
            pos += n;
            // Counts metadata too, because a Content-Length covers every byte of the body.
            FBodyBytes += n;
            if (FChunked) {
                FChunkLeft -= n;
                if (FChunkLeft == 0)
                    FPhase = ChunkEnd;
            } else if (FLength >= 0 && FBodyBytes >= FLength) {
                FState = Finished;
            }
            break;
        }
        case ChunkSize: {
            if (!TakeLine(Data, Size, pos))
                break;
            const QByteArray hex = FLine.split(';').first().trimmed();
            FLine.clear();
            // Twelve hex digits are 48 bits and fit int64_t; MaxChunkSize is tested afterwards.
            // "1a;x=y" gives 26. Signs are refused separately because toLongLong() accepts them.
            bool ok = !hex.isEmpty() && hex.size() <= 12;
            const int64_t size = ok ? hex.toLongLong(&ok, 16) : 0;
            if (!ok || size < 0 || size > MaxChunkSize || hex.startsWith('+') || hex.startsWith('-'))
                return Fail(QStringLiteral("The server sent a malformed chunk size: \"%1\".").arg(QString::fromLatin1(hex.left(40))));
            FChunkLeft = size;
            FPhase = size == 0 ? Trailer : Payload;
            break;
        }
        case ChunkEnd:
            if (!TakeLine(Data, Size, pos))
                break;
            // A chunk's payload is followed by a line end of its own, so anything before that line
            // end means the announced size was wrong.
            if (!FLine.isEmpty())
                return Fail(QStringLiteral("The server sent more bytes than its chunk announced."));
            FPhase = ChunkSize;
            break;
        case Trailer:
            if (!TakeLine(Data, Size, pos))
                break;
            // Trailer fields are counted and dropped. An empty line right after the chunk of size
            // 0 ends the body too.
            if (FLine.isEmpty()) {
                FState = Finished;
            } else if (++FTrailerLines > MaxTrailerLines) {
                return Fail(QStringLiteral("The server sent more than %1 trailer lines.").arg(MaxTrailerLines));
            }
            FLine.clear();
            break;
        }
    }
    return FState;
}

void THttpBodyDecoder::TakePayload(const char *Data, int64_t Count, QByteArray &Out)
{
    if (FMetaInterval == 0) {
        Out.append(Data, Count);
        FDelivered += Count;
        return;
    }
    // With an interval of 4, the bytes "abcd", a length byte of 1, 16 bytes of text and "efgh" put
    // "abcdefgh" into Out. FIcy and the counts outlast the call, so a metadata block may cross a
    // chunk border.
    int64_t pos = 0;
    while (pos < Count) {
        if (FIcy == IcyAudio) {
            const int64_t n = std::min(Count - pos, FMetaLeft);
            Out.append(Data + pos, n);
            FDelivered += n;
            pos += n;
            FMetaLeft -= n;
            if (FMetaLeft == 0)
                FIcy = IcyLength;
        } else if (FIcy == IcyLength) {
            // The length byte counts units of 16 bytes: 3 announces 48. The cast keeps values from
            // 128 up positive where char is signed.
            FMetaBytes = int64_t(uint8_t(Data[pos++])) * 16;
            FMetadataPart.clear();
            // A length of 0 means no block: audio goes on and FMetadata keeps the last text.
            FIcy = FMetaBytes ? IcyBlock : IcyAudio;
            FMetaLeft = FMetaInterval;
        } else {
            const int64_t n = std::min(Count - pos, FMetaBytes);
            FMetadataPart.append(Data + pos, n);
            pos += n;
            FMetaBytes -= n;
            if (FMetaBytes == 0) {
                // Handed over only when whole, so Metadata() does not show half a block.
                FMetadata = FMetadataPart;
                FIcy = IcyAudio;
            }
        }
    }
}

THttpBodyDecoder::TState THttpBodyDecoder::Close()
{
    if (FState != More)
        return FState;
    // A chunked body marks its own end, so a close before that is an error. With neither chunks
    // nor a length, the close itself is the regular end.
    if (FChunked)
        return Fail(QStringLiteral("The connection closed before the last chunk."));
    if (FLength >= 0 && FBodyBytes < FLength)
        return Fail(QStringLiteral("The connection closed after %1 of %2 bytes.").arg(FBodyBytes).arg(FLength));
    FState = Finished;
    return FState;
}
