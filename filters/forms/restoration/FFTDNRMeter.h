#pragma once
// The two meters of the FFT dynamic noise reduction's window: the noise
// floor the filter estimates and the noise level it subtracts, each a row
// of segment bars for the left and the right channel on one dB scale from
// the noise minimum up to 0 dB.

#include <QWidget>

class TFFTDNRMeter : public QWidget {
    Q_OBJECT
public:
    explicit TFFTDNRMeter(QWidget *Parent = nullptr);

    // The bottom of the scale (dB, a multiple of 10).
    void SetNoiseMinimum(int Db);
    int NoiseMinimum() const { return FMinimum; }
    // Values in dB, rounded and held within NoiseMinimum - 1 .. 0; Empty()
    // clears a channel (NoiseMinimum - 1 draws no segment).
    void SetValues(int Ch, float FloorDb, float LevelDb);
    void Empty(int Ch);
    void Clear();
    int FloorDb(int Ch) const { return FFloor[Ch]; }
    int LevelDb(int Ch) const { return FLevel[Ch]; }

    QString FloorCaption = QStringLiteral("NoiseFloor");
    QString LevelCaption = QStringLiteral("NoiseLevel");

    // Where a value ends on the scale: the x of its right edge.
    int XOf(int Db) const;
    static constexpr int DesignedHeight = 85;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int Held(float Db) const;
    double PixelsPerDb() const;

    int FMinimum = -100;
    int FFloor[2] = {-101, -101};
    int FLevel[2] = {-101, -101};
};
