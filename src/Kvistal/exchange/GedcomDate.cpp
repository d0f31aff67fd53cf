/*
 * Turns a date typed the Swedish way into a GEDCOM date value, or reports that it is none.
 * ConvertDate trims and lowercases the text and strips one leading word for about, before or
 * after, turning it into ABT, BEF or AFT. It hands the rest to exactDate, which tries a fixed list
 * of patterns in order and reads month names through monthNumber. The first pattern that matches
 * decides, and format checks the parts and writes "D MON YYYY", "MON YYYY" or "YYYY". Any failure
 * gives an empty date, and ConvertDate then keeps the whole typed text as a phrase.
 */
#include "GedcomDate.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

namespace kv
{

namespace
{

// Indexed by month minus one; format only looks here after it has checked that the month is 1 to
// 12.
const char *const MonthTags[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Swedish month names and their usual short forms; the English short forms too, so that a
// date already written the GEDCOM way ("1 MAR 1950") is read as well.
int monthNumber(const QString &word)
{
    // Built once on the first call. The keys are lower case, which matches because ConvertDate
    // lowercases the text before any pattern sees it. Each row holds up to four spellings padded
    // with nullptr, so "sept" and "oct" are extra entries for September and October.
    static const QHash<QString, int> months = [] {
        QHash<QString, int> m;
        const char *const names[12][4] = {
            {"januari", "jan", nullptr, nullptr},  {"februari", "feb", nullptr, nullptr},
            {"mars", "mar", nullptr, nullptr},     {"april", "apr", nullptr, nullptr},
            {"maj", "may", nullptr, nullptr},      {"juni", "jun", nullptr, nullptr},
            {"juli", "jul", nullptr, nullptr},     {"augusti", "aug", nullptr, nullptr},
            {"september", "sep", "sept", nullptr}, {"oktober", "okt", "oct", nullptr},
            {"november", "nov", nullptr, nullptr}, {"december", "dec", nullptr, nullptr},
        };
        for (int i = 0; i < 12; ++i) {
            for (const char *name : names[i]) {
                if (name)
                    m.insert(QString::fromLatin1(name), i + 1);
            }
        }
        return m;
    }();
    QString key = word;
    // The patterns let a month name end in a dot, as in "mar. 1950"; dropping the dot lets "mar."
    // find the same entry as "mar". An unknown word gives 0.
    if (key.endsWith(QLatin1Char('.')))
        key.chop(1);
    return months.value(key, 0);
}

// "D MON YYYY", "MON YYYY" or "YYYY"; empty when the parts make no real date.
QString format(int year, int month, int day)
{
    // A four-digit capture such as "0950" reads as 950 and is refused here.
    if (year < 1000 || year > 9999)
        return QString();
    // GEDCOM cannot hold a day without a month, so a year with a day is no date.
    if (month == 0)
        return day == 0 ? QString::number(year) : QString();
    if (month < 1 || month > 12)
        return QString();
    const QString mon = QString::fromLatin1(MonthTags[month - 1]);
    if (day == 0)
        return mon + QLatin1Char(' ') + QString::number(year);
    // QDate catches days the month does not have, 29 February outside leap years included: "30/2
    // 1950" gives an empty result and stays a phrase.
    if (!QDate(year, month, day).isValid())
        return QString();
    return QString::number(day) + QLatin1Char(' ') + mon + QLatin1Char(' ') + QString::number(year);
}

QString exactDate(const QString &text)
{
    // Each pattern records which capture holds the year, the month and the day. A negative month
    // is the negated capture number of a month name, so one field tells both where and how to read
    // it. Example: "1 mars 1950" matches the ninth pattern with year 3, month -2 and day 1, so
    // capture 2 ("mars") goes through monthNumber and gives 3.
    struct Pattern {
        QRegularExpression re;
        int year, month, day; // capture numbers; 0 = not in the pattern; month < 0: a name
    };
    static const QList<Pattern> patterns = {
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$")), 1, 2, 3},
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{1,2})$")), 1, 2, 0},
        {QRegularExpression(QStringLiteral("^(\\d{4})$")), 1, 0, 0},
        {QRegularExpression(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$")), 1, 2, 3},
        // Day before month, the Swedish way: 1/3 1950, 1/3-1950, 1.3.1950, 01-03-1950.
        {QRegularExpression(QStringLiteral("^(\\d{1,2})/(\\d{1,2})(?: |-| - |, ?)(\\d{4})$")), 3, 2,
         1},
        {QRegularExpression(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$")), 3, 2, 1},
        {QRegularExpression(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$")), 3, 2, 1},
        {QRegularExpression(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{4})$")), 3, 2, 1},
        // 1 mars 1950, 1:a mars 1950, 1 mar. 1950, mars 1950
        {QRegularExpression(QStringLiteral("^(\\d{1,2})(?::[ae])?\\.? ?(\\p{L}+\\.?),? (\\d{4})$")),
         3, -2, 1},
        {QRegularExpression(QStringLiteral("^(\\p{L}+\\.?),? (\\d{4})$")), 2, -1, 0},
    };
    // The first pattern that matches decides, even if its parts then fail. "1950-13" matches the
    // second pattern, format refuses month 13, and no later pattern is tried.
    for (const Pattern &p : patterns) {
        const QRegularExpressionMatch m = p.re.match(text);
        if (!m.hasMatch())
            continue;
        const int year = m.captured(p.year).toInt();
        int month = 0;
        if (p.month > 0) {
            month = m.captured(p.month).toInt();
        } else if (p.month < 0) {
            month = monthNumber(m.captured(-p.month));
            if (month == 0)
                return QString();
        }
        const int day = p.day > 0 ? m.captured(p.day).toInt() : 0;
        // A captured 0 would otherwise look like "no day" to format, and "0/3 1950" would become
        // "MAR 1950".
        if (p.day > 0 && day == 0)
            return QString();
        // The same holds for the month: without this check, "1950-00" would be written as just
        // "1950".
        if (p.month > 0 && month == 0)
            return QString();
        return format(year, month, day);
    }
    return QString();
}

} // namespace

// Returns the trimmed original as the phrase when nothing can be read, so what was typed survives.
// Of value and phrase, at most one is set.
GedcomDate ConvertDate(const QString &typed)
{
    const QString whole = typed.trimmed();
    if (whole.isEmpty())
        return {};
    // simplified collapses runs of blanks, so "1  mars 1950" still meets the single spaces the
    // patterns expect.
    QString text = whole.toLower().simplified();

    // Words for about, before and after in front of a date.
    static const QList<QPair<QRegularExpression, QString>> qualifiers = {
        {QRegularExpression(QStringLiteral("^(?:omkring|omkr\\.?|ungefär|cirka|c:a|ca\\.?) ?")),
         QStringLiteral("ABT ")},
        {QRegularExpression(QStringLiteral("^(?:före|innan) ")), QStringLiteral("BEF ")},
        {QRegularExpression(QStringLiteral("^efter ")), QStringLiteral("AFT ")},
    };
    QString qualifier;
    for (const auto &q : qualifiers) {
        const QRegularExpressionMatch m = q.first.match(text);
        // The qualifier is taken only when something follows it, so a bare "ca" is not cut down to
        // nothing. "ca 1950" becomes "ABT " plus the date read from "1950". The first qualifier
        // that matches wins.
        if (m.hasMatch() && m.capturedLength() < text.size()) {
            qualifier = q.second;
            text = text.mid(m.capturedLength());
            break;
        }
    }
    const QString date = exactDate(text);
    // A qualifier in front of an unreadable date goes with it: "före kriget" is kept whole as the
    // phrase.
    if (date.isEmpty())
        return {QString(), whole};
    return {qualifier + date, QString()};
}

} // namespace kv
