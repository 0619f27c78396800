/*
 * Shows a waterfall of spectra and lets the user set its size, speed, gain and axes. Feeds from a
 * device, a loader, a store or plain frames are paced by FNextDue, analysed into FWaterfall and
 * flagged by FNewData, and the refresh timer turns that flag into a drawing. The control handlers
 * pass a changed value to FWaterfall and write it to the ini section at once. FLoading holds them
 * back while the constructor fills the controls, so it must stay set until the settings are
 * loaded.
 */
#include "displays/forms/KlsFFTDisplay3D.h"

#include "devices/core/WavIO.h"
#include "displays/forms/DisplayFeeds.h"
#include "displays/forms/DisplayPaintBox.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString Fft3DSection = QStringLiteral("FFTlDisplay3D");

QTimer *singleShot(QObject *Owner, int Ms)
{
    auto *t = new QTimer(Owner);
    t->setInterval(Ms);
    t->setSingleShot(true);
    return t;
}

} // namespace

TFFTDisplay3DForm::TFFTDisplay3DForm(QWidget *Owner)
    : TFFTDisplay3DForm(Owner, QRect())
{
}

TFFTDisplay3DForm *TFFTDisplay3DForm::CreatePlaced(QWidget *Owner, const QRect &Rect)
{
    return new TFFTDisplay3DForm(Owner, Rect);
}

TFFTDisplay3DForm::TFFTDisplay3DForm(QWidget *Owner, const QRect &Placed)
    : QWidget(Owner)
    , FPlacement(Fft3DSection)
{
    // The signals are connected before the controls get their values, so without this flag loading
    // would write each changed setting straight back to the ini file.
    FLoading = true;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("#Caption"));

    Panel = new QWidget(this);
    Panel->setAutoFillBackground(true);
    QPalette pal = Panel->palette();
    pal.setColor(QPalette::Window, Qt::black);
    Panel->setPalette(pal);
    PaintBox = CreateDisplayArea(Panel, BtnMenu, BtnClose);

    CfgPanel = new QWidget(this);
    auto *cfg = new QGridLayout(CfgPanel);
    cfg->setContentsMargins(4, 2, 4, 2);
    cfg->setVerticalSpacing(2);
    cbxFFTSize = new QComboBox(CfgPanel);
    // Six sizes, 128 to 4096; LoadSettings computes an index into this list and relies on its
    // order.
    for (int s = 128; s <= 4096; s *= 2)
        cbxFFTSize->addItem(QString::number(s));
    cbxLength = new QComboBox(CfgPanel);
    // Four entries, 50 to 200 in steps of 50, which LoadSettings also turns into an index by
    // arithmetic.
    for (int n = 50; n <= 200; n += 50)
        cbxLength->addItem(QString::number(n));
    edFrom = new QSpinBox(CfgPanel);
    edFrom->setRange(0, 96000);
    edTo = new QSpinBox(CfgPanel);
    edTo->setRange(100, 22000);
    cfg->addWidget(new QLabel(QStringLiteral("#LabelSize"), CfgPanel), 0, 0);
    cfg->addWidget(cbxFFTSize, 0, 1);
    cfg->addWidget(new QLabel(QStringLiteral("#LabelLength"), CfgPanel), 1, 0);
    cfg->addWidget(cbxLength, 1, 1);
    cfg->addWidget(new QLabel(QStringLiteral("#LabelFrom"), CfgPanel), 0, 2);
    cfg->addWidget(edFrom, 0, 3);
    cfg->addWidget(new QLabel(QStringLiteral("#LabelTo"), CfgPanel), 1, 2);
    cfg->addWidget(edTo, 1, 3);
    cfg->setColumnStretch(4, 1);
    BtnCfgOk = new QPushButton(QStringLiteral("OK"), CfgPanel);
    cfg->addWidget(BtnCfgOk, 0, 5, 2, 1, Qt::AlignVCenter);
    CfgPanel->hide();

    // The corner controls over the picture.
    GainTrackBar = new QSlider(Qt::Vertical, Panel);
    GainTrackBar->setRange(-40, 40);
    dbPanel = new QLabel(Panel);
    dbPanel->setStyleSheet(QStringLiteral("color: silver"));
    dbPanel->setAlignment(Qt::AlignCenter);
    SpeedTrackBar = new QSlider(Qt::Vertical, Panel);
    // The slider holds the negated interval in milliseconds, so its upper end, -1, is the fastest
    // setting and -100 the slowest.
    SpeedTrackBar->setRange(-100, -1);
    BtnGainSpeed = new QPushButton(QStringLiteral("#BtnGainSpeed"), Panel);
    BtnAxis = new QPushButton(QStringLiteral("#BtnAxis"), Panel);
    CheckBoxPanel = new QWidget(Panel);
    CheckBoxPanel->setAutoFillBackground(true);
    // The form's own colours, not the black of the picture: set role by
    // role, since an untouched palette would inherit the picture's.
    QPalette own = palette();
    // Setting a role to its own colour marks it as explicitly set, which stops the parent's black
    // from being inherited.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text})
        own.setColor(role, own.color(role));
    CheckBoxPanel->setPalette(own);
    auto *boxes = new QVBoxLayout(CheckBoxPanel);
    boxes->setContentsMargins(4, 2, 4, 2);
    cbLogF = new QCheckBox(QStringLiteral("#cbLogF"), CheckBoxPanel);
    cbLogA = new QCheckBox(QStringLiteral("#cbLogA"), CheckBoxPanel);
    boxes->addWidget(cbLogF);
    boxes->addWidget(cbLogA);
    for (QWidget *w : {static_cast<QWidget *>(GainTrackBar), static_cast<QWidget *>(dbPanel),
                       static_cast<QWidget *>(SpeedTrackBar), static_cast<QWidget *>(CheckBoxPanel)})
        w->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel, 1);
    layout->addWidget(CfgPanel);

    // Runs only while spectra arrive: a window that is fed nothing costs
    // nothing.
    RefreshTimer = new QTimer(this);
    RefreshTimer->setInterval(10);
    // Starting a running single-shot timer begins its wait again, so each use of a control keeps
    // the controls open for another five seconds.
    GainSpeedTimer = singleShot(this, 5000);
    AxisTimer = singleShot(this, 5000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });
    connect(GainSpeedTimer, &QTimer::timeout, this, [this] { GainSpeedTimerTimer(); });
    connect(AxisTimer, &QTimer::timeout, this, [this] { AxisTimerTimer(); });
    connect(cbLogF, &QCheckBox::toggled, this, [this] { cbLogFClick(); });
    connect(cbLogA, &QCheckBox::toggled, this, [this] { cbLogAClick(); });
    connect(SpeedTrackBar, &QSlider::valueChanged, this, [this] { SpeedTrackBarChange(); });
    connect(GainTrackBar, &QSlider::valueChanged, this, [this] { GainTrackBarChange(); });
    connect(cbxFFTSize, &QComboBox::currentIndexChanged, this, [this] { cbxFFTSizeChange(); });
    connect(cbxLength, &QComboBox::currentIndexChanged, this, [this] { cbxLengthChange(); });
    connect(edFrom, &QSpinBox::valueChanged, this, [this] { edFromChange(); });
    connect(edTo, &QSpinBox::valueChanged, this, [this] { edToChange(); });
    connect(BtnGainSpeed, &QPushButton::clicked, this, [this] { BtnGainSpeedClick(); });
    connect(BtnAxis, &QPushButton::clicked, this, [this] { BtnAxisClick(); });
    connect(BtnCfgOk, &QPushButton::clicked, this, [this] { BtnCfgOkClick(); });
    BtnMenu->OnClick = [this](QObject *) { BtnMenuClick(); };
    BtnClose->OnClick = [this](QObject *) { close(); };
    PaintBox->OnResize = [this](QObject *) { PaintBoxResize(); };
    PaintBox->OnClick = [this](QObject *) { CfgPanel->hide(); };

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsfftdisplay3d.txr"));

    GainTrackBar->setValue(20);
    SpeedTrackBar->setValue(-50);
    dbPanel->setText(QString::number(GainTrackBar->value()));
    LoadSettings();
    FPlacement.Apply(this, QSize(500, 500), QSize(250, 150), Placed);
    // Hidden until showEvent decides by the window style.
    BtnClose->hide();
    FLoading = false;
}

TFFTDisplay3DForm::~TFFTDisplay3DForm()
{
    // The rectangle was last tracked by a move, resize, show or close event; here it reaches the
    // ini file.
    FPlacement.Store();
}

void TFFTDisplay3DForm::LoadSettings()
{
    // Expects FLoading to be set, as in the constructor; otherwise the handlers would save and
    // redraw while the controls are still being filled.
    TIniFile ini(CfgIniFileName());
    int e = 0;
    // Counts the doublings from 256 that fit into the stored size, which gives the list index.
    // 1024 passes 256, 512 and 1024 and ends at index 3, the entry 1024. A size between two
    // entries goes down to the lower one, 300 to 256; anything below 256 gives 128, and the limit
    // of 5 stops at 4096.
    for (const int size = ini.ReadInteger(Fft3DSection, QStringLiteral("Size"), 256); e < 5 && (256 << e) <= size;)
        ++e;
    cbxFFTSize->setCurrentIndex(e);
    // Whole fifties become the index: 100 gives 2 and then index 1, and 170 is cut to 3, the entry
    // 150. The clamp turns 20 into the first entry and 900 into the last.
    cbxLength->setCurrentIndex(std::clamp(ini.ReadInteger(Fft3DSection, QStringLiteral("NumGraph"), 100) / 50, 1, 4) - 1);
    cbLogF->setChecked(ini.ReadInteger(Fft3DSection, QStringLiteral("FrequencyLog"), 0) != 0);
    cbLogA->setChecked(ini.ReadInteger(Fft3DSection, QStringLiteral("AmplitudeLog"), 0) != 0);
    // A value the edit cannot take falls back to its default.
    const int low = ini.ReadInteger(Fft3DSection, QStringLiteral("FrequencyLow"), 0);
    edFrom->setValue(low >= edFrom->minimum() && low <= edFrom->maximum() ? low : 0);
    const int high = ini.ReadInteger(Fft3DSection, QStringLiteral("FrequencyHigh"), 22000);
    edTo->setValue(high >= edTo->minimum() && high <= edTo->maximum() ? high : 22000);
    GainTrackBar->setValue(ini.ReadInteger(Fft3DSection, QStringLiteral("Gain"), 20));
    // The slider limits the value to its range, so a stored 500 becomes -100, an interval of 100
    // ms, and a stored 0 becomes 1 ms.
    SpeedTrackBar->setValue(-ini.ReadInteger(Fft3DSection, QStringLiteral("Interval"), 50));
    // Handlers leave the picture alone while loading: apply it here.
    FWaterfall.SetSize(cbxFFTSize->currentText().toInt());
    FWaterfall.SetNumPlots(cbxLength->currentText().toInt());
    FWaterfall.LogF = cbLogF->isChecked();
    FWaterfall.LogA = cbLogA->isChecked();
    FWaterfall.FrequencyLow = edFrom->value();
    FWaterfall.FrequencyHigh = edTo->value();
    FWaterfall.GainDb = GainTrackBar->value();
    FWaterfall.IntervalMs = -SpeedTrackBar->value();
    dbPanel->setText(QString::number(GainTrackBar->value()));
}

void TFFTDisplay3DForm::WriteSetting(const char *Key, int Value)
{
    TIniFile(CfgIniFileName()).WriteInteger(Fft3DSection, QString::fromLatin1(Key), Value);
}

bool TFFTDisplay3DForm::Drawable() const
{
    // The bitmap is null until the paint box has had its first resize with a real area.
    return isVisible() && !isMinimized() && !PaintBox->size().isEmpty() && !PaintBox->Bitmap.isNull();
}

void TFFTDisplay3DForm::FeedFromDevice(TWavIO *Device)
{
    if (!Device)
        return;
    const int64_t t = Device->GetTime();
    if (!Drawable()) {
        // The time base moves along while nothing can be drawn, so a window that reappears does
        // not work through a backlog of missed intervals.
        FNextDue = t;
        return;
    }
    // The first feed just sets the starting time; a spectrum follows one interval later.
    if (FNextDue < 0)
        FNextDue = t;
    // FNextDue holds the time the running interval began, not the time it ends. With 50 ms and a
    // value of 1000, a call at 1030 returns and one at 1050 goes on.
    if (t - FNextDue < FWaterfall.IntervalMs)
        return;
    FBuffer.resize(FWaterfall.Size());
    // On failure FNextDue has not moved yet, so the next call tries again at once.
    if (!Device->LiveFloat(FBuffer.data(), FWaterfall.Size()))
        return;
    // Adding the interval instead of taking the current time keeps the average rate: a spectrum
    // due at 1050 but taken at 1080 still leaves the following one due at 1100.
    FNextDue += FWaterfall.IntervalMs;
    FWaterfall.Analyse(FBuffer.data(), FWaterfall.Size(), Device->Channels() > 1);
    NewSpectrum();
}

bool TFFTDisplay3DForm::Due(bool Timed)
{
    // The same pacing as in FeedFromDevice, but by the system clock. The interval counts as used
    // as soon as this returns true, whether or not the caller then gets any frames.
    const int64_t t = kls::clock().now();
    if (Timed && !Drawable()) {
        FNextDue = t;
        return false;
    }
    // A first timed call ends at the interval test below, while an untimed one goes through.
    if (FNextDue < 0)
        FNextDue = t;
    if (Timed && t - FNextDue < FWaterfall.IntervalMs)
        return false;
    // Untimed calls move the time base by one interval as well.
    FNextDue += FWaterfall.IntervalMs;
    return true;
}

void TFFTDisplay3DForm::Store(const TStereoFrame *Frames, int Count, bool Stereo)
{
    // Empty input leaves the waterfall and the refresh timer untouched.
    if (!Frames || Count <= 0)
        return;
    FWaterfall.Analyse(Frames, Count, Stereo);
    NewSpectrum();
}

void TFFTDisplay3DForm::NewSpectrum()
{
    // Set even for a hidden window: the spectrum is kept in the waterfall, and showEvent draws it.
    FNewData = true;
    // A running timer is left alone, since restarting it with each spectrum would keep putting off
    // its tick when feeds come faster than 10 ms.
    if (isVisible() && !RefreshTimer->isActive())
        RefreshTimer->start();
}

void TFFTDisplay3DForm::FeedFrames(const TStereoFrame *Frames, int High, bool Timed, bool Stereo)
{
    // High is an index, so 1023 means 1024 frames; -1 means none, which Store ignores.
    if (Due(Timed))
        Store(Frames, High + 1, Stereo);
}

void TFFTDisplay3DForm::FeedFromLoader(TWavLoad *Loader, int64_t Position, bool Timed)
{
    // Due comes last in the test because it uses up an interval; a null loader must not do that.
    if (!Loader || !Due(Timed))
        return;
    // The size can have changed since the last feed, so the buffer is fitted before each read.
    FBuffer.resize(FWaterfall.Size());
    ReadDisplayFrames(Loader, Position, FBuffer.data(), int(FBuffer.size()));
    Store(FBuffer.data(), int(FBuffer.size()), Loader->Stereo());
}

void TFFTDisplay3DForm::FeedFromStore(TWavTmp *Store_, int64_t FirstFrame, bool Timed, bool Stereo)
{
    // The parameter has its underscore because a plain Store would hide the method called below.
    if (!Store_ || !Due(Timed))
        return;
    FBuffer.resize(FWaterfall.Size());
    ReadDisplayFrames(Store_, FirstFrame, Stereo, FBuffer.data(), int(FBuffer.size()));
    Store(FBuffer.data(), int(FBuffer.size()), Stereo);
}

void TFFTDisplay3DForm::SetSampleRate(int Rate)
{
    if (Rate < 1)
        return;
    // Kept for a window that cannot be drawn too, whose next show draws with it.
    FWaterfall.SampleRate = Rate;
    if (Drawable())
        Draw();
}

void TFFTDisplay3DForm::RedrawIfVisible()
{
    if (isVisible())
        Draw();
}

void TFFTDisplay3DForm::Clear()
{
    FWaterfall.Clear();
    // A negative value makes the next feed take its own time as the start, whichever clock it
    // counts by. The picture on the screen stays until something draws again.
    FNextDue = -1;
}

void TFFTDisplay3DForm::SetInterval(int Ms)
{
    // Goes through the slider, whose handler sets the waterfall and the ini entry. 250 is limited
    // to 100 ms and 0 to 1 ms; an unchanged position raises no signal and writes nothing.
    SpeedTrackBar->setValue(std::clamp(-Ms, SpeedTrackBar->minimum(), SpeedTrackBar->maximum()));
}

void TFFTDisplay3DForm::Draw()
{
    if (PaintBox->Bitmap.isNull())
        return;
    QPainter p(&PaintBox->Bitmap);
    // A painter on an image does not take over the widget's font by itself.
    p.setFont(PaintBox->font());
    FWaterfall.Draw(p, PaintBox->Bitmap.width(), PaintBox->Bitmap.height());
    // The painter has to let go of the image before the box paints from it.
    p.end();
    PaintBox->update();
}

void TFFTDisplay3DForm::RefreshTimerTimer()
{
    // A tick that finds nothing new ends the ticking until the next spectrum.
    if (!FNewData) {
        RefreshTimer->stop();
        return;
    }
    // One drawing serves all spectra that arrived since the last tick.
    FNewData = false;
    Draw();
}

void TFFTDisplay3DForm::cbLogFClick()
{
    // Restarted before the loading test, so a click keeps the check boxes open for another five
    // seconds.
    AxisTimer->start();
    if (FLoading)
        return;
    FWaterfall.LogF = cbLogF->isChecked();
    WriteSetting("FrequencyLog", FWaterfall.LogF ? 1 : 0);
    RedrawIfVisible();
}

void TFFTDisplay3DForm::cbLogAClick()
{
    AxisTimer->start();
    if (FLoading)
        return;
    FWaterfall.LogA = cbLogA->isChecked();
    WriteSetting("AmplitudeLog", FWaterfall.LogA ? 1 : 0);
    RedrawIfVisible();
}

void TFFTDisplay3DForm::SpeedTrackBarChange()
{
    GainSpeedTimer->start();
    // Set before the loading test, unlike the values in the other handlers; LoadSettings sets it
    // once more at its end.
    FWaterfall.IntervalMs = -SpeedTrackBar->value();
    if (FLoading)
        return;
    WriteSetting("Interval", FWaterfall.IntervalMs);
    RedrawIfVisible();
}

void TFFTDisplay3DForm::GainTrackBarChange()
{
    GainSpeedTimer->start();
    dbPanel->setText(QString::number(GainTrackBar->value()));
    if (FLoading)
        return;
    FWaterfall.GainDb = GainTrackBar->value();
    WriteSetting("Gain", FWaterfall.GainDb);
}

void TFFTDisplay3DForm::cbxFFTSizeChange()
{
    if (FLoading)
        return;
    // The sample buffer is not touched here; the feeds fit it to the new size themselves.
    FWaterfall.SetSize(cbxFFTSize->currentText().toInt());
    WriteSetting("Size", FWaterfall.Size());
    RedrawIfVisible();
}

void TFFTDisplay3DForm::cbxLengthChange()
{
    if (FLoading)
        return;
    FWaterfall.SetNumPlots(cbxLength->currentText().toInt());
    // What is saved is the count the waterfall reports after the change, not the text of the list.
    WriteSetting("NumGraph", FWaterfall.NumPlots());
    RedrawIfVisible();
}

namespace {

// Coarser steps for higher frequencies.
int frequencyStep(int Hz) { return Hz >= 10000 ? 1000 : Hz >= 1000 ? 500 : Hz < 100 ? 10 : 100; }

} // namespace

void TFFTDisplay3DForm::edFromChange()
{
    if (FLoading)
        return;
    // The step follows the value just reached: from 900 a step of 100 leads to 1000, and from
    // there 500 leads to 1500.
    edFrom->setSingleStep(frequencyStep(edFrom->value()));
    FWaterfall.FrequencyLow = edFrom->value();
    WriteSetting("FrequencyLow", edFrom->value());
    RedrawIfVisible();
}

void TFFTDisplay3DForm::edToChange()
{
    if (FLoading)
        return;
    // Going down works the same way: 10000 steps by 1000 to 9000, and from there by 500 to 8500.
    edTo->setSingleStep(frequencyStep(edTo->value()));
    FWaterfall.FrequencyHigh = edTo->value();
    WriteSetting("FrequencyHigh", edTo->value());
    RedrawIfVisible();
}

void TFFTDisplay3DForm::BtnGainSpeedClick()
{
    BtnGainSpeed->hide();
    SpeedTrackBar->show();
    GainTrackBar->show();
    dbPanel->show();
    // The sliders give way to their button again after five seconds without a change.
    GainSpeedTimer->start();
}

void TFFTDisplay3DForm::GainSpeedTimerTimer()
{
    SpeedTrackBar->hide();
    GainTrackBar->hide();
    dbPanel->hide();
    BtnGainSpeed->show();
}

void TFFTDisplay3DForm::BtnAxisClick()
{
    BtnAxis->hide();
    CheckBoxPanel->show();
    // Each click on a check box restarts this wait, and its end brings the button back.
    AxisTimer->start();
}

void TFFTDisplay3DForm::AxisTimerTimer()
{
    CheckBoxPanel->hide();
    BtnAxis->show();
}

void TFFTDisplay3DForm::BtnMenuClick()
{
    CfgPanel->setVisible(!CfgPanel->isVisible());
}

void TFFTDisplay3DForm::BtnCfgOkClick()
{
    CfgPanel->hide();
}

void TFFTDisplay3DForm::PaintBoxResize()
{
    const QSize s = PaintBox->size();
    // A new QImage has undefined pixels, so the Draw below must follow at once. An empty box gets
    // a null image, which Draw and Drawable test for.
    PaintBox->Bitmap = s.isEmpty() ? QImage() : QImage(s, QImage::Format_RGB32);
    PlaceOverlays();
    Draw();
}

void TFFTDisplay3DForm::PlaceOverlays()
{
    // Everything here lies over the picture, outside any layout, and must be placed by hand after
    // each change of size.
    const int w = Panel->width(), h = Panel->height();
    BtnClose->move(w - BtnClose->width(), 0);
    for (QPushButton *b : {BtnGainSpeed, BtnAxis})
        b->resize(b->sizeHint());
    BtnGainSpeed->move(0, h - BtnGainSpeed->height());
    BtnAxis->move(w - BtnAxis->width(), h - BtnAxis->height());
    // The bars leave 40 pixels free at the top but never shrink below 20: a height of 240 gives
    // bars of 200, a height of 50 gives 20.
    const int barHeight = std::max(h - 40, 20);
    GainTrackBar->setGeometry(0, h - barHeight, 20, barHeight);
    // The gain value sits directly above its slider; with a height of 240 it covers rows 24 to 39
    // and the slider starts at 40.
    dbPanel->setGeometry(0, h - barHeight - 16, 28, 16);
    SpeedTrackBar->setGeometry(22, h - barHeight, 20, barHeight);
    CheckBoxPanel->resize(CheckBoxPanel->sizeHint());
    CheckBoxPanel->move(w - CheckBoxPanel->width(), h - CheckBoxPanel->height());
}

void TFFTDisplay3DForm::resizeEvent(QResizeEvent *)
{
    // The paint box calls this again through PaintBoxResize when its own size changes, so the
    // controls end up matching the final panel.
    PlaceOverlays();
    FPlacement.Track(this);
}

void TFFTDisplay3DForm::moveEvent(QMoveEvent *)
{
    FPlacement.Track(this);
}

void TFFTDisplay3DForm::showEvent(QShowEvent *)
{
    BtnClose->setVisible(FPlacement.Borderless());
    FWaterfall.SetSize(cbxFFTSize->currentText().toInt());
    FWaterfall.SetNumPlots(cbxLength->currentText().toInt());
    PlaceOverlays();
    Draw();
    // The Draw above already showed whatever was stored while the window was hidden, so no tick
    // has to repeat it.
    FNewData = false;
    FPlacement.Track(this);
}

void TFFTDisplay3DForm::closeEvent(QCloseEvent *e)
{
    RefreshTimer->stop();
    // Tracked before OnClose runs, while the geometry is still that of the open window; the form
    // is deleted after the event and its destructor stores the rectangle.
    FPlacement.Track(this);
    if (OnClose)
        OnClose(this);
    e->accept();
}
