/*
 * Keeps one set of level settings for a whole group of meters. The getters answer from the panel's
 * own fields and ask no meter, so they work the same with one meter, two or none. A change of
 * layout arrives through LayoutChanged and ends in Relayout, while levels come in through
 * SetLevels. The scale is a separate child class that is declared a friend so that it can reach
 * the panel's private members.
 */
#pragma once
// One meter (mono) or two (stereo) with a dB scale between or beside them;
// the panel passes its settings on to the meters.

#include "foundation/controls/VclxAudioLevelPanel.h"
#include "foundation/controls/VclxTypes.h"

// A forward declaration is enough, as only a pointer to the scale is held here.
class TVclxAudioLevelScale;

class TVclxAudioLevelVolumePanel : public TVclxBevelPanel {
    Q_OBJECT
public:
    explicit TVclxAudioLevelVolumePanel(QWidget *parent = nullptr);

    // Left to the first meter (top or left), right to the second.
    void SetLevels(float left, float right);
    void ResetLevels();

    bool Stereo() const { return m_stereo; }
    void SetStereo(bool v);
    void SetColor(const QColor &c) override;

    TVclxAudioLevelOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TVclxAudioLevelOrientation o);
    int LEDSize() const { return m_ledSize; }
    void SetLEDSize(int v);
    QColor LEDColorLo() const { return m_ledColorLo; }
    void SetLEDColorLo(const QColor &c);
    QColor LEDColor() const { return m_ledColor; }
    void SetLEDColor(const QColor &c);
    QColor LEDColorHi() const { return m_ledColorHi; }
    void SetLEDColorHi(const QColor &c);
    int LEDColorDarkPercent() const { return m_ledColorDarkPercent; }
    void SetLEDColorDarkPercent(int v);
    int Attack() const { return m_attack; }
    void SetAttack(int ms);
    int Decay() const { return m_decay; }
    void SetDecay(int ms);
    int DBRange() const { return m_dbRange; }
    void SetDBRange(int db);
    int DBLimitLo() const { return m_dbLimitLo; }
    void SetDBLimitLo(int db);
    int DBLimitHi() const { return m_dbLimitHi; }
    void SetDBLimitHi(int db);
    int PeakHold() const { return m_peakHold; }
    void SetPeakHold(int ms);
    int PeakDecay() const { return m_peakDecay; }
    void SetPeakDecay(int ms);

    // Any index but 0 and 1 gives null, and so does 0 or 1 while that meter does not exist;
    // callers have to check the result.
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
    TVclxAudioLevelOrientation m_orientation = aloVertical;
    int m_ledSize = 2;
    QColor m_ledColor{255, 255, 0};
    QColor m_ledColorLo{0, 255, 0};
    QColor m_ledColorHi{255, 0, 0};
    int m_ledColorDarkPercent = 20;
    // These times are in milliseconds: by default a decay of one second, a peak hold of three and
    // a peak decay of eight.
    int m_attack = 0;
    int m_decay = 1000;
    int m_dbRange = 40;
    int m_dbLimitLo = -10;
    int m_dbLimitHi = -1;
    int m_peakHold = 3000;
    int m_peakDecay = 8000;
    bool m_paintedOnce = false;
    // Both meter pointers start null.
    TVclxAudioLevelPanel *m_meter1 = nullptr;
    TVclxAudioLevelPanel *m_meter2 = nullptr;
    TVclxAudioLevelScale *m_scale = nullptr;
};
