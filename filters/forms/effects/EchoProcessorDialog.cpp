/*
 * Builds the echo's controls from a table of rows and keeps them, the text panels beside them and
 * FEcho in step. A change by the user arrives at ControlChange, which refreshes the panels and
 * then passes a fresh Settings() snapshot to FEcho. Loading goes the other way, from the ini into
 * the controls, with FReady false so that the handlers don't act on a half-loaded state. The
 * controls are the only store of the settings: saving and applying both read them back.
 */
#include "filters/forms/effects/EchoProcessorDialog.h"

#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

TEchoProcessorForm::TEchoProcessorForm(QWidget *Owner)
    : TProcessorForm(Owner, QString::fromLatin1(TEchoSettings::Section))
{
    setObjectName(QStringLiteral("EchoProcessorForm"));
    setWindowTitle(QStringLiteral("#EchoProcessor"));
    CfgPanel = new QWidget(this);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 412);

    // The first four rows belong to echo 1 and the next four to echo 2, and the loop below relies
    // on that order. BarField and PanelField point at the members to fill, so a row and its
    // members have to be changed together.
    struct TRow {
        const char *Caption, *Bar, *Panel;
        int Min, Max;
        TVclxHTrackBar **BarField;
        QLabel **PanelField;
    } rows[] = {
        {"#Delay", "DelayTrackBar1", "DelayPanel1", 0, TEchoSettings::MaxDelay, &DelayTrackBar1, &DelayPanel1},
        {"#Feedback", "FeedBackTrackBar1", "FeedbackPanel1", 0, 100, &FeedBackTrackBar1, &FeedbackPanel1},
        {"#LVolume", "LVolumeTrackBar1", "LVolumePanel1", -90, 0, &LVolumeTrackBar1, &LVolumePanel1},
        {"#RVolume", "RVolumeTrackBar1", "RVolumePanel1", -90, 0, &RVolumeTrackBar1, &RVolumePanel1},
        {"#Delay", "DelayTrackBar2", "DelayPanel2", 0, TEchoSettings::MaxDelay, &DelayTrackBar2, &DelayPanel2},
        {"#Feedback", "FeedbackTrackBar2", "FeedbackPanel2", 0, 100, &FeedbackTrackBar2, &FeedbackPanel2},
        {"#LVolume", "LVolumeTrackBar2", "LVolumePanel2", -90, 0, &LVolumeTrackBar2, &LVolumePanel2},
        {"#RVolume", "RVolumeTrackBar2", "RVolumePanel2", -90, 0, &RVolumeTrackBar2, &RVolumePanel2},
    };
    // top is the running y position. It starts at 4, each echo adds 20 for its title and 4 * 28
    // for its rows, and the gap after the first echo adds 6, which makes 274 after the loop and a
    // final panel height of 274 + 152 = 426.
    int top = 4;
    for (int i = 0; i < 8; ++i) {
        const TRow &r = rows[i];
        if (i % 4 == 0) {
            QLabel *title = TFilterForm::NewLabel(CfgPanel, i ? "lblEcho2" : "lblEcho1",
                                                  QString::fromLatin1(i ? "#Echo2" : "#Echo1"), {12, top, 306, 18});
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            top += 20;
        }
        // Caption + 1 skips the '#', so "#Delay" gives the name "Delay"; both echoes use the same
        // label names.
        TFilterForm::NewLabel(CfgPanel, r.Caption + 1, QString::fromLatin1(r.Caption), {12, top + 4, 100, 18});
        auto *bar = new TVclxHTrackBar(CfgPanel);
        bar->setObjectName(QString::fromLatin1(r.Bar));
        bar->setGeometry(112, top, 150, 26);
        bar->SetMin(r.Min);
        bar->SetMax(r.Max);
        *r.BarField = bar;
        *r.PanelField = TFilterForm::NewPanel(CfgPanel, r.Panel, QString(), {266, top + 2, 56, 20});
        (*r.PanelField)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top += 28;
        // Hooked up only after the range is set: ControlChange reads all eight bars and panels,
        // and the later ones are still null here.
        bar->OnChange = [this](QObject *) { ControlChange(); };
        if (i == 3)
            top += 6;
    }
    rbNormal = NewRadioButton(CfgPanel, "rbNormal", QStringLiteral("#rbNormal"), {12, top + 6, 100, 20});
    rbLink = NewRadioButton(CfgPanel, "rbLink", QStringLiteral("#rbLink"), {112, top + 6, 104, 20});
    rbStereo = NewRadioButton(CfgPanel, "rbStereo", QStringLiteral("#rbStereo"), {216, top + 6, 104, 20});
    cbVolume = new QCheckBox(QStringLiteral("-6 dB"), CfgPanel);
    cbVolume->setObjectName(QStringLiteral("cbVolume"));
    cbVolume->setGeometry(12, top + 30, 150, 20);
    CreateProfileAndButtons(CfgPanel, top + 56, top + 118);
    CfgPanel->resize(330, top + 152);
    resize(CfgPanel->size());
    delete NewTexts(QStringLiteral("klsechoprocessor.txr"));

    // Switching modes toggles two buttons, the old one off and the new one on; reacting to the
    // latter alone gives one update per switch.
    for (QRadioButton *rb : {rbNormal, rbLink, rbStereo})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                ControlChange();
        });
    connect(cbVolume, &QCheckBox::toggled, this, [this] { ControlChange(); });
    FormCreate();
}

TEchoSettings TEchoProcessorForm::Settings() const
{
    TEchoSettings s;
    // Linked is mode 1, and anything but the first two buttons counts as stereo, mode 2.
    s.Mode = rbNormal->isChecked() ? 0 : rbLink->isChecked() ? 1 : 2;
    s.Delay1 = DelayTrackBar1->Pos();
    s.Delay2 = DelayTrackBar2->Pos();
    s.Feedback1 = FeedBackTrackBar1->Pos();
    s.Feedback2 = FeedbackTrackBar2->Pos();
    s.LVolume1 = LVolumeTrackBar1->Pos();
    s.RVolume1 = RVolumeTrackBar1->Pos();
    s.LVolume2 = LVolumeTrackBar2->Pos();
    s.RVolume2 = RVolumeTrackBar2->Pos();
    s.MasterVolume = cbVolume->isChecked() ? -6 : 0;
    return s;
}

void TEchoProcessorForm::ShowValues()
{
    const auto show = [](QLabel *Panel, const TVclxHTrackBar *Bar, const char *Unit) {
        Panel->setText(QString::number(Bar->Pos()) + QLatin1String(Unit));
    };
    show(DelayPanel1, DelayTrackBar1, " ms ");
    show(DelayPanel2, DelayTrackBar2, " ms ");
    show(FeedbackPanel1, FeedBackTrackBar1, " % ");
    show(FeedbackPanel2, FeedbackTrackBar2, " % ");
    show(LVolumePanel1, LVolumeTrackBar1, " dB ");
    show(LVolumePanel2, LVolumeTrackBar2, " dB ");
    show(RVolumePanel1, RVolumeTrackBar1, " dB ");
    show(RVolumePanel2, RVolumeTrackBar2, " dB ");
}

void TEchoProcessorForm::ControlChange()
{
    ShowValues();
    // False from construction until the first LoadSettings has finished, and again during each
    // later load, so loading neither clears the profile nor sends partial settings to the echo.
    if (!FReady)
        return;
    ClearProfile();
    // A named local, so that it lasts until SetSettings has returned.
    const auto hold = Hold();
    FEcho.SetSettings(Settings());
}

void TEchoProcessorForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    TEchoSettings s;
    s.Load(Ini, Section);
    FReady = false;
    DelayTrackBar1->SetPos(s.Delay1);
    DelayTrackBar2->SetPos(s.Delay2);
    FeedBackTrackBar1->SetPos(s.Feedback1);
    FeedbackTrackBar2->SetPos(s.Feedback2);
    LVolumeTrackBar1->SetPos(s.LVolume1);
    RVolumeTrackBar1->SetPos(s.RVolume1);
    LVolumeTrackBar2->SetPos(s.LVolume2);
    RVolumeTrackBar2->SetPos(s.RVolume2);
    (s.Mode == 0 ? rbNormal : s.Mode == 1 ? rbLink : rbStereo)->setChecked(true);
    // Only exactly -6 ticks the box; a stored -3 leaves it clear and reads back as 0.
    cbVolume->setChecked(s.MasterVolume == -6);
    // Needed for a load that moves no control, where no handler refreshes the panels.
    ShowValues();
    FReady = true;
    const auto hold = Hold();
    // Takes the values back from the controls rather than from s, so the echo runs what the window
    // shows.
    FEcho.SetSettings(Settings());
}

void TEchoProcessorForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Settings().Save(Ini, Section);
}
