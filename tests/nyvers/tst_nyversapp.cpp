// The real Nyvers program, run from a temporary installation, replaces its own program
// file while it runs; and Kvistal's start of the updater.
#include "Launch.h"
#include "NyversTestSupport.h"
#include "OldCopy.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace nyverstest;

class TestNyversApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QVERIFY(QFile::setPermissions(own, QFile::permissions(own) | QFileDevice::ExeOwner));
        QVERIFY(setModified(own, localTime));
        const QByteArray newUpdater = updater + "\nversion 2\n";
        QVERIFY(writeFile(served.filePath(QStringLiteral("Nyvers")), newUpdater));
        QVERIFY(setModified(served.filePath(QStringLiteral("Nyvers")), localTime.addSecs(3600)));

        const qint64 standin = startStandin(install.path(), program);
        QVERIFY(standin > 0);

        QProcess nyvers;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NYVERS_SECOND_MS"), QStringLiteral("1"));
        env.insert(QStringLiteral("NYVERS_STOP_GRACE_MS"), QStringLiteral("5000"));
        env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
        nyvers.setProcessEnvironment(env);
        nyvers.setWorkingDirectory(install.path());
        nyvers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        nyvers.start(
            own, {server.url(), program, QStringLiteral("Nyvers"), QStringLiteral("kvhelp.chm")});
        QVERIFY(nyvers.waitForStarted(5000));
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
        QVERIFY(waitForLogLines(install.path(), QStringLiteral("start"), 2));
        QVERIFY(logLines(install.path(), QStringLiteral("start"))
                    .at(1)
                    .endsWith(QStringLiteral(" args=Byt")));
        endStandins(install.path());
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
        QVERIFY(StartUpdater(folder, QStringLiteral("https://example.org/kvistal")));
        QVERIFY(waitForLogLines(folder, QStringLiteral("start"), 1));
        const QString line = logLines(folder, QStringLiteral("start")).at(0);
        endStandins(folder);
        QCOMPARE(line.section(QLatin1Char(' '), 2),
                 QStringLiteral("cwd=") + folder +
                     QStringLiteral(" args=https://example.org/kvistal|Kvistal|Nyvers|kvhelp.chm"));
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
        if (present)
            QVERIFY(writeFile(folder.filePath(QStringLiteral("Nyvers")), "not a program"));
        QVERIFY(!StartUpdater(folder.path(), QStringLiteral("https://example.org/kvistal")));
    }
};

QTEST_GUILESS_MAIN(TestNyversApp)
#include "tst_nyversapp.moc"
