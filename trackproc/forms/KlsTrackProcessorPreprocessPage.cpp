/*
 * Builds the page for the steps that run before a track is processed (inverse RIAA, speed
 * correction, equalization) and keeps it in step with the settings record in the window's session.
 * User input goes from a control through its handler straight into that record;
 * ApplyPreprocessSettings carries the record back to the controls. FFilling is raised while code
 * fills the controls, so that the handlers don't take those changes for user input. Inverse RIAA
 * and equalization also depend on a plug-in check, and ConfirmVolumeScaleAfterPreprocess can
 * switch on volume scaling in the window's tracks.
 */
#include "trackproc/forms/KlsTrackProcessorPreprocessPage.h"

#include "trackproc/forms/KlsTrackProcessorForm.h"

#include "editor/forms/WavEditor.h"
#include "editor/forms/WavEditorPreProcess.h"
#include "editor/forms/WavEditorPreProcessConfigForm.h"
#include "editor/core/PreProcessSteps.h"
#include "platform/core/IniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TTrackProcessorPreprocessPage::TTrackProcessorPreprocessPage(TTrackProcessorForm &Form) : QObject(&Form), FForm(Form)
{
    // The text source needs its language and file before the first Text() call, because the
    // captions below are read while the controls are built.
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QLatin1String(TrackProcessorTextFile));

    QWidget *page = Form.Page(tpPreProcessing);
    auto *l = qobject_cast<QVBoxLayout *>(page->layout());
    if (!l)
        l = new QVBoxLayout(page);
    auto *body = new QWidget(page);
    body->setObjectName(QStringLiteral("PreProcessingPanel"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Both gain fields share this range: -30 to 0 dB, starting at -15, so a gain can lower the
    // level but not raise it.
    auto makeDb = [](QWidget *Parent, const char *Name) {
        auto *s = new TVclxSpinEdit(Parent);
        s->setObjectName(QLatin1String(Name));
        s->SetMinValue(-30);
        s->SetMaxValue(0);
        s->SetValue(-15);
        s->setMaximumWidth(70);
        return s;
    };
    // The left margin of 24 indents a panel's controls under the check box they belong to.
    auto makePanel = [&](const char *Name) {
        auto *p = new QWidget(body);
        p->setObjectName(QLatin1String(Name));
        auto *row = new QHBoxLayout(p);
        row->setContentsMargins(24, 0, 0, 0);
        return p;
    };
    // One key serves both as the lookup for the caption and as the object name.
    auto label = [&](QWidget *Parent, const char *Key) {
        auto *w = new QLabel(Text(QLatin1String(Key)), Parent);
        w->setObjectName(QLatin1String(Key));
        return w;
    };

    cbInverseRiaa = new QCheckBox(Text(QStringLiteral("cbInverseRiaa")), body);
    cbInverseRiaa->setObjectName(QStringLiteral("cbInverseRiaa"));
    InverseRiaaPanel = makePanel("InverseRiaaPanel");
    sedInverseRiaaVolume = makeDb(InverseRiaaPanel, "sedInverseRiaaVolume");
    InverseRiaaPanel->layout()->addWidget(label(InverseRiaaPanel, "LabelGain"));
    InverseRiaaPanel->layout()->addWidget(sedInverseRiaaVolume);
    InverseRiaaPanel->layout()->addWidget(new QLabel(QStringLiteral("dB"), InverseRiaaPanel));
    // layout() returns a plain QLayout, which has no addStretch. The cast holds because makePanel
    // gives each panel a QHBoxLayout.
    static_cast<QHBoxLayout *>(InverseRiaaPanel->layout())->addStretch();

    cbSpeedCorrection = new QCheckBox(Text(QStringLiteral("cbSpeedCorrection")), body);
    cbSpeedCorrection->setObjectName(QStringLiteral("cbSpeedCorrection"));
    SpeedCorrectionPanel = makePanel("SpeedCorrectionPanel");
    cbxSpeedCorrection = new QComboBox(SpeedCorrectionPanel);
    cbxSpeedCorrection->setObjectName(QStringLiteral("cbxSpeedCorrection"));
    cbxSpeedCorrection->addItem(Text(QStringLiteral("SpeedCorrectionUser")));
    // Entry 0 is the user's own percentage, so the presets start at 1 and a combo index can be
    // stored as ResampleIndex unchanged.
    for (int i = 1; i < PreProcessResampleItems; ++i)
        cbxSpeedCorrection->addItem(PreProcessResampleItemText(i));
    cbxSpeedCorrection->setMaxVisibleItems(13);
    sedSpeedCorrectionUser = new TVclxSpinEditDouble(SpeedCorrectionPanel);
    sedSpeedCorrectionUser->setObjectName(QStringLiteral("sedSpeedCorrectionUser"));
    sedSpeedCorrectionUser->SetCommaDigits(2);
    // With two decimals, 50 to 200 percent becomes 5000 to 20000 in the record's
    // ResamplePercentX100.
    sedSpeedCorrectionUser->SetMinValue(50);
    sedSpeedCorrectionUser->SetMaxValue(200);
    sedSpeedCorrectionUser->SetIncrement(1);
    sedSpeedCorrectionUser->SetValue(100);
    sedSpeedCorrectionUser->setMaximumWidth(90);
    SpeedCorrectionPercentLabel = new QLabel(QStringLiteral("%"), SpeedCorrectionPanel);
    SpeedCorrectionPercentLabel->setObjectName(QStringLiteral("SpeedCorrectionPercentLabel"));
    SpeedCorrectionPanel->layout()->addWidget(cbxSpeedCorrection);
    SpeedCorrectionPanel->layout()->addWidget(sedSpeedCorrectionUser);
    SpeedCorrectionPanel->layout()->addWidget(SpeedCorrectionPercentLabel);
    static_cast<QHBoxLayout *>(SpeedCorrectionPanel->layout())->addStretch();

    cbEqualization = new QCheckBox(Text(QStringLiteral("cbEqualization")), body);
    cbEqualization->setObjectName(QStringLiteral("cbEqualization"));
    EqualizationPanel = makePanel("EqualizationPanel");
    cbxEqualization = new QComboBox(EqualizationPanel);
    cbxEqualization->setObjectName(QStringLiteral("cbxEqualization"));
    cbxEqualization->setMinimumWidth(200);
    sedEqualizationVolume = makeDb(EqualizationPanel, "sedEqualizationVolume");
    EqualizationPanel->layout()->addWidget(cbxEqualization);
    EqualizationPanel->layout()->addWidget(label(EqualizationPanel, "LabelGain"));
    EqualizationPanel->layout()->addWidget(sedEqualizationVolume);
    EqualizationPanel->layout()->addWidget(new QLabel(QStringLiteral("dB"), EqualizationPanel));
    static_cast<QHBoxLayout *>(EqualizationPanel->layout())->addStretch();

    for (QWidget *w : std::initializer_list<QWidget *>{cbInverseRiaa, InverseRiaaPanel, cbSpeedCorrection,
                                                         SpeedCorrectionPanel, cbEqualization, EqualizationPanel})
        column->addWidget(w);
    column->addStretch();
    // Goes in before the last item of the page's layout. In a layout just made above, count() - 1
    // is -1, which Qt takes as "append".
    l->insertWidget(l->count() - 1, body, 1);
    InverseRiaaPanel->hide();
    SpeedCorrectionPanel->hide();
    EqualizationPanel->hide();

    // clicked is sent for user clicks but not for setChecked, so a handler may untick its own box
    // without being called again. The spin and combo boxes have no such distinction here and rely
    // on FFilling.
    connect(cbInverseRiaa, &QCheckBox::clicked, this, [this] { cbInverseRiaaClick(); });
    connect(cbSpeedCorrection, &QCheckBox::clicked, this, [this] { cbSpeedCorrectionClick(); });
    connect(cbEqualization, &QCheckBox::clicked, this, [this] { cbEqualizationClick(); });
    sedInverseRiaaVolume->OnChange = [this](QObject *) { sedInverseRiaaVolumeChange(); };
    sedEqualizationVolume->OnChange = [this](QObject *) { sedEqualizationVolumeChange(); };
    sedSpeedCorrectionUser->OnChange = [this](QObject *) { sedSpeedCorrectionUserChange(); };
    connect(cbxSpeedCorrection, &QComboBox::currentIndexChanged, this, [this] { cbxSpeedCorrectionChange(); });
    connect(cbxEqualization, &QComboBox::currentIndexChanged, this, [this] { cbxEqualizationChange(); });
    // The record is replaced behind the page (the stored defaults at a
    // session's start, a loaded session): shown, the page shows what runs.
    connect(Form.pgc, &QTabWidget::currentChanged, this, [this](int Index) {
        if (Index == tpPreProcessing)
            ApplyPreprocessSettings(Settings());
    });
    // This passes the session's own record, so nothing is copied; the call only brings the new
    // controls into line with it.
    ApplyPreprocessSettings(Form.Session.Preprocess);
}

QString TTrackProcessorPreprocessPage::Text(const QString &Key) const
{
    return FTexts->GetText(Key);
}

// Gives the live record in the window's session, not a copy, so a write through this reference
// changes the session at once, even from a const method.
TWavEditorPreProcessSettings &TTrackProcessorPreprocessPage::Settings() const
{
    return FForm.Session.Preprocess;
}

// A CheckPlugin function, when set, decides alone; otherwise the editor is asked. Without an
// editor the plug-in counts as not usable. ShowErrors is true when the user ticks a box and false
// when a record is merely shown.
bool TTrackProcessorPreprocessPage::PluginUsable(bool ShowErrors)
{
    if (CheckPlugin)
        return CheckPlugin(ShowErrors);
    TWavEditor *editor = FForm.Editor();
    return editor && editor->CheckRiaaPlugin(ShowErrors);
}

void TTrackProcessorPreprocessPage::ShowSpeedUser()
{
    // The percentage field belongs to entry 0. The comparison also covers -1, the index of a combo
    // box with no selection.
    const bool user = cbxSpeedCorrection->currentIndex() <= 0;
    sedSpeedCorrectionUser->setVisible(user);
    SpeedCorrectionPercentLabel->setVisible(user);
}

// Makes Value the session's record and shows it. Value may be the session's record itself, as when
// the page is shown again; the address test then skips the copy. The record can be changed on the
// way, since steps that cannot run are switched off in it.
void TTrackProcessorPreprocessPage::ApplyPreprocessSettings(const TWavEditorPreProcessSettings &Value)
{
    TWavEditorPreProcessSettings &s = Settings();
    if (&s != &Value)
        s = Value;
    // The track processor never scales on its own after the steps.
    s.AutoScale = false;
    s.AutoScalePercent = -1;
    // From here until the flag is cleared, setCurrentIndex and SetValue may trigger the change
    // handlers, which would otherwise write half-shown values back to the record.
    FFilling = true;
    cbSpeedCorrection->setChecked(s.Resample);
    SpeedCorrectionPanel->setVisible(s.Resample);
    // The clamp keeps the selection inside the list: a stored -1 shows entry 0, and a number past
    // the end shows the last entry.
    cbxSpeedCorrection->setCurrentIndex(std::clamp(s.ResampleIndex, 0, cbxSpeedCorrection->count() - 1));
    // The record holds hundredths of a percent: 10050 is shown as 100.5.
    sedSpeedCorrectionUser->SetValue(s.ResamplePercentX100 / 100.0);
    ShowSpeedUser();
    // The plug-in is asked about only when the record wants a step that needs it, and without
    // messages, since the user has not clicked anything.
    const bool usable = (s.iRIAA || s.Equalization) && PluginUsable(false);
    // A record that asks for a step this computer cannot run shows it off,
    // and keeps it off.
    s.iRIAA = s.iRIAA && usable;
    s.Equalization = s.Equalization && usable;
    cbInverseRiaa->setChecked(s.iRIAA);
    InverseRiaaPanel->setVisible(s.iRIAA);
    sedInverseRiaaVolume->SetValue(s.iRIAAvolume);
    cbEqualization->setChecked(s.Equalization);
    EqualizationPanel->setVisible(s.Equalization);
    sedEqualizationVolume->SetValue(s.EqualizationVolume);
    FFilling = false;
    // Called after FFilling is cleared because FillEqualizationList raises and clears the flag
    // itself. The curves are not loaded while equalization is off and the list is still empty; a
    // list already filled must still move to this record's curve.
    if (s.Equalization || cbxEqualization->count() > 0)
        FillEqualizationList();
}

void TTrackProcessorPreprocessPage::cbInverseRiaaClick()
{
    if (FFilling)
        return;
    // The box is already ticked when this runs. If the plug-in check fails, the tick is taken
    // back, and the panel and record below then follow the box's final state.
    if (cbInverseRiaa->isChecked() && !PluginUsable(true))
        cbInverseRiaa->setChecked(false);
    InverseRiaaPanel->setVisible(cbInverseRiaa->isChecked());
    FForm.MarkModified();
    Settings().iRIAA = cbInverseRiaa->isChecked();
}

void TTrackProcessorPreprocessPage::cbSpeedCorrectionClick()
{
    // The speed correction is this program's own resampler: it needs no
    // plug-in.
    if (FFilling)
        return;
    SpeedCorrectionPanel->setVisible(cbSpeedCorrection->isChecked());
    FForm.MarkModified();
    Settings().Resample = cbSpeedCorrection->isChecked();
}

void TTrackProcessorPreprocessPage::cbEqualizationClick()
{
    if (FFilling)
        return;
    if (cbEqualization->isChecked() && !PluginUsable(true))
        cbEqualization->setChecked(false);
    EqualizationPanel->setVisible(cbEqualization->isChecked());
    FForm.MarkModified();
    Settings().Equalization = cbEqualization->isChecked();
    // The first tick loads the curves; later ones only select the record's curve again.
    if (cbEqualization->isChecked())
        FillEqualizationList();
}

// Loads the curve names once, then selects the record's curve on every call. The flag matters even
// for the loading: adding the first item to an empty combo box makes it current, and the change
// handler would then store 0 as EqualizationType.
void TTrackProcessorPreprocessPage::FillEqualizationList()
{
    FFilling = true;
    if (cbxEqualization->count() == 0) {
        // The configuration form is used here only to load the list, and it goes away at the end
        // of this block.
        TWavEditorPreProcessConfigForm curves(&FForm);
        curves.LoadEqualizationList();
        for (int i = 0; i < curves.GetEqualizationCount(); ++i)
            cbxEqualization->addItem(curves.GetEqualizationName(i), curves.GetEqualizationKey(i));
    }
    // The curve of the record the page shows now, filled before or not.
    const int type = Settings().EqualizationType;
    // A type outside the list falls back to the first curve, or to no selection if there are none:
    // with 5 curves, type 7 shows entry 0.
    cbxEqualization->setCurrentIndex(type >= 0 && type < cbxEqualization->count() ? type
                                     : cbxEqualization->count() > 0             ? 0
                                                                                 : -1);
    FFilling = false;
}

void TTrackProcessorPreprocessPage::sedInverseRiaaVolumeChange()
{
    if (!FFilling)
        Settings().iRIAAvolume = sedInverseRiaaVolume->Value();
}

void TTrackProcessorPreprocessPage::cbxSpeedCorrectionChange()
{
    if (FFilling)
        return;
    // Keeps a cleared selection (-1) from reaching the record; it is stored as 0, the user's own
    // percentage.
    Settings().ResampleIndex = std::max(0, cbxSpeedCorrection->currentIndex());
    FForm.MarkModified();
    ShowSpeedUser();
}

void TTrackProcessorPreprocessPage::sedSpeedCorrectionUserChange()
{
    // Rounded rather than cut off, because a product such as 97.25 * 100 may land just below the
    // whole number in floating point; here it gives 9725.
    if (!FFilling)
        Settings().ResamplePercentX100 = int32_t(std::lround(sedSpeedCorrectionUser->Value() * 100.0));
}

void TTrackProcessorPreprocessPage::cbxEqualizationChange()
{
    // Index -1 means no curve is selected, and the record then keeps its type.
    if (!FFilling && cbxEqualization->currentIndex() >= 0)
        Settings().EqualizationType = cbxEqualization->currentIndex();
}

void TTrackProcessorPreprocessPage::sedEqualizationVolumeChange()
{
    if (!FFilling)
        Settings().EqualizationVolume = sedEqualizationVolume->Value();
}

// Asks whether tracks should be scaled when a step with a gain is on. Returns false only when the
// user cancels one of the two questions; a No still returns true. Speed correction alone raises no
// question.
bool TTrackProcessorPreprocessPage::ConfirmVolumeScaleAfterPreprocess()
{
    const TWavEditorPreProcessSettings &s = Settings();
    if (!s.iRIAA && !s.Equalization)
        return true;
    bool allStart = true, allFinal = true;
    for (int i = 1; i <= FForm.TrackCount(); ++i) {
        allStart = allStart && FForm.Track(i)->StartScale;
        allFinal = allFinal && FForm.Track(i)->FinalScale;
    }
    // With no tracks the flag keeps its starting value of true, so an empty list also passes
    // without a question.
    if (allStart)
        return true;
    {
        TIniFile ini(CfgIniFileName());
        // A missing entry reads as true, so the warning appears until the user turns it off.
        if (!ini.ReadBool(QStringLiteral("Trackprocessor.Warning"), QStringLiteral("VolumeScale"), true))
            return true;
    }
    bool ticked = false;
    const int answer = MessageBoxWithCheck(&FForm, Text(QStringLiteral("AskWarnVolumeScale")),
                                           FForm.Text(QStringLiteral("Warning")), BoxYesNoCancel | BoxIconWarning,
                                           FForm.Text(QStringLiteral("DontShowThisWarningAgain")), ticked);
    // Checked before the tick is stored, so a cancelled box leaves the warning on. After Yes or No
    // the tick is kept, even if the second question is then cancelled.
    if (answer == int(kls::MsgResult::Cancel))
        return false;
    if (ticked) {
        TIniFile ini(CfgIniFileName());
        ini.WriteBool(QStringLiteral("Trackprocessor.Warning"), QStringLiteral("VolumeScale"), false);
    }
    if (answer != int(kls::MsgResult::Yes))
        return true;
    bool final = false;
    // The second question is left out when every track already has FinalScale.
    if (!allFinal) {
        const auto second = kls::messageBox(Text(QStringLiteral("AskWarnVolumeScaleFinal")),
                                            FForm.Text(QStringLiteral("Question")), kls::MsgButtons::YesNoCancel,
                                            kls::MsgIcon::Question, 0, &FForm);
        if (second == kls::MsgResult::Cancel)
            return false;
        final = second == kls::MsgResult::Yes;
    }
    // No track is changed until both answers are in, so a cancel leaves them all as they were.
    // Track numbers start at 1. A No to the second question sets StartScale alone and leaves each
    // FinalScale as it is.
    for (int i = 1; i <= FForm.TrackCount(); ++i) {
        FForm.Track(i)->StartScale = true;
        if (final)
            FForm.Track(i)->FinalScale = true;
    }
    FForm.MarkModified();
    return true;
}
