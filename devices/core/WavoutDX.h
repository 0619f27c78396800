#pragma once
// Playback through the sound-device library; every operation maps onto one
// export. Does nothing and answers false or 0 while the library is unbound or
// no device handle is held.

#include "devices/core/WavOut.h"

class TWavOutDX : public TWavOut {
public:
    explicit TWavOutDX(QObject *Owner = nullptr);
    ~TWavOutDX() override;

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
    void Positions(int64_t &First, int64_t &Second);

    int m_handle = 0;
    // The library counts in 32 bits; these extend its totals past 4 GiB.
    uint32_t m_last[2] = {0, 0};
    int64_t m_total[2] = {0, 0};
};
