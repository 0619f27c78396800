/*
 * Plays the end signal on a detached thread and lets other threads query, stop or await it. The
 * threads share two atomic flags: play() claims playing and playSound clears it at its end, while
 * closing is set by StopEndSignal and checked on each round of the loop. To end quickly, call
 * StopEndSignal before WaitForEndSignal; otherwise the wait lasts until the sound has finished.
 */
#include "mainwindow/forms/KlsEndSignalSound.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "platform/core/Clock.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> playing{false};
std::atomic<bool> closing{false};

void playSound()
{
    TCfg cfg;
    ReadCfg(cfg);
    TWav wav;
    InitWav(wav, QString(), 44100, 16, true, TWavFileType::None, TWavFileFormat::None, true);
    TWavLoad *loader = nullptr;
    if (OpenAudioFileByExtension(nullptr, ProgramFolder() + QStringLiteral("endsignal.mp3"), wav, loader) == oaOpened &&
        loader && wav.Frequency > 0) {
        std::unique_ptr<TWavOut> out(CreateWavOut(nullptr, ReadDriverMode()));
        if (out) {
            const int channels = wav.Stereo ? 2 : 1;
            out->SetDevNr(cfg.PlaybackDevice);
            out->SetFrequency(wav.Frequency);
            out->SetChannels(channels);
            out->SetBitsPerSample(cfg.PlayBits);
            // Room for three seconds: 44100 Hz, 16 bits and stereo give 44100 * 3 * 2 * 2 = 529200
            // bytes.
            out->SetBufferSize(wav.Frequency * 3 * (cfg.PlayBits / 8) * channels);
            out->SetOpen(true);
            out->SetStart(true);
            const qint64 start = kls::clock().now();
            // Ten times the length of the sound: 88200 samples at 44100 Hz last 2 seconds, so the
            // limit is 20000 ms.
            const double limitMs = double(wav.NumSamples) * 10000.0 / wav.Frequency;
            std::vector<TStereoFrame> frames(256);
            int pending = 0;
            while (out->Start() && !closing) {
                if (out->GetPosition() >= wav.NumSamples)
                    break;
                if (double(kls::clock().now() - start) > limitMs)
                    break; // a device that never plays is abandoned
                // Frames the device refused stay pending and are offered again; reading on before
                // they are taken would lose them.
                if (pending == 0)
                    pending = loader->ReadSamples(frames.data(), int(frames.size()));
                // Nothing left to read, but the device may still be playing, so the loop goes on
                // until the position reaches the end.
                if (pending == 0) {
                    kls::clock().sleep(10);
                    if (out->GetPosition() == 0)
                        out->Flush(); // a short sound starts
                    continue;
                }
                if (out->WriteFloat(frames.data(), pending))
                    pending = 0;
                else
                    kls::clock().sleep(10);
            }
            out->SetStart(false);
            out->SetOpen(false);
        }
    }
    if (loader) {
        loader->Close();
        delete loader;
    }
    // Emptied by hand, as its destructor would run only after the flag below is cleared and a
    // waiting thread may have moved on.
    wav = TWav{};
    playing = false;
}

class TEndOfSignalSound : public kls::EndSignalPlayer {
public:
    void play() override
    {
        bool expected = false;
        // Test and claim in one step: of two simultaneous calls one starts the sound and the other
        // is dropped.
        if (!playing.compare_exchange_strong(expected, true))
            return;
        // Reset only after the claim, so that a dropped call cannot cancel a stop meant for the
        // sound still playing.
        closing = false;
        // The thread ends by itself and clears the flag.
        std::thread(playSound).detach();
    }
};

} // namespace

kls::EndSignalPlayer &EndSignalSound()
{
    static TEndOfSignalSound sound;
    return sound;
}

bool EndSignalPlaying()
{
    return playing;
}

// Returns at once without waiting. With no sound playing it has no lasting effect, since the next
// play() clears the flag.
void StopEndSignal()
{
    closing = true;
}

void WaitForEndSignal()
{
    while (playing)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
