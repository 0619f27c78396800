// What a radio station sends the streamer: the input's first byte chooses
// the reader, the rest is its input.
// - ICY body (reply header lines, then the body after a blank line): the
//   frames and metadata blocks do not depend on how the bytes arrive; every
//   frame begins with a frame header and fits the frame buffer; every
//   metadata block fits its 255 x 16 bytes.
// - M3U playlist: URLs and titles pair up, within the entry limits.
// - ASX playlist: URLs and titles pair up; an entry's URL is non-empty.
// - Stream title: one line, no control characters.

#include "FuzzSupport.h"

#include "streamer/core/HttpShoutCastClient.h"
#include "streamer/core/KlarisonicStreamerCheckType.h"
#include "streamer/core/KlarisonicStreamerShoutCast.h"
#include "streamer/core/AsfStreamReadGetUrl.h"

#include "platform/mpg123/Mp3Header.h"

#include <QList>

#include <algorithm>
#include <random>

namespace {

struct TIcyResult {
    QList<QByteArray> Frames, Meta;
};

TIcyResult ReadIcy(const QStringList &Header, const QByteArray &Body, uint32_t Seed)
{
    TIcyResult r;
    THttpShoutCastClient client;
    client.RcvdHeader = Header;
    client.OnFrameData = [&](const uint8_t *d, int n) { r.Frames << QByteArray(reinterpret_cast<const char *>(d), n); };
    client.OnMetaData = [&](const uint8_t *d, int n) { r.Meta << QByteArray(reinterpret_cast<const char *>(d), n); };
    client.ParseIcyHeader();
    client.HandleDocBegin();
    std::minstd_rand rng(Seed ? Seed : 1);
    for (qsizetype at = 0; at < Body.size();) {
        const int n = Seed ? int(std::min<qsizetype>(Body.size() - at, 1 + rng() % 97)) : int(Body.size() - at);
        client.SplitIcyData(reinterpret_cast<const uint8_t *>(Body.constData() + at), n);
        at += n;
    }
    return r;
}

void FuzzIcy(const QByteArray &Input, uint32_t Seed)
{
    const qsizetype split = Input.indexOf("\n\n");
    const QByteArray head = split < 0 ? Input : Input.left(split);
    const QByteArray body = split < 0 ? QByteArray() : Input.mid(split + 2);
    const QStringList header = QString::fromLatin1(head).split('\n');
    const TIcyResult whole = ReadIcy(header, body, 0);
    const TIcyResult pieces = ReadIcy(header, body, Seed);
    FUZZ_CHECK(whole.Frames == pieces.Frames, QStringLiteral("frames differ by pieces"));
    FUZZ_CHECK(whole.Meta == pieces.Meta, QStringLiteral("metadata differs by pieces"));
    for (const QByteArray &frame : whole.Frames) {
        TMp3FrameInfo info;
        FUZZ_CHECK(frame.size() > 4 && frame.size() <= THttpShoutCastClient::MaxFrame, QString::number(frame.size()));
        FUZZ_CHECK(ParseMp3Header(Mp3HeaderWord(reinterpret_cast<const uint8_t *>(frame.constData())), info) &&
                       info.FrameLength == frame.size(),
                   QStringLiteral("a frame without its header"));
    }
    TKlarisonicStreamerShoutCast source(nullptr, nullptr);
    for (const QByteArray &meta : whole.Meta) {
        FUZZ_CHECK(meta.size() <= THttpShoutCastClient::MaxMetaData, QString::number(meta.size()));
        source.ParseStreamTitle(reinterpret_cast<const uint8_t *>(meta.constData()), int(meta.size()));
        for (QChar c : source.StreamTitle)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F, QStringLiteral("a control character in a title"));
    }
}

void FuzzM3U(const QByteArray &Input)
{
    QStringList urls, titles;
    const auto type = THttpStreamCheckType::ParseM3U(QString::fromLatin1(Input), urls, titles);
    FUZZ_CHECK(urls.size() == titles.size(), QStringLiteral("%1 URLs, %2 titles").arg(urls.size()).arg(titles.size()));
    FUZZ_CHECK(urls.size() <= THttpStreamCheckType::MaxEntries, QString::number(urls.size()));
    FUZZ_CHECK((type == stM3U) == !urls.isEmpty(), QStringLiteral("type and entries disagree"));
    for (const QString &url : urls)
        FUZZ_CHECK(!url.isEmpty() && url.size() <= THttpStreamCheckType::MaxEntryLength, QString::number(url.size()));
}

void FuzzAsx(const QByteArray &Input)
{
    TASXGetStreamUrl reader;
    reader.ParsePlaylist(QString::fromLatin1(Input));
    FUZZ_CHECK(reader.URL.size() == reader.Title.size(), QStringLiteral("URLs and titles do not pair"));
    FUZZ_CHECK(reader.URL.size() <= TASXGetStreamUrl::MaxEntries, QString::number(reader.URL.size()));
    FUZZ_CHECK((reader.Error == ErrOk) == !reader.URL.isEmpty(), QStringLiteral("error and entries disagree"));
    for (const QString &url : reader.URL)
        FUZZ_CHECK(!url.isEmpty(), QStringLiteral("an empty URL"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
    switch (Data[0] % 3) {
    case 0:
        FuzzIcy(input, klsfuzz::inputSeed(Data, Size));
        break;
    case 1:
        FuzzM3U(input);
        break;
    default:
        FuzzAsx(input);
        break;
    }
    return 0;
}
