#include "PictureStrip.h"

#include "PictureGeometry.h"
#include "StoredFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace
{

constexpr int Margin = 5;
constexpr int Spacing = 5;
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

// The surface inside the scroll area; the strip does the work.
class PictureStripCanvas : public QWidget
{
public:
    explicit PictureStripCanvas(TPictureStrip *strip) : QWidget(strip), m_strip(strip)
    {
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), TPictureStrip::moneyGreen());
        for (TPictureStrip::Picture &picture : m_strip->m_pictures) {
            if (!picture.rect.intersects(event->rect()))
                continue;
            m_strip->decode(picture);
            if (!picture.pixmap.isNull()) {
                painter.drawPixmap(picture.rect.topLeft(), picture.pixmap);
            } else {
                // A thumbnail that cannot be shown still marks its picture's place.
                const QRect box = picture.rect.adjusted(0, 0, -1, -1);
                painter.fillRect(box, QColor(230, 230, 230));
                painter.setPen(Qt::gray);
                painter.drawRect(box);
                painter.drawLine(box.topLeft(), box.bottomRight());
                painter.drawLine(box.topRight(), box.bottomLeft());
            }
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_strip->setHovered(m_strip->pictureAtCanvas(event->position().toPoint()));
        QWidget::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_strip->setHovered(-1);
        QWidget::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const int k = m_strip->pictureAtCanvas(event->position().toPoint());
        if (k >= 0) {
            // A copy: the receiver may load another page while it holds the path.
            const QString path = m_strip->m_pictures.at(k).path;
            Q_EMIT m_strip->pictureClicked(k, path);
        }
        event->accept();
    }

private:
    TPictureStrip *m_strip;
};

TPictureStrip::TPictureStrip(QWidget *parent)
    : QScrollArea(parent), m_canvas(new PictureStripCanvas(this))
{
    setObjectName(QStringLiteral("RVBild"));
    QPalette green = palette();
    green.setColor(QPalette::Window, moneyGreen());
    green.setColor(QPalette::Base, moneyGreen());
    setPalette(green);
    viewport()->setAutoFillBackground(true);
    setMouseTracking(true);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(m_canvas);
    layoutPictures();
}

bool TPictureStrip::loadPage(const QString &rvfFile, QString *error)
{
    clearPage();
    QList<kv::PicturePageItem> items;
    if (!kv::ReadPicturePage(rvfFile, items, error))
        return false;
    m_budget = PixelBudget;
    m_pictures.reserve(items.size());
    // The copies lie beside the page; a moved data folder finds them there.
    const QString pictureFolder = QFileInfo(rvfFile).path();
    for (const kv::PicturePageItem &item : items) {
        m_pictures.append({kv::LocateStoredFile(item.path, pictureFolder), QPixmap(),
                           QRect(QPoint(0, 0), shownSize(item)), item.thumbnail});
    }
    layoutPictures();
    return true;
}

void TPictureStrip::decode(Picture &picture)
{
    if (picture.thumbnail.isNull())
        return;
    picture.pixmap = decodeThumbnail(picture.thumbnail, picture.rect.size(), m_budget);
    picture.thumbnail = QByteArray();
}

void TPictureStrip::clearPage()
{
    m_pictures.clear();
    setHovered(-1);
    layoutPictures();
}

int TPictureStrip::pictureCount() const
{
    return int(m_pictures.size());
}

QString TPictureStrip::picturePath(int k) const
{
    return k >= 0 && k < m_pictures.size() ? m_pictures.at(k).path : QString();
}

int TPictureStrip::pictureAt(QPoint pos) const
{
    if (!viewport()->geometry().contains(pos))
        return -1;
    return pictureAtCanvas(m_canvas->mapFrom(this, pos));
}

QRect TPictureStrip::pictureRect(int k) const
{
    if (k < 0 || k >= m_pictures.size())
        return QRect();
    const QRect rect = m_pictures.at(k).rect;
    return QRect(m_canvas->mapTo(this, rect.topLeft()), rect.size());
}

int TPictureStrip::pictureAtCanvas(QPoint canvasPos) const
{
    for (int k = 0; k < m_pictures.size(); ++k) {
        if (m_pictures.at(k).rect.contains(canvasPos))
            return k;
    }
    return -1;
}

void TPictureStrip::setHovered(int k)
{
    if (k == m_hovered)
        return;
    m_hovered = k;
    if (k >= 0)
        m_canvas->setCursor(Qt::PointingHandCursor);
    else
        m_canvas->unsetCursor();
    Q_EMIT pictureHovered(k);
}

void TPictureStrip::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutPictures();
}

// Rows from the left, each as high as its highest picture, pictures at the row's top;
// a picture that does not fit the rest of a row starts the next one.
void TPictureStrip::layoutPictures()
{
    const int width = qMax(viewport()->width(), 2 * Margin + 1);
    QList<QSize> sizes;
    sizes.reserve(m_pictures.size());
    for (const Picture &picture : m_pictures)
        sizes.append(picture.rect.size());
    int height = 0, widest = 0;
    const QList<QRect> rects = kv::FlowPictures(sizes, width, Margin, Spacing, &height, &widest);
    for (qsizetype k = 0; k < m_pictures.size(); ++k)
        m_pictures[k].rect = rects.at(k);
    m_canvas->resize(qMax(width, widest), qMax(height, viewport()->height()));
    m_canvas->update();
}
