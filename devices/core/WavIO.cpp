/*
 * Holds a device's format settings and carries float frames over the byte operations Read, Live
 * and Write, which a concrete device overrides. Reads fetch PCM into m_readBuffer and then
 * convert; writes convert into m_writeBuffer and then offer it to the device. The write buffer
 * also holds a refused block, counted by m_pendingBytes, until a later WriteFloat gets it through
 * or a stop drops it. Format changes have to come before opening.
 */
#include "devices/core/WavIO.h"

#include "devices/core/WavType.h"

#include <cmath>
#include <cstring>

TWavIO::TWavIO(QObject *Owner) : QObject(Owner) {}

TWavIO::~TWavIO() = default;

void TWavIO::ShutDown()
{
    if (m_start)
        SetStart(false);
    if (m_open)
        SetOpen(false);
    m_readBuffer = {};
    m_writeBuffer = {};
    m_pendingBytes = 0;
}

void TWavIO::SetWindow(QObject *Value)
{
    if (!m_open)
        m_window = Value;
}

void TWavIO::SetDevNr(int Value)
{
    if (!m_open)
        m_devNr = Value;
}

void TWavIO::SetFrequency(int Value)
{
    if (!m_open)
        m_frequency = Value;
    if (m_frequency < 4000)
        m_frequency = 4000;
}

void TWavIO::SetBitsPerSample(int Value)
{
    if (m_open)
        return;
    m_bitsPerSample = Value < 8 ? 8 : Value > 32 ? 32 : Value;
    // Hands the unchanged size to the device's override again, now that the frame size may differ.
    SetBufferSize(m_bufferSize);
}

void TWavIO::SetChannels(int Value)
{
    if (m_open)
        return;
    m_channels = Value < 1 ? 1 : Value;
    SetBufferSize(m_bufferSize);
}

void TWavIO::SetChannelMask(uint32_t Value)
{
    if (!m_open)
        m_channelMask = Value;
}

int64_t TWavIO::GetTime()
{
    // For 44100 Hz, 16-bit stereo this is 176400 bytes a second, so 88200 bytes give 500 ms.
    const double perSecond = double(m_bitsPerSample / 8) * m_channels * m_frequency;
    return std::llrint(double(GetByteCount()) * 1000.0 / perSecond);
}

int64_t TWavIO::GetPosition()
{
    return GetByteCount() / FrameSize();
}

int64_t TWavIO::GetBufferPosition()
{
    return GetBufferByteCount() / FrameSize();
}

void TWavIO::SetStart(bool Value)
{
    DoSetStart(Value);
    if (!Value) {
        m_readBuffer = {};
        m_writeBuffer = {};
        m_pendingBytes = 0;
    }
}

namespace {
// Grows Buffer to at least Bytes (new bytes are zero); returns Bytes.
int grow(std::vector<uint8_t> &Buffer, int Bytes)
{
    // The buffer is never shrunk here, and a zero or negative size comes back as it is for callers
    // to refuse.
    if (Bytes > 0 && size_t(Bytes) > Buffer.size())
        Buffer.resize(size_t(Bytes), 0);
    return Bytes;
}
} // namespace

int TWavIO::NeedReadBuffer(int Frames)
{
    return grow(m_readBuffer, Frames * FrameSize());
}

int TWavIO::NeedWriteBuffer(int Frames)
{
    return grow(m_writeBuffer, Frames * FrameSize());
}

bool TWavIO::TakeFloat(bool (TWavIO::*Take)(void *Buffer, int Len), TStereoFrame *Frames, int Count)
{
    const int bytes = NeedReadBuffer(Count);
    if (bytes <= 0)
        return false;
    // The member pointer still dispatches virtually, so the concrete device's Read or Live runs;
    // Frames stays untouched when it fails.
    const bool ok = (this->*Take)(m_readBuffer.data(), bytes);
    if (ok)
        PcmToStereo(m_readBuffer.data(), bytes, m_bitsPerSample, Frames, m_channels);
    return ok;
}

bool TWavIO::ReadFloat(TStereoFrame *Frames, int Count)
{
    return TakeFloat(&TWavIO::Read, Frames, Count);
}

bool TWavIO::LiveFloat(TStereoFrame *Frames, int Count)
{
    return TakeFloat(&TWavIO::Live, Frames, Count);
}

// True means the frames were taken over, not that the device has accepted them: a refused block is
// kept and true is still returned. False after a retry asks for the same frames again, even when
// the kept block has just gone out.
bool TWavIO::WriteFloat(const TStereoFrame *Frames, int Count)
{
    if (m_pendingBytes > 0) {
        // The kept block goes first; this call's frames must be offered again.
        if (Write(m_writeBuffer.data(), m_pendingBytes))
            m_pendingBytes = 0;
        return false;
    }
    const int bytes = NeedWriteBuffer(Count);
    if (bytes <= 0)
        return false;
    if (m_channels <= 2) {
        StereoToPcm(Frames, Count, bytes, m_writeBuffer.data(), m_channels, m_bitsPerSample);
    } else {
        // Left and right go to the first two channels; the others stay silent.
        const int frameSize = FrameSize();
        // With six 16-bit channels frameSize is 12 and pair is 4, so bytes 4 to 11 of each frame
        // keep the zeros from memset.
        const int pair = 2 * (m_bitsPerSample / 8);
        std::memset(m_writeBuffer.data(), 0, size_t(bytes));
        for (int i = 0; i < Count; ++i)
            StereoToPcm(Frames + i, 1, pair, m_writeBuffer.data() + i * frameSize, 2, m_bitsPerSample);
    }
    if (!Write(m_writeBuffer.data(), bytes))
        m_pendingBytes = bytes;
    return true;
}

bool TWavIO::Read(void *, int) { return false; }
bool TWavIO::Write(const void *, int) { return false; }
bool TWavIO::Live(void *, int) { return false; }
void TWavIO::Flush() {}

void TWavIO::GetWaveFormat(WAVEFORMATEX &Format) const
{
    const int align = (m_bitsPerSample / 8) * m_channels;
    Format.wFormatTag = WAVE_FORMAT_PCM;
    Format.nChannels = uint16_t(m_channels);
    Format.nSamplesPerSec = uint32_t(m_frequency);
    Format.nBlockAlign = uint16_t(align);
    Format.nAvgBytesPerSec = uint32_t(align) * uint32_t(m_frequency);
    Format.wBitsPerSample = uint16_t(m_bitsPerSample);
    Format.cbSize = 0;
}

void TWavIO::GetWaveFormatEx(WAVEFORMATEXTENSIBLE &Format) const
{
    // GetWaveFormat fills just the inner record, so the extension fields need zeroing here for the
    // plain case.
    std::memset(&Format, 0, sizeof Format);
    GetWaveFormat(Format.Format);
    if (m_channels > 2 || m_bitsPerSample > 16) {
        Format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        Format.Format.cbSize = 22;
        Format.wValidBitsPerSample = uint16_t(m_bitsPerSample);
        Format.dwChannelMask = m_channelMask;
        Format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
}
