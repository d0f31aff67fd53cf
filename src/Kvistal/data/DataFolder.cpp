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
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                              QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(name);
}

void EnsureFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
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
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString keptName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".skadad-") + stamp;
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
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    return CopyFileNoOverwrite(path, target) ? target : QString();
}

DataRead ReadDataFile(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *reason)
{
    bytes.clear();
    auto refuse = [&](DataRead result, const QString &text) {
        if (reason)
            *reason = text;
        return result;
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return DataRead::Missing;
        return refuse(DataRead::Failed, QString::fromLocal8Bit(std::strerror(err)));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return refuse(DataRead::Failed, QString::fromLocal8Bit(std::strerror(err)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(DataRead::NotAFile, QStringLiteral("Det är ingen vanlig fil."));
    }
    const qint64 want = qMin<qint64>(qint64(st.st_size), maxBytes);
    bytes.resize(want);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes)
                break;
            // One byte more than allowed tells a file that grew or lied about its size.
            bytes.resize(qMin<qint64>(got + 64 * 1024, maxBytes + 1));
            if (got == bytes.size())
                break;
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return refuse(DataRead::Failed, QString::fromLocal8Bit(std::strerror(err)));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.resize(got);
    if (got > maxBytes || qint64(st.st_size) > maxBytes) {
        bytes.truncate(maxBytes);
        return refuse(DataRead::TooLarge,
                      QStringLiteral("Filen är större än %1 byte, mer än programmet kan ha "
                                     "skrivit.")
                          .arg(maxBytes));
    }
    return DataRead::Ok;
}

QString FileErrorText(const QString &action, const QString &path, const QString &reason)
{
    return QStringLiteral("%1\n\r%2\n\r%3").arg(action, QDir::toNativeSeparators(path), reason);
}

} // namespace kv
