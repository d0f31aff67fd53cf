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

std::function<void(const char *)> PrintTreeStepHook;

bool PrintTree(FamilyTree &tree, QWidget *parent)
{
    auto step = [](const char *name) {
        if (PrintTreeStepHook)
            PrintTreeStepHook(name);
    };
    const QString store = tree.treeStorePath();
    // The stored form is moved aside (not copied) while the plain form is written: a failed
    // write then puts it back by a rename, which needs no room on a full disk.
    QString kept;
    if (QFileInfo::exists(store) && !tree.treeStoreDamaged()) {
        kept = tree.printoutKeptPath();
        QFile::remove(kept);
        if (!QFile::rename(store, kept))
            kept.clear();
    }
    step("aside");

    // Where both forms are written (the name's case may differ from the file moved aside).
    const QString target = tree.treeStorePath();

    try {
        tree.WritePlainTree();
    } catch (const DataError &error) {
        putBack(kept, target);
        ShowErrorMessage(error.message());
        return false;
    }

    step("plain");
    const bool printed = OpenTreePrintout(tree.dataFolder(), parent);

    try {
        tree.WriteTreeStore();
    } catch (const DataError &error) {
        putBack(kept, target);
        ShowErrorMessage(error.message());
        return false;
    }
    if (!kept.isEmpty())
        QFile::remove(kept);
    return printed;
}

bool RestoreTreeStoreAfterPrintout(const QString &dataFolder)
{
    FamilyTree tree(dataFolder);
    return tree.completeInterruptedPrintout();
}

} // namespace kv
