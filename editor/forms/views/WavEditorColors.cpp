/*
 * Supplies, stores and applies the waveform colour scheme. Reading and writing walk the same key
 * table, so a colour is kept under one key in both directions, and values from the ini are checked
 * or clamped before they reach the record. ApplyEditorColors copies a finished record into the
 * paint data of a view manager, together with the paint boxes as its canvases, and derives the
 * grid and track label text colours. The scheme number itself is not stored, only the resulting
 * colours and cursor settings.
 */
#include "editor/forms/views/WavEditorColors.h"

#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButtonUtils.h"

#include <algorithm>

namespace {

const QString Section = QStringLiteral("EditorColors");

// The ten colour keys with their fields, in the record's order.
struct TColorKey {
    const char *Key;
    // A pointer to member, so one loop can reach the field of whichever record it is given, as in
    // Colors.*k.Field.
    QColor TWavEditorColors::*Field;
};
// The strings are the names found in existing ini files. Renaming one makes the saved colour
// unreadable, and the default is used in its place.
const TColorKey ColorKeys[] = {
    {"LeftFillColorRGB", &TWavEditorColors::LeftFillColor},
    {"RightFillColorRGB", &TWavEditorColors::RightFillColor},
    {"LeftFrameColorRGB", &TWavEditorColors::LeftFrameColor},
    {"RightFrameColorRGB", &TWavEditorColors::RightFrameColor},
    {"LeftBkColorRGB", &TWavEditorColors::LeftBkColor},
    {"RightBkColorRGB", &TWavEditorColors::RightBkColor},
    {"SelectionColorRGB", &TWavEditorColors::SelectionColor},
    {"TrackEvenColorRGB", &TWavEditorColors::TrackEvenColor},
    {"TrackOddColorRGB", &TWavEditorColors::TrackOddColor},
    {"TrackLabelColorRGB", &TWavEditorColors::TrackLabelColor},
};

// Colours are stored as Windows colour values: 8 hexadecimal digits, red in
// the lowest byte.
QString ColorText(const QColor &Colour)
{
    // Red (255, 0, 0) becomes 000000FF, and (216, 216, 255) becomes 00FFD8D8.
    const uint value = uint(Colour.red()) | uint(Colour.green()) << 8 | uint(Colour.blue()) << 16;
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// The default is passed to the ini in text form, so a missing key takes the same path as a stored
// one and parses back to Default. Text that is no hexadecimal number, or one too large for 32
// bits, also yields Default.
QColor ReadColor(TCustomIniFile &Ini, const char *Key, const QColor &Default)
{
    const QString text = Ini.ReadString(Section, QLatin1String(Key), ColorText(Default)).left(31);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // Only plain hexadecimal digits count ("+", "-" and "0x" do not).
    if (!ok || text.isEmpty() || text.contains(QLatin1Char('x'), Qt::CaseInsensitive)
        || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        return Default;
    // The lowest byte is red and the top byte is ignored: FF00 gives pure green, and 00FFD8D8
    // gives (216, 216, 255).
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The grid shows on its background: darker on light, lighter on middle and
// a fixed grey on dark ones.
QColor GridColorFor(const QColor &Background)
{
    float h, s, v;
    ColorToHSV(Background, h, s, v);
    // White with V = 1.0 goes down to 0.5, and a grey with V = 0.39 goes up to about 0.59. Below
    // 0.25 scaling is no use, since black times any factor stays black, hence the fixed grey.
    if (v >= 0.5f)
        return ScaleColorBrightness(Background, 0.5);
    if (v >= 0.25f)
        return ScaleColorBrightness(Background, 1.5);
    return QColor(75, 75, 75);
}

} // namespace

TWavEditorColors DefaultEditorColors(int Scheme)
{
    // The white scheme is the set of initialisers in the record, so any number other than
    // ecsBlack, even an invalid one, returns white.
    TWavEditorColors colors;
    if (Scheme == ecsBlack) {
        colors.LeftFillColor = QColor(128, 0, 0);
        colors.RightFillColor = QColor(0, 128, 0);
        colors.LeftFrameColor = QColor(255, 0, 0);
        colors.RightFrameColor = QColor(0, 255, 0);
        colors.LeftBkColor = QColor(0, 0, 0);
        colors.RightBkColor = QColor(0, 0, 0);
    }
    return colors;
}

void ReadEditorColors(TCustomIniFile &Ini, TWavEditorColors &Colors, int Scheme)
{
    const TWavEditorColors defaults = DefaultEditorColors(Scheme);
    for (const TColorKey &k : ColorKeys)
        Colors.*k.Field = ReadColor(Ini, k.Key, defaults.*k.Field);
    // Hand-edited numbers are pulled into range: a contrast of 250 becomes 100 and a width of -3
    // becomes 0. Writing does not clamp, so this is where the ranges are enforced.
    Colors.CursorContrast = std::clamp(Ini.ReadInteger(Section, QStringLiteral("CursorContrast"), defaults.CursorContrast), 0, 100);
    Colors.CursorWidth = std::clamp(Ini.ReadInteger(Section, QStringLiteral("CursorWidth"), defaults.CursorWidth), 0, 50);
    Colors.CursorSolid = Ini.ReadBool(Section, QStringLiteral("CursorSolid"), defaults.CursorSolid);
}

void ReadEditorColors(TWavEditorColors &Colors)
{
    TIniFile ini(CfgIniFileName());
    ReadEditorColors(ini, Colors, ecsWhite);
}

void WriteEditorColors(TCustomIniFile &Ini, const TWavEditorColors &Colors)
{
    for (const TColorKey &k : ColorKeys)
        Ini.WriteString(Section, QLatin1String(k.Key), ColorText(Colors.*k.Field));
    Ini.WriteInteger(Section, QStringLiteral("CursorContrast"), Colors.CursorContrast);
    Ini.WriteInteger(Section, QStringLiteral("CursorWidth"), Colors.CursorWidth);
    Ini.WriteBool(Section, QStringLiteral("CursorSolid"), Colors.CursorSolid);
}

void WriteEditorColors(const TWavEditorColors &Colors)
{
    TCacheIniFile ini(CfgIniFileName());
    WriteEditorColors(ini, Colors);
}

// Fills the manager's data but requests no repaint of its own; BindPreview, for one, follows it
// with Invalidate. It has to be repeated after a box changes size, because the rectangles are
// taken from the current sizes.
void ApplyEditorColors(const TWavEditorColors &Colors, TWavTmpPeaksMan *Manager, TWavPaintBox *LeftWave,
                       TWavPaintBox *RightWave, TWavPaintBox *LeftAxis, TWavPaintBox *RightAxis,
                       TWavPaintBox *Time)
{
    if (!Manager)
        return;
    TWavTmpPeaksPaintData &d = *Manager->PaintData();
    // A null box clears the canvas and leaves the old rectangle in place, so the canvas and not
    // the rectangle tells whether a pane is bound.
    auto bind = [](TWavPaintBox *Box, QPaintDevice *&Canvas, QRect &Rect) {
        Canvas = Box;
        if (Box)
            Rect = QRect(0, 0, Box->width(), Box->height());
    };
    bind(LeftWave, d.Canvas[0], d.Rect[0]);
    bind(RightWave, d.Canvas[1], d.Rect[1]);
    TWavPaintBox *axes[2] = {LeftAxis, RightAxis};
    for (int c = 0; c < 2; ++c) {
        bind(axes[c], d.ScaleCanvas[c], d.ScaleRect[c]);
        if (axes[c]) {
            d.ScaleBackColor[c] = axes[c]->Color();
            d.ScaleFontColor[c] = axes[c]->FontColor();
        }
    }
    bind(Time, d.RulerCanvas, d.RulerRect);
    if (Time) {
        d.RulerBackColor = Time->Color();
        d.RulerPenColor = d.RulerFontColor = Time->FontColor();
    }

    d.WaveFillColor[0] = Colors.LeftFillColor;
    d.WaveFillColor[1] = Colors.RightFillColor;
    d.WaveLineColor[0] = Colors.LeftFrameColor;
    d.WaveLineColor[1] = Colors.RightFrameColor;
    d.BackColor[0] = Colors.LeftBkColor;
    d.BackColor[1] = Colors.RightBkColor;

    d.SelectionColor = Colors.SelectionColor;
    d.TrackColorA = Colors.TrackEvenColor;
    d.TrackColorB = Colors.TrackOddColor;
    d.TrackLabelColor = Colors.TrackLabelColor;
    // Lines and text of a track share one colour, chosen to be readable on the label.
    d.TrackLineColor = d.TrackFontColor = GetLabelTextColor(Colors.TrackLabelColor);

    Manager->SetCursorFrameSize(Colors.CursorWidth);
    // The scheme holds percent, the manager takes a fraction: 25 becomes 0.25.
    Manager->SetCursorContrast(float(Colors.CursorContrast) / 100.0f);
    Manager->SetCursorDrawMode(Colors.CursorSolid ? cdmSolid : cdmXor);

    // Has to follow the assignment of BackColor above, from which each channel's grid colour is
    // computed.
    for (int c = 0; c < 2; ++c)
        d.GridColor[c] = d.ScaleGridColor[c] = GridColorFor(d.BackColor[c]);
}

QColor GetLabelTextColor(const QColor &Colour)
{
    // Blue is left out, as it adds little brightness: pure blue gets white text, while (0, 191, 0)
    // gets black through its green.
    return Colour.red() > 200 || Colour.green() > 150 ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

void ColorToHSV(const QColor &Colour, float &H, float &S, float &V)
{
    const THsv hsv = RGBToHSV(Colour);
    H = hsv.H;
    S = hsv.S;
    V = hsv.V;
}

void HSVToRGB(float H, float S, float V, int &R, int &G, int &B)
{
    const QColor c = HSVToRGB(THsv{H, S, V});
    R = c.red();
    G = c.green();
    B = c.blue();
}

QColor ScaleColorBrightness(const QColor &Colour, double Factor)
{
    return ShadeColor(Colour, Factor);
}
