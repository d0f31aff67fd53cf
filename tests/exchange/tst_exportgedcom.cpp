// The export as the user meets it: the menu's save dialog and progress, the command line of
// the real program, and the file read by a real family-tree program (Gramps).

#include "FailingDevice.h"
#include "FamilyFixture.h"
#include "FifoGuard.h"
#include "GedcomParse.h"
#include "KvistalProcess.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "ExportGedcom.h"
#include "GedZip.h"
#include "GedcomExport.h"

#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{

using kvtest::kvistal;
using kvtest::Run;
using kvtest::runKvistal;

// The owner's names written here end up on the first INDI; commandLine expects "Åsa /Lindqvist/"
// from FullName when this file exists.
bool writeSettings(const QString &programFolder)
{
    return WriteFile(
        programFolder + QStringLiteral("/Kvistal.ini"),
        QStringLiteral("[Owner]\nFirstName=Åsa\nFullName=Åsa Lindqvist\n[Update]\nFolderAddress=\n")
            .toUtf8());
}

// Maps each plain name to "BIRT date;DEAT date", leaving a part empty when that event is missing
// (e.g. "BIRT 1950;"); people with the same plain name collapse, and the later one wins.
QMap<QString, QString> datesByPerson(const GedFile &file)
{
    QMap<QString, QString> out;
    for (const GedNode *indi : file.recordsOf(QStringLiteral("INDI"))) {
        QStringList dates;
        for (const QString &tag : {QStringLiteral("BIRT"), QStringLiteral("DEAT")}) {
            const GedNode *e = indi->child(tag);
            dates << (e ? tag + QLatin1Char(' ') + e->childValue(QStringLiteral("DATE"))
                        : QString());
        }
        out.insert(PlainName(indi), dates.join(QLatin1Char(';')));
    }
    return out;
}

// TYPE values in file order, so the comparison also checks that Gramps keeps the order of the
// events.
QMap<QString, QStringList> eventsByPerson(const GedFile &file)
{
    QMap<QString, QStringList> out;
    for (const GedNode *indi : file.recordsOf(QStringLiteral("INDI"))) {
        QStringList events;
        for (const GedNode *e : indi->all(QStringLiteral("EVEN")))
            events << e->childValue(QStringLiteral("TYPE"));
        out.insert(PlainName(indi), events);
    }
    return out;
}

// Each media record's file, as an absolute canonical path.
QStringList mediaFiles(const GedFile &file, const QString &base)
{
    // A relative FILE is resolved against base; canonicalFilePath gives an empty string for a file
    // that does not exist, which grampsImportsTheDemoFamily checks for.
    QStringList out;
    for (const GedNode *obje : file.recordsOf(QStringLiteral("OBJE")))
        out << QFileInfo(QDir(base).filePath(obje->childValue(QStringLiteral("FILE"))))
                   .canonicalFilePath();
    out.sort();
    return out;
}

} // namespace

class TestExportGedcom : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run: the fixture family lives in "prog", exports go to "ut", and
    // tests share these files, so later rows see files left by earlier ones.
    QTemporaryDir m_dir;
    QString program() const { return m_dir.filePath(QStringLiteral("prog")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The family must be written before the settings and before any test runs the program on
        // it.
        QVERIFY(fixture::WriteFamily(program()));
        QVERIFY(writeSettings(program()));
        // Fails early when KV_BUILD does not lead to the built program.
        QVERIFY(QFileInfo::exists(kvistal()));
    }

    void commandLine_data()
    {
        // Each row gives the arguments, whether to run in the family's folder or in the empty
        // "tom" folder, the exit code, and the text that stdout (for 0) or stderr must start with.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withFamily");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Targets are relative to the working folder, so "../ut/släkten.ged" from prog or from tom
        // both land in m_dir/ut.
        QTest::newRow("ged") << QStringList{"--export-gedcom", "../ut/släkten.ged"} << true << 0
                             << "Släkten är exporterad till";
        QTest::newRow("gdz") << QStringList{"--export-gedcom", "../ut/släkten.gdz"} << true << 0
                             << "Släkten är exporterad till";
        QTest::newRow("no file") << QStringList{"--export-gedcom"} << true << 2 << "Användning:";
        QTest::newRow("two files")
            << QStringList{"--export-gedcom", "a.ged", "b.ged"} << true << 2 << "Användning:";
        QTest::newRow("wrong suffix") << QStringList{"--export-gedcom", "../ut/släkten.zip"} << true
                                      << 1 << "Filnamnet måste sluta på .ged";
        QTest::newRow("no family") << QStringList{"--export-gedcom", "../ut/tom.ged"} << false << 1
                                   << "Det finns ingen släkt att exportera i";
        QTest::newRow("help") << QStringList{"--export-gedcom", "--help"} << true << 0
                              << "Användning:";
        QTest::newRow("an option for the file")
            << QStringList{"--export-gedcom", "--tyst"} << true << 2 << "Användning:";
        QTest::newRow("no settings file") << QStringList{"--export-gedcom", "../ut/utan-ini.ged"}
                                          << true << 0 << "Släkten är exporterad till";
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withFamily);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Made before the run so the relative targets have a folder to land in.
        QVERIFY(QDir().mkpath(m_dir.filePath("ut")));
        const QString folder = withFamily ? program() : m_dir.filePath("tom");
        QVERIFY(QDir().mkpath(folder));
        // Without Kvistal.ini the root keeps the name the tree store holds.
        const bool withSettings = QTest::currentDataTag() != QLatin1String("no settings file");
        const QString ini = program() + "/Kvistal.ini";
        if (!withSettings)
            QVERIFY(QFile::rename(ini, ini + ".undan"));
        const Run run = runKvistal(folder, args);
        if (!withSettings)
            QVERIFY(QFile::rename(ini + ".undan", ini));
        QCOMPARE(run.exitCode, exitCode);
        // On success the message is on stdout, otherwise on stderr; both are printed when it
        // fails.
        QVERIFY2((exitCode == 0 ? run.out : run.err).startsWith(message),
                 qPrintable(run.out + run.err));
        // "\n\r" is the line break the dialog's message box uses; terminal output must not carry
        // it.
        QVERIFY2(!run.out.contains("\n\r") && !run.err.contains("\n\r"),
                 "plain line breaks on a terminal");
        // "help" exits 0 but writes no file, so there is nothing to read.
        if (exitCode != 0 || QTest::currentDataTag() == QLatin1String("help"))
            return;
        const QString target = QDir(folder).absoluteFilePath(args[1]);
        QByteArray bytes = ReadFile(target);
        // The .gdz archive is read through unzip -p, taking only its "gedcom.ged" member; this
        // needs unzip on PATH.
        if (target.endsWith(".gdz")) {
            QProcess unzip;
            unzip.start("unzip", {"-p", target, "gedcom.ged"});
            QVERIFY(unzip.waitForFinished(60000));
            bytes = unzip.readAllStandardOutput();
        }
        // CONC is allowed only for a plain .ged file; the GEDCOM inside a .gdz must do without it.
        const GedFile file = ParseGedcom(bytes, target.endsWith(".ged"));
        QVERIFY2(file.errors.isEmpty(), qPrintable(file.errors.join('\n')));
        // The owner's names come from Kvistal.ini, when there is one.
        QCOMPARE(file.recordsOf("INDI").first()->childValue("NAME"),
                 withSettings ? QStringLiteral("Åsa /Lindqvist/") : QStringLiteral("Åsa"));
        // The fixture holds thirteen people: Åsa, Bo, Anna Maria, Olle, Per, Lisa, Sven, Kalle,
        // Nils, Greta, Karin, Elsa and Erik.
        QCOMPARE(file.recordsOf("INDI").size(), 13);
    }

    // A disk that fills up while the media are packed: a clear message, exit code 1, the
    // file that was there before kept, and nothing else left behind.
    void fullDiskKeepsTheOldFile()
    {
        const QString disk = m_dir.filePath("liten-disk");
        QVERIFY(QDir().mkpath(disk));
        // Inside a private mount namespace the script mounts a 256 KiB tmpfs over the folder,
        // plants an old archive, exports onto it, prints the exit code, then lists the folder and
        // prints the file; exit 99 means the mount failed.
        const QString script = QStringLiteral("mount -t tmpfs -o size=256k tmpfs '%1' || exit 99\n"
                                              "printf 'det gamla arkivet' > '%1/släkten.gdz'\n"
                                              "cd '%2' && env -u DISPLAY -u QT_QPA_PLATFORM '%3' "
                                              "--export-gedcom '%1/släkten.gdz'\n"
                                              "echo \"rc=$?\"\n"
                                              "ls -A '%1'; cat '%1/släkten.gdz'\n")
                                   .arg(disk, program(), kvistal());
        QProcess p;
        p.start("unshare", {"-m", "sh", "-c", script});
        QVERIFY(p.waitForFinished(120000));
        // Without root, unshare or mount fails, and the test is skipped rather than failed.
        if (p.exitCode() == 99 || p.exitStatus() != QProcess::NormalExit)
            QSKIP("no private mount namespace with a small tmpfs here (needs root)");
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(out.contains("rc=1\n"), qPrintable(out + err));
        QVERIFY2(err.contains("Kunde inte skriva arkivet"), qPrintable(err));
        QVERIFY2(err.contains("No space left on device"), qPrintable(err));
        // printf writes no newline, so the output ends exactly with the old content; ls -A lists
        // only the archive, so no temporary file is left behind.
        QVERIFY2(out.endsWith("rc=1\nsläkten.gdz\ndet gamla arkivet"), qPrintable(out));
    }

    // The same on a failing device, without root: a write, the sync or the rename fails;
    // the export says so with the system's text and the earlier file stays as it was.
    void failingDeviceKeepsTheOldFile_data()
    {
        // Each row gives which AtomicFile call fails and on which of its calls, the kind of error
        // injected, and the start of the expected message.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const QString archive = QStringLiteral("Kunde inte skriva arkivet");
        const QString gedcom = QStringLiteral("Kunde inte skriva GEDCOM-filen");
        QTest::newRow("gdz, disk full at once") << "släkten.gdz" << int(AtomicFileCall::Write) << 1
                                                << int(FailingDevice::NoSpace) << archive;
        QTest::newRow("gdz, disk full among the media")
            << "släkten.gdz" << int(AtomicFileCall::Write) << 4 << int(FailingDevice::Full)
            << archive;
        QTest::newRow("gdz, sync fails") << "släkten.gdz" << int(AtomicFileCall::Sync) << 1
                                         << int(FailingDevice::IoError) << archive;
        QTest::newRow("gdz, not renamed") << "släkten.gdz" << int(AtomicFileCall::Rename) << 1
                                          << int(FailingDevice::IoError) << archive;
        QTest::newRow("ged, EIO writing") << "släkten.ged" << int(AtomicFileCall::Write) << 1
                                          << int(FailingDevice::IoError) << gedcom;
        QTest::newRow("ged, close fails") << "släkten.ged" << int(AtomicFileCall::Close) << 1
                                          << int(FailingDevice::IoError) << gedcom;
    }
    void failingDeviceKeepsTheOldFile()
    {
        QFETCH(QString, name);
        QFETCH(int, call);
        QFETCH(int, nth);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QTemporaryDir out;
        const QString target = out.filePath(name);
        QVERIFY(WriteFile(target, "det gamla arkivet"));
        kv::GedcomExportRequest request;
        request.programFolder = program();
        request.ownerFirstName = QStringLiteral("Åsa");
        request.ownerFullName = QStringLiteral("Åsa Lindqvist");
        request.target = target;
        QString error;
        {
            // The device lives only in this block; fired() is checked while it is still active,
            // and the file checks below run after it is gone.
            FailingDevice device(AtomicFileCall(call), nth, FailingDevice::Kind(kind));
            try {
                // A failed export throws DataError; if it returned instead, error would stay empty
                // and the startsWith check would fail.
                kv::ExportGedcom(request);
            } catch (const kv::DataError &e) {
                error = e.message();
            }
            QVERIFY(device.fired());
        }
        QVERIFY2(error.startsWith(message), qPrintable(error));
        const int err = FailingDevice::errorOf(FailingDevice::Kind(kind));
        // errorOf gives the errno for the kind, and the message must contain the system's own text
        // for it in the local encoding.
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(err))), qPrintable(error));
        // Hidden is included so a dot-named temporary file left over would also show up and fail
        // the comparison.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QCOMPARE(ReadFile(target), QByteArray("det gamla arkivet"));
    }

    // The menu item: save dialog, progress while the media are packed, the summary.
    void dialogExportsWithProgress()
    {
        const QString target = m_dir.filePath("ut/från menyn.gdz");
        ScriptedPrompts prompts;
        // The file dialog answers with the target, and then exactly one message box is accepted.
        prompts.file(target).box(QString());
        bool progressSeen = false;
        QTimer watch; // looks for the progress dialog while the export runs
        // A zero-interval timer fires whenever the event loop is idle, so it only sees the
        // progress dialog if the export runs the event loop; once progressSeen is true it stays
        // true.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                progressSeen =
                    progressSeen || (w->objectName() == "ExportProgress" && w->isVisible());
        });
        watch.start(0);
        ExportFamilyDialog(nullptr, program(), {"Åsa", "Åsa Lindqvist", QString()});
        watch.stop();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.log.first(), QStringLiteral("file: Exportera släkten (GEDCOM)"));
        QVERIFY(progressSeen);
        QCOMPARE(prompts.boxes.size(), 1);
        QVERIFY2(prompts.boxes[0].text.startsWith("Släkten är exporterad till\n\r"),
                 qPrintable(prompts.boxes[0].text));
        // Five media files: Anna Maria's portrait, two pictures, a film and a sound; Åsa's
        // 100-byte portrait is not counted, and the listed borta.jpg is the missing one.
        QVERIFY(prompts.boxes[0].text.contains("13 personer, 6 familjer, 5 mediefiler."));
        QVERIFY(prompts.boxes[0].text.contains("1 filer saknas och kom inte med:"));
        QProcess unzip;
        // unzip -t checks every member's checksum and exits 0 only for a sound archive.
        unzip.start("unzip", {"-t", target});
        QVERIFY(unzip.waitForFinished(60000));
        QCOMPARE(unzip.exitCode(), 0);
    }

    void dialogAnswers_data()
    {
        // answer is relative to m_dir and is empty for a cancelled dialog; written is the file
        // expected afterwards, and box is the start of the message box, empty when no box is
        // expected.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("box");
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << "";
        QTest::newRow("no suffix gives .ged") << "ut/utan ändelse"
                                              << "ut/utan ändelse.ged"
                                              << "Släkten är exporterad till";
        QTest::newRow("wrong suffix") << "ut/släkten.doc"
                                      << ""
                                      << "Filnamnet måste sluta på .ged";
        QTest::newRow("inside the data folder") << "prog/Kvdata/släkten.ged"
                                                << ""
                                                << "Exporten kan inte sparas i datamappen";
    }

    void dialogAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QString, box);
        ScriptedPrompts prompts;
        // An empty path stands for the user cancelling the save dialog.
        prompts.file(answer.isEmpty() ? QString() : m_dir.filePath(answer));
        // A box is scripted only for rows that expect one, so an unexpected box fails
        // prompts.done().
        if (!box.isEmpty())
            prompts.box(QString());
        ExportFamilyDialog(nullptr, program(), {"Åsa", "Åsa Lindqvist", QString()});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        if (!box.isEmpty())
            QVERIFY2(prompts.boxes.value(0).text.startsWith(box),
                     qPrintable(prompts.boxes.value(0).text));
        if (!written.isEmpty())
            QVERIFY(ParseGedcom(ReadFile(m_dir.filePath(written)), true).errors.isEmpty());
        // Checked after every row, so the "inside the data folder" row must be refused before any
        // file is written.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("prog/Kvdata/släkten.ged")));
    }

    // The demo family exported by the real program and imported by Gramps: everything it
    // read comes back in its own export.
    void grampsImportsTheDemoFamily()
    {
        const QString gramps = QStandardPaths::findExecutable("gramps");
        if (gramps.isEmpty())
            QSKIP("Gramps is not installed (scripts/install-deps installs it)");
        if (QStandardPaths::findExecutable("convert").isEmpty())
            QSKIP("ImageMagick's convert makes the demo family's pictures and is not installed");
        const QString demo = m_dir.filePath("demo");
        QProcess make;
        // The demo family is built by the fixture script into its own folder, apart from the
        // fixture family used by the other tests.
        make.start("python3", {qEnvironmentVariable("KV_FIXTURES") + "/make-demo-family.py", demo});
        QVERIFY(make.waitForFinished(120000));
        QCOMPARE(make.exitCode(), 0);

        const QString home = m_dir.filePath("gramps-hem");
        QVERIFY(QDir().mkpath(home));
        const QString ged = home + "/demo.ged";
        // The export lands in Gramps' HOME, so relative media paths resolve the same way for both
        // programs.
        const Run run = runKvistal(demo, {"--export-gedcom", ged});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const GedFile ours = ParseGedcom(ReadFile(ged), true);
        QVERIFY2(ours.errors.isEmpty(), qPrintable(ours.errors.join('\n')));
        // The demo family has seven persons and four media records.
        QCOMPARE(ours.recordsOf("INDI").size(), 7);
        QCOMPARE(ours.recordsOf("OBJE").size(), 4);

        // Gramps keeps its trees under GRAMPSHOME and finds relative media from HOME: both
        // point into the test's folder, beside the file.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("GRAMPSHOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        // -y answers yes to questions, -C creates a tree named Kvistal, -i imports our file, and
        // -e writes Gramps' own export for the comparison.
        p.start(gramps, {"-y", "-C", "Kvistal", "-i", ged, "-e", home + "/tillbaka.ged"});
        QVERIFY(p.waitForFinished(300000));
        const QString log = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(log));
        // A zero exit alone is not enough; the import report must also show that nothing was
        // rejected.
        QVERIFY2(log.contains("GEDCOM import report: No errors detected"), qPrintable(log));

        const GedFile back = ParseGedcom(ReadFile(home + "/tillbaka.ged"), true);
        QVERIFY2(back.errors.isEmpty(), qPrintable(back.errors.join('\n')));
        QCOMPARE(datesByPerson(back), datesByPerson(ours));
        QCOMPARE(FamilyShapes(back), FamilyShapes(ours));
        QCOMPARE(eventsByPerson(back), eventsByPerson(ours));
        const QStringList media = mediaFiles(ours, home);
        // An empty entry would mean a FILE in our export does not point at an existing file.
        QVERIFY(!media.contains(QString()));
        // Gramps' export must point at the same files once both lists are made canonical.
        QCOMPARE(mediaFiles(back, home), media);
    }

    // A FIFO that takes a media file's place while the archive is made is refused unread:
    // the export says so instead of waiting for a writer that never comes.
    void fifoInAMediaFilesPlaceIsRefused()
    {
        QTemporaryDir dir;
        FifoGuard fifos(std::chrono::seconds(10));
        const QString film = dir.filePath(QStringLiteral("kvallsrodd.avi"));
        // The FIFO stands at the path the film would have.
        QVERIFY(fifos.make(film));
        AtomicFile out(dir.filePath(QStringLiteral("släkten.gdz")));
        QVERIFY(out.open());
        kv::ZipWriter zip(out);
        // addFile must fail, and released() must stay false, while the error text carries both the
        // reason and the path of the file.
        QVERIFY(!zip.addFile(QStringLiteral("media/kvallsrodd.avi"), film));
        QVERIFY(!fifos.released());
        QVERIFY2(zip.errorString().contains(QStringLiteral("Det är ingen vanlig fil.")),
                 qPrintable(zip.errorString()));
        QVERIFY2(zip.errorString().contains(film), qPrintable(zip.errorString()));
    }
};

// QTEST_MAIN supplies main, and with Qt Widgets linked it creates the QApplication that the dialog
// tests' top-level widgets need.
QTEST_MAIN(TestExportGedcom)
#include "tst_exportgedcom.moc"
