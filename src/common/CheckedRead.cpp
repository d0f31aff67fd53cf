#include "CheckedRead.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString notAFileText()
{
    return QStringLiteral("Det är ingen vanlig fil.");
}

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("Filen är större än %1 byte, mer än programmet kan ha skrivit.")
        .arg(maxBytes);
}

// Opens without waiting and checks that a regular file was opened; -1 with `result` set
// otherwise. The descriptor is blocking again on return (reads of a regular file never wait).
int openRegular(const QString &path, CheckedRead &result, QString &reason, struct stat &st)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        result = err == ENOENT ? CheckedRead::Missing : CheckedRead::Failed;
        reason = systemError(err);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        result = CheckedRead::Failed;
        reason = systemError(err);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result = CheckedRead::NotAFile;
        reason = notAFileText();
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result = CheckedRead::Ok;
    return fd;
}

} // namespace

CheckedRead ReadFileChecked(const QString &path, qint64 maxBytes, QByteArray &bytes,
                            QString *reason)
{
    bytes.clear();
    CheckedRead result = CheckedRead::Ok;
    QString why;
    struct stat st;
    const int fd = openRegular(path, result, why, st);
    auto refuse = [&](CheckedRead r, const QString &text) {
        if (reason)
            *reason = text;
        return r;
    };
    if (fd < 0)
        return refuse(result, why);
    // A byte more than the file's size: the read that finds its end needs room, and growing
    // the buffer for it would copy the whole file.
    const qint64 want = qMin<qint64>(qint64(st.st_size), maxBytes) + 1;
    bytes.resize(want);
    if (want >= 64 * 1024) {
        // The pages a long read fills, mapped in one call: each first touch of a page
        // during the read stops it for the system, dear in a virtual machine.
        const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
        const quintptr from = (quintptr(bytes.data()) + page - 1) & ~(page - 1);
        const quintptr to = (quintptr(bytes.data()) + quintptr(want)) & ~(page - 1);
        if (to > from)
            ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    }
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
            return refuse(CheckedRead::Failed, systemError(err));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.resize(got);
    if (got > maxBytes || qint64(st.st_size) > maxBytes) {
        bytes.truncate(maxBytes);
        return refuse(CheckedRead::TooLarge, tooLargeText(maxBytes));
    }
    return CheckedRead::Ok;
}

std::unique_ptr<QFile> OpenFileChecked(const QString &path, qint64 maxBytes, CheckedRead *result,
                                       QString *reason)
{
    CheckedRead r = CheckedRead::Ok;
    QString why;
    struct stat st;
    const int fd = openRegular(path, r, why, st);
    if (fd >= 0 && qint64(st.st_size) > maxBytes) {
        ::close(fd);
        r = CheckedRead::TooLarge;
        why = tooLargeText(maxBytes);
    }
    std::unique_ptr<QFile> file;
    if (r == CheckedRead::Ok) {
        file = std::make_unique<QFile>(path);
        if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            r = CheckedRead::Failed;
            why = file->errorString();
            file.reset();
        }
    }
    if (result)
        *result = r;
    if (reason)
        *reason = why;
    return file;
}

bool IsSpecialFile(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

QString ReadRefusalText(const QString &action, const QString &path, const QString &reason)
{
    return QStringLiteral("%1\n\r%2\n\r%3").arg(action, QDir::toNativeSeparators(path), reason);
}
