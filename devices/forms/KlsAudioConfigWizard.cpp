/*
 * Leads the user through driver model, devices and mixers, tests which formats the devices accept,
 * and sums up the result for saving. Next and Back ask pgcChanging about the page being left, move
 * the page stack, then let pgcChange fill the page reached. Choices go into the form's own TCfg,
 * which ShowAudioConfigWizard copies to the caller after Save. The format tests form a chain of
 * callbacks in which one tester's result starts the next, playback first, then recording. Ready
 * flags and an input counter mark lists and results that a changed driver or device has made
 * stale.
 */
#include "devices/forms/KlsAudioConfigWizard.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/KlsAudioTester.h"
#include "devices/core/SndPortLoader.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct Candidate {
    int Rate, Bits, Channels;
};

// The formats tried, most wanted first. Row 5 repeats row 1.
constexpr Candidate Candidates[12] = {
    {44100, 24, 2}, {48000, 24, 2}, {44100, 16, 2}, {48000, 16, 2}, {44100, 24, 1}, {48000, 24, 2},
    {44100, 16, 1}, {48000, 16, 1}, {32000, 16, 2}, {32000, 16, 1}, {22050, 16, 2}, {22050, 16, 1},
};
// NextTest scales the progress gauge with its own literal 11, so a change in the number of rows
// has to be made there as well.
constexpr int LastCandidate = 11;

// Kept as text because the lists are set with findText and read back with itemNumber. A stored
// rate that is missing here finds no item and leaves its list without a selection.
const QStringList Rates = {QStringLiteral("8000"),  QStringLiteral("11025"), QStringLiteral("16000"),
                           QStringLiteral("22050"), QStringLiteral("32000"), QStringLiteral("44100"),
                           QStringLiteral("48000"), QStringLiteral("88200"), QStringLiteral("96000"),
                           QStringLiteral("192000")};
const QStringList Bits = {QStringLiteral("8"), QStringLiteral("16"), QStringLiteral("24"), QStringLiteral("32")};

QLabel *wrapped(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setWordWrap(true);
    return l;
}

// Gives the word for the test memos, the same in all languages. The save page takes its words from
// the text resource instead.
QString channelWord(int Channels)
{
    return Channels > 1 ? QStringLiteral("Stereo") : QStringLiteral("Mono");
}

// The number a list shows; false when it shows none.
bool itemNumber(const QComboBox *List, int &Value)
{
    // Value is written on failure too: a text that is no number, such as the Auto entry, makes
    // toInt return 0. Callers may use Value only after a true result.
    bool ok = false;
    Value = List->currentText().toInt(&ok);
    return ok && List->currentIndex() >= 0;
}

} // namespace

TAudioConfigWizardForm::TAudioConfigWizardForm(QWidget *Owner) : QDialog(Owner), m_cfg(std::make_unique<TCfg>())
{
    setWindowTitle(QStringLiteral("#Caption"));
    BuildPages();
    LoadTexts();
    m_testPlaybackText = Text("TestAudioPlayback");
    m_testRecorderText = Text("TestAudioRecorder");

    // The header picture: the program file's name with "top.jpg" for its extension.
    const QFileInfo program(ProgramFileName());
    // completeBaseName drops just the last extension, so /opt/rec.v2.exe looks for
    // /opt/rec.v2top.jpg. If there is no such picture, the label is hidden and takes no room in
    // the layout.
    const QString picture = program.path() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral("top.jpg");
    if (QFileInfo::exists(picture))
        Image1->setPixmap(QPixmap(picture));
    else
        Image1->hide();

    // The title is set by hand here, because pgcChange runs only when Next or Back moves between
    // pages.
    pgc->setCurrentWidget(tsWelcome);
    CapSelectionLabel->setText(Text("tsWelcome"));
}

TAudioConfigWizardForm::~TAudioConfigWizardForm()
{
    delete m_tester.data(); // a running test stops with it
}

QString TAudioConfigWizardForm::Text(const char *Key) const
{
    // Until LoadTexts has created the texts object the key itself comes back, so the constructor
    // must call LoadTexts before it looks up the two test captions.
    return m_texts ? m_texts->GetText(QLatin1String(Key)) : QString::fromLatin1(Key);
}

void TAudioConfigWizardForm::LoadTexts()
{
    m_texts = new TTxtRscAdapter(this);
    m_texts->SetLanguage(GetProgramLanguage());
    m_texts->SetFileName(ProgramFolder() + QStringLiteral("KlsAudioConfigWizard.txr"));
}

void TAudioConfigWizardForm::BuildPages()
{
    Image1 = new QLabel(this);
    CapSelectionLabel = new QLabel(this);
    QFont bold = CapSelectionLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    CapSelectionLabel->setFont(bold);
    pgc = new QStackedWidget(this);

    tsWelcome = new QWidget;
    auto *welcome = new QVBoxLayout(tsWelcome);
    welcome->addWidget(wrapped(QStringLiteral("#WelcomeText"), tsWelcome));
    welcome->addStretch();

    tsDriver = new QWidget;
    auto *driver = new QVBoxLayout(tsDriver);
    driver->addWidget(wrapped(QStringLiteral("#DriverText"), tsDriver));
    rbMMSystem = new QRadioButton(QStringLiteral("#rbMMSystem"), tsDriver);
    rbDirectX = new QRadioButton(QStringLiteral("#rbDirectX"), tsDriver);
    rbAsio = new QRadioButton(QStringLiteral("#rbAsio"), tsDriver);
    cbUseMixer = new QCheckBox(QStringLiteral("#cbUseMixer"), tsDriver);
    for (QWidget *w : {static_cast<QWidget *>(rbMMSystem), static_cast<QWidget *>(rbDirectX),
                       static_cast<QWidget *>(rbAsio)})
        driver->addWidget(w);
    driver->addSpacing(12);
    driver->addWidget(cbUseMixer);
    driver->addStretch();

    // Builds the playback and the recording page from one pattern and hands the new widgets back
    // through the reference parameters. The info label starts hidden; CheckDevices shows it when
    // there is a hint to give.
    auto devicePage = [](QWidget *&Page, const char *Intro, QLabel *&DeviceLabel, const char *DeviceKey,
                         QComboBox *&Device, QLabel *&MixerLabel, const char *MixerKey, QComboBox *&Mixer,
                         QLabel *&Info) {
        Page = new QWidget;
        auto *l = new QVBoxLayout(Page);
        l->addWidget(wrapped(QLatin1Char('#') + QLatin1String(Intro), Page));
        DeviceLabel = new QLabel(QLatin1Char('#') + QLatin1String(DeviceKey), Page);
        Device = new QComboBox(Page);
        MixerLabel = new QLabel(QLatin1Char('#') + QLatin1String(MixerKey), Page);
        Mixer = new QComboBox(Page);
        Info = wrapped(QString(), Page);
        Info->hide();
        l->addWidget(DeviceLabel);
        l->addWidget(Device);
        l->addSpacing(8);
        l->addWidget(MixerLabel);
        l->addWidget(Mixer);
        l->addSpacing(8);
        l->addWidget(Info);
        l->addStretch();
    };
    devicePage(tsPlay, "PlayText", PlaybackDeviceLabel, "PlaybackDeviceLabel", cbxAudioPlay,
               MixerPlaybackDeviceLabel, "MixerPlaybackDeviceLabel", cbxMixerPlay, PlaybackDeviceInfoLabel);
    devicePage(tsRecord, "RecordText", RecordDeviceLabel, "RecordDeviceLabel", cbxAudioRecord,
               MixerRecordDeviceLabel, "MixerRecordDeviceLabel", cbxMixerRecord, RecordDeviceInfoLabel);

    tsTest = new QWidget;
    auto *test = new QVBoxLayout(tsTest);
    test->addWidget(wrapped(QStringLiteral("#TestText"), tsTest));
    TestProgressGauge = new QProgressBar(tsTest);
    TestProgressGauge->setRange(0, 100);
    test->addWidget(TestProgressGauge);
    auto *memos = new QHBoxLayout;
    PlayMemo = new QPlainTextEdit(tsTest);
    RecordMemo = new QPlainTextEdit(tsTest);
    for (QPlainTextEdit *m : {PlayMemo, RecordMemo}) {
        m->setReadOnly(true);
        // Room for three lines; ShowInMemo writes a caption and one format line.
        m->setFixedHeight(m->fontMetrics().lineSpacing() * 3 + 12);
        memos->addWidget(m);
    }
    test->addLayout(memos);
    TestSuggestPanel = new QWidget(tsTest);
    auto *suggest = new QGridLayout(TestSuggestPanel);
    suggest->setContentsMargins(0, 0, 0, 0);
    TestInfoLabelPlay = new QLabel(QStringLiteral("#TestInfoLabelPlay"), TestSuggestPanel);
    testInfoLabelRecord = new QLabel(QStringLiteral("#testInfoLabelRecord"), TestSuggestPanel);
    cbxPlayFrequency = new QComboBox(TestSuggestPanel);
    // Auto must stay at index 0: ShowCurrentFormats and ShowSuggestedFormats select it by that
    // index, VerifySuggestion tests it as 44100 Hz, and FillSavePage stores it as 0. The recording
    // list has no such entry, so its indexes are one lower for the same rate.
    cbxPlayFrequency->addItem(QStringLiteral("#Auto"));
    cbxPlayFrequency->addItems(Rates);
    cbxRecordFrequency = new QComboBox(TestSuggestPanel);
    cbxRecordFrequency->addItems(Rates);
    cbxPlayBits = new QComboBox(TestSuggestPanel);
    cbxPlayBits->addItems(Bits);
    cbxRecordBits = new QComboBox(TestSuggestPanel);
    cbxRecordBits->addItems(Bits);
    cbPlayStereo = new QCheckBox(QStringLiteral("#Stereo"), TestSuggestPanel);
    cbRecordStereo = new QCheckBox(QStringLiteral("#Stereo"), TestSuggestPanel);
    BtnConfigSuggestion = new QPushButton(QStringLiteral("#BtnConfigSuggestion"), TestSuggestPanel);
    auto hz = [&] { return new QLabel(QStringLiteral("Hz"), TestSuggestPanel); };
    auto bit = [&] { return new QLabel(QStringLiteral("Bit"), TestSuggestPanel); };
    suggest->addWidget(TestInfoLabelPlay, 0, 0);
    suggest->addWidget(cbxPlayFrequency, 0, 1);
    suggest->addWidget(hz(), 0, 2);
    suggest->addWidget(cbxPlayBits, 0, 3);
    suggest->addWidget(bit(), 0, 4);
    suggest->addWidget(cbPlayStereo, 0, 5);
    suggest->addWidget(testInfoLabelRecord, 1, 0);
    suggest->addWidget(cbxRecordFrequency, 1, 1);
    suggest->addWidget(hz(), 1, 2);
    suggest->addWidget(cbxRecordBits, 1, 3);
    suggest->addWidget(bit(), 1, 4);
    suggest->addWidget(cbRecordStereo, 1, 5);
    suggest->addWidget(BtnConfigSuggestion, 0, 6, 2, 1, Qt::AlignVCenter);
    suggest->setColumnStretch(7, 1);
    test->addWidget(TestSuggestPanel);
    test->addStretch();

    tsSave = new QWidget;
    auto *save = new QVBoxLayout(tsSave);
    save->addWidget(wrapped(QStringLiteral("#SaveText"), tsSave));
    auto *summary = new QGridLayout;
    // Adds one prompt and value pair to the summary. The mixer rows also hand back their prompt,
    // because FillSavePage hides prompt and value together when no mixer is used.
    auto row = [&](int Row, const char *Prompt, QLabel *&Value, QLabel **PromptLabel = nullptr) {
        auto *p = new QLabel(QLatin1Char('#') + QLatin1String(Prompt), tsSave);
        Value = new QLabel(tsSave);
        Value->setWordWrap(true);
        QFont f = Value->font();
        f.setBold(true);
        Value->setFont(f);
        summary->addWidget(p, Row, 0, Qt::AlignTop);
        summary->addWidget(Value, Row, 1);
        if (PromptLabel)
            *PromptLabel = p;
    };
    row(0, "SaveDriverPrompt", SaveDriverLabel);
    row(1, "SavePlayDevicePrompt", SavePlayDeviceLabel);
    row(2, "SavePlayParamsPrompt", SavePlayParamsLabel);
    row(3, "SaveRecordDevicePrompt", SaveRecordDeviceLabel);
    row(4, "SaveRecordParamsPrompt", SaveRecordParamsLabel);
    row(5, "SavePlayMixerPrompt", SavePlayMixerLabel, &SavePlayMixerPrompt);
    row(6, "SaveRecordMixerPrompt", SaveRecordMixerLabel, &SaveRecordMixerPrompt);
    summary->setColumnStretch(1, 1);
    save->addLayout(summary);
    save->addStretch();

    // The order here is the order of the wizard, since Next and Back move by index. BtnNextClick
    // relies on tsSave being last: there it accepts the dialog instead of moving on.
    for (QWidget *page : {tsWelcome, tsDriver, tsPlay, tsRecord, tsTest, tsSave})
        pgc->addWidget(page);

    BtnPrev = new QPushButton(QStringLiteral("#Prev"), this);
    BtnNext = new QPushButton(QStringLiteral("#Next"), this);
    BtnCancel = new QPushButton(QStringLiteral("#Cancel"), this);
    BtnNext->setDefault(true);
    // Enter means Next even while Back or Cancel has the focus.
    BtnPrev->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnPrev);
    buttons->addWidget(BtnNext);
    buttons->addSpacing(12);
    buttons->addWidget(BtnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(CapSelectionLabel);
    layout->addWidget(pgc, 1);
    layout->addLayout(buttons);
    setMinimumSize(620, 440);

    TestTimer = new QTimer(this);
    // Works as a single shot, because TestTimerTimer stops it first. The delay lets the switch to
    // the test page finish before the first test starts from the event loop.
    TestTimer->setInterval(100);

    connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(BtnPrev, &QPushButton::clicked, this, [this] { BtnPrevClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); }); // Escape rejects as well
    connect(TestTimer, &QTimer::timeout, this, [this] { TestTimerTimer(); });
    // The position in the list below becomes the DriverMode value: 0 for rbMMSystem, 1 for
    // rbDirectX, 2 for rbAsio. showEvent maps the value back the same way, so the order must not
    // change.
    int mode = 0;
    for (QRadioButton *rb : {rbMMSystem, rbDirectX, rbAsio}) {
        // A change of driver makes two buttons toggle, the one going off and the one going on;
        // only the latter may set the mode.
        connect(rb, &QRadioButton::toggled, this, [this, mode](bool On) {
            if (On)
                DriverClick(mode);
        });
        ++mode;
    }
    connect(cbUseMixer, &QCheckBox::toggled, this, [this](bool On) { UseMixerClick(On); });
    // activated reports choices of the user and not changes made by code, so filling the lists or
    // selecting the stored entry does not write to the settings.
    connect(cbxAudioPlay, &QComboBox::activated, this, [this] { cbxAudioPlayChange(); });
    connect(cbxMixerPlay, &QComboBox::activated, this, [this] { cbxMixerPlayChange(); });
    connect(cbxAudioRecord, &QComboBox::activated, this, [this] { cbxAudioRecordChange(); });
    connect(cbxMixerRecord, &QComboBox::activated, this, [this] { cbxMixerRecordChange(); });
    connect(BtnConfigSuggestion, &QPushButton::clicked, this, [this] { BtnConfigSuggestionClick(); });
    for (QComboBox *c : {cbxPlayFrequency, cbxPlayBits, cbxRecordFrequency, cbxRecordBits})
        connect(c, &QComboBox::activated, this, [this] { SuggestionChanged(); });
    // toggled, unlike activated, also fires when code changes the box. That does no harm here, as
    // the handler just clears SuggestionVerified.
    for (QCheckBox *c : {cbPlayStereo, cbRecordStereo})
        connect(c, &QCheckBox::toggled, this, [this] { SuggestionChanged(); });
}

void TAudioConfigWizardForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The buttons are set here and not in the constructor, because the settings are copied into
    // the form only after it has been built. Loading keeps the toggles this causes from marking
    // pages and tests as stale. A stored mode other than 1 or 2 selects rbMMSystem.
    Loading = true;
    (Cfg().DriverMode == 2 ? rbAsio : Cfg().DriverMode == 1 ? rbDirectX : rbMMSystem)->setChecked(true);
    cbUseMixer->setChecked(Cfg().Mixer);
    Loading = false;
}

void TAudioConfigWizardForm::DriverClick(int Mode)
{
    Cfg().DriverMode = uint8_t(Mode);
    if (Loading)
        return;
    // Device names and numbers depend on the driver model, so both device pages are filled again
    // when next opened, and formats tested with the previous driver no longer count.
    PlayPageReady = RecordPageReady = false;
    InvalidateTests();
}

void TAudioConfigWizardForm::UseMixerClick(bool On)
{
    // The device pages must be refilled because FillMixerList shows or hides the mixer lists
    // there. The tests stay valid, since the mixer setting is not passed to the tester.
    Cfg().Mixer = On;
    if (!Loading)
        PlayPageReady = RecordPageReady = false;
}

// Decides whether the current page may be left, for Next and Back alike; false keeps the user on
// it. The device pages never refuse, they may just offer the mixer that matches the device.
bool TAudioConfigWizardForm::pgcChanging()
{
    QWidget *page = pgc->currentWidget();
    if (page == tsDriver) {
        if (rbDirectX->isChecked() && !LoadSndPortLibrary()) {
            kls::messageBox(Text("ErrDirectX"), Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
            return false;
        }
        // A driver model whose sound server is not running lists no device at all.
        if (!rbMMSystem->isChecked()) {
            // Both counts must be 0 to stop the user, so a system with playback or capture alone
            // gets through.
            int playback = 0, capture = 0;
            GetAudioDeviceNames(Cfg().DriverMode, nullptr, nullptr, &playback, &capture);
            if (playback == 0 && capture == 0) {
                kls::messageBox(Text("ErrNoDevices"), Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0,
                                this);
                return false;
            }
        }
    } else if (page == tsPlay && !PlaySameNameAsked) {
        // CheckDevices sets the flag once it has asked, so leaving the page does not repeat the
        // question. Choosing another device asks regardless of the flag.
        CheckPlayDevices(true);
    } else if (page == tsRecord && !RecordSameNameAsked) {
        CheckRecordDevices(true);
    }
    return true;
}

void TAudioConfigWizardForm::pgcChange()
{
    // If the user leaves the test page before the short delay is over, the pending start must be
    // dropped, or the tests would begin behind another page.
    TestTimer->stop();
    QWidget *page = pgc->currentWidget();
    CapSelectionLabel->setText(Text(page == tsWelcome  ? "tsWelcome"
                                    : page == tsDriver ? "tsDriver"
                                    : page == tsPlay   ? "tsPlay"
                                    : page == tsRecord ? "tsRecord"
                                    : page == tsTest   ? "tsTest"
                                                       : "tsSave"));
    if (page == tsPlay)
        FillPlayPage();
    else if (page == tsRecord)
        FillRecordPage();
    else if (page == tsTest)
        PrepareTests();
    else if (page == tsSave)
        FillSavePage();
}

void TAudioConfigWizardForm::FillMixerList(QComboBox *List, bool Recording, int Selected)
{
    List->clear();
    const bool useMixer = Cfg().Mixer;
    List->setVisible(useMixer);
    (Recording ? MixerRecordDeviceLabel : MixerPlaybackDeviceLabel)->setVisible(useMixer);
    if (!useMixer)
        return;
    // Mixers that cannot be opened or have no destination for this direction are left out, so list
    // positions and device numbers can differ. The number is therefore kept as item data: if mixer
    // 1 of 0, 1 and 2 is skipped, the second item carries 2.
    const int count = MixerDeviceCount();
    for (int nr = 0; nr < count; ++nr) {
        TAudioMixer mixer;
        mixer.SetDevNr(nr);
        if (mixer.Open() && (Recording ? mixer.DestinationRecordIndex() : mixer.DestinationPlayIndex()) >= 0)
            List->addItem(mixer.DialogTitle(), nr);
        mixer.Close();
    }
    // findData gives -1 when the stored mixer is not listed. The list then shows no selection and
    // the setting stays as it is until the user picks one.
    List->setCurrentIndex(List->findData(Selected));
}

// The driver model's devices of a direction, the stored one selected; none
// when no device of the list is the stored one.
void TAudioConfigWizardForm::FillDeviceList(bool Recording)
{
    QStringList names;
    GetAudioDeviceNames(Cfg().DriverMode, Recording ? &names : nullptr, Recording ? nullptr : &names, nullptr,
                        nullptr);
    QComboBox *list = Recording ? cbxAudioRecord : cbxAudioPlay;
    const int stored = Recording ? Cfg().RecorderDevice : Cfg().PlaybackDevice;
    list->clear();
    list->addItems(names);
    list->setCurrentIndex(-1); // a list shows its first item once filled
    // The settings hold a device number but the list holds names, so the names are resolved one by
    // one until one yields the stored number. The first match wins.
    for (int i = 0; i < names.size(); ++i)
        if ((Recording ? FindCaptureDevice : FindPlaybackDevice)(names[i], Cfg().DriverMode) == stored) {
            list->setCurrentIndex(i);
            break;
        }
}

void TAudioConfigWizardForm::FillPlayPage()
{
    // A page already filled keeps its lists and selection when the user returns to it. DriverClick
    // and UseMixerClick clear the flag when the lists must be built again.
    if (PlayPageReady)
        return;
    FillDeviceList(false);
    FillMixerList(cbxMixerPlay, false, Cfg().MixerDevice);
    // Opening the page shows the hint but asks nothing; the question waits until the user picks a
    // device or leaves the page.
    CheckPlayDevices(false);
    PlayPageReady = true;
}

void TAudioConfigWizardForm::FillRecordPage()
{
    if (RecordPageReady)
        return;
    FillDeviceList(true);
    FillMixerList(cbxMixerRecord, true, Cfg().MixerRecorderDevice);
    CheckRecordDevices(false);
    RecordPageReady = true;
}

void TAudioConfigWizardForm::CheckPlayDevices(bool Ask)
{
    CheckDevices(false, Ask);
}

void TAudioConfigWizardForm::CheckRecordDevices(bool Ask)
{
    CheckDevices(true, Ask);
}

// The hint under a device page's lists and, with Ask, the offer of the mixer
// that bears the device's name.
void TAudioConfigWizardForm::CheckDevices(bool Recording, bool Ask)
{
    QLabel *info = Recording ? RecordDeviceInfoLabel : PlaybackDeviceInfoLabel;
    QComboBox *devices = Recording ? cbxAudioRecord : cbxAudioPlay;
    QComboBox *mixers = Recording ? cbxMixerRecord : cbxMixerPlay;
    info->hide();
    if (!Cfg().Mixer)
        return;
    // d and m are the selected device and mixer, r is the mixer entry named exactly like the
    // device, each -1 if there is none. With "USB Audio" selected and mixers "Onboard" (selected)
    // and "USB Audio", m is 0 and r is 1: the same-name hint appears and, with Ask, a Yes selects
    // entry 1.
    const int d = devices->currentIndex();
    const int m = mixers->currentIndex();
    const int r = d >= 0 ? mixers->findText(devices->currentText(), Qt::MatchExactly) : -1;
    const int mode = Cfg().DriverMode;
    const int device = Recording ? Cfg().RecorderDevice : Cfg().PlaybackDevice;
    // The sound server's mixer bears the server's name, not a device's, and
    // belongs to every device that goes through the server: all of the
    // server's own model, and the multimedia devices that name the server.
    const bool serverMixer = m >= 0 && MixerDeviceIsSoundServer(mixers->currentData().toInt());
    const bool throughServer =
        mode == 1 || devices->currentText().contains(MixerDeviceName(mixers->currentData().toInt()), Qt::CaseInsensitive);
    // The first case that applies wins: a same-named mixer that is not selected, then device -1 in
    // mode 0, then no mixer of the device's name. Mode 2 can get only the first hint.
    const char *hint = nullptr;
    if (d >= 0 && m >= 0 && r >= 0 && r != m)
        hint = Recording ? "HintRecordAudioMixSameName" : "HintPlayAudioMixSameName";
    else if (mode == 0 && device == -1)
        hint = Recording ? "HintRecordAudioWaveMapper" : "HintPlayAudioWaveMapper";
    else if ((mode == 0 || mode == 1) && d >= 0 && m >= 0 && r < 0 && !(serverMixer && throughServer))
        hint = Recording ? "HintRecordAudioNoAccordingMix" : "HintPlayAudioNoAccordingMix";
    if (hint) {
        info->setText(Text(hint));
        info->show();
    }
    // There is nothing to offer without a same-named mixer, or when it is already selected. The
    // flag set next is set before the box opens, so a No counts as asked too.
    if (!Ask || r < 0 || r == m)
        return;
    (Recording ? RecordSameNameAsked : PlaySameNameAsked) = true;
    const QString question = devices->currentText() + QStringLiteral("\n\n") +
                             Text(Recording ? "QueryUseMixerRecordSameName" : "QueryUseMixerPlaySameName");
    if (kls::messageBox(question, CapSelectionLabel->text(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0,
                        this) != kls::MsgResult::Yes)
        return;
    // Selecting by code emits no activated signal, so the change handler must be called by hand to
    // store the mixer and its line. It runs the check again without asking, which refreshes the
    // hint and ends the recursion.
    mixers->setCurrentIndex(r);
    Recording ? cbxMixerRecordChange() : cbxMixerPlayChange();
}

void TAudioConfigWizardForm::cbxAudioPlayChange()
{
    if (Loading)
        return;
    // The number must be stored before the check, because CheckDevices reads the device from the
    // settings and not from the list.
    Cfg().PlaybackDevice = FindPlaybackDevice(cbxAudioPlay->currentText(), Cfg().DriverMode);
    CheckPlayDevices(true);
    InvalidateTests();
}

void TAudioConfigWizardForm::cbxAudioRecordChange()
{
    if (Loading)
        return;
    Cfg().RecorderDevice = FindCaptureDevice(cbxAudioRecord->currentText(), Cfg().DriverMode);
    CheckRecordDevices(true);
    InvalidateTests();
}

void TAudioConfigWizardForm::cbxMixerPlayChange()
{
    const int nr = cbxMixerPlay->currentData().toInt();
    Cfg().MixerDevice = nr;
    // A negative result means no destination was found; the stored line then stays unchanged.
    const int line = GetMixerDestination(nr, false);
    if (line >= 0)
        Cfg().MixerLine = line;
    CheckPlayDevices(false);
}

void TAudioConfigWizardForm::cbxMixerRecordChange()
{
    const int nr = cbxMixerRecord->currentData().toInt();
    Cfg().MixerRecorderDevice = nr;
    const int line = GetMixerDestination(nr, true);
    if (line >= 0)
        Cfg().MixerRecorderLine = line;
    CheckRecordDevices(false);
}

void TAudioConfigWizardForm::InvalidateTests()
{
    TestsValid = false;
    // A running sequence remembers the count it started with. If it began at 3 and the user then
    // picks another device, the count is 4 when it ends, and FinishTests does not accept the
    // results as valid.
    ++m_testInputs;
}

void TAudioConfigWizardForm::PrepareTests()
{
    // Valid results are kept when the user comes back, together with the formats chosen in the
    // lists.
    if (TestsValid)
        return;
    // A test of an abandoned sequence must not run beside the new one.
    delete m_tester.data();
    PlayMemo->clear();
    RecordMemo->clear();
    TestTimer->start();
    // Next stays off until FinishTests. If the user goes back instead, BtnPrevClick turns it on
    // again.
    BtnNext->setEnabled(false);
    TestSuggestPanel->hide();
    TestInfoLabelPlay->hide();
    testInfoLabelRecord->hide();
}

void TAudioConfigWizardForm::TestTimerTimer()
{
    TestTimer->stop();
    // NextTest raises the index before using it, so -1 makes row 0 the first test. For the two
    // best rows -1 means that no format has passed.
    TestIndex = BestPlayIndex = BestRecordIndex = -1;
    m_sequenceInputs = m_testInputs;
    TestProgressGauge->setValue(0);
    NextPlayTest();
}

QString TAudioConfigWizardForm::FormatLine(int Rate, int Bits, int Channels) const
{
    return QString::number(Rate) + QStringLiteral(" Hz, ") + QString::number(Bits) + QStringLiteral(" Bit, ") +
           channelWord(Channels);
}

void TAudioConfigWizardForm::RunTester(bool Recorder, int Rate, int Bits, int Channels,
                                       void (TAudioConfigWizardForm::*Done)(bool))
{
    // The tester is given the format in reverse order, channels first. Its callback often starts
    // the next test, so m_tester is simply replaced here and the tester still inside its callback
    // is not deleted.
    m_tester = new TAudioTester(
        this, [this, Done](TAudioTester *, bool Success) { (this->*Done)(Success); }, Channels, Bits, Rate,
        Recorder ? Cfg().RecorderDevice : Cfg().PlaybackDevice, Recorder, Cfg().DriverMode, window());
}

void TAudioConfigWizardForm::NextPlayTest()
{
    NextTest(false);
}

// The next candidate of a direction: its line in the memo and its test.
void TAudioConfigWizardForm::NextTest(bool Recorder)
{
    ++TestIndex;
    // Playback fills the first half of the gauge and recording the second. Row 4 gives 4 * 50 / 11
    // = 18 for playback and 68 for recording.
    TestProgressGauge->setValue((Recorder ? 50 : 0) + TestIndex * 50 / 11);
    // The result handlers end a direction after row 11; this check keeps the table access below
    // within bounds.
    if (TestIndex > LastCandidate)
        return;
    const Candidate &c = Candidates[TestIndex];
    ShowInMemo(Recorder, FormatLine(c.Rate, c.Bits, c.Channels));
    RunTester(Recorder, c.Rate, c.Bits, c.Channels,
              Recorder ? &TAudioConfigWizardForm::RecordTestDone : &TAudioConfigWizardForm::PlayTestDone);
}

void TAudioConfigWizardForm::ShowInMemo(bool Recorder, const QString &Line)
{
    QPlainTextEdit *memo = Recorder ? RecordMemo : PlayMemo;
    memo->clear();
    memo->appendPlainText(Recorder ? m_testRecorderText : m_testPlaybackText);
    memo->appendPlainText(Line);
}

void TAudioConfigWizardForm::PlayTestDone(bool Success)
{
    if (Success) {
        // The table is sorted by preference, so the first pass is the best format and later rows
        // are not tried. The index goes back to -1 so that recording starts at row 0.
        BestPlayIndex = TestIndex;
        TestIndex = -1;
        NextRecordTest();
        return;
    }
    if (pgc->currentWidget() != tsTest)
        return; // the user left the page: the sequence ends
    // True once row 11 has failed as well. BestPlayIndex stays -1, and recording is tested all the
    // same, so one direction can get a proposal without the other.
    if (TestIndex > LastCandidate - 1) {
        ShowInMemo(false, Text("Error"));
        TestIndex = -1;
        NextRecordTest();
    } else {
        NextPlayTest();
    }
}

void TAudioConfigWizardForm::NextRecordTest()
{
    NextTest(true);
}

void TAudioConfigWizardForm::RecordTestDone(bool Success)
{
    if (Success) {
        BestRecordIndex = TestIndex;
        const Candidate &c = Candidates[TestIndex];
        // A pass at 16 bits ends the sequence at once. If row 0 passes with 44100 Hz, 24 bit,
        // stereo, the same rate and channels are tested once more at 16 bits.
        if (c.Bits <= 16) {
            Record16BitOK = true;
            FinishTests();
        } else {
            // Whether the same format also records at 16 bits (proposed then):
            // the test box names the format under test.
            ShowInMemo(true, FormatLine(c.Rate, 16, c.Channels));
            RunTester(true, c.Rate, 16, c.Channels, &TAudioConfigWizardForm::Record16BitDone);
        }
        return;
    }
    if (pgc->currentWidget() != tsTest)
        return;
    if (TestIndex > LastCandidate - 1) {
        ShowInMemo(true, Text("Error"));
        FinishTests();
    } else {
        NextRecordTest();
    }
}

void TAudioConfigWizardForm::Record16BitDone(bool Success)
{
    // BestRecordIndex keeps pointing at the wider row whatever the result. ShowSuggestedFormats
    // puts 16 in place of its bits when this flag is set.
    Record16BitOK = Success;
    if (!Success && BestRecordIndex >= 0) {
        // The wider format that ran is the one proposed.
        const Candidate &c = Candidates[BestRecordIndex];
        ShowInMemo(true, FormatLine(c.Rate, c.Bits, c.Channels));
    }
    FinishTests();
}

void TAudioConfigWizardForm::FinishTests()
{
    TestProgressGauge->setValue(100);
    TestSuggestPanel->show();
    TestInfoLabelPlay->show();
    testInfoLabelRecord->show();
    // With DeviceWizardOk set, the lists start with the stored formats and not with the proposal,
    // which BtnConfigSuggestion can still bring in.
    if (Cfg().DeviceWizardOk)
        ShowCurrentFormats();
    else
        ShowSuggestedFormats();
    SuggestionVerified = false;
    // A sequence that ran on while the user chose another driver or device
    // has tested the old ones (in part): the test page tests again.
    TestsValid = m_sequenceInputs == m_testInputs;
    // Next does not leave the page directly from here: as SuggestionVerified is false, the first
    // click tests the formats shown.
    BtnNext->setEnabled(true);
}

void TAudioConfigWizardForm::ShowCurrentFormats()
{
    const TCfg &c = Cfg();
    // A stored rate of 0 stands for the Auto entry. Other values are looked up by text, and one
    // that is not offered leaves the list empty until the user chooses.
    cbxPlayFrequency->setCurrentIndex(c.PlaybackFrequency == 0 ? 0
                                                               : cbxPlayFrequency->findText(
                                                                     QString::number(c.PlaybackFrequency)));
    cbxPlayBits->setCurrentIndex(cbxPlayBits->findText(QString::number(c.PlayBits)));
    cbPlayStereo->setChecked(c.PlayStereo);
    cbxRecordFrequency->setCurrentIndex(cbxRecordFrequency->findText(QString::number(c.Frequency)));
    cbxRecordBits->setCurrentIndex(cbxRecordBits->findText(QString::number(c.Bits)));
    cbRecordStereo->setChecked(c.Stereo);
}

void TAudioConfigWizardForm::ShowSuggestedFormats()
{
    // A direction in which no format passed proposes nothing: its lists stay
    // empty until the user picks a format.
    if (BestPlayIndex >= 0) {
        const Candidate &c = Candidates[BestPlayIndex];
        // 44100 Hz is proposed as Auto, the same rate VerifySuggestion uses to test that entry.
        // Other rates are selected by their number.
        cbxPlayFrequency->setCurrentIndex(c.Rate == 44100 ? 0 : cbxPlayFrequency->findText(QString::number(c.Rate)));
        cbxPlayBits->setCurrentIndex(cbxPlayBits->findText(QString::number(c.Bits)));
        cbPlayStereo->setChecked(c.Channels > 1);
    } else {
        cbxPlayFrequency->setCurrentIndex(-1);
        cbxPlayBits->setCurrentIndex(-1);
    }
    if (BestRecordIndex >= 0) {
        const Candidate &c = Candidates[BestRecordIndex];
        cbxRecordFrequency->setCurrentIndex(cbxRecordFrequency->findText(QString::number(c.Rate)));
        // With row 0 as the best, the proposal is 16 bits if the second test passed and 24 bits if
        // it failed.
        cbxRecordBits->setCurrentIndex(cbxRecordBits->findText(QString::number(Record16BitOK ? 16 : c.Bits)));
        cbRecordStereo->setChecked(c.Channels > 1);
    } else {
        cbxRecordFrequency->setCurrentIndex(-1);
        cbxRecordBits->setCurrentIndex(-1);
    }
}

void TAudioConfigWizardForm::BtnConfigSuggestionClick()
{
    ShowSuggestedFormats();
    // Setting the combo boxes by code does not emit activated, so SuggestionChanged may not have
    // run and the flag is cleared here.
    SuggestionVerified = false;
}

void TAudioConfigWizardForm::SuggestionChanged()
{
    SuggestionVerified = false;
}

void TAudioConfigWizardForm::EnableNavigation(bool On)
{
    // Disabling the page stack locks the format lists while a test runs, so the formats verified
    // are those saved later. Cancel stays usable. The paths that end a verification must call this
    // again with true, or the user could only cancel.
    pgc->setEnabled(On);
    BtnPrev->setEnabled(On);
    BtnNext->setEnabled(On);
}

void TAudioConfigWizardForm::VerifySuggestion()
{
    // The preset rate stands for Auto, whose item holds no number. If another list shows no
    // number, no test starts and the user stays on the page.
    int rate = 44100, bits = 0;
    if (cbxPlayFrequency->currentIndex() != 0 && !itemNumber(cbxPlayFrequency, rate))
        return;
    if (!itemNumber(cbxPlayBits, bits))
        return;
    EnableNavigation(false);
    RunTester(false, rate, bits, cbPlayStereo->isChecked() ? 2 : 1, &TAudioConfigWizardForm::VerifyPlayDone);
}

void TAudioConfigWizardForm::VerifyPlayDone(bool Success)
{
    if (!Success) {
        kls::messageBox(Text("ErrTestPlayParams"), Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        EnableNavigation(true);
        return;
    }
    // Recording is tested only after playback has passed. An empty recording list ends the
    // verification without a test, and navigation has to be released before returning.
    int rate = 0, bits = 0;
    if (!itemNumber(cbxRecordFrequency, rate) || !itemNumber(cbxRecordBits, bits)) {
        EnableNavigation(true);
        return;
    }
    RunTester(true, rate, bits, cbRecordStereo->isChecked() ? 2 : 1, &TAudioConfigWizardForm::VerifyRecordDone);
}

void TAudioConfigWizardForm::VerifyRecordDone(bool Success)
{
    EnableNavigation(true);
    if (!Success) {
        kls::messageBox(Text("ErrTestRecordParams"), Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0,
                        this);
        return;
    }
    // Must be set before the call below, which would otherwise find the formats unverified and
    // start the two tests again.
    SuggestionVerified = true;
    BtnNextClick();
}

void TAudioConfigWizardForm::BtnNextClick()
{
    QWidget *page = pgc->currentWidget();
    // Once verified, the formats let Next pass again after a step back from the save page, until a
    // changed list or box or a new test run clears the flag.
    if (page == tsTest && !SuggestionVerified) {
        VerifySuggestion();
        return;
    }
    if (page == tsSave) {
        accept();
        return;
    }
    if (!pgcChanging())
        return;
    // The index moves between the two calls because both look at the current page: pgcChanging
    // judges the one being left, pgcChange fills the one reached.
    pgc->setCurrentIndex(pgc->currentIndex() + 1);
    pgcChange();
    BtnNext->setText(Text(pgc->currentWidget() == tsSave ? "Save" : "Next"));
}

void TAudioConfigWizardForm::BtnPrevClick()
{
    if (!pgcChanging())
        return;
    // PrepareTests may have turned Next off, and a sequence cut short by leaving never reaches
    // FinishTests. This must come before pgcChange, which can turn it off again when going back to
    // a test page whose results are stale.
    BtnNext->setEnabled(true);
    pgc->setCurrentIndex(std::max(0, pgc->currentIndex() - 1));
    pgcChange();
    BtnNext->setText(Text("Next"));
}

QString TAudioConfigWizardForm::DriverCaption() const
{
    return (rbAsio->isChecked() ? rbAsio : rbDirectX->isChecked() ? rbDirectX : rbMMSystem)->text();
}

void TAudioConfigWizardForm::FillSavePage()
{
    // The formats enter the settings here, on arrival at the save page, while driver, devices and
    // mixers were stored as they were chosen. A list that shows no number leaves its stored value
    // alone.
    TCfg &c = Cfg();
    int value = 0;
    if (cbxPlayFrequency->currentIndex() == 0)
        c.PlaybackFrequency = 0;
    else if (itemNumber(cbxPlayFrequency, value))
        c.PlaybackFrequency = value;
    if (itemNumber(cbxPlayBits, value))
        c.PlayBits = value;
    c.PlayStereo = cbPlayStereo->isChecked();
    if (itemNumber(cbxRecordFrequency, value))
        c.Frequency = value;
    if (itemNumber(cbxRecordBits, value))
        c.Bits = value;
    c.Stereo = cbRecordStereo->isChecked();

    SaveDriverLabel->setText(DriverCaption());
    SavePlayDeviceLabel->setText(cbxAudioPlay->currentText());
    SaveRecordDeviceLabel->setText(cbxAudioRecord->currentText());
    SaveRecordParamsLabel->setText(QString::number(c.Frequency) + QStringLiteral(" Hz, ") + QString::number(c.Bits) +
                                   QStringLiteral(" Bit, ") + Text(c.Stereo ? "Stereo" : "Mono"));
    // A stored 0 is shown as the words for an automatic frequency, not as "0 Hz".
    const QString rate = c.PlaybackFrequency == 0 ? Text("Frequency") + QLatin1Char(' ') + Text("Auto") + QStringLiteral(", ")
                                                  : QString::number(c.PlaybackFrequency) + QStringLiteral(" Hz, ");
    SavePlayParamsLabel->setText(rate + QString::number(c.PlayBits) + QStringLiteral(" Bit, ") +
                                 Text(c.PlayStereo ? "Stereo" : "Mono"));
    for (QLabel *l : {SavePlayMixerPrompt, SavePlayMixerLabel, SaveRecordMixerPrompt, SaveRecordMixerLabel})
        l->setVisible(c.Mixer);
    SavePlayMixerLabel->setText(cbxMixerPlay->currentText());
    SaveRecordMixerLabel->setText(cbxMixerRecord->currentText());
}

bool ShowAudioConfigWizard(QWidget *Owner, TCfg &Cfg)
{
    auto *wizard = new TAudioConfigWizardForm(Owner);
    // The settings must be in place before exec, because showEvent sets the driver buttons from
    // them. The wizard changes its own copy, so Cancel or Escape leaves the caller's settings as
    // they were.
    wizard->Cfg() = Cfg;
    const bool ok = wizard->exec() == QDialog::Accepted;
    if (ok)
        Cfg = wizard->Cfg();
    // Deleted only after the settings have been copied out, since the form owns them. A test still
    // running ends with the form.
    delete wizard;
    return ok;
}
