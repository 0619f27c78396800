/*
 * Edits the reverb's settings and passes each change to the running reverb. The controls
 * themselves hold the values: Settings() reads them afresh, and both ControlChange and
 * SaveSettings work from that result. ControlChange updates the value labels and then gives the
 * settings to FReverb under the hold. LoadSettings fills the controls and finishes with
 * ControlChange, so labels and reverb follow a loaded profile as they follow the user.
 */
#include "filters/forms/effects/ReverbProcessorDialog.h"

#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace {

TVclxHTrackBar *NewBar(QWidget *Parent, const char *Name, int Min, int Max, int Top)
{
    auto *bar = new TVclxHTrackBar(Parent);
    bar->setObjectName(QString::fromLatin1(Name));
    bar->setGeometry(12, Top, 246, 28);
    bar->SetMin(Min);
    bar->SetMax(Max);
    return bar;
}

} // namespace

TReverbProcessorForm::TReverbProcessorForm(QWidget *Owner)
    : TProcessorForm(Owner, QString::fromLatin1(TReverbSettings::Section))
{
    setObjectName(QStringLiteral("ReverbProcessorForm"));
    setWindowTitle(QStringLiteral("#ReverbProcessor"));
    CfgPanel = new QWidget(this);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 386);

    // Each row carries the addresses of the form's own pointers, so the loop can create the
    // controls and fill the fields together. The caption's object name with a # in front is also
    // its text key.
    struct TRow {
        const char *Caption, *Bar, *Value;
        int Min, Max;
        TVclxHTrackBar **BarField;
        QLabel **ValueField;
    } rows[] = {
        {"lblOrgLevel", "OrgLevelTrackBar", "OrgLevelLabel", -60, 0, &OrgLevelTrackBar, &OrgLevelLabel},
        {"lblReverbLevel", "ReverbLevelTrackBar", "ReverbLevelLabel", -60, 0, &ReverbLevelTrackBar,
         &ReverbLevelLabel},
        {"lblFeedback", "FeedBackTrackBar", "FeedbackLabel", 0, 100, &FeedBackTrackBar, &FeedbackLabel},
        {"lblDelayTime", "DelayTimeTrackBar", "DelayTimeLabel", 0, 100, &DelayTimeTrackBar, &DelayTimeLabel},
    };
    int top = 6;
    for (const TRow &r : rows) {
        TFilterForm::NewLabel(CfgPanel, r.Caption, QLatin1Char('#') + QLatin1String(r.Caption), {12, top, 306, 18});
        *r.BarField = NewBar(CfgPanel, r.Bar, r.Min, r.Max, top + 20);
        *r.ValueField = TFilterForm::NewLabel(CfgPanel, r.Value, QString(), {264, top + 24, 56, 18});
        // The rows start at 6, 58, 110 and 162; the next would be at 214, so the room buttons
        // begin at 216.
        top += 52;
    }
    rb1 = NewRadioButton(CfgPanel, "rb1", QStringLiteral("#SmallRoom"), {12, 216, 150, 20});
    rb2 = NewRadioButton(CfgPanel, "rb2", QStringLiteral("#MediumRoom"), {12, 238, 150, 20});
    rb3 = NewRadioButton(CfgPanel, "rb3", QStringLiteral("#LargeRoom"), {12, 260, 150, 20});
    cbMonoReverb = new QCheckBox(QStringLiteral("#MonoReverb"), CfgPanel);
    cbMonoReverb->setObjectName(QStringLiteral("cbMonoReverb"));
    cbMonoReverb->setGeometry(170, 216, 150, 20);
    CreateProfileAndButtons(CfgPanel, 290, 352);
    resize(CfgPanel->size());
    // Comes after the controls with # captions have been made. The returned object is freed at
    // once, since nothing here uses it later.
    delete NewTexts(QStringLiteral("klsreverbprocessor.txr"));

    for (TVclxHTrackBar *bar : {OrgLevelTrackBar, ReverbLevelTrackBar, FeedBackTrackBar, DelayTimeTrackBar})
        bar->OnChange = [this](QObject *) { ControlChange(); };
    // A room change unchecks one button before it checks the other: only the
    // checked one counts.
    for (QRadioButton *rb : {rb1, rb2, rb3})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                ControlChange();
        });
    connect(cbMonoReverb, &QCheckBox::toggled, this, [this] { ControlChange(); });
    // Last in the constructor, because LoadSettings, SaveSettings and ControlChange use the
    // controls without testing for null.
    FormCreate();
}

TReverbSettings TReverbProcessorForm::Settings() const
{
    TReverbSettings s;
    s.OriginalVolume = OrgLevelTrackBar->Pos();
    s.ReverbVolume = ReverbLevelTrackBar->Pos();
    s.Feedback = FeedBackTrackBar->Pos();
    s.Delay = DelayTimeTrackBar->Pos();
    // With no button checked the type is 3, the large room; LoadSettings likewise picks rb3 for
    // whatever is neither small nor medium.
    s.Typ = rb1->isChecked() ? 1 : rb2->isChecked() ? 2 : 3;
    s.MonoReverb = cbMonoReverb->isChecked();
    return s;
}

void TReverbProcessorForm::ControlChange()
{
    ClearProfile();
    const TReverbSettings s = Settings();
    OrgLevelLabel->setText(QString::number(s.OriginalVolume) + QStringLiteral(" dB"));
    ReverbLevelLabel->setText(QString::number(s.ReverbVolume) + QStringLiteral(" dB"));
    // The bar runs from 0 to 100 and the label shows it as a factor: 35 reads 0.35.
    FeedbackLabel->setText(QString::number(s.Feedback / 100.0, 'f', 2));
    DelayTimeLabel->setText(QString::number(s.Delay) + QStringLiteral(" ms"));
    // Taken only after the label texts are set, so that just the handover to the reverb happens
    // under the hold.
    const auto hold = Hold();
    FReverb.SetSettings(s);
}

void TReverbProcessorForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    // Loaded into a local first: a handler that runs while the controls are being set reads a mix
    // of old and new values, but cannot alter those still to be set.
    TReverbSettings s;
    s.Load(Ini, Section);
    OrgLevelTrackBar->SetPos(s.OriginalVolume);
    ReverbLevelTrackBar->SetPos(s.ReverbVolume);
    FeedBackTrackBar->SetPos(s.Feedback);
    DelayTimeTrackBar->SetPos(s.Delay);
    (s.RoomType() == TReverbRoomType::Small ? rb1 : s.RoomType() == TReverbRoomType::Medium ? rb2 : rb3)
        ->setChecked(true);
    cbMonoReverb->setChecked(s.MonoReverb);
    // Needed even if no control changed its value, as a button or check box then emits no signal;
    // it also replaces whatever mix a handler passed on halfway.
    ControlChange();
}

void TReverbProcessorForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    // Saves what the controls show at this moment, including changes made since the last load.
    Settings().Save(Ini, Section);
}
