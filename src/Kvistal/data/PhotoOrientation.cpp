#include "PhotoOrientation.h"

#include <QImageReader>

namespace kv
{

namespace
{

bool quarterTurned(const QImageReader &reader)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

QSize SeenSize(QImageReader &reader)
{
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && quarterTurned(reader))
        size.transpose();
    return size;
}

void SetSeenScaledSize(QImageReader &reader, QSize seen)
{
    reader.setAutoTransform(true);
    // The decoder scales the picture as stored; it is turned afterwards.
    if (quarterTurned(reader))
        seen.transpose();
    reader.setScaledSize(seen);
}

} // namespace kv
