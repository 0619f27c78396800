/*
 * Records into a ring of separately allocated chunks and lets the program read behind the layer
 * that fills them. BufferDone, on the layer's thread, advances the atomic m_filled; Read compares
 * it with m_readTotal to see what is ready. Both are running byte totals, and the remainder by the
 * ring size gives the place in the ring. TWavInpAlsa wraps this engine, hands it the base's format
 * and lets Read and Live through only while open and started.
 */
#include "devices/core/WavInpAlsa.h"

#include "platform/alsa/MMPcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kMaxChunks = 1024;
constexpr int kMinChunks = 8;
} // namespace

TAlsaWavein::TAlsaWavein(QObject *Owner) : QObject(Owner) {}

TAlsaWavein::~TAlsaWavein()
{
    Close();
}

bool TAlsaWavein::Open(int DevNr, const WAVEFORMATEXTENSIBLE *Format, int TotalBytes)
{
    if (m_open || !Format || TotalBytes < 256)
        return false;
    const uint16_t tag = Format->Format.wFormatTag;
    if ((tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_EXTENSIBLE) || Format->Format.cbSize > 256)
        return false;
    m_format = *Format;
    auto &f = m_format.Format;
    int bits = std::max<int>(f.wBitsPerSample, 8);
    bits -= bits % 8;
    f.wBitsPerSample = uint16_t(bits);
    const int align = bits / 8 * std::max<int>(f.nChannels, 1);
    f.nBlockAlign = uint16_t(align);
    f.nAvgBytesPerSec = uint32_t(align) * f.nSamplesPerSec;

    // About 10 ms a chunk, between 8 and 1024 chunks.
    int chunk = int(std::lrint(f.nAvgBytesPerSec * 0.01));
    // At 44100 Hz, 16-bit stereo a chunk is 1764 bytes; 600000 bytes then hold 340 chunks, a ring
    // of 599760.
    chunk = std::max(chunk - chunk % align, align);
    int count = TotalBytes / chunk;
    while (count > kMaxChunks) {
        chunk += align;
        count = TotalBytes / chunk;
    }
    // Too few chunks make each one smaller by whole frames: 7056 bytes would hold four of 1764, so
    // the size falls to 880 and eight fit.
    while (count < kMinChunks && chunk > align) {
        chunk -= align;
        count = TotalBytes / chunk;
    }
    if (count < 1)
        return false;

    m_input = kls::mm::CurrentPcmBackend().OpenInput(
        DevNr, kls::mm::PcmFormat{int(f.nSamplesPerSec), bits, std::max<int>(f.nChannels, 1)});
    if (!m_input)
        return false;
    m_chunk = chunk;
    m_buffers.assign(size_t(count), std::vector<uint8_t>(size_t(std::max(chunk, 8)), 0));
    m_behindLast = 0;
    m_filled = m_readTotal = m_dropped = 0;
    m_open = true;
    return true;
}

bool TAlsaWavein::Start()
{
    if (!m_input || m_buffers.empty())
        return false;
    m_lastCaptured = 0;
    m_fresh = false;
    m_completionMs = 0;
    m_lastLiveMs = -1;
    if (m_started)
        return true;
    // Cleared before the layer starts, since BufferDone may then add to m_filled from its thread
    // at once.
    m_behindLast = 0;
    m_filled = m_readTotal = m_dropped = 0;
    std::vector<uint8_t *> chunks;
    for (auto &b : m_buffers)
        chunks.push_back(b.data());
    // Runs on the layer's thread; no call comes after the layer's Reset.
    m_started = m_input->Start(chunks.data(), int(chunks.size()), m_chunk, [this](int Index) { BufferDone(Index); });
    return m_started;
}

void TAlsaWavein::Stop()
{
    if (!m_started)
        return;
    m_input->Reset();
    m_started = false;
}

void TAlsaWavein::Close()
{
    if (!m_input)
        return;
    // The layer was given raw pointers into m_buffers, so it has to be stopped and released before
    // they are cleared.
    Stop();
    m_input.reset();
    m_buffers.clear();
    m_chunk = 0;
    m_open = false;
}

void TAlsaWavein::BufferDone(int Index)
{
    // Ring offset just past the finished chunk, back to 0 after the last one. m_fresh is set last,
    // so a Live that sees it finds this chunk's offset and time in place.
    m_behindLast = Index + 1 >= ChunkCount() ? 0 : (Index + 1) * m_chunk;
    m_filled += m_chunk;
    m_completionMs = kls::mm::CurrentPcmBackend().TimeMs();
    m_fresh = true;
}

int64_t TAlsaWavein::CapturedBytes()
{
    if (m_input) {
        const int align = m_format.Format.nBlockAlign;
        m_lastCaptured = m_input->Position() / align;
    }
    return m_lastCaptured * m_format.Format.nBlockAlign;
}

void TAlsaWavein::CopyFrom(int Position, void *Buffer, int Len) const
{
    auto *out = static_cast<uint8_t *>(Buffer);
    const int ring = RingBytes();
    while (Len > 0) {
        const int index = Position / m_chunk;
        const int offset = Position % m_chunk;
        // Chunks are separate allocations, so a copy is cut at each chunk end: 8 bytes from 1760
        // with 1764-byte chunks take 4 from each of two.
        const int n = std::min(Len, m_chunk - offset);
        std::memcpy(out, m_buffers[size_t(index)].data() + offset, size_t(n));
        out += n;
        Len -= n;
        Position = (Position + n) % ring;
    }
}

bool TAlsaWavein::DropOverwritten()
{
    // The layer writes into the chunk after the last one it filled, over the
    // oldest bytes of the ring; the other chunks hold the newest ring - chunk.
    const int64_t position = m_input ? m_input->Position() : 0;
    // With 1764-byte chunks and a 599760-byte ring, position 600000 lies in the first chunk again,
    // so oldest is 1764. During the first round the value is not above 0 and nothing is dropped.
    const int64_t oldest = position / m_chunk * m_chunk - RingBytes() + m_chunk;
    if (m_readTotal >= oldest)
        return false;
    m_dropped += oldest - m_readTotal;
    m_readTotal = oldest;
    return true;
}

bool TAlsaWavein::Read(void *Buffer, int Len)
{
    const int ring = RingBytes();
    if (!Buffer || Len < 1 || ring == 0)
        return false;
    DropOverwritten();
    if (m_filled - m_readTotal < Len)
        return false;
    CopyFrom(int(m_readTotal % ring), Buffer, Len);
    // The layer goes on filling meanwhile: a copy it came round to is not good data.
    if (DropOverwritten())
        return false;
    m_readTotal += Len;
    return true;
}

bool TAlsaWavein::Live(void *Buffer, int Len)
{
    const int ring = RingBytes();
    if (!m_started || !m_fresh || !Buffer || Len < 1 || Len > ring)
        return false;
    const int64_t now = kls::mm::CurrentPcmBackend().TimeMs();
    if (now < m_completionMs || now == m_lastLiveMs)
        return false;
    m_lastLiveMs = now;
    const int align = m_format.Format.nBlockAlign;
    // Estimated from the time since the last chunk, one chunk behind.
    int64_t position = int64_t(align) * std::llrint((now - m_completionMs) * 0.001 * m_format.Format.nSamplesPerSec) +
                       2 * int64_t(ring) + m_behindLast - m_chunk;
    // Start of the last Len finished bytes; reaching past it clears m_fresh, so later calls fail
    // until another chunk is done. At 44100 Hz, 16-bit stereo, 4 ms after a chunk ending at 3528,
    // the estimate is 704 + 3528 - 1764 = 2468. The two added rings keep the remainder below from
    // going negative.
    const int64_t newest = 2 * int64_t(ring) + m_behindLast - Len;
    if (position > newest) {
        position = newest;
        m_fresh = false;
    }
    int at = int(position % ring);
    at -= at % align;
    CopyFrom(at, Buffer, Len);
    return true;
}

// As a child object the engine is deleted by QObject's destructor, after ShutDown has used it.
TWavInpAlsa::TWavInpAlsa(QObject *Owner) : TWavInp(Owner), m_engine(new TAlsaWavein(this)) {}

TWavInpAlsa::~TWavInpAlsa()
{
    ShutDown();
}

void TWavInpAlsa::SetBufferSize(int Value)
{
    if (!m_open)
        m_bufferSize = Value;
}

void TWavInpAlsa::SetOpen(bool Value)
{
    if (m_start)
        SetStart(false);
    if (Value) {
        if (m_open)
            return;
        WAVEFORMATEXTENSIBLE wf;
        GetWaveFormatEx(wf);
        m_open = m_engine->Open(DevNr(), &wf, m_bufferSize);
    } else {
        m_engine->Close();
        m_start = false;
        m_open = false;
    }
}

void TWavInpAlsa::DoSetStart(bool Value)
{
    if (Value) {
        if (!m_open)
            return;
        m_byteCount = 0;
        m_start = m_engine->Start();
    } else {
        if (m_open && m_start)
            m_engine->Stop();
        m_start = false;
    }
}

int64_t TWavInpAlsa::GetByteCount()
{
    // After a stop, the figure from the last call made while running stays.
    if (m_open && m_start)
        m_byteCount = m_engine->CapturedBytes();
    return m_byteCount;
}

// Read and dropped bytes alike: ByteCount minus this is what is left to read.
int64_t TWavInpAlsa::GetBufferByteCount()
{
    return m_engine->ReadBytes();
}

int64_t TWavInpAlsa::GetOverrunFrames()
{
    return m_engine->DroppedBytes() / FrameSize();
}

bool TWavInpAlsa::Read(void *Buffer, int Len)
{
    return m_open && m_start && m_engine->Read(Buffer, Len);
}

bool TWavInpAlsa::Live(void *Buffer, int Len)
{
    return m_open && m_start && m_engine->Live(Buffer, Len);
}
