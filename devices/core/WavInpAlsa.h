#pragma once
// Capture through the multimedia wave layer. The engine TAlsaWavein records into
// a ring of about 10 ms chunks; each filled chunk is counted on the layer's
// thread itself, so that a reader on any thread (the recorder's pumping
// thread) finds it without waiting for the owner's event loop.

#include "devices/core/WavInp.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kls::mm {
class ChunkInput;
}

class TAlsaWavein : public QObject {
public:
    explicit TAlsaWavein(QObject *Owner = nullptr);
    ~TAlsaWavein() override;

    bool Open(int DevNr, const WAVEFORMATEXTENSIBLE *Format, int TotalBytes);
    bool Start();
    void Stop();
    void Close();
    bool IsOpen() const { return m_open; }
    bool IsStarted() const { return m_started; }
    // Bytes captured since the start, whole frames; 64-bit so long recordings keep counting.
    int64_t CapturedBytes();
    // Read position: bytes read plus bytes dropped since the start.
    int64_t ReadBytes() const { return m_readTotal; }
    // Bytes the layer wrote over before they were read, since the start.
    int64_t DroppedBytes() const { return m_dropped; }
    bool Read(void *Buffer, int Len);
    bool Live(void *Buffer, int Len);

    int ChunkBytes() const { return m_chunk; }
    int ChunkCount() const { return int(m_buffers.size()); }
    int RingBytes() const { return m_chunk * ChunkCount(); }

private:
    void BufferDone(int Index);
    void CopyFrom(int Position, void *Buffer, int Len) const;
    // A reader more than the ring minus the chunk in filling behind the layer
    // skips what was written over; true when something was dropped.
    bool DropOverwritten();

    std::unique_ptr<kls::mm::ChunkInput> m_input;
    WAVEFORMATEXTENSIBLE m_format{};
    int m_chunk = 0;
    std::vector<std::vector<uint8_t>> m_buffers;
    std::atomic<int> m_behindLast{0};
    // Running totals: bytes of the chunks announced filled, bytes read or dropped.
    std::atomic<int64_t> m_filled{0};
    int64_t m_readTotal = 0;
    int64_t m_dropped = 0;
    bool m_open = false;
    bool m_started = false;
    std::atomic<bool> m_fresh{false};
    std::atomic<int64_t> m_completionMs{0};
    int64_t m_lastLiveMs = -1;
    int64_t m_lastCaptured = 0;
};

class TWavInpAlsa : public TWavInp {
public:
    explicit TWavInpAlsa(QObject *Owner = nullptr);
    ~TWavInpAlsa() override;

    TAlsaWavein &Engine() { return *m_engine; }

    void SetOpen(bool Value) override;
    void SetBufferSize(int Value) override;
    int64_t GetByteCount() override;
    int64_t GetBufferByteCount() override;
    bool Read(void *Buffer, int Len) override;
    bool Live(void *Buffer, int Len) override;
    int64_t GetOverrunFrames() override;

protected:
    void DoSetStart(bool Value) override;

private:
    TAlsaWavein *m_engine;
    int64_t m_byteCount = 0;
};
