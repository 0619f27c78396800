/*
 * Edits the gap filter's settings and wraps up its runs. The constructor builds the controls and
 * ends with FormCreate, which loads the user's settings. Configure lends the form's area to the
 * settings panel for a modal dialog and then restores the run layout. Process and JobEnded share
 * FRan, through which a cancelled run is reported as done.
 */
#include "filters/forms/restoration/KlsFilterGap.h"

#include "foundation/core/config/SettingsKeys.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/core/restoration/GapFilterEngine.h"
#include "filters/core/restoration/RangeFilterJob.h"
#include "filters/core/restoration/RestorationFilters.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"

#include <QLabel>

namespace {

using S = TGapFilterSettings;

// The configuration panel as designed; the form's own area is as high, so
// that the panel fills it.
constexpr int CfgWidth = 330;
constexpr int CfgHeight = 176;

} // namespace

TGapFilterForm::TGapFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("GapFilterForm"));
    setWindowTitle(QStringLiteral("#GapFilterFormCaption"));
    // The height is the panel's 176 plus the progress bar; Configure takes the same
    // ProgressBarHeight off again, which leaves 176 for the panel.
    resize(width(), CfgHeight + ProgressBarHeight);
    SetDescriptor(GapFilterDescriptor());

    const S defaults;
    // The limits come from the settings' own key table, so the edits accept the same range as the
    // stored values.
    const TSettingsKey<S> &limit = SettingsKeyOf(S::Keys(), &S::DetectLimit);
    const TSettingsKey<S> &width = SettingsKeyOf(S::Keys(), &S::MinGapWidth);
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, CfgWidth, CfgHeight);
    CfgPanel->hide();
    lblGapDetectLimit =
        NewLabel(CfgPanel, "lblGapDetectLimit", QStringLiteral("#GapDetectLimit"), {12, 16, 180, 21});
    sedGapLimit =
        NewSpinEdit(CfgPanel, "sedGapLimit", limit.IntMin(), limit.IntMax(), defaults.DetectLimit, {198, 14, 60, 24});
    sedGapLimit->OnChange = [this](QObject *) { sedGapLimitChange(); };
    lblDb = NewLabel(CfgPanel, "lblDb", QStringLiteral("dB"), {264, 16, 40, 21});
    lblMinGapWidth = NewLabel(CfgPanel, "lblMinGapWidth", QStringLiteral("#MinGapWidth"), {12, 46, 180, 21});
    sedGapWidth =
        NewSpinEdit(CfgPanel, "sedGapWidth", width.IntMin(), width.IntMax(), defaults.MinGapWidth, {198, 44, 60, 24});
    sedGapWidth->OnChange = [this](QObject *) { sedGapWidthChange(); };
    lblMs = NewLabel(CfgPanel, "lblMs", QStringLiteral("ms"), {264, 46, 40, 21});

    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 80, 142);

    // Comes last because the controls must exist before the settings are loaded.
    FormCreate();
}

void TGapFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText[0] = StageText(0);
    ProcessingText[1] = StageText(1);
    LoadUserCfg();
}

TGapFilterSettings &TGapFilterForm::Settings()
{
    return SettingsOf<TGapFilterSettings>(*Setup());
}

void TGapFilterForm::SettingsToControls()
{
    sedGapLimit->SetValue(Settings().DetectLimit);
    sedGapWidth->SetValue(Settings().MinGapWidth);
}

void TGapFilterForm::ControlsToSettings()
{
    Settings().DetectLimit = sedGapLimit->Value();
    Settings().MinGapWidth = sedGapWidth->Value();
}

void TGapFilterForm::sedGapLimitChange()
{
    ClearUserProfile();
}

void TGapFilterForm::sedGapWidthChange()
{
    ClearUserProfile();
}

bool TGapFilterForm::Configure()
{
    // Kept so that the last resize undoes both changes of size below.
    const QSize designed = size();
    // Hidden first, so that the layout gives the panel's room to InfoPanel.
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    resize(CfgPanel->width() + 2, height() - ProgressBarHeight);
    CfgPanel->show();
    // The result is held back until the layout is restored, so OK and Cancel both leave the form
    // ready for a run.
    const bool ok = ShowSettingsModal();
    CfgPanel->hide();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    resize(designed);
    return ok;
}

void TGapFilterForm::JobEnded(TFilterJob &Job, TFilterRunResult Result)
{
    // A job of another type gives null here, and the three sizes keep their values.
    if (auto *job = dynamic_cast<TRangeFilterJob<TGapFilterEngine> *>(&Job)) {
        CrossFade = job->Engine.CrossFade();
        CompareLength = job->Engine.CompareLength();
        MaxSearch = job->Engine.MaxSearch();
    }
    FRan = Result != TFilterRunResult::Failed;
    // The index is masked with 1 because there are two texts; EndFrame as the position fills the
    // gauge.
    if (FRan) {
        // The full gauge stays in view for a moment.
        FilterProgress(ProcessingText[LastChannel & 1], EndFrame);
        kls::clock().sleep(500);
    }
}

bool TGapFilterForm::Process()
{
    // Cleared first, since a run that cannot start may not reach JobEnded and would otherwise
    // return the previous run's result.
    FRan = false;
    const bool done = TFilterForm::Process();
    return done || FRan;
}
