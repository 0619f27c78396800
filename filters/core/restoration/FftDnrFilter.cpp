/*
 * Subtracts a continuously updated noise estimate from an MDCT spectrum, hop by hop. ProcessFrame
 * follows the band level of each channel at every frame, gives out a frame synthesized earlier and
 * stores the new one. Once FSize frames are in, BlockSteps analyses them, updates the noise
 * estimate and the gate, edits the magnitudes and synthesizes the output that the next hop reads.
 * FFirstBlock and FStartUp govern how fast the trackers move until the start-up ramp ends.
 * SetFrequency rebuilds whatever depends on the rate, and Reset clears the state of the run.
 */
#include "filters/core/restoration/FftDnrFilter.h"

#include "wavedata/core/dsp/Faltung.h"
#include "wavedata/core/dsp/MdctPro2.h"

#include <algorithm>
#include <cmath>

namespace {

int RoundInt(double x)
{
    return int(std::nearbyint(x));
}

constexpr float FirstSoundLevel = 1.5e-4f; // about -76 dB
constexpr float EstimateLevel = 1e-4f;     // the noise estimate follows above it

} // namespace

TFFTDNRFilter::TFFTDNRFilter()
    : FTransform(std::make_unique<TMDCTpro2Stereo>())
{
    // Sized once for the largest hop, so a change of rate needs no new allocation here; only the
    // first FSize entries are used.
    FSpectrum[0].assign(MaxSize, 0.0f);
    FSpectrum[1].assign(MaxSize, 0.0f);
    // Has to come before Reset, which dereferences the detectors created here. FSampleRate is
    // still 0, so the early return for an unchanged rate is not taken.
    SetFrequency(44100);
    Reset();
}

TFFTDNRFilter::~TFFTDNRFilter() = default;

void TFFTDNRFilter::SetFrequency(int Hz)
{
    Hz = std::max(Hz, 1000);
    // An unchanged rate leaves the delay ring, the detectors and the transform as they are, so
    // Start needs its own Reset to clear them.
    if (Hz == FSampleRate)
        return;
    FSampleRate = Hz;
    FHalfRate = Hz / 2;
    if (Hz >= 44000) {
        FSize = 2048;
        FLoKHz = 4;
        FHiKHz = 12;
    } else if (Hz >= 22000) {
        FSize = 1024;
        FLoKHz = 3;
        FHiKHz = 11;
    } else {
        FSize = 512;
        FLoKHz = 2;
        FHiKHz = 5;
    }
    // Entry i is the first bin of the band from i to i + 1 kHz. At 44100 Hz a band spans about
    // 92.9 bins: band 4 covers bins 372 to 463. Edges past the half rate are clamped to FSize,
    // which leaves empty bands that QuietBands has to skip.
    for (int i = 0; i < 26; ++i)
        FBandBins[i] = std::min(RoundInt(i * 1000.0 / FHalfRate * FSize), FSize);
    FTransform->SetSize(FSize);
    FDelayRing.assign(size_t(2 * FSize), TStereoFrame{0.0f, 0.0f});
    FRingIndex = 0;
    FInputIndex = 0;

    // The detectors pass the band in which the noise floor is searched.
    float response[16] = {};
    // The response has 16 points up to the half rate. At 44100 Hz, 4 to 12 kHz gives points 3 to
    // 9.
    const int lo = RoundInt(FLoKHz * 1000.0 / FHalfRate * 16);
    int hi = RoundInt(FHiKHz * 1000.0 / FHalfRate * 16);
    if (hi > 14)
        hi = 15;
    for (int i = std::max(lo, 0); i <= hi && i < 16; ++i)
        response[i] = 1.0f;
    for (auto &bandPass : FBandPass)
        bandPass = std::make_unique<TFaltung>(response, 16, false);

    UpdateLevels();
    FLowWeight.assign(FSize, 1.0f);
    // Raised cosine from 0 at bin 0 to 1 at 500 Hz (bin 46 at 44100 Hz): the subtraction fades out
    // towards the lowest bins.
    const int g = RoundInt(500.0 / FHalfRate * FSize);
    for (int i = 0; i <= g && i < FSize && g > 0; ++i)
        FLowWeight[i] = float((1.0 - std::cos(M_PI * i / g)) * 0.5);
    SetLowpassFrequency(int(FLowpassFrequency));
    SetBandPassHoldTime(FHoldTime);
    SetBandPassAttackTime(FAttackTime);
    SetBandPassDecayTime(FDecayTime);
}

void TFFTDNRFilter::UpdateLevels()
{
    // Offset between MDCT magnitudes and the dB scale of the settings; it grows by 3 dB when the
    // hop doubles. For 2048 bins it is 3 * log2(8192) = 39 dB, so a minimum of -120 dB becomes
    // -159 dB on the magnitude scale.
    FGainOffsetDb = float(3.0 * std::log2(4.0 * FSize));
    FNoiseMinimumScaled = float(std::pow(10.0, FNoiseMinimumDB / 20.0) / std::pow(10.0, FGainOffsetDb / 20.0));
    FNoiseMinimumScaledDb = FNoiseMinimumDB - FGainOffsetDb;
}

void TFFTDNRFilter::SetLowpassFrequency(int Hz)
{
    FLowpassFrequency = float(Hz);
    FLowpassCurve.assign(FSize, 1.0f);
    const double x = double(Hz) / FHalfRate * FSize;
    // The slope runs from 2 % below the cutoff to 2 % above it. 21000 Hz at a rate of 44100 lies
    // at bin 1950.5, which gives lo = 1912 and hi = 1989.
    const int hi = std::clamp(RoundInt(1.02 * x), 1, FSize - 1);
    int lo = std::clamp(RoundInt(x / 1.02), 0, FSize - 1);
    // A cutoff at or above the top bin leaves the curve at 1 throughout, so nothing is filtered.
    if (lo >= FSize - 1)
        return;
    // Keeps hi - lo at least 1, since the slope divides by it.
    if (lo >= hi)
        lo = hi - 1;
    std::fill(FLowpassCurve.begin() + hi, FLowpassCurve.end(), 0.0f);
    // 96 dB down across the 4 % band.
    for (int j = lo; j <= hi; ++j)
        FLowpassCurve[j] = float(std::pow(10.0, -96.0 * (j - lo) / (hi - lo) / 20.0));
}

void TFFTDNRFilter::SetBandPassAttackTime(float Ms)
{
    FAttackTime = Ms;
    // Weight of the old value in the smoothing (new + a * old) / (a + 1), so each frame covers 1 /
    // (a + 1) of the distance. 0.1 ms at 44100 Hz gives a = 1.323.
    FAttackCoef = float(FSampleRate * 0.3 * 0.001 * Ms);
}

void TFFTDNRFilter::SetBandPassDecayTime(float Ms)
{
    FDecayTime = Ms;
    FDecayCoef = float(FSampleRate * 0.3 * 0.001 * Ms);
}

void TFFTDNRFilter::SetBandPassHoldTime(float Ms)
{
    FHoldTime = Ms;
    FHoldSamples = RoundInt(Ms * 0.001 * FSampleRate);
    FHoldCounter = 0;
}

void TFFTDNRFilter::SetNoiseMinimumDB(float dB)
{
    FNoiseMinimumDB = dB;
    UpdateLevels();
}

void TFFTDNRFilter::SetStereo(bool Value)
{
    FStereo = Value;
    FTransform->SetStereo(Value);
}

void TFFTDNRFilter::ApplySettings(const TFFTDNRFilterSettings &Settings)
{
    // Works on a normalized copy; the caller's settings stay untouched.
    TFFTDNRFilterSettings s = Settings;
    s.Normalize();
    SetLowpassFrequency(s.LowpassFrequency);
    SetBandPassAttackTime(s.BandPassAttackTimeX10 / 10.0f);
    SetBandPassDecayTime(s.BandPassDecayTimeX10 / 10.0f);
    SetBandPassHoldTime(s.BandPassHoldTimeX10 / 10.0f);
    SetNoiseMinimumDB(float(s.NoiseMinimum));
    ExtractNoise = s.ExtractNoise;
}

void TFFTDNRFilter::Reset()
{
    FFirstBlock = true;
    FStartUp = true;
    FStartUpAttackScale = 0.0f;
    FStartUpDepth = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
        FGate[ch] = FNoise[ch] = 1e-4f;
        // In silence the peak shrinks by 10/11 per frame, so 0.05 is below FirstSoundLevel after
        // about 61 frames. That is well inside the shortest hop, so this start value alone does
        // not end the first-block state.
        FPeak[ch] = FSlowLevel[ch] = FBandLevel[ch] = 0.05f;
        FBandPass[ch]->Reset();
    }
    FInputIndex = 0;
    FStartUpCount = 0;
    FRingIndex = 0;
    FHoldCounter = 0;
    std::fill(FDelayRing.begin(), FDelayRing.end(), TStereoFrame{0.0f, 0.0f});
    FTransform->Clear();
    std::fill(FTransform->Input.begin(), FTransform->Input.end(), TStereoFrame{0.0f, 0.0f});
    std::fill(FTransform->Output.begin(), FTransform->Output.end(), TStereoFrame{0.0f, 0.0f});
}

float TFFTDNRFilter::ToDb(bool WithOffset, float x) const
{
    if (x > FNoiseMinimumScaled)
        return 20.0f * std::log10(x) + (WithOffset ? FGainOffsetDb : 0.0f);
    return WithOffset ? FNoiseMinimumScaledDb : FNoiseMinimumScaledDb - FGainOffsetDb;
}

float TFFTDNRFilter::FromDb(bool WithOffset, float d) const
{
    return std::pow(10.0f, (WithOffset ? d - FGainOffsetDb : d) / 20.0f);
}

float TFFTDNRFilter::GetNoiseFloorDb(int Ch) const
{
    return Ch < 0 || Ch > 1 ? 0.0f : ToDb(true, FNoise[Ch]);
}

float TFFTDNRFilter::GetNoiseLevelDb(int Ch) const
{
    return Ch < 0 || Ch > 1 ? 0.0f : ToDb(true, FGate[Ch]);
}

void TFFTDNRFilter::ProcessFrame(const TStereoFrame &In, TStereoFrame &Out)
{
    const float input[2] = {In.Left, In.Right};
    for (int ch = 0; ch < Channels(); ++ch) {
        const float y = std::fabs(FBandPass[ch]->Process(input[ch]));
        // Rises at once and falls by a eleventh of the distance per frame, which bridges the zero
        // crossings of the rectified band signal.
        FPeak[ch] = y > FPeak[ch] ? y : (y + 10.0f * FPeak[ch]) / 11.0f;
        if (FFirstBlock) {
            FBandLevel[ch] = FPeak[ch];
        } else {
            // The small scale early in the ramp makes the level follow a rise almost directly;
            // full smoothing comes in gradually.
            const float a = FStartUp ? FAttackCoef * FStartUpAttackScale : FAttackCoef;
            if (FPeak[ch] > FBandLevel[ch]) {
                FBandLevel[ch] = (FPeak[ch] + a * FBandLevel[ch]) / (a + 1.0f);
                FHoldCounter = 0;
            } else if (++FHoldCounter > FHoldSamples) {
                FBandLevel[ch] = (FPeak[ch] + FDecayCoef * FBandLevel[ch]) / (FDecayCoef + 1.0f);
            }
        }
    }

    // Read before the slot is overwritten below, so the ring of 2 * FSize frames delays by exactly
    // its length and stays aligned with the synthesized output.
    const TStereoFrame delayed = FDelayRing[FRingIndex];
    const TStereoFrame processed = FTransform->Output[FInputIndex];
    if (ByPass)
        Out = delayed;
    else if (ExtractNoise)
        Out = TStereoFrame{delayed.Left - processed.Left, delayed.Right - processed.Right};
    else
        Out = processed;
    FDelayRing[FRingIndex] = In;
    if (++FRingIndex == int(FDelayRing.size()))
        FRingIndex = 0;

    FTransform->Input[FInputIndex++] = In;
    if (!FFirstBlock && FStartUp) {
        ++FStartUpCount;
        // The subtraction reaches full depth after half a second, while the tracker scale grows
        // with the fourth power over two seconds: after one second it is only 0.5^4 = 0.0625.
        FStartUpDepth = std::min(1.0f, float(FStartUpCount) / (0.5f * FSampleRate));
        const float t = float(FStartUpCount) / (2.0f * FSampleRate);
        FStartUpAttackScale = t * t * t * t;
        if (FStartUpCount >= 2 * FSampleRate)
            FStartUp = false;
    }
    if (FInputIndex == FSize) {
        FInputIndex = 0;
        BlockSteps();
    }
}

float TFFTDNRFilter::QuietBands(int Ch) const
{
    const std::vector<float> &mag = FSpectrum[Ch];
    float bands[26];
    int count = 0;
    for (int j = FLoKHz; j <= FHiKHz && j < 25; ++j) {
        const int from = FBandBins[j], to = FBandBins[j + 1];
        if (from >= FSize || to <= from) {
            bands[count++] = 1001.0f;
            continue;
        }
        double sum = 0.0;
        for (int k = from; k < to; ++k)
            sum += mag[k];
        // Clipping at 1.25 times the mean keeps single tones from raising a band. Nine bins of 1
        // and one of 11 have mean 2 and limit 2.5, so the band counts as 1.15.
        const float limit = float(1.25 * sum / (to - from));
        double clipped = 0.0;
        for (int k = from; k < to; ++k)
            clipped += std::min(mag[k], limit);
        bands[count++] = float(clipped / (to - from));
    }
    // The three smallest below 1000, each band taken once.
    float total = 0.0f;
    for (int pick = 0; pick < 3; ++pick) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            if (bands[i] < 1000.0f && (best < 0 || bands[i] < bands[best]))
                best = i;
        }
        if (best < 0) {
            total += 1000.0f;
        } else {
            total += bands[best];
            bands[best] = 1001.0f;
        }
    }
    return total / 3.0f;
}

void TFFTDNRFilter::BlockSteps()
{
    FTransform->Analyze();
    const float depth = FStartUp ? FStartUpDepth : 1.0f;
    for (int ch = 0; ch < Channels(); ++ch) {
        TMDCTpro2 &channel = ch == 0 ? FTransform->Left() : *FTransform->Right();
        std::vector<float> &mag = channel.Magnitude;

        float &slow = FSlowLevel[ch];
        const float band = FBandLevel[ch];
        if (FFirstBlock) {
            slow = band;
        } else if (band > slow) {
            // The slow level covers 1/501 of a rise per hop but half of a fall, so a sudden loud
            // passage leaves it far below the band level.
            const float rise = FStartUp ? FSlowRise * FStartUpAttackScale : FSlowRise;
            slow = (band + rise * slow) / (rise + 1.0f);
        } else {
            slow = (band + FSlowFall * slow) / (FSlowFall + 1.0f);
        }

        std::copy(mag.begin(), mag.begin() + FSize, FSpectrum[ch].begin());

        const float c = QuietBands(ch);
        if (band >= EstimateLevel) {
            // The louder the band, the slower the estimate rises, so that programme material is
            // not learned as noise: k is 3.24 at a level of 1e-4 and reaches the cap of 5000 at
            // 0.01. A drop is followed by half per hop.
            float k = (8000.0f * band + 1.0f) * (8000.0f * band + 1.0f);
            k = std::min(k, 5000.0f);
            if (FStartUp)
                k *= FStartUpAttackScale;
            float &noise = FNoise[ch];
            if (FFirstBlock)
                noise = c;
            else if (c > noise)
                noise = (c + k * noise) / (k + 1.0f);
            else
                noise = (c + noise) / 2.0f;
        }

        // Ratio of slow to current level. Steady or falling material gives r >= 1 and b = +1 dB; a
        // band at twice the slow level gives r = 0.5 and b = -2 dB, down to -20 dB for strong
        // transients. A nearly silent band counts as steady, which avoids dividing by zero.
        const float r = band <= 1e-8f ? 1.0f : slow / band;
        float b;
        if (r >= 1.0f)
            b = 1.0f;
        else if (r <= 1e-15f)
            b = -FGateRange;
        else
            b = FGateSlope * (-1.0f / r);
        b = std::clamp(b, -FGateRange, FGateRange);
        FGate[ch] = FromDb(true, ToDb(true, FNoise[ch]) + FNoiseGapDb + b);

        const float gate = depth * FGate[ch];
        // The lower bound keeps magnitudes positive where the gate exceeds the bin or the low-pass
        // curve is 0.
        for (int j = 0; j < FSize; ++j)
            mag[j] = std::max((mag[j] - gate * FLowWeight[j]) * FLowpassCurve[j], FNoiseMinimumScaled);
    }
    FTransform->Synthesize();
    // Cleared only after all channels are done, so the first hop with sound still copies its
    // levels straight into the trackers.
    if (FBandLevel[0] >= FirstSoundLevel || (FStereo && FBandLevel[1] >= FirstSoundLevel))
        FFirstBlock = false;
}

void TFFTDNRFilter::ProcessStereo(TStereoFrame *Frames, int Count)
{
    for (int i = 0; i < Count; ++i) {
        // A copy is needed because ProcessFrame writes Out before it stores In; with both on the
        // same frame, the output would be fed back as input.
        const TStereoFrame in = Frames[i];
        ProcessFrame(in, Frames[i]);
    }
}

void TFFTDNRFilter::ProcessMono(float *Samples, int Count)
{
    // Mono for the call: only the left channel's detector and spectrum run;
    // the transform keeps its channels, so nothing is allocated per call.
    const bool stereo = FStereo;
    FStereo = false;
    for (int i = 0; i < Count; ++i) {
        TStereoFrame out;
        ProcessFrame(TStereoFrame{Samples[i], Samples[i]}, out);
        Samples[i] = out.Left;
    }
    FStereo = stereo;
}

void TFFTDNRFilter::Start(const TFilterFormat &Format)
{
    // Rate first, so that the settings are converted with the run's hop size; Reset last, so that
    // the run starts with clean trackers and an empty delay ring.
    SetFrequency(Format.Frequency);
    SetStereo(Format.Stereo);
    ApplySettings(FSettings);
    Reset();
}
