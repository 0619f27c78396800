/*
 * Binds a plug-in's exports by name and wraps each call, so that a missing export has a defined
 * answer. Bind settles the sample format once; Block then passes float frames straight through or
 * converts them by way of reused integer buffers. A run goes BeginProcess, ProcessBlock for one
 * block after another, EndProcess; a scan pass has the same shape with its own three calls.
 */
#include "filters/core/plugins/DspPlugin.h"

#include "platform/core/DynLib.h"

#include <algorithm>
#include <cstring>

namespace {

// What the plug-in finds behind the buffer it was given: any change there
// means it wrote past Size.
constexpr int GuardSize = 4096;
// Not zero, so that even a lone terminator written just past the text area shows as a change.
constexpr char GuardByte = '\x5A';

// True goes out as -1, all bits set, so a plug-in that tests any single bit of the flag still sees
// it.
int32_t StereoFlag(bool Stereo)
{
    return Stereo ? -1 : 0;
}

// Runs Proc over the frames as interleaved integers in Work: the handled
// samples converted there and back, the right one 0 in mono.
template <class TSample>
bool Converted(TDspBlockProc Proc, std::vector<TSample> &Work, TStereoFrame *Frames, int Count, bool Stereo,
               TSample (*ToInt)(float), float (*ToFloat)(TSample))
{
    // Two samples a frame: 512 frames need 1024 integers. A buffer that is already larger stays as
    // it is, so later blocks of that size or less allocate nothing.
    if (Work.size() < size_t(Count) * 2)
        Work.resize(size_t(Count) * 2);
    for (int i = 0; i < Count; ++i) {
        Work[2 * size_t(i)] = ToInt(Frames[i].Left);
        Work[2 * size_t(i) + 1] = Stereo ? ToInt(Frames[i].Right) : TSample(0);
    }
    const bool go = Proc(Work.data(), Count) != 0;
    // The samples are taken back even when the plug-in answered 0, so its last block counts before
    // the stop is passed on.
    for (int i = 0; i < Count; ++i) {
        Frames[i].Left = ToFloat(Work[2 * size_t(i)]);
        if (Stereo)
            Frames[i].Right = ToFloat(Work[2 * size_t(i) + 1]);
    }
    return go;
}

} // namespace

bool TDspPlugin::Bind(void *Handle)
{
    *this = TDspPlugin();
    // The reset above comes first, so a failed bind leaves no export of an earlier object behind.
    if (!Handle)
        return false;
    using kls::BindSymbol;
    BindSymbol(Handle, "Name", FName);
    BindSymbol(Handle, "ShortName", FShortName);
    BindSymbol(Handle, "Version", FVersion);
    BindSymbol(Handle, "Config", FConfig);
    BindSymbol(Handle, "ConfigRT", FConfigRT);
    BindSymbol(Handle, "ConfigRTClose", FConfigRTClose);
    BindSymbol(Handle, "ConfigFile", FConfigFile);
    BindSymbol(Handle, "NeedScan", FNeedScan);
    BindSymbol(Handle, "BeginScan", FBeginScan);
    BindSymbol(Handle, "Scan", FScan);
    BindSymbol(Handle, "Scan32", FScan32);
    BindSymbol(Handle, "EndScan", FEndScan);
    BindSymbol(Handle, "BeginProcess", FBeginProcess);
    BindSymbol(Handle, "Process", FProcess);
    BindSymbol(Handle, "Process32", FProcess32);
    BindSymbol(Handle, "EndProcess", FEndProcess);
    BindSymbol(Handle, "SampleDelay", FSampleDelay);
    BindSymbol(Handle, "SetParameter", FSetParameter);
    BindSymbol(Handle, "GetParameter", FGetParameter);
    // These three are asked once, here, and only their answers are kept; the format therefore
    // stays the same for the life of the binding.
    TDspQueryProc realTime = nullptr, bits = nullptr, isFloat = nullptr;
    BindSymbol(Handle, "RealTime", realTime);
    BindSymbol(Handle, "Bits", bits);
    BindSymbol(Handle, "Float", isFloat);
    // Process is required even where Process32 exists, as the 16-bit way is the fallback of Block.
    // The reset drops the other exports already found, so Bound answers false.
    if (!FProcess) {
        *this = TDspPlugin();
        return false;
    }
    FRealTime = realTime && realTime() != 0;
    // An answer of 24 with Process32 present means 32-bit samples; without Process32 the same
    // plug-in is run with 16-bit ones.
    FIs32Bit = bits && FProcess32 && bits() > 16;
    // Float counts only on top of the 32-bit format, since the 16-bit calls take integers.
    FIsFloat = FIs32Bit && isFloat && isFloat() != 0;
    return true;
}

bool TDspPlugin::ReadText(TDspTextProc Proc, QString &Text, QString &Error)
{
    Text.clear();
    Error.clear();
    if (!Proc)
        return true;
    std::vector<char> buffer(size_t(TextSize + GuardSize), GuardByte);
    // The text area starts as zeros, so a plug-in that writes nothing gives an empty text and not
    // an error.
    std::fill_n(buffer.begin(), TextSize, '\0');
    Proc(buffer.data(), TextSize);
    if (std::any_of(buffer.begin() + TextSize, buffer.end(), [](char c) { return c != GuardByte; })) {
        Error = QStringLiteral("wrote past the %1-byte name buffer").arg(TextSize);
        return false;
    }
    // The search stops at the end of the text area, so a text that fills all 256 bytes is refused
    // rather than read on into the guard.
    const void *end = std::memchr(buffer.data(), 0, size_t(TextSize));
    if (!end) {
        Error = QStringLiteral("returned a name without terminator");
        return false;
    }
    Text = QString::fromUtf8(buffer.data(), static_cast<const char *>(end) - buffer.data());
    // Control characters would break list entries and menus.
    for (QChar &c : Text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    Text = Text.trimmed();
    return true;
}

QString TDspPlugin::VersionText() const
{
    if (!FVersion)
        return QStringLiteral("0.00");
    const uint32_t v = uint32_t(FVersion());
    // The top byte is the major and the next one the minor number: 0x01050000 gives "1.05". The
    // low 16 bits are not shown.
    return QString::number((v >> 24) & 0xFF) + QLatin1Char('.') + QStringLiteral("%1").arg((v >> 16) & 0xFF, 2, 10, QLatin1Char('0'));
}

int TDspPlugin::RawSampleDelay() const
{
    return FSampleDelay ? FSampleDelay() : 0;
}

int TDspPlugin::SampleDelay() const
{
    // A negative answer becomes 0, so callers can shift by the result without checking it.
    return std::clamp(RawSampleDelay(), 0, MaxSampleDelay);
}

bool TDspPlugin::NeedScan() const
{
    return FNeedScan && FNeedScan() != 0;
}

bool TDspPlugin::BeginScan(int Rate, bool Stereo, int32_t Length) const
{
    // A missing export lets the run go on; one that is there refuses by answering 0.
    return !FBeginScan || FBeginScan(Rate, StereoFlag(Stereo), Length) != 0;
}

bool TDspPlugin::EndScan() const
{
    return !FEndScan || FEndScan() != 0;
}

bool TDspPlugin::BeginProcess(int Rate, bool Stereo, int32_t Length) const
{
    return !FBeginProcess || FBeginProcess(Rate, StereoFlag(Stereo), Length) != 0;
}

bool TDspPlugin::EndProcess() const
{
    return !FEndProcess || FEndProcess() != 0;
}

bool TDspPlugin::Block(TDspBlockProc Proc16, TDspBlockProc Proc32, TStereoFrame *Frames, int Count, bool Stereo)
{
    // An empty block is a success and does not reach the plug-in.
    if (Count <= 0)
        return true;
    // The choice is made for each call: a 32-bit plug-in that exports Scan but not Scan32 is
    // processed in 32 bits yet scanned through the 16-bit conversion.
    if (FIs32Bit && Proc32) {
        if (FIsFloat) {
            // The caller's frames go to the plug-in as they are.
            if (!Stereo)
                for (int i = 0; i < Count; ++i)
                    Frames[i].Right = 0.0f;
            return Proc32(Frames, Count) != 0;
        }
        return Converted(Proc32, FWork32, Frames, Count, Stereo, FloatToInt, IntToFloat);
    }
    if (!Proc16)
        return false;
    return Converted(Proc16, FWork16, Frames, Count, Stereo, FloatToSmallInt, SmallIntToFloat);
}

bool TDspPlugin::ProcessBlock(TStereoFrame *Frames, int Count, bool Stereo)
{
    // Only an object that is not bound gets here, as Bind refuses a plug-in without Process.
    if (!FProcess && !FProcess32) {
        std::fill_n(Frames, std::max(Count, 0), TStereoFrame{0.0f, 0.0f});
        return false;
    }
    return Block(FProcess, FProcess32, Frames, Count, Stereo);
}

bool TDspPlugin::ScanBlock(TStereoFrame *Frames, int Count, bool Stereo)
{
    return Block(FScan, FScan32, Frames, Count, Stereo);
}

bool TDspPlugin::ProcessMono(float *Samples, int Count)
{
    if (Count <= 0)
        return true;
    if (FMonoWork.size() < size_t(Count))
        FMonoWork.resize(size_t(Count));
    // The mono flag makes the plug-in work from the left channel alone, and only that one is
    // copied back below.
    for (int i = 0; i < Count; ++i)
        FMonoWork[size_t(i)] = TStereoFrame{Samples[i], Samples[i]};
    const bool go = ProcessBlock(FMonoWork.data(), Count, false);
    for (int i = 0; i < Count; ++i)
        Samples[i] = FMonoWork[size_t(i)].Left;
    return go;
}

void TDspPlugin::SetParameter(int Index, int Value) const
{
    if (FSetParameter)
        FSetParameter(Index, Value);
}

int TDspPlugin::GetParameter(int Index) const
{
    return FGetParameter ? FGetParameter(Index) : 0;
}

bool TDspPlugin::Config(void *ParentWindow) const
{
    return FConfig && FConfig(ParentWindow) != 0;
}

void TDspPlugin::ConfigRealTime(void *ParentWindow) const
{
    if (FConfigRT)
        FConfigRT(ParentWindow);
    else if (FConfig)
        FConfig(ParentWindow);
}

void TDspPlugin::ConfigRTClose() const
{
    if (FConfigRTClose)
        FConfigRTClose();
}

void TDspPlugin::ConfigFile(const QString &IniPath) const
{
    // The UTF-8 bytes live only until the call returns, so a plug-in that needs the path later
    // must copy it.
    if (FConfigFile)
        FConfigFile(IniPath.toUtf8().constData());
}
