#pragma once
// Removed persons kept aside, so that a removal can be taken back, also after a restart.
//
// Each removal has its own folder Kvdata/Borttaget/<n> (n counting up): the removed
// persons' Nod<N> folders, moved there whole, and borttaget.json, which says where each
// removed part of the tree stood and holds its nodes with their records. The numbers of
// persons kept aside are given to nobody else until the kept removals are cleaned, which
// only the user asks for; so a person put back gets his own number and folder again.

#include "TreeStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kv
{

// One part of the tree taken away: where it stood and what it held.
struct RemovedPiece {
    // The steps from the top of the tree to the part's parent: "#<number>" a person (the
    // root is #0), "H:<text>" a heading. Empty: the part stood at the top.
    QStringList parentPath;
    int row = 0;
    QList<FamilyTree::Snapshot::Node> nodes; // depth 0 is the part's own top node
};

struct Removal {
    QString folder; // Kvdata/Borttaget/<n>
    QString name;   // the person the user removed
    QDateTime when;
    bool withOwnParents = true;
    QList<int> numbers;         // of every person removed
    QList<RemovedPiece> pieces; // in the order they were taken away
};

QString KeptAsideFolder(const QString &dataFolder); // Kvdata/Borttaget

// The path RemovedPiece::parentPath names for `item`'s place (its parent's steps).
QStringList ParentPathOf(const QStandardItem *item);
// The part rooted at `item`, its depths counted from it.
QList<FamilyTree::Snapshot::Node> PieceNodes(const QStandardItem *item);

// Removes the person at `position` as RemoveNode does, but keeps his folders and the removed
// part of the tree aside in a new removal folder, and holds the numbers. Throws DataError
// (nothing removed, nothing moved) when the removal folder cannot be made or a folder cannot
// be moved there.
Removal RemoveKeepingAside(FamilyTree &tree, int position, const QString &dataFolder,
                           bool *parentsLeft, bool withOwnParents);

// Puts a kept removal back: the removed part of the tree where it stood (persons who are in
// the tree already are not added twice), the folders back to Nod<N>, the numbers in use
// again; then the removal folder is deleted. The tree is not saved. Throws DataError when a
// folder cannot be put back (what was put back stays; the rest stays aside).
void PutBack(FamilyTree &tree, const Removal &removal, const QString &dataFolder);

// Whether `removal` was cut short before the tree was saved: its persons still stand in the
// tree, so only their folders are aside.
bool RemovalCutShort(const FamilyTree &tree, const Removal &removal);

// The removals kept aside, oldest first. A folder whose borttaget.json cannot be read is
// skipped (and kept): its numbers are held all the same.
QList<Removal> KeptRemovals(const QString &dataFolder, QStringList *problems = nullptr);
// The numbers of every person kept aside.
QSet<int> HeldNumbers(const QString &dataFolder);
// Deletes everything kept aside, for good. Throws DataError when something stays.
void ClearKeptAside(const QString &dataFolder);

} // namespace kv
