/*
 * Loads a picture and fits it to the available room, by one of two paths. When the reader knows
 * the size beforehand and can scale while decoding, the picture is decoded straight at the target
 * size. Otherwise it is decoded at full size, and its target is computed from the decoded size and
 * reached with smooth scaling.
 */
#include "FullPicture.h"

#include "PhotoOrientation.h"
#include "PictureFile.h"
#include "PictureGeometry.h"

#include <QDir>
#include <QImageReader>

QImage LoadFullPicture(const QString &path, QSize available, QString *error, bool *shrunk)
{
    // Cleared first, so a failed load reports that nothing was shrunk.
    if (shrunk)
        *shrunk = false;
    kv::CheckedImageReader file(path);
    QImageReader &reader = file.reader();
    const QSize own = kv::SeenSize(reader);
    bool smaller = false;
    QSize target;
    if (own.isValid()) {
        target = kv::RoundedPictureSize(kv::FullPictureSize(own, available, &smaller));
        // Decoding a large JPEG straight at the shown size spares memory and time.
        if (smaller && reader.supportsOption(QImageIOHandler::ScaledSize)) {
            kv::SetSeenScaledSize(reader, target);
            reader.setQuality(100); // smooth scaling in the decoder
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (error) {
            *error = QStringLiteral("Bilden %1 kunde inte öppnas.\n\r%2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        }
        return QImage();
    }
    // When the size was unknown in advance, the target comes from the decoded image instead.
    if (!own.isValid())
        target = kv::RoundedPictureSize(kv::FullPictureSize(image.size(), available, &smaller));
    // Scaling is skipped when the decoder already delivered the target size.
    if (smaller && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (shrunk)
        *shrunk = smaller;
    return image;
}
