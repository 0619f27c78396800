#pragma once
// One meter (mono) or two (stereo) with a dB scale between or beside them;
// the panel passes its settings on to the meters.

#include "foundation/forms/controls/VclxAudioLevelPanel.h"
#include "foundation/forms/controls/VclxTypes.h"

class TVclxAudioLevelScale;

class TVclxAudioLevelVolumePanel : public TVclxBevelPanel, public TVclxAudioLevelSettings {
    Q_OBJECT
public:
    explicit TVclxAudioLevelVolumePanel(QWidget *parent = nullptr);

    // Left to the first meter (top or left), right to the second.
    void SetLevels(float left, float right);
    // Count frames of a left and a right amplitude each, in order, as fed at
    // one moment.
    void SetLevels(const float *LeftRight, int Count);
    void ResetLevels();

    bool Stereo() const { return m_stereo; }
    void SetStereo(bool v);
    void SetColor(const QColor &c) override;

    // Each stores the value and hands it on to the meters.
    void SetOrientation(TVclxAudioLevelOrientation o);
    void SetLEDSize(int v);
    void SetLEDColorLo(const QColor &c);
    void SetLEDColor(const QColor &c);
    void SetLEDColorHi(const QColor &c);
    void SetLEDColorDarkPercent(int v);
    void SetAttack(int ms);
    void SetDecay(int ms);
    void SetDBRange(int db);
    void SetDBLimitLo(int db);
    void SetDBLimitHi(int db);
    void SetPeakHold(int ms);
    void SetPeakDecay(int ms);

    TVclxAudioLevelPanel *Meter(int index) const { return index == 0 ? m_meter1 : index == 1 ? m_meter2 : nullptr; }
    QWidget *ScaleBox() const;

    TNotifyEvent OnResize;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void LayoutChanged() override { Relayout(); }

private:
    friend class TVclxAudioLevelScale;
    void Relayout();
    TVclxAudioLevelPanel *CreateMeter();
    // Applies a setter to each existing meter.
    template <class F> void ForMeters(F f);
    void PaintScale(QPainter &p, const QRect &box);

    bool m_stereo = false;
    bool m_paintedOnce = false;
    TVclxAudioLevelPanel *m_meter1 = nullptr;
    TVclxAudioLevelPanel *m_meter2 = nullptr;
    TVclxAudioLevelScale *m_scale = nullptr;
};
