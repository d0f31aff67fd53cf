// Linux: processes through /proc, signals to stop them, program files without extension.
#include "Platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kvplatform
{

namespace
{

QString filePart(const QString &path)
{
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The executable of a process: the /proc link, or the first word of its command line when
// the link cannot be read (a process of another user).
QString executableOf(const QString &pidDir)
{
    QString exe = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!exe.isEmpty()) {
        // A program file replaced or removed while it runs.
        const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return exe;
    }
    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = cmdline.readAll();
    return QString::fromLocal8Bit(all.left(all.indexOf('\0')));
}

// Ended means gone, or a zombie that only waits for its parent to collect it.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X' || state == 'x';
}

bool waitEnded(qint64 pid, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (hasEnded(pid))
            return true;
        if (clock.elapsed() >= ms)
            return false;
        QThread::msleep(20);
    }
}

} // namespace

QList<qint64> FindProcesses(const QString &programFile)
{
    const QString wanted = filePart(programFile);
    QList<qint64> found;
    if (wanted.isEmpty())
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid <= 0)
            continue;
        const QString exe = executableOf(QStringLiteral("/proc/") + entry);
        if (exe.isEmpty())
            continue;
        if (filePart(exe).compare(wanted, Qt::CaseInsensitive) == 0 ||
            exe.compare(wanted, Qt::CaseInsensitive) == 0)
            found.append(pid);
    }
    return found;
}

bool EndProcess(qint64 pid, int graceMs)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return errno == ESRCH && hasEnded(pid);
    if (waitEnded(pid, graceMs))
        return true;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0 && errno != ESRCH)
        return false;
    return waitEnded(pid, 5000);
}

QString ProgramFileName(const QString &stem)
{
    return stem;
}

} // namespace kvplatform
