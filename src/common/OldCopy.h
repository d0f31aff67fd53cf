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

// Removes the temporary files of downloads of `names` in `folder` that were cut off (the
// checked writer's "<name>.tmp-XXXXXX").
void RemoveStaleTemporaries(const QString &folder, const QStringList &names);

// The main program's start: an installation file that a killed update left only under its
// old-copy name (or the updater's kept name) gets its name back; the old copies of files
// in place are deleted; cut-off downloads are removed. Returns the files put back.
QStringList RepairInstallation(const QString &folder, const QStringList &names);

} // namespace kv
