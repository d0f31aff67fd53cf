// The second process of the full-disk backup test: one backup of the data folder of the
// program folder given, the save dialog cancelled; every request to the user is printed.

#include "Backup.h"
#include "ScriptedPrompts.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: backuprunner PROGRAM-FOLDER\n", stderr);
        return 2;
    }
    ScriptedPrompts prompts;
    prompts.choice(QString(), 2).box(QString()).file(QString());
    kv::RunBackup(QString::fromLocal8Bit(argv[1]), nullptr, [] { return true; });
    for (const QString &line : prompts.log)
        std::printf("%s\n", line.toUtf8().constData());
    prompts.failure(); // what was asked is the test's to judge
    return 0;
}
