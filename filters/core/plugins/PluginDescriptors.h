#pragma once
// A plug-in file as a described filter, whatever its kind: the one place
// that finds the file a setting or a list names and makes its descriptor,
// so the racks, the recorder and the editor run a plug-in from its
// descriptor with no window; its window is made only for the set-up.

#include <QString>
#include <QStringList>

#include <memory>

class TDspPluginDescriptor;
class TFilterDescriptor;
class TRealTimeProcessor;

// The files a DSP plug-in named Path may be, in the order they are tried:
// Path (".so" added without an extension), then every listed DSP plug-in of
// that file name in another folder.
QStringList DspPluginCandidates(const QString &Path);
// The DSP plug-in of the first candidate that loads; null (with Error, the
// first candidate's reason) when none does.
std::unique_ptr<TDspPluginDescriptor> CreateDspPluginDescriptor(const QString &Path, QString *Error = nullptr);
// A listed VST plug-in's descriptor for a file the list names as one
// ("VST:" + name), else the DSP plug-in's; null (with Error) when it does not
// load.
std::unique_ptr<TFilterDescriptor> CreatePluginDescriptor(const QString &Path, QString *Error = nullptr);
// A plug-in named by its file: the DSP plug-in (as CreateDspPluginDescriptor
// finds it), else the VST plug-in of that file (".so" added without an
// extension); null (with Error, the DSP plug-in's reason) when neither loads.
std::unique_ptr<TFilterDescriptor> CreatePluginFilterDescriptor(const QString &Path, QString *Error = nullptr);
// The real-time processor of the plug-in at Path with its stored settings
// (its own ini, or the state its host saved), at Frequency and Stereo; null
// when it does not load or does not run in real time.
std::unique_ptr<TRealTimeProcessor> NewRealTimePlugin(const QString &Path, int Frequency, bool Stereo);
