// The update run end to end: a real HTTP server on 127.0.0.1, a temporary installation
// folder, and a stand-in main program that is really stopped and started again.
#include "NyversTestSupport.h"
#include "OldCopy.h"
#include "ScriptedPrompts.h"
#include "UppdRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace nyverstest;

namespace
{

class RecordingView : public UpdaterView
{
public:
    TUpdater *run = nullptr;
    QStringList labels;
    int ended = 0;
    void StextClick() override { labels << run->StatusText; }
    void EndProgram() override { ++ended; }
};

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
    QTemporaryDir served;
    std::unique_ptr<QTemporaryDir> install;
    QString program; // the stand-in's file name, position 2
    RecordingView view;
    TUpdater run;

    QString local(const QString &name) const { return install->filePath(name); }
    QString address(const QString &name) const { return server.url() + QLatin1Char('/') + name; }

    // A file in the installation and on the server, the server's copy dated relative to it.
    void offer(const QString &name, int kind, const QByteArray &serverBytes,
               const QByteArray &localBytes = QByteArray("old ") + QByteArray(40, 'o'))
    {
        if (!localBytes.isNull()) {
            QVERIFY(writeFile(local(name), localBytes));
            QVERIFY(setModified(local(name), LocalTime));
        }
        QVERIFY(writeFile(served.filePath(name), serverBytes));
        QVERIFY(setModified(served.filePath(name), LocalTime.addSecs(3600 * kind)));
    }

    void startRun(const QStringList &files)
    {
        run.Start(QStringList{QStringLiteral("Nyvers"), server.url()} + files, install->path());
        run.RunUpdate();
    }

    QStringList installFiles() const
    {
        return QDir(install->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    qint64 standinPid = 0;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        QVERIFY(served.isValid());
        QVERIFY(server.start(served.path()));
        NyversTiming.SecondMs = 0;
        NyversTiming.StopGraceMs = 5000;
        view.run = &run;
        run.View = &view;
    }

    void init()
    {
        install = std::make_unique<QTemporaryDir>();
        QVERIFY(install->isValid());
        for (const QString &name : QDir(served.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(served.filePath(name));
        program = uniqueName(QStringLiteral("KvStandin"));
        QVERIFY(installStandin(install->path(), program));
        QVERIFY(setModified(local(program), LocalTime));
        // The server has the same main program, older than the one installed.
        QVERIFY(writeFile(served.filePath(program), readAll(local(program))));
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(-3600)));
        view.labels.clear();
        view.ended = 0;
        standinPid = startStandin(install->path(), program);
        QVERIFY(standinPid > 0);
    }

    void cleanup()
    {
        endStandins(install->path());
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
        offer(QStringLiteral("Nyvers"), kind, "new updater");
        offer(QStringLiteral("kvhelp.chm"), kind, "new help");
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(kind * 60)));
        const QStringList before = installFiles();

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Det finns inga nya uppdateringar ! |Avslutar sökningen !"));
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.requests.at(0).SecondsLeft, 3);

        QCOMPARE(view.ended, 1);
        QVERIFY(!run.Stopped);
        QVERIFY(isRunning(standinPid));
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
        offer(QStringLiteral("Nyvers"), Kinds::Older, "updater");
        if (!isProgram)
            offer(name, Kinds::Newer, newBytes, presentLocally ? oldBytes : QByteArray());
        else {
            offer(QStringLiteral("kvhelp.chm"), Kinds::Older, "help");
            QVERIFY(writeFile(served.filePath(name), newBytes));
            QVERIFY(setModified(served.filePath(name), LocalTime.addSecs(60)));
        }

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner ") + name)
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(prompts.requests.at(0).SecondsLeft, 2);
        QCOMPARE(prompts.requests.at(1).SecondsLeft, 2);
        QCOMPARE(view.ended, 1);

        QCOMPARE(readAll(local(name)), newBytes);
        const QString old = local(kv::OldCopyName(name));
        QCOMPARE(QFileInfo::exists(old), presentLocally);
        if (presentLocally)
            QCOMPARE(readAll(old), oldBytes);
        QCOMPARE(readAll(local(QStringLiteral("Nyvers"))),
                 QByteArray("old ") + QByteArray(40, 'o'));

        // Stopped through its close request, then started again in the installation.
        QVERIFY(!isRunning(standinPid));
        QCOMPARE(logLines(install->path(), QStringLiteral("closed")).size(), 1);
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
        const QString restart = logLines(install->path(), QStringLiteral("start")).at(1);
        QVERIFY2(restart.endsWith(QStringLiteral(" cwd=") + install->path() +
                                  QStringLiteral(" args=Byt")),
                 qPrintable(restart));
        if (isProgram)
            QVERIFY(QFileInfo(local(program)).isExecutable());
    }

    void missingOnServer()
    {
        offer(QStringLiteral("Nyvers"), Kinds::Newer, "new updater");
        offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "help that the server lost");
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

        QVERIFY(!run.FileOk[3]);
        QVERIFY(run.FileOk[4]);
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))),
                 QByteArray("old ") + QByteArray(40, 'o'));
        QVERIFY(!QFileInfo::exists(local(QStringLiteral("kvhelp.Ohm"))));
        QCOMPARE(readAll(local(QStringLiteral("Nyvers"))), QByteArray("new updater"));
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
    }

    void secondOfThreeCut()
    {
        const QByteArray oldBytes = QByteArray("old ") + QByteArray(40, 'o');
        offer(QStringLiteral("Nyvers"), Kinds::Newer, "new updater");
        offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, QByteArray(10247, 'h'));
        offer(QStringLiteral("Kvinfo.txt"), Kinds::Newer, "new info");
        QVERIFY(writeFile(served.filePath(QStringLiteral("_drop")), "kvhelp.chm\n"));

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner Nyvers"))
            .list(QStringLiteral("Läser ner kvhelp.chm"))
            .list(QStringLiteral("Kunde inte läsa ner ") + address(QStringLiteral("kvhelp.chm")))
            .list(QStringLiteral("Klart ! Återstartar ") + program);
        startRun({program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm"),
                  QStringLiteral("Kvinfo.txt")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(prompts.requests.at(2).SecondsLeft, 2);
        QVERIFY(run.DownloadFailed);
        QVERIFY(!run.FileOk[4]);

        // The first replaced, the cut one back as it was, the third not touched.
        QCOMPARE(readAll(local(QStringLiteral("Nyvers"))), QByteArray("new updater"));
        QCOMPARE(readAll(local(kv::OldCopyName(QStringLiteral("Nyvers")))), oldBytes);
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))), oldBytes);
        QCOMPARE(readAll(local(QStringLiteral("Kvinfo.txt"))), oldBytes);
        QCOMPARE(installFiles(),
                 QStringList({program, QStringLiteral("Kvinfo.txt"), QStringLiteral("Nyvers"),
                              kv::OldCopyName(QStringLiteral("Nyvers")),
                              QStringLiteral("kvhelp.chm"), QStringLiteral("standin.log")}));
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("start"), 2));
        QCOMPARE(view.ended, 1);
    }

    void restartFails_data()
    {
        QTest::addColumn<bool>("helpCut");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("all downloads arrived")
            << false
            << QStringList{QStringLiteral(
                   "Kunde återföra de gamla filerna \n\rAvsluta och kontakta Vandrel och avsluta")};
        QTest::newRow("a download was cut")
            << true
            << QStringList{
                   QStringLiteral("Kunde inte starta %1\n\rÅtertaraktiverar de gamla filerna"),
                   QStringLiteral("Kunde inte starta %1\n\rKontakta Vandrel ")};
    }
    void restartFails()
    {
        QFETCH(bool, helpCut);
        QFETCH(QStringList, labels);
        // The new main program arrives whole but cannot be run.
        QVERIFY(writeFile(served.filePath(program), "not a program"));
        QVERIFY(setModified(served.filePath(program), LocalTime.addSecs(60)));
        offer(QStringLiteral("kvhelp.chm"), helpCut ? Kinds::Newer : Kinds::Older,
              QByteArray(4000, 'h'));
        if (helpCut)
            QVERIFY(writeFile(served.filePath(QStringLiteral("_drop")), "kvhelp.chm\n"));

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Läser ner ") + program);
        if (helpCut)
            prompts.list(QStringLiteral("Läser ner kvhelp.chm"))
                .list(QStringLiteral("Kunde inte läsa ner ") +
                      address(QStringLiteral("kvhelp.chm")));
        startRun({program, QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));

        for (QString &label : labels)
            label = label.arg(program);
        QCOMPARE(view.labels, labels);
        // The window stays open with its message.
        QCOMPARE(view.ended, 0);
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))),
                 QByteArray("old ") + QByteArray(40, 'o'));
        QVERIFY(!QFileInfo::exists(local(QStringLiteral("kvhelp.Ohm"))));
        QCOMPARE(readAll(local(program)), QByteArray("not a program"));
        QCOMPARE(logLines(install->path(), QStringLiteral("start")).size(), 1);
    }

    void programNotRunning()
    {
        ::kill(static_cast<pid_t>(standinPid), SIGTERM);
        QVERIFY(waitForLogLines(install->path(), QStringLiteral("closed"), 1));
        offer(QStringLiteral("kvhelp.chm"), Kinds::Newer, "new help");

        ScriptedPrompts prompts;
        prompts.list(QStringLiteral("Det finns inga nya uppdateringar ! |Avslutar sökningen !"));
        startRun({program, QStringLiteral("kvhelp.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(readAll(local(QStringLiteral("kvhelp.chm"))),
                 QByteArray("old ") + QByteArray(40, 'o'));
        QVERIFY(!QFileInfo::exists(local(QStringLiteral("kvhelp.Ohm"))));
        QCOMPARE(logLines(install->path(), QStringLiteral("start")).size(), 1);
    }

    void noLocalDates()
    {
        ScriptedPrompts prompts;
        prompts.box(QStringLiteral("Kan inte läsa datum från hemmafilerna ! Stoppar !"));
        startRun({QStringLiteral("Saknas"), QStringLiteral("saknas.chm")});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QCOMPARE(view.ended, 1);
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
        QVERIFY(writeFile(served.filePath(bare), "not ours"));
        QVERIFY(setModified(served.filePath(bare), LocalTime.addDays(2)));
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
        offer(QStringLiteral("Nyvers"), Kinds::Older, "updater");
        QVERIFY(writeFile(served.filePath(QStringLiteral("Nyvers.dat")), "data"));
        QVERIFY(setModified(served.filePath(QStringLiteral("Nyvers.dat")), LocalTime.addSecs(-60)));
        run.Start({QStringLiteral("Nyvers"), server.url(), program, QStringLiteral("Nyvers.dat")},
                  install->path());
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
        qputenv("TZ", zone);
        tzset();
        offer(QStringLiteral("kvhelp.chm"), Kinds::Same, "help");
        QVERIFY(setModified(served.filePath(QStringLiteral("kvhelp.chm")),
                            LocalTime.addSecs(60 * serverMinutes)));
        run.Start({QStringLiteral("Nyvers"), server.url(), QStringLiteral("kvhelp.chm")},
                  install->path());
        QVERIFY(run.ReadLocalDates());
        OpenInternetHandle();
        const TDateTime remote = RemoteFileDate(address(QStringLiteral("kvhelp.chm")));
        CloseInternetHandle();
        if (savedZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedZone);
        tzset();
        QVERIFY(remote > 0);
        QCOMPARE(remote > run.LocalDates[2], newer);
    }
};

QTEST_GUILESS_MAIN(TestUppdRun)
#include "tst_uppdrun.moc"
