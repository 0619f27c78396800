#pragma once
// Playback through the multimedia wave layer: one ring that the sound system
// plays in a loop while the program writes ahead of the play position.

#include "devices/core/WavOut.h"

#include <memory>
#include <vector>

namespace kls::mm {
class LoopOutput;
}

class TWavOutAlsa : public TWavOut {
public:
    explicit TWavOutAlsa(QObject *Owner = nullptr);
    ~TWavOutAlsa() override;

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
    int64_t GetRewriteLimit() override;
    bool Rewrite(int64_t At) override;

protected:
    void DoSetStart(bool Value) override;

private:
    bool UpdatePosition(); // true on underrun
    void StartPlaying();
    uint8_t silence() const;

    std::unique_ptr<kls::mm::LoopOutput> m_out;
    bool m_playing = false;
    bool m_armed = false;
    // 64-bit so that one start can play for as long as the user wants.
    int64_t m_written = 0;
    int64_t m_played = 0;
    // The furthest written since the start: after a rewrite what was queued
    // up to there still plays until it is replaced.
    int64_t m_queuedEnd = 0;
    std::vector<uint8_t> m_ring;
    int m_ringSize = 600000;
    int m_threshold = 600000;
};
