// Finding a person by part of a name, in a small family with Swedish and accented letters
// and two persons of one name.

#include "PersonSearch.h"
#include "Relatives.h"

#include <QtTest>

// Checks FindPersons on a tree that is rebuilt before each test: an owner, Karin Lindgren, with a
// heading of four children and a heading of two siblings, where one name appears under both
// headings. Each match carries the person's name, a where text made from the heading and the
// owner, and a position in the tree. The tests compare names and where texts in the order they are
// found, check that each position leads back to a node with that name, and try the optional limit
// and the owner's full name. Case, Swedish letters and other accents are given rows of their own.
class TestPersonSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void matches_data();
    void matches();
    void limitKeepsTheBestMatches();
    void ownerFoundByFullName_data();
    void ownerFoundByFullName();

private:
    kv::FamilyTree m_tree;
};

// Qt calls init before each test function, so every test starts from the same six persons,
// whatever an earlier test changed.
void TestPersonSearch::init()
{
    m_tree.clear();
    // SlotTable is reset to SlotCount zero bytes before any AllocateNodeNumber call below, so the
    // numbers given out do not depend on an earlier test.
    m_tree.SlotTable.fill('\0', kv::SlotCount);
    m_tree.EnsureRootNode(QStringLiteral("Karin Lindgren"));
    // The owner's node is the first item of the model, and both headings hang under it.
    QStandardItem *root = m_tree.model()->item(0);
    // Each person gets a fresh node number of its own kind, so the two persons named Anna Åberg
    // are still separate nodes.
    auto add = [this](QStandardItem *heading, const char *name, int kind) {
        heading->appendRow(
            kv::FamilyTree::makeNode(QString::fromUtf8(name), m_tree.AllocateNodeNumber(kind)));
    };
    // Headings get number 0; the row "headings are never found" relies on them being left out of
    // the results.
    auto *children = kv::FamilyTree::makeNode(kv::HeadingText(kv::KindChild), 0);
    root->appendRow(children);
    add(children, "Åke Berg", kv::KindChild);
    add(children, "André Lund", kv::KindChild);
    add(children, "Anna Åberg", kv::KindChild);
    add(children, "Lars Andersson", kv::KindChild);
    auto *siblings = kv::FamilyTree::makeNode(kv::HeadingText(kv::KindSibling), 0);
    root->appendRow(siblings);
    // The same name as the third child, but under the siblings heading, so only where tells the
    // two apart.
    add(siblings, "Anna Åberg", kv::KindSibling);
    add(siblings, "Örjan Ek", kv::KindSibling);
}

void TestPersonSearch::matches_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // name @ where, best first

    // A match under a heading is written as the name, " @ ", and then this text.
    const QString childOf = QStringLiteral(" @ Barn till Karin Lindgren");
    const QString siblingOf = QStringLiteral(" @ Syskon till Karin Lindgren");
    // Typing nothing but spaces must give no result rather than every person.
    QTest::newRow("blank finds nobody") << QStringLiteral("  ") << QStringList();
    QTest::newRow("headings are never found") << QStringLiteral("barn") << QStringList();
    // The owner has no heading above it, so its where text is empty and the expected entry ends in
    // " @ ".
    QTest::newRow("case does not matter")
        << QStringLiteral("KARIN") << QStringList{QStringLiteral("Karin Lindgren @ ")};
    QTest::newRow("Å is found by å, not by a")
        << QStringLiteral("åke") << QStringList{QStringLiteral("Åke Berg") + childOf};
    // Å, Ä and Ö are letters of their own: a plain "a" does not match Å, while é in André may be
    // typed as e or as é.
    QTest::newRow("a never finds Å") << QStringLiteral("ake") << QStringList();
    QTest::newRow("ö by Ö") << QStringLiteral("ÖRJ")
                            << QStringList{QStringLiteral("Örjan Ek") + siblingOf};
    QTest::newRow("other accents are not needed")
        << QStringLiteral("andre") << QStringList{QStringLiteral("André Lund") + childOf};
    QTest::newRow("typed accents still find")
        << QStringLiteral("andré") << QStringList{QStringLiteral("André Lund") + childOf};
    // The beginning of the whole name first, then the beginning of a word, then inside.
    QTest::newRow("best first, then tree order")
        << QStringLiteral("and")
        << QStringList{QStringLiteral("André Lund") + childOf,
                       QStringLiteral("Lars Andersson") + childOf};
    // Åke Berg has "berg" at the start of a word; both Anna Åberg have it inside a word and
    // follow, child first, as the tree lists them.
    QTest::newRow("inside a word comes last")
        << QStringLiteral("berg")
        << QStringList{QStringLiteral("Åke Berg") + childOf, QStringLiteral("Anna Åberg") + childOf,
                       QStringLiteral("Anna Åberg") + siblingOf};
    QTest::newRow("two of one name are told apart")
        << QStringLiteral("anna åberg")
        << QStringList{QStringLiteral("Anna Åberg") + childOf,
                       QStringLiteral("Anna Åberg") + siblingOf};
    QTest::newRow("spaces typed around are no part")
        << QStringLiteral(" örjan  ek ") << QStringList{QStringLiteral("Örjan Ek") + siblingOf};
}

// Each row's expected list is compared with the matches turned into "name @ where" strings, in the
// order FindPersons returns them.
void TestPersonSearch::matches()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    QStringList got;
    for (const kv::PersonMatch &m : kv::FindPersons(m_tree, typed)) {
        got << m.name + QStringLiteral(" @ ") + m.where;
        // The position is the person's own: choosing it shows this person.
        QCOMPARE(m_tree.nodeAt(m.position)->text(), m.name);
    }
    QCOMPARE(got, found);
}

void TestPersonSearch::limitKeepsTheBestMatches()
{
    // Names beginning with "an" are André Lund and the child Anna Åberg, both better than a word
    // start or a match inside a word, so a limit of 2 keeps just those two.
    const QList<kv::PersonMatch> two = kv::FindPersons(m_tree, QStringLiteral("an"), 2);
    QCOMPARE(two.size(), 2);
    // The names that begin with it come first, in tree order; "Andersson" not at all.
    QCOMPARE(two[0].name, QStringLiteral("André Lund"));
    QCOMPARE(two[1].name, QStringLiteral("Anna Åberg"));
}

void TestPersonSearch::ownerFoundByFullName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QStringList>("found");
    // The tree shows the owner by first name only; the surname lives in the full name.
    QTest::newRow("surname") << QStringLiteral("lindgr") << QStringLiteral("Karin Maria Lindgren")
                             << QStringList{QStringLiteral("Karin Maria Lindgren")};
    QTest::newRow("second given name")
        << QStringLiteral("maria") << QStringLiteral("Karin Maria Lindgren")
        << QStringList{QStringLiteral("Karin Maria Lindgren")};
    QTest::newRow("first name still first")
        << QStringLiteral("kar") << QStringLiteral("Karin Maria Lindgren")
        << QStringList{QStringLiteral("Karin Maria Lindgren")};
    // Karin Berg and Åke Berg both have "berg" at the start of a word; the owner comes first as
    // the first node in the tree, and the two Åberg follow.
    QTest::newRow("owner among the others, best first")
        << QStringLiteral("berg") << QStringLiteral("Karin Berg")
        << QStringList{QStringLiteral("Karin Berg"), QStringLiteral("Åke Berg"),
                       QStringLiteral("Anna Åberg"), QStringLiteral("Anna Åberg")};
    // With no full name, "maria" cannot match the owner's node, which now reads only "Karin".
    QTest::newRow("no full name") << QStringLiteral("maria") << QString() << QStringList();
}

void TestPersonSearch::ownerFoundByFullName()
{
    QFETCH(QString, typed);
    QFETCH(QString, fullName);
    QFETCH(QStringList, found);
    // The owner's node is shown by first name only, so a match on the surname or a second given
    // name can come only from fullName.
    m_tree.model()->item(0)->setText(QStringLiteral("Karin"));
    QStringList got;
    // A limit of 100 is far above the six persons, so it never cuts these lists.
    for (const kv::PersonMatch &m : kv::FindPersons(m_tree, typed, 100, fullName))
        got << m.name;
    QCOMPARE(got, found);
    // When the owner is the first match, its position must be 0, the owner's node, so choosing it
    // shows the owner.
    if (!found.isEmpty() && found.first() == fullName)
        QCOMPARE(kv::FindPersons(m_tree, typed, 100, fullName).first().position, 0);
}

QTEST_GUILESS_MAIN(TestPersonSearch)
#include "tst_personsearch.moc"
