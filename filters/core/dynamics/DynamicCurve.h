#pragma once
// The level curve of the curve compressors: ten points, each an input and an
// output attenuation in dB below full scale (0 = full scale, 90 = the bottom
// of the scale), joined by straight lines. Point 1 sits at input 0, point 10
// at input 90. Ten built-in shapes fill the points; shape 1 keeps points the
// user placed.

class TCustomIniFile;
class QString;

struct TDynamicCurve {
    static constexpr int Points = 10;
    static constexpr int Shapes = 10;
    static constexpr int UserDefined = 1;

    // Input attenuations rise from point to point.
    float In[Points];
    float Out[Points];

    // The identity: input = output = (point - 1) x 10.
    TDynamicCurve();

    // Shape 0 (none) .. 9 (a steady -10 dB); shape 1 and unknown shapes leave
    // the points as they are.
    void SetShape(int Shape);
    // Output attenuation for input attenuation X: the first segment that
    // holds X, at most 90; an X in no segment (or only in one of no width)
    // gives 90.
    float Level(float X) const;
    // Output / input gain for a linear input level (a positive normal
    // float); sets Attenuation to that level in dB below full scale.
    float GainOfLevel(float LinearLevel, float &Attenuation) const;
    // GainOfLevel for Count levels at once; Gains may be Levels.
    void GainsOfLevels(const float *Levels, float *Gains, int Count) const;

    // The point keys "Inp01".."Inp10" and "Out01".."Out10" as whole dB; a
    // missing key keeps the point.
    void LoadPoints(TCustomIniFile &Ini, const QString &Section);
    void SavePoints(TCustomIniFile &Ini, const QString &Section) const;

private:
    // Where the last lookup landed: levels move slowly, so the next one
    // mostly lands there again.
    mutable int FSegment = 0;
};
