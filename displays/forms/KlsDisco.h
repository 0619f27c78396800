#pragma once
// The disco window: the scene of bouncing letters lit by the sound and the
// star field above the disco picture, fed with the frames the level meters get.

#include "displays/forms/DisplayPlacement.h"
#include "displays/core/DiscoScene.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QImage>
#include <QRect>
#include <QWidget>

class QTimer;
class TDisplayPaintBox;
class TVclxButton;
struct TWav;

class TDiscoForm : public QWidget {
public:
    explicit TDiscoForm(QWidget *Owner = nullptr);
    // With the rectangle stored under [MDI] Disco.
    static TDiscoForm *CreatePlaced(QWidget *Owner, const QRect &Rect);
    ~TDiscoForm() override;

    // The document whose sample rate sets the bands.
    void SetWav(const TWav *Wav);
    void InitBands();
    void Feed(const TStereoFrame *Frames, int Count);
    TDiscoScene &Scene() { return FScene; }
    const QImage &SceneBitmap() const { return FSceneBitmap; }
    int StyleMode() const { return FPlacement.StyleMode(); }

    TNotifyEvent OnClose;

    TDisplayPaintBox *PaintBox;
    TVclxButton *BtnMenu;
    TVclxButton *BtnClose;
    QTimer *DiscoTimer1000;
    QTimer *DiscoTimer55;

    void DiscoTimer1000Timer();
    void DiscoTimer55Timer();
    void BtnCloseClick();

protected:
    void showEvent(QShowEvent *) override;
    void closeEvent(QCloseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    TDiscoForm(QWidget *Owner, const QRect &Placed);
    bool Minimized() const;
    void PaintScene();
    void ShowScene();

    TDiscoScene FScene;
    QImage FSceneBitmap;
    QImage FPicture;
    const TWav *FWav = nullptr;
    TDisplayPlacement FPlacement;
};
