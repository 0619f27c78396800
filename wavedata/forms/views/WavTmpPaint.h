#pragma once
// Drawing a waveform from the store: one or two channel canvases with their
// backgrounds, track spans, selection and outline, a time ruler, two level
// scales and the grid lines they throw across the channels. A view fills in
// a TWavTmpPeaksPaintData and calls PaintPeaks on every repaint; wide views
// are drawn from the peak records, so the cost does not grow with the wave.

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QPaintDevice;
class TWavTmp;

struct TWavTmpPeaksTrack {
    int32_t Start = -1;
    int32_t End = -1;
};
using TWavTmpPeaksTrackList = std::vector<TWavTmpPeaksTrack>;

// What to draw where. Rectangles are inclusive pixel rectangles on their
// canvases; a canvas left null is not drawn. Arrays of two are per channel,
// left then right.
class TWavTmpPeaksPaintData : public QObject {
public:
    explicit TWavTmpPeaksPaintData(QObject *AOwner = nullptr);

    QPaintDevice *Canvas[2] = {nullptr, nullptr};
    QRect Rect[2];
    bool ShowWave[2] = {true, true};
    QColor WaveLineColor[2] = {QColor(128, 0, 0), QColor(0, 100, 0)};
    QColor WaveFillColor[2] = {QColor(255, 0, 0), QColor(0, 191, 0)};
    QColor BackColor[2] = {QColor(255, 255, 255), QColor(255, 255, 255)};

    QPaintDevice *RulerCanvas = nullptr;
    QRect RulerRect;
    double Frequency = 44100; // frames per second
    // Clock time of frame 0 as a date-time (days since 1899-12-30); above 0
    // the ruler shows clock time with hours.
    double StartTime = 0;
    QColor RulerPenColor{0, 0, 0};
    QColor RulerBackColor{255, 255, 255};
    QColor RulerFontColor{0, 0, 0};
    QColor GridColor[2] = {QColor(128, 128, 128), QColor(128, 128, 128)};
    bool RulerGrid = true; // vertical grid lines at the labelled ticks

    uint8_t LevelScaleDB = 0; // 1: level scales in dB, else in percent
    QPaintDevice *ScaleCanvas[2] = {nullptr, nullptr};
    QRect ScaleRect[2];
    QColor ScaleBackColor[2] = {QColor(255, 255, 255), QColor(255, 255, 255)};
    QColor ScaleFontColor[2] = {QColor(0, 0, 0), QColor(0, 0, 0)};
    QColor ScaleGridColor[2] = {QColor(128, 128, 128), QColor(128, 128, 128)};
    bool ScaleGrid = true; // horizontal grid lines at the scale marks

    QString FontName = QStringLiteral("Tahoma");
    int FontSize = 8;
    QColor SelectionColor{0, 0, 255};
    QColor TrackColorA{216, 216, 255};
    QColor TrackColorB{160, 160, 255};
    QColor TrackLineColor{0, 0, 0};
    QColor TrackFontColor{0, 0, 0};
    QColor TrackLabelColor{255, 255, 192};

    int32_t ViewStart = 0; // the frames drawn across the channel width
    int32_t ViewEnd = 0;
    int32_t SelStart = -1;
    int32_t SelEnd = -1;
    TWavTmpPeaksTrackList Tracks;
    QString TrackPrefix;
    int TrackNumberBase = 1;
    int PointCount = 0; // outline point budget; below 1 derived from the channel widths
};

// Draws everything the paint data describes; nothing on a store without a
// cache or when the view is empty.
void PaintPeaks(TWavTmp &Store, TWavTmpPeaksPaintData &PaintData);
