/*
 * Runs audio through a set of band compressors that is thrown away and built anew whenever its
 * layout changes. Settings travel through ini sections: a load fills the cache, Rebuild creates
 * the bands from it, and a save reads them back from the left row. A block is cut into chunks,
 * each channel is copied out, split by the filters, compressed per band, summed and written back.
 * The lock is recursive because the public calls nest, as when LoadPreset calls LoadSettings and
 * that calls TakeSnapshot.
 */
#include "filters/core/dynamics/MultiBandDynamicCompressor.h"

#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/MemIniFile.h"
#include "wavedata/core/dsp/Faltung.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int Chunk = 1024;
constexpr int ResponsePoints = 64;

QString CacheSection(int K)
{
    return QStringLiteral("cache") + QString::number(K);
}

QString BandSection(int K, const QString &Section)
{
    return QString::number(K) + QLatin1Char('.') + Section;
}

void CopySection(TCustomIniFile &From, const QString &FromSection, TCustomIniFile &To, const QString &ToSection)
{
    // Keys that the source lacks must not survive from an earlier copy, or a band would pick up
    // stale values.
    To.EraseSection(ToSection);
    QStringList keys;
    From.ReadSection(FromSection, keys);
    for (const QString &key : keys)
        To.WriteString(ToSection, key, From.ReadString(FromSection, key, QString()));
}

} // namespace

TMultiBandDynamicCompressor::TMultiBandDynamicCompressor()
{
    // One row until told the stream is stereo.
    FStereo = false;
    FBandFrequency = DefaultFrequencies(FNumBands);
    FChannel.resize(Chunk);
    FBand.resize(Chunk);
    FSum.resize(Chunk);
    FWork.resize(Chunk);
    // There is no cache yet, so the bands keep the settings they are constructed with.
    Rebuild(false);
}

TMultiBandDynamicCompressor::~TMultiBandDynamicCompressor() = default;

std::vector<int> TMultiBandDynamicCompressor::DefaultFrequencies(int Bands)
{
    // The closing 0 belongs to the top band, which has no upper edge.
    switch (std::clamp(Bands, 1, MaxBands)) {
    case 2: return {150, 0};
    case 3: return {150, 2000, 0};
    case 4: return {150, 1000, 3700, 0};
    case 5: return {150, 770, 2000, 5300, 0};
    default: return {0};
    }
}

std::vector<float> TMultiBandDynamicCompressor::BandResponse(int Rate, int Order, int Lower, int Upper)
{
    std::vector<float> response(ResponsePoints);
    for (int i = 0; i < ResponsePoints; ++i) {
        // The points are Rate / 128 apart, 344.5 Hz at 44100, and the last one lies one step below
        // half the rate.
        double f = double(i) / ResponsePoints * Rate / 2;
        // At 0 Hz the logarithm below would be infinite, so the first point is taken at a fifth of
        // a step, about 69 Hz at 44100.
        if (i == 0)
            f = Rate * 0.003125 / 2;
        double lower = 1, upper = 1;
        // One octave below the edge at order 2 gives -12 dB, a gain of 0.25; at the edge itself
        // the gain is still 1.
        if (Lower > 0 && f < Lower)
            lower = std::pow(10.0, -6.0 * Order * std::log2(Lower / f) / 20);
        if (Upper > 0 && f > Upper)
            upper = std::pow(10.0, -6.0 * Order * std::log2(f / Upper) / 20);
        response[i] = float(lower * upper);
    }
    return response;
}

void TMultiBandDynamicCompressor::Rebuild(bool KeepBands)
{
    // Must come before the rows are cleared, since the cache is filled from the left row. Callers
    // pass false when they have stored the bands themselves or when the cache already holds newer
    // settings.
    if (KeepBands && !FRows.empty())
        StoreBandsToCache();
    FRows.clear();
    FRows.resize(FStereo ? 2 : 1);
    for (TRow &row : FRows) {
        // A single band gets no filter; ProcessRow and GetSampleDelay take an empty filter list to
        // mean an unsplit signal.
        if (FNumBands >= 2) {
            for (int k = 0; k < FNumBands; ++k) {
                // Neighbours share their crossover, and 0 marks an open edge: 150 and 2000 Hz give
                // 0 to 150, 150 to 2000 and 2000 upwards.
                const int lower = k == 0 ? 0 : FBandFrequency[k - 1];
                const int upper = k == FNumBands - 1 ? 0 : FBandFrequency[k];
                const std::vector<float> response = BandResponse(FFrequency, FFilterOrder, lower, upper);
                row.Filters.push_back(std::make_unique<TFaltung>(response.data(), ResponsePoints, false));
            }
        }
        row.Bands.resize(FNumBands);
        for (int k = 0; k < FNumBands; ++k) {
            TDynamicCompressor &band = row.Bands[k];
            // Both rows read the same sections, so left and right start out with equal settings.
            if (FCache)
                band.LoadSettings(*FCache, CacheSection(k));
            band.SetFrequency(FFrequency);
        }
    }
}

void TMultiBandDynamicCompressor::SetFrequency(int Rate)
{
    const std::lock_guard hold(FLock);
    Rate = std::max(Rate, 1);
    // An unchanged rate returns early, which keeps the running levels and delay lines.
    if (Rate == FFrequency)
        return;
    TRealTimeProcessor::SetFrequency(Rate);
    Rebuild(true);
}

void TMultiBandDynamicCompressor::SetStereo(bool Value)
{
    const std::lock_guard hold(FLock);
    if (Value != FStereo) {
        StoreBandsToCache();
        FStereo = Value;
        Rebuild(false);
    }
    // Runs even when the flag did not change, so settings made on the right row alone are replaced
    // by the left row's.
    if (FStereo && FRows.size() == 2) {
        TMemIniFile tmp(QString{});
        for (int k = 0; k < FNumBands; ++k) {
            FRows[0].Bands[k].SaveSettings(tmp, QStringLiteral("tmp"));
            FRows[1].Bands[k].LoadSettings(tmp, QStringLiteral("tmp"));
            FRows[1].Bands[k].SetFrequency(FFrequency);
        }
    }
}

void TMultiBandDynamicCompressor::ResetState()
{
    const std::lock_guard hold(FLock);
    for (TRow &row : FRows) {
        for (TDynamicCompressor &band : row.Bands)
            band.ResetState();
        for (auto &filter : row.Filters)
            filter->Reset();
    }
}

int TMultiBandDynamicCompressor::GetSampleDelay() const
{
    const std::lock_guard hold(FLock);
    if (FRows.empty() || FRows[0].Bands.empty())
        return 0;
    int delay = FRows[0].Bands[0].GetSampleDelay();
    if (!FRows[0].Filters.empty()) {
        // The filters' impulse responses are centred on their middle tap.
        const int taps = FRows[0].Filters[0]->Taps();
        // An even and an odd count can give the same delay: 128 taps give 128 - 1 - 64 = 63, and
        // 127 taps give 127 - 1 - 63 = 63.
        delay += taps - 1 - taps / 2;
    }
    return delay;
}

void TMultiBandDynamicCompressor::SetNumBands(int N)
{
    const std::lock_guard hold(FLock);
    N = std::clamp(N, 1, MaxBands);
    if (N == FNumBands)
        return;
    // Sections of bands that now drop out stay in the cache, so going from 5 bands to 3 and back
    // to 5 brings the upper two back with their settings, unless a load came between. The
    // crossovers do not come back: they restart from the defaults.
    StoreBandsToCache();
    FNumBands = N;
    FBandFrequency = DefaultFrequencies(N);
    Rebuild(false);
}

void TMultiBandDynamicCompressor::SetFilterOrder(int N)
{
    const std::lock_guard hold(FLock);
    N = std::clamp(N, 1, MaxFilterOrder);
    if (N == FFilterOrder)
        return;
    FFilterOrder = N;
    Rebuild(true);
}

int TMultiBandDynamicCompressor::GetBandFrequency(int K) const
{
    const std::lock_guard hold(FLock);
    return K >= 0 && K < FNumBands ? FBandFrequency[K] : 0;
}

void TMultiBandDynamicCompressor::SetBandFrequency(int K, int Hz)
{
    const std::lock_guard hold(FLock);
    if (K < 0 || K >= FNumBands)
        return;
    // The top band's entry is accepted too, but no filter is built from it.
    FBandFrequency[K] = Hz;
    Rebuild(true);
}

TDynamicCompressor *TMultiBandDynamicCompressor::GetBand(int Row, int Band)
{
    if (Row < 0 || Row >= int(FRows.size()) || Band < 0 || Band >= int(FRows[Row].Bands.size()))
        return nullptr;
    // The pointer lasts until the next Rebuild, which destroys the rows; fetch it again after any
    // change of rate, stereo flag, band count, order or crossover, and after a load.
    return &FRows[Row].Bands[Band];
}

void TMultiBandDynamicSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    // A preset chosen before would otherwise win over the stored sections in ApplyTo.
    Preset = -1;
    Stored.Copy(Ini, SectionName, QString::fromLatin1(Section));
    for (int k = 0; k < TMultiBandDynamicCompressor::MaxBands; ++k)
        Stored.Copy(Ini, BandSection(k, SectionName), BandSection(k, QString::fromLatin1(Section)));
}

void TMultiBandDynamicSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    // Going through a compressor writes a preset out as ordinary settings, in the same form as
    // stored ones.
    TMultiBandDynamicCompressor compressor;
    ApplyTo(compressor);
    compressor.SaveSettings(Ini, SectionName);
}

void TMultiBandDynamicSettings::ApplyTo(TMultiBandDynamicCompressor &Compressor) const
{
    if (Preset >= 0)
        Compressor.LoadPreset(Preset, false);
    else
        Compressor.LoadSettings(Stored.Ini(), QString::fromLatin1(Section), false);
}

void TMultiBandDynamicCompressor::StoreBandsToCache()
{
    const std::lock_guard hold(FLock);
    if (!FCache)
        FCache = std::make_unique<TMemIniFile>(QStringLiteral("cache"));
    if (FRows.empty())
        return;
    // Counts the bands that exist, not FNumBands, and touches only their sections.
    for (int k = 0; k < int(FRows[0].Bands.size()); ++k) {
        FCache->EraseSection(CacheSection(k));
        FRows[0].Bands[k].SaveSettings(*FCache, CacheSection(k));
    }
}

namespace {

// In the order they are written; the gain's default follows the band count.
const TSettingsKey<TMultiBandMainSettings> MultiBandMainKeys[] = {
    {"NumBands", &TMultiBandMainSettings::NumBands, 1, TMultiBandDynamicCompressor::MaxBands},
    {"Gain", &TMultiBandMainSettings::Gain, 0, INT_MAX, 1,
     [](const TMultiBandMainSettings &Read) {
         // The clamp keeps a count outside the range from setting the default gain; 3 bands give
         // 10^(-0.15), stored as 707946.
         const int bands = std::clamp(Read.NumBands, 1, TMultiBandDynamicCompressor::MaxBands);
         return int(std::lrint(std::pow(10.0, -bands / 20.0) * 1e6));
     }},
    {"IndividualBands", &TMultiBandMainSettings::IndividualBands},
    {"FilterOrder", &TMultiBandMainSettings::FilterOrder, 1, TMultiBandDynamicCompressor::MaxFilterOrder},
};

} // namespace

std::span<const TSettingsKey<TMultiBandMainSettings>> TMultiBandMainSettings::Keys()
{
    return MultiBandMainKeys;
}

void TMultiBandMainSettings::Load(TCustomIniFile &Ini, const QString &Section)
{
    LoadSettingsKeys(Ini, Section, *this, Keys());
}

void TMultiBandMainSettings::Save(TCustomIniFile &Ini, const QString &Section) const
{
    SaveSettingsKeys(Ini, Section, *this, Keys());
}

void TMultiBandDynamicCompressor::LoadSettings(TCustomIniFile &Ini, const QString &Section, bool TakeSnapshot)
{
    const std::lock_guard hold(FLock);
    if (!FCache)
        FCache = std::make_unique<TMemIniFile>(QStringLiteral("cache"));
    // All five sections are replaced, also those above the loaded band count, so raising the count
    // later cannot bring back bands from before the load.
    for (int k = 0; k < MaxBands; ++k)
        CopySection(Ini, BandSection(k, Section), *FCache, CacheSection(k));

    TMultiBandMainSettings main;
    main.Load(Ini, Section);
    FNumBands = main.NumBands;
    FMasterGain = float(main.Gain / 1e6);
    FIndividual = main.IndividualBands;
    FFilterOrder = main.FilterOrder;
    // The defaults go in first, and only a positive stored value replaces one; the top band keeps
    // its 0.
    FBandFrequency = DefaultFrequencies(FNumBands);
    for (int k = 0; k + 1 < FNumBands; ++k) {
        const int hz = Ini.ReadInteger(BandSection(k, Section), QStringLiteral("BandFrequency"), 0);
        if (hz > 0)
            FBandFrequency[k] = hz;
    }
    // Passing true here would overwrite the sections just loaded with the old bands.
    Rebuild(false);
    if (TakeSnapshot)
        this->TakeSnapshot();
}

void TMultiBandDynamicCompressor::SaveSettings(TCustomIniFile &Ini, const QString &Section) const
{
    const std::lock_guard hold(FLock);
    const TMultiBandMainSettings main{FNumBands, int(std::lrint(double(FMasterGain) * 1e6)), FIndividual,
                                      FFilterOrder};
    main.Save(Ini, Section);
    for (int k = 0; k < FNumBands && !FRows.empty(); ++k) {
        const QString band = BandSection(k, Section);
        Ini.WriteInteger(band, QStringLiteral("BandFrequency"), FBandFrequency[k]);
        // Only the left row is saved; differing settings on the right are not kept.
        FRows[0].Bands[k].SaveSettings(Ini, band);
    }
}

void TMultiBandDynamicCompressor::TakeSnapshot()
{
    const std::lock_guard hold(FLock);
    FSnapshot = std::make_unique<TMemIniFile>(QStringLiteral("snapshot"));
    SaveSettings(*FSnapshot, QStringLiteral("restore"));
}

void TMultiBandDynamicCompressor::RestoreSnapshot()
{
    const std::lock_guard hold(FLock);
    // No new snapshot is taken, so the same one can be restored again.
    if (FSnapshot)
        LoadSettings(*FSnapshot, QStringLiteral("restore"), false);
}

void TMultiBandDynamicCompressor::LoadPreset(int Number, bool TakeSnapshot)
{
    const std::lock_guard hold(FLock);
    static const int shapes[] = {2, 3, 4, 5, 6, 7, 8, 9};
    // Numbers 1 to 7 choose shapes 3 to 9; every other number chooses shape 2.
    const int shape = Number >= 1 && Number <= 7 ? shapes[Number] : 2;
    const QString section = QStringLiteral("~preset~");
    TMemIniFile preset(section);
    preset.WriteInteger(section, QStringLiteral("NumBands"), 3);
    preset.WriteInteger(section, QStringLiteral("Gain"), int(std::lrint(std::pow(10.0, -0.15) * 1e6)));
    // No crossover is written, so LoadSettings falls back to 150 and 2000 Hz.
    for (int k = 0; k < 3; ++k)
        preset.WriteInteger(BandSection(k, section), QStringLiteral("Index"), shape);
    LoadSettings(preset, section, TakeSnapshot);
}

void TMultiBandDynamicCompressor::ProcessRow(TRow &Row, float *Samples, int Count)
{
    // One band works in place on the samples, without the band and sum buffers.
    if (Row.Filters.empty()) {
        Row.Bands[0].ProcessBlock(Samples, Count, FWork.data());
        for (int i = 0; i < Count; ++i)
            Samples[i] *= FMasterGain;
        return;
    }
    std::fill_n(FSum.data(), Count, 0.0f);
    for (int k = 0; k < int(Row.Bands.size()); ++k) {
        // Filter and compressor both overwrite their buffer, so each band needs a fresh copy of
        // the unsplit input.
        std::copy_n(Samples, Count, FBand.data());
        Row.Filters[k]->ProcessBlock(FBand.data(), Count);
        Row.Bands[k].ProcessBlock(FBand.data(), Count, FWork.data());
        for (int i = 0; i < Count; ++i)
            FSum[i] += FBand[i];
    }
    for (int i = 0; i < Count; ++i)
        Samples[i] = FSum[i] * FMasterGain;
}

void TMultiBandDynamicCompressor::ProcessStereo(TStereoFrame *Frames, int Count)
{
    // Held for the whole call, so a rebuild cannot destroy the rows while they are in use; a long
    // change on another thread makes the block wait.
    const std::lock_guard hold(FLock);
    if (FRows.empty())
        return;
    const int rows = FStereo && FRows.size() == 2 ? 2 : 1;
    while (Count > 0) {
        // The work buffers hold one chunk, so 2500 frames run as 1024, 1024 and 452; filters and
        // bands carry their state across the cuts.
        const int n = std::min(Count, Chunk);
        for (int r = 0; r < rows; ++r) {
            for (int i = 0; i < n; ++i)
                FChannel[i] = r == 0 ? Frames[i].Left : Frames[i].Right;
            ProcessRow(FRows[r], FChannel.data(), n);
            for (int i = 0; i < n; ++i)
                (r == 0 ? Frames[i].Left : Frames[i].Right) = FChannel[i];
        }
        // With one row the right input is ignored and the finished left signal goes to both
        // channels.
        if (rows == 1) {
            for (int i = 0; i < n; ++i)
                Frames[i].Right = Frames[i].Left;
        }
        Frames += n;
        Count -= n;
    }
}
