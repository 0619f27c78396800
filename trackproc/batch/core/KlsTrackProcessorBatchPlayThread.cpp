/*
 * Streams one file to the output device on a worker thread until Terminate is called. Each turn of
 * run reads a block through FData, resamples it when Speed is not 1 and offers it to the device
 * until it is taken, noting the audible frame for PlayPosition under FLock. Running out of frames
 * does not end the thread: it goes on with silence. FStop is never cleared, so an object serves
 * for one playback: construct, Begin, Terminate.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchPlayThread.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

TMyPlayThread::TMyPlayThread(TTrackProcessorBatchWaveFormData *Data, int DriverMode, int Device, QObject *Window,
                             double Speed, int32_t StartPosition)
    : Speed(Speed), StartPosition(StartPosition), FData(Data), FDriverMode(DriverMode), FDevice(Device),
      FWindow(Window), FPlayPosition(StartPosition)
{
}

TMyPlayThread::~TMyPlayThread()
{
    // A QThread must not be destroyed while it runs, and run uses the members until it returns.
    Terminate();
}

void TMyPlayThread::Begin()
{
    start(QThread::HighPriority);
}

void TMyPlayThread::Terminate()
{
    FStop = true;
    wait();
}

int32_t TMyPlayThread::PlayPosition()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FPlayPosition;
}

int TMyPlayThread::ReadCount(double Speed)
{
    // At Speed 0.5 this reads 512 - 2 = 510 frames; at 1.5 the 1534 is cut to 1024, the size of
    // readBuffer.
    return std::clamp(int(std::lrint(Speed * BlockFrames)) - 2, 1, BlockFrames);
}

void TMyPlayThread::run()
{
    int frequency = 44100;
    {
        std::lock_guard<std::mutex> lock(FData->LoaderMutex());
        if (FData->Loader)
            frequency = FData->Loader->Frequency();
    }
    // Made, used and freed on this thread only; the lock keeps readers of
    // the position off it while it changes.
    std::unique_ptr<TWavOut> out(CreateWavOut(nullptr, FDriverMode));
    out->SetDevNr(FDevice);
    out->SetWindow(FWindow);
    out->SetFrequency(frequency);
    out->SetBitsPerSample(16);
    out->SetChannels(2);
    out->SetBufferSize(frequency * 8);
    out->SetPreProcessLimit(frequency * 8);
    out->SetTag(StartPosition);
    out->SetOpen(true);
    if (out->Open())
        out->SetStart(true);
    if (!out->Open() || !out->Start()) {
        FDeviceFailed = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        FOut = out.get();
    }

    std::unique_ptr<TWavResample> resampler;
    if (Speed != 1.0) {
        resampler = std::make_unique<TWavResample>();
        resampler->Stereo = true;
        resampler->InFrequency = frequency;
        resampler->OutFrequency = int(std::lrint(frequency / Speed));
        resampler->Init();
    }
    const int readCount = resampler ? ReadCount(Speed) : BlockFrames;
    std::vector<TStereoFrame> readBuffer(BlockFrames);
    // The converter writes at most Count x Out / In + 1 frames; at speeds
    // below 1 that exceeds one block.
    std::vector<TStereoFrame> outBuffer(size_t(BlockFrames / std::min(Speed, 1.0)) + 2);
    int64_t readPosition = StartPosition;

    while (!FStop) {
        const int got = FData->ReadAt(readPosition, readBuffer.data(), readCount);
        readPosition += got;
        int count;
        const TStereoFrame *block;
        // No frames came: flush what the device holds, then feed it silence until FStop is set.
        if (got <= 0) {
            {
                std::lock_guard<std::mutex> lock(FLock);
                out->Flush();
            }
            std::fill(outBuffer.begin(), outBuffer.begin() + BlockFrames, TStereoFrame{0, 0});
            block = outBuffer.data();
            count = BlockFrames;
        } else if (resampler) {
            count = resampler->ResampleStereo(readBuffer.data(), outBuffer.data(), got);
            block = outBuffer.data();
        } else {
            block = readBuffer.data();
            count = got;
        }
        while (count > 0 && !FStop) {
            bool taken;
            {
                std::lock_guard<std::mutex> lock(FLock);
                taken = out->WriteFloat(block, count);
                // The device counts output frames, so they are scaled back to file frames: 2000
                // played at Speed 1.5 from frame 1000 gives 4000.
                FPlayPosition = int32_t(std::lrint(double(out->GetPosition()) * Speed)) + StartPosition;
            }
            if (taken)
                break;
            // The device refused the block; the same one is offered again after the pause, and
            // FStop is checked between tries so that Terminate is not kept waiting.
            QThread::msleep(10);
        }
    }
    std::lock_guard<std::mutex> lock(FLock);
    FOut = nullptr;
    out.reset();
}
