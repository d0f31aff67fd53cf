#include "EditorRules.h"

#include "PictureGeometry.h"

#include <QRegularExpression>
#include <QTextCharFormat>
#include <QtMath>

namespace kv
{

QSize ShrinkToFit(QSize picture, int maxW, int maxH, ShrinkRounding rounding)
{
    bool shrunk = false;
    const QSizeF size = FullPictureSize(QSizeF(picture), QSizeF(maxW, maxH), &shrunk);
    if (!shrunk)
        return picture;
    if (rounding == ShrinkRounding::Round)
        return RoundedPictureSize(size);
    return QSize(qMax(1, int(size.width())), qMax(1, int(size.height())));
}

bool IsEmailAddress(const QString &answer)
{
    const int at = answer.indexOf(QLatin1Char('@'));
    return at >= 0 && answer.lastIndexOf(QLatin1Char('.')) > at;
}

QString CompleteWebAddress(const QString &answer)
{
    if (answer.contains(QLatin1String("http://")) || answer.contains(QLatin1String("https://")))
        return answer;
    return QLatin1String("http://") + answer;
}

bool IsWebAddress(const QString &target)
{
    static const char *const beginnings[] = {
        "http://", "ftp://",  "file://", "gopher://", "mailto:", "https://",
        "news:",   "telnet:", "wais:",   "www.",      "ftp."};
    const QString lower = target.toLower();
    for (const char *b : beginnings) {
        const QLatin1String begin(b);
        if (lower.size() > begin.size() && lower.startsWith(begin))
            return true;
    }
    return false;
}

QSize PictureLimits(QPoint caret, QSize client)
{
    const int c = client.height();
    const int h = qMax(caret.y(), c - caret.y());
    const int maxH = qMax(2 * h - 10, 70);
    int maxW = client.width() - caret.x() - 10;
    // At the right edge no 5 % step could ever make the picture fit.
    if (maxW <= 0)
        maxW = qMax(client.width() - 10, 1);
    return QSize(maxW, maxH);
}

int PictureVerticalAlignment(int caretY, int clientHeight)
{
    if (caretY < 70)
        return QTextCharFormat::AlignTop;
    if (clientHeight - caretY < 70)
        return QTextCharFormat::AlignBaseline;
    return QTextCharFormat::AlignMiddle;
}

int ZoomPercentFromText(const QString &text)
{
    QString t = text;
    // Blanks only, as the zoom box's trimming does.
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const int n = whole.match(t).hasMatch() ? t.toInt() : 0;
    return (n < 10 || n > 500) ? 0 : n;
}

} // namespace kv
