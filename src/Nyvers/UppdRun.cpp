#include "UppdRun.h"

#include "Hrut.h"
#include "OldCopy.h"
#include "Platform.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void PrepareUpdaterPrompts()
{
    SetListSingleTick(true);
    // The list's second is never shorter than a millisecond.
    SetPromptSecondLength(qMax(1, NyversTiming.SecondMs));
}

void TUpdater::Start(const QStringList &arguments, const QString &startFolder)
{
    Params = arguments;
    StartFolder = startFolder;
    for (int i = 0; i <= LastFile; ++i) {
        LocalDates[i] = 0;
        RemoteDates[i] = 0;
    }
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
    ShowList({first, second, QString(), QString(), QString()}, Seconds);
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
        return QFile::rename(file, old);
    }
    if (!QFileInfo::exists(old))
        return true;
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return false;
    return QFile::rename(old, file);
}

bool TUpdater::isNewer(int position) const
{
    return RemoteDates[position] > 0 && RemoteDates[position] > LocalDates[position];
}

void TUpdater::restoreFailedDownloads()
{
    for (int i = FirstFile; i <= LastFile; ++i) {
        if (DownloadFailedAt[i] && !Param(i).isEmpty())
            SwapOldCopy(false, Param(i));
    }
}

void TUpdater::endProgram()
{
    if (View)
        View->EndProgram();
}

void TUpdater::RunUpdate()
{
    for (int i = 0; i <= LastFile; ++i) {
        FileOk[i] = true;
        DownloadFailedAt[i] = false;
        RemoteDates[i] = 0;
    }
    AnyNewer = false;
    DownloadFailed = false;
    Stopped = false;

    if (!ReadLocalDates()) {
        ShowMessage(QStringLiteral("Kan inte läsa datum från hemmafilerna ! Stoppar !"));
        endProgram();
        return;
    }

    Pause(100);
    OpenInternetHandle();
    struct HandleGuard {
        ~HandleGuard() { CloseInternetHandle(); }
    } guard;

    for (int i = FirstFile; i <= LastFile; ++i) {
        const QString name = Param(i);
        if (name.isEmpty())
            continue;
        const QString address = Address(i);
        // Only the installation's own files, in its own folder, are ever replaced.
        RemoteDates[i] = kvplatform::IsPlainFileName(name) ? RemoteFileDate(address) : 0;
        Pause(100);
        if (RemoteDates[i] == 0) {
            ShowList({QStringLiteral("Kunde inte hitta "), address,
                      QStringLiteral(" Den byts inte ut !"), QString(), QString()},
                     3);
            FileOk[i] = false;
        }
    }

    for (int i = FirstFile; i <= LastFile; ++i) {
        if (!Param(i).isEmpty() && isNewer(i))
            AnyNewer = true;
    }

    if (AnyNewer && StopProgram(Param(FirstFile))) {
        Stopped = true;
        for (int i = FirstFile; i <= LastFile && AnyNewer; ++i) {
            const QString name = Param(i);
            if (name.isEmpty() || !isNewer(i))
                continue;
            ShowStatus(true, QStringLiteral("Läser ner ") + name, 2);
            SwapOldCopy(true, name);
            // The new file may run as the old one did; a new main program must be startable.
            QFileDevice::Permissions permissions;
            const QString old = LocalPath(kv::OldCopyName(name));
            if (QFileInfo::exists(old))
                permissions = QFile::permissions(old);
            else if (i == FirstFile)
                permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther;
            AnyNewer = DownloadFile(Address(i), LocalPath(name), permissions);
            if (!AnyNewer) {
                FileOk[i] = false;
                DownloadFailed = true;
                DownloadFailedAt[i] = true;
                ShowList({QStringLiteral("Kunde inte läsa ner ") + Address(i), QString(), QString(),
                          QString(), QString()},
                         2);
            }
        }
        // A file that did not arrive gets its old copy back, whether or not the main
        // program then starts: otherwise the installation would lack that file.
        restoreFailedDownloads();
    }
    CloseInternetHandle();

    const QString program = Param(FirstFile);
    if (!Stopped) {
        ShowStatus(
            true, QStringLiteral("Det finns inga nya uppdateringar ! \n\rAvslutar sökningen !"), 3);
        endProgram();
        return;
    }
    if (StartProgram(program, StartFolder)) {
        ShowStatus(true, QStringLiteral("Klart ! Återstartar ") + program, 2);
        endProgram();
        return;
    }
    if (DownloadFailed) {
        ShowStatus(false,
                   QStringLiteral("Kunde inte starta ") + program + QStringLiteral("\n\r") +
                       QStringLiteral("Återtaraktiverar de gamla filerna"),
                   2);
        restoreFailedDownloads();
        if (StartProgram(program, StartFolder)) {
            endProgram();
            return;
        }
        ShowStatus(false,
                   QStringLiteral("Kunde inte starta ") + program + QStringLiteral("\n\r") +
                       QStringLiteral("Kontakta Vandrel "),
                   2);
        return;
    }
    ShowStatus(false,
               QStringLiteral("Kunde återföra de gamla filerna \n\rAvsluta och kontakta Vandrel "
                              "och avsluta"),
               5);
}
