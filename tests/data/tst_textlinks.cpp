// Links in an anniversary's text lead where their writer meant, also links written on
// Windows with backslashes, and also as a text view reports them when clicked.

#include "TestFiles.h"
#include "TextLinks.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <sys/stat.h>

using namespace kv;

class TestTextLinks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Kvdata/Nod3/bem1 with a picture in Kvdata/Bilder, two folders up.
    QString textFolder() const { return m_dir.filePath(QStringLiteral("Kvdata/Nod3/bem1")); }
    // The file name has a space, so links to it carry a space or its percent-encoding.
    QString picture() const { return m_dir.filePath(QStringLiteral("Kvdata/Bilder/x y.jpg")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Made once for all test functions. Each targets row with "x y.jpg" must resolve to this
        // file.
        QVERIFY(WriteFile(picture(), "jpeg"));
        QVERIFY(QDir().mkpath(textFolder()));
    }

    void targets_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // "%T" stands for the temporary folder
        QTest::newRow("windows relative") << QStringLiteral("..\\..\\Bilder\\x y.jpg")
                                          << QStringLiteral("file://%T/Kvdata/Bilder/x y.jpg");
        QTest::newRow("mixed separators") << QStringLiteral("..\\../Bilder\\x y.jpg")
                                          << QStringLiteral("file://%T/Kvdata/Bilder/x y.jpg");
        QTest::newRow("plain relative") << QStringLiteral("../../Bilder/x y.jpg")
                                        << QStringLiteral("file://%T/Kvdata/Bilder/x y.jpg");
        QTest::newRow("beside the text")
            << QStringLiteral("Bilder\\a.jpg")
            << QStringLiteral("file://%T/Kvdata/Nod3/bem1/Bilder/a.jpg");
        QTest::newRow("absolute") << QStringLiteral("/srv/bilder/a.jpg")
                                  << QStringLiteral("file:///srv/bilder/a.jpg");
        QTest::newRow("web page") << QStringLiteral("https://example.se/a?b=1&c=%26")
                                  << QStringLiteral("https://example.se/a?b=1&c=%26");
        QTest::newRow("www address")
            << QStringLiteral("www.example.se") << QStringLiteral("http://www.example.se");
        QTest::newRow("mail") << QStringLiteral("mailto:eva@example.se")
                              << QStringLiteral("mailto:eva@example.se");
    }
    void targets()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // Expected URLs use %T so the rows need not know the temporary path.
        expected.replace(QStringLiteral("%T"), m_dir.path());
        // Relative paths, with backslashes, forward slashes or both, are resolved from
        // textFolder(). So "..\\..\\Bilder" from Kvdata/Nod3/bem1 reaches Kvdata/Bilder.
        QCOMPARE(TextLinkTarget(stored, textFolder()).toString(), expected);
    }

    // The stored target as a text view hands it over when the user activates the link
    // (Tab to the link, Enter): the backslashes come percent-encoded in a relative URL.
    void clickedInATextView_data() { targets_data(); }
    void clickedInATextView()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        expected.replace(QStringLiteral("%T"), m_dir.path());
        QTextBrowser view;
        // The view only emits anchorClicked instead of following the link itself.
        view.setOpenLinks(false);
        // Escaping keeps the "&" of the web-page row intact inside the href attribute.
        view.setHtml(
            QStringLiteral("<p>Se <a href=\"%1\">bilden</a></p>").arg(stored.toHtmlEscaped()));
        view.show();
        // Keys are sent only after the view is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(&view, &QTextBrowser::anchorClicked);
        view.setFocus();
        // Tab moves to the only link in the text and Return activates it, so exactly one
        // anchorClicked is expected.
        QTest::keyClick(&view, Qt::Key_Tab);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(clicked.size(), 1);
        // The URL the view hands over must resolve to the same target as the stored text.
        const QUrl url = TextLinkTarget(clicked.first().first().toUrl(), textFolder());
        QCOMPARE(url.toString(), expected);
        // Only the rows naming "x y.jpg" point at a file that exists.
        if (stored.contains(QLatin1String("x y.jpg")))
            QVERIFY(QFileInfo(url.toLocalFile()).isFile()); // the picture is found
    }

    // What a file link may lead to. "%D" is the data folder, "%O" a folder outside it.
    void checks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("opened"); // the path handed over; empty when refused
        QTest::addColumn<QString>("reason");
        // The kinds of verdict CheckTextLink can give, used as the expected int per row.
        const int open = TextLinkCheck::Open, ask = TextLinkCheck::AskOutside,
                  refuse = TextLinkCheck::Refuse;
        const QString onlyDocuments = QStringLiteral("bara dokument");
        // Each reason is matched as a substring, ignoring case. An empty reason matches any text.
        QTest::newRow("picture in the data folder")
            << QStringLiteral("..\\..\\Bilder\\x y.jpg") << open
            << QStringLiteral("%D/Bilder/x y.jpg") << QString();
        QTest::newRow("web page") << QStringLiteral("www.example.se") << open << QString()
                                  << QString();
        QTest::newRow("picture outside")
            << QStringLiteral("%O/semester.jpg") << ask << QStringLiteral("%O/semester.jpg")
            << QStringLiteral("utanför släktens mapp");
        QTest::newRow("system file")
            << QStringLiteral("file:///etc/passwd") << refuse << QString() << onlyDocuments;
        // Three levels up from Kvdata/Nod3/bem1 is the temporary folder itself, outside Kvdata,
        // where evil.sh is written.
        QTest::newRow("script up the tree")
            << QStringLiteral("..\\..\\..\\evil.sh") << refuse << QString() << onlyDocuments;
        QTest::newRow("desktop starter")
            << QStringLiteral("../../start.desktop") << refuse << QString() << onlyDocuments;
        QTest::newRow("program named as a picture") << QStringLiteral("../../program.jpg") << refuse
                                                    << QString() << QStringLiteral("ett program");
        // The file is refused for its content, though it has the .pdf ending and no execute bit.
        QTest::newRow("script named as a PDF without x bit")
            << QStringLiteral("../../skript.pdf") << refuse << QString()
            << QStringLiteral("ett program");
        QTest::newRow("picture name linked to a shell")
            << QStringLiteral("../../skal.jpg") << refuse << QString() << onlyDocuments;
        // lank.jpg is a symlink inside Kvdata to a file outside it. The opened path must be the
        // outside file's canonical path.
        QTest::newRow("picture name linked outside")
            << QStringLiteral("../../lank.jpg") << ask << QStringLiteral("%O/semester.jpg")
            << QStringLiteral("utanför");
        QTest::newRow("missing") << QStringLiteral("../../borta.jpg") << refuse << QString()
                                 << QStringLiteral("finns inte");
        QTest::newRow("folder") << QStringLiteral("../../mapp.jpg") << refuse << QString()
                                << QStringLiteral("ingen vanlig fil");
        QTest::newRow("FIFO") << QStringLiteral("../../ror.mp3") << refuse << QString()
                              << QStringLiteral("ingen vanlig fil");
        QTest::newRow("other scheme") << QStringLiteral("ftp://example.se/a.jpg") << refuse
                                      << QString() << QStringLiteral("Sådana länkar");
        // A file URL that names a host is refused like other schemes.
        QTest::newRow("file on another host") << QStringLiteral("file://server/del/a.jpg") << refuse
                                              << QString() << QStringLiteral("Sådana länkar");
    }
    void checks()
    {
        QFETCH(QString, stored);
        QFETCH(int, verdict);
        QFETCH(QString, opened);
        QFETCH(QString, reason);
        // Each row gets its own outside folder, removed when the row ends.
        QTemporaryDir outside;
        const QString data = m_dir.filePath(QStringLiteral("Kvdata"));
        auto fill = [&](QString text) {
            return text.replace(QStringLiteral("%D"), data)
                .replace(QStringLiteral("%O"), outside.path());
        };
        // The setup below runs again for every row, so each step must work on files left by
        // earlier rows.
        QVERIFY(WriteFile(outside.filePath(QStringLiteral("semester.jpg")), "jpeg"));
        QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("evil.sh")), "#!/bin/sh\nrm -rf ~\n"));
        QVERIFY(WriteFile(data + QStringLiteral("/start.desktop"), "[Desktop Entry]\nExec=sh\n"));
        // program.jpg is left without write permission, so it is removed first or the next row's
        // write would fail.
        QFile::remove(data + QStringLiteral("/program.jpg"));
        QVERIFY(WriteFile(data + QStringLiteral("/program.jpg"), "\x7f"
                                                                 "ELF...."));
        QVERIFY(QFile::setPermissions(data + QStringLiteral("/program.jpg"),
                                      QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(WriteFile(data + QStringLiteral("/skript.pdf"), "#!/bin/sh\n"));
        // QFile::link does not replace an existing link, so both links are removed before being
        // made.
        QFile::remove(data + QStringLiteral("/skal.jpg"));
        QVERIFY(QFile::link(QStringLiteral("/bin/sh"), data + QStringLiteral("/skal.jpg")));
        QFile::remove(data + QStringLiteral("/lank.jpg"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("semester.jpg")),
                            data + QStringLiteral("/lank.jpg")));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/mapp.jpg")));
        const QByteArray fifo = QFile::encodeName(data + QStringLiteral("/ror.mp3"));
        // mkfifo fails if the FIFO already exists from an earlier row.
        if (!QFileInfo::exists(data + QStringLiteral("/ror.mp3")))
            QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);

        // The stored text is first resolved like a clicked link, then checked against the data
        // folder.
        const TextLinkCheck check = CheckTextLink(TextLinkTarget(fill(stored), textFolder()), data);
        QCOMPARE(int(check.verdict), verdict);
        // Compared with the canonical path so that links and ".." steps in the expected path are
        // resolved.
        if (!opened.isEmpty())
            QCOMPARE(check.target.toLocalFile(), QFileInfo(fill(opened)).canonicalFilePath());
        // The reason is printed when the check fails.
        QVERIFY2(check.reason.contains(reason, Qt::CaseInsensitive), qPrintable(check.reason));
    }
};

QTEST_MAIN(TestTextLinks)
#include "tst_textlinks.moc"
