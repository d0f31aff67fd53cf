// The tree store and the node table, checked on the bytes they leave on disk.

#include "DataFolder.h"
#include "Scramble.h"
#include "TestFiles.h"
#include "TreeStore.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

namespace
{

// Lines given in UTF-8 with "|" for the separator byte 0xDB, written in Windows-1252.
QByteArray store(const QStringList &lines)
{
    // Each line, the last included, ends in CR LF, so splitting the result on '\n' leaves the '\r'
    // on every line and one empty piece after the last.
    QByteArray out;
    // The line is taken by value so that the replacement below does not change the caller's list.
    for (QString line : lines) {
        // The replacement comes before encoding so that toWin1252 turns the character 0xDB into
        // the single separator byte; a name holding a real '|' cannot be written with this helper.
        line.replace(QLatin1Char('|'), QChar(0xDB));
        out += toWin1252(line) + "\r\n";
    }
    return out;
}

// Slices record k out of a node-table image: records are 47 bytes each and begin at offset 217, so
// record 2 spans bytes 311 to 357. Past the end of the array, mid returns fewer bytes or none.
QByteArray record(const QByteArray &table, int k)
{
    return table.mid(217 + 47 * k, 47);
}

} // namespace

class TestTreeStore : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves every test function; init empties it before each one so that no
    // file from an earlier test is read back.
    QTemporaryDir m_dir;
    // Handed to each FamilyTree as its data folder, so the Noder.dat and Ndata.dat paths below are
    // the files the tree reads and writes.
    QString dataFolder() const { return m_dir.path(); }
    QString noder() const { return m_dir.filePath(QStringLiteral("Noder.dat")); }
    QString ndata() const { return m_dir.filePath(QStringLiteral("Ndata.dat")); }

private Q_SLOTS:
    // Runs before every test function; it removes only plain files, so a subfolder made by one
    // test would stay.
    void init()
    {
        QDir dir(m_dir.path());
        for (const QString &f : dir.entryList(QDir::Files))
            dir.remove(f);
    }

    // Each row pairs a stored image index with the kind and number the split yields: 1012 gives
    // kind 1 and number 12, 3200 gives kind 3 and number 200, while 6, 0 and 1000 all give kind 0
    // and number 0.
    void splitImageIndex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::newRow("root") << 6 << 0 << 0;
        QTest::newRow("heading") << 0 << 0 << 0;
        QTest::newRow("exactly 1000") << 1000 << 0 << 0;
        QTest::newRow("child 12") << 1012 << 1 << 12;
        QTest::newRow("father 7") << 5007 << 5 << 7;
        QTest::newRow("spouse 200") << 3200 << 3 << 200;
    }
    void splitImageIndex()
    {
        QFETCH(int, value);
        const NodeId id = SplitImageIndex(value);
        QFETCH(int, kind);
        QFETCH(int, number);
        QCOMPARE(id.kind, kind);
        QCOMPARE(id.number, number);
    }

    // The store holds the root with its spouse, children, mother and sibling headings, then
    // top-level Mor and Far headings; writing it back may change only the first line.
    void roundTripKeepsLinesExceptRoot()
    {
        // Thirteen lines, one node each: the count of leading tabs is the depth, and after the
        // separator comes the image index, 0 for a heading.
        const QByteArray original =
            store({QStringLiteral("Gamla roten"), QStringLiteral("\tBarn|0"),
                   QStringLiteral("\t\tAnna|1012"), QStringLiteral("\t\t\tGift med/Sambo|0"),
                   QStringLiteral("\t\t\t\tBörje Ölund|3002"), QStringLiteral("\t\tMor|0"),
                   QStringLiteral("\t\t\tÅsa|4003"), QStringLiteral("\tSyskon|0"),
                   QStringLiteral("\t\tPär €uro|2004"), QStringLiteral("Mor|0"),
                   QStringLiteral("\tKarin|4005"), QStringLiteral("Far|0"),
                   QStringLiteral("\tErik|5007")});
        QVERIFY(WriteFile(noder(), original));
        FamilyTree tree(dataFolder());
        // The name passed to LoadTree replaces the stored root text 'Gamla roten', as the check on
        // the first written line shows.
        QVERIFY(tree.LoadTree(QStringLiteral("Åke")));
        QCOMPARE(tree.nodeCount(), 13);
        QCOMPARE(tree.nodeAt(2)->text(), QStringLiteral("Anna"));
        QCOMPARE(FamilyTree::imageIndexOf(tree.nodeAt(2)), 1012);
        // The root reports RootImageIndex although its line carries no separator or number.
        QCOMPARE(FamilyTree::imageIndexOf(tree.nodeAt(0)), RootImageIndex);
        // The top-level "Mor" after the root's subtree is the root's mother heading.
        QCOMPARE(tree.model()->rowCount(), 3);
        QCOMPARE(tree.model()->item(1)->text(), QStringLiteral("Mor"));
        // SlotTable[n] holds n for each number in use: 3002, 4003, 2004, 4005 and 5007 give 2, 3,
        // 4, 5 and 7, while no line uses number 1, so its slot stays 0.
        for (int n : {2, 3, 4, 5, 7})
            QCOMPARE(int(tree.SlotTable[n]), n);
        QCOMPARE(int(tree.SlotTable[1]), 0);

        tree.WriteTreeStore();
        const QByteArray written = ReadFile(noder());
        // Splitting on '\n' keeps each '\r' on its line, so the comparison covers the CR LF
        // endings byte for byte, the empty last piece included.
        QList<QByteArray> a = original.split('\n'), b = written.split('\n');
        QCOMPARE(b.size(), a.size());
        QCOMPARE(b[0], toWin1252(QStringLiteral("Åke\r")));
        for (int i = 1; i < a.size(); ++i)
            QCOMPARE(b[i], a[i]);
    }

    void rootOnlyStore()
    {
        // A store with only a root line; its text gives way to the name passed to LoadTree.
        QVERIFY(WriteFile(noder(), store({QStringLiteral("Något annat")})));
        FamilyTree tree(dataFolder());
        QVERIFY(tree.LoadTree(QStringLiteral("Anna")));
        QCOMPARE(tree.nodeCount(), 1);
        QCOMPARE(tree.nodeAt(0)->text(), QStringLiteral("Anna"));
        tree.WriteTreeStore();
        // With a single node the written store is just the name and CR LF.
        QCOMPARE(ReadFile(noder()), QByteArray("Anna\r\n"));
    }

    void missingStoreIsFirstStart()
    {
        FamilyTree tree(dataFolder());
        // Without Noder.dat, LoadTree returns false instead of throwing and leaves the model
        // empty; EnsureRootNode then makes the single root a first start needs.
        QVERIFY(!tree.LoadTree(QStringLiteral("Anna")));
        QCOMPARE(tree.nodeCount(), 0);
        tree.EnsureRootNode(QStringLiteral("Anna"));
        QCOMPARE(tree.nodeCount(), 1);
        QCOMPARE(FamilyTree::imageIndexOf(tree.nodeAt(0)), RootImageIndex);
    }

    void lowestFreeNumberFirst()
    {
        QVERIFY(WriteFile(
            noder(),
            store({QStringLiteral("R"), QStringLiteral("\tBarn|0"), QStringLiteral("\t\tA|1001"),
                   QStringLiteral("\t\tC|1003"), QStringLiteral("\t\tD|1004")})));
        FamilyTree tree(dataFolder());
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        // Numbers 1, 3 and 4 are in use, so the lowest free one, 2, gives 1002; 2 is then taken,
        // so the spouse gets 5 as 3005; freeing 3 lets the father take it as 5003. The kinds draw
        // from one pool of numbers.
        QCOMPARE(tree.AllocateNodeNumber(KindChild), 1002);
        QCOMPARE(tree.AllocateNodeNumber(KindSpouse), 3005);
        tree.FreeNodeNumber(3);
        QCOMPARE(tree.AllocateNodeNumber(KindFather), 5003);
    }

    void lastNumbersAndFullTable()
    {
        FamilyTree tree(dataFolder());
        // Marks numbers 1 to 199 as used straight in the slot table, with no store loaded.
        for (int n = 1; n <= 199; ++n)
            tree.SlotTable[n] = char(n);
        // The only free number up to 200 is 200 itself, giving 1200.
        QCOMPARE(tree.AllocateNodeNumber(KindChild), 1200);
        // Every number to 200 in use: no second person on 200; the next is 201, in the form
        // of the numbers above 200.
        QCOMPARE(tree.AllocateNodeNumber(KindChild), 1000201);
        // A father gets the next number, 202, in the same wide form, 5000202.
        QCOMPARE(tree.AllocateNodeNumber(KindFather), 5000202);
    }

    // Each row damages the third line of a store and gives how many nodes are in the model when
    // the error is thrown: a jump from depth 1 to depth 3 stops before the bad line, while a line
    // with a missing or non-numeric index is still counted.
    void damagedStore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("nodesRead");
        QTest::newRow("invalid level") << store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                                                 QStringLiteral("\t\t\tA|1001")})
                                       << 2;
        QTest::newRow("no separator")
            << store({QStringLiteral("R"), QStringLiteral("\tBarn|0"), QStringLiteral("\t\tA1001")})
            << 3;
        QTest::newRow("not a number") << store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                                                QStringLiteral("\t\tA|10x1")})
                                      << 3;
    }
    void damagedStore()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(WriteFile(noder(), bytes));
        // A full-size node table with only the password byte set, to show that the password
        // survives a failed tree load.
        QByteArray table(NodeTableSize, '\0');
        table[202] = 'p';
        QVERIFY(WriteFile(ndata(), table));

        FamilyTree tree(dataFolder());
        bool thrown = false;
        // The damage must surface as a DataError naming Noder.dat; a return without an exception
        // leaves thrown false and fails the test.
        try {
            tree.LoadTree(QStringLiteral("R"));
        } catch (const DataError &e) {
            thrown = true;
            QVERIFY(e.message().contains(QStringLiteral("Noder.dat")));
        }
        QVERIFY(thrown);
        QFETCH(int, nodesRead);
        QCOMPARE(tree.nodeCount(), nodesRead);
        QCOMPARE(tree.StoredPassword, QByteArray("p")); // the password still holds

        // The first write keeps the unreadable files aside instead of overwriting them.
        tree.SaveTree();
        // The first save gives two notices and keeps one copy named Noder.dat.skadad-something
        // holding the damaged bytes unchanged, while the new Noder.dat begins with the root R.
        const QStringList notices = tree.takeNotices();
        QCOMPARE(notices.size(), 2);
        const QStringList kept =
            QDir(dataFolder()).entryList({QStringLiteral("Noder.dat.skadad-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(ReadFile(m_dir.filePath(kept.first())), bytes);
        QVERIFY(ReadFile(noder()).startsWith("R\r\n"));
        // Later writes are ordinary.
        tree.SaveTree();
        // The second save finds nothing to set aside, so it gives no notices.
        QVERIFY(tree.takeNotices().isEmpty());
    }

    // The number after the separator as the stored line gives it: up to six digits, or seven
    // in the wide form of a number above 200; -1 for a line the load calls damaged.
    void storedNumbers_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("imageIndex");
        QTest::addColumn<QString>("name");
        // Worked cases: '001001' reads six digits as 1001; '0001001' has seven digits but is not a
        // wide number, so only the first six, 000100, count and give 100; '10002019' reads the
        // seven wide digits 1000201 and ignores the 9.
        QTest::newRow("child") << QStringLiteral("Anna|1001") << 1001 << QStringLiteral("Anna");
        QTest::newRow("father 200") << QStringLiteral("Per|5200") << 5200 << QStringLiteral("Per");
        QTest::newRow("leading zeros")
            << QStringLiteral("Eva|001001") << 1001 << QStringLiteral("Eva");
        QTest::newRow("seven digits, not wide")
            << QStringLiteral("Eva|0001001") << 100 << QStringLiteral("Eva");
        QTest::newRow("wide") << QStringLiteral("Ola|1000201") << 1000201 << QStringLiteral("Ola");
        QTest::newRow("wide, more after it")
            << QStringLiteral("Ola|10002019") << 1000201 << QStringLiteral("Ola");
        // A wide number whose leading digit names no kind, or whose number part is 0, counts as
        // damage, as does an index that is empty or holds a letter.
        QTest::newRow("wide of no kind") << QStringLiteral("Ola|9000201") << -1 << QString();
        QTest::newRow("wide number 0") << QStringLiteral("Ola|1000000") << -1 << QString();
        QTest::newRow("nothing after it") << QStringLiteral("Ola|") << -1 << QString();
        QTest::newRow("a letter") << QStringLiteral("Ola|10a1") << -1 << QString();
        QTest::newRow("Swedish name")
            << QStringLiteral("Östen Ärlig|2003") << 2003 << QStringLiteral("Östen Ärlig");
    }
    void storedNumbers()
    {
        QFETCH(QString, line);
        QFETCH(int, imageIndex);
        QFETCH(QString, name);
        // The line under test becomes the third node, below a Barn heading under root R.
        QVERIFY(WriteFile(noder(), store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                                          QStringLiteral("\t\t") + line})));
        FamilyTree tree(dataFolder());
        // A wide number without its Ndata3.dat is missing there; only the store counts here.
        bool damaged = false;
        try {
            tree.LoadTree(QStringLiteral("R"));
        } catch (const DataError &e) {
            // Only an error that names Noder.dat counts as damage; an error about any other file
            // leaves damaged false, and the checks on the tree still run.
            damaged = e.message().contains(QStringLiteral("Noder.dat"));
        }
        // A row with a negative expected index must be damaged, and every other row must load.
        QCOMPARE(damaged, imageIndex < 0);
        if (damaged)
            return;
        QCOMPARE(tree.nodeCount(), 3);
        QCOMPARE(FamilyTree::imageIndexOf(tree.nodeAt(2)), imageIndex);
        QCOMPARE(tree.nodeAt(2)->text(), name);
    }

    // A node without children tells a view so (it keeps no expansion for it); the flag
    // follows its children as they come and go, and setting flags never fixes it.
    void childlessNodeSaysSo()
    {
        FamilyTree tree(dataFolder());
        tree.EnsureRootNode(QStringLiteral("R"));
        // A heading made with image index 0; appending it under the root gives the root a child
        // and leaves the heading childless.
        QStandardItem *heading = FamilyTree::makeNode(QStringLiteral("Barn"), 0);
        tree.nodeAt(0)->appendRow(heading);
        // The flag is read from the model on each call, so it shows what a view would be told at
        // that moment.
        const auto never = [&](const QStandardItem *node) {
            return tree.model()->flags(node->index()).testFlag(Qt::ItemNeverHasChildren);
        };
        QVERIFY(!never(tree.nodeAt(0)));
        QVERIFY(never(heading));
        QVERIFY(tree.model()->flags(heading->index()).testFlag(Qt::ItemIsSelectable));
        heading->appendRow(FamilyTree::makeNode(QStringLiteral("Märta"), 1001));
        QVERIFY(!never(heading));
        QVERIFY(never(heading->child(0)));
        heading->setFlags(heading->flags()); // as read while childless would carry it
        // Whatever the setFlags call above stored, removing the last child must bring the flag
        // back.
        heading->removeRow(0);
        QVERIFY(never(heading));
        heading->setFlags(heading->flags());
        // Flags copied while the heading was childless must not keep the flag once a child
        // arrives.
        heading->appendRow(FamilyTree::makeNode(QStringLiteral("Märta"), 1001));
        QVERIFY(!never(heading));
    }

    // At the program's end a large tree is left to the process end, a small one freed.
    void largeTreeLeftAtExit_data()
    {
        QTest::addColumn<int>("headings");
        QTest::addColumn<bool>("left");
        QTest::newRow("small") << 10 << false;
        // The large row uses exactly LeftAtExitNodes headings, so with the root the tree has one
        // node more than that.
        QTest::newRow("large") << FamilyTree::LeftAtExitNodes << true;
    }
    void largeTreeLeftAtExit()
    {
        QFETCH(int, headings);
        QFETCH(bool, left);
        // A QPointer turns null when the model is destroyed, so after the scope it tells whether
        // the tree's destructor freed the model.
        QPointer<QStandardItemModel> model;
        QStandardItem *last = nullptr;
        {
            FamilyTree tree(dataFolder());
            tree.EnsureRootNode(QStringLiteral("R"));
            for (int k = 0; k < headings; ++k) {
                last = FamilyTree::makeNode(QStringLiteral("Barn"), 0);
                tree.nodeAt(0)->appendRow(last);
            }
            model = tree.model();
            // The choice between freeing and leaving is made here, while the tree is alive; the
            // destructor at the closing brace acts on it.
            tree.leaveNodesAtExit();
            // Still the whole tree until it goes.
            QCOMPARE(tree.positionOf(last), headings);
        }
        // The small tree frees its model and the large one leaves it, so the pointer stays set
        // only in the large case.
        QCOMPARE(!model.isNull(), left);
        if (left) {
            // A change now reaches nothing of the gone tree (the sanitized build would see it).
            last->appendRow(FamilyTree::makeNode(QStringLiteral("Märta"), 1001));
            QCOMPARE(last->rowCount(), 1);
        }
    }

    // Builds root Anna, heading Barn and person Per, so Per sits at position 2 and his details go
    // to record 2.
    void nodeTableLayout()
    {
        FamilyTree tree(dataFolder());
        tree.EnsureRootNode(QStringLiteral("Anna"));
        auto *barn = FamilyTree::makeNode(QStringLiteral("Barn"), 0);
        tree.model()->item(0)->appendRow(barn);
        barn->appendRow(FamilyTree::makeNode(QStringLiteral("Per"), 1001));
        // Number 1 is marked in use so that byte 1 of the file shows the slot table.
        tree.SlotTable[1] = 1;
        tree.StoredPassword = ScrambleText("abcd");
        // Born, died and occupation; the occupation has 26 characters, more than its field holds.
        tree.setDetailsAt(2, {QStringLiteral("1950-01-02"), QString(),
                              QStringLiteral("Skogsarbetare och snickare")});
        tree.WriteNodeTable();

        const QByteArray bytes = ReadFile(ndata());
        // 9664 bytes is 217 + 47 × 201, the header plus records 0 to 200, all written though only
        // three nodes exist.
        QCOMPARE(bytes.size(), 9664);
        // Byte n of the header holds SlotTable[n]; byte 201 is 0, the scrambled password follows
        // from 202, and the bytes after it up to 215 are zero.
        QCOMPARE(int(bytes[1]), 1);
        QCOMPARE(int(bytes[201]), 0);
        QCOMPARE(bytes.mid(202, 4), ScrambleText("abcd"));
        QCOMPARE(bytes.mid(206, 10), QByteArray(10, '\0'));
        // A record holds three fields, each a length byte followed by room for text: born at 0
        // with 12 bytes, died at 13 with 12 bytes, occupation at 26 with 20 bytes.
        const QByteArray rec = record(bytes, 2);
        QCOMPARE(int(rec[0]), 10);
        QCOMPARE(rec.mid(1, 10), QByteArray("1950-01-02"));
        QCOMPARE(int(rec[13]), 0);
        // The occupation is cut to its 20 bytes, 'Skogsarbetare och sn', and its length byte says
        // 20.
        QCOMPARE(int(rec[26]), 20);
        QCOMPARE(rec.mid(27, 20), QByteArray("Skogsarbetare och sn"));

        // A new tree with only a root reads the password back; record 0 was written empty, so the
        // root has no birth date.
        FamilyTree again(dataFolder());
        again.EnsureRootNode(QStringLiteral("Anna"));
        again.ReadNodeTable();
        QCOMPARE(again.StoredPassword, ScrambleText("abcd"));
        QCOMPARE(again.detailsAt(0).born, QString());
    }

    void passwordFieldBytes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("field"); // offsets 201..215 of Ndata.dat
        QTest::newRow("Elsa") << QStringLiteral("Elsa")
                              << QByteArray::fromHex("004C747C6B00000000000000000000");
        QTest::newRow("escape byte")
            << QStringLiteral("Pelleö") << QByteArray::fromHex("00576D757670FFF600000000000000");
        QTest::newRow("twelve bytes") << QStringLiteral("Kristoffer B")
                                      << QByteArray::fromHex("00527A727D7F7B7374748231540000");
        QTest::newRow("only twelve kept") << QStringLiteral("Anna-Karolina!")
                                          << QByteArray::fromHex("004876776B38576E807E7C7A800000");
    }

    void passwordFieldBytes()
    {
        // The stored password's bytes exactly as every installation has them on disk.
        QFETCH(QString, password);
        QFETCH(QByteArray, field);
        FamilyTree tree(dataFolder());
        tree.EnsureRootNode(QStringLiteral("Elsa"));
        // The password is converted to Windows-1252 before scrambling, so a character such as ö
        // enters as one byte.
        tree.StoredPassword = ScrambleText(toWin1252(password));
        tree.WriteNodeTable();
        // Only the 15 bytes from offset 201 to 215 are compared, starting with the zero byte at
        // 201.
        QCOMPARE(ReadFile(ndata()).mid(201, 15), field);

        FamilyTree again(dataFolder());
        again.EnsureRootNode(QStringLiteral("Elsa"));
        again.ReadNodeTable();
        // Reading back drops the leading byte at 201 and every zero byte, so the password is what
        // remains of the field.
        QCOMPARE(again.StoredPassword, field.mid(1).replace(QByteArray(1, '\0'), QByteArray()));
    }

    void emptyPasswordAndShortFile()
    {
        // An all-zero table of full size reads as no password at all.
        QByteArray table(NodeTableSize, '\0');
        QVERIFY(WriteFile(ndata(), table));
        FamilyTree tree(dataFolder());
        tree.EnsureRootNode(QStringLiteral("R"));
        tree.ReadNodeTable();
        QVERIFY(tree.StoredPassword.isEmpty());

        // A file cut inside the first record is damaged, but what it has is read, so that
        // its password still holds; the rest stays zero.
        QByteArray shortTable(217 + 5, '\0');
        shortTable[3] = 3;
        shortTable[202] = 'x';
        shortTable[217] = 1;
        shortTable[218] = '1';
        QVERIFY(WriteFile(ndata(), shortTable));
        // The short file throws, yet what was read before its end stays in the tree, as the three
        // checks below show.
        QVERIFY_THROWS_EXCEPTION(DataError, tree.ReadNodeTable());
        QCOMPARE(int(tree.SlotTable[3]), 3);
        QCOMPARE(tree.StoredPassword, QByteArray("x"));
        QCOMPARE(tree.detailsAt(0).born, QStringLiteral("1"));
    }

    void remainsAfterLengthAreKept()
    {
        // Bytes after a field's length belong to nobody but are written back unchanged.
        QByteArray table(NodeTableSize, '\0');
        // Record 0: born length 4 with 1901 and X filler, died length 2 with 12 and Y filler,
        // occupation length 3 with abc, then 17 bytes of Q, 1 + 12 + 1 + 12 + 1 + 3 + 17 = 47 in
        // all.
        const QByteArray rec = QByteArray("\x04"
                                          "1901XXXXXXXX"
                                          "\x02"
                                          "12YYYYYYYYYY"
                                          "\x03"
                                          "abc") +
                               QByteArray(17, 'Q');
        QCOMPARE(rec.size(), 47);
        table.replace(217, 47, rec);
        QVERIFY(WriteFile(noder(), store({QStringLiteral("R")})));
        QVERIFY(WriteFile(ndata(), table));
        FamilyTree tree(dataFolder());
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        QCOMPARE(tree.detailsAt(0).born, QStringLiteral("1901"));
        // Only the born field changes, to '19'; died and occupation are passed back as read.
        tree.setDetailsAt(
            0, {QStringLiteral("19"), tree.detailsAt(0).died, tree.detailsAt(0).occupation});
        tree.WriteNodeTable();
        const QByteArray out = record(ReadFile(ndata()), 0);
        // The length byte drops to 2 and '19' is written over the first two bytes, so the field
        // still reads '1901XXXXXXXX' byte for byte; everything from offset 13 matches the input, Q
        // filler included.
        QCOMPARE(out.mid(0, 13), QByteArray("\x02"
                                            "1901XXXXXXXX"));
        QCOMPARE(out.mid(13), rec.mid(13));
    }

    void recordsFollowTheirPersons()
    {
        QVERIFY(WriteFile(noder(),
                          store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                                 QStringLiteral("\t\tA|1001"), QStringLiteral("\t\tB|1002")})));
        QByteArray table(NodeTableSize, '\0');
        // Record 3 belongs to B's position after R, Barn and A, and gets born 1930.
        table.replace(217 + 47 * 3, 5,
                      QByteArray("\x04"
                                 "1930"));
        QVERIFY(WriteFile(ndata(), table));
        FamilyTree tree(dataFolder());
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        QCOMPARE(tree.detailsAt(3).born, QStringLiteral("1930"));
        // A spouse of A enters the tree before B.
        QStandardItem *a = tree.nodeAt(2);
        auto *heading = FamilyTree::makeNode(QStringLiteral("Gift med/Sambo"), 0);
        a->appendRow(heading);
        heading->appendRow(FamilyTree::makeNode(QStringLiteral("S"), 3003));
        // The heading and the spouse take positions 3 and 4 after A, which pushes B to 5.
        QCOMPARE(tree.nodeAt(5)->text(), QStringLiteral("B"));
        tree.WriteNodeTable();
        const QByteArray bytes = ReadFile(ndata());
        // Records are laid out by current position, so record 3, now the heading's, is empty and
        // B's details move to record 5.
        QCOMPARE(record(bytes, 3), QByteArray(47, '\0'));
        QCOMPARE(record(bytes, 5).left(5), QByteArray("\x04"
                                                      "1930"));
    }

    void namesFoundWithoutRegardToCase_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("found");
        // A folder in another case is also returned. With two files that differ from the name only
        // in case, the first in byte order wins: 'NODER.dat' sorts before 'noder.DAT' because
        // upper-case letters come first. With no match the requested name is returned, joined to
        // the folder.
        QTest::newRow("as asked") << QStringList{QStringLiteral("Noder.dat")}
                                  << QStringLiteral("Noder.dat");
        QTest::newRow("other case")
            << QStringList{QStringLiteral("NODER.DAT")} << QStringLiteral("NODER.DAT");
        QTest::newRow("a folder") << QStringList{QStringLiteral("NODER.DAT/")}
                                  << QStringLiteral("NODER.DAT");
        QTest::newRow("two others: the first in plain order")
            << QStringList{QStringLiteral("noder.DAT"), QStringLiteral("NODER.dat")}
            << QStringLiteral("NODER.dat");
        QTest::newRow("missing") << QStringList{QStringLiteral("Noder.dat2")}
                                 << QStringLiteral("Noder.dat");
    }
    void namesFoundWithoutRegardToCase()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        QTemporaryDir folder;
        for (const QString &name : present) {
            // A name ending in '/' means a folder is made in place of a file.
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(folder.path()).mkdir(name.chopped(1)));
            else
                QVERIFY(WriteFile(folder.filePath(name), "x"));
        }
        QCOMPARE(FindFileNoCase(folder.path(), QStringLiteral("Noder.dat")),
                 folder.filePath(found));
    }

    void loadedNodesTellTheirChanges()
    {
        // The tree is built apart and put into the model at once: every node below must
        // still tell a view of its changes, and stay a node that is chosen, not edited.
        QVERIFY(WriteFile(
            noder(),
            store({QStringLiteral("R"), QStringLiteral("\tBarn|0"), QStringLiteral("\t\tA|1001"),
                   QStringLiteral("\t\t\tMor|0"), QStringLiteral("\t\t\t\tM|4002")})));
        FamilyTree tree(dataFolder());
        // The store puts M, image index 4002, four levels down, at position 4.
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        QStandardItem *deepest = tree.nodeAt(4);
        QCOMPARE(deepest->text(), QStringLiteral("M"));
        QCOMPARE(FamilyTree::imageIndexOf(deepest), 4002);
        QCOMPARE(deepest->model(), tree.model());
        QVERIFY(!(tree.model()->flags(deepest->index()) & Qt::ItemIsEditable));
        QVERIFY(tree.model()->flags(deepest->index()) & Qt::ItemIsSelectable);
        // Counts dataChanged signals to show that a text change on a loaded node reaches the
        // model's views.
        QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
        deepest->setText(QStringLiteral("Maria"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<QModelIndex>(), deepest->index());
        deepest->setText(QStringLiteral("Maria")); // the same text is no change
        QCOMPARE(changed.size(), 1);
        QCOMPARE(tree.model()->data(deepest->index()).toString(), QStringLiteral("Maria"));
    }

    void positionsFollowEveryChange()
    {
        // Positions are kept between calls; after each kind of change they must match a
        // fresh walk of the tree.
        FamilyTree tree(dataFolder());
        tree.EnsureRootNode(QStringLiteral("R"));
        QStandardItem *root = tree.nodeAt(0);
        auto *heading = FamilyTree::makeNode(QStringLiteral("Barn"), 0);
        root->appendRow(heading);
        for (const char *name : {"A", "B", "C"})
            heading->appendRow(FamilyTree::makeNode(QString::fromLatin1(name), 1001));
        // Checks both directions for each node: position k gives the node with that text, and that
        // node reports position k; one past the end must give null.
        const auto expectOrder = [&](const QStringList &texts) {
            QCOMPARE(tree.nodeCount(), texts.size());
            for (int k = 0; k < texts.size(); ++k) {
                QStandardItem *node = tree.nodeAt(k);
                QVERIFY(node);
                QCOMPARE(node->text(), texts[k]);
                QCOMPARE(tree.positionOf(node), k);
            }
            QCOMPARE(tree.nodeAt(texts.size()), nullptr);
        };
        expectOrder({"R", "Barn", "A", "B", "C"});

        QStandardItem *b = heading->child(1);
        // B2 goes under B and so comes right after B in the walk, before C.
        b->appendRow(FamilyTree::makeNode(QStringLiteral("B2"), 3002));
        expectOrder({"R", "Barn", "A", "B", "B2", "C"});

        heading->insertRow(0, FamilyTree::makeNode(QStringLiteral("Först"), 1003));
        expectOrder({"R", "Barn", "Först", "A", "B", "B2", "C"});

        const QList<QStandardItem *> taken = heading->takeRow(2); // B with B2
        // A node taken out of the tree with its child has no position.
        QCOMPARE(tree.positionOf(taken.first()), -1);
        expectOrder({"R", "Barn", "Först", "A", "C"});
        // Put back under the root after Barn's subtree, B and then B2 come last in the walk.
        root->appendRow(taken);
        expectOrder({"R", "Barn", "Först", "A", "C", "B", "B2"});

        heading->removeRow(0);
        expectOrder({"R", "Barn", "A", "C", "B", "B2"});

        // clear empties the model; the old root pointer no longer has a position and no node
        // remains.
        tree.clear();
        QCOMPARE(tree.positionOf(root), -1);
        expectOrder({});
    }

    void beyondTheTable()
    {
        // Persons beyond tree position 200 keep their details in the extra file.
        QStringList lines{QStringLiteral("R"), QStringLiteral("\tBarn|0")};
        // P1 to P200, numbered 1001 to 1200, fill positions 2 to 201, so the tree holds 202 nodes
        // and P200 sits at 201.
        for (int n = 1; n <= 200; ++n)
            lines << QStringLiteral("\t\tP%1|%2").arg(n).arg(1000 + n);
        QVERIFY(WriteFile(noder(), store(lines)));
        FamilyTree tree(dataFolder());
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        QCOMPARE(tree.nodeCount(), 202);
        // Position 201 lies past the last record in Ndata.dat, and position 200 is that last
        // record.
        tree.setDetailsAt(201, {QStringLiteral("2001"), QString(), QStringLiteral("Pilot")});
        tree.setDetailsAt(200, {QStringLiteral("2000"), QString(), QString()});
        tree.SaveTree();
        // Ndata.dat keeps its fixed size; the extra file holds 48 bytes, one leading byte and one
        // 47-byte record, and that byte is 200, the number in P200's 1200.
        QCOMPARE(ReadFile(ndata()).size(), 9664);
        const QByteArray extra = ReadFile(tree.extraRecordsPath());
        QCOMPARE(extra.size(), 48);
        QCOMPARE(int(uchar(extra[0])), 200);

        FamilyTree again(dataFolder());
        // A new load must read both files, so positions 200 and 201 both get their details back.
        QVERIFY(again.LoadTree(QStringLiteral("R")));
        QCOMPARE(again.detailsAt(201).born, QStringLiteral("2001"));
        QCOMPARE(again.detailsAt(201).occupation, QStringLiteral("Pilot"));
        QCOMPARE(again.detailsAt(200).born, QStringLiteral("2000"));
    }

    void fileNamesWithoutRegardToCase()
    {
        // The store exists only in lower case.
        QVERIFY(
            WriteFile(m_dir.filePath(QStringLiteral("noder.dat")), store({QStringLiteral("R")})));
        FamilyTree tree(dataFolder());
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        // Writing must reuse the existing 'noder.dat'; no second file named exactly Noder.dat may
        // appear.
        tree.WriteTreeStore();
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("noder.dat"))));
        QVERIFY(!QDir(dataFolder()).entryList(QDir::Files).contains(QStringLiteral("Noder.dat")));
    }

    void plainTreeForThePrintout()
    {
        QVERIFY(WriteFile(noder(), store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                                          QStringLiteral("\t\tÅsa|1001")})));
        FamilyTree tree(dataFolder());
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        // WritePlainTree writes the same tree to the same Noder.dat with names only, no separator
        // or number, still in Windows-1252 with CR LF.
        tree.WritePlainTree();
        QCOMPARE(ReadFile(noder()), QByteArray("R\r\n\tBarn\r\n\t\t\xC5sa\r\n"));
        // Writing the store again restores the separators and numbers, so the plain form loses
        // nothing the tree holds.
        tree.WriteTreeStore();
        QCOMPARE(ReadFile(noder()), store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                                           QStringLiteral("\t\tÅsa|1001")}));
    }
};

// Builds main around a QCoreApplication, which is enough for the item models used here.
QTEST_GUILESS_MAIN(TestTreeStore)
#include "tst_treestore.moc"
