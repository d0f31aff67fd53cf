// The network routines against real servers on 127.0.0.1: Python's http.server for whole
// answers, and a small server of our own for answers cut short or stalled.
#include "InetUppd.h"
#include "NyversTestSupport.h"
#include "Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nyverstest;

namespace
{

// Answers every request with `head` and `body`; then cuts the connection, or keeps it open
// without sending more (`stall`), or sends `body` one byte at a time every `trickleMs`, or
// (with `flood`) goes on sending `body` again and again. Remembers the last request's
// headers.
class CutServer : public QTcpServer
{
public:
    // Bytes sent before the body, normally the status line and headers with their blank line. The
    // header trickle row leaves it empty and puts the whole answer in body, so the headers
    // themselves arrive byte by byte.
    QByteArray head;
    QByteArray body;
    // Used only in the plain path: after writing, the socket stays open without sending more, so
    // the client sees silence rather than a close.
    bool stall = false;
    // Above zero, head goes out at once and body follows one byte per tick. At 60 ms, a 5000-byte
    // body would need 300 s, far beyond the limits the tests set.
    int trickleMs = 0;
    // Every 5 ms, body is written again. Paired with a huge Content-Length, the answer never
    // completes, so only an overall deadline can end it.
    bool flood = false;
    int dropFirst = 0; // this many requests are met by closing the connection, unanswered
    // Counts every complete request head, dropped ones included, so tests can put an upper bound
    // on retries.
    int requests = 0;
    // Grows with each read. It is cleared only when a request is dropped, and the blank-line check
    // below looks at this whole buffer.
    QByteArray lastRequest;

    // The constructor sets up the handlers and then starts listening, so tests only need to set
    // the public fields and check isListening.
    CutServer()
    {
        // One newConnection signal may stand for several sockets, so the loop drains all pending
        // ones.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is the context object, so the handler goes away with the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    lastRequest += socket->readAll();
                    // Nothing is answered until the blank line ending the headers has arrived. A
                    // request split over several reads waits here for the rest.
                    if (!lastRequest.contains("\r\n\r\n"))
                        return;
                    // Post-increment. With dropFirst 2, requests 0 and 1 are aborted, and the
                    // third one (requests becomes 3) gets the answer.
                    if (requests++ < dropFirst) {
                        // Clearing the buffer makes the next connection's header detection start
                        // from nothing.
                        lastRequest.clear();
                        // Abort resets the connection without sending a byte: the
                        // lost-before-any-answer case.
                        socket->abort();
                        return;
                    }
                    // Paced modes send the head now and the body through a timer. The timer is
                    // parented to the socket, so it stops when the socket is deleted.
                    if (trickleMs > 0 || flood) {
                        socket->write(head);
                        auto *timer = new QTimer(socket);
                        // sent is captured by value into a mutable lambda, so each connection's
                        // timer keeps its own position in body.
                        int sent = 0;
                        connect(timer, &QTimer::timeout, socket, [this, socket, sent]() mutable {
                            if (flood) {
                                // Writes only while less than 1 MiB is still queued, so a slow
                                // reader cannot make the server's buffer grow without bound.
                                if (socket->bytesToWrite() < 1024 * 1024)
                                    socket->write(body);
                            } else if (sent < body.size()) {
                                // mid takes the single byte at sent, then sent moves on. Once body
                                // is exhausted, the timer keeps ticking but writes nothing.
                                socket->write(body.mid(sent++, 1));
                            }
                        });
                        // The flood mode ticks every 5 ms; otherwise the tick is the trickle
                        // interval.
                        timer->start(flood ? 5 : trickleMs);
                        return;
                    }
                    // Plain mode writes head and body in one go. The flush pushes the bytes out
                    // before disconnectFromHost, which waits for pending data.
                    socket->write(head + body);
                    socket->flush();
                    // Closing after the write makes a body shorter than its Content-Length look
                    // like a cut connection.
                    if (!stall)
                        socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free loopback port. url reads it back through
        // serverPort.
        listen(QHostAddress::LocalHost);
    }
    // The path part only matters to the client: the server answers every path the same way.
    QString url(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(name);
    }
};

// A proxy for https: answers "CONNECT host:port" by connecting to that port on 127.0.0.1
// (never anywhere else) and passing the bytes both ways. Counts the tunnels it opened.
class TunnelProxy : public QTcpServer
{
public:
    // Incremented only once the onward connection is up, so a refused or failed CONNECT is not
    // counted.
    int tunnels = 0;
    TunnelProxy()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = nextPendingConnection()) {
                // Each client gets its own buffer on the heap, because the lambdas outlive this
                // scope. It is deleted when the client socket is destroyed.
                auto *request = new QByteArray;
                connect(client, &QObject::destroyed, client, [request] { delete request; });
                connect(client, &QTcpSocket::readyRead, client, [this, client, request] {
                    // Once tunnelling, this handler ignores further data. The forwarding handler
                    // connected below carries it instead.
                    if (client->property("tunnel").toBool())
                        return;
                    *request += client->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    // A request line such as "CONNECT host:4433 HTTP/1.1" splits on spaces; the
                    // second word split on ':' yields 4433. The host part is never used.
                    const QList<QByteArray> words = request->split(' ');
                    const int port = words.value(1).split(':').value(1).toInt();
                    // Anything but a CONNECT with a positive port is cut off at once, without an
                    // answer.
                    if (words.value(0) != "CONNECT" || port <= 0) {
                        client->abort();
                        return;
                    }
                    // The onward socket is parented to the client, so both go together.
                    auto *server = new QTcpSocket(client);
                    // The flag is set before connecting, so client bytes that arrive from now on
                    // reach only the forwarding handler.
                    client->setProperty("tunnel", true);
                    connect(server, &QTcpSocket::connected, client, [this, client] {
                        ++tunnels;
                        // The 200 reply is sent only after the onward connection succeeds; the
                        // client begins its TLS handshake after reading it.
                        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    });
                    // Server-to-client forwarding. Its context is the client, so it ends with the
                    // client.
                    connect(server, &QTcpSocket::readyRead, client,
                            [client, server] { client->write(server->readAll()); });
                    // Client-to-server forwarding. Its context is the server socket.
                    connect(client, &QTcpSocket::readyRead, server,
                            [client, server] { server->write(client->readAll()); });
                    // When the far side closes, the client connection is closed too, so the tunnel
                    // does not linger.
                    connect(server, &QTcpSocket::disconnected, client,
                            &QTcpSocket::disconnectFromHost);
                    // Always loopback, whatever host the CONNECT named.
                    server->connectToHost(QHostAddress::LocalHost, quint16(port));
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
};

// Restores the run's limits when a test that shortened them ends, however it ends.
struct TimingGuard {
    // The limits are copied when the guard is built, before the test changes them.
    TNyversTiming saved = NyversTiming;
    ~TimingGuard()
    {
        // The restore and reopen run in the destructor, so they happen even when a QVERIFY returns
        // early. The reopen mirrors the one the test made after shortening the limits.
        NyversTiming = saved;
        OpenInternetHandle();
    }
};

// Returns the names in folder other than the expected ones, hidden files included, so any
// temporary file a download left behind shows up. An empty list means nothing was left.
QStringList leftovers(const QString &folder, const QStringList &expected)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : expected)
        names.removeAll(e);
    return names;
}

} // namespace

// The tests share one Python server whose folder is served. Each test writes the files it requests
// into that folder first.
class TestInetUppd : public QObject
{
    Q_OBJECT
    QTemporaryDir served;
    UpdateServer server;

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps loopback requests away from any proxy named in the environment. The proxy tests
        // set and restore their own variables.
        qputenv("no_proxy", "127.0.0.1,localhost");
        QVERIFY(served.isValid());
        QVERIFY(server.start(served.path()));
        NyversTiming.SecondMs = 0;
        OpenInternetHandle();
        // Checks that the session is open before any test relies on it.
        QVERIFY(InternetHandleOpen());
    }
    void cleanupTestCase() { CloseInternetHandle(); }

    void remoteFileDate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("served file") << "Kvistal" << true;
        // gone.chm exists in the folder but is listed in _missing. The row expects a 404 carrying
        // a Last-Modified, whose date must still give 0.
        QTest::newRow("404 with Last-Modified") << "gone.chm" << false;
        QTest::newRow("404 without Last-Modified") << "never.chm" << false;
    }
    void remoteFileDate()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        // Sets the served file's time, so the Last-Modified header must convert to the same
        // TDateTime value.
        const QDateTime when(QDate(2021, 3, 14), QTime(15, 9, 26), Qt::UTC);
        QVERIFY(writeFile(served.filePath(QStringLiteral("Kvistal")), "program"));
        QVERIFY(setModified(served.filePath(QStringLiteral("Kvistal")), when));
        QVERIFY(writeFile(served.filePath(QStringLiteral("gone.chm")), "old"));
        QVERIFY(writeFile(served.filePath(QStringLiteral("_missing")), "gone.chm\n"));

        // RemoteFileDate returns 0.0 whenever it has no date to give.
        const TDateTime date = RemoteFileDate(server.url() + QLatin1Char('/') + name);
        if (known)
            QCOMPARE(date, ToDateTime(when));
        else
            QCOMPARE(date, 0.0);
    }

    // The connection is lost before any answer: the updater's network session tries again
    // on its own a few times, then the date check once more, and no further.
    void remoteFileDateAfterLostConnections_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<bool>("known");
        // With 2 drops, the third request is answered. With 1000, every attempt is dropped.
        QTest::newRow("answered at last") << 2 << true;
        QTest::newRow("never answered") << 1000 << false;
    }
    void remoteFileDateAfterLostConnections()
    {
        QFETCH(int, drops);
        QFETCH(bool, known);
        CutServer cut;
        QVERIFY(cut.isListening());
        cut.dropFirst = drops;
        cut.head = "HTTP/1.1 200 OK\r\nLast-Modified: Sun, 14 Mar 2021 15:09:26 GMT\r\n"
                   "Content-Length: 7\r\n\r\n";
        cut.body = "program";
        const TDateTime date = RemoteFileDate(cut.url(QStringLiteral("Kvistal")));
        QCOMPARE(date, known ? ToDateTime(QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26), Qt::UTC))
                             : 0.0);
        // At most four requests in all, even when every connection is dropped.
        QVERIFY2(cut.requests <= 4, qPrintable(QString::number(cut.requests)));
    }

    void dateValues()
    {
        // Days since 30 December 1899, the time of day as the fraction.
        QCOMPARE(ToDateTime(QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC)), 1.5);
        // Worked numbers: the day after the epoch at noon is 1 + 0.5 = 1.5. A value at midnight
        // has no fraction, as in 36526.0.
        QCOMPARE(ToDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)), 36526.0);
        // A default-constructed (invalid) QDateTime maps to 0.0, the same value RemoteFileDate
        // uses for "no date".
        QCOMPARE(ToDateTime(QDateTime()), 0.0);
    }

    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        // None of these addresses is http or https, so no date is given and no file is made.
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
        // A refused address must not leave even an empty target behind.
        QVERIFY(!QFileInfo::exists(local.filePath(QStringLiteral("x"))));
    }

    void downloadExact_data()
    {
        QTest::addColumn<int>("size");
        // Sizes sit at and around 1024-byte boundaries. The last one is 307207 bytes.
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
        // The old target is 54 bytes, longer than the empty and one-byte files, so a leftover tail
        // would fail the content and size checks.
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
        TDownloadRules rules;
        // Asks for read, write and execute for the owner on the downloaded file.
        rules.Permissions = exec;
        QVERIFY(
            DownloadFile(server.url() + QStringLiteral("/prog"), local.filePath("prog"), rules));
        QVERIFY(QFileInfo(local.filePath("prog")).isExecutable());
    }

    void failedDownloadLeavesTarget_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<bool>("flood");
        QTest::addColumn<int>("dropFirst");
        QTest::addColumn<QString>("why"); // the line the user is shown
        // 5000 bytes is under half of the 10247 that the headers announce.
        const QByteArray half(5000, 'n');
        const QString cut = QStringLiteral("Förbindelsen bröts innan filen var hel.");
        const QString stopped = QStringLiteral("Servern slutade skicka innan filen var hel.");
        // This header promises 10247 bytes, more than any body sent with it.
        const QByteArray ok200("HTTP/1.1 200 OK\r\nContent-Length: 10247\r\n\r\n");
        // The connection closes after 5000 bytes.
        QTest::newRow("cut mid-body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10247\r\nConnection: close\r\n\r\n")
            << half << false << 0 << false << 0 << cut;
        QTest::newRow("not found")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n"
                          "Last-Modified: Sun, 14 Mar 2021 15:09:26 GMT\r\n\r\n")
            << QByteArray("nope") << false << 0 << false << 0
            << QStringLiteral("Servern lämnade inte ut filen (svar 404).");
        QTest::newRow("server error")
            << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\n") << QByteArray("oops")
            << false << 0 << false << 0
            << QStringLiteral("Servern lämnade inte ut filen (svar 500).");
        // The stall outlasts the 700 ms receive time-out set below.
        QTest::newRow("stalls after part") << ok200 << half << true << 0 << false << 0 << stopped;
        // A byte now and then restarts the transfer time-out each time; the rate does not.
        QTest::newRow("trickles") << ok200 << half << false << 60 << false << 0 << stopped;
        // The 42 bytes hold 38 bytes of headers. At 60 ms each, the headers alone take about 2.3
        // s, past the 1.5 s deadline set below.
        QTest::newRow("header trickles")
            << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnope")
            << false << 60 << false << 0 << QStringLiteral("Servern svarade inte i tid.");
        // Fast, but never ends: the deadline of the file.
        QTest::newRow("endless") << QByteArray(
                                        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n")
                                 << QByteArray(64 * 1024, 'e') << false << 0 << true << 0
                                 << QStringLiteral("Filen tog för lång tid att läsa ner.");
        // An HTML page with status 200 is refused for a target whose name is not a page;
        // htmlNamesMayBeHtml checks the other case.
        QTest::newRow("HTML page with 200")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: 40\r\n\r\n")
            << QByteArray("<html><body>Server error</body></html>\n\n") << false << 0 << false << 0
            << QStringLiteral("Servern skickade en webbsida i stället för filen.");
        // Every connection closed before an answer: asked again a few times, then given up.
        QTest::newRow("never answers") << ok200 << half << false << 0 << false << 1000
                                       << QStringLiteral("Servern stängde förbindelsen utan svar.");
        // A redirect to itself: followed a bounded number of times.
        QTest::newRow("redirects in a circle")
            << QByteArray(
                   "HTTP/1.1 302 Found\r\nLocation: /kvhelp.chm\r\nContent-Length: 0\r\n\r\n")
            << QByteArray() << false << 0 << false << 0
            << QStringLiteral("Servern skickade vidare för många gånger.");
    }
    void failedDownloadLeavesTarget()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(int, trickleMs);
        QFETCH(bool, flood);
        QFETCH(int, dropFirst);
        QFETCH(QString, why);
        CutServer cut;
        QVERIFY(cut.isListening());
        cut.head = head;
        cut.body = body;
        cut.stall = stall;
        cut.trickleMs = trickleMs;
        cut.flood = flood;
        cut.dropFirst = dropFirst;
        // The guard is built before the limits change, so the later tests get the run's limits
        // back.
        TimingGuard timing;
        // These short limits let each failing row end within a couple of seconds.
        NyversTiming.ReceiveTimeoutMs = 700;
        NyversTiming.MinBytesPerTimeout = 1000;
        NyversTiming.DownloadDeadlineMs = 1500;
        // The session is reopened after the change, as TimingGuard does after restoring.
        OpenInternetHandle();

        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("kvhelp.chm"));
        // The old target must survive byte for byte when the download fails.
        QVERIFY(writeFile(target, "the help as it was"));
        QString told;
        QVERIFY(
            !DownloadFile(cut.url(QStringLiteral("kvhelp.chm")), target, TDownloadRules(), &told));
        QCOMPARE(told, why);
        QCOMPARE(readAll(target), QByteArray("the help as it was"));
        // The redirect row makes one request for the first try plus one per redirect followed, so
        // this bound covers every row.
        QVERIFY2(cut.requests <= NyversTiming.MaxRedirects + 1,
                 qPrintable(QString::number(cut.requests)));
        QCOMPARE(leftovers(local.path(), {QStringLiteral("kvhelp.chm")}), QStringList());
        // The request names the updater as its agent.
        if (dropFirst == 0)
            QVERIFY2(cut.lastRequest.contains("\r\nUser-Agent: Nyvers.exe\r\n"), cut.lastRequest);
    }

    void htmlNamesMayBeHtml()
    {
        // The same HTML answer is fine where the file is a page.
        CutServer cut;
        // The same kind of HTML answer as the refused row, but the target's name is a page.
        cut.head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n";
        cut.body = "<p>Nytt!</p>\n";
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("nytt.html"));
        QVERIFY(DownloadFile(cut.url(QStringLiteral("nytt.html")), target));
        QCOMPARE(readAll(target), cut.body);
    }

    void programMustRunHere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("installed");
        QTest::newRow("a program of this machine") << "own" << true;
        QTest::newRow("text") << "text" << false;
        QTest::newRow("another processor") << "machine" << false;
        QTest::newRow("32-bit") << "class" << false;
        QTest::newRow("only the header's first bytes") << "short" << false;
        QTest::newRow("not a program but a library object") << "relocatable" << false;
    }
    void programMustRunHere()
    {
        QFETCH(QString, kind);
        QFETCH(bool, installed);
        QByteArray bytes = readAll(buildBin(QStringLiteral("nyvers_standin")));
        QVERIFY(bytes.startsWith("\x7f"
                                 "ELF"));
        // Each kind changes one ELF header field, except text, which replaces everything, and
        // short, which keeps only the 16 identification bytes.
        if (kind == QLatin1String("text"))
            bytes = "<html>Service Unavailable</html>";
        else if (kind == QLatin1String("machine"))
            bytes[18] = char(bytes[18] ^ 0x7f); // e_machine
        else if (kind == QLatin1String("class"))
            bytes[4] = 1; // ELFCLASS32
        else if (kind == QLatin1String("short"))
            bytes.truncate(16);
        else if (kind == QLatin1String("relocatable"))
            bytes[16] = 1; // ET_REL
        const QString name = QStringLiteral("prog-") + kind;
        QVERIFY(writeFile(served.filePath(name), bytes));

        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("Kvistal"));
        QVERIFY(writeFile(target, "the program as it was"));
        TDownloadRules rules;
        rules.Program = true;
        // With Program set, the bytes must be a program this machine can run before they replace
        // the target.
        QCOMPARE(DownloadFile(server.url() + QLatin1Char('/') + name, target, rules), installed);
        // Either the new bytes or the untouched old file; nothing in between.
        QCOMPARE(readAll(target), installed ? bytes : QByteArray("the program as it was"));
        QCOMPARE(leftovers(local.path(), {QStringLiteral("Kvistal")}), QStringList());
    }

    // A program file arrives whole or not at all: without a length its end is where the
    // connection ended, which may be a cut; a chunked body marks its end; and whatever the
    // headers say, the program's own tables must lie inside the file.
    void cutProgramIsRefused_data()
    {
        QTest::addColumn<int>("framing"); // 0 Content-Length, 1 none (until close), 2 chunked
        QTest::addColumn<int>("sentPercent");
        QTest::addColumn<bool>("cutAfterHead"); // the length/chunks announce only what is sent
        QTest::addColumn<bool>("installed");
        // Only complete framings are installed. A whole body without a length is refused too,
        // since its end looks just like a cut.
        QTest::newRow("length, whole") << 0 << 100 << false << true;
        QTest::newRow("length of a cut program") << 0 << 50 << false << false;
        QTest::newRow("length of a program cut near its end") << 0 << 99 << false << false;
        QTest::newRow("no length, cut by the server") << 1 << 50 << false << false;
        QTest::newRow("no length, whole") << 1 << 100 << false << false;
        QTest::newRow("chunked, whole") << 2 << 100 << false << true;
        QTest::newRow("chunked, cut before the last chunk") << 2 << 50 << true << false;
    }
    void cutProgramIsRefused()
    {
        QFETCH(int, framing);
        QFETCH(int, sentPercent);
        QFETCH(bool, cutAfterHead);
        QFETCH(bool, installed);
        const QByteArray program = readAll(buildBin(QStringLiteral("nyvers_standin")));
        QVERIFY(program.startsWith("\x7f"
                                   "ELF"));
        // The cut is computed in qint64, so size times percent cannot overflow int. For example,
        // 50 percent of 20000 bytes sends 10000.
        const QByteArray sent = program.left(int(qint64(program.size()) * sentPercent / 100));
        CutServer cut;
        QVERIFY(cut.isListening());
        if (framing == 0) {
            // Content-Length equals the bytes sent, so the HTTP layer sees a whole answer. Only
            // the program check can refuse the 50 and 99 percent rows.
            cut.head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                       QByteArray::number(sent.size()) + "\r\n\r\n";
            cut.body = sent;
        } else if (framing == 1) {
            // An HTTP/1.0 answer without a length: the body ends where the connection ends.
            cut.head = "HTTP/1.0 200 OK\r\n\r\n";
            cut.body = sent;
        } else {
            cut.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            // Chunks of 4096 bytes with hex sizes, so a full piece is announced as "1000".
            for (int at = 0; at < sent.size(); at += 4096) {
                const QByteArray piece = sent.mid(at, 4096);
                cut.body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            // The zero-length chunk that marks the end is left out for the cut row.
            if (!cutAfterHead)
                cut.body += "0\r\n\r\n";
        }

        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("Kvistal"));
        QVERIFY(writeFile(target, "the program as it was"));
        TDownloadRules rules;
        rules.Program = true;
        QCOMPARE(DownloadFile(cut.url(QStringLiteral("Kvistal")), target, rules), installed);
        QCOMPARE(readAll(target), installed ? program : QByteArray("the program as it was"));
        QCOMPARE(leftovers(local.path(), {QStringLiteral("Kvistal")}), QStringList());
    }

    // The program's tables checked against its length, cut at many places.
    void wholeProgramFile()
    {
        const QByteArray program = readAll(buildBin(QStringLiteral("nyvers_standin")));
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("prog"));
        QVERIFY(writeFile(file, program));
        QVERIFY(kvplatform::IsWholeProgramFile(file));
        // Extra bytes after the program's last table still count as whole.
        QVERIFY(writeFile(file, program + QByteArray(4096, 'x'))); // data after the end is fine
        QVERIFY(kvplatform::IsWholeProgramFile(file));
        // Every cut from 1 to 99 percent must be caught.
        for (int percent : {1, 10, 30, 60, 90, 99}) {
            QVERIFY(writeFile(file, program.left(int(qint64(program.size()) * percent / 100))));
            QVERIFY2(!kvplatform::IsWholeProgramFile(file), qPrintable(QString::number(percent)));
        }
        // Even one missing byte at the end must be caught.
        QVERIFY(writeFile(file, program.left(program.size() - 1)));
        QVERIFY(!kvplatform::IsWholeProgramFile(file));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("followed");
        // %1 is filled with the Python server's address, so the redirect stays on plain http to
        // the loopback.
        QTest::newRow("to the same server") << QStringLiteral("%1/kvhelp-new.chm") << true;
        // A redirect to a local file is not followed, and the old help stays.
        QTest::newRow("to a local file") << QStringLiteral("file:///etc/hostname") << false;
    }
    void redirects()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        QVERIFY(writeFile(served.filePath(QStringLiteral("kvhelp-new.chm")), "new help"));
        CutServer moved;
        // The Location header is built from the row's template, filled with the plain server's
        // address.
        moved.head = "HTTP/1.1 302 Found\r\nLocation: " + location.arg(server.url()).toUtf8() +
                     "\r\nContent-Length: 0\r\n\r\n";
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("kvhelp.chm"));
        QVERIFY(writeFile(target, "old help"));
        QCOMPARE(DownloadFile(moved.url(QStringLiteral("kvhelp.chm")), target), followed);
        QCOMPARE(readAll(target), followed ? QByteArray("new help") : QByteArray("old help"));
    }

    void httpsNeverDownToHttp_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<bool>("trusted"); // the test's certificate is among the trusted ones
        QTest::addColumn<QString>("host"); // the name the address gives the server
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("viaProxy"); // https_proxy names a proxy, which tunnels
        const QString ip = QStringLiteral("127.0.0.1");
        // The same message is expected for both certificate failures.
        const QString refused = QStringLiteral("Serverns certifikat godtas inte.");
        // The TLS server redirects this path to the plain server, which must be refused.
        QTest::newRow("https to http")
            << QStringLiteral("/to-http") << false << true << ip
            << QStringLiteral("Servern skickade vidare till en adress som inte godtas.") << false;
        QTest::newRow("https to https")
            << QStringLiteral("/to-https") << true << true << ip << QString() << false;
        QTest::newRow("certificate of no trusted authority")
            << QStringLiteral("/ok") << false << false << ip << refused << false;
        // The certificate names only the IP, so reaching it through a host name must fail.
        QTest::newRow("certificate for another name")
            << QStringLiteral("/ok") << false << true << QStringLiteral("localhost") << refused
            << false;
        // The proxy's own answer to the tunnel is not the server's answer.
        QTest::newRow("https through a proxy")
            << QStringLiteral("/to-https") << true << true << ip << QString() << true;
        QTest::newRow("https through a proxy, certificate of no trusted authority")
            << QStringLiteral("/ok") << false << false << ip << refused << true;
    }
    void httpsNeverDownToHttp()
    {
        // A server of our own with a certificate this test trusts.
        QFETCH(QString, path);
        QFETCH(bool, followed);
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(QString, why);
        QFETCH(bool, viaProxy);
        QTemporaryDir keys;
        QProcess openssl;
        // A self-signed certificate valid for two days whose subjectAltName is the loopback IP,
        // made fresh for each row.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       keys.filePath("key.pem"), "-out", keys.filePath("cert.pem")});
        // Without openssl, the row is skipped rather than failed.
        if (!openssl.waitForStarted(5000))
            QSKIP("openssl is not available");
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        // Without the test's certificate the system's store is used, which does not know it.
        struct CaGuard {
            // The guard clears the CA file on every way out of the test, so later tests use the
            // system store again.
            ~CaGuard() { NyversCaFile.clear(); }
        } caGuard;
        // Only trusted rows add the test certificate; the others rely on the system store, which
        // lacks it.
        if (trusted)
            NyversCaFile = keys.filePath("cert.pem");

        QVERIFY(writeFile(served.filePath(QStringLiteral("kvhelp-new.chm")), "new help"));
        // The port is the text after the last ':' of the plain server's address.
        const QString plainPort = server.url().section(QLatin1Char(':'), -1);
        QProcess tls;
        tls.start(QStringLiteral("python3"),
                  {QStringLiteral(NYVERS_TEST_DIR "/tls_redirect_server.py"),
                   keys.filePath("cert.pem"), keys.filePath("key.pem"), plainPort});
        QVERIFY(tls.waitForStarted(5000));
        QByteArray line;
        // Lines are read until the server reports its port. Each wait may take up to 30 s, for a
        // slow interpreter.
        while (!line.startsWith("PORT ") && (tls.canReadLine() || tls.waitForReadyRead(30000))) {
            if (tls.canReadLine())
                line = tls.readLine().trimmed();
        }
        QVERIFY2(line.startsWith("PORT "), line);

        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("kvhelp.chm"));
        QVERIFY(writeFile(target, "old help"));
        TunnelProxy proxy;
        // no_proxy is saved and then unset, so loopback requests do go through the proxy.
        const QByteArray savedNoProxy = qgetenv("no_proxy");
        if (viaProxy) {
            QVERIFY(proxy.isListening());
            qputenv("https_proxy",
                    QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.serverPort()));
            qunsetenv("no_proxy");
        }
        QString told;
        const bool ok = DownloadFile(
            QStringLiteral("https://%1:%2%3").arg(host, QString::fromLatin1(line.mid(5)), path),
            target, TDownloadRules(), &told);
        // The proxy variables are restored straight after the download, before any check can
        // return early.
        qunsetenv("https_proxy");
        qputenv("no_proxy", savedNoProxy);
        // Tunnels are counted so the proxy rows prove the proxy was used, and the others prove it
        // was not.
        QCOMPARE(proxy.tunnels > 0, viaProxy);
        tls.kill();
        tls.waitForFinished(3000);
        QCOMPARE(ok, followed);
        if (!followed)
            QCOMPARE(told, why);
        QCOMPARE(readAll(target), followed ? QByteArray("new help") : QByteArray("old help"));
    }

    // A download that would otherwise wait for its time-out, ended from the window's events:
    // the user's "Avbryt", or the session closed as the program ends (the download ends
    // first, then the session goes).
    void interruptedDownload_data()
    {
        QTest::addColumn<bool>("closeSession");
        QTest::newRow("Avbryt") << false;
        QTest::newRow("session closed") << true;
    }
    void interruptedDownload()
    {
        QFETCH(bool, closeSession);
        CutServer cut;
        cut.head = "HTTP/1.1 200 OK\r\nContent-Length: 10247\r\n\r\n";
        cut.body = QByteArray(5000, 'n');
        cut.stall = true;
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("kvhelp.chm"));
        QVERIFY(writeFile(target, "old help"));
        bool endedInWait = false;
        // The timer fires 100 ms into DownloadFile. It can only run if the download handles events
        // while it waits on the stalled server.
        QTimer::singleShot(100, this, [&] {
            endedInWait = true;
            if (closeSession)
                CloseInternetHandle();
            else
                CancelWaits();
        });
        QVERIFY(!DownloadFile(cut.url(QStringLiteral("kvhelp.chm")), target));
        QVERIFY(endedInWait);
        // Cancelling sets a flag that stays set until ResetCancel. Closing the session leaves that
        // flag unset.
        QCOMPARE(WaitsCancelled(), !closeSession);
        QCOMPARE(InternetHandleOpen(), !closeSession);
        // Clears the cancel flag so the later tests can download again.
        ResetCancel();
        QCOMPARE(readAll(target), QByteArray("old help"));
        QCOMPARE(leftovers(local.path(), {QStringLiteral("kvhelp.chm")}), QStringList());
        // Reopens the session that the closing row ended.
        OpenInternetHandle();
        QVERIFY(InternetHandleOpen());
    }

    // The system's proxy settings (here the environment's) are followed: the request goes
    // to the proxy, which is asked for the whole address; the server's name is never looked
    // up here.
    void throughTheSystemProxy()
    {
        // A CutServer acts as the proxy and gives the same answer to any request line.
        CutServer proxy;
        QVERIFY(proxy.isListening());
        proxy.head = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\n";
        proxy.body = "via proxy";
        // The old value is saved so that an unset variable can be unset again, not set empty.
        const QByteArray saved = qgetenv("http_proxy");
        qputenv("http_proxy",
                QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.serverPort()));
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("kvhelp.chm"));
        // A host under .invalid cannot be resolved, so success shows the request went to the
        // proxy.
        const bool ok = DownloadFile(QStringLiteral("http://updates.invalid/kvhelp.chm"), target);
        if (saved.isNull())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", saved);
        QVERIFY(ok);
        QCOMPARE(readAll(target), QByteArray("via proxy"));
        // A proxy gets the absolute address in the request line, not just the path.
        QVERIFY2(proxy.lastRequest.startsWith("GET http://updates.invalid/kvhelp.chm HTTP/1.1\r\n"),
                 proxy.lastRequest);
    }

    // The download runs without the desktop's libraries: the updater's download alone
    // (nyvers_fetch, which links only the update run's library) loads none of Qt Gui, Qt
    // Widgets or the X, OpenGL, font and D-Bus libraries they bring, neither at its start
    // nor later (the dynamic loader names every library it loads).
    void downloadLoadsNoDesktopLibrary()
    {
        // 300000 bytes, so the transfer runs long enough for any lazily loaded library to appear.
        QVERIFY(writeFile(served.filePath(QStringLiteral("Kvistal")), QByteArray(300000, 'k')));
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("Kvistal"));
        QProcess fetch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LD_DEBUG=files makes the dynamic loader write every library it loads to stderr.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        fetch.setProcessEnvironment(env);
        fetch.start(buildBin(QStringLiteral("nyvers_fetch")),
                    {server.url() + QStringLiteral("/Kvistal"), target});
        QVERIFY(fetch.waitForFinished(60000));
        const QByteArray loaded = fetch.readAllStandardError();
        QCOMPARE(fetch.exitCode(), 0);
        QCOMPARE(QFileInfo(target).size(), qint64(300000));
        // Finding libQt6Core shows that the loader's list was captured at all.
        QVERIFY2(loaded.contains("libQt6Core.so"), loaded.left(2000)); // the list is there
        for (const char *library : {"libQt6Gui.so", "libQt6Widgets.so", "libX11.so", "libEGL.so",
                                    "libfontconfig.so", "libQt6DBus.so"})
            QVERIFY2(!loaded.contains(library), library);
    }

    // The folder does not exist, so the download must fail.
    void targetThatCannotBeCreated()
    {
        QVERIFY(writeFile(served.filePath(QStringLiteral("kvhelp.chm")), "help"));
        QTemporaryDir local;
        QVERIFY(!DownloadFile(server.url() + QStringLiteral("/kvhelp.chm"),
                              local.filePath(QStringLiteral("no-such-folder/kvhelp.chm"))));
    }

    // With the session closed, RemoteFileDate gives 0. After reopening, the same file has a date.
    void withoutSession()
    {
        QVERIFY(writeFile(served.filePath(QStringLiteral("kvhelp.chm")), "help"));
        CloseInternetHandle();
        QCOMPARE(RemoteFileDate(server.url() + QStringLiteral("/kvhelp.chm")), 0.0);
        OpenInternetHandle();
        QVERIFY(RemoteFileDate(server.url() + QStringLiteral("/kvhelp.chm")) > 0);
    }
};

// A main without a GUI application, matching the check that downloads need no desktop libraries.
QTEST_GUILESS_MAIN(TestInetUppd)
#include "tst_inetuppd.moc"
