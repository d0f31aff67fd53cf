// Old copies of installation files and the installation's file names.

#include "OldCopy.h"

#include <QFileInfo>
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
    // The files this build makes and installs, so that an update reaches every one of them.
    const QString built = qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/");
    QVERIFY2(QFileInfo(built + names.at(0)).isExecutable(), qPrintable(names.at(0)));
    QVERIFY2(QFileInfo(built + names.at(1)).isExecutable(), qPrintable(names.at(1)));
    QCOMPARE(names.at(2), kv::HelpFileName());
    QVERIFY2(QFileInfo::exists(QStringLiteral(KV_SOURCE_DIR "/help/") + names.at(2)),
             qPrintable(names.at(2)));
}

QTEST_APPLESS_MAIN(TstOldCopy)
#include "tst_oldcopy.moc"
