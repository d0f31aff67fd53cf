#pragma once
// The update run of Nyvers without its window: which files are newer, stopping the main
// program, downloading with old copies kept, and starting the main program again.

#include "InetUppd.h"

#include <QString>
#include <QStringList>

// What the run needs from its window.
class UpdaterView
{
public:
    virtual ~UpdaterView() = default;
    // Redraws the status label with TUpdater::StatusText (the window's StextClick).
    virtual void StextClick() = 0;
    // Asks the application to terminate.
    virtual void EndProgram() = 0;
};

// Sets up the prompt service the way the updater uses it (the timed list closes at its
// first tick) and makes its seconds as long as the run's.
void PrepareUpdaterPrompts();

class TUpdater
{
public:
    static constexpr int FirstFile = 2; // the main program, also the first file checked
    static constexpr int LastFile = 10;

    // The command line as the program's parameter list counts it: 0 the program, 1 the
    // update folder address, 2..10 the file names. Missing positions count as empty.
    QStringList Params;
    QString StartFolder;
    TDateTime LocalDates[LastFile + 1] = {};
    TDateTime RemoteDates[LastFile + 1] = {};
    bool FileOk[LastFile + 1] = {};
    bool DownloadFailedAt[LastFile + 1] = {}; // the download of this file failed in this run
    bool AnyNewer = false;
    bool DownloadFailed = false;
    bool Stopped = false;
    QString StatusText;

    UpdaterView *View = nullptr;

    // The window's FormCreate part: the command line, the start folder, zeroed dates.
    void Start(const QStringList &arguments, const QString &startFolder);

    QString Param(int position) const;
    // The address of a position's file on the server.
    QString Address(int position) const;
    // A file of the installation in the start folder.
    QString LocalPath(const QString &fileName) const;

    void ShowStatus(bool Popup, const QString &Text, int Seconds);
    bool ReadLocalDates();
    bool SwapOldCopy(bool Save, const QString &FileName);
    void RunUpdate();

private:
    bool isNewer(int position) const;
    void restoreFailedDownloads();
    void endProgram();
};
