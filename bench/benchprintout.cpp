// Families for the printout's figures, made apart from kvbench.cpp: a tree of any size in
// the shape of a real family, so that a page of a large tree holds what a page of a small
// one does.

#include "DataFolder.h"
#include "TreeStore.h"

#include <QDir>
#include <QFile>

namespace
{
QStandardItem *addNode(QStandardItem *under, const QString &text, int imageIndex)
{
    QStandardItem *node = kv::FamilyTree::makeNode(text, imageIndex);
    under->appendRow(node);
    return node;
}
} // namespace

// Writes Kvistal.ini and a saved tree of `persons` persons under `programFolder`: the owner's
// children, each with a partner, five children of their own and two grandchildren under
// each of those, so the tree is as deep (and the pages as wide) at every size. Numbers
// repeat after the program's 200; the printout shows names only.
bool WritePrintoutFamily(const QString &programFolder, int persons)
{
    const QString data = kv::DataFolderOf(programFolder);
    QDir().mkpath(data);
    QFile ini(programFolder + QStringLiteral("/Kvistal.ini"));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write("[Owner]\nFirstName=Åsa\nFullName=Åsa Lindqvist\n") < 0)
        return false;
    ini.close();
    kv::FamilyTree tree(data);
    tree.EnsureRootNode(QStringLiteral("Åsa"));
    int count = 1;
    auto person = [&](QStandardItem *under, const QString &first, int kind) {
        const int number = 1 + count % kv::MaxNodeNumber;
        tree.SlotTable[number] = char(number);
        ++count;
        return addNode(under, QStringLiteral("%1 Lindqvist %2").arg(first).arg(count),
                       kind * 1000 + number);
    };
    QStandardItem *children = addNode(tree.nodeAt(0), QStringLiteral("Barn"), 0);
    while (count < persons) {
        QStandardItem *child = person(children, QStringLiteral("Ingrid"), 1);
        person(addNode(child, QStringLiteral("Gift med/Sambo"), 0), QStringLiteral("Göran"), 3);
        QStandardItem *grand = addNode(child, QStringLiteral("Barn"), 0);
        for (int g = 0; g < 5 && count < persons; ++g) {
            QStandardItem *gc = person(grand, QStringLiteral("Östen"), 1);
            QStandardItem *greats = addNode(gc, QStringLiteral("Barn"), 0);
            for (int k = 0; k < 2 && count < persons; ++k)
                person(greats, QStringLiteral("Märta"), 1);
        }
    }
    try {
        tree.SaveTree();
    } catch (const kv::DataError &) {
        return false;
    }
    return true;
}
