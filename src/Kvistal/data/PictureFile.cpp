/*
 * Opens picture files through the checked reader and builds the open dialog's filter.
 * CheckedImageReader owns the opened file and hands it to its QImageReader as device. The reader
 * is declared after the file, so it is destroyed first and never outlives its device. A refusal
 * from the checked open takes precedence over the decoder's error text.
 */
#include "PictureFile.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

namespace kv
{

CheckedImageReader::CheckedImageReader(const QString &path, const QByteArray &format)
{
    CheckedRead result = CheckedRead::Ok;
    // On success any reason text is cleared. When the open fails without a reason, a generic one
    // is set, so refusal is non-empty exactly when no file is open.
    m_file = OpenFileChecked(path, MaxPictureFileBytes, &result, &m_refusal);
    if (m_file) {
        m_refusal.clear();
        m_reader.setDevice(m_file.get());
        if (!format.isEmpty())
            m_reader.setFormat(format);
    } else if (m_refusal.isEmpty()) {
        m_refusal = QStringLiteral("Filen kunde inte öppnas.");
    }
}

QString CheckedImageReader::errorString() const
{
    return m_refusal.isEmpty() ? m_reader.errorString() : m_refusal;
}

QByteArray ReadPictureBytes(const QString &path, QString *reason)
{
    QByteArray bytes;
    // Whatever was read before a refusal is discarded, so a refused file yields no partial bytes.
    if (ReadFileChecked(path, MaxPictureFileBytes, bytes, reason) != CheckedRead::Ok)
        bytes.clear();
    return bytes;
}

QString PictureOpenFilter(const QList<QByteArray> &formats)
{
    // Names of one kind shown under one label.
    static const QMap<QString, QString> kinds{{QStringLiteral("jpeg"), QStringLiteral("JPEG")},
                                              {QStringLiteral("jpg"), QStringLiteral("JPEG")},
                                              {QStringLiteral("jfif"), QStringLiteral("JPEG")},
                                              {QStringLiteral("tif"), QStringLiteral("TIFF")},
                                              {QStringLiteral("tiff"), QStringLiteral("TIFF")},
                                              {QStringLiteral("heic"), QStringLiteral("HEIF")},
                                              {QStringLiteral("heif"), QStringLiteral("HEIF")},
                                              {QStringLiteral("svg"), QStringLiteral("SVG")},
                                              {QStringLiteral("svgz"), QStringLiteral("SVG")}};
    QMap<QString, QStringList> byKind; // label -> endings, sorted by label
    QStringList all;
    for (const QByteArray &format : formats) {
        const QString name = QString::fromLatin1(format).toLower().trimmed();
        // Only plain names become patterns: a name with a blank or a wildcard would break the
        // filter.
        if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("[^a-z0-9_-]"))))
            continue;
        // Endings are grouped under the label from kinds, or else the upper-cased name; QMap keeps
        // the labels sorted. Example: jpeg, jpg and png give "Alla bilder (*.jpeg *.JPEG *.jpg
        // *.JPG *.png *.PNG);;JPEG (*.jpeg *.JPEG *.jpg *.JPG);;PNG (*.png *.PNG);;Alla filer
        // (*)".
        QStringList &endings = byKind[kinds.value(name, name.toUpper())];
        for (const QString &ending : {name, name.toUpper()}) {
            const QString pattern = QStringLiteral("*.") + ending;
            // A format named twice adds its patterns once.
            if (!endings.contains(pattern))
                endings.append(pattern);
            if (!all.contains(pattern))
                all.append(pattern);
        }
    }
    QStringList entries;
    // With no usable format, only the entry for every file remains.
    if (!all.isEmpty())
        entries << QStringLiteral("Alla bilder (%1)").arg(all.join(QLatin1Char(' ')));
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        entries << QStringLiteral("%1 (%2)").arg(it.key(), it.value().join(QLatin1Char(' ')));
    entries << QStringLiteral("Alla filer (*)");
    return entries.join(QStringLiteral(";;"));
}

QString PictureOpenFilter()
{
    return PictureOpenFilter(QImageReader::supportedImageFormats());
}

} // namespace kv
