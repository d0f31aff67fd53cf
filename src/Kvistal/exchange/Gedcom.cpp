/*
 * Turns exported family data into GEDCOM text, version 5.5.1 or 7.0. WriteGedcom writes the
 * header, each person, each family and then the media files the persons named. Every line goes
 * through a Lines object, which holds the output and applies the version's rules: escaping '@',
 * CONT for line breaks and, in 5.5.1 only, CONC splits at points GedcomSplitLength chooses. Event
 * texts read into a QTextDocument become plain text or 7.0's small HTML through NotePlainText or
 * NoteHtml.
 */
#include "Gedcom.h"

#include "DataFolder.h"
#include "GedcomDate.h"
#include "KvRtf.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace kv
{

namespace
{

// A whole 5.5.1 line, its two-byte CRLF ending included, must fit in this many bytes; 7.0 lines
// are never split.
constexpr int MaxLineBytes = 255; // 5.5.1, terminator included
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

// A high surrogate followed by a low one counts 4 for the pair, and the caller must step past both
// QChars; a lone surrogate counts 3. 'å' (U+00E5) gives 2 and '€' (U+20AC) gives 3.
int utf8Length(QChar c, QChar next)
{
    const ushort u = c.unicode();
    if (c.isHighSurrogate() && next.isLowSurrogate())
        return 4;
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

class Lines
{
public:
    explicit Lines(GedcomVersion version) : m_version(version) {}

    // A line whose value is a pointer (or nothing).
    void pointer(int level, const char *tag, const QString &xref = QString(),
                 const QString &target = QString())
    {
        // pointer(1, "FAMC", QString(), "F2") writes "1 FAMC @F2@". Xrefs go through toLatin1 and
        // are never escaped or split.
        QByteArray line = QByteArray::number(level);
        if (!xref.isEmpty())
            line += " @" + xref.toLatin1() + '@';
        line += ' ';
        line += tag;
        if (!target.isEmpty())
            line += " @" + target.toLatin1() + '@';
        m_out += line + LineEnd;
    }

    // A line with a text value; line breaks become CONT lines and, in 5.5.1, long lines
    // are continued with CONC.
    void text(int level, const char *tag, const QString &value)
    {
        // CRLF and a lone CR both become LF, so "a\r\nb" at level 1 under NOTE gives "1 NOTE a"
        // and "2 CONT b". An empty value still writes its tag line.
        QString all = value;
        all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList parts = all.split(QLatin1Char('\n'));
        for (int i = 0; i < parts.size(); ++i)
            piece(i == 0 ? level : level + 1, i == 0 ? tag : "CONT", escaped(parts[i]));
    }

    QByteArray bytes() const { return m_out; }

private:
    // 5.5.1 doubles every '@'; 7.0 doubles only a leading one. "a@b" stays as it is in 7.0 but
    // becomes "a@@b" in 5.5.1, while "@x" becomes "@@x" in both.
    QString escaped(const QString &value) const
    {
        if (m_version == GedcomVersion::V551) {
            QString out = value;
            return out.replace(QLatin1Char('@'), QStringLiteral("@@"));
        }
        return value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    }

    // The value is cut again and again: the first part goes under the original head, the rest
    // under CONC heads. An empty value writes one line with no trailing blank.
    void piece(int level, const char *tag, QString value)
    {
        QByteArray head = QByteArray::number(level) + ' ' + tag;
        if (m_version == GedcomVersion::V70) {
            m_out += head + (value.isEmpty() ? QByteArray() : ' ' + value.toUtf8()) + LineEnd;
            return;
        }
        // A CONT line is continued at its own level, any other line one level deeper.
        const bool isCont = qstrcmp(tag, "CONT") == 0;
        const QByteArray concHead = QByteArray::number(isCont ? level : level + 1) + " CONC";
        while (true) {
            // Bytes left for the value after the head, its blank and CRLF; for head "1 NOTE" that
            // is 255 - 6 - 1 - 2 = 246.
            const int room = MaxLineBytes - head.size() - 1 - LineEnd.size();
            const int n = GedcomSplitLength(value, room);
            const QString part = value.left(n);
            m_out += head + (part.isEmpty() ? QByteArray() : ' ' + part.toUtf8()) + LineEnd;
            value = value.mid(n);
            if (value.isEmpty())
                break;
            head = concHead;
        }
    }

    GedcomVersion m_version;
    QByteArray m_out;
};

// Suffix in lower case, with jpeg and tiff shortened to jpg and tif; a file without a suffix gives
// "unknown".
QString mediaFormat551(const QString &file)
{
    QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("jpeg"))
        suffix = QStringLiteral("jpg");
    else if (suffix == QLatin1String("tiff"))
        suffix = QStringLiteral("tif");
    return suffix.isEmpty() ? QStringLiteral("unknown") : suffix;
}

// Chosen by extension only, so the file is never opened; an unknown extension gives
// application/octet-stream.
QString mediaType70(const QString &file)
{
    static QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name()
                                               : QStringLiteral("application/octet-stream");
}

struct MediaRecord {
    QString file;
    QString title;
    MediaKind kind;
};

// A paragraph that held only pictures has nothing to say in a note.
bool onlyPictures(const QTextBlock &block)
{
    // A paragraph with no text at all returns false and so stays as an empty paragraph, unless it
    // is among the trailing ones dropped later.
    QString text = block.text();
    if (!text.contains(QChar::ObjectReplacementCharacter))
        return false;
    text.remove(QChar::ObjectReplacementCharacter);
    return text.trimmed().isEmpty();
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Counts characters while their UTF-8 bytes fit and remembers as best the last index where a cut
// has no blank on either side and does not follow an '@'. With maxBytes 3, "ab cd" fits "ab " but
// the only allowed cut is after "a", so 1 is returned.
int GedcomSplitLength(const QString &value, int maxBytes)
{
    int bytes = 0;
    int best = 0;
    int i = 0;
    while (i < value.size()) {
        const int len = utf8Length(value[i], i + 1 < value.size() ? value[i + 1] : QChar());
        if (bytes + len > maxBytes)
            break;
        bytes += len;
        i += len == 4 ? 2 : 1;
        // Never between the two characters of an escaped "@@" either.
        if (i < value.size() && value[i - 1] != QLatin1Char(' ') && value[i] != QLatin1Char(' ') &&
            value[i - 1] != QLatin1Char('@'))
            best = i;
    }
    // When everything fits, the whole length is returned (0 for an empty value). Otherwise, with
    // no allowed cut, the split falls where the bytes ran out, but is at least 1, so the caller's
    // loop always advances.
    if (i >= value.size())
        return value.size();
    // A value of nothing but blanks splits where it must.
    return best > 0 ? best : qMax(i, 1);
}

// Object replacement characters stand for pictures and are dropped. Line separators become '\n',
// which Lines::text later writes as CONT lines.
QString NotePlainText(const QTextDocument &doc)
{
    QStringList paragraphs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (onlyPictures(block))
            continue;
        QString line;
        // A link may run over several fragments (a bold word in it): its address follows
        // the whole link text once.
        QString href, linkText;
        // The address follows the link's whole text in parentheses unless that text is already the
        // address: a link to X reading "här" gives "här (X)".
        auto endLink = [&] {
            if (!href.isEmpty() && href != linkText.trimmed())
                line += QStringLiteral(" (") + href + QLatin1Char(')');
            href.clear();
            linkText.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            const QTextCharFormat f = fragment.charFormat();
            const QString fragmentHref = f.isAnchor() ? f.anchorHref() : QString();
            if (fragmentHref != href)
                endLink();
            href = fragmentHref;
            if (!href.isEmpty())
                linkText += text;
            line += text;
        }
        endLink();
        paragraphs << line;
    }
    // Trailing blank paragraphs are dropped, so a note never ends in empty CONT lines.
    while (!paragraphs.isEmpty() && paragraphs.last().trimmed().isEmpty())
        paragraphs.removeLast();
    return paragraphs.join(QLatin1Char('\n'));
}

QString NoteHtml(const QTextDocument &doc)
{
    QStringList paragraphs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (onlyPictures(block))
            continue;
        QString html;
        // Fragments of one link (a bold word in it) go into one <a>.
        QString href, linked;
        auto endLink = [&] {
            if (!href.isEmpty()) {
                html += QStringLiteral("<a href=\"") + htmlEscaped(href) + QStringLiteral("\">") +
                        linked + QStringLiteral("</a>");
            }
            href.clear();
            linked.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            const QString fragmentHref = f.isAnchor() ? f.anchorHref() : QString();
            // The text is escaped before any tags go around it. Tags nest sup/sub outside b
            // outside i outside u, so bold italic gives <b><i>text</i></b>. Inside a link
            // underline is not written.
            QString inner = htmlEscaped(text);
            inner.replace(QChar::LineSeparator, QStringLiteral("<br>"));
            if (f.fontUnderline() && fragmentHref.isEmpty())
                inner = QStringLiteral("<u>") + inner + QStringLiteral("</u>");
            if (f.fontItalic())
                inner = QStringLiteral("<i>") + inner + QStringLiteral("</i>");
            if (f.fontWeight() >= QFont::DemiBold)
                inner = QStringLiteral("<b>") + inner + QStringLiteral("</b>");
            if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                inner = QStringLiteral("<sup>") + inner + QStringLiteral("</sup>");
            else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
                inner = QStringLiteral("<sub>") + inner + QStringLiteral("</sub>");
            if (fragmentHref != href)
                endLink();
            href = fragmentHref;
            // Fragments with one address collect in linked until the address changes; endLink then
            // wraps them in a single <a> with the escaped address.
            if (href.isEmpty())
                html += inner;
            else
                linked += inner;
        }
        endLink();
        paragraphs << QStringLiteral("<p>") + html + QStringLiteral("</p>");
    }
    while (!paragraphs.isEmpty() && paragraphs.last() == QLatin1String("<p></p>"))
        paragraphs.removeLast();
    return paragraphs.join(QLatin1Char('\n'));
}

GedcomText WriteGedcom(const ExportFamilyData &family, GedcomVersion version,
                       const MediaPathFunction &mediaPath, const QString &fileName,
                       const QDateTime &when)
{
    const bool v7 = version == GedcomVersion::V70;
    Lines out(version);
    static const char *const MonthTags[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const QDate day = when.date();
    // Day, English month tag and year: day 5 of month 3 gives "5 MAR" followed by the year. The
    // time goes separately into TIME.
    const QString today = QStringLiteral("%1 %2 %3")
                              .arg(day.day())
                              .arg(QLatin1String(MonthTags[day.month() - 1]))
                              .arg(day.year());

    // Media records are numbered in the order the persons name them; each file once.
    QList<MediaRecord> media;
    QHash<QString, int> mediaIndex;
    // A new path gets the next index and a record; a known path gets its existing index. A picture
    // used by two persons therefore yields one record, and both persons point at the same M
    // number, counted from M1.
    auto mediaXref = [&](const QString &file, const QString &title, MediaKind kind) {
        auto it = mediaIndex.constFind(file);
        if (it == mediaIndex.constEnd()) {
            it = mediaIndex.insert(file, media.size());
            media.append({file, title, kind});
        }
        return QStringLiteral("M%1").arg(*it + 1);
    };
    auto personXref = [](int p) { return QStringLiteral("I%1").arg(p + 1); };
    auto familyXref = [](int f) { return QStringLiteral("F%1").arg(f + 1); };

    // 7.0 needs GEDC with VERS first in the header. 5.5.1 puts FILE, GEDC with FORM, CHAR and LANG
    // after SUBM, where LANG is a language name rather than the tag 7.0 uses.
    out.pointer(0, "HEAD");
    if (v7) {
        out.pointer(1, "GEDC");
        out.text(2, "VERS", QStringLiteral("7.0"));
    }
    out.text(1, "SOUR", QStringLiteral("Kvistal"));
    out.text(2, "VERS", QStringLiteral("1.0"));
    out.text(2, "NAME", QStringLiteral("Kvistal"));
    out.text(1, "DATE", today);
    out.text(2, "TIME", when.time().toString(QStringLiteral("HH:mm:ss")));
    out.pointer(1, "SUBM", QString(), QStringLiteral("U1"));
    if (!v7) {
        out.text(1, "FILE", fileName);
        out.pointer(1, "GEDC");
        out.text(2, "VERS", QStringLiteral("5.5.1"));
        out.text(2, "FORM", QStringLiteral("LINEAGE-LINKED"));
        out.text(1, "CHAR", QStringLiteral("UTF-8"));
        out.text(1, "LANG", QStringLiteral("Swedish"));
    } else {
        out.text(1, "LANG", QStringLiteral("sv"));
    }
    // The single submitter record that HEAD points to, named after the first person, or after the
    // program when there are no persons.
    out.pointer(0, "SUBM", QStringLiteral("U1"));
    out.text(1, "NAME",
             family.persons.isEmpty() ? QStringLiteral("Kvistal") : family.persons.first().name);

    // ConvertDate yields either a GEDCOM date value or only a phrase. 7.0 keeps the phrase as
    // PHRASE under an empty DATE; 5.5.1 writes it in parentheses as the date itself.
    auto writeDate = [&](int level, const QString &typed) {
        const GedcomDate date = ConvertDate(typed);
        if (!date.value.isEmpty()) {
            out.text(level, "DATE", date.value);
        } else if (v7) {
            out.pointer(level, "DATE");
            out.text(level + 1, "PHRASE", date.phrase);
        } else {
            out.text(level, "DATE", QLatin1Char('(') + date.phrase + QLatin1Char(')'));
        }
    };

    for (int p = 0; p < family.persons.size(); ++p) {
        const ExportPerson &person = family.persons[p];
        out.pointer(0, "INDI", personXref(p));
        // With a surname, NAME takes the "given /surname/" form with GIVN and SURN below it;
        // otherwise the name is written as it stands.
        if (!person.surname.isEmpty()) {
            out.text(1, "NAME",
                     person.givenName + QStringLiteral(" /") + person.surname + QLatin1Char('/'));
            out.text(2, "GIVN", person.givenName);
            out.text(2, "SURN", person.surname);
        } else {
            out.text(1, "NAME", person.name);
        }
        out.text(1, "SEX",
                 person.sex == Sex::Female ? QStringLiteral("F")
                 : person.sex == Sex::Male ? QStringLiteral("M")
                                           : QStringLiteral("U"));
        if (!person.portrait.isEmpty())
            out.pointer(1, "OBJE", QString(),
                        mediaXref(person.portrait, person.name, MediaKind::Picture));
        const QString born = person.details.born.trimmed();
        const QString died = person.details.died.trimmed();
        if (!born.isEmpty()) {
            out.pointer(1, "BIRT");
            writeDate(2, born);
        }
        if (!died.isEmpty()) {
            out.pointer(1, "DEAT");
            writeDate(2, died);
        }
        if (!person.details.occupation.trimmed().isEmpty())
            out.text(1, "OCCU", person.details.occupation.trimmed());
        for (const ExportEvent &event : person.events) {
            // 7.0 gives the title both as EVEN's value and in TYPE; 5.5.1 leaves EVEN empty and
            // names the event only in TYPE.
            if (v7)
                out.text(1, "EVEN", event.title);
            else
                out.pointer(1, "EVEN");
            out.text(2, "TYPE", event.title);
            if (!event.textFile.isEmpty()) {
                // A document of its own for each text: pictures in one never pile up.
                QTextDocument doc;
                QString error;
                readRtfFile(event.textFile, &doc, &error);
                // A note is written only if it holds more than blanks; in 7.0 it is HTML, marked
                // by MIME at level 3.
                const QString note = v7 ? NoteHtml(doc) : NotePlainText(doc);
                if (!note.trimmed().isEmpty()) {
                    out.text(2, "NOTE", note);
                    if (v7)
                        out.text(3, "MIME", QStringLiteral("text/html"));
                }
            }
            for (const ExportMedia &m : event.media)
                out.pointer(2, "OBJE", QString(), mediaXref(m.file, m.caption, m.kind));
        }
        for (int f : person.familiesAsChild)
            out.pointer(1, "FAMC", QString(), familyXref(f));
        for (int f : person.familiesAsPartner)
            out.pointer(1, "FAMS", QString(), familyXref(f));
    }

    for (int f = 0; f < family.families.size(); ++f) {
        const ExportFamily &fam = family.families[f];
        out.pointer(0, "FAM", familyXref(f));
        // HUSB and WIFE by what is known of the partners' sex; otherwise the one whose
        // heading names the other comes first.
        QList<int> partners = fam.partners;
        // Swaps so a known woman is not first and a known man is not second. Partners [woman,
        // unknown] become [unknown, woman] and come out as HUSB and WIFE.
        if (partners.size() == 2 && (family.persons[partners[0]].sex == Sex::Female ||
                                     family.persons[partners[1]].sex == Sex::Male))
            std::swap(partners[0], partners[1]);
        // A lone woman gets an empty first slot so that she is written as WIFE; -1 slots are
        // skipped. With more than two partners the first is HUSB and every other one is WIFE.
        if (partners.size() == 1 && family.persons[partners[0]].sex == Sex::Female)
            partners.prepend(-1);
        for (int i = 0; i < partners.size(); ++i) {
            if (partners[i] >= 0)
                out.pointer(1, i == 0 ? "HUSB" : "WIFE", QString(), personXref(partners[i]));
        }
        for (int c : fam.children)
            out.pointer(1, "CHIL", QString(), personXref(c));
    }

    GedcomText result;
    // Media records come after all persons and families because writing the persons is what
    // collects them; mediaFiles follows the same order as M1, M2 and so on.
    for (int m = 0; m < media.size(); ++m) {
        const MediaRecord &record = media[m];
        out.pointer(0, "OBJE", QStringLiteral("M%1").arg(m + 1));
        // mediaPath decides how FILE names the file. FORM sits under FILE at level 2, and the
        // media type at level 3 under FORM.
        out.text(1, "FILE", mediaPath(record.file));
        if (v7) {
            out.text(2, "FORM", mediaType70(record.file));
            out.text(3, "MEDI",
                     record.kind == MediaKind::Film    ? QStringLiteral("VIDEO")
                     : record.kind == MediaKind::Sound ? QStringLiteral("AUDIO")
                                                       : QStringLiteral("PHOTO"));
        } else {
            out.text(2, "FORM", mediaFormat551(record.file));
            out.text(3, "TYPE",
                     record.kind == MediaKind::Film    ? QStringLiteral("video")
                     : record.kind == MediaKind::Sound ? QStringLiteral("audio")
                                                       : QStringLiteral("photo"));
        }
        if (!record.title.isEmpty())
            out.text(2, "TITL", record.title);
        result.mediaFiles << record.file;
    }
    out.pointer(0, "TRLR");

    result.bytes = QByteArrayLiteral("\xEF\xBB\xBF") + out.bytes();
    return result;
}

} // namespace kv
