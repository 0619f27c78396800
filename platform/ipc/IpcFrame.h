#pragma once
// The frames that travel between processes. A request is
// {kind, message or copy-data tag, wParam, lParam, byte count, bytes}; the
// reply to a sent message or copy-data is the 64-bit result. Encoding and
// decoding are pure functions, so outside bytes can be checked without a
// socket.
//
// Layout, little-endian: u32 length of the rest, u32 kind, u64 message or
// tag, i64 wParam, i64 lParam, u32 byte count, then the bytes. The length must
// equal 32 + byte count; messages carry no bytes.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kls {

enum class IpcFrameKind : quint32 { Send = 1, Post = 2, CopyData = 3 };

struct IpcRequest {
    IpcFrameKind Kind = IpcFrameKind::Send;
    quint64 Message = 0; // the message number, or the tag of copy-data
    qint64 Param1 = 0;
    qint64 Param2 = 0;
    QByteArray Bytes;    // copy-data only
    bool operator==(const IpcRequest &) const = default;
};

// Largest copy-data a peer may send; a larger count is refused before any
// buffer is allocated for it.
constexpr qsizetype IpcMaxBytes = 16 * 1024 * 1024;
constexpr qsizetype IpcHeaderSize = 36;
constexpr qsizetype IpcReplySize = 8;

QByteArray EncodeRequest(const IpcRequest &Request);

enum class IpcDecodeStatus : quint8 {
    Complete, // Request holds the first frame, Consumed its size
    NeedMore, // the bytes so far begin a valid frame
    Malformed // the bytes cannot begin a valid frame: drop the connection
};

struct IpcDecodeResult {
    IpcDecodeStatus Status = IpcDecodeStatus::NeedMore;
    qsizetype Consumed = 0;
    IpcRequest Request;
};

// Decodes the first frame of Data. A header is judged as soon as it is
// complete, so an unknown kind, a length that does not match the byte count,
// bytes on a message or a count above IpcMaxBytes are Malformed before the
// bytes arrive.
IpcDecodeResult DecodeRequest(QByteArrayView Data);

QByteArray EncodeReply(qint64 Result);
// The result of a reply of exactly IpcReplySize bytes; nothing otherwise.
std::optional<qint64> DecodeReply(QByteArrayView Data);

} // namespace kls
