#include "TextLinks.h"

#include <QDir>
#include <QRegularExpression>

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

} // namespace kv
