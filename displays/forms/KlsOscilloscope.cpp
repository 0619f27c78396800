/*
 * Draws short blocks of sample frames as a waveform and lets the user set its time base, gain,
 * trigger level and background. The four feed methods bring frames from a device, a recording, a
 * store or a loader into ShowFrames, which counts the feed, offers it to FTrace and paints an
 * accepted one into the paint box's Bitmap. Control handlers copy their values into FTrace or
 * FBlack, and a one-second timer turns the feed count into FRateHz. Showing the window loads the
 * settings, and its destructor saves them with the placement.
 */
#include "displays/forms/KlsOscilloscope.h"

#include "devices/core/WavIO.h"
#include "devices/core/WavType.h"
#include "displays/forms/DisplayFeeds.h"
#include "displays/forms/DisplayPaintBox.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <vector>

namespace {

const QString OscilloscopeSection = QStringLiteral("OscilloscopeDisplay");

} // namespace

TOscilloscopeDisplayForm::TOscilloscopeDisplayForm(QWidget *Owner)
    : TOscilloscopeDisplayForm(Owner, QRect())
{
}

TOscilloscopeDisplayForm *TOscilloscopeDisplayForm::CreatePlaced(QWidget *Owner, const QRect &Rect)
{
    return new TOscilloscopeDisplayForm(Owner, Rect);
}

TOscilloscopeDisplayForm::TOscilloscopeDisplayForm(QWidget *Owner, const QRect &Placed)
    : QWidget(Owner)
    , FPlacement(OscilloscopeSection)
{
    // Closing destroys the object, so a pointer to the form is no longer valid afterwards; OnClose
    // is the last chance to drop it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("#Caption"));

    OscilloScopePanel = new QWidget(this);
    OscilloScopePanel->setAutoFillBackground(true);
    OscilloscopePaintBox = CreateDisplayArea(OscilloScopePanel, BtnMenu, BtnClose);

    CfgPanel = new QWidget(this);
    // Two rows, so that the longer German captions fit the docked width.
    auto *cfg = new QGridLayout(CfgPanel);
    cfg->setContentsMargins(4, 2, 4, 2);
    cfg->setVerticalSpacing(2);
    // Builds one setting as caption, value panel and spin box in three neighbouring columns and
    // returns the last two through the reference arguments. An entry at column 0 fills 0 to 2, so
    // the next one in that row starts at 3.
    auto add = [&](int row, int col, const QString &caption, QSpinBox *&ud, QLabel *&panel, int min, int max) {
        cfg->addWidget(new QLabel(caption, CfgPanel), row, col);
        panel = CreateValuePanel(CfgPanel);
        cfg->addWidget(panel, row, col + 1);
        ud = CreateUpDown(CfgPanel, min, max);
        cfg->addWidget(ud, row, col + 2);
    };
    add(0, 0, QStringLiteral("#LabelTime"), TimeUpDown, TimePanel, 1, 6);
    add(0, 3, QStringLiteral("#LabelGain"), GainUpDown, GainPanel, 10, 100);
    add(1, 0, QStringLiteral("#LabelTrigger"), TriggerUpDown, TriggerPanel, -100, 100);
    cbBlack = new QCheckBox(QStringLiteral("#cbBlack"), CfgPanel);
    cfg->addWidget(cbBlack, 1, 3, 1, 3);
    // Column 6 takes the spare width, which pushes the OK button in column 7 to the right edge,
    // where it spans both rows.
    cfg->setColumnStretch(6, 1);
    BtnOk = new QPushButton(QStringLiteral("OK"), CfgPanel);
    cfg->addWidget(BtnOk, 0, 7, 2, 1, Qt::AlignVCenter);
    CfgPanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(OscilloScopePanel, 1);
    layout->addWidget(CfgPanel);

    // Measures the feed rate: it ticks only while feeds come.
    RefreshTimer = new QTimer(this);
    RefreshTimer->setInterval(1000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });

    // Connected after the ranges are set, so building the controls does not run the handlers.
    connect(TimeUpDown, &QSpinBox::valueChanged, this, [this] { TimeUpDownClick(); });
    connect(GainUpDown, &QSpinBox::valueChanged, this, [this] { GainUpDownClick(); });
    connect(TriggerUpDown, &QSpinBox::valueChanged, this, [this] { TriggerUpDownClick(); });
    connect(cbBlack, &QCheckBox::toggled, this, [this] { cbBlackClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    BtnMenu->OnClick = [this](QObject *) { BtnMenuClick(); };
    BtnClose->OnClick = [this](QObject *) { close(); };
    OscilloscopePaintBox->OnResize = [this](QObject *) { PaintBoxResize(); };
    OscilloscopePaintBox->OnClick = [this](QObject *) { CfgPanel->hide(); };
    OscilloscopePaintBox->OnDblClick = [this](QObject *) { PaintBoxDblClick(); };

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsoscilloscope.txr"));

    // Placement comes last because resizeEvent uses BtnClose and the panel, which must exist by
    // then.
    FPlacement.Apply(this, QSize(500, 200), QSize(410, 150), Placed);
    BtnClose->setVisible(FPlacement.Borderless());
}

// The child controls are still alive here, as QWidget deletes them only after this body, so their
// values can still be read.
TOscilloscopeDisplayForm::~TOscilloscopeDisplayForm()
{
    SaveSettings();
    FPlacement.Store();
}

// Sets the controls silently under FLoading, then runs the four handlers once by hand. The signals
// alone would not do: Qt sends none when a value stays the same, and the handlers return early
// while FLoading is set.
void TOscilloscopeDisplayForm::LoadSettings()
{
    TIniFile ini(CfgIniFileName());
    FLoading = true;
    TimeUpDown->setValue(ini.ReadInteger(OscilloscopeSection, QStringLiteral("Time"), 6));
    GainUpDown->setValue(ini.ReadInteger(OscilloscopeSection, QStringLiteral("Gain"), 10));
    TriggerUpDown->setValue(ini.ReadInteger(OscilloscopeSection, QStringLiteral("Trigger"), 1));
    cbBlack->setChecked(ini.ReadInteger(OscilloscopeSection, QStringLiteral("Black"), 1) != 0);
    FLoading = false;
    TimeUpDownClick();
    GainUpDownClick();
    TriggerUpDownClick();
    cbBlackClick();
}

void TOscilloscopeDisplayForm::SaveSettings()
{
    TIniFile ini(CfgIniFileName());
    ini.WriteInteger(OscilloscopeSection, QStringLiteral("Time"), TimeUpDown->value());
    ini.WriteInteger(OscilloscopeSection, QStringLiteral("Gain"), GainUpDown->value());
    ini.WriteInteger(OscilloscopeSection, QStringLiteral("Trigger"), TriggerUpDown->value());
    ini.WriteInteger(OscilloscopeSection, QStringLiteral("Black"), cbBlack->isChecked() ? 1 : 0);
}

// Painting needs a visible window and a non-null Bitmap; QPainter cannot draw on a null image.
bool TOscilloscopeDisplayForm::Drawable() const
{
    return isVisible() && !OscilloscopePaintBox->size().isEmpty() && !OscilloscopePaintBox->Bitmap.isNull();
}

void TOscilloscopeDisplayForm::FeedFromDevice(TWavIO *Device)
{
    if (!Device || !Drawable())
        return;
    const int64_t now = Device->GetTime();
    // Takes a new block only after a full span has passed since the last one. The absolute
    // difference also lets feeding go on when the device time jumps back, for example from 90000
    // to 0 after a restart.
    if (std::llabs(now - FLastDeviceTime) < FTrace.SpanMs())
        return;
    std::vector<TStereoFrame> buffer(FTrace.BufferFrames());
    if (!Device->LiveFloat(buffer.data(), FTrace.BufferFrames()))
        return;
    // Remembered only after a successful read, so a failed one is tried again at the next call.
    FLastDeviceTime = now;
    ShowFrames(buffer.data(), int(buffer.size()), true);
}

void TOscilloscopeDisplayForm::FeedFrames(const TStereoFrame *Frames, int High)
{
    // High is an index, not a count: 1023 means 1024 frames.
    if (Drawable())
        ShowFrames(Frames, High + 1, true);
}

void TOscilloscopeDisplayForm::FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo)
{
    if (!Store || !Drawable())
        return;
    std::vector<TStereoFrame> buffer(FTrace.BufferFrames());
    ReadDisplayFrames(Store, FirstFrame, Stereo, buffer.data(), int(buffer.size()));
    // Passes Trigger as false, unlike the device and recording feeds, because the block belongs to
    // a given position in the document.
    ShowFrames(buffer.data(), int(buffer.size()), false);
}

void TOscilloscopeDisplayForm::FeedFromLoader(TWavLoad *Loader, int64_t Position)
{
    if (!Loader || !Drawable())
        return;
    std::vector<TStereoFrame> buffer(FTrace.BufferFrames());
    ReadDisplayFrames(Loader, Position, buffer.data(), int(buffer.size()));
    ShowFrames(buffer.data(), int(buffer.size()), false);
}

void TOscilloscopeDisplayForm::ShowFrames(const TStereoFrame *Frames, int Count, bool Trigger)
{
    // Counted before Accept, so FRateHz measures the feeds that arrive, including those the trace
    // turns down.
    ++FFeedCount;
    if (!RefreshTimer->isActive())
        RefreshTimer->start();
    if (!Drawable())
        return;
    if (!FTrace.Accept(Frames, Count, Trigger))
        return;
    QPainter p(&OscilloscopePaintBox->Bitmap);
    FTrace.DrawTrace(p, OscilloscopePaintBox->width(), OscilloscopePaintBox->height(), true, FBlack, FRateHz);
    p.end();
    OscilloscopePaintBox->update();
}

// Ignores rates below 1 and an unchanged rate. Otherwise it reruns the time handler, so that the
// trace, the caption and OnSpanChanged listeners follow the new rate.
void TOscilloscopeDisplayForm::SetSampleRate(int Rate)
{
    if (Rate < 1 || Rate == FTrace.SampleRate())
        return;
    FTrace.SetSampleRate(Rate);
    TimeUpDownClick();
}

// Repaints from what FTrace already holds, without new frames and without counting a feed.
void TOscilloscopeDisplayForm::Redraw()
{
    if (OscilloscopePaintBox->Bitmap.isNull())
        return;
    QPainter p(&OscilloscopePaintBox->Bitmap);
    FTrace.DrawTrace(p, OscilloscopePaintBox->width(), OscilloscopePaintBox->height(), false, FBlack, FRateHz);
    p.end();
    OscilloscopePaintBox->update();
}

void TOscilloscopeDisplayForm::TimeUpDownClick()
{
    if (FLoading)
        return;
    FTrace.SetTimePosition(TimeUpDown->value());
    TimePanel->setText(QString::number(FTrace.TimeBaseMs()) + QStringLiteral(" ms"));
    if (isVisible())
        Redraw();
    // Told last, when FTrace already has the new time position, so a listener can read the new
    // span.
    if (OnSpanChanged)
        OnSpanChanged(this);
}

void TOscilloscopeDisplayForm::GainUpDownClick()
{
    if (FLoading)
        return;
    const int pos = GainUpDown->value();
    // The spin box counts tenths: 25 gives a gain of 2.5, and the panel text is put together as 25
    // / 10, a point and 25 % 10.
    FTrace.Gain = pos / 10.0;
    GainPanel->setText(QString::number(pos / 10) + QLatin1Char('.') + QString::number(pos % 10));
    if (isVisible())
        Redraw();
}

void TOscilloscopeDisplayForm::TriggerUpDownClick()
{
    if (FLoading)
        return;
    // Percent becomes a fraction, so -50 gives -0.5. The existing picture is not redrawn.
    FTrace.TriggerLevel = TriggerUpDown->value() / 100.0;
    TriggerPanel->setText(QString::number(TriggerUpDown->value()) + QLatin1Char('%'));
}

void TOscilloscopeDisplayForm::cbBlackClick()
{
    if (FLoading)
        return;
    FBlack = cbBlack->isChecked();
    QPalette pal = OscilloScopePanel->palette();
    pal.setColor(QPalette::Window, FBlack ? Qt::black : Qt::white);
    OscilloScopePanel->setPalette(pal);
    if (isVisible())
        Redraw();
}

void TOscilloscopeDisplayForm::BtnOkClick()
{
    CfgPanel->hide();
    SaveSettings();
}

void TOscilloscopeDisplayForm::BtnMenuClick()
{
    CfgPanel->setVisible(!CfgPanel->isVisible());
}

// Averages the old rate with the last second's count in whole numbers: from 0, a steady 20 feeds a
// second gives 10, then 15, then 17. A second without feeds stops the timer and leaves FRateHz as
// it was; the next ShowFrames starts it again.
void TOscilloscopeDisplayForm::RefreshTimerTimer()
{
    if (FFeedCount > 0)
        FRateHz = (FRateHz + FFeedCount) / 2;
    else
        RefreshTimer->stop();
    FFeedCount = 0;
}

void TOscilloscopeDisplayForm::PaintBoxResize()
{
    const QSize s = OscilloscopePaintBox->size();
    // A new QImage has undefined pixels, so Redraw must follow at once. An empty size gives a null
    // image, which Redraw and Drawable both check for.
    OscilloscopePaintBox->Bitmap = s.isEmpty() ? QImage() : QImage(s, QImage::Format_RGB32);
    Redraw();
}

void TOscilloscopeDisplayForm::PaintBoxDblClick()
{
    if (!FPlacement.ToggleFullView(this))
        close();
}

void TOscilloscopeDisplayForm::resizeEvent(QResizeEvent *)
{
    // The close button is in no layout of this form, so it is moved to the panel's top right
    // corner by hand.
    BtnClose->move(OscilloScopePanel->width() - BtnClose->width(), 0);
    FPlacement.Track(this);
}

void TOscilloscopeDisplayForm::moveEvent(QMoveEvent *)
{
    FPlacement.Track(this);
}

void TOscilloscopeDisplayForm::showEvent(QShowEvent *)
{
    if (!FPlacement.Borderless())
        BtnClose->hide();
    // The window counts as visible by now, so the handlers run by LoadSettings also redraw the
    // trace.
    LoadSettings();
    FFeedCount = 0;
    FRateHz = 0;
    FPlacement.Track(this);
}

void TOscilloscopeDisplayForm::closeEvent(QCloseEvent *e)
{
    // The placement is recorded before OnClose runs and stored later by the destructor.
    FPlacement.Track(this);
    if (OnClose)
        OnClose(this);
    e->accept();
}
