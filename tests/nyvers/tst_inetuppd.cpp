// The network routines against real servers on 127.0.0.1: Python's http.server for whole
// answers, and a small server of our own for answers cut short or stalled.
#include "InetUppd.h"
#include "NyversTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace nyverstest;

namespace
{

// Answers every request with `head` and `body`; then cuts the connection, or keeps it open
// without sending more (`stall`). Remembers the last request's headers.
class CutServer : public QTcpServer
{
public:
    QByteArray head;
    QByteArray body;
    bool stall = false;
    QByteArray lastRequest;

    CutServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    lastRequest += socket->readAll();
                    if (!lastRequest.contains("\r\n\r\n"))
                        return;
                    socket->write(head + body);
                    socket->flush();
                    if (!stall)
                        socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(name);
    }
};

QStringList leftovers(const QString &folder, const QStringList &expected)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : expected)
        names.removeAll(e);
    return names;
}

} // namespace

class TestInetUppd : public QObject
{
    Q_OBJECT
    QTemporaryDir served;
    UpdateServer server;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        QVERIFY(served.isValid());
        QVERIFY(server.start(served.path()));
        NyversTiming.SecondMs = 0;
        OpenInternetHandle();
        QVERIFY(InternetHandleOpen());
    }
    void cleanupTestCase() { CloseInternetHandle(); }

    void remoteFileDate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("served file") << "Kvistal" << true;
        QTest::newRow("404 with Last-Modified") << "gone.chm" << false;
        QTest::newRow("404 without Last-Modified") << "never.chm" << false;
    }
    void remoteFileDate()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        const QDateTime when(QDate(2021, 3, 14), QTime(15, 9, 26), Qt::UTC);
        QVERIFY(writeFile(served.filePath(QStringLiteral("Kvistal")), "program"));
        QVERIFY(setModified(served.filePath(QStringLiteral("Kvistal")), when));
        QVERIFY(writeFile(served.filePath(QStringLiteral("gone.chm")), "old"));
        QVERIFY(writeFile(served.filePath(QStringLiteral("_missing")), "gone.chm\n"));

        const TDateTime date = RemoteFileDate(server.url() + QLatin1Char('/') + name);
        if (known)
            QCOMPARE(date, ToDateTime(when));
        else
            QCOMPARE(date, 0.0);
    }

    void dateValues()
    {
        // Days since 30 December 1899, the time of day as the fraction.
        QCOMPARE(ToDateTime(QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC)), 1.5);
        QCOMPARE(ToDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)), 36526.0);
        QCOMPARE(ToDateTime(QDateTime()), 0.0);
    }

    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("local file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/Kvistal");
        QTest::newRow("no scheme") << QStringLiteral("/etc/hostname");
    }
    void onlyWebAddresses()
    {
        QFETCH(QString, address);
        QCOMPARE(RemoteFileDate(address), 0.0);
        QTemporaryDir local;
        QVERIFY(!DownloadFile(address, local.filePath(QStringLiteral("x"))));
        QVERIFY(!QFileInfo::exists(local.filePath(QStringLiteral("x"))));
    }

    void downloadExact_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one buffer") << 1024;
        QTest::newRow("5 buffers and 7") << 1024 * 5 + 7;
        QTest::newRow("300 buffers and 7") << 1024 * 300 + 7;
    }
    void downloadExact()
    {
        QFETCH(int, size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 1024) & 0xff);
        const QString name = QStringLiteral("file%1.bin").arg(size);
        QVERIFY(writeFile(served.filePath(name), bytes));

        QTemporaryDir local;
        const QString target = local.filePath(name);
        QVERIFY(writeFile(target, "an older file that is longer than some of the new ones"));
        QVERIFY(DownloadFile(server.url() + QLatin1Char('/') + name, target));
        QCOMPARE(readAll(target), bytes);
        QCOMPARE(QFileInfo(target).size(), qint64(size));
        QCOMPARE(leftovers(local.path(), {name}), QStringList());
    }

    void downloadGivesPermissions()
    {
        QVERIFY(writeFile(served.filePath(QStringLiteral("prog")), "#!/bin/sh\n"));
        QTemporaryDir local;
        const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        QVERIFY(DownloadFile(server.url() + QStringLiteral("/prog"), local.filePath("prog"), exec));
        QVERIFY(QFileInfo(local.filePath("prog")).isExecutable());
    }

    void failedDownloadLeavesTarget_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        const QByteArray half(5000, 'n');
        QTest::newRow("cut mid-body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10247\r\nConnection: close\r\n\r\n")
            << half << false;
        QTest::newRow("not found")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n"
                          "Last-Modified: Sun, 14 Mar 2021 15:09:26 GMT\r\n\r\n")
            << QByteArray("nope") << false;
        QTest::newRow("server error")
            << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\n") << QByteArray("oops")
            << false;
        QTest::newRow("stalls after part")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10247\r\n\r\n") << half << true;
    }
    void failedDownloadLeavesTarget()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        CutServer cut;
        QVERIFY(cut.isListening());
        cut.head = head;
        cut.body = body;
        cut.stall = stall;
        NyversTiming.ReceiveTimeoutMs = 700;
        OpenInternetHandle();

        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("Kvistal"));
        QVERIFY(writeFile(target, "the program as it was"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!DownloadFile(cut.url(QStringLiteral("Kvistal")), target));
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(readAll(target), QByteArray("the program as it was"));
        QCOMPARE(leftovers(local.path(), {QStringLiteral("Kvistal")}), QStringList());
        // The request names the updater as its agent.
        QVERIFY2(cut.lastRequest.contains("\r\nUser-Agent: Nyvers.exe\r\n"), cut.lastRequest);

        NyversTiming.ReceiveTimeoutMs = 20000;
        OpenInternetHandle();
    }

    void targetThatCannotBeCreated()
    {
        QVERIFY(writeFile(served.filePath(QStringLiteral("kvhelp.chm")), "help"));
        QTemporaryDir local;
        QVERIFY(!DownloadFile(server.url() + QStringLiteral("/kvhelp.chm"),
                              local.filePath(QStringLiteral("no-such-folder/kvhelp.chm"))));
    }

    void withoutSession()
    {
        QVERIFY(writeFile(served.filePath(QStringLiteral("kvhelp.chm")), "help"));
        CloseInternetHandle();
        QCOMPARE(RemoteFileDate(server.url() + QStringLiteral("/kvhelp.chm")), 0.0);
        OpenInternetHandle();
        QVERIFY(RemoteFileDate(server.url() + QStringLiteral("/kvhelp.chm")) > 0);
    }
};

QTEST_GUILESS_MAIN(TestInetUppd)
#include "tst_inetuppd.moc"
