#pragma once
// The batch file page's inner state, shared by the page and the units that
// each carry one of its concerns (editor bar, overview, song information,
// session entry, "apply to all files", the run's steps).

#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementApply.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementEditorBar.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementOverview.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementRun.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementSessionEntry.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"
#include "foundation/core/text/Txtrsc.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QMenu;
class TTrackProcessorBatchFileJob;

struct TTrackProcessorBatchElement::TPrivate {
    QWidget *WizardWindow = nullptr;
    const TTxtRscAbstract *Texts = nullptr;
    TTrackProcessorBatchCfg *Cfg = nullptr;
    std::unique_ptr<TTrackProcessorBatchWaveFormThread> OverviewThread;
    std::vector<TTrackProcessorBatchTrack *> Tracks;
    QWidget *InfoPanel = nullptr;
    QPointer<TApplySettingsForm> Bubble;
    std::vector<BatchTemplates::TEntry> Templates;
    QString FitNoFilter, FitDefault, FitUser, FitNew, NoName;
    QMenu *TrackMenu = nullptr;
    QStringList *LogLines = nullptr;
    // The file's job while it runs.
    TTrackProcessorBatchFileJob *Job = nullptr;
    bool Shown = false;
    bool CursorBlue = true;
    bool Filling = false;
};
