/*
 * Base form of the filter dialogs: it shows the settings, runs the filter over a range of frames
 * and reports progress. FormCreate has to follow the constructor before settings are loaded or a
 * run starts, as it makes the profile manager and the animation panel. A run goes from Process
 * through ShowJob to ProcessRun, and the job calls back into FilterProgress, which draws the state
 * and also handles pending events; that is how Pause and Cancel get through, as the flags Paused
 * and Cancelled, which the run polls. Settings pass between the profile store, FSetup and the
 * controls. The preview sends a ten second copy through the same Process by swapping the store and
 * range fields and putting them back afterwards.
 */
#include "filters/forms/framework/KlsFilterForm.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterRangeRun.h"
#include "filters/forms/framework/KlsFilterCfgManager.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/controls/Handman.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The form as designed.
constexpr int DesignedWidth = 440;
constexpr int DesignedInfoHeight = 100;
// The preview: seconds copied and frames handed to the device at a time.
constexpr int PreviewSeconds = 10;
constexpr int PreviewChunk = 256;
// Frames copied between two progress steps of the preview.
constexpr int PreviewCopyStep = 4096;

// The label stays hidden and only carries the picture; FormCreate reads the pixmaps back and gives
// them to the animation panel.
QLabel *MakePicture(QWidget *Parent, const char *Name, const QImage &Image)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QLatin1String(Name));
    l->setPixmap(QPixmap::fromImage(Image));
    l->hide();
    return l;
}

} // namespace

TFilterForm::TFilterForm(QWidget *Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(QStringLiteral("Klarisonic - Filter Form"));
    // Qt holds back the resize event of a widget that is not shown yet, so LayoutPanels does not
    // run before the panels exist. That is also why it is called by hand at the end.
    resize(DesignedWidth, DesignedInfoHeight + TFilterForm::ProgressBarHeight);

    DesktopPanel = new QWidget(this);
    DesktopPanel->setObjectName(QStringLiteral("DesktopPanel"));

    InfoPanel = new QWidget(DesktopPanel);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPaintBox = new QWidget(InfoPanel);
    InfoPaintBox->setObjectName(QStringLiteral("InfoPaintBox"));
    imgtape0 = MakePicture(InfoPanel, "imgtape0", THandleManPanel::DefaultReelPicture(0));
    imgtape1 = MakePicture(InfoPanel, "imgtape1", THandleManPanel::DefaultReelPicture(1));
    imgtape2 = MakePicture(InfoPanel, "imgtape2", THandleManPanel::DefaultReelPicture(2));
    imgtape3 = MakePicture(InfoPanel, "imgtape3", THandleManPanel::DefaultReelPicture(3));
    imgMan = MakePicture(InfoPanel, "imgMan", THandleManPanel::DefaultFigurePicture());

    ProgressBarPanel = new QWidget(DesktopPanel);
    ProgressBarPanel->setObjectName(QStringLiteral("ProgressBarPanel"));
    ProgressBarPanel->resize(DesignedWidth, TFilterForm::ProgressBarHeight);
    StatusPanel = NewPanel(ProgressBarPanel, "StatusPanel", QString(), {8, 4, 262, 17});
    ProgressGauge = new TGauge(ProgressBarPanel);
    ProgressGauge->setObjectName(QStringLiteral("ProgressGauge"));
    ProgressGauge->setGeometry(8, 24, 262, 16);
    PositionPanel = NewPanel(ProgressBarPanel, "PositionPanel", QStringLiteral("Position"), {8, 43, 128, 17});
    ETAPanel = NewPanel(ProgressBarPanel, "ETAPanel", QStringLiteral("#ETA"), {142, 43, 128, 17});
    BtnPause = NewButton(ProgressBarPanel, "BtnPause", QStringLiteral("Pause"), {356, 6, 76, 24});
    // A latching button: one click holds it down, the next lets it up.
    BtnPause->SetGroupIndex(1);
    BtnPause->SetAllowAllUp(true);
    BtnPause->OnClick = [this](QObject *) { BtnPauseClick(); };
    BtnCancel = NewButton(ProgressBarPanel, "BtnCancel", QStringLiteral("#Cancel"), {356, 33, 76, 24});
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    LayoutPanels();
}

TFilterForm::~TFilterForm()
{
    FreeProgressWindow();
}

// Second half of the setup. A descriptor has to be set before this, or its presets and stage texts
// are not picked up.
void TFilterForm::FormCreate()
{
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsgeneral.txr"));
    PreviewText = texts->GetText(QStringLiteral("Preview"));
    delete texts;
    // The caption the panel has at this moment, cut to 31 characters, is kept as the lead of the
    // remaining time, since the panel's text is overwritten during a run.
    EtaCaption = ETAPanel->text().left(31);

    // The manager looks for its controls by name in its constructor, so profile controls made on
    // the form after this line are not connected.
    CfgManager = new TFilterCfgManager(this);
    CfgManager->FileName = CfgIniFileName();
    // The store decides when to load or save and with which section; the form only moves the
    // values.
    CfgManager->OnLoad = [this](QObject *, TCustomIniFile &Ini, const QString &Section) {
        LoadSettings(Ini, Section);
    };
    CfgManager->OnSave = [this](QObject *, TCustomIniFile &Ini, const QString &Section) {
        SaveSettings(Ini, Section);
    };
    CfgManager->Section = GetSectionName();
    if (FDescriptor) {
        FDescriptor->AddPresets(*CfgManager);
        TTxtRscAdapter *stages = NewTexts(FDescriptor->TextFile());
        // The texts are appended in stage order because StageText uses the stage number as the
        // index.
        for (int stage = 0; stage < FDescriptor->StageCount(); ++stage)
            FStageTexts.append(stages->GetText(FDescriptor->StageKey(stage)));
        delete stages;
    }

    HandManPanel = new THandleManPanel(ProgressBarPanel);
    HandManPanel->setObjectName(QStringLiteral("HandManPanel"));
    const int top = StatusPanel->y() + 13;
    // Fits the gap between the status panel and the buttons: it starts at 8 + 262 + 8 = 278 and
    // ends at 278 + 73 = 351, short of the buttons at 356.
    HandManPanel->setGeometry(StatusPanel->x() + StatusPanel->width() + 8, top, 73, ProgressBarPanel->height() - top);
    HandManPanel->SetColor(ProgressBarPanel->palette().color(QPalette::Window));
    const QLabel *reels[] = {imgtape0, imgtape1, imgtape2, imgtape3};
    for (int i = 0; i < 4; ++i)
        HandManPanel->SetReelPicture(i, reels[i]->pixmap().toImage());
    HandManPanel->SetFigurePicture(imgMan->pixmap().toImage());
    HandManPanel->show();

    SetFrequency(44100);
    SetStereo(true);
    Unattended = false;
    Cancelled = false;
    CancelOnClose = true;
    OnApplyAll = nullptr;
    Modified = false;
    SetChannelSelected(0, true);
    SetChannelSelected(1, true);
    FirstChannel = 0;
    LastChannel = 1;
    SetProgressRange(0, 100);
    // Until the first LoadUserCfg the controls hold no user settings, and IsLoadingCfg answers
    // true for that time.
    SettingsPending = true;
}

QLabel *TFilterForm::NewLabel(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    auto *l = new QLabel(Caption, Parent);
    l->setObjectName(QLatin1String(Name));
    l->setGeometry(Geometry);
    return l;
}

QCheckBox *TFilterForm::NewCheckBox(QWidget *Parent, const char *Name, const QRect &Geometry)
{
    auto *b = new QCheckBox(QLatin1Char('#') + QLatin1String(Name), Parent);
    b->setObjectName(QLatin1String(Name));
    b->setGeometry(Geometry);
    return b;
}

TVclxSpinEdit *TFilterForm::NewSpinEdit(QWidget *Parent, const char *Name, int Min, int Max, int Value,
                                        const QRect &Geometry)
{
    auto *e = new TVclxSpinEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setGeometry(Geometry);
    e->SetMinValue(Min);
    e->SetMaxValue(Max);
    // The same length limit goes to each box made here, whatever Min and Max are.
    e->SetMaxLength(3);
    e->SetValue(Value);
    return e;
}

TVclxButton *TFilterForm::NewButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    b->setGeometry(Geometry);
    return b;
}

QLabel *TFilterForm::NewPanel(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    QLabel *l = NewLabel(Parent, Name, Caption, Geometry);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setIndent(3);
    return l;
}

// ---- layout ------------------------------------------------------------------------------

void TFilterForm::LayoutPanels()
{
    DesktopPanel->setGeometry(rect());
    // isHidden() tells the panel's own state, not whether it can be seen, so the bar keeps its
    // height while the form is not on screen yet. Once hidden it counts as 0 and the info panel
    // gets the whole form.
    const int bar = ProgressBarPanel->isHidden() ? 0 : TFilterForm::ProgressBarHeight;
    InfoPanel->setGeometry(0, 0, width(), std::max(height() - bar, 0));
    InfoPaintBox->setGeometry(InfoPanel->rect());
    // The lower bound of 0 covers a form that is shorter than the bar.
    ProgressBarPanel->setGeometry(0, std::max(height() - bar, 0), width(), bar);
}

void TFilterForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    LayoutPanels();
}

// The form owns the adapter. A caller may delete it as soon as its texts are read, as FormCreate
// does; otherwise it lives as long as the form.
TTxtRscAdapter *TFilterForm::NewTexts(const QString &FileName)
{
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + FileName);
    return texts;
}

// The stored profile is loaded first, so the dialog opens with saved values. OK stores the edited
// ones; any other way out loads the profile again, which throws the edits away.
bool TFilterForm::ShowSettingsModal()
{
    LoadUserCfg();
    const bool ok = exec() == mrOk;
    if (ok)
        SaveUserCfg();
    else
        LoadUserCfg();
    return ok;
}

bool TFilterForm::ShowSettingsPanel(QWidget *Panel)
{
    // Hiding the bar first makes LayoutPanels give its space to the settings. The call of
    // ShowSettingsModal blocks until the dialog is closed, so the lines after it can bring back
    // the bar and the old size.
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    Panel->show();
    const QSize designed = size();
    resize(Panel->width() + 2, Panel->height() + 1);
    const bool ok = ShowSettingsModal();
    Panel->hide();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    InfoPanel->show();
    resize(designed);
    return ok;
}

void TFilterForm::ShrinkToProgress(bool Shrink)
{
    if (Shrink) {
        if (InfoPanel->isHidden())
            return;
        // The height has to be noted before the resize, since LayoutPanels then squeezes the
        // hidden panel to 0. A second shrink returns above and so cannot overwrite it.
        FShrunkBy = InfoPanel->height();
        InfoPanel->hide();
        resize(width(), height() - FShrunkBy);
    } else {
        InfoPanel->show();
        // Adds back just what was taken off: a panel of 100 pixels gives 100 back. As the amount
        // is then set to 0, one more call leaves the height alone.
        resize(width(), height() + FShrunkBy);
        FShrunkBy = 0;
    }
    LayoutPanels();
}

void TFilterForm::CenterOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    move(s.x() + s.width() / 2 - width() / 2, s.y() + s.height() / 2 - height() / 2);
}

void TFilterForm::SetFormPosition(bool Designed)
{
    // Forms shown inside another window keep the place they are given;
    // the others open in the middle of the screen.
    if (!Designed)
        CenterOnScreen();
}

// ---- the filter's operations ---------------------------------------------------------------

void TFilterForm::SetBlockSize(int Frames)
{
    BlockSize = Frames;
}

void TFilterForm::SetStereo(bool Value)
{
    Stereo = Value;
    // The channel range depends on Stereo as well as on the selection, so both setters recompute
    // it.
    UpdateChannelRange();
}

void TFilterForm::SetFrequency(int Hz)
{
    Frequency = Hz;
}

int TFilterForm::GetSampleDelay()
{
    return 0;
}

bool TFilterForm::Configure()
{
    return false;
}

void TFilterForm::FillProfiles(QStringList &Strings, bool WithPresets)
{
    if (CfgManager)
        CfgManager->ListProfiles(Strings, WithPresets);
}

void TFilterForm::SetQuickParams(int, int) {}

// The controls are read into the setup first, so the run uses what is on screen even if it was
// never saved. False means there is no setup, the channel selection does not suit the filter, or
// the run did not get to its end.
bool TFilterForm::Process()
{
    Modified = false;
    if (!EditedSetup() || !ReadyToRun())
        return false;
    return ShowJob(NewRunJob());
}

TFilterSetup *TFilterForm::EditedSetup()
{
    if (FSetup)
        ControlsToSettings();
    return FSetup.get();
}

bool TFilterForm::ReadyToRun()
{
    TFilterFormat format;
    format.Stereo = Stereo;
    format.Channel[0] = ChannelSelected[0];
    format.Channel[1] = ChannelSelected[1];
    // Without a descriptor there is nothing to check against and the run is let through.
    if (FDescriptor && !FDescriptor->ChannelsUsable(format)) {
        ShowChannelSelectionError();
        return false;
    }
    return true;
}

std::unique_ptr<TFilterJob> TFilterForm::NewRunJob()
{
    return FSetup ? FSetup->NewJob() : nullptr;
}

// The job is held in FLastJob, so it outlives the run and stays until the next call replaces it.
// The callbacks refer to locals and are good only while job.Run is at work.
bool TFilterForm::ShowJob(std::unique_ptr<TFilterJob> Job)
{
    FLastJob = std::move(Job);
    if (!FLastJob)
        return false;
    TFilterJob &job = *FLastJob;
    return ProcessRun(ShrinkWhileRunning(), [&](const TFilterFormat &Format) {
        TFilterJobEvents events;
        events.OnProgress = [&](int Stage, int32_t Position) { FilterProgress(RunStatus(Stage), Position); };
        events.OnCancelQuery = [this] { return Cancelled; };
        // A job may give each stage its own part of the gauge, for example 0 to 50 and then 50 to
        // 100. The cast keeps values up to 255 only, and percentages are well within that.
        events.OnProgressSpan = [this](int Low, int High) { SetProgressRange(uint8_t(Low), uint8_t(High)); };
        events.Prompt = this;
        const TFilterRunResult result = job.Run(*WavTmp, StartFrame, EndFrame, Format, events);
        Modified = job.Modified();
        return result;
    });
}

// The form is the prompt it hands to the job in ShowJob; this version asks nothing and passes on
// the answer for an absent user.
TClickAnswer TFilterForm::AskClick(const TClickEvent &Event)
{
    return TAbsentUserPrompt().AskClick(Event);
}

bool TFilterForm::AskNoiseProfile(int32_t &First, int32_t &Last)
{
    return TAbsentUserPrompt().AskNoiseProfile(First, Last);
}

// Only the address is kept, so the descriptor must live as long as the form uses it. The setup is
// made anew, and settings held in an earlier one are dropped.
void TFilterForm::SetDescriptor(const TFilterDescriptor &Descriptor)
{
    FDescriptor = &Descriptor;
    FSetup = Descriptor.NewSetup();
}

QString TFilterForm::GetSectionName() const
{
    return FDescriptor ? FDescriptor->Section() : QString();
}

// Called through the manager's OnLoad. The setup reads the values first and the controls are
// filled from it; SaveSettings goes the opposite way, from the controls to the setup to the store.
void TFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    if (!FSetup)
        return;
    FSetup->Load(Ini, Section);
    SettingsToControls();
}

void TFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    if (!FSetup)
        return;
    ControlsToSettings();
    FSetup->Save(Ini, Section);
}

QString TFilterForm::StageText(int Stage) const
{
    return Stage >= 0 && Stage < FStageTexts.size() ? FStageTexts[Stage] : QString();
}

// Frame around each run: it shrinks the form, marks start and end for FilterProgress and undoes
// the shrinking. Only a result of Done gives true, so a cancelled run counts as false.
bool TFilterForm::ProcessRun(bool Shrink, const std::function<TFilterRunResult(const TFilterFormat &Format)> &Run)
{
    Modified = false;
    if (!WavTmp)
        return false;
    if (Shrink)
        ShrinkToProgress(true);
    CenterOnScreen();
    // Empty text with position 0 marks the start. It has to come before Run because it clears
    // Cancelled; a cancel left over from the last run would otherwise stop this one at its first
    // query.
    FilterProgress(QString(), 0);

    TFilterFormat format;
    format.Frequency = Frequency;
    format.Stereo = Stereo;
    format.Channel[0] = ChannelSelected[0];
    format.Channel[1] = ChannelSelected[1];
    format.DocumentFrames = NumSamples;
    const TFilterRunResult result = Run(format);

    // Position -1 marks the end: the display is reset, but Cancelled keeps its value so that the
    // caller can still see it.
    FilterProgress(QString(), -1);
    if (Shrink)
        ShrinkToProgress(false);
    return result == TFilterRunResult::Done;
}

// The same frame for a bare engine, without a job or stages; the status text is the same
// throughout.
bool TFilterForm::ProcessWithEngine(TFilterEngine &Engine, const QString &Status)
{
    return ProcessRun(true, [&](const TFilterFormat &Format) {
        TFilterRangeRun run(Engine, Format);
        run.OnProgress = [&](int32_t Position) { FilterProgress(Status, Position); };
        run.OnCancelQuery = [this] { return Cancelled; };
        const TFilterRunResult result = run.Run(*WavTmp, StartFrame, EndFrame);
        Modified = run.Modified();
        return result;
    });
}

// ---- progress ----------------------------------------------------------------------------------

void TFilterForm::FilterProgress(const QString &Status, int32_t Position)
{
    if (Paused) {
        StatusPanel->setText(QStringLiteral("PAUSE"));
        // The run stands still in this loop. Messages are still handled, which lets the user
        // release Pause or cancel; on a cancel the run ends at its next query.
        while (Paused && !Cancelled)
            ProcessMessagesAndSleep(1);
        if (Cancelled)
            return;
    }

    if (Position <= StartFrame && Status.isEmpty()) {
        // Position 0 (or any at or past 0) starts a run, -1 ends it. A start
        // also clears an old cancel, whichever frame the range begins at.
        const bool finish = Position < 0;
        SetProgress(PercentLow);
        if (OnProgress)
            OnProgress(this, PercentLow);
        StatusPanel->clear();
        PositionPanel->clear();
        ETAPanel->clear();
        // The clock restarts only for a range that begins at 0 percent, or at the end. A later
        // stage from 50 to 100 keeps the first start time, so its remaining time is reckoned over
        // the whole run.
        if (PercentLow == 0 || finish) {
            StartTime = timeGetTime();
            LastEtaPercent = 0;
        }
        // With the marks at 0, the next call gets past the interval checks below instead of
        // waiting for them.
        LastPercentTime = LastStatusTime = LastEtaTime = 0;
        AnimationStarted = false;
        if (!finish)
            Cancelled = false;
        StopAnimation();
        FreeProgressWindow();
        return;
    }

    const uint32_t now = timeGetTime();
    if (Position <= StartFrame && PercentLow == 0) {
        StartTime = now;
        LastEtaPercent = 0;
    }
    StatusText = Status;
    CurrentPosition = Position;

    // Events are handled at most once in 20 ms, which keeps the form alive without slowing the run
    // at each step. The last frame gets through at any time.
    if (now - LastStatusTime >= 20 || Position >= EndFrame) {
        QCoreApplication::processEvents();
        // Paused is tested again because the events just handled may include a click on Pause.
        if ((!AnimationStarted || !HandManPanel->Active()) && !Paused && isVisible()) {
            HandManPanel->SetActive(true);
            AnimationStarted = true;
        }
        if (ProgressWindow && ProgressWindow->Canceled())
            CancelProcess();
        LastStatusTime = now;
    }

    // The numbers are redrawn twice a second at most, and once more at the end so that the final
    // state is shown.
    if (now - LastPercentTime >= 500 || Position >= EndFrame) {
        kls::clock().sleep(2);
        LastPercentTime = now;
        // A range of one frame is a span of one, never of none.
        const double span = std::max<double>(double(EndFrame) - StartFrame + 1, 1.0);
        // Maps the frame onto the part of the gauge in use. For frames 1000 to 1999 and a range of
        // 50 to 100, position 1500 gives 500 / 1000 * 50 + 50 = 75, and the last frame gives
        // 99.95, which is shown as 100.
        const double percent =
            (double(CurrentPosition) - StartFrame) / span * double(PercentHigh - PercentLow) + PercentLow;
        // A gauge that is not at the exact value is set (and told) again,
        // though the whole number may be the same.
        if (double(ProgressGauge->Progress()) != percent) {
            const int shown = int(std::lrint(percent));
            SetProgress(shown);
            if (OnProgress)
                OnProgress(this, shown);
        }
        // The time counts from the start of the document, not of the range: frame 66150 at 44100
        // Hz is 1500 ms. A frequency of 0 would divide by zero and is left out.
        if (Frequency > 0)
            PositionPanel->setText(FormatMsMinSecMs(std::llrint(double(CurrentPosition) / Frequency * 1000.0)));
        StatusPanel->setText(StatusText);

        // A new estimate needs a second since the last one and a gain of at least 0.1 percent, so
        // the figure does not flicker. The test for percent above 0 guards the division below.
        if (percent - LastEtaPercent >= 0.1 && now - LastEtaTime >= 1000 && percent > 0) {
            const double elapsed = double(now - StartTime) * 0.001;
            // Assumes the speed so far goes on: 30 seconds for 25 percent make 120 in total and 90
            // left. The cap holds back the huge totals that come out of a tiny percentage early
            // on.
            const double total = std::min(100.0 * elapsed / percent, 350000.0);
            const double left = std::max(total - elapsed, 0.0);
            ETAPanel->setText(EtaCaption + QLatin1Char(' ') + FormatMsMinSec(std::llrint(left * 1000.0)));
            LastEtaTime = now;
            LastEtaPercent = percent;
        }
    }
}

void TFilterForm::SetProgress(int Percent)
{
    if (ProgressWindowMode) {
        // The separate window is made on first use, so a window freed by FilterProgress or
        // FormCloseQuery comes back with the next step.
        if (!ProgressWindow) {
            ProgressWindow = new TProgressBarForm;
            ProgressWindow->SetCaption(windowTitle());
            ProgressWindow->show();
        }
        if (ProgressWindow->Caption() != windowTitle())
            ProgressWindow->SetCaption(windowTitle());
        if (ProgressWindow->Progress() != Percent)
            ProgressWindow->SetProgress(Percent);
    }
    if (ProgressGauge->Progress() != Percent) {
        ProgressGauge->SetProgress(Percent);
        // The percentage is part of the application's name only while a run is between its ends; 0
        // and 100 bring back the plain name.
        if (Percent <= 0 || Percent >= 100)
            RestoreApplicationTitle();
        else
            QGuiApplication::setApplicationDisplayName(ProductName() + QLatin1Char('\n') + windowTitle() +
                                                       QLatin1Char('\n') + QString::number(Percent) +
                                                       QLatin1Char('%'));
    }
}

void TFilterForm::RestoreApplicationTitle()
{
    QGuiApplication::setApplicationDisplayName(ProductName());
}

void TFilterForm::SetProgressRange(uint8_t Low, uint8_t High)
{
    PercentLow = Low;
    PercentHigh = High;
}

void TFilterForm::SetProgressBarMode(bool Value)
{
    ProgressWindowMode = Value;
    // Leaving the mode removes the window at once, while entering it waits for the next
    // SetProgress to open one.
    if (!Value)
        FreeProgressWindow();
}

void TFilterForm::FreeProgressWindow()
{
    delete ProgressWindow;
    // Cleared because SetProgress takes a null pointer as the sign to make a new window.
    ProgressWindow = nullptr;
}

void TFilterForm::StopAnimation()
{
    if (HandManPanel)
        HandManPanel->SetActive(false);
}

// Only raises the flag; the run itself ends when it next asks for it.
void TFilterForm::CancelProcess()
{
    StopAnimation();
    FreeProgressWindow();
    Cancelled = true;
}

void TFilterForm::SetPaused(bool Value)
{
    // Moves the button along with the flag, as BtnPauseClick takes its state from the button.
    // Unlike a click, this does not call OnPauseChange.
    BtnPause->SetDown(Value);
    Paused = Value;
    if (Value)
        StopAnimation();
}

// ---- channels ----------------------------------------------------------------------------------

void TFilterForm::SetChannelSelected(int Channel, bool Selected)
{
    if (Channel != 0 && Channel != 1)
        return;
    ChannelSelected[Channel] = Selected;
    UpdateChannelRange();
}

bool TFilterForm::GetChannelSelected(int Channel) const
{
    return (Channel == 0 || Channel == 1) && ChannelSelected[Channel];
}

void TFilterForm::UpdateChannelRange()
{
    if (Stereo) {
        // Both channels give 0 to 1, channel 0 alone 0 to 0, channel 1 alone 1 to 1. With none
        // selected the result is 1 to 0, an empty range that a loop from first to last never
        // enters. Mono is 0 to 0 whatever is selected.
        FirstChannel = ChannelSelected[0] ? 0 : 1;
        LastChannel = ChannelSelected[1] ? 1 : 0;
    } else {
        FirstChannel = LastChannel = 0;
    }
}

void TFilterForm::WriteFrame(int32_t Index, const TStereoFrame &Frame)
{
    if (!WavTmp)
        return;
    TFilterFormat format;
    format.Stereo = Stereo;
    format.Channel[0] = ChannelSelected[0];
    format.Channel[1] = ChannelSelected[1];
    TStereoFrame stored{0, 0};
    // The old frame is needed only if a channel is to keep its sample, so the read is saved when
    // both are selected.
    if (!(ChannelSelected[0] && ChannelSelected[1]))
        WavTmp->ReadFrame(Index, stored);
    TStereoFrame frame = Frame;
    TFilterRangeRun::KeepUnselected(format, &stored, &frame, 1);
    WavTmp->WriteFrame(Index, frame);
}

void TFilterForm::ShowChannelSelectionError()
{
    kls::messageBox(KlsGeneralText(QStringLiteral("ErrMsgChannelSelection")), windowTitle(), kls::MsgButtons::Ok,
                    kls::MsgIcon::Error, 0, this);
}

// A question needs the form itself, so the separate progress window gives way to it while Ask
// runs. Afterwards the mode returns, and the form is hidden again only if it was hidden before.
void TFilterForm::AskInView(const std::function<void()> &Ask)
{
    const bool windowMode = ProgressWindowMode;
    const bool wasHidden = isHidden();
    if (windowMode) {
        SetProgressBarMode(false);
        show();
    }
    Ask();
    if (windowMode) {
        SetProgressBarMode(true);
        if (wasHidden)
            hide();
    }
}

// ---- preview --------------------------------------------------------------------------------------

void TFilterForm::Preview(int32_t FirstFrame, int Device)
{
    // Queued, so FilterPreview starts only when the event loop of exec() is running and the dialog
    // is up; a direct call would do all the work before that. exec() returns when the form is
    // closed, not when the preview ends.
    QMetaObject::invokeMethod(
        this, [this, FirstFrame, Device] { FilterPreview(Device, FirstFrame); }, Qt::QueuedConnection);
    exec();
}

void TFilterForm::StopPreview()
{
    // The playing loop sees this on its next pass and cleans up there.
    PreviewPlaying = false;
}

void TFilterForm::FilterPreview(int Device, int32_t FirstFrame)
{
    // The playing loop handles events, so a second call could arrive while the first is still
    // playing.
    if (PreviewPlaying)
        return;
    if (BtnCancel->isEnabled())
        BtnCancel->setFocus();

    TWavTmp *const savedStore = WavTmp;
    const int32_t savedNumSamples = NumSamples, savedStart = StartFrame, savedEnd = EndFrame;
    const bool savedModified = Modified;
    // At 44100 Hz this is 441000 frames, numbered 0 to 440999. The lower bound of 1 keeps the
    // length above 0, which the modulo in the playing loop relies on.
    const int32_t length = std::max(Frequency, 1) * PreviewSeconds;
    NumSamples = length;
    StartFrame = 0;
    EndFrame = length - 1;

    auto copy = std::make_unique<TWavTmp>();
    if (savedStore && OpenWaveTempBuffer(copy.get(), nullptr)) {
        // While this or PreviewPlaying is set, the cancel button also closes the form.
        PreviewPreparing = true;
        SetProgressRange(0, 100);
        FilterProgress(QString(), 0);
        // The ten seconds from FirstFrame; what lies past the document's end
        // is silence, never what the store still holds there.
        std::vector<TStereoFrame> frames(PreviewCopyStep);
        for (int32_t i = 0; i < length && !Cancelled; i += PreviewCopyStep) {
            const int count = std::min(PreviewCopyStep, length - i);
            // Counted in 64 bits, as a start near the top of the 32 bit range plus the offset
            // could overflow.
            const int64_t first = int64_t(FirstFrame) + i;
            // How much of this step lies in the document. With 100000 frames and a start at 98000,
            // the first step takes 2000 and fills 2096 with silence; the next begins at 102096,
            // where the difference is negative and clamped to 0.
            const int inside = int(std::clamp<int64_t>(int64_t(savedNumSamples) - first, 0, count));
            savedStore->ReadFrames(int32_t(first), inside, frames.data());
            std::fill(frames.begin() + inside, frames.begin() + count, TStereoFrame{0, 0});
            copy->WriteFrames(i, count, frames.data());
            FilterProgress(PreviewText, i + count - 1);
            QCoreApplication::processEvents();
        }
        FilterProgress(PreviewText, EndFrame);
        // From here on the filter works on the copy, so the document's own frames stay as they
        // are.
        WavTmp = copy.get();

        // Cancelled is tested before Process because the start of a run clears it, and a cancel
        // made during the copying would be lost.
        if (!Cancelled && Process()) {
            PreviewPreparing = false;
            ShrinkToProgress(true);
            CenterOnScreen();
            std::unique_ptr<TWavOut> out(CreateWavOut(nullptr, ReadDriverMode()));
            out->SetWindow(this);
            out->SetDevNr(Device);
            out->SetFrequency(Frequency);
            out->SetBitsPerSample(ReadPlayBits());
            out->SetChannels(Stereo ? 2 : 1);
            out->SetOpen(true);
            out->SetStart(true);
            // If the device does not open, the loop is skipped and the code goes straight to the
            // cleanup.
            PreviewPlaying = out->Open();
            SetProgressRange(0, 100);
            TStereoFrame block[PreviewChunk];
            int32_t position = 0;
            while (PreviewPlaying) {
                // The loop wraps exactly at the preview's end.
                const int count = std::min(PreviewChunk, length - position);
                copy->ReadFrames(position, count, block);
                if (out->WriteFloat(block, count)) {
                    position += count;
                    if (position >= length)
                        position = 0;
                } else {
                    // The block was not taken, so the position stays and the same block is offered
                    // again after 10 ms. This wait is also where progress is drawn and a stop or
                    // cancel gets in. The modulo folds repeated rounds back into the gauge: 450000
                    // becomes 9000.
                    FilterProgress(PreviewText, int32_t(out->GetPosition() % length));
                    ProcessMessagesAndSleep(10);
                }
            }
            out.reset();
            ShrinkToProgress(false);
        }
    }
    // Reached on success, failure and cancel alike, as nothing above returns once the fields are
    // changed. Modified is restored too, so a preview does not mark the document as changed.
    PreviewPreparing = false;
    PreviewPlaying = false;
    copy.reset();
    WavTmp = savedStore;
    NumSamples = savedNumSamples;
    StartFrame = savedStart;
    EndFrame = savedEnd;
    Modified = savedModified;
}

// ---- settings -----------------------------------------------------------------------------------

void TFilterForm::LoadUserCfg()
{
    CfgManager->Section = GetSectionName();
    // With no section there is nothing to load, yet the settings still count as settled. Otherwise
    // the name is read back from the manager, which has the last word on the profile in use.
    if (!CfgManager->Section.isEmpty()) {
        CfgManager->LoadProfile(UserProfile, true);
        UserProfile = CfgManager->UserProfile();
    }
    SettingsPending = false;
}

void TFilterForm::SaveUserCfg()
{
    CfgManager->SaveCurrent();
    UserProfile = CfgManager->UserProfile();
}

void TFilterForm::LoadDefaultCfg()
{
    CfgManager->LoadDefaults();
    UserProfile.clear();
}

void TFilterForm::ClearUserProfile()
{
    CfgManager->ClearProfile();
    UserProfile.clear();
}

void TFilterForm::SetUserProfile(const QString &Name)
{
    // Only notes the name; the profile is loaded by the next LoadUserCfg.
    UserProfile = Name.trimmed();
}

int TFilterForm::AddPreset(const QString &Name)
{
    return CfgManager->AddPreset(Name);
}

void TFilterForm::SetPresetValue(int Index, const QString &Key, const QString &Value)
{
    // Presets may be given values before any settings were loaded, so the section is filled in
    // here if it is still empty.
    if (CfgManager->Section.isEmpty())
        CfgManager->Section = GetSectionName();
    CfgManager->SetPresetValue(Index, Key, Value);
}

bool TFilterForm::IsLoadingCfg() const
{
    return SettingsPending || (CfgManager && CfgManager->Loading());
}

// ---- handlers ----------------------------------------------------------------------------------------

void TFilterForm::BtnPauseClick()
{
    // The flag is taken from the latched button, not toggled, so the two cannot drift apart on a
    // click.
    Paused = BtnPause->Down();
    if (Paused)
        StopAnimation();
    if (OnPauseChange)
        OnPauseChange(this);
}

void TFilterForm::BtnCancelClick()
{
    bool canClose = true;
    // A handler may refuse by setting canClose to false, and then the run goes on untouched.
    if (OnCancelQuery)
        OnCancelQuery(this, canClose);
    if (!canClose)
        return;
    Cancelled = true;
    // The preview sits in exec(), so raising the flag is not enough to leave it. close() goes
    // through FormCloseQuery, which puts the question to OnCancelQuery a second time.
    if (PreviewPreparing || PreviewPlaying)
        close();
    PreviewPlaying = false;
}

void TFilterForm::FormKeyPress(int Key)
{
    if (Key == 27)
        Cancelled = true;
}

bool TFilterForm::FormCloseQuery()
{
    // Done before the question, so it happens even when closing is refused; the next progress
    // steps bring animation and window back.
    StopAnimation();
    FreeProgressWindow();
    bool canClose = true;
    if (OnCancelQuery)
        OnCancelQuery(this, canClose);
    if (canClose && CancelOnClose) {
        // Ends whatever is still going on: the run through Cancelled, the playing loop through
        // PreviewPlaying and the waiting loop of FilterProgress through Paused.
        Cancelled = true;
        PreviewPlaying = false;
        Paused = false;
        if (OnPauseChange)
            OnPauseChange(this);
    }
    // A run stopped halfway would otherwise leave its percentage in the application's name.
    if (canClose)
        RestoreApplicationTitle();
    return canClose;
}

void TFilterForm::keyPressEvent(QKeyEvent *e)
{
    // Escape cancels a run without a question and without closing the form.
    if (e->key() == Qt::Key_Escape) {
        // The key must not reach QDialog, whose own handling of Escape rejects the dialog.
        FormKeyPress(27);
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFilterForm::closeEvent(QCloseEvent *e)
{
    if (FormCloseQuery())
        QDialog::closeEvent(e);
    else
        e->ignore();
}
