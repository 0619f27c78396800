/*
 * Plays one sound file through once on a thread of its own. run() waits half a second, then
 * decodes blocks of up to 256 float frames through a loader and pushes them into a device opened
 * with the file's rate and channels. Once the loader has no more frames, the loop keeps polling
 * the played position until the device has played them all, stops by itself, a stop is requested
 * or the time limit passes. FileName and DevNr are read without a lock, so they must be set before
 * start().
 */
#include "mainwindow/core/KlsWelcomeSound.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "platform/core/Clock.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <array>
#include <memory>

TWelcomeSound::TWelcomeSound(QObject *Owner) : QThread(Owner) {}

TWelcomeSound::~TWelcomeSound()
{
    // The thread reads members of this object, so it must have ended before they are destroyed. A
    // stop during the opening sleep takes effect only when that sleep is over.
    requestInterruption();
    wait();
}

bool TWelcomeSound::Stopping() const
{
    return isInterruptionRequested();
}

void TWelcomeSound::run()
{
    kls::Clock &clock = kls::clock();
    clock.sleep(500);

    TWav wav;
    InitWav(wav, FileName, 44100, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, true);
    TWavLoad *loader = nullptr;
    if (!Stopping() && OpenAudioFileByExtension(nullptr, FileName, wav, loader) == oaOpened && loader) {
        const int rate = wav.Frequency > 0 ? wav.Frequency : 44100;
        const int channels = wav.Stereo ? 2 : 1;
        const int bits = ReadPlayBits();
        const int64_t frames = wav.NumSamples;
        std::unique_ptr<TWavOut> device(CreateWavOut(nullptr, ReadDriverMode()));
        device->SetDevNr(DevNr);
        device->SetFrequency(rate);
        device->SetChannels(channels);
        device->SetBitsPerSample(bits);
        // Three seconds of PCM: 44100 Hz, 16 bits and stereo give 44100 * 3 * 16 / 8 * 2 = 529200
        // bytes.
        device->SetBufferSize(rate * 3 * bits / 8 * channels);
        device->SetOpen(true);
        if (device->Open())
            device->SetStart(true);
        FDeviceStarted = device->Start();

        // Ten times the sound's length at most, whatever the device does.
        const qint64 limitMs = frames * 10000 / rate;
        const qint64 startMs = clock.now();
        auto overdue = [&] { return clock.now() - startMs > limitMs; };
        std::array<TStereoFrame, 256> block{};
        while (!Stopping() && device->Start()) {
            if (device->GetPosition() >= frames || overdue())
                break;
            const int n = loader->ReadSamples(block.data(), int(block.size()));
            if (n <= 0) {
                clock.sleep(10);
                // A sound shorter than the device's start threshold plays too.
                if (device->GetByteCount() == 0)
                    device->Flush();
                continue;
            }
            // A device that takes nothing more must not hold the thread.
            while (!device->WriteFloat(block.data(), n) && !Stopping() && !overdue())
                clock.sleep(10);
        }
        device->SetStart(false);
        device->SetOpen(false);
    }
    delete loader;
    wav = TWav{};
}
