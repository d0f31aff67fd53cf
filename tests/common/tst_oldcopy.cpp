// Old copies of installation files and the installation's file names.

#include "OldCopy.h"

#include <QTest>

class TstOldCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oldCopyName_data();
    void oldCopyName();
    void installationFiles();
};

void TstOldCopy::oldCopyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("old");
    QTest::newRow("help file") << "kvhelp.chm"
                               << "kvhelp.Ohm";
    QTest::newRow("windows program") << "Kvistal.exe"
                                     << "Kvistal.Oxe";
    QTest::newRow("updater") << "Nyvers.exe"
                             << "Nyvers.Oxe";
    QTest::newRow("linux program") << "Kvistal"
                                   << "Kvistal.Old";
    QTest::newRow("last dot counts") << "a.b.cd"
                                     << "a.b.Od";
}

void TstOldCopy::oldCopyName()
{
    QFETCH(QString, name);
    QFETCH(QString, old);
    QCOMPARE(kv::OldCopyName(name), old);
}

void TstOldCopy::installationFiles()
{
    const QStringList names = kv::InstallationFileNames();
    QCOMPARE(names.size(), 3);
    QVERIFY(names.at(0).startsWith(QStringLiteral("Kvistal")));
    QVERIFY(names.at(1).startsWith(QStringLiteral("Nyvers")));
    QCOMPARE(names.at(2), QStringLiteral("kvhelp.chm"));
}

QTEST_APPLESS_MAIN(TstOldCopy)
#include "tst_oldcopy.moc"
