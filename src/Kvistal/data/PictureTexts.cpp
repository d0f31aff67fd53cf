/*
 * Loads, edits and saves the fixed-size picture text buffer. LoadPictureTexts fills a 10,251-byte
 * buffer from Bildtext.txt. PictureText, SetPictureText and RemovePictureText then work on that
 * buffer in memory, record by record, and SavePictureTexts writes it back atomically. The two
 * changing functions first pad a short buffer to the full size, so every record offset they touch
 * exists.
 */
#include "PictureTexts.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "Win1252.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace kv
{

namespace
{

const QString PictureTextsName = QStringLiteral("Bildtext.txt");

// Record indices run from 0 to 200.
bool validIndex(int k)
{
    return k >= 0 && k < PictureTextCount;
}

} // namespace

bool LoadPictureTexts(const QString &anniversaryFolder, QByteArray &buffer)
{
    // Zero-filled first, so a missing or short file leaves its later records with length byte 0,
    // meaning no text.
    buffer.fill('\0', PictureTextsFileSize);
    const QString path = FindFileNoCase(anniversaryFolder, PictureTextsName);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return false;

    // Bytes beyond the last record carry no meaning: only the records are read.
    QByteArray bytes;
    QString reason;
    const DataRead read = ReadDataFile(path, PictureTextsFileSize, bytes, &reason);
    // TooLarge is not an error here, because bytes after the last record are ignored. Every other
    // failed result throws.
    if (read != DataRead::Ok && read != DataRead::TooLarge)
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte läsa bildtexterna"), path, reason));
    // The copy relies on `bytes` holding no more than the cap that was passed to ReadDataFile.
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    const qint64 total = bytes.size();
    return total > 0;
}

bool SavePictureTexts(const QString &anniversaryFolder, const QByteArray &buffer)
{
    // Cut or zero-padded to exactly the file size, so the file always has all 201 records.
    QByteArray bytes = buffer.left(PictureTextsFileSize);
    if (bytes.size() < PictureTextsFileSize)
        bytes.append(PictureTextsFileSize - bytes.size(), '\0');

    const QString path = FindFileNoCase(anniversaryFolder, PictureTextsName);
    QString reason;
    if (!WriteFileAtomically(path, bytes, &reason)) {
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte skriva bildtexterna"), path, reason));
    }
    return true;
}

QString PictureText(const QByteArray &buffer, int k)
{
    if (!validIndex(k))
        return QString();
    const qsizetype start = qsizetype(k) * PictureTextRecordSize;
    // A buffer that ends before the record gives no text instead of reading past its end.
    if (start >= buffer.size())
        return QString();
    // The length byte is clamped to 50; a byte of 200, for example, reads 50 characters. mid()
    // also stops at the buffer's end.
    const int length = qMin(int(quint8(buffer.at(start))), PictureTextMax);
    return fromWin1252(buffer.mid(start + 1, length));
}

void SetPictureText(QByteArray &buffer, int k, const QString &text)
{
    if (!validIndex(k))
        return;
    if (buffer.size() < PictureTextsFileSize)
        buffer.append(PictureTextsFileSize - buffer.size(), '\0');
    // Cut to 50 characters, then to 50 bytes, so the length fits the record's text area.
    const QByteArray bytes = toWin1252(text.left(PictureTextMax)).left(PictureTextMax);
    const qsizetype start = qsizetype(k) * PictureTextRecordSize;
    buffer[start] = char(bytes.size());
    // Only the new length's bytes are overwritten, so the tail of an older, longer text stays as
    // it was.
    buffer.replace(start + 1, bytes.size(), bytes);
}

void RemovePictureText(QByteArray &buffer, int k)
{
    if (!validIndex(k))
        return;
    if (buffer.size() < PictureTextsFileSize)
        buffer.append(PictureTextsFileSize - buffer.size(), '\0');
    const qsizetype start = qsizetype(k) * PictureTextRecordSize;
    // last is 200 * 51 = 10200. For k = 3, start is 153, so 10047 bytes (records 4..200) move down
    // one record. For k = 200, nothing moves and only the last record is cleared.
    const qsizetype last = qsizetype(PictureTextCount - 1) * PictureTextRecordSize;
    // Whole records move, so each text keeps its bytes as they were.
    std::memmove(buffer.data() + start, buffer.constData() + start + PictureTextRecordSize,
                 size_t(last - start));
    std::memset(buffer.data() + last, 0, PictureTextRecordSize);
}

} // namespace kv
