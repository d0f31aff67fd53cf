// The web album's export, measured apart from kvbench.cpp: the album's family types and the
// main window's media lists must not meet in one file.

#include "DataFolder.h"
#include "TreeStore.h"
#include "WebAlbum.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

// The median seconds of writing the album of a family of `persons` persons, built in memory
// under `programFolder`: children in headings of fifty, each fiftieth one level deeper, with
// born, died and occupation. Numbers repeat after the program's 200, so only the tree,
// the pages and the search grow with the count.
double WebAlbumExportSeconds(const QString &programFolder, int persons, int runs)
{
    const QString data = kv::DataFolderOf(programFolder);
    QDir().mkpath(data);
    kv::FamilyTree tree(data);
    tree.EnsureRootNode(QStringLiteral("Åsa"));
    QStandardItem *parent = kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0);
    tree.nodeAt(0)->appendRow(parent);
    for (int k = 1; k < persons; ++k) {
        QStandardItem *node = kv::FamilyTree::makeNode(QStringLiteral("Person %1 Ölund").arg(k),
                                                       1000 + 1 + k % kv::MaxNodeNumber);
        QByteArray record = node->data(kv::RecordRole).toByteArray();
        kv::SetRecordDetails(record, {QStringLiteral("%1-05-17").arg(1800 + k % 200),
                                      k % 3 ? QStringLiteral("%1").arg(1870 + k % 200) : QString(),
                                      QStringLiteral("Snickare")});
        node->setData(record, kv::RecordRole);
        parent->appendRow(node);
        if (k % 50 == 0) {
            QStandardItem *heading = kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0);
            node->appendRow(heading);
            parent = heading;
        }
    }
    kv::WebAlbumRequest request;
    request.programFolder = programFolder;
    request.ownerFullName = QStringLiteral("Åsa Lindqvist");
    request.target = programFolder + QStringLiteral("/Webbalbum");
    request.living = kv::LivingRule::Show;
    request.tree = &tree;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        kv::ExportWebAlbum(request);
        times.push_back(clock.nsecsElapsed() / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
