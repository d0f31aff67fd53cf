// Links in an anniversary's text lead where their writer meant, also links written on
// Windows with backslashes, and also as a text view reports them when clicked.

#include "TestFiles.h"
#include "TextLinks.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

using namespace kv;

class TestTextLinks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Kvdata/Nod3/bem1 with a picture in Kvdata/Bilder, two folders up.
    QString textFolder() const { return m_dir.filePath(QStringLiteral("Kvdata/Nod3/bem1")); }
    QString picture() const { return m_dir.filePath(QStringLiteral("Kvdata/Bilder/x y.jpg")); }

private Q_SLOTS:
    void initTestCase()
    {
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
        expected.replace(QStringLiteral("%T"), m_dir.path());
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
        view.setOpenLinks(false);
        view.setHtml(
            QStringLiteral("<p>Se <a href=\"%1\">bilden</a></p>").arg(stored.toHtmlEscaped()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(&view, &QTextBrowser::anchorClicked);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Tab);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(clicked.size(), 1);
        const QUrl url = TextLinkTarget(clicked.first().first().toUrl(), textFolder());
        QCOMPARE(url.toString(), expected);
        if (stored.contains(QLatin1String("x y.jpg")))
            QVERIFY(QFileInfo(url.toLocalFile()).isFile()); // the picture is found
    }
};

QTEST_MAIN(TestTextLinks)
#include "tst_textlinks.moc"
