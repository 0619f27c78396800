#pragma once
// The dynamics processor's window: attack, hold and decay, the curve chosen
// from the list or drawn with the mouse on its plot, and a bar of the input
// level, with profiles; it holds the processor that the effects rack and the
// recorder filters run, and its invisible instance runs the offline filter.

#include "filters/core/dynamics/DynamicLevelMeter.h"
#include "filters/forms/framework/GuiHandover.h"
#include "filters/forms/framework/ProcessorForm.h"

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

    const TDynamicProcessor &Dynamics() const { return FMetered.Dynamics(); }
    TRealTimeProcessor &Processor() override { return FMetered; }
    // The input level the bar shows, whole dB below full scale.
    int DisplayedLevel() const { return FMetered.DisplayedLevel(); }

protected:
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    void Processed() override { FRepaint.Look(); }
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowSettings();
    void PaintLevelBar(QPainter &Painter) const;

    // The level is set by whichever thread runs the blocks; the bar is
    // painted on the window's.
    TMeteredDynamicProcessor FMetered;
    TDynamicProcessor &FDynamics = FMetered.Dynamics();
    QString FOutCaption, FInCaption;
    int FDragPoint = -1;
    TGuiHandover FRepaint{*this, 20, FMetered.LevelDue, [this] { PaintBox->update(); }};
    bool FReady = false;
};
