/*
 * Derives the name forms used in captions: a genitive, capitalised words, and the pair of names
 * that labels are built from.
 */
#include "Names.h"

namespace kv {

QString MakeGenitive(const QString &name)
{
    // The same bound as PathBound: empty text, one or two blanks, or text sorting below them gives
    // no genitive.
    if (QString::compare(name, QStringLiteral("  "), Qt::CaseSensitive) <= 0)
        return QString();
    if (name.endsWith(QLatin1Char('s')))
        return name;
    return name + QLatin1Char('s');
}

QString CapitaliseWords(const QString &text)
{
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        if (i > 0 && out[i - 1] != QLatin1Char(' '))
            continue;
        const char16_t c = out[i].unicode();
        // Subtracting 32 maps a-z onto A-Z. Only a character at the start or after a single blank
        // is changed.
        if (c >= u'a' && c <= u'z')
            out[i] = QChar(char16_t(c - 32));
        else if (c == u'å')
            out[i] = QChar(u'Å');
        else if (c == u'ä')
            out[i] = QChar(u'Ä');
        else if (c == u'ö')
            out[i] = QChar(u'Ö');
        else if (c == u'ü')
            out[i] = QChar(u'Ü');
    }
    return out;
}

LabelNames LabelNamesFor(const QString &currentName, const QString &currentNameGenitive)
{
    const int space = currentName.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {currentName, currentNameGenitive};
    const QString first = currentName.left(space);
    return {first, MakeGenitive(first)};
}

} // namespace kv
