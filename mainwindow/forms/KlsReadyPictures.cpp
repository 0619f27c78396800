/*
 * Reads pictures kept in the program's resources as raw data: width and height as little-endian
 * 32-bit numbers, then four bytes per pixel, row after row without padding.
 */
#include "mainwindow/forms/KlsReadyPictures.h"

#include <QResource>
#include <QtEndian>

#include <mutex>

// The resources live in a static library: nothing would pull their
// registration into the program unless it is called.
static void RegisterReadyPictures()
{
    Q_INIT_RESOURCE(mainwindow_pictures);
}

QImage ReadyPicture(const QString &Name)
{
    // Registration runs once, even when several threads ask for their first picture together.
    static std::once_flag registered;
    std::call_once(registered, RegisterReadyPictures);
    const QResource resource(QStringLiteral(":/pictures/") + Name + QStringLiteral(".argb"));
    const QByteArray bytes = resource.uncompressedData();
    if (bytes.size() < 8)
        return {};
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 width = qFromLittleEndian<quint32>(data), height = qFromLittleEndian<quint32>(data + 4);
    // The length must match exactly, so that the loop below stays inside the data: 16 x 16 pixels
    // need 8 + 1024 = 1032 bytes.
    if (width < 1 || height < 1 || width > 4096 || height > 4096 || bytes.size() != 8 + width * height * 4)
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    const uchar *row = data + 8;
    for (int y = 0; y < image.height(); ++y, row += width * 4)
        qFromLittleEndian<quint32>(row, width, image.scanLine(y));
    return image;
}
