// Effects over 10 minutes of 44.1 kHz stereo beside sox (see
// FilterBenchRows.h), on pink noise whose level swings by 40 dB twice a
// second, so the compressors keep working. Goals: the curve compressor no
// slower than sox's compand, the multiband compressor (three bands split at
// 150 and 2000 Hz) no slower than sox's mcompand with the same split (time
// ratio <= 1).

#include "FilterBenchRows.h"

#include "filters/core/dynamics/DynamicProcessor.h"
#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include <memory>
#include <vector>

namespace {

using namespace filterbench;

// A real-time effect as the engine of an offline run, owning the effect.
template <class TEffect>
class TOwnedEffectEngine final : public TFilterEngine {
public:
    TOwnedEffectEngine() : FEngine(FEffect) {}
    TEffect &Effect() { return FEffect; }
    void Start(const TFilterFormat &Format) override { FEngine.Start(Format); }
    void ProcessBlock(TStereoFrame *Frames, int Count) override { FEngine.ProcessBlock(Frames, Count); }
    int SampleDelay() const override { return FEngine.SampleDelay(); }

private:
    TEffect FEffect;
    TRealTimeFilterEngine FEngine;
};

const std::vector<TFilterRow> &Rows()
{
    const QStringList out = {"{in}", "{out}"};
    // 1:2 above -60 dB with 5 ms attack and 100 ms decay, as the
    // compressors here run by default. sox's look-ahead (its delay) fails on
    // stereo in compand and is refused by mcompand, so it runs without.
    const QString compand = QStringLiteral("0.005,0.1 6:-70,-60,-20 -5 -90");
    static const std::vector<TFilterRow> rows = {
        {"Compressor",
         [] {
             auto e = std::make_unique<TOwnedEffectEngine<TDynamicProcessor>>();
             e->Effect().SetAttackTime(5);
             e->Effect().SetCurveIndex(6);
             return e;
         },
         {out + QStringList{"compand", "0.005,0.1", "6:-70,-60,-20", "-5", "-90"}}, 0, 1, {}},
        {"MultiBand",
         [] {
             auto e = std::make_unique<TOwnedEffectEngine<TMultiBandDynamicCompressor>>();
             e->Effect().LoadPreset(4, false);
             return e;
         },
         {out + QStringList{"mcompand", compand, "150", compand, "2000", compand}}, 0, 1, {}},
    };
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    return RunFilterRows(argc, argv, "Effects", Rows(),
                         {"pinknoise", "gain", "-6", "tremolo", "0.5", "99"});
}
