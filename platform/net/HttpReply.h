#pragma once
// What a stream server answers, read by our own code: the reply head of an
// HTTP/1.x server or of an ICY (shoutcast-style) server, and the body as the
// head frames it (plain, with a known length, chunked, or with ICY metadata
// blocks between the audio bytes). Both readers take bytes as they arrive,
// in pieces of any size, and hold every count and length to a limit, so a
// server that sends endless or malformed text gets a clear error, never an
// unbounded buffer.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

// The reply head: status line and header fields.
struct THttpReplyHead {
    bool Icy = false;     // "ICY 200 OK" rather than "HTTP/1.x 200 OK"
    int StatusCode = 0;
    QByteArray Reason;
    QList<std::pair<QByteArray, QByteArray>> Fields; // in order, names as sent

    // The first field of that name (compared without regard to case), trimmed;
    // empty when there is none.
    QByteArray Value(const QByteArray &Name) const;
    bool Has(const QByteArray &Name) const;
    // Content-Length as a number; -1 when absent or not a plain number.
    int64_t ContentLength() const;
    // Transfer-Encoding names chunked.
    bool Chunked() const;
    // icy-metaint: audio bytes between two metadata blocks; 0 when absent.
    // -1 when the value is not a positive number.
    int64_t IcyMetaInterval() const;
    // The media type of Content-Type in lower case, without parameters.
    QByteArray MediaType() const;
    // 301, 302, 303, 307 or 308.
    bool IsRedirect() const;
};

class THttpReplyParser {
public:
    // The head may not be longer than this, nor hold more fields.
    static constexpr int MaxHeadBytes = 65536;
    static constexpr int MaxFields = 256;

    enum TState { NeedMore, Complete, Failed };

    // Takes bytes of the reply from its start; once the head is complete,
    // Used tells how many of these bytes belonged to it (the rest is body).
    TState Feed(const char *Data, int64_t Size, int64_t &Used);
    TState State() const { return FState; }
    const THttpReplyHead &Head() const { return FHead; }
    const QString &ErrorText() const { return FError; }

private:
    TState Fail(const QString &Text);
    // Parses one line (without its end); false when it is malformed.
    bool TakeLine(const QByteArray &Line);

    TState FState = NeedMore;
    THttpReplyHead FHead;
    QByteArray FLine;
    int64_t FHeadBytes = 0;
    bool FHaveStatus = false;
    QString FError;
};

// The audio bytes of a body: takes what the server sends after the head and
// gives the payload without chunk framing and ICY metadata.
class THttpBodyDecoder {
public:
    // A chunk-size line or ICY metadata block never needs more than this.
    static constexpr int MaxChunkLine = 1024;

    enum TState { More, Finished, Failed };

    // ContentLength -1: unknown (the body ends when the connection closes).
    void Setup(bool Chunked, int64_t ContentLength, int64_t IcyMetaInterval);
    // Appends the payload in Data to Out. Finished once a known length or the
    // last chunk has been seen; bytes after that are ignored.
    TState Feed(const char *Data, int64_t Size, QByteArray &Out);
    // The connection closed: Finished when the body was complete or had no
    // end of its own, Failed when it was cut short.
    TState Close();
    TState State() const { return FState; }
    const QString &ErrorText() const { return FError; }
    // Payload bytes given out so far.
    int64_t Delivered() const { return FDelivered; }
    // The last ICY metadata block's text (StreamTitle='…';…), as sent.
    const QByteArray &Metadata() const { return FMetadata; }

private:
    // Where the body's framing stands, and where the ICY metadata does.
    enum TPhase { Payload, ChunkSize, ChunkEnd, Trailer };
    enum TIcyPhase { IcyAudio, IcyLength, IcyBlock };

    TState Fail(const QString &Text);
    // A line of chunk framing into FLine; true once it is complete.
    bool TakeLine(const char *Data, int64_t Size, int64_t &Pos);
    // Entity bytes into Out, without the ICY metadata blocks.
    void TakePayload(const char *Data, int64_t Count, QByteArray &Out);

    TState FState = More;
    TPhase FPhase = Payload;
    TIcyPhase FIcy = IcyAudio;
    bool FChunked = false;
    int64_t FLength = -1;
    int64_t FBodyBytes = 0;    // of the entity, metadata included
    int64_t FMetaInterval = 0;
    int64_t FMetaLeft = 0;     // audio bytes before the next metadata block
    int64_t FMetaBytes = 0;    // bytes of the metadata block still to come
    int64_t FChunkLeft = 0;    // payload bytes left in this chunk
    int FTrailerLines = 0;
    QByteArray FLine;
    QByteArray FMetadataPart;
    QByteArray FMetadata;
    int64_t FDelivered = 0;
    QString FError;
};
