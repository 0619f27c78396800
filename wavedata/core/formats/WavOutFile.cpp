/*
 * Passes the frames a player writes to an attached saver and counts those the saver accepted.
 * Write converts device PCM to stereo frames and hands them to WriteFloat, which sends them on
 * directly when both rates agree and through the resampler otherwise. Opening succeeds only with a
 * saver attached, and it marks the resampler as stale so that the next resampled write prepares it
 * for the current rates.
 */
#include "wavedata/core/formats/WavOutFile.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/formats/WavFile.h"

#include <algorithm>

TWavOutFile::TWavOutFile(QObject *Owner) : TWavOut(Owner) {}

TWavOutFile::~TWavOutFile()
{
    ShutDown();
}

TWavSave *TWavOutFile::WaveFile() const
{
    return FWaveFile;
}

void TWavOutFile::SetWaveFile(TWavSave *Saver)
{
    if (!m_open)
        FWaveFile = Saver;
}

void TWavOutFile::SetOpen(bool Value)
{
    if (Value == m_open)
        return;
    if (!Value) {
        // DoSetStart ignores a device that is not open, so the stop has to come before m_open is
        // cleared.
        if (m_start)
            SetStart(false);
        m_open = false;
        return;
    }
    m_open = !FWaveFile.isNull();
    if (m_open) {
        FFrames = 0;
        FResampleReady = false;
    }
}

void TWavOutFile::DoSetStart(bool Value)
{
    if (Value == m_start || !m_open)
        return;
    if (Value)
        FFrames = 0;
    m_start = Value;
}

void TWavOutFile::SetBufferSize(int Value)
{
    m_bufferSize = Value;
}

int64_t TWavOutFile::GetByteCount()
{
    // The leading int64_t keeps the product wide: 1000 frames of 16-bit stereo give 2 * 1000 * 2 =
    // 4000 bytes.
    return int64_t(BitsPerSample() / 8) * FFrames * Channels();
}

int64_t TWavOutFile::GetBufferByteCount()
{
    return GetByteCount();
}

bool TWavOutFile::ReadFloat(TStereoFrame *, int)
{
    return false;
}

bool TWavOutFile::LiveFloat(TStereoFrame *, int)
{
    return false;
}

bool TWavOutFile::Live(void *, int)
{
    return false;
}

TWavResample &TWavOutFile::Resampler()
{
    if (!FResample)
        FResample = std::make_unique<TWavResample>();
    if (!FResampleReady) {
        // Rates can only change while the device and the saver are closed,
        // so one preparation per Open follows every change.
        FResample->InFrequency = Frequency();
        FResample->OutFrequency = FWaveFile->Frequency();
        FResample->Stereo = FWaveFile->Stereo();
        FResample->Init();
        FResampleReady = true;
    }
    return *FResample;
}

bool TWavOutFile::WriteFloat(const TStereoFrame *Frames, int Count)
{
    TWavSave *saver = FWaveFile;
    if (!saver)
        return false;
    bool ok = true;
    if (saver->Frequency() == Frequency()) {
        ok = saver->WriteSamples(Frames, Count);
    } else {
        TWavResample &resample = Resampler();
        // What the converter may write for Count frames, computed wide so
        // that no rate pair overflows it.
        const int64_t room = int64_t(Count) * std::max(1, resample.OutFrequency) / std::max(1, resample.InFrequency) + 2;
        // 1000 frames from 44100 to 48000 Hz need 1088 + 2 = 1090 frames of room. The buffer only
        // grows, so later writes reuse it.
        if (int64_t(FResampled.size()) < room)
            FResampled.resize(size_t(room));
        const int n = resample.ResampleStereo(Frames, FResampled.data(), Count);
        if (n > 0)
            ok = saver->WriteSamples(FResampled.data(), n);
    }
    // Counts the frames taken in, not the resampled ones, so the byte count follows the device
    // rate. Input that yields no output yet still counts.
    if (ok)
        FFrames += std::max(Count, 0);
    return ok;
}

bool TWavOutFile::Write(const void *Buffer, int Len)
{
    const int bytesPerSample = std::max(1, BitsPerSample() / 8);
    // 4096 bytes of 16-bit stereo give 4096 / 2 / 2 + 2 = 1026 frames of room.
    const int frames = Len / bytesPerSample / Channels() + Channels();
    if (int(FConverted.size()) < frames)
        FConverted.resize(size_t(frames));
    const int n = PcmToStereo(Buffer, Len, BitsPerSample(), FConverted.data(), Channels());
    return WriteFloat(FConverted.data(), n);
}

void TWavOutFile::Flush()
{
    if (FWaveFile)
        FWaveFile->Flush();
}

int TWavOutFile::GetPreProcessLimit()
{
    return FPreProcessLimit;
}

void TWavOutFile::SetPreProcessLimit(int Value)
{
    if (!m_open)
        FPreProcessLimit = Value;
}

int64_t TWavOutFile::GetPreProcess()
{
    return 0;
}

bool TWavOutFile::GetEmpty()
{
    return true;
}

void TWavOutFile::SetEmpty(bool) {}
