/*
 * Exports the family as GEDCOM from the menu and from the command line, and holds small helpers
 * that the windowless commands share. The menu path asks for a file name and builds an export
 * request from the program folder and the owner's names. It runs the export with a cancellable
 * progress only for a GEDZIP target. The command path builds the same request from its arguments
 * and writes the summary or the error to the terminal. Both paths turn a kv::DataError into text
 * instead of letting it escape.
 */
#include "ExportGedcom.h"

#include "DataFolder.h"
#include "FileDialogs.h"
#include "GedcomExport.h"
#include "Hrut.h"
#include "InstallPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>

#include <cstdio>

namespace
{

const QString Title = QStringLiteral("Exportera släkten (GEDCOM)");

} // namespace

void ExportFamilyDialog(QWidget *parent, const QString &programFolder,
                        const InstallSettings &settings)
{
    // The owner's full name proposes the file name, so "Anna Berg" offers "Anna Berg.ged" in the
    // program folder; a blank name falls back to "Släkten".
    QString name = settings.OwnerFullName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Släkten");
    QString target = AskSaveFileName(
        parent, Title, QDir(programFolder).filePath(name + QStringLiteral(".ged")),
        QStringLiteral("GEDCOM 5.5.1 (*.ged);;GEDZIP med bilder, filmer och ljud (*.gdz)"));
    // An empty name means the save dialog was cancelled, so nothing is exported.
    if (target.isEmpty())
        return;
    // A name typed without an extension gets ".ged", so it is written as plain GEDCOM and never as
    // GEDZIP.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".ged");

    kv::GedcomExportRequest request{programFolder, settings.OwnerFirstName, settings.OwnerFullName,
                                    target};
    try {
        kv::GedcomExportSummary summary;
        // Only a GEDZIP target gets a progress dialog and a callback; a .ged export runs without
        // either.
        if (kv::IsGedzipTarget(target)) {
            // Packing the media takes as long as copying them: show it and let it be stopped.
            QProgressDialog progress(QStringLiteral("Packar bilder, filmer och ljud …"),
                                     QStringLiteral("Avbryt"), 0, 1000, parent);
            PrepareProgress(progress, Title, QStringLiteral("ExportProgress"));
            summary = kv::ExportGedcom(request, [&](qint64 done, qint64 total) {
                // Maps the bytes done onto 0..1000: 30 of 120 gives 250. A total of 0 shows the
                // bar as full. processEvents keeps the dialog painted and lets "Avbryt" be
                // clicked, and returning false asks the export to stop.
                progress.setValue(total > 0 ? int(done * 1000 / total) : 1000);
                QCoreApplication::processEvents();
                return !progress.wasCanceled();
            });
        } else {
            summary = kv::ExportGedcom(request);
        }
        // A stopped export is reported on its own, with no summary.
        if (summary.cancelled)
            ShowMessage(QStringLiteral("Exporten avbröts. Ingen fil skrevs."));
        else
            ShowMessage(kv::ExportSummaryText(summary, target));
    } catch (const kv::DataError &e) {
        ShowErrorMessage(e.message());
    }
}

void PrepareProgress(QProgressDialog &progress, const QString &title, const QString &objectName)
{
    progress.setObjectName(objectName);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    // A minimum duration of 0 shows the dialog at once. With auto close and auto reset off,
    // reaching 1000 neither hides nor resets it.
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
}

std::unique_ptr<QGuiApplication> WindowlessApplication(int &argc, char *argv[])
{
    // A platform already chosen in the environment is kept; otherwise "offscreen" lets the command
    // run with no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kvistal"));
    return app;
}

QByteArray TerminalText(QString text)
{
    // Only the "\n\r" pair is turned into "\n"; a lone "\r" is left as it is.
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return text.toLocal8Bit() + '\n';
}

bool HasArgument(int argc, char *argv[], const char *flag)
{
    // Starts at 1 to skip the program's own name, and matches whole arguments only, so
    // "--export-gedcom=x" does not count.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], flag) == 0)
            return true;
    }
    return false;
}

bool IsExportGedcomCommand(int argc, char *argv[])
{
    return HasArgument(argc, argv, "--export-gedcom");
}

int ExportGedcomCommand(int argc, char *argv[])
{
    const std::unique_ptr<QGuiApplication> app = WindowlessApplication(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    const int at = args.indexOf(QStringLiteral("--export-gedcom"));
    const QByteArray usage =
        TerminalText(QStringLiteral("Användning: Kvistal --export-gedcom FIL.ged|FIL.gdz\n"
                                    "(i programmets mapp, där Kvdata finns)"));
    // QList::value gives an empty string when at + 1 is out of range, so reading the argument
    // before the checks is harmless.
    const QString file = args.value(at + 1);
    // Exactly "Kvistal --export-gedcom --help" (or "-h") prints the usage on standard output and
    // succeeds.
    if (args.size() == 3 && (file == QLatin1String("--help") || file == QLatin1String("-h"))) {
        std::fputs(usage.constData(), stdout);
        return 0;
    }
    // An option is never taken for the file's name.
    if (at < 0 || at + 1 >= args.size() || args.size() != 3 || file.startsWith(QLatin1Char('-'))) {
        std::fputs(usage.constData(), stderr);
        return 2;
    }
    const QString programFolder = kv::FamilyFolderForCommand();
    InstallSettings settings;
    LoadInstallSettings(programFolder, settings); // without it the tree's own root name is used
    // A relative file name is made absolute against the current folder, which is also the program
    // folder.
    const QString target = QFileInfo(args[at + 1]).absoluteFilePath();
    try {
        const kv::GedcomExportSummary summary = kv::ExportGedcom(
            {programFolder, settings.OwnerFirstName, settings.OwnerFullName, target});
        std::fputs(TerminalText(kv::ExportSummaryText(summary, target)).constData(), stdout);
        return 0;
    } catch (const kv::DataError &e) {
        std::fputs(TerminalText(e.message()).constData(), stderr);
        return 1;
    }
}
