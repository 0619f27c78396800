#pragma once
// Playback through the sound-device library; every operation maps onto one
// export. Does nothing and answers false or 0 while the library is unbound or
// no device handle is held.

#include "devices/core/WavPulseCommon.h"
#include "devices/core/WavOut.h"

class TWavOutPulse : public TWavOut {
public:
    explicit TWavOutPulse(QObject *Owner = nullptr);
    ~TWavOutPulse() override;

    void SetOpen(bool Value) override;
    void SetBufferSize(int Value) override;
    int64_t GetByteCount() override;
    int64_t GetBufferByteCount() override;
    bool Write(const void *Buffer, int Len) override;
    bool Live(void *Buffer, int Len) override;
    void Flush() override;
    int GetPreProcessLimit() override;
    void SetPreProcessLimit(int Value) override;
    int64_t GetPreProcess() override;
    bool GetEmpty() override;
    void SetEmpty(bool Value) override;

protected:
    void DoSetStart(bool Value) override;

private:
    wavdx::Handle m_handle;
};
