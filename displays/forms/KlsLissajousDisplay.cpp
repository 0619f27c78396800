/*
 * Draws single blocks of stereo frames as a Lissajous figure in a small tool window. Each feed
 * fetches one block and gives it to Draw, which renders it into the paint box's bitmap with the
 * current zoom and colour; frames are not kept, so a redraw without a feed has none to show. The
 * style mode, read once in the constructor, decides frame, first size and what is saved.
 * RememberBounds notes the geometry shortly after showing and on closing, and the destructor
 * writes it.
 */
#include "displays/forms/KlsLissajousDisplay.h"

#include "displays/forms/DisplayPlacement.h"

#include "devices/core/WavIO.h"
#include "devices/core/WavType.h"
#include "displays/forms/DisplayFeeds.h"
#include "displays/forms/DisplayPaintBox.h"
#include "displays/core/LissajousPlot.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

const QString LissajousSection = QStringLiteral("LissajousDisplay");

// TCfgRect ends one past the last pixel while QRect includes it: Left 100 and Right 250 become
// 100..249, a width of 150.
QRect fromCfgRect(const TCfgRect &r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

} // namespace

TLissajousDisplay::TLissajousDisplay(QWidget *Owner)
    : TLissajousDisplay(Owner, QRect())
{
}

TLissajousDisplay *TLissajousDisplay::CreatePlaced(QWidget *Owner, int Left, int Top, int Width, int Height)
{
    // Without a usable size the null rectangle leaves the bounds to the style mode.
    return new TLissajousDisplay(Owner, Width > 0 && Height > 0 ? QRect(Left, Top, Width, Height) : QRect());
}

TLissajousDisplay::TLissajousDisplay(QWidget *Owner, const QRect &Placed)
    : QWidget(Owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Read once and kept, so the destructor saves under the same style by which the constructor
    // placed the window.
    FStyleMode = ReadToolWindowsMode();
    FBlack = TIniFile(CfgIniFileName()).ReadBool(LissajousSection, QStringLiteral("Black"), true);

    setAutoFillBackground(true);
    PaintBox = CreateDisplayArea(this, BtnMenu, BtnClose);
    PaintBox->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu = new QMenu(this);
    PopupMenu->addAction(QStringLiteral("#WidthHeightRatio"), this, [this] { MnuWidthHeightRatioClick(); });
    PopupMenu->addSeparator();
    PopupMenu->addAction(QStringLiteral("#Black"), this, [this] { MnuColorClick(true); });
    PopupMenu->addAction(QStringLiteral("#White"), this, [this] { MnuColorClick(false); });
    PopupMenu->addSeparator();
    FZoomGroup = new QActionGroup(this);
    for (int tag = 1; tag <= 9; ++tag) {
        // The tag is captured by value because the loop variable is gone when the entry is
        // clicked; SetZoom finds the entry again through its data.
        QAction *a = PopupMenu->addAction(QStringLiteral("Zoom %1:1").arg(tag), this, [this, tag] { MnuZoomClick(tag); });
        a->setData(tag);
        a->setCheckable(true);
        a->setChecked(tag == FZoom);
        FZoomGroup->addAction(a);
    }

    // The bounds are first noted 55 ms after showing. Until then, or until a close,
    // FBoundsSaveable stays false and the destructor writes nothing.
    InitialTimer = new QTimer(this);
    InitialTimer->setInterval(55);
    InitialTimer->setSingleShot(true);
    connect(InitialTimer, &QTimer::timeout, this, [this] { InitialTimerTimer(); });

    BtnMenu->OnClick = [this](QObject *) { BtnMenuClick(); };
    BtnClose->OnClick = [this](QObject *) { close(); };
    PaintBox->OnResize = [this](QObject *) { PaintBoxResize(); };
    connect(PaintBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu->popup(PaintBox->mapToGlobal(pos)); });

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klslissajousdisplay.txr"));
    setWindowTitle(QStringLiteral("Lissajous"));
    // Runs before the window is visible, so it sets the colours without drawing.
    SetBlack(FBlack);

    // The style decides border and first size; given bounds win over all.
    QSize size(150, 150);
    if (FStyleMode == 1) {
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        TCfgRect saved;
        ReadIniFileRect(CfgIniFileName(), LissajousSection, QStringLiteral("Window"), saved);
        const QRect r = fromCfgRect(saved);
        // A saved rectangle of 10 pixels or less either way counts as none, and the window is
        // centred on the primary screen.
        if (r.width() > 10 && r.height() > 10) {
            setGeometry(r);
            // An invalid size keeps the resize at the end from undoing the saved geometry.
            size = QSize();
        } else if (const QScreen *s = QGuiApplication::primaryScreen()) {
            move(s->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
        }
    } else if (FStyleMode == 2) {
        size = QSize(256, 256);
    } else {
        // Borderless and docked once the tool dock exists; a window of its own until then.
        size.setWidth(std::max(TDisplayPlacement::MinDockedWidth,
                               TIniFile(CfgIniFileName()).ReadInteger(LissajousSection, QStringLiteral("DockWidth"), size.width())));
    }
    BtnClose->setVisible(FStyleMode != 1 && FStyleMode != 2);
    if (Placed.isValid())
        setGeometry(Placed);
    else if (size.isValid())
        resize(size);
}

// Mode 1 saves the whole rectangle, mode 2 nothing and the others just the width, matching what
// the constructor reads.
TLissajousDisplay::~TLissajousDisplay()
{
    if (!FBoundsSaveable)
        return;
    if (FStyleMode == 1) {
        // Adding 1 undoes fromCfgRect: a right() of 249 is written as 250.
        const TCfgRect r{FNormalBounds.left(), FNormalBounds.top(), FNormalBounds.right() + 1, FNormalBounds.bottom() + 1};
        WriteIniFileRect(CfgIniFileName(), LissajousSection, QStringLiteral("Window"), r);
    } else if (FStyleMode != 2) {
        TIniFile(CfgIniFileName()).WriteInteger(LissajousSection, QStringLiteral("DockWidth"), FNormalBounds.width());
    }
}

void TLissajousDisplay::SetFrequency(int Value)
{
    if (Value >= 1)
        FFrequency = Value;
}

void TLissajousDisplay::SetZoom(int Value)
{
    FZoom = std::clamp(Value, 1, 9);
    // setChecked does not trigger the action, so this cannot call back into MnuZoomClick. Nothing
    // is redrawn; the new zoom shows with the next Draw.
    for (QAction *a : FZoomGroup->actions())
        a->setChecked(a->data().toInt() == FZoom);
}

void TLissajousDisplay::SetBlack(bool Value)
{
    // Has to be set before Draw, which reads it.
    FBlack = Value;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Value ? Qt::black : Qt::white);
    setPalette(pal);
    if (isVisible())
        Draw(nullptr, 0);
}

bool TLissajousDisplay::Drawable() const
{
    return isVisible() && PaintBox->width() > 0 && PaintBox->height() > 0 && !PaintBox->Bitmap.isNull();
}

void TLissajousDisplay::Draw(const TStereoFrame *Frames, int Count)
{
    // Tests only the bitmap and not visibility, so PaintBoxResize can fill a new one at any time.
    if (PaintBox->Bitmap.isNull())
        return;
    DrawLissajous(PaintBox->Bitmap, Frames, Count, FZoom, FBlack);
    PaintBox->update();
}

void TLissajousDisplay::FeedFromDevice(TWavIO *Device)
{
    if (!Device || !Drawable())
        return;
    const int64_t now = Device->GetTime();
    // The wait in milliseconds is the playing time of 1024 frames: 1024000 / 44100 gives 23 ms,
    // and 8000 Hz gives 128 ms. The absolute value lets a device clock that has jumped back
    // through.
    if (std::llabs(now - FLastReadMs) < 1024000 / FFrequency)
        return;
    TStereoFrame frames[LissajousBlockFrames];
    if (!Device->LiveFloat(frames, LissajousBlockFrames))
        return;
    // Noted only after a successful read, so a failed one is tried again at the next call.
    FLastReadMs = now;
    Draw(frames, LissajousBlockFrames);
}

void TLissajousDisplay::FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo)
{
    if (!Store || !Drawable())
        return;
    TStereoFrame frames[LissajousBlockFrames];
    ReadDisplayFrames(Store, FirstFrame, Stereo, frames, LissajousBlockFrames);
    Draw(frames, LissajousBlockFrames);
}

void TLissajousDisplay::FeedFromLoader(TWavLoad *Loader, int64_t Position)
{
    if (!Loader || !Drawable())
        return;
    TStereoFrame frames[LissajousBlockFrames];
    ReadDisplayFrames(Loader, Position, frames, LissajousBlockFrames);
    Draw(frames, LissajousBlockFrames);
}

void TLissajousDisplay::BtnMenuClick()
{
    PopupMenu->popup(BtnMenu->mapToGlobal(QPoint(BtnMenu->width(), 0)));
}

void TLissajousDisplay::MnuWidthHeightRatioClick()
{
    // The height decides: a window of 300 by 200 becomes 200 by 200.
    resize(height(), height());
}

void TLissajousDisplay::MnuColorClick(bool Black)
{
    // Only the menu choice is written; SetBlack alone changes the window but not the ini.
    TIniFile(CfgIniFileName()).WriteBool(LissajousSection, QStringLiteral("Black"), Black);
    SetBlack(Black);
}

void TLissajousDisplay::MnuZoomClick(int Tag)
{
    // The zoom is not saved, so a new window starts at 1:1.
    SetZoom(Tag);
}

void TLissajousDisplay::PaintBoxResize()
{
    const QSize s = PaintBox->size();
    // The new image has undefined pixels until Draw fills it; an empty size leaves a null image,
    // which Draw skips.
    PaintBox->Bitmap = s.isEmpty() ? QImage() : QImage(s, QImage::Format_RGB32);
    Draw(nullptr, 0);
}

void TLissajousDisplay::resizeEvent(QResizeEvent *)
{
    BtnClose->move(width() - BtnClose->width(), 0);
}

void TLissajousDisplay::showEvent(QShowEvent *)
{
    InitialTimer->start();
}

void TLissajousDisplay::InitialTimerTimer()
{
    RememberBounds();
}

void TLissajousDisplay::RememberBounds()
{
    // The geometry of a maximised or minimised window is not taken, so the last normal one
    // survives. Mode 2 has a fixed first size and saves none.
    if (windowState() == Qt::WindowNoState && FStyleMode != 2) {
        FNormalBounds = geometry();
        FBoundsSaveable = true;
    }
}

void TLissajousDisplay::closeEvent(QCloseEvent *e)
{
    // Picks up moves and resizes made since the timer fired, as nothing in between records them.
    RememberBounds();
    if (OnClose)
        OnClose(this);
    e->accept();
}
