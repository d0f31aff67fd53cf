#include "PrintTreeCommand.h"

#include "DataFolder.h"
#include "ExportGedcom.h"
#include "InstallPaths.h"
#include "InstallSettings.h"
#include "TreePrint.h"
#include "TreeStore.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

bool IsPrintTreeCommand(int argc, char *argv[])
{
    return HasArgument(argc, argv, "--print-tree");
}

int PrintTreeCommand(int argc, char *argv[])
{
    const std::unique_ptr<QGuiApplication> app = WindowlessApplication(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    const int at = args.indexOf(QStringLiteral("--print-tree"));
    const QByteArray usage = TerminalText(
        QStringLiteral("Användning: Kvistal --print-tree FIL.pdf\n"
                       "Skriver ut släktträdet som i \"Printa ut trädet\", på A4-sidor i en "
                       "PDF-fil;\nsläktens filer ändras inte.\n") +
        QStringLiteral("Slutkod: 0 klart, 1 misslyckades (orsaken på standard error), "
                       "2 fel kommandorad."));
    const QString file = args.value(at + 1);
    if (args.size() == 3 && (file == QLatin1String("--help") || file == QLatin1String("-h"))) {
        std::fputs(usage.constData(), stdout);
        return 0;
    }
    // An option is never taken for the file's name.
    if (at != 1 || args.size() != 3 || file.isEmpty() || file.startsWith(QLatin1Char('-'))) {
        std::fputs(usage.constData(), stderr);
        return 2;
    }

    const QString programFolder = kv::FamilyFolderForCommand();
    const QString dataFolder = kv::DataFolderOf(programFolder);
    kv::FamilyTree tree(dataFolder);
    const QByteArray none = TerminalText(QStringLiteral("Det finns inget släktträd att skriva "
                                                        "ut i\n\r%1")
                                             .arg(QDir::toNativeSeparators(dataFolder)));
    // Without a tree there is nothing to print, and loading would move an earlier family's
    // folders aside: the printout leaves the family's files as they are.
    if (!QFileInfo::exists(tree.treeStorePath()) && !QFileInfo::exists(tree.printoutKeptPath())) {
        std::fputs(none.constData(), stderr);
        return 1;
    }
    InstallSettings settings;
    LoadInstallSettings(programFolder, settings);
    try {
        // Puts back the stored tree of a printout that was cut off, as every load does.
        if (!tree.LoadTree(settings.OwnerFirstName.trimmed())) {
            std::fputs(none.constData(), stderr);
            return 1;
        }
    } catch (const kv::DataError &e) {
        std::fputs(TerminalText(e.message()).constData(), stderr);
        return 1;
    }

    // The plain form the printout window reads, taken from the tree as loaded: the stored
    // tree is never rewritten for it.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpiX = screen ? int(screen->logicalDotsPerInchX()) : 96;
    const int dpiY = screen ? int(screen->logicalDotsPerInchY()) : 96;
    const QFont font = kv::TreePrintFont();
    const kv::TreePrintout printout =
        kv::LayOutPrintout(tree.plainTreeBytes(), font, kv::PdfPrinterPage(), dpiX, dpiY);
    const QString target = QFileInfo(file).absoluteFilePath();
    QString error;
    if (!kv::WritePrintoutPdf(target, printout, font, &error)) {
        std::fputs(TerminalText(
                       kv::FileErrorText(QStringLiteral("Kunde inte skriva filen"), target, error))
                       .constData(),
                   stderr);
        return 1;
    }
    std::fputs(TerminalText(QStringLiteral("Trädet är nu sparat som PDF-fil: %1 (%2 sidor)")
                                .arg(QDir::toNativeSeparators(target))
                                .arg(printout.Pages.Bands.size()))
                   .constData(),
               stdout);
    return 0;
}
