#include "PictureFlowView.h"

#include "PictureGeometry.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{

constexpr int Margin = 5;
constexpr int Spacing = 5;

} // namespace

// The surface inside the scroll area; the view does the work.
class TPictureFlowCanvas : public QWidget
{
public:
    explicit TPictureFlowCanvas(TPictureFlowView *view) : QWidget(view), m_view(view)
    {
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_view->m_background);
        m_view->paintBackground(painter, rect());
        for (int k = 0; k < m_view->m_rects.size(); ++k) {
            const QRect cell = m_view->m_rects.at(k);
            if (!cell.intersects(event->rect()))
                continue;
            const QRect rect(cell.topLeft(), m_view->m_sizes.at(k));
            const QPixmap pixmap = m_view->pixmapAt(k);
            if (!pixmap.isNull()) {
                painter.drawPixmap(rect.topLeft(), pixmap);
            } else {
                // A picture that cannot be shown still marks its place.
                const QRect box = rect.adjusted(0, 0, -1, -1);
                painter.fillRect(box, QColor(230, 230, 230));
                painter.setPen(Qt::gray);
                painter.drawRect(box);
                painter.drawLine(box.topLeft(), box.bottomRight());
                painter.drawLine(box.topRight(), box.bottomLeft());
            }
            const QString caption = m_view->captionAt(k);
            if (!caption.isEmpty()) {
                // Under the picture, wrapped at its width, drawn after it so that nothing
                // of the letters is covered; the whole text shows when the pointer rests on
                // the picture.
                const int lineHeight = painter.fontMetrics().height();
                QRect line(cell.left(), rect.bottom() + 2, qMax(rect.width(), 1), lineHeight);
                painter.setPen(Qt::black);
                for (const QString &text :
                     kv::CaptionLines(caption, painter.fontMetrics(), line.width(),
                                      TPictureFlowView::CaptionMostLines)) {
                    // Unclipped: the ring of Å and the dots of Ä and Ö reach above a
                    // line's height in some fonts.
                    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip,
                                     text);
                    line.translate(0, lineHeight);
                }
            }
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_view->setHovered(m_view->pictureAtCanvas(event->position().toPoint()));
        QWidget::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_view->setHovered(-1);
        QWidget::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        const int k = m_view->pictureAtCanvas(event->position().toPoint());
        if (k >= 0)
            m_view->pressed(k);
    }

private:
    TPictureFlowView *m_view;
};

TPictureFlowView::TPictureFlowView(QColor background, QWidget *parent)
    : QScrollArea(parent), m_background(background), m_canvas(new TPictureFlowCanvas(this))
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    setWidgetResizable(false);
    setWidget(m_canvas);
    layoutPictures();
}

TPictureFlowView::~TPictureFlowView()
{
    // The canvas goes while the view is whole: its last leave event may still reach us.
    delete m_canvas;
}

int TPictureFlowView::pictureAt(QPoint pos) const
{
    if (!viewport()->geometry().contains(pos))
        return -1;
    return pictureAtCanvas(m_canvas->mapFrom(this, pos));
}

QRect TPictureFlowView::pictureRect(int k) const
{
    if (k < 0 || k >= m_rects.size())
        return QRect();
    const QRect rect = m_rects.at(k);
    return QRect(m_canvas->mapTo(this, rect.topLeft()), m_sizes.value(k, rect.size()));
}

void TPictureFlowView::setPictureSizes(const QList<QSize> &sizes)
{
    m_sizes = sizes;
    setHovered(-1);
    layoutPictures();
}

void TPictureFlowView::setCaptions(const QStringList &captions)
{
    m_captions = captions;
    layoutPictures();
}

void TPictureFlowView::paintBackground(QPainter &, const QRect &) {}

void TPictureFlowView::hoveredChanged(int) {}

void TPictureFlowView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutPictures();
}

// Rows from the left, each as high as its highest picture, pictures at the row's top;
// a picture that does not fit the rest of a row starts the next one. A picture wider than
// the view makes the canvas wider.
void TPictureFlowView::layoutPictures()
{
    const int width = qMax(viewport()->width(), 2 * Margin + 1);
    int height = 0, widest = 0;
    // One height for every caption, the most lines any of them needs, so that the rows
    // stay even.
    int lines = 0;
    for (int k = 0; k < m_sizes.size(); ++k) {
        const QString caption = captionAt(k);
        if (!caption.isEmpty())
            lines = qMax(lines, int(kv::CaptionLines(caption, m_canvas->fontMetrics(),
                                                     qMax(m_sizes[k].width(), 1), CaptionMostLines)
                                        .size()));
    }
    m_captionHeight = lines > 0 ? lines * m_canvas->fontMetrics().height() + 3 : 0;
    QList<QSize> cells = m_sizes;
    for (QSize &cell : cells)
        cell.rheight() += m_captionHeight;
    m_rects = kv::FlowPictures(cells, width, Margin, Spacing, &height, &widest);
    m_canvas->resize(qMax(width, widest), qMax(height, qMax(viewport()->height(), 1)));
    m_canvas->update();
}

int TPictureFlowView::pictureAtCanvas(QPoint canvasPos) const
{
    for (int k = 0; k < m_rects.size(); ++k) {
        if (m_rects.at(k).contains(canvasPos))
            return k;
    }
    return -1;
}

void TPictureFlowView::setHovered(int k)
{
    if (k == m_hovered)
        return;
    m_hovered = k;
    if (k >= 0)
        m_canvas->setCursor(Qt::PointingHandCursor);
    else
        m_canvas->unsetCursor();
    hoveredChanged(k);
}
