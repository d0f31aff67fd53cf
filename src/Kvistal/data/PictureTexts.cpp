#include "PictureTexts.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "Win1252.h"

#include <QFile>
#include <QFileInfo>

namespace kv
{

namespace
{

const QString PictureTextsName = QStringLiteral("Bildtext.txt");

bool validIndex(int k)
{
    return k >= 0 && k < PictureTextCount;
}

} // namespace

bool LoadPictureTexts(const QString &anniversaryFolder, QByteArray &buffer)
{
    buffer.fill('\0', PictureTextsFileSize);
    const QString path = FindFileNoCase(anniversaryFolder, PictureTextsName);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DataError(FileErrorText(QStringLiteral("Kunde inte läsa bildtexterna"), path,
                                      file.errorString()));
    }
    // read() stops at the buffer's end, so a large foreign file costs nothing more.
    qint64 total = 0;
    while (total < PictureTextsFileSize) {
        const qint64 got = file.read(buffer.data() + total, PictureTextsFileSize - total);
        if (got < 0) {
            throw DataError(FileErrorText(QStringLiteral("Kunde inte läsa bildtexterna"), path,
                                          file.errorString()));
        }
        if (got == 0)
            break;
        total += got;
    }
    return total > 0;
}

bool SavePictureTexts(const QString &anniversaryFolder, const QByteArray &buffer)
{
    QByteArray bytes = buffer.left(PictureTextsFileSize);
    if (bytes.size() < PictureTextsFileSize)
        bytes.append(PictureTextsFileSize - bytes.size(), '\0');

    const QString path = FindFileNoCase(anniversaryFolder, PictureTextsName);
    QString reason;
    if (!WriteFileAtomically(path, bytes, &reason))
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte skriva bildtexterna"), path, reason));
    return true;
}

QString PictureText(const QByteArray &buffer, int k)
{
    if (!validIndex(k))
        return QString();
    const qsizetype start = qsizetype(k) * PictureTextRecordSize;
    if (start >= buffer.size())
        return QString();
    const int length = qMin(int(quint8(buffer.at(start))), PictureTextMax);
    return fromWin1252(buffer.mid(start + 1, length));
}

void SetPictureText(QByteArray &buffer, int k, const QString &text)
{
    if (!validIndex(k))
        return;
    if (buffer.size() < PictureTextsFileSize)
        buffer.append(PictureTextsFileSize - buffer.size(), '\0');
    const QByteArray bytes = toWin1252(text.left(PictureTextMax)).left(PictureTextMax);
    const qsizetype start = qsizetype(k) * PictureTextRecordSize;
    buffer[start] = char(bytes.size());
    buffer.replace(start + 1, bytes.size(), bytes);
}

} // namespace kv
