// A printout cut off by SIGKILL at each of its steps leaves the plain form of the tree in
// Noder.dat and the stored form beside it. Every way of loading the tree puts the stored form
// back first: here the real program's export, which never opens a window.

#include "../data/Families.h"
#include "DataFolder.h"
#include "PrintTree.h"
#include "TestFiles.h"
#include "TreeStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestPrintoutCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportAfterKilledPrintout_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("stored form moved aside") << QStringLiteral("aside");
        QTest::newRow("plain form written") << QStringLiteral("plain");
    }
    void exportAfterKilledPrintout()
    {
        QFETCH(QString, step);
        QTemporaryDir program;
        const QString data = program.filePath(QStringLiteral("Kvdata"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(WriteFile(program.filePath(QStringLiteral("Kvistal.ini")),
                          "[Owner]\nFirstName=Rot\nFullName=Rot Lindqvist\n"));
        {
            kv::FamilyTree tree(data);
            BuildFamily(tree, QStringLiteral("Berg"), 3);
            tree.SaveTree();
        }
        const QByteArray stored = ReadFile(data + QStringLiteral("/Noder.dat"));
        QVERIFY(stored.contains('\xDB'));

        QProcess printer;
        printer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        printer.start(QStringLiteral(PRINTRUNNER), {data, step});
        QVERIFY(printer.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += printer.readAllStandardOutput()).startsWith("step "),
                                 30000);
        QCOMPARE(::kill(pid_t(printer.processId()), SIGKILL), 0);
        QVERIFY(printer.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/Noder.dat.utskrift")));

        QProcess kvistal;
        kvistal.setWorkingDirectory(program.path());
        kvistal.start(qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/Kvistal"),
                      {QStringLiteral("--export-gedcom"), program.filePath("släkten.ged")});
        QVERIFY(kvistal.waitForFinished(60000));
        const QString err = QString::fromUtf8(kvistal.readAllStandardError());
        QVERIFY2(kvistal.exitCode() == 0, qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("Fel i släktträdet")), qPrintable(err));
        const QByteArray ged = ReadFile(program.filePath("släkten.ged"));
        QVERIFY(ged.contains("Berg 3"));
        QCOMPARE(ReadFile(data + QStringLiteral("/Noder.dat")), stored);
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Noder.dat.utskrift")));
    }

    // The data layer alone: a kept form that is no regular file is not renamed over the tree.
    void keptFormThatIsNoFile()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("Noder.dat")), "Rot\r\n"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Noder.dat.utskrift"))));
        kv::FamilyTree tree(dir.path());
        QString message;
        try {
            tree.LoadTree(QStringLiteral("Rot"));
        } catch (const kv::DataError &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("Släktträdet från före utskriften")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Noder.dat.utskrift")), qPrintable(message));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("Noder.dat"))), QByteArray("Rot\r\n"));
    }
};

QTEST_MAIN(TestPrintoutCrash)
#include "tst_printoutcrash.moc"
