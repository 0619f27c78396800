#pragma once
// The dynamics processor's window: attack, hold and decay, the curve chosen
// from the list or drawn with the mouse on its plot, and a bar of the input
// level, with profiles; it holds the processor that the effects rack and the
// recorder filters run, and its invisible instance runs the offline filter.

#include "filters/core/dynamics/DynamicProcessor.h"
#include "filters/forms/framework/GuiHandover.h"
#include "filters/forms/framework/ProcessorForm.h"

#include <atomic>

class TVclxSpinEdit;

class TDynamicProcessorForm : public TProcessorForm {
    Q_OBJECT
public:
    explicit TDynamicProcessorForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QWidget *PaintBox = nullptr;
    QComboBox *coBoxMode = nullptr;
    TVclxSpinEdit *sedAttackTime = nullptr;
    TVclxSpinEdit *sedHoldTime = nullptr;
    TVclxSpinEdit *sedDecayTime = nullptr;

    const TDynamicProcessor &Dynamics() const { return FDynamics; }
    TRealTimeProcessor &Processor() override { return FDynamics; }
    // The input level the bar shows, whole dB below full scale.
    int DisplayedLevel() const { return FDisplayedLevel; }

protected:
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    void Processed() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowSettings();
    void PaintLevelBar(QPainter &Painter) const;

    TDynamicProcessor FDynamics;
    QString FOutCaption, FInCaption;
    int FDragPoint = -1;
    // Set by whichever thread runs the blocks; the bar is painted on the
    // window's.
    std::atomic<int> FDisplayedLevel{90};
    qint64 FLastLevelPaint = 0;
    TGuiHandover FRepaint{*this, 20, [this] { PaintBox->update(); }};
    bool FReady = false;
};
