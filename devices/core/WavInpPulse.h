#pragma once
// Capture through the sound-device library. BufferSize starts at 0: a caller
// must set it before starting. The library's read position also passes over
// bytes it dropped after an overrun; what Read did not hand out of that
// advance was lost.

#include "devices/core/WavPulseCommon.h"
#include "devices/core/WavInp.h"

class TWavInpPulse : public TWavInp {
public:
    explicit TWavInpPulse(QObject *Owner = nullptr);
    ~TWavInpPulse() override;

    void SetOpen(bool Value) override;
    void SetBufferSize(int Value) override;
    int64_t GetByteCount() override;
    int64_t GetBufferByteCount() override;
    bool Read(void *Buffer, int Len) override;
    bool Live(void *Buffer, int Len) override;
    void Flush() override;
    int64_t GetOverrunFrames() override;

protected:
    void DoSetStart(bool Value) override;

private:
    wavdx::Handle m_handle;
    int64_t m_delivered = 0; // bytes Read handed out since the start
};
