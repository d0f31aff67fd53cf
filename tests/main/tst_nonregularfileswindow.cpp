// The main window with FIFOs where the family's files belong: the start and a click on a
// person never wait in open(), the user is told which file could not be read, and the FIFO
// is left as it was.

#include "FifoGuard.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompts.h"

#include <QtTest>

namespace
{
const QStringList Family{QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"),
                         QStringLiteral("\t\tAnna|1001")};
} // namespace

class TestSpecialFilesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fifoInTheFamily_data()
    {
        QTest::addColumn<QString>("file"); // in the data folder
        QTest::addColumn<bool>("atStart"); // read when the window starts, else at a click
        QTest::newRow("root's anniversaries") << QStringLiteral("Nod0/bemdar.dat") << true;
        QTest::newRow("root's picture texts") << QStringLiteral("Nod0/bem0/Bildtext.txt") << true;
        QTest::newRow("root's text") << QStringLiteral("Nod0/bem0/Text.txt") << true;
        QTest::newRow("root's picture page")
            << QStringLiteral("Nod0/bem0/Bilder/bilder.rvf") << true;
        QTest::newRow("Anna's anniversaries") << QStringLiteral("Nod1/bemdar.dat") << false;
        QTest::newRow("Anna's text") << QStringLiteral("Nod1/bem0/Text.txt") << false;
    }
    void fifoInTheFamily()
    {
        QFETCH(QString, file);
        QFETCH(bool, atStart);
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        const QString path = fx.data(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        FifoGuard fifos(std::chrono::seconds(10));
        QVERIFY(fifos.make(path));

        ScriptedPrompts prompts;
        prompts.box(QString());
        fx.start();
        if (!atStart) {
            QCOMPARE(prompts.boxes.size(), 0);
            fx.clickNode(2);
        }
        QVERIFY2(!fifos.released(), "the window waited in open()");
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        const QString text = prompts.boxes.value(0).text;
        QVERIFY2(text.contains(QStringLiteral("Det är ingen vanlig fil.")), qPrintable(text));
        QVERIFY2(text.contains(path), qPrintable(text));
        QVERIFY(FifoGuard::isFifo(path));
    }
};

QTEST_MAIN(TestSpecialFilesWindow)
#include "tst_nonregularfileswindow.moc"
