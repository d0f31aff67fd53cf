#pragma once
// A QIODevice in front of AtomicFile, for writers that want a device (QPdfWriter): what they
// write goes to the temporary file in blocks as it comes, so a large document is never held
// whole in memory, and the target is replaced only by commit(). A failed or abandoned write
// leaves the earlier file as it was.

#include "AtomicFile.h"

#include <QByteArray>
#include <QIODevice>

class AtomicFileDevice : public QIODevice
{
public:
    explicit AtomicFileDevice(const QString &path);
    ~AtomicFileDevice() override; // an uncommitted temporary file is removed

    // Opens the temporary file beside `path` for writing; false with errorString().
    bool open(OpenMode mode = WriteOnly) override;
    bool isSequential() const override { return true; }
    // Writes what is held back, then AtomicFile::commit(): false when any write failed.
    bool commit();
    qint64 written() const { return m_file.written() + m_pending.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool flushPending();

    AtomicFile m_file;
    QByteArray m_pending; // small writes gathered into blocks
    bool m_failed = false;
};
