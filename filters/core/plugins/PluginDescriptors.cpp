/*
 * Turns a plug-in path into a descriptor by trying possible files and kinds in a fixed order. The
 * process-wide plug-in list decides which paths are VST plug-ins and supplies other folders for a
 * DSP plug-in that has moved. A real-time processor is then made from the descriptor and its
 * stored settings.
 */
#include "filters/core/plugins/PluginDescriptors.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/DspPluginDescriptor.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/core/plugins/VstPluginDescriptor.h"

#include <QFileInfo>

namespace {

const QString VstPrefix = QStringLiteral("VST:");

bool IsVstEntry(const TFilterPluginEntry &Entry)
{
    return Entry.Name.startsWith(VstPrefix, Qt::CaseInsensitive);
}

} // namespace

QStringList DspPluginCandidates(const QString &Path)
{
    // Plug-in files carry no extension in settings written elsewhere.
    const QString path = QFileInfo(Path).suffix().isEmpty() ? Path + QStringLiteral(".so") : Path;
    QStringList candidates{path};
    const QString fileName = QFileInfo(path).fileName();
    // The file name is matched ignoring case: for old/Echo, the first candidate is old/Echo.so,
    // and a listed Plugins/echo.so follows it. The contains check keeps the named path from being
    // tried twice.
    for (const TFilterPluginEntry &entry : FilterPluginEntries())
        if (!IsVstEntry(entry) && QFileInfo(entry.Path).fileName().compare(fileName, Qt::CaseInsensitive) == 0
            && !candidates.contains(entry.Path))
            candidates.append(entry.Path);
    return candidates;
}

std::unique_ptr<TDspPluginDescriptor> CreateDspPluginDescriptor(const QString &Path, QString *Error)
{
    QString first;
    for (const QString &candidate : DspPluginCandidates(Path)) {
        QString error;
        if (auto descriptor = TDspPluginDescriptor::Create(candidate, &error))
            return descriptor;
        // The first reason is kept because it concerns the file the caller named, not a substitute
        // from another folder.
        if (first.isEmpty())
            first = error;
    }
    if (Error)
        *Error = first;
    return nullptr;
}

std::unique_ptr<TFilterDescriptor> CreatePluginDescriptor(const QString &Path, QString *Error)
{
    // The path must equal the listed one exactly. A match settles the kind, so a listed VST
    // plug-in that fails to load is not tried as a DSP plug-in here.
    for (const TFilterPluginEntry &entry : FilterPluginEntries())
        if (IsVstEntry(entry) && entry.Path == Path)
            return TVstPluginDescriptor::Create(Path, Error);
    return CreateDspPluginDescriptor(Path, Error);
}

std::unique_ptr<TFilterDescriptor> CreatePluginFilterDescriptor(const QString &Path, QString *Error)
{
    // A failure here has already filled Error, and the VST attempt below leaves it alone. Callers
    // should judge success by the pointer, since Error can hold text beside a valid descriptor.
    if (std::unique_ptr<TFilterDescriptor> dsp = CreatePluginDescriptor(Path, Error))
        return dsp;
    const QString path = QFileInfo(Path).suffix().isEmpty() ? Path + QStringLiteral(".so") : Path;
    return TVstPluginDescriptor::Create(path);
}

std::unique_ptr<TRealTimeProcessor> NewRealTimePlugin(const QString &Path, int Frequency, bool Stereo)
{
    // A DSP plug-in reads its own ini; a VST instance opens with its saved
    // state. Both outlive the descriptor: the module stays loaded.
    const std::unique_ptr<TFilterDescriptor> descriptor = CreatePluginDescriptor(Path);
    return descriptor ? NewStoredRealTime(*descriptor, Frequency, Stereo) : nullptr;
}
