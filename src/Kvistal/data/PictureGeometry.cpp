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

} // namespace kv
