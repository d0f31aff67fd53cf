#pragma once
// Families of any size built the way the details form builds them: headings made as the
// program makes them, numbers from AllocateNodeNumber, details at every person's position.
// The same call gives the same family, so its files can be compared byte for byte.

#include "Relatives.h"
#include "TreeStore.h"

#include <QList>
#include <QString>

// `persons` persons besides the root. Each person gets two children, a spouse and a
// sibling, breadth first, so that the tree is wide and a few levels deep, as families are.
inline void BuildWideFamily(kv::FamilyTree &tree, int persons)
{
    using namespace kv;
    tree.clear();
    tree.clearNumbers();
    tree.EnsureRootNode(QStringLiteral("Rot"));
    QList<QStandardItem *> queue{tree.model()->item(0)};
    int made = 0;
    auto add = [&](QStandardItem *under, int kind, const QString &name) {
        QStandardItem *heading = nullptr;
        for (int r = 0; r < under->rowCount() && !heading; ++r) {
            if (FamilyTree::imageIndexOf(under->child(r)) == 0 &&
                under->child(r)->text() == HeadingText(kind))
                heading = under->child(r);
        }
        if (!heading) {
            heading = FamilyTree::makeNode(HeadingText(kind), 0);
            under->appendRow(heading);
        }
        QStandardItem *person = FamilyTree::makeNode(name, tree.AllocateNodeNumber(kind));
        heading->appendRow(person);
        ++made;
        return person;
    };
    static const char *const Given[] = {"Åsa", "Björn", "Märta", "Örjan", "Karin", "Nils"};
    for (int q = 0; q < queue.size() && made < persons; ++q) {
        QStandardItem *p = queue[q];
        for (int kind : {KindChild, KindChild, KindSpouse, KindSibling}) {
            if (made >= persons)
                break;
            const QString name = QStringLiteral("%1 Lindgren %2")
                                     .arg(QString::fromUtf8(Given[made % 6]))
                                     .arg(made + 1);
            QStandardItem *added = add(p, kind, name);
            if (kind == KindChild)
                queue.append(added);
        }
    }
    for (int k = 1; k < tree.nodeCount(); ++k) {
        const NodeId id = SplitImageIndex(FamilyTree::imageIndexOf(tree.nodeAt(k)));
        if (id.number > 0)
            tree.setDetailsAt(
                k, {QStringLiteral("%1-05-0%2").arg(1900 + id.number % 100).arg(1 + id.number % 9),
                    id.number % 3 ? QString() : QStringLiteral("1990"),
                    QStringLiteral("Smed nr %1").arg(id.number)});
    }
    tree.StoredPassword = QByteArray("\x11\x22q7");
}
