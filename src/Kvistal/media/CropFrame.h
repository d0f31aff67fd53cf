#pragma once
// The arithmetic of the portrait cropper, apart from its window: how a small photo is
// enlarged, where the mouse may move the frame, which part of the photo the frame copies,
// and what the clicks do to its size. Sizes and positions are in photo pixels (the photo as
// shown, after any enlarging).

#include <QRect>
#include <QSize>

namespace kv
{

// round(x), halves to even, as the original arithmetic rounds.
int RoundEven(double x);

// True when the photo is small in the scroll box (narrower or lower than the box / 1.4) and
// is enlarged before cropping.
bool PhotoNeedsEnlarging(QSize photo, QSize scrollBox);

// The size of a small photo after enlarging: both sides grow by 5 % steps, at least one step,
// until the photo is wider or higher than the preview. Each step grows a side by at least one
// pixel, so that a photo of a few pixels does not stay the same size for ever.
QSize EnlargedPhotoSize(QSize photo, QSize preview);

// The frame over the photo: `preview` is the preview box (the portrait's size on screen),
// `inset` the pixels taken off each side of the copied part.
struct CropFrame {
    QSize preview;
    int halfWidth = 0;
    int halfHeight = 0;
    int minX = 0, maxX = -1, minY = 0, maxY = -1;
    int inset = 0;
    bool ready = false;
    QRect sourceRect;    // the part last copied; may reach outside the photo (see clipped)
    bool placed = false; // sourceRect has been set since the window opened

    // After a photo is loaded: bounds for a photo of `photo` pixels, inset 0.
    void prepare(QSize photo, QSize previewBox);
    // Left click: a smaller part (inset + 2), the bounds widen by 2. Ignored when the part
    // would become empty.
    void leftClick();
    // Right click: a larger part (inset - 2), the bounds narrow by 2.
    void rightClick();
    // The frame follows the point when it lies within the bounds; true when it moved.
    bool moveTo(int x, int y);
    // The copied part's size: (preview width - 2 inset) x (preview height - 2 inset).
    QSize partSize() const;
};

// `source` cut to the photo, so that no pixel outside the photo is ever copied. Empty when
// nothing of it lies on the photo.
QRect ClippedSourceRect(const QRect &source, QSize photo);

} // namespace kv
