#pragma once
// What both programs need from the operating system: the network test, the running
// processes, and the rules for program folders and file names. One implementation per
// operating system, chosen by CMake. Nothing here needs Qt Gui: the updater's download
// runs without it (the desktop's "open" is in PlatformDesktop.h).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace kvplatform
{

// True when an interface that is up and is not the loopback has an address that can reach
// beyond its own link. No server is contacted: a machine without a network has only its
// loopback, and a link-local address (fe80::, 169.254.) comes by itself with any cable.
bool HasNetworkAddress();

// Running processes whose executable's file name equals the file part of `programFile`,
// without regard to case.
QList<qint64> FindProcesses(const QString &programFile);

// Running processes whose executable is the program file at `programPath`: the same file,
// or the same real path when the file was replaced while the process ran. A process of
// another user whose executable cannot be read counts when the absolute path it was started
// with is that file. Other installations of a program of the same name are not found.
QList<qint64> FindProcessesOf(const QString &programPath);

// Asks the process to close (so that a program can save its work) and waits up to
// `graceMs`; only then ends it by force. True only when the process has ended. Blocks the
// caller; a window that must go on painting uses the three steps below.
bool EndProcess(qint64 pid, int graceMs);

// The steps of ending a process. AskToClose sends the close request; false when the
// process may not be asked (another user's) and has not ended. Kill ends it by force.
bool AskToClose(qint64 pid);
bool Kill(qint64 pid);
// Gone, or a zombie that only waits for its parent to collect it.
bool HasEnded(qint64 pid);

// Starts a program with arguments in `workingFolder`, detached from the caller.
// False when it could not be started; `pid` (when given) gets the new process's id.
bool StartDetached(const QString &programPath, const QStringList &arguments,
                   const QString &workingFolder, qint64 *pid = nullptr);

// Gives the file `existing` a second name `newName` (same content, no copy). False when
// that is not possible here (another file system, or a name that exists).
bool HardLink(const QString &existing, const QString &newName);

// How many first bytes of a file IsProgramForThisMachine needs.
constexpr int ProgramHeaderSize = 64;
// True when a file starting with `head` is a program this machine can run (on Linux an ELF
// executable of this machine's class, byte order and processor).
bool IsProgramForThisMachine(const QByteArray &head);
// True when the program file at `path` is whole: every table and segment its header names
// lies inside the file. A download cut short ends before its section table.
bool IsWholeProgramFile(const QString &path);

// Runs `handler` from the event loop whenever a request to end the program arrives from
// outside (SIGTERM: a logout, a shutdown). `context` owns the connection.
void OnTerminationRequest(QObject *context, std::function<void()> handler);

// The file name of one of the system's programs here ("Nyvers" -> "Nyvers" on Linux,
// "Nyvers.exe" on Windows).
QString ProgramFileName(const QString &stem);

// A bare file name that stays inside its folder: no folder part, not "." or "..".
bool IsPlainFileName(const QString &name);

} // namespace kvplatform
