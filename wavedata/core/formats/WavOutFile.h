#pragma once
// An output device that plays into a file: whatever a player writes goes into
// the attached saver, resampled when the device runs at another rate than the
// saver. So the playback chain (effects, rate conversion, mixing) can be
// recorded in any format a saver writes. The saver's owner opens and closes
// it; the device only writes.

#include "devices/core/WavOut.h"

#include <QPointer>

#include <memory>
#include <vector>

class TWavSave;
class TWavResample;

class TWavOutFile : public TWavOut {
public:
    explicit TWavOutFile(QObject *Owner = nullptr);
    ~TWavOutFile() override;

    // Not owned; ignored while the device is open, which it cannot be without one.
    TWavSave *WaveFile() const;
    void SetWaveFile(TWavSave *Saver);

    void SetOpen(bool Value) override;
    void SetBufferSize(int Value) override;
    // Bytes of the frames accepted since Open or Start, in the device format.
    int64_t GetByteCount() override;
    int64_t GetBufferByteCount() override;
    bool ReadFloat(TStereoFrame *Frames, int Count) override;
    // False when no saver is attached or its write failed; the frames then
    // do not count.
    bool WriteFloat(const TStereoFrame *Frames, int Count) override;
    bool LiveFloat(TStereoFrame *Frames, int Count) override;
    // Device PCM (BitsPerSample, Channels) to frames, then WriteFloat.
    bool Write(const void *Buffer, int Len) override;
    bool Live(void *Buffer, int Len) override;
    void Flush() override;
    // Kept for the caller only; a file never waits for a fill level.
    int GetPreProcessLimit() override;
    void SetPreProcessLimit(int Value) override;
    int64_t GetPreProcess() override;
    bool GetEmpty() override;
    void SetEmpty(bool Value) override;

protected:
    void DoSetStart(bool Value) override;

private:
    // The resampler for the current device and saver rates, prepared afresh
    // at the first resampled write after each Open.
    TWavResample &Resampler();

    QPointer<TWavSave> FWaveFile;
    int64_t FFrames = 0;
    int FPreProcessLimit = 0;
    std::unique_ptr<TWavResample> FResample;
    bool FResampleReady = false;
    std::vector<TStereoFrame> FResampled;
    std::vector<TStereoFrame> FConverted;
};
