// Where an installation keeps its parts: the two layouts told apart by where the program
// lies, and what each layout says about the help, install-decoders, 7-Zip, the updater's
// files and the family's folder. The packaged program itself is run in tests/package.

#include "InstallPaths.h"
#include "OldCopy.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// A prefix like /usr under a temporary folder: <prefix>/bin with the given parts.
QString makePrefix(const QTemporaryDir &tmp, const QString &shareKvistal)
{
    const QString prefix = tmp.filePath(QStringLiteral("usr"));
    QDir().mkpath(prefix + QStringLiteral("/bin"));
    QDir().mkpath(prefix + QStringLiteral("/share"));
    if (shareKvistal == QLatin1String("folder"))
        QDir().mkpath(prefix + QStringLiteral("/share/kvistal"));
    else if (shareKvistal == QLatin1String("file"))
        QFile(prefix + QStringLiteral("/share/kvistal")).open(QIODevice::WriteOnly);
    return prefix;
}

} // namespace

class TestInstallPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layoutIsToldByWhereTheProgramLies_data();
    void layoutIsToldByWhereTheProgramLies();
    void systemPlacesAreBesideTheProgramsPrefix();
    void ownFolderKeepsEverythingInTheFamilyFolder();
    void ownFolderStartedElsewhere();
    void familyFolderOfTheSystemLayout_data();
    void familyFolderOfTheSystemLayout();
    void thisBuildIsAnOwnFolder();
    void versionIsTheProjectVersion();
};

void TestInstallPaths::layoutIsToldByWhereTheProgramLies_data()
{
    QTest::addColumn<QString>("programIn"); // under the prefix
    QTest::addColumn<QString>("shareKvistal");
    QTest::addColumn<bool>("system");
    QTest::newRow("packaged") << "bin"
                              << "folder" << true;
    QTest::newRow("bin without the package's share folder") << "bin"
                                                            << "none" << false;
    QTest::newRow("share/kvistal is a file") << "bin"
                                             << "file" << false;
    QTest::newRow("installation folder beside share") << "share"
                                                      << "folder" << false;
}

void TestInstallPaths::layoutIsToldByWhereTheProgramLies()
{
    QFETCH(QString, programIn);
    QFETCH(QString, shareKvistal);
    QFETCH(bool, system);
    QTemporaryDir tmp;
    const QString prefix = makePrefix(tmp, shareKvistal);
    const kv::InstallLayout layout = kv::LayoutOf(prefix + QLatin1Char('/') + programIn);
    QCOMPARE(layout == kv::InstallLayout::SystemPlaces, system);
}

void TestInstallPaths::systemPlacesAreBesideTheProgramsPrefix()
{
    QTemporaryDir tmp;
    const QString prefix = makePrefix(tmp, QStringLiteral("folder"));
    const QString family = tmp.filePath(QStringLiteral("home/Kvistal"));
    QDir().mkpath(family);
    // A help file or 7-Zip lying in the user's folder is not the package's.
    QFile(family + QStringLiteral("/kvistal-hjalp.html")).open(QIODevice::WriteOnly);

    const kv::InstallPlaces places = kv::PlacesOf(prefix + QStringLiteral("/bin"));
    QCOMPARE(places.layout, kv::InstallLayout::SystemPlaces);
    QCOMPARE(kv::HelpFilePath(places, family),
             prefix + QStringLiteral("/share/kvistal/kvistal-hjalp.html"));
    QCOMPARE(kv::DecoderInstallerPathIn(places, family),
             prefix + QStringLiteral("/libexec/kvistal/install-decoders"));
    QVERIFY(kv::ArchiverFolders(places, family).isEmpty());
    // The package owns every installation file: the updater has nothing to replace.
    QVERIFY(kv::UpdatableFileNames(places).isEmpty());
}

void TestInstallPaths::ownFolderKeepsEverythingInTheFamilyFolder()
{
    QTemporaryDir tmp;
    const QString folder = tmp.path();
    // An installation copied from an old disk may have its help in capitals.
    QFile(folder + QStringLiteral("/KVISTAL-HJALP.HTML")).open(QIODevice::WriteOnly);

    const kv::InstallPlaces places = kv::PlacesOf(folder);
    QCOMPARE(places.layout, kv::InstallLayout::OwnFolder);
    QCOMPARE(kv::HelpFilePath(places, folder), folder + QStringLiteral("/KVISTAL-HJALP.HTML"));
    QCOMPARE(kv::DecoderInstallerPathIn(places, folder),
             folder + QStringLiteral("/install-decoders"));
    QCOMPARE(kv::ArchiverFolders(places, folder), QStringList{folder});
    QCOMPARE(kv::UpdatableFileNames(places), kv::InstallationFileNames());
}

// Started in a family folder of its own, the program finds its help and install-decoders
// beside itself; the family folder's own copies come first, and a missing file is named
// where the family folder would have it.
void TestInstallPaths::ownFolderStartedElsewhere()
{
    QTemporaryDir program, family, bare;
    QVERIFY(WriteFile(program.filePath(QStringLiteral("kvistal-hjalp.html")), "<html>"));
    QVERIFY(WriteFile(program.filePath(QStringLiteral("install-decoders")), "#!/bin/sh\n"));
    const kv::InstallPlaces places = kv::PlacesOf(program.path());
    QCOMPARE(kv::HelpFilePath(places, family.path()),
             program.filePath(QStringLiteral("kvistal-hjalp.html")));
    QCOMPARE(kv::DecoderInstallerPathIn(places, family.path()),
             program.filePath(QStringLiteral("install-decoders")));

    QVERIFY(WriteFile(family.filePath(QStringLiteral("kvistal-hjalp.html")), "<html>"));
    QCOMPARE(kv::HelpFilePath(places, family.path()),
             family.filePath(QStringLiteral("kvistal-hjalp.html")));

    const kv::InstallPlaces empty = kv::PlacesOf(bare.path());
    QCOMPARE(kv::DecoderInstallerPathIn(empty, family.path()),
             family.filePath(QStringLiteral("install-decoders")));
}

void TestInstallPaths::familyFolderOfTheSystemLayout_data()
{
    QTest::addColumn<QString>("kvistalHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected"); // "@" stands for the current folder
    QTest::newRow("home") << ""
                          << "/home/asa"
                          << "/home/asa/Kvistal";
    QTest::newRow("home with a trailing slash") << ""
                                                << "/home/asa/"
                                                << "/home/asa/Kvistal";
    QTest::newRow("KVISTAL_HOME wins") << "/srv/demo"
                                       << "/home/asa"
                                       << "/srv/demo";
    QTest::newRow("KVISTAL_HOME relative") << "demo"
                                           << "/home/asa"
                                           << "@/demo";
    QTest::newRow("neither") << ""
                             << ""
                             << "";
}

void TestInstallPaths::familyFolderOfTheSystemLayout()
{
    QFETCH(QString, kvistalHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    expected.replace(QLatin1Char('@'), QDir::currentPath());
    QCOMPARE(kv::SystemFamilyFolder(kvistalHome, home), expected);
}

void TestInstallPaths::thisBuildIsAnOwnFolder()
{
    // The test program lies in the build tree: an installation folder of its own, where the
    // start changes nothing and the updater is offered.
    QCOMPARE(kv::ThisInstallation().layout, kv::InstallLayout::OwnFolder);
    QTemporaryDir tmp;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    QString why;
    QVERIFY(kv::EnterFamilyFolder(&why));
    QCOMPARE(QDir::currentPath(), QDir(tmp.path()).canonicalPath());
    QCOMPARE(kv::FamilyFolderForCommand(), QDir::currentPath());
    ScriptedPrompts prompts; // nothing may be said
    QVERIFY(!kv::TellUpdatesComeWithPackage());
    QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    QDir::setCurrent(before);
}

void TestInstallPaths::versionIsTheProjectVersion()
{
    QCOMPARE(kv::ProgramVersion(), QStringLiteral(KVISTAL_VERSION));
}

QTEST_MAIN(TestInstallPaths)
#include "tst_installpaths.moc"
