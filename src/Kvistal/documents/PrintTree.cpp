#include "PrintTree.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "Hrut.h"
#include "TreeStore.h"
#include "treeutskr.h"

#include <QFile>
#include <QFileInfo>

namespace kv
{

namespace
{
// Puts the kept store back; true when there was none or it is back.
bool putBack(const QString &kept, const QString &store)
{
    return kept.isEmpty() || RenameReplacing(kept, store);
}
} // namespace

bool PrintTree(FamilyTree &tree, QWidget *parent)
{
    const QString store = tree.treeStorePath();
    // The stored form is moved aside (not copied) while the plain form is written: a failed
    // write then puts it back by a rename, which needs no room on a full disk.
    QString kept;
    if (QFileInfo::exists(store) && !tree.treeStoreDamaged()) {
        kept = store + QStringLiteral(".utskrift");
        QFile::remove(kept);
        if (!QFile::rename(store, kept))
            kept.clear();
    }

    try {
        tree.WritePlainTree();
    } catch (const DataError &error) {
        putBack(kept, store);
        ShowErrorMessage(error.message());
        return false;
    }

    const bool printed = OpenTreePrintout(tree.dataFolder(), parent);

    try {
        tree.WriteTreeStore();
    } catch (const DataError &error) {
        putBack(kept, store);
        ShowErrorMessage(error.message());
        return false;
    }
    if (!kept.isEmpty())
        QFile::remove(kept);
    return printed;
}

} // namespace kv
