#pragma once
// Capture through a JACK driver: the driver side stores each driver buffer
// into one ring of 32-bit samples per channel (through a resampler when the
// driver runs at another rate); the program reads behind it. When the program
// falls a whole ring behind, new frames are dropped and counted instead of
// overwriting frames not yet read.

#include "devices/core/WavJackCommon.h"
#include "devices/core/WavInp.h"

class TWavInpJack : public TWavInp {
public:
    explicit TWavInpJack(QObject *Owner = nullptr);
    ~TWavInpJack() override;

    void SetOpen(bool Value) override;
    void SetBufferSize(int Value) override;
    int64_t GetByteCount() override;
    int64_t GetBufferByteCount() override;
    bool Read(void *Buffer, int Len) override;
    bool ReadFloat(TStereoFrame *Frames, int Count) override;
    bool Live(void *Buffer, int Len) override;
    bool LiveFloat(TStereoFrame *Frames, int Count) override;
    bool ShowControlPanel();
    // Frames dropped since the start because the ring was full.
    int64_t GetOverrunFrames() override { return m_overrun.load(); }

protected:
    void DoSetStart(bool Value) override;

private:
    void DriverSwitch(int Index);
    bool StoreFrame(const int32_t *Values); // false when the ring is full
    int32_t Sample(int Channel, int64_t Frame);
    void CopyPcm(int64_t From, void *Buffer, int Frames);
    void CopyFloat(int64_t From, TStereoFrame *Frames, int Count);
    // Copy(From) with the first of the oldest unread Frames, which are then
    // taken; false, taking nothing, when fewer are there.
    template <class CopyFn> bool Take(int Frames, CopyFn Copy);
    // Copy(From) with the first of the newest Frames; false when the ring
    // does not hold that many.
    template <class CopyFn> bool CopyNewest(int Frames, CopyFn Copy);

    wavjack::DriverHost m_host;
    std::atomic<int64_t> m_overrun{0};
    std::vector<TStereoFrame> m_resampled;
};
