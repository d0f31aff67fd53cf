#pragma once
// The picture page of an anniversary: Bilder/bilder.rvf. The picture page editor writes
// it; the main window's picture strip shows it. Picture k of the page (from 0, in page
// order) has text k of Bildtext.txt.
//
// Layout, all integers little-endian:
//   offset 0   8 bytes   magic "KVBILDER"
//   offset 8   uint16    version, 1
//   offset 10  uint32    picture count N, at most PicturePageMaxPictures
//   then N pictures, each:
//              uint32    length P of the stored path, at most PicturePageMaxPathBytes
//              P bytes   the full path of the picture's copy, UTF-8, native separators
//              uint32    length T of the thumbnail, at most PicturePageMaxThumbnailBytes
//              T bytes   the thumbnail image file (PNG or JPEG); 0 bytes = none
//              uint16    display width in pixels, 0..PicturePageMaxSide
//              uint16    display height in pixels, 0..PicturePageMaxSide
//                        (0 x 0 = the thumbnail's own size)
//   and nothing after the last picture.
// Readers accept '\' in stored paths as well, so a page written on Windows still leads
// to its pictures.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace kv
{

constexpr char PicturePageMagic[8] = {'K', 'V', 'B', 'I', 'L', 'D', 'E', 'R'};
constexpr quint16 PicturePageVersion = 1;
constexpr quint32 PicturePageMaxPictures = 10000;
constexpr quint32 PicturePageMaxPathBytes = 32768;
constexpr quint32 PicturePageMaxThumbnailBytes = 16 * 1024 * 1024;
constexpr int PicturePageMaxSide = 4096;
// The side a picture added to the page is shrunk to fit.
constexpr int PicturePageThumbnailSide = 100;

struct PicturePageItem {
    QString path;         // the copy in the picture folder
    QByteArray thumbnail; // image file bytes, PNG or JPEG
    QSize size;           // display size in pixels; empty = the thumbnail's own
};

// Reads the page. False with a Swedish text in *error when the file is missing, damaged,
// cut short or not a picture page; `items` is then empty.
bool ReadPicturePage(const QString &file, QList<PicturePageItem> &items, QString *error);

// Writes the page atomically. False with a Swedish text in *error when it cannot be
// written (the old file is then left as it was) or an item does not fit the layout.
bool WritePicturePage(const QString &file, const QList<PicturePageItem> &items, QString *error);

// Makes a page item of `pictureFile`: the picture (format found from its content) read at
// `size` (its own size when `size` is not valid), stored as PNG, with that display size
// and the file's path. False with a Swedish text in *error when the file is no picture.
bool MakeThumbnail(const QString &pictureFile, QSize size, PicturePageItem &item, QString *error);

} // namespace kv
