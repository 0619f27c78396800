/*
 * Shows and edits the audio driver model, devices, buffers and playback format of the setup
 * dialog. The controls write straight into the record behind Cfg() when they change, and
 * LoadControls goes the other way, with FLoading holding back handlers that would write while it
 * fills them. Choosing a driver model refills both device lists and stores new device numbers,
 * because the numbers mean something different in each model. A device test runs on its own object
 * and reports back through AudioTestDone; until then the dialog's pages and buttons are locked.
 */
#include "settings/forms/SetupAudioDevicesPage.h"

#include "devices/core/JackDriverList.h"
#include "devices/core/KlsAudioTestWavIO.h"
#include "devices/core/WavInpJack.h"
#include "devices/core/WavOutJack.h"
#include "devices/core/SndPortLoader.h"
#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace setupui;

// The index is the item of cbxGrpPlayFrequency, and 0 stands for "Auto". Table, item texts and the
// limit of 8 in the handler and in LoadControls have to change together.
const int SetupPlaybackRates[8] = {0, 22050, 32000, 44100, 48000, 88200, 96000, 192000};

// Builds and lays out the controls first and attaches the handlers last, so setting up ranges and
// items writes nothing to Cfg().
TSetupAudioDevicesPage::TSetupAudioDevicesPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    grpAudioInterface = NewGroup(this, "grpAudioInterface", QStringLiteral("#grpAudioInterface"));
    rbMMSystem = NewRadio(grpAudioInterface, "rbMMSystem", QStringLiteral("#rbMMSystem"));
    rbDirectX = NewRadio(grpAudioInterface, "rbDirectX", QStringLiteral("#rbDirectX"));
    rbASIO = NewRadio(grpAudioInterface, "rbASIO", QStringLiteral("#rbASIO"));
    auto *drivers = new QHBoxLayout(grpAudioInterface);
    for (QRadioButton *rb : {rbMMSystem, rbDirectX, rbASIO})
        drivers->addWidget(rb);
    drivers->addStretch();

    grpAudioDevice = NewGroup(this, "grpAudioDevice", QString());
    coBoxPlayDevice = NewList(grpAudioDevice, "coBoxPlayDevice", {});
    coBoxRecordDevice = NewList(grpAudioDevice, "coBoxRecordDevice", {});
    BtnAsioConfigPlayDevice = NewButton(grpAudioDevice, "BtnAsioConfigPlayDevice", QStringLiteral("#ConfigAsioDevice"));
    BtnAsioConfigRecordDevice =
        NewButton(grpAudioDevice, "BtnAsioConfigRecordDevice", QStringLiteral("#ConfigAsioDevice"));
    auto *devices = new QGridLayout(grpAudioDevice);
    devices->addWidget(NewLabel(grpAudioDevice, "lblPlayDevice", QStringLiteral("#PlayDevice")), 0, 0);
    devices->addWidget(coBoxPlayDevice, 0, 1);
    devices->addWidget(BtnAsioConfigPlayDevice, 0, 2);
    devices->addWidget(NewLabel(grpAudioDevice, "lblRecordDevice", QStringLiteral("#RecordDevice")), 1, 0);
    devices->addWidget(coBoxRecordDevice, 1, 1);
    devices->addWidget(BtnAsioConfigRecordDevice, 1, 2);
    devices->setColumnStretch(1, 1);

    grpAudioBuffer = NewGroup(this, "grpAudioBuffer", QStringLiteral("#grpAudioBuffer"));
    sedPlayBuffer = NewSpin(grpAudioBuffer, "sedPlayBuffer", 1, 10);
    sedRecorderBuffer = NewSpin(grpAudioBuffer, "sedRecorderBuffer", 1, 10);
    auto *buffers = new QGridLayout(grpAudioBuffer);
    buffers->addWidget(NewLabel(grpAudioBuffer, "lblPlayBuffer", QStringLiteral("#lblPlayBuffer")), 0, 0);
    buffers->addWidget(sedPlayBuffer, 0, 1);
    buffers->addWidget(NewLabel(grpAudioBuffer, "lblPlayBufferUnit", QStringLiteral("#Seconds")), 0, 2);
    buffers->addWidget(NewLabel(grpAudioBuffer, "lblRecorderBuffer", QStringLiteral("#lblRecorderBuffer")), 1, 0);
    buffers->addWidget(sedRecorderBuffer, 1, 1);
    buffers->addWidget(NewLabel(grpAudioBuffer, "lblRecorderBufferUnit", QStringLiteral("#Seconds")), 1, 2);
    buffers->setColumnStretch(3, 1);

    grpAudioPlay = NewGroup(this, "grpAudioPlay", QStringLiteral("#grpAudioPlay"));
    cbxGrpPlayFrequency = NewList(grpAudioPlay, "cbxGrpPlayFrequency",
                                  {QStringLiteral("Auto"), QStringLiteral("22 kHz"), QStringLiteral("32 kHz"),
                                   QStringLiteral("44 kHz"), QStringLiteral("48 kHz"), QStringLiteral("88 kHz"),
                                   QStringLiteral("96 kHz"), QStringLiteral("192 kHz")});
    cbxGrpPlayResolution = NewList(grpAudioPlay, "cbxGrpPlayResolution",
                                   {QStringLiteral("8 Bit"), QStringLiteral("16 Bit"), QStringLiteral("24 Bit"),
                                    QStringLiteral("32 Bit")});
    cbGrpPlayStereo = NewCheck(grpAudioPlay, "cbGrpPlayStereo", QStringLiteral("#Stereo"));
    BtnPlaybackTest = NewButton(grpAudioPlay, "BtnPlaybackTest", QStringLiteral("#BtnPlaybackTest"));
    auto *play = new QHBoxLayout(grpAudioPlay);
    play->addWidget(cbxGrpPlayFrequency);
    play->addWidget(cbxGrpPlayResolution);
    play->addWidget(cbGrpPlayStereo);
    play->addStretch();
    play->addWidget(BtnPlaybackTest, 0, Qt::AlignVCenter);

    BtnDevWizard = NewButton(this, "BtnDevWizard", QStringLiteral("#BtnDevWizard"));
    BtnDevWizard2 = NewButton(this, "BtnDevWizard2", QStringLiteral("#BtnDevWizard"));
    BtnRecorderTest = NewButton(this, "BtnRecorderTest", QStringLiteral("#BtnRecorderTest"));
    // These two wait unseen until PlaceRecorderButtons moves them to another tab. Made here, they
    // share the handlers of this page.
    BtnDevWizard2->hide();
    BtnRecorderTest->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grpAudioInterface);
    layout->addWidget(grpAudioDevice);
    auto *lower = new QHBoxLayout;
    lower->addWidget(grpAudioBuffer);
    lower->addWidget(grpAudioPlay, 1);
    layout->addLayout(lower);
    auto *wizard = new QHBoxLayout;
    wizard->addStretch();
    wizard->addWidget(BtnDevWizard);
    layout->addLayout(wizard);

    // toggled is sent by the button going off as well as by the one going on, so each handler acts
    // on the latter alone. Unlike clicked, it also comes when code checks the button.
    connect(rbMMSystem, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            rbMMSystemClick();
    });
    connect(rbDirectX, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            rbDirectXClick();
    });
    connect(rbASIO, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            rbASIOClick();
    });
    // activated comes from a choice by the user, not from setCurrentIndex. Refilling the list
    // therefore stores nothing by itself, and no FLoading test is needed.
    connect(coBoxPlayDevice, &QComboBox::activated, this,
            [this](int Item) { Cfg().PlaybackDevice = DeviceOfItem(Item); });
    connect(coBoxRecordDevice, &QComboBox::activated, this,
            [this](int Item) { Cfg().RecorderDevice = DeviceOfItem(Item); });
    // Filling the control from the record can bring this call too; without the FLoading test a
    // value fitted to the range 1 to 10 would replace the stored one.
    sedPlayBuffer->OnChange = [this](QObject *) {
        if (!FLoading)
            Cfg().PlaybackBuffer = sedPlayBuffer->Value();
    };
    sedRecorderBuffer->OnChange = [this](QObject *) {
        if (!FLoading)
            Cfg().RecorderBuffer = sedRecorderBuffer->Value();
    };
    connect(cbxGrpPlayFrequency, &QComboBox::activated, this, [this](int Item) {
        // An item outside the table stores 44100.
        Cfg().PlaybackFrequency = Item >= 0 && Item < 8 ? SetupPlaybackRates[Item] : 44100;
    });
    // Items 0 to 3 become 8, 16, 24 and 32 bits; LoadControls uses the reverse.
    connect(cbxGrpPlayResolution, &QComboBox::activated, this,
            [this](int Item) { Cfg().PlayBits = (Item + 1) * 8; });
    // toggled also fires on setChecked, hence the FLoading test that the activated handlers do
    // without.
    connect(cbGrpPlayStereo, &QCheckBox::toggled, this, [this](bool On) {
        if (!FLoading)
            Cfg().PlayStereo = On;
    });
    BtnAsioConfigPlayDevice->OnClick = [this](QObject *) { BtnAsioConfigClick(false); };
    BtnAsioConfigRecordDevice->OnClick = [this](QObject *) { BtnAsioConfigClick(true); };
    BtnDevWizard->OnClick = [this](QObject *) { BtnDevWizardClick(); };
    BtnDevWizard2->OnClick = [this](QObject *) { BtnDevWizardClick(); };
    BtnPlaybackTest->OnClick = [this](QObject *) { BtnTestClick(BtnPlaybackTest); };
    BtnRecorderTest->OnClick = [this](QObject *) { BtnTestClick(BtnRecorderTest); };
}

// The test is created with the dialog as its owner, not this page, and its OnResult calls into
// this page. It must therefore go before the page does. With no test running this deletes null,
// which does nothing.
TSetupAudioDevicesPage::~TSetupAudioDevicesPage()
{
    delete FTest.data(); // stops a run still in progress
}

// Tab must already have a layout, as the row is appended to it. From here on the two buttons
// belong to the row and live as long as it does; the page just keeps pointers to them.
void TSetupAudioDevicesPage::PlaceRecorderButtons(QWidget *Tab)
{
    auto *row = new QWidget(Tab);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    BtnDevWizard2->setParent(row);
    BtnRecorderTest->setParent(row);
    l->addStretch();
    l->addWidget(BtnRecorderTest);
    l->addWidget(BtnDevWizard2);
    // Needed because both were hidden at creation, and a change of parent hides a widget in Qt as
    // well.
    BtnDevWizard2->show();
    BtnRecorderTest->show();
    Tab->layout()->addWidget(row);
}

QString TSetupAudioDevicesPage::CheckedDriverCaption() const
{
    // With neither of the other two checked, the multimedia model counts as chosen.
    return (rbASIO->isChecked() ? rbASIO : rbDirectX->isChecked() ? rbDirectX : rbMMSystem)->text();
}

// Reads the checked radio button, so it has to run again after each change of model.
void TSetupAudioDevicesPage::SetGroupCaption()
{
    grpAudioDevice->setTitle(Text(QStringLiteral("AudioDevices")) + QStringLiteral("  ( ") + CheckedDriverCaption() +
                             QStringLiteral(" )"));
}

// In model 0 the list begins with device -1, so item 0 gives -1 and item 3 gives 2. In the other
// models item and device number are the same. The result depends on Cfg().DriverMode, which must
// already be that of the list.
int TSetupAudioDevicesPage::DeviceOfItem(int Item) const
{
    return Cfg().DriverMode == 0 ? Item - 1 : Item;
}

// The item is worked out by the reverse of DeviceOfItem: in model 0, device -1 selects item 0. A
// device that is not in the list shows the first item but leaves the stored number alone.
void TSetupAudioDevicesPage::FillDeviceList(QComboBox *List, const QStringList &Names, int Device)
{
    List->clear();
    List->addItems(Names);
    const int item = Cfg().DriverMode == 0 ? Device + 1 : Device;
    List->setCurrentIndex(item >= 0 && item < List->count() ? item : 0);
}

void TSetupAudioDevicesPage::LoadControls()
{
    // Must be set before the first control is filled and cleared after the last one.
    FLoading = true;
    BtnPlaybackTest->SetHint(Text(QStringLiteral("AudioPlaybackTest")));
    BtnRecorderTest->SetHint(Text(QStringLiteral("AudioRecorderTest")));
    const int mode = Cfg().DriverMode;
    Choose(mode == 1 ? rbDirectX : mode == 2 ? rbASIO : rbMMSystem);
    // Read back from the buttons instead of trusting the stored mode, because rbDirectXClick and
    // rbASIOClick switch to rbMMSystem when their model is not available.
    const int shown = rbASIO->isChecked() ? 2 : rbDirectX->isChecked() ? 1 : 0;
    if (shown != mode) {
        // The stored model cannot run here (or is no model) and the page
        // fell back on the multimedia model: it stores what it shows, and
        // the stored devices, numbers of another model, give way to the
        // first items.
        coBoxPlayDevice->clear();
        // ChangeDriverMode looks for the names shown before. With both lists emptied it finds none
        // and takes the first items.
        coBoxRecordDevice->clear();
        ChangeDriverMode(shown);
    } else {
        QStringList capture, playback;
        GetAudioDeviceNames(Cfg().DriverMode, &capture, &playback, nullptr, nullptr);
        FillDeviceList(coBoxPlayDevice, playback, Cfg().PlaybackDevice);
        FillDeviceList(coBoxRecordDevice, capture, Cfg().RecorderDevice);
    }
    // A stored rate that is not in the table shows as "Auto". The record keeps its value until the
    // user picks an item.
    int rate = 0;
    for (int i = 0; i < 8; ++i)
        if (SetupPlaybackRates[i] == Cfg().PlaybackFrequency)
            rate = i;
    cbxGrpPlayFrequency->setCurrentIndex(rate);
    // 16 bits give 16 / 8 - 1 = 1, the second item.
    ShowItem(cbxGrpPlayResolution, Cfg().PlayBits / 8 - 1, 1);
    cbGrpPlayStereo->setChecked(Cfg().PlayStereo);
    ShowClamped(sedPlayBuffer, Cfg().PlaybackBuffer);
    ShowClamped(sedRecorderBuffer, Cfg().RecorderBuffer);
    FLoading = false;
}

// Also the fallback of the other two models, as it needs neither a library nor a driver list.
void TSetupAudioDevicesPage::rbMMSystemClick()
{
    BtnAsioConfigPlayDevice->hide();
    BtnAsioConfigRecordDevice->hide();
    // Of the three models, DirectX alone keeps this library loaded; the other two release it.
    UnloadSndPortLibrary();
    SetGroupCaption();
    RefillDeviceLists(0);
}

void TSetupAudioDevicesPage::rbDirectXClick()
{
    BtnAsioConfigPlayDevice->hide();
    BtnAsioConfigRecordDevice->hide();
    // The library is loaded before the lists are refilled. If that fails, the user is told and the
    // choice goes to the multimedia model, so the page does not stay on a model it could not
    // start.
    if (LoadSndPortLibrary()) {
        SetGroupCaption();
        RefillDeviceLists(1);
        return;
    }
    UnloadSndPortLibrary();
    kls::messageBox(Text(QStringLiteral("ErrDirectX")), Dialog().windowTitle(), kls::MsgButtons::Ok,
                    kls::MsgIcon::Error, 0, &Dialog());
    Choose(rbMMSystem);
}

void TSetupAudioDevicesPage::rbASIOClick()
{
    TJackDriverList list;
    GetAsioDriverList(list);
    // The list is fetched just to learn whether there is a driver at all; the names shown come
    // from GetAudioDeviceNames. With none, the multimedia model is chosen after the message.
    if (!list.empty()) {
        BtnAsioConfigPlayDevice->show();
        BtnAsioConfigRecordDevice->show();
        UnloadSndPortLibrary();
        SetGroupCaption();
        RefillDeviceLists(2);
        return;
    }
    kls::messageBox(Text(QStringLiteral("ErrNoAsioDrivers")), Dialog().windowTitle(), kls::MsgButtons::Ok,
                    kls::MsgIcon::Error, 0, &Dialog());
    Choose(rbMMSystem);
}

// Until ControlsReady() a radio button changes the caption, the panel buttons and the library, but
// neither the record nor the lists. LoadControls sees to those itself.
void TSetupAudioDevicesPage::RefillDeviceLists(int DriverMode)
{
    if (ControlsReady())
        ChangeDriverMode(DriverMode);
}

// Stores the model first, because DeviceOfItem reads it when the device numbers are worked out at
// the end.
void TSetupAudioDevicesPage::ChangeDriverMode(int DriverMode)
{
    Cfg().DriverMode = uint8_t(DriverMode);
    // The names are copied before the lists are cleared. A device that has the same name in the
    // new model stays selected although its number may differ.
    const QString play = coBoxPlayDevice->currentText(), record = coBoxRecordDevice->currentText();
    QStringList capture, playback;
    GetAudioDeviceNames(DriverMode, &capture, &playback, nullptr, nullptr);
    auto refill = [](QComboBox *List, const QStringList &Names, const QString &Shown) {
        List->clear();
        List->addItems(Names);
        // findText gives -1 for a name that is not there, and max turns that into the first item.
        List->setCurrentIndex(std::max(0, List->findText(Shown, Qt::MatchExactly)));
    };
    refill(coBoxPlayDevice, playback, play);
    refill(coBoxRecordDevice, capture, record);
    // Stored by hand, since setCurrentIndex does not send the activated signal that would do it.
    Cfg().RecorderDevice = DeviceOfItem(coBoxRecordDevice->currentIndex());
    Cfg().PlaybackDevice = DeviceOfItem(coBoxPlayDevice->currentIndex());
}

// The device exists just for the control panel: it is created, opened, asked for its panel and
// deleted. The list index serves directly as device number, which is what DeviceOfItem gives for
// model 2.
void TSetupAudioDevicesPage::BtnAsioConfigClick(bool Recorder)
{
    if (Recorder) {
        auto *device = new TWavInpJack(&Dialog());
        device->SetDevNr(coBoxRecordDevice->currentIndex());
        device->SetOpen(true);
        device->ShowControlPanel();
        delete device;
    } else {
        auto *device = new TWavOutJack(&Dialog());
        device->SetDevNr(coBoxPlayDevice->currentIndex());
        device->SetOpen(true);
        device->ShowControlPanel();
        delete device;
    }
}

void TSetupAudioDevicesPage::BtnDevWizardClick()
{
    // The wizard is given the dialog's own record, so after it returns true the controls have to
    // be filled again to match.
    if (ShowAudioConfigWizard(&Dialog(), Cfg()))
        Dialog().ShowRecord();
}

// FTestButton must be set before the call. Locking the pages keeps the settings and the model from
// changing under a running test, and OK and Cancel cannot end the dialog meanwhile.
void TSetupAudioDevicesPage::EnableForTest(bool On)
{
    Dialog().pgcMain->setEnabled(On);
    Dialog().OKBtn->setEnabled(On);
    Dialog().CancelBtn->setEnabled(On);
    FTestButton->setEnabled(On);
}

// Does nothing while a test exists, so there is one at a time. The values come from Cfg() as
// currently edited, which lets the user try settings before confirming them.
void TSetupAudioDevicesPage::BtnTestClick(TVclxButton *Button)
{
    if (FTest)
        return;
    FTestButton = Button;
    // Kept as the title of the report that AudioTestDone shows.
    FTestHint = Button->Hint();
    FTestResult = false;
    EnableForTest(false);
    const TCfg &c = Cfg();
    FTest = new TAudioTestWavIO(&Dialog());
    FTest->OnResult = [this](QObject *Sender) { AudioTestDone(Sender); };
    FTest->AudioDriverMode = c.DriverMode;
    FTest->Window = &Dialog();
    if (Button == BtnRecorderTest) {
        FTest->DevNr = c.RecorderDevice;
        FTest->AudioRecorder = true;
        // The recorder is tested with the recording format of the record, not with the Play fields
        // used in the other branch.
        FTest->Channels = c.Stereo ? 2 : 1;
        FTest->Frequency = c.Frequency;
        FTest->BitsPerSample = c.Bits;
    } else {
        FTest->DevNr = c.PlaybackDevice;
        FTest->AudioRecorder = false;
        // "Auto" is stored as 0, which is no rate to open a device with, so the test then runs at
        // 44100 Hz.
        FTest->Frequency = c.PlaybackFrequency > 0 ? c.PlaybackFrequency : 44100;
        FTest->BitsPerSample = c.PlayBits;
        FTest->Channels = c.PlayStereo ? 2 : 1;
    }
    // Comes last, once the device, format and result handler are in place.
    FTest->Start();
}

// Runs when the test reports its result. Everything the report needs is taken from the test and
// the lists before FTest is cleared.
void TSetupAudioDevicesPage::AudioTestDone(QObject *)
{
    const bool recorder = FTest->AudioRecorder;
    FTestResult = FTest->Result();
    // Gives the driver model, the direction, the device name, then lines such as "44100 Hz" and
    // "16 Bit Stereo", and the verdict below a gap.
    const QString report =
        CheckedDriverCaption() + QLatin1Char('\n') + Text(recorder ? QStringLiteral("RecordDevice") : QStringLiteral("PlayDevice")) +
        QLatin1Char('\n') + (recorder ? coBoxRecordDevice : coBoxPlayDevice)->currentText() + QLatin1Char('\n') +
        QString::number(FTest->Frequency) + QStringLiteral(" Hz") + QLatin1Char('\n') +
        QString::number(FTest->BitsPerSample) + QStringLiteral(" Bit ") +
        Text(FTest->Channels < 2 ? QStringLiteral("Mono") : QStringLiteral("Stereo")) + QStringLiteral("\n\n\n") +
        Text(FTestResult ? QStringLiteral("AudioTestSuccess") : QStringLiteral("AudioTestFail"));
    EnableForTest(true);
    // The button lost the keyboard focus when it was disabled for the test.
    FTestButton->setFocus();
    // This local pointer keeps the test reachable after FTest is cleared. While the message box is
    // open, Busy() is then false and neither CancelJobs nor the destructor deletes the object
    // whose callback is still running.
    TAudioTestWavIO *test = FTest.data();
    FTest = nullptr; // the dialog may close again while the report shows
    kls::messageBox(report, FTestHint, kls::MsgButtons::Ok,
                    FTestResult ? kls::MsgIcon::Information : kls::MsgIcon::Error, 0, &Dialog());
    // Let go through Release() and not by delete, since the call came from the test's own
    // OnResult.
    test->Release();
}

// True from BtnTestClick until AudioTestDone clears FTest, so not while the report is on screen.
bool TSetupAudioDevicesPage::Busy() const
{
    return FTest != nullptr;
}

// Drops the test without a report and leaves Busy() false. It may be called with no test running.
void TSetupAudioDevicesPage::CancelJobs()
{
    delete FTest.data();
    FTest = nullptr;
}
