#include "streamer/core/HttpShoutCastClient.h"

#include "platform/mpg123/Mp3Dec.h"

#include <QStringDecoder>

THttpShoutCastClient::THttpShoutCastClient(QObject *Owner) : THttpCli(Owner) {}

void THttpShoutCastClient::TriggerHeaderEnd()
{
    ParseIcyHeader();
}

void THttpShoutCastClient::TriggerDocBegin()
{
    HandleDocBegin();
}

void THttpShoutCastClient::TriggerDocData(const char *Data, int Count)
{
    SplitIcyData(reinterpret_cast<const uint8_t *>(Data), Count);
}

void THttpShoutCastClient::TriggerDocEnd()
{
    HandleDocEnd();
}

void THttpShoutCastClient::WriteRequestLine(const QByteArray &Line, QByteArray &Out)
{
    MP3Supported = false;
    if (ICEcast) {
        THttpCli::WriteRequestLine(Line, Out);
        return;
    }
    if (!Line.startsWith("GET"))
        return;
    Out += Line + "\r\nAccept: */*\r\nIcy-MetaData:1\r\n\r\n";
}

QString THttpShoutCastClient::GetHeaderValue(const QString &Name) const
{
    for (const QString &line : RcvdHeader) {
        if (!line.left(Name.size()).toLower().startsWith(Name) || line.size() < Name.size())
            continue;
        const QString rest = line.mid(Name.size());
        const int colon = int(rest.indexOf(':'));
        return colon < 0 ? QString() : rest.mid(colon + 1).trimmed();
    }
    return {};
}

int THttpShoutCastClient::GetHeaderInt(const QString &Name) const
{
    bool ok = false;
    const int value = GetHeaderValue(Name).toInt(&ok);
    return ok ? value : 0;
}

QString THttpShoutCastClient::GetContentType() const
{
    return ContentType();
}

void THttpShoutCastClient::ParseIcyHeader()
{
    THttpCli::TriggerHeaderEnd();
    // The header's bytes name no encoding: Icecast passes its source's
    // UTF-8 on, older servers send Latin-1. Bytes that read as UTF-8 are.
    const QString name = GetHeaderValue(QStringLiteral("icy-name"));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(name.toLatin1());
    Title = (utf8.hasError() ? name : asUtf8).left(1024);
    MetaInt = GetHeaderInt(QStringLiteral("icy-metaint"));
    // An interval out of reason reads as none: every byte is audio then.
    if (MetaInt < 0 || MetaInt > MaxMetaInt)
        MetaInt = 0;
    Bitrate = GetHeaderInt(QStringLiteral("icy-br"));
    FBitrateStated = Bitrate > 0;
    FBlock.assign(size_t(MetaInt), 0);
    if (GetContentType().toLower() == QLatin1String("audio/mpeg"))
        MP3Supported = true;
}

void THttpShoutCastClient::HandleDocBegin()
{
    THttpCli::TriggerDocBegin();
    FMetaLength = 0;
    FMetaCount = 0;
    FBlockFill = 0;
    FSynced = false;
    FWindow = 0;
    FSyncCount = 0;
    FFrameFill = 0;
    FFrameLength = 0;
    FExpect = 0;
    FLockOnFrames.clear();
    FDeliveredKbits = 0;
    FDeliveredFrames = 0;
}

void THttpShoutCastClient::DeliverFrame(const uint8_t *Frame, int Length)
{
    TMp3DecInfo info{};
    if (!FBitrateStated && Length > 4 &&
        TMp3DecLibrary::mp3decInfo(uint32_t(Frame[0]) << 24 | uint32_t(Frame[1]) << 16 | uint32_t(Frame[2]) << 8 | Frame[3],
                                   0, &info) == 0) {
        FDeliveredKbits += info.Bitrate;
        ++FDeliveredFrames;
        Bitrate = int((FDeliveredKbits + FDeliveredFrames / 2) / FDeliveredFrames);
    }
    if (OnFrameData)
        OnFrameData(Frame, Length);
}

void THttpShoutCastClient::RestartLockOn()
{
    FSyncCount = 0;
    FLockOnFrames.clear();
}

void THttpShoutCastClient::HandleDocEnd()
{
    THttpCli::TriggerDocEnd();
    // The audio of a block cut short by the end is audio all the same: it
    // goes to the scanner like a whole block.
    if (MetaInt > 0 && int(FBlock.size()) == MetaInt && FBlockFill > 0 && FBlockFill < MetaInt) {
        if (OnStreamData)
            OnStreamData(FBlock.data(), FBlockFill);
        ScanMp3Frames(FBlock.data(), FBlockFill);
    }
    FBlockFill = 0;
    // A whole frame is delivered when the byte after it comes; the last
    // frame before the end has none after it.
    if (FSynced && FFrameLength > 4 && FFrameFill == FFrameLength) {
        FFrameFill = 0;
        DeliverFrame(FFrame, FFrameLength);
    }
    FFrameLength = 0;
    std::vector<uint8_t>().swap(FBlock);
    MetaInt = 0;
}

void THttpShoutCastClient::SplitIcyData(const uint8_t *Data, int Count)
{
    THttpCli::TriggerDocData(reinterpret_cast<const char *>(Data), Count);
    if (MetaInt <= 0 || int(FBlock.size()) != MetaInt) {
        ScanMp3Frames(Data, Count);
        return;
    }
    for (int i = 0; i < Count; ++i) {
        const uint8_t byte = Data[i];
        if (FMetaCount < FMetaLength) {
            FMeta[FMetaCount++] = byte;
        } else if (FBlockFill < MetaInt) {
            if (FMetaLength > 0) {
                if (OnMetaData)
                    OnMetaData(FMeta, FMetaLength);
                FMetaLength = 0;
                FMetaCount = 0;
            }
            FBlock[size_t(FBlockFill++)] = byte;
            if (FBlockFill == MetaInt) {
                if (OnStreamData)
                    OnStreamData(FBlock.data(), MetaInt);
                ScanMp3Frames(FBlock.data(), MetaInt);
            }
        } else {
            FMetaLength = byte * 16;
            FMetaCount = 0;
            FBlockFill = 0;
        }
    }
}

void THttpShoutCastClient::ScanMp3Frames(const uint8_t *Data, int Count)
{
    if (!ScanFrames)
        return;
    for (int i = 0; i < Count; ++i) {
        const uint8_t byte = Data[i];
        if (FFrameFill < FFrameLength) {
            FFrame[FFrameFill++] = byte;
            continue;
        }
        if (FFrameLength > 4 && FFrameFill == FFrameLength) {
            if (FSynced) {
                DeliverFrame(FFrame, FFrameLength);
            } else {
                // While locking on, the next header must follow this frame
                // directly, so that sync patterns inside the audio data
                // cannot make a false lock; the frame waits for the lock.
                FLockOnFrames.emplace_back(FFrame, FFrame + FFrameLength);
                FExpect = 4;
                FWindow = 0;
            }
            FFrameFill = 0;
            FFrameLength = 0;
        }
        FWindow = FWindow << 8 | byte;
        bool expected = false;
        if (FExpect > 0) {
            if (--FExpect > 0)
                continue;
            expected = true;
        }
        TMp3DecInfo info{};
        if ((FWindow & 0xFFF00000u) != 0xFFF00000u || ((FWindow >> 17) & 3) == 0 || ((FWindow >> 12) & 15) == 15 ||
            TMp3DecLibrary::mp3decInfo(FWindow, 0, &info) != 0 || info.FrameLength + 4 > MaxFrame) {
            if (expected)
                RestartLockOn();
            continue;
        }
        MP3Supported = true;
        const int channels = info.Stereo ? 2 : 1;
        if (!FSynced) {
            // A header found by searching starts the lock-on from itself.
            if (!expected)
                RestartLockOn();
            // One of another format than the first is dropped, and the
            // header after it starts the lock-on again.
            if (FSyncCount > 0 && (info.SampleRate != Frequency || channels != Channels)) {
                RestartLockOn();
                FWindow = 0;
                continue;
            }
            ++FSyncCount;
            if (FSyncCount == 1) {
                Frequency = info.SampleRate;
                Channels = channels;
                FLockOnBitrate = info.Bitrate;
            } else if (FSyncCount == 2 && !FBitrateStated && FDeliveredFrames == 0) {
                // A server that names no bit rate (Icecast 2 without one
                // from its source): the first header's, now that a header
                // where its frame ended confirms it. A sync pattern inside
                // the audio (a burst starts within a frame) names any.
                Bitrate = FLockOnBitrate;
            }
            if (FSyncCount > 2) {
                FSynced = true;
                // The frames locked on with are the stream's first.
                for (const std::vector<uint8_t> &frame : FLockOnFrames)
                    DeliverFrame(frame.data(), int(frame.size()));
                FLockOnFrames.clear();
            } else if (info.FrameLength == 0) {
                FExpect = 4;
                FWindow = 0;
                continue;
            }
        }
        FFrame[0] = uint8_t(FWindow >> 24);
        FFrame[1] = uint8_t(FWindow >> 16);
        FFrame[2] = uint8_t(FWindow >> 8);
        FFrame[3] = uint8_t(FWindow);
        FFrameFill = 4;
        FFrameLength = info.FrameLength + 4;
        FWindow = 0;
    }
}
