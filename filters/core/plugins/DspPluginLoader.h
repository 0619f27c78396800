#pragma once
// Loading the suite's own DSP plug-ins. A plug-in is foreign code: before the
// program loads one, a child process loads it and asks its name, kind and
// texts, so that an object that crashes or hangs while loading, or answers
// with broken texts or sizes, is refused with a reason and cannot take the
// program down. What passed stays loaded once per path until the program
// ends.

#include <QString>

struct TDspPluginProbe {
    bool Ok = false;
    QString Error; // why the plug-in was refused (Ok false)
    QString Name;  // "Name", or the file name without it
    QString ShortName; // "ShortName", or Name without it
    bool RealTime = false;
};

// Loads Path in a child process and checks it: a loadable shared object with
// "Process", its texts terminated within their buffers, a sample delay of 0
// to TDspPlugin::MaxSampleDelay frames; the child has TimeoutMs to answer.
// The answer for a path is kept, so each file is tried once per run.
TDspPluginProbe ProbeDspPlugin(const QString &Path, int TimeoutMs = 5000);

class TLoadedPlugins {
public:
    // The module of Path (compared ignoring case), loaded on first use after
    // ProbeDspPlugin passed it; null (with Error) when it did not or when the
    // system loader failed.
    static void *Load(const QString &Path, QString *Error = nullptr);
};
