#pragma once
// The arithmetic of the portrait cropper, apart from its window: how a small photo is
// enlarged, how a large one is shown fitted and zoomed, where the mouse may move the frame,
// which part of the photo the frame copies, and what the clicks do to its size.
//
// Two kinds of pixels: the photo's own (after any enlarging), and the photo as shown in the
// scroll box, which is the photo times `scale` (1 for a photo that fits the box). The frame
// is as large on screen as the preview box, less its inset on each side; it is placed in
// shown pixels and copies the photo pixels under it. At scale 1 both are the same.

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

// The scale at which the whole photo fits the box's viewport: 1 when it fits already, never
// more (a small photo is enlarged instead).
double FitScale(QSize photo, QSize viewport);
// The smallest scale the photo is shown at: where the frame, as large as the preview,
// spans the photo's width or height (a face that fills the photo can be framed too), never
// more than `fit`.
double LowestScale(QSize photo, QSize preview, double fit);
// One zoom step from `scale`: `steps` notches of the wheel, each 1.25 times larger (or
// smaller when negative), kept between `lowest` and 1 (the photo's own pixels). Passing the
// whole photo's scale `fit` stops there.
double ZoomedScale(double scale, int steps, double lowest, double fit);
// The photo's size as shown at `scale`.
QSize ShownSize(QSize photo, double scale);

// The frame over the photo: `preview` is the preview box (the portrait's size on screen),
// `inset` the shown pixels taken off the left and the right of the copied part (negative:
// more of the photo); off its top and bottom as much in the preview's proportions, so that
// the part always has the preview's shape.
struct CropFrame {
    QSize preview;
    QSize photo;      // the photo's own pixels
    QSize shown;      // the photo as shown
    double scale = 1; // shown pixels per photo pixel
    int halfWidth = 0;
    int halfHeight = 0;
    int minX = 0, maxX = -1, minY = 0, maxY = -1; // where the frame's centre may go (shown)
    int inset = 0;
    bool ready = false;
    QRect sourceRect;    // the frame last placed, in shown pixels; may reach past the photo
    QRect photoPart;     // the photo pixels under it, cut to the photo
    bool placed = false; // the frame has been placed since the window opened

    // After a photo is loaded: inset 0, shown at `scale`.
    void prepare(QSize photoSize, QSize previewBox, double shownScale = 1);
    // Left click: a larger part (inset - 2), the bounds narrow by as much. Ignored when the
    // part would no longer fit on the photo as shown.
    void leftClick();
    // Right click: a smaller part (inset + 2), the bounds widen by as much. Ignored when the
    // part would become empty.
    void rightClick();
    // The photo shown at another scale: the frame keeps its size on screen (so zooming in
    // frames less of the photo), made smaller when it would not fit the photo shown.
    void rescale(double shownScale);
    // The frame follows the point (shown pixels) when it lies within the bounds; true when
    // it moved.
    bool moveTo(int x, int y);
    // The copied part's size on screen: (preview width - 2 inset) x (preview height - 2
    // insetY(inset)).
    QSize partSize() const;
    // The inset off the top and bottom that goes with `insetX` off the sides.
    int insetY(int insetX) const;
    // Where the frame stands on the photo as shown now (it may have been placed at another
    // scale); empty before it is placed.
    QRect shownFrame() const;

private:
    void bounds();
    bool fits(int newInset) const;
};

// `source` cut to the photo, so that no pixel outside the photo is ever copied. Empty when
// nothing of it lies on the photo.
QRect ClippedSourceRect(const QRect &source, QSize photo);

} // namespace kv
