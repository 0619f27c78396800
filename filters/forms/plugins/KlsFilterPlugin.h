#pragma once
// One of the suite's own DSP plug-ins as a filter: loads the plug-in, runs
// its analysis passes and its processing pass over a range of the document
// in blocks of 1024 frames, and offers its block operations to the real-time
// chains (the plug-in rack and the recorder). The VST host derives from it
// and replaces the plug-in operations.

#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/core/plugins/DspPlugin.h"

#include <memory>

class TDspPluginDescriptor;
class TRealTimeProcessor;

class TPluginFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TPluginFilterForm(QWidget *Owner = nullptr);
    ~TPluginFilterForm() override;

    void *Module = nullptr; // shared by every form of the same file; not owned
    bool ConfigPending = false;
    QString ProcessingText, ScanningText;

    // Loads and binds the plug-in once (again: true at once). False when it
    // was refused or has no "Process"; LoadError then says why.
    virtual bool LoadPlugin(const QString &Path);
    QString LoadError() const { return FLoadError; }
    QString PluginPath() const { return FPath; }

    virtual bool IsRealTime();
    virtual bool Is32Bit();
    virtual bool IsFloat();
    virtual void GetShortName(QString &Text);
    virtual void GetName(QString &Text);
    virtual void GetVersionText(QString &Text);
    // The real-time settings window ("ConfigRT", else "Config").
    virtual void Config();
    virtual void ConfigRTClose();
    // A real-time stream begins and ends.
    virtual void BeginProcess();
    virtual void EndProcess();
    // Count frames in place: both channels when Stereo, else the left one.
    virtual void ProcessBlock(TStereoFrame *Frames, int Count);
    virtual void ProcessMono(float *Samples, int Count);
    virtual void SetParameter(int Index, int Value);
    virtual int GetParameter(int Index);

    // Plug-ins keep their own settings: no section, no profiles.
    QString GetSectionName() const override;
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    int GetSampleDelay() override;
    bool Configure() override;
    // Runs the job the plug-in's descriptor makes; a plug-in that stops the
    // run cancels it.
    bool Process() override;
    TFilterSetup *EditedSetup() override;
    std::unique_ptr<TFilterJob> NewRunJob() override;
    // The plug-in as a described filter (null until it loads).
    const TDspPluginDescriptor *PluginDescriptor() const { return FPluginDescriptor.get(); }

protected:
    void FormCreate() override;
    QString RunStatus(int Stage) override;
    bool ShrinkWhileRunning() const override { return false; }

private:
    void *ParentWindow();

    TDspPlugin FPlugin;
    std::unique_ptr<TDspPluginDescriptor> FPluginDescriptor;
    std::unique_ptr<TFilterSetup> FPluginSetup;
    QString FPath, FLoadError;
};
