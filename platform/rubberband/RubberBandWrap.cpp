#include "platform/rubberband/RubberBandWrap.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using RubberBand::RubberBandStretcher;

constexpr long InputBlock = 1024;

struct TRubberBand {
    std::unique_ptr<RubberBandStretcher> Stretcher;
    TRubberBandReadCallback Read = nullptr;
    long Channels = 1;
    std::vector<float> In;                 // interleaved, as read
    std::vector<std::vector<float>> Split; // one line per channel for the stretcher
    std::vector<float *> Lines;
    size_t Drop = 0;      // start-up output still to discard
    bool Started = false; // the start pad has been fed
    bool Ended = false;   // the input ended and the stretcher was told
    // Output the input read so far stands for (each block at the time factor
    // it was read with), and output delivered: after the end no more than
    // the input's share is given, not the stretcher's flushed tail.
    double Owed = 0.0;
    double Delivered = 0.0;
};

bool InFactorRange(double V) { return std::isfinite(V) && V >= 0.125 && V <= 8.0; }

} // namespace

void *wrapRubberBandCreate(long Lambda, long Quality, long Channels, float SampleRate, TRubberBandReadCallback ReadCallback)
{
    (void)Lambda;
    if (Channels < 1 || Channels > 2 || !ReadCallback || !(SampleRate >= 1000.0f && SampleRate <= 768000.0f))
        return nullptr;
    // The finer engine holds a tone's pitch to a fraction of a hertz; the
    // faster one wanders by a few tenths of a percent. Stereo channels are
    // analysed together: stretched apart, near-mono material drifts between
    // the sides and its image smears.
    RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime |
                                           RubberBandStretcher::OptionEngineFiner |
                                           RubberBandStretcher::OptionChannelsTogether;
    if (Quality < 301 || Quality > 303)
        options |= RubberBandStretcher::OptionWindowShort;
    auto d = std::make_unique<TRubberBand>();
    d->Stretcher = std::make_unique<RubberBandStretcher>(size_t(SampleRate), size_t(Channels), options);
    d->Stretcher->setMaxProcessSize(InputBlock);
    d->Read = ReadCallback;
    d->Channels = Channels;
    d->In.resize(size_t(InputBlock * Channels));
    d->Split.assign(size_t(Channels), std::vector<float>(InputBlock));
    for (auto &line : d->Split)
        d->Lines.push_back(line.data());
    return d.release();
}

void wrapRubberBandDestroy(void *Handle) { delete static_cast<TRubberBand *>(Handle); }

long wrapRubberBandSetProperty(long Property, double Value, void *Handle)
{
    auto *d = static_cast<TRubberBand *>(Handle);
    if (!d || !InFactorRange(Value))
        return -1;
    if (Property == kRubberBandPropertyPitchFactor)
        d->Stretcher->setPitchScale(Value);
    else if (Property == kRubberBandPropertyTimeFactor)
        d->Stretcher->setTimeRatio(Value);
    else
        return -1;
    return 0;
}

long wrapRubberBandGetInputBufferSizeInFrames(void *Handle) { return Handle ? InputBlock : 0; }

long wrapRubberBandProcess(float *Output, long Frames, void *UserData, void *Handle)
{
    auto *d = static_cast<TRubberBand *>(Handle);
    if (!d || !Output || Frames <= 0)
        return 0;
    RubberBandStretcher &s = *d->Stretcher;
    const size_t channels = size_t(d->Channels);
    if (!d->Started) {
        // Fed silence first, the stretcher's start-up lies wholly before
        // the input's first sample; that much output is dropped.
        std::vector<float> pad(s.getPreferredStartPad(), 0.0f);
        const std::vector<const float *> p(channels, pad.data());
        if (!pad.empty())
            s.process(p.data(), pad.size(), false);
        d->Drop = s.getStartDelay();
        d->Started = true;
    }
    long done = 0;
    while (done < Frames) {
        int available = s.available();
        if (available < 0)
            break; // everything delivered after the end
        if (available > 0) {
            if (d->Drop > 0) {
                const size_t n = std::min<size_t>({d->Drop, size_t(available), InputBlock});
                d->Drop -= s.retrieve(d->Lines.data(), n);
                continue;
            }
            long want = std::min<long>({long(available), Frames - done, InputBlock});
            if (d->Ended) {
                want = std::min<long>(want, long(std::nearbyint(d->Owed - d->Delivered)));
                if (want <= 0)
                    break;
            }
            const long got = long(s.retrieve(d->Lines.data(), size_t(want)));
            float *out = Output + done * d->Channels;
            for (long i = 0; i < got; ++i)
                for (size_t c = 0; c < channels; ++c)
                    *out++ = d->Split[c][size_t(i)];
            done += got;
            d->Delivered += got;
            continue;
        }
        if (d->Ended)
            break;
        const long want = std::clamp<long>(long(s.getSamplesRequired()), 1, InputBlock);
        const long got = std::clamp<long>(d->Read(d->In.data(), want, UserData), 0, want);
        for (long i = 0; i < got; ++i)
            for (size_t c = 0; c < channels; ++c)
                d->Split[c][size_t(i)] = d->In[size_t(i) * channels + c];
        d->Ended = got < want;
        d->Owed += got * s.getTimeRatio();
        s.process(d->Lines.data(), size_t(got), d->Ended);
    }
    return done;
}
