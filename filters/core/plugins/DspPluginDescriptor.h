#pragma once
// One of the suite's own DSP plug-ins as a described filter: its id (the
// short name the real-time lists show), its settings (the plug-in's own ini,
// which the host hands it and the plug-in reads and writes itself), the
// offline job (its analysis passes, then its processing pass under the range
// runner) and the real-time processor, made without any window. The plug-in
// form runs the same job.

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/plugins/DspPlugin.h"

#include <QByteArray>

struct TDspPluginSettings {
    // The plug-in's own ini ("ConfigFile"); empty: the plug-in's default,
    // its per-user ini beside the program's settings.
    QString ConfigFile;

    // Nothing of a plug-in's lies in the program ini.
    void Load(TCustomIniFile &, const QString &) {}
    void Save(TCustomIniFile &, const QString &) const {}
};

// Keeps the texts TFilterInfo points at alive before the descriptor is made.
struct TDspPluginNames {
    QByteArray IdText;
};

class TDspPluginDescriptor final : private TDspPluginNames, public TFilterDescriptorOf<TDspPluginSettings> {
public:
    // Loads the plug-in at Path (checked in a child process first); null,
    // with Error, when it is refused or has no "Process".
    static std::unique_ptr<TDspPluginDescriptor> Create(const QString &Path, QString *Error = nullptr);

    QString Path() const { return FPath; }
    // The plug-in's display name.
    QString Name() const { return FName; }
    const TDspPlugin &Plugin() const { return FPlugin; }

    TDspPluginSettings Defaults() const override;
    // Hands the plug-in its ini: it reads its settings from there.
    void Load(TCustomIniFile &Ini, const QString &Section, TDspPluginSettings &Settings) const override;
    // The plug-in writes its ini itself.
    void Save(TCustomIniFile &Ini, const QString &Section, const TDspPluginSettings &Settings) const override;
    // A plug-in has no profiles of the program's: its own ini is the one.
    QString LoadProfile(TFilterSetup &Setup, const QString &Profile) const override;
    std::unique_ptr<TFilterJob> NewJob(const TDspPluginSettings &Settings) const override;
    // Null for a plug-in that does not run in real time.
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TDspPluginSettings &Settings) const override;

    // The job's stages.
    enum TStage { Processing = 0, Scanning = 1 };

private:
    TDspPluginDescriptor(QByteArray Id, const QString &Path, const QString &Name, const TDspPlugin &Plugin,
                         bool RealTime);
    void UseConfigFile(const TDspPluginSettings &Settings) const;

    QString FPath, FName;
    // Bound to the module, which every user of the same file shares.
    TDspPlugin FPlugin;
};

// The offline run of a DSP plug-in: the channel choice as parameters 0 and
// 1, each analysis pass the plug-in asks for, then its processing pass. A
// plug-in that refuses a block or a pass ends the run as cancelled, and says
// so through Stopped.
class TDspPluginJob final : public TFilterJob {
public:
    explicit TDspPluginJob(const TDspPlugin &Plugin) : FPlugin(Plugin) {}
    bool Stopped() const { return FStopped; }

protected:
    TFilterRunResult Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                             const TFilterJobEvents &Events) override;

private:
    TDspPlugin FPlugin;
    bool FStopped = false;
};
