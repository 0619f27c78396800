/*
 * Turns an MPEG audio file into stereo frames addressed by sample position. TMP3File supplies the
 * decoder and the frame index; Fetch maps a position to one MP3 frame, decodes it into a cache
 * entry and gives it to FrameAt and ReadSamples. Positions seen by callers start at the first
 * audio sample, while the index counts from the start of the first frame, and FBegin is the
 * difference. The length may begin as an estimate, which UpdateLength replaces once the index is
 * complete.
 */
#include "wavedata/core/formats/WavLoadMP3.h"

#include "platform/mpg123/Mp3Header.h"
#include "wavedata/core/formats/MP3File.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>

#include <algorithm>

TWavLoadMP3::TWavLoadMP3(QObject *AOwner)
    : TWavLoadDecoded(AOwner), FMP3(new TMP3File(this)), FID3v1(new TMP3ID3v1(this)), FID3v2(new TMP3ID3v2(this))
{
    FFormatType = TWavFileFormat::MP3;
    FBitsPerSample = 16;
    FBlockAlign = 1;
    FSamplesPerBlock = 2304;
}

TWavLoadMP3::~TWavLoadMP3()
{
    TWavLoadMP3::Close();
}

bool TWavLoadMP3::Open(const QString &FileName)
{
    Close();
    FLastError = TWavError::None;
    FID3v1->Clear();
    FID3v2->Clear();
    // The tags are loaded before the decoder opens the file, so they are filled even when Open
    // then fails.
    FID3v1->SetEnabled(FID3v1->LoadFromFile(FileName));
    FID3v2->SetEnabled(FID3v2->LoadFromFile(FileName));
    if (!FMP3->Open(FileName)) {
        FFileName.clear();
        // A file that exists but does not open is reported as a format error.
        FLastError = QFile::exists(FileName) ? TWavError::Format : TWavError::FileOpen;
        return false;
    }
    const TMp3DecInfo &info = FMP3->Info();
    FFrequency = info.SampleRate;
    FStereo = info.Stereo != 0;
    FChannels = FStereo ? 2 : 1;
    FBitsPerSample = 16;
    FBlockAlign = 1;
    FSamplesPerBlock = info.SamplesPerFrame;
    TMP3FileFrame *index = FMP3->Frames();
    // FSamplesPerBlock has to be set by now, as this call and AudioLength both use it.
    FBegin = Mp3AudioBegin(index->InfoFrame(), FSamplesPerBlock);
    FLengthKnown = index->TaggedSamples() >= 0;
    // A negative tagged count means that the file gives none, and the estimate is used.
    const int64_t samples = FLengthKnown ? index->TaggedSamples() : index->EstimatedSamples();
    FNumSamples = AudioLength(samples / std::max(1, FSamplesPerBlock), samples);
    FLengthFinal = false;
    FFileName = FileName;
    FPosition = 0;
    // Fetch decodes straight into these vectors, so they need their full size first: 2304 values
    // hold 1152 stereo frames.
    for (int i = 0; i < TCache::Count; ++i)
        FCache.Entries()[i].Data.Samples.assign(2304, 0);
    FCache.Clear();
    // Whoever opens a file reads its exact length and frame count at once.
    WaitForLength();
    return true;
}

void TWavLoadMP3::Close()
{
    FMP3->Close();
    FBegin = 0;
    FLengthKnown = FLengthFinal = false;
    FBitsPerSample = 1;
    FNumSamples = 0;
    FFileName.clear();
    for (int i = 0; i < TCache::Count; ++i)
        FCache.Entries()[i].Data.Samples = {};
    FCache.Clear();
    TWavLoad::Close();
}

int64_t TWavLoadMP3::GetFileSize()
{
    return FMP3->Frames() ? FMP3->Frames()->FileSize() : 0;
}

void TWavLoadMP3::UpdateLength()
{
    TMP3FileFrame *index = FMP3->Frames();
    // Once final, the length is not computed again.
    if (FLengthFinal || !index)
        return;
    // Past an estimated end, only the whole index can tell.
    if (FPosition >= FNumSamples)
        index->WaitComplete();
    else if (!index->Complete())
        return;
    const int64_t samples = index->TotalSamples();
    FNumSamples = AudioLength(index->Count(), samples);
    FLengthKnown = FLengthFinal = true;
}

int64_t TWavLoadMP3::AudioLength(int64_t Frames, int64_t Samples) const
{
    // Needs an open index, which is not tested here; the callers see to that.
    const TMp3AudioRange audio = Mp3AudioRange(FMP3->Frames()->InfoFrame(), FSamplesPerBlock, Frames, Samples);
    return audio.End - audio.Begin;
}

int64_t TWavLoadMP3::WaitForLength()
{
    if (FMP3->Frames()) {
        // After this wait UpdateLength gets past its early return whichever branch it takes.
        FMP3->Frames()->WaitComplete();
        UpdateLength();
    }
    return FNumSamples;
}

bool TWavLoadMP3::VBR() const
{
    return FMP3->Frames() && (FMP3->Frames()->TaggedVBR() || FMP3->Frames()->VBR());
}

int TWavLoadMP3::Bitrate() const
{
    return FMP3->Info().Bitrate;
}

int TWavLoadMP3::Frame() const
{
    return FMP3->Position();
}

int TWavLoadMP3::NumFrames() const
{
    if (!FMP3->Frames())
        return 0;
    const TMP3FileFrame *index = FMP3->Frames();
    if (FLengthFinal)
        return index->Count();
    // Before the length is final this is a quotient: 115200 samples at 1152 per frame give 100.
    const int64_t samples = index->TaggedSamples() >= 0 ? index->TaggedSamples() : index->EstimatedSamples();
    return int(samples / std::max(1, FSamplesPerBlock));
}

const TWavLoadMP3::TCache::TEntry *TWavLoadMP3::Fetch(int64_t Frame)
{
    if (const TCache::TEntry *e = FCache.Find(Frame))
        return e;
    TMP3FileFrame *index = FMP3->Frames();
    if (!index || Frame < 0 || Frame >= FNumSamples)
        return nullptr;
    int64_t offset = 0;
    const int f = FMP3->FrameOfSample(Frame + FBegin, offset);
    // Past the last frame (the length was an estimate): silence.
    if (!index->WaitFor(f))
        return nullptr;
    // The frame covers what the index gives it, whatever the decoder made
    // of it: positions never drift.
    const int64_t start = index->Entry(f).FirstSample;
    // The next entry's start gives the frame's length. The cap, 1152 for stereo and 2304 for mono,
    // keeps the decoding and the zero fill inside the buffer.
    const int span = int(std::min<int64_t>(index->Entry(f + 1).FirstSample - start, 2304 / FChannels));
    // This can be negative. With FBegin 2257 and a 1152-sample frame starting at 1152, the entry
    // covers -1105 to 46, and frame 0 lies at offset 1105 in it.
    const int64_t first = start - FBegin;
    if (span <= 0 || Frame < first || Frame >= first + span)
        return nullptr;
    // An entry is given up only after all checks, so a refused position costs no cached frame.
    TCache::TEntry &e = FCache.Replace();
    std::vector<int16_t> &s = e.Data.Samples;
    const int bytes = FMP3->DecodeFrame(s.data(), int(s.size() * 2));
    // A failed or short decode counts as fewer frames, and the rest of the span is zeroed so that
    // nothing of the entry's former content is heard.
    const int decoded = std::clamp(bytes / (2 * FChannels), 0, span);
    std::fill(s.begin() + decoded * FChannels, s.begin() + span * FChannels, int16_t(0));
    e.First = first;
    e.Last = first + span - 1;
    return &e;
}

TStereoFrame TWavLoadMP3::FrameAt(int64_t Frame)
{
    const TCache::TEntry *e = Fetch(Frame);
    if (!e)
        return MakeStereo(0.0f, 0.0f);
    const int16_t *s = e->Data.Samples.data() + (Frame - e->First) * FChannels;
    const float left = SmallIntToFloat(s[0]);
    return MakeStereo(left, FChannels == 2 ? SmallIntToFloat(s[1]) : left);
}

TWavLoad *TWavLoadMP3::Clone(QObject *AOwner)
{
    auto *twin = static_cast<TWavLoadMP3 *>(CloneLoader(*this, AOwner));
    // The same length as this one, estimate or not.
    if (twin && FLengthFinal)
        twin->WaitForLength();
    return twin;
}

void TWavLoadMP3::ReadSample(TStereoFrame &Frame)
{
    // Brings the length up to date before the base class reads at the current position.
    UpdateLength();
    TWavLoadDecoded::ReadSample(Frame);
}

int TWavLoadMP3::ReadSamples(TStereoFrame *Frames, int Count)
{
    UpdateLength();
    if (FPosition < 0 || FPosition >= FNumSamples || Count <= 0)
        return 0;
    const int n = int(std::min<int64_t>(Count, FNumSamples - FPosition));
    for (int done = 0; done < n;) {
        const TCache::TEntry *e = Fetch(FPosition);
        int k;
        if (e) {
            // Takes what is left of the block: at position 0 in a block ending at 46, a request
            // for 100 frames copies 47 and goes round again for 53.
            k = int(std::min<int64_t>(n - done, e->Last - FPosition + 1));
            PcmToStereo(e->Data.Samples.data() + (FPosition - e->First) * FChannels, k * FChannels * 2, 16,
                        Frames + done, FChannels);
        } else {
            k = n - done;
            // A position that cannot be fetched turns the whole remainder into silence, which
            // still counts as read.
            std::fill(Frames + done, Frames + n, MakeStereo(0.0f, 0.0f));
        }
        done += k;
        FPosition += k;
    }
    return n;
}
