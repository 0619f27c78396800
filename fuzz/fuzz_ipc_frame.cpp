// Frames of the inter-process layer as a peer sends them: the input is the
// bytes read from the socket so far.
// - Complete: the frame is the input's first Consumed bytes, Consumed is the
//   header plus the byte count, and encoding the request gives those bytes
//   back exactly; more bytes after it change nothing.
// - NeedMore: the input is shorter than a header, or shorter than the frame
//   its header announces; the input with the rest of that frame is Complete.
// - Malformed: judged by the header alone, so any input that begins with the
//   same header is Malformed too, and no shorter input is.
// - The decoder never reads past the input (the sanitizers watch a copy of
//   exactly its size).

#include "FuzzSupport.h"

#include "platform/ipc/IpcFrame.h"

#include <QtEndian>

#include <cstdint>
#include <memory>

namespace {

using kls::DecodeRequest;
using kls::IpcDecodeStatus;
using kls::IpcHeaderSize;

QString statusName(IpcDecodeStatus S)
{
    switch (S) {
    case IpcDecodeStatus::Complete: return QStringLiteral("Complete");
    case IpcDecodeStatus::NeedMore: return QStringLiteral("NeedMore");
    case IpcDecodeStatus::Malformed: return QStringLiteral("Malformed");
    }
    return QStringLiteral("?");
}

// Decodes a heap copy of exactly these bytes, so that reading past them is found.
kls::IpcDecodeResult decodeExact(const uint8_t *Data, size_t Size)
{
    std::unique_ptr<char[]> copy(new char[Size ? Size : 1]);
    if (Size)
        std::memcpy(copy.get(), Data, Size);
    return DecodeRequest(QByteArrayView(copy.get(), qsizetype(Size)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 1 << 20)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const kls::IpcDecodeResult r = decodeExact(Data, Size);

    switch (r.Status) {
    case IpcDecodeStatus::Complete: {
        FUZZ_CHECK(r.Consumed == IpcHeaderSize + r.Request.Bytes.size() && r.Consumed <= input.size(),
                   QStringLiteral("consumed %1 of %2").arg(r.Consumed).arg(input.size()));
        FUZZ_CHECK(r.Request.Bytes.isEmpty() || r.Request.Kind == kls::IpcFrameKind::CopyData,
                   QStringLiteral("bytes on a message"));
        const QByteArray frame = input.first(r.Consumed);
        FUZZ_CHECK(kls::EncodeRequest(r.Request) == frame, QStringLiteral("the frame does not encode back"));
        const kls::IpcDecodeResult longer = DecodeRequest(input + QByteArray(3, '\xAB'));
        FUZZ_CHECK(longer.Status == IpcDecodeStatus::Complete && longer.Consumed == r.Consumed
                       && longer.Request == r.Request,
                   QStringLiteral("bytes after the frame changed it"));
        // One byte short of the frame is not yet a frame.
        FUZZ_CHECK(decodeExact(Data, size_t(r.Consumed - 1)).Status == IpcDecodeStatus::NeedMore,
                   QStringLiteral("a frame without its last byte"));
        break;
    }
    case IpcDecodeStatus::NeedMore: {
        FUZZ_CHECK(r.Consumed == 0, QStringLiteral("consumed bytes of an incomplete frame"));
        if (input.size() < IpcHeaderSize)
            break;
        const quint32 count = qFromLittleEndian<quint32>(input.constData() + 32);
        FUZZ_CHECK(qsizetype(count) > input.size() - IpcHeaderSize,
                   QStringLiteral("a whole frame of %1 bytes reported incomplete").arg(count));
        if (count > 1 << 20)
            break; // completing it costs more than it tells
        const QByteArray completed = input + QByteArray(IpcHeaderSize + qsizetype(count) - input.size(), 'x');
        const kls::IpcDecodeResult c = DecodeRequest(completed);
        FUZZ_CHECK(c.Status == IpcDecodeStatus::Complete && c.Consumed == completed.size(),
                   QStringLiteral("the completed frame is ") + statusName(c.Status));
        break;
    }
    case IpcDecodeStatus::Malformed: {
        FUZZ_CHECK(input.size() >= IpcHeaderSize, QStringLiteral("Malformed before the header was whole"));
        const kls::IpcDecodeResult header = decodeExact(Data, size_t(IpcHeaderSize));
        FUZZ_CHECK(header.Status == IpcDecodeStatus::Malformed,
                   QStringLiteral("the header alone is ") + statusName(header.Status));
        break;
    }
    }
    return 0;
}
