// Families beyond 200 persons: numbers above 200 in their own form and file, families up to
// 201 persons written exactly as before, and damaged files of a large family kept aside.

#include "BigFamilies.h"
#include "DataFolder.h"
#include "Families.h"
#include "MainState.h"
#include "TestFiles.h"
#include "TreeStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace kv;

namespace
{

// Tests numbering of family members beyond 200. An image index packs a kind and a number, written
// as kind*1000+number up to 200 and as kind*1000000+number above it, and SplitImageIndex must undo
// both forms. FamilyTree builds, saves and loads the tree through Noder.dat, Ndata.dat and
// Ndata2.dat, and adds Ndata3.dat only while wide numbers are in use. Saved bytes are compared
// with fixture files under the folder named by KV_FIXTURES. A damaged Ndata3.dat must raise
// DataError yet leave the tree loaded, and the next save sets its bytes aside under a .skadad-
// name.
QString fixture(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv("KV_FIXTURES")) + QStringLiteral("/family201/") + name;
}

// The three files every family has; these are the ones compared byte for byte with the fixtures.
const QStringList PairFiles{QStringLiteral("Noder.dat"), QStringLiteral("Ndata.dat"),
                            QStringLiteral("Ndata2.dat")};

// Lists only files, not folders, whose names are the given name plus a .skadad- suffix, which is
// how set-aside copies are found after a save.
QStringList keptCopies(const QString &folder, const QString &name)
{
    return QDir(folder).entryList({name + QStringLiteral(".skadad-*")}, QDir::Files);
}

} // namespace

class TestLargeFamily : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imageIndexForms_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("value");
        QTest::newRow("child 1, old form") << 1 << 1 << 1001;
        QTest::newRow("father 200, old form") << 5 << 200 << 5200;
        // The first number above the old range switches to the wide form: kind 1 and number 201
        // give 1*1000000+201 = 1000201.
        QTest::newRow("child 201, wide form") << 1 << 201 << 1000201;
        QTest::newRow("mother 999") << 4 << 999 << 4000999;
        QTest::newRow("sibling 1000") << 2 << 1000 << 2001000;
        QTest::newRow("spouse 12345") << 3 << 12345 << 3012345;
        // The largest allowed number must still round-trip through the wide form without spilling
        // into the kind.
        QTest::newRow("father, largest") << 5 << LargestNodeNumber << 5000000 + LargestNodeNumber;
    }
    void imageIndexForms()
    {
        QFETCH(int, kind);
        QFETCH(int, number);
        QFETCH(int, value);
        QCOMPARE(MakeImageIndex(kind, number), value);
        const NodeId id = SplitImageIndex(value);
        QCOMPARE(id.kind, kind);
        QCOMPARE(id.number, number);
    }

    void wideFormNeverMeetsTheOldOne()
    {
        // Every value an old file can hold (six digits at most) splits as it always did, and
        // no wide value is among them.
        for (int kind = KindChild; kind <= KindFather; ++kind) {
            // MakeImageIndex(kind, MaxNodeNumber + 1) must exceed 999999, so a wide value can
            // never equal any value an old file holds. The other tests expect MaxNodeNumber + 1 to
            // be 201.
            QVERIFY(MakeImageIndex(kind, MaxNodeNumber + 1) > 999999);
            for (int n = 1; n <= MaxNodeNumber; ++n) {
                const NodeId id = SplitImageIndex(kind * 1000 + n);
                QCOMPARE(id.kind, kind);
                QCOMPARE(id.number, n);
            }
        }
        // A six-digit value is still split the old way by thousands, so 999999 gives kind 999 and
        // is never read as a wide index.
        QCOMPARE(SplitImageIndex(999999).kind, 999);
    }

    void family201KeepsTodaysBytes()
    {
        // Built through the program's own calls and saved: the very files of today.
        QTemporaryDir dir;
        {
            FamilyTree tree(dir.path());
            // A family of 200 numbers needs no wide numbers, so the save must write exactly the
            // three old files.
            BuildWideFamily(tree, 200);
            QCOMPARE(tree.wideNumbersInUse(), 0);
            tree.SaveTree();
        }
        for (const QString &name : PairFiles)
            QVERIFY2(ReadFile(dir.filePath(name)) == ReadFile(fixture(name)), qPrintable(name));
        // No Ndata3.dat may appear while every number fits the old range.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Ndata3.dat"))));

        // And today's files, loaded and saved again, stay as they are.
        QTemporaryDir again;
        for (const QString &name : PairFiles)
            QVERIFY(QFile::copy(fixture(name), again.filePath(name)));
        FamilyTree tree(again.path());
        QVERIFY(tree.LoadTree(QStringLiteral("Rot")));
        // Node 3's details are written back unchanged, so the tree goes through an edit before the
        // save and the files must still come out identical.
        tree.setDetailsAt(3, tree.detailsAt(3));
        tree.SaveTree();
        for (const QString &name : PairFiles)
            QCOMPARE(ReadFile(again.filePath(name)), ReadFile(fixture(name)));
        // Exactly three files, so neither a wide file nor a set-aside copy was created.
        QCOMPARE(QDir(again.path()).entryList(QDir::Files).size(), 3);
    }

    void beyond200RoundTrip_data()
    {
        QTest::addColumn<int>("persons");
        QTest::newRow("201 numbers") << 201;
        QTest::newRow("1500") << 1500;
    }
    void beyond200RoundTrip()
    {
        QFETCH(int, persons);
        QTemporaryDir dir;
        QStringList shown;
        {
            FamilyTree tree(dir.path());
            BuildWideFamily(tree, persons);
            // Every number above MaxNodeNumber counts as wide: 1500 persons give 1300 wide
            // numbers.
            QCOMPARE(tree.wideNumbersInUse(), persons - MaxNodeNumber);
            shown = FamilyShown(tree);
            tree.SaveTree();
        }
        const QByteArray wide = ReadFile(dir.filePath(QStringLiteral("Ndata3.dat")));
        // Ndata3.dat is a header followed by one fixed-size entry per wide number, so 1500 persons
        // need WideHeaderSize + 1300 * WideEntrySize bytes.
        QCOMPARE(wide.size(), WideHeaderSize + WideEntrySize * (persons - MaxNodeNumber));
        // The first entry begins with its number as a little-endian 32-bit value, and the lowest
        // wide number is 201.
        QCOMPARE(qFromLittleEndian<quint32>(wide.constData() + WideHeaderSize), 201u);
        // Ndata.dat keeps its fixed size however large the family grows.
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("Ndata.dat"))).size(), NodeTableSize);
        // The last person's line carries the wide form of his number.
        const QByteArray store = ReadFile(dir.filePath(QStringLiteral("Noder.dat")));
        bool wideLine = false;
        // The kind of the last person is not known here, so each kind is tried. For 1500 persons
        // and kind 1 the line searched for ends in 1001500 followed by CR LF.
        for (int kind = KindChild; kind <= KindFather; ++kind)
            wideLine = wideLine || store.contains(QByteArray(
                                       QByteArray("\xDB") +
                                       QByteArray::number(MakeImageIndex(kind, persons)) + "\r\n"));
        QVERIFY(wideLine);

        FamilyTree loaded(dir.path());
        QVERIFY(loaded.LoadTree(QStringLiteral("Rot")));
        QCOMPARE(FamilyShown(loaded), shown);
        QVERIFY(loaded.numberInUse(persons));
        QVERIFY(!loaded.numberInUse(persons + 1));
        // Details of persons far beyond position 200 came back from Ndata3.dat.
        const int last = loaded.nodeCount() - 1;
        // The last node sits far beyond position 200, so non-empty details show they were read
        // from Ndata3.dat.
        QVERIFY(!loaded.detailsAt(last).born.isEmpty());

        // The next person gets the lowest free number; a freed one is given again.
        QCOMPARE(loaded.AllocateNodeNumber(KindSpouse), MakeImageIndex(KindSpouse, persons + 1));
        // Freeing 201 makes it the lowest free number again, so the next child is given 1000201.
        loaded.FreeNodeNumber(MaxNodeNumber + 1);
        QCOMPARE(loaded.AllocateNodeNumber(KindChild), MakeImageIndex(KindChild, 201));

        // Each number has a folder of its own.
        MainState state(QFileInfo(dir.path()).path(), QStringLiteral("Rot"), QStringLiteral("Rot"));
        int widest = 0;
        // Index 0 is skipped; the loop keeps the index of the node whose split number equals
        // persons.
        for (int k = 1; k < loaded.nodeCount(); ++k) {
            if (SplitImageIndex(FamilyTree::imageIndexOf(loaded.nodeAt(k))).number == persons)
                widest = k;
        }
        QVERIFY(!loaded.detailsAt(widest).born.isEmpty());
        state.ChooseNode(widest, FamilyTree::imageIndexOf(loaded.nodeAt(widest)));
        QVERIFY(state.NodeNumber() > MaxNodeNumber);
        // Only the folder's ending is checked: Nod followed by the wide number itself, not the
        // packed image index.
        QVERIFY(state.NodeFolder().endsWith(QStringLiteral("/Nod%1").arg(state.NodeNumber())));
    }

    void shrinkingBackRemovesTheFile()
    {
        QTemporaryDir dir;
        FamilyTree tree(dir.path());
        BuildWideFamily(tree, 230);
        tree.SaveTree();
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Ndata3.dat"))));
        // Every person above 200 removed: the family is written as a small one again.
        const QList<QStandardItem *> nodes = tree.nodesInOrder();
        // Nodes are visited from the last one down to index 1, and each number above MaxNodeNumber
        // is released before its row is taken out of its parent.
        for (int k = nodes.size() - 1; k > 0; --k) {
            const NodeId id = SplitImageIndex(FamilyTree::imageIndexOf(nodes[k]));
            if (id.number > MaxNodeNumber) {
                tree.FreeNodeNumber(id.number);
                nodes[k]->parent()->removeRow(nodes[k]->row());
            }
        }
        tree.SaveTree();
        // Once no wide numbers remain, the save deletes the Ndata3.dat written earlier.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Ndata3.dat"))));
        FamilyTree loaded(dir.path());
        QVERIFY(loaded.LoadTree(QStringLiteral("Rot")));
        QCOMPARE(loaded.wideNumbersInUse(), 0);
    }

    void damagedWideFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("keptCopy");
        QTest::newRow("wrong mark") << QStringLiteral("mark") << true;
        QTest::newRow("cut short") << QStringLiteral("short") << true;
        QTest::newRow("numbers out of order") << QStringLiteral("order") << true;
        QTest::newRow("length beyond its room") << QStringLiteral("length") << true;
        QTest::newRow("a number no person carries") << QStringLiteral("orphan") << true;
        QTest::newRow("missing") << QStringLiteral("missing") << false;
    }
    void damagedWideFile()
    {
        QFETCH(QString, damage);
        QFETCH(bool, keptCopy);
        QTemporaryDir dir;
        QStringList shown;
        {
            FamilyTree tree(dir.path());
            // 260 persons give 60 wide entries, enough for the damage below to land inside the
            // entries.
            BuildWideFamily(tree, 260);
            shown = FamilyShown(tree);
            tree.SaveTree();
        }
        const QString path = dir.filePath(QStringLiteral("Ndata3.dat"));
        QByteArray bytes = ReadFile(path);
        if (damage == QLatin1String("mark")) {
            bytes[0] = 'X';
        } else if (damage == QLatin1String("short")) {
            // Cutting 10 bytes leaves the last entry incomplete.
            bytes.chop(10);
        } else if (damage == QLatin1String("order")) {
            // The first entry's number becomes 300, while the next entry still holds 202, so the
            // numbers no longer rise.
            qToLittleEndian<quint32>(300, bytes.data() + WideHeaderSize);
        } else if (damage == QLatin1String("length")) {
            // The byte just after the fourth entry's 4-byte number is overwritten with 40.
            bytes[WideHeaderSize + 4 + WideEntrySize * 3] = char(40);
        } else if (damage == QLatin1String("orphan")) {
            // An extra zeroed entry numbered 5000 is appended, which no person in the tree
            // carries, along with a matching Nod5000 folder.
            QByteArray entry(WideEntrySize, '\0');
            qToLittleEndian<quint32>(5000, entry.data());
            bytes += entry;
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Nod5000")));
        }
        if (damage == QLatin1String("missing"))
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(WriteFile(path, bytes));
        const QByteArray store = ReadFile(dir.filePath(QStringLiteral("Noder.dat")));
        const QByteArray table = ReadFile(dir.filePath(QStringLiteral("Ndata.dat")));

        FamilyTree tree(dir.path());
        bool thrown = false;
        try {
            // The load must throw, and the message must name Ndata3.dat so the user can tell which
            // file failed.
            tree.LoadTree(QStringLiteral("Rot"));
        } catch (const DataError &e) {
            thrown = true;
            QVERIFY2(e.message().contains(QStringLiteral("Ndata3.dat")), qPrintable(e.message()));
        }
        QVERIFY(thrown);
        // The whole tree is there, and no new person takes a number the file may hold.
        QCOMPARE(tree.nodeCount(), shown.size() - 1);
        if (damage == QLatin1String("orphan"))
            QVERIFY(tree.numberInUse(5000));
        // The next number must be 261, one past the 260 persons, and any number the damaged file
        // may still hold stays reserved. The number is freed at once so the save does not include
        // it.
        QCOMPARE(SplitImageIndex(tree.AllocateNodeNumber(KindChild)).number, 261);
        tree.FreeNodeNumber(261);

        tree.SaveTree();
        // What could not be read is kept as it was; nothing of the other files is lost.
        const QStringList kept = keptCopies(dir.path(), QStringLiteral("Ndata3.dat"));
        // Only a file that was present but unreadable is copied aside; a missing file leaves
        // nothing to keep.
        QCOMPARE(kept.size(), keptCopy ? 1 : 0);
        if (keptCopy)
            QCOMPARE(ReadFile(dir.filePath(kept.first())), bytes);
        QVERIFY(keptCopies(dir.path(), QStringLiteral("Noder.dat")).isEmpty());
        QVERIFY(keptCopies(dir.path(), QStringLiteral("Ndata.dat")).isEmpty());
        if (damage == QLatin1String("orphan")) {
            // The folder of the unclaimed number 5000 is moved aside under a .skadad- name rather
            // than deleted.
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Nod5000"))));
            QCOMPARE(
                QDir(dir.path()).entryList({QStringLiteral("Nod5000.skadad-*")}, QDir::Dirs).size(),
                1);
        }
        Q_UNUSED(store);
        Q_UNUSED(table);

        // The next load is whole again.
        FamilyTree again(dir.path());
        // After the save has set the bad file aside, a fresh load succeeds and finds the same
        // nodes.
        QVERIFY(again.LoadTree(QStringLiteral("Rot")));
        QCOMPARE(again.nodeCount(), tree.nodeCount());
    }

    void garbageStoreRefusedWhole()
    {
        // 50 MB of bytes that are no tree: refused by its size, before a line is read.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Noder.dat"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each 1 MiB block repeats the eight bytes of the literal below, and 50 blocks give
            // 52,428,800 bytes.
            QByteArray block(1 << 20, '\0');
            for (int i = 0; i < block.size(); ++i)
                block[i] = char("\t\tX\xDB"
                                "1\r\n"[i % 8]);
            for (int i = 0; i < 50; ++i)
                QCOMPARE(f.write(block), qint64(block.size()));
        }
        FamilyTree tree(dir.path());
        bool thrown = false;
        try {
            tree.LoadTree(QStringLiteral("Rot"));
        } catch (const DataError &e) {
            thrown = true;
            QVERIFY(e.message().contains(QStringLiteral("Noder.dat")));
        }
        QVERIFY(thrown);
        // The refused store leaves the tree with a single node.
        QCOMPARE(tree.nodeCount(), 1);
        // The limit is below 50,000,000 bytes, so the 52,428,800 bytes written above are always
        // over it.
        QVERIFY(MaxTreeStoreBytes < 50 * 1000 * 1000);
    }

    void wideLineWithImpossibleNumber()
    {
        // Seven digits that are no person's number stop the load like any bad number.
        QTemporaryDir dir;
        // The second person's line carries 9000201, which splits as kind 9, above KindFather, so
        // no person can hold it.
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("Noder.dat")), QByteArray("R\r\n\tBarn\xDB"
                                                                                "0\r\n\t\tA\xDB"
                                                                                "9000201\r\n")));
        FamilyTree tree(dir.path());
        QVERIFY_THROWS_EXCEPTION(DataError, tree.LoadTree(QStringLiteral("R")));
    }
};

QTEST_GUILESS_MAIN(TestLargeFamily)
#include "tst_largefamily.moc"
