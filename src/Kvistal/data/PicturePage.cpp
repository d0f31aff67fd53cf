/*
 * Reads, writes and builds picture page files in the layout the header describes. ReadPicturePage
 * opens the file with a size cap, then checks the magic, version and count, and reads each picture
 * through PageReader. PageReader refuses any length larger than what is left in the file.
 * WritePicturePage checks every item against the same limits, builds the whole page in memory and
 * hands it to WriteFileAtomically in one call. MakeThumbnail turns a picture file into a PNG item
 * for the writer. Every failure reports a Swedish text through setError.
 */
#include "PicturePage.h"
#include "LittleEndian.h"

#include "AtomicFile.h"
#include "CheckedRead.h"
#include "PhotoOrientation.h"
#include "PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <cstring>

namespace kv
{

// Short aliases for the little-endian appenders that the writer uses for every integer of the
// layout.
const auto putU16 = &kv::AppendLE16;
const auto putU32 = &kv::AppendLE32;

namespace
{

// Sequential reads that never trust a length before comparing it with what is left.
class PageReader
{
public:
    explicit PageReader(QIODevice &device) : m_device(device) {}

    // Bytes between the current position and the end. Every length taken from the file is compared
    // with this, so no stored count can make a read ask for more than the file holds.
    qint64 remaining() const { return m_device.size() - m_device.pos(); }

    // A negative count or one beyond what is left fails before anything is read. For example, with
    // 3 bytes left a request for 4 returns false. The size check after the read also catches a
    // short read from the device.
    bool bytes(qint64 count, QByteArray &out)
    {
        if (count < 0 || count > remaining())
            return false;
        out = m_device.read(count);
        return out.size() == count;
    }
    bool u16(quint16 &value)
    {
        QByteArray raw;
        if (!bytes(2, raw))
            return false;
        // raw holds exactly 2 bytes here, because bytes() succeeded.
        value = qFromLittleEndian<quint16>(raw.constData());
        return true;
    }
    bool u32(quint32 &value)
    {
        QByteArray raw;
        if (!bytes(4, raw))
            return false;
        value = qFromLittleEndian<quint32>(raw.constData());
        return true;
    }

private:
    QIODevice &m_device;
};

// The error pointer is optional; a null pointer means the caller wants no text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString readError(const QString &file, const QString &reason)
{
    return QStringLiteral("Bildsidan %1 kunde inte läsas.\n\r%2")
        .arg(QDir::toNativeSeparators(file), reason);
}

QString writeError(const QString &file, const QString &reason)
{
    return QStringLiteral("Bildsidan %1 kunde inte sparas.\n\r%2")
        .arg(QDir::toNativeSeparators(file), reason);
}

// Stored paths are native; a page from Windows has '\' where this system has '/'.
QString pathFromStored(const QByteArray &stored)
{
    // The replace is needed only where the separator is not '\'. There, a stored "C:\Bilder\a.jpg"
    // becomes "C:/Bilder/a.jpg". On Windows, fromNativeSeparators does the same conversion.
    QString path = QString::fromUtf8(stored);
    if (QDir::separator() != QLatin1Char('\\'))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::fromNativeSeparators(path);
}

// Fewest bytes one picture can take: two lengths and the display size.
constexpr qint64 MinPictureBytes = 4 + 4 + 2 + 2;
// Thumbnails of at most 100 pixels: even a full page stays far below this.
constexpr qint64 MaxPageBytes = 256 * 1024 * 1024;

} // namespace

bool ReadPicturePage(const QString &file, QList<PicturePageItem> &items, QString *error)
{
    // Cleared first, so `items` is empty on every failure path; the parsed list is assigned only
    // at the very end.
    items.clear();
    CheckedRead opened = CheckedRead::Ok;
    QString reason;
    // A Missing status gets its own text. Otherwise a null file means the open failed, and
    // `reason` carries why.
    const std::unique_ptr<QFile> in = OpenFileChecked(file, MaxPageBytes, &opened, &reason);
    if (opened == CheckedRead::Missing) {
        setError(error, readError(file, QStringLiteral("Filen finns inte.")));
        return false;
    }
    if (!in) {
        setError(error, readError(file, reason));
        return false;
    }
    const QString damaged = QStringLiteral("Filen är skadad eller avkortad.");
    PageReader reader(*in);

    QByteArray magic;
    // sizeof gives the 8 magic bytes; a file shorter than 8 bytes or with other bytes there is no
    // picture page.
    if (!reader.bytes(sizeof PicturePageMagic, magic) ||
        std::memcmp(magic.constData(), PicturePageMagic, sizeof PicturePageMagic) != 0) {
        setError(error, readError(file, QStringLiteral("Filen är ingen bildsida.")));
        return false;
    }
    quint16 version = 0;
    quint32 count = 0;
    if (!reader.u16(version) || !reader.u32(count)) {
        setError(error, readError(file, damaged));
        return false;
    }
    if (version != PicturePageVersion) {
        setError(
            error,
            readError(file, QStringLiteral("Bildsidan har en okänd version (%1).").arg(version)));
        return false;
    }
    // Each picture takes at least 12 bytes, so a count that cannot fit in the remaining bytes
    // means a damaged file. For example, count 1000 with 5000 bytes left gives 12000 > 5000. The
    // check also bounds the reserve below.
    if (count > PicturePageMaxPictures || qint64(count) * MinPictureBytes > reader.remaining()) {
        setError(error, readError(file, damaged));
        return false;
    }

    QList<PicturePageItem> read;
    read.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        quint32 pathBytes = 0, thumbBytes = 0;
        quint16 width = 0, height = 0;
        QByteArray storedPath, thumbnail;
        // The && chain stops at the first failure. Each length is checked against its limit before
        // bytes() reads that many, and the sides are checked after both are read.
        const bool ok = reader.u32(pathBytes) && pathBytes <= PicturePageMaxPathBytes &&
                        reader.bytes(pathBytes, storedPath) && reader.u32(thumbBytes) &&
                        thumbBytes <= PicturePageMaxThumbnailBytes &&
                        reader.bytes(thumbBytes, thumbnail) && reader.u16(width) &&
                        reader.u16(height) && width <= PicturePageMaxSide &&
                        height <= PicturePageMaxSide;
        if (!ok) {
            setError(error, readError(file, damaged));
            return false;
        }
        // A stored 0 x 0 stays an empty size, which means the thumbnail's own size.
        read.append({pathFromStored(storedPath), thumbnail, QSize(width, height)});
    }
    // The layout allows nothing after the last picture, so leftover bytes count as damage.
    if (reader.remaining() != 0) {
        setError(error, readError(file, damaged));
        return false;
    }
    items = read;
    return true;
}

bool WritePicturePage(const QString &file, const QList<PicturePageItem> &items, QString *error)
{
    if (quint32(items.size()) > PicturePageMaxPictures) {
        setError(error, writeError(file, QStringLiteral("Bildsidan rymmer högst %1 bilder.")
                                             .arg(PicturePageMaxPictures)));
        return false;
    }
    QByteArray out;
    out.append(PicturePageMagic, sizeof PicturePageMagic);
    putU16(out, PicturePageVersion);
    putU32(out, quint32(items.size()));
    for (const PicturePageItem &item : items) {
        const QByteArray path = QDir::toNativeSeparators(item.path).toUtf8();
        // An invalid size, such as a default QSize, is written as 0 x 0, the marker for the
        // thumbnail's own size.
        const int width = item.size.isValid() ? item.size.width() : 0;
        const int height = item.size.isValid() ? item.size.height() : 0;
        // These are the same limits ReadPicturePage enforces on each picture. An item breaking one
        // of them stops the write before anything reaches the disk.
        if (path.size() > qsizetype(PicturePageMaxPathBytes) ||
            item.thumbnail.size() > qsizetype(PicturePageMaxThumbnailBytes) ||
            width > PicturePageMaxSide || height > PicturePageMaxSide) {
            setError(error, writeError(file, QStringLiteral("Bilden %1 är för stor för bildsidan.")
                                                 .arg(QDir::toNativeSeparators(item.path))));
            return false;
        }
        putU32(out, quint32(path.size()));
        out.append(path);
        putU32(out, quint32(item.thumbnail.size()));
        out.append(item.thumbnail);
        putU16(out, quint16(width));
        putU16(out, quint16(height));
    }

    QString reason;
    // The file is touched only here, after the whole page has been built, so any earlier failure
    // leaves it as it was.
    if (!WriteFileAtomically(file, out, &reason)) {
        setError(error, writeError(file, reason));
        return false;
    }
    return true;
}

bool MakeThumbnail(const QString &pictureFile, QSize size, PicturePageItem &item, QString *error)
{
    CheckedImageReader file(pictureFile);
    QImageReader &reader = file.reader();
    kv::SeenSize(reader); // a turned photo's thumbnail is turned too
    // The scaled size is set only for a usable size; otherwise the picture is read at its own
    // size.
    if (size.isValid() && !size.isEmpty())
        kv::SetSeenScaledSize(reader, size);
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, QStringLiteral("Bilden %1 kunde inte läsas.\n\r%2")
                            .arg(QDir::toNativeSeparators(pictureFile), file.errorString()));
        return false;
    }
    // Some formats ignore the scaled size; make sure the thumbnail is what was asked for.
    if (size.isValid() && !size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A picture read at its own size can exceed the 4096-pixel limit. For example, a 6000 x 4000
    // photo fails here rather than yield an item the page cannot store.
    if (image.width() > PicturePageMaxSide || image.height() > PicturePageMaxSide) {
        setError(error, QStringLiteral("Bilden %1 är för stor för bildsidan.")
                            .arg(QDir::toNativeSeparators(pictureFile)));
        return false;
    }
    QByteArray png;
    // The QBuffer writes the encoded PNG straight into `png`.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        setError(error, QStringLiteral("Bilden %1 kunde inte göras om till en liten bild.")
                            .arg(QDir::toNativeSeparators(pictureFile)));
        return false;
    }
    // The item is filled only after every step succeeded, so it stays unchanged on failure. Its
    // size is the final image size.
    item.path = pictureFile;
    item.thumbnail = png;
    item.size = image.size();
    return true;
}

} // namespace kv
