#pragma once
// The card's portrait, fitted to its box keeping its shape. A camera's photo is decoded
// straight to the box, never whole; the last portraits shown are kept, fitted, so that going
// back and forth between persons does not decode them again. A changed file is read anew.

#include <QImage>
#include <QSize>
#include <QString>

// A null image when the file cannot be shown; `error` then says why, in Swedish.
QImage LoadPortrait(const QString &path, QSize box, QString *error);
