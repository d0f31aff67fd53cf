#pragma once
// The updater's routines that touch the network and other processes. All calls wait on the
// caller's thread with the window's events going on (it repaints, and its "Avbryt" button
// works), and report failure only through their result.

#include <QDateTime>
#include <QFileDevice>
#include <QString>

// Days since 30 December 1899, the time of day as the fraction; 0 means unknown.
using TDateTime = double;

// The run's waits and limits. Tests shorten them; an installation never changes them.
struct TNyversTiming {
    int SecondMs = 1000;          // length of one second of the run's pauses
    int StopGraceMs = 10000;      // how long a stopped program may take to close by itself
    int ReceiveTimeoutMs = 20000; // longest wait for data from the server
    // A download that brings fewer bytes than this in one receive time-out has stalled
    // (1 KB/s): a server trickling a byte now and then does not hold the run.
    qint64 MinBytesPerTimeout = 20 * 1024;
    int DownloadDeadlineMs = 30 * 60 * 1000; // longest time for one file
    int StartCheckMs = 2000;                 // a started program must still run after this long
    int MaxRedirects = 10;                   // a server sending us round in circles gives up
};
extern TNyversTiming NyversTiming;

// The certificates https servers are checked against: empty is the system's CA store, which
// is all an installation ever uses. Tests name a file with their own server's certificate.
extern QString NyversCaFile;

// Waits `ms` milliseconds of the run (scaled by NyversTiming.SecondMs).
void Pause(int ms);

// Ends every wait of the run at once (the user's "Avbryt", or a request to end the
// program); the routines waiting then report failure. Holds until ResetCancel.
void CancelWaits();
bool WaitsCancelled();
void ResetCancel();

// A calendar time (any time zone) as a date-time value in UTC; 0 for an invalid one.
TDateTime ToDateTime(const QDateTime &time);

// True when the machine has a usable address other than the loopback.
bool IsOnline();

// One network session per update run (libcurl: the proxy of the http_proxy, https_proxy and
// no_proxy settings, agent "Nyvers.exe", connections kept between the run's requests).
void OpenInternetHandle();
void CloseInternetHandle();
bool InternetHandleOpen();

// The server's Last-Modified date of an http or https address (UTC); 0 when the address
// cannot be opened, the status is not 200 or the header is missing.
TDateTime RemoteFileDate(const QString &address);

// What a downloaded file must be before it replaces anything.
struct TDownloadRules {
    // A program file: it must be a program this machine runs.
    bool Program = false;
    // Given to the new file (when not empty); a new program must be startable.
    QFileDevice::Permissions Permissions;
};

// Copies the server file to `localFile`. The bytes go to a temporary file in the same
// folder as they arrive, each once, straight from the network's buffer; every write is
// checked, and the file replaces the local one only when the whole body has arrived and is
// on disk. On any failure the local file is not touched and `why` (when given) gets the
// reason in a line for the user. A reply that is an HTML page never becomes a file that is
// not one.
bool DownloadFile(const QString &address, const QString &localFile,
                  const TDownloadRules &rules = TDownloadRules(), QString *why = nullptr);

// The answer of StopProgram.
enum class TStopResult {
    NotRunning, // no process runs that program file: nothing to stop
    Stopped,    // every one of them has ended
    NotStopped  // one of them still runs (another user's, or the wait was cancelled)
};

// Asks every running process of the program file at `programPath` (this installation's,
// not another one of the same name) to close, and ends it by force only after
// NyversTiming.StopGraceMs.
TStopResult StopProgram(const QString &programPath);

// Starts the program file with the parameter "Byt" in `workingFolder` (the current folder
// when empty). True when it was started and still runs NyversTiming.StartCheckMs later:
// a program that dies at once has not started.
bool StartProgram(const QString &programFile, const QString &workingFolder = QString());
