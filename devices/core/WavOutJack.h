#pragma once
// Playback through a JACK driver: the program writes into one ring of 32-bit
// samples per channel, the driver side moves one driver buffer per switch out
// of them (through a resampler when the driver runs at another rate).

#include "devices/core/WavJackCommon.h"
#include "devices/core/WavOut.h"

class TWavOutJack : public TWavOut {
public:
    explicit TWavOutJack(QObject *Owner = nullptr);
    ~TWavOutJack() override;

    void SetOpen(bool Value) override;
    void SetBufferSize(int Value) override;
    int64_t GetByteCount() override;
    int64_t GetBufferByteCount() override;
    bool Write(const void *Buffer, int Len) override;
    bool WriteFloat(const TStereoFrame *Frames, int Count) override;
    bool Live(void *Buffer, int Len) override;
    bool LiveFloat(TStereoFrame *Frames, int Count) override;
    void Flush() override;
    int GetPreProcessLimit() override;
    void SetPreProcessLimit(int Value) override;
    int64_t GetPreProcess() override;
    bool GetEmpty() override;
    void SetEmpty(bool Value) override;
    bool ShowControlPanel();

protected:
    void DoSetStart(bool Value) override;

private:
    void DriverSwitch(int Index);
    void Store(int Channel, int64_t Frame, int32_t Value);
    int64_t LiveStart(int Frames) const;

    wavjack::DriverHost m_host;
    std::vector<std::vector<int32_t>> m_monitor;
    int m_monitorLen = 0;
    std::vector<TStereoFrame> m_resampledBuf;
    int m_resampledFill = 0, m_resampledRead = 0;
    // The last buffer switch found fewer frames than it needed.
    std::atomic<bool> m_ranDry{false};
};
