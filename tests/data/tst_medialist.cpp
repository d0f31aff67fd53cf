// The film and sound lists: their file format on disk and the rules for their rows.

#include "MediaList.h"
#include "TestFiles.h"
#include "Win1252.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

namespace
{

// Tests the film and sound lists held in MediaList, a grid whose row 0 holds the heading and whose
// later rows hold a caption in column 0 and a file path in column 1. LoadListFile reads a file of
// two count lines followed by the cells row by row in Windows-1252 text. It returns Loaded,
// Missing or Invalid, and it leaves the list unchanged unless it loaded. SaveListFile writes CR LF
// lines and drops the trailing rows that have no caption. The free helpers decide blankness, file
// name parts, duplicate files and the first free row, find which lists an anniversary folder
// holds, and find moved media again next to the list.
MediaList listOf(const QStringList &captionsAndPaths, const QString &heading = QStringLiteral("H"))
{
    MediaList list;
    list.setCell(0, 0, heading);
    // One heading row plus one row per caption and path pair; a last element without a partner is
    // skipped by the loop's condition.
    list.setRowCount(1 + captionsAndPaths.size() / 2);
    for (int i = 0; i + 1 < captionsAndPaths.size(); i += 2) {
        list.setCell(0, 1 + i / 2, captionsAndPaths[i]);
        list.setCell(1, 1 + i / 2, captionsAndPaths[i + 1]);
    }
    return list;
}

} // namespace

class TestMediaList : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void blankTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("blank");
        // Each bound is its own rule, and the rows pin it case by case. Under CaptionBound a lone
        // blank or a text that starts with a tab is blank, but two blanks or a blank followed by a
        // letter are not. Under PathBound one or two blanks, or a blank then a tab, are blank,
        // while three blanks or a blank followed by a letter are not.
        const QString one = CaptionBound;
        const QString two = PathBound;
        QTest::newRow("empty, one blank") << QString() << one << true;
        QTest::newRow("a blank, one blank") << " " << one << true;
        QTest::newRow("tab first, one blank") << "\tBröllop" << one << true;
        QTest::newRow("two blanks, one blank") << "  " << one << false;
        QTest::newRow("letter, one blank") << "a" << one << false;
        QTest::newRow("blank then letter, one blank") << " a" << one << false;
        QTest::newRow("empty, two blanks") << QString() << two << true;
        QTest::newRow("a blank, two blanks") << " " << two << true;
        QTest::newRow("two blanks, two blanks") << "  " << two << true;
        QTest::newRow("blank and tab, two blanks") << " \tx" << two << true;
        QTest::newRow("blank then letter, two blanks") << " a" << two << false;
        QTest::newRow("three blanks, two blanks") << "   " << two << false;
        QTest::newRow("a path, two blanks") << "C:\\film.avi" << two << false;
    }
    void blankTest()
    {
        QFETCH(QString, text);
        QFETCH(QString, bound);
        QFETCH(bool, blank);
        QCOMPARE(IsBlankText(text, bound), blank);
    }

    void fileNamePart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows path") << "C:\\Kvistal\\Kvdata\\Nod3\\bem0\\filmer\\Bröllop 1962.avi"
                                      << "Bröllop 1962.avi";
        QTest::newRow("linux path") << "/home/åsa/Kvdata/Nod3/bem0/ljud/mormor.wav"
                                    << "mormor.wav";
        // Whichever separator, slash or backslash, comes last marks where the name starts, so
        // mixed paths work in both orders.
        QTest::newRow("mixed, slash last") << "D:\\filmer/jul.mp4"
                                           << "jul.mp4";
        QTest::newRow("mixed, backslash last") << "/mnt/usb\\jul.mp4"
                                               << "jul.mp4";
        // With no separator the name is taken from the third character on, so film.avi gives
        // lm.avi and a two-character text gives an empty name.
        QTest::newRow("no separator: from the third character") << "film.avi"
                                                                << "lm.avi";
        QTest::newRow("separator second") << "a\\b.wav"
                                          << "b.wav";
        QTest::newRow("ends with separator") << "C:\\filmer\\"
                                             << "";
        QTest::newRow("two characters") << "ab"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fileNamePart()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(FileNamePart(path), name);
    }

    void isFileListed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("listed");
        // Only the file name part is compared, case-sensitively, with the name part of each row's
        // path, so a file of the same name in another folder counts as listed.
        QTest::newRow("same name elsewhere") << "/media/usb/Bröllop.avi" << true;
        QTest::newRow("same name, windows path") << "E:\\gamla\\jul.mp4" << true;
        QTest::newRow("case differs") << "/media/usb/bröllop.avi" << false;
        QTest::newRow("name not there") << "/media/usb/dop.avi" << false;
        QTest::newRow("blank path") << " " << false;
        // The heading row is no file, and a row whose path is blank holds none.
        QTest::newRow("heading text") << "/x/Annas filmer" << false;
        // The utan row's path starts with a blank and a tab, which PathBound treats as blank, so
        // that row holds no file.
        QTest::newRow("row with blank path") << "/x/utan" << false;
    }
    void isFileListed()
    {
        QFETCH(QString, path);
        QFETCH(bool, listed);
        MediaList list =
            listOf({"Bröllopet", "C:\\Kvdata\\Nod1\\bem0\\filmer\\Bröllop.avi", "Julafton",
                    "/hem/Kvdata/Nod1/bem0/filmer/jul.mp4", "utan", " \t/utan"},
                   QStringLiteral("x/Annas filmer"));
        QCOMPARE(IsFileListed(list, path), listed);
    }

    void firstFreeListRow_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rowCount");
        // The first row from 1 with a blank caption is returned. When none is blank, a row is
        // added at the end, so a, with 2 rows, gives row 2 and 3 rows.
        QTest::newRow("new list") << QStringList{""} << 1 << 2;
        QTest::newRow("one used, none free") << QStringList{"a"} << 2 << 3;
        QTest::newRow("free row at the end") << QStringList{"a", "b", ""} << 3 << 4;
        QTest::newRow("blank caption counts as free") << QStringList{"a", " ", "c"} << 2 << 4;
    }
    void firstFreeListRow()
    {
        QFETCH(QStringList, captions);
        QFETCH(int, row);
        QFETCH(int, rowCount);
        MediaList list;
        list.setRowCount(1 + captions.size());
        for (int i = 0; i < captions.size(); ++i)
            list.setCell(0, 1 + i, captions[i]);
        QCOMPARE(FirstFreeListRow(list), row);
        QCOMPARE(list.rowCount(), rowCount);
    }

    // A list file written by the program before reads back and writes the same bytes.
    void roundTripKeepsBytes()
    {
        // Two columns and three rows, then the heading row with an empty path cell, then two
        // caption and path rows; the letters outside ASCII are stored in Windows-1252.
        const QByteArray bytes =
            "2\r\n3\r\n" + toWin1252(QStringLiteral("Åsas filmer")) + "\r\n\r\n" +
            toWin1252(QStringLiteral("Bröllopet i Öje")) +
            "\r\nC:\\Kvistal\\Kvdata\\Nod0\\bem0\\filmer\\" +
            toWin1252(QStringLiteral("bröllop.avi")) +
            "\r\nJulafton\r\nC:\\Kvistal\\Kvdata\\Nod0\\bem0\\filmer\\jul.mpg\r\n";
        const QString file = path(QStringLiteral("roundtrip/film.dat"));
        QVERIFY(WriteFile(file, bytes));
        MediaList list;
        // Loading in edit mode keeps the heading exactly, so the save can reproduce the same
        // bytes.
        QCOMPARE(LoadListFile(file, list, true), ListFileResult::Loaded);
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.cell(0, 0), QStringLiteral("Åsas filmer"));
        QCOMPARE(list.cell(0, 1), QStringLiteral("Bröllopet i Öje"));
        QCOMPARE(FileNamePart(list.cell(1, 1)), QStringLiteral("bröllop.avi"));
        QVERIFY(SaveListFile(path(QStringLiteral("roundtrip/copy.dat")), list));
        QCOMPARE(ReadFile(path(QStringLiteral("roundtrip/copy.dat"))), bytes);
    }

    void viewModeHeading_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QString>("heading");
        // Outside edit mode the loader adds a click hint to the heading cell; in edit mode it is
        // left as stored.
        QTest::newRow("view mode") << false << "Annas filmer /klicka";
        QTest::newRow("edit mode") << true << "Annas filmer";
    }
    void viewModeHeading()
    {
        QFETCH(bool, editMode);
        QFETCH(QString, heading);
        const QString file = path(QStringLiteral("heading/film.dat"));
        QVERIFY(WriteFile(file, "2\r\n2\r\nAnnas filmer\r\n\r\nDopet\r\n/x/dop.avi\r\n"));
        MediaList list;
        QCOMPARE(LoadListFile(file, list, editMode), ListFileResult::Loaded);
        QCOMPARE(list.cell(0, 0), heading);
        QCOMPARE(list.cell(1, 1), QStringLiteral("/x/dop.avi"));
    }

    // Counts larger than the lines: the missing cells are empty, and the rows without a
    // caption are not written back.
    void shortAndTrailingRows_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("written");
        // The count says 5 rows, but rows without a caption at the end are dropped, so 2 rows are
        // written.
        QTest::newRow("empty rows at the end")
            << QByteArray("2\r\n5\r\nH\r\n\r\nA\r\n/a.wav\r\n\r\n\r\n\r\n\r\n\r\n\r\n")
            << QByteArray("2\r\n2\r\nH\r\n\r\nA\r\n/a.wav\r\n");
        // The count is 4, but the lines end after caption B, so B's path is empty and the
        // captionless fourth row is dropped, giving 3.
        QTest::newRow("file shorter than its count")
            << QByteArray("2\r\n4\r\nH\r\n\r\nA\r\n/a.wav\r\nB\r\n")
            << QByteArray("2\r\n3\r\nH\r\n\r\nA\r\n/a.wav\r\nB\r\n\r\n");
        // Bare line feeds are accepted on reading, and the save always writes CR LF.
        QTest::newRow("line feeds only") << QByteArray("2\n2\nH\n\nA\n/a.wav\n")
                                         << QByteArray("2\r\n2\r\nH\r\n\r\nA\r\n/a.wav\r\n");
        // The captionless row with /gone.wav is dropped, while row C after it is kept and moves
        // up.
        QTest::newRow("a row without caption between two") // the later row is not lost
            << QByteArray("2\r\n4\r\nH\r\n\r\n\r\n/gone.wav\r\nC\r\n/c.wav\r\n")
            << QByteArray("2\r\n2\r\nH\r\n\r\nC\r\n/c.wav\r\n");
    }
    void shortAndTrailingRows()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, written);
        const QString file = path(QStringLiteral("rows/ljud.dat"));
        QVERIFY(WriteFile(file, stored));
        MediaList list;
        QCOMPARE(LoadListFile(file, list, true), ListFileResult::Loaded);
        QVERIFY(SaveListFile(file, list));
        QCOMPARE(ReadFile(file), written);
        // Two count lines plus two lines per row, minus the heading row: six line ends give 6 / 2
        // - 1 = 2 rows.
        QCOMPARE(list.rowCount(), written.count("\n") / 2 - 1);
    }

    void badCounts_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("words") << QByteArray("två\r\ntre\r\nH\r\n");
        QTest::newRow("second line not a number") << QByteArray("2\r\nx\r\nH\r\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("negative rows") << QByteArray("2\r\n-1\r\n");
        // A row count this large is refused as invalid rather than used to size the grid.
        QTest::newRow("absurd row count") << QByteArray("2\r\n2000000000\r\n");
        QTest::newRow("no columns") << QByteArray("0\r\n2\r\n");
    }
    void badCounts()
    {
        QFETCH(QByteArray, stored);
        const QString file = path(QStringLiteral("bad/film.dat"));
        QVERIFY(WriteFile(file, stored));
        MediaList list = listOf({"Kvar", "/kvar.avi"});
        QString error;
        // Every malformed file gives Invalid with a message containing the given phrase; the list
        // keeps its old rows and the file is not rewritten.
        QCOMPARE(LoadListFile(file, list, true, &error), ListFileResult::Invalid);
        QVERIFY2(error.contains(QStringLiteral("går inte att läsa")), qPrintable(error));
        QCOMPARE(list.cell(0, 1), QStringLiteral("Kvar"));
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(ReadFile(file), stored);
    }

    void missingFile()
    {
        MediaList list = listOf({"Kvar", "/kvar.avi"});
        // A missing file is reported as Missing, not as Invalid, and leaves the list as it was.
        QCOMPARE(LoadListFile(path(QStringLiteral("inget/film.dat")), list, false),
                 ListFileResult::Missing);
        QCOMPARE(list.cell(0, 1), QStringLiteral("Kvar"));
        QCOMPARE(list.cell(0, 0), QStringLiteral("H"));
    }

    // A write that cannot happen says so and leaves the list in memory as it was.
    void saveFailureReported()
    {
        MediaList list = listOf({"A", "/a.wav"});
        QString error;
        // The folder saknas/ljud does not exist, and the save must fail with a message rather than
        // create it.
        QVERIFY(!SaveListFile(path(QStringLiteral("saknas/ljud/ljud.dat")), list, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(list.rowCount(), 2);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("saknas"))));
    }

    void checkMediaLists_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("films");
        QTest::addColumn<bool>("sounds");
        QTest::newRow("none") << QStringList{} << false << false;
        QTest::newRow("films") << QStringList{"filmer/film.dat"} << true << false;
        QTest::newRow("sounds") << QStringList{"ljud/ljud.dat"} << false << true;
        QTest::newRow("both") << QStringList{"filmer/film.dat", "ljud/ljud.dat"} << true << true;
        QTest::newRow("copies without list")
            << QStringList{"filmer/a.avi", "ljud/b.wav"} << false << false;
    }
    void checkMediaLists()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, films);
        QFETCH(bool, sounds);
        QTemporaryDir anniversary;
        for (const QString &f : files)
            QVERIFY(WriteFile(anniversary.filePath(f), "2\r\n2\r\n"));
        const MediaListsPresent present = CheckMediaLists(anniversary.path());
        QCOMPARE(present.films, films);
        QCOMPARE(present.sounds, sounds);
    }

    void resolveMediaPath_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // relative to the temporary folder
        // A stored path that still exists is returned as it is.
        QTest::newRow("stored path exists") << "@/here/filmer/a.avi"
                                            << "here/filmer/a.avi";
        // Otherwise the file name part, found with either separator, is looked up in the list's
        // own folder, so a Windows path or a moved folder is found again.
        QTest::newRow("moved from windows") << "C:\\Kvistal\\Kvdata\\Nod1\\bem0\\filmer\\b.avi"
                                            << "list/filmer/b.avi";
        QTest::newRow("moved folder") << "/old/place/filmer/b.avi"
                                      << "list/filmer/b.avi";
        // When the file is nowhere, the stored path comes back unchanged.
        QTest::newRow("nowhere") << "/old/place/filmer/c.avi"
                                 << "/old/place/filmer/c.avi";
    }
    void resolveMediaPath()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(WriteFile(root.filePath(QStringLiteral("here/filmer/a.avi")), "a"));
        QVERIFY(WriteFile(root.filePath(QStringLiteral("list/filmer/b.avi")), "b"));
        // The @ mark is replaced by the temporary folder, so the row names a file that really
        // exists.
        stored.replace(QStringLiteral("@"), root.path());
        const QString want =
            expected.startsWith(QLatin1Char('/')) ? expected : root.filePath(expected);
        QCOMPARE(ResolveMediaPath(stored, root.filePath(QStringLiteral("list/filmer"))), want);
    }
};

QTEST_GUILESS_MAIN(TestMediaList)
#include "tst_medialist.moc"
