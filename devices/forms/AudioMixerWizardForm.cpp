/*
 * Leads through three pages: choosing the capture device, finding the mixer line that carries a
 * signal, and setting that line's recording volume to a target level. ScanTick and AdjustTick are
 * state machines driven by 10 ms timers, so the window stays responsive between steps; m_cancel
 * asks either to stop. DestinationTick rebuilds the line list and saves the control values, which
 * RestoreValues puts back unless the user applies the result. Scanning and adjusting share one
 * capture input and the m_adj fields that SelectLineForRecording reads.
 */
#include "devices/forms/AudioMixerWizardForm.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavInpAlsa.h"
#include "devices/core/WavType.h"
#include "devices/core/WavInpPulse.h"
#include "devices/core/SndPortLoader.h"
#include "devices/forms/AudioMixerElement.h"
#include "devices/forms/AudioMixerWizardUtils.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/core/text/FixedTxtRsc.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Each row holds a key, the German text and the English text. Controls are created with these keys
// as captions and go through LocalizeComponent on the first show, while Text() is called with the
// key without its leading #. A key renamed here has to be renamed in both kinds of use.
const TFixedTxtRow WizardTexts[] = {
    {"#AdjustVolumeAuto", "Lautstärke automatisch justieren", "Auto Adjust Volume Level"},
    {"#AdjustVolumeCaption", "Einstellung des Aufnahme-Lautstärke-Pegels", "Adjust the Audio Recorder Volume Level"},
    {"#AdjustVolumeLR", "Linken und Rechten Kanal getrennt justieren", "Adjust Left and Right Channel individual"},
    {"#AdjustVolumeManu", "Lautstärke manuell einstellen", "Manual Adjust Volume Level"},
    {"#AdjustVolumeText",
     "Der Assistent stellt nun einen optimalen Aufnahmepegel für den ausgewählten Audio-Aufnahme-Kanal ein.",
     "The wizard is now adjusting the optimal volume level for the selected audio recording channel."},
    {"#Apply", "Übernehmen", "Apply"},
    {"#AudioMixerDestination", "Audio Mixer Aufnahme-Kanalgruppe", "Audio Mixer Recording Destination"},
    {"#AudioMixerLines", "Audio Mixer Kanäle", "Audio Mixer Lines"},
    {"#AudioMixerLinesActive", "Audio Mixer Kanäle mit aktivem Signalpegel", "Audio Mixer Lines with active signal level"},
    {"#AudioMixerLinesActiveManual", "Aktiven Audio Mixer Kanal manuell auswählen",
     "Select active Audio Mixer Line by hand"},
    {"#AudioMixerWizard", "Audio Mixer Assistent", "Audio Mixer Wizard"},
    {"#Back", "Zurück", "Back"},
    {"#Cancel", "Abbrechen", "Cancel"},
    {"#Caption", "Audio Mixer Assistent", "Audio Mixer Wizard"},
    {"#equalsto", "entspricht", "equals to"},
    {"#ErrMsgNoActiveLines",
     "Es wurden keine Kanäle\\nmit aktivem Signalpegel gefunden.\\nBitte prüfen Sie,\\nob Sie wirklich ein aktives "
     "Audio Signal\\nangeschlossen haben\\nund prüfen Sie die Verkabelung.\\nDer Assistent kann nicht fortgesetzt "
     "werden.",
     "There are no audio mixer lines\\nwhich contain an active audio signal.\\nPlease check if you have "
     "connected\\nan active audio signal.\\nPlease check the wiring too.\\nThe wizard can´t continue."},
    {"#ErrMsgNoMux",
     "Die ausgewählte Kanalgruppe enthält kein Element\\nzur Auswahl-Steuerung des Aufnahmekanals.\\nBitte prüfen "
     "Sie,\\nob Sie wirklich eine Aufnahme-Kanalgruppe\\nausgewählt haben.\\nDer Assistent kann nicht fortgesetzt "
     "werden.",
     "The selected Audio Mixer Recording Destination does´t contain\\na control for recording channel "
     "selection.\\nPlease check if you have choosen\\na right recording channel destination.\\nThe wizard can´t "
     "continue."},
    {"#ErrMsgNoMixerLinesAvailable",
     "Es sind keine Aufnahmekanäle verfügbar bzw. es sind keine Aufnahmekanäle zur Benutzung ausgewählt.\\n"
     "Kontrollieren Sie bitte die Audio Mixer Einstellungen.",
     "There are no Audio Mixer Lines available or there is no no Mixer Line selected.\\nPlease check the Audio "
     "Mixer Settings."},
    {"#ErrMsgOpenMixer", "Das Audio-Mixergerät konnte nicht geöffnet werden.",
     "Error while opening the audio mixer device."},
    {"#ErrMsgWavein", "Das Audio-Aufnahmegerät konnte nicht geöffnet werden.",
     "Error while opening the audio recording device."},
    {"#Error", "Fehler", "Error"},
    {"#Next", "Weiter", "Next"},
    {"#ManualSelection", "Manuelle Kanal-Auswahl", "Select channel by hand"},
    {"#OfMaxVolumeLevel", "vom maximalen Signalpegel", "of maximum Volume Level"},
    {"#PleaseSelectAudioDevice", "Bitte wählen Sie ein Audiogerät für die Audio-Aufnahme",
     "Please select audio recording device"},
    {"#PleaseWait", "Bitte warten ...", "Please wait ..."},
    {"#Reset", "Rücksetzen", "Reset"},
    {"#Scan", "Audio-Kanäle überprüfen...", "Scan Audio Channels..."},
    {"#DetectionLevel", "Erkennungspegel", "Detection Level"},
    {"#Scanning", "Signalüberpüfung", "Scanning Signal"},
    {"#SelectChannelCaption", "Auswahl des Aufnahmekanals", "Select the Audio Mixer Recording Channel"},
    {"#SelectChannelText", "Der Assistent sucht nun nach dem passenden Audio-Mixer-Kanal für die Audio-Aufnahme.",
     "The wizard is now searching the Audio Mixer Recording Channel."},
    {"#SetValue", "Sollwert", "Set Value"},
    {"#UseAsio", "ASIO Audio-Treiber benutzen", "Use ASIO Audio Driver"},
    {"#UseDirectX", "DirectX Audio-Treiber benutzen", "Use DirectX Audio Driver"},
    {"#UseMMSystem", "Multimedia API Audio-Treiber benutzen", "Use Multimedia API Audio Driver"},
    {"#Value", "Wert", "Value"},
    {"#VolumeLevel", "Lautstärkepegel (dB)", "Volume Level (dB)"},
    {"#WelcomeCaption", "Audio Mixer Assistent", "Audio Mixer Wizard"},
    {"#WelcomeText",
     "Dieser Assistent hilft Ihnen, Ihren Audio Mixer optimal für die bevorstehende Audio-Aufnahme einzustellen.",
     "This Wizard will guide you through the adjustment process of your audio mixer device. It will help you to get "
     "optimal settings for the next audio recording session."},
    {"#WelcomeText2",
     "Bevor Sie fortsetzen starten Sie bitte die Wiedergabe Ihres Plattenspieler / Tonband / Audiogerätes, welches "
     "an der Soundkarte (an der Buchse LINE-IN) angeschlossen ist.",
     "Before you continue please start playback of your audio device / record player / audio tape which is "
     "connected at LINE-IN on your sound card."},
    {"#WelcomeText3", "Der Assistent wird für Sie den Audio-Mixer dann optimal für dieses Audio-Eingangs-Signal "
                      "einstellen.",
     "The wizard will adjust the audio mixer parameters for this audio input signal."},
    {"#WelcomeText4",
     "Beachten Sie bitte, dass für das aktive Audio-Mixer-Gerät jeweils ein zugehöriges Audio-Aufnahme-Gerät "
     "existiert.",
     "Please note, that each audio mixer device corresponds to an audio recording device."},
    {"#WelcomeText5",
     "Wenn Sie mehr als eine Soundkarte im System installiert haben, dann wählen Sie bitte aus der unten "
     "befindlichen Liste das richtige zugehörige Audio-Aufnahme-Gerät aus.",
     "If you have installed more than one sound cards in your system then please select the right one from the "
     "list below and continue."},
};

// The stored backslash-n pairs read as line breaks.
class TWizardTxtRsc : public TFixedTxtRsc {
public:
    using TFixedTxtRsc::TFixedTxtRsc;
    // Both overloads are replaced, so a lookup by index and one by key give the same line breaks.
    QString GetText(int Index) const override { return Broken(TFixedTxtRsc::GetText(Index)); }
    QString GetText(const QString &Key) const override { return Broken(TFixedTxtRsc::GetText(Key)); }

private:
    // The table spells a break as two characters, a backslash and an n. EndScan depends on the
    // real line feed made here when it splits its message into list rows.
    static QString Broken(QString Text) { return Text.replace(QStringLiteral("\\n"), QStringLiteral("\n")); }
};

QString rightAligned(double Value, int Width)
{
    // Pads with spaces on the left and never cuts: -6.5 at width 5 becomes one space and "-6.5",
    // while -90.0 fills the width exactly.
    return QStringLiteral("%1").arg(QString::number(Value, 'f', 1), Width);
}

QLabel *label(QWidget *Parent, const char *Text, QRect At, bool Wrap = false)
{
    auto *l = new QLabel(QString::fromUtf8(Text), Parent);
    l->setGeometry(At);
    l->setWordWrap(Wrap);
    return l;
}

QPushButton *button(QWidget *Parent, const char *Text, QRect At)
{
    auto *b = new QPushButton(QString::fromUtf8(Text), Parent);
    b->setGeometry(At);
    return b;
}

QFont boldFont(QWidget *W)
{
    QFont f = W->font();
    f.setBold(true);
    return f;
}

} // namespace

TTxtRscAbstract *CreateAudioMixerWizardTexts(int Language, QObject *Owner)
{
    auto *t = new TWizardTxtRsc(WizardTexts, int(std::size(WizardTexts)), Owner);
    t->SetLanguage(Language);
    return t;
}

// Builds the pages and connects them without needing a mixer. SetMixer belongs before the first
// show, because showEvent fixes the language, the preselected device and the stored settings at
// that time.
TAudioMixerWizardForm::TAudioMixerWizardForm(QWidget *Parent) : QWidget(Parent)
{
    const int W = 540, H = 380;
    resize(W, H);
    pgc = new QStackedWidget(this);
    pgc->setGeometry(0, 0, W, H);
    tsWelcome = new QWidget;
    tsSelectChannel = new QWidget;
    tsAdjustVolume = new QWidget;
    pgc->addWidget(tsWelcome);
    pgc->addWidget(tsSelectChannel);
    pgc->addWidget(tsAdjustVolume);
    // Shared by the pages so that a button does not move when the page changes: at 540 by 380 the
    // three start at x 240, 335 and 440, all at y 346.
    const QRect back(W - 300, H - 34, 90, 25), next(W - 205, H - 34, 90, 25), cancel(W - 100, H - 34, 90, 25);

    // Welcome.
    WelcomeCaption = label(tsWelcome, "#WelcomeCaption", {10, 8, W - 20, 20});
    WelcomeCaption->setFont(boldFont(WelcomeCaption));
    WelcomeLabel = label(tsWelcome, "", {10, 32, W - 20, 210}, true);
    WelcomeLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    rbMMSystem = new QRadioButton(QStringLiteral("#UseMMSystem"), tsWelcome);
    rbMMSystem->setGeometry(10, 246, W - 20, 20);
    rbDirectX = new QRadioButton(QStringLiteral("#UseDirectX"), tsWelcome);
    rbDirectX->setGeometry(10, 266, W - 20, 20);
    rbAsio = new QRadioButton(QStringLiteral("#UseAsio"), tsWelcome);
    rbAsio->setGeometry(10, 286, W - 20, 20);
    rbMMSystem->setChecked(true);
    DeviceLabel = label(tsWelcome, "#PleaseSelectAudioDevice", {10, 310, W - 20, 16});
    coboxAudioDevice = new QComboBox(tsWelcome);
    BtnNext1 = button(tsWelcome, "#Next", next);
    BtnCancel = button(tsWelcome, "#Cancel", cancel);
    coboxAudioDevice->setGeometry(10, 327, W - 230, 22);
    // clicked answers the user alone; when SetMixer checks a button by code, the device list is
    // not filled, and showEvent does that later.
    for (QRadioButton *rb : {rbMMSystem, rbDirectX, rbAsio})
        connect(rb, &QRadioButton::clicked, this, [this] { FillDevices(); });
    connect(BtnNext1, &QPushButton::clicked, this, [this] { BtnNext1Click(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    // Line selection.
    SelectCaption = label(tsSelectChannel, "#SelectChannelCaption", {10, 8, W - 20, 20});
    SelectCaption->setFont(boldFont(SelectCaption));
    SelectText = label(tsSelectChannel, "#SelectChannelText", {10, 28, W - 20, 32}, true);
    DestinationLabel = label(tsSelectChannel, "#AudioMixerDestination", {10, 62, 220, 16});
    coboxMixDestination = new QComboBox(tsSelectChannel);
    coboxMixDestination->setGeometry(10, 79, 240, 22);
    BtnScanDestination = button(tsSelectChannel, "#Scan", {260, 78, W - 270, 24});
    LinesLabel = label(tsSelectChannel, "#AudioMixerLines", {10, 106, 240, 16});
    lbxMixerLines = new QListWidget(tsSelectChannel);
    lbxMixerLines->setGeometry(10, 123, 240, 190);
    LinesActiveLabel = label(tsSelectChannel, "#AudioMixerLinesActive", {260, 106, W - 270, 16});
    lbxMixerLinesActive = new QListWidget(tsSelectChannel);
    lbxMixerLinesActive->setGeometry(260, 123, W - 270, 190);
    ErrorLinesImage = label(tsSelectChannel, "\u26A0", {232, 125, 16, 16});
    ErrorActiveLinesImage = label(tsSelectChannel, "\u26A0", {W - 28, 125, 16, 16});
    ErrorLinesImage->hide();
    ErrorActiveLinesImage->hide();
    ScanPleaseWaitLabel = label(tsSelectChannel, "#PleaseWait", {270, 200, W - 290, 16});
    ScanPleaseWaitLabel->setAlignment(Qt::AlignCenter);
    ScanPleaseWaitLabel->hide();
    DetectionLabel = label(tsSelectChannel, "#DetectionLevel", {10, 320, 110, 20});
    sedDetectionLevel = new TVclxSpinEdit(tsSelectChannel);
    sedDetectionLevel->setGeometry(122, 320, 60, 21);
    sedDetectionLevel->SetMinValue(-90);
    sedDetectionLevel->SetMaxValue(0);
    sedDetectionLevel->SetIncrement(5);
    sedDetectionLevel->SetValue(-25);
    cbManualSelect = new QCheckBox(QStringLiteral("#ManualSelection"), tsSelectChannel);
    cbManualSelect->setGeometry(200, 320, W - 210, 20);
    BtnBack2 = button(tsSelectChannel, "#Back", back);
    BtnNext2 = button(tsSelectChannel, "#Next", next);
    auto *cancel2 = button(tsSelectChannel, "#Cancel", cancel);
    connect(cancel2, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    // start() on a running timer begins its 500 ms anew, so quick changes of the destination lead
    // to one DestinationTick for the last choice.
    connect(coboxMixDestination, &QComboBox::activated, this, [this] { MixerDestinationTimer->start(); });
    connect(BtnScanDestination, &QPushButton::clicked, this, [this] { BtnScanDestinationClick(); });
    // toggled also fires when DestinationTick checks the box by code, and that path relies on it
    // to fill the list.
    connect(cbManualSelect, &QCheckBox::toggled, this, [this] { ManualSelectClick(); });
    connect(lbxMixerLinesActive, &QListWidget::itemClicked, this, [this] { BtnNext2->setEnabled(true); });
    connect(BtnBack2, &QPushButton::clicked, this, [this] { BtnBackClick(); });
    connect(BtnNext2, &QPushButton::clicked, this, [this] { BtnNext2Click(); });

    // Adjustment.
    AdjustCaption = label(tsAdjustVolume, "#AdjustVolumeCaption", {10, 8, W - 20, 20});
    AdjustCaption->setFont(boldFont(AdjustCaption));
    AdjustText = label(tsAdjustVolume, "#AdjustVolumeText", {10, 28, W - 20, 32}, true);
    VolumeLevelLabel = label(tsAdjustVolume, "", {10, 62, W - 20, 16});
    AudioLevelVolumePanel = new TVclxAudioLevelVolumePanel(tsAdjustVolume);
    AudioLevelVolumePanel->setGeometry(10, 82, 60, 210);
    AudioLevelVolumePanel->SetStereo(true);
    AudioLevelVolumePanel->SetOrientation(aloVertical);
    AudioLevelVolumePanel->SetLEDSize(2);
    AudioLevelVolumePanel->SetAttack(0);
    AudioLevelVolumePanel->SetDecay(1000);
    AudioLevelVolumePanel->SetDBRange(40);
    AudioLevelVolumePanel->SetDBLimitLo(-10);
    AudioLevelVolumePanel->SetDBLimitHi(-1);
    AudioLevelVolumePanel->SetPeakHold(3000);
    AudioLevelVolumePanel->SetPeakDecay(8000);
    const int x = 140;
    auto *levelCaption = label(tsAdjustVolume, "#VolumeLevel", {x, 82, 150, 16});
    (void)levelCaption;
    dBLLabel = label(tsAdjustVolume, "", {x, 100, 80, 16});
    dBRLabel = label(tsAdjustVolume, "", {x + 80, 100, 80, 16});
    SliderValueLLabel = label(tsAdjustVolume, "", {x, 120, 150, 16});
    SliderValueRLabel = label(tsAdjustVolume, "", {x + 150, 120, 150, 16});
    SetValueLabel = label(tsAdjustVolume, "#SetValue", {x, 146, 80, 20});
    sedDBSetValue = new TVclxSpinEdit(tsAdjustVolume);
    sedDBSetValue->setGeometry(x + 82, 146, 60, 21);
    sedDBSetValue->SetMinValue(-20);
    sedDBSetValue->SetMaxValue(-1);
    sedDBSetValue->SetValue(-2);
    PercentLabel = label(tsAdjustVolume, "", {x, 170, W - x - 10, 16});
    rbAdjustVolumeAuto = new QRadioButton(QStringLiteral("#AdjustVolumeAuto"), tsAdjustVolume);
    rbAdjustVolumeAuto->setGeometry(x, 194, W - x - 10, 20);
    rbAdjustVolumeManu = new QRadioButton(QStringLiteral("#AdjustVolumeManu"), tsAdjustVolume);
    rbAdjustVolumeManu->setGeometry(x, 214, W - x - 10, 20);
    rbAdjustVolumeAuto->setChecked(true);
    cbAdjustVolumeLR = new QCheckBox(QStringLiteral("#AdjustVolumeLR"), tsAdjustVolume);
    cbAdjustVolumeLR->setGeometry(x, 238, W - x - 10, 20);
    BtnAdjustVolumeReset = button(tsAdjustVolume, "#Reset", {x, 264, 100, 24});
    BtnBack3 = button(tsAdjustVolume, "#Back", back);
    BtnNext3 = button(tsAdjustVolume, "#Apply", next);
    auto *cancel3 = button(tsAdjustVolume, "#Cancel", cancel);
    connect(cancel3, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnBack3, &QPushButton::clicked, this, [this] { BtnBackClick(); });
    connect(BtnNext3, &QPushButton::clicked, this, [this] { BtnNext3Click(); });
    connect(BtnAdjustVolumeReset, &QPushButton::clicked, this, [this] { RequestRestart(); });
    // clicked rather than toggled, so that ReadSettings can check either button without writing
    // the setting back or asking for a restart.
    connect(rbAdjustVolumeAuto, &QRadioButton::clicked, this, [this] {
        WriteBool("AutoAdjust", true);
        RequestRestart();
    });
    connect(rbAdjustVolumeManu, &QRadioButton::clicked, this, [this] {
        WriteBool("AutoAdjust", false);
        RequestRestart();
    });
    connect(cbAdjustVolumeLR, &QCheckBox::clicked, this, [this](bool On) { WriteBool("AdjustEach", On); });
    // Assigned after the initial SetValue, so building the page does not run it. A new target
    // restarts the adjustment, since the peaks and steps so far belong to the old one.
    sedDBSetValue->OnChange = [this](QObject *) {
        WriteInt("DB", sedDBSetValue->Value());
        RequestRestart();
        UpdatePercent();
    };

    MixerDestinationTimer = new QTimer(this);
    MixerDestinationTimer->setSingleShot(true);
    MixerDestinationTimer->setInterval(500);
    connect(MixerDestinationTimer, &QTimer::timeout, this, [this] { DestinationTick(); });
    CancelTimer = new QTimer(this);
    CancelTimer->setSingleShot(true);
    CancelTimer->setInterval(500);
    // Runs 500 ms after Back was pressed. By then the 10 ms ticks have normally seen m_cancel and
    // ended the scan or the adjustment, so the page changes with the capture stopped. It goes back
    // one page and enables the Back buttons again.
    connect(CancelTimer, &QTimer::timeout, this, [this] {
        BtnBack2->setEnabled(true);
        BtnBack3->setEnabled(true);
        if (pgc->currentWidget() == tsAdjustVolume) {
            pgc->setCurrentWidget(tsSelectChannel);
        } else {
            pgc->setCurrentWidget(tsWelcome);
            BtnNext1->setFocus();
        }
    });
    ScanTimer = new QTimer(this);
    ScanTimer->setInterval(10);
    connect(ScanTimer, &QTimer::timeout, this, [this] { ScanTick(); });
    AdjustTimer = new QTimer(this);
    AdjustTimer->setInterval(10);
    connect(AdjustTimer, &QTimer::timeout, this, [this] { AdjustTick(); });

    LoadSndPortLibrary();
    pgc->setCurrentWidget(tsWelcome);
}

TAudioMixerWizardForm::~TAudioMixerWizardForm()
{
    // The ticks use the input and the controls, so they stop before the capture is closed and the
    // values are put back.
    ScanTimer->stop();
    AdjustTimer->stop();
    StopCapture();
    // After a close through Finish this finds an empty list, because closeEvent has already
    // restored; it matters when the form is deleted without that.
    if (!m_applied)
        RestoreValues();
}

QString TAudioMixerWizardForm::Text(const char *Key) const
{
    // Until the first show there is no text table, and the key itself is returned.
    return m_texts ? m_texts->GetText(QString::fromLatin1(Key)) : QString::fromLatin1(Key);
}

void TAudioMixerWizardForm::SetMixer(TAudioMixer *Mixer)
{
    m_mixer = Mixer;
    if (!Mixer)
        return;
    // Used once, when showEvent creates the texts; a mixer set after the first show does not
    // change the language.
    m_language = Mixer->DialogLanguage();
    (Mixer->AudioDriverMode == wavioftDX ? rbDirectX : Mixer->AudioDriverMode == wavioftASIO ? rbAsio : rbMMSystem)
        ->setChecked(true);
}

void TAudioMixerWizardForm::Finish()
{
    // The flags come before close(), since closeEvent reads m_freeOnClose to decide whether to
    // restore the mixer now. A window closed by other means is not deleted and keeps its saved
    // values until later.
    m_freeOnClose = true;
    m_cancel = true;
    setAttribute(Qt::WA_DeleteOnClose);
    close();
}

// ---- settings ----

void TAudioMixerWizardForm::ReadSettings()
{
    if (!m_mixer || m_mixer->ConfigFile.isEmpty() || m_mixer->ConfigSection.isEmpty()) {
        // -1 stands for no stored start value; AdjustTick then begins at the control's maximum.
        m_start[0] = m_start[1] = -1;
        return;
    }
    TIniFile ini(m_mixer->ConfigFile);
    const QString s = m_mixer->ConfigSection;
    // May fire OnChange and so reach WriteText, which ignores it because m_shown is still false on
    // this path.
    sedDBSetValue->SetValue(ini.ReadInteger(s, QStringLiteral("DB"), -2));
    (ini.ReadBool(s, QStringLiteral("AutoAdjust"), true) ? rbAdjustVolumeAuto : rbAdjustVolumeManu)->setChecked(true);
    cbAdjustVolumeLR->setChecked(ini.ReadBool(s, QStringLiteral("AdjustEach"), false));
    m_start[0] = ini.ReadInteger(s, QStringLiteral("AdjustL"), -1);
    m_start[1] = ini.ReadInteger(s, QStringLiteral("AdjustR"), -1);
}

void TAudioMixerWizardForm::WriteInt(const char *Key, int Value)
{
    WriteText(Key, QString::number(Value));
}

void TAudioMixerWizardForm::WriteBool(const char *Key, bool Value)
{
    WriteText(Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TAudioMixerWizardForm::WriteText(const char *Key, const QString &Value)
{
    // The m_shown test keeps settings that are just being loaded from being written back. Without
    // a config file or section nothing is stored and the wizard runs on its defaults.
    if (!m_shown || !m_mixer || m_mixer->ConfigFile.isEmpty() || m_mixer->ConfigSection.isEmpty())
        return;
    TIniFile ini(m_mixer->ConfigFile);
    ini.WriteString(m_mixer->ConfigSection, QString::fromLatin1(Key), Value);
}

// ---- welcome ----

void TAudioMixerWizardForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The set-up below happens on the first show only; hiding and showing again keeps the page and
    // the choices.
    if (m_shown)
        return;
    m_texts = CreateAudioMixerWizardTexts(m_language, this);
    LocalizeComponent(m_texts, this, true);
    WelcomeLabel->setText(Text("WelcomeText") + QStringLiteral("\n\n") + Text("WelcomeText2") + QLatin1Char('\n') +
                          Text("WelcomeText3") + QStringLiteral("\n\n") + Text("WelcomeText4") + QLatin1Char(' ') +
                          Text("WelcomeText5"));
    FillDevices();
    // Picks the capture device whose name equals the mixer's title, since mixer and capture device
    // belong together. With no such name the first device is taken.
    const int title = m_mixer ? coboxAudioDevice->findText(m_mixer->DialogTitle()) : -1;
    coboxAudioDevice->setCurrentIndex(title >= 0 ? title : 0);
    ReadSettings();
    UpdatePercent();
    // Set last, because it opens the way for WriteText.
    m_shown = true;
    BtnNext1->setFocus();
}

void TAudioMixerWizardForm::FillDevices()
{
    // Keeps the chosen device across a change of driver when the new list has the same name;
    // otherwise the combo box stays on its first entry.
    const QString before = coboxAudioDevice->currentText();
    QStringList names;
    // Only the DirectX button changes the list; the other two drivers share one.
    ListWizardCaptureDevices(rbDirectX->isChecked(), names);
    coboxAudioDevice->clear();
    coboxAudioDevice->addItems(names);
    const int again = coboxAudioDevice->findText(before);
    if (again >= 0)
        coboxAudioDevice->setCurrentIndex(again);
}

void TAudioMixerWizardForm::BtnNext1Click()
{
    if (!m_mixer)
        return;
    BtnNext2->setEnabled(false);
    pgc->setCurrentWidget(tsSelectChannel);
    coboxMixDestination->clear();
    for (int d = 0; d < int(m_mixer->Count()); ++d)
        coboxMixDestination->addItem(m_mixer->GetDestination(d)->LongName());
    const int record = m_mixer->FindDestination(2);
    // Setting the index by code does not emit activated, so the timer is started by hand below.
    // DestinationTick then fills the lines and, because of m_scanRequested, begins the scan.
    coboxMixDestination->setCurrentIndex(record);
    m_scanRequested = true;
    BtnScanDestination->setEnabled(false);
    MixerDestinationTimer->start();
}

void TAudioMixerWizardForm::BtnScanDestinationClick()
{
    // Takes the same way as a change of destination: the line list is rebuilt and the old values
    // are restored before the new scan starts.
    m_scanRequested = true;
    MixerDestinationTimer->start();
}

// ---- the destination and its lines ----

bool TAudioMixerWizardForm::IsVolumeType(const TAudioMixerControl *C) const
{
    // Accepts null and answers false for it.
    return C && (C->ControlType() == mctFader || C->ControlType() == mctVolume || C->ControlType() == mctSlider);
}

TAudioMixerControl *TAudioMixerWizardForm::FirstVolume(const TAudioMixerLine *Line) const
{
    for (int c = 0; c < Line->GetControlCount(); ++c)
        if (IsVolumeType(Line->GetControl(c)))
            return Line->GetControl(c);
    return nullptr;
}

TAudioMixerControl *TAudioMixerWizardForm::FirstOfType(const TAudioMixerLine *Line, int Type) const
{
    return Line->FindControl(TAudioMixerControlType(Type), -1, -1);
}

void TAudioMixerWizardForm::SaveValues()
{
    m_saved.clear();
    if (!m_destination)
        return;
    for (int l = 0; l < m_destination->GetLineCount(); ++l)
        for (int c = 0; c < m_destination->GetLine(l)->GetControlCount(); ++c) {
            TAudioMixerControl *control = m_destination->GetLine(l)->GetControl(c);
            // Controls without values have nothing to put back. The values are copied, so later
            // writes to the control do not change the saved set.
            if (control->GetValueCount() > 0)
                m_saved.push_back({control, control->Values()});
        }
}

void TAudioMixerWizardForm::RestoreValues()
{
    for (const Saved &s : m_saved) {
        if (!s.Control)
            continue;
        for (int i = 0; i < int(s.Values.size()); ++i)
            s.Control->SetValue(i, s.Values[size_t(i)]);
    }
    // Emptied so that a second call does nothing; closeEvent, the destructor and DestinationTick
    // can all come here.
    m_saved.clear();
}

void TAudioMixerWizardForm::FindSelector()
{
    m_selector = nullptr;
    m_singleVolume = false;
    m_singleControl = m_singleMute = nullptr;
    m_singleLine = nullptr;
    if (!m_destination)
        return;
    // The outer loop runs over the types, so a mctMux on the last line wins over a mctMixer on the
    // first.
    for (int type : {int(mctMux), int(mctMixer)}) {
        for (int l = 0; l < m_destination->GetLineCount() && !m_selector; ++l)
            m_selector = FirstOfType(m_destination->GetLine(l), type);
        if (m_selector)
            return;
    }
    // Without a selector: one volume for the whole destination and several mutes.
    int volumes = 0, mutes = 0;
    for (int l = 0; l < m_destination->GetLineCount(); ++l) {
        TAudioMixerLine *line = m_destination->GetLine(l);
        for (int c = 0; c < line->GetControlCount(); ++c) {
            TAudioMixerControl *control = line->GetControl(c);
            if (IsVolumeType(control)) {
                ++volumes;
                m_singleControl = control;
                m_singleLine = line;
            } else if (control->ControlType() == mctMute) {
                ++mutes;
            }
        }
    }
    // One volume with three mutes counts as a shared volume; one volume with a single mute does
    // not, nor do two volumes.
    m_singleVolume = volumes == 1 && mutes > 1;
    if (m_singleVolume) {
        // Can be null when the volume's own line has no mute, which SetMute accepts.
        m_singleMute = FirstOfType(m_singleLine, mctMute);
    } else {
        m_singleControl = nullptr;
        m_singleLine = nullptr;
    }
}

void TAudioMixerWizardForm::SetBoth(TAudioMixerControl *C, int32_t Value)
{
    if (C)
        C->SetValues(Value, Value);
}

void TAudioMixerWizardForm::SetMute(TAudioMixerControl *C, bool Muted)
{
    if (C)
        C->SetValue(0, Muted ? 1 : 0);
}

TAudioMixerControl *TAudioMixerWizardForm::EntryControl(int Tag, TAudioMixerLine **Line) const
{
    TAudioMixerLine *line = m_destination ? m_destination->GetLine(Tag / 65536) : nullptr;
    if (Line)
        *Line = line;
    return line ? line->GetControl(Tag % 65536) : nullptr;
}

void TAudioMixerWizardForm::DestinationTick()
{
    if (!m_mixer)
        return;
    // Must come before SaveValues. Otherwise the snapshot would hold the levels that an earlier
    // scan or adjustment left behind instead of the user's own.
    RestoreValues();
    lbxMixerLines->clear();
    lbxMixerLinesActive->clear();
    // Undoes the message colour and the disabled state that EndScan leaves when no line had a
    // signal.
    lbxMixerLinesActive->setPalette(palette());
    lbxMixerLinesActive->setEnabled(true);
    ErrorLinesImage->hide();
    ErrorActiveLinesImage->hide();
    m_lines.clear();

    m_destination = m_mixer->GetDestination(coboxMixDestination->currentIndex());
    SaveValues();
    FindSelector();
    if (m_destination) {
        int bit = 0;
        for (int l = 0; l < m_destination->GetLineCount(); ++l) {
            TAudioMixerLine *line = m_destination->GetLine(l);
            TAudioMixerControl *control = FirstVolume(line);
            // With one shared volume the other lines have no volume of their own, so their mute
            // stands for them in the list.
            if (!control && m_singleVolume)
                control = FirstOfType(line, mctMute);
            if (!control)
                continue;
            const bool shown = bit >= 32 ? m_mixer->RecordFlags == -1 : ((uint32_t(m_mixer->RecordFlags) >> bit) & 1u);
            ++bit;
            if (!shown)
                continue;
            int index = 0;
            // Ends because the control was taken from this same line; the index is needed for the
            // tag.
            while (line->GetControl(index) != control)
                ++index;
            const Entry e{line->LongName() + QStringLiteral(" - ") + control->LongName(), l * 65536 + index};
            m_lines.push_back(e);
            auto *item = new QListWidgetItem(e.Text, lbxMixerLines);
            item->setData(Qt::UserRole, e.Tag);
        }
    }
    // Puts the listed volumes at their minimum, so the scan can raise them one at a time and tell
    // which one carries the signal.
    for (const Entry &e : m_lines)
        if (TAudioMixerControl *c = EntryControl(e.Tag))
            SetBoth(c, c->Minimum());

    QString adjustSelect;
    if (m_mixer && !m_mixer->ConfigFile.isEmpty() && !m_mixer->ConfigSection.isEmpty())
        adjustSelect = TIniFile(m_mixer->ConfigFile).ReadString(m_mixer->ConfigSection, QStringLiteral("AdjustSelect"), {});
    const bool stored = std::any_of(m_lines.begin(), m_lines.end(), [&](const Entry &e) { return e.Text == adjustSelect; });
    // The stored line is taken over without a scan only in manual adjustment, on the first run or
    // with manual selection on, and only if a listed line still has that text.
    if (rbAdjustVolumeManu->isChecked() && (m_firstDestination || cbManualSelect->isChecked()) && stored &&
        !adjustSelect.isEmpty()) {
        // With the box already checked, setChecked would emit nothing, so the list is filled
        // directly. Otherwise the toggled signal runs ManualSelectClick, which fills it.
        if (cbManualSelect->isChecked())
            FillActiveByHand();
        else
            cbManualSelect->setChecked(true);
        // The active list holds fewer control classes than m_lines, so the text can be missing
        // here although it was found above.
        const auto found = lbxMixerLinesActive->findItems(adjustSelect, Qt::MatchExactly);
        if (!found.isEmpty()) {
            lbxMixerLinesActive->setCurrentItem(found.first());
            BtnNext2->setEnabled(true);
        }
    } else if (cbManualSelect->isChecked()) {
        FillActiveByHand();
    } else if (m_scanRequested) {
        m_scanRequested = false;
        // Back leaves m_cancel set; without this reset the first tick would end the new scan.
        m_cancel = false;
        m_scanState = 0;
        BtnScanDestination->setEnabled(false);
        ScanTimer->start();
    }
    m_firstDestination = false;
}

int TAudioMixerWizardForm::FindSelectorItem(const TAudioMixerLine *Line) const
{
    if (!m_selector)
        return -1;
    // Both names are compared in lower case, and the line's name has to begin with the item's
    // text: item "Line" fits a line named "Line In".
    const QString shortName = Line->ShortName().toLower(), longName = Line->LongName().toLower();
    for (int i = 0; i < m_selector->GetValueCount(); ++i) {
        const QString item = m_selector->GetItemText(i).toLower();
        // Every string starts with an empty one, so an item without text is skipped or it would
        // match the first line asked for. The first match wins; -1 sends the callers to the mutes
        // instead.
        if (!item.isEmpty() && (shortName.startsWith(item) || longName.startsWith(item)))
            return i;
    }
    return -1;
}

void TAudioMixerWizardForm::MuteLinesWithoutVolume()
{
    if (!m_destination)
        return;
    for (int l = 0; l < m_destination->GetLineCount(); ++l) {
        TAudioMixerLine *line = m_destination->GetLine(l);
        // Lines with a volume are left alone, and a line without a mute passes null, which SetMute
        // ignores.
        if (!FirstVolume(line))
            SetMute(FirstOfType(line, mctMute), true);
    }
}

// ---- scanning the lines ----

bool TAudioMixerWizardForm::StartCapture()
{
    // Closes an earlier input first, so one capture at most is open.
    StopCapture();
    // The DirectX choice uses the PulseAudio input, the other two the ALSA input.
    if (rbDirectX->isChecked())
        m_input = std::make_unique<TWavInpPulse>();
    else
        m_input = std::make_unique<TWavInpAlsa>();
    m_input->SetWindow(this);
    m_input->SetDevNr(coboxAudioDevice->currentIndex());
    // The format is set before SetOpen. Two channels of 16 bits make 4 bytes a frame, so the
    // buffer set below comes to 22050 * 4 = 88200 bytes.
    m_input->SetFrequency(22050);
    m_input->SetBitsPerSample(16);
    m_input->SetChannels(2);
    // One second: the sound-device library refuses a capture ring of the
    // device default (600,000 bytes, almost seven seconds at this rate).
    m_input->SetBufferSize(22050 * 4);
    m_input->SetOpen(true);
    m_input->SetStart(true);
    return m_input->Start();
}

void TAudioMixerWizardForm::StopCapture()
{
    if (!m_input)
        return;
    // Stops before closing, the reverse of StartCapture. Without an input the call returns at
    // once, so the end paths need not know whether a capture ran.
    m_input->SetStart(false);
    m_input->SetOpen(false);
    m_input.reset();
}

void TAudioMixerWizardForm::SelectLineForRecording()
{
    // There are two ways to single out a line. With a selector its item is switched on; without
    // one the lines lacking a volume are muted and the wanted line's mute is opened. The scan and
    // the adjustment both set the m_adj fields and m_muteMode before they call this.
    if (!m_muteMode && m_selector && m_adjItem >= 0) {
        // In a mctMixer selector several items can be on together, so all are cleared first;
        // otherwise the signal of another line would be mixed in.
        if (m_selector->ControlType() == mctMixer)
            for (int i = 0; i < m_selector->GetValueCount(); ++i)
                m_selector->SetValue(i, 0);
        m_selector->SetValue(m_adjItem, 1);
        return;
    }
    MuteLinesWithoutVolume();
    if (m_singleVolume)
        SetMute(m_singleMute, false);
    if (m_adjLine && m_adjMute >= 0)
        SetMute(m_adjLine->GetControl(m_adjMute), false);
}

void TAudioMixerWizardForm::ScanTick()
{
    // Tested ahead of the states, so a cancel takes effect on the next tick whichever step is due.
    if (m_cancel && m_scanState >= 0) {
        EndScan(false);
        return;
    }
    // State 0 starts the capture. States 1 to 9 handle one line: look it up, route it, raise it,
    // let it settle, measure, lower it, judge it, move on. State 10 finishes, and negative states
    // mean that no scan runs.
    switch (m_scanState) {
    case 0:
        if (lbxMixerLines->count() == 0) {
            ShowError("ErrMsgNoMixerLinesAvailable");
            m_scanState = -1;
            EndScan(false);
            return;
        }
        ScanPleaseWaitLabel->show();
        // The lowest level in use here, so any line measured above it becomes the best one.
        m_bestLevel = -90;
        m_bestEntry = 0;
        lbxMixerLinesActive->clear();
        m_lineCounter = 0;
        m_buffer.assign(256, TStereoFrame{});
        if (StartCapture()) {
            m_scanState = 1;
        } else {
            // EndScan(true) then reports the capture error and restores the saved values.
            m_scanState = -2;
            EndScan(true);
        }
        return;
    case 1:
        m_level = -90;
        lbxMixerLines->setCurrentRow(m_lineCounter);
        // Fills m_scanLine as well, which the next states need.
        m_scanControl = EntryControl(m_lines[size_t(m_lineCounter)].Tag, &m_scanLine);
        m_scanState = 2;
        return;
    case 2:
        m_scanItem = FindSelectorItem(m_scanLine);
        m_scanMute = -1;
        // Without a selector item the first mute on the line is used to open it.
        if (m_scanItem < 0)
            for (int c = 0; c < m_scanLine->GetControlCount(); ++c)
                if (m_scanLine->GetControl(c)->ControlType() == mctMute) {
                    m_scanMute = c;
                    break;
                }
        m_scanState = 3;
        return;
    case 3:
        // With neither item nor mute the line cannot be picked out for recording, so it is passed
        // over without being measured.
        if (m_scanItem < 0 && m_scanMute < 0) {
            m_scanState = 9;
            return;
        }
        m_adjLine = m_scanLine;
        m_adjItem = m_scanItem;
        m_adjMute = m_scanMute;
        m_muteMode = m_scanItem < 0;
        SelectLineForRecording();
        m_scanState = 4;
        return;
    case 4:
        // Raises the line to full volume, so that even a weak source can reach the detection
        // level. In shared-volume mode the one common control is raised instead.
        SetBoth(m_singleVolume ? m_singleControl : m_scanControl,
                (m_singleVolume ? m_singleControl : m_scanControl)->Maximum());
        m_stamp = kls::clock().now();
        m_scanState = 5;
        return;
    case 5: {
        // Reads and drops the audio of the first 250 ms, which may still come from the line before
        // or hold the click of switching.
        while (m_input->ReadFloat(m_buffer.data(), 256)) {
        }
        const qint64 now = kls::clock().now();
        // If the clock was set back, the wait starts anew from the new time instead of lasting
        // until the old stamp is reached.
        if (now < m_stamp)
            m_stamp = now;
        if (now - m_stamp > 249)
            m_scanState = 6;
        return;
    }
    case 6: {
        float peak = 0;
        bool any = false;
        while (m_input->ReadFloat(m_buffer.data(), 256)) {
            any = true;
            for (const TStereoFrame &f : m_buffer)
                peak = std::max({peak, std::fabs(f.Left), std::fabs(f.Right)});
        }
        if (any) {
            // Full scale is 0 dB: a peak of 0.1 gives -20. Silence is caught first, because its
            // logarithm has no finite value. Rounding to whole dB lets a peak of 0.055, which is
            // -25.2, pass a detection level of -25.
            const double level = peak > 0 ? std::nearbyint(20 * std::log10(double(peak))) : -90.0;
            // Keeps the loudest result of all ticks, so a short pause in the music does not lose
            // the line.
            m_level = std::max(m_level, level);
        }
        // m_stamp still dates from state 4, so about 500 ms of measuring remain after the settling
        // time.
        if (kls::clock().now() - m_stamp > 750)
            m_scanState = 7;
        return;
    }
    case 7:
        // Lowered again before the next line is raised, or its signal would still be heard there.
        SetBoth(m_singleVolume ? m_singleControl : m_scanControl,
                (m_singleVolume ? m_singleControl : m_scanControl)->Minimum());
        m_scanState = 8;
        return;
    case 8:
        if (m_level >= sedDetectionLevel->Value()) {
            const Entry &e = m_lines[size_t(m_lineCounter)];
            auto *item = new QListWidgetItem(e.Text, lbxMixerLinesActive);
            item->setData(Qt::UserRole, e.Tag);
            // The strict comparison keeps the earlier line when two are equally loud. The number
            // stored is the row in the active list, not in m_lines, as EndScan selects by it.
            if (m_level > m_bestLevel) {
                m_bestLevel = m_level;
                m_bestEntry = lbxMixerLinesActive->count() - 1;
            }
        }
        m_scanState = 9;
        return;
    case 9:
        ++m_lineCounter;
        // With three lines the counter goes to 1 and 2, which lead back to state 1, and then to 3,
        // which leads to state 10.
        m_scanState = m_lineCounter < int(m_lines.size()) ? 1 : 10;
        return;
    case 10:
        MuteLinesWithoutVolume();
        m_scanState = -1;
        EndScan(false);
        return;
    default:
        ScanTimer->stop();
        return;
    }
}

void TAudioMixerWizardForm::EndScan(bool Failed)
{
    // Serves three ends: cancelled, finished and failed to open the device. The cancel flag
    // decides the branch, so callers that want the cancelled one set it beforehand.
    const bool cancelled = m_cancel;
    ScanTimer->stop();
    m_scanState = -1;
    // In manual mode there is nothing to scan for, so the button stays off.
    BtnScanDestination->setEnabled(!cbManualSelect->isChecked());
    StopCapture();
    if (cancelled) {
        for (const Entry &e : m_lines)
            SetBoth(EntryControl(e.Tag), 0);
    } else {
        lbxMixerLines->setCurrentRow(-1);
        lbxMixerLines->clearSelection();
        if (lbxMixerLinesActive->count() > 0) {
            BtnNext2->setEnabled(true);
            BtnNext2->setFocus();
            // Offers the loudest line, with Next ready to be pressed; the user can still click
            // another.
            lbxMixerLinesActive->setCurrentRow(m_bestEntry);
        } else if (!Failed && !m_lines.empty()) {
            // The scan ran but nothing was loud enough. The message goes into the list itself, one
            // row per text line, and the list is disabled so that none of these rows can be
            // clicked as a mixer line.
            ErrorActiveLinesImage->show();
            QPalette info = lbxMixerLinesActive->palette();
            info.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
            lbxMixerLinesActive->setPalette(info);
            lbxMixerLinesActive->addItems(Text("ErrMsgNoActiveLines").split(QLatin1Char('\n')));
            lbxMixerLinesActive->setEnabled(false);
        }
    }
    ScanPleaseWaitLabel->hide();
    m_buffer.clear();
    // The wait label is hidden and the values are restored before the message box holds up the
    // user.
    if (Failed) {
        RestoreValues();
        ShowError("ErrMsgWavein");
    }
}

void TAudioMixerWizardForm::ShowError(const char *Key)
{
    kls::messageBox(Text(Key), Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
}

void TAudioMixerWizardForm::ManualSelectClick()
{
    const bool manual = cbManualSelect->isChecked();
    BtnScanDestination->setEnabled(!manual);
    if (manual) {
        // A running scan is ended on the spot. m_cancel is raised just for this call, so that
        // EndScan takes its cancelled branch and offers neither a result nor a message.
        if (m_scanState >= 0) {
            m_cancel = true;
            EndScan(false);
            m_cancel = false;
        }
        LinesActiveLabel->setText(Text("AudioMixerLinesActiveManual"));
        BtnNext2->setEnabled(false);
        FillActiveByHand();
    } else {
        // Leaving manual mode empties the list; it fills again with the next scan.
        lbxMixerLinesActive->clear();
        lbxMixerLinesActive->clearSelection();
        BtnNext2->setEnabled(false);
        ScanPleaseWaitLabel->hide();
        LinesActiveLabel->setText(Text("AudioMixerLinesActive"));
    }
}

void TAudioMixerWizardForm::FillActiveByHand()
{
    lbxMixerLinesActive->clear();
    lbxMixerLinesActive->setPalette(palette());
    lbxMixerLinesActive->setEnabled(true);
    // The failure marks of an earlier scan go away, since the list now holds real lines again.
    ErrorActiveLinesImage->hide();
    for (const Entry &e : m_lines) {
        const TAudioMixerControl *c = EntryControl(e.Tag);
        // Offers each listed control of these classes without asking whether it carries a signal;
        // that is left to the user.
        if (c && (c->ControlClass() == mccFader || c->ControlClass() == mccSlider || c->ControlClass() == mccBool)) {
            auto *item = new QListWidgetItem(e.Text, lbxMixerLinesActive);
            item->setData(Qt::UserRole, e.Tag);
        }
    }
}

// ---- adjusting the volume ----

void TAudioMixerWizardForm::BtnNext2Click()
{
    QListWidgetItem *item = lbxMixerLinesActive->currentItem();
    if (!item)
        return;
    QString stored;
    if (m_mixer && !m_mixer->ConfigFile.isEmpty() && !m_mixer->ConfigSection.isEmpty())
        stored = TIniFile(m_mixer->ConfigFile).ReadString(m_mixer->ConfigSection, QStringLiteral("AdjustSelect"), {});
    // Compared first, so the config file is not written when the choice is the same as last time.
    if (item->text() != stored)
        WriteText("AdjustSelect", item->text());
    m_cancel = false;
    // The page is not changed here; state 0 does that on the next tick and reads the selected row
    // again.
    m_adjustState = 0;
    AdjustTimer->start();
}

void TAudioMixerWizardForm::UpdatePercent()
{
    // Turns decibels into a share of full amplitude: -2 dB is 10^(-0.1) = 79.4 %, and -20 dB is
    // 10.0 %.
    const double percent = std::pow(10.0, sedDBSetValue->Value() / 20.0) * 100;
    PercentLabel->setText(Text("equalsto") + QLatin1Char(' ') + QString::number(percent, 'f', 1) + QStringLiteral("% ") +
                          Text("OfMaxVolumeLevel"));
}

void TAudioMixerWizardForm::ShowLevels()
{
    dBLLabel->setText(rightAligned(m_peak[0], 5) + QStringLiteral("dB"));
    dBRLabel->setText(rightAligned(m_peak[1], 5) + QStringLiteral("dB"));
    // Without a range the number is left out, the sign stays.
    auto percent = [this](int Channel) {
        if (!m_adjControl || m_adjControl->Maximum() == m_adjControl->Minimum())
            return QStringLiteral("%");
        // The place within the control's own range, which need not begin at 0: value 30 in 10..50
        // shows as 50.0.
        const double p = double(m_adjControl->GetValue(Channel) - m_adjControl->Minimum()) /
                         (m_adjControl->Maximum() - m_adjControl->Minimum()) * 100;
        return rightAligned(p, 5) + QLatin1Char('%');
    };
    SliderValueLLabel->setText(Text("Value") + QStringLiteral(" L = ") + percent(0));
    // A control with a single value has no second channel to read, so R repeats the value of L.
    SliderValueRLabel->setText(Text("Value") + QStringLiteral(" R = ") + percent(m_adjControl && m_adjControl->GetValueCount() > 1 ? 1 : 0));
}

void TAudioMixerWizardForm::AdjustTick()
{
    if (m_cancel && m_adjustState >= 0) {
        EndAdjust(false);
        return;
    }
    // A restart request sends the later states back to state 2. States 0 to 2 need no jump, as
    // they come to state 2 anyway.
    if (m_restart && m_adjustState > 2)
        m_adjustState = 2;
    if (m_adjustState > 2) {
        // The held peaks fall 10 dB a second: by the time passed, not by the
        // ticks, which a busy machine delivers late; peaks that fell too
        // slowly would drive the volume down to nothing.
        const qint64 now = kls::clock().now();
        // The clock counts milliseconds, so 50 ms take off 0.5 dB. The first tick after a restart,
        // or one after the clock was set back, has no usable interval and takes the 0.1 dB of a
        // regular 10 ms tick.
        const double fall = m_decayStamp < 0 || now < m_decayStamp ? 0.1 : 0.01 * double(now - m_decayStamp);
        m_decayStamp = now;
        for (double &p : m_peak)
            p = std::max(-90.0, p - fall);
        if (m_input) {
            TStereoFrame live[512];
            // The meter gets its levels from LiveFloat, while the peaks that steer the volume come
            // from ReadFloat below, which is read until nothing is left so that no loud moment is
            // missed.
            if (m_input->LiveFloat(live, 512))
                for (int i = 0; i < 32; ++i)
                    AudioLevelVolumePanel->SetLevels(std::fabs(live[i].Left), std::fabs(live[i].Right));
            TStereoFrame block[32];
            // Starts at the smallest 16-bit step rather than 0, because the logarithm of 0 is not
            // finite; it lies near -90 dB.
            float most[2] = {1.0f / 32767, 1.0f / 32767};
            while (m_input->ReadFloat(block, 32))
                for (const TStereoFrame &f : block) {
                    most[0] = std::max(most[0], std::fabs(f.Left));
                    most[1] = std::max(most[1], std::fabs(f.Right));
                }
            // With linked channels the louder one counts for both, so neither ends above the
            // target.
            if (!cbAdjustVolumeLR->isChecked())
                most[0] = most[1] = std::max(most[0], most[1]);
            for (int ch = 0; ch < 2; ++ch)
                m_peak[ch] = std::max(m_peak[ch], 20 * std::log10(double(most[ch])));
        }
        ShowLevels();
    }
    const bool automatic = rbAdjustVolumeAuto->isChecked();
    // Sends m_value to the mixer and redraws the strip. Linked channels both take the larger
    // value. The new stamp makes the next decision wait until this change can be heard.
    auto write = [this] {
        if (!cbAdjustVolumeLR->isChecked())
            m_value[0] = m_value[1] = std::max(m_value[0], m_value[1]);
        m_adjControl->SetValues(m_value[0], m_value[1]);
        m_element->RefreshElement();
        m_stamp = kls::clock().now();
    };
    // True once more than 500 ms have passed since the last write. In that time a held peak can
    // fall by 5 dB, so the loudness from before the change does not decide the next step.
    const auto waited = [this] {
        const qint64 now = kls::clock().now();
        if (now < m_stamp)
            m_stamp = now;
        return now - m_stamp > 500;
    };
    switch (m_adjustState) {
    case 0: {
        RequestRestart();
        UpdatePercent();
        pgc->setCurrentWidget(tsAdjustVolume);
        QListWidgetItem *item = lbxMixerLinesActive->currentItem();
        m_adjControl = item ? EntryControl(item->data(Qt::UserRole).toInt(), &m_adjLine) : nullptr;
        if (!m_adjControl) {
            EndAdjust(false);
            return;
        }
        // Taken before the shared-volume branch swaps the control, so the label names the line
        // that the user chose.
        VolumeLevelLabel->setText(m_adjLine->LongName() + QStringLiteral(" - ") + m_adjControl->LongName());
        if (m_singleVolume) {
            MuteLinesWithoutVolume();
            if (m_adjControl->ControlType() == mctMute)
                SetMute(m_adjControl, false);
            m_adjLine = m_singleLine;
            m_adjControl = m_singleControl;
            SetMute(m_singleMute, false);
        }
        // Deleting null does nothing, so this holds for the first visit too; a later one replaces
        // the strip.
        delete m_element;
        m_element = new TAudioMixerElement(tsAdjustVolume);
        const QRect meter = AudioLevelVolumePanel->geometry();
        m_element->move(meter.right() + 1 + 16, meter.top());
        // The meter takes the height of the strip beside it.
        AudioLevelVolumePanel->resize(meter.width(), m_element->height());
        m_element->Line = m_adjLine;
        m_element->SetVolumeControl(m_adjControl);
        m_element->SetCaption(m_adjLine->LongName() + QStringLiteral(" - ") + m_adjControl->LongName());
        m_element->RefreshElement();
        m_element->show();
        if (m_singleVolume) {
            m_muteMode = false;
            m_adjItem = -1;
            m_adjMute = -1;
            m_adjustState = 1;
            return;
        }
        m_adjItem = FindSelectorItem(m_adjLine);
        m_adjMute = -1;
        // The same choice as in the scan: a selector item if the name fits one, else the first
        // mute on the line.
        m_muteMode = m_adjItem < 0;
        if (m_muteMode)
            for (int c = 0; c < m_adjLine->GetControlCount(); ++c)
                if (m_adjLine->GetControl(c)->ControlType() == mctMute) {
                    m_adjMute = c;
                    break;
                }
        // The line cannot be routed to the recording, so the adjustment ends before a capture is
        // opened.
        if (m_adjItem < 0 && m_adjMute < 0) {
            m_adjustState = -1;
            EndAdjust(false);
            return;
        }
        m_adjustState = 1;
        return;
    }
    case 1:
        if (StartCapture()) {
            m_adjustState = 2;
        } else {
            m_adjustState = -2;
            EndAdjust(true);
        }
        return;
    case 2: {
        // In automatic mode the strip is locked, because the ticks write the volume and would work
        // against the user's hand.
        m_element->setEnabled(!automatic);
        if (m_restart) {
            m_restart = false;
            // The old peaks were measured at another volume and would give a wrong first step.
            m_peak[0] = m_peak[1] = -90;
            m_decayStamp = -1;
            for (int ch = 0; ch < 2; ++ch)
                m_value[ch] = m_start[ch] >= 0 ? m_start[ch] : m_adjControl->Maximum();
            // A twentieth of the range, so 0..65535 gives coarse steps of 3276.
            m_step = (m_adjControl->Maximum() - m_adjControl->Minimum()) / 20;
            SelectLineForRecording();
            m_adjControl->SetValues(m_value[0], m_value[1]);
            m_element->RefreshElement();
        }
        m_target = sedDBSetValue->Value();
        m_stamp = kls::clock().now();
        m_adjustState = 3;
        return;
    }
    case 3: {
        m_element->setEnabled(!automatic);
        // Manual mode stays in this state: the levels above keep updating, but the volume is left
        // to the user.
        if (!automatic || !waited())
            return;
        bool changed = false;
        for (int ch = 0; ch < 2; ++ch)
            if (m_peak[ch] > m_target && m_value[ch] > m_adjControl->Minimum()) {
                // Turns down while the held peak is over the target: from 65535 the first step
                // leads to 62259. The minimum stops it.
                m_value[ch] = std::max(m_adjControl->Minimum(), m_value[ch] - m_step);
                changed = true;
            }
        // Fine steps begin once neither channel is too loud and both are below the maximum. A
        // source too weak at full volume stays here, so it is still turned down if it becomes loud
        // later.
        if (changed)
            write();
        else if (m_value[0] < m_adjControl->Maximum() && m_value[1] < m_adjControl->Maximum())
            m_adjustState = 4;
        return;
    }
    case 4: {
        m_element->setEnabled(!automatic);
        if (!automatic || !waited())
            return;
        bool changed = false;
        for (int ch = 0; ch < 2; ++ch)
            if (m_peak[ch] < m_target - 0.1 && m_value[ch] < m_adjControl->Maximum()) {
                // Upward steps are about a tenth of the coarse one: 3276 / 10 + 1 = 328. The + 1
                // still moves the volume when the division gives 0. The 0.1 dB of slack in the
                // test above stops endless small corrections near the target.
                m_value[ch] = std::min(m_adjControl->Maximum(), m_value[ch] + m_step / 10 + 1);
                changed = true;
            }
        if (m_value[0] >= m_adjControl->Maximum() || m_value[1] >= m_adjControl->Maximum()) {
            // At the top the fine steps end without writing; the coarse
            // steps start again from there.
            m_step = (m_adjControl->Maximum() - m_adjControl->Minimum()) / 20;
            m_adjustState = 3;
        } else if (changed) {
            write();
        } else {
            // Neither too loud nor too quiet at this step size, so state 5 makes the steps finer.
            m_adjustState = 5;
        }
        return;
    }
    case 5:
        // Halves the step down to a thousandth of the range, and never below 1: 3276 becomes 1638
        // and then 819, with 65 as the floor. For a range of 0..100 the steps go 5, 2, 1 and stay
        // at 1. Going back to state 3 keeps the volume following the source for as long as the
        // page is open.
        m_step = std::max({m_step / 2, 1, (m_adjControl->Maximum() - m_adjControl->Minimum()) / 1000});
        m_adjustState = 3;
        return;
    default:
        AdjustTimer->stop();
        return;
    }
}

void TAudioMixerWizardForm::EndAdjust(bool Failed)
{
    // Leaves the mixer at the volume reached. Whether it stays is decided later, by closeEvent or
    // by the next DestinationTick.
    AdjustTimer->stop();
    m_adjustState = -1;
    StopCapture();
    if (m_element) {
        // The strip must let go of its controls before it is deleted, or they would keep a pointer
        // to it.
        m_element->Unregister();
        delete m_element;
        m_element = nullptr;
    }
    if (Failed)
        ShowError("ErrMsgWavein");
}

// ---- leaving ----

void TAudioMixerWizardForm::BtnBackClick()
{
    // Only asks for the stop. The running tick ends the work, and CancelTimer turns the page half
    // a second later; the Back buttons stay off until then, so a second press cannot skip a page.
    m_cancel = true;
    BtnBack2->setEnabled(false);
    BtnBack3->setEnabled(false);
    CancelTimer->start();
}

void TAudioMixerWizardForm::BtnNext3Click()
{
    if (m_mixer && m_adjControl && !m_mixer->ConfigFile.isEmpty() && !m_mixer->ConfigSection.isEmpty()) {
        TIniFile ini(m_mixer->ConfigFile);
        // Read from the control rather than from m_value, so a volume set by hand is stored too.
        // ReadSettings loads both numbers as the starting point of the next run.
        ini.WriteInteger(m_mixer->ConfigSection, QStringLiteral("AdjustL"), m_adjControl->GetValue(0));
        ini.WriteInteger(m_mixer->ConfigSection, QStringLiteral("AdjustR"), m_adjControl->GetValue(1));
    }
    // Has to be set before Finish, whose close would otherwise put the old mixer values back.
    m_applied = true;
    Finish();
}

void TAudioMixerWizardForm::BtnCancelClick()
{
    m_applied = false;
    // Called before the window closes, so the listener hears of the cancel ahead of OnClosedNotify
    // and while the mixer still holds the wizard's values.
    if (OnCancelledNotify)
        OnCancelledNotify();
    Finish();
}

void TAudioMixerWizardForm::closeEvent(QCloseEvent *e)
{
    // Set first, so that EndScan takes its cancelled branch and does not select a result or show a
    // message in a closing window.
    m_cancel = true;
    if (m_scanState >= 0)
        EndScan(false);
    if (m_adjustState >= 0)
        EndAdjust(false);
    // Has to follow EndScan, whose cancelled branch writes to the listed controls and would
    // overwrite the restored values.
    if (m_freeOnClose && !m_applied)
        RestoreValues(); // now, while the mixer's controls still exist
    // A window can be closed more than once; the listener is told the first time only.
    if (!m_closedSent) {
        m_closedSent = true;
        if (OnClosedNotify)
            OnClosedNotify();
    }
    e->accept();
}
