#pragma once
// Families for the saving tests. Every person's born text names its family and position,
// so a node table that stands beside the other family's tree store shows at once.

#include "TreeStore.h"

#include <QStringList>

inline void BuildFamily(kv::FamilyTree &tree, const QString &family, int persons)
{
    tree.clear();
    tree.SlotTable.fill('\0', kv::SlotCount);
    tree.EnsureRootNode(QStringLiteral("Rot"));
    auto *barn = kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0);
    tree.model()->item(0)->appendRow(barn);
    for (int i = 1; i <= persons; ++i) {
        const int image = tree.AllocateNodeNumber(kv::KindChild);
        barn->appendRow(
            kv::FamilyTree::makeNode(QStringLiteral("%1 %2").arg(family).arg(i), image));
    }
    for (int k = 2; k < tree.nodeCount(); ++k)
        tree.setDetailsAt(k, {family.left(6) + QString::number(k), QString(), family});
    tree.StoredPassword = family.toLatin1().left(12);
}

// What a loaded tree shows: each node's text, image index and born text, and the password.
inline QStringList FamilyShown(const kv::FamilyTree &tree)
{
    QStringList out;
    for (int k = 0; k < tree.nodeCount(); ++k) {
        out << QStringLiteral("%1|%2|%3")
                   .arg(tree.nodeAt(k)->text())
                   .arg(kv::FamilyTree::imageIndexOf(tree.nodeAt(k)))
                   .arg(tree.detailsAt(k).born);
    }
    out << QString::fromLatin1(tree.StoredPassword);
    return out;
}
