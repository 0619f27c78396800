/*
 * Copies a frame range into a temporary store at Begin and copies it back at Restore, which
 * refuses while FStore is null. The caller's store is held by plain pointer, so it has to outlive
 * the backup's use.
 */
#include "filters/core/framework/FilterRangeBackup.h"

#include "wavedata/core/store/WavTmp.h"

TFilterRangeBackup::TFilterRangeBackup() = default;

TFilterRangeBackup::~TFilterRangeBackup() = default;

bool TFilterRangeBackup::Begin(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame)
{
    FStore = nullptr;
    if (!Store.Opened() || StartFrame < 0)
        return false;
    FCopy = std::make_unique<TWavTmp>();
    if (!OpenWaveTempBuffer(FCopy.get(), nullptr)) {
        FCopy.reset();
        return false;
    }
    FStore = &Store;
    FStart = StartFrame;
    FEnd = EndFrame;
    // Frames 100 to 199 become 199 - 100 + 1 = 100 frames from the copy's frame 0 on. An empty
    // range copies nothing.
    if (EndFrame >= StartFrame && !FCopy->ReplaceRange(0, &Store, StartFrame, EndFrame - StartFrame + 1)) {
        FStore = nullptr;
        return false;
    }
    return !Aborted();
}

void TFilterRangeBackup::Keep(int32_t, int, const TStereoFrame *)
{
}

bool TFilterRangeBackup::Restore()
{
    if (!FStore)
        return false;
    if (FEnd >= FStart && !FStore->ReplaceRange(FStart, FCopy.get(), 0, FEnd - FStart + 1))
        return false;
    return !Aborted();
}

bool TFilterRangeBackup::Aborted() const
{
    return (FStore && FStore->Aborted()) || (FCopy && FCopy->Aborted());
}
