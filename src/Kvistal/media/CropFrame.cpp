#include "CropFrame.h"

#include <cmath>

namespace kv
{

int RoundEven(double x)
{
    return static_cast<int>(std::nearbyint(x)); // the default rounding mode: halves to even
}

bool PhotoNeedsEnlarging(QSize photo, QSize scrollBox)
{
    return photo.width() < RoundEven(scrollBox.width() / 1.4) ||
           photo.height() < RoundEven(scrollBox.height() / 1.4);
}

QSize EnlargedPhotoSize(QSize photo, QSize preview)
{
    int w = photo.width();
    int h = photo.height();
    if (w <= 0 || h <= 0)
        return photo;
    do {
        w = qMax(RoundEven(w * 1.05), w + 1);
        h = qMax(RoundEven(h * 1.05), h + 1);
    } while (!(w > preview.width() || h > preview.height()));
    return {w, h};
}

void CropFrame::prepare(QSize photo, QSize previewBox)
{
    preview = previewBox;
    halfWidth = preview.width() / 2;
    halfHeight = preview.height() / 2;
    minX = halfWidth;
    maxX = photo.width() - halfWidth;
    minY = halfHeight;
    maxY = photo.height() - halfHeight;
    inset = 0;
    ready = true;
}

void CropFrame::leftClick()
{
    // A part of no pixels would save an empty portrait.
    if (preview.width() - 2 * (inset + 2) < 1 || preview.height() - 2 * (inset + 2) < 1)
        return;
    inset += 2;
    maxX += 2;
    maxY += 2;
    minX -= 2;
    minY -= 2;
}

void CropFrame::rightClick()
{
    inset -= 2;
    maxX -= 2;
    maxY -= 2;
    minX += 2;
    minY += 2;
}

bool CropFrame::moveTo(int x, int y)
{
    if (x < minX || x > maxX || y < minY || y > maxY)
        return false;
    const int left = x - halfWidth + inset;
    const int top = y - halfHeight + inset;
    const int right = x - halfWidth + preview.width() - inset;    // exclusive
    const int bottom = y - halfHeight + preview.height() - inset; // exclusive
    sourceRect = QRect(left, top, right - left, bottom - top);
    placed = true;
    return true;
}

QSize CropFrame::partSize() const
{
    return {preview.width() - 2 * inset, preview.height() - 2 * inset};
}

QRect ClippedSourceRect(const QRect &source, QSize photo)
{
    return source.intersected(QRect(QPoint(0, 0), photo));
}

} // namespace kv
