/*
 * Runs the recorder panel as a front end: it edits the caller's configuration record in place and
 * passes button clicks on through OnCommand, without recording anything itself. SetCfg attaches
 * the record, and edits then raise CfgChanged. The owner answers with ShowRecording, ShowPaused or
 * ShowStopped, which set the enabled controls, the start caption and what a click on the picture
 * does. Name edits take a slower path: a timer delays the check, and a valid name is written on
 * its own, apart from CfgChanged.
 */
#include "devices/forms/KlsRecorderWizard.h"

#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsDraw.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The button becomes a child of Owner, which frees it. The constructor calls this in its
// initializer list, so the buttons already exist when its body lays them out.
TVclxButton *NewButton(QWidget *Owner, const char *Name, const char *Caption)
{
    auto *b = new TVclxButton(Owner);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(QLatin1String(Caption));
    return b;
}

} // namespace

TKlsRecorderWizardForm::TKlsRecorderWizardForm(QWidget *Owner)
    : TKlsRecorderSettingsForm(Owner, QStringLiteral("klsrecorderwizard.txr")), lblTargetFileName(lblTarget),
      TimeLabel(new QLabel(QStringLiteral("00:00"), this)), HeaderImage(new QLabel(this)),
      cbLiveWaveDisplay(new QCheckBox(this)), cbQueryOverwrite(new QCheckBox(this)),
      BtnStart(NewButton(this, "BtnStart", "#BtnStart")), BtnStop(NewButton(this, "BtnStop", "#BtnStop")),
      BtnPause(NewButton(this, "BtnPause", "#BtnPause")), BtnLevel(NewButton(this, "BtnLevel", "#BtnLevel")),
      BtnMixer(NewButton(this, "BtnMixer", "#BtnMixer")), FileNameChangedTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("KlsRecorderWizardForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The form must be created with new, and pointers to it are dead after it closes;
    // OnCloseNotify is the owner's moment to drop them.
    setAttribute(Qt::WA_DeleteOnClose);
    lblTargetFileName->setObjectName(QStringLiteral("lblTargetFileName"));
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    QFont big = TimeLabel->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    TimeLabel->setFont(big);
    cbLiveWaveDisplay->setObjectName(QStringLiteral("cbLiveWaveDisplay"));
    cbLiveWaveDisplay->setText(QStringLiteral("#LiveWaveDisplay"));
    cbQueryOverwrite->setObjectName(QStringLiteral("cbQueryOverwrite"));
    cbQueryOverwrite->setText(QStringLiteral("#QueryOverwrite"));
    BtnStart->SetDefault(true);
    FileNameChangedTimer->setObjectName(QStringLiteral("FileNameChangedTimer"));
    FileNameChangedTimer->setInterval(1000);
    FileNameChangedTimer->setSingleShot(true);
    const QImage header = ProgramPicture(QStringLiteral("wizardsmall2.jpg"));
    HeaderImage->setPixmap(QPixmap::fromImage(header));
    HeaderImage->setVisible(!header.isNull());

    auto *top = new QHBoxLayout;
    top->addWidget(RecorderImage);
    top->addWidget(TimeLabel, 1, Qt::AlignCenter);
    // Buttons keep their height; the window takes the height of what it
    // shows (the file rows come and go with the target).
    auto *transport = new QHBoxLayout;
    for (TVclxButton *b : {BtnStart, BtnPause, BtnStop}) {
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        transport->addWidget(b);
    }
    auto *tools = new QHBoxLayout;
    for (TVclxButton *b : {BtnLevel, BtnMixer, BtnExtendedSettings}) {
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        tools->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(HeaderImage);
    layout->addLayout(top);
    layout->addLayout(SettingsLayout());
    layout->addWidget(cbLiveWaveDisplay);
    layout->addWidget(cbQueryOverwrite);
    layout->addLayout(transport);
    layout->addLayout(tools);
    layout->addItem(new QSpacerItem(380, 0, QSizePolicy::Fixed, QSizePolicy::Fixed)); // its least width
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LoadTexts();

    BtnStart->OnClick = [this](QObject *) { BtnStartClick(); };
    BtnStop->OnClick = [this](QObject *) { BtnStopClick(); };
    BtnPause->OnClick = [this](QObject *) { Command(rwzPause); };
    BtnMixer->OnClick = [this](QObject *) { Command(rwzMixer); };
    BtnLevel->OnClick = [this](QObject *) { Command(rwzLevel); };
    BtnExtendedSettings->OnClick = [this](QObject *) { Command(rwzExtended); };
    RecorderImage->OnClick = [this] { RecorderImageClick(); };
    connect(FileNameChangedTimer, &QTimer::timeout, this, &TKlsRecorderWizardForm::FileNameChangedTimerTimer);
    // Besides the program's own updates, a toggle before SetCfg is ignored, as there is no record
    // to write to yet.
    connect(cbLiveWaveDisplay, &QCheckBox::toggled, this, [this](bool On) {
        if (FUpdating || !FCfg)
            return;
        FCfg->RecorderWaveFormDisplay = On;
        CfgChanged = true;
    });
    connect(cbQueryOverwrite, &QCheckBox::toggled, this, [this](bool On) {
        if (FUpdating || !FCfg)
            return;
        FCfg->QueryOverwrite = On;
        CfgChanged = true;
    });
}

// Only the address of Cfg is kept, so the record must outlive its use by this window. The check
// boxes are set under FUpdating because setChecked fires toggled, which would otherwise raise
// CfgChanged for values that were just read.
void TKlsRecorderWizardForm::SetCfg(TCfg &Cfg)
{
    FCfg = &Cfg;
    ShowCfg();
    FUpdating = true;
    cbLiveWaveDisplay->setChecked(Cfg.RecorderWaveFormDisplay);
    cbQueryOverwrite->setChecked(Cfg.QueryOverwrite);
    FUpdating = false;
}

// For example, 61400 and 61900 ms both give 61 seconds, so the second call leaves the label alone,
// and 62000 ms writes it again. FShownSeconds begins at -1, so a first call with 0 ms is written
// too.
void TKlsRecorderWizardForm::ShowTime(qint64 Ms)
{
    const qint64 seconds = Ms / 1000;
    if (seconds == FShownSeconds)
        return;
    FShownSeconds = seconds;
    TimeLabel->setText(FormatMsMinSec(Ms));
}

// Stop and pause are not in the list and stay as they are. The bit depth has a condition of its
// own: even with Enabled true it stays off when the target is a file and the chosen format has
// BitsEnabled false. The test for a negative index must come before the access to FTypes, since a
// combo box without a selection returns -1.
void TKlsRecorderWizardForm::EnableSettings(bool Enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{BtnStart, coboxFrequency, coboxStereo, coboxTarget,
                                                       coboxFileFormat, BtnExtendedSettings, BtnLevel, BtnCDROM,
                                                       cbLiveWaveDisplay, cbQueryOverwrite, edFileName})
        w->setEnabled(Enabled);
    const int type = coboxFileFormat->currentIndex();
    const bool bits = coboxTarget->currentIndex() == TargetBuffer || type < 0 || FTypes[size_t(type)].BitsEnabled;
    coboxBits->setEnabled(Enabled && bits);
}

// The picture takes the stop button's caption as its tooltip, since a click on it now stops. The
// focus goes to stop because the start button has just been disabled.
void TKlsRecorderWizardForm::ShowRecording()
{
    EnableSettings(false);
    RecorderImage->SetStops(true);
    RecorderImage->setToolTip(BtnStop->Caption());
    BtnStop->setFocus();
}

// EnableSettings switches the start button off together with the settings, so it has to be enabled
// again afterwards. It now reads as resume but still sends rwzStart, so the owner tells a resume
// from a new start by its own state.
void TKlsRecorderWizardForm::ShowPaused()
{
    EnableSettings(false);
    BtnStart->setEnabled(true);
    BtnStart->SetCaption(Text(QStringLiteral("BtnResume")));
    RecorderImage->SetStops(false);
    RecorderImage->setToolTip(BtnStart->Caption());
    BtnStart->setFocus();
}

// Puts back the start caption that ShowPaused replaced. The settings are enabled first because a
// disabled button cannot take the focus.
void TKlsRecorderWizardForm::ShowStopped()
{
    EnableSettings(true);
    BtnStart->SetCaption(Text(QStringLiteral("BtnStart")));
    RecorderImage->SetStops(false);
    RecorderImage->setToolTip(BtnStart->Caption());
    BtnStart->setFocus();
}

// An unset OnCommand is skipped, as calling an empty std::function would throw.
void TKlsRecorderWizardForm::Command(TKlsRecorderWizardCommand C)
{
    if (OnCommand)
        OnCommand(this, C);
}

// Each call restarts the one-second wait, so the name is checked only when typing pauses: edits at
// 0, 400 and 900 ms lead to one check at about 1900 ms.
void TKlsRecorderWizardForm::FileNameEdited()
{
    FileNameChangedTimer->start();
}

// BtnStartClick also calls this directly while the timer still runs; stopping it keeps the same
// edit from being checked and written twice. A name that fails the check is not written.
void TKlsRecorderWizardForm::FileNameChangedTimerTimer()
{
    FileNameChangedTimer->stop();
    if (CheckName() == TRecordNameCheck::Valid)
        WriteRecorderFileName(edFileName->text().trimmed());
}

void TKlsRecorderWizardForm::BtnStartClick()
{
    // The picture reaches this method without passing through the button, so the button's state is
    // tested here as well.
    if (!BtnStart->isEnabled())
        return;
    // A check still waiting is done now; otherwise NameState would describe the text before the
    // last edit.
    if (FileNameChangedTimer->isActive())
        FileNameChangedTimerTimer();
    // The name matters only where it is used: a recording into a file.
    if (FCfg && FCfg->FileType != RecordTypeMemory && NameState() != TRecordNameCheck::Valid) {
        // The field's tooltip carries the hint of the name check, so the message gives the same
        // reason as the field.
        kls::messageBox(edFileName->toolTip(), windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return;
    }
    Command(rwzStart);
}

// The command runs before the focus is chosen: if the owner calls ShowStopped while handling it,
// the start button is enabled again and gets the focus. Otherwise the focus stays with stop.
void TKlsRecorderWizardForm::BtnStopClick()
{
    RecorderImage->SetStops(false);
    Command(rwzStop);
    if (BtnStart->isEnabled())
        BtnStart->setFocus();
    else
        BtnStop->setFocus();
}

// The picture's own state decides, so it has to match the recorder's; the Show methods keep it so.
void TKlsRecorderWizardForm::RecorderImageClick()
{
    if (RecorderImage->Stops())
        BtnStopClick();
    else
        BtnStartClick();
}

void TKlsRecorderWizardForm::showEvent(QShowEvent *Event)
{
    TKlsRecorderSettingsForm::showEvent(Event);
    BtnStart->setFocus();
}

// Goes through close so that Escape also reaches closeEvent and the owner is notified.
void TKlsRecorderWizardForm::reject()
{
    close();
}

void TKlsRecorderWizardForm::closeEvent(QCloseEvent *Event)
{
    // A tool window: closing frees it (the dialog's own close would only
    // reject, and reject closes here).
    QWidget::closeEvent(Event);
    if (OnCloseNotify) {
        // Told once; the window is freed after this.
        auto notify = std::move(OnCloseNotify);
        // A moved-from std::function has no specified content, so it is emptied explicitly to make
        // sure that a second close event finds nothing to call.
        OnCloseNotify = nullptr;
        notify(this);
    }
}

// Uses the current size, since the window grows and shrinks with the rows it shows.
void TKlsRecorderWizardForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    FillGrayGradient(p, width(), height(), 221, 255);
}
