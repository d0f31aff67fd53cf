// The update run end to end: a real HTTP server on 127.0.0.1, a temporary installation
// folder, and a stand-in main program that is really stopped and started again.
#include "FailingDevice.h"
#include "NyversTestSupport.h"
#include "OldCopy.h"
#include "ScriptedPrompts.h"
#include "UppdRun.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>

using namespace nyverstest;

namespace
{

// RecordingView records StatusText each time the run calls StextClick, which gives the sequence of
// window labels. It also counts EndProgram calls, and it passes lists and boxes on to the real
// prompt functions.
class RecordingView : public UpdaterView
{
public:
    // Set in initTestCase before any run, because StextClick reads it.
    TUpdater *run = nullptr;
    QStringList labels;
    int ended = 0;
    void StextClick() override { labels << run->StatusText; }
    void EndProgram() override { ++ended; }
    // The run's messages reach the user the way the window shows them.
    void ShowTimedList(const QStringList &lines, int seconds) override { ShowList(lines, seconds); }
    void ShowMessageBox(const QString &text) override { ShowMessage(text); }
};

// Base date for every file is one day back, shifted by the millisecond part of the current time.
// The file helpers date each file at an offset from it, and the offset decides which copy is
// newer.
const QDateTime LocalTime = QDateTime::currentDateTimeUtc().addDays(-1).addMSecs(
    -QDateTime::currentDateTimeUtc().time().msec());

struct Kinds {
    // How the server's copy of a file relates to the local one.
    static constexpr int Older = -1, Same = 0, Newer = 1;
};

} // namespace

class TestUppdRun : public QObject
{
    Q_OBJECT
    UpdateServer server;
    // The folder the UpdateServer serves. init empties it before each slot, which also removes
    // control files such as _missing, _drop, _slow and _html.
    QTemporaryDir served;
    // A new installation for each slot, created in init and destroyed in cleanup after its
    // processes are ended.
    std::unique_ptr<QTemporaryDir> install;
    QString program; // the stand-in's file name, position 2
    RecordingView view;
    // One TUpdater is reused by every slot, and startRun calls Start on it afresh each time.
    TUpdater run;

    QString local(const QString &name) const { return install->filePath(name); }
    // The URL of a served file, used to build the exact notices the run is expected to show.
    QString address(const QString &name) const { return server.url() + QLatin1Char('/') + name; }

    // A file in the installation and on the server, the server's copy dated relative to it.
    bool offer(const QString &name, int kind, const QByteArray &serverBytes,
               const QByteArray &localBytes = QByteArray("old ") + QByteArray(40, 'o'))
    {
        // A null localBytes, as oneNewer passes with QByteArray(), skips the local copy, so the
        // file exists only on the server. For example, offer("kvhelp.chm", Newer, "x") writes the
        // local default bytes dated LocalTime and the server's "x" dated LocalTime + 1 h.
        if (!localBytes.isNull() &&
            !(writeFile(local(name), localBytes) && setModified(local(name), LocalTime)))
            return false;
        return writeFile(served.filePath(name), serverBytes) &&
               setModified(served.filePath(name), LocalTime.addSecs(3600 * kind));
    }

    void startRun(const QStringList &files)
    {
        // The argument list holds the updater's name at 0, the server at 1, and the files from 2
        // onward. FileOk and LocalDates are indexed by these same positions. RunUpdate returns
        // once the run is over, so each slot checks results right after it.
        run.Start(QStringList{QStringLiteral("Nyvers"), server.url()} + files, install->path());
        run.RunUpdate();
    }

    QStringList installFiles() const
    {
        // Includes hidden files and is sorted by name, so that whole listings compare exactly.
        return QDir(install->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Every file of the installation with its bytes, but the stand-in's log.
    QMap<QString, QByteArray> installBytes() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &name : installFiles()) {
            // The log is left out because the helper program appends to it on every start and
            // close, and only the installed bytes must match.
            if (name != QLatin1String("standin.log"))
                files.insert(name, readAll(local(name)));
        }
        return files;
    }

    // The stand-in's process ids as logged by each start, oldest first.
    QList<qint64> starts() const
    {
        QList<qint64> pids;
        for (const QString &line : logLines(install->path(), QStringLiteral("start")))
            pids << pidOf(line);
        return pids;
    }

    // The process started by init, which the main program's stop and restart act on.
    qint64 standinPid = 0;

    // A new updater: a program of this machine, like the stand-in.
    QByteArray newUpdater() const
    {
        // The helper binary with a suffix is still a runnable program, but it differs from the
        // installed one.
        return readAll(buildBin(QStringLiteral("nyvers_standin"))) + "updater 2";
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps requests to the local server away from any proxy set in the environment.
        qputenv("no_proxy", "127.0.0.1,localhost");
        QVERIFY(served.isValid());
        QVERIFY(server.start(served.path()));
        NyversTiming.SecondMs = 0;
        // Allows up to 5 s for the main program to close when asked.
        NyversTiming.StopGraceMs = 5000;
        // A program that dies as it starts is gone long before this.
        NyversTiming.StartCheckMs = 400;
        // The view and the run are linked both ways once, for every slot.
        view.run = &run;
        run.View = &view;
    }

    void init()
    {
        install = std::make_unique<QTemporaryDir>();
        QVERIFY(install->isValid());
        for (const QString &name : QDir(served.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(served.filePath(name));
        // A fresh name in each slot, so that leftover processes or logs from one slot cannot match
        // the next.
        program = uniqueName(QStringLiteral("KvStandin"));
        QVERIFY(installStandin(install->path(), program));
        QVERIFY(setModified(local(program), LocalTime));
        // The server has the same main program, older than the one installed.
        QVERIFY(writeFile(served.filePath(program), readAll(local(program))));
        // One hour older on the server, so only a slot that redates it makes the main program an
        // update.
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(-3600)));
        view.labels.clear();
        view.ended = 0;
        // startStandin returns the process id, which must be positive for the slot to go on.
        standinPid = startStandin(install->path(), program);
        QVERIFY(standinPid > 0);
    }

    void cleanup()
    {
        // Every helper process of the installation must be ended before its folder is removed.
        QVERIFY(endStandins(install->path()));
        install.reset();
    }

    void nothingNewer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("server older") << int(Kinds::Older);
        QTest::newRow("same dates") << int(Kinds::Same);
    }
    void nothingNewer()
    {
        QFETCH(int, kind);
        QVERIFY(offer(QStringLiteral("Nyvers"), kind, "new updater"));
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), kind, "new help"));
        // The served main program is dated −60 s or 0 s from the local one, so in both rows
        // nothing on the server is newer.
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(kind * 60)));
        const QStringList before = installFiles();

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Det finns inga nya uppdateringar ! |Avslutar sökningen !"));
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // This notice is shown for 3 seconds.
        QCOMPARE(prompts.requests.at(0).SecondsLeft, 3);

        QCOMPARE(view.ended, 1);
        QVERIFY(!run.Stopped);
        QVERIFY(isRunning(standinPid));
        // No "closed" line means the main program was never asked to close, and the files are as
        // before.
        QCOMPARE(logLines(install->path(), QStringLiteral("closed")), QStringList());
        QCOMPARE(installFiles(), before);
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))),
                 QByteArray("old ") + QByteArray(40, 'o'));
    }

    void oneNewer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("presentLocally");
        QTest::newRow("help file") << QStringLiteral("kvhelp.chm") << true;
        QTest::newRow("help file missing here") << QStringLiteral("kvhelp.chm") << false;
        // An empty name marks the main program, which is replaced by the program's own name in the
        // slot.
        QTest::newRow("main program") << QString() << true;
    }
    void oneNewer()
    {
        QFETCH(QString, name);
        QFETCH(bool, presentLocally);
        const bool isProgram = name.isEmpty();
        if (isProgram)
            name = program;
        const QByteArray oldBytes = isProgram ? readAll(local(program)) : QByteArray("old help");
        // A new main program must itself run: the stand-in with a few bytes more.
        const QByteArray newBytes =
            isProgram ? oldBytes + "version 2" : QByteArray("new help\0x", 10);
        QVERIFY(offer(QStringLiteral("Nyvers"), Kinds::Older, "updater"));
        if (!isProgram)
            QVERIFY(offer(name, Kinds::Newer, newBytes, presentLocally ? oldBytes : QByteArray()));
        else {
            // In the program row the help file is older, so the program is the only download.
            QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Older, "help"));
            QVERIFY(writeFile(served.filePath(name), newBytes));
            QVERIFY(setModified(served.filePath(name), LocalTime.addSecs(60)));
        }

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner ") + name)
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        // Both the download notice and the restart notice last 2 seconds.
        QCOMPARE(prompts.requests.at(0).SecondsLeft, 2);
        QCOMPARE(prompts.requests.at(1).SecondsLeft, 2);
        QCOMPARE(view.ended, 1);

        QCOMPARE(readAll(local(name)), newBytes);
        // The replaced bytes are kept under the old-copy name. No old copy exists when nothing was
        // there before.
        const QString old = local(kv::OldCopyName(name));
        QCOMPARE(QFileInfo::exists(old), presentLocally);
        if (presentLocally)
            QCOMPARE(readAll(old), oldBytes);
        QCOMPARE(readAll(local(QStringLiteral("Nyvers"))),
                 QByteArray("old ") + QByteArray(40, 'o'));

        // Stopped through its close request, then started again in the installation.
        QVERIFY(!isRunning(standinPid));
        // Exactly one close request was logged, and the second "start" line is the restart.
        QCOMPARE(logLines(install->path(), QStringLiteral("closed")).size(), 1);
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
        const QString restart = logLines(install->path(), QStringLiteral("start")).at(1);
        // The restart runs in the installation folder with the single argument Byt.
        QVERIFY2(restart.endsWith(QStringLiteral(" cwd=") + install->path() +
                                  QStringLiteral(" args=Byt")),
                 qPrintable(restart));
        if (isProgram)
            QVERIFY(QFileInfo(local(program)).isExecutable());
    }

    void missingOnServer()
    {
        // The _missing control file makes the server fail to find kvhelp.chm. Its notice comes
        // first, for 3 seconds, and the run goes on to Nyvers.
        QVERIFY(offer(QStringLiteral("Nyvers"), Kinds::Newer, newUpdater()));
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "help that the server lost"));
        QVERIFY(writeFile(served.filePath(QStringLiteral("_missing")), "kvhelp.chm\n"));

        ScriptedPrompts prompts;
        prompts
            .list(QStringLiteral("Kunde inte hitta |") + address(QStringLiteral("kvhelp.chm")) +
                  QStringLiteral("| Den byts inte ut !"))
            .list(QStringLiteral("Läser ner Nyvers"))
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("kvhelp.chm"), QStringLiteral("Nyvers")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(prompts.requests.at(0).SecondsLeft, 3);

        // The list is {Nyvers, url, program, kvhelp.chm, Nyvers}, so FileOk[3] is the missing help
        // file and FileOk[4] the fetched updater.
        QVERIFY(!run.FileOk[3]);
        QVERIFY(run.FileOk[4]);
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))),
                 QByteArray("old ") + QByteArray(40, 'o'));
        // No old copy is made for a file that was not fetched.
        QVERIFY(!QFileInfo::exists(local(QStringLiteral("kvhelp.Ohm"))));
        QCOMPARE(readAll(local(QStringLiteral("Nyvers"))), newUpdater());
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
    }

    void secondOfThreeCut()
    {
        const QByteArray oldBytes = QByteArray("old ") + QByteArray(40, 'o');
        QVERIFY(offer(QStringLiteral("Nyvers"), Kinds::Newer, newUpdater()));
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, QByteArray(10247, 'h')));
        QVERIFY(offer(QStringLiteral("Kvinfo.txt"), Kinds::Newer, "new info"));
        // The _drop control file makes the server break off kvhelp.chm before it is whole.
        QVERIFY(writeFile(served.filePath(QStringLiteral("_drop")), "kvhelp.chm\n"));

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner Nyvers"))
            .list(QStringLiteral("Läser ner kvhelp.chm"))
            .list(QStringLiteral("Kunde inte läsa ner ") + address(QStringLiteral("kvhelp.chm")) +
                  QStringLiteral("|Förbindelsen bröts innan filen var hel."))
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm"),
                  QStringLiteral("Kvinfo.txt")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        // The failure notice is the third prompt and lasts 2 seconds.
        QCOMPARE(prompts.requests.at(2).SecondsLeft, 2);
        QVERIFY(run.DownloadFailed);
        // The list is {Nyvers, url, program, Nyvers, kvhelp.chm, Kvinfo.txt}, so position 4 is the
        // cut file.
        QVERIFY(!run.FileOk[4]);

        // The first replaced, the cut one back as it was, the third not touched.
        QCOMPARE(readAll(local(QStringLiteral("Nyvers"))), newUpdater());
        QCOMPARE(readAll(local(kv::OldCopyName(QStringLiteral("Nyvers")))), oldBytes);
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))), oldBytes);
        QCOMPARE(readAll(local(QStringLiteral("Kvinfo.txt"))), oldBytes);
        // The exact listing also shows that no temporary or old-copy file remains for the cut or
        // the untouched file.
        QCOMPARE(installFiles(),
                 QStringList({program, QStringLiteral("Kvinfo.txt"), QStringLiteral("Nyvers"),
                              kv::OldCopyName(QStringLiteral("Nyvers")),
                              QStringLiteral("kvhelp.chm"), QStringLiteral("standin.log")}));
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
        QCOMPARE(view.ended, 1);
    }

    // A disk that fails while a file comes down, without root: a write, the sync or a
    // rename fails. The installation stays as it was, the failure is told, and the program
    // is started again.
    void failingDevice_data()
    {
        QTest::addColumn<bool>("newProgram");
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("why"); // the system's text, as the user is told it
        // The expected reason is built from strerror, so it matches the system's wording in the
        // current locale.
        const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
        const QString io = QString::fromLocal8Bit(std::strerror(EIO));
        QTest::newRow("help file, disk full")
            << false << int(AtomicFileCall::Write) << int(FailingDevice::NoSpace) << full;
        QTest::newRow("help file, EIO at the sync")
            << false << int(AtomicFileCall::Sync) << int(FailingDevice::IoError) << io;
        QTest::newRow("main program, disk full halfway")
            << true << int(AtomicFileCall::Write) << int(FailingDevice::Full) << full;
        QTest::newRow("main program, not renamed")
            << true << int(AtomicFileCall::Rename) << int(FailingDevice::IoError) << io;
    }
    void failingDevice()
    {
        QFETCH(bool, newProgram);
        QFETCH(int, call);
        QFETCH(int, kind);
        QFETCH(QString, why);
        // newer is the one file the run should try to download in this row.
        const QString newer = newProgram ? program : QStringLiteral("kvhelp.chm");
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), newProgram ? Kinds::Older : Kinds::Newer,
                      QByteArray(200 * 1024, 'h')));
        if (newProgram) {
            QVERIFY(writeFile(served.filePath(program),
                              readAll(local(program)) + QByteArray(200 * 1024, 'n')));
            QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(60)));
        }
        const QMap<QString, QByteArray> before = installBytes();

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner ") + newer)
            .list(QStringLiteral("Kunde inte läsa ner ") + address(newer) +
                  QStringLiteral("|Filen kunde inte skrivas: ") + why)
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        {
            // The fault is active only inside this block. fired() proves the chosen call really
            // failed, so the row cannot pass by never reaching it.
            FailingDevice device(AtomicFileCall(call), 1, FailingDevice::Kind(kind));
            startRun({program, QStringLiteral("kvhelp.chm")});
            QVERIFY(device.fired());
        }
        QVERIFY(run.DownloadFailed);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        // The installation's bytes are unchanged: no partial file and no leftover old copy.
        QCOMPARE(installBytes(), before);
        // Even after a failed replacement the main program keeps its execute permission, and it is
        // started again.
        QVERIFY(QFileInfo(local(program)).isExecutable());
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
        QCOMPARE(view.ended, 1);
    }

    void restartFails_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("helpCut");
        // The new main program arrives whole but does not run.
        QTest::newRow("dies at once") << QByteArray("die-at-once") << false;
        QTest::newRow("dies at once, help cut") << QByteArray("die-at-once") << true;
        // The tail appended to the helper binary decides how the new main program fails when
        // started.
        QTest::newRow("deletes the old copies, then dies") << QByteArray("clean-and-die") << false;
    }
    void restartFails()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, helpCut);
        const QByteArray oldProgram = readAll(local(program));
        // The served program is the installed one plus its tail, dated a minute newer.
        const QByteArray newProgram = oldProgram + tail;
        QVERIFY(writeFile(served.filePath(program), newProgram));
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(60)));
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, QByteArray(4000, 'h')));
        QVERIFY(
            offer(QStringLiteral("Nyvers"), Kinds::Newer, readAll(local(program)) + "updater 2"));
        if (helpCut)
            QVERIFY(writeFile(served.filePath(QStringLiteral("_drop")), "kvhelp.chm\n"));
        const QMap<QString, QByteArray> before = installBytes();

        ScriptedPrompts prompts;
        // No final restart notice is expected here, because the restart fails and the roll-back
        // runs instead.
        prompts.list(QStringLiteral("Läser ner ") + program)
            .list(QStringLiteral("Läser ner kvhelp.chm"));
        if (helpCut)
            prompts.list(QStringLiteral("Kunde inte läsa ner ") +
                         address(QStringLiteral("kvhelp.chm")) +
                         QStringLiteral("|Förbindelsen bröts innan filen var hel."));
        else
            prompts.list(QStringLiteral("Läser ner Nyvers"));
        startRun({program, QStringLiteral("kvhelp.chm"), QStringLiteral("Nyvers")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));

        // Every replaced file is back as it was, and the message says so.
        QCOMPARE(view.labels,
                 QStringList({QStringLiteral("Kunde inte starta %1\n\rÅtertaraktiverar de gamla "
                                             "filerna")
                                  .arg(program),
                              QStringLiteral("Kunde återföra de gamla filerna \n\rAvsluta och "
                                             "kontakta Vandrel och avsluta")}));
        QCOMPARE(installBytes(), before);
        // The old program runs again; the window stays open with its message.
        const QList<qint64> pids = starts();
        // Three starts: init's, the failed new program's, and the old program's after the
        // roll-back.
        QCOMPARE(pids.size(), 3);
        QVERIFY(isRunning(pids.last()));
        // EndProgram is never called, so the window stays open to show the message.
        QCOMPARE(view.ended, 0);
    }

    // A new main program whose end was cut off on the server's side (sent with the length of
    // what was left): its tables reach beyond the file, it is refused like any failed
    // download, and the old program runs again.
    void cutProgramIsNotInstalled()
    {
        const QByteArray oldProgram = readAll(local(program));
        // The server sends the first two thirds of the program as a whole file, for example 60 000
        // of 90 000 bytes.
        QVERIFY(writeFile(served.filePath(program), oldProgram.left(oldProgram.size() * 2 / 3)));
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(60)));
        const QMap<QString, QByteArray> before = installBytes();

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner ") + program)
            .list(QStringLiteral("Kunde inte läsa ner ") + address(program) +
                  QStringLiteral("|Programfilen är avskuren."))
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QVERIFY(run.DownloadFailed);
        QCOMPARE(installBytes(), before);
        QVERIFY(QFileInfo(local(program)).isExecutable());
        const QList<qint64> pids = starts();
        // Two starts: init's and the old program's restart. The cut file is never started.
        QCOMPARE(pids.size(), 2);
        QVERIFY(isRunning(pids.last()));
    }

    void oldProgramDoesNotStartEither()
    {
        // The installed program itself dies at once: after the roll-back nothing runs, and the
        // user is told to get in touch.
        QVERIFY(endStandins(install->path()));
        // The running process is ended first, then the installed program is replaced by one that
        // dies as it starts. Because it is a new file, it is dated again.
        QVERIFY(installStandin(install->path(), program, "die-at-once"));
        QVERIFY(setModified(local(program), LocalTime));
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "new help"));
        const QMap<QString, QByteArray> before = installBytes();

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner kvhelp.chm"));
        startRun({program, QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        // Only the label is checked; no restart notice is scripted.
        QCOMPARE(view.labels.last(),
                 QStringLiteral("Kunde inte starta %1\n\rKontakta Vandrel ").arg(program));
        QCOMPARE(installBytes(), before);
        QCOMPARE(view.ended, 0);
    }

    void programNotRunning()
    {
        ::kill(static_cast<pid_t>(standinPid), SIGTERM);
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("closed"), 1));
        // Logged is not yet gone: wait until the process has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(standinPid), 5000);
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "new help"));

        // Nothing to stop: the update goes on, and the program is started.
        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner kvhelp.chm"))
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))), QByteArray("new help"));
        QCOMPARE(view.ended, 1);
        const QList<qint64> pids = starts();
        // Two starts: init's and the run's restart after the update.
        QCOMPARE(pids.size(), 2);
        QVERIFY(isRunning(pids.last()));
    }

    void notStoppable()
    {
        // Another user's main program of this installation: we may not stop it. The run
        // drops its own rights for this, as a family member's account would have.
        if (::geteuid() != 0)
            QSKIP("needs root to run the update as another user");
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "new help"));
        // The folder is opened to every user, so the run can still read it after dropping to uid
        // 65534.
        QVERIFY(QFile::setPermissions(install->path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther));
        const QMap<QString, QByteArray> before = installBytes();

        ScriptedPrompts prompts;
        QVERIFY(::setresgid(65534, 65534, 0) == 0);
        QVERIFY(::setresuid(65534, 65534, 0) == 0);
        startRun({program, QStringLiteral("kvhelp.chm")});
        const bool regained = ::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0;
        QVERIFY(regained);
        // Only the label message is expected; no timed list or box appears.
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));

        QCOMPARE(view.labels, QStringList{QStringLiteral("Kunde inte stänga %1 !\n\rInget har "
                                                         "bytts ut. Stäng det och försök igen !")
                                              .arg(program)});
        QCOMPARE(installBytes(), before);
        // The main program still runs and was never asked to close, and nothing was replaced.
        QVERIFY(isRunning(standinPid));
        QCOMPARE(logLines(install->path(), QStringLiteral("closed")), QStringList());
        QCOMPARE(view.ended, 0);
    }

    void onlyThisInstallation()
    {
        // A second installation runs a main program of the same name: it is left alone.
        QTemporaryDir other;
        QVERIFY(installStandin(other.path(), program));
        const qint64 otherPid = startStandin(other.path(), program);
        QVERIFY(otherPid > 0);
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "new help"));

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner kvhelp.chm"))
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("kvhelp.chm")});
        // Its state is read and its process ended before any QVERIFY, because an early return
        // would leave it running: cleanup ends only this installation's processes.
        const bool otherRuns = isRunning(otherPid);
        const QStringList otherClosed = logLines(other.path(), QStringLiteral("closed"));
        QVERIFY(endStandins(other.path()));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));

        QVERIFY(otherRuns);
        QCOMPARE(otherClosed, QStringList());
        QVERIFY(!isRunning(standinPid));
        QCOMPARE(logLines(install->path(), QStringLiteral("closed")).size(), 1);
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))), QByteArray("new help"));
    }

    void htmlErrorPagesInstallNothing()
    {
        // A server that answers every file with an error page and status 200.
        const QByteArray newProgram = readAll(local(program)) + "version 2";
        QVERIFY(writeFile(served.filePath(program), newProgram));
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(60)));
        QVERIFY(offer(QStringLiteral("Nyvers"), Kinds::Newer, "new updater"));
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "new help"));
        // Every file listed in _html is answered with a web page. The run gives up at the first
        // one, the main program, so nothing is installed.
        QVERIFY(writeFile(served.filePath(QStringLiteral("_html")),
                          (program + QStringLiteral("\nNyvers\nkvhelp.chm\n")).toUtf8()));
        const QMap<QString, QByteArray> before = installBytes();

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner ") + program)
            .list(QStringLiteral("Kunde inte läsa ner ") + address(program) +
                  QStringLiteral("|Servern skickade en webbsida i stället för filen."))
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(installBytes(), before);
        QVERIFY(isRunning(starts().last()));
    }

    void cancelPutsEverythingBack()
    {
        // "Avbryt" while the second file is on its way.
        QVERIFY(
            offer(QStringLiteral("Nyvers"), Kinds::Newer, readAll(local(program)) + "updater 2"));
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, QByteArray(200 * 1024, 'h')));
        // The _slow control file makes kvhelp.chm arrive slowly, leaving time to cancel during its
        // download.
        QVERIFY(writeFile(served.filePath(QStringLiteral("_slow")), "kvhelp.chm\n"));
        const QMap<QString, QByteArray> before = installBytes();

        QTimer watch;
        bool sawOldCopy = false;
        connect(&watch, &QTimer::timeout, this, [&] {
            // The help file's old copy shows that its replacement has begun. The cancel comes only
            // then, and only once.
            if (QFileInfo::exists(local(QStringLiteral("kvhelp.Ohm")))) {
                sawOldCopy = true;
                watch.stop();
                run.Cancel(true);
            }
        });
        watch.start(20);
        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner Nyvers"))
            .list(QStringLiteral("Läser ner kvhelp.chm"));
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        watch.stop();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QVERIFY(sawOldCopy);
        QVERIFY(run.Cancelled);
        // Both the finished Nyvers and the help file in progress are back as they were.
        QCOMPARE(installBytes(), before);
        // The main program it had stopped runs again; the run ended the program.
        QCOMPARE(view.ended, 1);
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
        QVERIFY(isRunning(starts().last()));
    }

    void oldCopyWithoutItsFile()
    {
        // A run killed between the rename and the new file: the next start puts it back.
        const QByteArray bytes = readAll(local(program));
        // The main program exists only under its old-copy name, and the help file has both its
        // copy and an old copy.
        QVERIFY(QFile::rename(local(program), local(kv::OldCopyName(program))));
        QVERIFY(writeFile(local(QStringLiteral("kvhelp.Ohm")), "help"));
        QVERIFY(writeFile(local(QStringLiteral("kvhelp.chm")), "newer help"));
        // Start alone, without RunUpdate, puts the lone old copy back under its name.
        run.Start({QStringLiteral("Nyvers"), server.url(), program, QStringLiteral("kvhelp.chm")},
                  install->path());
        QCOMPARE(readAll(local(program)), bytes);
        QVERIFY(!QFileInfo::exists(local(kv::OldCopyName(program))));
        // An old copy beside its file is a finished run's, for the main program to delete.
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))), QByteArray("newer help"));
        QVERIFY(QFileInfo::exists(local(QStringLiteral("kvhelp.Ohm"))));
    }

    void windowPaintsWhileWaiting()
    {
        // A program that does not close when asked holds the stop for the whole grace time;
        // the window's timers go on meanwhile.
        QVERIFY(endStandins(install->path()));
        // This helper process ignores SIGTERM, so the stop must wait out the whole grace time.
        const qint64 stubborn = startStandin(install->path(), program, {"ignore-term"});
        QVERIFY(stubborn > 0);
        const int savedGrace = NyversTiming.StopGraceMs;
        NyversTiming.StopGraceMs = 500;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(10);
        const TStopResult result = StopProgram(local(program));
        timer.stop();
        NyversTiming.StopGraceMs = savedGrace;
        QCOMPARE(int(result), int(TStopResult::Stopped));
        QVERIFY(!isRunning(stubborn));
        // With a 10 ms timer over about 500 ms of waiting, at least 10 ticks show the event loop
        // kept running inside StopProgram.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    void noLocalDates()
    {
        ScriptedPrompts prompts;
        prompts.box(QStringLiteral("Kan inte läsa datum från hemmafilerna ! Stoppar !"));
        // Neither file exists in the installation, so reading local dates fails at once with a box
        // instead of a list.
        startRun({QStringLiteral("Saknas"), QStringLiteral("saknas.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(view.ended, 1);
        // The run stops before touching the main program.
        QVERIFY(isRunning(standinPid));
    }

    void nameOutsideInstallation_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("parent folder") << QStringLiteral("../");
        QTest::newRow("absolute") << QStringLiteral("/tmp/");
        QTest::newRow("backslash") << QStringLiteral("..\\");
    }
    void nameOutsideInstallation()
    {
        QFETCH(QString, prefix);
        const QString bare = uniqueName(QStringLiteral("escape")) + QStringLiteral(".txt");
        // The bare file is two days newer on the server, so it would count as an update if the
        // prefixed name reached it.
        QVERIFY(writeFile(served.filePath(bare), "not ours"));
        QVERIFY(setModified(served.filePath(bare), LocalTime.addDays(2)));
        // The place a "../" name would write to.
        const QString outside =
            QDir(install->path() + QStringLiteral("/..")).absoluteFilePath(bare);

        ScriptedPrompts prompts;
        prompts
            .list(QStringLiteral("Kunde inte hitta |") + address(prefix + bare) +
                  QStringLiteral("| Den byts inte ut !"))
            .list(QStringLiteral("Det finns inga nya uppdateringar ! |Avslutar sökningen !"));
        startRun({program, prefix + bare});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QVERIFY(!QFileInfo::exists(outside));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/") + bare));
        QVERIFY(isRunning(standinPid));
    }

    void updaterDataFileDate()
    {
        // "Nyvers.dat" is fetched under its own name but dated by the updater's program file.
        QVERIFY(offer(QStringLiteral("Nyvers"), Kinds::Older, "updater"));
        QVERIFY(writeFile(served.filePath(QStringLiteral("Nyvers.dat")), "data"));
        QVERIFY(setModified(served.filePath(QStringLiteral("Nyvers.dat")), LocalTime.addSecs(-60)));
        run.Start({QStringLiteral("Nyvers"), server.url(), program, QStringLiteral("Nyvers.dat")},
                  install->path());
        // LocalDates is indexed by argument position: 2 is the main program and 3 is Nyvers.dat.
        // Position 3 is dated from the local Nyvers, and position 4 has no file and stays 0.0.
        QVERIFY(run.ReadLocalDates());
        QCOMPARE(run.LocalDates[3], ToDateTime(LocalTime));
        QCOMPARE(run.LocalDates[2], ToDateTime(LocalTime));
        QCOMPARE(run.LocalDates[4], 0.0);
    }

    void oneTimeBase_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("serverMinutes");
        QTest::addColumn<bool>("newer");
        QTest::newRow("east, server 30 min later") << QByteArray("XST-2") << 30 << true;
        QTest::newRow("east, server 30 min earlier") << QByteArray("XST-2") << -30 << false;
        QTest::newRow("west, server 30 min later") << QByteArray("YST5") << 30 << true;
        QTest::newRow("west, server 30 min earlier") << QByteArray("YST5") << -30 << false;
    }
    void oneTimeBase()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, serverMinutes);
        QFETCH(bool, newer);
        const QByteArray savedZone = qgetenv("TZ");
        // POSIX TZ strings: "XST-2" is two hours east of UTC and "YST5" five hours west. Both
        // dates must be compared on one base for ±30 minutes to decide.
        qputenv("TZ", zone);
        tzset();
        QVERIFY(offer(QStringLiteral("kvhelp.chm"), Kinds::Same, "help"));
        QVERIFY(setModified(served.filePath(QStringLiteral("kvhelp.chm")),
                            LocalTime.addSecs(60 * serverMinutes)));
        run.Start({QStringLiteral("Nyvers"), server.url(), QStringLiteral("kvhelp.chm")},
                  install->path());
        QVERIFY(run.ReadLocalDates());
        // The remote date is read between OpenInternetHandle and CloseInternetHandle.
        OpenInternetHandle();
        const TDateTime remote = RemoteFileDate(address(QStringLiteral("kvhelp.chm")));
        CloseInternetHandle();
        // The zone is restored before any assertion, so that a failure cannot leave later slots in
        // the altered zone.
        if (savedZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedZone);
        tzset();
        QVERIFY(remote > 0);
        // A server copy 30 minutes later counts as newer and 30 minutes earlier does not,
        // whichever side of UTC the zone lies.
        QCOMPARE(remote > run.LocalDates[2], newer);
    }
};

QTEST_GUILESS_MAIN(TestUppdRun)
#include "tst_uppdrun.moc"
