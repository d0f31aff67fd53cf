#pragma once
// Pictures in rows that wrap at the view's width, on a canvas that scrolls: the picture
// page and the main window's picture strip. The view places the pictures from their
// sizes, draws each from the pixmap its owner gives (one that cannot be shown as a crossed
// box in its place), shows a pointing hand over a picture and tells which one is under the
// pointer or pressed.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QStringList>

class QPainter;
class TPictureFlowCanvas;

class TPictureFlowView : public QScrollArea
{
public:
    int pictureCount() const { return int(m_rects.size()); }
    // The picture at `pos` (the view's own coordinates), -1 for the background.
    int pictureAt(QPoint pos) const;
    // Where picture k is drawn, in the view's own coordinates; empty when there is none.
    QRect pictureRect(int k) const;
    // Texts shown under the pictures, wrapped at the picture's width in at most
    // CaptionMostLines lines, cut with "…" beyond (k beyond the list: none). With no text
    // at all no line is kept free for them.
    static constexpr int CaptionMostLines = 3;
    void setCaptions(const QStringList &captions);
    QString captionAt(int k) const { return m_captions.value(k); }

protected:
    TPictureFlowView(QColor background, QWidget *parent);
    ~TPictureFlowView() override;

    // Places pictures of these sizes, in this order.
    void setPictureSizes(const QList<QSize> &sizes);
    const QList<QRect> &canvasRects() const { return m_rects; }
    QSize pictureSizeAt(int k) const { return m_sizes.value(k); }

    // Picture k's pixmap, asked for when it is painted; a null one draws the crossed box.
    virtual QPixmap pixmapAt(int k) = 0;
    // Drawn over the background before the pictures.
    virtual void paintBackground(QPainter &painter, const QRect &area);
    // The picture under the pointer changed: k, or -1 off every picture.
    virtual void hoveredChanged(int k);
    // A picture was pressed with any mouse button; the background gives nothing.
    virtual void pressed(int k) = 0;

    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TPictureFlowCanvas;

    void layoutPictures();
    int pictureAtCanvas(QPoint canvasPos) const;
    void setHovered(int k);

    QColor m_background;
    TPictureFlowCanvas *m_canvas;
    QList<QSize> m_sizes;
    QList<QRect> m_rects; // on the canvas: each picture with its caption line below
    QStringList m_captions;
    int m_captionHeight = 0; // 0 when no picture has a caption
    int m_hovered = -1;
};
