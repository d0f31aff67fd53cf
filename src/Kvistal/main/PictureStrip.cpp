#include "PictureStrip.h"

#include "PictureGeometry.h"
#include "StoredFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace
{

constexpr QSize PlaceholderSize(100, 100);
// Decoded thumbnails of one page together; pictures beyond it show as placeholders, so a
// page of many tiny thumbnails with large display sizes cannot use up the memory.
constexpr qint64 PixelBudget = 32LL * 1024 * 1024;
constexpr int ThumbnailAllocationLimitMB = 64;

// The size a picture is shown at: its display size on the page, else its thumbnail's own
// (only the header is read), else the placeholder's.
QSize shownSize(const kv::PicturePageItem &item)
{
    if (!item.size.isEmpty())
        return item.size;
    QByteArray bytes = item.thumbnail;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize own = QImageReader(&buffer).size();
    if (own.isValid() && !own.isEmpty())
        return own.boundedTo(QSize(kv::PicturePageMaxSide, kv::PicturePageMaxSide));
    return PlaceholderSize;
}

// A null pixmap when the thumbnail cannot be shown or the page's budget is used up.
QPixmap decodeThumbnail(QByteArray thumbnail, QSize shown, qint64 &budget)
{
    if (thumbnail.isEmpty() || qint64(shown.width()) * shown.height() > budget)
        return QPixmap();
    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(ThumbnailAllocationLimitMB);
    const QSize own = reader.size();
    if (own.isValid() && own != shown && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(shown);
    QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    if (image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    budget -= qint64(shown.width()) * shown.height();
    return QPixmap::fromImage(image);
}

} // namespace

TPictureStrip::TPictureStrip(QWidget *parent) : TPictureFlowView(moneyGreen(), parent)
{
    setObjectName(QStringLiteral("RVBild"));
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool TPictureStrip::loadPage(const QString &rvfFile, QString *error)
{
    clearPage();
    QList<kv::PicturePageItem> items;
    if (!kv::ReadPicturePage(rvfFile, items, error))
        return false;
    m_budget = PixelBudget;
    m_pictures.reserve(items.size());
    QList<QSize> sizes;
    sizes.reserve(items.size());
    // The copies lie beside the page; a moved data folder finds them there.
    const QString pictureFolder = QFileInfo(rvfFile).path();
    for (const kv::PicturePageItem &item : items) {
        sizes.append(shownSize(item));
        m_pictures.append(
            {kv::LocateStoredFile(item.path, pictureFolder), QPixmap(), item.thumbnail});
    }
    setPictureSizes(sizes);
    return true;
}

void TPictureStrip::clearPage()
{
    m_pictures.clear();
    setCaptions({});
    setPictureSizes({});
}

QString TPictureStrip::picturePath(int k) const
{
    return k >= 0 && k < m_pictures.size() ? m_pictures.at(k).path : QString();
}

QPixmap TPictureStrip::pixmapAt(int k)
{
    Picture &picture = m_pictures[k];
    if (!picture.thumbnail.isNull()) {
        picture.pixmap = decodeThumbnail(picture.thumbnail, pictureSizeAt(k), m_budget);
        picture.thumbnail = QByteArray();
    }
    return picture.pixmap;
}

void TPictureStrip::hoveredChanged(int k)
{
    Q_EMIT pictureHovered(k);
}

void TPictureStrip::pressed(int k)
{
    // A copy: the receiver may load another page while it holds the path.
    const QString path = m_pictures.at(k).path;
    Q_EMIT pictureClicked(k, path);
}
