#pragma once
// A part of a display's picture that stays the same over many frames (a
// grid with its labels, a text): drawn once into an image and copied onto
// the picture while what it shows is unchanged. The copy holds the very
// pixels the drawing would give, since both are drawn by the same painter
// settings on an image of the picture's own format.

#include <QString>

#include <functional>
#include <memory>

class QImage;
class QPainter;

class TCachedPicture {
public:
    TCachedPicture();
    ~TCachedPicture();

    // Copies the W x H picture to (X, Y) of Target's image. Paint draws it
    // anew (from its own (0, 0), with Target's font and hints) whenever Key
    // differs from the last one; the size, format and font count as part of
    // the key.
    void DrawTo(QPainter &Target, int X, int Y, int W, int H, const QString &Key,
                const std::function<void(QPainter &)> &Paint);
    void Clear();

private:
    std::unique_ptr<QImage> FImage;
    QString FKey;
};
