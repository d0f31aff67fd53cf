/*
 * Builds a new Kvistal family from a GEDCOM file or a GEDZIP archive. ReadPeople turns the parsed
 * file into persons and families linked by index, and ChooseRoot picks the person to centre on.
 * PlaceAround walks out from that person to decide who stands under whom, with a note wherever
 * someone is reached a second time. ImportGedcom builds the tree depth first in a hidden folder
 * and lets Importer gather each person's card details, general text and media. It then writes
 * anniversaries, settings and the tree, and renames the result into place only at the end; a throw
 * or a cancel before that leaves BuildFolder to remove what was built.
 */
#include "GedcomImport.h"

#include "AnniversaryList.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "GedZip.h"
#include "ImportMedia.h"
#include "KvRtf.h"
#include "Relatives.h"
#include "Scramble.h"
#include "Win1252.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kv
{

namespace gedcom_import
{

namespace
{

// Matched exactly, so callers uppercase the word first, as TypedDate does.
const char *const MonthTags[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

int monthOf(const QString &tag)
{
    for (int i = 0; i < 12; ++i) {
        if (tag == QLatin1String(MonthTags[i]))
            return i + 1;
    }
    return 0;
}

// "1 MAR 1950" -> "1950-03-01", "MAR 1950" -> "1950-03", "1950" -> "1950"; empty otherwise.
QString plainDate(const QStringList &words)
{
    // The year must be exactly four characters long, so a text with "950" as its year is no plain
    // date and TypedDate keeps it as it was.
    bool ok = false;
    if (words.size() == 1) {
        const int year = words[0].toInt(&ok);
        return ok && words[0].size() == 4 ? QString::number(year) : QString();
    }
    if (words.size() == 2) {
        const int month = monthOf(words[0]);
        const int year = words[1].toInt(&ok);
        return ok && month && words[1].size() == 4
                   ? QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'))
                   : QString();
    }
    if (words.size() == 3) {
        const int day = words[0].toInt(&ok);
        const int month = monthOf(words[1]);
        bool yearOk = false;
        const int year = words[2].toInt(&yearOk);
        // The day is only checked for the range 1 to 31 here.
        if (!ok || !yearOk || !month || words[2].size() != 4 || day < 1 || day > 31)
            return QString();
        return QStringLiteral("%1-%2-%3")
            .arg(year)
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'));
    }
    return QString();
}

} // namespace

// Turns a GEDCOM date into the form the family types on the card, the reverse of ConvertDate. "ABT
// 1 MAR 1950" becomes "ca 1950-03-01", which ConvertDate reads back as "ABT 1 MAR 1950". Anything
// else, such as the range "BET 1900 AND 1910", comes back as it stood, apart from a Gregorian
// calendar word.
QString TypedDate(const QString &gedcomDate)
{
    QString text = gedcomDate.simplified();
    // Calendar escapes (@#DJULIAN@) and a 7.0 calendar word say nothing the family types.
    static const QStringList calendars{QStringLiteral("@#DGREGORIAN@"),
                                       QStringLiteral("GREGORIAN")};
    for (const QString &c : calendars) {
        // Only these two forms are removed; a date under another calendar keeps its escape and so
        // stays as text.
        if (text.startsWith(c + QLatin1Char(' ')))
            text = text.mid(c.size() + 1);
    }
    // A date phrase in parentheses gives back just the words inside: "(vid krigsslutet)" becomes
    // "vid krigsslutet".
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        return text.mid(1, text.size() - 2).trimmed();
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString upper = words.value(0).toUpper();
    QString prefix;
    // EST and CAL are read as ABT, so all three turn into "ca".
    if (upper == QLatin1String("ABT") || upper == QLatin1String("EST") ||
        upper == QLatin1String("CAL"))
        prefix = QStringLiteral("ca ");
    else if (upper == QLatin1String("BEF"))
        prefix = QStringLiteral("före ");
    else if (upper == QLatin1String("AFT"))
        prefix = QStringLiteral("efter ");
    // Only a recognised qualifier is removed. An unknown first word stays and makes plainDate
    // fail, so the text is kept.
    if (!prefix.isEmpty())
        words.removeFirst();
    for (QString &w : words)
        w = w.toUpper();
    const QString date = plainDate(words);
    if (!date.isEmpty())
        return prefix + date;
    // The fallback is the simplified text in its original case, not the uppercased words.
    return text;
}

// Splits a GEDCOM personal name at its slashes: "Anna Maria /Svensson/" gives "Anna Maria" and
// "Svensson". Text after the closing slash joins the surname, so "Karl /Berg/ d.ä." gives the
// surname "Berg d.ä.". With no slash the whole is the given name and the surname is emptied; with
// no closing slash the surname runs to the end.
void SplitName(const QString &value, QString *given, QString *surname)
{
    const int open = value.indexOf(QLatin1Char('/'));
    if (open < 0) {
        *given = value.simplified();
        surname->clear();
        return;
    }
    const int close = value.indexOf(QLatin1Char('/'), open + 1);
    const QString before = value.left(open).simplified();
    const QString inside = value.mid(open + 1, close < 0 ? -1 : close - open - 1).simplified();
    const QString after = close < 0 ? QString() : value.mid(close + 1).simplified();
    *given = before;
    *surname = after.isEmpty() ? inside : QString(inside + QLatin1Char(' ') + after).simplified();
}

QString Person::name() const
{
    if (given.isEmpty())
        return surname;
    if (surname.isEmpty())
        return given;
    return given + QLatin1Char(' ') + surname;
}

// Persons and families get indexes in the order their records appear, and only INDI and FAM
// records with an xref count. The links come only from the FAM records' HUSB, WIFE and CHIL lines,
// and each person's family lists are derived from them, so FAMS and FAMC lines under a person are
// not read.
People ReadPeople(const GedcomFile &file)
{
    People people;
    QHash<QString, int> personOf, familyOf;
    for (int r : file.records) {
        const GedcomLine &line = file.at(r);
        if (line.tag == QLatin1String("INDI") && !line.xref.isEmpty()) {
            Person p;
            p.xref = line.xref;
            p.line = line.lineNumber;
            const int name = file.child(r, "NAME");
            if (name >= 0) {
                SplitName(file.at(name).value, &p.given, &p.surname);
                // A NAME whose value yields nothing, an empty one for instance, falls back on its
                // GIVN and SURN.
                if (p.given.isEmpty() && p.surname.isEmpty()) {
                    p.given = file.childValue(name, "GIVN").simplified();
                    p.surname = file.childValue(name, "SURN").simplified();
                }
            }
            const QString sex = file.childValue(r, "SEX").trimmed().toUpper();
            // Anything but F or M, a missing SEX line included, is Unknown.
            p.sex = sex == QLatin1String("F")   ? Sex::Female
                    : sex == QLatin1String("M") ? Sex::Male
                                                : Sex::Unknown;
            personOf.insert(p.xref, people.persons.size());
            people.persons.append(p);
        } else if (line.tag == QLatin1String("FAM") && !line.xref.isEmpty()) {
            Family f;
            f.xref = line.xref;
            f.line = line.lineNumber;
            familyOf.insert(f.xref, people.families.size());
            people.families.append(f);
        }
    }
    int f = 0;
    // Walks the FAM records with the same filter as the first pass, so the running f matches the
    // index each family got there.
    for (int r : file.records) {
        const GedcomLine &line = file.at(r);
        if (line.tag != QLatin1String("FAM") || line.xref.isEmpty())
            continue;
        Family &family = people.families[f++];
        for (int c : line.children) {
            const GedcomLine &link = file.at(c);
            // Only pointers to known persons count; a link to an INDI that is not in the file is
            // dropped.
            const int p = link.pointer ? personOf.value(link.value, -1) : -1;
            if (p < 0)
                continue;
            // The first HUSB and the first WIFE win and later ones are ignored; a child listed
            // twice is kept once.
            if (link.tag == QLatin1String("HUSB") && family.husband < 0)
                family.husband = p;
            else if (link.tag == QLatin1String("WIFE") && family.wife < 0)
                family.wife = p;
            else if (link.tag == QLatin1String("CHIL") && !family.children.contains(p))
                family.children.append(p);
        }
    }
    for (int i = 0; i < people.families.size(); ++i) {
        const Family &family = people.families[i];
        for (int p : {family.husband, family.wife}) {
            // The contains check keeps a person who is both HUSB and WIFE of one family from
            // getting that family twice.
            if (p >= 0 && !people.persons[p].familiesAsPartner.contains(i))
                people.persons[p].familiesAsPartner.append(i);
        }
        for (int c : family.children) {
            if (!people.persons[c].familiesAsChild.contains(i))
                people.persons[c].familiesAsChild.append(i);
        }
    }

    // The submitter's own person: the one who bears the submitter's name.
    const int head = file.records.value(0, -1);
    // The header is taken to be the first record, and its SUBM pointer names the submitter record
    // whose NAME is compared with each person's name. The first person whose full name matches
    // becomes submitterPerson; a submitter with no name matches no one.
    const int subm = head >= 0 ? file.child(head, "SUBM") : -1;
    if (subm >= 0 && file.at(subm).pointer) {
        for (int r : file.records) {
            if (file.at(r).tag == QLatin1String("SUBM") && file.at(r).xref == file.at(subm).value) {
                QString given, surname;
                SplitName(file.childValue(r, "NAME"), &given, &surname);
                const QString wanted = QString(given + QLatin1Char(' ') + surname).simplified();
                for (int p = 0; p < people.persons.size() && !wanted.isEmpty(); ++p) {
                    if (people.persons[p].name().simplified() == wanted) {
                        people.submitterPerson = p;
                        break;
                    }
                }
            }
        }
    }
    return people;
}

// With an xref, surrounding @ signs are dropped so that "@I12@" and "I12" both find the person,
// and an unknown xref throws. Without one, persons are grouped by the families that join them. The
// result is the submitter's person when that person is in the largest group, otherwise the
// lowest-indexed person of that group.
int ChooseRoot(const People &people, const QString &xref)
{
    if (!xref.isEmpty()) {
        QString wanted = xref.trimmed();
        if (wanted.startsWith(QLatin1Char('@')) && wanted.endsWith(QLatin1Char('@')) &&
            wanted.size() > 2)
            wanted = wanted.mid(1, wanted.size() - 2);
        for (int p = 0; p < people.persons.size(); ++p) {
            if (people.persons[p].xref == wanted)
                return p;
        }
        throw DataError(QStringLiteral("Det finns ingen person @%1@ i GEDCOM-filen.").arg(wanted));
    }
    if (people.persons.isEmpty())
        throw DataError(QStringLiteral("Det finns inga personer i GEDCOM-filen."));
    // Connected families by union-find over the family links.
    QList<int> up(people.persons.size());
    for (int i = 0; i < up.size(); ++i)
        up[i] = i;
    // Path halving: each step points a node at its grandparent, keeping later finds short.
    auto find = [&](int i) {
        while (up[i] != i) {
            up[i] = up[up[i]];
            i = up[i];
        }
        return i;
    };
    for (const Family &f : people.families) {
        QList<int> members = f.children;
        for (int p : {f.husband, f.wife}) {
            if (p >= 0)
                members.append(p);
        }
        // Every member of a family is joined to the first one, so one family makes one group;
        // persons in no family stay alone.
        for (int i = 1; i < members.size(); ++i)
            up[find(members[i])] = find(members[0]);
    }
    QHash<int, int> sizes;
    for (int i = 0; i < up.size(); ++i)
        ++sizes[find(i)];
    // The strict > keeps the earliest group on a tie, starting from person 0's group. Example:
    // persons 0 to 2 in one family and 3 to 6 in another give sizes 3 and 4, and the group of 3 to
    // 6 wins.
    int best = find(0);
    for (int i = 0; i < up.size(); ++i) {
        const int g = find(i);
        if (sizes[g] > sizes[best])
            best = g;
    }
    if (people.submitterPerson >= 0 && find(people.submitterPerson) == best)
        return people.submitterPerson;
    // Without the submitter in that group, the person with the lowest index in it is chosen.
    for (int i = 0; i < up.size(); ++i) {
        if (find(i) == best)
            return i;
    }
    return 0;
}

// Breadth first from the root. Each person is placed once, under the first already-placed person
// who reaches them, and the list starts with the root as {root, -1, 0, -1}. A relative reached
// again becomes a note entry {-1, p, kind, r} only when the tree will not show the link anyway.
// Every entry after the first names an already-placed person as its parent, which ImportGedcom
// relies on.
QList<Placement> PlaceAround(const People &people, int root)
{
    const int count = people.persons.size();
    // placedFrom is -2 for not placed, -1 for the root and otherwise the person it was placed
    // from; placedVia is the family it came through.
    QList<int> placedFrom(count, -2), placedVia(count, -1);
    QList<Placement> out;
    out.append({root, -1, 0, -1});
    placedFrom[root] = -1;
    QList<int> queue{root};
    QSet<quint64> noted;
    for (int q = 0; q < queue.size(); ++q) {
        const int p = queue[q];
        const Person &person = people.persons[p];
        // The relatives in the order the details form adds them: spouse, children,
        // siblings, mother, father.
        QList<std::pair<int, int>> relatives[6]; // kind -> (person, family)
        // A person who is both partners of a family (other == p) gets no spouse from it.
        for (int f : person.familiesAsPartner) {
            const Family &family = people.families[f];
            const int other = family.husband == p ? family.wife : family.husband;
            if (other >= 0 && other != p)
                relatives[KindSpouse].append({other, f});
        }
        for (int f : person.familiesAsPartner) {
            for (int c : people.families[f].children)
                relatives[KindChild].append({c, f});
        }
        for (int f : person.familiesAsChild) {
            for (int c : people.families[f].children) {
                if (c != p)
                    relatives[KindSibling].append({c, f});
            }
        }
        // Only the first mother and the first father over all childhood families are kept, so a
        // second pair of parents is never walked from this person.
        for (int f : person.familiesAsChild) {
            const Family &family = people.families[f];
            if (family.wife >= 0 && relatives[KindMother].isEmpty())
                relatives[KindMother].append({family.wife, f});
            if (family.husband >= 0 && relatives[KindFather].isEmpty())
                relatives[KindFather].append({family.husband, f});
        }
        // A relative met twice for one person, such as a spouse in two families or a half-sibling
        // reached through two, is handled only the first time.
        QSet<int> seenHere;
        for (int kind : {KindSpouse, KindChild, KindSibling, KindMother, KindFather}) {
            for (const auto &[r, f] : std::as_const(relatives[kind])) {
                if (r == p || seenHere.contains(r))
                    continue;
                seenHere.insert(r);
                // New relatives join the end of the queue, so they are visited in the same order
                // of spouses, children, siblings, mother and father.
                if (placedFrom[r] == -2) {
                    placedFrom[r] = p;
                    placedVia[r] = f;
                    out.append({r, p, kind, -1});
                    queue.append(r);
                    continue;
                }
                // Already in the tree: shown by the tree itself when the two were placed
                // from each other or through this same family.
                const bool shown = placedFrom[r] == p || placedFrom[p] == r ||
                                   (placedVia[r] == f && placedVia[p] == f) ||
                                   (placedVia[r] == f && r == root) ||
                                   (placedVia[p] == f && p == root);
                // One note for each link: the other side of it is not noted again.
                const quint64 link =
                    (quint64(qMin(p, r)) << 40) | (quint64(qMax(p, r)) << 20) | quint64(f);
                // The link key packs the smaller index, the larger index and the family into 20
                // bits each. p=3, r=7, f=2 gives (3<<40)|(7<<20)|2 from either side, and keys stay
                // distinct while indexes are below 1,048,576. Two siblings placed from the same
                // parent through the same family count as shown, so no note appears between them.
                if (!shown && !noted.contains(link)) {
                    noted.insert(link);
                    out.append({-1, p, kind, r});
                }
            }
        }
    }
    return out;
}

} // namespace gedcom_import

namespace
{

using namespace gedcom_import;

// Appended to the name on a note node, which stands where a person was reached a second time.
const QString NoteSuffix = QStringLiteral(" (står redan i trädet)");

// A name as a node can carry it: one line of the code page, without the store's separator.
QString nodeText(const QString &name)
{
    // Each Û becomes U and an empty name becomes "Okänd". In the round trip through the code page,
    // characters it lacks come back as whatever toWin1252 puts in their place.
    QString text = name.simplified();
    text.replace(QChar(0xDB), QLatin1Char('U'));
    if (text.isEmpty())
        text = QStringLiteral("Okänd");
    return fromWin1252(toWin1252(text));
}

QString cut(const QString &text, int room)
{
    // room counts Win1252 bytes, one per character. A text that already fits is returned
    // unchanged, even when it holds letters the code page lacks.
    const QByteArray bytes = toWin1252(text);
    return bytes.size() <= room ? text : fromWin1252(bytes.left(room));
}

QString eventWord(const QString &tag)
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("BIRT"), QStringLiteral("Född")},
        {QStringLiteral("CHR"), QStringLiteral("Döpt")},
        {QStringLiteral("BAPM"), QStringLiteral("Döpt")},
        {QStringLiteral("DEAT"), QStringLiteral("Död")},
        {QStringLiteral("BURI"), QStringLiteral("Begravd")},
        {QStringLiteral("CREM"), QStringLiteral("Kremerad")},
        {QStringLiteral("OCCU"), QStringLiteral("Yrke")},
        {QStringLiteral("RESI"), QStringLiteral("Bostad")},
        {QStringLiteral("EMIG"), QStringLiteral("Utvandrade")},
        {QStringLiteral("IMMI"), QStringLiteral("Invandrade")},
        {QStringLiteral("CENS"), QStringLiteral("Folkräkning")},
        {QStringLiteral("CONF"), QStringLiteral("Konfirmerad")},
        {QStringLiteral("GRAD"), QStringLiteral("Examen")},
        {QStringLiteral("EDUC"), QStringLiteral("Utbildning")},
        {QStringLiteral("RELI"), QStringLiteral("Religion")},
        {QStringLiteral("TITL"), QStringLiteral("Titel")},
        {QStringLiteral("NATI"), QStringLiteral("Nationalitet")},
        {QStringLiteral("NATU"), QStringLiteral("Medborgarskap")},
        {QStringLiteral("PROB"), QStringLiteral("Bouppteckning")},
        {QStringLiteral("WILL"), QStringLiteral("Testamente")},
        {QStringLiteral("RETI"), QStringLiteral("Pensionerad")},
        {QStringLiteral("ADOP"), QStringLiteral("Adopterad")},
        {QStringLiteral("DSCR"), QStringLiteral("Beskrivning")},
        {QStringLiteral("PROP"), QStringLiteral("Egendom")},
        {QStringLiteral("IDNO"), QStringLiteral("Id-nummer")},
        {QStringLiteral("MARR"), QStringLiteral("Vigsel")},
        {QStringLiteral("DIV"), QStringLiteral("Skilsmässa")},
        {QStringLiteral("ENGA"), QStringLiteral("Förlovning")},
        {QStringLiteral("MARB"), QStringLiteral("Lysning")},
        {QStringLiteral("EVEN"), QStringLiteral("Händelse")},
        {QStringLiteral("FACT"), QStringLiteral("Uppgift")},
    };
    // A tag without a Swedish word is shown as the tag itself, for instance "ORDN".
    return words.value(tag, tag);
}

bool isEventTag(const QString &tag)
{
    static const QSet<QString> skipped = {
        QStringLiteral("NAME"), QStringLiteral("SEX"),  QStringLiteral("FAMC"),
        QStringLiteral("FAMS"), QStringLiteral("NOTE"), QStringLiteral("SOUR"),
        QStringLiteral("OBJE"), QStringLiteral("CHAN"), QStringLiteral("RIN"),
        QStringLiteral("REFN"), QStringLiteral("UID"),  QStringLiteral("_UID"),
        QStringLiteral("RFN"),  QStringLiteral("AFN"),  QStringLiteral("SUBM"),
        QStringLiteral("ASSO"), QStringLiteral("ALIA"), QStringLiteral("ANCI"),
        QStringLiteral("DESI"), QStringLiteral("RESN"), QStringLiteral("CREA"),
        QStringLiteral("EXID"), QStringLiteral("HUSB"), QStringLiteral("WIFE"),
        QStringLiteral("CHIL"), QStringLiteral("NCHI")};
    // Everything not named here that is no custom tag starting with "_" is treated as an event, so
    // an unknown standard tag still ends up in the general text.
    return !skipped.contains(tag) && !tag.startsWith(QLatin1Char('_'));
}

// One paragraph of the general text: a bold label and its text.
struct Paragraph {
    QString label;
    QString text;
};

// Reads a person's details, texts and media out of the parsed file for ImportGedcom. It shares its
// person and family indexes with People: the constructor lists INDI and FAM records with the same
// filter and in the same order as ReadPeople, so index p here is the same person there.
class Importer
{
public:
    Importer(const GedcomFile &file, const People &people, const QString &gedcomFolder,
             const QString &finalDataFolder)
        : m_file(file), m_people(people), m_gedcomFolder(gedcomFolder), m_finalData(finalDataFolder)
    {
        // Every record with an xref goes in, so pointers in NOTE, SOUR and OBJE lines can be
        // followed.
        for (int r : m_file.records) {
            if (!m_file.at(r).xref.isEmpty())
                m_records.insert(m_file.at(r).xref, r);
        }
        int p = 0;
        for (int r : m_file.records) {
            if (m_file.at(r).tag == QLatin1String("INDI") && !m_file.at(r).xref.isEmpty())
                m_indiLine.insert(p++, r);
        }
        int f = 0;
        for (int r : m_file.records) {
            if (m_file.at(r).tag == QLatin1String("FAM") && !m_file.at(r).xref.isEmpty())
                m_famLine.insert(f++, r);
        }
    }

    // An anniversary as Kvistal exports it: an event with a type and nothing else but a
    // note and media.
    struct Anniversary {
        QString title;
        QString text;
        int line = -1; // the event's line, for its media
    };

    // The details of the card, and everything that does not fit there, for the general text;
    // the general anniversary's own text, and the person's other anniversaries.
    PersonDetails details(int p, QList<Paragraph> &general, Anniversary &generalOwn,
                          QList<Anniversary> &others) const
    {
        // The card gets a birth, a death and an occupation, each cut to its room. general collects
        // paragraphs in the order they are found: the name, other names, events, marriage events
        // with the partner, each family's notes and sources, then the person's own. Typed EVEN and
        // FACT lines without a date or a place become anniversaries instead of paragraphs.
        const int r = m_indiLine.value(p);
        PersonDetails d;
        const QString full = m_people.persons[p].name();
        // The full name goes into the text only when the node cannot show it as it is, for
        // instance because it has letters outside the code page.
        if (nodeText(full) != full.simplified() && !full.isEmpty())
            general.append({QStringLiteral("Namn"), full});
        int names = 0;
        for (int c : m_file.at(r).children) {
            const GedcomLine &line = m_file.at(c);
            // The first NAME is the node's name; each further one is an alias.
            if (line.tag == QLatin1String("NAME") && ++names > 1) {
                QString given, surname;
                SplitName(line.value, &given, &surname);
                general.append({QStringLiteral("Även kallad"),
                                QString(given + QLatin1Char(' ') + surname).simplified()});
            }
        }
        for (int c : m_file.at(r).children) {
            const GedcomLine &line = m_file.at(c);
            if (!isEventTag(line.tag))
                continue;
            const QString type = m_file.childValue(c, "TYPE").simplified();
            // An anniversary as Kvistal's export writes it: EVEN or FACT with a TYPE, no DATE or
            // PLAC, and no value beyond the type.
            if ((line.tag == QLatin1String("EVEN") || line.tag == QLatin1String("FACT")) &&
                !type.isEmpty() && m_file.child(c, "DATE") < 0 && m_file.child(c, "PLAC") < 0 &&
                (line.value.isEmpty() || line.value.simplified() == type)) {
                const Anniversary a{type, notesOf(c), c};
                // Only the first anniversary can be the general one, and only when its type starts
                // with "Allmänt om ". An anniversary met after another one goes to others.
                if (generalOwn.line < 0 && others.isEmpty() &&
                    type.startsWith(QLatin1String("Allmänt om ")))
                    generalOwn = a;
                else
                    others.append(a);
                continue;
            }
            const QString date = TypedDate(m_file.childValue(c, "DATE"));
            QString *field = nullptr;
            int room = 0;
            QString value = date;
            // A BIRT, DEAT or OCCU fills its card field while that field is still empty; later
            // ones fall through to the general text. A birth or a death puts its date on the card,
            // an occupation its value.
            if (line.tag == QLatin1String("BIRT") && d.born.isEmpty()) {
                field = &d.born;
                room = BornRoom;
            } else if (line.tag == QLatin1String("DEAT") && d.died.isEmpty()) {
                field = &d.died;
                room = DiedRoom;
            } else if (line.tag == QLatin1String("OCCU") && d.occupation.isEmpty()) {
                field = &d.occupation;
                room = OccupationRoom;
                value = line.value.simplified();
            }
            const QString described = describe(c);
            // Example: a birth with DATE "1 MAR 1950" and PLAC "Uppsala" puts "1950-03-01" on the
            // card. Since describe gives "1950-03-01, Uppsala", it also adds "Född: 1950-03-01,
            // Uppsala" to the text.
            if (field) {
                *field = cut(value, room);
                // The card shows the date (or the occupation) alone; what more there is, or
                // what was cut, stands whole in the general text.
                if (*field != value || described != value)
                    general.append({eventWord(line.tag), described});
            } else if (!described.isEmpty() || line.tag == QLatin1String("DEAT")) {
                // An event with nothing to describe is dropped, except a death, which still says
                // "Ja".
                general.append(
                    {eventWord(line.tag), described.isEmpty() ? QStringLiteral("Ja") : described});
            }
        }
        // Events of the person's marriages, with the partner's name.
        for (int f : m_people.persons[p].familiesAsPartner) {
            const Family &family = m_people.families[f];
            const int other = family.husband == p ? family.wife : family.husband;
            // Without a partner, the label is just the event word.
            const QString with =
                other >= 0 ? QStringLiteral(" med ") + m_people.persons[other].name() : QString();
            const int fr = m_famLine.value(f);
            // Every event of the family is listed under each partner, so both spouses' texts carry
            // the wedding.
            for (int c : m_file.at(fr).children) {
                const GedcomLine &line = m_file.at(c);
                if (!isEventTag(line.tag))
                    continue;
                general.append({eventWord(line.tag) + with, describe(c)});
            }
            notesAndSources(fr, general);
        }
        notesAndSources(r, general);
        return d;
    }

    int personLine(int p) const { return m_indiLine.value(p); }

    // The media named under the line (a person or an anniversary's event).
    QList<ImportedMedia> media(int r, QStringList &missing) const
    {
        QList<ImportedMedia> out;
        for (int c : m_file.at(r).children) {
            const GedcomLine &line = m_file.at(c);
            if (line.tag != QLatin1String("OBJE"))
                continue;
            // An OBJE pointer leads to the multimedia record. An OBJE without one is read in
            // place, and its FILE lines are its own children.
            const int object = line.pointer ? m_records.value(line.value, -1) : c;
            if (object < 0)
                continue;
            // A title on the object wins. Otherwise the first FILE that has a TITL gives it, and
            // that title then stays for the later FILE lines as well.
            QString title = m_file.childValue(object, "TITL");
            for (int fc : m_file.at(object).children) {
                const GedcomLine &fileLine = m_file.at(fc);
                if (fileLine.tag != QLatin1String("FILE"))
                    continue;
                if (title.isEmpty())
                    title = m_file.childValue(fc, "TITL");
                const int form = m_file.child(fc, "FORM");
                // The type text is the FORM's MEDI and TYPE under the FILE plus a FORM directly on
                // the object, run together; kindOf only searches it for "video" or "audio".
                QString type =
                    form >= 0 ? m_file.childValue(form, "MEDI") + m_file.childValue(form, "TYPE")
                              : QString();
                type += m_file.childValue(object, "FORM");
                const QString found = findMedia(fileLine.value);
                // A file that findMedia cannot place is recorded under its name as written, and
                // that FILE is skipped.
                if (found.isEmpty()) {
                    missing.append(fileLine.value);
                    continue;
                }
                out.append({found, title.simplified(), kindOf(found, type.toLower())});
            }
        }
        return out;
    }

private:
    static int kindOf(const QString &file, const QString &type)
    {
        const QString suffix = QFileInfo(file).suffix().toLower();
        static const QSet<QString> films = {
            QStringLiteral("mp4"), QStringLiteral("avi"),  QStringLiteral("mov"),
            QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("wmv"),
            QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("m4v")};
        static const QSet<QString> sounds = {QStringLiteral("mp3"), QStringLiteral("wav"),
                                             QStringLiteral("ogg"), QStringLiteral("wma"),
                                             QStringLiteral("m4a"), QStringLiteral("flac"),
                                             QStringLiteral("aac")};
        // The suffix is checked against the film and sound lists first. Picture is the default, so
        // an unknown suffix with an unknown type gives Picture.
        if (films.contains(suffix) || type.contains(QLatin1String("video")))
            return ImportedMedia::Film;
        if (sounds.contains(suffix) || type.contains(QLatin1String("audio")))
            return ImportedMedia::Sound;
        return ImportedMedia::Picture;
    }

    // A media file named in the file, found only in the GEDCOM file's own folder and below
    // it (a GEDZIP is unpacked there): by its path relative to the file, or, for a path
    // written on another machine, by its name beside the file. A file elsewhere on this
    // machine is never taken, whatever the file names: the family would publish it.
    QString findMedia(const QString &named) const
    {
        QString path = named.trimmed();
        // A file: URL becomes a local path, and any other text with % is percent-decoded, so
        // "mor%20och%20far.jpg" from a GEDZIP's FILE finds "mor och far.jpg".
        if (path.startsWith(QLatin1String("file:")))
            path = QUrl(path).toLocalFile();
        else if (path.contains(QLatin1Char('%')))
            path = QUrl::fromPercentEncoding(path.toUtf8());
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (path.isEmpty())
            return QString();
        const QString base = QFileInfo(m_gedcomFolder).canonicalFilePath();
        QStringList tries;
        // Example: "C:\Bilder\mor.jpg" has become "C:/Bilder/mor.jpg". The colon rules out the
        // relative try, so only "mor.jpg" beside the GEDCOM file is looked for.
        if (!QDir::isAbsolutePath(path) && !path.contains(QLatin1Char(':')))
            tries << QDir(m_gedcomFolder).filePath(path);
        tries << QDir(m_gedcomFolder).filePath(QFileInfo(path).fileName());
        for (const QString &t : std::as_const(tries)) {
            const QFileInfo info(t);
            const QString real = info.canonicalFilePath();
            // The canonical path must lie strictly below the folder. A "../" path or a link that
            // leads out of it resolves elsewhere and is refused, and a folder that cannot be
            // resolved refuses everything.
            if (info.isFile() && !base.isEmpty() && real.startsWith(base + QLatin1Char('/')))
                return real;
        }
        return QString();
    }

    // A pointer note gives the value of the record it names, or nothing when that record is
    // missing; an inline note gives its own value.
    QString textOf(int line) const
    {
        const GedcomLine &l = m_file.at(line);
        if (l.pointer) {
            const int r = m_records.value(l.value, -1);
            return r >= 0 ? m_file.at(r).value : QString();
        }
        return l.value;
    }

    // "1 MAR 1950, Uppsala: value (type)"
    QString describe(int line) const
    {
        // Builds the text of an event: the value with its TYPE in front, then the date and place,
        // then each note in parentheses. Example: OCCU "Snickare" with DATE "1950" and PLAC
        // "Uppsala" gives "Snickare, 1950, Uppsala".
        const GedcomLine &l = m_file.at(line);
        QStringList parts;
        const QString date = m_file.childValue(line, "DATE");
        if (!date.isEmpty())
            parts << TypedDate(date);
        const QString place = m_file.childValue(line, "PLAC").simplified();
        if (!place.isEmpty())
            parts << place;
        QString text = parts.join(QStringLiteral(", "));
        const QString type = m_file.childValue(line, "TYPE").simplified();
        QString value = l.pointer ? QString() : l.value.simplified();
        // A lone "Y" only says that the event happened, so it is not shown.
        if (value == QLatin1String("Y"))
            value.clear();
        if (!type.isEmpty())
            value = value.isEmpty() ? type : type + QStringLiteral(": ") + value;
        if (!value.isEmpty())
            text = text.isEmpty() ? value : value + QStringLiteral(", ") + text;
        for (int c : l.children) {
            if (m_file.at(c).tag == QLatin1String("NOTE"))
                text += QStringLiteral(" (") + textOf(c).simplified() + QLatin1Char(')');
        }
        return text;
    }

    // The notes are kept as written, one per line, for an anniversary's own text; writeGeneralText
    // turns each line into a paragraph of its own.
    QString notesOf(int line) const
    {
        QStringList notes;
        for (int c : m_file.at(line).children) {
            if (m_file.at(c).tag == QLatin1String("NOTE"))
                notes << textOf(c);
        }
        return notes.join(QLatin1Char('\n'));
    }

    void notesAndSources(int record, QList<Paragraph> &general) const
    {
        for (int c : m_file.at(record).children) {
            const GedcomLine &line = m_file.at(c);
            if (line.tag == QLatin1String("NOTE")) {
                const QString text = textOf(c).trimmed();
                if (!text.isEmpty())
                    general.append({QStringLiteral("Anteckning"), text});
            } else if (line.tag == QLatin1String("SOUR")) {
                QString text;
                // A SOUR pointer gives the source record's title, author and publication joined by
                // commas; an inline SOUR gives its own text.
                if (line.pointer) {
                    const int s = m_records.value(line.value, -1);
                    if (s >= 0) {
                        QStringList parts;
                        for (const char *tag : {"TITL", "AUTH", "PUBL"}) {
                            const QString v = m_file.childValue(s, tag).simplified();
                            if (!v.isEmpty())
                                parts << v;
                        }
                        text = parts.join(QStringLiteral(", "));
                    }
                } else {
                    text = line.value.trimmed();
                }
                const QString page = m_file.childValue(c, "PAGE").simplified();
                // The page follows the source after a comma, or stands alone when the source gave
                // nothing.
                if (!page.isEmpty())
                    text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + page;
                if (!text.isEmpty())
                    general.append({QStringLiteral("Källa"), text});
            }
        }
    }

    // Held by reference: the file and the people must outlive the Importer, as they do in
    // ImportGedcom.
    const GedcomFile &m_file;
    const People &m_people;
    QString m_gedcomFolder;
    QString m_finalData;
    // Maps each xref to the line of its record.
    QHash<QString, int> m_records;
    // Maps a person's index to the line of the person's INDI record; m_famLine does the same for
    // families.
    QHash<int, int> m_indiLine;
    QHash<int, int> m_famLine;
};

// The anniversary's text: its own paragraphs first, then labelled ones.
void writeGeneralText(const QString &anniversaryFolder, const QString &own,
                      const QList<Paragraph> &paragraphs)
{
    // Each line of the anniversary's own text becomes a paragraph. Each labelled paragraph starts
    // a new block with its label in bold, and the line breaks in its text become line separators
    // that stay inside that block. The document is saved as RTF in Text.txt of the anniversary
    // folder, which is created first.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextCharFormat plain;
    // first keeps a block break from going in before the first paragraph, since the empty document
    // already has a block.
    bool first = true;
    if (!own.isEmpty()) {
        for (const QString &line : own.split(QLatin1Char('\n'))) {
            if (!first)
                cursor.insertBlock();
            first = false;
            cursor.insertText(line, plain);
        }
    }
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(paragraphs[i].label + QStringLiteral(": "), bold);
        const QStringList lines = paragraphs[i].text.split(QLatin1Char('\n'));
        for (int k = 0; k < lines.size(); ++k) {
            if (k > 0)
                cursor.insertText(QString(QChar::LineSeparator), plain);
            cursor.insertText(lines[k], plain);
        }
    }
    EnsureFolder(anniversaryFolder);
    const QString path = anniversaryFolder + QStringLiteral("/Text.txt");
    QString why;
    if (!writeRtfFile(&doc, path, &why))
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva"), path, why));
}

const QString IniName = QStringLiteral("Kvistal.ini");
const QString DataName = QStringLiteral("Kvdata");

// The new family's folder: missing, or a folder that holds no family (no Kvdata, no
// Kvistal.ini) and is no link.
void checkTarget(const QString &folder)
{
    // A missing path passes, but a dangling link does not: exists() follows the link and is false,
    // and isSymLink() catches it.
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return;
    QString why;
    if (info.isSymLink() || !info.isDir())
        why = QStringLiteral("%1 finns redan och är ingen mapp.");
    else if (QFileInfo::exists(FindFileNoCase(folder, DataName)) ||
             QFileInfo::exists(FindFileNoCase(folder, IniName)))
        why = QStringLiteral("Det finns redan en släkt i %1.");
    if (why.isEmpty())
        return;
    throw DataError(why.arg(QDir::toNativeSeparators(folder)) +
                    QStringLiteral("\n\rSläkten från GEDCOM-filen läggs bara in i en ny släkt, "
                                   "aldrig i en som redan finns."));
}

void renameOrThrow(const QString &from, const QString &to)
{
    // ::rename moves only within one file system, which is why the folder is built beside or
    // inside the target. errno is read right after the failed call.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DataError(FileErrorText(QStringLiteral("Kunde inte flytta den nya släkten till"), to,
                                      QString::fromLocal8Bit(strerror(errno))));
}

QString firstNameOf(const Person &person)
{
    // Takes the first word of the given names, or else of the surname, made fit for a node; it is
    // "Okänd" when the person has neither.
    const QStringList words = person.given.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first = words.value(0);
    if (first.isEmpty())
        first = person.surname.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    // It is then shortened one character at a time until its scrambled form is at most 12 bytes,
    // keeping at least one character.
    first = nodeText(first);
    // The first name is the first password as well: it must fit the password's field.
    while (ScrambleText(toWin1252(first)).size() > 12 && first.size() > 1)
        first.chop(1);
    return first;
}

// What an import cut off by a crash left: its building folders, when their process is gone.
void removeLeftBuilds(const QString &folder, const QString &pattern)
{
    // The process number is the text after the last '-' of the name. A folder is removed only when
    // kill(pid, 0) reports that no such process exists, so the current import and any other
    // running one keep theirs.
    const QFileInfoList left = QDir(folder).entryInfoList(
        {pattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : left) {
        bool ok = false;
        const int pid = entry.fileName().section(QLatin1Char('-'), -1).toInt(&ok);
        if (ok && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

// Removes the folder being built when the import does not end well.
struct BuildFolder {
    QString path;
    bool kept = false;
    // Runs on every way out of ImportGedcom, throws and cancels included, and removes the whole
    // folder unless the import marked it kept.
    ~BuildFolder()
    {
        if (!kept && !path.isEmpty())
            QDir(path).removeRecursively();
    }
};

} // namespace

GedcomImportSummary ImportGedcom(const GedcomImportRequest &request, const ImportProgress &progress)
{
    GedcomImportSummary summary;
    // checkTarget runs here and again just before the move, so a family that appears in between is
    // not overwritten.
    const QString target = QFileInfo(request.familyFolder).absoluteFilePath();
    checkTarget(target);
    const QString parent = QFileInfo(target).absolutePath();
    if (!QFileInfo(parent).isDir())
        throw DataError(
            QStringLiteral("Mappen %1 finns inte.").arg(QDir::toNativeSeparators(parent)));

    // Built beside its place, on the same file system, so that it moves in by renaming.
    const bool targetExists = QFileInfo(target).isDir();
    // The leftovers looked for follow the same naming as the new build folder: inside an existing
    // target, or beside a new one with the target's name in it.
    if (targetExists)
        removeLeftBuilds(target, QStringLiteral(".kvistal-import-*"));
    else
        removeLeftBuilds(parent, QStringLiteral(".%1.import-*").arg(QFileInfo(target).fileName()));
    // The folder being built is synced once, before it moves into place.
    const DeferredSync deferred;
    BuildFolder build;
    // Example: for a new target /home/x/Släkt and process 4711 the folder is
    // /home/x/.Släkt.import-4711; for an existing target it is /home/x/Släkt/.kvistal-import-4711.
    build.path = targetExists ? QStringLiteral("%1/.kvistal-import-%2").arg(target).arg(::getpid())
                              : QStringLiteral("%1/.%2.import-%3")
                                    .arg(parent, QFileInfo(target).fileName())
                                    .arg(::getpid());
    // Clears whatever an earlier process with the same number may have left.
    QDir(build.path).removeRecursively();
    if (!QDir().mkpath(build.path))
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skapa mappen"), build.path,
                                      QStringLiteral("Mappen kunde inte skapas.")));

    // A GEDZIP is opened into the folder being built, and goes with it.
    QString gedcomPath = QFileInfo(request.gedcomFile).absoluteFilePath();
    QByteArray bytes;
    QString why;
    {
        // Reading is limited to MaxGedcomBytes; a file that is too large or unreadable throws with
        // its path.
        const CheckedRead read = ReadFileChecked(gedcomPath, MaxGedcomBytes, bytes, &why);
        if (read != CheckedRead::Ok)
            throw DataError(
                FileErrorText(QStringLiteral("Kunde inte läsa GEDCOM-filen"), gedcomPath, why));
    }
    // A zip is recognised by its local-header signature, not by its name, so a .gdz renamed to
    // .ged still unpacks. ExtractZip gives back the path of the main GEDCOM file, and its folder
    // becomes the one where media are looked for.
    if (bytes.startsWith("PK\x03\x04")) {
        const QString unpacked = build.path + QStringLiteral("/gedzip");
        QString main;
        if (!ExtractZip(bytes, unpacked, &main, &why))
            throw DataError(QStringLiteral("Arkivet %1 kan inte läsas: %2")
                                .arg(QDir::toNativeSeparators(gedcomPath), why));
        gedcomPath = main;
        if (ReadFileChecked(gedcomPath, MaxGedcomBytes, bytes, &why) != CheckedRead::Ok)
            throw DataError(
                FileErrorText(QStringLiteral("Kunde inte läsa GEDCOM-filen"), gedcomPath, why));
    }

    const GedcomFile file = ParseGedcom(bytes);
    // The raw bytes are not needed after parsing.
    bytes.clear();
    summary.encoding = file.encoding;
    summary.version = file.version;
    const People people = ReadPeople(file);
    summary.personsInFile = people.persons.size();
    const int root = ChooseRoot(people, request.rootXref);
    const QList<Placement> placements = PlaceAround(people, root);
    int placedPersons = 0;
    // Note entries have person -1 and are not counted.
    for (const Placement &pl : placements)
        placedPersons += pl.person >= 0 ? 1 : 0;
    // Checked before anything is written to the data folder.
    if (placedPersons > LargestNodeNumber)
        throw DataError(QStringLiteral("Släkten har %1 personer; Kvistal rymmer %2.")
                            .arg(placedPersons)
                            .arg(LargestNodeNumber));

    const QString data = DataFolderOf(build.path);
    const QString finalData = DataFolderOf(target);
    EnsureFolder(data);
    // Media are looked for beside the GEDCOM file, which for a GEDZIP is the unpacked folder
    // inside the build.
    Importer importer(file, people, QFileInfo(gedcomPath).absolutePath(), finalData);

    const Person &rootPerson = people.persons[root];
    // The first name is the password as well; ImportSummaryText tells the user so.
    summary.firstName = firstNameOf(rootPerson);
    summary.rootName = nodeText(rootPerson.name());

    // The tree, depth first, the way the details form makes it.
    FamilyTree tree(data);
    tree.clearNumbers();
    tree.EnsureRootNode(summary.firstName);
    QList<QList<int>> under(people.persons.size()); // placements under each person
    // Placement 0 is the root and has no parent, so the loop starts at 1. Each list stays in
    // placement order, which is breadth-first order.
    for (int i = 1; i < placements.size(); ++i)
        under[placements[i].under].append(i);
    QList<QStandardItem *> nodeOf(people.persons.size(), nullptr);
    nodeOf[root] = tree.model()->item(0);

    QHash<const QStandardItem *, int> personOfNode;
    personOfNode.insert(nodeOf[root], root);
    auto makeHeading = [](QStandardItem *parentNode, int kind) {
        QStandardItem *heading = FamilyTree::makeNode(HeadingText(kind), 0);
        parentNode->appendRow(heading);
        return heading;
    };
    // A note entry gets the other person's name with NoteSuffix and number 0. A person gets a
    // number allocated for its kind and is recorded in nodeOf, so that the person's own turn finds
    // the node.
    auto makeEntry = [&](const Placement &pl) {
        if (pl.person < 0)
            return FamilyTree::makeNode(nodeText(people.persons[pl.noteOf].name()) + NoteSuffix, 0);
        QStandardItem *node = FamilyTree::makeNode(nodeText(people.persons[pl.person].name()),
                                                   tree.AllocateNodeNumber(pl.kind));
        nodeOf[pl.person] = node;
        personOfNode.insert(node, pl.person);
        return node;
    };
    // Finds the last node in tree order within a subtree: the last row, then that row's last row,
    // and so on.
    auto lastDescendant = [](QStandardItem *node) {
        while (node->rowCount() > 0)
            node = node->child(node->rowCount() - 1);
        return node;
    };

    // Depth first, with a stack of its own: a long line of ancestors must not end the
    // program. A person's mother and father headings stand under the node just before him
    // in tree order: his own heading when he is its first person, otherwise the last node
    // of the branch before him, which is complete when his turn comes.
    QList<int> stack{root};
    while (!stack.isEmpty()) {
        const int p = stack.takeLast();
        QStandardItem *node = nodeOf[p];
        QList<int> next;
        // Spouses, children and siblings go under the person's own node, one heading per kind,
        // made only when such a placement exists.
        for (int kind : {KindSpouse, KindChild, KindSibling}) {
            QStandardItem *heading = nullptr;
            for (int i : std::as_const(under[p])) {
                if (placements[i].kind != kind)
                    continue;
                if (!heading)
                    heading = makeHeading(node, kind);
                heading->appendRow(makeEntry(placements[i]));
                if (placements[i].person >= 0)
                    next.append(placements[i].person);
            }
        }
        QStandardItem *before = nullptr;
        if (p != root) {
            QStandardItem *heading = node->parent();
            // Example: when p is row 2 under his heading, his mother and father headings go under
            // the last, deepest node of row 1's branch.
            before = node->row() == 0 ? heading : lastDescendant(heading->child(node->row() - 1));
        }
        for (int kind : {KindMother, KindFather}) {
            QStandardItem *heading = nullptr;
            for (int i : std::as_const(under[p])) {
                if (placements[i].kind != kind)
                    continue;
                if (!heading) {
                    // The root's parents go in as top-level rows after the root item.
                    if (p == root) {
                        heading = FamilyTree::makeNode(HeadingText(kind), 0);
                        tree.model()->appendRow(heading);
                    } else {
                        heading = makeHeading(before, kind);
                    }
                }
                heading->appendRow(makeEntry(placements[i]));
                if (placements[i].person >= 0)
                    next.append(placements[i].person);
            }
        }
        // Taken in tree order: the stack gives the last first.
        for (int i = next.size() - 1; i >= 0; --i)
            stack.append(next[i]);
    }
    summary.persons = placedPersons;
    // Every placement that is not a person is a note, so this counts the second meetings.
    summary.reachedTwice = placements.size() - placedPersons;

    // Details, general texts and media, person by person.
    int done = 0;
    // nodesInOrder also gives headings and notes, but only person nodes are in personOfNode. k is
    // the node's place in that order, which is what setDetailsAt takes.
    const QList<QStandardItem *> nodes = tree.nodesInOrder();
    for (int k = 0; k < nodes.size(); ++k) {
        auto it = personOfNode.constFind(nodes[k]);
        if (it == personOfNode.constEnd())
            continue;
        const int p = *it;
        QList<Paragraph> general;
        Importer::Anniversary own;
        QList<Importer::Anniversary> others;
        const PersonDetails d = importer.details(p, general, own, others);
        tree.setDetailsAt(k, d);
        // The root has number 0; every other node takes the number out of its image index.
        const int number = k == 0 ? 0 : SplitImageIndex(FamilyTree::imageIndexOf(nodes[k])).number;
        const QString nodeFolder = NodeFolderOf(data, number);
        const QString finalNode = NodeFolderOf(finalData, number);
        // The general text goes into anniversary 0 when there is any; own.text is empty unless an
        // "Allmänt om" anniversary was found.
        if (!own.text.isEmpty() || !general.isEmpty())
            writeGeneralText(AnniversaryFolderOf(nodeFolder, 0), own.text, general);
        QList<ImportedMedia> media = importer.media(importer.personLine(p), summary.missingMedia);
        // The general anniversary's media join the person's own media in folder 0.
        if (own.line >= 0)
            media += importer.media(own.line, summary.missingMedia);
        if (!media.isEmpty())
            summary.mediaFiles += WriteImportedMedia(AnniversaryFolderOf(nodeFolder, 0),
                                                     AnniversaryFolderOf(finalNode, 0), media);
        if (!others.isEmpty()) {
            // Kvistal's own further anniversaries come back as anniversaries.
            QStringList titles{own.line >= 0 ? own.title
                                             : GeneralAnniversaryTitle(nodes[k]->text())};
            // Further anniversaries take folders 1, 2 and so on in order. titles[0] is the general
            // one, so titles.size() - 1 is the new one's index. Anniversaries beyond MaxTitles are
            // dropped.
            for (int a = 0; a < others.size() && titles.size() < AnniversaryList::MaxTitles; ++a) {
                titles << others[a].title;
                const QString folder = AnniversaryFolderOf(nodeFolder, titles.size() - 1);
                if (!others[a].text.isEmpty())
                    writeGeneralText(folder, others[a].text, {});
                const QList<ImportedMedia> more =
                    importer.media(others[a].line, summary.missingMedia);
                if (!more.isEmpty())
                    summary.mediaFiles += WriteImportedMedia(
                        folder, AnniversaryFolderOf(finalNode, titles.size() - 1), more);
            }
            AnniversaryList::Save(nodeFolder, titles);
        } else if (own.line >= 0 && own.title != GeneralAnniversaryTitle(nodes[k]->text())) {
            // With no others, a list is saved only when the general anniversary's title differs
            // from the node's default one.
            AnniversaryList::Save(nodeFolder, {own.title});
        }
        ++done;
        // Progress counts the persons done out of the placed persons. A stop returns with
        // cancelled set, and BuildFolder removes everything that was built.
        if (progress && !progress(done, placedPersons)) {
            summary.cancelled = true;
            return summary; // the folder being built goes
        }
    }
    // The scrambled first name is the stored password.
    tree.StoredPassword = ScrambleText(toWin1252(summary.firstName));
    // Checked in Win1252 bytes before saving, so a tree that is too large never reaches the
    // folder.
    if (toWin1252(tree.plainTreeBytes()).size() > MaxTreeStoreBytes)
        throw DataError(QStringLiteral("Släkten blir för stor för Kvistal."));
    tree.SaveTree();
    // The unpacked GEDZIP is no longer needed once the media are copied; removing it keeps it out
    // of the family that moves in.
    QDir(build.path + QStringLiteral("/gedzip")).removeRecursively();

    QString fullName = summary.rootName;
    // Kvistal.ini gets a name the code page can hold, and nodeText is used only when needed.
    if (!fitsWin1252(fullName))
        fullName = nodeText(fullName);
    if (!WriteFileAtomically(build.path + QStringLiteral("/Kvistal.ini"),
                             QStringLiteral("[Owner]\nFirstName=%1\nFullName=%2\n[Update]\n"
                                            "FolderAddress=\n")
                                 .arg(summary.firstName, fullName)
                                 .toUtf8(),
                             &why))
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva"), build.path, why));

    // Everything built is synced before the rename, so what appears at the target is already on
    // disk.
    if (!SyncFileSystemOf(build.path, &why))
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva"), build.path, why));
    // The whole family appears at once: a new folder by one rename; in a folder that is
    // there already, its data folder first and the settings last, since the program takes
    // a folder without Kvistal.ini for one where no family has started.
    checkTarget(target);
    if (!targetExists) {
        renameOrThrow(build.path, target);
        // The folder is now the family and must not be removed.
        build.kept = true;
    } else {
        // In an existing target only Kvdata and Kvistal.ini move. build.kept stays false, so the
        // emptied build folder inside the target is removed when BuildFolder goes out of scope.
        renameOrThrow(DataFolderOf(build.path), target + QLatin1Char('/') + DataName);
        renameOrThrow(build.path + QLatin1Char('/') + IniName, target + QLatin1Char('/') + IniName);
    }
    return summary;
}

QString ImportSummaryText(const GedcomImportSummary &summary, const QString &folder)
{
    QString text = QStringLiteral("Släkten finns nu i\n\r%1\n\r"
                                  "%2 av filens %3 personer står i trädet runt %4.")
                       .arg(QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()))
                       .arg(summary.persons)
                       .arg(summary.personsInFile)
                       .arg(summary.rootName);
    // The lines on second meetings, media and missing media appear only when their counts are not
    // zero. The last line gives the password, which is the first name.
    if (summary.reachedTwice > 0)
        text += QStringLiteral("\n\r%1 gånger nåddes en person en andra gång; det står en "
                               "anteckning där.")
                    .arg(summary.reachedTwice);
    if (summary.mediaFiles > 0)
        text += QStringLiteral("\n\r%1 bilder, filmer och ljud kom med.").arg(summary.mediaFiles);
    if (!summary.missingMedia.isEmpty())
        text += QStringLiteral("\n\r%1 mediefiler hittades inte.").arg(summary.missingMedia.size());
    text += QStringLiteral("\n\rLösenordet för att ändra är %1.").arg(summary.firstName);
    return text;
}

} // namespace kv
