/*
 * Encodes float frames to MP3 with a library bound once for the process and shared under a mutex.
 * Open takes a reference to that library, starts a stream and creates the file. Samples wait as
 * 16-bit values in FInput until Flush encodes a chunk and WriteEncoded writes the result. Close
 * drains the encoder, goes back to put the info frame over the first frame, and then finishes the
 * file. Each writer keeps its own reference, so binding another library does not disturb a file
 * being written.
 */
#include "wavedata/core/formats/WavSaveMP3.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/mpg123/Mp3Header.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <algorithm>
#include <mutex>

// ---------------------------------------------------------------- the encoder library

namespace {

// Requested is the type last asked for, Type the one it led to: a request of 0 can end as 1, 2 or,
// with neither library found, 0. Lock guards the other fields.
struct TEncoderBinding {
    std::mutex Lock;
    std::shared_ptr<TLameEncLibrary> Library;
    int Type = 0;
    int Requested = 255; // none yet
    bool Result = false;
};

TEncoderBinding &binding()
{
    // A local static is built on first use, and the language makes that construction thread-safe.
    static TEncoderBinding b;
    return b;
}

// The bound library and its type, binding the default on first use.
std::shared_ptr<TLameEncLibrary> boundEncoder(int &Type)
{
    TEncoderBinding &b = binding();
    {
        // The inner scope gives the lock back before LoadMp3EncoderDll, which takes the same
        // mutex; holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(b.Lock);
        if (b.Requested != 255) {
            Type = b.Type;
            return b.Library;
        }
    }
    LoadMp3EncoderDll(0);
    std::lock_guard<std::mutex> lock(b.Lock);
    Type = b.Type;
    return b.Library;
}

bool isMp3Rate(int32_t Rate)
{
    // The sampling rates of MPEG-1 and MPEG-2 layer III; 8000 or 11025 answers false.
    for (int32_t r : {16000, 22050, 24000, 32000, 44100, 48000})
        if (Rate == r)
            return true;
    return false;
}

} // namespace

bool LoadMp3EncoderDll(int Type)
{
    TEncoderBinding &b = binding();
    std::lock_guard<std::mutex> lock(b.Lock);
    // Failures are remembered too, so a missing library is not looked for again until a different
    // type is requested.
    if (Type == b.Requested)
        return b.Result;
    // Drops the binding's reference; a writer with an open stream still holds its own.
    b.Library.reset();
    b.Type = 0;
    if (Type == 0 || Type == 1) {
        b.Library = TLameEncLibrary::Load(QStringLiteral("LAME_ENC.DLL"));
        b.Type = 1;
    }
    if ((Type == 0 && !b.Library) || Type == 2) {
        b.Library = TLameEncLibrary::Load(QStringLiteral("BLADEENC.DLL"));
        b.Type = 2;
    }
    // Type was set before the outcome of the load was known, so a failure puts it back to 0. An
    // unknown request also ends here without a library.
    if (!b.Library)
        b.Type = 0;
    b.Requested = Type;
    b.Result = b.Library != nullptr;
    return b.Result;
}

int GetMp3EncoderDllType()
{
    TEncoderBinding &b = binding();
    std::lock_guard<std::mutex> lock(b.Lock);
    return b.Type;
}

// ---------------------------------------------------------------- TWavSaveMP3

TWavSaveMP3::TWavSaveMP3(QObject *AOwner)
    : TWavSave(AOwner), FID3v1(new TMP3ID3v1(this)), FID3v2(new TMP3ID3v2(this))
{
    FFormatType = TWavFileFormat::MP3;
}

TWavSaveMP3::~TWavSaveMP3()
{
    // Has to run in this destructor: when the base's runs, the stream and library members are
    // already gone.
    TWavSaveMP3::Close();
}

void TWavSaveMP3::ApplySettings(const TCfgMP3Encoder &Settings)
{
    FBitrate = Settings.kbps;
    FCRC = Settings.CRC;
    FVBR = Settings.VBR;
    FVBRQuality = Settings.VBRQuality;
    FVBRMaxBitrate = Settings.VBRMaxkbps;
    FJointStereo = Settings.JointStereo;
    FAutoFrequency = Settings.AutoFrequency;
    FResampleFrequency = Settings.ResampleFrequency;
    // Numbers above the last enumerator are capped, so 7 becomes mp3BestQuality.
    FQuality = TWavSaveMP3Quality(std::min<int>(Settings.Quality, 3));
}

BE_CONFIG TWavSaveMP3::Configuration(int Type) const
{
    BE_CONFIG c;
    if (Type == 2) {
        c.ConfigType = BE_CONFIG_MP3;
        c.Mp3.SampleRate = uint32_t(FFrequency);
        c.Mp3.Mode = FStereo ? BE_MP3_MODE_STEREO : BE_MP3_MODE_MONO;
        c.Mp3.Bitrate = uint32_t(FBitrate);
        // Bit 0 carries the CRC switch and the bits from 12 up the VBR quality, held to 0 to 9.
        // CRC on with quality 4 gives 1 + 16384 = 16385.
        c.Mp3.CrcWord = (FCRC ? 1u : 0u) + (FVBR ? uint32_t(std::clamp(FVBRQuality, 0, 9)) << 12 : 0u);
        return c;
    }
    if (Type != 1)
        return c;
    auto &l = c.Lame;
    c.ConfigType = BE_CONFIG_LAME;
    l.StructVersion = 1;
    l.StructSize = 332;
    l.SampleRate = uint32_t(FFrequency);
    // The wish counts if it is an MP3 rate, else the source rate if that is one, else 0. With no
    // wish, a 44100 source gives 44100 and a 96000 source gives 0.
    if (!FAutoFrequency)
        l.ReSampleRate = uint32_t(isMp3Rate(FResampleFrequency) ? FResampleFrequency : isMp3Rate(FFrequency) ? FFrequency : 0);
    l.Mode = !FStereo ? BE_MP3_MODE_MONO : FJointStereo ? BE_MP3_MODE_JSTEREO : BE_MP3_MODE_STEREO;
    // With VBR the bit rate may not exceed the maximum: 192 with a maximum of 128 is sent as 128.
    l.Bitrate = uint32_t(FVBR && FBitrate >= FVBRMaxBitrate ? FVBRMaxBitrate : FBitrate);
    l.MaxBitrate = FVBR ? uint32_t(FVBRMaxBitrate) : 0;
    switch (FQuality) {
    case TWavSaveMP3Quality::mp3LowQuality: l.PresetQuality = LQP_LOW_QUALITY; break;
    case TWavSaveMP3Quality::mp3HighQuality: l.PresetQuality = LQP_HIGH_QUALITY; break;
    case TWavSaveMP3Quality::mp3BestQuality: l.PresetQuality = LQP_VERYHIGH_QUALITY; break;
    default: l.PresetQuality = LQP_NORMAL_QUALITY; break;
    }
    l.MpegVersion = 1;
    l.Private = false;
    l.CRC = FCRC;
    l.Original = true;
    l.WriteVBRHeader = false;
    l.EnableVBR = FVBR;
    l.VBRQuality = FVBRQuality;
    return c;
}

bool TWavSaveMP3::Open(const QString &FileName)
{
    Close();
    FLastError = TWavError::None;
    FNumSamples = 0;
    int type = 0;
    FLibrary = boundEncoder(type);
    BE_CONFIG config = Configuration(type);
    // A file has room for the info frame, which tells a reader the length
    // the samples had: without it the encoder's delay and padding would
    // lengthen every file saved.
    config.Lame.WriteVBRHeader = true;
    // The stream is started before the file is created. A chunk size of zero counts as a refusal,
    // since WriteSamples would find no room and loop without advancing.
    uint32_t room = 0;
    if (!FLibrary || FLibrary->beInitStream(&config, &FChunkSamples, &room, &FStream) != BE_ERR_SUCCESSFUL
        || FChunkSamples == 0) {
        FStream = 0;
        FLibrary.reset();
        FLastError = TWavError::Unsupported;
        return false;
    }
    // FChunkSamples counts values, not frames: a chunk of 2304 holds 1152 stereo frames.
    FInput.assign(FChunkSamples, 0);
    FOutput.assign(room, 0);
    FWaiting = 0;
    if (!CreateOutputFile(FileName)) {
        ReleaseStream();
        return false;
    }
    // Whatever CreateOutputFile put in front of the audio lies before this offset, to which
    // WriteInfoFrame returns at the end.
    FAudioStart = GetBytePosition();
    FFirstFrameLength = 0;
    return true;
}

// Copes with a half-opened writer. The stream is closed before the reference is dropped, as that
// may be the last one to the library.
void TWavSaveMP3::ReleaseStream()
{
    if (FLibrary && FStream)
        FLibrary->beCloseStream(FStream);
    FStream = 0;
    FLibrary.reset();
    FInput = {};
    FOutput = {};
    FWaiting = 0;
}

void TWavSaveMP3::Close()
{
    if (IsOpen() && FStream) {
        // The last chunk goes as it is: silence added here would be audio to
        // the encoder, and the file would be longer than its samples.
        bool ok = Flush();
        uint32_t bytes = 0;
        if (FLibrary->beDeinitStream(FStream, FOutput.data(), &bytes) == BE_ERR_SUCCESSFUL)
            ok = WriteEncoded(bytes) && ok;
        else
            ok = false;
        // The call stands before the "&& ok" so that it is made even after an earlier failure. It
        // needs the live stream, so ReleaseStream follows it.
        ok = WriteInfoFrame() && ok;
        ReleaseStream();
        CloseOutputFile();
        if (!ok)
            FLastError = TWavError::Write;
    } else {
        ReleaseStream();
    }
    TWavSave::Close();
}

bool TWavSaveMP3::WriteHeadTag()
{
    if (!FID3v2->Enabled())
        return true;
    const QByteArray bytes = RenderTagBytes(*FID3v2);
    // An enabled tag that renders to nothing counts as a failure, unlike a disabled one.
    return !bytes.isEmpty() && WriteBuffer(bytes.constData(), bytes.size()) == bytes.size();
}

bool TWavSaveMP3::WriteTailTag()
{
    if (!FID3v1->Enabled())
        return true;
    const QByteArray bytes = RenderTagBytes(*FID3v1);
    return !bytes.isEmpty() && WriteBuffer(bytes.constData(), bytes.size()) == bytes.size();
}

bool TWavSaveMP3::WriteEncoded(uint32_t Bytes)
{
    // A frame header takes four bytes. The length is read once, from the first output long enough;
    // -1 records that it was no frame header, which keeps WriteInfoFrame from overwriting it.
    if (FFirstFrameLength == 0 && Bytes >= 4) {
        TMp3FrameInfo first;
        FFirstFrameLength = ParseMp3Header(Mp3HeaderWord(FOutput.data()), first) ? first.FrameLength : -1;
    }
    return Bytes == 0 || WriteBuffer(FOutput.data(), Bytes) == int64_t(Bytes);
}

bool TWavSaveMP3::WriteInfoFrame()
{
    uint32_t bytes = 0;
    if (FLibrary->beInfoTag(FStream, FOutput.data(), uint32_t(FOutput.size()), &bytes) != BE_ERR_SUCCESSFUL)
        return false;
    // Over the frame the encoder left for it, which is just as long: the
    // audio after it stays where it is.
    if (bytes == 0 || int64_t(bytes) != FFirstFrameLength)
        return bytes == 0;
    // Writing goes back to the end afterwards, or whatever is written next would land inside the
    // audio. A 417-byte info frame over a 417-byte first frame gets here; 418 bytes against 417
    // has already answered false with the file unchanged.
    const int64_t end = GetBytePosition();
    return SeekTo(FAudioStart) && WriteBuffer(FOutput.data(), bytes) == int64_t(bytes) && SeekTo(end);
}

bool TWavSaveMP3::Flush()
{
    if (!FStream)
        return false;
    if (FWaiting == 0)
        return true;
    uint32_t bytes = 0;
    const bool encoded =
        FLibrary->beEncodeChunk(FStream, FWaiting, FInput.data(), FOutput.data(), &bytes) == BE_ERR_SUCCESSFUL;
    FWaiting = 0;
    return encoded && WriteEncoded(bytes);
}

bool TWavSaveMP3::WriteSample(const TStereoFrame &Frame)
{
    if (!FStream)
        return false;
    // Mono takes the left channel alone.
    FInput[FWaiting++] = FloatToSmallInt(Frame.Left);
    if (FStereo)
        FInput[FWaiting++] = FloatToSmallInt(Frame.Right);
    return FWaiting < FChunkSamples || Flush();
}

bool TWavSaveMP3::WriteSamples(const TStereoFrame *Frames, int Count)
{
    if (Count <= 0 || !FStream)
        return false;
    const int channels = FStereo ? 2 : 1;
    for (int done = 0; done < Count;) {
        // Whole frames into the chunk; the conversions are the same as WriteSample's.
        const int room = int(FChunkSamples - FWaiting) / channels;
        // With a chunk of 2304 and 2300 values waiting, there is room for two stereo frames; of
        // five frames two go in, the chunk is encoded, and three start the next one.
        const int n = std::min(room, Count - done);
        StereoToPcm(Frames + done, n, n * channels * 2, FInput.data() + FWaiting, channels, 16);
        FWaiting += uint32_t(n * channels);
        done += n;
        // Encoding as soon as another whole frame would not fit leaves room for at least one on
        // the next turn, so the loop advances.
        if (FWaiting + uint32_t(channels) > FChunkSamples && !Flush())
            return false;
    }
    return true;
}
