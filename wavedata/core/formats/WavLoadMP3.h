#pragma once
// Reader of MPEG audio files (".mp3", ".mp2", ".mp1"): frames decoded by the
// MP3 decoder library through TMP3File, eight decoded frames kept, the ID3v1
// and ID3v2 tags read at Open. The samples are those of the frames, except
// that a file beginning with an info frame loses that frame and the
// encoder's delay and padding its LAME tag gives, so that a file reads at
// the length its encoder was given (the padding only while the file holds
// the frames the info frame counts). The frame index, the frame position and
// NumFrames count every frame of the file, the info frame too.
//
// Open waits for the whole frame index: NumSamples and NumFrames are exact
// as soon as it returns. A frame cut off by the end of the file is counted.

#include "wavedata/core/formats/WavDecodedCache.h"
#include "wavedata/core/formats/WavFile.h"

#include <cstdint>
#include <vector>

class TMP3File;
class TMP3ID3v1;
class TMP3ID3v2;

class TWavLoadMP3 : public TWavLoadDecoded<TWavLoad> {
public:
    explicit TWavLoadMP3(QObject *AOwner = nullptr);
    ~TWavLoadMP3() override;

    // False (and no file name) when the decoder library is missing or the
    // file holds no MPEG audio stream.
    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override;
    int64_t GetFileSize() override;
    // Whole decoded frames at a time.
    int ReadSamples(TStereoFrame *Frames, int Count) override;
    void ReadSample(TStereoFrame &Frame) override;

    // Filled by Open; Enabled says whether the file carries the tag.
    TMP3ID3v1 *ID3v1() const { return FID3v1; }
    TMP3ID3v2 *ID3v2() const { return FID3v2; }
    // Frames of another bit rate than the first follow.
    bool VBR() const;
    // Of the first frame, kbit/s.
    int Bitrate() const;
    // The MP3 frame decoding goes on with.
    int Frame() const;
    int NumFrames() const;
    // The length is the file's own count or the index's, not an estimate.
    bool LengthKnown() const { return FLengthKnown; }
    // Waits for the whole frame index; the exact length.
    int64_t WaitForLength();

protected:
    TStereoFrame FrameAt(int64_t Frame) override;

private:
    struct TFrame {
        std::vector<int16_t> Samples; // interleaved, one frame of the file
    };
    using TCache = TWavDecodedCache<TFrame, 8>;

    // The entry holding Frame, decoded when needed; nullptr when the file
    // holds no such frame.
    const TCache::TEntry *Fetch(int64_t Frame);
    // The index's length once it is complete.
    void UpdateLength();
    // The audio among Samples of Frames frames.
    int64_t AudioLength(int64_t Frames, int64_t Samples) const;

    TMP3File *FMP3;
    TMP3ID3v1 *FID3v1;
    TMP3ID3v2 *FID3v2;
    int FChannels = 1;
    int64_t FBegin = 0; // the first sample of the frames that is audio
    bool FLengthKnown = false;
    bool FLengthFinal = false;
    TCache FCache;
};
