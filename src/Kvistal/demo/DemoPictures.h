#pragma once
// Drawn pictures for the demo family: portraits, a few scenes and the frames of its film.
// Drawn, not photographed, so the demo needs nothing from outside the program.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace kv::demo
{

struct Look {
    QColor background;
    QColor hair;
    QColor clothes;
    bool longHair = false;
    bool grey = false; // an older person: grey hair and glasses
    bool beard = false;
};

// A portrait of 300 x 380 pixels.
QImage DrawPortrait(const Look &look);

enum class Scene { Midsummer, Cottage, Wedding, Graduation, Garden };

// A scene of the given size with a caption written small in a corner (its own when empty).
QImage DrawScene(Scene scene, QSize size, const QString &caption = QString());

// Frame `i` of `count`: a boat crossing the lake in front of the summer cottage at dusk.
QImage DrawFilmFrame(int i, int count, QSize size);

} // namespace kv::demo
