// The web album as relatives meet it: the demo family's album opened in a real headless
// browser (Debian's Chromium), its pictures at desktop and phone width, the rule for persons
// who may be living, the folder it may be written to, and an export stopped or killed
// half-way that leaves the previous album whole.

#include "FamilyFixture.h"
#include "KvistalProcess.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"

#include "ExportWeb.h"
#include "WebAlbum.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace
{

using kvtest::runKvistal;

// Every file under `folder` with a hash of its bytes, by relative path.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // The map is keyed by path relative to the folder, so comparing two snapshots shows any file
    // added, removed or changed.
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path),
                   QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha1));
    }
    return out;
}

QStringList siblingsOf(const QString &folder)
{
    const QFileInfo info(folder);
    // Lists the hidden folders beside the given one whose names are ".<name>." followed by
    // anything. These are the folders an export builds beside the album; after an export none must
    // remain.
    return info.absoluteDir().entryList({"." + info.fileName() + ".*"},
                                        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString chromium()
{
    // Empty when Chromium is not on the PATH; the browser tests skip on that.
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

struct BrowserRun {
    // finished is false when the browser had to be killed after the time limit, or when the proxy
    // could not listen.
    bool finished = false;
    QByteArray out;
    QStringList requests; // what pages asked of the network, as request lines
};

// Chromium with `args`; every connection it tries goes to a proxy of ours on 127.0.0.1 that
// notes the request and refuses it. The browser's own calls to Google's services (its clock,
// updates, accounts), which no album names, are not noted.
BrowserRun runBrowser(const QStringList &args)
{
    BrowserRun run;
    QTcpServer proxy;
    // Without a proxy the browser is not started, so nothing it asks for could slip through
    // unnoted.
    if (!proxy.listen(QHostAddress::LocalHost))
        return run;
    static const QRegularExpression browsersOwn(
        QStringLiteral("(^|\\.)(google\\.com|googleapis\\.com|gstatic\\.com|gvt1\\.com)$"));
    QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
        while (QTcpSocket *socket = proxy.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&run, socket] {
                // Only a connection's first request line is handled; the "seen" property keeps
                // later reads on the same socket from noting it again.
                if (!socket->canReadLine() || socket->property("seen").toBool())
                    return;
                socket->setProperty("seen", true);
                const QString line = QString::fromLatin1(socket->readLine()).trimmed();
                const QString target = line.section(QLatin1Char(' '), 1, 1);
                // A CONNECT line names "host:port", while a plain proxied request names a whole
                // URL.
                const QString host = line.startsWith(QLatin1String("CONNECT "))
                                         ? target.section(QLatin1Char(':'), 0, 0)
                                         : QUrl(target).host();
                // A request whose host cannot be made out is always noted.
                if (host.isEmpty() || !browsersOwn.match(host).hasMatch())
                    run.requests << line;
                // Every request is refused, so no page gets anything from the network.
                socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QProcess browser;
    QEventLoop loop;
    QObject::connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
    // After 180 seconds the loop ends even if Chromium is still running.
    QTimer::singleShot(180000, &loop, &QEventLoop::quit);
    browser.start(
        QStandardPaths::findExecutable(QStringLiteral("chromium")),
        QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--disable-default-apps", "--hide-scrollbars",
                    QStringLiteral("--proxy-server=http://127.0.0.1:%1").arg(proxy.serverPort()),
                    "--proxy-bypass-list=<-loopback>"} +
            args);
    loop.exec();
    run.finished = browser.state() == QProcess::NotRunning;
    if (!run.finished) {
        browser.kill();
        browser.waitForFinished(10000);
    }
    // stdout holds what --dump-dom prints, the DOM after the scripts have run.
    run.out = browser.readAllStandardOutput();
    return run;
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

class TestWebAlbum : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString demo() const { return m_dir.filePath("demo"); }
    QString fixture() const { return m_dir.filePath("fixture"); }
    // A fixed "today" keeps the age rules independent of the day the tests run.
    const QDate m_today{2026, 12, 15};

    // An export request for the fixture family, with the owner's names, the living rule and the
    // fixed date.
    kv::WebAlbumRequest request(const QString &target, kv::LivingRule living) const
    {
        kv::WebAlbumRequest r;
        r.programFolder = fixture();
        r.ownerFirstName = "Åsa";
        r.ownerFullName = "Åsa Lindqvist";
        r.target = target;
        r.living = living;
        r.today = m_today;
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo::exists(kvtest::kvistal()));
        // The demo family is made through the command line, as a user would make it.
        const kvtest::Run make = runKvistal(m_dir.path(), {"--make-demo", demo()});
        QVERIFY2(make.exitCode == 0, qPrintable(make.err));
        QVERIFY(fixture::WriteFamily(fixture()));
    }

    // The demo family's album opened page by page in Chromium: every link and every
    // picture, film and sound is a file in the folder, every picture decodes, the search
    // finds a person, a text shows its table and list, and nothing is asked of the network.
    void demoAlbumInTheBrowser()
    {
        if (chromium().isEmpty())
            QSKIP("Chromium is not installed (scripts/install-deps installs it)");
        const QString album = m_dir.filePath("demo-album");
        // Taken before the export: the export must not change the family's data.
        const QMap<QString, QByteArray> dataBefore = snapshot(demo() + "/Kvdata");
        const kvtest::Run run =
            runKvistal(demo(), {"--export-web", album, "--living", "show", "--originals"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("7 personer, 10 bemärkelsedagar, 7 bilder, 1 filmer, 3 ljud."),
                 qPrintable(run.out));
        QCOMPARE(snapshot(demo() + "/Kvdata"), dataBefore);

        const QStringList pages = QDir(album).entryList({"*.html"}, QDir::Files);
        // The album has 18 pages: the start page, 7 person pages and 10 anniversary pages.
        QCOMPARE(pages.size(), 1 + 7 + 10);
        QJsonArray list;
        // Each entry is [URL, window width, search text]. Every page is checked at 1200 pixels,
        // and only the start page also types "mari" into the search.
        for (const QString &page : pages)
            list.append(
                QJsonArray{fileUrl(album + "/" + page), 1200, page == "index.html" ? "mari" : ""});
        // Three pages are checked again at phone width, 390 pixels.
        for (const char *page : {"index.html", "person-0.html", "dag-0-2.html"})
            list.append(QJsonArray{fileUrl(album + "/" + page), 390, ""});
        const QString check = m_dir.filePath("kontroll.html");
        // The check page asks for one outside picture itself, so that the proxy is seen to
        // catch what a page asks for.
        QVERIFY(WriteFile(
            check, "<!DOCTYPE html><html><body><pre id=\"result\"></pre>"
                   "<img src=\"http://kontroll.example/prov.png\" alt=\"\"><script>"
                   "window.ALBUM_PAGES = " +
                       QJsonDocument(list).toJson(QJsonDocument::Compact) +
                       ";</script><script src=\"" +
                       fileUrl(QStringLiteral(KV_EXCHANGE_TESTS "/album-check.js")).toUtf8() +
                       "\"></script></body></html>"));

        const BrowserRun browser =
            runBrowser({"--allow-file-access-from-files", "--virtual-time-budget=60000",
                        "--dump-dom", fileUrl(check)});
        QVERIFY(browser.finished);
        const QByteArray dom = browser.out;
        // Exactly the check page's own outside picture is noted, so the proxy works and no album
        // page asked for anything.
        QCOMPARE(browser.requests, QStringList{"GET http://kontroll.example/prov.png HTTP/1.1"});

        const int from = dom.indexOf("<pre id=\"result\">");
        const int to = dom.indexOf("</pre>", from);
        QVERIFY2(from >= 0 && to > from, dom.left(2000).constData());
        // 17 is the length of the opening pre tag. The result is read as HTML so that escaped
        // characters come back before the JSON is parsed.
        const QByteArray json =
            QTextDocumentFragment::fromHtml(QString::fromUtf8(dom.mid(from + 17, to - from - 17)))
                .toPlainText()
                .toUtf8();
        const QJsonObject result = QJsonDocument::fromJson(json).object();
        QVERIFY2(result.value("failures").toArray().isEmpty(), json.constData());
        const QJsonObject seen = result.value("pages").toObject();
        // The script reported every page and width it was given, keyed "URL @width".
        QCOMPARE(seen.size(), list.size());

        const QString root = QFileInfo(album).canonicalFilePath() + "/";
        auto inFolder = [&](const QString &url) {
            const QUrl u(url);
            // The canonical paths resolve "..", so a link cannot pass as inside the album by
            // climbing out of it.
            const QString path = QFileInfo(u.toLocalFile()).canonicalFilePath();
            return u.isLocalFile() && path.startsWith(root) && QFileInfo(path).isFile();
        };
        int images = 0, videos = 0, audios = 0, external = 0;
        for (const QString &key : seen.keys()) {
            const QJsonObject page = seen.value(key).toObject();
            QVERIFY2(page.value("searchBox").toBool(), qPrintable(key));
            for (const QJsonValue &v : page.value("links").toArray()) {
                const QJsonObject link = v.toObject();
                const QString href = link.value("href").toString();
                if (link.value("external").toBool()) {
                    // The family's own links in its texts: followed only when clicked.
                    QVERIFY2(link.value("inText").toBool(), qPrintable(href));
                    QVERIFY2(href.startsWith("https://") || href.startsWith("http://"),
                             qPrintable(href));
                    ++external;
                    continue;
                }
                // An internal link, with its fragment removed, must be a file inside the album
                // folder.
                QVERIFY2(inFolder(QUrl(href).adjusted(QUrl::RemoveFragment).toString()),
                         qPrintable(key + ": " + href));
            }
            for (const QJsonValue &v : page.value("loads").toArray())
                QVERIFY2(inFolder(v.toString()), qPrintable(key + ": " + v.toString()));
            for (const QJsonValue &v : page.value("images").toArray()) {
                const QJsonObject image = v.toObject();
                QVERIFY2(image.value("naturalWidth").toInt() > 0,
                         qPrintable(key + ": " + image.value("src").toString()));
                QVERIFY2(!image.value("alt").toString().trimmed().isEmpty(),
                         qPrintable(image.value("src").toString()));
                // Pictures are counted at 1200 pixels only, so that each page is counted once.
                images += key.endsWith(" @1200");
            }
            if (key.endsWith(" @1200")) { // each page once
                videos += page.value("videos").toInt();
                audios += page.value("audios").toInt();
            }
            const int width = page.value("width").toInt();
            // No page may scroll sideways at its width, the phone's included.
            QVERIFY2(page.value("scrollWidth").toInt() <= width,
                     qPrintable(key + " is wider than the screen"));
        }
        // At least 7 pictures, 7 portraits and 5 pictures in texts.
        QVERIFY(images >= 7 + 7 + 5); // pictures, portraits, pictures in texts
        QCOMPARE(videos, 1);
        QCOMPARE(audios, 3);
        QVERIFY(external > 0);

        // The start page is the root person's page; its headings and persons come in the tree's
        // order.
        const QJsonObject start = seen.value(fileUrl(album + "/index.html") + " @1200").toObject();
        QCOMPARE(start.value("title").toString(), QStringLiteral("Elsa Lindqvist"));
        QCOMPARE(start.value("headings").toVariant().toStringList(),
                 QStringList({"Gift med/Sambo", "Barn", "Syskon", "Mor", "Far"}));
        QCOMPARE(start.value("persons").toVariant().toStringList(),
                 QStringList({"Elsa", "Bo", "Anna Maria", "Per", "Lisa", "Karin", "Erik"}));
        const QJsonArray hits = start.value("hits").toArray();
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].toObject().value("name").toString(), QStringLiteral("Anna Maria"));
        QVERIFY(inFolder(hits[0].toObject().value("href").toString()));
        QCOMPARE(start.value("focusAfterArrow").toString(), QStringLiteral("Anna Maria"));
        // Escape leaves the focus in the search box, empties it and hides the hits.
        QCOMPARE(start.value("afterEscape").toObject(),
                 QJsonObject({{"focus", "sok"}, {"value", ""}, {"hidden", true}}));
        // The hit's link leads to the page of the person found.
        QVERIFY(ReadFile(QUrl(hits[0].toObject().value("href").toString()).toLocalFile())
                    .contains("<h1>Anna Maria</h1>"));

        const QJsonObject party =
            seen.value(fileUrl(album + "/dag-0-2.html") + " @1200").toObject();
        // An anniversary page's title joins the anniversary and the person with a dash.
        QCOMPARE(party.value("title").toString(),
                 QStringLiteral("60-årsdagen 2012 – Elsa Lindqvist"));
        QCOMPARE(party.value("textTables").toInt(), 1);
        QCOMPARE(party.value("textListItems").toInt(), 3);
    }

    // The start page, a person and an anniversary at desktop and phone width, kept in the
    // build folder for looking at.
    void screenshots_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        for (const char *page : {"index", "person-0", "dag-0-2"}) {
            QTest::addRow("%s desktop", page) << QString(page) << QSize(1280, 900);
            QTest::addRow("%s phone", page) << QString(page) << QSize(390, 844);
        }
    }

    void screenshots()
    {
        QFETCH(QString, page);
        QFETCH(QSize, size);
        if (chromium().isEmpty())
            QSKIP("Chromium is not installed (scripts/install-deps installs it)");
        // One album is shared by all screenshot rows and by printStyle; whichever runs first makes
        // it.
        const QString album = m_dir.filePath("bild-album");
        if (!QFileInfo::exists(album)) {
            const kvtest::Run run = runKvistal(demo(), {"--export-web", album, "--living", "show"});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        // The screenshots are kept in the build folder named by KV_BUILD so that they can be
        // looked at after the run.
        const QString folder = qEnvironmentVariable("KV_BUILD") + "/webbalbum-skarmbilder";
        QVERIFY(QDir().mkpath(folder));
        const QString shot = QStringLiteral("%1/%2-%3.png").arg(folder, page).arg(size.width());
        // Removing an earlier screenshot ensures the image checked is this run's.
        QFile::remove(shot);
        const BrowserRun browser =
            runBrowser({QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                        "--screenshot=" + shot, fileUrl(album + "/" + page + ".html")});
        QVERIFY(browser.finished);
        QVERIFY2(browser.requests.isEmpty(), qPrintable(browser.requests.join('\n')));
        const QImage image(shot);
        QVERIFY2(!image.isNull(), qPrintable(shot));
        QCOMPARE(image.size(), size);
        // The page was drawn: the tree's green, the header and text, not one flat colour.
        QSet<QRgb> colours;
        // Every 7th pixel in each direction is sampled, which is enough to tell a drawn page from
        // a flat one.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(shot));
        QVERIFY(colours.contains(qRgb(0xc0, 0xdc, 0xc0))); // the header in the tree's colour
    }

    // Printed, a page drops the search and the films and keeps the text.
    void printStyle()
    {
        if (chromium().isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("Chromium or pdftotext is not installed (scripts/install-deps installs them)");
        const QString album = m_dir.filePath("bild-album");
        if (!QFileInfo::exists(album)) {
            const kvtest::Run run = runKvistal(demo(), {"--export-web", album, "--living", "show"});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        const QString pdf = m_dir.filePath("utskrift.pdf");
        const BrowserRun browser = runBrowser(
            {"--no-pdf-header-footer", "--print-to-pdf=" + pdf, fileUrl(album + "/dag-0-2.html")});
        QVERIFY(browser.finished);
        QProcess text;
        // pdftotext writes the PDF's text to stdout when given "-".
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains("Jordgubbstårta") && printed.contains("En resa till Öland"),
                 qPrintable(printed));
        QVERIFY2(!printed.contains("Sök person") && !printed.contains("Hoppa till"),
                 qPrintable(printed));
    }

    void mayBeLiving_data()
    {
        QTest::addColumn<QString>("born");
        QTest::addColumn<QString>("died");
        QTest::addColumn<bool>("living");
        // With today fixed, a full date 74 years back may still be living and 106 years back may
        // not.
        QTest::newRow("born 74 years ago") << "1952-03-14"
                                           << "" << true;
        QTest::newRow("born 106 years ago") << "1920-01-01"
                                            << "" << false;
        // A bare year may be living up to 100 years back: 1926 may be, 1925 may not.
        QTest::newRow("a year 100 years ago may still be") << "1926"
                                                           << "" << true;
        QTest::newRow("a year 101 years ago") << "1925"
                                              << "" << false;
        // Without a birth date, or with a birth text that has no year, a person counts as possibly
        // living.
        QTest::newRow("no born date") << ""
                                      << "" << true;
        QTest::newRow("a born text without a year") << "okänt"
                                                    << "" << true;
        // A death date, even a text such as "våren 2001", means not living.
        QTest::newRow("died") << "1990"
                              << "2010" << false;
        QTest::newRow("died, no born date") << ""
                                            << "våren 2001" << false;
        // "ca 1920" is read as the year 1920, and "1 mars 1901" as a date with a Swedish month;
        // both are old enough not to be living.
        QTest::newRow("about a year") << "ca 1920"
                                      << "" << false;
        QTest::newRow("day, month, year") << "1/3 1950"
                                          << "" << true;
        QTest::newRow("Swedish month") << "1 mars 1901"
                                       << "" << false;
    }

    void mayBeLiving()
    {
        QFETCH(QString, born);
        QFETCH(QString, died);
        QFETCH(bool, living);
        QCOMPARE(kv::MayBeLiving({born, died, QString()}, m_today), living);
    }

    // What the album shows of a person, by the rule for persons who may be living.
    void livingRule_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("page");
        QTest::addColumn<QString>("dates"); // shown on the page; empty: none shown
        QTest::addColumn<int>("days");      // anniversary pages
        QTest::addColumn<bool>("portrait");
        // Anna Maria (born 1979, a portrait, two anniversaries with media) may be living;
        // Karin (died 2001, one titled anniversary) is not.
        QTest::newRow("show, living") << "show"
                                      << "Anna Maria" << true << "1979-06" << 2 << true;
        QTest::newRow("names, living") << "names"
                                       << "Anna Maria" << true << "" << 0 << false;
        QTest::newRow("hide, living") << "hide"
                                      << "Anna Maria" << false << "" << 0 << false;
        // Karin is shown under every rule, with one anniversary page. Only one fact each is
        // checked, "våren 2001" under "names" and "1925" under "hide".
        QTest::newRow("names, dead") << "names"
                                     << "Karin" << true << "våren 2001" << 1 << false;
        QTest::newRow("hide, dead") << "hide"
                                    << "Karin" << true << "1925" << 1 << false;
    }

    void livingRule()
    {
        QFETCH(QString, rule);
        QFETCH(QString, name);
        QFETCH(bool, page);
        QFETCH(QString, dates);
        QFETCH(int, days);
        QFETCH(bool, portrait);
        kv::LivingRule living;
        QVERIFY(kv::ParseLivingRule(rule, &living));
        const QString album = m_dir.filePath("levande-" + rule);
        // Each rule's album is exported once and reused by the rows that share the rule.
        if (!QFileInfo::exists(album))
            kv::ExportWebAlbum(request(album, living));
        const kv::ExportFamilyData family =
            kv::ReadFamilyForExport(fixture(), "Åsa", "Åsa Lindqvist");
        int p = -1;
        // Persons are numbered in the order ReadFamilyForExport gives them, which is the number in
        // the album's file names; the last person with the name wins.
        for (int k = 0; k < family.persons.size(); ++k)
            p = family.persons[k].name == name ? k : p;
        QVERIFY(p >= 0);
        const QString personFile = QStringLiteral("%1/person-%2.html").arg(album).arg(p);
        QCOMPARE(QFileInfo::exists(personFile), page);
        const QString search = QString::fromUtf8(ReadFile(album + "/filer/personer.js"));
        // A person with no page is also left out of the search list and off the start page.
        QCOMPARE(search.contains("\"" + name + "\""), page);
        const QString start = QString::fromUtf8(ReadFile(album + "/index.html"));
        QCOMPARE(start.contains(">" + name + "</a>"), page);
        // Under "hide", the start page shows a placeholder in place of a hidden person.
        QCOMPARE(start.contains("Levande person"), rule == "hide");
        const QStringList dayPages =
            QDir(album).entryList({QStringLiteral("dag-%1-*.html").arg(p)}, QDir::Files);
        QCOMPARE(dayPages.size(), days);
        QCOMPARE(QFileInfo::exists(QStringLiteral("%1/bilder/portratt-%2.jpg").arg(album).arg(p)),
                 portrait);
        if (!page)
            return;
        const QString html = QString::fromUtf8(ReadFile(personFile));
        if (dates.isEmpty()) {
            QVERIFY(!html.contains("<dl class=\"fakta\">"));
            // A page with names only says so, and holds no facts or texts, such as Anna Maria's
            // occupation.
            QVERIFY(html.contains("Bara namnet visas"));
            QVERIFY(!html.contains("Sjuksköterska"));
        } else {
            QVERIFY2(html.contains("<dd>" + dates + "</dd>"), qPrintable(html));
        }
    }

    // Only an empty folder, a new one or an album this program wrote is written; never
    // the data folder, nor a folder holding it, nor one with other files.
    void targetRules_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error"); // empty: written
        QTest::newRow("new folder") << "mal/nytt"
                                    << "";
        QTest::newRow("empty folder") << "mal/tom"
                                      << "";
        QTest::newRow("inside Kvdata") << "fixture/Kvdata/album"
                                       << "Webbalbumet kan inte sparas i datamappen";
        QTest::newRow("the program folder") << "fixture"
                                            << "Webbalbumet kan inte sparas i datamappen";
        QTest::newRow("a folder of other files") << "mal/annat"
                                                 << "innehåller annat än ett webbalbum";
        QTest::newRow("a file") << "mal/fil"
                                << "är ingen mapp";
    }

    void targetRules()
    {
        QFETCH(QString, target);
        QFETCH(QString, error);
        // The same targets are set up on every row. They stay from row to row, so each row sees
        // the same folders.
        QVERIFY(QDir().mkpath(m_dir.filePath("mal/tom")));
        QVERIFY(WriteFile(m_dir.filePath("mal/annat/brev.txt"), "mitt brev"));
        QVERIFY(WriteFile(m_dir.filePath("mal/fil"), "en fil"));
        const QString path = m_dir.filePath(target);
        // Taken before the export: a refused target must leave the whole temporary folder
        // unchanged.
        const QMap<QString, QByteArray> before = snapshot(m_dir.path());
        QString thrown;
        try {
            kv::ExportWebAlbum(request(path, kv::LivingRule::Show));
        } catch (const kv::DataError &e) {
            thrown = e.message();
        }
        if (error.isEmpty()) {
            QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
            QVERIFY(QFileInfo(path + "/index.html").isFile());
            // After a written album, no building folder is left beside it.
            QVERIFY(siblingsOf(path).isEmpty());
        } else {
            QVERIFY2(thrown.contains(error), qPrintable(thrown));
            QCOMPARE(snapshot(m_dir.path()), before);
        }
    }

    // Stopped from the progress: the previous album stays as it was, nothing is left over.
    void cancelKeepsThePreviousAlbum()
    {
        const QString album = m_dir.filePath("avbrutet");
        // The previous album, exported with names only, is the one that must survive.
        kv::ExportWebAlbum(request(album, kv::LivingRule::Names));
        const QMap<QString, QByteArray> before = snapshot(album);
        int calls = 0;
        const kv::WebAlbumSummary summary = kv::ExportWebAlbum(request(album, kv::LivingRule::Show),
                                                               [&](qint64 done, qint64 total) {
                                                                   ++calls;
                                                                   return done < total / 2;
                                                               });
        QVERIFY(summary.cancelled);
        // More than one call shows that progress was reported during the export, not only once.
        QVERIFY(calls > 1);
        QCOMPARE(snapshot(album), before);
        QVERIFY(siblingsOf(album).isEmpty());
        // Replaced as a whole when it runs to the end.
        kv::ExportWebAlbum(request(album, kv::LivingRule::Show));
        QVERIFY(snapshot(album) != before);
        QVERIFY(siblingsOf(album).isEmpty());
    }

    // The real program killed with kill -9 half-way: the previous album is whole; the next
    // export clears what the killed one left and writes the album.
    void killedExportKeepsThePreviousAlbum()
    {
        const QString big = m_dir.filePath("stor");
        QProcess make;
        // The script makes a family with media, large enough for the export to be caught half-way.
        make.start("python3",
                   {QStringLiteral(KV_EXCHANGE_TESTS "/make-big-family.py"), big, "--media"});
        QVERIFY(make.waitForFinished(120000));
        QCOMPARE(make.exitCode(), 0);
        const QString album = m_dir.filePath("stor-album");
        kvtest::Run run = runKvistal(big, {"--export-web", album, "--living", "hide"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QMap<QString, QByteArray> before = snapshot(album);
        const QMap<QString, QByteArray> data = snapshot(big + "/Kvdata");

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program runs with no display, on Qt's offscreen platform.
        env.remove("DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(big);
        p.start(kvtest::kvistal(), {"--export-web", album, "--living", "show", "--originals"});
        QVERIFY(p.waitForStarted());
        // Killed once the new album is well begun beside the old one.
        int written = 0;
        QElapsedTimer clock;
        clock.start();
        // The loop polls every 2 ms and counts the files in the folders beside the album. It stops
        // at 60 files, when the program ends, or after a minute.
        while (p.state() == QProcess::Running && written < 60 && clock.elapsed() < 60000) {
            QThread::msleep(2);
            written = 0;
            for (const QString &s : siblingsOf(album))
                written += snapshot(QFileInfo(album).absolutePath() + "/" + s).size();
        }
        // If the export finished first, the kill could test nothing.
        QVERIFY2(p.state() == QProcess::Running, "the export ended before it could be killed");
        p.kill(); // SIGKILL
        QVERIFY(p.waitForFinished(10000));
        // A kill -9 is reported as a crash, not as an exit code.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(!siblingsOf(album).isEmpty()); // the half-written album is there
        QCOMPARE(snapshot(album), before);

        // The next export clears the killed one's leftovers beside the album and replaces the
        // album.
        run = runKvistal(big, {"--export-web", album, "--living", "show"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(siblingsOf(album).isEmpty());
        QVERIFY(snapshot(album) != before);
        // The family's data is unchanged after both the killed and the finished export.
        QCOMPARE(snapshot(big + "/Kvdata"), data);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Every usage message begins with "Användning:". Exit code 2 is used for wrong usage and 1
        // for a refused target.
        QTest::newRow("help") << QStringList{"--export-web", "--help"} << 0 << "Användning:";
        QTest::newRow("no folder") << QStringList{"--export-web"} << 2 << "Användning:";
        QTest::newRow("wrong rule")
            << QStringList{"--export-web", "../k", "--living", "kanske"} << 2 << "Användning:";
        QTest::newRow("unknown option")
            << QStringList{"--export-web", "../k", "--snabbt"} << 2 << "Användning:";
        QTest::newRow("inside Kvdata") << QStringList{"--export-web", "Kvdata/album"} << 1
                                       << "Webbalbumet kan inte sparas i datamappen";
        QTest::newRow("default rule")
            << QStringList{"--export-web", "../kommando"} << 0 << "Webbalbumet är sparat i";
        // The program's own command line: every option listed, an unknown one refused
        // without a window.
        QTest::newRow("program help") << QStringList{"--help"} << 0 << "Användning:";
        QTest::newRow("demo help") << QStringList{"--make-demo", "--help"} << 0 << "Användning:";
        QTest::newRow("an option for the demo's folder")
            << QStringList{"--make-demo", "--snabbt"} << 2 << "Användning:";
        QTest::newRow("unknown program option")
            << QStringList{"--exportera"} << 2 << "Okänt val: --exportera";
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The program runs in the fixture folder, so a relative "Kvdata/album" points into the
        // family's data.
        const kvtest::Run run = runKvistal(fixture(), args);
        QCOMPARE(run.exitCode, exitCode);
        // Success starts its message on stdout, and failures and usage errors on stderr.
        QVERIFY2((exitCode == 0 ? run.out : run.err).startsWith(message),
                 qPrintable(run.out + run.err));
        // The command line writes plain line breaks, while the dialog's message box below uses
        // "\n\r".
        QVERIFY2(!run.out.contains("\n\r") && !run.err.contains("\n\r"),
                 "plain line breaks on a terminal");
        if (QTest::currentDataTag() == QLatin1String("program help")) {
            for (const char *option : {"--make-demo", "--export-gedcom", "--export-web"})
                QVERIFY2(run.out.contains(QLatin1String(option)), option);
        }
        if (QTest::currentDataTag() == QLatin1String("demo help"))
            QVERIFY(!QFileInfo::exists(fixture() + "/--help")); // no family made under that name
        if (QTest::currentDataTag() == QLatin1String("default rule")) {
            // Names only is chosen when nothing is said: Anna Maria's texts stay home.
            QVERIFY(run.out.contains("visas bara med namn"));
            // Without --living the rule is names only, so no portrait of a possibly living person
            // is written.
            QVERIFY(!QFileInfo::exists(m_dir.filePath("kommando/bilder/portratt-2.jpg")));
        }
    }

    // The menu's window: the question about living persons, the progress, the summary.
    void dialogPublishes()
    {
        const QString album = kv::DefaultAlbumFolder(fixture());
        ScriptedPrompts prompts;
        // One message box is expected, the summary; its text is checked below.
        prompts.box(QString());
        bool asked = false, progressSeen = false;
        QTimer watch;
        // The timer fires inside the dialog's own event loop. It notes whether the progress window
        // was seen and answers the dialog once: it checks the default, picks "hide" and publishes.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == "WebAlbumProgress" && w->isVisible())
                    progressSeen = true;
                if (w->objectName() != "WebAlbumDialog" || !w->isVisible() || asked)
                    continue;
                asked = true;
                auto *names = w->findChild<QRadioButton *>("LivingNames");
                // A failed QVERIFY here leaves only the lambda, not the test; asked and the checks
                // below still tell the outcome.
                QVERIFY(names && names->isChecked()); // by name only is chosen
                w->findChild<QRadioButton *>("LivingHide")->click();
                w->findChild<QPushButton *>("WebAlbumPublish")->click();
            }
        });
        watch.start(0);
        // This blocks until the album is written and the summary box has been answered.
        PublishWebAlbumDialog(nullptr, {fixture(), "Åsa", "Åsa Lindqvist", nullptr});
        watch.stop();
        QVERIFY(asked);
        QVERIFY(progressSeen);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The summary names the album's folder, in the platform's separators, on the line after
        // "Webbalbumet är sparat i".
        QVERIFY2(prompts.boxes.value(0).text.startsWith("Webbalbumet är sparat i\n\r" +
                                                        QDir::toNativeSeparators(album)),
                 qPrintable(prompts.boxes.value(0).text));
        QVERIFY(prompts.boxes[0].text.contains("som kan vara i livet är inte med"));
        // The album was written with the rule picked in the dialog, "hide", not with the default.
        QVERIFY(QString::fromUtf8(ReadFile(album + "/index.html")).contains("Levande person"));
    }
};

QTEST_MAIN(TestWebAlbum)
#include "tst_webalbum.moc"
