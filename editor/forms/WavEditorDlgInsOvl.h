#pragma once
// The modal dialog before an insert or overlay: position, fade-in and
// fade-out lengths, the curve, and for an overlay the volume, mix or
// crossfade, the target channels and whether the document may grow. It
// draws the result as bars, lets the insertion be dragged along them and a
// preview position be clicked, and asks its owner through two events to
// start and stop a preview. It does no audio work; the editor reads the
// chosen values after OK.

#include "editor/forms/VolumeMode.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TTxtRscAdapter;
class TVclxSpinEdit;
class TWavTmp;

class TWavEditorDlgInsOvl : public QDialog {
    Q_OBJECT
public:
    explicit TWavEditorDlgInsOvl(QWidget *Parent = nullptr);
    ~TWavEditorDlgInsOvl() override;

    // ---- set by the editor before showing
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);
    void SetWavTitle(const QString &Value);
    TWavTmp *WavBuf = nullptr;
    int32_t WavBufSize = 0;
    bool WavBufStereo = true;
    void SetInsTitle(const QString &Value);
    TWavTmp *InsBuf = nullptr;
    int32_t InsBufSize = 0;
    int32_t InsBufOffset = 0;
    bool InsBufStereo = true;
    int32_t InsPosition() const { return FInsPosition; }
    void SetInsPosition(int32_t Value);
    bool SampleMode() const { return FSampleMode; }
    void SetSampleMode(bool Value);
    bool CanChangeOverlayMode() const { return FCanChangeOverlayMode; }
    void SetCanChangeOverlayMode(bool Value);
    bool OverlayMode() const { return FOverlayMode; }
    void SetOverlayMode(bool Value);
    TVolumeMode OverlayVolumeMode() const { return FOverlayVolumeMode; }
    void SetOverlayVolumeMode(TVolumeMode Value);
    int32_t PreviewNeedle() const { return FPreviewNeedle; }
    void SetPreviewNeedle(int32_t Value);
    TNotifyEvent OnStartPreview;
    TNotifyEvent OnStopPreview;

    // ---- read after OK
    bool OverlayFileMakeLonger() const;
    int OverlayVolume() const;
    bool OverlayVolumeCrossFade() const;
    bool OverlayMono() const;
    int32_t TopGap() const;
    int32_t EndGap() const;
    bool FadeLog() const;
    int32_t TotalSize() const { return FTotalSize; }
    // The left (0) or right (1) mix box.
    bool GetOverlayChannel(int Channel) const;
    // Releases a pressed preview button and stops the preview.
    void StopPreview();

    // ---- controls
    QWidget *ModePanel = nullptr, *ParamPanel = nullptr, *GraphPanel = nullptr;
    QRadioButton *rbInsertFadeData = nullptr, *rbOverlayFadeData = nullptr;
    QLabel *lblPos = nullptr, *lblPosUnit = nullptr, *lblTopGap = nullptr, *lblTopGapUnit = nullptr,
           *lblEndGap = nullptr, *lblEndGapUnit = nullptr, *lblOverlayVolume = nullptr,
           *lblOverlayVolumeUnit = nullptr, *lblError = nullptr;
    QLineEdit *edPos = nullptr;
    TVclxSpinEdit *sedTopGap = nullptr, *sedEndGap = nullptr, *sedOverlayVolume = nullptr;
    QCheckBox *cbFadeLog = nullptr, *cbOverlayFileMakeLonger = nullptr, *cbMixLeftChannel = nullptr,
              *cbMixRightChannel = nullptr, *cbMixStereoToMonoChannel = nullptr;
    QRadioButton *rbOverlayMix = nullptr, *rbOverlayCrossFade = nullptr;
    QFrame *TopPanel = nullptr, *InsPanel = nullptr, *OvlTopPanel1 = nullptr, *OvlTopPanel2 = nullptr,
           *EndPanel = nullptr, *PreviewNeedlePanel = nullptr;
    QLabel *TopLabel = nullptr, *InsLabel = nullptr, *EndLabel = nullptr, *PreviewPosLabel = nullptr;
    QPushButton *BtnPreview = nullptr, *BtnOk = nullptr, *BtnCancel = nullptr;
    QTimer *StartPreviewTimer = nullptr, *StopPreviewTimer = nullptr, *StartPreviewExTimer = nullptr;

    // Lays the diagram out again.
    void Relayout();

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    // OK and Cancel end the dialog without a close event.
    void done(int Result) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildForm();
    void ReadSettings();
    void WriteSettings();
    void ApplyMode();
    void ShowPosition();
    void edPosChange();
    void GapChange(bool Top);
    void BtnPreviewClick();
    void BtnCancelClick();
    void Restart(int Delay);
    void PlaceNeedle();
    QString Text(const QString &Key) const;
    int X(int64_t Frame) const;
    int DiagramWidth() const;
    void SetBar(QFrame *Bar, int Left, int Right);

    int FFrequency = 0;
    int32_t FInsPosition = 0;
    bool FSampleMode = false;
    bool FCanChangeOverlayMode = false;
    bool FOverlayMode = false;
    TVolumeMode FOverlayVolumeMode = volPercent;
    int32_t FPreviewNeedle = 0;
    int32_t FTotalSize = 0;
    bool FPositionValid = true;
    bool FGuard = false;
    bool FPreviewRunning = false;
    // Dragging the insertion bar.
    bool FDragging = false;
    int FDragStartX = 0, FDragStartLeft = 0;
    QString FWavTitle, FInsTitle;
    TTxtRscAdapter *FTexts = nullptr;
};
