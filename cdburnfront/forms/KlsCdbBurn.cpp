// The front end's burn page: starting the library, drives and speeds, the
// burn options, the burn itself, erasing, and the shutdown after a burn.
#include "cdburnfront/forms/KlsCdbMain.h"

#include "cdengine/core/CdBurnUtils.h"
#include "foundation/forms/ui/CdBurnShutdownForm.h"
#include "cdburnfront/core/KlsCdbCmdLine.h"
#include "cdburnfront/core/KlsCdbWrapLibburn.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstring>
#include <cmath>
#include <thread>

// Builds the burn page and runs its jobs through FWrapper: filling the drive list, burning,
// erasing, ejecting and loading. Everything hangs on the drive list, which InitialTimerTimer fills
// after the library has started, either on a thread or on the spot; with no drive the panel stays
// disabled. BindWrapper's callbacks carry progress, log text and questions back to the page, and
// Cancel is a flag that they poll. A burn blocks the window's thread and lives on the events those
// callbacks process, while an erase has its own thread. FBurning and FErasing therefore keep a
// second burn or erase from starting inside the first.
void TMainForm::BuildBurnPage()
{
    tsBurn = new QWidget;
    tsBurn->setObjectName(QStringLiteral("tsBurn"));
    BurnPanel = new QWidget(tsBurn);
    BurnPanel->setObjectName(QStringLiteral("BurnPanel"));
    cbxDevices = new QComboBox(BurnPanel);
    cbxDevices->setObjectName(QStringLiteral("cbxDevices"));
    cbxSpeed = new QComboBox(BurnPanel);
    cbxSpeed->setObjectName(QStringLiteral("cbxSpeed"));
    auto *method = new QGroupBox(BurnPanel);
    rbSimulation = new QRadioButton(Text("rbSimulation"), method);
    rbSimulationBurn = new QRadioButton(Text("rbSimulationBurn"), method);
    rbBurn = new QRadioButton(Text("rbBurn"), method);
    auto *methods = new QVBoxLayout(method);
    for (QRadioButton *r : {rbSimulation, rbSimulationBurn, rbBurn})
        methods->addWidget(r);
    auto *options = new QGroupBox(BurnPanel);
    options->setObjectName(QStringLiteral("gbOptions"));
    auto *optionLayout = new QVBoxLayout(options);
    // The name serves both as the key of the caption and as the object name, so a new option needs
    // one entry here besides its reading and storing.
    const std::pair<QCheckBox **, const char *> boxes[] = {{&cbSpeedTest, "cbSpeedTest"}, {&cbBup, "cbBup"},
                                                           {&cbCDText, "cbCDText"},       {&cbEject, "cbEject"},
                                                           {&cbDAO, "cbDAO"},             {&cbNoPause, "cbNoPause"}};
    for (const auto &[box, name] : boxes) {
        *box = new QCheckBox(Text(name), options);
        (*box)->setObjectName(QLatin1String(name));
        optionLayout->addWidget(*box);
    }
    BtnBurn = new QPushButton(Text("BtnBurn"), BurnPanel);
    // Cancel belongs to the page and not to BurnPanel, so disabling the panel leaves it as it is;
    // it has to be switched separately.
    BtnCancel = new QPushButton(Text("BtnCancel"), tsBurn);
    BtnEjectCD = new QPushButton(Text("BtnEjectCD"), BurnPanel);
    BtnLoadCD = new QPushButton(Text("BtnLoadCD"), BurnPanel);
    BtnEraseCDRW = new QPushButton(Text("BtnEraseCDRW"), BurnPanel);
    BtnEraseCDRW->setToolTip(Text("HintEraseCDRW"));
    BtnCancel->setEnabled(false);

    auto *panel = new QGridLayout(BurnPanel);
    panel->addWidget(new QLabel(Text("Device"), BurnPanel), 0, 0);
    panel->addWidget(cbxDevices, 0, 1, 1, 3);
    panel->addWidget(new QLabel(Text("Speed"), BurnPanel), 1, 0);
    panel->addWidget(cbxSpeed, 1, 1);
    panel->addWidget(method, 2, 0, 1, 2);
    panel->addWidget(options, 2, 2, 1, 2);
    panel->addWidget(BtnBurn, 3, 0);
    panel->addWidget(BtnEjectCD, 3, 1);
    panel->addWidget(BtnLoadCD, 3, 2);
    panel->addWidget(BtnEraseCDRW, 3, 3);

    InitCDBurnModulePanel = new QLabel(Text("InitCDBurnModule"), tsBurn);
    InitCDBurnModulePanel->setVisible(false);
    PleaseInsertCDLabel = new QLabel(tsBurn);
    PleaseInsertCDLabel->setObjectName(QStringLiteral("PleaseInsertCDLabel"));
    PleaseInsertCDLabel->setVisible(false);
    MajorPhaseLabel = new QLabel(tsBurn);
    MajorPhaseLabel->setObjectName(QStringLiteral("MajorPhaseLabel"));
    PhaseLabel = new QLabel(tsBurn);
    PhaseLabel->setObjectName(QStringLiteral("PhaseLabel"));
    Gauge = new QProgressBar(tsBurn);
    Gauge->setRange(0, 100);
    Gauge->setVisible(false);
    Memo = new QPlainTextEdit(tsBurn);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);

    auto *layout = new QVBoxLayout(tsBurn);
    layout->addWidget(PleaseInsertCDLabel);
    layout->addWidget(InitCDBurnModulePanel);
    layout->addWidget(BurnPanel);
    layout->addWidget(MajorPhaseLabel);
    layout->addWidget(PhaseLabel);
    layout->addWidget(Gauge);
    layout->addWidget(BtnCancel);
    layout->addWidget(Memo, 1);

    // Disc-at-once and no pause from the settings, coupled.
    cbDAO->setChecked(OwnIni("CDBurn", "DAO", QStringLiteral("0")).toInt() != 0);
    // With DAO 0 and NoPause 1 in the settings, both boxes start unchecked: no pause counts only
    // together with disc-at-once.
    cbNoPause->setChecked(cbDAO->isChecked() && OwnIni("CDBurn", "NoPause", QStringLiteral("0")).toInt() != 0);
    cbNoPause->setEnabled(cbDAO->isChecked());

    // Qt emits activated and clicked for the user's own actions only. Filling a list or setting a
    // box from code therefore stores nothing by these connections.
    connect(cbxDevices, &QComboBox::activated, this, [this] { cbxDevicesChange(); });
    connect(cbxSpeed, &QComboBox::activated, this, [this] {
        if (cbSpeedTest->isChecked())
            return;
        // The entry reads like "8 x"; the part before the first blank gives the number 8.
        FWrapper->Speed = cbxSpeed->currentText().section(QLatin1Char(' '), 0, 0).toInt();
        WriteOwnIni("CDBurn", "Speed", QString::number(FWrapper->Speed));
    });
    connect(cbBup, &QCheckBox::clicked, this, [this](bool On) { StoreOption("BUP", On); });
    connect(cbCDText, &QCheckBox::clicked, this, [this](bool On) { StoreOption("CDText", On); });
    connect(cbEject, &QCheckBox::clicked, this, [this](bool On) { StoreOption("Eject", On); });
    connect(cbSpeedTest, &QCheckBox::clicked, this, [this](bool On) {
        StoreOption("AutoSpeed", On);
        FillSpeedList();
    });
    connect(cbNoPause, &QCheckBox::clicked, this, [this] { cbNoPauseClick(); });
    connect(cbDAO, &QCheckBox::clicked, this, [this] { cbDAOClick(); });
    for (QRadioButton *button : {rbSimulation, rbSimulationBurn, rbBurn})
        connect(button, &QRadioButton::clicked, this, [this, button] { ChooseMethod(button); });
    connect(BtnBurn, &QPushButton::clicked, this, [this] { BtnBurnClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnEjectCD, &QPushButton::clicked, this, [this] { BtnEjectCDClick(); });
    connect(BtnLoadCD, &QPushButton::clicked, this, [this] { BtnLoadCDClick(); });
    connect(BtnEraseCDRW, &QPushButton::clicked, this, [this] { BtnEraseCDRWClick(); });
    ReadOptions();
}

void TMainForm::StoreOption(const char *Key, bool Value) { WriteOwnIni("CDBurn", Key, Value ? "1" : "0"); }

// Stores 0 for simulation, 1 for simulation and burn, 2 for burn, the same numbers that
// ReadOptions reads. The button is checked here as well, so a call from code has the same effect
// as a click.
void TMainForm::ChooseMethod(QRadioButton *Button)
{
    Button->setChecked(true);
    MarkMethod();
    WriteOwnIni("CDBurn", "Method", Button == rbSimulation ? QStringLiteral("0") : Button == rbBurn ? QStringLiteral("2")
                                                                                                   : QStringLiteral("1"));
}

void TMainForm::cbDAOClick()
{
    const bool on = cbDAO->isChecked();
    StoreOption("DAO", on);
    cbNoPause->setEnabled(on);
    // setChecked emits no clicked signal, so cbNoPauseClick does not run here and the cleared
    // option has to be stored explicitly.
    if (!on && cbNoPause->isChecked()) {
        cbNoPause->setChecked(false);
        StoreOption("NoPause", false);
    }
}

void TMainForm::cbNoPauseClick() { StoreOption("NoPause", cbNoPause->isChecked()); }

// Restores every option except disc-at-once and no pause, which BuildBurnPage sets. It also runs
// after each library start, so the boxes then follow the settings again.
void TMainForm::ReadOptions()
{
    auto flag = [this](const char *Key, bool Default) {
        return OwnIni("CDBurn", Key, Default ? QStringLiteral("1") : QStringLiteral("0")).toInt() != 0;
    };
    cbBup->setChecked(flag("BUP", true));
    cbCDText->setChecked(flag("CDText", false));
    cbSpeedTest->setChecked(flag("AutoSpeed", false));
    cbEject->setChecked(flag("Eject", true));
    // Only 0 and 2 are told apart; any other number, such as 7, selects simulation and burn. Text
    // that is no number reads as 0, hence simulation.
    const int method = OwnIni("CDBurn", "Method", QStringLiteral("1")).toInt();
    (method == 0 ? rbSimulation : method == 2 ? rbBurn : rbSimulationBurn)->setChecked(true);
    MarkMethod();
}

void TMainForm::BindWrapper()
{
    // Processing events here is what lets a click on Cancel arrive while the burn holds the
    // window's thread. The answer is yes only while the button is enabled, so a request no longer
    // counts once OnDisableAbort has run.
    auto cancelled = [this](TCDBurnWrapper *) {
        QApplication::processEvents();
        return FCancelRequested && BtnCancel->isEnabled();
    };
    FWrapper->OnIdle = cancelled;
    FWrapper->OnAbort = cancelled;
    FWrapper->OnDisableAbort = [this](TCDBurnWrapper *) {
        BtnCancel->setEnabled(false);
        BurnPanel->setEnabled(false);
    };
    FWrapper->OnEnableAbort = [this](TCDBurnWrapper *) {
        BurnPanel->setEnabled(true);
        BtnCancel->setEnabled(true);
    };
    // Each report replaces the one before; BtnBurnClick appends the last one to the log after a
    // failed burn.
    FWrapper->OnErrorLog = [this](TCDBurnWrapper *, const QString &Text) { FErrorLog = Text; };
    FWrapper->OnLogLine = [this](TCDBurnWrapper *, const QString &Text) { AddLogLine(Text); };
    // The library's own lines come from the thread that called it: the
    // library's start runs on a thread of its own.
    FWrapper->OnLibraryLog = [this](TCDBurnWrapper *, const QString &Text) {
        if (QThread::currentThread() == thread()) {
            AddLibraryLine(Text);
            return;
        }
        // Widgets and FLogLines belong to the window's thread, so lines from elsewhere wait under
        // the lock until InitialTimerTimer moves them into the log.
        std::lock_guard lock(FPendingLock);
        FPendingLibraryLines << Text;
    };
    FWrapper->OnPhase = [this](TCDBurnWrapper *, const QString &Text) { PhaseLabel->setText(Text); };
    FWrapper->OnMajorPhase = [this](TCDBurnWrapper *, int Code) {
        // The code becomes two upper-case hex digits of a text key: 10 turns into MajorPhase0x0A.
        MajorPhaseLabel->setText(FTxr->GetText(
            QStringLiteral("MajorPhase0x%1").arg(QString::number(Code, 16).toUpper().rightJustified(2, QLatin1Char('0')))));
    };
    FWrapper->OnProgress = [this](TCDBurnWrapper *, int Percent) {
        // During a burn 100 is shown as 99, because the full bar is left to BtnBurnClick once Burn
        // has returned. Outside a burn 100 stays 100.
        const int shown = FBurning && Percent >= 100 ? 99 : Percent;
        Gauge->setValue(shown);
        setWindowTitle(Text("KlarisonicCDBurn") + QStringLiteral(" - ") + MajorPhaseLabel->text() + QLatin1Char(' ') +
                       QString::number(shown) + QLatin1Char('%'));
        QApplication::processEvents();
    };
    FWrapper->OnWaitForCD = [this](TCDBurnWrapper *, const QString &Text) {
        PleaseInsertCDLabel->setText(Text);
        PleaseInsertCDLabel->setVisible(true);
        QApplication::processEvents();
    };
    FWrapper->OnCloseWaitForCD = [this](TCDBurnWrapper *) {
        PleaseInsertCDLabel->setVisible(false);
        QApplication::processEvents();
    };
    // The lambda is copied into the callbacks below, so they stay usable after this method has
    // returned.
    auto ask = [this](const char *Key) {
        return kls::messageBox(Text(Key), windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this) ==
               kls::MsgResult::Yes;
    };
    FWrapper->OnQueryOverBurn = [ask](TCDBurnWrapper *) { return ask("QueryOverBurn"); };
    FWrapper->OnQueryTrackAtOnce = [ask](TCDBurnWrapper *) { return ask("QueryBurnTrackAtOnce"); };
    FWrapper->OnUserQuery = [](TCDBurnWrapper *, int) { return true; };
    FWrapper->OnSaveImage = [this](TCDBurnWrapper *, char *Buffer) {
        return WrapperSaveImage(Buffer, CDBurnWrapperImageNameSize);
    };
}

// Asks for an image name and copies it into the library's buffer. False means that nothing was
// written: the dialog was cancelled, there is no buffer, or the name is too long.
bool TMainForm::WrapperSaveImage(char *Buffer, int BufferSize)
{
    kls::FileDialogRequest request;
    request.Caption = Text("TitleSaveCDImage");
    request.Folder = FImageFolder.isEmpty() ? OwnIni("Path", "SaveImage", QString()) : FImageFolder;
    request.FileName = QStringLiteral("*.nrg");
    request.Filter = Text("NeroImageFile") + QStringLiteral(" (*.nrg)");
    const QString file = kls::dialogs().saveFileName(request);
    if (file.isEmpty() || !Buffer)
        return false;
    // A name the library's buffer cannot hold whole is refused, never cut.
    const QByteArray name = file.toLocal8Bit();
    // Bytes are counted, not characters, plus one for the closing zero. A buffer of 10 takes a
    // name of 9 bytes and refuses one of 10.
    if (name.size() + 1 > BufferSize)
        return false;
    // The folder is remembered only for a name that was accepted, and the next dialog opens there.
    FImageFolder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    WriteOwnIni("Path", "SaveImage", FImageFolder);
    // The extra byte copies the terminating zero that QByteArray keeps behind its data.
    std::memcpy(Buffer, name.constData(), size_t(name.size()) + 1);
    return true;
}

// Searches the visible memo only; lines from AddLibraryLine never get there. "version 8.1" gives 8
// and adds the warning, "version 7.9" gives 7 and adds nothing.
void TMainForm::CheckLibraryVersion()
{
    // The first "version" in the log and the number after it up to the next dot.
    const QString log = Memo->toPlainText();
    const int at = log.indexOf(QLatin1String("version"));
    if (at < 0)
        return;
    const int start = at + 7;
    const int dot = log.indexOf(QLatin1Char('.'), start);
    bool ok = false;
    // Without a dot the whole rest of the log is tried as a number. If other text follows, the
    // conversion fails and no warning appears.
    const int major = log.mid(start, dot < 0 ? -1 : dot - start).trimmed().toInt(&ok);
    if (ok && major > 7)
        AddLogLine(QStringLiteral("\n") + Text("ErrLogVersionHigherThan7") + QStringLiteral("\n"));
}

// Starts the library on a thread at most once, and not at all when drives are already listed. The
// thread has to be joined before FLibraryStart is destroyed or assigned again, which
// InitialTimerTimer does.
void TMainForm::StartLibraryInBackground()
{
    if (FLibraryStartTried || cbxDevices->count() > 0)
        return;
    FLibraryStartTried = true;
    FLibraryStart = std::thread([this] {
        // The result is a plain member without a lock: it is written before the thread ends and
        // read only after the join.
        FLibraryStartOk = FWrapper->Init();
        // The queued call runs LibraryStarted on the window's thread, where the widgets may be
        // touched.
        QMetaObject::invokeMethod(this, [this] { LibraryStarted(); }, Qt::QueuedConnection);
    });
}

void TMainForm::LibraryStarted()
{
    // The burn page may have been opened in the meantime and have joined the start already; with
    // drives in the list there is nothing left to do.
    if (cbxDevices->count() == 0)
        InitialTimerTimer();
}

// Fills the drive list and brings the page into its idle state. With drives already listed it
// starts nothing and only reads the options and speeds again.
void TMainForm::InitialTimerTimer()
{
    InitialTimer->stop();
    // The flag is lowered while the code below sets the page from the settings, and put back to
    // its former value at the end. An early return added in between would leave it lowered.
    const bool writes = FSettingsWritesAllowed;
    FSettingsWritesAllowed = false;
    BtnBurn->setEnabled(false);
    BurnPanel->setEnabled(false);
    ClearLog();
    bool started = true;
    if (cbxDevices->count() == 0) {
        // A start in the background is waited for; otherwise the library
        // starts now.
        if (FLibraryStart.joinable()) {
            // Waits until the start has finished, blocking the window for that time; only then may
            // FLibraryStartOk be read.
            FLibraryStart.join();
            started = FLibraryStartOk;
        } else {
            FLibraryStartTried = true;
            started = FWrapper->Init();
        }
        {
            // This comes after ClearLog, so the lines saved up during a background start remain in
            // the new log.
            std::lock_guard lock(FPendingLock);
            for (const QString &line : std::as_const(FPendingLibraryLines))
                AddLibraryLine(line);
            FPendingLibraryLines.clear();
        }
        if (started) {
            for (int i = 0; i < FWrapper->DeviceCount; ++i)
                cbxDevices->addItem(FWrapper->Devices[size_t(i)].Name);
            FWrapper->Done();
            if (cbxDevices->count() > 0) {
                const int stored = OwnIni("CDBurn", "DeviceIndex", QStringLiteral("0")).toInt();
                // A stored index may come from a computer with more drives: 5 with two drives
                // becomes 1, a negative one becomes 0. An empty list must not get here, since
                // std::clamp needs an upper bound not below the lower.
                const int index = std::clamp(stored, 0, cbxDevices->count() - 1);
                cbxDevices->setCurrentIndex(index);
                FWrapper->SetDeviceIndex(index);
            }
        }
    }
    // Has to come before cbxDevicesChange, because FillSpeedList looks at the automatic speed box.
    ReadOptions();
    if (started) {
        cbxDevicesChange();
        // Without a word the disabled page would look like a fault.
        if (cbxDevices->count() == 0)
            AddLogLine(Text("MsgNoDriveFound"));
    } else {
        AddLogLine(QStringLiteral("\n\n") + Text("ErrInitCDBurn"));
        // Not only in the log: a library that does not start is told to a
        // user on the burn page (a start in the background waits for him).
        if (FShown && pgc->currentWidget() == tsBurn)
            kls::messageBox(Text("ErrInitCDBurn"), windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    }
    BurnPanel->setEnabled(cbxDevices->count() > 0);
    BtnBurn->setEnabled(BurnPanel->isEnabled());
    BtnCancel->setEnabled(false);
    InitCDBurnModulePanel->setVisible(false);
    CheckLibraryVersion();
    FSettingsWritesAllowed = writes;
}

// Serves both the user's choice and the end of the library start. Without a selection only the
// speed list is renewed, which then stays empty or shows "auto".
void TMainForm::cbxDevicesChange()
{
    // No drive: the wrapper keeps no index into its table.
    const int index = cbxDevices->currentIndex();
    if (index >= 0) {
        FWrapper->SetDeviceIndex(index);
        WriteOwnIni("CDBurn", "DeviceIndex", QString::number(index));
    }
    FillSpeedList();
}

void TMainForm::FillSpeedList()
{
    cbxSpeed->clear();
    // With automatic speed the wrapper's Speed stays as it was; BurnOptions passes the choice on
    // as cdbwoSpeedTest.
    if (cbSpeedTest->isChecked()) {
        cbxSpeed->addItem(QStringLiteral("auto"));
        cbxSpeed->setCurrentIndex(0);
        return;
    }
    const TCDBurnWrapperDevice *device = cbxDevices->currentIndex() >= 0 ? FWrapper->Device(FWrapper->DeviceIndex) : nullptr;
    if (!device)
        return;
    const int stored = OwnIni("CDBurn", "Speed", QStringLiteral("8")).toInt();
    // The first speed is the fallback. With 4, 8 and 16 on offer a stored 8 selects the second
    // entry, while a stored 12 matches none and gives 4.
    int selected = 0;
    for (int i = 0; i < device->SpeedCount; ++i) {
        cbxSpeed->addItem(QString::number(device->Speeds[size_t(i)]) + QStringLiteral(" x"));
        if (device->Speeds[size_t(i)] == stored)
            selected = i;
    }
    if (cbxSpeed->count() > 0) {
        cbxSpeed->setCurrentIndex(selected);
        // Setting the index from code does not run the handler of cbxSpeed, so the wrapper is
        // given the speed here.
        FWrapper->Speed = device->Speeds[size_t(selected)];
    }
}

void TMainForm::ShowBurnPage()
{
    if (cbxDevices->count() == 0)
        InitialTimerTimer();
    pgc->setCurrentWidget(tsBurn);
}

// Turns the boxes into the wrapper's bit set. Two bits are reversed: unchecked disc-at-once sets
// cdbwoTrackAtOnce and unchecked eject sets cdbwoNoEject. With rbBurn, disc-at-once and eject
// checked and the rest off, the result is cdbwoWrite alone.
uint8_t TMainForm::BurnOptions() const
{
    uint8_t options = uint8_t(cdbwoSimulate | cdbwoWrite);
    if (rbSimulation->isChecked())
        options = cdbwoSimulate;
    else if (rbBurn->isChecked())
        options = cdbwoWrite;
    if (cbBup->isChecked())
        options |= cdbwoUnderrunProtection;
    if (cbCDText->isChecked())
        options |= cdbwoCdText;
    if (cbSpeedTest->isChecked())
        options |= cdbwoSpeedTest;
    if (!cbDAO->isChecked())
        options |= cdbwoTrackAtOnce;
    if (cbNoPause->isChecked())
        options |= cdbwoNoPause;
    if (!cbEject->isChecked())
        options |= cdbwoNoEject;
    return options;
}

bool TMainForm::RefuseBurn(const QString &Message)
{
    kls::messageBox(Message, windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    return false;
}

// Switches the page between idle and burning. FBurning changes first, and all later state follows
// from the argument, so calling it twice with the same value does no harm.
void TMainForm::SetBurning(bool Burning)
{
    FBurning = Burning;
    BtnCancel->setEnabled(Burning);
    for (QWidget *w : std::initializer_list<QWidget *>{BtnBurn, BtnEraseCDRW, BtnEjectCD, BtnLoadCD, rbSimulation,
                                                       rbSimulationBurn, rbBurn, cbxDevices, cbxSpeed})
        w->setEnabled(!Burning);
    for (QCheckBox *b : {cbSpeedTest, cbBup, cbCDText, cbEject, cbDAO})
        b->setEnabled(!Burning);
    // No pause must not simply come back with the others: after the burn it is enabled only if
    // disc-at-once is checked.
    cbNoPause->setEnabled(!Burning && cbDAO->isChecked());
    pgc->tabBar()->setEnabled(!Burning);
    // The library disables the panel when it can no longer be stopped, as
    // its last word: after the burn the panel is usable again.
    if (!Burning)
        BurnPanel->setEnabled(cbxDevices->count() > 0);
}

// Shows the chosen method in bold. It has to be called after a button is checked from code, as no
// clicked signal comes then.
void TMainForm::MarkMethod()
{
    for (QRadioButton *r : {rbSimulation, rbSimulationBurn, rbBurn}) {
        QFont font = r->font();
        font.setBold(r->isChecked());
        r->setFont(font);
    }
}

// Checks the whole track list first, then burns. A refusal before SetBurning leaves the page
// untouched; after it every outcome runs through the common end, which makes the page usable
// again.
void TMainForm::BtnBurnClick()
{
    // One job at a time: a burn asked for while one runs is dropped.
    if (FBurning || FErasing)
        return;
    const int rows = TrackRows();
    if (rows == 0) {
        RefuseBurn(Text("MsgNoTracksFound"));
        return;
    }
    auto trackMessage = [this](int Row, const char *Key) {
        return Text("Track") + QLatin1Char(' ') + QString::number(Row + 1) + QStringLiteral("\n\n") + Text(Key);
    };
    // Track-at-once allows the default pause only. A pause that cannot be read is negative, so it
    // differs as well and gets the same message.
    for (int r = 0; r < rows; ++r)
        if (!cbDAO->isChecked() && TimeTextToMsStrict(grid->item(r, 1)->text()) != DefaultPauseMs)
            return void(RefuseBurn(trackMessage(r, "MsgIllegalPauseTAOMode")));
    // A negative value means that the length cell holds no readable time; the track is then
    // reported as a missing file.
    for (int r = 0; r < rows; ++r)
        if (TimeTextToMsStrict(grid->item(r, 2)->text()) < 0)
            return void(RefuseBurn(trackMessage(r, "MsgTrackFileNotFound")));
    // A started library that lists no drive has none to burn on. One that
    // did not start is asked again below; should it fail again, nothing is
    // burnt and the burn ends as any other.
    if (cbxDevices->currentIndex() < 0 && FWrapper->Initialised)
        return void(RefuseBurn(Text("MsgNoDevice")));
    // The library writes CD-TEXT only disc-at-once.
    if (cbCDText->isChecked() && !cbDAO->isChecked())
        return void(RefuseBurn(Text("MsgCDTextNeedsDAO")));

    // Has to stand before the first wrapper call, because the callbacks process events and could
    // otherwise let a second click in.
    SetBurning(true);
    FErrorLog.clear();
    // A request left over from an earlier burn would answer the first OnIdle or OnAbort with yes
    // and stop this one.
    FCancelRequested = false;
    MajorPhaseLabel->clear();
    PhaseLabel->setText(Text("phaseStartBurn"));
    ClearLog();
    Gauge->setValue(0);
    Gauge->setVisible(true);
    FWrapper->Options = BurnOptions();
    FWrapper->CDTitle = edCDTitle->text();
    FWrapper->CDArtist = edCDArtist->text();
    FWrapper->ClearTracks();
    // Init only refreshes the drive table here: a burn needs a listed drive,
    // and only a started library lists one (it stays started). Should it
    // fail, nothing is burnt; the start has said so in the log.
    if (FWrapper->Init() && cbxDevices->currentIndex() >= 0) {
        bool added = true;
        for (int r = 0; r < rows && added; ++r) {
            added = FWrapper->AddTrack(grid->item(r, 3)->text().trimmed(), grid->item(r, 4)->text().trimmed(),
                                       grid->item(r, 5)->text().trimmed(), TimeTextToMsStrict(grid->item(r, 1)->text()));
            // A track the library cannot take is never left off the disc
            // without a word: nothing is burnt.
            if (!added)
                RefuseBurn(trackMessage(r, "MsgTrackFileNotFound"));
        }
        if (added) {
            // Init has refreshed the drive table, so the selected drive is handed over again
            // before Burn.
            FWrapper->SetDeviceIndex(cbxDevices->currentIndex());
            const bool ok = FWrapper->Burn();
            FWrapper->Done();
            PleaseInsertCDLabel->setVisible(false);
            Gauge->setValue(100);
            // The bar full, the caption without the running percentage, also
            // on the box that follows.
            setWindowTitle(Text("KlarisonicCDBurn"));
            // A simulation says it was one: nothing is on the CD.
            const bool simulationOnly = rbSimulation->isChecked();
            if (ok) {
                PhaseLabel->setText(Text("Success"));
                kls::messageBox(Text(simulationOnly ? "MsgSimulationSuccess" : "MsgBurnSuccess"), windowTitle(),
                                kls::MsgButtons::Ok, kls::MsgIcon::Information, 0, this);
            } else {
                PhaseLabel->setText(Text("Fail"));
                kls::messageBox(Text(simulationOnly ? "MsgSimulationFail" : "MsgBurnFail"), windowTitle(),
                                kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
                // The report is added after the box is closed but before SaveLog, so it reaches
                // both the memo and the saved file.
                if (!FErrorLog.isEmpty()) {
                    const QString line(55, QLatin1Char('='));
                    AddLogLine(QStringLiteral("\n\n") + line + QStringLiteral("\nERRORLOG\n") + line +
                               QLatin1Char('\n') + FErrorLog);
                }
            }
        }
    }
    Gauge->setValue(0);
    Gauge->setVisible(false);
    setWindowTitle(Text("KlarisonicCDBurn"));
    PhaseLabel->setText(Text("phaseEndBurn"));
    SetBurning(false);
    PleaseInsertCDLabel->setVisible(false);
    SaveLog();
    // Taken back before the timer starts, so one request shuts down after one burn only. The
    // result does not matter: a failed or cancelled burn gets here too.
    if (FCommandLine.shutdown) {
        FCommandLine.shutdown = false;
        ShutDownTimer->start();
    }
}

// Stops nothing itself. The wrapper learns of the request when it next calls OnIdle or OnAbort.
void TMainForm::BtnCancelClick()
{
    FCancelRequested = true;
    if (FBurning) {
        PleaseInsertCDLabel->setText(Text("BurnHasBeenAbortedByUser"));
        PleaseInsertCDLabel->setVisible(true);
    }
}

// Asks for the kind of erase, gets the expected time, then erases on a second thread while this
// one draws the progress. The progress is an estimate from the clock, not a report from the drive.
void TMainForm::BtnEraseCDRWClick()
{
    if (FBurning || FErasing)
        return;
    // Cancel is the default button (the third): Return erases nothing.
    const kls::MsgResult answer = kls::messageBox(Text("QueryEraseCDRWFull"), BtnEraseCDRW->toolTip(),
                                                  kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 2, this);
    if (answer != kls::MsgResult::Yes && answer != kls::MsgResult::No)
        return;
    // A started library that lists no drive has none to burn on. One that
    // did not start is asked again below; should it fail again, nothing is
    // burnt and the burn ends as any other.
    if (cbxDevices->currentIndex() < 0 && FWrapper->Initialised)
        return void(RefuseBurn(Text("MsgNoDevice")));
    // Yes erases fully, No passes false to EraseTime and Erase; both must get the same value for
    // the time to fit.
    const bool full = answer == kls::MsgResult::Yes;
    MajorPhaseLabel->setText(Text("ErasingCDRW") + QStringLiteral(" ..."));
    PhaseLabel->clear();
    Gauge->setValue(0);
    Gauge->setVisible(true);
    BurnPanel->setEnabled(false);
    FWrapper->SetDeviceIndex(cbxDevices->currentIndex());
    const int expected = FWrapper->EraseTime(full);
    // Any other negative value, such as -4, has no text: no box appears, nothing is erased, and
    // the page is merely set back.
    const char *refusal = expected == -1 ? "ErrCDRWNoCD" : expected == -2 ? "ErrCDRWNotSupported"
                                                       : expected == -3 ? "ErrCDRWMedia" : nullptr;
    bool ran = false, ok = false;
    if (expected < 0) {
        // Nothing is erased: the status says why, not that it is erasing,
        // and the page is usable again behind the box.
        MajorPhaseLabel->clear();
        PhaseLabel->setText(refusal ? Text(refusal) : QString());
        Gauge->setVisible(false);
        BurnPanel->setEnabled(true);
    }
    if (refusal) {
        kls::messageBox(Text(refusal), BtnEraseCDRW->toolTip(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    } else if (expected >= 0) {
        FErasing = true;
        ran = true;
        // Only this flag is read while the thread runs. ok needs no lock because it is read after
        // the join.
        std::atomic<bool> done{false};
        // The thread holds references to locals of this method, so no path may leave the method
        // before the join below.
        std::thread eraser([this, full, &ok, &done] {
            ok = FWrapper->Erase(full);
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done) {
            // Whole seconds are used: 10 of an expected 40 give 25 percent, and an erase that
            // takes longer than expected stays at 100.
            const int elapsed = int(clock.elapsed() / 1000);
            // An expected time of 0 seconds shows the erase as whole.
            const int percent = expected > 0 ? std::min(100, int(std::lrint(100.0 * elapsed / expected))) : 100;
            Gauge->setValue(percent);
            PhaseLabel->setText(MsToMinSecText(elapsed * 1000) + QLatin1Char(' ') + Text("of") + QLatin1Char(' ') +
                                MsToMinSecText(expected * 1000));
            setWindowTitle(Text("KlarisonicCDBurn") + QStringLiteral(" - ") + MajorPhaseLabel->text() +
                           QLatin1Char(' ') + QString::number(percent) + QStringLiteral("%    "));
            // Keeps the window drawn and responsive. Clicks are handled in here too, and FErasing
            // turns away a new burn or erase.
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        eraser.join();
        FErasing = false;
    }
    BurnPanel->setEnabled(true);
    Gauge->setValue(100);
    setWindowTitle(Text("KlarisonicCDBurn"));
    if (ran) {
        PhaseLabel->setText(Text(ok ? "Success" : "Fail"));
        kls::messageBox(Text(ok ? "EraseCDRWSuccess" : "ErrEraseCDRW"), BtnEraseCDRW->toolTip(), kls::MsgButtons::Ok,
                        ok ? kls::MsgIcon::Information : kls::MsgIcon::Error, 0, this);
    }
    Gauge->setValue(0);
    Gauge->setVisible(false);
}

void TMainForm::BtnEjectCDClick()
{
    MajorPhaseLabel->clear();
    PhaseLabel->setText(Text("MsgEjectingCD"));
    // The drive call blocks the event loop; without an immediate repaint the label would show its
    // new text only afterwards.
    PhaseLabel->repaint();
    const bool ok = FWrapper->Eject();
    PhaseLabel->setText(Text(ok ? "MsgCDEjected" : "MsgEjectFailed"));
    if (!ok)
        kls::messageBox(Text("MsgEjectFailed"), windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
}

void TMainForm::BtnLoadCDClick()
{
    MajorPhaseLabel->clear();
    PhaseLabel->setText(Text("MsgLoadingCD"));
    PhaseLabel->repaint();
    const bool ok = FWrapper->Load();
    // The list is rebuilt even when loading failed.
    FillSpeedList();
    PhaseLabel->setText(Text(ok ? "MsgCDLoaded" : "MsgLoadFailed"));
    if (!ok)
        kls::messageBox(Text("MsgLoadFailed"), windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
}

// Writes to both logs: the memo for the user and FLogLines for the file. Library lines go to the
// second only.
void TMainForm::AddLogLine(const QString &Text)
{
    Memo->appendPlainText(Text);
    FLogLines << Text;
}

void TMainForm::AddLibraryLine(const QString &Text) { FLogLines << QStringLiteral("  libburn ") + Text; }

// Both logs are emptied together, otherwise the saved file would still hold lines of an earlier
// job.
void TMainForm::ClearLog()
{
    Memo->clear();
    FLogLines.clear();
}

// Each call overwrites the previous log. Line ends are converted after joining, so breaks inside
// an entry become CR LF too; the file is opened without text mode, which could convert them a
// second time. If it cannot be opened, nothing is saved and no message appears.
void TMainForm::SaveLog()
{
    const QString folder = CfgFolder() + QStringLiteral("CDBurn/");
    QDir().mkpath(folder);
    QFile file(folder + QFileInfo(ProgramFileName()).completeBaseName() + QStringLiteral("_log.txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(FLogLines.join(QLatin1Char('\n')).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toLocal8Bit());
}

// Marks the shutdown as pending and shows a window that can take it back. The window deletes
// itself on closing, so no pointer to it is kept.
void TMainForm::ScheduleShutdown()
{
    FShutdownPending = true;
    auto *window = new TKlsBurnShutdownForm(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetTxr(FTxr);
    window->OnCancelShutDown = [this](QWidget *) { FShutdownPending = false; };
    window->show();
}
