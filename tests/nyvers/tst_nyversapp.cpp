// The real Nyvers program, run from a temporary installation, replaces its own program
// file while it runs; and Kvistal's start of the updater.
#include "Launch.h"
#include "NyversTestSupport.h"
#include "OldCopy.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace nyverstest;

namespace
{

QProcessEnvironment nyversEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NYVERS_SECOND_MS"), QStringLiteral("1"));
    env.insert(QStringLiteral("NYVERS_STOP_GRACE_MS"), QStringLiteral("5000"));
    env.insert(QStringLiteral("NYVERS_START_CHECK_MS"), QStringLiteral("400"));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
    return env;
}

// Every file of a folder with its bytes, but the stand-in's log and those named in `skip`.
QMap<QString, QByteArray> folderBytes(const QString &folder, const QStringList &skip = {})
{
    QMap<QString, QByteArray> files;
    // Hidden files are listed too, so a leftover file whose name starts with a dot still makes a
    // comparison fail. Directories are not listed.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (name != QLatin1String("standin.log") && !skip.contains(name))
            files.insert(name, readAll(folder + QLatin1Char('/') + name));
    }
    // The map is keyed and ordered by name, so comparing two results checks both the set of file
    // names and every file's bytes, whatever order the listing came in.
    return files;
}

// An installation whose main program is the stand-in, dated yesterday, and a server that
// offers a newer one, `extra` bytes longer, sent 1 KB at a time.
struct SlowUpdate {
    // served holds what the UpdateServer offers; install plays the installation folder that Nyvers
    // updates.
    QTemporaryDir served;
    QTemporaryDir install;
    UpdateServer server;
    QDateTime localTime = QDateTime::currentDateTimeUtc().addDays(-1);
    QString program = uniqueName(QStringLiteral("KvStandin"));
    QByteArray oldProgram;
    QByteArray newProgram;

    // Stops at the first failing step and returns false, skipping the rest. newProgram is the old
    // bytes plus `extra` bytes of 'v'; extra = 400 * 1024 gives a file 409600 bytes longer. The
    // served copy is dated an hour after the local one. The "_slow" file holds the program's name.
    bool prepare(int extra)
    {
        if (!server.start(served.path()) || !installStandin(install.path(), program) ||
            !setModified(install.filePath(program), localTime))
            return false;
        oldProgram = readAll(install.filePath(program));
        newProgram = oldProgram + QByteArray(extra, 'v');
        return writeFile(served.filePath(program), newProgram) &&
               setModified(served.filePath(program), localTime.addSecs(3600)) &&
               writeFile(served.filePath(QStringLiteral("_slow")), program.toUtf8());
    }
    // Nyvers runs in the installation folder with only the server URL and the program name. Its
    // stderr goes straight to the test's stderr, so its messages show up on a failure. Callers
    // still have to wait for the start themselves.
    void startNyvers(QProcess &nyvers)
    {
        nyvers.setProcessEnvironment(nyversEnvironment());
        nyvers.setWorkingDirectory(install.path());
        nyvers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        nyvers.start(buildBin(QStringLiteral("Nyvers")), {server.url(), program});
    }
    QString local(const QString &name) const { return install.filePath(name); }
};

} // namespace

class TestNyversApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Asked for its usage, or given an option it does not know, the updater answers on
    // the terminal before any window: no screen is needed (the platform named does not
    // exist), and nothing is fetched.
    void commandLineAnswers_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outText");
        QTest::addColumn<QString>("errText");
        QTest::newRow("--help") << "--help" << 0 << "Användning:"
                                << "";
        QTest::newRow("-h") << "-h" << 0 << "Användning:"
                            << "";
        // An unknown option exits with 2, writes nothing to stdout, and writes an error naming the
        // option, followed by the usage text.
        QTest::newRow("unknown") << "--adress" << 2 << ""
                                 << "Okänt val: --adress\nAnvändning:";
    }
    void commandLineAnswers()
    {
        QFETCH(QString, option);
        QFETCH(int, exitCode);
        QFETCH(QString, outText);
        QFETCH(QString, errText);
        // Used as the working directory; it must still be empty at the end, which shows that
        // nothing was fetched or written there.
        QTemporaryDir folder;
        QProcess nyvers;
        QProcessEnvironment env = nyversEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("ingen-skarm"));
        nyvers.setProcessEnvironment(env);
        nyvers.setWorkingDirectory(folder.path());
        nyvers.start(buildBin(QStringLiteral("Nyvers")), {option, QStringLiteral("Kvistal")});
        QVERIFY(nyvers.waitForFinished(20000));
        QCOMPARE(nyvers.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nyvers.exitCode(), exitCode);
        const QString out = QString::fromUtf8(nyvers.readAllStandardOutput());
        const QString err = QString::fromUtf8(nyvers.readAllStandardError());
        // Emptiness is compared first, so an expected empty stream must really be empty.
        // startsWith checks only the opening, so the rest of the usage text may change freely.
        QCOMPARE(out.isEmpty(), outText.isEmpty());
        QVERIFY2(outText.isEmpty() || out.startsWith(outText), qPrintable(out));
        QCOMPARE(err.isEmpty(), errText.isEmpty());
        QVERIFY2(errText.isEmpty() || err.startsWith(errText), qPrintable(err));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // Copies the built Nyvers into the installation and runs that copy, so the file being replaced
    // is the executable that is running. The served main program has the same bytes and is dated
    // an hour before the local one, while the served Nyvers is dated an hour after its local copy.
    void replacesItsOwnFile()
    {
        QTemporaryDir served;
        QTemporaryDir install;
        UpdateServer server;
        QVERIFY(server.start(served.path()));
        const QDateTime localTime = QDateTime::currentDateTimeUtc().addDays(-1);

        const QString program = uniqueName(QStringLiteral("KvStandin"));
        QVERIFY(installStandin(install.path(), program));
        QVERIFY(setModified(install.filePath(program), localTime));
        QVERIFY(writeFile(served.filePath(program), readAll(install.filePath(program))));
        QVERIFY(setModified(served.filePath(program), localTime.addSecs(-3600)));

        const QByteArray updater = readAll(buildBin(QStringLiteral("Nyvers")));
        QVERIFY(!updater.isEmpty());
        const QString own = install.filePath(QStringLiteral("Nyvers"));
        QVERIFY(writeFile(own, updater));
        // The copy must carry the owner-execute bit, or the start below could not run it.
        QVERIFY(QFile::setPermissions(own, QFile::permissions(own) | QFileDevice::ExeOwner));
        QVERIFY(setModified(own, localTime));
        // The appended line makes the served bytes differ from the running copy, so the two
        // comparisons after the run can tell the old updater from the new one.
        const QByteArray newUpdater = updater + "\nversion 2\n";
        QVERIFY(writeFile(served.filePath(QStringLiteral("Nyvers")), newUpdater));
        QVERIFY(setModified(served.filePath(QStringLiteral("Nyvers")), localTime.addSecs(3600)));

        const qint64 standin = startStandin(install.path(), program);
        QVERIFY(standin > 0);

        QProcess nyvers;
        nyvers.setProcessEnvironment(nyversEnvironment());
        nyvers.setWorkingDirectory(install.path());
        nyvers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        nyvers.start(
            own, {server.url(), program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        QVERIFY(nyvers.waitForStarted(5000));
        // On timeout the child is killed before QVERIFY fails, so it cannot outlive the test.
        const bool finished = nyvers.waitForFinished(60000);
        if (!finished)
            nyvers.kill();
        QVERIFY(finished);
        QCOMPARE(nyvers.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nyvers.exitCode(), 0);

        // The running file took its old-copy name; the new one was written beside it.
        QCOMPARE(readAll(install.filePath(kv::OldCopyName(QStringLiteral("Nyvers")))), updater);
        QCOMPARE(readAll(own), newUpdater);
        QVERIFY(QFileInfo(own).isExecutable());
        // The main program was asked to close and started again with "Byt".
        QCOMPARE(logLines(install.path(), QStringLiteral("closed")).size(), 1);
        // The first "start" line comes from startStandin above; the second is the restart, which
        // must show up within the wait.
        QVERIFY(waitForLogLines(install.path(), QStringLiteral("start"), 2));
        QVERIFY(logLines(install.path(), QStringLiteral("start"))
                    .at(1)
                    .endsWith(QStringLiteral(" args=Byt")));
        QVERIFY(endStandins(install.path()));
    }

    // Ended by SIGTERM (a logout) while the new main program trickles in: Nyvers puts the
    // old one back before it ends, and the program that ran before the update runs after it.
    void endedDuringDownload_data()
    {
        QTest::addColumn<bool>("wasRunning");
        QTest::newRow("main program running") << true;
        QTest::newRow("main program not running") << false;
    }
    void endedDuringDownload()
    {
        QFETCH(bool, wasRunning);
        SlowUpdate u;
        // 400 KB extra, sent 1 KB at a time, keeps the download running long enough to send the
        // signal in the middle of it.
        QVERIFY(u.prepare(400 * 1024));
        const QMap<QString, QByteArray> before = folderBytes(u.install.path());
        if (wasRunning)
            QVERIFY(startStandin(u.install.path(), u.program) > 0);

        QProcess nyvers;
        u.startNyvers(nyvers);
        QVERIFY(nyvers.waitForStarted(5000));
        const QString old = u.local(kv::OldCopyName(u.program));
        // Also stops waiting if Nyvers has already ended; the next check then fails with a clear
        // message instead of waiting out the full timeout.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(old) || nyvers.state() != QProcess::Running,
                                 30000);
        QVERIFY(QFileInfo::exists(old));
        QVERIFY(::kill(static_cast<pid_t>(nyvers.processId()), SIGTERM) == 0);
        const bool finished = nyvers.waitForFinished(30000);
        if (!finished)
            nyvers.kill();
        QVERIFY(finished);
        // A process that dies from an uncaught signal counts as a crash in QProcess. NormalExit
        // therefore means Nyvers handled SIGTERM and returned on its own.
        QCOMPARE(nyvers.exitStatus(), QProcess::NormalExit);

        // Byte for byte the folder before the update: no old copy and no temporary file are left.
        QCOMPARE(folderBytes(u.install.path()), before);
        QVERIFY(QFileInfo(u.local(u.program)).isExecutable());
        // If the program was running: one start from the test and one restart by Nyvers, and the
        // restarted process (the second line) must be alive. If it was not running, no start at
        // all is allowed.
        const int starts = wasRunning ? 2 : 0;
        if (wasRunning) {
            QVERIFY(waitForLogLines(u.install.path(), QStringLiteral("start"), starts));
            QVERIFY(isRunning(pidOf(logLines(u.install.path(), QStringLiteral("start")).at(1))));
        }
        QCOMPARE(logLines(u.install.path(), QStringLiteral("start")).size(), starts);
        QVERIFY(endStandins(u.install.path()));
    }

    // Nyvers killed with SIGKILL at each step of replacing the main program: the program's
    // name holds a whole, runnable program at every instant, and the next start of the
    // updater removes what the cut download left.
    void killedAtEveryStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("old copy made") << QStringLiteral("old");
        QTest::newRow("download begun") << QStringLiteral("temp");
        QTest::newRow("half downloaded") << QStringLiteral("half");
    }
    void killedAtEveryStep()
    {
        QFETCH(QString, step);
        SlowUpdate u;
        QVERIFY(u.prepare(300 * 1024));
        QVERIFY(startStandin(u.install.path(), u.program) > 0);

        QProcess nyvers;
        u.startNyvers(nyvers);
        QVERIFY(nyvers.waitForStarted(5000));
        const QString file = u.local(u.program);
        const QString old = u.local(kv::OldCopyName(u.program));
        // Finds the first file named like "<program>.tmp-*" in the installation, or returns an
        // empty string if there is none.
        auto temporary = [&] {
            const QStringList t =
                QDir(u.install.path())
                    .entryList({u.program + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
            return t.isEmpty() ? QString() : u.local(t.first());
        };
        // "old" means the old copy exists; "temp" means a temporary file exists; "half" means that
        // file is larger than half of newProgram, which is (size of the old program + 307200) / 2
        // bytes here.
        auto reached = [&] {
            if (step == QLatin1String("old"))
                return QFileInfo::exists(old);
            const QString t = temporary();
            if (step == QLatin1String("temp"))
                return !t.isEmpty();
            return !t.isEmpty() && QFileInfo(t).size() > u.newProgram.size() / 2;
        };
        bool alwaysThere = true;
        // Polls every 500 µs, at most 30000 times, until the step is reached or Nyvers ends. Each
        // poll records whether the program's name existed, so a single gap fails the alwaysThere
        // check.
        for (int i = 0; i < 30000 && !reached() && nyvers.state() == QProcess::Running; ++i) {
            alwaysThere = alwaysThere && QFileInfo::exists(file);
            QThread::usleep(500);
        }
        QVERIFY2(reached(), qPrintable(step));
        // SIGKILL cannot be caught, so Nyvers gets no chance to tidy up; what stays on disk is
        // exactly its state at that instant.
        QCOMPARE(::kill(static_cast<pid_t>(nyvers.processId()), SIGKILL), 0);
        QVERIFY(nyvers.waitForFinished(10000));
        QVERIFY(alwaysThere);
        // The program as it was, whole and startable.
        QCOMPARE(readAll(file), u.oldProgram);
        QVERIFY(QFileInfo(file).isExecutable());
        // After a cut download the temporary file must still exist, so its absence after the
        // second run shows that run removed it.
        if (step != QLatin1String("old"))
            QVERIFY(!temporary().isEmpty());

        // The next run finds nothing newer (the server's file is older now) and leaves no
        // temporary file behind.
        QVERIFY(setModified(u.served.filePath(u.program), u.localTime.addSecs(-3600)));
        QProcess again;
        u.startNyvers(again);
        // Only the wait is checked, not the exit code; the checks that follow look at the folder
        // instead.
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(temporary(), QString());
        QCOMPARE(readAll(file), u.oldProgram);
        QVERIFY(endStandins(u.install.path()));
    }

    void fullDisk_data()
    {
        QTest::addColumn<bool>("newProgram");
        QTest::newRow("new main program") << true;
        QTest::newRow("new help file") << false;
    }
    void fullDisk()
    {
        // The installation on a small file system with 64 KB left; the new file is larger.
        QFETCH(bool, newProgram);
        // Skipped for other users, since the mount below needs root.
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs in a private mount namespace needs root");
        QTemporaryDir served;
        QTemporaryDir source;
        QTemporaryDir mount;
        QTemporaryDir out;
        UpdateServer server;
        QVERIFY(server.start(served.path()));
        const QDateTime localTime = QDateTime::currentDateTimeUtc().addDays(-1);
        const QString program = uniqueName(QStringLiteral("KvStandin"));
        QVERIFY(installStandin(source.path(), program));
        QVERIFY(setModified(source.filePath(program), localTime));
        // A local help file of 3000 bytes, dated like the program, so there is a local file to
        // replace in both cases.
        QVERIFY(writeFile(source.filePath(QStringLiteral("kvhelp.chm")), QByteArray(3000, 'o')));
        QVERIFY(setModified(source.filePath(QStringLiteral("kvhelp.chm")), localTime));
        // Picks which served file is newer. In both cases it is the program's bytes plus 400 KB of
        // 'n', far more than the 64 KB left free.
        const QString newer = newProgram ? program : QStringLiteral("kvhelp.chm");
        QVERIFY(writeFile(served.filePath(newer),
                          readAll(source.filePath(program)) + QByteArray(400 * 1024, 'n')));
        QVERIFY(setModified(served.filePath(newer), localTime.addSecs(3600)));
        const QMap<QString, QByteArray> before = folderBytes(source.path());

        // $1 is the mount point, $2 the source, $3 the output folder, $4 Nyvers, $5 the URL and $6
        // the program. The dd fills the 2 MB tmpfs until writing fails, so its result is not
        // checked; truncate then frees the last 65536 bytes. Exit codes 90 to 92 mark which setup
        // step failed. The final cp saves the result, because the tmpfs is mounted only inside the
        // private namespace.
        const QString script =
            QStringLiteral("mount -t tmpfs -o size=2m kvfull \"$1\" || exit 90\n"
                           "cp -a \"$2\"/. \"$1\"/ || exit 91\n"
                           "dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null\n"
                           "truncate -s -65536 \"$1/filler\" || exit 92\n"
                           "cd \"$1\" && \"$4\" \"$5\" \"$6\" kvhelp.chm\n"
                           "echo \"nyvers $?\"\n"
                           "cp -a \"$1\"/. \"$3\"/\n");
        QProcess sh;
        sh.setProcessEnvironment(nyversEnvironment());
        sh.setProcessChannelMode(QProcess::MergedChannels);
        // unshare -m gives the shell its own mount namespace, so the tmpfs is not seen outside it.
        // The "sh" after the script becomes $0, so the paths start at $1.
        sh.start(QStringLiteral("unshare"),
                 {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                  QStringLiteral("sh"), mount.path(), source.path(), out.path(),
                  buildBin(QStringLiteral("Nyvers")), server.url(), program});
        QVERIFY(sh.waitForStarted(5000));
        const bool finished = sh.waitForFinished(60000);
        const QString output = QString::fromLocal8Bit(sh.readAll());
        // The main program started again runs inside the namespace; end it.
        QVERIFY(endStandins(mount.path()));
        for (const QString &line : logLines(out.path(), QStringLiteral("start")))
            ::kill(static_cast<pid_t>(pidOf(line)), SIGKILL);
        QVERIFY2(finished, qPrintable(output));
        // Exit code 1 with unshare named in the output is taken to mean this system gives no
        // private mount namespace, and the test is skipped instead of failed.
        if (sh.exitCode() == 1 && output.contains(QLatin1String("unshare")))
            QSKIP(qPrintable(QStringLiteral("no private mount namespace here: ") + output));
        // The echoed line carries Nyvers' exit code: it must have ended with 0 even though the
        // disk was full.
        QVERIFY2(output.contains(QLatin1String("nyvers 0")), qPrintable(output));

        // Nothing half-written, no old copy: the installation as it was, and it runs.
        QCOMPARE(folderBytes(out.path(), {QStringLiteral("filler")}), before);
        QVERIFY(QFileInfo(out.filePath(program)).isExecutable());
        // Exactly one start of the main program is logged.
        QCOMPARE(logLines(out.path(), QStringLiteral("start")).size(), 1);
    }

    void startUpdater_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("plain folder") << QStringLiteral("Kvistal");
        QTest::newRow("folder with blanks") << QStringLiteral("Min släkt/Kvistal program");
    }
    void startUpdater()
    {
        QFETCH(QString, folderName);
        QTemporaryDir root;
        const QString folder = root.filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        // The stand-in in the updater's place records how it was started.
        QVERIFY(installStandin(folder, QStringLiteral("Nyvers")));
        // Only the folder and the URL are given; the remaining arguments checked below are filled
        // in by StartUpdater itself.
        QVERIFY(StartUpdater(folder, QStringLiteral("https://example.org/kvistal")));
        QVERIFY(waitForLogLines(folder, QStringLiteral("start"), 1));
        const QString line = logLines(folder, QStringLiteral("start")).at(0);
        QVERIFY(endStandins(folder));
        // Drops the first two blank-separated fields of the log line and keeps everything after
        // them, blanks included. A folder name with blanks must therefore come through whole in
        // both the working directory and the arguments, which are joined by '|'.
        QCOMPARE(line.section(QLatin1Char(' '), 2),
                 QStringLiteral("cwd=") + folder +
                     QStringLiteral(
                         " args=https://example.org/kvistal|Kvistal|Nyvers|kvistal-hjalp.html"));
    }

    void startUpdaterMissing_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("no updater") << false;
        QTest::newRow("updater not executable") << true;
    }
    void startUpdaterMissing()
    {
        QFETCH(bool, present);
        QTemporaryDir folder;
        // This file is written without the execute bit, so a present but unrunnable updater must
        // also make StartUpdater return false.
        if (present)
            QVERIFY(writeFile(folder.filePath(QStringLiteral("Nyvers")), "not a program"));
        QVERIFY(!StartUpdater(folder.path(), QStringLiteral("https://example.org/kvistal")));
    }
};

// The test process itself needs no GUI; only the Nyvers children it starts do.
QTEST_GUILESS_MAIN(TestNyversApp)
#include "tst_nyversapp.moc"
