/*
 * Keeps a strip of glyphs as separate ARGB tiles and paints them by index. Both ways of adding
 * convert the image first and then share AddTiles, which does the cutting; Draw greys a tile on
 * the fly for disabled controls and leaves the stored one untouched.
 */
#include "foundation/forms/controls/ImageList.h"

#include <QPainter>

TImageList::TImageList(QObject *owner, int width, int height)
    : QObject(owner), m_width(width), m_height(height)
{
}

void TImageList::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
    // Stored tiles have the old size, so keeping them would break the rule that all are equal. The
    // list is emptied even if the size stays the same.
    m_images.clear();
}

void TImageList::Clear()
{
    m_images.clear();
}

QImage MaskedImage(const QImage &image, const QColor &transparent)
{
    if (image.isNull() || image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_ARGB32);
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison, since an image without an alpha channel converts to
    // fully opaque pixels.
    const QRgb key = transparent.rgb() & 0xffffff;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xffffff) == key)
                line[x] = 0;
    }
    return out;
}

QImage GreyedImage(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // Lightened grey, as disabled pictures look on a button face.
            const int g = 128 + qGray(c) / 2;
            // Black becomes 128 and white stays 255. Alpha is kept, so transparent pixels remain
            // invisible.
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return out;
}

int TImageList::AddMasked(const QImage &image, const QColor &transparent)
{
    return AddTiles(MaskedImage(image, transparent));
}

int TImageList::Add(const QImage &image)
{
    return AddTiles(image.convertToFormat(QImage::Format_ARGB32));
}

int TImageList::AddTiles(const QImage &masked)
{
    if (masked.isNull() || m_width <= 0 || m_height <= 0)
        return -1;
    const int first = Count();
    // Only whole tiles are taken: a 50 pixel wide strip with width 16 gives tiles at 0, 16 and 32,
    // and the last 2 columns are dropped. Rows beyond the tile height are cut off, and a shorter
    // image leaves the rest transparent.
    for (int x = 0; x + m_width <= masked.width(); x += m_width) {
        QImage tile(m_width, m_height, QImage::Format_ARGB32);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, masked, x, 0, m_width, m_height);
        p.end();
        m_images.append(tile);
    }
    return Count() > first ? first : -1;
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images.at(index);
}

void TImageList::Draw(QPainter &p, int x, int y, int index, bool enabled) const
{
    if (index < 0 || index >= Count())
        return;
    p.drawImage(x, y, enabled ? m_images.at(index) : GreyedImage(m_images.at(index)));
}
