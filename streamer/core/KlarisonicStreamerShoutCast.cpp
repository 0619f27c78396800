/*
 * Plays an MP3 stream from an HTTP client: Open hooks up the client's callbacks, which put frames
 * and title blocks into the decode FIFO in arrival order, and ReadPCM takes one slot at a time and
 * decodes it or stores its title. CheckPlayable decides from the received and played sample counts
 * and the clock whether a read may go ahead, and also drives the buffering states. Slots that do
 * not fit wait in FPending until reads make room, after which the held client resumes. Open runs
 * Close first, so a stream starts from reset counts and empty queues.
 */
#include "streamer/core/KlarisonicStreamerShoutCast.h"

#include "streamer/core/HttpShoutCastClient.h"
#include "streamer/core/KlarisonicStreamerShoutCastFifo.h"

#include "platform/core/Clock.h"
#include "platform/mpg123/Mp3Dec.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

TKlarisonicStreamerShoutCast::TKlarisonicStreamerShoutCast(QObject *Owner)
    : TKlarisonicStreamerShoutCast(TMp3DecLibrary::Load(QStringLiteral("MP3DEC.DLL")), Owner)
{
}

TKlarisonicStreamerShoutCast::TKlarisonicStreamerShoutCast(std::shared_ptr<TMp3DecLibrary> Decoder, QObject *Owner)
    : TKlarisonicStreamer(Owner), FDecoder(std::move(Decoder))
{
    // A library that fails to initialise is let go, so a null FDecoder is the one sign of "no
    // decoding" that later code tests.
    if (FDecoder && FDecoder->mp3decInit() != 0)
        FDecoder.reset();
    SetICEcast(false);
}

TKlarisonicStreamerShoutCast::~TKlarisonicStreamerShoutCast()
{
    Close();
}

void TKlarisonicStreamerShoutCast::SetICEcast(bool Value)
{
    FICEcast = Value;
    StreamTypeName = Value ? QStringLiteral("ICEcast") : QStringLiteral("SHOUTcast");
}

int TKlarisonicStreamerShoutCast::GetChannels()
{
    return FClient ? FClient->Channels : 2;
}

int TKlarisonicStreamerShoutCast::GetFrequency()
{
    return FClient ? FClient->Frequency : 44100;
}

int TKlarisonicStreamerShoutCast::GetBitrate()
{
    return FClient ? FClient->Bitrate : 0;
}

void TKlarisonicStreamerShoutCast::GetTitle(QString &Text)
{
    Text = FClient ? FClient->Title : QString();
}

bool TKlarisonicStreamerShoutCast::GetMP3Supported()
{
    return FClient && FClient->MP3Supported;
}

int TKlarisonicStreamerShoutCast::GetBufferPercent()
{
    if (!FClient || FClient->Frequency <= 0)
        return 0;
    // Ten seconds of backlog are 100 percent: at 44100 Hz, 220500 waiting sample frames give 50,
    // and a longer backlog is capped.
    const double percent = double(FReceived - FPlayed) / (double(FClient->Frequency) * 10) * 100;
    return int(std::min<long long>(std::llrint(percent), 100));
}

int64_t TKlarisonicStreamerShoutCast::DroppedSlots() const
{
    return (FDecodeFifo ? FDecodeFifo->Dropped() : 0) + FPendingDropped;
}

bool TKlarisonicStreamerShoutCast::ServerHeld() const
{
    return FClient && FClient->Held();
}

bool TKlarisonicStreamerShoutCast::DecodeFifoFull() const
{
    // Waiting slots count as full even when the FIFO has room, because a new slot put straight in
    // would overtake them. One slot of the ring stays free, so 1024 slots are full at 1023.
    return FDecodeFifo && (!FPending.empty() || FDecodeFifo->Queued() >= FDecodeFifo->Count() - 1);
}

void TKlarisonicStreamerShoutCast::MovePending()
{
    if (!FDecodeFifo)
        return;
    while (!FPending.empty() && FDecodeFifo->Queued() < FDecodeFifo->Count() - 1) {
        const auto &[tag, data] = FPending.front();
        FDecodeFifo->Put(tag, data.data(), int(data.size()));
        FPending.pop_front();
    }
    // The client resumes only once nothing waits and a slot is free: with 3 slots waiting behind a
    // full FIFO, three reads refill it and the fourth lets the server go on.
    if (FClient && FClient->Held() && !DecodeFifoFull())
        FClient->ResumeBody();
}

void TKlarisonicStreamerShoutCast::Open(const QString &URL, bool)
{
    Close();
    FClient = new THttpShoutCastClient(this);
    FClient->ICEcast = FICEcast;
    FClient->ScanFrames = FDecoder != nullptr;
    FClient->OnMetaData = [this](const uint8_t *Data, int Count) { HandleMetaData(Data, Count); };
    FClient->OnFrameData = [this](const uint8_t *Data, int Count) { HandleFrame(Data, Count); };
    FClient->OnStateChange = [this] { HandleClientState(); };
    // Only once playback can begin: a FIFO that fills before ten seconds
    // are buffered (a stream of many title blocks) must not wait for a
    // reader that never starts; its overflow waits beside it or is dropped.
    FClient->HoldBody = [this] { return FBuffered && DecodeFifoFull(); };
    FClient->PollBody = ReceiveOnTick;
    FClient->URL = URL;
    StreamURL = URL;
    LastDataTime = kls::clock().now();
    FClient->GetASync();
}

void TKlarisonicStreamerShoutCast::Close()
{
    FDecodeFifo.reset();
    FRawFifo.reset();
    if (FClient) {
        THttpShoutCastClient *client = FClient;
        FClient = nullptr;
        // HandleClientState uses FClient unchecked, and that is null by now, so the callbacks are
        // removed before Abort could report a state.
        client->OnStateChange = nullptr;
        client->OnFrameData = nullptr;
        client->OnMetaData = nullptr;
        client->HoldBody = nullptr;
        client->Abort();
        client->deleteLater();
    }
    if (FHandle != 0 && FDecoder)
        FDecoder->mp3decClose(FHandle);
    FHandle = 0;
    FPending.clear();
    FPendingDropped = 0;
    FReceived = 0;
    FPlayed = 0;
    FPlayedAtStart = 0;
    FBuffered = false;
    FEnded = false;
    FStartTime = 0;
    // FRecentNext may stay where it is: the ring is read backwards from it, and a count of 0 means
    // no history.
    FRecentCount = 0;
    SetState(ssOffline);
}

bool TKlarisonicStreamerShoutCast::HoldsAudio() const
{
    // Titles alone are no audio: until a recognised frame has raised FReceived, a lost connection
    // goes straight to offline.
    return FReceived > 0 && FDecodeFifo && (FDecodeFifo->Queued() > 0 || !FPending.empty());
}

void TKlarisonicStreamerShoutCast::HandleClientState()
{
    switch (FClient->State()) {
    case THttpCli::httpNotConnected:
    case THttpCli::httpAborting:
        // What arrived before the connection ended is still played (and
        // so recorded); offline follows once it has been.
        if (HoldsAudio()) {
            FEnded = true;
            CheckPlayable();
        } else {
            SetState(ssOffline);
        }
        break;
    case THttpCli::httpConnected:
        SetState(ssOnline);
        break;
    case THttpCli::httpDnsLookup:
        SetState(ssLocating);
        break;
    case THttpCli::httpDnsLookupDone:
        SetState(ssConnecting);
        break;
    default:
        break;
    }
}

void TKlarisonicStreamerShoutCast::HandleFrame(const uint8_t *Frame, int Length)
{
    LastDataTime = kls::clock().now();
    if (FDecoder && Length > 3) {
        TMp3DecInfo info{};
        const uint32_t header = uint32_t(Frame[0]) << 24 | uint32_t(Frame[1]) << 16 | uint32_t(Frame[2]) << 8 | Frame[3];
        if (TMp3DecLibrary::mp3decInfo(header, 0, &info) == 0)
            FReceived += info.SamplesPerFrame;
    }
    // Queued first, since CheckPlayable gives up without a FIFO. Its result is ignored here: the
    // call is for the state change when this frame completes the ten seconds.
    QueueSlot(tagFrame, Frame, Length);
    CheckPlayable();
}

void TKlarisonicStreamerShoutCast::HandleMetaData(const uint8_t *Data, int Length)
{
    LastDataTime = kls::clock().now();
    QueueSlot(tagMeta, Data, Length);
}

void TKlarisonicStreamerShoutCast::QueueSlot(uint8_t Tag, const uint8_t *Data, int Length)
{
    if (!FDecodeFifo) {
        SetState(ssStartBuffering);
        FDecodeFifo = std::make_unique<TKlarisonicStreamerShoutCastFifo>();
        FDecodeFifo->SetCount(DecodeSlots);
    }
    if (DecodeFifoFull()) {
        // The rest of a piece read before the FIFO filled up.
        if (int(FPending.size()) < PendingSlots)
            FPending.emplace_back(Tag, std::vector<uint8_t>(Data, Data + std::max(Length, 0)));
        else
            ++FPendingDropped;
    } else {
        FDecodeFifo->Put(Tag, Data, Length);
    }
    // This second queue exists only after the first ReadRaw. When it is full, the slot is lost to
    // the raw reader alone and does not show in DroppedSlots.
    if (FRawFifo)
        FRawFifo->Put(Tag, Data, Length);
}

bool TKlarisonicStreamerShoutCast::CheckPlayable()
{
    if (!FDecodeFifo || !FClient || FClient->Frequency <= 0 || FClient->Channels <= 0)
        return false;
    const int64_t frequency = FClient->Frequency;
    const int64_t backlog = FReceived - FPlayed;
    if (FEnded) {
        // Nothing more comes: no start buffer to wait for, and the rest is
        // played to its end.
        if (!HoldsAudio()) {
            SetState(ssOffline);
            return false;
        }
    } else if (FBuffered && backlog < frequency) {
        // Playback stops below one second and returns at ten, so it does not flicker between the
        // states: at 44100 Hz it stops under 44100 and resumes from 441000.
        SetState(ssStartBuffering);
        FBuffered = false;
    }
    if (!FBuffered && (FEnded || backlog >= 10 * frequency)) {
        SetState(ssStopBuffering);
        FStartTime = kls::clock().now();
        // The pace is counted afresh from here, so time spent buffering is not made up by a burst
        // of reads.
        FPlayedAtStart = FPlayed;
        FBuffered = true;
    }
    if (!FBuffered)
        return false;
    const int64_t elapsedMs = kls::clock().now() - FStartTime;
    // A frame is released only when the clock has passed what was played: at 44100 Hz, 100 ms make
    // 4410 due, so reads pass at 0, 1152, 2304 and 3456 played and are refused at 4608 until 105
    // ms.
    if (FPlayed - FPlayedAtStart >= std::llrint(double(frequency) * double(elapsedMs) / 1000.0))
        return false;
    SetState(ssPlaying);
    return true;
}

int TKlarisonicStreamerShoutCast::ReadPCM(int16_t *Buffer, int Count)
{
    // Count is in 16-bit samples, and 2304 hold one stereo frame of 1152. A true CheckPlayable
    // also guarantees a FIFO, a client and at least one channel, which the code below relies on.
    if (Count < 2304 || !CheckPlayable())
        return 0;
    uint8_t work[4096];
    uint8_t tag = tagFrame;
    const int length = FDecodeFifo->Get(tag, work, int(sizeof work));
    // Comes before the returns below, so that a title or a failed decode also lets the queue move
    // on.
    MovePending();
    if (length <= 0)
        return 0;
    // Titles travel in line with the frames, so the text changes when playback reaches it; such a
    // read yields no samples.
    if (tag == tagMeta) {
        ParseStreamTitle(work, length);
        return 0;
    }
    if (FHandle == 0 && FDecoder)
        FHandle = FDecoder->mp3decOpen();
    if (FHandle <= 0)
        return 0;
    int bytes = FDecoder->mp3decProcess(FHandle, work, length, Buffer, Count * 2);
    if (bytes < 0) {
        // The decoder is spent after a failure: this frame is silent, the
        // next one goes to a fresh decoder.
        FDecoder->mp3decClose(FHandle);
        FHandle = 0;
        // The fresh decoder starts without history, so DecodeAhead must not feed older frames to
        // its own.
        FRecentCount = 0;
        bytes = 0;
    } else {
        FRecent[size_t(FRecentNext)].assign(work, work + length);
        FRecentNext = (FRecentNext + 1) % RecentFrames;
        FRecentCount = std::min(FRecentCount + 1, RecentFrames);
    }
    const int samples = int(unsigned(bytes) / 2);
    // 4608 bytes are 2304 samples, which in stereo advance FPlayed by 1152; a silent frame adds
    // nothing.
    FPlayed += samples / FClient->Channels;
    return samples;
}

int TKlarisonicStreamerShoutCast::DecodeAhead(std::vector<int16_t> &Out)
{
    if (!FDecoder || !FDecodeFifo || !FClient)
        return 0;
    // A second decoder works through everything still waiting and appends to Out. The queues,
    // FHandle and the play counts stay untouched, so ReadPCM goes on as before.
    TMp3DecHandle handle = FDecoder->mp3decOpen();
    if (handle <= 0)
        return 0;
    const size_t before = Out.size();
    int16_t pcm[4608];
    // Oldest first, with the output discarded: with FRecentNext at 1 and four frames kept, entries
    // 1, 2, 3 and 0 are fed.
    for (int i = FRecentCount; i > 0; --i) {
        const auto &frame = FRecent[size_t((FRecentNext - i + RecentFrames) % RecentFrames)];
        FDecoder->mp3decProcess(handle, frame.data(), int(frame.size()), pcm, int(sizeof pcm));
    }
    const auto decode = [&](uint8_t Tag, const uint8_t *Frame, int Length) {
        if (Tag != tagFrame || handle <= 0)
            return;
        const int bytes = FDecoder->mp3decProcess(handle, Frame, Length, pcm, int(sizeof pcm));
        if (bytes < 0) {
            // As ReadPCM does: a silent frame, then a fresh decoder.
            FDecoder->mp3decClose(handle);
            handle = FDecoder->mp3decOpen();
            return;
        }
        Out.insert(Out.end(), pcm, pcm + bytes / 2);
    };
    uint8_t work[4096];
    const int queued = FDecodeFifo->Queued();
    for (int i = 0; i < queued; ++i) {
        // Peek leaves the tag alone when there is no such slot, and tagMeta then makes decode skip
        // it.
        uint8_t tag = tagMeta;
        const int length = FDecodeFifo->Peek(i, tag, work, int(sizeof work));
        decode(tag, work, length);
    }
    for (const auto &[tag, data] : FPending)
        decode(tag, data.data(), int(data.size()));
    if (handle > 0)
        FDecoder->mp3decClose(handle);
    return int(Out.size() - before);
}

void TKlarisonicStreamerShoutCast::Receive()
{
    if (FClient)
        FClient->ReadBody();
    // A connection that ended before playback began brings no frame that
    // would move it on: the tick does, once playback is due.
    if (FEnded)
        CheckPlayable();
}

int TKlarisonicStreamerShoutCast::ReadRaw(uint8_t *Buffer, int Count)
{
    // Created on the first call, so frames from before it are not delivered. Close removes it, and
    // the next call starts over.
    if (!FRawFifo) {
        FRawFifo = std::make_unique<TKlarisonicStreamerShoutCastFifo>();
        FRawFifo->SetCount(RawSlots);
    }
    uint8_t tag = tagFrame;
    const int length = FRawFifo->Get(tag, Buffer, Count);
    if (length > 0 && tag == tagMeta) {
        ParseStreamTitle(Buffer, length);
        return 0;
    }
    return length;
}

namespace {

// "&#8211;" and "&#x2013;" as the characters they stand for; anything else
// that looks like one stays as it is.
QString DecodeCharacterReferences(const QString &Text)
{
    static const QRegularExpression reference(QStringLiteral("&#(?:([0-9]{1,7})|[xX]([0-9a-fA-F]{1,6}));"));
    QString out;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const uint code = m.hasCaptured(1) ? m.captured(1).toUInt(&ok, 10) : m.captured(2).toUInt(&ok, 16);
        // Zero, surrogates and values past the last code point are left alone: "at" does not move,
        // so the next append copies their text unchanged.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            continue;
        out += QStringView(Text).mid(at, m.capturedStart() - at);
        const char32_t c = char32_t(code);
        out += QString::fromUcs4(&c, 1);
        at = m.capturedEnd();
    }
    out += QStringView(Text).mid(at);
    return out;
}

} // namespace

void TKlarisonicStreamerShoutCast::ParseStreamTitle(const uint8_t *Data, int Length)
{
    // Metadata is bytes of no stated encoding: UTF-8 when they read as such
    // (Icecast 2 passes its source's UTF-8 on), else Latin-1, which takes
    // any byte; control characters are blanked so a title stays one line.
    int end = 0;
    while (end < Length && Data[end] != 0)
        ++end;
    const QByteArrayView bytes(reinterpret_cast<const char *>(Data), end);
    // Stateless makes a sequence cut off at the end an error, which selects Latin-1, instead of
    // something kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // Without "streamtitle" followed by "=" the method returns early and the previous StreamTitle
    // stays.
    const int at = int(text.indexOf(QLatin1String("streamtitle"), 0, Qt::CaseInsensitive));
    if (at < 0)
        return;
    text = text.mid(at + 11).trimmed();
    if (!text.startsWith('='))
        return;
    text.remove(0, 1);
    text = text.trimmed();
    // A quoted title ends at its closing quote before a ";": Icecast writes
    // what its charset lacks as "&#8211;", so a ";" alone ends nothing.
    const QChar quote = text.isEmpty() ? QChar() : text.front();
    int close = -1;
    // The search starts at 1 so that the opening quote of a title beginning with ";" is not taken
    // for the closing one.
    if (quote == '\'' || quote == '"')
        close = int(text.indexOf(QString(quote) + ';', 1));
    if (close >= 0)
        text.truncate(close + 1);
    else if (const int semicolon = int(text.indexOf(';')); semicolon >= 0)
        text.truncate(semicolon);
    // Decoded after the cut, so a ";" that a reference stands for cannot end the title: "'A
    // &#8211; B';StreamUrl=''" is first cut to "'A &#8211; B'", then decoded, then loses its
    // quotes.
    text = DecodeCharacterReferences(text.trimmed());
    if (text.startsWith('"') || text.startsWith('\''))
        text.remove(0, 1);
    if (text.endsWith('"') || text.endsWith('\''))
        text.chop(1);
    // Has to follow the decoding, because "&#10;" turns into a line feed there.
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = ' ';
    StreamTitle = text;
}
