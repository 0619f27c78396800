// The master panel at the side of the main window: the master volume, pan
// and mute of a mixer line kept in step with the mixer, the place of the
// mini spectrum, the device buttons, the CD player, and the playing speed
// and pitch, which set up the resampler and the transposers the transport
// runs every play block through.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "displays/core/KlsFFTDisplayMini.h"
#include "filters/core/tools/WavTransposeBase.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/ImageList.h"
#include "mainwindow/forms/KlsEventHook.h"
#include "mainwindow/forms/KlsMainGlyphs.h"
#include "mainwindow/forms/KlsCDPlayer.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxVTrackBar.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/dsp/WavResample.h"

#include <QAction>
#include <QBoxLayout>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The usual width; BtnMasterClick widens the panel beyond this when the CD player needs more room.
constexpr int PanelWidth = 140;
// Full scale of both bars: the volume runs from 0 to 100 and the pan from -100 to 100, so the
// handlers divide by the bar's Max() to get fractions.
constexpr int VolumeMax = 100;
// Where the mini spectrum paints: 24 bands of 3 pixels, 13 rows of 2.
constexpr QSize MiniSpectrumSize{80, 30};
// The space sub-panel is laid out for at least this height.
constexpr int MinSpaceHeight = 140;
// The session-time strip as designed.
constexpr int SessionTimeHeight = 18;
// Where the level meter's area starts: below the side buttons.
constexpr QPoint MeterAreaOffset{2, 24};

// The mini spectrum's paint box: fed with the meters' frames, it shows the
// levels at most every 20 ms, and then draws only the bands whose lit rows
// changed, copied from two cached pictures (every LED lit, every LED dark).
class TMiniSpectrumBox final : public QWidget {
public:
    explicit TMiniSpectrumBox(QWidget *Parent) : QWidget(Parent), FMini(this)
    {
        setObjectName(QStringLiteral("FFTMiniPaintBox"));
        // paintEvent covers the whole exposed area with the dark picture, so Qt need not clear the
        // background first, which would flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Frames go into the analysis on every call, even when the display is skipped, so the levels
    // shown next include what arrived in between.
    void Feed(const TStereoFrame *Frames, int Count)
    {
        FMini.Feed(Frames, Count);
        const qint64 now = kls::clock().now();
        // A negative FPainted means nothing was shown yet, so the first call passes. After that,
        // levels shown at 1000 hold back a call at 1015 and let one at 1020 through.
        if (FPainted >= 0 && now - FPainted < 20)
            return;
        FPainted = now;
        ShowLevels();
    }
    // Shows the cleared levels at once, past the 20 ms limit: after the last frames no further
    // call need come that would do it.
    void Reset()
    {
        FMini.Reset();
        ShowLevels();
    }
    const TFFTDisplayMini &Mini() const { return FMini; }

protected:
    void paintEvent(QPaintEvent *Event) override
    {
        // The two pictures are rebuilt only when the box changes size or the analyser's row count
        // differs from the one they were drawn with. The first paint builds them too, since FDark
        // starts as a null pixmap.
        if (FDark.size() != size() || FRows != FMini.Rows) {
            FRows = FMini.Rows;
            for (const bool lit : {false, true}) {
                QPixmap picture(size());
                picture.fill(QColor(0, 0, 0));
                QPainter p(&picture);
                FMini.PaintAll(p, lit);
                // Painting must end before the pixmap is assigned to the member, as a pixmap that
                // is still being painted on cannot simply be shared.
                p.end();
                (lit ? FLit : FDark) = picture;
            }
        }
        QPainter p(this);
        // Only the exposed part is copied, at the same coordinates in picture and widget. The dark
        // picture goes first, so LEDs that went out are covered without being drawn one by one.
        const QRect area = Event->rect();
        p.drawPixmap(area, FDark, area);
        for (int band = 0; band < TFFTDisplayMini::Bands; ++band) {
            // Takes the band's rows from 0 up to its lit count, limited to the rows the pictures
            // hold, and cuts them to the exposed area; a silent or unexposed band gives an empty
            // rectangle and is skipped.
            const QRect lit = TFFTDisplayMini::BandRows(band, 0, std::min(FShown[size_t(band)], FRows)) & area;
            if (!lit.isEmpty())
                p.drawPixmap(lit, FLit, lit);
        }
    }

private:
    // Asks for the rows of each band whose lit count changed.
    void ShowLevels()
    {
        // Collects the areas of the changed bands and asks for one repaint. For a band going from
        // 4 lit rows to 9, or back from 9 to 4, just the rows between 4 and 9 are added, as those
        // below keep their state.
        QRect changed;
        for (int band = 0; band < TFFTDisplayMini::Bands; ++band) {
            int &shown = FShown[size_t(band)];
            const int level = FMini.GetLevel(band);
            if (level == shown)
                continue;
            changed |= TFFTDisplayMini::BandRows(band, std::min(level, shown), std::max(level, shown));
            // Recorded before the repaint happens: paintEvent draws from FShown and not from the
            // analyser, so the picture matches the area asked for even if new frames arrive
            // meanwhile.
            shown = level;
        }
        // Cut to the widget, so that a change wholly outside it causes no repaint.
        changed &= rect();
        if (!changed.isEmpty())
            update(changed);
    }

    TFFTDisplayMini FMini;
    // Clock value of the last display through Feed; -1 until there was one.
    qint64 FPainted = -1;
    // Lit rows per band as last handed to the display, the base ShowLevels compares new levels
    // with.
    std::array<int, TFFTDisplayMini::Bands> FShown {};
    QPixmap FDark, FLit;
    // Row count FDark and FLit were drawn for; 0 until the first paint.
    int FRows = 0;
};

// Ratios of -12 .. +12 semitones, built by repeated multiplication; the
// octaves are exact.
double SemitoneRatio(int Semitones)
{
    // Values beyond an octave are limited to it, so the result stays between 0.5 and 2.0.
    const int k = std::clamp(Semitones, -12, 12);
    if (k == 12)
        return 2.0;
    if (k == -12)
        return 0.5;
    // The loop works on the size of the step alone, and a downward step takes the reciprocal at
    // the end. For 3 the factor is applied three times, giving about 1.1892; -3 gives 1 / 1.1892,
    // about 0.8409; 0 skips the loop and gives 1.0.
    double r = 1.0;
    for (int i = 0; i < std::abs(k); ++i)
        r *= 1.059463094;
    return k < 0 ? 1.0 / r : r;
}

// The mute picture: a loudspeaker (play side) or a microphone (record
// side), struck through while muted.
QPixmap MutePicture(int Index)
{
    // Index holds two facts: odd means the record side, and 2 or more means muted. So 0 is the
    // loudspeaker, 1 the microphone, 2 and 3 the same two struck through. ShowMixerMute builds the
    // number.
    QPixmap p(22, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QColor(40, 40, 40));
    g.setBrush(QColor(90, 90, 90));
    if (Index % 2 == 0) {
        const QPointF speaker[] = {{2, 6}, {6, 6}, {11, 2}, {11, 14}, {6, 10}, {2, 10}};
        g.drawPolygon(speaker, 6);
        g.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // from -60 over 120 degrees gives the sound wave on the right of the loudspeaker.
        g.drawArc(QRectF(8, 4, 8, 8), -60 * 16, 120 * 16);
    } else {
        g.drawRoundedRect(QRectF(7, 1, 6, 9), 3, 3);
        g.setBrush(Qt::NoBrush);
        // Half a turn from nine o'clock through the bottom: the holder below the microphone.
        g.drawArc(QRectF(5, 4, 10, 9), 180 * 16, 180 * 16);
        g.drawLine(QPointF(10, 13), QPointF(10, 15));
    }
    if (Index >= 2) {
        g.setPen(QPen(QColor(220, 0, 0), 2));
        g.drawLine(QPointF(2, 2), QPointF(19, 14));
    }
    return p;
}

// Raises Fn when a mouse button other than the left one is released on it.
class TRightReleaseFilter : public QObject {
public:
    TRightReleaseFilter(QObject *Parent, std::function<void()> Fn) : QObject(Parent), FFn(std::move(Fn)) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // The release is consumed after the call, so the watched widget does not act on it as
        // well.
        if (Event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(Event)->button() != Qt::LeftButton) {
            FFn();
            return true;
        }
        // The press is swallowed to match: otherwise the widget would see a press whose release
        // never reaches it.
        if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(Event)->button() != Qt::LeftButton)
            return true;
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FFn;
};

// A label that is clicked.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A disabled label does nothing, which BindMixerMaster relies on when it disables the mute
        // picture for want of a usable mute control.
        if (e->button() == Qt::LeftButton && isEnabled() && OnClick)
            OnClick();
    }
};

// Tries the control types in order of preference and returns the first one found, so a line with
// both a volume and a fader is driven through its volume. A null line or one without such a
// control gives null, which callers take as "no slider here".
TAudioMixerControl *VolumeControlOf(const TAudioMixerLine *Line)
{
    if (!Line)
        return nullptr;
    for (TAudioMixerControlType type : {mctVolume, mctFader, mctSlider})
        if (TAudioMixerControl *c = Line->FindControl(type, -1, -1))
            return c;
    return nullptr;
}

// Maps a control's raw value to 0 .. 1 within its own range. The limits are turned to double
// before subtracting, so a range as wide as the whole 32-bit integer cannot overflow, and an empty
// range gives 0 instead of a division by zero.
double Normalised(const TAudioMixerControl &C, int Index)
{
    const double span = double(C.Maximum()) - C.Minimum();
    return span <= 0 ? 0.0 : (double(C.GetValue(Index)) - C.Minimum()) / span;
}

int32_t Raw(const TAudioMixerControl &C, double X)
{
    return int32_t(std::lrint((double(C.Maximum()) - C.Minimum()) * std::clamp(X, 0.0, 1.0) + C.Minimum()));
}

// The button belongs to Parent, which deletes it; the geometry is in Parent's coordinates and no
// layout manages it.
TVclxButton *SmallButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    b->setGeometry(Geometry);
    return b;
}

} // namespace

// Builds the panel once, hidden; BtnMasterClick decides later what is shown. The main panel, the
// device buttons, the speed label and the document area must already exist, as they are moved into
// new parents here. Handlers are attached after the bars got their start values where a change
// would otherwise run them too early.
void TMainForm::BuildMasterPanel()
{
    // The panel stands left of the documents.
    auto *column = qobject_cast<QBoxLayout *>(centralWidget()->layout());
    auto *client = new QWidget(centralWidget());
    client->setObjectName(QStringLiteral("ClientPanel"));
    auto *row = new QHBoxLayout(client);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (column) {
        // The position is read before the document area is taken out, so the new client widget
        // lands in exactly that place between its neighbours, with the same claim on spare height.
        const int at = column->indexOf(MdiArea);
        column->removeWidget(MdiArea);
        column->insertWidget(at, client, 1);
    }
    MasterPanel->setParent(client);
    MasterPanel->setFixedWidth(PanelWidth);
    row->addWidget(MasterPanel);
    MasterPanel->hide();
    // The order of insertion is the order on screen: master panel, effects area, documents. The
    // documents alone get a stretch factor and so take the remaining width.
    BuildMasterEffectsArea(row);
    row->addWidget(MdiArea, 1);

    auto *box = new QVBoxLayout(MasterPanel);
    box->setContentsMargins(2, 2, 2, 2);
    box->setSpacing(3);

    // Device buttons: play above, record below.
    MasterAudioDevicePanel = new QWidget(MasterPanel);
    MasterAudioDevicePanel->setObjectName(QStringLiteral("MasterAudioDevicePanel"));
    auto *grid = new QGridLayout(MasterAudioDevicePanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    for (int i = 0; i < 5; ++i) {
        // Each pass places one play button in row 0 and the record button of the same number in
        // row 1, so the pairs stand above each other.
        for (auto [buttons, r] : {std::pair{&BtnPlayDev, 0}, std::pair{&BtnRecDev, 1}}) {
            TVclxButton *b = (*buttons)[size_t(i)];
            b->setParent(MasterAudioDevicePanel);
            b->setFixedSize(25, 18);
            grid->addWidget(b, r, i);
        }
    }
    box->addWidget(MasterAudioDevicePanel);

    MasterSpacePanel = new QWidget(MasterPanel);
    MasterSpacePanel->setObjectName(QStringLiteral("MasterSpacePanel"));
    // The children of this panel are placed by hand and not by a layout, so they have to be moved
    // at each change of size.
    new TEventHook(MasterSpacePanel, [this](QEvent *Event) {
        if (Event->type() == QEvent::Resize)
            MasterSpacePanelResize();
        return false;
    });
    BtnMixerPlay = SmallButton(MasterSpacePanel, "BtnMixerPlay", QStringLiteral("P"), {2, 2, 24, 20});
    BtnMixerRecord = SmallButton(MasterSpacePanel, "BtnMixerRecord", QStringLiteral("R"), {28, 2, 24, 20});
    BtnMixerSelectChannel = SmallButton(MasterSpacePanel, "BtnMixerSelectChannel", QStringLiteral("..."), {54, 2, 24, 20});
    BtnMixerPlay->SetGroupIndex(103);
    BtnMixerRecord->SetGroupIndex(103);
    // Play is the starting side. BindMixerMaster, ShowMixerMute and the line menu read the side
    // from whether this button is down.
    BtnMixerPlay->SetDown(true);
    SetComponentTag(BtnMixerPlay, 1);
    BtnMixerPlay->SetHint(QStringLiteral("#HintBtnMixerPlay"));
    BtnMixerRecord->SetHint(QStringLiteral("#HintBtnMixerRecord"));
    BtnMixerSelectChannel->SetHint(QStringLiteral("#HintBtnMixerSelectChannel"));
    MasterVolumeTrackBar = new TVclxVTrackBar(MasterSpacePanel);
    MasterVolumeTrackBar->setObjectName(QStringLiteral("MasterVolumeTrackBar"));
    MasterVolumeTrackBar->SetMin(0);
    MasterVolumeTrackBar->SetMax(VolumeMax);
    MasterVolumeTrackBar->setGeometry(108, 2, 26, 100);
    MasterVolumePanTrackBar = new TVclxHTrackBar(MasterSpacePanel);
    MasterVolumePanTrackBar->setObjectName(QStringLiteral("MasterVolumePanTrackBar"));
    // Negative is left, positive right, 0 the centre.
    MasterVolumePanTrackBar->SetMin(-VolumeMax);
    MasterVolumePanTrackBar->SetMax(VolumeMax);
    MasterVolumePanTrackBar->setGeometry(2, 104, 104, 20);
    auto *mute = new TClickLabel(MasterSpacePanel);
    mute->setObjectName(QStringLiteral("MixerMuteImage"));
    mute->setGeometry(110, 106, 24, 16);
    mute->setPixmap(MutePicture(0));
    mute->OnClick = [this] { MixerMuteImageClick(); };
    MixerMuteImage = mute;
    // The tag of the mute picture holds the mute value last shown or set, 0 for sound on;
    // MixerMuteImageClick flips it and the volume handler reads it.
    SetComponentTag(MixerMuteImage, 0);
    // FeedMiniSpectrum and MiniSpectrumLevel cast this pointer back to TMiniSpectrumBox without a
    // check, so no other kind of widget may be put here.
    FFTMiniPaintBox = new TMiniSpectrumBox(MasterSpacePanel);
    FFTMiniPaintBox->setGeometry(2, MinSpaceHeight - MiniSpectrumSize.height(), MiniSpectrumSize.width(),
                                 MiniSpectrumSize.height());
    // The space takes the height the other sub-panels leave.
    box->addWidget(MasterSpacePanel, 1);

    // Starts empty: BindMixerMaster clears and refills it whenever the side, the device or the
    // line changes. A right click on the volume bar and the \"...\" button open the same menu.
    MasterVolumeTrackBarPopupMenu = new QMenu(this);
    MasterVolumeTrackBarPopupMenu->setObjectName(QStringLiteral("MasterVolumeTrackBarPopupMenu"));
    MasterVolumeTrackBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MasterVolumeTrackBar, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        MasterVolumeTrackBarPopupMenu->popup(MasterVolumeTrackBar->mapToGlobal(At));
    });
    BtnMixerSelectChannel->OnClick = [this](QObject *) {
        MasterVolumeTrackBarPopupMenu->popup(BtnMixerSelectChannel->mapToGlobal(QPoint(0, BtnMixerSelectChannel->height())));
    };
    // The two sides' buttons and menus: KlsMainDevices.cpp.
    MasterVolumeTrackBar->OnChange = [this](QObject *) { MasterVolumeTrackBarChange(); };
    // Both bars share one handler, because volume and pan together make the left and right values
    // written to the mixer.
    MasterVolumePanTrackBar->OnChange = [this](QObject *) { MasterVolumeTrackBarChange(); };

    // Speed and pitch.
    MasterSpeedPanel = new QWidget(MasterPanel);
    MasterSpeedPanel->setObjectName(QStringLiteral("MasterSpeedPanel"));
    MasterSpeedPanel->setFixedHeight(44);
    MasterSpeedLabel->setParent(MasterSpeedPanel);
    MasterSpeedLabel->setGeometry(2, 0, 132, 16);
    // The caption takes the panel's width: "Geschwindigkeit 100%" needs it.
    new TEventHook(MasterSpeedPanel, [this](QEvent *Event) {
        if (Event->type() == QEvent::Resize)
            MasterSpeedLabel->setGeometry(2, 0, std::max(MasterSpeedPanel->width() - 4, 0), 16);
        return false;
    });
    // Starts disabled, since at 100 % there is no shifted pitch to hold; MasterSpeedTrackBarChange
    // enables it with another speed.
    BtnMasterSpeedTranspose = SmallButton(MasterSpeedPanel, "BtnMasterSpeedTranspose", QStringLiteral("#"), {110, 21, 24, 18});
    BtnMasterSpeedTranspose->SetGroupIndex(104);
    BtnMasterSpeedTranspose->SetAllowAllUp(true);
    BtnMasterSpeedTranspose->SetHint(QStringLiteral("#HoldPitch"));
    BtnMasterSpeedTranspose->setEnabled(false);
    // The new state comes from the stored choice and not from the button, and SetHoldPitch then
    // sets the button to match, so the two cannot drift apart.
    BtnMasterSpeedTranspose->OnClick = [this](QObject *) { SetHoldPitch(!LiveChain->HoldPitch); };
    MasterSpeedTrackBar = new TVclxHTrackBar(MasterSpeedPanel);
    MasterSpeedTrackBar->setObjectName(QStringLiteral("MasterSpeedTrackBar"));
    // The range is in percent, 10 to 200, which UpdateSpeedResampler divides by 100 into a factor
    // of 0.1 to 2.0.
    MasterSpeedTrackBar->SetMin(10);
    MasterSpeedTrackBar->SetMax(200);
    // Set before OnChange is attached, so the start value runs no handler.
    MasterSpeedTrackBar->SetPos(100);
    MasterSpeedTrackBar->SetHint(QStringLiteral("#HintMasterSpeed"));
    MasterSpeedTrackBar->setGeometry(2, 20, 104, 20);
    MasterSpeedTrackBar->OnChange = [this](QObject *) { MasterSpeedTrackBarChange(); };
    // A right click puts the speed back to normal. The filter is a child of the bar and is deleted
    // with it.
    MasterSpeedTrackBar->installEventFilter(
        new TRightReleaseFilter(MasterSpeedTrackBar, [this] { MasterSpeedTrackBar->SetPos(100); }));
    box->addWidget(MasterSpeedPanel);

    MasterPitchPanel = new QWidget(MasterPanel);
    MasterPitchPanel->setObjectName(QStringLiteral("MasterPitchPanel"));
    MasterPitchPanel->setFixedHeight(44);
    MasterPitchLabel = new QLabel(MasterPitchPanel);
    MasterPitchLabel->setObjectName(QStringLiteral("MasterPitchLabel"));
    MasterPitchLabel->setGeometry(2, 0, 130, 16);
    MasterPitchTrackBar = new TVclxHTrackBar(MasterPitchPanel);
    MasterPitchTrackBar->setObjectName(QStringLiteral("MasterPitchTrackBar"));
    // In semitones, one octave each way, the range SemitoneRatio covers.
    MasterPitchTrackBar->SetMin(-12);
    MasterPitchTrackBar->SetMax(12);
    MasterPitchTrackBar->SetPos(0);
    MasterPitchTrackBar->SetHint(QStringLiteral("#HintMasterPitch"));
    MasterPitchTrackBar->setGeometry(2, 20, 132, 20);
    MasterPitchTrackBar->OnChange = [this](QObject *) { MasterPitchTrackBarChange(); };
    // As with the speed, a right click returns to the neutral value, here 0.
    MasterPitchTrackBar->installEventFilter(
        new TRightReleaseFilter(MasterPitchTrackBar, [this] { MasterPitchTrackBar->SetPos(0); }));
    box->addWidget(MasterPitchPanel);

    SessionTimePanel = new QWidget(MasterPanel);
    SessionTimePanel->setObjectName(QStringLiteral("SessionTimePanel"));
    // The designed height is remembered in the tag, because ApplySessionTime shrinks the strip and
    // needs the height to restore it.
    SetComponentTag(SessionTimePanel, SessionTimeHeight);
    SessionTimePanel->setFixedHeight(SessionTimeHeight);
    auto *times = new QHBoxLayout(SessionTimePanel);
    times->setContentsMargins(2, 0, 2, 0);
    SessionTimeLabel = new QLabel(SessionTimePanel);
    SessionTimeLabel->setObjectName(QStringLiteral("SessionTimeLabel"));
    DayTimeLabel = new QLabel(SessionTimePanel);
    DayTimeLabel->setObjectName(QStringLiteral("DayTimeLabel"));
    DayTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(SessionTimeLabel);
    times->addWidget(DayTimeLabel);
    box->addWidget(SessionTimePanel);

    BtnMaster->OnClick = [this](QObject *) { BtnMasterClick(); };
    if (QAction *a = Item(QStringLiteral("MnuViewMaster")))
        connect(a, &QAction::triggered, this, [this] { MnuViewMasterClick(); });
    // Menu items paired with the pitch they choose. They move the bar instead of setting the
    // shifter themselves, so the caption, the shifter and playback follow in one place.
    for (const auto &[name, semitones] : {std::pair{"MnuRunPlayPitchNo", 0}})
        if (QAction *a = Item(QLatin1String(name)))
            connect(a, &QAction::triggered, this, [this, semitones] { MasterPitchTrackBar->SetPos(semitones); });
}

// The menu works through the button: it flips the button's state and then runs the same handler as
// a click, which reads that state.
void TMainForm::MnuViewMasterClick()
{
    BtnMaster->SetDown(!BtnMaster->Down());
    BtnMasterClick();
}

// Brings everything in line with the button's state: the sub-panels according to the settings, the
// mixer, which is opened when the panel appears and deleted when it goes, and then the saved
// setting. The mixer step comes before the visibility of its controls and the final layout, as
// both depend on whether there is a mixer.
void TMainForm::BtnMasterClick()
{
    const bool visible = BtnMaster->Down();
    for (QWidget *w : {MasterSpeedPanel, MasterPitchPanel, MasterAudioDevicePanel})
        w->hide();
    MasterPanel->setVisible(visible);
    // The effects area appears only along with the panel, and only if there is something to put in
    // it.
    ShowMasterEffectsArea(visible && (EffectsForm || PluginRack));
    ArrangeMasterEffectsArea();
    MasterSpeedPanel->setVisible(visible && Cfg.SpeedPitch);
    MasterPitchPanel->setVisible(visible && Cfg.SpeedPitch);
    ShowCDPlayer(visible && Cfg.CDPlayer);
    // The CD player keeps its own row of buttons: the panel widens for it.
    MasterPanel->setFixedWidth(std::max(PanelWidth, CDPlayerForm ? CDPlayerForm->minimumSizeHint().width() + 4 : 0));
    MasterAudioDevicePanel->setVisible(visible);
    // The captions are otherwise set only when the bars move or playback
    // starts: a panel built at start would show none.
    if (MasterPitchTrackBar->Pos() == 0)
        MasterPitchLabel->setText(Text(QStringLiteral("pitch")));
    UpdateSpeedLabel();

    if (visible && SoundOutputAvailable && Cfg.Mixer) {
        // A mixer that is already open is kept, so a repeated call with the panel visible neither
        // reopens it nor loses its dialog.
        if (!Mixer) {
            // Setting the device numbers to -1 makes the test below fail, so no mixer is created;
            // the lines chosen for both sides are dropped as well.
            if (!MixerAllowed)
                Cfg.MixerDevice = Cfg.MixerLine = Cfg.MixerRecorderDevice = Cfg.MixerRecorderLine = -1;
            if (Cfg.MixerDevice >= 0) {
                Mixer = new TAudioMixer(this);
                Mixer->ConfigFile = CfgIniFileName();
                // Beside the master panel (ShowMixerDialog), above the other windows.
                Mixer->SetDialogPosition(poDesigned);
                Mixer->DialogFormStyle = fsStayOnTop;
                Mixer->SetDevNr(Cfg.MixerDevice);
                MixerOpened = Mixer->Open();
                // If the saved device does not open, device 0 is tried. The setting changes only
                // when that succeeds, so a failure of both keeps the saved choice for another
                // time.
                if (!MixerOpened) {
                    Mixer->SetDevNr(0);
                    MixerOpened = Mixer->Open();
                    if (MixerOpened)
                        Cfg.MixerDevice = 0;
                }
                if (MixerOpened) {
                    BindMixerMaster();
                } else {
                    // A mixer that could not be opened is not kept: from here on, a null Mixer is
                    // the sign by which the menus and controls are hidden.
                    delete Mixer;
                    Mixer = nullptr;
                }
            }
        }
        for (const char *name : {"MnuToolsMixer", "MnuToolsMixerMasterSelect"})
            if (QAction *a = Item(QLatin1String(name)))
                a->setVisible(Mixer != nullptr);
    } else {
        // The order matters: the control pointers come from the mixer's own lines, so they are let
        // go before the mixer is deleted and would otherwise dangle.
        ReleaseMixerControls();
        // Its dialog closes with it and must not bind what goes.
        UnbindMixerEvents();
        delete Mixer;
        Mixer = nullptr;
        MixerOpened = false;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{MixerMuteImage, MasterVolumePanTrackBar, MasterVolumeTrackBar,
                                                       BtnMixerPlay, BtnMixerRecord, BtnMixerSelectChannel})
        w->setVisible(Mixer != nullptr);
    // Picks the picture for the current side, and works without a mute control too.
    ShowMixerMute();
    if (visible)
        MasterSpacePanelResize();

    // A non-zero tag, set by a caller beforehand, means the state was not chosen by the user: the
    // panel is switched, but the setting is left alone and the menus are not refreshed.
    if (ComponentTag(BtnMaster) == 0) {
        Cfg.MasterPanel = visible;
        RequestMenuRefresh();
        UpdateControls(true);
    }
    // The mark counts for one call only; the next click is a user's again.
    SetComponentTag(BtnMaster, 0);
}

// Lays the panel out from the bottom up: the mini spectrum, the pan bar above it, then the volume
// bar in the height that is left. Example: at a height of 200 the 30-pixel spectrum starts at 170
// and a 20-pixel pan bar at 149.
void TMainForm::MasterSpacePanelResize()
{
    const int height = std::max(MasterSpacePanel->height(), MinSpaceHeight);
    const QSize mini = FFTMiniPaintBox->size();
    FFTMiniPaintBox->setGeometry(2, height - mini.height(), mini.width(), mini.height());
    // Read after the move, so it is the new top edge of the spectrum, on which everything above is
    // based.
    const int remaining = FFTMiniPaintBox->y();
    // Without a mixer the bars and buttons are hidden, so only the spectrum needs its place.
    if (!Mixer)
        return;
    // The level meter's area: up to the volume bar, down to the pan bar.
    const int panTop = remaining - MasterVolumePanTrackBar->height() - 1;
    // A QRect made from two points includes both corners, hence the -1 on each side. With the
    // volume bar at x 108 and the pan bar at y 149, the area runs from (2, 24) to (107, 148) and
    // is 106 wide, which becomes the width of the pan bar.
    const QRect meter(MeterAreaOffset, QPoint(MasterVolumeTrackBar->x() - 1, panTop - 1));
    MasterVolumePanTrackBar->setGeometry(MasterVolumePanTrackBar->x(), panTop, meter.width(),
                                         MasterVolumePanTrackBar->height());
    const QRect select = BtnMixerSelectChannel->geometry();
    // Only the height changes: with the area ending at 148 and the select button at 21, the bar
    // becomes 127 high.
    MasterVolumeTrackBar->setGeometry(MasterVolumeTrackBar->x(), MasterVolumeTrackBar->y(), MasterVolumeTrackBar->width(),
                                      meter.bottom() - select.bottom());
    MixerMuteImage->move(MasterVolumeTrackBar->x(), panTop);
    // The error button lies over the volume bar and has to follow it.
    if (MixerErrorButton && MasterPanel->isVisible())
        PlaceMixerErrorButton();
}

void TMainForm::PlaceMixerErrorButton()
{
    // A square one pixel wider than the volume bar, centred on it.
    const QRect bar = MasterVolumeTrackBar->geometry();
    // A bar 26 wide and 127 high at (108, 2) gives a square of 27 at (107, 52).
    const int side = bar.width() + 1;
    MixerErrorButton->setGeometry(bar.left() - 1, bar.top() + (bar.height() - side) / 2, side, side);
}

void TMainForm::MixerErrorTimerTimer()
{
    if (!MixerErrorButton || !MasterPanel->isVisible())
        return;
    // Alternates between the picture and none. At the timer's 500 ms a full blink takes one
    // second, and nothing is toggled while the panel is hidden.
    MixerErrorButton->SetGlyph(MixerErrorButton->GetGlyph().isNull() ? MixerErrorImageList->Image(0) : QImage());
}

void TMainForm::MixerErrorButtonClick()
{
    if (!MixerErrorButton)
        return;
    // BindMixerMaster keeps the error text in the button's hint, so the message shown here always
    // matches the last binding.
    const QString text =
        MixerErrorButton->Hint() + QStringLiteral("\n\n") + Text(QStringLiteral("ErrAudioMixerQueryOpenMixer"));
    if (kls::messageBox(text, Text(QStringLiteral("Warning")), kls::MsgButtons::YesNo, kls::MsgIcon::Warning, 0, this)
        != kls::MsgResult::Yes)
        return;
    // Runs the wizard through its menu item, so this way in and the menu do the same thing.
    if (QAction *wizard = Item(QStringLiteral("MnuFileMixerWizard")))
        wizard->trigger();
}

// Takes the callbacks off the controls before forgetting them, so a later change in the mixer no
// longer reaches this form through a control it has dropped. The handlers for the bars and the
// mute picture test for null and do nothing afterwards.
void TMainForm::ReleaseMixerControls()
{
    for (TAudioMixerControl *c : {MixerVolumeControl, MixerMuteControl})
        if (c)
            c->OnChange = nullptr;
    MixerVolumeControl = MixerMuteControl = nullptr;
}

// Connects the panel to one line of the mixer for the side that is down: finds the destination and
// line, hooks the volume and mute controls, rebuilds the line menus and hints, and shows the
// present values. Works without a mixer too, leaving everything disabled. Returns the problems
// found, empty if there were none, and shows them on the blinking button.
QString TMainForm::BindMixerMaster()
{
    // Guards against being entered again while it runs, for instance through a callback it sets
    // off itself; such a call changes nothing and reports no error.
    if (MixerBinding)
        return QString();
    MixerBinding = true;
    ReleaseMixerControls();
    MixerMuteImage->setToolTip(QString());
    MasterVolumeTrackBarPopupMenu->clear();
    QMenu *select = nullptr;
    if (QAction *a = Item(QStringLiteral("MnuToolsMixerMasterSelect")))
        if ((select = a->menu()))
            select->clear();
    QString error;
    const bool play = BtnMixerPlay->Down();
    TAudioMixerDestination *dest = nullptr;
    if (Mixer && Mixer->Count() > 0) {
        const int index = play ? Mixer->DestinationPlayIndex() : Mixer->DestinationRecordIndex();
        dest = index >= 0 ? Mixer->GetDestination(index) : nullptr;
        if (!dest)
            error += Text(play ? QStringLiteral("ErrAudioMixerHasNoWaveOut") : QStringLiteral("ErrAudioMixerHasNoWaveIn"));
    }
    // A reference into the settings: each correction of the line below is thereby also the saved
    // choice for this side.
    int &lineIndex = play ? Cfg.MixerLine : Cfg.MixerRecorderLine;
    if (dest && !play) {
        // The selected recording source names the line.
        if (TAudioMixerControl *mux = Mixer->FindControl(mctMux, -1, -1)) {
            // Looks for the selected source from the last item down and stops at the first one
            // that is on, whether or not a line matches it. Without a match the stored line stays.
            for (int item = mux->ValueCount() - 1; item >= 0; --item) {
                if (mux->GetValue(item) <= 0)
                    continue;
                const QString text = mux->GetItemText(item).toLower();
                for (int l = 0; l < dest->GetLineCount() && !text.isEmpty(); ++l) {
                    const TAudioMixerLine *line = dest->GetLine(l);
                    if (line->ShortName().toLower().startsWith(text) || line->LongName().toLower().startsWith(text)) {
                        lineIndex = l;
                        break;
                    }
                }
                break;
            }
        }
    }
    TAudioMixerLine *line = nullptr;
    if (dest) {
        if (lineIndex >= dest->GetLineCount())
            lineIndex = -1;
        // No line chosen: the destination's own.
        line = dest->GetLine(std::max(lineIndex, 0));
        MixerVolumeControl = VolumeControlOf(line);
        // If the chosen line has no volume, the destination's own line is tried, and becomes the
        // saved choice even if it turns out to have none either.
        if (!MixerVolumeControl && line != dest->GetLine(0)) {
            line = dest->GetLine(0);
            lineIndex = 0;
            MixerVolumeControl = VolumeControlOf(line);
        }
        if (MixerVolumeControl)
            MixerVolumeControl->OnChange = [this](TAudioMixerControl *) { ShowMasterVolume(); };
        else
            error += (error.isEmpty() ? QString() : QStringLiteral("\n"))
                     + Text(QStringLiteral("ErrAudioMixerChannelHasNoSlider"));
        // The assignment in the condition is intended: the mute control is kept if found, and
        // stays null if the line has none.
        if (line && (MixerMuteControl = line->FindControl(mctMute, -1, -1))) {
            MixerMuteControl->OnChange = [this](TAudioMixerControl *) { ShowMixerMute(); };
            MixerMuteImage->setToolTip(Mixer->DialogTitle() + QLatin1Char('\n') + line->LongName() + QLatin1Char('\n')
                                       + Text(QStringLiteral("VolumeOnOff")));
        }
        // The line menus: every line with a volume control.
        for (QMenu *menu : {MasterVolumeTrackBarPopupMenu, select}) {
            // The menu in the main menu bar may be missing; the panel's own menu is filled
            // regardless.
            if (!menu)
                continue;
            QAction *title = menu->addAction(Mixer->DialogTitle() + QStringLiteral(" - ") + dest->LongName());
            title->setEnabled(false);
            menu->addSeparator();
            for (int l = 0; l < dest->GetLineCount(); ++l) {
                if (!VolumeControlOf(dest->GetLine(l)))
                    continue;
                QAction *item = menu->addAction(dest->GetLine(l)->LongName());
                item->setCheckable(true);
                item->setChecked(l == std::max(lineIndex, 0));
                connect(item, &QAction::triggered, this, [this, l] { MixerLineMenuClick(l); });
            }
            menu->addSeparator();
            if (menu == MasterVolumeTrackBarPopupMenu) {
                menu->addAction(Text(QStringLiteral("OpenAudioMixer")), this,
                                [this] { ShowMixerDialog(true, -2, mdpDevice, -2); });
                menu->addAction(Text(QStringLiteral("CloseAudioMixer")), this,
                                [this] { ShowMixerDialog(false, -2, mdpDevice, -2); });
            }
        }
    }
    if (MixerVolumeControl) {
        // A volume control was found only by way of a line of this destination, so neither pointer
        // can be null here.
        const QString where = dest->LongName() + QStringLiteral(" - ") + line->LongName() + QStringLiteral(" - ")
                              + MixerVolumeControl->LongName();
        MasterVolumeTrackBar->SetHint(Mixer->DialogTitle() + QLatin1Char('\n') + Text(QStringLiteral("MasterVolume"))
                                      + QLatin1Char('\n') + where + QStringLiteral("\n\n")
                                      + Text(QStringLiteral("MasterVolumeExtraText")));
        MasterVolumePanTrackBar->SetHint(Mixer->DialogTitle() + QLatin1Char('\n')
                                         + Text(QStringLiteral("MasterVolumePan")) + QLatin1Char('\n') + where);
    } else {
        MasterVolumeTrackBar->SetHint(QString());
        MasterVolumePanTrackBar->SetHint(QString());
    }
    const bool usable = SoundOutputAvailable && MixerAllowed && Mixer && Mixer->Enabled();
    // Without a volume control both bars are disabled, while mute depends on its own control; a
    // line may well have one and not the other.
    MasterVolumeTrackBar->setEnabled(usable && MixerVolumeControl);
    MasterVolumePanTrackBar->setEnabled(usable && MixerVolumeControl);
    MixerMuteImage->setEnabled(usable && MixerMuteControl);
    // While this flag is set, MasterVolumeTrackBarChange ignores the bars; without it, moving them
    // to 0 for display could be written to the mixer as a new volume.
    MixerShowingValues = true;
    if (!MasterVolumeTrackBar->isEnabled()) {
        MasterVolumeTrackBar->SetPos(0);
        MasterVolumePanTrackBar->SetPos(0);
    }
    MixerShowingValues = false;
    ShowMasterVolume();
    ShowMixerMute();

    // The button is created at the first error and reused for later ones, with the new text as its
    // hint. A binding without errors removes it.
    if (!error.isEmpty() && Mixer) {
        error = Mixer->DialogTitle() + QLatin1Char('\n') + error;
        if (!MixerErrorButton) {
            MixerErrorButton = SmallButton(MasterSpacePanel, "MixerErrorButton", QString(), {});
            MixerErrorButton->setCursor(Qt::PointingHandCursor);
            MixerErrorButton->SetColor(QColor(255, 80, 80));
            MixerErrorButton->OnClick = [this](QObject *) { MixerErrorButtonClick(); };
            // The picture list belongs to the form and not to the button, so it outlives the
            // button and is loaded only once.
            if (!MixerErrorImageList) {
                MixerErrorImageList = new TImageList(this);
                MixerErrorImageList->setObjectName(QStringLiteral("MixerErrorImageList"));
                MixerErrorImageList->Add(MainGlyph(TMainGlyph::MixerError));
            }
            MixerErrorButton->SetGlyph(MixerErrorImageList->Image(0));
            // As a child of the button, the timer stops existing along with it; its pointer has to
            // be cleared at the same time.
            MixerErrorTimer = new QTimer(MixerErrorButton);
            MixerErrorTimer->setInterval(500);
            connect(MixerErrorTimer, &QTimer::timeout, this, [this] { MixerErrorTimerTimer(); });
            MixerErrorTimer->start();
        }
        PlaceMixerErrorButton();
        MixerErrorButton->SetHint(error);
        MixerErrorButton->raise();
        MixerErrorButton->show();
    } else {
        delete MixerErrorButton; // with its timer
        MixerErrorButton = nullptr;
        MixerErrorTimer = nullptr;
    }
    MixerBinding = false;
    return error;
}

// DevNr is a reference to the caller's setting and is corrected in place: a negative number
// becomes 0, and so does a device that does not open. For the device already open, only the
// binding is redone.
void TMainForm::SelectMixerDevice(int &DevNr)
{
    if (!Mixer)
        return;
    DevNr = std::max(DevNr, 0);
    if (DevNr != Mixer->DevNr()) {
        ReleaseMixerControls();
        // The close handler is taken off while the device is changed, so closing the mixer here
        // does not count as the user closing its dialog. It is put back even if the new device
        // failed to open.
        auto closed = std::move(Mixer->OnDialogClose);
        // Cleared explicitly, as a moved-from handler is not guaranteed to be empty.
        Mixer->OnDialogClose = nullptr;
        Mixer->Close();
        Mixer->SetDevNr(DevNr);
        MixerOpened = Mixer->Open();
        if (!MixerOpened) {
            DevNr = 0;
            Mixer->SetDevNr(0);
            MixerOpened = Mixer->Open();
        }
        Mixer->OnDialogClose = std::move(closed);
    }
    BindMixerMaster();
}

// Makes the mixer with the given name the choice for one side. The first match counts, ignoring
// case; if no name matches, nothing changes.
void TMainForm::SelectMixerByName(const QString &DeviceName, bool RecordSide)
{
    if (!Mixer)
        return;
    for (int i = 0; i < MixerDeviceCount(); ++i) {
        if (MixerDeviceName(i).compare(DeviceName, Qt::CaseInsensitive) != 0)
            continue;
        int &device = RecordSide ? Cfg.MixerRecorderDevice : Cfg.MixerDevice;
        int &line = RecordSide ? Cfg.MixerRecorderLine : Cfg.MixerLine;
        device = i;
        const int destination = GetMixerDestination(i, RecordSide);
        // A negative result means nothing was found, and the stored line is kept.
        if (destination >= 0)
            line = destination;
        // The mixer itself is switched only if that side is the one on display. For the other side
        // the setting is merely stored.
        if ((RecordSide ? BtnMixerRecord : BtnMixerPlay)->Down())
            SelectMixerDevice(device);
        return;
    }
}

// Turns the two channel values into volume and pan. The louder channel is the volume and the
// quieter one's share of it the pan: left 0.8 and right 0.4 give 80 and -50, left 0.2 and right
// 0.8 give 80 and 75.
void TMainForm::ShowMasterVolume()
{
    const TAudioMixerControl *c = MixerVolumeControl;
    if (!c)
        return;
    double volume, balance = 0.0;
    if (c->ValueCount() >= 2) {
        const double l = Normalised(*c, 0), r = Normalised(*c, 1);
        volume = std::max(l, r);
        // With both channels silent there is no ratio to form, so the pan shows the centre.
        // Otherwise the divisor is the louder channel and cannot be 0.
        if (volume > 0)
            balance = r <= l ? r / l - 1.0 : 1.0 - l / r;
    } else {
        volume = Normalised(*c, 0);
    }
    // The bars only follow the mixer here; the flag keeps their change events from writing the
    // rounded positions back to it.
    MixerShowingValues = true;
    MasterVolumeTrackBar->SetPos(int(std::lrint(MasterVolumeTrackBar->Max() * volume)));
    MasterVolumePanTrackBar->SetPos(int(std::lrint(MasterVolumePanTrackBar->Max() * balance)));
    MixerShowingValues = false;
}

// The inverse of ShowMasterVolume: writes the bars' positions to the mixer. It does nothing while
// the bars are being set from the mixer or when no volume control is bound.
void TMainForm::MasterVolumeTrackBarChange()
{
    TAudioMixerControl *c = MixerVolumeControl;
    if (MixerShowingValues || !c)
        return;
    // Moving a bar while muted turns the sound back on first, since the change would otherwise be
    // inaudible.
    if (MixerMuteControl && ComponentTag(MixerMuteImage) != 0)
        MixerMuteImageClick();
    const double v = double(MasterVolumeTrackBar->Pos()) / MasterVolumeTrackBar->Max();
    if (c->ValueCount() >= 2) {
        const double p = double(MasterVolumePanTrackBar->Pos()) / MasterVolumePanTrackBar->Max();
        // The side the pan points to keeps the full volume and the other is lowered: volume 0.8
        // with pan -0.5 gives left 0.8 and right 0.4, the values from which ShowMasterVolume finds
        // the same position again.
        const double left = p >= 0 ? v * (1.0 - p) : v;
        const double right = p >= 0 ? v : v * (1.0 + p);
        c->SetValues(Raw(*c, left), Raw(*c, right));
    } else {
        // A control with a single value has no balance, so the pan bar has no effect on it.
        c->SetValues(Raw(*c, v), Raw(*c, v));
    }
}

void TMainForm::ShowMixerMute()
{
    const bool muted = MixerMuteControl && MixerMuteControl->GetValue(0) != 0;
    // Takes the control's own value into the tag, so that the next click starts from the real
    // state even if another program changed it.
    if (MixerMuteControl)
        SetComponentTag(MixerMuteImage, MixerMuteControl->GetValue(0));
    const int index = (BtnMixerPlay->Down() ? 0 : 1) + (muted ? 2 : 0);
    // The picture's number is stored plus one: an unset property reads as 0 and matches none, so
    // the first call always draws. After that the picture is drawn again only if the side or the
    // mute state changed.
    if (MixerMuteImage->property("picture").toInt() != index + 1) {
        MixerMuteImage->setProperty("picture", index + 1);
        MixerMuteImage->setPixmap(MutePicture(index));
    }
}

void TMainForm::MixerMuteImageClick()
{
    if (!MixerMuteControl)
        return;
    // Flips between 0 and 1 from the tag. ShowMixerMute afterwards reads the control again, so the
    // picture shows what the mixer took on and not just what was asked.
    const int value = 1 - ComponentTag(MixerMuteImage);
    SetComponentTag(MixerMuteImage, value);
    MixerMuteControl->SetValue(0, value);
    ShowMixerMute();
}

void TMainForm::MixerLineMenuClick(int Line)
{
    if (!Mixer)
        return;
    if (BtnMixerPlay->Down()) {
        Cfg.MixerLine = Line;
    } else {
        // On the record side, storing the line is not enough: BindMixerMaster takes the line from
        // the selected source, so the source has to be switched too or the old line would come
        // back.
        Cfg.MixerRecorderLine = Line;
        TAudioMixerDestination *dest = Mixer->DestinationRecordIndex() >= 0
                                           ? Mixer->GetDestination(Mixer->DestinationRecordIndex())
                                           : nullptr;
        TAudioMixerControl *mux = Mixer->FindControl(mctMux, -1, -1);
        if (dest && mux && Line < dest->GetLineCount()) {
            const TAudioMixerLine *line = dest->GetLine(Line);
            for (int item = 0; item < mux->ValueCount(); ++item) {
                const QString text = mux->GetItemText(item).toLower();
                if (text.isEmpty())
                    continue;
                // The same name comparison as in BindMixerMaster, in the other direction: from the
                // line to the source item. The first match is switched on.
                if (line->ShortName().toLower().startsWith(text) || line->LongName().toLower().startsWith(text)) {
                    mux->SetValue(item, 1);
                    break;
                }
            }
        }
    }
    BindMixerMaster();
}

void TMainForm::ColorDeviceButtons()
{
    // A pressed button gets its side's colour, cyan for play and red for record, the others a
    // neutral grey. The colours do not follow Down() by themselves, so this has to run after it
    // changes.
    for (auto [buttons, hi, lo] : {std::tuple{&BtnPlayDev, QColor(0, 192, 192), QColor(0, 255, 255)},
                                   std::tuple{&BtnRecDev, QColor(192, 0, 0), QColor(255, 0, 0)}}) {
        for (TVclxButton *b : *buttons) {
            b->SetColorHi(b->Down() ? hi : Qt::white);
            b->SetColor(b->Down() ? lo : QColor(Qt::lightGray));
        }
    }
}

// ---------------------------------------------------------------------------
// Speed and pitch

bool TMainForm::StereoPlayback() const
{
    // A mono document counts as stereo if stereo is forced, but the playback setting has the last
    // word. The resampler and both transposers take their channel layout from here and must agree
    // on it.
    const TWav &wav = Documents->ActiveWav();
    return (wav.Stereo || ForceStereo) && Cfg.PlayStereo;
}

// Sets up or removes the resampler for the new speed, then lets ApplyHoldPitch adjust the
// transposer and restart playback. Has no effect while speed and pitch are switched off in the
// settings.
void TMainForm::MasterSpeedTrackBarChange()
{
    if (!Cfg.SpeedPitch)
        return;
    if (LiveChain->HoldPitchTransposer && MasterSpeedTrackBar->Pos() < 50) {
        // Below half speed the pitch cannot be held; the change comes back.
        MasterSpeedTrackBar->SetPos(50);
        return;
    }
    {
        // The resampler works on the blocks the transport's thread plays.
        const TTransport::TLock hold = Transport->Hold();
        const TWav &wav = Documents->ActiveWav();
        // A fixed playback rate other than the document's needs resampling even at 100 %, so the
        // resampler is then kept whatever the bar says.
        const bool fixedRateDiffers = Cfg.PlaybackFrequency > 0 && Cfg.PlaybackFrequency != wav.Frequency;
        if (MasterSpeedTrackBar->Pos() != 100 || fixedRateDiffers) {
            if (!LiveChain->SpeedResampler)
                LiveChain->SpeedResampler = std::make_unique<TWavResample>();
            UpdateSpeedResampler();
            BtnMasterSpeedTranspose->setEnabled(Transport->SpeedNumber == 1);
        } else {
            BtnMasterSpeedTranspose->setEnabled(false);
            LiveChain->SpeedResampler.reset();
            // Both factors go back to 1.0 together with the resampler, so no ratio remains that
            // nothing applies any more.
            Transport->SpeedFactor = Transport->ResampleRatio = 1.0;
        }
    }
    // A held pitch stays chosen while the button is disabled at 100 % and
    // comes back with another speed. The handler stops and restarts playback,
    // so it runs without the transport's lock.
    ApplyHoldPitch();
    if (Session->HasOutput())
        SetSpeedNumber(Transport->SpeedNumber);
}

// Works out the speed factor and the ratio and hands the rates to the resampler. Example: a 44100
// Hz document at 150 % with a fixed rate of 48000 has the factor 1.5 and the ratio 1.5 x 44100 /
// 48000 = 1.378125, so it goes in as 66150 and out as 48000.
void TMainForm::UpdateSpeedResampler()
{
    const TWav &wav = Documents->ActiveWav();
    Transport->SpeedFactor = MasterSpeedTrackBar->Pos() / 100.0;
    const int fixed = Cfg.PlaybackFrequency;
    // The lower limit of 1 keeps the base rate from being zero for a document without a valid one.
    const int base = fixed > 0 ? fixed : std::max(1, wav.Frequency);
    Transport->ResampleRatio = fixed > 0 ? Transport->SpeedFactor * (double(wav.Frequency) / fixed) : Transport->SpeedFactor;
    if (!LiveChain->SpeedResampler)
        return;
    if (Session->HasOutput()) {
        // Ratio frames of the document make one played frame: the document
        // counts as sampled at base x ratio, played at the base rate.
        LiveChain->SpeedResampler->InFrequency = int(std::lrint(base * Transport->ResampleRatio));
        LiveChain->SpeedResampler->OutFrequency = base;
    }
    LiveChain->SpeedResampler->Stereo = StereoPlayback();
    // Comes last, so the resampler starts with the rates and channels set above.
    LiveChain->SpeedResampler->Init();
}

void TMainForm::UpdateHoldPitchShifter()
{
    if (!LiveChain->HoldPitchTransposer)
        return;
    LiveChain->HoldPitchTransposer->SetStereo(StereoPlayback());
    LiveChain->HoldPitchTransposer->SetFrequency(Documents->ActiveWav().Frequency);
    // Undoes the shift in pitch the speed brings: at 80 % the ratio is 1.25. It uses SpeedFactor
    // and not ResampleRatio, because the conversion to a fixed rate does not change the pitch and
    // needs no correction. The limit of 0.01 keeps the divisor from reaching 0.
    LiveChain->HoldPitchTransposer->SetRatio(1.0 / std::max(Transport->SpeedFactor, 0.01));
    // As the pitch shifter: the library's stretcher is made by the reset.
    LiveChain->HoldPitchTransposer->Reset();
}

// Stores the choice even if it cannot take effect now; ApplyHoldPitch decides whether a transposer
// is needed.
void TMainForm::SetHoldPitch(bool On)
{
    LiveChain->HoldPitch = On;
    BtnMasterSpeedTranspose->SetDown(On);
    ApplyHoldPitch();
}

void TMainForm::ApplyHoldPitch()
{
    {
        // The shifter works on the blocks the transport's thread plays.
        const TTransport::TLock hold = Transport->Hold();
        // The transposer exists only if holding is chosen and the button is enabled, which means a
        // changed speed. An existing one is kept and only set up anew.
        if (LiveChain->HoldPitch && BtnMasterSpeedTranspose->isEnabled()) {
            if (!LiveChain->HoldPitchTransposer)
                LiveChain->HoldPitchTransposer = TKlsLiveChain::NewTransposer(Cfg.TransposerMode);
            UpdateHoldPitchShifter();
        } else {
            LiveChain->HoldPitchTransposer.reset();
        }
    }
    // Its change event restarts playback: not under the lock.
    if (LiveChain->HoldPitchTransposer && MasterSpeedTrackBar->Pos() < 50)
        MasterSpeedTrackBar->SetPos(50);
    // A start that is already pending is just put off again, so dragging the bar leads to one
    // restart after the last move and not to one for every step.
    if (StartPlayTimer->isActive()) {
        StartPlayTimer->start();
    } else if (Session->Playing()) {
        // The speed number is kept across the stop, and the timer's tag carries it to the delayed
        // start.
        const int speed = Transport->SpeedNumber;
        StopPlayback();
        Transport->SpeedNumber = speed;
        UpdateControls(true);
        StartPlayTimer->Tag = speed;
        StartPlayTimer->start(500);
    }
}

// Updates the caption and the pitch shifter. The caption shows steps up with # and steps down with
// b: 3 adds \" #3\", -2 adds \" b2\", and 0 adds nothing.
void TMainForm::MasterPitchTrackBarChange()
{
    if (!Cfg.SpeedPitch)
        return;
    const int pos = MasterPitchTrackBar->Pos();
    QString text = Text(QStringLiteral("pitch"));
    if (pos > 0)
        text += QStringLiteral(" #") + QString::number(pos);
    else if (pos < 0)
        text += QStringLiteral(" b") + QString::number(-pos);
    MasterPitchLabel->setText(text);
    const TTransport::TLock hold = Transport->Hold();
    // At 0 there is no shifter at all, so the normal pitch costs no processing; otherwise an
    // existing one is reused with a new ratio.
    if (pos != 0) {
        if (!LiveChain->PitchShifter)
            LiveChain->PitchShifter = TKlsLiveChain::NewTransposer(Cfg.TransposerMode);
        UpdatePitchShifter();
    } else {
        LiveChain->PitchShifter.reset();
    }
    if (Session->Playing()) {
        const int speed = Transport->SpeedNumber;
        StopPlayback();
        SetSpeedNumber(speed);
        UpdateControls(false);
        StartPlayTimer->Tag = speed;
        StartPlayTimer->start(500);
    }
}

void TMainForm::UpdatePitchShifter()
{
    if (!LiveChain->PitchShifter)
        return;
    // Channels, rate and ratio are set before the reset, which builds the stretcher from them.
    LiveChain->PitchShifter->SetStereo(StereoPlayback());
    LiveChain->PitchShifter->SetFrequency(Documents->ActiveWav().Frequency);
    LiveChain->PitchShifter->SetRatio(SemitoneRatio(MasterPitchTrackBar->Pos()));
    LiveChain->PitchShifter->Reset();
}

void TMainForm::FeedMiniSpectrum(const TStereoFrame *Frames, int Count)
{
    // Feeding stops while the box or its panel is hidden within the form. isVisibleTo asks about
    // the parents up to the form only, so hiding the form itself does not count.
    auto *box = static_cast<TMiniSpectrumBox *>(FFTMiniPaintBox);
    if (!box || !box->isVisibleTo(this))
        return;
    // A call without frames means silence: the levels are cleared instead of staying at the last
    // ones played.
    if (Frames && Count > 0)
        box->Feed(Frames, Count);
    else
        box->Reset();
}

int TMainForm::MiniSpectrumLevel(int Band) const
{
    const auto *box = static_cast<const TMiniSpectrumBox *>(FFTMiniPaintBox);
    // Gives 0 as long as there is no box.
    return box ? box->Mini().GetLevel(Band) : 0;
}

void TMainForm::ApplySessionTime()
{
    // The designed height is kept in the panel's tag.
    SessionTimePanel->setFixedHeight(Cfg.SessionTime ? ComponentTag(SessionTimePanel) : 5);
    // The strip is now only 5 pixels high, so the old times are removed; they would otherwise stay
    // there, cut off.
    if (!Cfg.SessionTime) {
        SessionTimeLabel->clear();
        DayTimeLabel->clear();
    }
}

void TMainForm::ShowSessionTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The elapsed seconds are added to midnight to get a time of day to format: 3725 seconds
    // become 01:02:05. If the system clock was set back to before the start, the difference is
    // negative and 0 is shown.
    SessionTimeLabel->setText(FormatTimeHMS(QTime(0, 0).addSecs(std::max<qint64>(StartTime.secsTo(now), 0))));
    DayTimeLabel->setText(FormatTimeHMS(now));
}
