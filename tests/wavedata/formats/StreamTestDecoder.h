#pragma once
// A stream decoder for raw 16-bit stereo PCM at 44,100 Hz, and a stream
// loader that uses it: the loader's download, thread and store tested apart
// from any codec.

#include "wavedata/core/formats/WavLoadStream.h"

#include <QByteArray>

class TPcmStreamDecoder : public TWavLoadStreamDecoder {
public:
    void Feed(const uint8_t *Bytes, int Count) override
    {
        FPending.append(reinterpret_cast<const char *>(Bytes), Count);
        const int frames = int(FPending.size() / 4);
        for (int i = 0; i < frames; ++i) {
            const auto *p = reinterpret_cast<const uint8_t *>(FPending.constData()) + 4 * i;
            Queue(MakeStereo(SmallIntToFloat(int16_t(p[0] | p[1] << 8)), SmallIntToFloat(int16_t(p[2] | p[3] << 8))));
        }
        FPending.remove(0, frames * 4);
        FFrequency = 44100;
        FStereo = true;
    }

private:
    QByteArray FPending;
};

class TWavLoadStreamPcm : public TWavLoadStream {
public:
    using TWavLoadStream::TWavLoadStream;

protected:
    std::unique_ptr<TWavLoadStreamDecoder> CreateDecoder() override { return std::make_unique<TPcmStreamDecoder>(); }
    TWavLoadStream *NewTwin(QObject *AOwner) override { return new TWavLoadStreamPcm(AOwner); }
};
