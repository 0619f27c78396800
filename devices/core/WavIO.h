#pragma once
// The device component every player and recorder talks to. Callers move audio
// as interleaved PCM bytes in the device format or as stereo float frames; the
// base converts between the two and keeps a refused float block so that a
// caller writing on a timer never loses one.

#include "platform/compression/WaveFormat.h"

#include <QObject>

#include <cstdint>
#include <vector>

struct TStereoFrame;

class TWavIO : public QObject {
public:
    explicit TWavIO(QObject *Owner = nullptr);
    ~TWavIO() override;

    // Format and device; ignored while open (Frequency is raised to 4000 even then).
    QObject *Window() const { return m_window; }
    void SetWindow(QObject *Value);
    int DevNr() const { return m_devNr; }
    void SetDevNr(int Value);
    int Frequency() const { return m_frequency; }
    void SetFrequency(int Value);
    int BitsPerSample() const { return m_bitsPerSample; }
    void SetBitsPerSample(int Value);
    int Channels() const { return m_channels; }
    void SetChannels(int Value);
    uint32_t ChannelMask() const { return m_channelMask; }
    void SetChannelMask(uint32_t Value);
    int BufferSize() const { return m_bufferSize; }
    virtual void SetBufferSize(int Value) = 0;
    int Tag() const { return m_tag; }
    void SetTag(int Value) { m_tag = Value; }

    // ByteCount in milliseconds, frames; BufferByteCount in frames.
    int64_t GetTime();
    int64_t GetPosition();
    int64_t GetBufferPosition();
    // Bytes played (output) or captured (input) since the start.
    virtual int64_t GetByteCount() = 0;
    // Bytes handed to the device (output) or taken from it (input: read, or
    // dropped after the reader fell a whole ring behind) since the start.
    virtual int64_t GetBufferByteCount() = 0;

    bool Open() const { return m_open; }
    virtual void SetOpen(bool Value) = 0;
    bool Start() const { return m_start; }
    // Starts or stops the transfer; a stop frees the work buffers and drops a kept block.
    void SetStart(bool Value);

    // Float transfer through the PCM operations below.
    virtual bool ReadFloat(TStereoFrame *Frames, int Count);
    virtual bool WriteFloat(const TStereoFrame *Frames, int Count);
    virtual bool LiveFloat(TStereoFrame *Frames, int Count);
    // Read removes Len captured bytes (false, taking nothing, when fewer are there);
    // Write queues Len bytes (false, taking nothing, when they do not fit);
    // Live copies the newest (input) or next audible (output) bytes without consuming.
    virtual bool Read(void *Buffer, int Len);
    virtual bool Write(const void *Buffer, int Len);
    virtual bool Live(void *Buffer, int Len);
    // Makes an output begin playing what is queued even below its threshold.
    virtual void Flush();

    int FrameSize() const { return (m_bitsPerSample / 8) * m_channels; }
    // The PCM format record handed to drivers; the extensible form (tag $FFFE,
    // cbSize 22) for more than two channels or more than 16 bits.
    void GetWaveFormat(WAVEFORMATEX &Format) const;
    void GetWaveFormatEx(WAVEFORMATEXTENSIBLE &Format) const;

protected:
    virtual void DoSetStart(bool Value) = 0;
    // Stops and closes; every concrete device calls it from its destructor,
    // where the base can no longer reach the device's own operations.
    void ShutDown();
    // Opening and closing a device over one driver handle: Open is tried only
    // while closed; a close stops the transfer first, then Close lets go.
    template <class OpenFn, class CloseFn> void SwitchOpen(bool Value, OpenFn Open, CloseFn Close)
    {
        if (Value) {
            if (!m_open)
                m_open = Open();
            return;
        }
        if (m_start)
            SetStart(false);
        Close();
        m_open = false;
    }
    int NeedReadBuffer(int Frames);
    int NeedWriteBuffer(int Frames);
    uint8_t *ReadBuffer() { return m_readBuffer.data(); }
    uint8_t *WriteBuffer() { return m_writeBuffer.data(); }

    bool m_open = false;
    bool m_start = false;
    int m_bufferSize = 600000;

private:
    // Count frames through Read or Live, converted to stereo floats.
    bool TakeFloat(bool (TWavIO::*Take)(void *Buffer, int Len), TStereoFrame *Frames, int Count);

    QObject *m_window = nullptr;
    int m_devNr = -1;
    int m_frequency = 44100;
    int m_bitsPerSample = 16;
    int m_channels = 2;
    uint32_t m_channelMask = 3;
    int m_tag = 0;
    std::vector<uint8_t> m_readBuffer;
    std::vector<uint8_t> m_writeBuffer;
    int m_pendingBytes = 0;
};
