#pragma once
// "Exportera släkten (GEDCOM)": the family as a GEDCOM file for other family-tree programs,
// from the menu and from the command line (Kvistal --export-gedcom FILE).

#include "InstallSettings.h"

#include <QGuiApplication>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace kv
{
class FamilyTree;
}

// Asks for the file (.ged: GEDCOM 5.5.1; .gdz: GEDZIP with GEDCOM 7.0 and every media
// file), exports with a progress dialog while media are packed, and tells the user how it
// went. The tree is read from Kvdata: the window saves what was entered first.
void ExportFamilyDialog(QWidget *parent, const QString &programFolder,
                        const InstallSettings &settings);

// A progress of 0..1000 with "Avbryt" for a long step: shown at once, modal to its window,
// kept open at the end until its owner closes it.
void PrepareProgress(QProgressDialog &progress, const QString &title, const QString &objectName);

// The application of a command without a window: no display is needed, while texts and
// pictures are still laid out and scaled by Qt. `argc` must outlive it.
std::unique_ptr<QGuiApplication> WindowlessApplication(int &argc, char *argv[]);

// True when `flag` is one of the arguments.
bool HasArgument(int argc, char *argv[], const char *flag);
// A message text for a terminal: the dialogs' "\n\r" line breaks as plain ones, and a last one.
QByteArray TerminalText(QString text);

// True when the arguments ask for the export without a window.
bool IsExportGedcomCommand(int argc, char *argv[]);
// Runs it in the current folder as the program folder: exit code 0 when the file was
// written, 1 with the reason on standard error when not, 2 for a wrong command line.
int ExportGedcomCommand(int argc, char *argv[]);
