#pragma once
// A picture file opened through the checked reader before it is decoded: QImageReader given
// a path would open a FIFO put in a picture's place and wait there for ever.

#include "CheckedRead.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <memory>

namespace kv
{

// Photos from cameras and scanners stay far below this; a larger file is not decoded.
constexpr qint64 MaxPictureFileBytes = 512 * 1024 * 1024;

class CheckedImageReader
{
public:
    explicit CheckedImageReader(const QString &path, const QByteArray &format = QByteArray());
    CheckedImageReader(const CheckedImageReader &) = delete;
    CheckedImageReader &operator=(const CheckedImageReader &) = delete;

    QImageReader &reader() { return m_reader; }
    // Why the file was not opened (missing, no regular file, too large); empty when it was.
    QString refusal() const { return m_refusal; }
    // The refusal, or the decoder's text.
    QString errorString() const;

private:
    std::unique_ptr<QFile> m_file;
    QString m_refusal;
    QImageReader m_reader;
};

// The whole picture file in memory through the checked reader; empty when it was refused.
QByteArray ReadPictureBytes(const QString &path, QString *reason = nullptr);

// The open dialog's filter for pictures of the given reader formats (QImageReader's names,
// "jpeg", "png", "heic" ...): first every picture at once, then one entry per kind (the
// names of one kind, like jpg/jpeg/jfif, together), then every file. Each ending is offered
// in lower and upper case, since a camera's "IMG_0001.JPG" is another name here.
QString PictureOpenFilter(const QList<QByteArray> &formats);
// The same for every format this computer's Qt reads.
QString PictureOpenFilter();

} // namespace kv
