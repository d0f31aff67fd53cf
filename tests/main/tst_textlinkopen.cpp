// Activating a link in a text: what the checks refuse is told and never reaches the
// desktop's opener; a document outside the data folder is opened only after a yes.

#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "TextLinkOpen.h"

#include <QTemporaryDir>
#include <QtTest>

// Calls OpenTextLink with file links built in a temporary folder, a Kvdata data folder inside it,
// and an opener lambda that records every URL handed to it. Each row states which question or
// refusal box is expected, whether the link reaches the opener, and how any box text starts. The
// queued prompts must all be used, and a link that is handed on must arrive as the canonical path
// of its file.
class TestTextLinkOpen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The data folder passed to OpenTextLink; the document inside it is opened without a question.
    QString data() const { return m_dir.filePath(QStringLiteral("Kvdata")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Made once for all rows: an image inside the data folder, and a PDF and a script beside
        // it, outside that folder.
        QVERIFY(WriteFile(data() + QStringLiteral("/Nod1/bem0/bild.jpg"), "jpeg"));
        QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("utanför.pdf")), "%PDF-1.4"));
        QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("evil.sh")), "#!/bin/sh\n"));
    }

    void opens_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("answer"); // -1: no question; 0 Nej; 1 Ja
        QTest::addColumn<bool>("handed");
        QTest::addColumn<QString>("box"); // the start of the message, empty when none
        QTest::newRow("document inside")
            << QStringLiteral("Kvdata/Nod1/bem0/bild.jpg") << -1 << true << QString();
        QTest::newRow("outside, Ja") << QStringLiteral("utanför.pdf") << 1 << true << QString();
        QTest::newRow("outside, Nej") << QStringLiteral("utanför.pdf") << 0 << false << QString();
        QTest::newRow("script") << QStringLiteral("evil.sh") << -1 << false
                                << QStringLiteral("Länken öppnas inte:\n\r");
        QTest::newRow("password file") << QStringLiteral("/etc/passwd") << -1 << false
                                       << QStringLiteral("Länken öppnas inte:\n\r/etc/passwd");
    }
    void opens()
    {
        QFETCH(QString, file);
        QFETCH(int, answer);
        QFETCH(bool, handed);
        QFETCH(QString, box);
        // Absolute rows such as /etc/passwd are used as given, and the rest are relative to the
        // temporary folder.
        const QString path = file.startsWith(QLatin1Char('/')) ? file : m_dir.filePath(file);
        ScriptedPrompts prompts;
        if (answer >= 0)
            prompts.question(QString(), answer == 1);
        if (!box.isEmpty())
            prompts.box(QString());
        QList<QUrl> given;
        // The opener reports success and records the URL, so given shows how many times it was
        // reached.
        const bool opened = OpenTextLink(QUrl::fromLocalFile(path), data(), [&](const QUrl &url) {
            given << url;
            return true;
        });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(opened, handed);
        QCOMPARE(given.size(), int(handed));
        if (handed)
            QCOMPARE(given.first().toLocalFile(), QFileInfo(path).canonicalFilePath());
        if (answer >= 0)
            QVERIFY(prompts.log.first().contains(QStringLiteral("utanför släktens mapp")));
        if (!box.isEmpty())
            QVERIFY2(prompts.boxes.value(0).text.startsWith(box),
                     qPrintable(prompts.boxes.value(0).text));
    }
};

QTEST_MAIN(TestTextLinkOpen)
#include "tst_textlinkopen.moc"
