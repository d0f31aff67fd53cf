// A second process for the saving tests: saves a family into a data folder and can stop
// at a chosen step of the save, where the test kills it with SIGKILL.
//
//   pairsaver pair <folder> <persons> <stop step, -1 for none>
//   pairsaver texts <anniversary folder>
//   pairsaver page <picture page file>
//   pairsaver plain <folder> <persons>
// Prints "step <k> <name>" when it stops, "done" after a save, "error: <text>" on failure.

#include "DataFolder.h"
#include "Families.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "TreeStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace
{

int fail(const QString &text)
{
    std::printf("error: %s\n", text.toUtf8().constData());
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 64;
    const QString mode = args[1];
    const QString folder = args[2];
    try {
        if (mode == QLatin1String("pair") && args.size() == 5) {
            const int stopAt = args[4].toInt();
            int steps = 0;
            kv::FamilyTree::SaveStepHook = [&](const char *name) {
                if (steps++ != stopAt)
                    return;
                std::printf("step %d %s\n", stopAt, name);
                std::fflush(stdout);
                char c;
                while (::read(0, &c, 1) != 0) {
                }
            };
            kv::FamilyTree tree(folder);
            tree.LoadTree(QStringLiteral("Rot"));
            BuildFamily(tree, QStringLiteral("Ny"), args[3].toInt());
            tree.SaveTree();
        } else if (mode == QLatin1String("plain") && args.size() == 4) {
            kv::FamilyTree tree(folder);
            tree.LoadTree(QStringLiteral("Rot"));
            BuildFamily(tree, QStringLiteral("Ny"), args[3].toInt());
            tree.WritePlainTree();
        } else if (mode == QLatin1String("texts")) {
            QByteArray buffer(kv::PictureTextsFileSize, 'n');
            kv::SavePictureTexts(folder, buffer);
        } else if (mode == QLatin1String("page")) {
            kv::PicturePageItem item;
            item.path = QStringLiteral("/bilder/ny.jpg");
            item.thumbnail = QByteArray(20000, 'p');
            QString error;
            if (!kv::WritePicturePage(folder, {item}, &error))
                return fail(error);
        } else {
            return 64;
        }
    } catch (const kv::DataError &e) {
        return fail(e.message());
    }
    std::printf("done\n");
    return 0;
}
