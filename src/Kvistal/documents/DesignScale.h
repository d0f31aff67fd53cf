#pragma once
// Places and sizes of the windows are design values for a screen of 120 pixels per inch;
// a window scales them to its screen when it is made.

#include <QWidget>
#include <QtMath>

namespace kv
{
inline int DesignPx(const QWidget *w, int designValue)
{
    return qRound(designValue * w->logicalDpiX() / 120.0);
}
} // namespace kv
