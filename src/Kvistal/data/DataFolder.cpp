/*
 * Builds the paths of the data tree (Kvdata, Nod<N>, bem<k>), finds names without regard to case,
 * makes and empties folders, and moves damaged files aside under a stamped name. The data readers
 * go through FindFileNoCase, so a name that differs only in case still reaches the existing file.
 * KeepDamagedFile and KeepDamagedCopy share keptName, which probes with lstat so that no existing
 * entry, not even a broken link, is taken. Errors that must stop an action become DataError, with
 * text from FileErrorText.
 */
#include "DataFolder.h"

#include "AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv
{

QString DataFolderOf(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Kvdata"));
}

QString NodeFolderOf(const QString &dataFolder, int nodeNumber)
{
    return QDir(dataFolder).filePath(QStringLiteral("Nod%1").arg(nodeNumber));
}

QString AnniversaryFolderOf(const QString &nodeFolder, int index)
{
    return QDir(nodeFolder).filePath(QStringLiteral("bem%1").arg(index));
}

QString FindFileNoCase(const QString &folder, const QString &name)
{
    QDir dir(folder);
    // The exact name is tried first, so the directory scan runs only when the case differs or the
    // file is missing.
    if (dir.exists(name))
        return dir.filePath(name);
    // The folder's names as they come, unsorted: the data folder holds a folder per person,
    // and a sorted list of them for every name looked up cost a start-up several milliseconds.
    // Of names that differ only in case, the first in plain order is taken.
    QString found;
    QDirIterator it(folder,
                    QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString entry = it.fileName();
        // Among the matches, the lowest in plain code order wins: with "NODER.DAT" and "noder.dat"
        // both present, "NODER.DAT" is taken.
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (found.isEmpty() || entry < found))
            found = entry;
    }
    return dir.filePath(found.isEmpty() ? name : found);
}

void EnsureFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    // mkpath makes missing parent folders too; when a file stands at the path, it fails and
    // DataError is thrown.
    if (!QDir().mkpath(folder))
        throw DataError(QStringLiteral("Kunde inte skapa mappen\n\r%1").arg(folder));
}

void DeleteFolderContents(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a link, so the folder it points to keeps its contents.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

namespace
{

bool existsOrDangles(const QString &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString keptName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".skadad-") + stamp;
    // The stamp is to the second; a second name in the same second gets -2, then -3, and so on.
    for (int i = 2; existsOrDangles(target); ++i)
        target = path + QStringLiteral(".skadad-%1-%2").arg(stamp).arg(i);
    return target;
}

} // namespace

QString KeepDamagedFile(const QString &path)
{
    if (!existsOrDangles(path))
        return QString();
    const QString target = keptName(path);
    // rename() serves files, FIFOs and folders alike, and never copies.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return QString();
    return target;
}

QString KeepDamagedCopy(const QString &path)
{
    if (!existsOrDangles(path))
        return QString();
    const QString target = keptName(path);
    // A hard link keeps the content without copying it; where linking fails, a copy that does not
    // overwrite is made instead.
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    return CopyFileNoOverwrite(path, target) ? target : QString();
}

DataRead ReadDataFile(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *reason)
{
    return ReadFileChecked(path, maxBytes, bytes, reason);
}

QString FileErrorText(const QString &action, const QString &path, const QString &reason)
{
    return QStringLiteral("%1\n\r%2\n\r%3").arg(action, QDir::toNativeSeparators(path), reason);
}

} // namespace kv
