#pragma once
// One way to write a file: the reader finds either the old file or the whole new one.
//
// QSaveFile is not enough here: with Qt 6.4 a write that only filled its buffer can fail
// inside commit() (ENOSPC in the final flush) without commit() saying so, and the empty
// file is renamed into place. This writer writes unbuffered, checks every write, syncs,
// verifies the size on disk and only then renames. A large file is synced piece by piece
// while it is written (on a thread of its own), so that the final sync has little left.

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

class AtomicFile
{
public:
    // The temporary file lies beside the target (same file system, so the rename is atomic).
    // An explicit temporary path is for callers that commit several files as one step.
    explicit AtomicFile(const QString &path, const QString &tempPath = QString());
    ~AtomicFile(); // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Copies the rest of `in` in blocks; false on a read or a write error.
    bool writeFrom(QIODevice &in);
    // Flush, fsync, close and compare the size on disk with what was written; the target is
    // not touched yet. After this the temporary file is complete.
    bool finish();
    // finish() when needed, then rename over the target (and sync the folder).
    bool commit();
    // Removes the temporary file; the target keeps its old content.
    void discard();
    // After finish(): the temporary file is the caller's from now on and stays when this
    // object goes (for callers that rename several files themselves).
    void releaseTemp() { m_released = true; }

    qint64 written() const { return m_written; }
    QString path() const { return m_path; }
    QString tempPath() const { return m_temp; }
    // The system's own error text of the first failure, e.g. "No space left on device".
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &what);
    // Stops the syncing of written parts; false (with the reason) when one of them failed.
    bool stopBackgroundSync();

    struct BackgroundSync;
    std::unique_ptr<BackgroundSync> m_sync;

    QString m_path;
    QString m_temp;
    QString m_error;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_finished = false;
    bool m_committed = false;
    bool m_released = false;
};

// The whole file in one call. On failure `error` gets the system's text and the old file
// (if any) is left exactly as it was.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Renames `from` over `to` and syncs the folder; for callers that prepared files themselves.
// Something at `to` that is no regular file (nor a symbolic link) is never replaced.
bool RenameReplacing(const QString &from, const QString &to, QString *error = nullptr);

// Copies a file to a new name that must not exist yet (never overwrites). The copy appears
// under its name only when complete; a failed copy leaves nothing behind.
bool CopyFileNoOverwrite(const QString &from, const QString &to, QString *error = nullptr);

// While one lives on this thread, files are written and renamed without syncing each one:
// for a folder built as a whole and moved into place at the end, where one SyncFileSystemOf
// before that move does what thousands of syncs would, in a fraction of the time. Writes
// are still checked, and the size on disk still compared.
class DeferredSync
{
public:
    DeferredSync();
    ~DeferredSync();
    DeferredSync(const DeferredSync &) = delete;
    DeferredSync &operator=(const DeferredSync &) = delete;
};

// Everything written to the file system that holds `path` is on the disk when this returns
// true; false with the system's text.
bool SyncFileSystemOf(const QString &path, QString *error = nullptr);
