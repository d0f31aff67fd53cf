// Linux: processes through /proc, signals to stop them, program files without extension.
#include "Platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kvplatform
{

namespace
{

// Reads `count` records of `entrySize` bytes at `offset`, each at least sizeof(T); false when
// they do not lie inside a file of `size` bytes.
template <typename T>
bool readTable(QFile &file, qint64 size, quint64 offset, quint64 count, quint64 entrySize,
               QList<T> &out)
{
    // No records is a whole table, even when its offset points outside the file.
    if (count == 0)
        return true;
    // The order matters: entrySize below sizeof(T), zero included, fails before the division, and
    // count is bounded by size / entrySize before count * entrySize is formed, so the product
    // cannot overflow. Example: size 1000, offset 900, 3 records of 56 bytes: 168 > 100, so false.
    if (entrySize < sizeof(T) || offset > quint64(size) || count > quint64(size) / entrySize ||
        count * entrySize > quint64(size) - offset)
        return false;
    if (!file.seek(qint64(offset)))
        return false;
    for (quint64 i = 0; i < count; ++i) {
        const QByteArray raw = file.read(qint64(entrySize));
        if (raw.size() != qint64(entrySize))
            return false;
        T entry;
        // Only the first sizeof(T) bytes of each record are used; a larger entrySize just skips
        // the rest.
        std::memcpy(&entry, raw.constData(), sizeof entry);
        out.append(entry);
    }
    return true;
}

template <typename Ehdr, typename Phdr, typename Shdr> bool wholeProgram(QFile &file, qint64 size)
{
    Ehdr header;
    // A file shorter than the header type of its class is not whole.
    if (size < qint64(sizeof header) || !file.seek(0) ||
        file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header))
        return false;
    QList<Phdr> segments;
    QList<Shdr> sections;
    // A program without segments is refused; the section table is optional, and an offset of 0
    // means there is none.
    if (header.e_phnum == 0 ||
        !readTable(file, size, header.e_phoff, header.e_phnum, header.e_phentsize, segments))
        return false;
    if (header.e_shoff != 0 &&
        !readTable(file, size, header.e_shoff, header.e_shnum, header.e_shentsize, sections))
        return false;
    // Each segment's bytes in the file must end at or before the end of the file; the subtraction
    // comes after the offset check, so it cannot wrap.
    for (const Phdr &p : segments) {
        if (p.p_offset > quint64(size) || p.p_filesz > quint64(size) - p.p_offset)
            return false;
    }
    for (const Shdr &s : sections) {
        // A NOBITS section takes no bytes in the file and a NULL entry describes nothing, so
        // neither is checked.
        if (s.sh_type == SHT_NOBITS || s.sh_type == SHT_NULL)
            continue;
        if (s.sh_offset > quint64(size) || s.sh_size > quint64(size) - s.sh_offset)
            return false;
    }
    return true;
}

} // namespace

bool IsWholeProgramFile(const QString &path)
{
    QFile file(path);
    // A folder, a device or a file that cannot be read is not a whole program.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // With fewer than ProgramHeaderSize bytes, IsProgramForThisMachine returns false.
    const QByteArray head = file.read(ProgramHeaderSize);
    if (!IsProgramForThisMachine(head))
        return false;
    const qint64 size = file.size();
    // The class byte chooses the 32- or 64-bit layouts; it already equals this process's own
    // class.
    if (head.at(EI_CLASS) == ELFCLASS64)
        return wholeProgram<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(file, size);
    return wholeProgram<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(file, size);
}

namespace
{

QString filePart(const QString &path)
{
    // Both separators count; with neither, lastIndexOf gives -1 and the whole string is returned,
    // so "C:\\prog\\Nyvers.exe" gives "Nyvers.exe".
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
    // The command line's words are separated by NUL bytes; the first is the name the process was
    // started with, which may be relative.
    return QString::fromLocal8Bit(all.left(all.indexOf('\0')));
}

// Ended means gone, or a zombie that only waits for its parent to collect it.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file means no such process.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold ')' or spaces, so the last ')' is searched; the
    // state letter comes two characters after it, as in "123 (a) b) S 1".
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    // Z is a zombie; X and x are dead.
    return state == 'Z' || state == 'X' || state == 'x';
}

// Polls every 20 ms until the process has ended or `ms` have passed; with ms 0 it checks once.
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

QList<qint64> FindProcessesOf(const QString &programPath)
{
    QList<qint64> found;
    const QFileInfo program(programPath);
    // A relative path or one ending in a separator finds nothing.
    if (!program.isAbsolute() || program.fileName().isEmpty())
        return found;
    // The real path of the folder: the file itself may be gone (replaced while it ran).
    const QString folder = QDir(program.absolutePath()).canonicalPath();
    if (folder.isEmpty())
        return found;
    // Only the folder is resolved, so a program file that is itself a symbolic link keeps its own
    // name here.
    const QString realPath = folder + QLatin1Char('/') + program.fileName();
    struct stat file = {};
    const QByteArray fileName = QFile::encodeName(realPath);
    // stat follows links; when the file is gone only the path comparison below can match.
    const bool haveFile = ::stat(fileName.constData(), &file) == 0;

    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // The calling process is never in the list.
        if (!isPid || pid <= 0 || pid == ::getpid())
            continue;
        const QString pidDir = QStringLiteral("/proc/") + entry;
        // The same file, whatever name it was started by.
        struct stat exe = {};
        const QByteArray exeLink = QFile::encodeName(pidDir + QStringLiteral("/exe"));
        // Stat through the exe link reaches the running file itself, so a hard link or another
        // name of the same file still matches by device and inode.
        if (haveFile && ::stat(exeLink.constData(), &exe) == 0 && exe.st_dev == file.st_dev &&
            exe.st_ino == file.st_ino) {
            found.append(pid);
            continue;
        }
        QString path = executableOf(pidDir);
        // A relative start name cannot be placed in a folder and is skipped.
        if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
            continue;
        const QFileInfo ran(path);
        const QString ranFolder = QDir(ran.absolutePath()).canonicalPath();
        if (!ranFolder.isEmpty() && ranFolder + QLatin1Char('/') + ran.fileName() == realPath)
            found.append(pid);
    }
    return found;
}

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
        // Either the file part or the whole string matches, without regard to case; the calling
        // process itself can be in the list.
        if (filePart(exe).compare(wanted, Qt::CaseInsensitive) == 0 ||
            exe.compare(wanted, Qt::CaseInsensitive) == 0)
            found.append(pid);
    }
    return found;
}

bool AskToClose(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
        return true;
    // ESRCH means no such process; any other failure, such as EPERM for another user's process, is
    // false unless it has ended already.
    return errno == ESRCH && hasEnded(pid);
}

bool Kill(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 || (errno == ESRCH && hasEnded(pid));
}

bool HasEnded(qint64 pid)
{
    return hasEnded(pid);
}

bool EndProcess(qint64 pid, int graceMs)
{
    if (pid <= 0)
        return false;
    // When SIGTERM cannot be sent, only a process that is already gone counts as ended.
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return errno == ESRCH && hasEnded(pid);
    if (waitEnded(pid, graceMs))
        return true;
    // ESRCH here means it ended between the wait and the kill; another failure ends the attempt.
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0 && errno != ESRCH)
        return false;
    // After SIGKILL the process is given up to 5 s to be gone or become a zombie.
    return waitEnded(pid, 5000);
}

QString ProgramFileName(const QString &stem)
{
    // Linux programs carry no extension.
    return stem;
}

bool HardLink(const QString &existing, const QString &newName)
{
    // link(2) fails when newName exists or lies on another file system.
    return ::link(QFile::encodeName(existing).constData(),
                  QFile::encodeName(newName).constData()) == 0;
}

bool IsProgramForThisMachine(const QByteArray &head)
{
    // This machine is what this process itself runs on: compare with our own header.
    static const QByteArray own = [] {
        QFile self(QStringLiteral("/proc/self/exe"));
        return self.open(QIODevice::ReadOnly) ? self.read(ProgramHeaderSize) : QByteArray();
    }();
    static_assert(sizeof(Elf64_Ehdr) <= ProgramHeaderSize, "header size");
    // The identification plus e_type and e_machine, two bytes each, must be present in both
    // headers.
    if (own.size() < EI_NIDENT + 4 || head.size() < EI_NIDENT + 4)
        return false;
    if (std::memcmp(head.constData(), ELFMAG, SELFMAG) != 0)
        return false;
    // Class, byte order and version of the file's layout.
    if (head.mid(EI_CLASS, 3) != own.mid(EI_CLASS, 3))
        return false;
    // e_type and e_machine follow the identification, in the file's byte order.
    Elf32_Half type = 0, machine = 0, ownMachine = 0;
    std::memcpy(&type, head.constData() + EI_NIDENT, sizeof type);
    std::memcpy(&machine, head.constData() + EI_NIDENT + 2, sizeof machine);
    // Both machine fields are copied raw; the byte orders are equal after the comparison above, so
    // equal numbers mean the same processor.
    std::memcpy(&ownMachine, own.constData() + EI_NIDENT + 2, sizeof ownMachine);
    // ET_DYN covers position-independent programs, which is how Debian builds them.
    return (type == ET_EXEC || type == ET_DYN) && machine == ownMachine;
}

namespace
{
// One socket pair: the signal handler writes to the first end, the notifier watches the second.
int g_termPipe[2] = {-1, -1};

void onTermSignal(int)
{
    // Only async-signal-safe work here; the handler runs from the event loop.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_termPipe[0], &byte, 1);
    errno = saved;
}
} // namespace

void OnTerminationRequest(QObject *context, std::function<void()> handler)
{
    // The pair is made on the first call only; later calls add another notifier on the same end.
    if (g_termPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) != 0)
        return;
    // The notifier belongs to `context` and goes with it.
    auto *notifier = new QSocketNotifier(g_termPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(g_termPipe[1], &byte, 1);
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = onTermSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART a system call interrupted by SIGTERM resumes instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace kvplatform
