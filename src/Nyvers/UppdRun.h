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
    // The run's messages: a list of up to five lines shown for `seconds` seconds that the
    // user cannot close, and a message the user confirms. The window shows them through the
    // prompt service; the run itself needs no widgets.
    virtual void ShowTimedList(const QStringList &lines, int seconds) = 0;
    virtual void ShowMessageBox(const QString &text) = 0;
};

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
    // The file was given its old-copy name in this run (Renamed), or was new here and
    // written in this run (Created): what a roll-back undoes.
    bool Renamed[LastFile + 1] = {};
    bool Created[LastFile + 1] = {};
    bool AnyNewer = false;
    bool DownloadFailed = false;
    bool Stopped = false; // the files were replaced (the main program stopped, or not running)
    bool Running = false; // RunUpdate is under way
    bool Cancelled = false;
    QString StatusText;

    UpdaterView *View = nullptr;

    // The window's FormCreate part: the command line, the start folder, zeroed dates. An old
    // copy whose file is missing (a run that was killed) is put back first.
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

    // Ends a run under way at once: every file replaced so far is put back. With
    // `restartProgram` the main program is started again when the run had stopped it (the
    // user's "Avbryt", a request to end Nyvers); without, not. The run then ends the program.
    void Cancel(bool restartProgram);

    // Puts every file replaced in this run back as it was. True when all are back.
    bool RollBack();

private:
    bool isNewer(int position) const;
    bool isProgramFile(int position) const;
    QString keptName(int position) const;
    void keepOldCopies();
    void dropKeptCopies();
    void restoreFailedDownloads();
    void restoreOrphanedOldCopies();
    void finishCancelled();
    void endProgram();
    bool m_restartOnCancel = false;
    bool m_askedToStop = false;
};
