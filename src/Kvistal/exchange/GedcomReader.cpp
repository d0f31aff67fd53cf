/*
 * Turns the raw bytes of a GEDCOM file into a tree of lines. DecodeGedcomBytes picks the character
 * set from a byte-order mark, from where the zero bytes fall, or from the header's CHAR and VERS
 * lines read as ASCII. ParseGedcom then splits the text into lines, reads the level, the optional
 * @xref@, the tag and the value of each, and hangs each line under the last line one level up.
 * CONC and CONT lines never become lines of their own; they lengthen their parent's value. All
 * lines sit in one flat list, and records and children hold indexes into it, which child and
 * childValue search; any line that cannot be parsed throws DataError with its line number.
 */
#include "GedcomReader.h"

#include "DataFolder.h"
#include "Win1252.h"

#include <QHash>
#include <QStringDecoder>

namespace kv
{

namespace
{

// ANSEL's letters and signs from 0xA1, and GEDCOM's additions.
char16_t anselSpacing(uchar b)
{
    // Any byte the table does not list gives 0, which FromAnsel turns into U+FFFD.
    switch (b) {
    case 0xA1:
        return u'\u0141';
    case 0xA2:
        return u'\u00D8';
    case 0xA3:
        return u'\u0110';
    case 0xA4:
        return u'\u00DE';
    case 0xA5:
        return u'\u00C6';
    case 0xA6:
        return u'\u0152';
    case 0xA7:
        return u'\u02B9';
    case 0xA8:
        return u'\u00B7';
    case 0xA9:
        return u'\u266D';
    case 0xAA:
        return u'\u00AE';
    case 0xAB:
        return u'\u00B1';
    case 0xAC:
        return u'\u01A0';
    case 0xAD:
        return u'\u01AF';
    case 0xAE:
        return u'\u02BC';
    case 0xB0:
        return u'\u02BB';
    case 0xB1:
        return u'\u0142';
    case 0xB2:
        return u'\u00F8';
    case 0xB3:
        return u'\u0111';
    case 0xB4:
        return u'\u00FE';
    case 0xB5:
        return u'\u00E6';
    case 0xB6:
        return u'\u0153';
    case 0xB7:
        return u'\u02BA';
    case 0xB8:
        return u'\u0131';
    case 0xB9:
        return u'\u00A3';
    case 0xBA:
        return u'\u00F0';
    case 0xBC:
        return u'\u01A1';
    case 0xBD:
        return u'\u01B0';
    case 0xBE:
        return u'\u25A1';
    case 0xBF:
        return u'\u25A0';
    case 0xC0:
        return u'\u00B0';
    case 0xC1:
        return u'\u2113';
    case 0xC2:
        return u'\u2117';
    case 0xC3:
        return u'\u00A9';
    case 0xC4:
        return u'\u266F';
    case 0xC5:
        return u'\u00BF';
    case 0xC6:
        return u'\u00A1';
    case 0xC7:
        return u'\u00DF';
    case 0xC8:
        return u'\u20AC';
    case 0xCD:
        return u'\u0065';
    case 0xCE:
        return u'\u006F';
    case 0xCF:
        return u'\u00DF';
    default:
        return 0;
    }
}

// The combining marks 0xE0..0xFE.
char16_t anselCombining(uchar b)
{
    // Indexed by b - 0xE0, so its 31 entries cover 0xE0..0xFE; a zero entry, like a byte outside
    // that range, gives 0, and FromAnsel then treats the byte as spacing.
    static const char16_t marks[] = {
        u'\u0309', u'\u0300', u'\u0301', u'\u0302', u'\u0303', u'\u0304', u'\u0306', u'\u0307',
        u'\u0308', u'\u030C', u'\u030A', u'\uFE20', u'\uFE21', u'\u0315', u'\u030B', u'\u0310',
        u'\u0327', u'\u0328', u'\u0323', u'\u0324', u'\u0325', u'\u0333', u'\u0332', u'\u0326',
        u'\u031C', u'\u032E', u'\uFE22', u'\uFE23', 0,         0,         u'\u0313'};
    return b >= 0xE0 && b <= 0xFE ? marks[b - 0xE0] : 0;
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless, so a multibyte sequence cut off at the end of the bytes counts as an error
    // instead of being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// The value of the header's "1 CHAR" line, read as ASCII before the text is decoded.
QByteArray headerCharset(const QByteArray &bytes, bool *version7)
{
    *version7 = false;
    QByteArray charset;
    int at = 0;
    int lines = 0;
    // Reads at most 2000 non-empty lines. CR and LF each end a line, so a CR LF pair only adds an
    // empty line, which is skipped without being counted.
    while (at < bytes.size() && lines < 2000) {
        int end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArray line = bytes.mid(at, end - at).trimmed();
        at = end + 1;
        if (line.isEmpty())
            continue;
        ++lines;
        if (lines > 1 && line.startsWith("0 "))
            break; // the header has ended
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A later CHAR line overrides an earlier one, and the value is upper-cased: "1 CHAR utf-8"
        // gives "UTF-8".
        if (parts.size() >= 3 && parts[0] == "1" && parts[1].toUpper() == "CHAR")
            charset = parts[2].toUpper();
        // Any level-2 VERS in the header counts, not only the one under GEDC.
        if (parts.size() >= 3 && parts[0] == "2" && parts[1].toUpper() == "VERS" &&
            parts[2].startsWith("7."))
            *version7 = true;
    }
    return charset;
}

QString lineNumberText(int line, const QString &why)
{
    return QStringLiteral("GEDCOM-filen kan inte läsas: rad %1 %2").arg(line).arg(why);
}

} // namespace

QString FromAnsel(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    QString pending; // marks waiting for their letter
    // A mark byte followed by 'e' gives 'e' and then the mark. Several marks before one letter
    // keep their order after it.
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        if (const char16_t mark = anselCombining(b)) {
            pending += QChar(mark);
            continue;
        }
        if (b < 0x80)
            out += QChar(b);
        else if (const char16_t c = anselSpacing(b))
            out += QChar(c);
        else
            out += QChar(u'\uFFFD');
        out += pending;
        pending.clear();
    }
    // Marks with no letter after them are kept at the end, not dropped.
    out += pending;
    // NFC merges a letter and its following mark into one precomposed character where Unicode has
    // one.
    return out.normalized(QString::NormalizationForm_C);
}

QString DecodeGedcomBytes(const QByteArray &bytes, QString *encoding)
{
    auto named = [&](const char *name) {
        if (encoding)
            *encoding = QString::fromLatin1(name);
    };
    // The three UTF-8 byte-order-mark bytes are cut off before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        named("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    // Without a byte-order mark, the zero byte gives the order away. "0 HEAD" in UTF-16LE starts
    // '0', 0, and in UTF-16BE it starts 0, '0'.
    const bool le =
        bytes.startsWith("\xFF\xFE") || (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0');
    const bool be =
        bytes.startsWith("\xFE\xFF") || (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0');
    if (le || be) {
        named(le ? "UTF-16LE" : "UTF-16BE");
        QStringDecoder decoder(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        QString text = decoder.decode(bytes);
        // A leading U+FEFF still in the text is removed, so the first line begins with its level.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    bool version7 = false;
    const QByteArray charset = headerCharset(bytes, &version7);
    // A declared ANSEL is trusted without any UTF-8 test.
    if (charset == "ANSEL") {
        named("ANSEL");
        return FromAnsel(bytes);
    }
    // A 7.x version means UTF-8 whatever CHAR says.
    const bool saysUtf8 =
        version7 || charset == "UTF-8" || charset == "UTF8" || charset == "UNICODE";
    // A file that says nothing, or says ASCII, is UTF-8 when it can be; otherwise the
    // Windows code page its program most likely wrote.
    if ((saysUtf8 || charset.isEmpty() || charset == "ASCII") && isValidUtf8(bytes)) {
        named("UTF-8");
        return QString::fromUtf8(bytes);
    }
    // Also reached when the header declares UTF-8 but the bytes are not valid UTF-8.
    named("CP1252");
    return fromWin1252(bytes);
}

int GedcomFile::child(int parent, const char *tag) const
{
    // Returns the first match only. Tags are stored upper case, so `tag` must be given upper case
    // to match.
    for (int c : lines[parent].children) {
        if (lines[c].tag == QLatin1String(tag))
            return c;
    }
    return -1;
}

QString GedcomFile::childValue(int parent, const char *tag) const
{
    const int c = child(parent, tag);
    return c >= 0 ? lines[c].value : QString();
}

GedcomFile ParseGedcom(const QByteArray &bytes)
{
    GedcomFile file;
    const QString text = DecodeGedcomBytes(bytes, &file.encoding);
    // chain[k] is the index of the most recent stored line at level k, so a new line may be at
    // most chain.size() deep.
    QList<int> chain; // the last line at each level
    // Counts every line end, empty lines included, so the numbers in errors match the file.
    int lineNumber = 0;
    int at = 0;
    const int size = text.size();
    bool any = false;
    while (at < size) {
        int end = at;
        while (end < size && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        ++lineNumber;
        QStringView line = QStringView(text).mid(at, end - at);
        // CR LF (and LF CR) are one line end.
        if (end + 1 < size && text[end] != text[end + 1] &&
            (text[end + 1] == QLatin1Char('\n') || text[end + 1] == QLatin1Char('\r')))
            ++end;
        at = end + 1;
        // Leading blanks and tabs, as 5.5 allowed; trailing line-end remains.
        int p = 0;
        while (p < line.size() && (line[p] == QLatin1Char(' ') || line[p] == QLatin1Char('\t') ||
                                   line[p] == QChar(0xFEFF)))
            ++p;
        if (p >= line.size())
            continue; // an empty line
        int q = p;
        // A level has at most three digits: in "1234 NAME" the fourth digit is not the required
        // space, so the line is rejected.
        while (q < line.size() && line[q].isDigit() && q - p < 3)
            ++q;
        if (q == p || q >= line.size() || line[q] != QLatin1Char(' '))
            throw DataError(lineNumberText(lineNumber, QStringLiteral("börjar inte med en nivå.")));
        const int level = line.mid(p, q - p).toInt();
        p = q;
        while (p < line.size() && line[p] == QLatin1Char(' '))
            ++p;
        QString xref;
        // The xref is the text between the first two @ signs, with the signs removed.
        if (p < line.size() && line[p] == QLatin1Char('@')) {
            const int close = line.indexOf(QLatin1Char('@'), p + 1);
            if (close < 0)
                throw DataError(lineNumberText(lineNumber, QStringLiteral("har ett ofullständigt "
                                                                          "@-namn.")));
            xref = line.mid(p + 1, close - p - 1).toString();
            p = close + 1;
            while (p < line.size() && line[p] == QLatin1Char(' '))
                ++p;
        }
        q = p;
        while (q < line.size() && line[q] != QLatin1Char(' '))
            ++q;
        // The tag runs up to the next space and is upper-cased, so "name" and "NAME" become the
        // same tag.
        const QString tag = line.mid(p, q - p).toString().toUpper();
        if (tag.isEmpty())
            throw DataError(lineNumberText(lineNumber, QStringLiteral("saknar tagg.")));
        // The value is everything after the one space that follows the tag; further spaces stay,
        // so "1 NOTE  x" has the value " x".
        QString value = q < line.size() ? line.mid(q + 1).toString() : QString();

        // Only the first non-empty line is checked, and it must be "0 HEAD".
        if (!any) {
            if (level != 0 || tag != QLatin1String("HEAD"))
                throw DataError(lineNumberText(
                    lineNumber, QStringLiteral("är inte \"0 HEAD\"; filen är ingen GEDCOM-fil.")));
            any = true;
        }
        // For example, right after "0 HEAD" the chain holds one entry, so "2 VERS" (level 2 > 1)
        // is rejected as a jump to level 2 after level 0.
        if (level > chain.size())
            throw DataError(lineNumberText(lineNumber, QStringLiteral("hoppar till nivå %1 efter "
                                                                      "nivå %2.")
                                                           .arg(level)
                                                           .arg(chain.size() - 1)));
        // A continuation joins the value of the line one level up and is not stored. The chain is
        // left alone, so the next line nests as if the continuation were not there.
        if (level > 0 && (tag == QLatin1String("CONC") || tag == QLatin1String("CONT"))) {
            GedcomLine &owner = file.lines[chain[level - 1]];
            if (tag == QLatin1String("CONT"))
                owner.value += QLatin1Char('\n');
            owner.value += value.replace(QStringLiteral("@@"), QStringLiteral("@"));
            continue;
        }
        GedcomLine out;
        out.level = level;
        out.lineNumber = lineNumber;
        out.xref = xref;
        out.tag = tag;
        // Only a value like "@F12@" is a pointer: exactly two @ signs, at its ends, not an escaped
        // "@@" and not an "@#" escape such as a calendar. It is stored as "F12".
        if (value.size() > 2 && value.startsWith(QLatin1Char('@')) &&
            value.endsWith(QLatin1Char('@')) && !value.startsWith(QStringLiteral("@@")) &&
            !value.startsWith(QStringLiteral("@#")) && value.count(QLatin1Char('@')) == 2) {
            out.pointer = true;
            out.value = value.mid(1, value.size() - 2);
        } else {
            out.value = value.replace(QStringLiteral("@@"), QStringLiteral("@"));
        }
        const int index = file.lines.size();
        file.lines.append(out);
        if (level == 0)
            file.records.append(index);
        else
            file.lines[chain[level - 1]].children.append(index);
        // Cuts off deeper levels before recording this line. With levels 0, 1, 2 as a, b, c, a new
        // level-1 line d leaves the chain as [a, d].
        chain.resize(level);
        chain.append(index);
    }
    if (!any)
        throw DataError(QStringLiteral("GEDCOM-filen kan inte läsas: den är tom."));
    // The first record is always HEAD, since the first line was checked. A missing GEDC or VERS
    // falls back to 5.5.
    const int gedc = file.child(file.records.first(), "GEDC");
    file.version = gedc >= 0 ? file.childValue(gedc, "VERS") : QString();
    if (file.version.isEmpty())
        file.version = QStringLiteral("5.5");
    return file;
}

} // namespace kv
