#pragma once
// The pictures of the main window's buttons, drawn at 16 x 16 pixels or
// scaled to Size x Size; the 16-pixel ones are read ready-made from those
// drawings.

#include <QImage>

enum class TMainGlyph {
    New, Load, Save, Edit, SongList,
    Record, Rewind, Backward, Forward, EndPos, RecordLevel, Play, Stop, Pause, Loop,
    Setup, Special, TrackProcessor, CDBurn, Wizard,
    Master, FFT, Oscilloscope, ExtraDisplay, Effects, Plugins, AudioCD, AudioTimer,
    Power,                // the CD player's on/off switch
    MixerError,           // the master panel's mixer could not be bound
};

QImage MainGlyph(TMainGlyph Glyph, int Size = 16);
// The 16-pixel glyphs drawn now, side by side in the order above, each in
// its own 16 x 16 cell: the picture the ready strip was made from.
QImage DrawMainGlyphStrip();
