#include "Backup.h"

#include "AtomicFile.h"
#include "CheckedRead.h"
#include "FileDialogs.h"
#include "Hrut.h"
#include "InstallPaths.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <limits>

namespace kv
{

namespace
{
const QString ArchiveName = QStringLiteral("Hembackup.zip");
// The new archive is packed under this name and replaces the earlier one only when 7-Zip has
// tested it: a full disk or a broken run leaves the earlier backup as it was. It ends in
// ".zip", so the whole installation's archive leaves it out like other backups.
const QString NewArchiveName = QStringLiteral("Hembackup.ny.zip");
// An archive is copied in blocks, so its size costs no memory: only a device is refused.
constexpr qint64 MaxArchiveBytes = std::numeric_limits<qint64>::max();
const QStringList ArchiverNames = {QStringLiteral("7z"), QStringLiteral("7zz")};

bool isProgram(const QString &path)
{
    const QFileInfo f(path);
    return f.isFile() && f.isExecutable();
}

// Shown while the archiver works; not modal, so the main window stays usable.
class BackupProgress : public QDialog
{
public:
    explicit BackupProgress(QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("BackupProgress"));
        setWindowTitle(QStringLiteral("Backup"));
        setModal(false);
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Backup pågår ..."), this);
        Progress = new QProgressBar(this);
        Progress->setObjectName(QStringLiteral("Progress"));
        Progress->setRange(0, 100);
        Progress->setValue(0);
        Fil = new QLabel(this);
        Fil->setObjectName(QStringLiteral("Fil"));
        Fil->setTextFormat(Qt::PlainText);
        Fil->setMinimumWidth(420);
        layout->addWidget(title);
        layout->addWidget(Progress);
        layout->addWidget(Fil);
    }
    void report(const ArchiverProgress &p)
    {
        Progress->setValue(p.percent);
        if (!p.file.isEmpty())
            Fil->setText(fontMetrics().elidedText(p.file, Qt::ElideMiddle, Fil->width()));
    }
    // The user may close it; the backup goes on and the last message still comes.
    QProgressBar *Progress = nullptr;
    QLabel *Fil = nullptr;
};

// What the whole installation's archive holds: everything at the top of the program folder
// but the archive being made and older backups lying there.
QStringList installationItems(const QString &programFolder)
{
    QStringList items;
    const auto entries =
        QDir(programFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
    for (const QFileInfo &e : entries) {
        if (!e.isDir() && e.fileName().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
            continue;
        items << e.fileName();
    }
    return items;
}

// Moves the finished archive to the chosen path, replacing a file there. Another file system
// (a memory stick) cannot take a rename, so the archive is copied there whole and then removed.
bool moveArchive(const QString &from, const QString &to)
{
    if (RenameReplacing(from, to))
        return true;
    const std::unique_ptr<QFile> in = OpenFileChecked(from, MaxArchiveBytes);
    if (!in)
        return false;
    AtomicFile out(to);
    if (!out.open() || !out.writeFrom(*in) || !out.commit())
        return false;
    in->close();
    QFile::remove(from);
    return true;
}

bool s_backupRunning = false;
} // namespace

QString FindArchiver(const QString &programFolder)
{
    for (const QString &folder : ArchiverFolders(ThisInstallation(), programFolder)) {
        for (const QString &name : ArchiverNames) {
            const QString local = folder + QLatin1Char('/') + name;
            if (isProgram(local))
                return local;
        }
    }
    for (const QString &name : ArchiverNames) {
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
    }
    return QString();
}

QList<ArchiverProgress> ArchiverProgressReader::feed(const QByteArray &output)
{
    // "  42% 17 + Kvdata/Nod3/bem0/Bilder/bild.jpg" or just " 42%".
    static const QRegularExpression report(
        QStringLiteral("^(\\d{1,3})%(?:\\s+\\d+)?(?:\\s+\\S\\s+(.+))?$"));
    QList<ArchiverProgress> found;
    m_pending += output;
    int start = 0;
    for (int i = 0; i < m_pending.size(); ++i) {
        const char c = m_pending.at(i);
        if (c != '\b' && c != '\r' && c != '\n')
            continue;
        const QString piece = QString::fromUtf8(m_pending.mid(start, i - start)).trimmed();
        start = i + 1;
        const auto m = report.match(piece);
        if (!m.hasMatch())
            continue;
        const int percent = m.captured(1).toInt();
        if (percent > 100)
            continue;
        found.append({percent, m.captured(2)});
    }
    m_pending.remove(0, start);
    return found;
}

bool RunAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder,
                RunResult *result, const std::function<void(const QByteArray &)> &onOutput)
{
    RunResult local;
    RunResult &r = result ? *result : local;
    r = RunResult();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    // Names with å ä ö reach the archive as UTF-8 whatever the desktop's language setting.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        const QByteArray out = process.readAllStandardOutput();
        if (onOutput)
            onOutput(out);
    });
    process.start();
    if (!process.waitForStarted(-1)) {
        ShowMessage(QStringLiteral("Det gick inte att starta ") +
                    QDir::toNativeSeparators(program));
        return false;
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        // The program is closing: the run is cut short.
        process.kill();
        process.waitForFinished(-1);
        r.errorOutput = QString::fromUtf8(process.readAllStandardError());
        return true;
    }
    if (onOutput) {
        const QByteArray rest = process.readAllStandardOutput();
        if (!rest.isEmpty())
            onOutput(rest);
    }
    r.finished = true;
    r.crashed = process.exitStatus() == QProcess::CrashExit;
    r.exitCode = process.exitCode();
    r.errorOutput = QString::fromUtf8(process.readAllStandardError());
    return true;
}

QString BackupFailure(const RunResult &result, bool archiveWritten)
{
    if (!result.crashed && result.exitCode == 0 && archiveWritten)
        return QString();
    QString why = result.errorOutput.trimmed();
    if (why.isEmpty())
        why = result.crashed ? QStringLiteral("7-Zip avbröts.")
                             : QStringLiteral("Felkod %1 från 7-Zip.").arg(result.exitCode);
    return why;
}

QString FreeDatedBackupPath(const QString &folder)
{
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QStringLiteral("Hembackup %1.zip").arg(day)
                                    : QStringLiteral("Hembackup %1 (%2).zip").arg(day).arg(n);
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString KeepBackupAside(const QString &archive)
{
    const QString kept = FreeDatedBackupPath(QFileInfo(archive).path());
    // A rename never replaces a file; should it fail, the archive stays where it is.
    return !kept.isEmpty() && QFile::rename(archive, kept) ? kept : archive;
}

QString BackupArchivePath(const QString &programFolder)
{
    return programFolder + QLatin1Char('/') + ArchiveName;
}

void RunBackup(const QString &programFolder, QWidget *parent, const std::function<bool()> &saveTree)
{
    // The window stays usable while the archiver works; a second backup meanwhile would
    // delete the archive being made.
    if (s_backupRunning)
        return;
    const int choice = AskChoice(
        0, 0,
        {QStringLiteral("Backup på allt ! Även programfiler ! (tar lång tid)"),
         QStringLiteral("Backup på data filer (tar lite mindre tid)"), QStringLiteral("Avbryt")});
    if (choice != 1 && choice != 2)
        return;
    // The archive holds the family's data as it stands after the last changes.
    if (saveTree && !saveTree())
        return;
    s_backupRunning = true;
    struct Running {
        ~Running() { s_backupRunning = false; }
    } running;

    const QString archive = BackupArchivePath(programFolder);
    const QString fresh = programFolder + QLatin1Char('/') + NewArchiveName;
    const QStringList items =
        choice == 1 ? installationItems(programFolder) : QStringList{QStringLiteral("Kvdata")};
    // Left by a backup that was cut off: 7-Zip would add to it.
    QFile::remove(fresh);

    QString archiver = FindArchiver(programFolder);
    if (archiver.isEmpty())
        archiver = programFolder + QLatin1Char('/') + ArchiverNames.first();
    // Each name is one argument; -spd keeps * and ? in names literal, -- ends the switches so
    // a name that begins with a dash is still a name.
    QStringList arguments = {QStringLiteral("a"),     QStringLiteral("-tzip"), QStringLiteral("-y"),
                             QStringLiteral("-bsp1"), QStringLiteral("-spd"),  fresh,
                             QStringLiteral("--")};
    arguments += items;

    QPointer<BackupProgress> progress = new BackupProgress(parent);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();
    ArchiverProgressReader reader;
    RunResult result;
    const bool started =
        RunAndWait(archiver, arguments, programFolder, &result, [&](const QByteArray &out) {
            const auto reports = reader.feed(out);
            if (progress && !reports.isEmpty())
                progress->report(reports.last());
        });
    if (!started || !result.finished) {
        if (progress)
            progress->close();
        QFile::remove(fresh);
        return;
    }
    QString why = BackupFailure(result, QFileInfo(fresh).isFile());
    if (why.isEmpty()) {
        // The archive replaces the earlier one only when 7-Zip can read all of it back.
        RunResult test;
        if (!RunAndWait(archiver, {QStringLiteral("t"), QStringLiteral("-y"), fresh}, programFolder,
                        &test) ||
            !test.finished) {
            if (progress)
                progress->close();
            QFile::remove(fresh);
            return;
        }
        const QString tested = BackupFailure(test, true);
        if (!tested.isEmpty())
            why = QStringLiteral("7-Zip kunde inte läsa den nya backupen.\n\r") + tested;
    }
    QString error;
    if (why.isEmpty() && !RenameReplacing(fresh, archive, &error))
        why = error;
    if (progress)
        progress->close();
    if (!why.isEmpty()) {
        QFile::remove(fresh);
        QString text = QStringLiteral("Backupen misslyckades\n\r") + why;
        if (QFileInfo::exists(archive))
            text += QStringLiteral("\n\rDen förra backupen ") + QDir::toNativeSeparators(archive) +
                    QStringLiteral(" finns kvar som den var.");
        ShowErrorMessage(text);
        return;
    }

    // The name offered carries the day, and a number when that day has a backup already,
    // so that an earlier backup is not replaced unless the user picks it (and the dialog
    // asks before it replaces a file).
    QString dated = FreeDatedBackupPath(QFileInfo(archive).path());
    if (dated.isEmpty())
        dated = QFileInfo(archive).dir().filePath(
            QStringLiteral("Hembackup %1.zip").arg(QDate::currentDate().toString(Qt::ISODate)));
    const QString chosen = AskSaveFileName(parent, QStringLiteral("Backup katalog"), dated,
                                           QStringLiteral("Zip-arkiv (*.zip)"));
    const auto toldWhere = [](const QString &lead, const QString &path) {
        ShowMessage(lead + QStringLiteral("\n\r") + QDir::toNativeSeparators(path));
    };
    // A backup left in the folder is kept under a dated name of its own: the next backup is
    // made as Hembackup.zip and would otherwise replace it without a word.
    if (chosen.isEmpty()) {
        toldWhere(QStringLiteral("Backupen är klar och ligger kvar som"), KeepBackupAside(archive));
        return;
    }
    if (QFileInfo(chosen).absoluteFilePath() != QFileInfo(archive).absoluteFilePath() &&
        !moveArchive(archive, chosen)) {
        ShowMessage(
            QStringLiteral("Det gick inte att flytta filen\n\rBackupen ligger kvar som\n\r") +
            QDir::toNativeSeparators(KeepBackupAside(archive)));
        return;
    }
    toldWhere(QStringLiteral("Backupen är klar och sparad som"), chosen);
}

QString DecoderInstallerPath(const QString &programFolder)
{
    return DecoderInstallerPathIn(ThisInstallation(), programFolder);
}

QString DecoderInstallResult(int exitCode, const QByteArray &errorOutput)
{
    if (exitCode == 0)
        return QStringLiteral("Avkodarna för film och ljud är installerade.\r\n"
                              "Filmer och ljud som inte gick att spela bör gå nu.");
    QString text = QStringLiteral("Avkodarna kunde inte installeras (fel %1).").arg(exitCode);
    QString reason;
    const QList<QByteArray> lines = errorOutput.trimmed().split('\n');
    if (!lines.last().trimmed().isEmpty())
        reason = QString::fromUtf8(lines.last().trimmed()).left(300);
    else if (exitCode == 126)
        reason = QStringLiteral("Frågan om datorns lösenord stängdes.");
    else if (exitCode == -1)
        reason = QStringLiteral("Installationen avbröts.");
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    return text;
}

bool DecodersPresent(const QString &installer)
{
    const QFileInfo f(installer);
    if (!f.isFile() || !f.isExecutable())
        return false;
    QProcess check;
    check.setStandardOutputFile(QProcess::nullDevice());
    check.setStandardErrorFile(QProcess::nullDevice());
    check.start(installer, {QStringLiteral("--check")});
    // A few package queries; one that hangs is not taken as an answer.
    if (!check.waitForFinished(10000)) {
        check.kill();
        check.waitForFinished();
        return false;
    }
    return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

void OfferDecoderInstall(const QString &programFolder, QWidget *parent, bool asked)
{
#ifdef Q_OS_WIN
    const QString question =
        QStringLiteral("För att alla film/ljudfiler ska kunna komma med\n\r så behöver "
                       "LAVFilters köras! Ja! så körs den !\n\r Klicka bara Next på den.");
    const QString failed = QStringLiteral("LAVFilters gick inte att köra ??\r\nFel nr ");
    Q_UNUSED(asked);
#else
    const QString question = DecoderQuestion;
    const QString failed = QStringLiteral("Avkodarna kunde inte installeras.\r\n");
    if (DecodersPresent(DecoderInstallerPath(programFolder))) {
        // Nothing to install: said when asked for, and not asked at the first start.
        if (asked)
            ShowMessage(QStringLiteral("Avkodarna för film och ljud finns redan på den här "
                                       "datorn.\r\nDe vanliga film- och ljudformaten kan "
                                       "spelas."));
        return;
    }
#endif
    if (!AskYesNo(question, 2))
        return;
    const QString installer = DecoderInstallerPath(programFolder);
    // The numbers the Windows shell gives for the same failures: 2 no such file, 5 denied.
    int failure = 0;
    const QFileInfo f(installer);
    if (!f.isFile())
        failure = 2;
    else if (!f.isExecutable())
        failure = 5;
    if (failure) {
#ifdef Q_OS_WIN
        ShowMessage(failed + QString::number(failure));
#else
        ShowMessage(failed +
                    (failure == 2 ? QStringLiteral("Installationsprogrammet finns inte:\r\n")
                                  : QStringLiteral("Installationsprogrammet får inte köras:\r\n")) +
                    QDir::toNativeSeparators(installer));
#endif
        return;
    }
    // The installer may take minutes; the window stays usable, and its end is told. The
    // process object has no parent: closing Kvistal must never kill a package install
    // half-way (it would leave the system's package manager interrupted).
    Q_UNUSED(parent);
    auto *run = new QProcess;
    run->setWorkingDirectory(programFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_RESULT_TOLD"), QStringLiteral("1")); // told here, not twice
    run->setProcessEnvironment(env);
    run->setStandardOutputFile(QProcess::nullDevice()); // apt's progress is nobody's to read
    QObject::connect(run, &QProcess::errorOccurred, run, [run, failed](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
#ifdef Q_OS_WIN
        ShowMessage(failed + QStringLiteral("5"));
#else
        ShowMessage(failed + QStringLiteral("Installationsprogrammet gick inte att starta:\r\n") +
                    run->program());
#endif
        run->deleteLater();
    });
    // Its error output says why it could not (no way to ask for the password, apt's error).
    QObject::connect(run, &QProcess::finished, run, [run](int code, QProcess::ExitStatus status) {
        run->deleteLater();
        ShowMessage(DecoderInstallResult(status == QProcess::NormalExit ? code : -1,
                                         run->readAllStandardError().right(4096)));
    });
    run->start(installer, {});
}
} // namespace kv
