/*
 * Converts a stored document to another rate block by block while it plays. Each call of Next
 * reads 128 frames at Position, sends them through the transposer if there is one, and resamples
 * them into the caller's buffer. SetSource and Setup come first, then Prime, the one step here
 * that runs the resampler's Init, with or without a transposer. Prime and Next share FBlock and
 * move Position.
 */
#include "editor/core/SpeedPreviewStream.h"

#include "filters/core/tools/WavTransposeBase.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>

TSpeedPreviewStream::TSpeedPreviewStream() : FBlock(BlockFrames) {}

TSpeedPreviewStream::~TSpeedPreviewStream() = default;

void TSpeedPreviewStream::SetSource(TWavTmp *Store, int32_t Count, bool DocumentStereo)
{
    FStore = Store;
    FCount = std::max(0, Count);
    FDocumentStereo = DocumentStereo;
}

void TSpeedPreviewStream::Setup(int32_t InRate, int32_t OutRate, bool Stereo,
                                std::unique_ptr<TWavTransposerBaseStereo> Transposer)
{
    FStereo = Stereo;
    FResample.Stereo = Stereo;
    // At least 1, because MaxOut divides by InFrequency.
    FResample.InFrequency = std::max(1, InRate);
    FResample.OutFrequency = std::max(1, OutRate);
    FTransposer = std::move(Transposer);
    if (FTransposer)
        FTransposer->Reset();
}

int TSpeedPreviewStream::MaxOut() const
{
    // From 44100 to 48000 this is 128 × 48000 / 44100 = 139, plus 2 = 141. The product is taken in
    // 64 bits, since a high rate would overflow an int.
    return int(int64_t(BlockFrames) * FResample.OutFrequency / FResample.InFrequency) + 2;
}

void TSpeedPreviewStream::Read(TStereoFrame *Block)
{
    // With FCount 300 and Position 256, 44 frames are read and 84 zeroed; past the end the
    // negative difference becomes 0.
    const int64_t inside = std::clamp<int64_t>(int64_t(FCount) - Position, 0, BlockFrames);
    if (FStore && inside > 0)
        FStore->ReadFrames(Position, int(inside), Block);
    std::fill(Block + inside, Block + BlockFrames, TStereoFrame{0.0f, 0.0f});
    if (!FDocumentStereo)
        for (int i = 0; i < inside; ++i)
            Block[i].Right = Block[i].Left;
    // One channel: both of a stereo document, mixed before anything runs.
    if (!FStereo)
        for (int i = 0; i < BlockFrames; ++i)
            Block[i].Left = Block[i].Right = (Block[i].Left + Block[i].Right) * 0.5f;
    Position += BlockFrames;
}

void TSpeedPreviewStream::Prime(const std::function<bool()> &Continue)
{
    if (FTransposer) {
        const int32_t delay = FTransposer->GetSampleDelay();
        TStereoFrame discard;
        for (int32_t done = 0; done < delay; done += BlockFrames) {
            if (Continue && !Continue())
                break;
            const int32_t at = Position;
            Read(FBlock.data());
            const int n = std::min(BlockFrames, delay - done);
            for (int i = 0; i < n; ++i)
                FTransposer->ProcessFrame(FBlock[size_t(i)], discard);
            // Read moved on a whole block, but only n frames were fed. A delay of 300 feeds 128,
            // 128 and 44, and Position ends exactly 300 further.
            Position = at + n;
        }
    }
    FResample.Init();
}

int TSpeedPreviewStream::Next(TStereoFrame *Out)
{
    Read(FBlock.data());
    if (FTransposer)
        for (TStereoFrame &f : FBlock) {
            TStereoFrame o;
            FTransposer->ProcessFrame(f, o);
            f = o;
        }
    const int produced = FResample.ResampleStereo(FBlock.data(), Out, BlockFrames);
    if (!FStereo)
        for (int i = 0; i < produced; ++i)
            Out[i].Right = Out[i].Left;
    return produced;
}
