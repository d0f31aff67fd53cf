// Saving the details form and removing persons, checked on the tree and on the files
// written afterwards.

#include "DataFolder.h"
#include "KeptAside.h"
#include "Relatives.h"
#include "TestFiles.h"
#include "TreeStore.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

namespace
{

// The tree as lines: TABs for depth, then "text:imageIndex".
QStringList shape(FamilyTree &tree)
{
    QStringList out;
    // Positions used by every test below are indexes into this walk, so line i of the result is
    // the node at position i. Headings such as "Barn" show image index 0 and persons a nonzero
    // one.
    for (QStandardItem *node : tree.nodesInOrder())
        out << QString(tree.depthOf(node), QLatin1Char('\t')) + node->text() + QLatin1Char(':') +
                   QString::number(FamilyTree::imageIndexOf(node));
    return out;
}

QList<NameField> rootForm(const QString &spouse, const QStringList &children,
                          const QStringList &siblings, const QString &mother, const QString &father)
{
    // Field kinds as these tests use them: 1 child, 2 sibling, 3 spouse, 4 mother, 5 father.
    // Spouse, mother and father are always in the list, even when empty. The rows below that pass
    // QString() there expect those relatives to stay unchanged. Children and siblings keep the
    // order given.
    QList<NameField> f{{3, spouse}, {4, mother}, {5, father}};
    for (const QString &c : children)
        f << NameField{1, c};
    for (const QString &s : siblings)
        f << NameField{2, s};
    return f;
}

} // namespace

class TestRelatives : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    bool newTree(FamilyTree &tree)
    {
        // m_dir is shared by every test function, and earlier ones leave node folders and table
        // files in it, so each tree starts from an emptied folder.
        QDir(m_dir.path()).removeRecursively();
        if (!QDir().mkpath(m_dir.path()))
            return false;
        tree.setDataFolder(m_dir.path());
        tree.EnsureRootNode(QStringLiteral("Åsa"));
        return true;
    }

    // Shape after enterFamily, with positions 0 to 11 in this order. Numbers follow the order of
    // adding: spouse 1, children 2 and 3, sibling 4, mother 5, father 6. For example, Bo's 3001
    // pairs spouse kind 3 with number 1. Lowercase names from the form come back capitalized.
    const QStringList m_family{
        QStringLiteral("Åsa:6"),         QStringLiteral("\tGift med/Sambo:0"),
        QStringLiteral("\t\tBo:3001"),   QStringLiteral("\tBarn:0"),
        QStringLiteral("\t\tAnna:1002"), QStringLiteral("\t\tPer:1003"),
        QStringLiteral("\tSyskon:0"),    QStringLiteral("\t\tLisa:2004"),
        QStringLiteral("Mor:0"),         QStringLiteral("\tKarin:4005"),
        QStringLiteral("Far:0"),         QStringLiteral("\tErik:5006")};

    // The root and her six relatives, all added.
    bool enterFamily(FamilyTree &tree)
    {
        // True only when the tree folder could be made and all six relatives in the form were new.
        return newTree(tree) &&
               SaveDetails(tree, 0, {QStringLiteral("1950"), QString(), QStringLiteral("lärare")},
                           rootForm(QStringLiteral("bo"),
                                    {QStringLiteral("anna"), QStringLiteral("per")},
                                    {QStringLiteral("lisa")}, QStringLiteral("karin"),
                                    QStringLiteral("erik")),
                           2, 1)
                       .added == 6;
    }

private Q_SLOTS:
    void firstSaveOfTheRoot()
    {
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        QCOMPARE(shape(tree), m_family);
        // The form's "lärare" is stored capitalized, like the names.
        QCOMPARE(tree.detailsAt(0).occupation, QStringLiteral("Lärare"));
        // Numbers 1 to 6 are marked taken in SlotTable, each entry holding its own number, and 7
        // is still free.
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(int(tree.SlotTable[n]), n);
        QCOMPARE(int(tree.SlotTable[7]), 0);
    }

    void savingAgainChangesNothing()
    {
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        // The same persons given with their stored spelling must count as neither new nor renamed.
        const SaveDetailsResult again = SaveDetails(
            tree, 0, {QStringLiteral("1950"), QString(), QStringLiteral("Lärare")},
            rootForm(QStringLiteral("Bo"), {QStringLiteral("Anna"), QStringLiteral("Per")},
                     {QStringLiteral("Lisa")}, QStringLiteral("Karin"), QStringLiteral("Erik")),
            2, 1);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.renamed, 0);
        QCOMPARE(shape(tree), m_family);
        QCOMPARE(int(tree.SlotTable[7]), 0);
    }

    void laterChanges_data()
    {
        QTest::addColumn<QList<NameField>>("fields");
        QTest::addColumn<int>("children");
        QTest::addColumn<QStringList>("changed"); // lines of the tree that differ, "old>new"

        // Numbers 1 to 6 are taken, so Nils gets 7. "+5" means a line inserted after position 5
        // (Per).
        QTest::newRow("third child gets the lowest free number")
            << rootForm(QString(),
                        {QStringLiteral("Anna"), QStringLiteral("Per"), QStringLiteral("nils")}, {},
                        QString(), QString())
            << 3 << QStringList{QStringLiteral("+5\t\tNils:1007")};
        // A spouse name of one space counts as blank and changes nothing.
        QTest::newRow("blank spouse leaves the spouse alone")
            << rootForm(QStringLiteral(" "), {}, {}, QString(), QString()) << 0 << QStringList{};
        QTest::newRow("renamed child keeps its number")
            << rootForm(QString(), {QStringLiteral("Anna"), QStringLiteral("Pelle")}, {}, QString(),
                        QString())
            << 2 << QStringList{QStringLiteral("5\t\tPelle:1003")};
        QTest::newRow("blank child name renames nobody")
            << rootForm(QString(), {QStringLiteral("Anna"), QString()}, {}, QString(), QString())
            << 2 << QStringList{};
        // With one child entered and a count of 1, Per is not dropped from the tree.
        QTest::newRow("one child entered when two exist")
            << rootForm(QString(), {QStringLiteral("Anna")}, {}, QString(), QString()) << 1
            << QStringList{};
    }
    void laterChanges()
    {
        QFETCH(QList<NameField>, fields);
        QFETCH(int, children);
        QFETCH(QStringList, changed);
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        // The root's own details are passed back unchanged, so only the relatives in the row's
        // form can alter the tree.
        SaveDetails(tree, 0, tree.detailsAt(0), fields, children, 0);
        QStringList expected = m_family;
        for (const QString &c : changed) {
            if (c.startsWith(QLatin1Char('+'))) {
                // For "+5\t\tNils:1007", at is 5 and the text from the first TAB is inserted at
                // index 6, right after Per.
                const int at = c.mid(1, c.indexOf(QLatin1Char('\t')) - 1).toInt();
                expected.insert(at + 1, c.mid(c.indexOf(QLatin1Char('\t'))));
            } else {
                // For "5\t\tPelle:1003", the line at index 5 (Per) is replaced, keeping Per's
                // number 3.
                const int at = c.left(c.indexOf(QLatin1Char('\t'))).toInt();
                expected[at] = c.mid(c.indexOf(QLatin1Char('\t')));
            }
        }
        QCOMPARE(shape(tree), expected);
    }

    void rootParentsOrder_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("father after an existing mother") << 4 << 5;
        QTest::newRow("mother before an existing father") << 5 << 4;
    }
    void rootParentsOrder()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        FamilyTree tree;
        QVERIFY(newTree(tree));
        // Each parent is saved alone, in either order. Mor must still end up before Far among the
        // top-level rows.
        SaveDetails(tree, 0, {}, {{first, QStringLiteral("A")}}, 0, 0);
        SaveDetails(tree, 0, {}, {{second, QStringLiteral("B")}}, 0, 0);
        // Top-level rows are the root, then the Mor and Far headings.
        QCOMPARE(tree.model()->rowCount(), 3);
        QCOMPARE(tree.model()->item(1)->text(), QStringLiteral("Mor"));
        QCOMPARE(tree.model()->item(2)->text(), QStringLiteral("Far"));
    }

    void parentsOfASpouseStandBesideHer()
    {
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        // Bo (position 2) is the first under his heading: his parents stand under it.
        SaveDetails(tree, 2, {}, {{4, QStringLiteral("greta")}, {5, QStringLiteral("olle")}}, 0, 0);
        // Bo's parents sit one level deeper than Bo, under his heading, and take the next free
        // numbers 7 and 8.
        const QStringList lines = shape(tree);
        QCOMPARE(lines.mid(1, 6),
                 (QStringList{QStringLiteral("\tGift med/Sambo:0"), QStringLiteral("\t\tBo:3001"),
                              QStringLiteral("\t\tMor:0"), QStringLiteral("\t\t\tGreta:4007"),
                              QStringLiteral("\t\tFar:0"), QStringLiteral("\t\t\tOlle:5008")}));
    }

    void removeABranch()
    {
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        // Anna (position 4) is the only child once Per is gone; she gets a spouse and a child.
        RemoveNode(tree, 5, m_dir.path());
        // Removing Per frees his number 3 in SlotTable.
        QCOMPARE(int(tree.SlotTable[3]), 0);
        SaveDetails(tree, 4, {}, {{3, QStringLiteral("Sven")}, {1, QStringLiteral("Lo")}}, 1, 0);
        // Sven takes the freed 3, Lo the next free 7.
        for (int n : {2, 3, 7})
            QVERIFY(QDir().mkpath(NodeFolderOf(m_dir.path(), n) + QStringLiteral("/bem0/Bilder")));
        // Bo's folder (number 1) is made only to show that removing Anna leaves other persons'
        // folders in place.
        QVERIFY(QDir().mkpath(NodeFolderOf(m_dir.path(), 1)));

        // Anna's removal takes Sven and Lo with her. It returns exactly the numbers 2, 3 and 7,
        // and deletes each of their folders with all the subfolders made above.
        const QList<int> freed = RemoveNode(tree, 4, m_dir.path());
        QCOMPARE(freed, (QList<int>{2, 3, 7}));
        for (int n : {2, 3, 7}) {
            QVERIFY(!QDir(NodeFolderOf(m_dir.path(), n)).exists());
            QCOMPARE(int(tree.SlotTable[n]), 0);
        }
        QVERIFY(QDir(NodeFolderOf(m_dir.path(), 1)).exists());
        const QStringList lines = shape(tree);
        // Anna was the only child left, so the emptied "Barn" heading goes too. That makes 12
        // lines minus Barn, Anna and Per, so 9.
        QVERIFY(!lines.contains(QStringLiteral("\tBarn:0")));
        QCOMPARE(lines.size(), m_family.size() - 3);
    }

    void removingASpouseTakesTheSpousesOwnParents()
    {
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        // Bo (position 2) is the first under his heading: his parents hang under it.
        SaveDetails(tree, 2, {}, {{4, QStringLiteral("Gun")}, {5, QStringLiteral("Ivar")}}, 0, 0);
        QVERIFY(shape(tree).contains(QStringLiteral("\t\t\tGun:4007")));
        for (int n : {1, 7, 8})
            QVERIFY(QDir().mkpath(NodeFolderOf(m_dir.path(), n)));
        bool left = true;
        // left is set true first, so the check below shows RemoveNode wrote false into it.
        const QList<int> freed = RemoveNode(tree, 2, m_dir.path(), &left);
        QVERIFY(!left);
        QCOMPARE(freed, (QList<int>{1, 7, 8}));
        for (int n : {1, 7, 8}) {
            QVERIFY(!QDir(NodeFolderOf(m_dir.path(), n)).exists());
            QCOMPARE(int(tree.SlotTable[n]), 0);
        }
        // Nothing of Bo's is left, not even his empty heading.
        QStringList expected = m_family;
        // Bo, his heading, and the Mor/Far headings with Gun and Ivar under it are all gone; the
        // root's own parents stay.
        expected.removeAll(QStringLiteral("\tGift med/Sambo:0"));
        expected.removeAll(QStringLiteral("\t\tBo:3001"));
        QCOMPARE(shape(tree), expected);
    }

    // Every person removed with what goes with him and put back from what was kept aside
    // on disk gives the same tree, records, numbers and folders; a new person meanwhile
    // never gets a kept number.
    void everyRemovalIsPutBackWhole_data()
    {
        QTest::addColumn<int>("position");
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        SaveDetails(tree, 2, {}, {{4, QStringLiteral("Gun")}, {5, QStringLiteral("Ivar")}}, 0, 0);
        // The tree is built exactly as in the test function so each row's position matches. Only
        // persons (image index above 0) get a row, named after the person. The root at position 0
        // is skipped.
        for (int p = 1; p < tree.nodeCount(); ++p) {
            if (FamilyTree::imageIndexOf(tree.nodeAt(p)) > 0)
                QTest::addRow("%s", qPrintable(tree.nodeAt(p)->text())) << p;
        }
    }
    void everyRemovalIsPutBackWhole()
    {
        QFETCH(int, position);
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        SaveDetails(tree, 2, {}, {{4, QStringLiteral("Gun")}, {5, QStringLiteral("Ivar")}}, 0, 0);
        // Every position gets a distinct born value, "19" plus the position, so details restored
        // to the wrong person would show.
        for (int p = 1; p < tree.nodeCount(); ++p)
            tree.setDetailsAt(p,
                              {QStringLiteral("19%1").arg(p), QString(), tree.nodeAt(p)->text()});
        // Each of numbers 1 to 8 gets a file whose text carries its number, to check that every
        // folder returns with its own content.
        for (int n = 1; n <= 8; ++n) {
            QVERIFY(WriteFile(NodeFolderOf(m_dir.path(), n) + QStringLiteral("/bem0/Text.txt"),
                              "text " + QByteArray::number(n)));
        }
        const QStringList before = shape(tree);
        // Snapshots of shape, SlotTable and details, compared after the put-back.
        const QByteArray slots = tree.SlotTable;
        QStringList details;
        for (int p = 0; p < tree.nodeCount(); ++p)
            details << tree.detailsAt(p).born;

        bool left = true;
        // The removed persons' folders are moved into removal.folder as Nod<number>, not deleted,
        // as the loop below checks.
        const Removal removal = RemoveKeepingAside(tree, position, m_dir.path(), &left, true);
        QVERIFY(!removal.numbers.isEmpty());
        QVERIFY(shape(tree).size() < before.size());
        for (int n : removal.numbers) {
            QVERIFY(!QDir(NodeFolderOf(m_dir.path(), n)).exists());
            QVERIFY(
                QFileInfo::exists(removal.folder + QStringLiteral("/Nod%1/bem0/Text.txt").arg(n)));
        }
        // A person entered now gets a number no kept person has.
        const int image = tree.AllocateNodeNumber(KindChild);
        QVERIFY(image > 0);
        QVERIFY(!removal.numbers.contains(SplitImageIndex(image).number));
        // Freed at once so SlotTable again equals the snapshot when the removal is put back.
        tree.FreeNodeNumber(SplitImageIndex(image).number);

        // Read back from disk, as after a restart.
        const QList<Removal> kept = KeptRemovals(m_dir.path());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(HeldNumbers(m_dir.path()),
                 QSet<int>(removal.numbers.cbegin(), removal.numbers.cend()));
        // The put-back must restore the tree, the slot table, each person's details and every
        // folder's file. Then it removes the kept folder, leaving no removal on disk.
        PutBack(tree, kept.first(), m_dir.path());
        QCOMPARE(shape(tree), before);
        QCOMPARE(tree.SlotTable, slots);
        for (int p = 0; p < tree.nodeCount(); ++p)
            QCOMPARE(tree.detailsAt(p).born, details[p]);
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(ReadFile(NodeFolderOf(m_dir.path(), n) + QStringLiteral("/bem0/Text.txt")),
                     "text " + QByteArray::number(n));
        }
        QVERIFY(!QFileInfo::exists(removal.folder));
        QVERIFY(KeptRemovals(m_dir.path()).isEmpty());
        // Putting the same removal back again (a run cut short) adds nobody twice.
        PutBack(tree, kept.first(), m_dir.path());
        // A second put-back of the same removal leaves the shape unchanged.
        QCOMPARE(shape(tree), before);
    }

    void detailsFollowTheirPersons()
    {
        // Written to disk: Lisa's details move with her when a child is added before her,
        // and stay hers after a person before her is removed.
        FamilyTree tree;
        QVERIFY(enterFamily(tree));
        // Position 7 is Lisa before Nils is added.
        tree.setDetailsAt(7, {QStringLiteral("1960"), QString(), QStringLiteral("Bagare")});
        SaveDetails(
            tree, 0, tree.detailsAt(0),
            rootForm(QString(),
                     {QStringLiteral("Anna"), QStringLiteral("Per"), QStringLiteral("Nils")}, {},
                     QString(), QString()),
            3, 0);
        // The table is written to Ndata.dat in the tree folder and read back as raw bytes.
        tree.WriteNodeTable();
        QByteArray table = ReadFile(m_dir.filePath(QStringLiteral("Ndata.dat")));
        // With Nils inserted after Per, Lisa is at position 8. Her slice starts with a count byte
        // (4) and then "1960".
        QCOMPARE(table.mid(217 + 47 * 8, 5), QByteArray("\x04"
                                                        "1960"));
        // Position 7 now holds Nils, who has no details, so his whole 47-byte slice is zero.
        QCOMPARE(table.mid(217 + 47 * 7, 47), QByteArray(47, '\0'));

        // Removing Anna moves Lisa back to position 7, with her born and occupation values.
        RemoveNode(tree, 4, m_dir.path()); // Anna
        tree.WriteNodeTable();
        table = ReadFile(m_dir.filePath(QStringLiteral("Ndata.dat")));
        QCOMPARE(tree.nodeAt(7)->text(), QStringLiteral("Lisa"));
        QCOMPARE(table.mid(217 + 47 * 7, 5), QByteArray("\x04"
                                                        "1960"));
        QCOMPARE(table.mid(217 + 47 * 7 + 26, 7), QByteArray("\x06"
                                                             "Bagare"));
    }

    void manyPersonsInOneBranch()
    {
        // More than fifty numbered persons under one removed person are all freed.
        FamilyTree tree;
        QVERIFY(newTree(tree));
        QList<NameField> fields{{1, QStringLiteral("Stam")}};
        // Stam becomes the root's only child at position 2, under the Barn heading at 1.
        SaveDetails(tree, 0, {}, fields, 1, 0);
        QList<NameField> many;
        for (int i = 0; i < 60; ++i)
            many << NameField{1, QStringLiteral("Barn %1").arg(i)};
        SaveDetails(tree, 2, {}, many, 60, 0);
        // Root, Barn heading and Stam, plus Stam's own Barn heading and his 60 children.
        QCOMPARE(tree.nodeCount(), 3 + 1 + 60);
        const QList<int> freed = RemoveNode(tree, 2, m_dir.path());
        // Stam plus his 60 children are freed. The whole 201-byte SlotTable is zero again and only
        // the root remains.
        QCOMPARE(freed.size(), 61);
        QCOMPARE(tree.SlotTable, QByteArray(201, '\0'));
        QCOMPARE(tree.nodeCount(), 1);
    }

    void pastTheFirst200Numbers()
    {
        // With 1..199 in use the next person gets 200, and the one after 201, in the form of
        // the numbers above 200: each keeps a folder of his own.
        FamilyTree tree;
        QVERIFY(newTree(tree));
        // Numbers 1 to 199 are marked taken by hand, without any nodes, so only the numbering is
        // tested.
        for (int n = 1; n <= 199; ++n)
            tree.SlotTable[n] = char(n);
        const SaveDetailsResult r = SaveDetails(
            tree, 0, {}, {{1, QStringLiteral("Ett")}, {1, QStringLiteral("Två")}}, 2, 0);
        QCOMPARE(r.added, 2);
        QVERIFY(r.notAdded.isEmpty());
        // Numbers 200 and 201 give image indexes of different forms, as the comment above says;
        // both are still added.
        QCOMPARE(FamilyTree::imageIndexOf(tree.nodeAt(2)), 1200);
        QCOMPARE(FamilyTree::imageIndexOf(tree.nodeAt(3)), 1000201);
    }
};

QTEST_GUILESS_MAIN(TestRelatives)
#include "tst_relatives.moc"
