/*
 * Computes the portrait cropper in two kinds of pixels. Free functions decide whether a small
 * photo is enlarged, the scale that fits the viewport, the lowest scale and each zoom step.
 * CropFrame then tracks a frame whose size on screen is the preview less its inset. prepare must
 * run after each photo loads: it resets the inset and computes the centre bounds that moveTo
 * checks. The clicks and rescale change the inset or the scale and then recompute those bounds.
 * moveTo stores the frame in shown pixels and in photo pixels cut to the photo, and shownFrame
 * maps the photo part back to shown pixels.
 */
#include "CropFrame.h"

#include <QtGlobal>

#include <cmath>

namespace kv
{

// nearbyint follows the current floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double x)
{
    return static_cast<int>(std::nearbyint(x)); // the default rounding mode: halves to even
}

bool PhotoNeedsEnlarging(QSize photo, QSize scrollBox)
{
    // A scroll box of 700 × 560 gives limits of 500 and 400, so a photo of 480 × 600 is enlarged
    // because of its width alone.
    return photo.width() < RoundEven(scrollBox.width() / 1.4) ||
           photo.height() < RoundEven(scrollBox.height() / 1.4);
}

QSize EnlargedPhotoSize(QSize photo, QSize preview)
{
    int w = photo.width();
    int h = photo.height();
    if (w <= 0 || h <= 0)
        return photo;
    // do/while grows a photo at least once, even one already larger than the preview. With w = 10,
    // 10 × 1.05 = 10.5 rounds to 10, so qMax picks 11.
    do {
        w = qMax(RoundEven(w * 1.05), w + 1);
        h = qMax(RoundEven(h * 1.05), h + 1);
    } while (!(w > preview.width() || h > preview.height()));
    return {w, h};
}

double FitScale(QSize photo, QSize viewport)
{
    if (photo.isEmpty() || viewport.isEmpty())
        return 1;
    // The tighter ratio, capped at 1: a photo of 2000 × 1000 in a viewport of 800 × 600 gives
    // min(0.4, 0.6) = 0.4.
    return qMin(1.0, qMin(double(viewport.width()) / photo.width(),
                          double(viewport.height()) / photo.height()));
}

double LowestScale(QSize photo, QSize preview, double fit)
{
    if (photo.isEmpty())
        return fit;
    // The larger ratio is the scale at which a preview-sized frame spans one side. A photo of 2000
    // × 1000 with a 200 × 250 preview gives max(0.1, 0.25) = 0.25, then min with fit.
    return qMin(fit, qMax(double(preview.width()) / photo.width(),
                          double(preview.height()) / photo.height()));
}

double ZoomedScale(double scale, int steps, double lowest, double fit)
{
    double s = scale * std::pow(1.25, steps);
    // A step that crosses fit in either direction stops on it: 0.45 × 1.25 = 0.5625 with a fit of
    // 0.5 gives 0.5.
    if ((scale < fit && s > fit) || (scale > fit && s < fit))
        s = fit;
    // Close to an end is the end.
    if (s < lowest * 1.01)
        s = lowest;
    // Scales within 1 % of 1 become exactly 1, so ShownSize and moveTo take their unscaled paths.
    if (s > 0.99)
        s = 1;
    return qBound(lowest, s, 1.0);
}

QSize ShownSize(QSize photo, double scale)
{
    if (scale == 1)
        return photo;
    // Each side keeps at least one pixel, however small the scale.
    return {qMax(1, RoundEven(photo.width() * scale)), qMax(1, RoundEven(photo.height() * scale))};
}

void CropFrame::prepare(QSize photoSize, QSize previewBox, double shownScale)
{
    preview = previewBox;
    photo = photoSize;
    scale = shownScale;
    shown = ShownSize(photo, scale);
    // Integer halves: a preview 151 wide gives 75.
    halfWidth = preview.width() / 2;
    halfHeight = preview.height() / 2;
    inset = 0;
    bounds();
    ready = true;
}

int CropFrame::insetY(int insetX) const
{
    // The part keeps the preview's proportions, so that the preview shows it unstretched and
    // the portrait saved has the shape that was seen.
    return preview.width() > 0 ? RoundEven(insetX * double(preview.height()) / preview.width())
                               : insetX;
}

// The part must keep at least one pixel each way. It may be no larger than the larger of the shown
// photo and the preview.
bool CropFrame::fits(int newInset) const
{
    const int w = preview.width() - 2 * newInset;
    const int h = preview.height() - 2 * insetY(newInset);
    return w >= 1 && h >= 1 && w <= qMax(shown.width(), preview.width()) &&
           h <= qMax(shown.height(), preview.height());
}

void CropFrame::bounds()
{
    // The centre keeps the frame's edges on the photo: a larger part moves less far.
    minX = halfWidth - inset;
    // A photo shown 400 wide with a preview 150 wide at inset 0 gives a centre from 75 to 325. At
    // inset −10 the range is 85 to 315, and a centre of 85 puts the left edge at 0.
    maxX = shown.width() - halfWidth + inset;
    minY = halfHeight - insetY(inset);
    maxY = shown.height() - halfHeight + insetY(inset);
}

void CropFrame::leftClick()
{
    // Only the shown photo limits growth here, so a part wider or higher than the photo as shown
    // is refused. The part that results is the one inset −2 would give.
    const int w = preview.width() - 2 * (inset - 2);
    const int h = preview.height() - 2 * insetY(inset - 2);
    if (w > shown.width() || h > shown.height())
        return;
    inset -= 2;
    bounds();
}

void CropFrame::rightClick()
{
    // A part of no pixels would save an empty portrait.
    if (!fits(inset + 2))
        return;
    inset += 2;
    bounds();
}

void CropFrame::rescale(double shownScale)
{
    scale = shownScale;
    shown = ShownSize(photo, scale);
    // Only a negative inset is reduced, 2 at a time, until the part fits the newly shown photo; an
    // inset of 0 or more is kept at any scale.
    while (inset < 0 &&
           (partSize().width() > shown.width() || partSize().height() > shown.height()))
        inset += 2;
    bounds();
}

bool CropFrame::moveTo(int x, int y)
{
    if (x < minX || x > maxX || y < minY || y > maxY)
        return false;
    // With x = 200, halfWidth 75 and inset 0, the frame spans 125 to 275 (exclusive), 150 wide.
    const int left = x - halfWidth + inset;
    const int top = y - halfHeight + insetY(inset);
    const int right = x - halfWidth + preview.width() - inset;            // exclusive
    const int bottom = y - halfHeight + preview.height() - insetY(inset); // exclusive
    sourceRect = QRect(left, top, right - left, bottom - top);
    if (scale == 1) {
        photoPart = ClippedSourceRect(sourceRect, photo);
    } else {
        // Shown edges are divided by the scale and rounded, and the exclusive right and bottom
        // become inclusive by −1. At scale 0.5, 125 to 275 becomes photo columns 250 to 549.
        const int l = RoundEven(left / scale);
        const int t = RoundEven(top / scale);
        photoPart = ClippedSourceRect(QRect(QPoint(l, t), QPoint(RoundEven(right / scale) - 1,
                                                                 RoundEven(bottom / scale) - 1)),
                                      photo);
    }
    placed = true;
    return true;
}

QSize CropFrame::partSize() const
{
    return {preview.width() - 2 * inset, preview.height() - 2 * insetY(inset)};
}

QRect CropFrame::shownFrame() const
{
    if (!placed)
        return {};
    if (scale == 1)
        return photoPart;
    // The inverse of moveTo's mapping: the exclusive edges right + 1 and bottom + 1 are scaled,
    // then −1 makes them inclusive again.
    return QRect(QPoint(RoundEven(photoPart.left() * scale), RoundEven(photoPart.top() * scale)),
                 QPoint(RoundEven((photoPart.right() + 1) * scale) - 1,
                        RoundEven((photoPart.bottom() + 1) * scale) - 1));
}

QRect ClippedSourceRect(const QRect &source, QSize photo)
{
    return source.intersected(QRect(QPoint(0, 0), photo));
}

} // namespace kv
