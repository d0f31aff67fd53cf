/*
 * Paints a tree drawing at a scale, on white, only inside the exposed rectangle. setDrawing sets
 * the widget's height to the scaled drawing's height.
 */
#include "TreeCanvas.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

TreeCanvas::TreeCanvas(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills the whole exposed rectangle itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TreeCanvas::setDrawing(const kv::TreeDrawing *drawing, double scale, int width,
                            const QFont &font)
{
    m_drawing = drawing;
    // A scale of zero or below falls back to 1.
    m_scale = scale > 0 ? scale : 1;
    m_font = font;
    // Example: a drawing 1000 units high at scale 0.5 gives a canvas 500 pixels high.
    resize(width, drawing ? int(std::ceil(drawing->Height * m_scale)) : 0);
    update();
}

void TreeCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!m_drawing)
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(m_scale, m_scale);
    // The part to paint in drawing units, a pixel more around it for the rounding.
    const QRect part = painter.transform().inverted().mapRect(event->rect()).adjusted(-2, -2, 2, 2);
    kv::PaintTree(painter, *m_drawing, m_font, part);
}
