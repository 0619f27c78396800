/*
 * Holds the settings of the gap filter and runs its engine over the selected range. Unlike a form
 * that hands its engine to ProcessWithEngine, it goes through ProcessRun and RunRangeEngine, which
 * call back into lambdas here for the format, the range and the status text of each channel. Once
 * the engine returns, Process copies three of its figures into the form, because the engine itself
 * is local. Configure likewise does its own layout, shrinking the window around the panel and
 * restoring it afterwards.
 */
#include "filters/restoration/forms/KlsFilterGap.h"

#include "filters/framework/FilterRangeRun.h"
#include "filters/restoration/GapFilterEngine.h"
#include "filters/restoration/forms/RangeFilterFormRun.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"

#include <QLabel>

#include <algorithm>

namespace {

const QString KeyDetectLimit = QStringLiteral("DetectLimit");
const QString KeyMinGapWidth = QStringLiteral("MinGapWidth");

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
    // Room for the panel's 176 plus the progress bar; Configure takes the bar's share off again
    // while the settings are shown.
    resize(width(), CfgHeight + ProgressBarHeight);

    const TGapFilterSettings defaults;
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, CfgWidth, CfgHeight);
    CfgPanel->hide();
    lblGapDetectLimit =
        NewLabel(CfgPanel, "lblGapDetectLimit", QStringLiteral("#GapDetectLimit"), {12, 16, 180, 21});
    sedGapLimit = NewSpinEdit(CfgPanel, "sedGapLimit", TGapFilterSettings::DetectLimitMin,
                              TGapFilterSettings::DetectLimitMax, defaults.DetectLimit, {198, 14, 60, 24});
    sedGapLimit->OnChange = [this](QObject *) { sedGapLimitChange(); };
    lblDb = NewLabel(CfgPanel, "lblDb", QStringLiteral("dB"), {264, 16, 40, 21});
    lblMinGapWidth = NewLabel(CfgPanel, "lblMinGapWidth", QStringLiteral("#MinGapWidth"), {12, 46, 180, 21});
    sedGapWidth = NewSpinEdit(CfgPanel, "sedGapWidth", TGapFilterSettings::MinGapWidthMin,
                              TGapFilterSettings::MinGapWidthMax, defaults.MinGapWidth, {198, 44, 60, 24});
    sedGapWidth->OnChange = [this](QObject *) { sedGapWidthChange(); };
    lblMs = NewLabel(CfgPanel, "lblMs", QStringLiteral("ms"), {264, 46, 40, 21});

    NewProfileControls(CfgPanel, 80, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave, BtnUserCfgDelete);
    NewConfigButtons(CfgPanel, 142, "BtnCfgOk", "BtnCfgCancel", BtnCfgDefault, BtnCfgOk, BtnCfgCancel);

    // Last, because LoadSettings writes to sedGapLimit and sedGapWidth, which are null until built
    // above.
    FormCreate();
}

void TGapFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfiltergap.txr"));
    // One status text per channel: index 0 for the left, 1 for the right. Process picks between
    // them by channel number.
    ProcessingText[0] = texts->GetText(QStringLiteral("processing1"));
    ProcessingText[1] = texts->GetText(QStringLiteral("processing2"));
    delete texts;
    LoadUserCfg();
}

QString TGapFilterForm::GetSectionName() const
{
    return QString::fromLatin1(TGapFilterSettings::Section);
}

void TGapFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    const TGapFilterSettings defaults;
    // A missing key gives the default, and a stored number outside the limits moves to the nearer
    // one. std::clamp needs the lower limit first; swapped limits are undefined behaviour.
    sedGapLimit->SetValue(std::clamp(Ini.ReadInteger(Section, KeyDetectLimit, defaults.DetectLimit),
                                     TGapFilterSettings::DetectLimitMin, TGapFilterSettings::DetectLimitMax));
    sedGapWidth->SetValue(std::clamp(Ini.ReadInteger(Section, KeyMinGapWidth, defaults.MinGapWidth),
                                     TGapFilterSettings::MinGapWidthMin, TGapFilterSettings::MinGapWidthMax));
}

void TGapFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Ini.WriteInteger(Section, KeyDetectLimit, sedGapLimit->Value());
    Ini.WriteInteger(Section, KeyMinGapWidth, sedGapWidth->Value());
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
    // Kept to restore the window after the dialog, whatever size it had.
    const QSize designed = size();
    // Hidden first, so that the layout gives the panel's room to InfoPanel.
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    // From the height the constructor sets, this leaves exactly CfgHeight, so the panel fills the
    // window with no empty strip where the bar was.
    resize(CfgPanel->width() + 2, height() - ProgressBarHeight);
    CfgPanel->show();
    const bool ok = ShowSettingsModal();
    // Undone whether the user accepted or cancelled; ok only carries the answer to the caller. The
    // bar must be back before a run, which shows its progress there.
    CfgPanel->hide();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    resize(designed);
    return ok;
}

bool TGapFilterForm::Process()
{
    TGapFilterEngine engine;
    TGapFilterSettings settings;
    // Read before the run starts, so the whole run works with one pair of values.
    settings.DetectLimit = sedGapLimit->Value();
    settings.MinGapWidth = sedGapWidth->Value();
    engine.SetSettings(settings);
    // The lambda captures the engine by reference, which works because ProcessRun hands back its
    // result before the engine goes out of scope.
    return ProcessRun(true, [&](const TFilterFormat &Format) {
        // The mask keeps the index within the two texts: channel 0 gives the first, channel 1 the
        // second.
        const auto status = [this](int Channel) { return ProcessingText[Channel & 1]; };
        const TFilterRunResult result =
            RunRangeEngine(*this, status, [&](TFrameRange &Range, const TRangeFilterEvents &Events) {
                return engine.Process(Range, Format, Events);
            });
        // Copied whatever the result was, so after a cancelled run these members also belong to
        // that run and not to the one before.
        CrossFade = engine.CrossFade();
        CompareLength = engine.CompareLength();
        MaxSearch = engine.MaxSearch();
        // Other results skip the pause and return at once.
        if (result == TFilterRunResult::Done) {
            // The full gauge stays in view for a moment.
            FilterProgress(status(LastChannel), EndFrame);
            // Blocks the calling thread for half a second, after the processing is done.
            kls::clock().sleep(500);
        }
        return result;
    });
}
