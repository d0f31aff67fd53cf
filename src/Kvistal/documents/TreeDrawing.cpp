#include "TreeDrawing.h"

#include "Win1252.h"

#include <QBrush>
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
        // Each node below the top level hangs from the nearest node one level up before it;
        // a shallower node before that one means it has none (a line that skipped a level).
        // lastAt[k]: the last node at level k, kept only while no shallower node came after.
        QList<int> lastAt;
        QList<int> downFrom(boxes.size(), -1); // per box: its stroke down to its children
        for (int q = 0; q < boxes.size(); ++q) {
            const NodeBox &child = boxes[q];
            const int level = child.Level;
            const int p = level > 0 && level <= lastAt.size() ? lastAt[level - 1] : -1;
            if (p >= 0) {
                const NodeBox &parent = boxes[p];
                d.Lines.append(QLine(parent.LinkX, parent.Bottom, parent.LinkX, child.MidY));
                d.Lines.append(QLine(parent.LinkX, child.MidY, child.Left, child.MidY));
                // The lines down to each child lie on top of each other: one stroke, down
                // to the last child.
                if (downFrom[p] < 0) {
                    downFrom[p] = int(d.Strokes.size());
                    d.Strokes.append(QLine(parent.LinkX, parent.Bottom, parent.LinkX, child.MidY));
                } else {
                    QLine &down = d.Strokes[downFrom[p]];
                    down.setP2(QPoint(down.x2(), std::max(down.y2(), child.MidY)));
                }
                d.Strokes.append(QLine(parent.LinkX, child.MidY, child.Left, child.MidY));
            }
            lastAt.resize(level + 1, -1); // forgets the deeper levels
            lastAt[level] = q;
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
            for (int k = 1; k < bracket.size(); ++k)
                d.Strokes.append(QLine(bracket[k - 1], bracket[k]));
            y = to;
        }
    }

    // Files each stroke under every band of rows it reaches into.
    void indexStrokes()
    {
        for (int k = 0; k < d.Strokes.size(); ++k) {
            const QLine &s = d.Strokes[k];
            const int first = std::max(0, std::min(s.y1(), s.y2())) / TreeDrawing::StrokeBand;
            const int last = std::max(0, std::max(s.y1(), s.y2())) / TreeDrawing::StrokeBand;
            if (d.StrokesByBand.size() <= last)
                d.StrokesByBand.resize(last + 1);
            for (int b = first; b <= last; ++b)
                d.StrokesByBand[b].append(k);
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
    lay.indexStrokes();
    for (const NodeBox &box : std::as_const(d.NodeBoxes)) {
        d.Width = std::max(d.Width, box.Right + 1);
        d.TallestBox = std::max(d.TallestBox, box.Bottom - box.Top);
    }
    return d;
}

VisibleParts PartsInRows(const TreeDrawing &drawing, int top, int bottom)
{
    VisibleParts parts;
    const QList<NodeBox> &boxes = drawing.NodeBoxes;
    // The boxes are in rows from the top down: those that start above `top` by more than
    // the tallest box end above it.
    const auto first = std::lower_bound(boxes.cbegin(), boxes.cend(), top - drawing.TallestBox,
                                        [](const NodeBox &box, int y) { return box.Top < y; });
    const auto end = std::upper_bound(first, boxes.cend(), bottom,
                                      [](int y, const NodeBox &box) { return y < box.Top; });
    parts.FirstBox = int(first - boxes.cbegin());
    parts.EndBox = int(end - boxes.cbegin());

    if (bottom < top || drawing.StrokesByBand.isEmpty())
        return parts;
    const int firstBand = std::max(0, top) / TreeDrawing::StrokeBand;
    const int lastBand = std::min(int(drawing.StrokesByBand.size()) - 1,
                                  std::max(0, bottom) / TreeDrawing::StrokeBand);
    for (int b = firstBand; b <= lastBand; ++b) {
        for (const int k : drawing.StrokesByBand[b]) {
            const QLine &s = drawing.Strokes[k];
            const int from = std::min(s.y1(), s.y2());
            // Each stroke once: in the first of these bands it reaches into.
            if (std::max(0, from) / TreeDrawing::StrokeBand != b && b != firstBand)
                continue;
            if (from <= bottom && std::max(s.y1(), s.y2()) >= top)
                parts.Strokes.append(k);
        }
    }
    std::sort(parts.Strokes.begin(), parts.Strokes.end());
    return parts;
}

void PaintTree(QPainter &painter, const TreeDrawing &drawing, const QFont &font,
               const QRect &visible)
{
    painter.save();
    QPen pen(Qt::black);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setFont(font);
    const bool whole = !visible.isValid();
    const VisibleParts parts = whole ? VisibleParts{0, int(drawing.NodeBoxes.size()), {}}
                                     : PartsInRows(drawing, visible.top(), visible.bottom());
    for (int k = parts.FirstBox; k < parts.EndBox; ++k) {
        const NodeBox &box = drawing.NodeBoxes[k];
        if (!whole && (box.Bottom < visible.top() || box.Top > visible.bottom()))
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
    if (whole) {
        painter.drawLines(drawing.Strokes.constData(), int(drawing.Strokes.size()));
    } else {
        QList<QLine> lines;
        lines.reserve(parts.Strokes.size());
        for (const int k : parts.Strokes)
            lines.append(drawing.Strokes[k]);
        painter.drawLines(lines.constData(), int(lines.size()));
    }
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
            // Move the break up into the gap above a box it would cut; only the boxes in
            // the rows just above the break can reach down to it.
            int cut = end;
            const VisibleParts near = PartsInRows(drawing, end - 1, end - 1);
            for (int k = near.FirstBox; k < near.EndBox; ++k) {
                const NodeBox &box = drawing.NodeBoxes[k];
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
