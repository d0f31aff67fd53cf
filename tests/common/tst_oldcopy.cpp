// Old copies of installation files and the installation's file names.

#include "OldCopy.h"

#include "TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TstOldCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oldCopyName_data();
    void oldCopyName();
    void installationFiles();
    void repairAfterKilledUpdate();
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

// What a killed update left, put right at the main program's next start: a file that lies
// only under its old-copy name (or the updater's kept name) gets its name back, old copies
// of files in place go, and cut-off downloads go; nothing else is touched.
void TstOldCopy::repairAfterKilledUpdate()
{
    QTemporaryDir dir;
    auto at = [&](const QString &name) { return dir.filePath(name); };
    QVERIFY(WriteFile(at("Kvistal"), "running program"));
    QVERIFY(WriteFile(at("Kvistal.Old"), "program before"));
    QVERIFY(WriteFile(at("Nyvers.Old"), "updater before"));           // Nyvers itself is gone
    QVERIFY(WriteFile(at(".kvhelp.Ohm.nyvers"), "help before"));      // kept by the updater
    QVERIFY(WriteFile(at("Kvistal.tmp-Ab12cD"), "half a program"));   // a cut download
    QVERIFY(WriteFile(at("kvhelp.chm.tmp-x9y8z7"), "half the help")); // a cut download
    QVERIFY(WriteFile(at("Kvistal.tmp-notours.txt"), "the user's"));  // not the writer's name
    QVERIFY(WriteFile(at("Anteckning.Old"), "the user's too"));

    const QStringList back =
        kv::RepairInstallation(dir.path(), {"Kvistal", "Nyvers", "kvhelp.chm"});
    QCOMPARE(back, QStringList({"Nyvers", "kvhelp.chm"}));
    QCOMPARE(ReadFile(at("Kvistal")), QByteArray("running program"));
    QCOMPARE(ReadFile(at("Nyvers")), QByteArray("updater before"));
    QCOMPARE(ReadFile(at("kvhelp.chm")), QByteArray("help before"));
    QDir folder(dir.path());
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, QStringList({"Anteckning.Old", "Kvistal", "Kvistal.tmp-notours.txt", "Nyvers",
                                "kvhelp.chm"}));
}

QTEST_APPLESS_MAIN(TstOldCopy)
#include "tst_oldcopy.moc"
