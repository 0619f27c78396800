/*
 * Plays a Windows Media audio stream into memory: a detached thread opens it with FFmpeg, decodes
 * it, converts it to 16-bit interleaved PCM and pushes that into a ring, from which Samples takes
 * it out at a set pace. The reader object and the thread share one TState, which lives until both
 * have let go of it. Nothing is handed out until the start buffer has filled or the stream has
 * ended. A full ring makes the thread wait, so a slow consumer holds back the decoding and,
 * through it, the network. Destroying the reader only sets Abort and wakes the thread.
 */
#include "platform/asfread/AsfStreamReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace asfread {

namespace {

using Clock = std::chrono::steady_clock;

// Tags longer than this are cut: station texts are short, and what the
// server sends must not grow without bound.
constexpr size_t MaxTagLength = 1024;

// Only Text is put in lower case, so Prefix must already be written that way.
bool StartsWithNoCase(const std::string &Text, const char *Prefix)
{
    for (size_t i = 0; Prefix[i]; ++i)
        if (i >= Text.size() || std::tolower(static_cast<unsigned char>(Text[i])) != Prefix[i])
            return false;
    return true;
}

// How many times faster than real time the audio is released: 1, unless
// KLS_ASFREAD_PACE in the environment asks for more (from 1 to 100), so that
// tests play a long stream in a fraction of its length.
double ReleasePace()
{
    const char *text = std::getenv("KLS_ASFREAD_PACE");
    const double pace = text ? std::atof(text) : 1.0;
    // Text that is no number reads as 0 and gives 1, as do 0.5 and 500; 2.5 is kept.
    return pace >= 1.0 && pace <= 100.0 ? pace : 1.0;
}

} // namespace

struct TAsfStreamReader::TState {
    std::string Url;
    TByteSource Source; // in place of the URL when set
    std::atomic<bool> Abort{false};
    // Atomic, so that Fail() can set it with or without Lock; the thread calls it both ways.
    std::atomic<int32_t> Status{stConnecting};
    std::atomic<int> Frequency{0}, Channels{0}, Bitrate{0};

    mutable std::mutex Lock;
    std::condition_variable Room; // the ring has room again, or closing
    std::map<std::string, std::string> Tags;
    std::vector<uint8_t> Ring;
    // Read is the position of the oldest byte and Fill the number of bytes held; the write
    // position follows as (Read + Fill) % size. A separate write index could not tell a full ring
    // from an empty one.
    size_t Read = 0, Fill = 0;
    int FrameBytes = 4;
    bool Ended = false;       // the stream's end is decoded into the ring
    bool Released = false;    // the start buffer has filled
    Clock::time_point ReleaseStart;
    double Pace = 1.0;
    int64_t Handed = 0;       // bytes taken out since the release began

    void Run();
    bool Push(const uint8_t *Data, size_t Count);
    void Release();
    void Fail() { Status = stError; }
};

bool TAsfStreamReader::Acceptable(const std::string &Url)
{
    // Spaces, control characters and DEL are refused anywhere in the URL, while bytes from 0x80 up
    // pass. The scheme must be one of the five below, in upper or lower case.
    if (Url.empty() || Url.size() > size_t(MaxUrlLength))
        return false;
    for (unsigned char c : Url)
        if (c <= ' ' || c == 0x7f)
            return false;
    return StartsWithNoCase(Url, "http://") || StartsWithNoCase(Url, "https://") ||
           StartsWithNoCase(Url, "mms://") || StartsWithNoCase(Url, "mmsh://") || StartsWithNoCase(Url, "mmst://");
}

TAsfStreamReader::TAsfStreamReader(const std::string &Url) : FState(std::make_shared<TState>())
{
    // What a station sends wrong is answered by the status, not by lines on
    // the program's standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    FState->Url = Url;
    FState->Pace = ReleasePace();
    // The thread keeps its own reference: closing never waits on the network,
    // the interrupt callback ends whatever FFmpeg is blocked in.
    std::thread([s = FState] { s->Run(); }).detach();
}

TAsfStreamReader::TAsfStreamReader(TByteSource Source, double Pace) : FState(std::make_shared<TState>())
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    FState->Source = std::move(Source);
    // A pace of 0 turns pacing off and hands data out as fast as it is asked for. Other values are
    // brought into range: 0.5 becomes 1 and 250 becomes 100.
    FState->Pace = Pace == 0.0 ? 0.0 : std::clamp(Pace, 1.0, 100.0);
    std::thread([s = FState] { s->Run(); }).detach();
}

TAsfStreamReader::~TAsfStreamReader()
{
    // Abort is set before Lock is taken. A thread that tested its wait condition too early to see
    // it is asleep by the time this gets the lock, so the notification cannot fall between its
    // test and its sleep.
    FState->Abort = true;
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Room.notify_all();
}

TStatus TAsfStreamReader::Status()
{
    std::lock_guard<std::mutex> g(FState->Lock);
    // The end is reported only after the consumer has emptied the ring, not when decoding
    // finishes. It is this call that moves the status on, and only from playing, so an error is
    // kept.
    if (FState->Status == stPlaying && FState->Ended && FState->Fill == 0)
        FState->Status = stEndOfStream;
    return TStatus(FState->Status.load());
}

int TAsfStreamReader::Frequency() const
{
    return FState->Frequency;
}

int TAsfStreamReader::Channels() const
{
    return FState->Channels;
}

int TAsfStreamReader::Bitrate() const
{
    return FState->Bitrate;
}

bool TAsfStreamReader::Tag(const std::string &Name, std::string &Value) const
{
    // Run stores the keys in lower case, so the name is lowered the same way before the search.
    // Value is left alone when the tag is unknown.
    std::string key = Name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::lock_guard<std::mutex> g(FState->Lock);
    const auto it = FState->Tags.find(key);
    if (it == FState->Tags.end())
        return false;
    Value = it->second;
    return true;
}

int TAsfStreamReader::Samples(uint8_t *Buffer, int Bytes)
{
    TState &s = *FState;
    std::lock_guard<std::mutex> g(s.Lock);
    // Released also guards the division below: it is set only after Run has given the ring its
    // size.
    if (!s.Released || Bytes <= 0 || s.Fill == 0)
        return 0;
    const int64_t rate = s.Frequency.load();
    const auto elapsed = std::llround(
        double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s.ReleaseStart).count()) * s.Pace);
    // What real time allows since the release began, less what was already taken. At 44100 Hz,
    // pace 1 and 4 bytes a frame, 500000 microseconds allow 22050 frames or 88200 bytes; with
    // 80000 handed out, 8200 are due. The clock runs on through a stall, so audio that arrives
    // late can be taken at once.
    const int64_t due = s.Pace == 0.0 ? INT64_MAX : elapsed * rate / 1000000 * s.FrameBytes - s.Handed;
    int64_t n = std::min<int64_t>({int64_t(Bytes), int64_t(s.Fill), due});
    // Cuts to whole frames, so that the channels never change places: 4098 bytes become 4096 with
    // 4-byte frames.
    n -= n % s.FrameBytes;
    if (n <= 0)
        return 0;
    const size_t size = s.Ring.size();
    // The data may wrap around the end of the ring. With size 96, Read 88 and n 16, 8 bytes come
    // from the end and 8 from the start, and Read becomes 8.
    const size_t first = std::min<size_t>(size_t(n), size - s.Read);
    std::copy_n(s.Ring.data() + s.Read, first, Buffer);
    std::copy_n(s.Ring.data(), size_t(n) - first, Buffer + first);
    s.Read = (s.Read + size_t(n)) % size;
    s.Fill -= size_t(n);
    s.Handed += n;
    s.Room.notify_all();
    return int(n);
}

// Waits for room while the ring is full; false when closing.
bool TAsfStreamReader::TState::Push(const uint8_t *Data, size_t Count)
{
    while (Count > 0) {
        // Lock is taken afresh for each piece, so that Samples can get in between and make room.
        std::unique_lock<std::mutex> g(Lock);
        Room.wait(g, [&] { return Abort || Fill < Ring.size(); });
        if (Abort)
            return false;
        const size_t size = Ring.size();
        const size_t write = (Read + Fill) % size;
        // A piece ends where the data, the free room or the ring's end does. With size 96, Read
        // 40, Fill 48 and Count 20, writing starts at 88 and takes 8 bytes; the next round puts
        // the other 12 at position 0.
        const size_t n = std::min({Count, size - Fill, size - write});
        std::copy_n(Data, n, Ring.data() + write);
        Fill += n;
        Data += n;
        Count -= n;
        // The ring must be able to hold the whole start buffer. Were it smaller, this would never
        // be reached, Samples would give nothing and the wait above would last until closing.
        if (!Released && Fill >= size_t(StartBufferSeconds) * size_t(Frequency) * size_t(FrameBytes))
            Release();
    }
    return true;
}

// Caller holds Lock.
void TAsfStreamReader::TState::Release()
{
    Released = true;
    ReleaseStart = Clock::now();
    // Samples measures what is due from this moment, so the clock and the byte count must start
    // together.
    Handed = 0;
    Status = stPlaying;
}

void TAsfStreamReader::TState::Run()
{
    AVFormatContext *format = avformat_alloc_context();
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    AVIOContext *source = nullptr;
    std::vector<uint8_t> out;
    // Used on every way out of Run. The pointers start as null or hold a finished allocation, and
    // the FFmpeg calls accept null, so it fits however far the setup came.
    auto finish = [&] {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        // A source's context is ours: the format closes without it.
        if (source)
            av_freep(&source->buffer);
        avio_context_free(&source);
    };
    if (!format || !packet || !frame) {
        Fail();
        finish();
        return;
    }
    if (Source) {
        constexpr int Piece = 4096;
        auto *buffer = static_cast<uint8_t *>(av_malloc(Piece));
        source = buffer ? avio_alloc_context(
                              buffer, Piece, 0, this,
                              [](void *Opaque, uint8_t *Buffer, int Size) -> int {
                                  auto *state = static_cast<TState *>(Opaque);
                                  // Checked before each read, because closing does not interrupt a
                                  // Source that is already waiting for data. Such a Source holds
                                  // up this thread but not the caller who closes.
                                  if (state->Abort)
                                      return AVERROR_EXIT;
                                  // Source gives a byte count, 0 at the end or a negative number
                                  // on failure, which FFmpeg needs to see as three different
                                  // results. A count above Size is cut to it.
                                  const int n = state->Source(Buffer, Size);
                                  return n > 0 ? std::min(n, Size) : n == 0 ? AVERROR_EOF : AVERROR(EIO);
                              },
                              nullptr, nullptr)
                        : nullptr;
        if (!source) {
            // No context took the buffer over, so finish() would not find it and it is freed here.
            av_free(buffer);
            Fail();
            finish();
            return;
        }
        source->seekable = 0;
        format->pb = source;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // FFmpeg asks this during blocking network calls, and a 1 makes them give up, which lets the
    // thread end soon after closing.
    format->interrupt_callback.callback = [](void *Opaque) -> int {
        return static_cast<TState *>(Opaque)->Abort ? 1 : 0;
    };
    format->interrupt_callback.opaque = this;
    // Only network protocols (a playlist entry may not name a local file or
    // another protocol) and only the Windows Media container; a live stream
    // is read front to back, never searched for an index at its end.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls,mmsh,mmst", 0);
    av_dict_set(&options, "format_whitelist", "asf", 0);
    av_dict_set(&options, "seekable", "0", 0);
    // FFmpeg takes this time in microseconds, hence the factor of 1000000.
    av_dict_set(&options, "rw_timeout", std::to_string(int64_t(ReadTimeoutSeconds) * 1000000).c_str(), 0);
    av_dict_set(&options, "probesize", "262144", 0);
    const int opened = avformat_open_input(&format, Source ? "" : Url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || Abort) {
        Fail();
        finish();
        return;
    }
    Status = stStartBuffering;
    // Each step falls through to the next: without stream information or an audio stream index is
    // -1, then decoder and codec stay null, and one test below catches them all.
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec *decoder = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
    codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    // The rate limit also bounds the ring's memory: 384000 Hz in stereo comes to 1536000 bytes for
    // each second it holds.
    if (!codec || avcodec_parameters_to_context(codec, format->streams[index]->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0 || codec->sample_rate <= 0 || codec->sample_rate > 384000 ||
        codec->ch_layout.nb_channels <= 0) {
        Fail();
        finish();
        return;
    }
    // More channels than two are mixed down: the player and the link carry
    // mono and stereo only.
    const int channels = std::min(codec->ch_layout.nb_channels, 2);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    // The rate is the same on both sides, so only the sample format and the channel layout are
    // converted.
    if (swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
                            codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        Fail();
        finish();
        return;
    }
    {
        // The caller may already be asking for tags or samples, so the ring, the frame size and
        // the tags are set up under Lock.
        std::lock_guard<std::mutex> g(Lock);
        FrameBytes = channels * 2;
        Ring.assign(size_t(RingSeconds) * size_t(codec->sample_rate) * size_t(FrameBytes), 0);
        auto take = [&](const AVDictionary *Dict) {
            const AVDictionaryEntry *e = nullptr;
            while ((e = av_dict_get(Dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
                std::string key = e->key;
                std::transform(key.begin(), key.end(), key.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                // The first value of a key wins, and the container's tags are taken before the
                // stream's, so the container's prevail. Keys longer than 64 bytes are left out.
                if (key.size() <= 64 && !Tags.count(key))
                    Tags[key] = std::string(e->value).substr(0, MaxTagLength);
            }
        };
        take(format->metadata);
        take(format->streams[index]->metadata);
    }
    // Must be stored before the first Push, which computes the start buffer from it; with 0 the
    // release would begin at the first piece. A nonzero value also tells the caller that the tags
    // are in place.
    Frequency = codec->sample_rate;
    Channels = channels;
    // The audio stream's own bit rate is preferred, with the container's total as a stand-by when
    // it is unknown.
    const int64_t bits = format->streams[index]->codecpar->bit_rate > 0 ? format->streams[index]->codecpar->bit_rate
                                                                          : format->bit_rate;
    Bitrate = int(std::clamp<int64_t>(bits, 0, INT32_MAX));

    // Moves the frames that the decoder has ready into the ring. Running out of frames, or a
    // decoding error, ends the loop with true; false means that the reader is closing.
    auto drain = [&]() -> bool {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            // An upper estimate in samples per channel, so the buffer takes that times the
            // channels times 2 bytes. Only the n samples really produced are pushed.
            const int room = swr_get_out_samples(resampler, frame->nb_samples);
            out.resize(size_t(std::max(room, 0)) * size_t(channels) * 2);
            uint8_t *dst = out.data();
            const int n = swr_convert(resampler, &dst, room, const_cast<const uint8_t **>(frame->extended_data),
                                      frame->nb_samples);
            // The PCM is already in out, so the frame is given back before Push, which may wait a
            // long time.
            av_frame_unref(frame);
            if (n > 0 && !Push(out.data(), size_t(n) * size_t(channels) * 2))
                return false;
        }
        return true;
    };
    bool ok = true;
    for (;;) {
        const int r = av_read_frame(format, packet);
        if (r < 0) {
            // Only a regular end of the stream counts as success; a timeout or a broken connection
            // ends as an error.
            ok = r == AVERROR_EOF && !Abort;
            break;
        }
        if (packet->stream_index == index) {
            // A broken packet is skipped: the decoder starts again at the next.
            if (avcodec_send_packet(codec, packet) >= 0 && !drain()) {
                // This way out skips the release at the end of the loop, so the packet's data is
                // let go here.
                av_packet_unref(packet);
                ok = false;
                break;
            }
        }
        av_packet_unref(packet);
    }
    if (ok) {
        // An empty packet tells the decoder that no more input follows, and the last drain
        // collects the frames it still held back.
        avcodec_send_packet(codec, nullptr);
        ok = drain();
    }
    {
        std::lock_guard<std::mutex> g(Lock);
        if (!ok) {
            if (!Abort)
                Fail();
        } else {
            // Set together with the release under one lock, so Status cannot see one without the
            // other. A stream that gave no audio goes to playing here and to end of stream at the
            // next Status call.
            Ended = true;
            if (!Released)
                Release(); // a stream shorter than the start buffer
        }
    }
    finish();
}

} // namespace asfread
