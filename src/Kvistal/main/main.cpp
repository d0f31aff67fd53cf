/*
 * Runs a command-line tool or opens the family tree's main window. The info, GEDCOM export, GEDCOM
 * import, web export, tree print and "--make-demo" checks come first: the first one that matches
 * runs its command, and its result becomes the exit code, before the QApplication here is built.
 * Otherwise the application is set up with Swedish texts and icons, the family folder is entered,
 * a GEDCOM import is offered and the install settings are ensured. Only then does the maximised
 * main form run the event loop.
 */
#include "DemoFamily.h"
#include "ExportGedcom.h"
#include "ExportWeb.h"
#include "Hrut.h"
#include "ImportGedcom.h"
#include "InstallPaths.h"
#include "InstallSettings.h"
#include "LazyStandardIcons.h"
#include "PrintTreeCommand.h"
#include "ProgramCommands.h"
#include "SwedishQt.h"
#include "THform.h"
#include "TermSignal.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (IsInfoCommand(argc, argv))
        return InfoCommand(argc, argv);
    if (IsExportGedcomCommand(argc, argv))
        return ExportGedcomCommand(argc, argv);
    if (IsImportGedcomCommand(argc, argv))
        return ImportGedcomCommand(argc, argv);
    if (IsExportWebCommand(argc, argv))
        return ExportWebCommand(argc, argv);
    if (IsPrintTreeCommand(argc, argv))
        return PrintTreeCommand(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--make-demo") == 0)
        return kv::demo::RunMakeDemo(argc, argv);

    // Every command check above returns first, so this QApplication exists only when the window
    // program runs.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kvistal"));
    // The program speaks Swedish, so do Qt's own dialogs ("Leta i", "Avbryt").
    InstallSwedishQtTexts();
    InstallLazyStandardIcons();

    // A packaged Kvistal keeps each user's family in a folder of their own.
    if (QString why; !kv::EnterFamilyFolder(&why)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(why));
        // The reason goes both to stderr and to a dialog, so it is seen whether or not a console
        // is attached; the exit code is 1.
        ShowErrorMessage(why);
        return 1;
    }
    InstallSettings settings;
    OfferGedcomImportAtStart(nullptr, QDir::currentPath());
    // A false result ends the program with exit code 0, as a normal end rather than a failure, and
    // no window is opened.
    if (!EnsureInstallSettings(QDir::currentPath(), settings))
        return 0;

    auto *window = new THform(settings);
    // WA_DeleteOnClose frees the heap-allocated form when it closes, so this raw new has no delete
    // here.
    window->setAttribute(Qt::WA_DeleteOnClose);
    CloseOnTermSignal(window);
    window->showMaximized();
    return app.exec();
}
