#pragma once
// Picture sizes on the screen: millimetres to pixels, and the shrinking of a full picture
// to the room the main window has for it.

#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QStringList>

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

// Pictures side by side in rows from the left, as the picture strip and the picture page
// show them: `margin` around, `spacing` between; each row as high as its highest picture,
// pictures at the row's top; a picture that does not fit the rest of a row of `width`
// starts the next one. Gives where each picture goes; *height gets the height used (0 for
// no pictures) and *widest the right edge of the widest row plus the margin.
QList<QRect> FlowPictures(const QList<QSize> &sizes, int width, int margin, int spacing,
                          int *height = nullptr, int *widest = nullptr);

// A caption's lines under a picture `width` pixels wide: whole words wrapped, at most
// `most` lines, the last one ending in "…" when the text goes on beyond it. A word wider
// than the picture is cut with "…" on its own line.
QStringList CaptionLines(const QString &text, const QFontMetrics &metrics, int width, int most);

} // namespace kv
