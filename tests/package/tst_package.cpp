// The Debian package: made from this build tree by scripts/build-deb, its file list and
// dependencies read back with dpkg-deb, unpacked into a temporary root whose programs are
// run from there, and checked by lintian, desktop-file-validate and appstreamcli.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Outcome of one child process; exitCode stays -1 when the program did not start, timed out or
// ended other than normally, so every check against 0 fails in each of those cases.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts program with env, waits up to timeoutMs (five minutes by default) and collects its output
// as UTF-8; if it does not start, err holds Qt's error text, and on timeout the process is killed
// and err says "timed out", with out left empty in both cases.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 300000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Run r;
    if (!p.waitForStarted()) {
        r.err = p.errorString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // Waiting again after kill lets the child be reaped before the QProcess goes out of scope.
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // After a crash the exit code means nothing, so it is folded into -1 like the other failures.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// A running program's current folder, from /proc.
QString currentFolderOf(qint64 pid)
{
    // /proc/<pid>/cwd is a symbolic link to the process's working directory; the tests poll this
    // until the started program has changed into the folder they expect.
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

// The environment of a packaged Kvistal started by a user whose home is `home`, with
// KVISTAL_HOME set to `kvistalHome` (unset when empty), drawn offscreen.
QProcessEnvironment packagedEnvironment(const QString &home, const QString &kvistalHome = {})
{
    // Starting from the test's own environment keeps PATH and library settings; only HOME,
    // KVISTAL_HOME and the platform are overridden.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Removing the variable, rather than setting it empty, keeps a KVISTAL_HOME in the test's own
    // environment from reaching starts that check the ~/Kvistal default.
    if (kvistalHome.isEmpty())
        env.remove(QStringLiteral("KVISTAL_HOME"));
    else
        env.insert(QStringLiteral("KVISTAL_HOME"), kvistalHome);
    // The offscreen platform lets the window open with no display server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

// QtTest runs the slots in declared order after initTestCase, and all of them share the one .deb,
// its file list and the unpacked root that initTestCase prepares; if initTestCase fails, none of
// the others run.
class TestPackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void nameAndVersionComeFromTheProject();
    void holdsExactlyTheInstalledFiles();
    void programsAreExecutableAndDataIsNot();
    void dependsOnWhatItUses_data();
    void dependsOnWhatItUses();
    void unpackedProgramsRunFromTheRoot();
    void unpackedProgramsUseOnlySystemLibraries();
    void unpackedKvistalSeesTheSystemLayout();
    void packagedStartMakesTheFamilyFolderInHome();
    void packagedStartUsesKvistalHome();
    void packagedStartRefusesAFileAsFamilyFolder();
    void packagedExportReadsTheFamilyFolder();
    void lintianFindsNoErrors();
    void launcherAndMetainfoAreValid();
    void dependenciesResolveInTheArchive();

private:
    // Reads one control field with dpkg-deb -f; an empty string when dpkg-deb fails, so a missing
    // field shows up as a mismatch in the caller's comparison.
    QString field(const QString &name);

    // Holds the .deb, the unpacked root and every folder and file the tests make; it is removed
    // together with the test object.
    QTemporaryDir m_work;
    QString m_deb;
    QString m_root;
    QStringList m_paths; // "./usr/bin/Kvistal", ...
    // dpkg-deb's permission string for each regular file path, e.g. "-rwxr-xr-x".
    QHash<QString, QString> m_modes;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_work.isValid());
    // build-deb packs the tree already built in KV_BUILD without building it again and writes the
    // .deb into the work folder.
    const Run made =
        run(QStringLiteral(KV_SOURCE_DIR "/scripts/build-deb"),
            {QStringLiteral("--no-build"), QStringLiteral("--build-dir"),
             qEnvironmentVariable("KV_BUILD"), QStringLiteral("--out"), m_work.path()});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err + made.out));
    // The last line of the script's standard output is taken as the path of the .deb it made;
    // earlier lines may be progress.
    m_deb = made.out.trimmed().split(QLatin1Char('\n')).last();
    QVERIFY2(QFileInfo(m_deb).isFile(), qPrintable(m_deb));

    const Run listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
    QCOMPARE(listed.exitCode, 0);
    // Each dpkg-deb -c line is mode, owner/group, size, date, time and path, split on runs of
    // spaces, so parts[5] is the path.
    for (const QString &line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // drwxr-xr-x root/root 0 2026-12-15 16:00 ./usr/bin/
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(parts.size() >= 6, qPrintable(line));
        // Every entry, folders included, must be owned by root.
        QCOMPARE(parts[1], QStringLiteral("root/root"));
        // Only regular files (mode starting with '-') are recorded; folders and links stay out of
        // m_paths and m_modes.
        if (parts[0].startsWith(QLatin1Char('-'))) {
            m_paths << parts[5];
            m_modes.insert(parts[5], parts[0]);
        }
    }

    m_root = m_work.filePath(QStringLiteral("root"));
    // dpkg-deb -x only unpacks the file tree; no maintainer scripts run.
    const Run unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
}

QString TestPackage::field(const QString &name)
{
    const Run r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name});
    return r.exitCode == 0 ? r.out.trimmed() : QString();
}

void TestPackage::nameAndVersionComeFromTheProject()
{
    // The architecture the .deb must carry is this machine's, as dpkg names it, e.g. amd64.
    const Run arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QCOMPARE(arch.exitCode, 0);
    // Debian's name_version_architecture.deb form, with the version taken from the build's
    // KVISTAL_VERSION.
    QCOMPARE(QFileInfo(m_deb).fileName(),
             QStringLiteral("kvistal_%1_%2.deb")
                 .arg(QStringLiteral(KVISTAL_VERSION), arch.out.trimmed()));
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("kvistal"));
    QCOMPARE(field(QStringLiteral("Version")), QStringLiteral(KVISTAL_VERSION));
    QCOMPARE(field(QStringLiteral("Architecture")), arch.out.trimmed());
}

void TestPackage::holdsExactlyTheInstalledFiles()
{
    QStringList expected{
        QStringLiteral("./usr/bin/Kvistal"),
        QStringLiteral("./usr/bin/kvrtf"),
        QStringLiteral("./usr/libexec/kvistal/Nyvers"),
        QStringLiteral("./usr/libexec/kvistal/install-decoders"),
        QStringLiteral("./usr/share/applications/kvistal.desktop"),
        QStringLiteral("./usr/share/doc/kvistal/changelog.gz"),
        QStringLiteral("./usr/share/doc/kvistal/copyright"),
        QStringLiteral("./usr/share/icons/hicolor/scalable/apps/kvistal.svg"),
        QStringLiteral("./usr/share/kvistal/kvistal-hjalp.html"),
        QStringLiteral("./usr/share/man/man1/Kvistal.1.gz"),
        QStringLiteral("./usr/share/man/man1/kvrtf.1.gz"),
        QStringLiteral("./usr/share/metainfo/io.github.kvistal.Kvistal.metainfo.xml"),
    };
    // Sorting both lists compares the set of files and not dpkg-deb's listing order; one file too
    // many or too few fails.
    QStringList got = m_paths;
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
    // The help the package brings is the repository's help, byte for byte.
    QFile shipped(m_root + QStringLiteral("/usr/share/kvistal/kvistal-hjalp.html"));
    QFile source(QStringLiteral(KV_SOURCE_DIR "/help/kvistal-hjalp.html"));
    QVERIFY(shipped.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    QCOMPARE(shipped.readAll(), source.readAll());
}

void TestPackage::programsAreExecutableAndDataIsNot()
{
    // std::as_const keeps the Qt container from detaching in the range-based for.
    for (const QString &path : std::as_const(m_paths)) {
        // Anything under usr/bin or usr/libexec counts as a program; every other file, man pages
        // and help included, must be plain readable data.
        const bool program = path.startsWith(QLatin1String("./usr/bin/")) ||
                             path.startsWith(QLatin1String("./usr/libexec/"));
        QCOMPARE(m_modes.value(path),
                 program ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"));
    }
}

void TestPackage::dependsOnWhatItUses_data()
{
    // Each row names a control field and an entry that must appear among its comma-separated
    // entries.
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("package");
    // Found by dpkg-shlibdeps in the programs.
    QTest::newRow("Qt widgets") << "Depends"
                                << "libqt6widgets6";
    QTest::newRow("Qt multimedia") << "Depends"
                                   << "libqt6multimedia6";
    QTest::newRow("Qt network") << "Depends"
                                << "libqt6network6";
    QTest::newRow("Qt printing") << "Depends"
                                 << "libqt6printsupport6";
    QTest::newRow("zlib") << "Depends"
                          << "zlib1g";
    QTest::newRow("C library") << "Depends"
                               << "libc6";
    // Loaded at run time only, so named by the package.
    QTest::newRow("Swedish Qt texts") << "Depends"
                                      << "qt6-translations-l10n";
    QTest::newRow("GStreamer base") << "Depends"
                                    << "gstreamer1.0-plugins-base";
    QTest::newRow("GStreamer good") << "Depends"
                                    << "gstreamer1.0-plugins-good";
    // The RTF reader's private Qt interface holds for the one Qt it was built against.
    QTest::newRow("Qt's exact version") << "Depends"
                                        << "qt6-base-abi (= " QT_VERSION_STR ")";
    QTest::newRow("CA store for https") << "Depends"
                                        << "ca-certificates";
    // An alternative is matched as one whole entry, so both names and their order must match the
    // field.
    QTest::newRow("7-Zip") << "Recommends"
                           << "p7zip-full | 7zip";
    QTest::newRow("libav") << "Recommends"
                           << "gstreamer1.0-libav";
}

void TestPackage::dependsOnWhatItUses()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, package);
    const QString value = field(fieldName);
    // Splitting on ", " keeps "a | b" alternatives as a single entry; entries with a version
    // constraint in parentheses match through the prefix check below.
    const QStringList entries = value.split(QStringLiteral(", "));
    const bool found = std::any_of(entries.begin(), entries.end(), [&](const QString &e) {
        // Matching package plus " (" rather than any prefix keeps libqt6widgets6 from matching a
        // longer package name that merely starts with it.
        return e == package || e.startsWith(package + QStringLiteral(" ("));
    });
    QVERIFY2(found, qPrintable(fieldName + QStringLiteral(": ") + value));
    // Nothing for building is asked of the family's computer.
    QVERIFY2(!value.contains(QLatin1String("-dev")), qPrintable(value));
}

void TestPackage::unpackedProgramsRunFromTheRoot()
{
    const QString demo = m_work.filePath(QStringLiteral("demo"));
    const Run made =
        run(m_root + QStringLiteral("/usr/bin/Kvistal"), {QStringLiteral("--make-demo"), demo});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    QVERIFY(QFileInfo(demo + QStringLiteral("/Kvdata/Noder.dat")).isFile());

    // Every text of the demo family reads; one of them is the graduation.
    int texts = 0;
    bool graduation = false;
    // Every file named Text.txt at any depth under Kvdata is one text of the demo family, and each
    // is read back with the unpacked kvrtf.
    QDirIterator it(demo + QStringLiteral("/Kvdata"), {QStringLiteral("Text.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const Run text =
            run(m_root + QStringLiteral("/usr/bin/kvrtf"), {QStringLiteral("text"), it.next()});
        // The first text kvrtf cannot read ends the test.
        QVERIFY2(text.exitCode == 0, qPrintable(text.err));
        graduation |= text.out.contains(
            QStringLiteral("Anna Maria tog studenten från Katedralskolan i Linköping"));
        ++texts;
    }
    // At least two texts are required, so an empty or one-text family fails even if that one text
    // were the graduation.
    QVERIFY(texts > 1);
    QVERIFY(graduation);
}

void TestPackage::unpackedProgramsUseOnlySystemLibraries()
{
    for (const QString &program :
         {QStringLiteral("/usr/bin/Kvistal"), QStringLiteral("/usr/bin/kvrtf"),
          QStringLiteral("/usr/libexec/kvistal/Nyvers")}) {
        // ldd lists each shared library the program would load and prints "not found" for any it
        // cannot resolve.
        const Run ldd = run(QStringLiteral("ldd"), {m_root + program});
        QVERIFY2(ldd.exitCode == 0, qPrintable(ldd.err));
        QVERIFY2(!ldd.out.contains(QLatin1String("not found")), qPrintable(ldd.out));
        // A source or build tree path in the listing would mean a library is loaded from there
        // rather than from the system.
        QVERIFY2(!ldd.out.contains(QStringLiteral(KV_SOURCE_DIR)), qPrintable(ldd.out));
        QVERIFY2(!ldd.out.contains(qEnvironmentVariable("KV_BUILD")), qPrintable(ldd.out));
    }
}

void TestPackage::unpackedKvistalSeesTheSystemLayout()
{
    const Run help = run(m_root + QStringLiteral("/usr/bin/Kvistal"), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // The unpacked program's help must name ~/Kvistal as its family folder, while the build tree's
    // program, checked below, must not.
    QVERIFY2(help.out.contains(QLatin1String("~/Kvistal")), qPrintable(help.out));
    const Run version =
        run(m_root + QStringLiteral("/usr/bin/Kvistal"), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The whole output is compared, trailing newline included.
    QCOMPARE(version.out, QStringLiteral("Kvistal " KVISTAL_VERSION "\n"));
    // The build tree's program is an installation folder of its own.
    const Run built = run(qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/Kvistal"),
                          {QStringLiteral("--help")});
    QCOMPARE(built.exitCode, 0);
    QVERIFY2(!built.out.contains(QLatin1String("~/Kvistal")), qPrintable(built.out));
}

void TestPackage::packagedStartMakesTheFamilyFolderInHome()
{
    // A fresh user: ~/Kvistal is made, private, and the program works in it (asking for the
    // owner's names there).
    const QString home = m_work.filePath(QStringLiteral("home"));
    // A fresh, empty home used only by this test.
    QVERIFY(QDir().mkpath(home));
    QProcess kvistal;
    kvistal.setProcessEnvironment(packagedEnvironment(home));
    // Starting in the work folder lets the last check see that nothing was written where the
    // program was started.
    kvistal.setWorkingDirectory(m_work.path());
    kvistal.start(m_root + QStringLiteral("/usr/bin/Kvistal"), {});
    QVERIFY(kvistal.waitForStarted());
    const QString family = home + QStringLiteral("/Kvistal");
    // Polls for up to 30 seconds until the program's working directory is ~/Kvistal, which shows
    // both that the folder exists and that the program moved into it.
    QTRY_COMPARE_WITH_TIMEOUT(currentFolderOf(kvistal.processId()), family, 30000);
    struct stat st {
    };
    // Masking with 0777 keeps only the permission bits; 0700 means only the owner may read, write
    // or enter.
    QCOMPARE(::stat(QFile::encodeName(family).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    // The program is ended by force, so the check below sees only what its start wrote.
    kvistal.kill();
    kvistal.waitForFinished();
    // Nothing was put where it was started.
    QVERIFY(!QFileInfo::exists(m_work.filePath(QStringLiteral("Kvistal.ini"))));
}

void TestPackage::packagedStartUsesKvistalHome()
{
    // KVISTAL_HOME names the family: the demo family opens, and the window works in its data.
    const QString demo = m_work.filePath(QStringLiteral("demo-home"));
    QCOMPARE(run(m_root + QStringLiteral("/usr/bin/Kvistal"), {QStringLiteral("--make-demo"), demo})
                 .exitCode,
             0);
    QProcess kvistal;
    // HOME points to a folder never made, so a start that ignored KVISTAL_HOME would leave
    // other-home/Kvistal behind, which the last check rejects.
    kvistal.setProcessEnvironment(
        packagedEnvironment(m_work.filePath(QStringLiteral("other-home")), demo));
    kvistal.start(m_root + QStringLiteral("/usr/bin/Kvistal"), {});
    QVERIFY(kvistal.waitForStarted());
    // The program works in the family's Kvdata folder, not in the family folder itself.
    QTRY_COMPARE_WITH_TIMEOUT(currentFolderOf(kvistal.processId()),
                              demo + QStringLiteral("/Kvdata"), 30000);
    // A request to end from outside closes it the ordinary way.
    ::kill(pid_t(kvistal.processId()), SIGTERM);
    QVERIFY(kvistal.waitForFinished(30000));
    QCOMPARE(kvistal.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo::exists(m_work.filePath(QStringLiteral("other-home/Kvistal"))));
}

void TestPackage::packagedStartRefusesAFileAsFamilyFolder()
{
    // ~/Kvistal is a file: it is said (on the terminal, and in a box) and left as it is.
    const QString home = m_work.filePath(QStringLiteral("home-with-file"));
    QVERIFY(QDir().mkpath(home));
    QFile file(home + QStringLiteral("/Kvistal"));
    // The four bytes written here are what the last check expects to find unchanged.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
    file.close();
    QProcess kvistal;
    kvistal.setProcessEnvironment(packagedEnvironment(home));
    kvistal.start(m_root + QStringLiteral("/usr/bin/Kvistal"), {});
    QVERIFY(kvistal.waitForStarted());
    QByteArray said;
    // Standard error is appended as it arrives while polling, so text read in earlier rounds is
    // kept; the loop waits up to 30 seconds for the message.
    QTRY_VERIFY_WITH_TIMEOUT((said += kvistal.readAllStandardError()).contains("ingen mapp"),
                             30000);
    // The message must also name the offending path.
    QVERIFY2(said.contains(QFile::encodeName(home + QStringLiteral("/Kvistal"))), said.constData());
    kvistal.kill(); // the box waits for OK
    kvistal.waitForFinished();
    // The file was closed above, so it can be opened again to check its content.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("mine"));
}

void TestPackage::packagedExportReadsTheFamilyFolder()
{
    // The family comes from KVISTAL_HOME; the file named goes where the command is given.
    const QString demo = m_work.filePath(QStringLiteral("demo-export"));
    QCOMPARE(run(m_root + QStringLiteral("/usr/bin/Kvistal"), {QStringLiteral("--make-demo"), demo})
                 .exitCode,
             0);
    const QString there = m_work.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(there));
    QProcess kvistal;
    kvistal.setProcessEnvironment(
        packagedEnvironment(m_work.filePath(QStringLiteral("other-home")), demo));
    // The export's file name is relative, so it must land in this working folder and nowhere else.
    kvistal.setWorkingDirectory(there);
    kvistal.start(m_root + QStringLiteral("/usr/bin/Kvistal"),
                  {QStringLiteral("--export-gedcom"), QStringLiteral("slakten.ged")});
    // The export opens no window and must end by itself within two minutes.
    QVERIFY(kvistal.waitForFinished(120000));
    QVERIFY2(kvistal.exitCode() == 0, kvistal.readAllStandardError().constData());
    QFile ged(there + QStringLiteral("/slakten.ged"));
    QVERIFY(ged.open(QIODevice::ReadOnly));
    const QByteArray text = ged.readAll();
    // The file starts with the UTF-8 byte order mark followed by the GEDCOM header record.
    QVERIFY(text.startsWith("\xEF\xBB\xBF"
                            "0 HEAD"));
    // This text from the demo family shows the data came from the folder named by KVISTAL_HOME.
    QVERIFY(text.contains("Katedralskolan"));
}

void TestPackage::lintianFindsNoErrors()
{
    // --fail-on error makes lintian's exit code fail only for errors; --tag-display-limit 0 prints
    // every repeat of a tag.
    const Run lintian = run(QStringLiteral("lintian"),
                            {QStringLiteral("--fail-on"), QStringLiteral("error"),
                             QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb});
    // The full report, warnings included, is logged even when the test passes.
    qInfo().noquote() << lintian.out;
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.out + lintian.err));
    // Besides the exit code, any line starting "E: " fails; MultilineOption makes ^ match at the
    // start of each line.
    QVERIFY2(!QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)
                  .match(lintian.out)
                  .hasMatch(),
             qPrintable(lintian.out));
}

void TestPackage::launcherAndMetainfoAreValid()
{
    const Run desktop = run(QStringLiteral("desktop-file-validate"),
                            {m_root + QStringLiteral("/usr/share/applications/kvistal.desktop")});
    // Hints (two main categories, as the launcher of ./run has) are allowed, nothing more.
    QVERIFY2(desktop.exitCode == 0 && !desktop.out.contains(QLatin1String("error:")) &&
                 !desktop.out.contains(QLatin1String("warning:")),
             qPrintable(desktop.out + desktop.err));
    // --no-net keeps appstreamcli from network checks, so the result depends on the file alone.
    const Run appstream = run(
        QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"),
         m_root + QStringLiteral("/usr/share/metainfo/io.github.kvistal.Kvistal.metainfo.xml")});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out + appstream.err));
}

void TestPackage::dependenciesResolveInTheArchive()
{
    // apt decides as on a computer where nothing is installed yet: every package the .deb
    // depends on, and theirs, must be found in the archive this computer knows.
    if (QDir(QStringLiteral("/var/lib/apt/lists"))
            .entryList({QStringLiteral("*_Packages*")})
            .isEmpty())
        QSKIP("apt has no package lists here (apt-get update was never run)");
    // An empty dpkg status file makes apt see a computer with nothing installed.
    QFile status(m_work.filePath(QStringLiteral("empty-status")));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    // --simulate only prints what apt would do, Debug::NoLocking=1 lets it run without taking the
    // apt lock, and the .deb is given as a local file to install.
    const Run apt = run(QStringLiteral("apt-get"),
                        {QStringLiteral("install"), QStringLiteral("--simulate"),
                         QStringLiteral("--no-install-recommends"), QStringLiteral("-o"),
                         QStringLiteral("Debug::NoLocking=1"), QStringLiteral("-o"),
                         QStringLiteral("Dir::State::status=") + status.fileName(), m_deb});
    QVERIFY2(apt.exitCode == 0, qPrintable(apt.out + apt.err));
    // Each planned install is an "Inst <name> " line; the trailing space keeps a longer package
    // name from matching.
    QVERIFY2(apt.out.contains(QLatin1String("Inst kvistal ")), qPrintable(apt.out));
    // One package of each kind is checked: found in the programs, named by the package, and a
    // GStreamer plugin set.
    for (const QString &needed :
         {QStringLiteral("libqt6widgets6"), QStringLiteral("qt6-translations-l10n"),
          QStringLiteral("gstreamer1.0-plugins-good")})
        QVERIFY2(apt.out.contains(QStringLiteral("Inst %1 ").arg(needed)), qPrintable(needed));
}

// Runs the tests under a QCoreApplication without GUI; the started programs get their own
// offscreen platform.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
