#pragma once
// A camera's photo held sideways: stored 400 x 200, red on the left and blue on the right,
// with the mark (EXIF orientation 6) that it is to be turned a quarter clockwise. Seen as
// marked it is 200 x 400, red above and blue below.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QtEndian>

inline QByteArray TurnedPhotoJpeg()
{
    QImage stored(400, 200, QImage::Format_RGB32);
    stored.fill(Qt::red);
    QPainter(&stored).fillRect(200, 0, 200, 200, Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPEG", 95);
    // An APP1 segment right after the start marker: "Exif", a big-endian TIFF header and one
    // directory entry, Orientation (0x0112, SHORT) = 6.
    const unsigned char exif[] = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 0x2a, 0, 0, 0, 8, 0, 1,
                                  0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 6,    0, 0, 0, 0, 0, 0};
    QByteArray segment("\xff\xe1", 2);
    const quint16 length = qToBigEndian<quint16>(quint16(sizeof exif + 2));
    segment.append(reinterpret_cast<const char *>(&length), 2);
    segment.append(reinterpret_cast<const char *>(exif), int(sizeof exif));
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Whether `image` is the turned photo seen upright: red above, blue below.
inline bool SeenUpright(const QImage &image)
{
    const auto near = [](QRgb pixel, QColor colour) {
        return qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40 &&
               qAbs(qBlue(pixel) - colour.blue()) < 40;
    };
    return !image.isNull() && image.height() > image.width() &&
           near(image.pixel(image.width() / 2, image.height() / 4), Qt::red) &&
           near(image.pixel(image.width() / 2, 3 * image.height() / 4), Qt::blue);
}
