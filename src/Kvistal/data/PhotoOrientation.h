#pragma once
// A camera keeps a photo taken upright as it was shot, sideways, with a mark saying how to
// turn it (EXIF orientation). Every photo the family sees or crops is turned as marked.

#include <QSize>

class QImageReader;

namespace kv
{

// Makes `reader` turn the picture as marked and returns its size as seen (width and height
// swapped for a quarter turn); invalid when it cannot be told.
QSize SeenSize(QImageReader &reader);

// Decodes to `seen`, given as the picture is seen whatever its stored orientation.
void SetSeenScaledSize(QImageReader &reader, QSize seen);

} // namespace kv
