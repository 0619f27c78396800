/*
 * Plays an audio file through the UAC encoder and decoder and draws what the decoder worked with.
 * SetupTest or the load button leads to OpenFile, and BtnPlayClick then opens the output device
 * and starts the timers. PlayTimerTimer calls ProcessStep, which reads, encodes, decodes and
 * writes one frame at a time, while the decoder's callback stores each reported spectrum in a
 * ring. updateDisplay looks up the step being heard in that ring and has it painted. FLoader is
 * null while no file is open, FOut exists exactly while playing, and FState tells whether a
 * finished frame still waits in FWork.
 */
#include "wavedata/forms/dialogs/UAC_Test.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/uac/UacDecoder.h"
#include "wavedata/core/uac/UacEncoder.h"
#include "wavedata/core/uac/UacSubBand.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Samples of one codec step per channel.
constexpr int StepSamples = 1952;
// Decoded steps kept for the pictures.
constexpr int RingSteps = 128;

QCheckBox *check(QWidget *parent, const char *name, const char *caption)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QSpinBox *spin(QWidget *parent, const char *name, int min, int max)
{
    // The range must be set before a caller sets a value: a new spin box ends at 99 and would cut
    // the 128 kbps default.
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    return s;
}

QLabel *panel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(110);
    return l;
}

QTimer *timer(QObject *owner, const char *name, int ms)
{
    // The timer is created stopped; the constructor connects it and the handlers start it when
    // needed.
    auto *t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    return t;
}

} // namespace

TUAC_TestForm::TUAC_TestForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UAC_TestForm"));
    setWindowTitle(QStringLiteral("UAC"));
    // Turns on the codec's shared counters, which HistogramTimerTimer reads; the destructor turns
    // them off again.
    UacCodecStatistics().Enabled = true;
    FEncoder = std::make_unique<TUacFrameEncoder>(true);
    FDecoder = std::make_unique<TUacFrameDecoder>();
    FSteps.resize(RingSteps);
    // The clock starts with the first call, so times count from there. Holding it by shared
    // pointer makes the lambda copyable, and copies go on reading the same clock.
    TickClock = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed();
    };
    // RecordStep copies 2048 values into this vector without resizing it, so the room must exist
    // before the first decoded step.
    for (TDisplayStep &step : FSteps)
        step.Spectrum.assign(2048, 0.f);
    FDecoder->OnStepSpectrum[0] = [this](TUacFrameDecoder *, const float *s) { RecordStep(s); };
    // EncodeFrame is given no buffer size, so the buffer is made large enough for the largest
    // frame from the start.
    FEncoded.resize(UacMaxFrameBytes);

    BtnLoad = new TVclxButton(this);
    BtnLoad->setObjectName(QStringLiteral("BtnLoad"));
    BtnLoad->setFixedSize(90, 25);
    BtnPlay = new TVclxButton(this);
    BtnPlay->setObjectName(QStringLiteral("BtnPlay"));
    BtnPlay->setFixedSize(90, 25);
    // A group of its own that may be all up makes the button stay down after one click and come up
    // after the next; BtnPlayClick reads that state to tell start from stop.
    BtnPlay->SetGroupIndex(1);
    BtnPlay->SetAllowAllUp(true);
    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    // The bar counts thousandths of the file, whatever its length; ScrollBarChange and
    // updateDisplay convert to and from samples.
    ScrollBar->setRange(0, 1000);
    Label1 = new QLabel(QStringLiteral("0.0 s"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    sedStepsPerFrame = spin(this, "sedStepsPerFrame", 2, 16);
    sedStepsPerFrame->setValue(16);
    sedKBPS = spin(this, "sedKBPS", 16, 512);
    sedKBPS->setSingleStep(16);
    sedKBPS->setValue(128);
    sedSubBands = spin(this, "sedSubBands", 1, 32);
    sedSubBands->setValue(32);
    cbSubbBandAuto = check(this, "cbSubbBandAuto", "&Auto");
    cbSubbBandAuto->setChecked(true);
    sedSubBands->setEnabled(false); // chosen automatically
    cbVBR = check(this, "cbVBR", "VBR");
    cbFullRate = check(this, "cbFullRate", "");
    cbShow = check(this, "cbShow", "");
    cbShow->setChecked(true);
    cbLow = check(this, "cbLow", "");
    cbEnc = check(this, "cbEnc", "&Encoding");
    cbEnc->setChecked(true);
    cbMono = check(this, "cbMono", "Test &Mono");
    lblStepsPerFrame = new QLabel(this);
    lblSubbands = new QLabel(this);
    lblOut = new QLabel(this);
    Labelkbps = new QLabel(QStringLiteral("kbps"), this);
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    kbpsPanel = panel(this, "kbpsPanel");
    bytesPerFramePanel = panel(this, "bytesPerFramePanel");
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);

    GraphicsPanel = new QWidget(this);
    GraphicsPanel->setObjectName(QStringLiteral("GraphicsPanel"));
    pbx = new QWidget(GraphicsPanel);
    pbx->setObjectName(QStringLiteral("pbx"));
    pbx->setMinimumSize(560, 220);
    // The three picture areas are plain widgets without a paint method of their own; eventFilter
    // draws them.
    pbx->installEventFilter(this);
    pbx2 = new QWidget(GraphicsPanel);
    pbx2->setObjectName(QStringLiteral("pbx2"));
    pbx2->setFixedHeight(22);
    pbx2->installEventFilter(this);
    pbx3 = new QWidget(GraphicsPanel);
    pbx3->setObjectName(QStringLiteral("pbx3"));
    pbx3->setFixedHeight(14);
    pbx3->installEventFilter(this);
    auto *gl = new QVBoxLayout(GraphicsPanel);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(pbx, 1);
    gl->addWidget(pbx2);
    gl->addWidget(pbx3);

    HuffmanPanel = new QWidget(this);
    HuffmanPanel->setObjectName(QStringLiteral("HuffmanPanel"));
    auto *hl = new QGridLayout(HuffmanPanel);
    hl->setContentsMargins(4, 0, 0, 0);
    hl->setVerticalSpacing(2);
    // Five blocks of four bars, one block for each resolution from 2 to 6 bits. The bar for 4 bits
    // and the second choice has r = 2 and f = 1, so it is Gauge[9], named Gauge10.
    // HistogramTimerTimer uses the same order.
    for (int r = 0; r < 5; ++r) {
        hl->addWidget(new QLabel(QStringLiteral("%1 Bit").arg(r + 2), HuffmanPanel), 4 * r, 0, 4, 1);
        for (int f = 0; f < 4; ++f) {
            QProgressBar *g = Gauge[4 * r + f] = new QProgressBar(HuffmanPanel);
            g->setObjectName(QStringLiteral("Gauge%1").arg(4 * r + f + 1));
            g->setRange(0, 100);
            g->setValue(0);
            g->setFixedSize(90, 9);
            g->setTextVisible(false);
            hl->addWidget(g, 4 * r + f, 1);
        }
    }
    // The bars fill rows 0 to 19; the empty row 20 takes the spare height so that they stay
    // together at the top.
    hl->setRowStretch(20, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(BtnLoad);
    top->addWidget(BtnPlay);
    top->addWidget(ScrollBar, 1);
    top->addWidget(Label1);
    auto *settings = new QGridLayout;
    settings->addWidget(lblStepsPerFrame, 0, 0);
    settings->addWidget(sedStepsPerFrame, 0, 1);
    settings->addWidget(Labelkbps, 0, 2);
    settings->addWidget(sedKBPS, 0, 3);
    settings->addWidget(cbVBR, 0, 4);
    settings->addWidget(cbFullRate, 0, 5);
    settings->addWidget(lblSubbands, 1, 0);
    settings->addWidget(sedSubBands, 1, 1);
    settings->addWidget(cbSubbBandAuto, 1, 2);
    settings->addWidget(Label4, 1, 3);
    settings->addWidget(cbMono, 1, 4);
    settings->addWidget(cbEnc, 1, 5);
    settings->addWidget(lblOut, 2, 0);
    settings->addWidget(kbpsPanel, 2, 1, 1, 2);
    settings->addWidget(bytesPerFramePanel, 2, 3, 1, 2);
    settings->addWidget(cbShow, 3, 0, 1, 2);
    settings->addWidget(cbLow, 3, 2, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(settings);
    auto *pictures = new QHBoxLayout;
    pictures->addWidget(GraphicsPanel, 1);
    pictures->addWidget(HuffmanPanel);
    layout->addLayout(pictures, 1);
    layout->addWidget(lblInfo);
    resize(640, 480);

    SeekTimer = timer(this, "SeekTimer", 500);
    // Single shot and restarted by each scroll move, so the seek happens half a second after the
    // last one.
    SeekTimer->setSingleShot(true);
    StartupTimer = timer(this, "StartupTimer", 500);
    StartupTimer->setSingleShot(true);
    PlayTimer = timer(this, "PlayTimer", 10);
    RestartPlayTimer = timer(this, "RestartPlayTimer", 220);
    RestartPlayTimer->setSingleShot(true);
    // The repaint runs on a timer of the window (the display's own thread
    // would only post it here).
    RepaintTimer = timer(this, "RepaintTimer", 40);
    HistogramTimer = timer(this, "HistogramTimer", 5000);
    connect(HistogramTimer, &QTimer::timeout, this, &TUAC_TestForm::HistogramTimerTimer);
    connect(SeekTimer, &QTimer::timeout, this, &TUAC_TestForm::SeekTimerTimer);
    connect(StartupTimer, &QTimer::timeout, this, [this] {
        if (OpenFile(FFileName)) {
            // The file the window opens with: a mono one starts at half the
            // rate (files loaded later keep the rate as it stands).
            if (!FLoader->Stereo())
                sedKBPS->setValue(std::clamp(sedKBPS->value() / 32 * 16, 16, 512));
            // BtnPlayClick takes a raised button as a request to stop, so the button has to be
            // down before the call.
            BtnPlay->SetDown(true);
            BtnPlayClick();
        } else {
            BtnLoad->OnClick(BtnLoad);
        }
    });
    connect(PlayTimer, &QTimer::timeout, this, &TUAC_TestForm::PlayTimerTimer);
    connect(RestartPlayTimer, &QTimer::timeout, this, [this] {
        BtnPlay->SetDown(true);
        BtnPlayClick();
    });
    connect(RepaintTimer, &QTimer::timeout, this, &TUAC_TestForm::updateDisplay);
    BtnPlay->OnClick = [this](QObject *) { BtnPlayClick(); };
    BtnLoad->OnClick = [this](QObject *) {
        // Playback holds the load button disabled, so the loader is not deleted here while
        // ProcessStep reads from it. Until a new file opens FLoader stays null, which the other
        // handlers test for.
        if (FLoader) {
            FLoader->Close();
            delete FLoader;
            FLoader = nullptr;
        }
        kls::FileDialogRequest request;
        request.Folder = QFileInfo(FFileName).path();
        request.FileName = QStringLiteral("*.wav; *.mp3");
        request.Filter = QStringLiteral("Audio (*.wav *.mp3)");
        request.Owner = this;
        const QString chosen = kls::dialogs().openFileName(request);
        if (!chosen.isEmpty())
            OpenFile(chosen);
    };
    connect(sedKBPS, &QSpinBox::valueChanged, this, &TUAC_TestForm::sedKBPSChange);
    connect(sedSubBands, &QSpinBox::valueChanged, this, &TUAC_TestForm::sedSubBandsChange);
    connect(sedStepsPerFrame, &QSpinBox::valueChanged, this, &TUAC_TestForm::sedStepsPerFrameChange);
    // The check boxes report clicks, not changes of state, so code that calls setChecked must also
    // run the handler or set the encoder itself, as SetupTest does.
    connect(cbSubbBandAuto, &QCheckBox::clicked, this, &TUAC_TestForm::cbSubbBandAutoClick);
    connect(cbFullRate, &QCheckBox::clicked, this, [this] {
        FEncoder->SetFullRate(cbFullRate->isChecked());
        rateVisibility();
    });
    connect(cbVBR, &QCheckBox::clicked, this, [this] {
        FEncoder->SetVBR(cbVBR->isChecked());
        rateVisibility();
    });
    connect(cbMono, &QCheckBox::clicked, this, &TUAC_TestForm::cbMonoClick);
    connect(cbEnc, &QCheckBox::clicked, this, &TUAC_TestForm::restartPlay);
    connect(cbShow, &QCheckBox::clicked, this, [this] {
        GraphicsPanel->setVisible(cbShow->isChecked());
        HuffmanPanel->setVisible(cbShow->isChecked());
    });
    connect(cbLow, &QCheckBox::clicked, this, [this] {
        pbx->update();
        pbx2->update();
        pbx3->update();
    });
    // Every move the user makes (drag, arrows, page clicks, keys); the
    // window's own updates are made with the bar's signals blocked.
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TUAC_TestForm::ScrollBarChange);
    BtnPlay->setEnabled(false);
    SetLanguage(0);
    // The defaults were set before the signals were connected, so the encoder gets its first step
    // count and rate through these two calls.
    sedStepsPerFrameChange();
    sedKBPSChange();
}

TUAC_TestForm::~TUAC_TestForm()
{
    // Playback ends first because the device and the timers work with the loader that is deleted
    // next. The widgets that stopPlay touches still exist here, since the base class destroys them
    // later.
    stopPlay();
    if (FLoader) {
        FLoader->Close();
        delete FLoader;
    }
    UacCodecStatistics().Enabled = false;
}

void TUAC_TestForm::SetLanguage(int Language)
{
    // Language 0 is German and any other number English. Captions that read the same in both
    // languages are left as the constructor set them.
    const bool de = Language == 0;
    setWindowTitle(de ? QStringLiteral("KLS Audio Compressor - Testprogramm")
                      : QStringLiteral("KLS Audio Compressor - Test Utility"));
    BtnLoad->SetCaption(de ? QStringLiteral("&Laden") : QStringLiteral("&Load"));
    BtnPlay->SetCaption(de ? QStringLiteral(" &Wiedergabe ") : QStringLiteral("&Play"));
    cbShow->setText(de ? QStringLiteral("&Grafikanzeige") : QStringLiteral("&Graphics display"));
    cbLow->setText(de ? QString::fromUtf8("&Untere Subbänder") : QStringLiteral("&Low Subbands"));
    cbEnc->setText(de ? QStringLiteral("&Kodierung") : QStringLiteral("&Encoding"));
    lblStepsPerFrame->setText(de ? QStringLiteral("Schritte / Frame") : QStringLiteral("Steps / Frame"));
    cbFullRate->setText(de ? QStringLiteral("V&olle Bitrate") : QStringLiteral("&Full Bitrate"));
    lblSubbands->setText(de ? QString::fromUtf8("Subbänder") : QStringLiteral("Subbands"));
    lblOut->setText(de ? QStringLiteral("Bitstream Ausgabe") : QStringLiteral("Bitstream output"));
    lblInfo->setText(de ? QString::fromUtf8("Grafik zeigt das Decoder Spektrum, Farben zeigen die Subbänder, die "
                                            "\"Bars\" zeigen die psycho-akustische Auflösung ( 0-6 Bit )")
                        : QStringLiteral("chart shows decoder spectrum, colors show subbands, the \"bars\" show "
                                         "the psycho acustic resolution ( 0-6 bit )"));
}

// Applies the settings and leaves opening and playing to StartupTimer, which fires half a second
// later from the event loop. The band limit has to wait longer than the other settings, because
// the number of bands for a frequency depends on the file's sample rate.
void TUAC_TestForm::SetupTest(const QString &FileName, int Kbps, int OutputDriverType, bool FullRate, bool VBR,
                              int LowpassHz)
{
    sedKBPS->setValue(Kbps);
    if (LowpassHz > 0) {
        FPendingLowpass = LowpassHz;
        // With the automatic choice left on, the next change of rate would overwrite the band
        // count that OpenFile derives from the lowpass.
        cbSubbBandAuto->setChecked(false);
        cbSubbBandAutoClick();
    }
    cbVBR->setChecked(VBR);
    FEncoder->SetVBR(VBR);
    cbFullRate->setChecked(FullRate);
    FEncoder->SetFullRate(FullRate);
    rateVisibility();
    FFileName = FileName;
    FDriverType = OutputDriverType;
    StartupTimer->start();
}

// Replaces the open file and prepares the codec for the new one. On failure it returns false with
// FLoader null and the play button disabled, and the old file is closed by then. The caller must
// have stopped playback.
bool TUAC_TestForm::OpenFile(const QString &FileName)
{
    FFileName = FileName;
    if (FLoader) {
        FLoader->Close();
        delete FLoader;
        FLoader = nullptr;
    }
    // The suffix alone decides, in any letter case: mp3 goes to the MP3 loader and every other
    // name to the RIFF one.
    TWavLoad *loader = QFileInfo(FileName).suffix().toLower() == QLatin1String("mp3")
                           ? static_cast<TWavLoad *>(new TWavLoadMP3(this))
                           : static_cast<TWavLoad *>(new TWavLoadRiffPCM(this));
    // A rate of 0 is refused along with unreadable files, because positions and bit rates are
    // divided by it later.
    if (!loader->Open(FileName) || loader->Frequency() <= 0) {
        delete loader;
        BtnPlay->setEnabled(false);
        return false;
    }
    FLoader = loader;
    cbMono->setEnabled(FLoader->Stereo());
    // Set before sedKBPSChange runs, since the automatic band count depends on whether the codec
    // works in stereo.
    FStereoProcessing = FLoader->Stereo() && !cbMono->isChecked();
    if (FPendingLowpass > 0) {
        // Each of the 32 bands covers an equal part of half the sample rate. For 16000 Hz in a
        // 44100 Hz file, 16000 / 22050 * 32 is 23.2, so 23 bands are kept.
        const int bands = int(std::lrint(double(FPendingLowpass) / (FLoader->Frequency() / 2.0) * 32));
        sedSubBands->setValue(std::clamp(bands, 1, 32));
        // The limit applies to one file; later files keep the band count as it stands or choose it
        // automatically.
        FPendingLowpass = 0;
    }
    sedKBPSChange();
    sedStepsPerFrameChange();
    // Called even if the count is unchanged, because a spin box sends no signal then and the shown
    // frequency would still belong to the previous sample rate.
    sedSubBandsChange();
    prepareCodec();
    BtnPlay->setEnabled(true);
    return true;
}

void TUAC_TestForm::sedKBPSChange()
{
    FEncoder->SetKbps(sedKBPS->value());
    // In automatic mode the band count follows rate, sample rate and channel mode. Setting the box
    // runs sedSubBandsChange if the number differs, which passes it to the encoder.
    if (cbSubbBandAuto->isChecked() && FLoader)
        sedSubBands->setValue(UacSubBandCount(FLoader->Frequency(), sedKBPS->value(), FStereoProcessing));
}

// Passes the count to the encoder and shows the upper frequency it reaches, 64 spectral lines for
// each band. With 23 bands at 44100 Hz this is 22050 * 23 * 64 / 2048, shown as 15848.4375.
// Without a file 44100 Hz is assumed.
void TUAC_TestForm::sedSubBandsChange()
{
    FEncoder->SetNumSubBands(sedSubBands->value());
    const int rate = FLoader ? FLoader->Frequency() : 44100;
    // The bands' share of the 2048 lines, with its fraction.
    const double hz = double(rate / 2) * FEncoder->NumSubBands() * 64 / 2048;
    Label4->setText(QStringLiteral("=%1 Hz").arg(QString::number(hz, 'g', 15)));
    pbx->update();
}

void TUAC_TestForm::sedStepsPerFrameChange()
{
    FEncoder->SetStepsPerFrame(sedStepsPerFrame->value());
    // The encoder may settle on another count than the one asked for, so its answer is written
    // back. The block keeps that from calling this handler again.
    const QSignalBlocker block(sedStepsPerFrame);
    sedStepsPerFrame->setValue(FEncoder->StepsPerFrame());
}

void TUAC_TestForm::cbSubbBandAutoClick()
{
    sedSubBands->setEnabled(!cbSubbBandAuto->isChecked());
    // Switching the automatic choice on computes a count at once; switching it off leaves the last
    // one in the box as a starting point.
    if (cbSubbBandAuto->isChecked())
        sedKBPSChange();
}

void TUAC_TestForm::rateVisibility()
{
    // Full rate overrules the variable rate, so its box is locked meanwhile. The kbps field has a
    // meaning at a fixed rate alone and is hidden in both other modes.
    cbVBR->setEnabled(!cbFullRate->isChecked());
    const bool fixed = !cbFullRate->isChecked() && !cbVBR->isChecked();
    sedKBPS->setVisible(fixed);
    Labelkbps->setVisible(fixed);
}

void TUAC_TestForm::cbMonoClick()
{
    // Must be read before stopPlay, which deletes the device that Playing tests for.
    FWasPlayingBeforeRestart = Playing();
    stopPlay();
    // The mode is changed before the rate because the rate's handler already uses it to choose the
    // bands.
    FStereoProcessing = FLoader && FLoader->Stereo() && !cbMono->isChecked();
    if (cbMono->isChecked())
        sedKBPS->setValue(std::clamp(sedKBPS->value() / 32 * 16, 16, 512));
    else
        sedKBPS->setValue(std::clamp(sedKBPS->value() * 2, 16, 512));
    if (FLoader)
        prepareCodec();
    // The restart goes through a timer, 220 ms after the device was deleted, and starts with a
    // freshly reset codec.
    if (FWasPlayingBeforeRestart)
        RestartPlayTimer->start();
}

void TUAC_TestForm::restartPlay()
{
    FWasPlayingBeforeRestart = Playing();
    stopPlay();
    if (FWasPlayingBeforeRestart)
        RestartPlayTimer->start();
}

bool TUAC_TestForm::Playing() const
{
    return FOut != nullptr;
}

// Starts or stops according to the button's state, so code that wants to start playback first sets
// the button down. Everything switched on here is undone by stopPlay.
void TUAC_TestForm::BtnPlayClick()
{
    if (!BtnPlay->Down()) {
        stopPlay();
        return;
    }
    if (!FLoader || Playing()) {
        // Without a file, or with playback already running, the click changes nothing and the
        // button is put back to show the true state.
        BtnPlay->SetDown(Playing());
        return;
    }
    // Loading would delete the loader in use, and the step count fixes the device buffer and the
    // frame size, so both stay locked until stopPlay.
    BtnLoad->setEnabled(false);
    sedStepsPerFrame->setEnabled(false);
    if (FLoader->Position() >= FLoader->NumSamples())
        FLoader->SetPosition(0);
    // The device counts its position from 0 for each start, so the step numbers in the ring have
    // to start again from 0 too.
    ClearSteps();
    prepareCodec();
    FOut = CreateWavOut(this, FDriverType);
    // The tag remembers where in the file playback began; the device position plus the tag gives
    // the position in the file.
    FOut->SetTag(int(FLoader->Position()));
    FOut->SetFrequency(FLoader->Frequency());
    FOut->SetBitsPerSample(16);
    // The channels follow the file and not the mono test, whose decoded result is still written as
    // left and right pairs.
    FOut->SetChannels(FLoader->Stereo() ? 2 : 1);
    // Measured in bytes, as updateDisplay compares it, this is room for four codec frames of a
    // stereo file. With 16 steps a frame has 15616 sample pairs of 4 bytes, 62464 bytes, and the
    // buffer 249856.
    FOut->SetBufferSize(FEncoder->StepsPerFrame() * 15616);
    FOut->SetPreProcessLimit(FOut->BufferSize());
    FOut->SetDevNr(DeviceIndex);
    FOut->SetOpen(true);
    FOut->SetStart(true);
    FState = 0;
    PlayTimer->start();
    RepaintTimer->start();
    HistogramTimer->start();
}

// Needs an open file. The encoder gets the sample rate and channel mode before both codec halves
// are reset, and a frame still waiting in FWork is dropped because it belongs to the old settings
// or position.
void TUAC_TestForm::prepareCodec()
{
    FEncoder->SetFrequency(FLoader->Frequency());
    FEncoder->SetStereo(FStereoProcessing);
    FEncoder->Reset();
    FDecoder->Reset();
    FState = 0;
}

// May be called at any time, also when nothing plays. The timers stop before the device is
// deleted, and the null pointer afterwards is what marks playback as ended.
void TUAC_TestForm::stopPlay()
{
    PlayTimer->stop();
    RepaintTimer->stop();
    HistogramTimer->stop();
    if (FOut) {
        FOut->SetStart(false);
        FOut->SetOpen(false);
        delete FOut;
        FOut = nullptr;
    }
    BtnPlay->SetDown(false);
    BtnLoad->setEnabled(true);
    sedStepsPerFrame->setEnabled(true);
}

// Makes one frame in state 0 and hands it to the device in state 1. True means that a frame was
// dealt with and the caller may go on. False means no file, the end of the file or a full device;
// after a full device the next call offers the same frame again without encoding it twice.
bool TUAC_TestForm::ProcessStep()
{
    if (!FLoader)
        return false;
    if (FState == 0) {
        const int64_t played = FOut ? FOut->GetPosition() + FOut->Tag() : FLoader->Position();
        // Both positions must have reached the end: the loader gets there first, and stopping then
        // would cut off what the device still holds.
        if (played >= FLoader->NumSamples() && FLoader->Position() >= FLoader->NumSamples()) {
            stopPlay();
            FLoader->SetPosition(0);
            // Without the block the move to 0 would count as a scroll by the user and start a
            // seek.
            const QSignalBlocker block(ScrollBar);
            ScrollBar->setValue(0);
            return false;
        }
        const int steps = FEncoder->StepsPerFrame();
        // The two channels share the steps of a stereo frame. Sixteen steps therefore take 31232
        // samples in mono but 15616 sample pairs in stereo, which is 31232 single values in both
        // cases.
        int n = steps * (FStereoProcessing ? StepSamples / 2 : StepSamples);
        // Cleared for each frame, so a short read at the end of the file is followed by silence
        // instead of samples from the frame before.
        FWork.assign(size_t(steps) * StepSamples, TStereoFrame{0.f, 0.f});
        const int got = FLoader->ReadSamples(FWork.data(), n);
        // After the last sample, silent frames keep the device running until it has played the
        // rest; the end test above then stops it.
        if (got == 0)
            n = steps * StepSamples; // silence to the end
        if (cbEnc->isChecked()) {
            std::vector<float> in;
            const float *src;
            if (FStereoProcessing) {
                // The pairs are read as one run of floats, left and right in turn, so the frame
                // type must consist of exactly these two values.
                src = &FWork[0].Left;
            } else {
                // The mono input is the mean of both sides, so 0.5 and 0.25 give 0.375. The vector
                // is declared outside this block because the encoder reads from it afterwards.
                in.resize(size_t(n));
                for (int i = 0; i < n; ++i)
                    in[size_t(i)] = (FWork[size_t(i)].Left + FWork[size_t(i)].Right) * 0.5f;
                src = in.data();
            }
            const int bytes = FEncoder->EncodeFrame(src, FEncoded.data());
            FBytesPerFrame = bytes;
            std::vector<float> out(size_t(steps) * StepSamples * 2);
            const int decoded = FDecoder->DecodeFrame(FEncoded.data(), size_t(bytes), out.data(), out.size());
            // The decoder delivers pairs in mono as well. The smaller count keeps the loop inside
            // both what was decoded and what was asked for.
            for (int i = 0; i < std::min(decoded, n); ++i)
                FWork[size_t(i)] = TStereoFrame{out[size_t(2 * i)], out[size_t(2 * i + 1)]};
            // Bits divided by playing time: 5666 bytes for 15616 pairs at 44100 Hz, about 0.354 s,
            // are shown as 128 kbps.
            FKbps = int(std::lrint(bytes * 8.0 / (double(n) / FLoader->Frequency()) * 0.001));
        }
        FWorkFrames = n;
        FState = 1;
    }
    if (!FOut) {
        FState = 0; // no device: the frames are only looked at
        return true;
    }
    if (!FOut->WriteFloat(FWork.data(), FWorkFrames))
        return false; // device full
    FState = 0;
    return true;
}

// Feeds the device until it is full, the file ends or the time is used up. The closing test stands
// before the test for a nested call, so a window waiting to close gets its turn in either case.
void TUAC_TestForm::PlayTimerTimer()
{
    if (FClosing) {
        stopPlay();
        close();
        return;
    }
    // The processEvents call below can deliver this timer again while the loop is still running; a
    // nested call would work on the same frame.
    if (FInPlayTimer)
        return;
    FInPlayTimer = true;
    // With the interval of 10 ms this allows 5 ms for each tick. The limit is checked while the
    // pictures are shown, so that painting keeps up; without them the device or the 64 rounds end
    // the loop.
    const int64_t stopAt = TickClock() + PlayTimer->interval() - 5;
    // Playing is tested in each round because ProcessStep, or an event handled below, may have
    // stopped playback and deleted the device.
    for (int i = 0; i < 64 && Playing(); ++i) {
        if (!ProcessStep())
            break;
        if (cbShow->isChecked()) {
            if (TickClock() >= stopAt)
                break;
            QCoreApplication::processEvents();
            if (FClosing)
                break;
        }
    }
    FInPlayTimer = false;
}

void TUAC_TestForm::ScrollBarChange(int Value)
{
    // The first move of a drag stops playback, so later moves would find nothing playing; the flag
    // keeps the wish to resume until the seek is done.
    FResume = FResume || Playing();
    stopPlay();
    SeekTimer->start();
    if (!FLoader)
        return;
    // Position 250 of 1000 in a file of 10000000 samples gives 2500000. The label follows at once,
    // while the loader moves when SeekTimer fires.
    FSeekTarget = int64_t(std::lrint(double(Value) / ScrollBar->maximum() * FLoader->NumSamples()));
    Label1->setText(QStringLiteral("%1 s").arg(double(FSeekTarget) / FLoader->Frequency(), 0, 'f', 1));
}

void TUAC_TestForm::SeekTimerTimer()
{
    SeekTimer->stop();
    if (!FLoader)
        return;
    // Rounds down to a whole codec step: 2500000 / 1952 is cut to 1280, which gives 2498560.
    FSeekTarget = FSeekTarget / StepSamples * StepSamples;
    FLoader->SetPosition(FSeekTarget);
    if (FResume) {
        FResume = false;
        BtnPlay->SetDown(true);
        BtnPlayClick();
    }
}

// Empties the ring by number alone and keeps the spectrum memory. No played step has the number
// -1, so an empty slot cannot match, and step 0 counts as new when playback begins.
void TUAC_TestForm::ClearSteps()
{
    for (TDisplayStep &step : FSteps)
        step.Step = -1;
    FStepWrite = 0;
    FDecodedSamples = 0;
    FDisplayed = -1;
    FShownStep = -1;
}

// Runs inside DecodeFrame, while the step decoder still holds the bands that belong to this
// spectrum. The step gets its number from the samples decoded since ClearSteps, and the ring's
// oldest entry is overwritten once 128 are stored, about 5.7 seconds at 44100 Hz.
void TUAC_TestForm::RecordStep(const float *Spectrum)
{
    TDisplayStep &step = FSteps[size_t(FStepWrite)];
    step.Step = int(FDecodedSamples / StepSamples);
    std::copy(Spectrum, Spectrum + 2048, step.Spectrum.begin());
    const TUacDecoder &decoder = FDecoder->StepDecoder();
    const int carried = decoder.StepSubBands();
    for (int b = 0; b < 32; ++b) {
        // Bands above those the step carries are not asked for and count as resolution 0.
        const int r = b < carried ? decoder.SubBand(b).Resolution() : 0;
        step.Resolution[b] = r;
        // A band at resolution 0 carries no segments.
        const TUacSegment *split = r > 0 ? UacSplit(decoder.SubBand(b).Split()) : nullptr;
        // An offset of 0 stands for no segment border; paintSpectrum leaves it out.
        step.Segment2[b] = split ? split[1].Offset : 0;
        step.Segment3[b] = split ? split[2].Offset : 0;
    }
    FStepWrite = (FStepWrite + 1) % RingSteps;
    FDecodedSamples += StepSamples;
}

// The pointer leads into the ring and shows new content once its slot is reused, so it is fetched
// afresh for each painting. It is null until a step has been found for display.
const TUAC_TestForm::TDisplayStep *TUAC_TestForm::DisplayedStep() const
{
    return FDisplayed >= 0 ? &FSteps[size_t(FDisplayed)] : nullptr;
}

void TUAC_TestForm::updateDisplay()
{
    if (FOut && FLoader) {
        const int64_t at = FOut->GetPosition() + FOut->Tag();
        // The bar follows playback; with its signals on, each update would reach ScrollBarChange
        // and stop the sound.
        const QSignalBlocker block(ScrollBar);
        if (FLoader->NumSamples() > 0)
            ScrollBar->setValue(int(at * ScrollBar->maximum() / FLoader->NumSamples()));
        Label1->setText(QStringLiteral("%1 s").arg(double(at) / FLoader->Frequency(), 0, 'f', 1));
    }
    kbpsPanel->setText(QStringLiteral("%1 kbps").arg(FKbps));
    bytesPerFramePanel->setText(QStringLiteral("%1 byte / frame").arg(FBytesPerFrame));
    if (!cbShow->isChecked())
        return;
    if (FOut && cbEnc->isChecked()) {
        // The step being heard, once the device holds half its buffer and
        // the step has moved on; a step no longer (or not yet) in the ring
        // leaves the pictures as they are.
        const int64_t held = FOut->GetBufferByteCount() - FOut->GetByteCount();
        // The tag is left out here, unlike above, because recorded steps are numbered from the
        // start of playback and not from the start of the file.
        const int64_t played = FOut->GetPosition() / StepSamples;
        if (held < FOut->BufferSize() / 2 || played == FShownStep)
            return;
        // Noted before the search, so a step missing from the ring is looked for once and not
        // again at each repaint.
        FShownStep = played;
        int found = -1;
        for (int i = 0; i < RingSteps && found < 0; ++i)
            if (FSteps[size_t(i)].Step == played)
                found = i;
        if (found < 0)
            return;
        FDisplayed = found;
    }
    pbx->update();
    pbx2->update();
}

// Shows how often each of the four choices was used, as a share within its own resolution. While
// the bars are hidden the counters are not read and go on adding up until the next visible round.
void TUAC_TestForm::HistogramTimerTimer()
{
    if (!Playing() || !cbEnc->isChecked() || !HuffmanPanel->isVisible())
        return;
    TUacCodecStatistics &statistics = UacCodecStatistics();
    for (int r = 2; r <= 6; ++r) {
        uint32_t counts[4];
        uint64_t sum = 0;
        for (int f = 0; f < 4; ++f) {
            // Reads and clears the counter in one operation, so a count added at the same moment
            // goes into this round or the next and is not lost.
            counts[f] = statistics.Usage[r][f].exchange(0);
            sum += counts[f];
        }
        for (int f = 0; f < 4; ++f)
            Gauge[4 * (r - 2) + f]->setValue(sum ? int(std::lrint(100.0 * counts[f] / double(sum))) : 0);
    }
}

bool TUAC_TestForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Paint && (o == pbx || o == pbx3)) {
        paintSpectrum(static_cast<QWidget *>(o));
        // Returning true ends the paint event here, so the widget's own handler does not run.
        return true;
    }
    if (e->type() == QEvent::Paint && o == pbx2) {
        paintResolutions(pbx2);
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TUAC_TestForm::paintSpectrum(QWidget *w)
{
    QPainter p(w);
    // The low view spreads the first 8 bands over the full width, whatever number the encoder
    // uses.
    const int bands = cbLow->isChecked() ? 8 : FEncoder->NumSubBands();
    if (w == pbx3) {
        p.fillRect(w->rect(), Qt::black);
        p.setPen(QColor(192, 192, 192));
        p.setFont(QFont(QStringLiteral("Arial"), 7));
        const int rate = FLoader ? FLoader->Frequency() : 44100;
        p.drawText(2, 11, QStringLiteral("Freq"));
        for (int i = 0; i < bands; ++i) {
            // The middle of the band in kHz. The divisor stays 32 in the low view too, since a
            // band's width does not depend on how many are shown: at 44100 Hz the first label is
            // 0.3 and the eighth 5.2.
            const double khz = (i + 0.5) / 32.0 * rate / 2000.0;
            p.drawText(int((i + 0.5) * w->width() / bands) - 8, 11, QString::number(khz, 'f', 1));
        }
        return;
    }
    p.fillRect(w->rect(), Qt::black);
    const int h = w->height();
    p.setPen(QColor(80, 80, 80));
    for (int i = 1; i < 6; ++i)
        p.drawLine(0, h * i / 6, w->width(), h * i / 6);
    for (int b = 1; b < bands; ++b)
        p.drawLine(b * w->width() / bands, 0, b * w->width() / bands, h);
    const TDisplayStep *step = DisplayedStep();
    if (!step)
        return;
    const int shown = 64 * bands;
    if (cbLow->isChecked()) {
        // Where each band's second and third segments start.
        p.setPen(QPen(QColor(60, 60, 60), 1, Qt::DotLine));
        for (int b = 0; b < bands; ++b) {
            for (const int start : {step->Segment2[b], step->Segment3[b]}) {
                if (start <= 0)
                    continue;
                const int x = int(double(64 * b + start) / shown * w->width());
                p.drawLine(x, 0, x, h);
            }
        }
    }
    // The decoded coefficients as magnitudes of pairs, one decade per sixth.
    const std::vector<float> &spectrum = step->Spectrum;
    for (int i = 0; i < shown / 2 && 2 * i + 1 < int(spectrum.size()); ++i) {
        const float re = spectrum[size_t(2 * i)], im = spectrum[size_t(2 * i + 1)];
        const double m = std::sqrt(double(re) * re + double(im) * im);
        const int x = int((2.0 * i + 1) / shown * w->width());
        // Magnitude 1 reaches the top, and each factor of ten below it lowers the line by a sixth
        // of the height less 3 pixels. At height 220 a magnitude of 0.01 ends at y 72. The floor
        // of 0.000001 avoids the logarithm of 0 and leaves a stub of 3 pixels; larger values than
        // 1 are clamped to the top.
        const int y = -int(std::lrint(std::log10(std::max(m, 1e-6)) * (h - 3) / 6));
        const bool even = (2 * i / 64) % 2 == 0;
        // Neighbouring bands alternate between red and green, and a pair that is exactly zero gets
        // the dark shade of its band.
        p.setPen(m == 0 ? QColor(even ? 64 : 0, even ? 0 : 48, 0) : (even ? QColor(255, 0, 0) : QColor(0, 255, 0)));
        p.drawLine(x, h, x, std::clamp(y, 0, h));
    }
}

void TUAC_TestForm::paintResolutions(QWidget *w)
{
    QPainter p(w);
    p.fillRect(w->rect(), Qt::black);
    const TDisplayStep *step = DisplayedStep();
    if (!step)
        return;
    const int bands = cbLow->isChecked() ? 8 : FEncoder->NumSubBands();
    // One 2-pixel olive bar per resolution step, stacked from the bottom.
    for (int b = 0; b < bands; ++b) {
        const int left = b * w->width() / bands + 1;
        // Leaves a dark gap between neighbouring bands, but keeps at least one pixel when the
        // window is narrow.
        const int width = std::max(1, (b + 1) * w->width() / bands - left - 1);
        for (int r = 0; r < step->Resolution[b]; ++r)
            p.fillRect(left, w->height() - 3 * (r + 1), width, 2, QColor(128, 128, 0));
    }
}

// The close request can arrive from processEvents inside the play loop, where the device is still
// in use. It is refused for now; PlayTimerTimer stops playback and calls close again, which then
// passes.
void TUAC_TestForm::closeEvent(QCloseEvent *e)
{
    if (Playing()) {
        FClosing = true; // the play timer closes the form
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
