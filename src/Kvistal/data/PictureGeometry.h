#pragma once
// Picture sizes on the screen: millimetres to pixels, and the shrinking of a full picture
// to the room the main window has for it.

#include <QSize>
#include <QSizeF>

namespace kv
{

// round(mm * pixelsPerInch / 25.4), halves to even (20 mm at 96 ppi = 76). The portrait
// box is MmToPixels(20, horizontal ppi) x MmToPixels(25, vertical ppi).
int MmToPixels(double mm, double pixelsPerInch);

// The full picture's size in the room `available`. Unchanged (*shrunk false) when it fits,
// height and width each at most the room. Otherwise both sides are taken by 5 % steps,
// at least one, until both are strictly less than the room. *steps gets the number of steps.
// A room with no width or height ends after MaxShrinkSteps steps, a size far below a pixel.
QSizeF FullPictureSize(QSizeF picture, QSizeF available, bool *shrunk, int *steps = nullptr);
constexpr int MaxShrinkSteps = 1000;

// The pixel size a shrunk picture is drawn at: each side rounded, halves to even, at least 1.
QSize RoundedPictureSize(QSizeF size);

} // namespace kv
