#pragma once
// Shared pieces of the updater's tests: the local update server, the stand-in main
// program in a temporary installation folder, and file times.

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace nyverstest
{

inline QString buildBin(const QString &name)
{
    return qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/") + name;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline bool setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// A name no other test run uses, so that stopping it touches only this test's processes.
inline QString uniqueName(const QString &stem)
{
    static int counter = 0;
    return stem + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
           QString::number(++counter);
}

// Python's http.server on 127.0.0.1 serving `folder` (see update_server.py).
class UpdateServer
{
public:
    ~UpdateServer() { stop(); }
    bool start(const QString &folder)
    {
        m_proc.setProgram(QStringLiteral("python3"));
        m_proc.setArguments({QStringLiteral(NYVERS_TEST_DIR "/update_server.py"), folder});
        m_proc.start();
        if (!m_proc.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) { // a cold interpreter can be slow on a busy machine
            if (m_proc.canReadLine() || (m_proc.waitForReadyRead(200) && m_proc.canReadLine())) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line.startsWith("PORT ")) {
                    m_port = line.mid(5).toInt();
                    return m_port > 0;
                }
            }
            if (m_proc.state() != QProcess::Running)
                break;
        }
        qWarning() << "update server did not start:" << m_proc.state() << m_proc.exitCode()
                   << m_proc.readAllStandardOutput() << m_proc.readAllStandardError();
        return false;
    }
    void stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_proc;
    int m_port = 0;
};

// The stand-in main program, copied into an installation folder under a name of its own.
inline bool installStandin(const QString &folder, const QString &name,
                           const QByteArray &extra = QByteArray())
{
    const QString target = folder + QLatin1Char('/') + name;
    QFile::remove(target);
    if (!writeFile(target, readAll(buildBin(QStringLiteral("nyvers_standin"))) + extra))
        return false;
    return QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner |
                                             QFileDevice::ExeUser);
}

inline QStringList standinLog(const QString &folder)
{
    return QString::fromLocal8Bit(readAll(folder + QStringLiteral("/standin.log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QStringList logLines(const QString &folder, const QString &word)
{
    return standinLog(folder).filter(
        QRegularExpression(QLatin1Char('^') + word + QLatin1Char(' ')));
}

inline bool waitForLogLines(const QString &folder, const QString &word, int count,
                            int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return logLines(folder, word).size() >= count; }, timeoutMs);
}

inline qint64 pidOf(const QString &logLine)
{
    return logLine.section(QLatin1Char(' '), 1, 1).toLongLong();
}

inline bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// Starts the stand-in detached, as the desktop would; returns its process id once it runs.
inline qint64 startStandin(const QString &folder, const QString &name,
                           const QStringList &arguments = {})
{
    const int before = logLines(folder, QStringLiteral("start")).size();
    if (!QProcess::startDetached(folder + QLatin1Char('/') + name, arguments, folder))
        return 0;
    if (!waitForLogLines(folder, QStringLiteral("start"), before + 1))
        return 0;
    return pidOf(logLines(folder, QStringLiteral("start")).at(before));
}

// Ends every process that runs a program file of this folder (a restart may not have
// logged itself yet), and waits until they are gone; false when one is still there.
inline bool endStandins(const QString &folder)
{
    const QString prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
    QList<qint64> ended;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        const qint64 pid = entry.toLongLong();
        if (pid <= 0)
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.startsWith(prefix) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
            ended << pid;
    }
    return QTest::qWaitFor(
        [&] {
            return std::none_of(ended.begin(), ended.end(),
                                [](qint64 pid) { return isRunning(pid); });
        },
        5000);
}

} // namespace nyverstest
