#pragma once
// FIFOs put where the program expects files, with a watchdog: when a reader still blocks in
// open() on one of them after the grace time, the watchdog opens it for writing and closes
// it again, so the reader gets an empty file and the test fails instead of hanging.

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoGuard
{
public:
    explicit FifoGuard(std::chrono::seconds grace = std::chrono::seconds(10))
        : m_thread([this, grace] { watch(grace); })
    {
    }
    ~FifoGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    // Makes a FIFO at `path` (its folder must exist). False when that fails.
    bool make(const QString &path)
    {
        if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths << path;
        return true;
    }
    // A reader blocked on one of the FIFOs and had to be released.
    bool released() const { return m_released; }

    static bool isFifo(const QString &path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    void watch(std::chrono::seconds grace)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, grace, [this] { return m_stop; }))
            return;
        // From now on every reader that waits is let go, until the test ends.
        while (!m_stop) {
            for (const QString &path : m_paths) {
                // Succeeds only while a reader has the FIFO open.
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_released = true;
                    ::close(fd);
                }
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_released{false};
    QStringList m_paths;
    std::thread m_thread;
};
