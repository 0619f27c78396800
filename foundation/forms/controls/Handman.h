#pragma once
// The animated figure shown beside a progress gauge: a small figure turning
// a crank next to a turning tape reel.

#include <QImage>
#include <QWidget>

#include <array>

class QTimer;

class THandleManPanel : public QWidget {
    Q_OBJECT
public:
    explicit THandleManPanel(QWidget *parent = nullptr);

    bool Active() const { return m_active; }
    void SetActive(bool value);

    // The pictures the figure is drawn from (the owner's; copied cheaply).
    void SetFigurePicture(const QImage &img);
    void SetReelPicture(int frame, const QImage &img);
    // Pictures drawn in code for owners that have none of their own.
    static QImage DefaultFigurePicture();
    static QImage DefaultReelPicture(int frame);

    QColor Color() const { return m_color; }
    void SetColor(const QColor &c);

    int Phase() const { return m_phase; }
    int Direction() const { return m_direction; }
    int ReelFrame() const { return m_reelFrame; }
    // The picture as drawn last.
    QImage Bitmap() const { return m_bitmap; }

    // Timer handler (every 55 ms while active).
    void TimerTimer();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void Step(bool advance);

    QTimer *m_timer;
    QImage m_bitmap;
    std::array<QImage, 4> m_reels;
    QImage m_figure;
    QColor m_color{255, 255, 0};
    int m_phase = 12;
    int m_direction = 1;
    int m_reelFrame = 0;
    bool m_active = false;
    bool m_drawing = false;
    quint32 m_lastDrawTime = 0;
};
