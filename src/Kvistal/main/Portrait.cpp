#include "Portrait.h"

#include "PhotoOrientation.h"
#include "PictureFile.h"

#include <QCache>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace
{

// Fitted portraits are small (a box is about 80 x 100 pixels); this holds some hundreds.
constexpr qsizetype KeptBytes = 8 * 1024 * 1024;

QCache<QString, QImage> &kept()
{
    static QCache<QString, QImage> cache(KeptBytes);
    return cache;
}

// Names the file's present contents as well as its status can: a portrait replaced by a
// new file (the cropper writes one and renames it over the old) or rewritten gets a new key.
QString keyOf(const QString &path, QSize box)
{
    const QString where = QStringLiteral("%1x%2|").arg(box.width()).arg(box.height());
#ifdef Q_OS_UNIX
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        return where +
               QStringLiteral("%1|%2|%3|%4.%5|%6.%7|")
                   .arg(quint64(st.st_dev))
                   .arg(quint64(st.st_ino))
                   .arg(qint64(st.st_size))
                   .arg(qint64(st.st_mtim.tv_sec))
                   .arg(qint64(st.st_mtim.tv_nsec))
                   .arg(qint64(st.st_ctim.tv_sec))
                   .arg(qint64(st.st_ctim.tv_nsec)) +
               path;
    }
#endif
    const QFileInfo info(path);
    return where +
           QStringLiteral("%1|%2|%3|")
               .arg(info.size())
               .arg(info.lastModified().toMSecsSinceEpoch())
               .arg(info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()) +
           info.absoluteFilePath();
}

} // namespace

QImage LoadPortrait(const QString &path, QSize box, QString *error)
{
    const QString key = keyOf(path, box);
    if (const QImage *image = kept().object(key))
        return *image;
    kv::CheckedImageReader file(path, "jpeg");
    QImageReader &reader = file.reader();
    reader.setDecideFormatFromContent(true);
    const QSize full = kv::SeenSize(reader);
    if (full.isValid() && (full.width() > box.width() || full.height() > box.height())) {
        kv::SetSeenScaledSize(reader, full.scaled(box, Qt::KeepAspectRatio));
        // Lets the JPEG decoder scale while decoding (eighths of the size) before the
        // smooth scaling to the box; the box is far smaller than what it decodes.
        reader.setQuality(25);
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (error) {
            *error = QStringLiteral("Porträttet kunde inte visas\n\r%1\n\r%2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        }
        return QImage();
    }
    if (picture.width() > box.width() || picture.height() > box.height())
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    kept().insert(key, new QImage(picture), qMax<qsizetype>(picture.sizeInBytes(), 1));
    return picture;
}
