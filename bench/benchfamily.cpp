// Families of any size for the start-up and click figures: the tree of the printout's
// families (as deep at every size), and for each number in use a folder with a small
// portrait and a short formatted text, as a family's persons have.

#include "DataFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

bool WritePrintoutFamily(const QString &programFolder, int persons);

namespace
{
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray smallPortrait()
{
    QImage image(160, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 255 / image.width(), y * 255 / image.height(), (x * y) & 255);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}
} // namespace

// Writes a family of `persons` persons under `programFolder`; false when it could not.
bool WriteBrowsingFamily(const QString &programFolder, int persons)
{
    if (!WritePrintoutFamily(programFolder, persons))
        return false;
    const QString data = kv::DataFolderOf(programFolder);
    const QByteArray portrait = smallPortrait();
    const QByteArray text = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                            "\\f0\\fs20 {\\b Farfar} f\\'f6ddes i {\\i Sm\\'e5land} och flyttade "
                            "som ung till G\\'f6teborg.\\par\n}";
    for (int n = 1; n <= qMin(persons, 200); ++n) {
        const QString node = data + QStringLiteral("/Nod%1").arg(n);
        if (!writeBytes(node + QStringLiteral("/%1.jpg").arg(n), portrait) ||
            !writeBytes(node + QStringLiteral("/bem0/Text.txt"), text))
            return false;
    }
    return true;
}
