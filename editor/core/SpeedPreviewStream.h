#pragma once
// The speed page's live preview as a stream: blocks of 128 document frames
// from a read position, through an optional pitch transposer and the
// resampler, ready for an output device. The window drives it block by
// block and offers what comes out to the device; changing the parameters
// means a new Setup at the current read position.

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/WavResample.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TWavTmp;
class TWavTransposerBaseStereo;

class TSpeedPreviewStream {
public:
    static constexpr int BlockFrames = 128;

    TSpeedPreviewStream();
    ~TSpeedPreviewStream();
    TSpeedPreviewStream(const TSpeedPreviewStream &) = delete;
    TSpeedPreviewStream &operator=(const TSpeedPreviewStream &) = delete;

    // The document: Count frames of Store; a mono one carries its channel
    // on the left.
    void SetSource(TWavTmp *Store, int32_t Count, bool DocumentStereo);
    // The conversion: from InRate to OutRate (only the ratio matters), both
    // channels or one (a stereo document then plays its two channels mixed),
    // an optional transposer before the resampler (taken over, reset here).
    void Setup(int32_t InRate, int32_t OutRate, bool Stereo, std::unique_ptr<TWavTransposerBaseStereo> Transposer);
    // Feeds the transposer its delay's worth of frames from the read
    // position, which then moves past them; Continue is asked between blocks
    // and stops the priming when false. Then the resampler starts afresh.
    void Prime(const std::function<bool()> &Continue);
    // Reads the next block at the read position (frames past the document
    // are silence), which advances by BlockFrames, and converts it into Out
    // (at least MaxOut() frames). The frames written; a mono stream has its
    // channel on both sides.
    int Next(TStereoFrame *Out);
    int MaxOut() const;

    int32_t Position = 0;

private:
    void Read(TStereoFrame *Block);

    TWavTmp *FStore = nullptr;
    int32_t FCount = 0;
    bool FDocumentStereo = true;
    bool FStereo = true;
    TWavResample FResample;
    std::unique_ptr<TWavTransposerBaseStereo> FTransposer;
    std::vector<TStereoFrame> FBlock;
};
