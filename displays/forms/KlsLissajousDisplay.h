#pragma once
// The stereo-image tool window: blocks of 1024 frames drawn as a goniometer
// picture, fed by the main window from the playing device, the recording
// input, or the current document at the cursor.

#include "displays/forms/DisplayFeeds.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>

class QActionGroup;
class QMenu;
class QTimer;
class TDisplayPaintBox;
class TVclxButton;
class TWavIO;
class TWavLoad;
class TWavTmp;
struct TStereoFrame;

class TLissajousDisplay : public QWidget, public TDisplayFeed {
public:
    explicit TLissajousDisplay(QWidget *Owner = nullptr);
    // Applies the given bounds when Width and Height are above 0.
    static TLissajousDisplay *CreatePlaced(QWidget *Owner, int Left, int Top, int Width, int Height);
    ~TLissajousDisplay() override;

    int Frequency() const { return FFrequency; }
    // Rates below 1 are ignored: the read interval divides by the rate.
    void SetFrequency(int Value);
    int Zoom() const { return FZoom; }
    void SetZoom(int Value); // 1..9
    bool Black() const { return FBlack; }
    void SetBlack(bool Value);
    // The [Flags] ToolWindows style fixed at construction.
    int StyleMode() const { return FStyleMode; }

    // Draws a block (an empty one draws only the grid).
    void Draw(const TStereoFrame *Frames, int Count);
    void FeedFromDevice(TWavIO *Device) override;
    void FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo) override;
    void FeedFromLoader(TWavLoad *Loader, int64_t Position) override;

    // Closing fires it; the main window clears its reference then.
    TNotifyEvent OnClose;

    TDisplayPaintBox *PaintBox;
    TVclxButton *BtnClose;
    TVclxButton *BtnMenu;
    QMenu *PopupMenu;
    QTimer *InitialTimer;

    void BtnMenuClick();
    void MnuWidthHeightRatioClick();
    void MnuColorClick(bool Black);
    void MnuZoomClick(int Tag);

protected:
    void showEvent(QShowEvent *) override;
    void closeEvent(QCloseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    TLissajousDisplay(QWidget *Owner, const QRect &Placed);
    bool Drawable() const;
    void PaintBoxResize();
    void InitialTimerTimer();
    void RememberBounds();

    int FFrequency = 44100;
    int FZoom = 1;
    bool FBlack = true;
    int FStyleMode = 0;
    int64_t FLastReadMs = 0;
    QRect FNormalBounds;
    bool FBoundsSaveable = false;
    QActionGroup *FZoomGroup = nullptr;
};
