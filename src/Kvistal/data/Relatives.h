#pragma once
// How the tree grows and shrinks: saving a person's details form adds or renames the
// relatives' headings and persons; removing a person takes everything under it, with the
// folders of every person removed.

#include "TreeStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv
{

// "Barn", "Syskon", "Gift med/Sambo", "Mor", "Far" for the kinds 1..5.
QString HeadingText(int kind);

// A name field of the details form, in field order, with its tag (1 child, 2 sibling,
// 3 spouse, 4 mother, 5 father).
struct NameField {
    int tag = 0;
    QString text;
};

struct SaveDetailsResult {
    int added = 0;
    int renamed = 0;
    QStringList notAdded; // names that found no free node number
};

// Stores the details of the person at `position` and adds or renames the relatives named
// in `fields`. A blank name adds and renames nobody.
SaveDetailsResult SaveDetails(FamilyTree &tree, int position, const PersonDetails &details,
                              const QList<NameField> &fields, int childCount, int siblingCount);

// What removing the node at `position` takes beside the node and everything under it: a
// spouse's, mother's or father's own "Mor" and "Far" with the persons under them, where the
// store shows they are theirs (`othersRemoved`, names in tree order); `parentsLeft` when
// such headings stand where the store cannot tell whose they are, so they stay.
struct RemovalPlan {
    QStringList othersRemoved;
    bool parentsLeft = false;
};
RemovalPlan PlanRemoval(const FamilyTree &tree, int position);

// Removes the node at `position` (never the root) with everything under it, and its
// heading when that is left empty. Deletes the folder Nod<N> of every numbered person
// removed and frees the numbers. With `withOwnParents`, the persons of PlanRemoval's
// `othersRemoved` go too; otherwise they stay and `parentsLeft` is set when there are any.
// Returns the numbers freed.
struct RemovalHooks {
    // Called with each part of the tree just before it is taken out.
    std::function<void(const QStandardItem *part)> taking;
    // Keeps a removed person's folder instead of deleting it; throws DataError when it
    // cannot, before anything of the tree is taken.
    std::function<void(int number, const QString &folder)> keepFolder;
};
QList<int> RemoveNode(FamilyTree &tree, int position, const QString &dataFolder,
                      bool *parentsLeft = nullptr, bool withOwnParents = true,
                      const RemovalHooks *hooks = nullptr);

} // namespace kv
