// GEDCOM files of other programs made into a new family: every encoding and line end, CONC
// and CONT, the tree laid out around its root, a cousin marriage, a GEDZIP with its media,
// files that cannot be read, the command line, and export -> import -> export.

#include "AtomicFile.h"
#include "DataFolder.h"
#include "GedZip.h"
#include "GedcomExport.h"
#include "GedcomImport.h"
#include "GedcomParse.h"
#include "KvRtf.h"
#include "KvistalProcess.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "TestFiles.h"
#include "TreeStore.h"
#include "Win1252.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace kv;
using kvtest::Run;
using kvtest::runKvistal;

namespace
{

// A small family written the way other programs write it. Karin is the submitter; her
// cousin Sven is also her husband.
//   Nils + Greta: Karin's grandparents, children Anders and Britta
//   Anders + Maria: Karin, Per        Britta + Olof: Sven
//   Karin + Sven: Lisa
QStringList familyLines()
{
    // Karin's INDI is the eighth level-0 record, counting HEAD and the SUBM record, and "0 @I6@
    // INDI" is the 34th entry of the list. encodingsAndLineEnds relies on both counts. The
    // "@CHARSET@" placeholder in the CHAR line is filled in by encoded() to match the bytes it
    // produces.
    return {
        "0 HEAD",
        "1 SOUR Annat",
        "1 GEDC",
        "2 VERS 5.5.1",
        "2 FORM LINEAGE-LINKED",
        "1 CHAR @CHARSET@",
        "1 SUBM @U1@",
        "0 @U1@ SUBM",
        "1 NAME Karin /Lindström/",
        "0 @I1@ INDI",
        "1 NAME Nils /Åberg/",
        "1 SEX M",
        "1 BIRT",
        "2 DATE 3 JAN 1901",
        "1 FAMS @F1@",
        "0 @I2@ INDI",
        "1 NAME Greta /Åberg/",
        "1 SEX F",
        "1 FAMS @F1@",
        "0 @I3@ INDI",
        "1 NAME Anders /Lindström/",
        "1 SEX M",
        "1 FAMC @F1@",
        "1 FAMS @F2@",
        "0 @I4@ INDI",
        "1 NAME Britta /Öst/",
        "1 SEX F",
        "1 FAMC @F1@",
        "1 FAMS @F3@",
        "0 @I5@ INDI",
        "1 NAME Maria /Lindström/",
        "1 SEX F",
        "1 FAMS @F2@",
        "0 @I6@ INDI",
        "1 NAME Karin /Lindström/",
        "1 SEX F",
        "1 BIRT",
        "2 DATE 14 MAR 1952",
        "2 PLAC Västerås",
        "1 OCCU Överlärare vid folkskolan i Västerås",
        "1 NOTE Karin skrev släktboken; den börjar så h",
        "2 CONC är och fortsätter",
        "2 CONT på en ny rad.",
        "1 FAMC @F2@",
        "1 FAMS @F4@",
        "0 @I7@ INDI",
        "1 NAME Per /Lindström/",
        "1 SEX M",
        "1 DEAT",
        "2 DATE ABT 1990",
        "1 FAMC @F2@",
        "0 @I8@ INDI",
        "1 NAME Olof /Öst/",
        "1 SEX M",
        "1 FAMS @F3@",
        "0 @I9@ INDI",
        "1 NAME Sven /Öst/",
        "1 SEX M",
        "1 FAMC @F3@",
        "1 FAMS @F4@",
        "0 @I10@ INDI",
        "1 NAME Lisa /Öst/",
        "1 SEX F",
        "1 FAMC @F4@",
        "0 @F1@ FAM",
        "1 HUSB @I1@",
        "1 WIFE @I2@",
        "1 CHIL @I3@",
        "1 CHIL @I4@",
        "0 @F2@ FAM",
        "1 HUSB @I3@",
        "1 WIFE @I5@",
        "1 CHIL @I6@",
        "1 CHIL @I7@",
        "0 @F3@ FAM",
        "1 HUSB @I8@",
        "1 WIFE @I4@",
        "1 CHIL @I9@",
        "0 @F4@ FAM",
        "1 HUSB @I9@",
        "1 WIFE @I6@",
        "1 MARR",
        "2 DATE 1975",
        "1 CHIL @I10@",
        "0 TRLR",
    };
}

// ANSEL puts a letter's mark before it: "Å" is ring + A, "ö" diaeresis + o.
QByteArray toAnsel(const QString &text)
{
    QByteArray out;
    // Each character is written on its own, so a marked letter becomes two bytes: the mark's byte
    // first, then the plain ASCII letter.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'Å':
            out += "\xEA"
                   "A";
            break;
        case u'å':
            out += "\xEA"
                   "a";
            break;
        case u'Ä':
            out += "\xE8"
                   "A";
            break;
        case u'ä':
            out += "\xE8"
                   "a";
            break;
        case u'Ö':
            out += "\xE8"
                   "O";
            break;
        case u'ö':
            out += "\xE8"
                   "o";
            break;
        default:
            // Every other character is cast to one byte, which keeps only ASCII as it is; the six
            // cases above are the only non-ASCII letters the family's lines use.
            out += char(c.unicode());
        }
    }
    return out;
}

// Builds the family file's bytes for one encoding and line end. The encoding names are the test's
// row names, and the CHAR value the header declares is derived from them.
QByteArray encoded(const QString &encoding, const QByteArray &lineEnd,
                   const QStringList &lines = familyLines())
{
    QString charset = encoding;
    // UTF-16 with or without BOM is declared UNICODE, CP1252 as ANSI and both UTF-8 forms as
    // UTF-8; ANSEL keeps its own name.
    if (encoding.startsWith(QLatin1String("UTF-16")))
        charset = QStringLiteral("UNICODE");
    else if (encoding == QLatin1String("CP1252"))
        charset = QStringLiteral("ANSI");
    else if (encoding.startsWith(QLatin1String("UTF-8")))
        charset = QStringLiteral("UTF-8");
    QString text;
    // The line is taken by value so that replace() changes a copy. Every line gets the line end,
    // the last one too, so the file ends with one.
    for (QString line : lines)
        text += line.replace(QStringLiteral("@CHARSET@"), charset) + QString::fromLatin1(lineEnd);
    if (encoding == QLatin1String("UTF-8"))
        return text.toUtf8();
    if (encoding == QLatin1String("UTF-8 BOM"))
        return "\xEF\xBB\xBF" + text.toUtf8();
    if (encoding == QLatin1String("CP1252"))
        return toWin1252(text);
    if (encoding == QLatin1String("ANSEL"))
        return toAnsel(text);
    // What remains is UTF-16: each QChar becomes two bytes, e.g. 'A' (0x0041) is 41 00 in UTF-16LE
    // and 00 41 in UTF-16BE.
    QByteArray out;
    // Any name not starting with "UTF-16LE", UTF-16BE among them, gets the high byte first.
    const bool le = encoding.startsWith(QLatin1String("UTF-16LE"));
    // Only names ending in "BOM" get a byte order mark; the others leave the parser to find the
    // byte order on its own.
    if (encoding.endsWith(QLatin1String("BOM")))
        out += le ? "\xFF\xFE" : "\xFE\xFF";
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(le ? lo : hi);
        out.append(le ? hi : lo);
    }
    return out;
}

// Reads the imported tree's Noder.dat as a list the tests can compare. Lines are split at LF with
// a trailing CR dropped, empty lines are skipped, and the bytes are decoded as Windows-1252.
QStringList storeLines(const QString &dataFolder)
{
    QStringList out;
    const QList<QByteArray> lines = ReadFile(dataFolder + QStringLiteral("/Noder.dat")).split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QString text = fromWin1252(line);
        // A line is cut at its first character 0xDB. The integer after it, divided by 1000, is
        // kept as " #n" when positive. For example, 3000 gives " #3" and 3999 also gives " #3"; 0
        // or no number adds nothing.
        const int at = text.indexOf(QChar(0xDB));
        if (at >= 0) {
            const int value = text.mid(at + 1).toInt();
            text = text.left(at) + (value > 0 ? QStringLiteral(" #%1").arg(value / 1000) : "");
        }
        // Tabs become two spaces, so a node's depth shows as indentation in the expected lists.
        out << text.replace(QLatin1Char('\t'), QStringLiteral("  "));
    }
    return out;
}

// Loads an RTF file into a QTextDocument and returns its text without formatting, for checks with
// contains().
QString plainText(const QString &rtfFile)
{
    QTextDocument doc;
    readRtfFile(rtfFile, &doc);
    return doc.toPlainText();
}

} // namespace

class TestGedcomImport : public QObject
{
    Q_OBJECT

private:
    // One temporary folder is shared by every test function, so files and families pile up in it;
    // each test picks names of its own to keep them apart.
    QTemporaryDir m_dir;

    // Writes bytes to a file under m_dir and returns its path. QVERIFY returns from the function
    // it stands in, so it is wrapped in a void lambda: a failed write is recorded, yet the path is
    // still returned.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        [&] { QVERIFY(WriteFile(path, bytes)); }();
        return path;
    }

private Q_SLOTS:
    void encodingsAndLineEnds_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("lineEnd");
        // 8 encodings times 3 line ends make 24 rows, named e.g. "UTF-16BE, CR".
        for (const char *enc : {"UTF-8", "UTF-8 BOM", "UTF-16LE BOM", "UTF-16BE BOM", "UTF-16LE",
                                "UTF-16BE", "CP1252", "ANSEL"}) {
            for (const auto &[name, end] : {std::pair{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(enc, name)))
                    << QString::fromLatin1(enc) << QByteArray(end);
        }
    }
    void encodingsAndLineEnds()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, lineEnd);
        GedcomFile file;
        try {
            // A DataError from the parser fails the row with its message instead of ending the
            // test run.
            file = kv::ParseGedcom(encoded(encoding, lineEnd));
        } catch (const DataError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // The reported encoding is the name's first word, so "UTF-8 BOM" must read as "UTF-8" and
        // "UTF-16LE" without a BOM as "UTF-16LE": the byte order is found without a mark too.
        QCOMPARE(file.encoding, encoding.section(QLatin1Char(' '), 0, 0));
        QCOMPARE(file.version, QStringLiteral("5.5.1"));
        const gedcom_import::People people = gedcom_import::ReadPeople(file);
        QStringList names;
        for (const gedcom_import::Person &p : people.persons)
            names << p.name();
        // Names come out in file order, decoded the same way from every encoding.
        QCOMPARE(names, (QStringList{"Nils Åberg", "Greta Åberg", "Anders Lindström", "Britta Öst",
                                     "Maria Lindström", "Karin Lindström", "Per Lindström",
                                     "Olof Öst", "Sven Öst", "Lisa Öst"}));
        QCOMPARE(people.families.size(), 4);
        // CONC joins within the line, CONT starts a new one.
        const int karin = file.records[7];
        QCOMPARE(file.at(karin).xref, QStringLiteral("I6"));
        // The CONC value is appended with no space, so "så h" and "är och" give "så här och".
        QCOMPARE(file.childValue(karin, "NOTE"),
                 QStringLiteral("Karin skrev släktboken; den börjar så här och fortsätter\n"
                                "på en ny rad."));
        // Line numbers count the file's own lines, whatever ends them.
        QCOMPARE(file.at(karin).lineNumber, 34);
    }

    void gedcomDates_data()
    {
        QTest::addColumn<QString>("gedcom");
        QTest::addColumn<QString>("typed");
        // Whole dates become ISO form, ABT becomes "ca" and BEF "före". A date phrase loses its
        // parentheses, and a BET … AND range is left as written.
        QTest::newRow("day") << "1 MAR 1950"
                             << "1950-03-01";
        QTest::newRow("month") << "MAR 1950"
                               << "1950-03";
        QTest::newRow("year") << "1950"
                              << "1950";
        QTest::newRow("about") << "ABT 1890"
                               << "ca 1890";
        QTest::newRow("before") << "BEF 12 DEC 1900"
                                << "före 1900-12-12";
        QTest::newRow("phrase") << "(våren 2001)"
                                << "våren 2001";
        QTest::newRow("range stays") << "BET 1900 AND 1910"
                                     << "BET 1900 AND 1910";
    }
    void gedcomDates()
    {
        QFETCH(QString, gedcom);
        QFETCH(QString, typed);
        QCOMPARE(gedcom_import::TypedDate(gedcom), typed);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("no header") << QByteArray("0 @I1@ INDI\r\n1 NAME A\r\n0 TRLR\r\n") << 1;
        // The level goes from 0 straight to 2 on the fourth line.
        QTest::newRow("level jump")
            << QByteArray("0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n2 NAME A\n0 TRLR\n") << 4;
        // CR-only ends with an empty fourth line. The error is at the fifth, the line with no
        // level, so the empty line is counted but not refused.
        QTest::newRow("no level") << QByteArray(
                                         "0 HEAD\r1 CHAR UTF-8\r0 @I1@ INDI\r\rNAME A\r0 TRLR\r")
                                  << 5;
        // The explicit length 11 keeps the NUL bytes, which the char-pointer constructor would
        // stop at.
        QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11) << 1;
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        const QString file = write(QStringLiteral("trasig.ged"), bytes);
        const QString target = m_dir.filePath(QStringLiteral("ny-släkt"));
        // Hidden entries are listed too, so a hidden building folder left behind would show in the
        // comparison below.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
        try {
            ImportGedcom({file, target, QString()});
            // Reached only when ImportGedcom returns without throwing.
            QFAIL("the file was taken");
        } catch (const DataError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("rad %1 ").arg(line)),
                     qPrintable(e.message()));
        }
        // Nothing is left: neither the family nor the folder it was built in.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void layoutAroundTheRoot()
    {
        // No root is given, so the tree is laid out around the submitter.
        const QString file = write(QStringLiteral("familj.ged"), encoded("UTF-8", "\r\n"));
        const QString target = m_dir.filePath(QStringLiteral("lindström"));
        const GedcomImportSummary summary = ImportGedcom({file, target, QString()});
        // All 10 persons in the file are placed in the tree, the cousin marriage notwithstanding.
        QCOMPARE(summary.personsInFile, 10);
        QCOMPARE(summary.persons, 10);
        QCOMPARE(summary.rootName, QStringLiteral("Karin Lindström"));
        QCOMPARE(summary.firstName, QStringLiteral("Karin"));
        // Karin is the submitter: the tree stands around her, headings as the details form
        // makes them: spouse, children and siblings under a person; the mother and father
        // of the first person of a heading under that heading, after its persons; the root's
        // at the top. Sven, her husband, is her cousin too: his mother Britta stands once,
        // as his mother, and where she would have stood again (as Anders' sister) there is
        // a note; so for her parents, who stand as Anders' parents.
        const QStringList expected{
            "Karin",
            "  Gift med/Sambo",
            "    Sven Öst #3",
            "    Mor",
            "      Britta Öst #4",
            "      Mor",
            "        Greta Åberg (står redan i trädet)",
            "      Far",
            "        Nils Åberg (står redan i trädet)",
            "    Far",
            "      Olof Öst #5",
            "  Barn",
            "    Lisa Öst #1",
            "  Syskon",
            "    Per Lindström #2",
            "Mor",
            "  Maria Lindström #4",
            "Far",
            "  Anders Lindström #5",
            "    Syskon",
            "      Britta Öst (står redan i trädet)",
            "  Mor",
            "    Greta Åberg #4",
            "  Far",
            "    Nils Åberg #5",
        };
        // DataFolderOf gives the data folder under the target, the one that holds Noder.dat.
        const QString data = DataFolderOf(target);
        QCOMPARE(storeLines(data), expected);
        // The three persons reached a second time are the three "(står redan i trädet)" entries:
        // Greta and Nils under Britta, and Britta under Anders.
        QCOMPARE(summary.reachedTwice, 3);

        FamilyTree tree(data);
        QVERIFY(tree.LoadTree(QStringLiteral("Karin")));
        // Details cut to their room; the whole of them, the place and the note in the
        // general text.
        QCOMPARE(tree.detailsAt(0).born, QStringLiteral("1952-03-14"));
        // The occupation field keeps the first 20 characters of the OCCU value; the whole value is
        // checked in the general text below.
        QCOMPARE(tree.detailsAt(0).occupation, QStringLiteral("Överlärare vid folks"));
        const QString general = plainText(data + QStringLiteral("/Nod0/bem0/Text.txt"));
        QVERIFY2(general.contains(QStringLiteral("Född: 1952-03-14, Västerås")),
                 qPrintable(general));
        QVERIFY(general.contains(QStringLiteral("Yrke: Överlärare vid folkskolan i Västerås")));
        QVERIFY(general.contains(QStringLiteral("Vigsel med Sven Öst: 1975")));
        // The CONT break may come back as a Unicode line separator or as a newline, depending on
        // how the RTF is read; either is accepted.
        QVERIFY(general.contains(QStringLiteral("fortsätter\u2028på en ny rad.")) ||
                general.contains(QStringLiteral("fortsätter\npå en ny rad.")));
        // nodeAt counts in the order of storeLines, headings included: Karin is 0, Gift med/Sambo
        // 1, … Syskon 13, Per 14.
        const int per = 14;
        QCOMPARE(tree.nodeAt(per)->text(), QStringLiteral("Per Lindström"));
        QCOMPARE(tree.detailsAt(per).died, QStringLiteral("ca 1990"));
        // The owner's names, and the first name as the edit password.
        const QByteArray ini = ReadFile(target + QStringLiteral("/Kvistal.ini"));
        // The line end is part of the match, so a longer value that merely starts with "Karin"
        // would fail.
        QVERIFY(ini.contains("FirstName=Karin\n"));
        QVERIFY(ini.contains(QStringLiteral("FullName=Karin Lindström\n").toUtf8()));
    }

    void parentsOfALaterPerson()
    {
        // Bo's second wife Eva has parents: they stand under the node just before her, the
        // first wife, as the details form puts them; the first wife's stand under the
        // heading after its persons.
        const QByteArray ged = "0 HEAD\n1 CHAR UTF-8\n0 @B@ INDI\n1 NAME Bo /Ek/\n"
                               "0 @A@ INDI\n1 NAME Ann /Al/\n0 @E@ INDI\n1 NAME Eva /Ros/\n"
                               "0 @M@ INDI\n1 NAME Maj /Ros/\n0 @P@ INDI\n1 NAME Per /Ros/\n"
                               "0 @Q@ INDI\n1 NAME Ida /Al/\n"
                               "0 @F1@ FAM\n1 HUSB @B@\n1 WIFE @A@\n"
                               "0 @F2@ FAM\n1 HUSB @B@\n1 WIFE @E@\n"
                               "0 @F3@ FAM\n1 HUSB @P@\n1 WIFE @M@\n1 CHIL @E@\n"
                               "0 @F4@ FAM\n1 WIFE @Q@\n1 CHIL @A@\n0 TRLR\n";
        const QString file = write(QStringLiteral("senare.ged"), ged);
        const QString target = m_dir.filePath(QStringLiteral("senare"));
        // The root is given as the bare xref "B"; chosenRootAndUnknownRoot gives it with its @
        // signs. Both forms are accepted.
        ImportGedcom({file, target, QStringLiteral("B")});
        QCOMPARE(storeLines(DataFolderOf(target)),
                 (QStringList{"Bo", "  Gift med/Sambo", "    Ann Al #3", "      Mor",
                              "        Maj Ros #4", "      Far", "        Per Ros #5",
                              "    Eva Ros #3", "    Mor", "      Ida Al #4"}));
    }

    void chosenRootAndUnknownRoot()
    {
        const QString file = write(QStringLiteral("rot.ged"), encoded("UTF-8", "\n"));
        const QString target = m_dir.filePath(QStringLiteral("kring-lisa"));
        // Lisa has no spouse, children or siblings in the file, so her first heading is Mor.
        const GedcomImportSummary summary = ImportGedcom({file, target, QStringLiteral("@I10@")});
        QCOMPARE(summary.rootName, QStringLiteral("Lisa Öst"));
        QCOMPARE(storeLines(DataFolderOf(target)).mid(0, 3),
                 (QStringList{"Lisa", "Mor", "  Karin Lindström #4"}));
        // An xref that no record has is refused before anything is made: the target folder "x"
        // must not exist afterwards.
        QVERIFY_THROWS_EXCEPTION(
            DataError, ImportGedcom({file, m_dir.filePath(QStringLiteral("x")), "@I99@"}));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("x"))));
    }

    void neverIntoAnExistingFamily()
    {
        const QString file = write(QStringLiteral("ny.ged"), encoded("UTF-8", "\n"));
        const QString target = m_dir.filePath(QStringLiteral("finns"));
        // The target holds a Noder.dat, so it counts as an existing family that the import must
        // leave alone.
        QVERIFY(WriteFile(target + QStringLiteral("/Kvdata/Noder.dat"), "Anna\r\n"));
        QVERIFY_THROWS_EXCEPTION(DataError, ImportGedcom({file, target, QString()}));
        // The file and the folder's entries stay as they were: the import added nothing beside
        // Kvdata.
        QCOMPARE(ReadFile(target + QStringLiteral("/Kvdata/Noder.dat")), QByteArray("Anna\r\n"));
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Kvdata")});
        // A folder that is there but holds no family takes it, as the window's does.
        const QString empty = m_dir.filePath(QStringLiteral("tom"));
        QVERIFY(QDir().mkpath(empty));
        // The empty folder ends with just the data folder and Kvistal.ini.
        ImportGedcom({file, empty, QString()});
        QCOMPARE(QDir(empty).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("Kvdata"), QStringLiteral("Kvistal.ini")}));
    }

    void cancelLeavesNothing()
    {
        const QString file = write(QStringLiteral("avbryt.ged"), encoded("UTF-8", "\n"));
        const QString target = m_dir.filePath(QStringLiteral("avbruten"));
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
        int calls = 0;
        const GedcomImportSummary summary =
            ImportGedcom({file, target, QString()}, [&](int, int) { return ++calls < 4; });
        QVERIFY(summary.cancelled);
        // Exactly 4 calls: the import asks nothing more once it has been told to stop.
        QCOMPARE(calls, 4);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void gedzipWithMedia()
    {
        // A GEDZIP as another program writes it: GEDCOM 7.0 and the media inside.
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(photo.save(&buffer, "JPG"));
        }
        // A GEDCOM 7.0 header with no CHAR line. The FILE values are URL-encoded ("%20" for the
        // space in the archive's entry name), and the sound is typed audio/wav.
        const QByteArray ged =
            "0 HEAD\n1 GEDC\n2 VERS 7.0\n0 @I1@ INDI\n1 NAME Eva /Ek/\n"
            "1 OBJE @M1@\n1 OBJE @M2@\n0 @M1@ OBJE\n1 FILE media/sommar%20bild.jpg\n"
            "2 FORM image/jpeg\n2 TITL Sommaren 1960\n0 @M2@ OBJE\n"
            "1 FILE media/visa.wav\n2 FORM audio/wav\n3 MEDI AUDIO\n"
            "2 TITL Visan\n0 TRLR\n";
        const QString archive = m_dir.filePath(QStringLiteral("eva.gdz"));
        {
            // The archive is committed and closed when the scope ends, before the import opens it.
            AtomicFile out(archive);
            QVERIFY(out.open());
            ZipWriter zip(out);
            const QDateTime now = QDateTime::currentDateTime();
            QVERIFY(zip.addData(QStringLiteral("gedcom.ged"), ged, now));
            QVERIFY(zip.addData(QStringLiteral("media/sommar bild.jpg"), jpeg, now));
            QVERIFY(zip.addData(QStringLiteral("media/visa.wav"), QByteArray("RIFF....WAVE"), now));
            QVERIFY(zip.finish());
            QVERIFY(out.commit());
        }
        const QString target = m_dir.filePath(QStringLiteral("eva"));
        const GedcomImportSummary summary = ImportGedcom({archive, target, QString()});
        // Both media are counted: the picture and the sound.
        QCOMPARE(summary.mediaFiles, 2);
        QVERIFY(summary.missingMedia.isEmpty());
        const QString bem0 = target + QStringLiteral("/Kvdata/Nod0/bem0");
        QList<PicturePageItem> items;
        QString error;
        QVERIFY2(ReadPicturePage(bem0 + QStringLiteral("/Bilder/bilder.rvf"), items, &error),
                 qPrintable(error));
        // Only the picture is on the picture page; the sound goes to the sounds folder checked
        // below.
        QCOMPARE(items.size(), 1);
        // The page names the copy where the family now stands, and the caption is the title.
        QCOMPARE(items[0].path,
                 QDir::toNativeSeparators(bem0 + QStringLiteral("/Bilder/sommar bild.jpg")));
        // The copy is byte for byte the JPEG in the archive.
        QCOMPARE(ReadFile(bem0 + QStringLiteral("/Bilder/sommar bild.jpg")), jpeg);
        QByteArray texts;
        QVERIFY(LoadPictureTexts(bem0, texts));
        // The first picture's caption is the OBJE's TITL.
        QCOMPARE(PictureText(texts, 0), QStringLiteral("Sommaren 1960"));
        const QByteArray sounds = ReadFile(bem0 + QStringLiteral("/ljud/ljud.dat"));
        QVERIFY2(sounds.contains("Visan"), sounds.constData());
        QVERIFY(QFileInfo::exists(bem0 + QStringLiteral("/ljud/visa.wav")));
        // The unpacked archive went with the building folder.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/gedzip")));
    }

    void mediaOnlyFromBesideTheFile()
    {
        // A file may name any path; only what lies beside it or below it is taken.
        const QString outside = m_dir.filePath(QStringLiteral("utanför/hemlig.wav"));
        // The outside file exists, so refusing it cannot be put down to its being missing.
        QVERIFY(WriteFile(outside, "RIFF....WAVE"));
        QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("media-ged/ljud/visa.wav")), "RIFF..WAVE"));
        // There are four media: an absolute path outside the file's folder, a relative path that
        // climbs out of it, one below it (the only one taken), and a Windows path that is not
        // there.
        const QByteArray ged = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Eva /Ek/\n"
                               "1 OBJE\n2 FILE " +
                               outside.toUtf8() +
                               "\n1 OBJE\n2 FILE ../utanför/hemlig.wav\n"
                               "1 OBJE\n2 FILE ljud/visa.wav\n2 TITL Visan\n"
                               "1 OBJE\n2 FILE C:\\Mina bilder\\ljud\\borta.wav\n0 TRLR\n";
        const QString file = write(QStringLiteral("media-ged/eva.ged"), ged);
        const QString target = m_dir.filePath(QStringLiteral("eva-media"));
        const GedcomImportSummary summary = ImportGedcom({file, target, QString()});
        QCOMPARE(summary.mediaFiles, 1);
        // The three that were not taken are all listed as missing, the two outside files among
        // them although they exist.
        QCOMPARE(summary.missingMedia.size(), 3);
        const QString sounds = target + QStringLiteral("/Kvdata/Nod0/bem0/ljud");
        // The sounds folder holds the sound list and the one sound taken; hemlig.wav was not
        // copied.
        QCOMPARE(QDir(sounds).entryList(QDir::Files),
                 (QStringList{QStringLiteral("ljud.dat"), QStringLiteral("visa.wav")}));
    }

    void exportImportExportIsStable()
    {
        // A family imported, exported, imported again and exported again: the same file.
        const QString file = write(QStringLiteral("runda.ged"), encoded("CP1252", "\r\n"));
        const QString first = m_dir.filePath(QStringLiteral("runda1"));
        ImportGedcom({file, first, QString()});
        const QString e1 = m_dir.filePath(QStringLiteral("runda1.ged"));
        ExportGedcom({first, QStringLiteral("Karin"), QStringLiteral("Karin Lindström"), e1});
        const QString second = m_dir.filePath(QStringLiteral("runda2"));
        ImportGedcom({e1, second, QString()});
        const QString e2 = m_dir.filePath(QStringLiteral("runda2.ged"));
        ExportGedcom({second, QStringLiteral("Karin"), QStringLiteral("Karin Lindström"), e2});
        // Lines are compared as lists, so every line but the removed ones must match in content
        // and order.
        auto stable = [](QByteArray bytes) {
            // The time of writing and the file's own name are the only differences allowed.
            QList<QByteArray> lines = bytes.split('\n');
            // "1 DATE" and "2 TIME" hold the time of writing and "1 FILE" the file's name; dates
            // deeper in the records start at other levels and are kept.
            lines.removeIf([](const QByteArray &l) {
                return l.startsWith("1 DATE ") || l.startsWith("2 TIME ") ||
                       l.startsWith("1 FILE ");
            });
            return lines;
        };
        const QByteArray one = ReadFile(e1);
        // The names are checked as exact bytes, which pins the encoding the export writes.
        QVERIFY(one.contains("1 NAME Karin /Lindstr\xC3\xB6m/"));
        QVERIFY(one.contains("1 NAME Sven /\xC3\x96st/"));
        QCOMPARE(stable(ReadFile(e2)), stable(one));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Exit codes: 0 for done or help, 1 for a refused import or a file that cannot be read,
        // and 2 for wrong usage.
        QTest::newRow("imported") << QStringList{"--import-gedcom", "k.ged", "ny"} << 0;
        QTest::newRow("with a root")
            << QStringList{"--import-gedcom", "k.ged", "ny", "--root", "@I9@"} << 0;
        QTest::newRow("existing family") << QStringList{"--import-gedcom", "k.ged", "."} << 1;
        QTest::newRow("missing file") << QStringList{"--import-gedcom", "borta.ged", "ny"} << 1;
        QTest::newRow("no folder") << QStringList{"--import-gedcom", "k.ged"} << 2;
        QTest::newRow("unknown option")
            << QStringList{"--import-gedcom", "k.ged", "ny", "--rot", "@I1@"} << 2;
        QTest::newRow("root without xref")
            << QStringList{"--import-gedcom", "k.ged", "ny", "--root"} << 2;
        QTest::newRow("help") << QStringList{"--import-gedcom", "--help"} << 0;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        // Each row gets a fresh folder, so the "ny" made by one row cannot make another fail.
        QTemporaryDir folder;
        QVERIFY(WriteFile(folder.filePath(QStringLiteral("k.ged")), encoded("UTF-8", "\n")));
        QVERIFY(WriteFile(folder.filePath(QStringLiteral("Kvistal.ini")), "[Owner]\n"));
        const Run run = runKvistal(folder.path(), args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
        // A usage error prints the usage line on stderr.
        if (exitCode == 2)
            QVERIFY(run.err.contains(QStringLiteral("--import-gedcom FIL MAPP")));
        if (exitCode == 1)
            QVERIFY(!run.err.isEmpty());
        const bool made = QFileInfo::exists(folder.filePath(QStringLiteral("ny/Kvdata/Noder.dat")));
        // A family is made only on success with a file and a folder given; the help row has just
        // two arguments.
        QCOMPARE(made, exitCode == 0 && args.size() > 2);
    }

    void helpListsTheImport()
    {
        QTemporaryDir folder;
        const Run run = runKvistal(folder.path(), {QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QStringLiteral("--import-gedcom FIL MAPP")));
        // A top-level option the program does not know is a usage error.
        const Run wrong = runKvistal(folder.path(), {QStringLiteral("--importera")});
        QCOMPARE(wrong.exitCode, 2);
    }

    // What Gramps reads of the re-exported family: the same persons, names, dates and links
    // as in the file we imported, for everyone around the root.
    void grampsReadsTheReExport()
    {
        const QString gramps = QStandardPaths::findExecutable(QStringLiteral("gramps"));
        if (gramps.isEmpty())
            QSKIP("Gramps is not installed (scripts/install-deps installs it)");
        const QString home = m_dir.filePath(QStringLiteral("gramps-hem"));
        QVERIFY(QDir().mkpath(home));
        // Without the cousin marriage: every link then has its place in the tree.
        QStringList lines = familyLines();
        // Britta is taken out of F1 from both ends: the CHIL line in the family and the FAMC line
        // searched for from her own INDI record. With that, no cousin marriage is left.
        lines.removeAt(lines.indexOf(QStringLiteral("1 CHIL @I4@")));
        lines.removeAt(lines.indexOf(QStringLiteral("1 FAMC @F1@"), lines.indexOf("0 @I4@ INDI")));
        const QString source =
            write(QStringLiteral("gramps-källa.ged"), encoded("ANSEL", "\r\n", lines));
        const QString family = m_dir.filePath(QStringLiteral("gramps-släkt"));
        ImportGedcom({source, family, QString()});
        const QString ours = home + QStringLiteral("/vår.ged");
        ExportGedcom({family, QStringLiteral("Karin"), QStringLiteral("Karin Lindström"), ours});

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, config, data and cache all point into the temporary folder, so Gramps writes no
        // settings or trees outside it.
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("GRAMPSHOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        // With DISPLAY removed, Gramps has no display to open a window on.
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        // With Gramps' command line, -y answers its questions yes, -C creates the tree named
        // "Kvistal", -i imports our export and -e writes it out again.
        p.start(gramps, {"-y", "-C", "Kvistal", "-i", ours, "-e", home + "/tillbaka.ged"});
        // Gramps is given up to five minutes to import and export.
        QVERIFY(p.waitForFinished(300000));
        const QString log = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(log));

        // The original is parsed from the same lines in UTF-8, so what is compared does not depend
        // on ANSEL.
        const GedFile original = ::ParseGedcom(encoded("UTF-8", "\n", lines), true);
        const GedFile back = ::ParseGedcom(ReadFile(home + QStringLiteral("/tillbaka.ged")), true);
        QVERIFY2(back.errors.isEmpty(), qPrintable(back.errors.join('\n')));
        // Names as given name and surname, dates and the parent-child links.
        auto people = [](const GedFile &file) {
            QMap<QString, QString> out;
            for (const GedNode *indi : file.recordsOf(QStringLiteral("INDI"))) {
                // Each person becomes "NAME|birth date|death date", with empty parts where an
                // event or its date is missing.
                QStringList facts{indi->childValue(QStringLiteral("NAME"))};
                for (const QString &tag : {QStringLiteral("BIRT"), QStringLiteral("DEAT")}) {
                    const GedNode *e = indi->child(tag);
                    facts << (e ? e->childValue(QStringLiteral("DATE")) : QString());
                }
                // The map is keyed by plain name, so persons are matched by name whatever xrefs
                // Gramps gives them.
                out.insert(PlainName(indi), facts.join(QLatin1Char('|')));
            }
            return out;
        };
        QCOMPARE(people(back), people(original));
        auto parentLinks = [](const GedFile &file) {
            QStringList out;
            for (const GedNode *fam : file.recordsOf(QStringLiteral("FAM"))) {
                for (const GedNode *c : fam->all(QStringLiteral("CHIL"))) {
                    for (const QString &role : {QStringLiteral("HUSB"), QStringLiteral("WIFE")}) {
                        const GedNode *parent = fam->child(role);
                        if (parent)
                            out << PlainName(file.byXref.value(parent->pointer())) +
                                       QStringLiteral(" > ") +
                                       PlainName(file.byXref.value(c->pointer()));
                    }
                }
            }
            // Sorting makes the comparison blind to the order of families and children.
            out.sort();
            return out;
        };
        QCOMPARE(parentLinks(back), parentLinks(original));
    }
};

QTEST_MAIN(TestGedcomImport)
#include "tst_gedcomimport.moc"
