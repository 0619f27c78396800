#pragma once
// The pictures of the sub-editor's buttons and of the selection-edge marks,
// drawn at 16 x 16 pixels.

#include <QImage>

enum class TSubEditorGlyph {
    ZoomIn, ZoomOut, ZoomSelection, ZoomFull, CenterCursor, Colors, AlignTop, AlignBottom,
    MarkStart, MarkStop, LeftSelect, RightSelect, HGrid, VGrid,
};

QImage SubEditorGlyph(TSubEditorGlyph Glyph);
