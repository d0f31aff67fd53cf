#pragma once
// "Hämta släkten från en GEDCOM-fil": a new family made from another program's GEDCOM file,
// from the command line (Kvistal --import-gedcom FILE FOLDER [--root XREF]) and, when a
// family is started, from the window.

#include <QString>

class QWidget;

// True when the arguments ask for the import without a window.
bool IsImportGedcomCommand(int argc, char *argv[]);
// Exit code 0 when the family was made, 1 with the reason on standard error when not,
// 2 for a wrong command line.
int ImportGedcomCommand(int argc, char *argv[]);

// Asks for the file and imports it into `familyFolder` (which must hold no family yet) with
// a progress dialog that can be stopped. True when the family is there.
bool ImportGedcomDialog(QWidget *parent, const QString &familyFolder);

// When a family is started (no Kvistal.ini and no Kvdata in `programFolder`): asks whether to
// start from nothing or to fetch the family from a GEDCOM file, and imports it when asked.
// True when a family was imported; the start then goes on with its settings.
bool OfferGedcomImportAtStart(QWidget *parent, const QString &programFolder);
