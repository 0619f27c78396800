// The restoration wizard page: pre-processing on load through the RIAA
// plug-in, then the click, rumble and noise filters of the filter page, each
// run as if chosen there, with a check mark for every finished step. And the
// program-wide check that the RIAA plug-in is there in a recent version.
#include "editor/forms/WavEditor.h"

#include "editor/forms/EditorFormHelpers.h"
#include "editor/forms/WavEditorPreProcess.h"
#include "editor/core/RiaaVersion.h"
#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/DspPluginDescriptor.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <memory>

using namespace editorform;

namespace {

const QString EditorSection = QStringLiteral("Editor");

// The RIAA check's answer, kept for the whole program once the plug-in was
// found; while it is missing every check searches again.
struct TRiaaCheck {
    // Becomes true only once a descriptor for the plug-in could be created, so it means "found and
    // asked", not "a search was tried". Usable and Version are filled in the same pass and say
    // nothing while this is false.
    bool Searched = false;
    bool Usable = false;
    QString Version;
};

// One record for all editors, created on first use. It is handed out by reference, so callers can
// fill it in or overwrite it in place.
TRiaaCheck &RiaaCheck()
{
    static TRiaaCheck check;
    return check;
}

QPixmap StepPicture(int Step)
{
    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 140), 1.5));
    p.setBrush(QColor(210, 225, 250));
    p.drawEllipse(QRectF(1.5, 1.5, 19, 19));
    p.setPen(QColor(20, 40, 100));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(picture.rect(), Qt::AlignCenter, QString::number(Step));
    return picture;
}

QPixmap CheckPicture()
{
    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 140, 40), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(4, 12);
    tick.lineTo(9, 17);
    tick.lineTo(18, 5);
    p.drawPath(tick);
    return picture;
}

// Ids of the filter names, indexed by Step - 1, so the order must stay clicks, rumble, noise as in
// WizardStep. Step 2, for example, reads entry 1, "fiRumpel".
const char *const WizardFilterIds[] = {"fiClickPop", "fiRumpel", "fiFFTNoise"};

} // namespace

// Puts back a blank record, so the next CheckRiaaPlugin searches again. Without this call a
// version once found unusable stays unusable until the program ends.
void TWavEditor::ResetRiaaPluginCheck()
{
    RiaaCheck() = TRiaaCheck();
}

void TWavEditor::BuildWizardPage()
{
    auto *grid = new QGridLayout(TabWizard);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    // This label stays hidden and only stores the tick pixmap. Finished steps copy it from here
    // over their number.
    ImgWizardChk = makeLabel(TabWizard, "ImgWizardChk", QString());
    ImgWizardChk->setPixmap(CheckPicture());
    ImgWizardChk->hide();
    // The first three members are references to the editor's own pointers, so the assignments in
    // the loop below fill the fields themselves. The handlers connected further down rely on those
    // fields being set.
    struct TStep {
        QLabel *&Picture;
        QCheckBox *&Box;
        TVclxButton *&Setup;
        const char *PictureName, *BoxName, *SetupName;
    } steps[] = {
        {ImgWizardPreprocess, cbWizardPreprocess, BtnWizardPreprocessSetup, "ImgWizardPreprocess",
         "cbWizardPreprocess", "BtnWizardPreprocessSetup"},
        {ImgWizardClicks, cbWizardClicks, BtnWizardClickSetup, "ImgWizardClicks", "WizardClicks",
         "BtnWizardClickSetup"},
        {ImgWizardRumble, cbWizardRumble, BtnWizardRumbleSetup, "ImgWizardRumble", "WizardRumble",
         "BtnWizardRumbleSetup"},
        {ImgWizardNoise, cbWizardNoise, BtnWizardNoiseSetup, "ImgWizardNoise", "WizardNoise", "BtnWizardNoiseSetup"},
    };
    int row = 0;
    for (TStep &s : steps) {
        s.Picture = makeLabel(TabWizard, s.PictureName, QString());
        // The pictures count from 1 with pre-processing first, while WizardStep counts only the
        // filters. The click filter therefore shows a 2 but is step 1, and noise shows a 4 but is
        // step 3.
        s.Picture->setPixmap(StepPicture(row + 1));
        s.Picture->setFixedSize(22, 22);
        s.Box = makeCheck(TabWizard, s.BoxName);
        s.Setup = makeButton(TabWizard, s.SetupName, "BtnWizardSetup", 90);
        grid->addWidget(s.Picture, row, 0);
        grid->addWidget(s.Box, row, 1);
        grid->addWidget(s.Setup, row, 2);
        ++row;
    }
    // Three boxes were made with a name other than their field's, such as "WizardClicks" for
    // cbWizardClicks. From here on each object name equals the field name.
    cbWizardPreprocess->setObjectName(QStringLiteral("cbWizardPreprocess"));
    cbWizardClicks->setObjectName(QStringLiteral("cbWizardClicks"));
    cbWizardRumble->setObjectName(QStringLiteral("cbWizardRumble"));
    cbWizardNoise->setObjectName(QStringLiteral("cbWizardNoise"));
    BtnWizardApply = makeButton(TabWizard, "BtnWizardApply", "BtnWizardApply", 140);
    BtnWizardSave = makeButton(TabWizard, "BtnWizardSave", "BtnWizardSave", 140);
    // Apply spans rows 0 and 1, Save rows 2 and 3, beside the four steps. Column 3 is a fixed gap
    // and column 5 takes up the spare width.
    grid->addWidget(BtnWizardApply, 0, 4, 2, 1, Qt::AlignVCenter);
    grid->addWidget(BtnWizardSave, 2, 4, 2, 1, Qt::AlignVCenter);
    grid->setColumnMinimumWidth(3, 24);
    grid->setColumnStretch(5, 1);
    BtnWizardSave->setEnabled(false);

    BtnWizardApply->OnClick = [this](QObject *) { BtnWizardApplyClick(); };
    BtnWizardSave->OnClick = [this](QObject *) { BtnWizardSaveClick(); };
    BtnWizardPreprocessSetup->OnClick = [this](QObject *) { BtnWizardPreprocessSetupClick(); };
    BtnWizardClickSetup->OnClick = [this](QObject *) { BtnWizardFilterSetupClick(1); };
    BtnWizardRumbleSetup->OnClick = [this](QObject *) { BtnWizardFilterSetupClick(2); };
    BtnWizardNoiseSetup->OnClick = [this](QObject *) { BtnWizardFilterSetupClick(3); };
    // The clicked signal comes from the user only, not from setChecked, so loading the settings in
    // ReadWizardSettings doesn't write them back.
    connect(cbWizardPreprocess, &QCheckBox::clicked, this, [this] { cbWizardPreprocessClick(); });
    const std::pair<QCheckBox *, const char *> keys[] = {
        {cbWizardClicks, "WizardDeClick"}, {cbWizardRumble, "WizardRumble"}, {cbWizardNoise, "WizardDeNoise"}};
    // The captures are spelled out as box = box because structured bindings can't be captured by
    // plain name before C++20. The key points to a string literal, so it stays valid after the
    // local array is gone.
    for (const auto &[box, key] : keys)
        connect(box, &QCheckBox::clicked, this,
                [this, box = box, key = key] { WriteEditorSetting(QLatin1String(key), box->isChecked() ? 1 : 0); });
}

void TWavEditor::ReadWizardSettings()
{
    const QString ini = CfgIniFileName();
    // The plug-in is looked for only when the setting is on, because the && stops at a stored
    // false. The check is silent here, and a missing plug-in leaves the box unticked without
    // changing the stored setting. This step is off by default, the three filters are on.
    cbWizardPreprocess->setChecked(ReadIniFileBool(ini, EditorSection, QStringLiteral("WizardPreProcess"), false)
                                   && CheckRiaaPlugin(false));
    cbWizardClicks->setChecked(ReadIniFileBool(ini, EditorSection, QStringLiteral("WizardDeClick"), true));
    cbWizardRumble->setChecked(ReadIniFileBool(ini, EditorSection, QStringLiteral("WizardRumble"), true));
    cbWizardNoise->setChecked(ReadIniFileBool(ini, EditorSection, QStringLiteral("WizardDeNoise"), true));
}

// Answers from the shared record and touches the plug-in only while Searched is false. ShowErrors
// affects the message alone, not the result, and the message appears on each failing call, also
// when the answer was already known.
bool TWavEditor::CheckRiaaPlugin(bool ShowErrors)
{
    TRiaaCheck &check = RiaaCheck();
    if (!check.Searched) {
        if (const std::unique_ptr<TDspPluginDescriptor> plugin =
                CreateDspPluginDescriptor(QLatin1String(RiaaPluginName))) {
            QString shortName, ignored;
            // If the name can't be read, the text is cleared and the version is worked out from
            // VersionText alone.
            if (!plugin->Plugin().ReadShortName(shortName, ignored))
                shortName.clear();
            const QString version = plugin->Plugin().VersionText();
            check.Version = RiaaVersionText(version, shortName);
            check.Searched = true;
            check.Usable = RiaaVersionUsable(check.Version);
        }
    }
    if (ShowErrors && !check.Usable)
        kls::messageBox(RiaaPluginProblemText(QStringLiteral("\n\n")), Text(QStringLiteral("capRiaaPluginRequired")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    return check.Searched && check.Usable;
}

// Reads the stored answer without searching, so CheckRiaaPlugin must have run before. Break
// separates the two sentences of the wrong-version text and plays no part when the plug-in wasn't
// found.
QString TWavEditor::RiaaPluginProblemText(const QString &Break) const
{
    const TRiaaCheck &check = RiaaCheck();
    if (!check.Searched)
        return Text(QStringLiteral("msgRiaaPluginRequired"));
    return Text(QStringLiteral("RiaaPluginWrongVersion")) + QStringLiteral(" ") + check.Version + Break
           + Text(QStringLiteral("msgRiaaPluginWrongVersion"));
}

void TWavEditor::ShowWizardPage()
{
    if (!SwitchPage(TabWizard))
        return;
    if (BtnWizardApply->isVisible() && BtnWizardApply->isEnabled())
        BtnWizardApply->setFocus();
}

void TWavEditor::WizardPageEntered()
{
    BtnWizardSave->setEnabled(Wav && Wav->Modified);
}

void TWavEditor::cbWizardPreprocessClick()
{
    if (!Bound)
        return;
    // A refused tick is taken back before the setting is written, so 0 is stored. The setChecked
    // call emits no clicked signal and doesn't lead back here.
    if (cbWizardPreprocess->isChecked() && !CheckRiaaPlugin(true))
        cbWizardPreprocess->setChecked(false);
    WriteEditorSetting(QStringLiteral("WizardPreProcess"), cbWizardPreprocess->isChecked() ? 1 : 0);
}

void TWavEditor::BtnWizardPreprocessSetupClick()
{
    TWavEditorPreProcess pre;
    // The setup opens even without a usable plug-in; it then gets Valid as false together with the
    // text that explains the problem.
    pre.Valid = CheckRiaaPlugin(true);
    if (!pre.Valid)
        pre.PluginNotInstalledText = RiaaPluginProblemText(QStringLiteral("\n"));
    pre.LoadSettings();
    pre.Configure(this);
}

void TWavEditor::BtnWizardFilterSetupClick(int Step)
{
    if (SelectWizardFilter(Step) && FilterDialog)
        FilterDialog->BtnConfigClick();
}

void TWavEditor::BtnWizardSaveClick()
{
    if (OnSaveDocumentAs)
        OnSaveDocumentAs(this);
}

// Starts the chain: pre-processing runs to its end first, then WizardStep takes over the filters.
// WizardRunning stays true until FinishWizard or one of the early exits clears it.
void TWavEditor::BtnWizardApplyClick()
{
    if (!Wav || !Wav->Tmp)
        return;
    WizardRunning = true;
    FWizardStarted = kls::clock().now();
    // A finished step has its box disabled, so pressing Apply again skips it although it is still
    // ticked. When the step returns false it has already ended the run itself.
    if (cbWizardPreprocess->isChecked() && cbWizardPreprocess->isEnabled() && !RunWizardPreProcessStep())
        return;
    WizardStep(1);
}

bool TWavEditor::RunWizardPreProcessStep()
{
    // Editing and Apply are off while the samples are being rewritten. Each way out of this method
    // has to call enableAgain, or the editor stays locked.
    SetEditEnabled(false);
    BtnWizardApply->setEnabled(false);
    auto enableAgain = [this] {
        SetEditEnabled(true);
        BtnWizardApply->setEnabled(true);
    };
    // The undo copy covers the whole document with an inclusive end: 1000 samples give the range 0
    // to 999. If it can't be saved, the step stops before changing anything; with undo turned off
    // in Cfg no copy is made.
    if (Cfg && Cfg->Undo > 0 && !SaveUndo(0, Wav->NumSamples - 1)) {
        enableAgain();
        WizardRunning = false;
        return false;
    }
    QString error;
    if (!RunWizardPreProcess(error)) {
        FinishWizard();
        QString text = Text(QStringLiteral("errRiaaPreProcess"));
        if (!error.isEmpty())
            text += QStringLiteral("\n\n") + error;
        kls::messageBox(text, Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        // The document goes back to what was loaded, without a question.
        if (Cfg && Cfg->Undo > 0)
            UndoRedo(false);
        enableAgain();
        return false;
    }
    ImgWizardPreprocess->setPixmap(ImgWizardChk->pixmap());
    cbWizardPreprocess->setEnabled(false);
    // FinishWizard looks at this flag to enable the Save button, so it has to be set even if no
    // filter step follows.
    Wav->Modified = true;
    ViewBind();
    SelectRange(-1, -1, true);
    SetPosition(0);
    if (OnLengthChange)
        OnLengthChange(this);
    enableAgain();
    return true;
}

bool TWavEditor::RunWizardPreProcess(QString &Error)
{
    TWavEditorPreProcess pre;
    pre.Valid = true;
    pre.LoadSettings();
    pre.Wav = Wav;
    pre.Cfg = Cfg;
    const bool ok = pre.Execute();
    Error = pre.ErrorText();
    return ok;
}

// Starts at most one filter and returns; the rest follows through the continuation. With clicks
// unticked and the others ticked, WizardStep(1) moves on to 2 and hands over a call of
// WizardStep(3). After noise comes WizardStep(4), which skips the loop and finishes.
void TWavEditor::WizardStep(int Step)
{
    // Steps 1 clicks, 2 rumble, 3 noise; a step unticked or done already
    // passes on to the next, and after the last the wizard finishes.
    for (; Step <= 3; ++Step) {
        QCheckBox *box = Step == 1 ? cbWizardClicks : Step == 2 ? cbWizardRumble : cbWizardNoise;
        if (box->isChecked() && box->isEnabled()) {
            RunWizardStep(Step, [this, Step] { WizardStep(Step + 1); });
            return;
        }
    }
    FinishWizard();
}

void TWavEditor::FinishWizard()
{
    WizardContinuation = nullptr;
    if (Wav && Wav->Modified) {
        BtnWizardSave->setEnabled(true);
        BtnWizardSave->setFocus();
    }
    WizardRunning = false;
    EndOfLongJob(FWizardStarted);
}

void TWavEditor::RunWizardStep(int Step, std::function<void()> Next)
{
    // A selection that is already there is kept, so the filter then works on that part only.
    // Otherwise the whole document is selected.
    if (!HasSelection())
        SetSelection(0, Wav->NumSamples - 1);
    if (!SelectWizardFilter(Step) || !FilterDialog) {
        // The chain ends here.
        WizardContinuation = nullptr;
        WizardRunning = false;
        return;
    }
    // Has to be stored before Apply is pressed, since WizardFilterDone does nothing without a
    // continuation and the chain would stop there.
    WizardContinuation = std::move(Next);
    FilterDialog->BtnApplyClick();
}

// Moves the chain on after a filter has ended. A filter run by hand has no continuation stored and
// leaves at the first test.
void TWavEditor::WizardFilterDone(bool Cancelled)
{
    if (!WizardContinuation)
        return;
    // The field is emptied before next runs, because next may store the following step's
    // continuation there; clearing it afterwards would lose that one.
    std::function<void()> next = std::move(WizardContinuation);
    WizardContinuation = nullptr;
    if (Cancelled || !FWizardBox) {
        // A cancelled step stops the chain; what was done stays, and the
        // user is back where the chain started.
        WizardRunning = false;
        SwitchPage(TabWizard);
        return;
    }
    // The tick and the disabled box must be set before next is called: the following step goes
    // through SelectWizardFilter, which points FWizardPicture and FWizardBox at its own controls.
    FWizardPicture->setPixmap(ImgWizardChk->pixmap());
    FWizardBox->setEnabled(false);
    SwitchPage(TabWizard);
    next();
}

// Picks the filter by working the filter page's own controls, then returns to the page and focus
// that were active before, whether or not it was found. Besides the result it leaves
// FWizardPicture and FWizardBox set for WizardFilterDone.
bool TWavEditor::SelectWizardFilter(int Step)
{
    if (Step < 1 || Step > 3)
        return false;
    QWidget *focus = QApplication::focusWidget();
    QWidget *page = pgc->currentWidget();
    SwitchPage(TabFilter);
    QCoreApplication::processEvents();
    bool found = false;
    if (FilterDialog) {
        const QString name = GetFilterText(QLatin1String(WizardFilterIds[Step - 1]));
        // The buttons don't follow the step order: step 2, rumble, uses Button3 and step 3, noise,
        // uses Button2.
        TVclxButton *category = Step == 1 ? FilterDialog->Button1 : Step == 2 ? FilterDialog->Button3
                                                                              : FilterDialog->Button2;
        category->SetDown(true);
        FilterDialog->Button1Click(category);
        QCoreApplication::processEvents();
        // The entry is found by its displayed text, which must equal the name from GetFilterText
        // exactly. An empty name or no match leaves found as false.
        const QList<QListWidgetItem *> items = FilterDialog->lBoxFilter->findItems(name, Qt::MatchExactly);
        if (!name.isEmpty() && !items.isEmpty()) {
            FilterDialog->lBoxFilter->setCurrentItem(items.first());
            FilterDialog->lBoxFilterClick();
            QCoreApplication::processEvents();
            FWizardPicture = Step == 1 ? ImgWizardClicks : Step == 2 ? ImgWizardRumble : ImgWizardNoise;
            FWizardBox = Step == 1 ? cbWizardClicks : Step == 2 ? cbWizardRumble : cbWizardNoise;
            // A selected list entry isn't enough; the step counts as found only if the dialog now
            // has a filter form.
            found = FilterDialog->FilterForm != nullptr;
        }
    }
    SwitchPage(page);
    QCoreApplication::processEvents();
    if (focus && focus->isVisible())
        focus->setFocus();
    return found;
}
