/*
 * Loads, saves, clears and resets the pre-processing settings kept in an ini section. Each read
 * ends in NoAutoScale, so a record that comes from here, even after a reset, has auto-scale off.
 */
#include "trackproc/core/KlsTrackProcessorPreprocess.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"

namespace {

void NoAutoScale(TWavEditorPreProcessSettings &Record)
{
    Record.AutoScale = false;
    Record.AutoScalePercent = -1;
}

} // namespace

QString TrackProcessorPreprocessSection()
{
    return QStringLiteral("Trackprocessor.Preprocess");
}

void ReadPreprocessOptions(TCustomIniFile &Ini, const QString &Section, TWavEditorPreProcessSettings &Record)
{
    LoadPreProcessSettings(Ini, Section, Record);
    NoAutoScale(Record);
}

void WritePreprocessOptions(TCustomIniFile &Ini, const QString &Section, const TWavEditorPreProcessSettings &Record)
{
    SavePreProcessSettings(Ini, Section, Record);
    Ini.UpdateFile();
}

void ClearPreprocessSteps(TWavEditorPreProcessSettings &Record)
{
    Record.iRIAA = false;
    Record.Resample = false;
    Record.Equalization = false;
    Record.AutoScale = false;
}

void ResetPreprocessOptions(TCustomIniFile &Ini, TWavEditorPreProcessSettings &Record)
{
    Ini.EraseSection(TrackProcessorPreprocessSection());
    Ini.UpdateFile();
    // An ini without keys makes the load fall back to its own defaults, so no second list of them
    // is needed here.
    TMemIniFile dummy(QStringLiteral("~dummy~"));
    ReadPreprocessOptions(dummy, TrackProcessorPreprocessSection(), Record);
}
