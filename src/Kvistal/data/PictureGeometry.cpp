/*
 * Converts millimetres to pixels and lays pictures and captions out on the screen. roundHalfEven
 * is the one rounding used for pixel counts. FullPictureSize and RoundedPictureSize shrink a
 * picture and make it drawable, FlowPictures places pictures in rows, and CaptionLines wraps text
 * under one.
 */
#include "PictureGeometry.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace kv
{

namespace
{

// std::nearbyint in the default rounding mode: to nearest, halves to even.
int roundHalfEven(double value)
{
    // Non-finite values give 0 and results beyond int are clamped, so the cast never overflows.
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded < double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

} // namespace

int MmToPixels(double mm, double pixelsPerInch)
{
    return roundHalfEven(mm * pixelsPerInch / 25.4);
}

QSizeF FullPictureSize(QSizeF picture, QSizeF available, bool *shrunk, int *steps)
{
    double w = picture.width();
    double h = picture.height();
    const double availW = available.width();
    const double availH = available.height();
    int count = 0;
    // Fitting allows equality, but once shrinking starts it goes on until both sides are strictly
    // smaller. Example: 1000 x 800 in 900 x 800 takes three steps: 950 x 760, 902.5 x 722, then
    // 857.4 x 685.9.
    if (!(h <= availH && w <= availW)) {
        do {
            w *= 0.95;
            h *= 0.95;
            ++count;
        } while (!(w < availW && h < availH) && count < MaxShrinkSteps);
    }
    if (shrunk)
        *shrunk = count > 0;
    if (steps)
        *steps = count;
    return QSizeF(w, h);
}

QSize RoundedPictureSize(QSizeF size)
{
    return QSize(qMax(1, roundHalfEven(size.width())), qMax(1, roundHalfEven(size.height())));
}

QList<QRect> FlowPictures(const QList<QSize> &sizes, int width, int margin, int spacing,
                          int *height, int *widest)
{
    QList<QRect> rects;
    rects.reserve(sizes.size());
    int x = margin, y = margin, rowHeight = 0, right = 0;
    for (const QSize &size : sizes) {
        // x > margin keeps the first picture of a row on it even when it is wider than the row, so
        // no row is left empty.
        if (x > margin && x + size.width() > width - margin) {
            x = margin;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        rects.append(QRect(QPoint(x, y), size));
        x += size.width() + spacing;
        rowHeight = qMax(rowHeight, size.height());
        // right() is the last pixel column, so +1 gives the edge just past the picture.
        right = qMax(right, rects.last().right() + 1 + margin);
    }
    if (height)
        *height = sizes.isEmpty() ? 0 : y + rowHeight + margin;
    if (widest)
        *widest = right;
    return rects;
}

QStringList CaptionLines(const QString &text, const QFontMetrics &metrics, int width, int most)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    int next = 0;
    while (next < words.size() && lines.size() < most) {
        // A first word wider than the width still becomes the line on its own and is elided below.
        QString line = words[next++];
        while (next < words.size() &&
               metrics.horizontalAdvance(line + QLatin1Char(' ') + words[next]) <= width)
            line += QLatin1Char(' ') + words[next++];
        // The last allowed line takes every remaining word and is then elided to the width.
        if (lines.size() == most - 1 && next < words.size())
            line += QLatin1Char(' ') + words.mid(next).join(QLatin1Char(' ')); // elided below
        // Eliding only what is too wide: elidedText may cut a line that fits exactly.
        lines << (metrics.horizontalAdvance(line) <= width
                      ? line
                      : metrics.elidedText(line, Qt::ElideRight, width));
    }
    return lines;
}

} // namespace kv
