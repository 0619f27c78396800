#pragma once
// Reader of ".kls" files with a UAC payload (format 3): the frames one after
// another. Frames are found through an index built forward on demand from
// the frames' 6-byte prefixes; four decoded frames are kept. A seek decodes
// the frame before the target first, so that the overlap of the transform
// is right. The decoder's 64-frame lag is taken out: frame t of the file is
// decoded frame t + 64.

#include "wavedata/core/formats/WavDecodedCache.h"
#include "wavedata/core/formats/WavLoadKls.h"

#include <cstdint>
#include <memory>
#include <vector>

class TUacFrameDecoder;

struct TWavLoadKlsUACFrameInfo {
    int64_t Position; // from the data start
    int64_t First;    // first decoded frame
};

class TWavLoadKlsUAC : public TWavLoadDecoded<TWavLoadKls> {
public:
    explicit TWavLoadKlsUAC(QObject *AOwner = nullptr);
    ~TWavLoadKlsUAC() override;

    // Refuses other payload formats and files whose first frame does not
    // decode or does not match the header's channels.
    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }


    // Of the last decoded frame.
    bool VBR() const;
    int Bitrate() const;
    // The UAC frame last decoded for reading.
    int Frame() const { return FFrame; }
    // UAC frames the header counts.
    int64_t NumFrames() const { return FNumFrames; }

protected:
    // A frame that cannot be found, read or decoded reads as silence.
    TStereoFrame FrameAt(int64_t Frame) override;

private:
    struct TFrame {
        // A frame that could not be read or decoded: its range reads as
        // silence without asking the file again.
        bool Silent = false;
        std::vector<float> Samples;
    };
    using TCache = TWavDecodedCache<TFrame>;

    // The entry covering decoded frame Decoded; nullptr when not even its
    // range is known.
    const TCache::TEntry *Fetch(int64_t Decoded);
    // The UAC frame holding decoded frame Decoded, with the decoder primed to
    // decode it next; -1 when the file does not hold it.
    int Locate(int64_t Decoded);
    // Decodes frame I into Samples; the number of frames, 0 on failure.
    int DecodeAt(int I, std::vector<float> &Samples);
    bool ReadFrame(int64_t Position, std::vector<uint8_t> &Bytes);
    // The length field of the frame at Position (from the data start), after
    // its "UAC1"; false when no frame starts there.
    bool ReadPrefix(int64_t Position, int &Length);
    // Frames that lie whole in the file, one after another from the payload's
    // start; what looked like an ID3v1 tag among them is taken for theirs.
    int64_t WholeFrames();

    std::unique_ptr<TUacFrameDecoder> FDecoder;
    std::vector<TWavLoadKlsUACFrameInfo> FIndex;
    int FFramesPerFrame = -1;
    int FLastDecoded = -1;
    int FFrame = 0;
    int64_t FNumFrames = 0;
    std::vector<uint8_t> FRaw;
    std::vector<float> FScratch;
    TCache FCache;
};
