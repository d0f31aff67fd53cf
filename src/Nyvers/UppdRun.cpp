#include "UppdRun.h"

#include "AtomicFile.h"
#include "OldCopy.h"
#include "Platform.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

void TUpdater::Start(const QStringList &arguments, const QString &startFolder)
{
    Params = arguments;
    StartFolder = startFolder;
    for (int i = 0; i <= LastFile; ++i) {
        LocalDates[i] = 0;
        RemoteDates[i] = 0;
        Renamed[i] = false;
        Created[i] = false;
    }
    restoreOrphanedOldCopies();
}

void TUpdater::restoreOrphanedOldCopies()
{
    // A run that was killed between the rename and the new file leaves only the old copy:
    // without this the installation would have no main program.
    for (int i = FirstFile; i <= LastFile; ++i) {
        const QString name = Param(i);
        if (!kvplatform::IsPlainFileName(name))
            continue;
        const QString file = LocalPath(name);
        const QString old = LocalPath(kv::OldCopyName(name));
        const QString kept = keptName(i);
        if (!QFileInfo::exists(file)) {
            if (QFileInfo::exists(old))
                QFile::rename(old, file);
            else if (QFileInfo::exists(kept))
                QFile::rename(kept, file);
        }
        QFile::remove(kept);
    }
    // A download cut off by a kill leaves its temporary file.
    QStringList names;
    for (int i = FirstFile; i <= LastFile; ++i) {
        if (kvplatform::IsPlainFileName(Param(i)))
            names << Param(i);
    }
    kv::RemoveStaleTemporaries(StartFolder, names);
}

QString TUpdater::Param(int position) const
{
    return Params.value(position);
}

QString TUpdater::Address(int position) const
{
    const QString address = Param(1) + QLatin1Char('/') + Param(position);
    return address.left(kv::ShortTextMax);
}

QString TUpdater::LocalPath(const QString &fileName) const
{
    return StartFolder + QLatin1Char('/') + fileName;
}

void TUpdater::ShowStatus(bool Popup, const QString &Text, int Seconds)
{
    StatusText = kv::cutShort(Text);
    if (!Popup) {
        if (View)
            View->StextClick();
        Pause(1000);
        return;
    }
    QString first = StatusText;
    QString second;
    const int lf = StatusText.indexOf(QLatin1Char('\n'));
    if (lf >= 0) {
        first = StatusText.left(lf);
        // The carriage return after the line feed is dropped.
        second = StatusText.mid(lf + 2, 100);
    }
    if (View)
        View->ShowTimedList({first, second, QString(), QString(), QString()}, Seconds);
}

bool TUpdater::ReadLocalDates()
{
    bool anyRead = false;
    for (int i = FirstFile; i <= LastFile; ++i) {
        const QString name = Param(i);
        if (name.isEmpty())
            continue;
        // The updater's data file carries the date of the updater's own program file.
        const QString local = name == QLatin1String("Nyvers.dat")
                                  ? kvplatform::ProgramFileName(QStringLiteral("Nyvers"))
                                  : name;
        const QFileInfo info(LocalPath(local));
        LocalDates[i] = 0;
        if (kvplatform::IsPlainFileName(local) && info.exists()) {
            LocalDates[i] = ToDateTime(info.lastModified());
            anyRead = true;
        }
    }
    return anyRead;
}

bool TUpdater::SwapOldCopy(bool Save, const QString &FileName)
{
    if (!kvplatform::IsPlainFileName(FileName))
        return false;
    const QString file = LocalPath(FileName);
    const QString old = LocalPath(kv::OldCopyName(FileName));
    if (Save) {
        if (QFileInfo::exists(old) && !QFile::remove(old))
            return false;
        // The file stays in place: the old copy is a second name of it (a copy where links
        // are not possible), and the new file takes the name over it in one rename. A run
        // killed at any moment leaves a whole program under the program's name.
        return kvplatform::HardLink(file, old) || CopyFileNoOverwrite(file, old);
    }
    if (!QFileInfo::exists(old))
        return true;
    // Still the same file (nothing replaced it): only the second name goes.
    struct stat a, b;
    if (::stat(QFile::encodeName(old).constData(), &a) == 0 &&
        ::stat(QFile::encodeName(file).constData(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        return QFile::remove(old);
    // One rename: the old file is back and the name was never empty.
    return RenameReplacing(old, file);
}

bool TUpdater::isNewer(int position) const
{
    return RemoteDates[position] > 0 && RemoteDates[position] > LocalDates[position];
}

bool TUpdater::isProgramFile(int position) const
{
    const QString name = Param(position);
    return position == FirstFile || name == kvplatform::ProgramFileName(QStringLiteral("Nyvers")) ||
           name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
}

// A second name of a file's old copy while the new main program is tried: the main
// program deletes old copies as it starts, and one that then crashes must not take them.
QString TUpdater::keptName(int position) const
{
    return LocalPath(QLatin1Char('.') + kv::OldCopyName(Param(position)) +
                     QStringLiteral(".nyvers"));
}

void TUpdater::keepOldCopies()
{
    for (int i = FirstFile; i <= LastFile; ++i) {
        if (!Renamed[i])
            continue;
        QFile::remove(keptName(i));
        kvplatform::HardLink(LocalPath(kv::OldCopyName(Param(i))), keptName(i));
    }
}

void TUpdater::dropKeptCopies()
{
    for (int i = FirstFile; i <= LastFile; ++i) {
        if (!Param(i).isEmpty() && kvplatform::IsPlainFileName(Param(i)))
            QFile::remove(keptName(i));
    }
}

namespace
{
// Undoes what the run did to one file: its old copy back, or a file that is new here gone.
bool undoFile(TUpdater &run, int position)
{
    const QString name = run.Param(position);
    if (run.Renamed[position]) {
        const QString old = run.LocalPath(kv::OldCopyName(name));
        const QString kept =
            run.LocalPath(QLatin1Char('.') + kv::OldCopyName(name) + QStringLiteral(".nyvers"));
        if (!QFileInfo::exists(old) && QFileInfo::exists(kept))
            QFile::rename(kept, old);
        if (!run.SwapOldCopy(false, name))
            return false;
        run.Renamed[position] = false;
    } else if (run.Created[position]) {
        const QString file = run.LocalPath(name);
        if (QFileInfo::exists(file) && !QFile::remove(file))
            return false;
        run.Created[position] = false;
    }
    return true;
}
} // namespace

void TUpdater::restoreFailedDownloads()
{
    for (int i = FirstFile; i <= LastFile; ++i) {
        if (DownloadFailedAt[i] && !Param(i).isEmpty())
            undoFile(*this, i);
    }
}

bool TUpdater::RollBack()
{
    bool allBack = true;
    for (int i = FirstFile; i <= LastFile; ++i) {
        if (!Param(i).isEmpty() && !undoFile(*this, i))
            allBack = false;
    }
    return allBack;
}

void TUpdater::Cancel(bool restartProgram)
{
    if (!Running)
        return;
    Cancelled = true;
    m_restartOnCancel = restartProgram;
    CancelWaits();
}

void TUpdater::finishCancelled()
{
    CloseInternetHandle();
    RollBack();
    dropKeptCopies();
    const QString program = LocalPath(Param(FirstFile));
    if (m_restartOnCancel && m_askedToStop && kvplatform::FindProcessesOf(program).isEmpty())
        StartProgram(Param(FirstFile), StartFolder);
    Running = false;
    ResetCancel();
    endProgram();
}

void TUpdater::endProgram()
{
    // Ending the program closes the window, which a run under way would refuse.
    Running = false;
    if (View)
        View->EndProgram();
}

void TUpdater::RunUpdate()
{
    for (int i = 0; i <= LastFile; ++i) {
        FileOk[i] = true;
        DownloadFailedAt[i] = false;
        Renamed[i] = false;
        Created[i] = false;
        RemoteDates[i] = 0;
    }
    AnyNewer = false;
    DownloadFailed = false;
    Stopped = false;
    Cancelled = false;
    m_askedToStop = false;
    ResetCancel();
    Running = true;
    struct RunningGuard {
        bool &running;
        ~RunningGuard() { running = false; }
    } runningGuard{Running};

    if (!ReadLocalDates()) {
        if (View)
            View->ShowMessageBox(
                QStringLiteral("Kan inte läsa datum från hemmafilerna ! Stoppar !"));
        endProgram();
        return;
    }

    Pause(100);
    OpenInternetHandle();
    struct HandleGuard {
        ~HandleGuard() { CloseInternetHandle(); }
    } guard;

    for (int i = FirstFile; i <= LastFile && !Cancelled; ++i) {
        const QString name = Param(i);
        if (name.isEmpty())
            continue;
        const QString address = Address(i);
        // Only the installation's own files, in its own folder, are ever replaced.
        RemoteDates[i] = kvplatform::IsPlainFileName(name) ? RemoteFileDate(address) : 0;
        Pause(100);
        if (RemoteDates[i] == 0 && !Cancelled) {
            if (View)
                View->ShowTimedList({QStringLiteral("Kunde inte hitta "), address,
                                     QStringLiteral(" Den byts inte ut !"), QString(), QString()},
                                    3);
            FileOk[i] = false;
        }
    }
    if (Cancelled)
        return finishCancelled();

    for (int i = FirstFile; i <= LastFile; ++i) {
        if (!Param(i).isEmpty() && isNewer(i))
            AnyNewer = true;
    }

    const QString program = Param(FirstFile);
    if (AnyNewer) {
        // Only this installation's main program is stopped; when it does not run there is
        // nothing to stop and the update goes on.
        const QString programPath = LocalPath(program);
        m_askedToStop = !kvplatform::FindProcessesOf(programPath).isEmpty();
        const TStopResult stop = kvplatform::IsPlainFileName(program) ? StopProgram(programPath)
                                                                      : TStopResult::NotStopped;
        if (Cancelled)
            return finishCancelled();
        if (stop == TStopResult::NotStopped) {
            CloseInternetHandle();
            ShowStatus(false,
                       QStringLiteral("Kunde inte stänga ") + program +
                           QStringLiteral(" !\n\rInget har bytts ut. Stäng det och försök igen !"),
                       1);
            return;
        }
        Stopped = true;
    }

    if (Stopped) {
        for (int i = FirstFile; i <= LastFile && AnyNewer && !Cancelled; ++i) {
            const QString name = Param(i);
            if (name.isEmpty() || !isNewer(i))
                continue;
            ShowStatus(true, QStringLiteral("Läser ner ") + name, 2);
            if (Cancelled)
                break;
            const QString file = LocalPath(name);
            const QString old = LocalPath(kv::OldCopyName(name));
            const bool existed = QFileInfo::exists(file);
            bool saved = true;
            if (existed) {
                // Without its old copy a file is never overwritten: it could not come back.
                saved = SwapOldCopy(true, name);
                Renamed[i] = saved;
            } else {
                Created[i] = true;
            }
            // The new file may run as the old one did; a new main program must be startable.
            TDownloadRules rules;
            rules.Program = isProgramFile(i);
            if (existed && saved)
                rules.Permissions = QFile::permissions(old);
            else if (rules.Program)
                rules.Permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther;
            QString why = QStringLiteral("Den gamla filen kunde inte sparas.");
            AnyNewer = saved && DownloadFile(Address(i), file, rules, &why);
            if (!AnyNewer) {
                FileOk[i] = false;
                DownloadFailed = true;
                DownloadFailedAt[i] = true;
                // A file that did not arrive gets its old copy back at once, whether or not
                // the main program then starts: otherwise the installation would lack it.
                undoFile(*this, i);
                if (!Cancelled && View)
                    View->ShowTimedList({QStringLiteral("Kunde inte läsa ner ") + Address(i), why,
                                         QString(), QString(), QString()},
                                        2);
            }
        }
    }
    CloseInternetHandle();
    if (Cancelled)
        return finishCancelled();

    if (!Stopped) {
        ShowStatus(
            true, QStringLiteral("Det finns inga nya uppdateringar ! \n\rAvslutar sökningen !"), 3);
        endProgram();
        return;
    }
    keepOldCopies();
    const bool started = StartProgram(program, StartFolder);
    if (started) {
        dropKeptCopies();
        ShowStatus(true, QStringLiteral("Klart ! Återstartar ") + program, 2);
        endProgram();
        return;
    }
    if (Cancelled)
        return finishCancelled();
    // The new files do not give a program that runs: every file of this run goes back, and
    // the old program is started again.
    ShowStatus(false,
               QStringLiteral("Kunde inte starta ") + program + QStringLiteral("\n\r") +
                   QStringLiteral("Återtaraktiverar de gamla filerna"),
               2);
    const bool allBack = RollBack();
    dropKeptCopies();
    if (allBack && StartProgram(program, StartFolder)) {
        ShowStatus(false,
                   QStringLiteral("Kunde återföra de gamla filerna \n\rAvsluta och kontakta "
                                  "Vandrel och avsluta"),
                   5);
        return;
    }
    ShowStatus(false,
               QStringLiteral("Kunde inte starta ") + program + QStringLiteral("\n\r") +
                   QStringLiteral("Kontakta Vandrel "),
               2);
}
