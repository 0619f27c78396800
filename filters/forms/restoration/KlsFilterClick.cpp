/*
 * Lets the user edit the click filter's settings, then runs the filter with live counters, a
 * question before repairs and a plot of the last repair. ShowJob prepares the panels and clears
 * old answers before it hands the job to the base form; during the run AskClick,
 * ClickStatusChanged and ClickRepaired bring the engine's events back to the form. Counters and
 * plot are read afresh from Engine() whenever they are shown, so the form keeps no copy of them.
 * The accept buttons just set flags, which Query polls while it keeps messages flowing. LayoutInfo
 * stacks the plot, counters and accept panel, and stands aside while Configure shows the settings.
 */
#include "filters/forms/restoration/KlsFilterClick.h"

#include "foundation/core/config/SettingsKeys.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/core/restoration/ClickFilterEngine.h"
#include "filters/core/restoration/RangeFilterJob.h"
#include "filters/core/restoration/RestorationFilters.h"
#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/Clock.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

using S = TClickFilterSettings;

// Heights of the panels stacked in InfoPanel while the filter runs.
constexpr int StatusHeight = 50;
constexpr int AcceptHeight = 34;
// The settings panel and the margin around it while it shows.
constexpr int CfgWidth = 330;
constexpr int CfgHeight = 246;
constexpr int CfgMargin = 2;

// Limits, step and start value come from the settings class, so a changed key or default needs no
// edit here. The step is rounded to tenths: 0.1f times 10 rounds to 1 and gives exactly the double
// 0.1, while a step below 0.05 would become 0.
TVclxSpinEditDouble *NewLevelEdit(QWidget *Parent, const char *Name, float S::*Field, const QRect &Geometry)
{
    const TSettingsKey<S> &key = SettingsKeyOf(S::Keys(), Field);
    auto *e = new TVclxSpinEditDouble(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setGeometry(Geometry);
    e->SetMinValue(key.Min);
    e->SetMaxValue(key.Max);
    // The float step as the one decimal it stands for.
    e->SetIncrement(std::nearbyint(key.Step * 10.0) / 10.0);
    e->SetCommaDigits(1);
    e->SetValue(S().*Field);
    return e;
}

} // namespace

// The idle job gives Engine() something to return before the first run. FormCreate comes last
// because it loads the user's settings, and SettingsToControls uses the controls without checking
// that they exist.
TClickFilter::TClickFilter(QWidget *Owner)
    : TFilterForm(Owner)
    , FIdleJob(std::make_unique<TRangeFilterJob<TClickFilterEngine>>(TClickFilterSettings()))
{
    setObjectName(QStringLiteral("ClickFilter"));
    setWindowTitle(QStringLiteral("#caption"));
    SetDescriptor(ClickFilterDescriptor());
    const TClickFilterSettings defaults;

    // eventFilter catches this widget's paint events and draws the plot in their place.
    InfoPaintBox->installEventFilter(this);

    ClickStatusPanel = new QWidget(InfoPanel);
    ClickStatusPanel->setObjectName(QStringLiteral("ClickStatusPanel"));
    ClickStatusPanel->resize(width(), StatusHeight);
    PosPanel = NewPanel(ClickStatusPanel, "PosPanel", QStringLiteral("#position"), {8, 4, 170, 19});
    ChannelPanel = NewPanel(ClickStatusPanel, "ChannelPanel", QStringLiteral("#channel"), {184, 4, 86, 19});
    ClickCountPanel = NewPanel(ClickStatusPanel, "ClickCountPanel", QStringLiteral("#clicks"), {8, 27, 128, 19});
    PopCountPanel = NewPanel(ClickStatusPanel, "PopCountPanel", QStringLiteral("#pops"), {142, 27, 128, 19});
    BtnDetails = NewButton(ClickStatusPanel, "BtnDetails", QStringLiteral("#ShowDetails"), {332, 14, 100, 24});
    BtnDetails->OnClick = [this](QObject *) { BtnDetailsClick(); };
    BtnDetails->hide();

    AcceptPanel = new QWidget(InfoPanel);
    AcceptPanel->setObjectName(QStringLiteral("AcceptPanel"));
    AcceptPanel->resize(width(), AcceptHeight);
    // Hidden explicitly, as Qt would otherwise show this child together with the form.
    AcceptPanel->hide();
    lblAcceptClick = NewLabel(AcceptPanel, "lblAcceptClick", QStringLiteral("#AcceptClick"), {8, 8, 160, 19});
    BtnAll = NewButton(AcceptPanel, "BtnAll", QStringLiteral("#All"), {172, 5, 62, 24});
    BtnAll->OnClick = [this](QObject *) { BtnAllClick(); };
    BtnYes = NewButton(AcceptPanel, "BtnYes", QStringLiteral("#Yes"), {238, 5, 62, 24});
    BtnYes->OnClick = [this](QObject *) { BtnYesClick(); };
    BtnNo = NewButton(AcceptPanel, "BtnNo", QStringLiteral("#No"), {304, 5, 62, 24});
    BtnNo->OnClick = [this](QObject *) { BtnNoClick(); };
    BtnCan = NewButton(AcceptPanel, "BtnCan", QStringLiteral("#Cancel"), {370, 5, 62, 24});
    BtnCan->OnClick = [this](QObject *) { BtnCancelClick(); };
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    SetAcceptButtonsEnabled(false);

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(CfgMargin, CfgMargin, CfgWidth, CfgHeight);
    CfgPanel->hide();
    cbQuery = NewCheckBox(CfgPanel, "cbQuery", {12, 10, 306, 20});
    cbQuery->setChecked(defaults.Query);
    // clicked, unlike toggled, is not emitted by setChecked, so loading settings into the boxes
    // does not run the handlers and clear the user profile.
    connect(cbQuery, &QCheckBox::clicked, this, [this] { cbQueryClick(); });
    cbMultiPass = NewCheckBox(CfgPanel, "cbMultiPass", {12, 34, 306, 20});
    cbMultiPass->setChecked(defaults.MultiPass);
    connect(cbMultiPass, &QCheckBox::clicked, this, [this] { cbMultiPassClick(); });
    cbClickDetect = NewCheckBox(CfgPanel, "cbClickDetect", {12, 64, 190, 20});
    cbClickDetect->setChecked(defaults.ClickDetect);
    connect(cbClickDetect, &QCheckBox::clicked, this, [this] { cbClickDetectClick(); });
    sedClickLevel = NewLevelEdit(CfgPanel, "sedClickLevel", &S::ClickLevel, {208, 62, 64, 24});
    sedClickLevel->OnChange = [this](QObject *) { sedClickLevelChange(); };
    cbPopDetect = NewCheckBox(CfgPanel, "cbPopDetect", {12, 94, 190, 20});
    cbPopDetect->setChecked(defaults.PopDetect);
    connect(cbPopDetect, &QCheckBox::clicked, this, [this] { cbPopDetectClick(); });
    sedPopLevel = NewLevelEdit(CfgPanel, "sedPopLevel", &S::PopLevel, {208, 92, 64, 24});
    sedPopLevel->OnChange = [this](QObject *) { sedPopLevelChange(); };
    cbExtractClicks = NewCheckBox(CfgPanel, "cbExtractClicks", {12, 122, 306, 20});
    cbExtractClicks->setChecked(defaults.ExtractClicks);
    connect(cbExtractClicks, &QCheckBox::clicked, this, [this] { cbExtractClicksClick(); });

    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 150, 212, "CfgBtnOk", "CfgBtnCancel");

    // The starting height has room for the counters and the progress bar alone; SetDetailsShown
    // adds the accept panel and the plot when they are needed.
    resize(width(), StatusHeight + ProgressBarHeight);
    FormCreate();
}

// Defined here because the header just forward-declares the job template and the engine, and the
// unique_ptr needs the complete type to delete the idle job.
TClickFilter::~TClickFilter() = default;

// FTexts has to be set before a run starts: ShowJob, UpdateStatus, Query and SetDetailsShown use
// it without a null check.
void TClickFilter::FormCreate()
{
    TFilterForm::FormCreate();
    FTexts = NewTexts(QStringLiteral("klsfilterclick.txr"));
    LoadUserCfg();
}

// The cast gives null both when there is no job and when the job is of another type; either way
// the idle engine answers. Fetch the engine anew for each use, since the job behind it changes
// from run to run.
const TClickFilterEngine &TClickFilter::Engine() const
{
    // The job shown last, or an idle one before the first run.
    if (auto *job = dynamic_cast<const TRangeFilterJob<TClickFilterEngine> *>(LastJob()))
        return job->Engine;
    return FIdleJob->Engine;
}

int TClickFilter::ClickCount() const
{
    return Engine().ClickCount();
}

int TClickFilter::PopCount() const
{
    return Engine().PopCount();
}

// ---- settings ------------------------------------------------------------------------------

TClickFilterSettings &TClickFilter::Settings()
{
    return SettingsOf<TClickFilterSettings>(*Setup());
}

// MultiPass is taken from the member, not from the box, so code that changes cbMultiPass must set
// the member too.
void TClickFilter::ControlsToSettings()
{
    S &s = Settings();
    s.ClickLevel = float(sedClickLevel->Value());
    s.PopLevel = float(sedPopLevel->Value());
    s.ClickDetect = cbClickDetect->isChecked();
    s.PopDetect = cbPopDetect->isChecked();
    s.MultiPass = MultiPass;
    s.Query = cbQuery->isChecked();
    s.ExtractClicks = cbExtractClicks->isChecked();
}

void TClickFilter::SettingsToControls()
{
    const S s = Settings(); // a copy: showing one value must not change the others
    // Set before the edits are touched: if SetValue fires OnChange, ControlsToSettings runs at
    // once and reads this member.
    MultiPass = s.MultiPass;
    sedClickLevel->SetValue(s.ClickLevel);
    sedPopLevel->SetValue(s.PopLevel);
    cbClickDetect->setChecked(s.ClickDetect);
    cbPopDetect->setChecked(s.PopDetect);
    cbMultiPass->setChecked(s.MultiPass);
    cbQuery->setChecked(s.Query);
    cbExtractClicks->setChecked(s.ExtractClicks);
    SetLevelEdits();
    // Writes back what the controls now hold, so the setup agrees with what is shown even if an
    // edit adjusted a level.
    ControlsToSettings();
}

// Has to be called after the boxes are set by code as well, because setChecked does not reach the
// click handlers.
void TClickFilter::SetLevelEdits()
{
    sedClickLevel->setEnabled(cbClickDetect->isChecked());
    sedPopLevel->setEnabled(cbPopDetect->isChecked());
}

// A is for clicks and B for pops, each a level in tenths: 35 turns the detection on at 3.5. Zero
// or less turns it off and leaves the level alone; 255 or more turns it on with the level already
// loaded. The other settings stay as the user's configuration has them.
void TClickFilter::SetQuickParams(int A, int B)
{
    LoadUserCfg();
    cbClickDetect->setChecked(A > 0);
    if (A > 0 && A < 255)
        sedClickLevel->SetValue(A / 10.0);
    cbPopDetect->setChecked(B > 0);
    if (B > 0 && B < 255)
        sedPopLevel->SetValue(B / 10.0);
    SetLevelEdits();
    SaveUserCfg();
}

// Borrows the form for the settings: the run's panels are hidden, the form takes the size of
// CfgPanel plus its margins (334 by 250), and afterwards both are put back.
bool TClickFilter::Configure()
{
    const QSize designed = size();
    // isHidden reads the panel's own flag; isVisible would also be false whenever the form itself
    // is not on screen.
    const bool accepting = !AcceptPanel->isHidden();
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    ClickStatusPanel->hide();
    AcceptPanel->hide();
    InfoPaintBox->hide();
    CfgPanel->show();
    resize(CfgPanel->width() + 2 * CfgMargin, CfgPanel->height() + 2 * CfgMargin);
    const bool ok = ShowSettingsModal();
    // Must be hidden before the layout below, because LayoutInfo returns early while this panel
    // shows.
    CfgPanel->hide();
    InfoPaintBox->show();
    AcceptPanel->setVisible(accepting);
    ClickStatusPanel->show();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    resize(designed);
    // Called explicitly because Qt sends no resize event when the size is unchanged.
    LayoutInfo();
    return ok;
}

// ---- the run -------------------------------------------------------------------------------

bool TClickFilter::ShowJob(std::unique_ptr<TFilterJob> Job)
{
    SetAcceptButtonsEnabled(false);
    BtnDetails->show();
    // Decided before SetDetailsShown, which counts this panel's height into the form's.
    AcceptPanel->setVisible(!Unattended && cbQuery->isChecked());
    SetDetailsShown(false);
    // The one place that clears AnswerAll, so an "All" lasts for the rest of its run and does not
    // leak into the next.
    AnswerAll = AnswerYes = AnswerNo = AnswerCancel = false;

    ProcessingText = StageText(Settings().ExtractClicks ? ClickStageExtracting : ClickStageRemoving);
    const QString equals = QStringLiteral(" = ");
    PosPanel->setText(FTexts->GetText(QStringLiteral("position")) + equals);
    ChannelPanel->setText(FTexts->GetText(QStringLiteral("channel")) + equals);
    ClickCountPanel->setText(FTexts->GetText(QStringLiteral("clicks")) + equals);
    PopCountPanel->setText(FTexts->GetText(QStringLiteral("pops")) + equals);
    SetProgressRange(0, 100);

    // Handed over last, because the callbacks of the run rely on the texts and flags set above.
    return TFilterForm::ShowJob(std::move(Job));
}

void TClickFilter::ClickStatusChanged()
{
    UpdateStatus();
}

void TClickFilter::ClickRepaired()
{
    // update() merely schedules a paint, so repairs in quick succession can share one redraw.
    if (FDetailsShown)
        InfoPaintBox->update();
}

TClickAnswer TClickFilter::AskClick(const TClickEvent &Event)
{
    // Without a user nobody could answer.
    if (Unattended)
        return TFilterForm::AskClick(Event);
    return Query(Event);
}

// Waits inside the run until a button or a cancel settles the question. After an earlier "All" the
// loop ends at once and the answer is All again, since that flag is not cleared here.
TClickAnswer TClickFilter::Query(const TClickEvent &Event)
{
    // Kept so that the progress can return to the run's own position after showing the question's.
    const int32_t position = CurrentPosition;
    AskInView([&] {
        UpdateStatus();
        // The question's place (where its repair buffer starts) and status
        // show at once, not at the next percent step.
        LastPercentTime = timeGetTime() - 500;
        FilterProgress(ProcessingText + QLatin1Char(' ') + FTexts->GetText(QStringLiteral("channel")) +
                           QLatin1Char(' ') + QString::number(Event.Channel + 1),
                       Event.BufStart);
        // Cleared before the buttons are enabled, so that no click on them is lost and no answer
        // to an earlier question counts for this one.
        AnswerYes = AnswerNo = AnswerCancel = false;
        SetAcceptButtonsEnabled(true);
        // The button handlers run from within this loop; without message processing no flag could
        // change and the wait would not end.
        while (!AnswerAll && !AnswerYes && !AnswerNo && !AnswerCancel && !Cancelled)
            ProcessMessagesAndSleep(10);
        SetAcceptButtonsEnabled(false);
    });
    FilterProgress(ProcessingText, position);
    // Cancel is tested first, so it wins over any other answer given in the same pass; likewise No
    // wins over All.
    if (AnswerCancel || Cancelled)
        return TClickAnswer::Cancel;
    if (AnswerNo)
        return TClickAnswer::No;
    if (AnswerAll)
        return TClickAnswer::All;
    return TClickAnswer::Yes;
}

void TClickFilter::UpdateStatus()
{
    const QString equals = QStringLiteral(" = ");
    ClickCountPanel->setText(FTexts->GetText(QStringLiteral("clicks")) + equals +
                             QString::number(Engine().ClickCount()));
    PopCountPanel->setText(FTexts->GetText(QStringLiteral("pops")) + equals + QString::number(Engine().PopCount()));
    // The engine counts channels from 0, the display from 1.
    ChannelPanel->setText(FTexts->GetText(QStringLiteral("channel")) + equals +
                          QString::number(Engine().LastChannel() + 1));
    PosPanel->setText(FTexts->GetText(QStringLiteral("position")) + equals +
                      QString::number(Engine().LastPosition()));
}

// BtnCancel is left out on purpose of the list: it belongs to the whole run, not to a question.
void TClickFilter::SetAcceptButtonsEnabled(bool Enabled)
{
    for (TVclxButton *b : {BtnAll, BtnYes, BtnNo, BtnCan})
        b->setEnabled(Enabled);
}

// ---- handlers ------------------------------------------------------------------------------

void TClickFilter::sedClickLevelChange()
{
    // Writes the complete set of controls, not just this level.
    ControlsToSettings();
}

void TClickFilter::sedPopLevelChange()
{
    ControlsToSettings();
}

void TClickFilter::cbClickDetectClick()
{
    ClearUserProfile();
    SetLevelEdits();
}

void TClickFilter::cbPopDetectClick()
{
    ClearUserProfile();
    SetLevelEdits();
}

void TClickFilter::cbMultiPassClick()
{
    ClearUserProfile();
    // Keeps the member in step with the box, as ControlsToSettings reads the member.
    MultiPass = cbMultiPass->isChecked();
}

void TClickFilter::cbQueryClick()
{
    ClearUserProfile();
}

void TClickFilter::cbExtractClicksClick()
{
    ClearUserProfile();
}

void TClickFilter::BtnAllClick()
{
    AnswerAll = true;
}

void TClickFilter::BtnYesClick()
{
    AnswerYes = true;
}

void TClickFilter::BtnNoClick()
{
    AnswerNo = true;
}

void TClickFilter::BtnCancelClick()
{
    // Comes first because it settles whether Cancelled is set, which the test below depends on.
    TFilterForm::BtnCancelClick();
    // A cancel that the caller refused leaves the question waiting.
    if (Cancelled)
        AnswerCancel = true;
}

void TClickFilter::BtnDetailsClick()
{
    SetDetailsShown(!FDetailsShown);
}

// ---- the plot ------------------------------------------------------------------------------

void TClickFilter::SetDetailsShown(bool Shown)
{
    FDetailsShown = Shown;
    BtnDetails->SetCaption(FTexts->GetText(Shown ? QStringLiteral("HideDetails") : QStringLiteral("ShowDetails")));
    const int accept = AcceptPanel->isHidden() ? 0 : AcceptHeight;
    // With the accept panel and the plot shown this is 50 + 34 + 128 = 212 above the progress
    // bar's height; with neither it is 50.
    resize(width(), ProgressBarHeight + StatusHeight + accept + (Shown ? DetailsHeight : 0));
    // Needed besides resizeEvent, which Qt skips for an unchanged size and delays while the form
    // is hidden.
    LayoutInfo();
    InfoPaintBox->update();
}

void TClickFilter::LayoutInfo()
{
    if (!CfgPanel->isHidden())
        return;
    const int w = InfoPanel->width();
    const int accept = AcceptPanel->isHidden() ? 0 : AcceptHeight;
    // The plot gets what the other panels leave: 212 - 50 - 34 = 128. The lower limit of 0 avoids
    // a negative height when the panel is too small.
    const int plot = std::max(InfoPanel->height() - StatusHeight - accept, 0);
    InfoPaintBox->setGeometry(0, 0, w, plot);
    ClickStatusPanel->setGeometry(0, plot, w, StatusHeight);
    AcceptPanel->setGeometry(0, plot + StatusHeight, w, AcceptHeight);
}

void TClickFilter::resizeEvent(QResizeEvent *e)
{
    TFilterForm::resizeEvent(e);
    LayoutInfo();
}

bool TClickFilter::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == InfoPaintBox && Event->type() == QEvent::Paint) {
        InfoPaintBoxPaint();
        // Returning true keeps the event from the widget, so its own painting does not follow
        // ours.
        return true;
    }
    return TFilterForm::eventFilter(Watched, Event);
}

void TClickFilter::BtnAutoScaleClick()
{
    // A repaint is enough, as the scale is worked out from the samples on each paint.
    InfoPaintBox->update();
}

// Runs from eventFilter during a paint event, which is when Qt allows a QPainter on a widget.
// Without a valid plot it leaves just the background.
void TClickFilter::InfoPaintBoxPaint()
{
    QPainter p(InfoPaintBox);
    const QRect r = InfoPaintBox->rect();
    p.fillRect(r, palette().color(QPalette::Window));
    const TClickFilterEngine::TPlot &plot = Engine().Plot();
    // The shorter length bounds both traces, so neither vector is read past its end.
    const size_t size = std::min(plot.Unrepaired.size(), plot.Repaired.size());
    if (!FDetailsShown || !plot.Valid || size == 0 || r.width() < 2 || r.height() < 2)
        return;
    const int middle = r.height() / 2;
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.drawLine(r.width() / 2, 0, r.width() / 2, r.height() - 1);
    p.drawLine(0, middle, r.width() - 1, middle);

    // One peak over both traces gives them a common scale, so their heights can be compared.
    float peak = 0.0f;
    for (size_t i = 0; i < size; ++i)
        peak = std::max({peak, std::fabs(plot.Unrepaired[i]), std::fabs(plot.Repaired[i])});
    // The factor leaves some room at the edges: with a peak of 0.5 and a middle of 64, the scale
    // is 0.55 and the peak lies 58 pixels from the middle line. The lower limit prevents a
    // division by zero on silence.
    const double scale = std::max(1.1 * peak, 0.00001);
    const auto trace = [&](const std::vector<float> &Samples, const QColor &Colour) {
        QPolygonF line;
        line.reserve(qsizetype(size));
        // Dividing by size puts the last point just inside the right edge: 100 samples over 201
        // pixels run from 0 to 198. Samples are subtracted from the middle because y grows
        // downwards.
        for (size_t i = 0; i < size; ++i)
            line << QPointF(double(i) * (r.width() - 1) / double(size),
                            middle - std::lrint(middle * double(Samples[i]) / scale));
        p.setPen(Colour);
        p.drawPolyline(line);
    };
    // Red goes first, so where the repair changed nothing the blue trace covers it and red remains
    // visible just at the differences.
    trace(plot.Unrepaired, Qt::red);
    trace(plot.Repaired, Qt::blue);
}
