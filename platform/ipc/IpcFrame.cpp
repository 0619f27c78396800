/*
 * Turns requests and replies into bytes and back, holding no state between calls. EncodeRequest
 * and DecodeRequest walk the same sequence of fields, so a change to one must be mirrored in the
 * other. DecodeRequest judges the header before it looks for the body, and reports how far the
 * caller may advance in its buffer. Replies are a bare number whose size alone is checked.
 */
#include "platform/ipc/IpcFrame.h"

#include <QtEndian>

namespace kls {

namespace {

// The length field does not count itself: 36 - 4 = 32, so a frame with 5 bytes of copy-data
// announces 37.
constexpr qsizetype FixedAfterLength = IpcHeaderSize - 4;

// Moves the caller's cursor, so the order of calls is the wire layout; the caller must have made
// room.
template <class T> void put(char *&At, T Value)
{
    qToLittleEndian(Value, At);
    At += sizeof(T);
}

template <class T> T get(const char *&At)
{
    const T value = qFromLittleEndian<T>(At);
    At += sizeof(T);
    return value;
}

// Relies on the kinds being consecutive; one added after CopyData needs this upper bound moved.
bool knownKind(quint32 Kind)
{
    return Kind >= quint32(IpcFrameKind::Send) && Kind <= quint32(IpcFrameKind::CopyData);
}

} // namespace

QByteArray EncodeRequest(const IpcRequest &Request)
{
    // Bytes set on a Send or Post are dropped, since DecodeRequest would refuse the frame.
    const qsizetype count = Request.Kind == IpcFrameKind::CopyData ? Request.Bytes.size() : 0;
    QByteArray frame(IpcHeaderSize + count, Qt::Uninitialized);
    char *at = frame.data();
    put<quint32>(at, quint32(FixedAfterLength + count));
    put<quint32>(at, quint32(Request.Kind));
    put<quint64>(at, Request.Message);
    put<qint64>(at, Request.Param1);
    put<qint64>(at, Request.Param2);
    put<quint32>(at, quint32(count));
    if (count > 0)
        memcpy(at, Request.Bytes.constData(), size_t(count));
    return frame;
}

IpcDecodeResult DecodeRequest(QByteArrayView Data)
{
    IpcDecodeResult result;
    if (Data.size() < IpcHeaderSize)
        return result;
    const char *at = Data.data();
    const auto length = get<quint32>(at);
    const auto kind = get<quint32>(at);
    const auto message = get<quint64>(at);
    const auto wParam = get<qint64>(at);
    const auto lParam = get<qint64>(at);
    const auto count = get<quint32>(at);

    const bool bytesAllowed = kind == quint32(IpcFrameKind::CopyData);
    if (!knownKind(kind) || qsizetype(count) > IpcMaxBytes || (count > 0 && !bytesAllowed)
        || qsizetype(length) != FixedAfterLength + qsizetype(count)) {
        result.Status = IpcDecodeStatus::Malformed;
        return result;
    }
    // The status is still NeedMore and Consumed 0, so the caller keeps its bytes and decodes again
    // from the start.
    if (Data.size() < IpcHeaderSize + qsizetype(count))
        return result;

    result.Status = IpcDecodeStatus::Complete;
    result.Consumed = IpcHeaderSize + qsizetype(count);
    result.Request.Kind = IpcFrameKind(kind);
    result.Request.Message = message;
    result.Request.Param1 = wParam;
    result.Request.Param2 = lParam;
    // A deep copy, so the request outlives the caller's buffer.
    result.Request.Bytes = QByteArray(at, qsizetype(count));
    return result;
}

QByteArray EncodeReply(qint64 Result)
{
    QByteArray reply(IpcReplySize, Qt::Uninitialized);
    qToLittleEndian(Result, reply.data());
    return reply;
}

std::optional<qint64> DecodeReply(QByteArrayView Data)
{
    if (Data.size() != IpcReplySize)
        return std::nullopt;
    return qFromLittleEndian<qint64>(Data.data());
}

} // namespace kls
