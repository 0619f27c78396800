#pragma once
// The session's pre-processing settings (RIAA, speed correction,
// equalisation) in the editor's processing-on-load format. The track
// processor never scales on load: every read switches auto-scale off, so its
// keys are neither used nor written.

#include "editor/core/PreProcessSteps.h"

#include <QString>

class TCustomIniFile;

// "Trackprocessor.Preprocess"
QString TrackProcessorPreprocessSection();

void ReadPreprocessOptions(TCustomIniFile &Ini, const QString &Section, TWavEditorPreProcessSettings &Record);
void WritePreprocessOptions(TCustomIniFile &Ini, const QString &Section, const TWavEditorPreProcessSettings &Record);
// RIAA, speed correction, equalisation and auto-scale off.
void ClearPreprocessSteps(TWavEditorPreProcessSettings &Record);
// Erases the section from Ini; Record gets the editor's defaults.
void ResetPreprocessOptions(TCustomIniFile &Ini, TWavEditorPreProcessSettings &Record);
