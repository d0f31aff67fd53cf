#pragma once
// Old copies of installation files, written by the updater before it replaces a file and
// deleted by Kvistal at its next start.

#include <QString>
#include <QStringList>

namespace kv
{

// kvhelp.chm -> kvhelp.Ohm, Kvistal.exe -> Kvistal.Oxe: the extension's first letter
// becomes a capital O. A name without an extension gets ".Old" (Kvistal -> Kvistal.Old).
QString OldCopyName(const QString &fileName);

// The help the program opens, beside the program: the file the updater keeps current.
QString HelpFileName();

// The installation files of this operating system, in the updater's order: the main
// program, the updater, the help file.
QStringList InstallationFileNames();

} // namespace kv
