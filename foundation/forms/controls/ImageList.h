#pragma once
// A list of equally sized images drawn transparently or greyed, as buttons
// and menus take their glyphs from it.

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>

class QPainter;

class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject *owner = nullptr, int width = 16, int height = 16);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    void Clear();

    // Cuts the image into tiles of Width pixels; pixels of the transparent
    // colour become transparent unless the image has its own alpha channel.
    // Returns the index of the first added image, -1 when nothing fitted.
    int AddMasked(const QImage &image, const QColor &transparent);
    // The image as it is (its alpha channel decides transparency).
    int Add(const QImage &image);

    QImage Image(int index) const;
    // Draws image `index` at (x, y); disabled images are drawn greyed.
    void Draw(QPainter &p, int x, int y, int index, bool enabled = true) const;

private:
    int AddTiles(const QImage &argb);

    int m_width;
    int m_height;
    QList<QImage> m_images;
};

// The image with every pixel of `transparent` made transparent (images with
// their own alpha channel keep it).
QImage MaskedImage(const QImage &image, const QColor &transparent);
// The greyed form a disabled control shows.
QImage GreyedImage(const QImage &image);
