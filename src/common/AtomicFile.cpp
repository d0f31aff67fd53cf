#include "AtomicFile.h"
#include "AtomicFileFaults.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{

std::atomic<AtomicFileFault> g_fault{nullptr};

// 0, or the error a test's failing device gives this call.
int injectedFault(AtomicFileCall call, qint64 *size = nullptr)
{
    const AtomicFileFault hook = g_fault.load(std::memory_order_relaxed);
    return hook ? hook(call, size) : 0;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// How many DeferredSync live on this thread: their files are synced all at once later.
thread_local int t_deferredSyncs = 0;

// Makes the rename durable: a power cut after it must not bring back the old name.
void syncFolderOf(const QString &path)
{
    if (t_deferredSyncs > 0)
        return;
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int err = fd < 0 ? errno : ::fsync(fd) != 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    // Not every file system syncs a folder (EINVAL); the rename itself is done either way.
    if (err != 0 && err != EINVAL)
        qCWarning(lcKvistal) << "folder not synced:" << QFile::decodeName(dir) << systemError(err);
}

} // namespace

// Syncs what is written of a large file while the writing goes on. Starting the write-back
// alone (sync_file_range) is not enough: the disk's own cache (a virtual machine's host)
// still held the whole file, and the sync at the end waited 60-130 ms for 100 MB of it.
// A sync of the part written so far, every few megabytes, away from the writing thread,
// leaves the last sync a few milliseconds. The last sync is done and checked as always;
// a failure here is the file's failure too (the kernel reports a write error to one sync
// only, and that may be this one).
struct AtomicFile::BackgroundSync {
    explicit BackgroundSync(int file) : fd(file), thread([this] { run(); }) {}
    ~BackgroundSync() { stop(); }

    // Asks for a sync of what is written now; several asks while one runs make one more.
    void request()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        wanted = true;
        wake.notify_one();
    }

    // Waits for the sync under way (none starts after it) and gives its first error, or 0.
    int stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            wake.notify_one();
        }
        if (thread.joinable())
            thread.join();
        return error;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return wanted || stopping; });
            if (stopping)
                return; // the final sync does the rest
            wanted = false;
            lock.unlock();
            int err = injectedFault(AtomicFileCall::PartSync);
            if (err == 0 && ::fdatasync(fd) != 0)
                err = errno;
            lock.lock();
            if (err != 0 && err != EINTR && error == 0)
                error = err;
        }
    }

    const int fd;
    std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool stopping = false;
    int error = 0;
    std::thread thread; // last: it starts once the members above are there
};

void SetAtomicFileFault(AtomicFileFault hook)
{
    g_fault.store(hook);
}

AtomicFile::AtomicFile(const QString &path, const QString &tempPath)
    : m_path(path), m_temp(tempPath)
{
}

AtomicFile::~AtomicFile()
{
    if (m_released) {
        stopBackgroundSync();
        if (m_fd >= 0)
            ::close(m_fd);
        return;
    }
    if (!m_committed)
        discard();
}

bool AtomicFile::fail(const QString &what)
{
    if (m_error.isEmpty())
        m_error = what;
    return false;
}

bool AtomicFile::open()
{
    const QFileInfo target(m_path);
    if (target.exists() && !target.isFile())
        return fail(QStringLiteral("Not a regular file"));
    mode_t mode = 0666;
    struct stat st;
    const QByteArray targetName = QFile::encodeName(m_path);
    const bool hadTarget = ::stat(targetName.constData(), &st) == 0;
    if (hadTarget)
        mode = st.st_mode & 07777;

    if (m_temp.isEmpty()) {
        QByteArray pattern = QFile::encodeName(m_path) + ".tmp-XXXXXX";
        m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd < 0)
            return fail(systemError(errno));
        m_temp = QFile::decodeName(pattern);
        if (hadTarget) {
            ::fchmod(m_fd, mode);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(m_fd, 0666 & ~mask);
        }
    } else {
        const QByteArray temp = QFile::encodeName(m_temp);
        m_fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (m_fd < 0)
            return fail(systemError(errno));
    }
    m_written = 0;
    m_finished = false;
    m_committed = false;
    return true;
}

namespace
{
constexpr qint64 WritebackStep = 4 * 1024 * 1024;
constexpr qint64 BackgroundSyncStep = 8 * 1024 * 1024;
} // namespace

bool AtomicFile::stopBackgroundSync()
{
    if (!m_sync)
        return true;
    const int err = m_sync->stop();
    m_sync.reset();
    return err == 0 ? true : fail(systemError(err));
}

bool AtomicFile::write(const char *data, qint64 size)
{
    if (m_fd < 0 || m_finished)
        return fail(QStringLiteral("File not open"));
    const qint64 before = m_written;
    while (size > 0) {
        qint64 chunk = size;
        ssize_t n;
        if (const int err = injectedFault(AtomicFileCall::Write, &chunk)) {
            errno = err;
            n = -1;
        } else {
            n = ::write(m_fd, data, size_t(qBound(qint64(0), chunk, size)));
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno));
        }
        if (n == 0)
            return fail(systemError(ENOSPC));
        data += n;
        size -= n;
        m_written += n;
    }
    // A large file goes to the disk while it is still written, so that the sync at its end
    // waits for the last part only (a 100 MB download waited 0.15 s for all of it there).
    // Only started here; a failure shows at that sync.
    if (m_written / WritebackStep != before / WritebackStep)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (m_written / BackgroundSyncStep != before / BackgroundSyncStep && t_deferredSyncs == 0) {
        if (!m_sync) {
            try {
                m_sync = std::make_unique<BackgroundSync>(m_fd);
            } catch (const std::system_error &) {
                return true; // no thread to be had: the final sync does it all
            }
        }
        m_sync->request();
    }
    return true;
}

bool AtomicFile::writeFrom(QIODevice &in)
{
    QByteArray block(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            return fail(in.errorString());
        if (n == 0)
            return in.atEnd() ? true : fail(in.errorString());
        if (!write(block.constData(), n))
            return false;
    }
}

bool AtomicFile::finish()
{
    if (m_finished)
        return true;
    if (m_fd < 0)
        return fail(QStringLiteral("File not open"));
    // The final sync goes alongside a part's sync still under way (the kernel joins them);
    // only then is the syncing thread stopped, and its failure counted.
    if (const int err = injectedFault(AtomicFileCall::Sync))
        fail(systemError(err));
    else if (t_deferredSyncs == 0 && ::fsync(m_fd) != 0)
        fail(systemError(errno));
    stopBackgroundSync();
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        fail(systemError(errno));
    else if (qint64(st.st_size) != m_written)
        fail(QStringLiteral("The file on disk is %1 bytes, not %2").arg(st.st_size).arg(m_written));
    if (const int err = injectedFault(AtomicFileCall::Close)) {
        ::close(m_fd);
        fail(systemError(err));
    } else if (::close(m_fd) != 0) {
        fail(systemError(errno));
    }
    m_fd = -1;
    if (!m_error.isEmpty())
        return false;
    m_finished = true;
    return true;
}

bool AtomicFile::commit()
{
    if (!finish())
        return false;
    QString error;
    if (!RenameReplacing(m_temp, m_path, &error))
        return fail(error);
    m_committed = true;
    return true;
}

void AtomicFile::discard()
{
    stopBackgroundSync();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty() && !m_committed)
        ::unlink(QFile::encodeName(m_temp).constData());
    m_finished = false;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    AtomicFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool RenameReplacing(const QString &from, const QString &to, QString *error)
{
    // A FIFO, a device or a folder where a data file belongs is not ours to replace: the
    // reader refused it, and the user is told instead of its being swept away.
    struct stat st;
    if (::lstat(QFile::encodeName(to).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        if (error)
            *error = QStringLiteral("Det är ingen vanlig fil.");
        return false;
    }
    const int injected = injectedFault(AtomicFileCall::Rename);
    if (injected ||
        ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (error)
            *error = systemError(injected ? injected : errno);
        return false;
    }
    syncFolderOf(to);
    return true;
}

bool CopyFileNoOverwrite(const QString &from, const QString &to, QString *error)
{
    auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return failed(systemError(EEXIST));
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    AtomicFile out(to);
    if (!out.open() || !out.writeFrom(in) || !out.finish())
        return failed(out.errorString());
    // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
    const QByteArray temp = QFile::encodeName(out.tempPath());
    const QByteArray dest = QFile::encodeName(to);
    const int injected = injectedFault(AtomicFileCall::Rename);
    if (injected || ::link(temp.constData(), dest.constData()) != 0) {
        const int err = injected ? injected : errno;
        // File systems without hard links (FAT on a memory stick): rename after a last check.
        const bool noLinks = err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
        if (!noLinks || QFileInfo::exists(to) ||
            ::rename(temp.constData(), dest.constData()) != 0) {
            out.discard();
            return failed(systemError(noLinks ? EEXIST : err));
        }
    }
    out.discard();
    syncFolderOf(to);
    return true;
}

DeferredSync::DeferredSync()
{
    ++t_deferredSyncs;
}

DeferredSync::~DeferredSync()
{
    --t_deferredSyncs;
}

bool SyncFileSystemOf(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const int err = fd < 0 ? errno : ::syncfs(fd) != 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    if (err != 0 && error)
        *error = systemError(err);
    return err == 0;
}
