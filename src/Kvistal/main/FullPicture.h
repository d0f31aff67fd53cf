#pragma once
// The picture of the strip shown large: at its own size when it fits the room, otherwise
// shrunk in 5 % steps until it is smaller than the room in both directions.

#include <QImage>
#include <QSize>
#include <QString>

// Loads the picture at `path` (any format the image reader knows, found from the content
// with the file extension as a hint) and fits it to `available`. A null image and the
// Swedish text for the user in *error when it cannot be loaded. *shrunk tells whether it
// was made smaller.
QImage LoadFullPicture(const QString &path, QSize available, QString *error,
                       bool *shrunk = nullptr);
