#pragma once
// One VST plug-in run as a filter: opened once from its file, fed stereo or
// mono blocks of any length (offline through the range runner, in real time
// by the chains), its state (program, chunk or parameter values) kept per
// plug-in in files of the per-user "VST/" folder. The VST filter form and the
// plug-in rack hand their work to it.

#include "filters/core/framework/FilterEngine.h"

#include <QString>

#include <optional>
#include <vector>

class TVstPluginFilter final : public TFilterEngine {
public:
    // Frames per block of an offline run.
    static constexpr int OfflineBlockFrames = 2048;

    TVstPluginFilter() = default;
    ~TVstPluginFilter() override;
    TVstPluginFilter(const TVstPluginFilter &) = delete;
    TVstPluginFilter &operator=(const TVstPluginFilter &) = delete;

    // Opens the plug-in at Path and loads its saved state with the saved
    // program. False (and LoadError says why) when it does not open.
    bool LoadPlugin(const QString &Path);
    QString LoadError() const { return FLoadError; }
    int Handle() const { return FHandle; }
    QString Path() const { return FPath; }

    // "VST:" + the product, else the short name.
    QString GetName() const;
    // "VST:" + the effect name, else "VST:" + the file name.
    QString GetShortName() const;

    int Frequency() const { return FFrequency; }
    void SetFrequency(int Frequency);
    bool Stereo() const { return FStereo; }
    void SetStereo(bool Stereo) { FStereo = Stereo; }
    int GetSampleDelay() const { return FDelay; }

    // Real-time use: resume with the delay asked anew; suspend.
    void BeginProcess();
    void EndProcess();
    // Stereo frames in place (only the left channel unless Stereo); a
    // failure before processing leaves them unchanged.
    void ProcessBlock(TStereoFrame *Frames, int Count) override;
    // Mono samples in place.
    void ProcessMono(float *Samples, int Count);

    // Offline run through TFilterRangeRun: Start announces blocks of 2048
    // frames, the rate and resumes; Finish suspends.
    void Start(const TFilterFormat &Format) override;
    int SampleDelay() const override { return FDelay; }
    void Finish();

    // Base of the state files: LocalDataFolder() + "VST/" + the file name
    // without extension + " " + the MD5 digest of the path (characters that
    // no file name should hold become "_"). Empty without a plug-in.
    QString StateBaseName() const;
    static QString StateBaseName(const QString &Path);
    // LoadIndex: select the saved program first; Default: the first-seen
    // defaults instead of the saved state.
    void LoadState(bool LoadIndex, bool Default);
    void SaveState(bool Default);
    // Selects a program and loads its saved state.
    void SetProgram(int Index);

    // The state files come from outside (another version, a hand edit, a
    // damaged disk), so what they hold is checked before a plug-in sees it.
    // The program an index file names: its first line as a decimal number,
    // counted only when the plug-in has that program; -1 otherwise.
    static int ProgramOfIndexFile(const QByteArray &Bytes, int Programs);
    // A parameter value as the state file keeps it: a finite number written
    // with "." in at most 32 characters; nothing otherwise.
    static std::optional<double> ParamValueOfText(const QString &Text);
    static QString ParamValueText(double Value);

private:
    bool AllocateBuffers(int Count);
    // Buffers for Count frames, the block size announced when it changed;
    // false when the plug-in cannot run.
    bool PrepareBlock(int Count);
    // Silence into the inputs from Channels on, then one guarded call.
    void RunPlugin(int Channels, int Count);
    void FreeBuffers();
    // The program number that names the state files.
    int StateProgram() const;

    int FHandle = 0;
    QString FPath;
    QString FLoadError;
    int FFrequency = 44100;
    bool FStereo = true;
    int FNumInputs = 0;
    int FNumOutputs = 0;
    int FDelay = 0;
    // Channel pointers, each list ended by two null entries.
    std::vector<float *> FInputs, FOutputs;
    std::vector<float> FBufferStore; // every channel buffer, spaced apart
    int FCapacity = 0;
    int FLastCount = 0;
};
