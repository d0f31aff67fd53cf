#include "TextLinks.h"

#include "CheckedRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>
#include <memory>

namespace kv
{

QUrl TextLinkTarget(const QString &target, const QString &textFolder)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return QUrl();
    // A scheme of two letters or more ("http:", "mailto:", "file:"); one letter is a drive.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QUrl(text, QUrl::TolerantMode);
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);

    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (QDir::isRelativePath(path) && !drive.match(path).hasMatch())
        path = QDir(textFolder).absoluteFilePath(path);
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

QUrl TextLinkTarget(const QUrl &clicked, const QString &textFolder)
{
    // A real address is kept as parsed: decoding it could change its meaning ("%26").
    if (clicked.scheme().size() >= 2)
        return clicked;
    // QUrl keeps a backslash as "%5C" even fully decoded.
    QString text = clicked.toString(QUrl::FullyDecoded);
    text.replace(QLatin1String("%5C"), QLatin1String("\\"), Qt::CaseInsensitive);
    return TextLinkTarget(text, textFolder);
}

namespace
{

// Endings of the documents a text may lead to: pictures, PDF, plain and formatted text,
// sound and film. Nothing that a desktop would run or install.
const QStringList DocumentEndings = {
    // pictures
    QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
    QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp"),
    QStringLiteral("heic"),
    // documents
    QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("rtf"), QStringLiteral("odt"),
    QStringLiteral("doc"), QStringLiteral("docx"),
    // sound
    QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("wma"), QStringLiteral("ogg"),
    QStringLiteral("oga"), QStringLiteral("flac"), QStringLiteral("m4a"), QStringLiteral("aac"),
    // film
    QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("mpe"), QStringLiteral("wmv"),
    QStringLiteral("avi"), QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"),
    QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("ogv")};

TextLinkCheck refused(const QUrl &target, const QString &reason)
{
    return {TextLinkCheck::Refuse, target, reason};
}

// A program or a script whatever its name says: an ELF file or "#!".
bool beginsLikeProgram(const QString &path)
{
    const std::unique_ptr<QFile> file = OpenFileChecked(path, std::numeric_limits<qint64>::max());
    if (!file)
        return true;
    const QByteArray head = file->read(4);
    return head.startsWith("\x7f"
                           "ELF") ||
           head.startsWith("#!");
}

bool inside(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

} // namespace

TextLinkCheck CheckTextLink(const QUrl &target, const QString &dataFolder)
{
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        return {TextLinkCheck::Open, target, QString()};
    if (scheme != QLatin1String("file") || !target.host().isEmpty())
        return refused(target, QStringLiteral("Sådana länkar öppnas inte från en text."));

    const QString local = target.toLocalFile();
    const QFileInfo link(local);
    // The real file: a link with a document's name that leads to a program is a program.
    const QString real = link.canonicalFilePath();
    if (real.isEmpty())
        return refused(target, QStringLiteral("Filen finns inte."));
    const QFileInfo file(real);
    if (!file.isFile() || IsSpecialFile(real))
        return refused(target, QStringLiteral("Det är ingen vanlig fil."));
    const QString named = link.suffix().toLower();
    const QString realNamed = file.suffix().toLower();
    if (!DocumentEndings.contains(named) || !DocumentEndings.contains(realNamed))
        return refused(target, QStringLiteral("Från en text öppnas bara dokument: bilder, PDF, "
                                              "text, ljud och film."));
    if (file.isExecutable() || beginsLikeProgram(real))
        return refused(target, QStringLiteral("Filen är ett program och öppnas inte."));

    const QUrl open = QUrl::fromLocalFile(real);
    const QString home = QFileInfo(dataFolder).canonicalFilePath();
    if (!inside(real, home))
        return {TextLinkCheck::AskOutside, open,
                QStringLiteral("Länken leder till en fil utanför släktens mapp:\n\r%1\n\r"
                               "Vill du öppna den ?")
                    .arg(QDir::toNativeSeparators(real))};
    return {TextLinkCheck::Open, open, QString()};
}

} // namespace kv
