#pragma once
// The updater's routines that touch the network and other processes. All calls block the
// caller's thread (window events other than user input go on being processed) and report
// failure only through their result.

#include <QDateTime>
#include <QFileDevice>
#include <QString>

// Days since 30 December 1899, the time of day as the fraction; 0 means unknown.
using TDateTime = double;

// The run's waits. Tests shorten the second; the process name to stop comes from the
// command line.
struct TNyversTiming {
    int SecondMs = 1000;          // length of one second of the run's pauses
    int StopGraceMs = 10000;      // how long a stopped program may take to close by itself
    int ReceiveTimeoutMs = 20000; // longest wait for data from the server
};
extern TNyversTiming NyversTiming;

// Waits `ms` milliseconds of the run (scaled by NyversTiming.SecondMs).
void Pause(int ms);

// A calendar time (any time zone) as a date-time value in UTC; 0 for an invalid one.
TDateTime ToDateTime(const QDateTime &time);

// True when the machine has a usable address other than the loopback.
bool IsOnline();

// One network session per update run: the system's proxy settings, agent "Nyvers.exe".
void OpenInternetHandle();
void CloseInternetHandle();
bool InternetHandleOpen();

// The server's Last-Modified date of an http or https address (UTC); 0 when the address
// cannot be opened, the status is not 200 or the header is missing.
TDateTime RemoteFileDate(const QString &address);

// Copies the server file to `localFile`. The bytes go to a temporary file in the same
// folder that replaces the local file only when the whole body has arrived; on any
// failure the local file is not touched. `permissions` (when not empty) are given to the
// new file.
bool DownloadFile(const QString &address, const QString &localFile,
                  QFileDevice::Permissions permissions = {});

// Asks every running process of that program file name to close, and ends it by force
// only after NyversTiming.StopGraceMs. True when at least one ran and all have ended.
bool StopProgram(const QString &programFile);

// Starts the program file with the parameter "Byt" in `workingFolder` (the current folder
// when empty). True when it was started.
bool StartProgram(const QString &programFile, const QString &workingFolder = QString());
