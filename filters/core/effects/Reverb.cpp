/*
 * Adds reverberation by running the sound through simulated rooms. A room is one or two rings on
 * which a row of all-passes works; a late tap goes through a low-pass and back in, and a few taps
 * are summed as the output. The processor keeps a room per channel, chooses their input by the
 * stereo flag and MonoReverb, and adds the dry signal. Recompute turns a room's times into frames
 * when rate or pre-delay changes; as this clears filter history and may clear rings, the setters
 * skip equal values.
 */
#include "filters/core/effects/Reverb.h"

#include "foundation/core/config/SettingsKeys.h"
#include "wavedata/core/dsp/Faltung.h"

#include <algorithm>
#include <cmath>

void TReverbFifo::Clear()
{
    std::fill(FItems.begin(), FItems.end(), 0.0);
    FPos = 0;
}

// The array is the smallest power of two above N, which gives a mask for wrapping: 5645 frames
// take 8192 cells, and 8192 take 16384. The contents are lost unless the size stays the same.
void TReverbFifo::SetSize(int N)
{
    N = std::max(N, 1);
    if (N == FSize)
        return;
    FSize = N;
    int cells = 1;
    while (cells <= N)
        cells *= 2;
    FMask = cells - 1;
    FItems.assign(cells, 0.0);
    FPos = 0;
}

// This and SetLength both derive the output tap, so they may be called in either order: input tap
// 441 and length 970 end at 1410.
void TReverbAllPass::SetTap(int T)
{
    FInputTap = T;
    FOutputTap = T + FLength - 1;
}

void TReverbAllPass::SetLength(int N)
{
    FLength = N;
    FOutputTap = FInputTap + N - 1;
}

TReverbLoPass::TReverbLoPass()
{
    SetCutoff(0.25);
}

// X is the cut-off as a share of half the sample rate, counted in eighths. 0.25 gives k = 2: steps
// 0 and 1 pass in full and step 2 at 0.1, which softens the edge.
void TReverbLoPass::SetCutoff(double X)
{
    float response[16] = {};
    // Below about 4.3 kHz of rate the cut-off index would leave the array;
    // the filter then passes everything it can describe.
    const int k = std::clamp(int(std::nearbyint(X * 8.0)), 1, 15);
    for (int i = 0; i < k; ++i)
        response[i] = 1.0f;
    response[k] = 0.1f;
    const TFaltung fir(response, 8, false);
    std::copy(fir.Kernel(), fir.Kernel() + Taps, FKernel);
    Reset();
}

void TReverbLoPass::Reset()
{
    std::fill(std::begin(FDelay), std::end(FDelay), 0.0f);
    FPos = 0;
}

TReverbVirtualRoom::TReverbVirtualRoom(int Rings, int AllPasses, int OnSecondRing)
    : FRings(Rings), FAllPasses(AllPasses)
{
    // The last OnSecondRing all-passes work on ring 1, the others on ring 0: with 6 and 2, indexes
    // 0 to 3 and 4 to 5. They are given the ring's address, so FRings must not be resized
    // afterwards.
    for (int i = 0; i < AllPasses; ++i)
        FAllPasses[i].Bind(&FRings[i < AllPasses - OnSecondRing ? 0 : 1]);
}

TReverbVirtualRoom::~TReverbVirtualRoom() = default;

int TReverbVirtualRoom::MsToFrames(double Ms) const
{
    return int(std::nearbyint(Ms / 1000.0 * FRate));
}

void TReverbVirtualRoom::SetFrequency(int Rate)
{
    Rate = std::max(Rate, 1);
    if (Rate != FRate) {
        FRate = Rate;
        Recompute();
    }
}

void TReverbVirtualRoom::SetPreDelay(int Ms)
{
    Ms = std::max(Ms, 0);
    if (Ms != FPreDelay) {
        FPreDelay = Ms;
        Recompute();
    }
}

void TReverbVirtualRoom::Reset()
{
    for (TReverbFifo &ring : FRings)
        ring.Clear();
    FLoPass.Reset();
}

// Shifted moves the tap by the pre-delay but leaves the length: with 20 ms, a tap at 24 ms goes to
// 44 and still spans its 35 ms.
void TReverbVirtualRoom::SetAllPass(int N, double TapMs, double LengthMs, double G, bool Shifted)
{
    TReverbAllPass &a = FAllPasses[N];
    a.SetTap(MsToFrames((Shifted ? FPreDelay : 0) + TapMs));
    a.SetLength(MsToFrames(LengthMs));
    a.Gain = G;
}

namespace {

// The block and single-sample entries of a room over its own inline Sample.
template <class TRoom>
class TRoomOf : public TReverbVirtualRoom {
public:
    using TReverbVirtualRoom::TReverbVirtualRoom;
    double Process(double X) final { return static_cast<TRoom *>(this)->Sample(X); }
    void ProcessBlock(const double *In, double *Out, int Count) final
    {
        // The cast holds only if a room passes itself as TRoom. It lets one virtual call cover the
        // whole block, with Sample bound at compile time.
        TRoom &room = *static_cast<TRoom *>(this);
        for (int i = 0; i < Count; ++i)
            Out[i] = room.Sample(In[i]);
    }
};

class TSmallRoom final : public TRoomOf<TSmallRoom> {
public:
    // A virtual call in the base constructor would not reach this override, so the room calls
    // Recompute itself.
    TSmallRoom() : TRoomOf(1, 5) { Recompute(); }
    void Recompute() override
    {
        const double p = FPreDelay;
        // The all-passes must end inside the ring: the fourth spans 61 to 127 ms of 128. The
        // pre-delay shifts the taps and lengthens the ring alike, so the margin stays.
        SetAllPass(0, 24, 35, 0.3);
        SetAllPass(1, 25, 22, 0.4);
        SetAllPass(2, 48, 8.3, 0.6);
        SetAllPass(3, 61, 66, 0.1);
        SetAllPass(4, 70, 30, 0.4);
        FA = MsToFrames(p + 60);
        // One less than the ring's size: at 44100 Hz without pre-delay the size is 5645 and FB is
        // 5644.
        FB = MsToFrames(p + 128) - 1;
        FRings[0].SetSize(MsToFrames(p + 128));
        FLoPass.SetCutoff(4200.0 / (FRate / 2.0));
    }
    double Sample(double X)
    {
        for (TReverbAllPass &a : FAllPasses)
            a.Step();
        TReverbFifo &r = FRings[0];
        // The feedback is read before Put adds the new sample, the output taps after it; another
        // order would change the loop's timing.
        const double fb = FLoPass.Process(float(r.Tap(FB)));
        r.Put(X + fb * Feedback);
        return 0.75 * r.Tap(FA) + 0.75 * r.Tap(FB);
    }
    int GetSampleDelay() const override { return FRings[0].Size() - std::min(FA, FB); }

private:
    int FA = 0, FB = 0;
};

class TMediumRoom final : public TRoomOf<TMediumRoom> {
public:
    // All-passes 5 and 6 work in the second ring.
    TMediumRoom() : TRoomOf(2, 6, 2) { Recompute(); }
    void Recompute() override
    {
        const double p = FPreDelay;
        SetAllPass(0, 0.1, 35, 0.3);
        SetAllPass(1, 1, 8.3, 0.7);
        SetAllPass(2, 10, 22, 0.5);
        SetAllPass(3, 41, 30, 0.5);
        // The pre-delay does not move the second ring.
        SetAllPass(4, 0.1, 39, 0.3, false);
        SetAllPass(5, 1, 9.8, 0.6, false);
        FA = MsToFrames(p + 36);
        FB = MsToFrames(p + 138) - 1;
        FC = MsToFrames(140);
        FFeedbackTap = MsToFrames(248) - 1;
        FRings[0].SetSize(MsToFrames(p + 138));
        FRings[1].SetSize(MsToFrames(248));
        // At 44100 Hz a step of the low-pass is about 2756 Hz wide, so 2500 Hz here and 2600 Hz in
        // the large room both round to k = 1.
        FLoPass.SetCutoff(2500.0 / (FRate / 2.0));
    }
    double Sample(double X)
    {
        for (TReverbAllPass &a : FAllPasses)
            a.Step();
        TReverbFifo &r1 = FRings[0], &r2 = FRings[1];
        // The rings feed each other, so a full round meets Feedback twice: 0.5 leaves 0.25. Only
        // the way back into the first ring goes through the low-pass.
        r2.Put(X + r1.Tap(FB) * Feedback);
        const double fb = FLoPass.Process(float(r2.Tap(FFeedbackTap)));
        r1.Put(X + fb * Feedback);
        return 0.75 * r1.Tap(FA) + 0.75 * r1.Tap(FB) + 0.75 * r2.Tap(FC);
    }
    int GetSampleDelay() const override
    {
        return std::min(FRings[1].Size() - FC, FRings[0].Size() - std::min(FA, FB));
    }

private:
    int FA = 0, FB = 0, FC = 0, FFeedbackTap = 0;
};

class TLargeRoom final : public TRoomOf<TLargeRoom> {
public:
    TLargeRoom() : TRoomOf(1, 7) { Recompute(); }
    void Recompute() override
    {
        const double p = FPreDelay;
        SetAllPass(0, 0.1, 8, 0.3);
        SetAllPass(1, 9, 12, 0.3);
        SetAllPass(2, 42, 87, 0.5);
        SetAllPass(3, 50, 62, 0.25);
        SetAllPass(4, 163, 120, 0.5);
        SetAllPass(5, 170, 76, 0.25);
        SetAllPass(6, 250, 30, 0.25);
        FA = MsToFrames(p + 25);
        FB = MsToFrames(p + 160);
        FC = MsToFrames(p + 285) - 1;
        FRings[0].SetSize(MsToFrames(p + 285));
        FLoPass.SetCutoff(2600.0 / (FRate / 2.0));
    }
    double Sample(double X)
    {
        for (TReverbAllPass &a : FAllPasses)
            a.Step();
        TReverbFifo &r = FRings[0];
        const double fb = FLoPass.Process(float(r.Tap(FC)));
        r.Put(X + fb * Feedback);
        // The early tap at 25 ms counts in full, the two later ones at 0.41; the last of them is
        // also the source of the feedback.
        return 0.41 * r.Tap(FB) + r.Tap(FA) + 0.41 * r.Tap(FC);
    }
    int GetSampleDelay() const override { return FRings[0].Size() - std::min({FA, FB, FC}); }

private:
    int FA = 0, FB = 0, FC = 0;
};

} // namespace

std::unique_ptr<TReverbVirtualRoom> TReverbVirtualRoom::Create(TReverbRoomType Type)
{
    switch (Type) {
    case TReverbRoomType::Small:
        return std::make_unique<TSmallRoom>();
    case TReverbRoomType::Medium:
        return std::make_unique<TMediumRoom>();
    case TReverbRoomType::Large:
        // Large leaves the switch for the common return, which also serves a value outside the
        // enumeration.
        break;
    }
    return std::make_unique<TLargeRoom>();
}

TReverbRoomType TReverbSettings::RoomType() const
{
    return Typ == 1 ? TReverbRoomType::Small : Typ == 2 ? TReverbRoomType::Medium : TReverbRoomType::Large;
}

namespace {

using TReverbKey = TSettingsKey<TReverbSettings>;
using RS = TReverbSettings;
// Typ: 1 small, 2 medium, any other value large.
const TReverbKey ReverbKeys[] = {
    {"OriginalVolume", &RS::OriginalVolume, -60, 0},
    {"ReverbVolume", &RS::ReverbVolume, -60, 0},
    {"Feedback", &RS::Feedback, 0, 100},
    {"Typ", &RS::Typ},
    {"MonoReverb", &RS::MonoReverb},
    {"Delay", &RS::Delay, 0, 100},
};

} // namespace

std::span<const TReverbKey> TReverbSettings::Keys()
{
    return ReverbKeys;
}

void TReverbSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
}

void TReverbSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TReverbSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

TReverbProcessor::TReverbProcessor()
{
    // The rooms must exist before SetSettings, which reaches into them. It would not make them
    // here, as it compares FSettings with itself and sees no change of type.
    CreateRooms();
    SetSettings(FSettings);
}

TReverbProcessor::~TReverbProcessor() = default;

void TReverbProcessor::CreateRooms()
{
    for (auto &room : FRoom) {
        room = TReverbVirtualRoom::Create(FSettings.RoomType());
        // Pre-delay and Feedback are still unset after this; the loop in SetSettings fills them
        // in.
        room->SetFrequency(FFrequency);
    }
}

void TReverbProcessor::SetSettings(const TReverbSettings &Settings)
{
    TReverbSettings s = Settings;
    s.Normalize();
    // Both comparisons need the old FSettings, while CreateRooms reads the new one, so the
    // assignment has to stand between them.
    const bool newRooms = s.RoomType() != FSettings.RoomType();
    const bool monoChanged = s.MonoReverb != FSettings.MonoReverb;
    FSettings = s;
    if (newRooms)
        CreateRooms();
    FDry = float(std::pow(10.0, s.OriginalVolume / 20.0));
    FWet = float(std::pow(10.0, s.ReverbVolume / 20.0));
    for (auto &room : FRoom) {
        room->SetPreDelay(s.Delay);
        room->Feedback = s.Feedback / 100.0;
        // The right room rests while MonoReverb is on, and the left one changes its input. Without
        // the reset, an old tail would sound when the right room is used again.
        if (monoChanged)
            room->Reset();
    }
}

void TReverbProcessor::SetFrequency(int Rate)
{
    FFrequency = std::max(Rate, 1);
    for (auto &room : FRoom)
        room->SetFrequency(FFrequency);
}

void TReverbProcessor::ResetState()
{
    for (auto &room : FRoom)
        room->Reset();
}

void TReverbProcessor::ProcessStereo(TStereoFrame *Frames, int Count)
{
    TReverbVirtualRoom &left = *FRoom[0], &right = *FRoom[1];
    const double o = FDry, r = FWet;
    // Rooms run a chunk at a time, each over its own input.
    for (int done = 0; done < Count; done += Chunk) {
        TStereoFrame *f = Frames + done;
        const int n = std::min(Chunk, Count - done);
        if (!FStereo) {
            for (int i = 0; i < n; ++i)
                FIn[0][i] = f[i].Left;
            left.ProcessBlock(FIn[0], FOut[0], n);
            for (int i = 0; i < n; ++i)
                f[i].Left = f[i].Right = float(r * FOut[0][i] + o * FIn[0][i]);
        } else if (FSettings.MonoReverb) {
            for (int i = 0; i < n; ++i)
                FIn[0][i] = (double(f[i].Left) + f[i].Right) * 0.5;
            left.ProcessBlock(FIn[0], FOut[0], n);
            for (int i = 0; i < n; ++i) {
                const double y = r * FOut[0][i];
                // FIn holds the mean of both channels here, so the dry part comes from the frame
                // itself and keeps its stereo image.
                f[i].Left = float(o * f[i].Left + y);
                f[i].Right = float(o * f[i].Right + y);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                FIn[0][i] = f[i].Left;
                FIn[1][i] = f[i].Right;
            }
            left.ProcessBlock(FIn[0], FOut[0], n);
            right.ProcessBlock(FIn[1], FOut[1], n);
            // Crossed: each channel's room sounds on the other side.
            for (int i = 0; i < n; ++i) {
                f[i].Left = float(r * FOut[1][i] + o * FIn[0][i]);
                f[i].Right = float(r * FOut[0][i] + o * FIn[1][i]);
            }
        }
    }
}

void TReverbProcessor::ProcessMono(float *Samples, int Count)
{
    FStereo = false;
    TReverbVirtualRoom &left = *FRoom[0];
    for (int i = 0; i < Count; ++i)
        Samples[i] = float(FWet * left.Process(Samples[i]) + FDry * double(Samples[i]));
}

int TReverbProcessor::GetSampleDelay() const
{
    // The rooms share type, rate and pre-delay, so the first one answers for both.
    return FRoom[0] ? FRoom[0]->GetSampleDelay() : 0;
}
