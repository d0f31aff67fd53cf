#pragma once
// "Exportera släkten (GEDCOM)": the family as a GEDCOM file for other family-tree programs,
// from the menu and from the command line (Kvistal --export-gedcom FILE).

#include "InstallSettings.h"

#include <QString>

class QWidget;

// Asks for the file (.ged: GEDCOM 5.5.1; .gdz: GEDZIP with GEDCOM 7.0 and every media
// file), exports with a progress dialog while media are packed, and tells the user how it
// went. Reads the data files as they are on disk: the caller saves a changed tree first.
void ExportFamilyDialog(QWidget *parent, const QString &programFolder,
                        const InstallSettings &settings);

// True when the arguments ask for the export without a window.
bool IsExportGedcomCommand(int argc, char *argv[]);
// Runs it in the current folder as the program folder: exit code 0 when the file was
// written, 1 with the reason on standard error when not, 2 for a wrong command line.
int ExportGedcomCommand(int argc, char *argv[]);
