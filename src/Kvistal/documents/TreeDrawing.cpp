#include "TreeDrawing.h"

#include "Win1252.h"

#include <QBrush>
#include <QMap>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace kv
{

int HeadingIndexOf(const QString &text)
{
    static const QString words[] = {QStringLiteral("Barn"), QStringLiteral("Syskon"),
                                    QStringLiteral("Far"), QStringLiteral("Mor"),
                                    QStringLiteral("Gift med/Sambo")};
    for (int k = 0; k < 5; ++k) {
        if (text == words[k])
            return k + 1;
    }
    return 0;
}

namespace
{

struct Layouter {
    const TreeMeasures &m;
    const TextWidth &textWidth;
    TreeDrawing &d;

    void drawNodeBox(int x, int level, int top, int bottom, const QString &text)
    {
        NodeBox box;
        box.Left = x;
        box.Top = top;
        box.Right = x + textWidth(text) + 8;
        box.Bottom = bottom;
        box.LinkX = x + 18;
        box.MidY = top + (bottom - top) / 2;
        box.HeadingIndex = HeadingIndexOf(text);
        box.Level = level;
        box.NodeText = text;
        d.NodeBoxes.append(box);
    }

    void addLines()
    {
        const QList<NodeBox> &boxes = d.NodeBoxes;
        // Each node below the top level hangs from the nearest node one level up before it.
        for (int q = 1; q < boxes.size(); ++q) {
            const NodeBox &child = boxes[q];
            if (child.Level == 0)
                continue;
            for (int p = q - 1; p >= 0; --p) {
                if (boxes[p].Level == child.Level - 1) {
                    const NodeBox &parent = boxes[p];
                    d.Lines.append(QLine(parent.LinkX, parent.Bottom, parent.LinkX, child.MidY));
                    d.Lines.append(QLine(parent.LinkX, child.MidY, child.Left, child.MidY));
                    break;
                }
                if (boxes[p].Level < child.Level - 1)
                    break; // a line that skipped a level: it has no parent to join
            }
        }
        // The top-level nodes after the root (its own "Mor" and "Far") are joined to it by
        // brackets on the left margin, each from where the one before ended.
        const int marginX = m.MarginX();
        int y = m.PMY + m.LineHeight;
        for (int q = 1; q < boxes.size(); ++q) {
            if (boxes[q].Level != 0)
                continue;
            const int to = boxes[q].Top + 10;
            QPolygon bracket;
            bracket << QPoint(marginX, y) << QPoint(marginX - 10, y) << QPoint(marginX - 10, to)
                    << QPoint(marginX, to);
            d.Brackets.append(bracket);
            y = to;
        }
    }
};

} // namespace

TreeDrawing LayOutTree(const QByteArray &plainTree, const TreeMeasures &measures,
                       const TextWidth &textWidth, QSize page)
{
    TreeDrawing d;
    d.Width = page.width();
    d.Height = page.height();
    d.LineHeight = measures.LineHeight;
    Layouter lay{measures, textWidth, d};

    const int marginX = measures.MarginX();
    int x = marginX;
    int level = 0;
    int n = 0; // rows ended so far
    int top = 0;
    int bottom = 0;
    bool rowOpen = false; // a CR came for the line being read
    QByteArray pending;

    auto newRow = [&] {
        ++n;
        bottom = (measures.LineHeight + 15) * n + measures.PMY;
        top = bottom - measures.LineHeight - 8;
        rowOpen = true;
    };
    auto drawPending = [&] {
        if (!rowOpen)
            newRow(); // a line ended without its CR still gets a row of its own
        if (bottom + measures.LineHeight > d.Height) {
            d.Height = bottom + measures.LineHeight;
            d.Overflowed = true;
        }
        lay.drawNodeBox(x, level, top, bottom, fromWin1252(pending));
        pending.clear();
        x = marginX;
        level = 0;
        rowOpen = false;
    };

    for (const char c : plainTree) {
        const uchar code = uchar(c);
        if (code == 13) {
            newRow();
        } else if (code <= 14) {
            if (!pending.isEmpty()) {
                drawPending();
            } else if (code == 9) {
                x += measures.IndentStep;
                ++level;
            } else {
                rowOpen = false; // an empty line keeps its row empty
            }
        } else {
            pending.append(c);
        }
    }
    if (!pending.isEmpty())
        drawPending();

    lay.addLines();
    for (const NodeBox &box : std::as_const(d.NodeBoxes))
        d.Width = std::max(d.Width, box.Right + 1);
    return d;
}

void PaintTree(QPainter &painter, const TreeDrawing &drawing, const QFont &font,
               const QRect &visible)
{
    painter.save();
    QPen pen(Qt::black);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setFont(font);
    for (const NodeBox &box : drawing.NodeBoxes) {
        if (visible.isValid() && (box.Bottom < visible.top() || box.Top > visible.bottom()))
            continue;
        if (box.HeadingIndex == 0) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setBrush(QColor(Qt::yellow));
            painter.drawRoundedRect(
                QRectF(box.Left + 0.5, box.Top + 0.5, box.Right - box.Left, box.Bottom - box.Top),
                5, 5);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        painter.drawText(
            QRectF(box.Left + 4, box.Top + 4, box.Right - box.Left, drawing.LineHeight),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, box.NodeText);
    }
    painter.setBrush(Qt::NoBrush);
    // The lines down from one node to each of its children lie on top of each other; only
    // the longest is drawn, so the line does not thicken on paper.
    QMap<QPair<int, int>, int> downTo;
    for (const QLine &line : drawing.Lines) {
        if (line.x1() == line.x2() && line.y1() < line.y2()) {
            int &bottom = downTo[qMakePair(line.x1(), line.y1())];
            bottom = std::max(bottom, line.y2());
        } else {
            painter.drawLine(line);
        }
    }
    for (auto it = downTo.cbegin(); it != downTo.cend(); ++it)
        painter.drawLine(it.key().first, it.key().second, it.key().first, it.value());
    for (const QPolygon &bracket : drawing.Brackets)
        painter.drawPolyline(bracket);
    painter.restore();
}

PrintPages SplitIntoPages(const TreeDrawing &drawing, QSize page)
{
    PrintPages pages;
    if (drawing.Width > page.width() && drawing.Width > 0)
        pages.Scale = double(page.width()) / drawing.Width;
    const int bandHeight = std::max(1, int(page.height() / pages.Scale));
    int start = 0;
    do {
        int end = start + bandHeight;
        if (end < drawing.Height) {
            // Move the break up into the gap above a box it would cut.
            int cut = end;
            for (const NodeBox &box : drawing.NodeBoxes) {
                if (box.Top < end && box.Bottom + 1 >= end)
                    cut = std::min(cut, box.Top - 2);
            }
            if (cut > start)
                end = cut;
        } else {
            end = std::max(drawing.Height, start + 1);
        }
        pages.Bands.append(PageBand{start, end});
        start = end;
    } while (start < drawing.Height);
    return pages;
}

int MmToDots(int n, int d)
{
    // n * d / 25.4, rounded to nearest.
    return int((qint64(n) * d * 10 + 127) / 254);
}

PrintArea PrintableAreaPixels(const PrinterPage &p, int screenDpiX, int screenDpiY)
{
    const int left = std::max(0, MmToDots(15, p.DpiX) - p.OffsetX);
    const int top = std::max(0, MmToDots(10, p.DpiY) - p.OffsetY);
    const int right = std::max(0, MmToDots(10, p.DpiX) - (p.PaperWidth - p.Width - p.OffsetX));
    const int bottom = std::max(0, MmToDots(1, p.DpiY) - (p.PaperHeight - p.Height - p.OffsetY));
    const int w = std::max(1, p.Width - left - right);
    const int h = std::max(1, p.Height - top - bottom);
    PrintArea area;
    area.Dots = QRect(p.OffsetX + left, p.OffsetY + top, w, h);
    auto toPixels = [](int dots, int screenDpi, int dpi) {
        return dpi > 0 ? int((qint64(dots) * screenDpi * 2 + dpi) / (2 * qint64(dpi))) : dots;
    };
    area.Pixels = QSize(toPixels(w, screenDpiX, p.DpiX), toPixels(h, screenDpiY, p.DpiY));
    return area;
}

} // namespace kv
