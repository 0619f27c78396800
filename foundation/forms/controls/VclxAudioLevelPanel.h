#pragma once
// LED-style peak level meter. The caller feeds linear amplitudes (1.0 = full
// scale) as often as it likes; the meter converts them to dB, rises and falls
// at rates that depend on the time between calls (read from the multimedia
// clock), holds the peak, and repaints at most every 20 ms and only when the
// lit length or the peak mark moved: then only the part of the meter that
// changed, copied from two cached pictures (every LED lit, every LED dark).

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cmath>
#include <utility>

enum TVclxAudioLevelOrientation { aloVertical, aloHorizontal };
enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A panel with the framework's bevels and border: the content lies inside
// the outer bevel, the border width and the inner bevel.
class TVclxBevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit TVclxBevelPanel(QWidget *parent = nullptr);

    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TPanelBevel b);
    TPanelBevel BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TPanelBevel b);
    int BevelWidth() const { return m_bevelWidth; }
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int w);
    QColor Color() const { return m_color; }
    virtual void SetColor(const QColor &c);
    // Border width plus the width of each bevel present.
    int Inset() const;
    QRect ContentRect() const { return rect().adjusted(Inset(), Inset(), -Inset(), -Inset()); }

protected:
    void PaintFrame(QPainter &p);
    virtual void LayoutChanged() {}

private:
    TPanelBevel m_bevelOuter = bvRaised;
    TPanelBevel m_bevelInner = bvNone;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    QColor m_color{192, 192, 192};
};

// The meter settings that a meter and a panel of meters both hold, with
// their defaults; each class has its own setters.
class TVclxAudioLevelSettings {
public:
    TVclxAudioLevelOrientation Orientation() const { return m_orientation; }
    int LEDSize() const { return m_ledSize; }
    QColor LEDColorLo() const { return m_ledColorLo; }
    QColor LEDColor() const { return m_ledColor; }
    QColor LEDColorHi() const { return m_ledColorHi; }
    int LEDColorDarkPercent() const { return m_ledColorDarkPercent; }
    int Attack() const { return m_attack; }
    int Decay() const { return m_decay; }
    int DBRange() const { return m_dbRange; }
    int DBLimitLo() const { return m_dbLimitLo; }
    int DBLimitHi() const { return m_dbLimitHi; }
    int PeakHold() const { return m_peakHold; }
    int PeakDecay() const { return m_peakDecay; }

protected:
    TVclxAudioLevelOrientation m_orientation = aloVertical;
    int m_ledSize = 2;
    QColor m_ledColor{255, 255, 0};
    QColor m_ledColorLo{0, 255, 0};
    QColor m_ledColorHi{255, 0, 0};
    int m_ledColorDarkPercent = 20;
    int m_attack = 0;
    int m_decay = 1000;
    int m_dbRange = 40;
    int m_dbLimitLo = -10;
    int m_dbLimitHi = -1;
    int m_peakHold = 3000;
    int m_peakDecay = 8000;
};

class TVclxAudioLevelPanel : public TVclxBevelPanel, public TVclxAudioLevelSettings {
    Q_OBJECT
public:
    explicit TVclxAudioLevelPanel(QWidget *parent = nullptr);

    void SetLevel(float amplitude);
    // The same with the clock's time already read (a block of frames fed at
    // one moment reads it once).
    void SetLevel(float amplitude, quint32 Now);
    // Whether SetLevel(amplitude, Now) would change nothing at once: most of
    // a feed's frames arrive within one millisecond, and one below the level
    // then neither rises nor lets anything fall.
    bool Unchanging(float amplitude, quint32 Now) const
    {
        return Now == m_previousUpdate && std::fabs(amplitude) < m_levelAmplitude;
    }
    // Once a frame was taken at Now, the amplitude below which further
    // frames at Now are unchanging.
    float UnchangingBelow() const { return m_levelAmplitude; }
    void Reset();

    void SetOrientation(TVclxAudioLevelOrientation o);
    void SetLEDSize(int v);
    void SetLEDColorLo(const QColor &c);
    void SetLEDColor(const QColor &c);
    void SetLEDColorHi(const QColor &c);
    void SetLEDColorDarkPercent(int v);
    void SetAttack(int ms) { m_attack = ms; }
    int Attack() const { return m_attack; }
    void SetDecay(int ms) { m_decay = ms <= 0 ? 1 : ms; }
    void SetDBRange(int db);
    void SetDBLimitLo(int db);
    void SetDBLimitHi(int db);
    void SetPeakHold(int ms) { m_peakHold = ms; }
    void SetPeakDecay(int ms) { m_peakDecay = ms; }

    // State as last drawn, for the scale and for inspection.
    float LevelDB() const { return m_level; }
    float PeakDB() const { return m_peak; }
    int LitLength() const { return m_litLength; }
    int PeakMark() const { return m_peakMark; }
    // Meter length: the content's width (horizontal) or height (vertical).
    int MeterLength() const;
    // dB to a position from the -DBRange end (0) to the 0 dB end (length).
    int Position(double db) const;
    int QuantizedPosition(double db) const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    // The frame and the meter with every LED (every zone) lit or dark.
    void DrawPicture(QPainter &p, bool Lit);
    void EnsurePictures();
    // Along the meter: the end of the lit part for a lit length, and the
    // span [first, second) of the peak mark (empty for none).
    int LitEnd(int Lit) const;
    std::pair<int, int> PeakSpan(int Mark) const;
    // The widget's pixels of the span [A, B) along the meter.
    QRect SpanRect(int A, int B) const;
    // What differs between two drawn states.
    QRect ChangedRect(int LitBefore, int MarkBefore, int LitNow, int MarkNow) const;
    // Stores new positions and asks for the changed part to be drawn.
    void Show(int Lit, int Mark);
    void Repaint();

    float m_floor = 0.01f;
    float m_level = -40.0f;
    float m_peak = -40.0f;
    quint32 m_peakTime = 0;
    int m_litLength = 0;
    int m_peakMark = -1;
    quint32 m_previousUpdate = 0;
    quint32 m_previousRepaint = 0;
    bool m_paintedOnce = false;
    // Amplitudes below this one, within the millisecond of the last update,
    // leave the meter as it is.
    float m_levelAmplitude = 0.0f;
    QPixmap m_dark, m_lit;
    // What the pictures were drawn for: size, frame, colours and settings.
    std::array<int, 16> m_pictureKey {};
};
