#pragma once
// A VST plug-in as a described filter: its id ("VST:" + its effect name),
// its settings (the program to run; the program's state is what the host
// keeps in the plug-in's state files), the offline job and the real-time
// processor, each over an instance of its own opened with that state and no
// window. The VST filter form runs the same job over the instance it edits.

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"

#include <QByteArray>

class TVstPluginFilter;

struct TVstPluginSettings {
    // The program whose saved state runs; -1: the program saved last.
    int Program = -1;

    // The state lies in the plug-in's own files, not in the program ini.
    void Load(TCustomIniFile &, const QString &) {}
    void Save(TCustomIniFile &, const QString &) const {}
};

// Keeps the texts TFilterInfo points at alive before the descriptor is made.
struct TVstPluginNames {
    QByteArray IdText;
};

class TVstPluginDescriptor final : private TVstPluginNames, public TFilterDescriptorOf<TVstPluginSettings> {
public:
    // Opens the plug-in at Path once for its names; null, with Error, when it
    // does not open.
    static std::unique_ptr<TVstPluginDescriptor> Create(const QString &Path, QString *Error = nullptr);

    QString Path() const { return FPath; }
    QString Name() const { return FName; }

    // Settings read no profile of the program's: the state files are the
    // plug-in's profile, read when an instance opens.
    QString LoadProfile(TFilterSetup &Setup, const QString &Profile) const override;
    std::unique_ptr<TFilterJob> NewJob(const TVstPluginSettings &Settings) const override;
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TVstPluginSettings &Settings) const override;

private:
    TVstPluginDescriptor(QByteArray Id, const QString &Path, const QString &Name);
    // An instance with the saved state of Settings' program; null when the
    // plug-in does not open.
    std::unique_ptr<TVstPluginFilter> Open(const TVstPluginSettings &Settings) const;

    QString FPath, FName;
};

// The instance a processor that NewRealTime made runs, for its editor;
// null for any other processor.
TVstPluginFilter *VstPluginInstance(TRealTimeProcessor &Processor);

// The offline run of a VST plug-in under the range runner (stage 0), over an
// instance the job owns or one it is lent (the form's, with its edits).
class TVstPluginJob final : public TFilterJob {
public:
    explicit TVstPluginJob(std::unique_ptr<TVstPluginFilter> Plugin);
    explicit TVstPluginJob(TVstPluginFilter &Plugin);
    ~TVstPluginJob() override;

protected:
    TFilterRunResult Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                             const TFilterJobEvents &Events) override;

private:
    std::unique_ptr<TVstPluginFilter> FOwned;
    TVstPluginFilter *FPlugin;
};
