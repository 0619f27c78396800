#pragma once
// The colour scheme of every waveform display and the look of its cursor,
// kept in the program ini under [EditorColors]: the record, its white and
// black defaults, reading and writing it, applying it to a view manager with
// the paint boxes it paints into, and the colour arithmetic that derives grid
// and label colours.

#include <QColor>

class TCustomIniFile;
class TWavPaintBox;
class TWavTmpPeaksMan;

struct TWavEditorColors {
    QColor LeftFillColor{255, 0, 0};     // inside of the waveform
    QColor RightFillColor{0, 191, 0};
    QColor LeftFrameColor{128, 0, 0};    // its outline
    QColor RightFrameColor{0, 100, 0};
    QColor LeftBkColor{255, 255, 255};   // the channel's background
    QColor RightBkColor{255, 255, 255};
    QColor SelectionColor{0, 0, 255};
    QColor TrackEvenColor{216, 216, 255};
    QColor TrackOddColor{160, 160, 255};
    QColor TrackLabelColor{255, 255, 192};
    int CursorContrast = 25; // percent, 0..100
    int CursorWidth = 10;    // pixels on each side of the line, 0..50
    bool CursorSolid = false;

    bool operator==(const TWavEditorColors &) const = default;
};

enum TWavEditorColorScheme { ecsWhite = 0, ecsBlack = 1 };

// The defaults of a scheme; the black one differs in the six channel colours.
TWavEditorColors DefaultEditorColors(int Scheme);

// From the program ini, white defaults for what is missing or unreadable.
void ReadEditorColors(TWavEditorColors &Colors);
// From Ini, the given scheme's defaults for what is missing or unreadable.
void ReadEditorColors(TCustomIniFile &Ini, TWavEditorColors &Colors, int Scheme);
// All 13 keys into the program ini.
void WriteEditorColors(const TWavEditorColors &Colors);
void WriteEditorColors(TCustomIniFile &Ini, const TWavEditorColors &Colors);

// Binds the paint boxes (any may be null: that pane is unbound) to the
// manager's paint data and applies the scheme, the cursor look and the grid
// colours derived from the backgrounds.
void ApplyEditorColors(const TWavEditorColors &Colors, TWavTmpPeaksMan *Manager, TWavPaintBox *LeftWave,
                       TWavPaintBox *RightWave, TWavPaintBox *LeftAxis, TWavPaintBox *RightAxis,
                       TWavPaintBox *Time);

// Black on light colours (red above 200 or green above 150), else white.
QColor GetLabelTextColor(const QColor &Colour);
// Hexcone HSV, each of H, S, V in 0..1.
void ColorToHSV(const QColor &Colour, float &H, float &S, float &V);
void HSVToRGB(float H, float S, float V, int &R, int &G, int &B);
// The colour with its HSV value multiplied by Factor.
QColor ScaleColorBrightness(const QColor &Colour, double Factor);
