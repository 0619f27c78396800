#pragma once
// One of the suite's own DSP plug-ins, bound to a loaded shared object: its
// exports, the sample format it asked for, the texts it gives (checked: a
// plug-in is outside input) and the block calls in place on stereo frames.
// Used by the scan (in a child process), the filter form, the real-time
// chains and the offline run.

#include "devices/core/WavType.h"
#include "filters/core/plugins/KlsDspPluginApi.h"

#include <QString>

#include <cstdint>
#include <vector>

class TDspPlugin {
public:
    // The largest processing delay taken from a plug-in, in frames (about
    // 22 s at 48 kHz); a larger or negative answer is refused by the scan.
    static constexpr int MaxSampleDelay = 1 << 20;
    // The size of the text buffers handed to "Name" and "ShortName".
    static constexpr int TextSize = 256;

    // Binds the exports of Handle (not owned) and asks the sample format.
    // False when "Process" is missing (the object is no plug-in).
    bool Bind(void *Handle);
    bool Bound() const { return FProcess != nullptr; }

    bool IsRealTime() const { return FRealTime; }
    bool Is32Bit() const { return FIs32Bit; }
    bool IsFloat() const { return FIsFloat; }
    bool HasName() const { return FName != nullptr; }
    bool HasShortName() const { return FShortName != nullptr; }
    bool HasConfig() const { return FConfig != nullptr; }
    bool HasSetParameter() const { return FSetParameter != nullptr; }

    // The text of "Name" or "ShortName": empty without the export. False
    // (with Error) when the plug-in left no terminator within the buffer or
    // wrote past it.
    bool ReadName(QString &Text, QString &Error) const { return ReadText(FName, Text, Error); }
    bool ReadShortName(QString &Text, QString &Error) const { return ReadText(FShortName, Text, Error); }
    // "0.00" without "Version", else major.minor with two digits.
    QString VersionText() const;
    // "SampleDelay" as it answers (0 without it).
    int RawSampleDelay() const;
    // The delay limited to 0..MaxSampleDelay.
    int SampleDelay() const;

    // The calls of a run; a missing export counts as "go" (true).
    bool NeedScan() const;
    bool BeginScan(int Rate, bool Stereo, int32_t Length) const;
    bool EndScan() const;
    bool BeginProcess(int Rate, bool Stereo, int32_t Length) const;
    bool EndProcess() const;
    // Count frames in place in the negotiated format: both channels when
    // Stereo, else the left one (the right sample goes in as 0 and comes
    // back unchanged). False when the plug-in stopped the run, or when it
    // cannot do it at all (Scan: neither scan export; Process: no process
    // export, the frames then become silence).
    bool ProcessBlock(TStereoFrame *Frames, int Count, bool Stereo);
    bool ScanBlock(TStereoFrame *Frames, int Count, bool Stereo);
    // Count mono samples in place (through frames with equal channels).
    bool ProcessMono(float *Samples, int Count);

    void SetParameter(int Index, int Value) const;
    int GetParameter(int Index) const;
    // The settings dialog ("Config"); true for OK. False without it.
    bool Config(void *ParentWindow) const;
    // The real-time settings window: "ConfigRT", else "Config".
    void ConfigRealTime(void *ParentWindow) const;
    void ConfigRTClose() const;
    void ConfigFile(const QString &IniPath) const;

private:
    static bool ReadText(TDspTextProc Proc, QString &Text, QString &Error);
    bool Block(TDspBlockProc Proc16, TDspBlockProc Proc32, TStereoFrame *Frames, int Count, bool Stereo);

    TDspTextProc FName = nullptr, FShortName = nullptr;
    TDspQueryProc FVersion = nullptr, FConfigRTClose = nullptr, FNeedScan = nullptr, FEndScan = nullptr,
                  FEndProcess = nullptr, FSampleDelay = nullptr;
    TDspWindowProc FConfig = nullptr, FConfigRT = nullptr;
    TDspFileProc FConfigFile = nullptr;
    TDspBeginProc FBeginScan = nullptr, FBeginProcess = nullptr;
    TDspBlockProc FScan = nullptr, FScan32 = nullptr, FProcess = nullptr, FProcess32 = nullptr;
    TDspSetParameterProc FSetParameter = nullptr;
    TDspGetParameterProc FGetParameter = nullptr;
    bool FRealTime = false, FIs32Bit = false, FIsFloat = false;
    // Integer samples of the block being converted; grown, never shrunk.
    std::vector<int16_t> FWork16;
    std::vector<int32_t> FWork32;
    std::vector<TStereoFrame> FMonoWork;
};
