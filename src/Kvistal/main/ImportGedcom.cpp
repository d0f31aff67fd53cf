/*
 * Imports a GEDCOM file into a new family in two ways: a command run without a window, and a
 * dialog used from the window and at first start. Both hand a file, a target folder and an
 * optional root reference to kv::ImportGedcom and report its summary through
 * kv::ImportSummaryText. A kv::DataError from the import becomes the error text shown or printed.
 * OfferGedcomImportAtStart only leads to ImportGedcomDialog when the program folder holds neither
 * Kvistal.ini nor Kvdata.
 */
#include "ImportGedcom.h"

#include "DataFolder.h"
#include "ExportGedcom.h"
#include "FileDialogs.h"
#include "GedcomImport.h"
#include "Hrut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <cstdio>

namespace
{

const QString Title = QStringLiteral("Hämta släkten från en GEDCOM-fil");

} // namespace

bool IsImportGedcomCommand(int argc, char *argv[])
{
    // Only argv[1] is looked at, so the option must come first, as in Kvistal --import-gedcom
    // a.ged Fam.
    return argc > 1 && qstrcmp(argv[1], "--import-gedcom") == 0;
}

int ImportGedcomCommand(int argc, char *argv[])
{
    const std::unique_ptr<QGuiApplication> app = WindowlessApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QByteArray usage = TerminalText(QStringLiteral(
        "Användning: Kvistal --import-gedcom FIL MAPP [--root XREF]\n"
        "Gör en ny släkt i MAPP (ny eller tom) av GEDCOM-filen FIL (.ged, eller .gdz med "
        "bilder, filmer och ljud).\n"
        "--root XREF  personen som trädet byggs kring, till exempel --root @I12@ "
        "(annars en person i filens största släkt)"));
    // --help or -h is honoured only as the sole argument after the command; anywhere else it
    // starts with '-' and makes the command line wrong.
    if (args.size() == 3 &&
        (args[2] == QLatin1String("--help") || args[2] == QLatin1String("-h"))) {
        std::fputs(usage.constData(), stdout);
        return 0;
    }
    QStringList plain;
    QString root;
    bool wrong = false;
    // Index 0 is the program and 1 the command itself. --root takes the next argument once, when
    // there is one and it is not empty; a second --root, or one with nothing after it, falls to
    // the option branch. For a.ged Fam --root @I12@, plain becomes [a.ged, Fam] and root @I12@.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--root") && i + 1 < args.size() && root.isEmpty() &&
            !args[i + 1].isEmpty()) {
            root = args[++i];
        } else if (args[i].startsWith(QLatin1Char('-'))) {
            wrong = true; // an option is never taken for a file's name
        } else {
            plain << args[i];
        }
    }
    if (wrong || plain.size() != 2) {
        std::fputs(usage.constData(), stderr);
        return 2;
    }
    try {
        const kv::GedcomImportSummary summary = kv::ImportGedcom({plain[0], plain[1], root});
        std::fputs(TerminalText(kv::ImportSummaryText(summary, plain[1])).constData(), stdout);
        return 0;
    } catch (const kv::DataError &e) {
        std::fputs(TerminalText(e.message()).constData(), stderr);
        return 1;
    }
}

bool ImportGedcomDialog(QWidget *parent, const QString &familyFolder)
{
    const QString file =
        AskOpenFileName(parent, Title, QDir::homePath(),
                        QStringLiteral("GEDCOM (*.ged *.GED *.gdz *.zip);;Alla filer (*)"));
    if (file.isEmpty())
        return false;
    QProgressDialog progress(QStringLiteral("Läser in släkten …"), QStringLiteral("Avbryt"), 0,
                             1000, parent);
    PrepareProgress(progress, Title, QStringLiteral("ImportProgress"));
    // Lets the dialog paint before the import starts.
    QCoreApplication::processEvents();
    try {
        const kv::GedcomImportSummary summary =
            kv::ImportGedcom({file, familyFolder, QString()}, [&](int done, int total) {
                // Scales to the dialog's 0–1000 range in 64 bits so done times 1000 cannot
                // overflow an int: 250 of 1000 gives 250, and a total of 0 shows it full.
                // Returning false asks the import to stop.
                progress.setValue(total > 0 ? int(qint64(done) * 1000 / total) : 1000);
                QCoreApplication::processEvents();
                return !progress.wasCanceled();
            });
        progress.close();
        if (summary.cancelled) {
            ShowMessage(QStringLiteral("Inläsningen avbröts. Ingenting sparades."));
            return false;
        }
        ShowMessage(kv::ImportSummaryText(summary, familyFolder));
        return true;
    } catch (const kv::DataError &e) {
        progress.close();
        ShowErrorMessage(e.message());
        return false;
    }
}

bool OfferGedcomImportAtStart(QWidget *parent, const QString &programFolder)
{
    if (QFileInfo::exists(kv::FindFileNoCase(programFolder, QStringLiteral("Kvistal.ini"))) ||
        QFileInfo::exists(kv::FindFileNoCase(programFolder, QStringLiteral("Kvdata"))))
        return false;
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("StartFamily"));
    box.setWindowTitle(QStringLiteral("Kvistal"));
    box.setIcon(QMessageBox::Question);
    box.setText(QStringLiteral("Här finns ingen släkt ännu."));
    box.setInformativeText(QStringLiteral("Börja från början, eller hämta släkten från en "
                                          "GEDCOM-fil som ett annat släktprogram har gjort."));
    QPushButton *fetch =
        box.addButton(QStringLiteral("Hämta släkten från en GEDCOM-fil"), QMessageBox::AcceptRole);
    QPushButton *fresh =
        box.addButton(QStringLiteral("Börja en ny släkt"), QMessageBox::RejectRole);
    // Enter takes the fresh start; any answer other than the fetch button returns false.
    box.setDefaultButton(fresh);
    box.exec();
    if (box.clickedButton() != fetch)
        return false;
    return ImportGedcomDialog(parent, programFolder);
}
