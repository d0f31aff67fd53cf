#pragma once
// The printout window's picture of the tree: as large as the drawing stands on the paper,
// but painted only where the window shows it, straight from the drawing. No image of the
// whole tree is ever made, so a tree of thousands of persons costs the window what a
// screenful does.

#include "TreeDrawing.h"

#include <QFont>
#include <QWidget>

class TreeCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit TreeCanvas(QWidget *parent = nullptr);

    // Shows `drawing` at `scale` (the page's scale, below 1 when the tree is wider than the
    // paper); the canvas takes the size of the scaled drawing, `width` wide.
    void setDrawing(const kv::TreeDrawing *drawing, double scale, int width, const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const kv::TreeDrawing *m_drawing = nullptr;
    double m_scale = 1;
    QFont m_font;
};
