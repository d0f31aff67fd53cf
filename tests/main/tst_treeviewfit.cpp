// The tree column's width from summed character advances, and the view kept fitted and
// expanded as the tree changes.

#include "TreeStore.h"
#include "TreeViewFit.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace
{
QStandardItem *item(const QString &text)
{
    return new QStandardItem(text);
}
} // namespace

class TestTreeViewFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summedWidthCoversTheDrawnText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("Anna Lindqvist");
        QTest::newRow("swedish letters") << QStringLiteral("Östen Åström Ärlig");
        QTest::newRow("kerning pairs") << QStringLiteral("AVAVA To Wa Ty");
        QTest::newRow("narrow") << QStringLiteral("iiiiilllll");
        QTest::newRow("wide") << QStringLiteral("WWWWWMMMMM");
        QTest::newRow("beyond Latin-1") << QStringLiteral("Ŝtefan Łukasz");
        QTest::newRow("empty") << QString();
    }
    void summedWidthCoversTheDrawnText()
    {
        QFETCH(QString, text);
        const QFont font = QApplication::font();
        kv::TextWidths widths(font);
        const qreal shaped = QFontMetricsF(font).horizontalAdvance(text);
        const qreal summed = widths.width(text);
        // Never narrower than what is drawn, and at most a little wider.
        QVERIFY2(summed >= shaped - 0.01,
                 qPrintable(QStringLiteral("%1 < %2").arg(summed).arg(shaped)));
        QVERIFY(summed <= shaped + 0.5 * text.size() + 1);
    }

    void widestRowCountsDepthAndText()
    {
        QStandardItemModel model;
        QStandardItem *root = item(QStringLiteral("Åsa"));
        model.appendRow(root);
        QStandardItem *heading = item(QStringLiteral("Barn"));
        root->appendRow(heading);
        QStandardItem *deep = item(QStringLiteral("Märta"));
        heading->appendRow(deep);
        // Long, but one level up: the deeper short name may still be the widest row.
        heading->appendRow(item(QStringLiteral("Ingrid Elisabet Lindqvist")));
        const QFont font = QApplication::font();
        const QFontMetricsF metrics(font);
        const int indent = 19;
        kv::TextWidths widths(font);
        const auto rowWidth = [&](int depth, const QString &text) {
            return (depth + 1) * indent + metrics.horizontalAdvance(text);
        };
        const qreal expected =
            std::max({rowWidth(0, QStringLiteral("Åsa")), rowWidth(1, QStringLiteral("Barn")),
                      rowWidth(2, QStringLiteral("Märta")),
                      rowWidth(2, QStringLiteral("Ingrid Elisabet Lindqvist"))});
        const int margin = 8;
        const int widest = kv::WidestTreeRow(model, widths, indent, margin);
        QVERIFY(widest >= expected + margin);
        QVERIFY(widest <= expected + margin + 20);

        // A name far deeper than any other decides the width, also when collapsed away.
        QStandardItem *under = deep;
        for (int level = 0; level < 10; ++level) {
            QStandardItem *next = item(QStringLiteral("Barn"));
            under->appendRow(next);
            under = next;
        }
        under->appendRow(item(QStringLiteral("Ättling")));
        QVERIFY(kv::WidestTreeRow(model, widths, indent, margin) >=
                rowWidth(13, QStringLiteral("Ättling")) + margin);
    }

    void viewFollowsTheTree()
    {
        QStandardItemModel model;
        QStandardItem *root = item(QStringLiteral("Åsa"));
        model.appendRow(root);
        QTreeView view;
        view.setModel(&model);
        view.setHeaderHidden(true);
        auto *fit = new TTreeViewFit(&view);
        QVERIFY(view.uniformRowHeights());
        view.resize(300, 200);
        view.show();
        fit->expandAll();
        const int before = view.columnWidth(0);
        QVERIFY(before > view.indentation());

        // Rows added below an expanded node: the width grows after them, the new rows are
        // expanded at the next request.
        QStandardItem *heading = item(QStringLiteral("Barn"));
        root->appendRow(heading);
        QStandardItem *child = item(QStringLiteral("Ingrid Elisabet Lindqvist Svensson"));
        heading->appendRow(child);
        child->appendRow(item(QStringLiteral("Barn")));
        QTRY_VERIFY(view.columnWidth(0) > before);
        fit->expandAll();
        QVERIFY(view.isExpanded(heading->index()));
        QVERIFY(view.isExpanded(child->index()));

        // A node the user collapsed is expanded again by the next request.
        view.collapse(heading->index());
        QVERIFY(!view.isExpanded(heading->index()));
        fit->expandAll();
        QVERIFY(view.isExpanded(heading->index()));

        // A renamed node is measured again.
        const int wide = view.columnWidth(0);
        child->setText(QStringLiteral("Ingrid"));
        QTRY_VERIFY(view.columnWidth(0) < wide);
    }

    // The family's nodes keep no expansion while childless; a node's first children are
    // shown at once all the same, as under a node that had children before.
    void childlessNodeShowsItsFirstChildren()
    {
        kv::FamilyTree tree;
        tree.EnsureRootNode(QStringLiteral("Åsa"));
        QStandardItem *root = tree.nodeAt(0);
        QStandardItem *heading = kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0);
        root->appendRow(heading);
        QStandardItem *person = kv::FamilyTree::makeNode(QStringLiteral("Märta"), 1001);
        heading->appendRow(person);
        QTreeView view;
        view.setModel(tree.model());
        auto *fit = new TTreeViewFit(&view);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fit->expandAll();
        QVERIFY(view.isExpanded(heading->index()));
        QVERIFY(!view.isExpanded(person->index())); // a leaf: nothing kept for it

        QStandardItem *children = kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0);
        person->appendRow(children);
        QVERIFY(view.isExpanded(person->index()));
        QCOMPARE(view.indexBelow(person->index()), children->index());
        // The same when the first child comes with children of its own below it.
        QStandardItem *grandchild = kv::FamilyTree::makeNode(QStringLiteral("Ivar"), 1002);
        QStandardItem *under = kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0);
        under->appendRow(grandchild);
        children->appendRow(under);
        QVERIFY(view.isExpanded(children->index()));
        QCOMPARE(view.indexBelow(children->index()), under->index());
        // A node the user collapsed stays collapsed when more children come.
        view.collapse(person->index());
        children->appendRow(kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0));
        QVERIFY(!view.isExpanded(person->index()));
    }

    // A large tree before its first paint: the nodes of the first screens at once, the rest
    // after that paint; the rows shown first are those of the fully expanded tree.
    void largeTreeExpandsTheRestAfterTheFirstPaint()
    {
        QStandardItemModel model;
        QStandardItem *root = item(QStringLiteral("Åsa"));
        model.appendRow(root);
        QList<QStandardItem *> persons;
        while (persons.size() < TTreeViewFit::LargeTree) {
            QStandardItem *heading = item(QStringLiteral("Barn"));
            root->appendRow(heading);
            for (int k = 0; k < 3; ++k) {
                QStandardItem *person = item(QStringLiteral("Person %1").arg(persons.size()));
                heading->appendRow(person);
                person->appendRow(item(QStringLiteral("Barn")));
                persons << person;
            }
        }
        QTreeView view;
        view.setModel(&model);
        view.setHeaderHidden(true);
        auto *fit = new TTreeViewFit(&view);
        view.resize(300, 400);
        fit->expandAll();
        QVERIFY(view.isExpanded(root->index()));
        QVERIFY(view.isExpanded(persons.first()->index()));
        QVERIFY(!view.isExpanded(persons.last()->index()));
        // The rows at the top are in the order of the whole tree.
        QCOMPARE(view.indexBelow(root->index()), root->child(0)->index());
        QCOMPARE(view.indexBelow(root->child(0)->index()), persons.first()->index());
        QCOMPARE(view.indexBelow(persons.first()->index()), persons.first()->child(0)->index());

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.isExpanded(persons.last()->index()));
        for (QStandardItem *person : std::as_const(persons))
            QVERIFY(view.isExpanded(person->index()));
        QVERIFY(view.isExpanded(persons.last()->parent()->index()));
    }

    // A request after the first paint expands everything at once.
    void largeTreeAfterThePaintExpandsAtOnce()
    {
        QStandardItemModel model;
        QStandardItem *root = item(QStringLiteral("Åsa"));
        model.appendRow(root);
        QStandardItem *last = nullptr;
        for (int k = 0; k <= TTreeViewFit::LargeTree; ++k) {
            last = item(QStringLiteral("Barn"));
            root->appendRow(last);
        }
        last->appendRow(item(QStringLiteral("Märta")));
        QTreeView view;
        view.setModel(&model);
        auto *fit = new TTreeViewFit(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        fit->expandAll();
        QVERIFY(view.isExpanded(last->index()));
    }
};

QTEST_MAIN(TestTreeViewFit)
#include "tst_treeviewfit.moc"
