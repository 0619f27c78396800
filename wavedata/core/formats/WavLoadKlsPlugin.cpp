/*
 * Plays files through function pointers taken from a bound decoder library. SetInfoFile has to
 * bind one before Open can succeed; Open then obtains a handle, checks the figures reported for it
 * and creates the read buffer and the block cache. FrameAt serves frames from that cache and has
 * Decode refill an entry on a miss. Close undoes all of this except the binding, and it runs ahead
 * of each bind and each Open.
 */
#include "wavedata/core/formats/WavLoadKlsPlugin.h"

#include "wavedata/core/formats/Mp3Id3.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// Bounds of what a decoder may report and still be believed.
constexpr int MaxFrequency = 1000000;
// The limit also keeps reads possible: 256 channels of 4 bytes make a frame of 1024 bytes, so the
// 16384-byte buffer still takes 16 whole frames.
constexpr int MaxChannels = 256;

// Frames of silence that stand for a block the plug-in could not read.
constexpr int SilentFrames = 1000;

} // namespace

TWavLoadKlsPlugin::TWavLoadKlsPlugin(QObject *AOwner)
    : TWavLoadDecoded(AOwner), FID3v1(new TMP3ID3v1(this)), FID3v2(new TMP3ID3v2(this))
{
    // The format stays PCM because frames leave this loader decoded; the other three values hold
    // until Open replaces them with the plug-in's figures.
    FFormatType = TWavFileFormat::PCM;
    FFrequency = 44100;
    FStereo = true;
    FBitsPerSample = 16;
}

TWavLoadKlsPlugin::~TWavLoadKlsPlugin()
{
    // Has to happen here, while FLibrary is still alive, because Close calls a function inside
    // that library.
    TWavLoadKlsPlugin::Close();
}

void TWavLoadKlsPlugin::SetInfoFile(const QString &Value)
{
    // An open handle belongs to the library about to be replaced, so it is closed while FClose
    // still points into that one.
    Close();
    const bool bound = FLibrary.Bind(Value, QStringLiteral("Decoder"),
                       {"kpluginOpen", "kpluginClose", "kpluginFileSize", "kpluginNumSamples", "kpluginFrequency",
                        "kpluginChannels"},
                       {"kpluginRead", "kpluginRead32", "kpluginReadFloat"});
    FErrorText = FLibrary.ErrorText();
    if (!bound)
        return;
    // Open calls the size, sample, frequency and channel queries untested and so relies on Bind
    // failing when a required name is absent. The pointers from FSeek on may be null and are
    // tested at each use.
    FClose = FLibrary.Export<TKpluginClose>("kpluginClose");
    FFileSizeOf = FLibrary.Export<TKpluginQuery>("kpluginFileSize");
    FNumSamplesOf = FLibrary.Export<TKpluginQuery>("kpluginNumSamples");
    FFrequencyOf = FLibrary.Export<TKpluginQuery>("kpluginFrequency");
    FChannelsOf = FLibrary.Export<TKpluginQuery>("kpluginChannels");
    FRead = FLibrary.Export<TKpluginRead>("kpluginRead");
    FRead32 = FLibrary.Export<TKpluginRead>("kpluginRead32");
    FReadFloat = FLibrary.Export<TKpluginRead>("kpluginReadFloat");
    FSeek = FLibrary.Export<TKpluginSeek>("kpluginSeek");
    FBitrateOf = FLibrary.Export<TKpluginQuery>("kpluginBitrate");
    FBitrateMinOf = FLibrary.Export<TKpluginQuery>("kpluginBitrateMin");
    FBitrateMaxOf = FLibrary.Export<TKpluginQuery>("kpluginBitrateMax");
    FBitsOf = FLibrary.Export<TKpluginQuery>("kpluginBits");
    FTag = FLibrary.Export<TKpluginGetTag>("kpluginTag");
}

bool TWavLoadKlsPlugin::Refuse(const QString &Text)
{
    // Closing first releases the handle and leaves the error fields set below as the last word.
    Close();
    FErrorText = Text;
    FLastError = TWavError::Format;
    qWarning().noquote() << Text;
    return false;
}

bool TWavLoadKlsPlugin::Open(const QString &FileName)
{
    Close();
    FLastError = TWavError::None;
    FHandle = FLibrary.OpenHandle(FileName, QStringLiteral("The codec plug-in cannot open %1."), FErrorText);
    if (FHandle <= 0) {
        // Zero is the single value for "no handle", so a negative result is not kept.
        FHandle = 0;
        // Without a loaded library the file is not to blame, hence the separate error.
        FLastError = FLibrary.Loaded() ? TWavError::FileOpen : TWavError::Unsupported;
        return false;
    }
    const int32_t frames = FNumSamplesOf(FHandle);
    const int32_t frequency = FFrequencyOf(FHandle);
    const int32_t channels = FChannelsOf(FHandle);
    const QString &plugin = FLibrary.Descriptor();
    if (frames < 0)
        return Refuse(QStringLiteral("The codec plug-in of %1 reports %2 frames.").arg(plugin).arg(frames));
    if (frequency < 1 || frequency > MaxFrequency)
        return Refuse(QStringLiteral("The codec plug-in of %1 reports a sample rate of %2 Hz.").arg(plugin).arg(frequency));
    if (channels < 1 || channels > MaxChannels)
        return Refuse(QStringLiteral("The codec plug-in of %1 reports %2 channels.").arg(plugin).arg(channels));

    FNumSamples = frames;
    FPluginFileSize = std::max<int32_t>(0, FFileSizeOf(FHandle));
    FFrequency = frequency;
    FChannels = channels;
    FStereo = channels >= 2;
    FBitRate = FBitrateOf ? FBitrateOf(FHandle) : 0;
    // A missing minimum or maximum takes the plain bit rate, so a plug-in that exports neither
    // gives equal bounds and VBR() is false.
    FBitRateMin = FBitrateMinOf ? FBitrateMinOf(FHandle) : FBitRate;
    FBitRateMax = FBitrateMaxOf ? FBitrateMaxOf(FHandle) : FBitRate;
    const int32_t bits = FBitsOf ? FBitsOf(FHandle) : 16;
    // This figure is only reported; Decode takes its sample size from the read function it picks.
    FBitsPerSample = bits >= 1 && bits <= 32 ? bits : 16;
    FBlockAlign = 1;
    FPosition = 0;
    FReadBuffer = std::make_unique<uint8_t[]>(ReadBufferBytes);
    FCache = std::make_unique<TCache>();
    FFileName = FileName;
    ReadTags();
    return true;
}

void TWavLoadKlsPlugin::ReadTags()
{
    // The ID3v1 object stays empty and disabled, as the plug-in's texts go to FID3v2 alone.
    FID3v1->Clear();
    FID3v1->SetEnabled(false);
    FID3v2->Clear();
    FID3v2->SetEnabled(false);
    if (!FTag)
        return;
    char buffer[512];
    // The text of a tag, or nothing when the file lacks it.
    auto tag = [&](const char *Name, QString &Text) {
        // The queries share one buffer, so it is cleared before each. The forced final zero ends
        // the text even if all 512 bytes were filled.
        std::memset(buffer, 0, sizeof buffer);
        if (FTag(FHandle, Name, buffer, int32_t(sizeof buffer)) != 0)
            return false;
        buffer[sizeof buffer - 1] = 0;
        Text = QString::fromUtf8(buffer);
        return true;
    };
    struct TTag {
        const char *Name;
        void (TMP3ID3v2::*Set)(const QString &);
    };
    static constexpr TTag tags[] = {
        {"TITLE", &TMP3ID3v2::SetTitle},     {"ARTIST", &TMP3ID3v2::SetArtist},   {"ALBUM", &TMP3ID3v2::SetAlbum},
        {"GENRE", &TMP3ID3v2::SetGenre},     {"COMMENT", &TMP3ID3v2::SetComment}, {"TRACKNUMBER", &TMP3ID3v2::SetTrack},
        {"DATE", &TMP3ID3v2::SetYear},
    };
    QString text;
    for (const TTag &t : tags) {
        if (tag(t.Name, text))
            (FID3v2->*t.Set)(text);
    }
    // An encoder name alone does not count as a tag: it is added only when another field was
    // found.
    if (!FID3v2->IsEmpty() && tag("ENCODER", text))
        FID3v2->SetEncodedBy(text);
    FID3v2->SetEnabled(!FID3v2->IsEmpty());
}

void TWavLoadKlsPlugin::Close()
{
    // A repeated call finds FHandle zero and does not close the handle twice.
    if (FHandle > 0 && FClose)
        FClose(FHandle);
    FHandle = 0;
    FNumSamples = 0;
    FPluginFileSize = 0;
    FPosition = 0;
    FCache.reset();
    FReadBuffer.reset();
    TWavLoad::Close();
}

TWavLoad *TWavLoadKlsPlugin::Clone(QObject *AOwner)
{
    auto *twin = new TWavLoadKlsPlugin(AOwner);
    // The twin binds the library and opens the file itself, so it has its own handle and decoding
    // position. With no file name it is only bound.
    twin->SetInfoFile(FLibrary.Descriptor());
    if (!FFileName.isEmpty() && !twin->Open(FFileName)) {
        delete twin;
        return nullptr;
    }
    return twin;
}

void TWavLoadKlsPlugin::SetPosition(int64_t Value)
{
    if (Value == FPosition)
        return;
    // Nothing is decoded here; a missing block is read once FrameAt asks for it.
    if (FCache)
        FCache->Find(Value);
    FPosition = Value;
}

TStereoFrame TWavLoadKlsPlugin::FrameAt(int64_t Frame)
{
    if (!FCache)
        return MakeStereo(0.0f, 0.0f);
    TCache::TEntry *entry = FCache->Find(Frame);
    if (!entry) {
        entry = &FCache->Replace();
        Decode(*entry, Frame);
        // Decode leaves the entry's range alone when it got less than one frame, so the range is
        // tested again before indexing.
        if (Frame < entry->First || Frame > entry->Last)
            return MakeStereo(0.0f, 0.0f);
    }
    return entry->Data.Frames[Frame - entry->First];
}

void TWavLoadKlsPlugin::Decode(TCache::TEntry &Entry, int64_t Frame)
{
    if (FSeek)
        FSeek(FHandle, int32_t(Frame));
    // The read function also fixes the sample layout: float first, then 32-bit integer, then
    // 16-bit.
    TKpluginRead read = FReadFloat ? FReadFloat : FRead32 ? FRead32 : FRead;
    const int sampleBytes = read == FRead ? 2 : 4;
    // Whole frames only, so that a decoder without seek stays on a frame boundary.
    const int32_t room = read == FRead ? ReadBufferBytes / 2 : ReadBufferBytes;
    // 16-bit reads use half the buffer, so either sample size yields at most 4096 samples, which
    // is BlockSamples even for mono. Six float channels make 24-byte frames: 16384 / 24 gives 682
    // frames, so 16368 bytes are asked.
    const int32_t asked = room / (FChannels * sampleBytes) * (FChannels * sampleBytes);
    // A plug-in that claims more than it was given room for is held to the room.
    const int32_t bytes = std::clamp<int32_t>(read(FHandle, FReadBuffer.get(), asked), 0, asked);
    const int samples = bytes / sampleBytes;
    if (samples <= 0) {
        for (int i = 0; i < SilentFrames; ++i)
            Entry.Data.Frames[i] = MakeStereo(0.0f, 0.0f);
        // The silence is cached like real data, so a failed read is not repeated for each of the
        // next 999 frames.
        Entry.First = Frame;
        Entry.Last = Frame + SilentFrames - 1;
        return;
    }
    const int frames = samples / FChannels;
    if (frames < 1)
        return;
    // Mono reads the same sample for both sides; channels after the second are skipped.
    const int right = FChannels >= 2 ? 1 : 0;
    for (int i = 0; i < frames; ++i) {
        const uint8_t *frame = FReadBuffer.get() + size_t(i) * FChannels * sampleBytes;
        float l, r;
        if (read == FReadFloat) {
            std::memcpy(&l, frame, 4);
            std::memcpy(&r, frame + right * 4, 4);
        } else if (read == FRead32) {
            int32_t a, b;
            std::memcpy(&a, frame, 4);
            std::memcpy(&b, frame + right * 4, 4);
            l = IntToFloat(a);
            r = IntToFloat(b);
        } else {
            int16_t a, b;
            std::memcpy(&a, frame, 2);
            std::memcpy(&b, frame + right * 2, 2);
            l = SmallIntToFloat(a);
            r = SmallIntToFloat(b);
        }
        Entry.Data.Frames[i] = MakeStereo(l, r);
    }
    Entry.First = Frame;
    Entry.Last = Frame + frames - 1;
}
