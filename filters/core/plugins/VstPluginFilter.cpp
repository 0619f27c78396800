#include "filters/core/plugins/VstPluginFilter.h"

#include "filters/core/plugins/VstHost.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/dsp/SimdVec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

// Plug-ins may compute with settings that would trap; while one runs, every
// floating-point exception is masked, rounding is to nearest and no flag is
// raised, and the caller's environment (flags too) comes back afterwards.
// Loading a whole environment (fegetenv, fesetenv) waits for every load and
// store in flight, which costs as much per block as a light plug-in's work.
// The usual caller runs with the x87 unit untouched and only sticky flags in
// the SSE control and status register (any inexact result raises one), so
// then only that register is swapped, and the x87 unit is reset only when
// the plug-in left something there.
class TFpuGuard {
public:
    TFpuGuard()
    {
#if defined(__x86_64__)
        FSavedCsr = _mm_getcsr();
        FQuick = X87AtDefault();
        if (FQuick) {
            if (FSavedCsr != DefaultCsr)
                _mm_setcsr(DefaultCsr);
            return;
        }
#endif
        fegetenv(&FSaved);
        fesetenv(FE_DFL_ENV);
    }
    ~TFpuGuard()
    {
#if defined(__x86_64__)
        if (FQuick) {
            if (!X87AtDefault())
                asm volatile("fnclex\n\tfldcw %0" : : "m"(DefaultX87Control));
            if (_mm_getcsr() != FSavedCsr)
                _mm_setcsr(FSavedCsr);
            return;
        }
#endif
        fesetenv(&FSaved);
    }
    TFpuGuard(const TFpuGuard &) = delete;
    TFpuGuard &operator=(const TFpuGuard &) = delete;

private:
    fenv_t FSaved {};
#if defined(__x86_64__)
    static constexpr unsigned DefaultCsr = 0x1F80;
    static constexpr uint16_t DefaultX87Control = 0x037F;
    unsigned FSavedCsr = DefaultCsr;
    bool FQuick = false;

    // The x87 control word at its default and no x87 exception flag raised.
    static bool X87AtDefault()
    {
        uint16_t control = 0, status = 0;
        asm volatile("fnstcw %0" : "=m"(control));
        asm volatile("fnstsw %0" : "=am"(status));
        return control == DefaultX87Control && (status & 0x3F) == 0;
    }
#endif
};

// The frames' channels into the plug-in's buffers and back: one pass each
// way, as wide as the machine allows.
KLS_VECTOR_CLONES void SplitFrames(const TStereoFrame *Frames, float *__restrict Left, float *__restrict Right,
                                   int Count)
{
    for (int k = 0; k < Count; ++k) {
        Left[k] = Frames[k].Left;
        Right[k] = Frames[k].Right;
    }
}

KLS_VECTOR_CLONES void JoinFrames(const float *__restrict Left, const float *__restrict Right,
                                  TStereoFrame *__restrict Frames, int Count)
{
    for (int k = 0; k < Count; ++k)
        Frames[k] = TStereoFrame {Left[k], Right[k]};
}

QString Text(int (*Getter)(int, char *, int), int Handle)
{
    char buffer[256] = {};
    return Getter(Handle, buffer, sizeof buffer) >= 0 ? QString::fromUtf8(buffer) : QString();
}

QString Nnn(int N) { return ZeroPadInt(std::max(N, 0), 3); }

bool WriteFileBytes(const QString &FileName, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile f(FileName);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

// Longest value text a parameter keeps in its state file.
constexpr int MaxValueText = 32;

} // namespace

TVstPluginFilter::~TVstPluginFilter()
{
    if (FHandle > 0)
        vstplugClose(FHandle);
}

bool TVstPluginFilter::LoadPlugin(const QString &Path)
{
    if (FHandle > 0)
        return true;
    {
        TFpuGuard guard;
        FHandle = vstplugOpen(Path.toUtf8().constData());
        if (FHandle < 1) {
            FHandle = 0;
            FLoadError = QString::fromStdString(vsthostLastError());
            return false;
        }
        FPath = Path;
        FLoadError.clear();
        vsthostSampleRate(FFrequency);
        vstplugSampleRate(FHandle, FFrequency);
        FDelay = std::max(vstplugInitialDelay(FHandle), 0);
    }
    LoadState(true, false);
    return true;
}

QString TVstPluginFilter::GetName() const
{
    QString name = QStringLiteral("VST:") + Text(vstplugProductString, FHandle);
    if (name.size() < 5)
        name = GetShortName();
    if (name.size() < 5)
        name = QStringLiteral("VST:") + QFileInfo(FPath).fileName();
    return name;
}

QString TVstPluginFilter::GetShortName() const
{
    const QString name = QStringLiteral("VST:") + Text(vstplugEffectName, FHandle);
    return name.size() < 5 ? QStringLiteral("VST:") + QFileInfo(FPath).fileName() : name;
}

void TVstPluginFilter::SetFrequency(int Frequency)
{
    if (Frequency <= 0)
        return;
    FFrequency = Frequency;
    if (FHandle > 0) {
        TFpuGuard guard;
        vstplugSampleRate(FHandle, Frequency);
    }
}

void TVstPluginFilter::BeginProcess()
{
    if (FHandle <= 0)
        return;
    TFpuGuard guard;
    vstplugResume(FHandle);
    FDelay = std::max(vstplugInitialDelay(FHandle), 0);
}

void TVstPluginFilter::EndProcess()
{
    if (FHandle > 0)
        vstplugSuspend(FHandle);
}

void TVstPluginFilter::Start(const TFilterFormat &Format)
{
    FStereo = Format.Stereo;
    FFrequency = Format.Frequency > 0 ? Format.Frequency : FFrequency;
    if (FHandle <= 0)
        return;
    TFpuGuard guard;
    vsthostBlockSize(OfflineBlockFrames);
    vstplugBlockSize(FHandle, OfflineBlockFrames);
    vstplugSampleRate(FHandle, FFrequency);
    vstplugResume(FHandle);
    FDelay = std::max(vstplugInitialDelay(FHandle), 0);
    FLastCount = OfflineBlockFrames;
}

void TVstPluginFilter::Finish()
{
    if (FHandle <= 0)
        return;
    TFpuGuard guard;
    vstplugSuspend(FHandle);
}

void TVstPluginFilter::FreeBuffers()
{
    FBufferStore.clear();
    FInputs.clear();
    FOutputs.clear();
    FCapacity = 0;
}

bool TVstPluginFilter::AllocateBuffers(int Count)
{
    FreeBuffers();
    {
        TFpuGuard guard;
        FNumInputs = vstplugNumInputs(FHandle);
        FNumOutputs = vstplugNumOutputs(FHandle);
    }
    if (FNumOutputs < 1)
        return false;
    // One store, cache-line aligned, each buffer starting about a quarter
    // page further into the page than the one before: buffers a whole
    // number of pages apart make a plug-in that copies input to output
    // stall on its own stores (the loads look alike to the store check).
    const size_t lineFloats = 16;
    const size_t pageFloats = 1024;
    const size_t stride = (size_t(Count) + pageFloats - 1) / pageFloats * pageFloats + 272;
    const size_t buffers = size_t(FNumInputs + FNumOutputs);
    FBufferStore.assign(buffers * stride + lineFloats, 0.0f);
    float *base = FBufferStore.data();
    base += (lineFloats - (reinterpret_cast<uintptr_t>(base) / sizeof(float)) % lineFloats) % lineFloats;
    for (int j = 0; j < FNumInputs; ++j)
        FInputs.push_back(base + size_t(j) * stride);
    for (int j = 0; j < FNumOutputs; ++j)
        FOutputs.push_back(base + size_t(FNumInputs + j) * stride);
    FInputs.insert(FInputs.end(), 2, nullptr);
    FOutputs.insert(FOutputs.end(), 2, nullptr);
    FCapacity = Count;
    return true;
}

bool TVstPluginFilter::PrepareBlock(int Count)
{
    if (FHandle <= 0 || Count <= 0)
        return false;
    if (Count > FCapacity && !AllocateBuffers(Count))
        return false;
    if (Count != FLastCount) {
        TFpuGuard guard;
        vsthostBlockSize(Count);
        vstplugBlockSize(FHandle, Count);
        FLastCount = Count;
    }
    return true;
}

void TVstPluginFilter::RunPlugin(int Channels, int Count)
{
    for (int j = Channels; j < FNumInputs; ++j)
        std::fill_n(FInputs[size_t(j)], Count, 0.0f);
    TFpuGuard guard;
    vstplugProcessReplacing(FHandle, FInputs.data(), FOutputs.data());
}

void TVstPluginFilter::ProcessBlock(TStereoFrame *Frames, int Count)
{
    if (!Frames || !PrepareBlock(Count))
        return;
    // One pass each way: the conversion costs as much as a light plug-in.
    const int channels = std::min(FStereo ? 2 : 1, FNumInputs);
    if (channels == 2) {
        SplitFrames(Frames, FInputs[0], FInputs[1], Count);
    } else if (channels == 1) {
        float *__restrict inL = FInputs[0];
        for (int k = 0; k < Count; ++k)
            inL[k] = Frames[k].Left;
    }
    RunPlugin(channels, Count);
    // A plug-in with one output feeds every channel from it.
    const float *__restrict left = FOutputs[0];
    const float *__restrict right = FNumOutputs > 1 ? FOutputs[1] : FOutputs[0];
    if (FStereo)
        JoinFrames(left, right, Frames, Count);
    else
        for (int k = 0; k < Count; ++k)
            Frames[k].Left = left[k];
}

// As a mono block of frames would run, without the detour through frames:
// the samples feed the first input, the others get silence, and the first
// output comes back.
void TVstPluginFilter::ProcessMono(float *Samples, int Count)
{
    if (!Samples || !PrepareBlock(Count))
        return;
    const int channels = std::min(1, FNumInputs);
    if (channels == 1)
        std::copy_n(Samples, Count, FInputs[0]);
    RunPlugin(channels, Count);
    std::copy_n(FOutputs[0], Count, Samples);
}

QString TVstPluginFilter::StateBaseName(const QString &Path)
{
    if (Path.isEmpty())
        return {};
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(Path.toUtf8(), QCryptographicHash::Md5).toHex());
    QString base = QFileInfo(Path).completeBaseName() + QLatin1Char(' ') + digest;
    static const QString unsafe = QStringLiteral("\"%'*/:;<>?\\|");
    for (QChar &c : base)
        if (c.unicode() < 32 || c.unicode() == 127 || unsafe.contains(c))
            c = QLatin1Char('_');
    return LocalDataFolder() + QStringLiteral("VST/") + base.trimmed();
}

QString TVstPluginFilter::StateBaseName() const { return FHandle > 0 ? StateBaseName(FPath) : QString(); }

// A plug-in without programs has its state under program 0, so that it is
// kept at all.
int TVstPluginFilter::StateProgram() const { return std::max(vstplugGetProgram(FHandle), 0); }

void TVstPluginFilter::LoadState(bool LoadIndex, bool Default)
{
    const QString base = StateBaseName();
    if (base.isEmpty())
        return;
    TFpuGuard guard;
    if (LoadIndex) {
        QFile f(base + QStringLiteral(" index"));
        int index = -1;
        if (f.open(QIODevice::ReadOnly))
            index = ProgramOfIndexFile(f.read(64), vstplugNumPrograms(FHandle));
        vstplugSetProgram(FHandle, std::max(index, 0));
    }
    const QString nnn = Nnn(StateProgram());
    if (!vstplugHasChunks(FHandle)) {
        const QString def = base + QStringLiteral(" ini def ") + nnn;
        const QString file = Default ? def : base + QStringLiteral(" ini ") + nnn;
        if (!QFileInfo::exists(def))
            SaveState(true);
        if (!QFileInfo::exists(file))
            return;
        TIniFile ini(file);
        const int count = vstplugNumParams(FHandle);
        for (int i = 0; i < count; ++i) {
            if (const std::optional<double> value =
                    ParamValueOfText(ini.ReadString(QStringLiteral("vst"), Nnn(i), QString())))
                vstplugSetParam(FHandle, i, *value);
        }
        return;
    }
    const QString def = base + QStringLiteral(" chunk def ") + nnn;
    const QString file = Default ? def : base + QStringLiteral(" chunk ") + nnn;
    if (!QFileInfo::exists(def))
        SaveState(true);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0 || f.size() > VstMaxChunkBytes)
        return;
    const QByteArray data = f.readAll();
    if (!data.isEmpty())
        vstplugSetChunk(FHandle, 0, data.constData(), int(data.size()));
}

void TVstPluginFilter::SaveState(bool Default)
{
    const QString base = StateBaseName();
    if (base.isEmpty())
        return;
    WriteFileBytes(base + QStringLiteral(" index"), QByteArray::number(vstplugGetProgram(FHandle)) + "\r\n");
    const QString nnn = Nnn(StateProgram());
    if (vstplugHasChunks(FHandle)) {
        void *data = nullptr;
        const int size = vstplugGetChunk(FHandle, 0, &data);
        if (size > 0)
            WriteFileBytes(base + (Default ? QStringLiteral(" chunk def ") : QStringLiteral(" chunk ")) + nnn,
                           QByteArray(static_cast<const char *>(data), size));
        return;
    }
    TCacheIniFile ini(base + (Default ? QStringLiteral(" ini def ") : QStringLiteral(" ini ")) + nnn);
    const int count = vstplugNumParams(FHandle);
    for (int i = 0; i < count; ++i) {
        double value = 0;
        if (vstplugGetParam(FHandle, i, &value) != 0)
            continue;
        ini.WriteString(QStringLiteral("vst"), Nnn(i), ParamValueText(value));
    }
    ini.UpdateFile();
}

int TVstPluginFilter::ProgramOfIndexFile(const QByteArray &Bytes, int Programs)
{
    const qsizetype end = Bytes.indexOf('\n');
    bool ok = false;
    const int index = Bytes.left(end < 0 ? Bytes.size() : end).trimmed().toInt(&ok);
    return ok && index >= 0 && index < Programs ? index : -1;
}

std::optional<double> TVstPluginFilter::ParamValueOfText(const QString &Text)
{
    if (Text.isEmpty() || Text.size() > MaxValueText)
        return std::nullopt;
    bool ok = false;
    const double value = Text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString TVstPluginFilter::ParamValueText(double Value)
{
    // Always "." whatever the locale, so the file reads back anywhere.
    QString text = QString::number(Value, 'g', 15).left(MaxValueText);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

void TVstPluginFilter::SetProgram(int Index)
{
    if (FHandle <= 0)
        return;
    vstplugSetProgram(FHandle, Index);
    LoadState(false, false);
}
