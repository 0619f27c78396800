/*
 * Keeps one painted image together with the key it was painted for, and repaints only when the
 * combined key changes. Otherwise a call costs just one image copy.
 */
#include "displays/core/CachedPicture.h"

#include <QImage>
#include <QPainter>

TCachedPicture::TCachedPicture() = default;
TCachedPicture::~TCachedPicture() = default;

void TCachedPicture::Clear()
{
    FImage.reset();
    FKey.clear();
}

void TCachedPicture::DrawTo(QPainter &Target, int X, int Y, int W, int H, const QString &Key,
                            const std::function<void(QPainter &)> &Paint)
{
    if (W <= 0 || H <= 0)
        return;
    const auto *device = dynamic_cast<const QImage *>(Target.device());
    // A target that is not a QImage gets an RGB32 copy.
    const QImage::Format format = device ? device->format() : QImage::Format_RGB32;
    const QString key = Key + QLatin1Char('|') + QString::number(W) + QLatin1Char('x') + QString::number(H)
                        + QLatin1Char('|') + QString::number(int(format)) + QLatin1Char('|') + Target.font().key();
    if (!FImage || key != FKey) {
        // The new image's pixels are uninitialised, so Paint has to cover the whole W x H area.
        FImage = std::make_unique<QImage>(W, H, format);
        QPainter p(FImage.get());
        p.setFont(Target.font());
        p.setRenderHints(Target.renderHints());
        Paint(p);
        FKey = key;
    }
    Target.drawImage(X, Y, *FImage);
}
