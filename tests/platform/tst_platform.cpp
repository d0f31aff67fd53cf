// The platform pieces for real: processes found through /proc and stopped by signal, the
// network test in network namespaces of its own, programs started detached, file names.
#include "NyversTestSupport.h"
#include "Platform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace nyverstest;

namespace
{

// Runs `script` with sh in a new network namespace; the probe's answers, one per line.
QString inNamespace(const QString &script, QString *why)
{
    QProcess sh;
    sh.setProcessChannelMode(QProcess::MergedChannels);
    sh.start(QStringLiteral("unshare"),
             {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    if (!sh.waitForStarted(5000) || !sh.waitForFinished(20000)) {
        *why = QStringLiteral("unshare could not be run");
        return QString();
    }
    const QString out = QString::fromLocal8Bit(sh.readAll()).trimmed();
    if (sh.exitCode() != 0) {
        *why = QStringLiteral("no network namespace here: ") + out;
        return QString();
    }
    return out;
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("program") << QStringLiteral("Kvistal") << true;
        QTest::newRow("help") << QStringLiteral("kvhelp.chm") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("parent") << QStringLiteral("../x") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/x") << false;
        QTest::newRow("backslash") << QStringLiteral("..\\x") << false;
        QTest::newRow("drive") << QStringLiteral("C:x") << false;
    }
    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(kvplatform::IsPlainFileName(name), plain);
    }

    void findsByFileNameWithoutCase()
    {
        QTemporaryDir folder;
        const QString name = uniqueName(QStringLiteral("MiXedCase"));
        QVERIFY(installStandin(folder.path(), name));
        const qint64 pid = startStandin(folder.path(), name);
        QVERIFY(pid > 0);
        QCOMPARE(kvplatform::FindProcesses(name.toLower()), QList<qint64>{pid});
        QCOMPARE(kvplatform::FindProcesses(QStringLiteral("/elsewhere/") + name.toUpper()),
                 QList<qint64>{pid});
        QCOMPARE(kvplatform::FindProcesses(name + QStringLiteral("x")), QList<qint64>());
        QVERIFY(endStandins(folder.path()));
        QCOMPARE(kvplatform::FindProcesses(name), QList<qint64>());
    }

    void findsOnlyThisInstallation()
    {
        // Two installations run a program of the same name; each is found only by its own
        // file, also through another path to the same folder and after the file was replaced
        // while it ran.
        QTemporaryDir one;
        QTemporaryDir two;
        struct Ender {
            QString a, b;
            ~Ender()
            {
                endStandins(a);
                endStandins(b);
            }
        } ender{one.path(), two.path()};
        const QString name = uniqueName(QStringLiteral("Kvistal"));
        QVERIFY(installStandin(one.path(), name));
        QVERIFY(installStandin(two.path(), name));
        const qint64 first = startStandin(one.path(), name);
        const qint64 second = startStandin(two.path(), name);
        QVERIFY(first > 0 && second > 0);

        const QString link = one.path() + QStringLiteral("-link");
        QVERIFY(QFile::link(one.path(), link));
        const QList<qint64> byOwnPath = kvplatform::FindProcessesOf(one.filePath(name));
        const QList<qint64> byLink = kvplatform::FindProcessesOf(link + QLatin1Char('/') + name);
        QFile::remove(link);
        QCOMPARE(byOwnPath, QList<qint64>{first});
        QCOMPARE(byLink, QList<qint64>{first});
        QCOMPARE(kvplatform::FindProcessesOf(two.filePath(name)), QList<qint64>{second});
        QCOMPARE(kvplatform::FindProcessesOf(one.filePath(name + QStringLiteral("x"))),
                 QList<qint64>());
        // A relative name says nothing about which installation is meant.
        QCOMPARE(kvplatform::FindProcessesOf(name), QList<qint64>());

        // A new file renamed over the running one, as a writer that replaces files does.
        QVERIFY(installStandin(one.path(), QStringLiteral("new"), "version 2"));
        QVERIFY(::rename(QFile::encodeName(one.filePath(QStringLiteral("new"))).constData(),
                         QFile::encodeName(one.filePath(name)).constData()) == 0);
        QCOMPARE(kvplatform::FindProcessesOf(one.filePath(name)), QList<qint64>{first});

        // By file name alone both are found, as the main program's callers expect.
        QList<qint64> byName = kvplatform::FindProcesses(name);
        std::sort(byName.begin(), byName.end());
        QList<qint64> both{first, second};
        std::sort(both.begin(), both.end());
        QCOMPARE(byName, both);
    }

    void endProcess_data()
    {
        QTest::addColumn<bool>("answersClose");
        QTest::newRow("closes when asked") << true;
        QTest::newRow("ignores the request") << false;
    }
    void endProcess()
    {
        QFETCH(bool, answersClose);
        QTemporaryDir folder;
        const QString name = uniqueName(QStringLiteral("Stop"));
        QVERIFY(installStandin(folder.path(), name));
        const qint64 pid = startStandin(folder.path(), name,
                                        answersClose ? QStringList() : QStringList{"ignore-term"});
        QVERIFY(pid > 0);
        const int grace = 600;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(kvplatform::EndProcess(pid, grace));
        const qint64 took = clock.elapsed();
        QVERIFY(!isRunning(pid));
        // Closing by itself leaves its mark; only the one that ignored it waited the grace.
        QCOMPARE(logLines(folder.path(), QStringLiteral("closed")).size(), answersClose ? 1 : 0);
        if (answersClose)
            QVERIFY2(took < grace, qPrintable(QString::number(took)));
        else
            QVERIFY2(took >= grace, qPrintable(QString::number(took)));
        QVERIFY(endStandins(folder.path()));
    }

    void startDetached()
    {
        QTemporaryDir folder;
        QVERIFY(
            !kvplatform::StartDetached(folder.filePath(QStringLiteral("none")), {}, folder.path()));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("text")), "not a program"));
        QVERIFY(
            !kvplatform::StartDetached(folder.filePath(QStringLiteral("text")), {}, folder.path()));
        QVERIFY(installStandin(folder.path(), QStringLiteral("prog")));
        QVERIFY(kvplatform::StartDetached(folder.filePath(QStringLiteral("prog")),
                                          {QStringLiteral("Byt")}, folder.path()));
        QVERIFY(waitForLogLines(folder.path(), QStringLiteral("start"), 1));
        const QString line = logLines(folder.path(), QStringLiteral("start")).at(0);
        QVERIFY(endStandins(folder.path()));
        QVERIFY(
            line.endsWith(QStringLiteral(" cwd=") + folder.path() + QStringLiteral(" args=Byt")));
    }

    void networkTest()
    {
        const QString probe = buildBin(QStringLiteral("kv_netprobe"));
        QString why;
        // Only the loopback: offline.
        const QString alone = inNamespace(probe, &why);
        if (alone.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(alone, QStringLiteral("0"));
        // The loopback up is still offline, and so is a link with only its link-local
        // IPv6 address (any cable gives one); an interface with a routable address is online.
        const QString steps =
            QStringLiteral("ip link set lo up && %1 && ip link add kv0 type veth peer name kv1 && "
                           "ip link set kv0 up && ip link set kv1 up && "
                           "for i in $(seq 50); do ip -6 addr show dev kv0 | grep -q fe80 && "
                           "break; sleep 0.1; done && ip -6 addr show dev kv0 | grep -q fe80 && "
                           "%1 && ip addr add 10.9.9.9/24 dev kv0 && %1")
                .arg(probe);
        const QString answers = inNamespace(steps, &why);
        if (answers.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(answers.split(QLatin1Char('\n')), QStringList({"0", "0", "1"}));
    }

    void networkTestHere()
    {
        // This machine as `ip` sees it: an interface up, not the loopback, with an address.
        QProcess ip;
        ip.start(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("addr"),
                                        QStringLiteral("show"), QStringLiteral("up")});
        if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
            QSKIP("ip is not available");
        bool expected = false;
        for (const QString &line : QString::fromLocal8Bit(ip.readAll()).split('\n')) {
            const QString iface = line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
            if (!iface.isEmpty() && iface != QLatin1String("lo"))
                expected = true;
        }
        QCOMPARE(kvplatform::HasNetworkAddress(), expected);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
