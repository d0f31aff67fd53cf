#pragma once
// What both programs need from the operating system: the network test, the running
// processes, the shell's "open", and the rules for program folders and file names.
// One implementation per operating system, chosen by CMake.

#include <QList>
#include <QString>
#include <QStringList>

namespace kvplatform
{

// True when an interface that is up and is not the loopback has an address. No server is
// contacted: a machine without a network has only its loopback.
bool HasNetworkAddress();

// Running processes whose executable's file name equals the file part of `programFile`,
// without regard to case.
QList<qint64> FindProcesses(const QString &programFile);

// Asks the process to close (so that a program can save its work) and waits up to
// `graceMs`; only then ends it by force. True only when the process has ended.
bool EndProcess(qint64 pid, int graceMs);

// Starts a program with arguments in `workingFolder`, detached from the caller.
// False when it could not be started.
bool StartDetached(const QString &programPath, const QStringList &arguments,
                   const QString &workingFolder);

// Opens a document or link with the desktop's default handler. False on failure.
bool OpenDocument(const QString &pathOrUrl);

// The file name of one of the system's programs here ("Nyvers" -> "Nyvers" on Linux,
// "Nyvers.exe" on Windows).
QString ProgramFileName(const QString &stem);

// A bare file name that stays inside its folder: no folder part, not "." or "..".
bool IsPlainFileName(const QString &name);

} // namespace kvplatform
