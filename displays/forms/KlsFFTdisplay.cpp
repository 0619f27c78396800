/*
 * Turns blocks of stereo frames into a spectrum picture and paints it into the paint box's bitmap.
 * The feeds gather frames and pass them to Analyse, which lets FPicture do the calculation and
 * then calls DrawFrame; mouse and option handlers change FPicture and redraw with the last channel
 * state. A one-second timer follows up: it ages the read-out, clears the holds and stops itself
 * when idle. Options travel from control to handler to FPicture and on to the ini. FShown keeps
 * that path from saving or drawing while showEvent loads the settings.
 */
#include "displays/forms/KlsFFTdisplay.h"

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
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// LoadSettings, SaveSettings and FPlacement share this section, so their key names must not
// collide.
const QString FftSection = QStringLiteral("FFTDisplay");

// An FFT size from the ini: 128..4096, rounded down to a power of two.
int sizeExponent(int Size)
{
    // Starting at 7 makes 128 the result for anything smaller, zero and negative values included.
    int e = 7;
    // Size 3000 climbs from 7 to 11, since 2048 fits and 4096 does not; testing e first caps
    // larger sizes at 12.
    while (e < 12 && (1 << (e + 1)) <= Size)
        ++e;
    return e;
}

} // namespace

TFFTDisplayForm::TFFTDisplayForm(QWidget *Owner)
    : TFFTDisplayForm(Owner, QRect())
{
}

TFFTDisplayForm *TFFTDisplayForm::CreatePlaced(QWidget *Owner, const QRect &Rect)
{
    return new TFFTDisplayForm(Owner, Rect);
}

TFFTDisplayForm::TFFTDisplayForm(QWidget *Owner, const QRect &Placed)
    : QWidget(Owner)
    , FPlacement(FftSection)
{
    // Closing therefore destroys the form, and the destructor stores the placement; whoever keeps
    // a pointer has to drop it when OnClose fires.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("#Caption"));

    FFTPanel = new QWidget(this);
    FFTPanel->setAutoFillBackground(true);
    // BtnMenu and BtnClose are unset until this call and are used further down, so it has to stay
    // ahead of the handlers.
    FFTPaintBox = CreateDisplayArea(FFTPanel, BtnMenu, BtnClose);
    // Without tracking Qt reports moves only while a button is held, and the read-out has to
    // follow the free pointer.
    FFTPaintBox->setMouseTracking(true);

    CfgPanel = new QWidget(this);
    auto *cfg = new QGridLayout(CfgPanel);
    cfg->setContentsMargins(4, 2, 4, 2);
    cfg->setVerticalSpacing(2);
    // Builds one option row and hands the new spin box and value panel back through the
    // references, so the member pointers are unset before their row is added.
    auto add = [&](int row, const QString &caption, QSpinBox *&ud, QLabel *&panel, int min, int max) {
        cfg->addWidget(new QLabel(caption, CfgPanel), row, 0);
        panel = CreateValuePanel(CfgPanel);
        // Wide enough for the longest value, "200 dB".
        panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(QStringLiteral("200 dB")) + 8);
        cfg->addWidget(panel, row, 1);
        ud = CreateUpDown(CfgPanel, min, max);
        cfg->addWidget(ud, row, 2);
    };
    // The spin box holds the exponent, not the size: 7..12 stands for 128..4096 frames.
    add(0, QStringLiteral("#LabelSize"), FFTSizeUpDown, FFTSizePanel, 7, 12);
    add(1, QStringLiteral("#LabelSpeed"), SpeedUpDown, SpeedPanel, 1, 50);
    // Steps of 20 dB, so 2..10 reads as 40 to 200 dB.
    add(2, QStringLiteral("#LabelRange"), RangeUpDown, RangePanel, 2, 10);
    BtnCorr = new QPushButton(QStringLiteral("#Correction"), CfgPanel);
    BtnCorr->setCheckable(true);
    cbLED = new QCheckBox(QStringLiteral("#cbLED"), CfgPanel);
    cbBlack = new QCheckBox(QStringLiteral("#cbBlack"), CfgPanel);
    cbLogX = new QCheckBox(QStringLiteral("#cbLogX"), CfgPanel);
    cbMinMax = new QCheckBox(QStringLiteral("#cbMinMax"), CfgPanel);
    cbStereo = new QCheckBox(QStringLiteral("#cbStereo"), CfgPanel);
    cfg->addWidget(cbLogX, 0, 3);
    cfg->addWidget(cbMinMax, 1, 3);
    cfg->addWidget(cbStereo, 2, 3);
    cfg->addWidget(cbLED, 0, 4);
    cfg->addWidget(cbBlack, 1, 4);
    cfg->addWidget(BtnCorr, 2, 4, Qt::AlignLeft);
    // The empty column 5 takes the spare width and pushes the OK button to the right edge.
    cfg->setColumnStretch(5, 1);
    BtnOk = new QPushButton(QStringLiteral("OK"), CfgPanel);
    cfg->addWidget(BtnOk, 0, 6, 3, 1, Qt::AlignVCenter);
    CfgPanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FFTPanel, 1);
    layout->addWidget(CfgPanel);

    // Ticks only while there is something to measure or to clear: a window
    // that shows nothing new costs nothing.
    RefreshTimer = new QTimer(this);
    // One tick a second is also the resolution of the time-outs in RefreshTimerTimer.
    RefreshTimer->setInterval(1000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });

    // Connected after the controls are built, so building them runs no handler. From here on a
    // value set by code runs its handler just as a user's click does.
    connect(FFTSizeUpDown, &QSpinBox::valueChanged, this, [this] { FFTSizeUpDownClick(); });
    connect(SpeedUpDown, &QSpinBox::valueChanged, this, [this] { SpeedUpDownClick(); });
    connect(RangeUpDown, &QSpinBox::valueChanged, this, [this] { RangeUpDownClick(); });
    connect(BtnCorr, &QPushButton::toggled, this, [this] { BtnCorrClick(); });
    connect(cbLED, &QCheckBox::toggled, this, [this] { cbLEDClick(); });
    connect(cbBlack, &QCheckBox::toggled, this, [this] { cbBlackClick(); });
    connect(cbLogX, &QCheckBox::toggled, this, [this] { cbLogXClick(); });
    connect(cbMinMax, &QCheckBox::toggled, this, [this] { cbMinMaxClick(); });
    connect(cbStereo, &QCheckBox::toggled, this, [this] { cbStereoClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    BtnMenu->OnClick = [this](QObject *) { BtnMenuClick(); };
    BtnClose->OnClick = [this](QObject *) { close(); };
    FFTPaintBox->OnResize = [this](QObject *) { FFTPanelResize(); };
    FFTPaintBox->OnClick = [this](QObject *) { CfgPanel->hide(); };
    FFTPaintBox->OnDblClick = [this](QObject *) { FFTPaintBoxDblClick(); };
    FFTPaintBox->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { FFTPaintBoxMouseDown(b, x, y); };
    FFTPaintBox->OnMouseMove = [this](Qt::MouseButton, int x, int y) { FFTPaintBoxMouseMove(x, y); };
    FFTPaintBox->OnMouseUp = [this](Qt::MouseButton, int x, int y) { FFTPaintBoxMouseUp(x, y); };

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsfftdisplay.txr"));

    // Placed is a null rectangle when the form comes from the public constructor.
    FPlacement.Apply(this, QSize(500, 300), QSize(410, 150), Placed);
    BtnClose->setVisible(FPlacement.Borderless());
}

TFFTDisplayForm::~TFFTDisplayForm()
{
    FPlacement.Store();
}

// Sets each control and then calls its handler directly, because a control that already holds the
// loaded value sends no signal. showEvent clears FShown first; otherwise the first handler would
// save the half-loaded state over the ini.
void TFFTDisplayForm::LoadSettings()
{
    TIniFile ini(CfgIniFileName());
    const int e = sizeExponent(ini.ReadInteger(FftSection, QStringLiteral("Size"), 4096));
    // Set here because FFTSizeUpDownClick leaves FUserSize alone while FShown is false. An ini
    // size of 1000 gives exponent 9 and so 512.
    FUserSize = 1 << e;
    FFTSizeUpDown->setValue(e);
    FFTSizeUpDownClick();
    // QSpinBox pulls a value outside its range to the nearest limit, so a stray ini number cannot
    // get past it.
    SpeedUpDown->setValue(ini.ReadInteger(FftSection, QStringLiteral("Speed"), 30));
    SpeedUpDownClick();
    RangeUpDown->setValue(ini.ReadInteger(FftSection, QStringLiteral("Range"), 9));
    RangeUpDownClick();
    BtnCorr->setChecked(ini.ReadInteger(FftSection, QStringLiteral("Correction"), 1) != 0);
    cbLogX->setChecked(ini.ReadInteger(FftSection, QStringLiteral("Log"), 1) != 0);
    cbMinMax->setChecked(ini.ReadInteger(FftSection, QStringLiteral("MinMax"), 0) != 0);
    cbBlack->setChecked(ini.ReadInteger(FftSection, QStringLiteral("Black"), 1) != 0);
    cbStereo->setChecked(ini.ReadInteger(FftSection, QStringLiteral("Stereo"), 1) != 0);
    cbLED->setChecked(ini.ReadInteger(FftSection, QStringLiteral("LED"), 0) != 0);
    // Toggles only run their handlers on a change; these set what they hold.
    BtnCorrClick();
    cbLogXClick();
    cbMinMaxClick();
    cbBlackClick();
    cbStereoClick();
    // Has to come after the size handler: with LED on it replaces the size text by 256, which
    // would otherwise show the user's size.
    cbLEDClick();
}

void TFFTDisplayForm::SaveSettings()
{
    if (!FShown)
        return;
    TIniFile ini(CfgIniFileName());
    // LED mode forces the size to 256. Skipping the key then keeps the user's own size in the ini
    // for the next start.
    if (!cbLED->isChecked())
        ini.WriteInteger(FftSection, QStringLiteral("Size"), FPicture.Size());
    ini.WriteInteger(FftSection, QStringLiteral("Speed"), SpeedUpDown->value());
    ini.WriteInteger(FftSection, QStringLiteral("Range"), RangeUpDown->value());
    ini.WriteInteger(FftSection, QStringLiteral("LED"), cbLED->isChecked() ? 1 : 0);
    ini.WriteInteger(FftSection, QStringLiteral("Correction"), BtnCorr->isChecked() ? 1 : 0);
    ini.WriteInteger(FftSection, QStringLiteral("Log"), cbLogX->isChecked() ? 1 : 0);
    ini.WriteInteger(FftSection, QStringLiteral("MinMax"), cbMinMax->isChecked() ? 1 : 0);
    ini.WriteInteger(FftSection, QStringLiteral("Black"), cbBlack->isChecked() ? 1 : 0);
    ini.WriteInteger(FftSection, QStringLiteral("Stereo"), cbStereo->isChecked() ? 1 : 0);
}

// Tells whether a feed is worth reading. Qt counts a minimised window as visible, hence the
// separate test, and a null bitmap cannot be painted on.
bool TFFTDisplayForm::Drawable() const
{
    return isVisible() && !isMinimized() && !FFTPaintBox->size().isEmpty() && !FFTPaintBox->Bitmap.isNull();
}

void TFFTDisplayForm::FeedFromDevice(TWavIO *Device)
{
    if (!Device || !Drawable())
        return;
    const int64_t time = Device->GetTime();
    // The difference may have either sign, because a device clock can restart and the other feeds
    // store kls::clock() time in the same field. Going from 60000 back to 5 gives 59995 and
    // passes, where a signed test would block the feed for a minute.
    if (std::llabs(time - FPicture.LastFeedTime) < 10)
        return;
    // Noted before the read, so a failed read also waits out the 10 ms.
    FPicture.LastFeedTime = time;
    FBuffer.resize(FPicture.Size());
    if (Device->LiveFloat(FBuffer.data(), FPicture.Size()))
        Analyse(FBuffer.data(), FPicture.Size(), true, Device->Channels() > 1);
}

void TFFTDisplayForm::FeedFrames(const TStereoFrame *Frames, int High, bool Stereo)
{
    // Noted even when nothing can be drawn, as in the store and loader feeds.
    FPicture.LastFeedTime = kls::clock().now();
    // High is an index, so 1023 means 1024 frames; -1 gives a count of 0, which Analyse turns
    // away.
    if (Drawable())
        Analyse(Frames, High + 1, true, Stereo);
}

void TFFTDisplayForm::FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo)
{
    FPicture.LastFeedTime = kls::clock().now();
    if (!Store || !Drawable())
        return;
    FBuffer.resize(FPicture.Size());
    ReadDisplayFrames(Store, FirstFrame, Stereo, FBuffer.data(), int(FBuffer.size()));
    // Average is false for a block read at a position, and Analyse passes the same false on to
    // DrawFrame as Incremental.
    Analyse(FBuffer.data(), int(FBuffer.size()), false, Stereo);
}

void TFFTDisplayForm::FeedFromLoader(TWavLoad *Loader, int64_t Position)
{
    FPicture.LastFeedTime = kls::clock().now();
    if (!Loader || !Drawable())
        return;
    FBuffer.resize(FPicture.Size());
    ReadDisplayFrames(Loader, Position, FBuffer.data(), int(FBuffer.size()));
    Analyse(FBuffer.data(), int(FBuffer.size()), false, Loader->Stereo());
}

void TFFTDisplayForm::Analyse(const TStereoFrame *Frames, int Count, bool Average, bool Stereo)
{
    if (!isVisible() || isMinimized() || !Frames || Count <= 0)
        return;
    // The result is kept rather than the Stereo argument, so redraws without new frames use the
    // channel state the picture reported.
    FLastStereo = FPicture.Analyse(Frames, Count, Average, Stereo);
    DrawFrame(FLastStereo, Average);
}

void TFFTDisplayForm::DrawFrame(bool TwoChannels, bool Incremental)
{
    // Every feed, clearing and read-out draws: the refresh timer follows up.
    if (isVisible() && !RefreshTimer->isActive())
        RefreshTimer->start();
    if (!Drawable())
        return;
    QPainter p(&FFTPaintBox->Bitmap);
    // A painter on an image does not take over the widget's font by itself.
    p.setFont(FFTPaintBox->font());
    FPicture.DrawFrame(p, FFTPaintBox->Bitmap.width(), FFTPaintBox->Bitmap.height(), TwoChannels, Incremental);
    // The painter has to let go of the bitmap before the paint box shows it.
    p.end();
    FFTPaintBox->update();
}

void TFFTDisplayForm::SetSampleRate(int Rate)
{
    FPicture.SetSampleRate(Rate);
}

// Zeroing LastFeedTime lets the next live block through as soon as the device time is 10 ms or
// more. A hidden window only has its state reset; showEvent draws it later.
void TFFTDisplayForm::ResetAnalysis(bool ClearSpectra)
{
    FPicture.LastFeedTime = 0;
    FPicture.FeedCount = 0;
    FPicture.RateHz = 40;
    FPicture.Weight = 5.0f;
    FPicture.ClearTraces(ClearSpectra, kls::clock().now());
    if (isVisible()) {
        FFTPanel->update();
        DrawFrame(FLastStereo, false);
    }
}

void TFFTDisplayForm::Redraw()
{
    DrawFrame(FLastStereo, false);
}

// Does nothing while settings load; showEvent calls it again once FShown is set. HoldResetTime
// starts the wait after which RefreshTimerTimer clears the holds, and the redraw makes sure that
// timer runs.
void TFFTDisplayForm::ApplyFFTSize(int Size)
{
    if (!FShown)
        return;
    FPicture.SetSize(Size);
    FPicture.HoldResetTime = kls::clock().now();
    FFTPanel->update();
    DrawFrame(FLastStereo, false);
}

void TFFTDisplayForm::FFTSizeUpDownClick()
{
    const int size = 1 << FFTSizeUpDown->value();
    if (FShown)
        FUserSize = size;
    FFTSizePanel->setText(QString::number(size));
    ApplyFFTSize(size);
    SaveSettings();
}

// The speed has no field in FPicture: the timer reads the spin box at each tick, so a change works
// from the next tick on.
void TFFTDisplayForm::SpeedUpDownClick()
{
    SpeedPanel->setText(QString::number(SpeedUpDown->value()));
    SaveSettings();
}

void TFFTDisplayForm::RangeUpDownClick()
{
    // The loaded default of 9 shows as 180 dB.
    FPicture.Range = RangeUpDown->value();
    RangePanel->setText(QString::number(20 * FPicture.Range) + QStringLiteral(" dB"));
    if (FShown)
        DrawFrame(FLastStereo, false);
    SaveSettings();
}

void TFFTDisplayForm::cbMinMaxClick()
{
    FPicture.MinMax = cbMinMax->isChecked();
    // A change of this mode drops the traces, whereas cbLogXClick merely redraws them.
    FPicture.ClearTraces(false, kls::clock().now());
    if (FShown)
        DrawFrame(FLastStereo, false);
    SaveSettings();
}

void TFFTDisplayForm::cbLogXClick()
{
    FPicture.LogX = cbLogX->isChecked();
    if (FShown)
        DrawFrame(FLastStereo, false);
    SaveSettings();
}

void TFFTDisplayForm::cbBlackClick()
{
    FPicture.Black = cbBlack->isChecked();
    // SetPanelColour reads FPicture.Black, so the flag has to be set before.
    SetPanelColour();
    if (FShown)
        DrawFrame(FLastStereo, false);
    SaveSettings();
}

void TFFTDisplayForm::cbStereoClick()
{
    FPicture.StereoWanted = cbStereo->isChecked();
    SaveSettings();
    if (FShown)
        DrawFrame(FLastStereo, false);
}

void TFFTDisplayForm::BtnCorrClick()
{
    FPicture.Correction = BtnCorr->isChecked();
    FPicture.ClearTraces(false, kls::clock().now());
    if (FShown)
        DrawFrame(FLastStereo, false);
    SaveSettings();
}

// LED bars work at a fixed size of 256 with the line options disabled. FUserSize is untouched: a
// user size of 2048 becomes 256 with LED on and 2048 again with LED off.
void TFFTDisplayForm::cbLEDClick()
{
    const bool led = cbLED->isChecked();
    FPicture.LED = led;
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget *w : {static_cast<QWidget *>(BtnCorr), static_cast<QWidget *>(FFTSizeUpDown),
                       static_cast<QWidget *>(cbMinMax), static_cast<QWidget *>(cbLogX)})
        w->setEnabled(!led);
    // The read-out's cross stands in for the pointer over the line spectrum.
    FFTPaintBox->setCursor(led ? Qt::ArrowCursor : Qt::BlankCursor);
    const int size = led ? 256 : FUserSize;
    FFTSizePanel->setText(QString::number(size));
    // Must precede SaveSettings. On switching LED off the picture still has size 256, and saving
    // first would write that over the user's size.
    ApplyFFTSize(size);
    SaveSettings();
}

void TFFTDisplayForm::BtnOkClick()
{
    CfgPanel->hide();
    // Each option was saved when it changed; the button mainly closes the panel.
    SaveSettings();
}

void TFFTDisplayForm::BtnMenuClick()
{
    CfgPanel->setVisible(!CfgPanel->isVisible());
}

void TFFTDisplayForm::RefreshTimerTimer()
{
    // Taken before Tick, so the stop test at the end judges the interval just over, whatever Tick
    // leaves in FeedCount.
    const bool fed = FPicture.FeedCount > 0;
    FPicture.Tick(SpeedUpDown->value());
    const int64_t t = kls::clock().now();
    // An X of -1 means no read-out. With one tick a second it disappears between 3 and about 4
    // seconds after the last move.
    if (FPicture.Cursor.X >= 0 && t - FLastMouseTime >= 3000) {
        FPicture.Cursor.X = FPicture.Cursor.Y = -1;
        DrawFrame(FLastStereo, false);
    }
    // Zero means no reset is pending. For a size change 400 ms before a tick, that tick is too
    // early and the one at 1400 ms clears the holds.
    if (FPicture.HoldResetTime != 0 && t - FPicture.HoldResetTime > 999) {
        FPicture.HoldResetTime = 0;
        FPicture.ClearHolds(FFTPaintBox->height());
        DrawFrame(FLastStereo, false);
    }
    // Nothing fed, no read-out shown and no holds to clear: the next drawing
    // starts the timer again.
    if (!fed && FPicture.Cursor.X < 0 && FPicture.HoldResetTime == 0)
        RefreshTimer->stop();
}

// The left button starts a zoom rectangle, except in LED mode or during a double click; any other
// button resets the zoom. Anchor and cursor start at the same point, so the rectangle begins
// empty.
void TFFTDisplayForm::FFTPaintBoxMouseDown(Qt::MouseButton Button, int X, int Y)
{
    auto &c = FPicture.Cursor;
    if (Button == Qt::LeftButton) {
        if (FPicture.LED || FDoubleClicked)
            return;
        c.AnchorX = c.X = X;
        c.AnchorY = c.Y = Y;
        c.Dragging = true;
        DrawFrame(FLastStereo, false);
        return;
    }
    FPicture.ResetZoom();
    FPicture.ClearTraces(false, kls::clock().now());
    DrawFrame(FLastStereo, false);
}

void TFFTDisplayForm::FFTPaintBoxMouseMove(int X, int Y)
{
    auto &c = FPicture.Cursor;
    if (c.Dragging) {
        c.X = X;
        c.Y = Y;
        DrawFrame(FLastStereo, false);
        return;
    }
    // Reports without real movement are dropped, so they neither redraw nor renew FLastMouseTime,
    // and the read-out can time out.
    if (FPicture.LED || (X == FLastMouseX && Y == FLastMouseY))
        return;
    FLastMouseX = X;
    FLastMouseY = Y;
    FLastMouseTime = kls::clock().now();
    c.Text = FPicture.ReadOut(X, Y, FFTPaintBox->width(), FFTPaintBox->height());
    c.X = X;
    c.Y = Y;
    DrawFrame(FLastStereo, true);
}

void TFFTDisplayForm::FFTPaintBoxMouseUp(int X, int Y)
{
    auto &c = FPicture.Cursor;
    if (c.Dragging && !FDoubleClicked) {
        c.Dragging = false;
        c.X = X;
        c.Y = Y;
        // The traces are cleared only if ZoomToRect reports a new zoom; the redraw removes the
        // rectangle in either case.
        if (FPicture.ZoomToRect(QPoint(c.AnchorX, c.AnchorY), QPoint(X, Y), FFTPaintBox->width(),
                                FFTPaintBox->height()))
            FPicture.ClearTraces(false, kls::clock().now());
        DrawFrame(FLastStereo, false);
    }
    // Reset at every release, so the next press can start a drag again.
    FDoubleClicked = false;
}

void TFFTDisplayForm::FFTPaintBoxDblClick()
{
    // Keeps the release that ends the double click from being taken as the end of a zoom drag.
    FDoubleClicked = true;
    FPicture.Cursor.Dragging = false;
    // Where the placement has no full view to toggle, a double click closes the window. Qt defers
    // the deletion, so this handler still returns normally.
    if (!FPlacement.ToggleFullView(this))
        close();
}

void TFFTDisplayForm::FFTPanelResize()
{
    const QSize s = FFTPaintBox->size();
    // A new QImage holds undefined pixels, so the redraw at the end is needed. An empty size gives
    // a null image, which Drawable refuses.
    FFTPaintBox->Bitmap = s.isEmpty() ? QImage() : QImage(s, QImage::Format_RGB32);
    FPicture.ClearTraces(false, kls::clock().now());
    // The holds are reset with the height of the box, so a new height calls for a new reset.
    FPicture.ClearHolds(s.height());
    BtnClose->move(FFTPanel->width() - BtnClose->width(), 0);
    DrawFrame(FLastStereo, false);
}

void TFFTDisplayForm::SetPanelColour()
{
    QPalette pal = FFTPanel->palette();
    pal.setColor(QPalette::Window, FPicture.Black ? Qt::black : Qt::white);
    FFTPanel->setPalette(pal);
}

void TFFTDisplayForm::resizeEvent(QResizeEvent *)
{
    // The close button is in no layout and has to be moved to the right edge by hand.
    BtnClose->move(FFTPanel->width() - BtnClose->width(), 0);
    FPlacement.Track(this);
}

void TFFTDisplayForm::moveEvent(QMoveEvent *)
{
    FPlacement.Track(this);
}

// Reloads the settings on every showing; nothing is lost, since each change was saved at once. The
// order matters: FShown is false while loading, and true before ApplyFFTSize, which would return
// at once otherwise.
void TFFTDisplayForm::showEvent(QShowEvent *)
{
    if (!FPlacement.Borderless())
        BtnClose->hide();
    FShown = false;
    LoadSettings();
    SetPanelColour();
    FPicture.ResetRate(SpeedUpDown->value());
    FShown = true;
    FPicture.FirstFrame = true;
    ApplyFFTSize(FPicture.LED ? 256 : FUserSize);
    RefreshTimer->start();
    FPlacement.Track(this);
}

void TFFTDisplayForm::closeEvent(QCloseEvent *e)
{
    // Records the last geometry before the owner is told and before the destructor stores it.
    FPlacement.Track(this);
    RefreshTimer->stop();
    if (OnClose)
        OnClose(this);
    e->accept();
}
