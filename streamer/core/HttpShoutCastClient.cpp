#include "streamer/core/HttpShoutCastClient.h"

#include "platform/mpg123/Mp3Dec.h"

THttpShoutCastClient::THttpShoutCastClient(QObject *Owner) : THttpCli(Owner)
{
    OnHeaderEnd = [this] { ParseIcyHeader(); };
    OnDocBegin = [this] { HandleDocBegin(); };
    OnDocEnd = [this] { HandleDocEnd(); };
    OnDocData = [this](const char *Data, int Count) { SplitIcyData(reinterpret_cast<const uint8_t *>(Data), Count); };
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
    for (const QString &line : RcvdHeader) {
        const int at = int(line.indexOf(QLatin1String("content-type"), 0, Qt::CaseInsensitive));
        if (at < 0)
            continue;
        QString rest = line.mid(at + 12).trimmed();
        if (rest.startsWith(':'))
            rest.remove(0, 1);
        return rest.trimmed();
    }
    return {};
}

void THttpShoutCastClient::ParseIcyHeader()
{
    Title = GetHeaderValue(QStringLiteral("icy-name")).left(1024);
    MetaInt = GetHeaderInt(QStringLiteral("icy-metaint"));
    // An interval out of reason reads as none: every byte is audio then.
    if (MetaInt < 0 || MetaInt > MaxMetaInt)
        MetaInt = 0;
    Bitrate = GetHeaderInt(QStringLiteral("icy-br"));
    FBlock.assign(size_t(MetaInt), 0);
    if (GetContentType().toLower() == QLatin1String("audio/mpeg"))
        MP3Supported = true;
}

void THttpShoutCastClient::HandleDocBegin()
{
    FMetaLength = 0;
    FMetaCount = 0;
    FBlockFill = 0;
    FSynced = false;
    FWindow = 0;
    FSyncCount = 0;
    FFrameFill = 0;
    FFrameLength = 0;
}

void THttpShoutCastClient::HandleDocEnd()
{
    std::vector<uint8_t>().swap(FBlock);
    MetaInt = 0;
}

void THttpShoutCastClient::SplitIcyData(const uint8_t *Data, int Count)
{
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
        if (FSynced && FFrameFill < FFrameLength) {
            FFrame[FFrameFill++] = byte;
            continue;
        }
        if (FSynced && FFrameLength > 4 && FFrameFill == FFrameLength) {
            if (OnFrameData)
                OnFrameData(FFrame, FFrameLength);
            FFrameFill = 0;
            FFrameLength = 0;
        }
        FWindow = FWindow << 8 | byte;
        if ((FWindow & 0xFFF00000u) != 0xFFF00000u || ((FWindow >> 17) & 3) == 0 || ((FWindow >> 12) & 15) == 15)
            continue;
        TMp3DecInfo info{};
        if (TMp3DecLibrary::mp3decInfo(FWindow, 0, &info) != 0 || info.FrameLength + 4 > MaxFrame)
            continue;
        MP3Supported = true;
        FFrame[0] = uint8_t(FWindow >> 24);
        FFrame[1] = uint8_t(FWindow >> 16);
        FFrame[2] = uint8_t(FWindow >> 8);
        FFrame[3] = uint8_t(FWindow);
        FFrameFill = 4;
        FFrameLength = info.FrameLength + 4;
        // The header's bytes belong to this frame now: the next header is
        // looked for only after it.
        FWindow = 0;
        if (FSynced)
            continue;
        ++FSyncCount;
        if (FSyncCount > 2) {
            FSynced = true;
            continue;
        }
        const int channels = info.Stereo ? 2 : 1;
        if (FSyncCount == 1) {
            Frequency = info.SampleRate;
            Channels = channels;
        } else if (info.SampleRate != Frequency || channels != Channels) {
            FSyncCount = 0;
        }
        FFrameFill = 0;
        FFrameLength = 0;
    }
}
