#pragma once
// The demo family's film and sound, made here rather than downloaded: a Motion-JPEG AVI of
// drawn frames (read by every player, GStreamer's avidemux included) and a 16-bit PCM WAV.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace kv::demo
{

// An AVI file of one Motion-JPEG video stream. All frames must have one size.
QByteArray MakeMjpegAvi(const QList<QImage> &frames, int framesPerSecond, int jpegQuality = 80);

// A mono WAV file of `samples` at `sampleRate`.
QByteArray MakeWav(const QList<qint16> &samples, int sampleRate);

// A short tune of soft sine tones: (frequency in Hz, length in ms) per note, 0 Hz = rest.
QList<qint16> MakeTune(const QList<QPair<double, int>> &notes, int sampleRate);

// A film or sound list file (film.dat, ljud.dat): Windows-1252, CR LF, the column count 2,
// the row count, then the cells row by row; row 0 is the heading with an empty second cell,
// each further row a caption and the full path of the copy.
QByteArray MediaListBytes(const QString &heading, const QList<QPair<QString, QString>> &rows);

} // namespace kv::demo
