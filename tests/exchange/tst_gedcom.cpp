// The GEDCOM export read back as an importing program reads it: a small family made on
// disk, exported to 5.5.1 and to a GEDZIP, every line, reference, relation, date, note and
// media file checked, and the data folder compared before and after.

#include "FamilyFixture.h"
#include "GedcomParse.h"
#include "TestFiles.h"

#include "DataFolder.h"
#include "FamilyExport.h"
#include "Gedcom.h"
#include "GedcomDate.h"
#include "GedcomExport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace kv;

namespace
{

// Every file under `folder`: its bytes' hash, size and time, so that any change shows.
QMap<QString, QString> snapshot(const QString &folder)
{
    // Each key is a path relative to the folder and each value is the entry's modification time in
    // milliseconds. Files also get their size and SHA-1 hex. Comparing two maps therefore catches
    // an added, removed or renamed entry as a key change, and a rewrite or touch as a value
    // change, even when the bytes end up identical.
    QMap<QString, QString> out;
    // Hidden is included so that dotfiles or hidden temporary files left behind by an export also
    // count. NoDotAndDotDot keeps the folder itself and its parent out of the map.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Directories get only this time, so an entry created and deleted inside one can still
        // show through the directory's own time.
        QString entry = QString::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile()) {
            entry +=
                QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                QString::fromLatin1(
                    QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha1).toHex());
        }
        // Keys are relative, so a snapshot depends only on what is inside the folder, and QMap's
        // sorted order makes the comparison independent of iteration order.
        out.insert(QDir(folder).relativeFilePath(path), entry);
    }
    return out;
}

// A linear search over the INDI records that returns the first whose PlainName matches exactly. It
// returns nullptr when none does, which the in-memory test uses to prove an old name is gone.
const GedNode *personNamed(const GedFile &file, const QString &name)
{
    for (const GedNode *indi : file.recordsOf(QStringLiteral("INDI"))) {
        if (PlainName(indi) == name)
            return indi;
    }
    return nullptr;
}

// Tolerates null at each step: a missing person, event or DATE all give an empty string. A PHRASE
// child is appended after a bar, so a 7.0 date with an empty value and a phrase reads as "|"
// followed by the phrase, while a 5.5.1 date carries everything in its value.
QString dateOf(const GedNode *indi, const QString &event)
{
    const GedNode *e = indi ? indi->child(event) : nullptr;
    const GedNode *d = e ? e->child(QStringLiteral("DATE")) : nullptr;
    if (!d)
        return QString();
    const QString phrase = d->childValue(QStringLiteral("PHRASE"));
    return phrase.isEmpty() ? d->value : d->value + QStringLiteral("|") + phrase;
}

// Both the 5.5.1 and the GEDZIP tests compare FamilyShapes against this same list, so the two
// writers must produce identical families in this order. Its six entries match summary.families.
const QStringList ExpectedFamilies = {
    QStringLiteral("Bo+Åsa Lindqvist | Anna Maria,Per"),
    QStringLiteral("Elsa | Karin"),
    QStringLiteral("Erik+Karin | Lisa,Åsa Lindqvist"),
    QStringLiteral("Greta | Kalle"),
    QStringLiteral("Lisa+Sven | Kalle,Nils"),
    QStringLiteral("Olle | Per"),
};

} // namespace

// Every test shares one temporary directory, with the fixture program under prog and all exports
// under ut. Files written by one test stay there for the later ones, and the whole directory is
// removed when the object is destroyed.
class TestGedcom : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString program() const { return m_dir.filePath(QStringLiteral("prog")); }
    QString data() const { return DataFolderOf(program()); }
    // The ut folder exists because initTestCase creates it. A subfolder of it that nobody creates
    // is how the refusal test makes writing the archive fail.
    QString out(const QString &name) const { return m_dir.filePath(QStringLiteral("ut/") + name); }

    // Every test except the refusal and in-memory ones sends this same request and varies only the
    // target. The tests show that the suffix picks the format: .ged gives a 5.5.1 file and .gdz a
    // 7.0 archive.
    GedcomExportSummary exportTo(const QString &target)
    {
        return ExportGedcom(
            {program(), QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"), target});
    }

private Q_SLOTS:
    // Runs once before all tests. If the fixture cannot be written or ut cannot be made, every
    // later test would fail for the wrong reason.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(fixture::WriteFamily(program()));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("ut"))));
    }

    // Rows are the typed text, the expected GEDCOM value and the expected phrase. A readable input
    // gives a value and no phrase. An unreadable one gives an empty value and keeps the input
    // untouched as the phrase. Blank input gives both empty.
    void dates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("phrase");
        // The phrase defaults to empty, and the typed text doubles as the row's name.
        auto row = [](const char *typed, const char *value, const char *phrase = "") {
            QTest::newRow(typed) << QString::fromUtf8(typed) << QString::fromUtf8(value)
                                 << QString::fromUtf8(phrase);
        };
        row("1950-03-01", "1 MAR 1950");
        row("1950-3-1", "1 MAR 1950");
        row("1950-03", "MAR 1950");
        row("1950", "1950");
        row("19500301", "1 MAR 1950");
        row("1/3 1950", "1 MAR 1950");
        row("1/3-1950", "1 MAR 1950");
        row("01/03/1950", "1 MAR 1950");
        row("1.3.1950", "1 MAR 1950");
        row("1 mars 1950", "1 MAR 1950");
        row("1 Mars 1950", "1 MAR 1950");
        row("1:a maj 1950", "1 MAY 1950");
        row("12 okt. 1950", "12 OCT 1950");
        row("3 sept 1950", "3 SEP 1950");
        row("mars 1950", "MAR 1950");
        row("1 MAR 1950", "1 MAR 1950");
        // Surrounding blanks are trimmed before parsing, so this reads as 31 DEC 1950.
        row("  1950-12-31 ", "31 DEC 1950");
        // The year 1980 has a 29 February, so this converts. The same day in 1981 below does not,
        // and it falls back to a phrase.
        row("29/2 1980", "29 FEB 1980");
        row("ca 1950", "ABT 1950");
        row("c:a 1 mars 1950", "ABT 1 MAR 1950");
        row("omkring 1950", "ABT 1950");
        row("före 1900", "BEF 1900");
        row("efter juni 1945", "AFT JUN 1945");
        // Not a date we can read: kept whole.
        row("29/2 1981", "", "29/2 1981");
        row("1950-13-01", "", "1950-13-01");
        row("31 april 1950", "", "31 april 1950");
        row("1 mors 1950", "", "1 mors 1950");
        row("våren 1950", "", "våren 1950");
        row("50", "", "50");
        row("1/3", "", "1/3");
        row("ca", "", "ca");
        row("1950-1955", "", "1950-1955");
        // Blank input gives neither a value nor a phrase, so whitespace never becomes a phrase.
        row("", "");
        row("   ", "");
    }

    // Calls ConvertDate directly, with no export involved.
    void dates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QFETCH(QString, phrase);
        const GedcomDate date = ConvertDate(typed);
        QCOMPARE(date.value, value);
        QCOMPARE(date.phrase, phrase);
    }

    // GedcomSplitLength counts the characters whose UTF-8 form fits in maxBytes. For example, 200
    // two-byte letters with 245 bytes give 122 characters, or 244 bytes. With "ab cd ef" and 3
    // bytes the result is 1, because cutting at 2 or 3 would put the blank right after or right
    // before the cut. With 4 bytes, "ab c" and "d ef" touch no blank, so 4 is kept.
    void splitLength_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("expected");
        QTest::newRow("fits") << QStringLiteral("kort text") << 20 << 9;
        QTest::newRow("two-byte letters") << QString(200, QChar(0xE5)) << 245 << 122;
        QTest::newRow("not next to a blank") << QStringLiteral("ab cd ef") << 4 << 4;
        QTest::newRow("not before a blank") << QStringLiteral("ab cd ef") << 3 << 1;
        // The inserted character is four UTF-8 bytes, so after "abc" it cannot fit in the
        // remaining 3 of 6 bytes. The result is 3, and its two UTF-16 halves are not separated.
        QTest::newRow("surrogate pair whole")
            << (QStringLiteral("abc") + QString::fromUtf8("\xF0\x9F\x8C\xB3") +
                QStringLiteral("def"))
            << 6 << 3;
        // With 4 bytes the four characters "xy@@" would fit, yet the expected result is 2, so the
        // cut falls before the doubled @ rather than after it.
        QTest::newRow("escaped at sign whole") << QStringLiteral("xy@@zw") << 4 << 2;
    }

    void splitLength()
    {
        QFETCH(QString, value);
        QFETCH(int, maxBytes);
        QFETCH(int, expected);
        QCOMPARE(GedcomSplitLength(value, maxBytes), expected);
    }

    // The summary counts 13 persons, 6 families and 5 media files. One media file named by the
    // data but absent on disk is reported by its stored path and is not among the 5.
    void exportsVersion551()
    {
        const QString target = out(QStringLiteral("släkten.ged"));
        const GedcomExportSummary summary = exportTo(target);
        QVERIFY(!summary.cancelled);
        QCOMPARE(summary.persons, 13);
        QCOMPARE(summary.families, 6);
        QCOMPARE(summary.mediaFiles, 5);
        QCOMPARE(summary.missingFiles,
                 QStringList{QStringLiteral("C:/Kvistal/Kvdata/Nod2/bem0/Bilder/borta.jpg")});

        // Besides parsing cleanly, no line may exceed 255 bytes, the 5.5.1 line limit. Long text
        // therefore has to be split onto continuation lines.
        const GedFile file = ParseGedcom(ReadFile(target), true);
        QVERIFY2(file.errors.isEmpty(), qPrintable(file.errors.join(QLatin1Char('\n'))));
        QVERIFY2(file.longestLineBytes <= 255, qPrintable(QString::number(file.longestLineBytes)));
        const GedNode *head = file.head();
        QCOMPARE(head->child(QStringLiteral("GEDC"))->childValue(QStringLiteral("VERS")),
                 QStringLiteral("5.5.1"));
        QCOMPARE(head->childValue(QStringLiteral("CHAR")), QStringLiteral("UTF-8"));
        QVERIFY(head->child(QStringLiteral("SUBM")));

        QStringList names;
        for (const GedNode *indi : file.recordsOf(QStringLiteral("INDI")))
            names << PlainName(indi);
        // Compared as a list, so the record order is checked as well as the set of names.
        QCOMPARE(names, (QStringList{"Åsa Lindqvist", "Bo", "Anna Maria", "Olle", "Per", "Lisa",
                                     "Sven", "Kalle", "Nils", "Greta", "Karin", "Elsa", "Erik"}));
        QCOMPARE(FamilyShapes(file), ExpectedFamilies);

        const GedNode *asa = personNamed(file, QStringLiteral("Åsa Lindqvist"));
        QCOMPARE(asa->childValue(QStringLiteral("NAME")), QStringLiteral("Åsa /Lindqvist/"));
        QCOMPARE(asa->child(QStringLiteral("NAME"))->childValue(QStringLiteral("SURN")),
                 QStringLiteral("Lindqvist"));
        QCOMPARE(asa->childValue(QStringLiteral("OCCU")), QStringLiteral("Lärare"));
        QCOMPARE(dateOf(asa, QStringLiteral("BIRT")), QStringLiteral("14 MAR 1952"));
        QVERIFY(!asa->child(QStringLiteral("DEAT")));
        QVERIFY2(asa->all(QStringLiteral("OBJE")).isEmpty(), "a portrait under 128 bytes is none");
        QCOMPARE(dateOf(personNamed(file, "Bo"), "BIRT"), QStringLiteral("1 MAR 1950"));
        QCOMPARE(dateOf(personNamed(file, "Anna Maria"), "BIRT"), QStringLiteral("JUN 1979"));
        QCOMPARE(dateOf(personNamed(file, "Per"), "BIRT"), QStringLiteral("1 MAR 1981"));
        QCOMPARE(dateOf(personNamed(file, "Lisa"), "BIRT"), QStringLiteral("ABT 1955"));
        QCOMPARE(dateOf(personNamed(file, "Kalle"), "BIRT"), QStringLiteral("29 FEB 1980"));
        // An unreadable death date goes out in 5.5.1 as a value in parentheses. The 7.0 export
        // instead writes it as a PHRASE with an empty value.
        QCOMPARE(dateOf(personNamed(file, "Karin"), "DEAT"), QStringLiteral("(våren 2001)"));
        QCOMPARE(dateOf(personNamed(file, "Erik"), "DEAT"), QStringLiteral("30 NOV 1999"));
        QCOMPARE(personNamed(file, "Erik")->childValue("OCCU"), QStringLiteral("Skogsarbetare"));

        // U is expected for the two persons whose sex the export does not know.
        const QHash<QString, QString> sexes = {{"Karin", "F"}, {"Elsa", "F"},
                                               {"Erik", "M"},  {"Olle", "M"},
                                               {"Bo", "U"},    {"Åsa Lindqvist", "U"}};
        for (auto it = sexes.begin(); it != sexes.end(); ++it)
            QCOMPARE(personNamed(file, it.key())->childValue("SEX"), it.value());
        // A family's roles follow the known sex.
        for (const GedNode *fam : file.recordsOf("FAM")) {
            // byXref resolves a pointer to its record. HUSB must never point to someone marked F,
            // and the one family checked by name must pair the expected wife with its husband.
            const GedNode *husb = fam->child("HUSB");
            const GedNode *wife = fam->child("WIFE");
            if (husb && PlainName(file.byXref.value(husb->pointer())) == "Erik")
                QCOMPARE(PlainName(file.byXref.value(wife->pointer())), QStringLiteral("Karin"));
            QVERIFY(!husb || file.byXref.value(husb->pointer())->childValue("SEX") != "F");
        }

        // Åsa's general text: one paragraph of 700 characters continued on CONC lines,
        // the address with its @ doubled.
        const QList<const GedNode *> asaEvents = asa->all("EVEN");
        // The parsed NOTE value has its CONC pieces rejoined and CONT lines as newlines. The
        // doubled @ is still doubled here, so the parser does not undo the escaping.
        QCOMPARE(asaEvents.size(), 1);
        QCOMPARE(asaEvents[0]->childValue("TYPE"), QStringLiteral("Allmänt om Åsa"));
        QCOMPARE(asaEvents[0]->childValue("NOTE"),
                 fixture::asaLongParagraph() + QStringLiteral("\nSkriv till asa@@example.se"));

        // Anna Maria: portrait first, then two events with their note and media.
        const GedNode *anna = personNamed(file, "Anna Maria");
        QCOMPARE(anna->childValue("OCCU"), QStringLiteral("Sjuksköterska"));
        // Only the portrait hangs directly on the person. Event media sit under each EVEN.
        const QList<const GedNode *> annaObjects = anna->all("OBJE");
        QCOMPARE(annaObjects.size(), 1);
        // FILE paths in 5.5.1 are relative to the exported file's folder, so "../prog/..." reaches
        // the fixture program inside the temporary directory.
        const QDir folder(QFileInfo(target).absolutePath());
        // Follows a link's pointer to its OBJE record and returns the path, FORM, FORM.TYPE and
        // TITL. A media file without a title gives an empty string, as the second event photo
        // shows.
        auto mediaOf = [&](const GedNode *link) {
            const GedNode *obje = file.byXref.value(link->pointer());
            const GedNode *f = obje->child("FILE");
            return QStringList{f->value, f->childValue("FORM"),
                               f->child("FORM")->childValue("TYPE"), f->childValue("TITL")};
        };
        QCOMPARE(mediaOf(annaObjects[0]),
                 (QStringList{"../prog/Kvdata/Nod2/2.jpg", "jpg", "photo", "Anna Maria"}));
        // Order matters: the general text comes first, then the titled event without a note.
        const QList<const GedNode *> events = anna->all("EVEN");
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0]->childValue("TYPE"), QStringLiteral("Allmänt om Anna Maria"));
        QCOMPARE(events[0]->childValue("NOTE"),
                 QStringLiteral("Född i Vadstena. Hon har alltid älskat att simma.\n"
                                "Mer på släktens hemsida (https://example.org/lindqvist)."));
        QList<QStringList> media;
        for (const GedNode *link : events[0]->all("OBJE"))
            media << mediaOf(link);
        // In 5.5.1, spaces and non-ASCII letters stay literal in paths. The 7.0 archive
        // percent-encodes the space.
        QCOMPARE(media, (QList<QStringList>{{"../prog/Kvdata/Nod2/bem0/Bilder/midsommar.jpg", "jpg",
                                             "photo", "Midsommar på Öland"},
                                            {"../prog/Kvdata/Nod2/bem0/Bilder/båt på sjön.jpg",
                                             "jpg", "photo", ""}}));
        QCOMPARE(events[1]->childValue("TYPE"), QStringLiteral("Studenten 1998"));
        QVERIFY(!events[1]->child("NOTE"));
        media.clear();
        for (const GedNode *link : events[1]->all("OBJE"))
            media << mediaOf(link);
        QCOMPARE(media,
                 (QList<QStringList>{
                     {"../prog/Kvdata/Nod2/bem1/filmer/flak.mp4", "mp4", "video", "Studentflaket"},
                     {"../prog/Kvdata/Nod2/bem1/ljud/sång.mp3", "mp3", "audio", "Sången"}}));
        // Every OBJE record must resolve from the output folder to an existing file, which proves
        // the missing file reported in the summary was not written as a record.
        for (const GedNode *obje : file.recordsOf("OBJE"))
            QVERIFY2(QFileInfo(folder.filePath(obje->childValue("FILE"))).isFile(),
                     qPrintable(obje->childValue("FILE")));

        // Karin's titled anniversary has no media, and still is an event.
        const GedNode *karin = personNamed(file, "Karin");
        // A titled event without media or note is still written as an EVEN.
        QCOMPARE(karin->all("EVEN").size(), 1);
        QCOMPARE(karin->child("EVEN")->childValue("TYPE"), QStringLiteral("Bröllop 1948"));
    }

    void exportsGedzip()
    {
        const QString target = out(QStringLiteral("släkten.gdz"));
        const GedcomExportSummary summary = exportTo(target);
        QCOMPARE(summary.mediaFiles, 5);

        // Relies on an external unzip on the PATH. The -t run checks the archive's integrity and
        // prints its output on failure. The second run extracts it so the contents can be read.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), target});
        // waitForFinished also returns false when the process cannot start, so a missing unzip
        // fails here.
        QVERIFY(unzip.waitForFinished(60000));
        QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());
        const QString unpacked = m_dir.filePath(QStringLiteral("uppackat"));
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-q"), target, QStringLiteral("-d"), unpacked});
        QVERIFY(unzip.waitForFinished(60000));
        QCOMPARE(unzip.exitCode(), 0);

        // The archive holds the GEDCOM text as gedcom.ged at its root.
        const GedFile file = ParseGedcom(ReadFile(unpacked + QStringLiteral("/gedcom.ged")), false);
        QVERIFY2(file.errors.isEmpty(), qPrintable(file.errors.join(QLatin1Char('\n'))));
        QCOMPARE(file.head()->child("GEDC")->childValue("VERS"), QStringLiteral("7.0"));
        // A 7.0 header has no CHAR line because that version is always UTF-8.
        QVERIFY(!file.head()->child("CHAR"));
        QCOMPARE(FamilyShapes(file), ExpectedFamilies);

        // Every media file in the archive at the place its FILE names, byte for byte.
        QStringList files;
        for (const GedNode *obje : file.recordsOf("OBJE")) {
            // FILE values in 7.0 are percent-encoded paths relative to the archive root. Decoded,
            // each must begin with Kvdata/ and match the program's own file byte for byte.
            const QString path = QUrl::fromPercentEncoding(obje->childValue("FILE").toUtf8());
            files << path;
            QVERIFY2(path.startsWith("Kvdata/"), qPrintable(path));
            const QByteArray original = ReadFile(program() + QLatin1Char('/') + path);
            // Without this check, a path missing from both places would read as two empty arrays
            // and compare equal.
            QVERIFY2(!original.isEmpty(), qPrintable(path));
            QVERIFY2(ReadFile(unpacked + QLatin1Char('/') + path) == original, qPrintable(path));
        }
        QCOMPARE(files.size(), 5);
        // The record order is fixed. Only the space is encoded as %20, while non-ASCII letters
        // stay literal.
        QCOMPARE(file.recordsOf("OBJE")[4]->childValue("FILE"),
                 QStringLiteral("Kvdata/Nod2/bem1/ljud/sång.mp3"));
        QCOMPARE(file.recordsOf("OBJE")[1]->childValue("FILE"),
                 QStringLiteral("Kvdata/Nod2/bem0/Bilder/midsommar.jpg"));
        QCOMPARE(file.recordsOf("OBJE")[2]->childValue("FILE"),
                 QStringLiteral("Kvdata/Nod2/bem0/Bilder/båt%20på%20sjön.jpg"));
        const GedNode *film = file.recordsOf("OBJE")[3]->child("FILE");
        // 7.0 writes a MIME type in FORM and an upper-case MEDI, where 5.5.1 wrote the suffix and
        // a lower-case TYPE.
        QCOMPARE(film->childValue("FORM"), QStringLiteral("video/mp4"));
        QCOMPARE(film->child("FORM")->childValue("MEDI"), QStringLiteral("VIDEO"));

        // The note as HTML: formatting and the link kept.
        const GedNode *anna = personNamed(file, "Anna Maria");
        // In 7.0 the event's title is its own value rather than a TYPE child as in 5.5.1.
        QCOMPARE(anna->child("EVEN")->value, QStringLiteral("Allmänt om Anna Maria"));
        const GedNode *note = anna->child("EVEN")->child("NOTE");
        // The note keeps its bold text and its link as HTML, while the 5.5.1 note had plain text
        // with the link written after its words.
        QCOMPARE(note->childValue("MIME"), QStringLiteral("text/html"));
        QCOMPARE(note->value,
                 QStringLiteral("<p>Född i Vadstena. Hon har alltid <b>älskat</b> att simma.</p>\n"
                                "<p>Mer på <a href=\"https://example.org/lindqvist\">släktens "
                                "<b>hemsida</b></a>.</p>"));
        // No CONC in 7.0: the long paragraph stays on one line; an @ inside is not doubled.
        const GedNode *asa = personNamed(file, "Åsa Lindqvist");
        QVERIFY(asa->child("EVEN")->childValue("NOTE").contains("asa@example.se</p>"));
        QCOMPARE(dateOf(personNamed(file, "Karin"), "DEAT"), QStringLiteral("|våren 2001"));
    }

    void leavesDataFolderAsItWas_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ged") << QStringLiteral("orörd.ged");
        QTest::newRow("gdz") << QStringLiteral("orörd.gdz");
    }

    void leavesDataFolderAsItWas()
    {
        QFETCH(QString, name);
        // Requiring more than 20 entries rules out an empty or wrong folder, whose empty snapshots
        // would trivially compare equal. The export's summary is ignored because only the folder
        // matters here.
        const QMap<QString, QString> before = snapshot(data());
        QVERIFY(before.size() > 20);
        exportTo(out(name));
        QCOMPARE(snapshot(data()), before);
    }

    // Each row gives a target, whether to use an empty program folder, and how the error message
    // must begin. Only the prefix is checked, so the text after it may vary.
    void refusesWithAReason_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("emptyProgram");
        QTest::addColumn<QString>("start");
        QTest::newRow("other suffix")
            << out("släkten.txt") << false << "Filnamnet måste sluta på .ged";
        QTest::newRow("inside the data folder")
            << "prog/Kvdata/Nod2/x.ged" << false << "Exporten kan inte sparas i datamappen";
        QTest::newRow("no family")
            << out("tom.ged") << true << "Det finns ingen släkt att exportera";
        QTest::newRow("no such folder")
            << out("saknas/x.gdz") << false << "Kunde inte skriva arkivet";
    }

    void refusesWithAReason()
    {
        QFETCH(QString, target);
        QFETCH(bool, emptyProgram);
        QFETCH(QString, start);
        // A target starting with prog/ is resolved inside the temporary directory, which places it
        // within the fixture's data folder.
        if (target.startsWith("prog/"))
            target = m_dir.filePath(target);
        // The folder named tom is created empty, so the export finds no family in it.
        const QString programFolder = emptyProgram ? m_dir.filePath("tom") : program();
        QVERIFY(QDir().mkpath(programFolder));
        // Only DataError is caught here. Returning normally hits QFAIL. Whatever the reason, the
        // target must not exist afterwards, so a refusal writes nothing.
        try {
            ExportGedcom({programFolder, "Åsa", "Åsa Lindqvist", target});
            QFAIL("no error");
        } catch (const DataError &e) {
            QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(target));
    }

    // From the menu the window hands over its tree: changes not yet saved are exported,
    // and the files on disk stay as they are.
    void exportsTheTreeInMemory()
    {
        FamilyTree tree(data());
        QVERIFY(tree.LoadTree(QStringLiteral("Åsa")));
        // The tree's stored bytes are read before editing and compared at the end, so exporting
        // does not write the edited tree back.
        const QByteArray store = ReadFile(tree.treeStorePath());
        int per = -1;
        // The last node with that text wins. Requiring an index above 0 rules out both a missing
        // node and node 0.
        for (int k = 0; k < tree.nodeCount(); ++k) {
            if (tree.nodeAt(k)->text() == QLatin1String("Per"))
                per = k;
        }
        QVERIFY(per > 0);
        tree.nodeAt(per)->setText(QStringLiteral("Per-Olof"));
        // The date is typed in ISO form, so it must come out converted as 2 MAR 1981.
        tree.setDetailsAt(per, {QStringLiteral("1981-03-02"), QString(), QStringLiteral("Präst")});
        const QString target = out(QStringLiteral("minnet.ged"));
        GedcomExportRequest request{program(), "Åsa", "Åsa Lindqvist", target};
        // With tree set, the export reads this in-memory tree, so the unsaved name and details
        // appear and the old name is absent.
        request.tree = &tree;
        ExportGedcom(request);
        const GedFile file = ParseGedcom(ReadFile(target), true);
        QVERIFY(file.errors.isEmpty());
        const GedNode *perOlof = personNamed(file, QStringLiteral("Per-Olof"));
        QVERIFY(perOlof);
        QCOMPARE(dateOf(perOlof, "BIRT"), QStringLiteral("2 MAR 1981"));
        QCOMPARE(perOlof->childValue("OCCU"), QStringLiteral("Präst"));
        QVERIFY(!personNamed(file, QStringLiteral("Per")));
        QCOMPARE(ReadFile(tree.treeStorePath()), store);
    }

    // Stopping while media are packed leaves the file that was there and no remains.
    void stoppedExportKeepsTheOldFile()
    {
        const QString target = out(QStringLiteral("stoppad.gdz"));
        QVERIFY(WriteFile(target, "det gamla arkivet"));
        // The progress callback returns true to go on. It returns false once done reaches half of
        // total, which stops the export part way. More than one call shows it stopped in the
        // middle rather than at once.
        int calls = 0;
        const GedcomExportSummary summary = ExportGedcom(
            {program(), "Åsa", "Åsa Lindqvist", target}, [&](qint64 done, qint64 total) {
                ++calls;
                return done < total / 2;
            });
        QVERIFY(summary.cancelled);
        QVERIFY(calls > 1);
        QCOMPARE(ReadFile(target), QByteArray("det gamla arkivet"));
        // The pattern with Hidden also catches hidden partial files beside the target. Only the
        // old archive may remain, with its bytes unchanged.
        const QStringList left = QDir(QFileInfo(target).absolutePath())
                                     .entryList({"stoppad*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{"stoppad.gdz"});
    }
};

// QTEST_MAIN supplies main, which runs each private slot in turn. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestGedcom)
#include "tst_gedcom.moc"
