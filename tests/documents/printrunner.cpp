// The second process of the printout crash test: loads the family of a data folder and
// prints its tree, stopping at the chosen step of the printout, where the test kills it
// with SIGKILL. Prints "step <name>" when it stops.
//
//   printrunner <data folder> <step>

#include "PrintTree.h"
#include "TreeStore.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 64;
    const QByteArray stopAt = argv[2];
    kv::PrintTreeStepHook = [&](const char *name) {
        if (stopAt != name)
            return;
        std::printf("step %s\n", name);
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) != 0) {
        }
    };
    kv::FamilyTree tree(QString::fromLocal8Bit(argv[1]));
    tree.LoadTree(QStringLiteral("Rot"));
    kv::PrintTree(tree, nullptr);
    return 0;
}
