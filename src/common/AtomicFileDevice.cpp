/*
 * Gathers the small writes of a device-based writer into 256 KiB blocks and hands them to
 * AtomicFile, which writes them to the temporary file at once. Large writes bypass the gathering.
 * commit() writes what is still gathered, closes the device and then commits the file. A device
 * destroyed without commit() is only closed, and the AtomicFile member's destructor removes the
 * temporary file.
 */
#include "AtomicFileDevice.h"

namespace
{
// Writers such as the PDF engine write a few bytes at a time; one system call per block.
constexpr qsizetype BlockSize = 256 * 1024;
} // namespace

AtomicFileDevice::AtomicFileDevice(const QString &path) : m_file(path) {}

AtomicFileDevice::~AtomicFileDevice()
{
    if (isOpen())
        QIODevice::close();
}

bool AtomicFileDevice::open(OpenMode mode)
{
    // Reading, or a mode without writing, is refused, because readData always gives -1.
    if ((mode & ReadOnly) || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("Only for writing"));
        return false;
    }
    if (!m_file.open()) {
        setErrorString(m_file.errorString());
        return false;
    }
    m_pending.reserve(BlockSize);
    m_failed = false;
    return QIODevice::open(mode | Unbuffered);
}

qint64 AtomicFileDevice::readData(char *, qint64)
{
    return -1;
}

qint64 AtomicFileDevice::writeData(const char *data, qint64 size)
{
    if (m_failed)
        return -1;
    // Gathered bytes go first so the order is kept: 200 KiB gathered plus a 100 KiB write writes
    // the 200 KiB, then gathers the 100 KiB.
    if (m_pending.size() + size > BlockSize && !flushPending())
        return -1;
    // Nothing is gathered here: any earlier pending bytes were flushed above, so a block-sized
    // write goes straight through.
    if (size >= BlockSize) {
        if (!m_file.write(data, size)) {
            // After one failure every later write and commit fails too.
            m_failed = true;
            setErrorString(m_file.errorString());
            return -1;
        }
    } else {
        m_pending.append(data, size);
    }
    return size;
}

bool AtomicFileDevice::flushPending()
{
    if (m_pending.isEmpty())
        return true;
    if (!m_file.write(m_pending)) {
        m_failed = true;
        setErrorString(m_file.errorString());
        return false;
    }
    m_pending.clear();
    return true;
}

bool AtomicFileDevice::commit()
{
    if (!isOpen() || m_failed || !flushPending())
        return false;
    // On a failed commit the device stays closed, and the temporary file is removed when m_file is
    // destroyed.
    QIODevice::close();
    if (!m_file.commit()) {
        setErrorString(m_file.errorString());
        return false;
    }
    return true;
}
