#pragma once
// The disco visualisation's scene: ten frequency bands measured from the fed
// frames light the ten letters of "KLARISONIC" bouncing on a sine wave, and a
// star field flies outwards from the centre of the upper half.

#include <QColor>

#include <array>
#include <cstdint>
#include <memory>
#include <random>

class QImage;
class TFFT;
struct TStereoFrame;

class TDiscoScene {
public:
    static constexpr int Bands = 10;
    static constexpr int Stars = 100;
    static constexpr int FFTSize = 2048;

    struct TStar {
        int X = 0, Y = 0;
        bool Big = false;
        QColor Colour = Qt::black;
    };

    TDiscoScene();
    ~TDiscoScene();

    // Band edges for the sample rate (below 1: 44100).
    void InitBands(int Rate);
    const std::array<int, Bands + 1> &BandEdge() const { return FBandEdge; }
    // The frames' mono sum into the transform; the band levels and peaks follow.
    void Feed(const TStereoFrame *Frames, int Count);
    const std::array<double, Bands> &Level() const { return FLevel; }
    const std::array<double, Bands> &Peak() const { return FPeak; }
    int FeedRate() const { return FFeedRate; }
    // Once a second: the feed rate follows the feeds counted, the peaks sink.
    void Second();

    // The letters on the upper half of Img (W x H), lit by the bands. With
    // the advance flag set the bounce moves on one step and the letters get a
    // black background; the flag is cleared.
    void DrawLetters(QImage &Img);
    void SetAdvance() { FAdvance = true; }
    int Phase() const { return FPhase; }
    // The brightness 35..255 of letter I.
    int Brightness(int I) const;
    static QColor LetterColour(int I, int Brightness);

    // Stars 1..99 move down one place and a new star 99 appears at random.
    void MoveStars(int W, int H);
    // The star field in the upper half: Clear fills it black, else the last
    // stars are wiped and the current ones drawn.
    void DrawStars(QImage &Img, bool Clear);
    const std::array<TStar, Stars> &StarList() const { return FStars; }
    void Seed(unsigned Value) { FRandom.seed(Value); }

private:
    void UpdateBand(int First, int Last, double &Level);

    std::unique_ptr<TFFT> FFFT;
    std::array<int, Bands + 1> FBandEdge{};
    std::array<double, Bands> FLevel{}, FPeak{};
    int FFeedRate = 100;
    int FFeedCount = 0;
    int FPhase = 0;
    bool FAdvance = false;
    std::array<TStar, Stars> FStars{}, FDrawn{};
    std::mt19937 FRandom;
};
