// The backup with the real 7-Zip on a temporary installation whose path holds blanks and
// å ä ö, and the offer to install the decoders with a stand-in installer.

#include "Backup.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDate>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{
// The three choices joined by "|". The tests pick 1 for everything, 2 for data files and 3 for
// Avbryt, and pick 0 for Esc.
const QString Choices = QStringLiteral(
    "Backup på allt ! Även programfiler ! (tar lång tid)|Backup på data filer (tar lite mindre "
    "tid)|Avbryt");

// The same seed gives the same bytes, so every run builds the same files; random bytes also keep
// 7-Zip from shrinking them much.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &c : b)
        c = char(random.bounded(256));
    return b;
}

// The backup's progress window while it is shown.
QWidget *visibleProgressWindow()
{
    // Searches all top-level widgets by object name; returns nullptr while no such window is
    // visible.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->objectName() == QLatin1String("BackupProgress") && w->isVisible())
            return w;
    return nullptr;
}

// Owner read, write and execute only; returns false if either the write or the permission change
// fails.
bool writeProgram(const QString &path, const QByteArray &script)
{
    return WriteFile(path, script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs the real 7-Zip; its exit code, and its output in `out`.
int sevenZip(const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("7z"), arguments);
    // Waits at most two minutes. A timeout or a crash gives -1, so callers that compare with 0
    // fail.
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The archive's entries as 7-Zip lists them.
QStringList archiveEntries(const QString &archive)
{
    QByteArray out;
    // On failure a single marker entry is returned, so a comparison with the expected list fails
    // visibly.
    if (sevenZip({QStringLiteral("l"), QStringLiteral("-slt"), archive}, &out) != 0)
        return {QStringLiteral("<cannot list>")};
    QStringList entries;
    bool inEntries = false;
    // "Path = " lines before the dashed line describe the archive itself, and only those after it
    // are entries; the path starts at offset 7, the length of "Path = ".
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("----------"))
            inEntries = true;
        else if (inEntries && line.startsWith("Path = "))
            entries << QString::fromUtf8(line.mid(7).trimmed());
    }
    entries.sort();
    return entries;
}

// Every file and folder under `root`, relative, sorted; files with their bytes.
QMap<QString, QByteArray> treeOf(const QString &root, const QStringList &only = {})
{
    QMap<QString, QByteArray> tree;
    // Hidden entries and folders are included, and folders map to "<folder>", so an empty folder
    // such as bem0/filmer counts as well.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        // With `only`, a path is kept when its first component is listed: for {"Kvdata"},
        // "Kvdata/Nod1/1.jpg" is kept and "Kvistal.ini" is not.
        if (!only.isEmpty() && !only.contains(rel.section(QLatin1Char('/'), 0, 0)))
            continue;
        tree.insert(rel, it.fileInfo().isDir() ? QByteArray("<folder>") : ReadFile(path));
    }
    return tree;
}
} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_program; // the installation
    // A folder outside the installation, where chosen archives are saved.
    QString m_elsewhere;
    // Counts runs across data rows, because m_tmp lives for the whole test case, so saved,
    // unpacked and marker names stay unique.
    int m_runs = 0;

    QString archivePath() const { return kv::BackupArchivePath(m_program); }
    QString target(const QString &name) const { return m_elsewhere + QLatin1Char('/') + name; }

    // A fresh installation: programs, settings, the family's data, and two old backups.
    // Where a backup left in the folder is kept.
    QString keptPath() const
    {
        // The dated name that a backup left in the program folder gets, using today's date in ISO
        // form.
        return m_program +
               QStringLiteral("/Hembackup %1.zip").arg(QDate::currentDate().toString(Qt::ISODate));
    }

    void makeInstallation()
    {
        // init() calls this before every test function and data row, so anything left by the last
        // test, including test-written 7z scripts, goes first.
        QDir(m_program).removeRecursively();
        QVERIFY(WriteFile(m_program + "/Kvistal", randomBytes(200000, 1)));
        QVERIFY(WriteFile(m_program + "/Nyvers", randomBytes(50000, 2)));
        QVERIFY(WriteFile(m_program + "/Kvistal.ini", "[Owner]\nFirstName=Åsa\n"));
        QVERIFY(WriteFile(m_program + "/Kvdata/Noder.dat", "Åsa\r\n"));
        QVERIFY(WriteFile(m_program + "/Kvdata/Ndata.dat", randomBytes(3000, 3)));
        QVERIFY(WriteFile(m_program + "/Kvdata/Nod1/1.jpg", randomBytes(9000, 4)));
        QVERIFY(WriteFile(m_program + "/Kvdata/Nod1/bem0/Text.txt", "{\\rtf1 Sommar}"));
        QVERIFY(WriteFile(m_program + "/Kvdata/Nod1/bem0/Bilder/sommar på ön.jpg",
                          randomBytes(400000, 5)));
        // An empty folder, so the archive must carry folders as well as files.
        QVERIFY(QDir().mkpath(m_program + "/Kvdata/Nod1/bem0/filmer"));
        // Two earlier backups: one with its own name that must stay untouched, and the one at
        // archivePath(), which a new backup replaces only when it succeeds.
        QVERIFY(WriteFile(m_program + "/Hembackup gammal.zip", "old backup"));
        QVERIFY(WriteFile(archivePath(), "last backup"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // The path holds blanks and å ä ö, so the backup must pass such paths to 7-Zip intact.
        m_program = m_tmp.filePath(QStringLiteral("Min släkt å ä ö/Kvistal hem"));
        m_elsewhere = m_tmp.filePath(QStringLiteral("Säkerhets kopior"));
        QVERIFY(QDir().mkpath(m_elsewhere));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty(),
                 "7-Zip (Debian's p7zip-full) is needed");
    }
    void init() { makeInstallation(); }

    void archiverLookup()
    {
        // With no archiver in the program folder, the 7z on PATH is used. A 7zz in the folder is
        // preferred to that, and a 7z in the folder to the 7zz.
        QCOMPARE(kv::FindArchiver(m_program), QStandardPaths::findExecutable(QStringLiteral("7z")));
        QVERIFY(writeProgram(m_program + "/7zz", "#!/bin/sh\nexit 0\n"));
        QCOMPARE(kv::FindArchiver(m_program), m_program + "/7zz");
        QVERIFY(writeProgram(m_program + "/7z", "#!/bin/sh\nexit 0\n"));
        QCOMPARE(kv::FindArchiver(m_program), m_program + "/7z");
    }

    // Both choices give an archive that 7-Zip accepts, holding exactly the expected entries,
    // made after the tree was saved, which unpacks to the same bytes.
    void archive_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("top");
        QTest::newRow("the whole installation")
            << 1 << QStringList{"Kvdata", "Kvistal", "Kvistal.ini", "Nyvers"};
        QTest::newRow("the data folder") << 2 << QStringList{"Kvdata"};
    }
    void archive()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, top);
        const QString saved = target(QStringLiteral("backup %1.zip").arg(++m_runs));
        ScriptedPrompts prompts;
        // Prompts are scripted in the order asked: the choice, the save dialog answered with
        // `saved`, then the closing message naming it.
        prompts.choice(Choices, choice)
            .file(saved)
            .box(QStringLiteral("Backupen är klar och sparad som\n\r") +
                 QDir::toNativeSeparators(saved));
        bool archiveExisted = true;
        // The callback saves the tree. It records whether the old archive still exists at that
        // moment and changes Noder.dat, so the archive must be made after it.
        kv::RunBackup(m_program, nullptr, [&] {
            archiveExisted = QFileInfo::exists(archivePath());
            return WriteFile(m_program + "/Kvdata/Noder.dat", "Åsa\r\n\tLars\r\n");
        });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY(archiveExisted); // the old one is removed only once the tree is saved
        // The name offered carries the day: an earlier backup is not replaced unawares.
        QCOMPARE(prompts.fileDialogs.last().title, QStringLiteral("Backup katalog"));
        QCOMPARE(prompts.fileDialogs.last().folder, m_program + QStringLiteral("/Hembackup ") +
                                                        QDate::currentDate().toString(Qt::ISODate) +
                                                        QStringLiteral(".zip"));
        // After the move nothing is left at the in-folder archive path.
        QVERIFY(!QFileInfo::exists(archivePath()));
        QCOMPARE(ReadFile(m_program + "/Hembackup gammal.zip"), QByteArray("old backup"));

        QCOMPARE(sevenZip({QStringLiteral("t"), saved}), 0);
        // The expected entries are the installation's tree limited to the row's top names, so the
        // archive must hold neither old backup.
        QStringList expected = treeOf(m_program, top).keys();
        expected.sort();
        QCOMPARE(archiveEntries(saved), expected);
        const QString unpacked = m_tmp.filePath(QStringLiteral("uppackat %1").arg(m_runs));
        QCOMPARE(sevenZip({QStringLiteral("x"), QStringLiteral("-o") + unpacked, saved}), 0);
        QCOMPARE(treeOf(unpacked), treeOf(m_program, top));
        // Noder.dat holds "Lars", the text the callback wrote, so the archive was made after the
        // callback ran.
        QCOMPARE(ReadFile(unpacked + "/Kvdata/Noder.dat"), QByteArray("Åsa\r\n\tLars\r\n"));
    }

    void cancelled_data()
    {
        QTest::addColumn<int>("pick");
        QTest::newRow("Esc") << 0;
        QTest::newRow("Avbryt") << 3;
    }
    void cancelled()
    {
        QFETCH(int, pick);
        ScriptedPrompts prompts;
        prompts.choice(Choices, pick);
        bool treeSaved = false;
        kv::RunBackup(m_program, nullptr, [&] { return treeSaved = true; });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // A cancelled choice never saves the tree, and the earlier archive is left as it was.
        QVERIFY(!treeSaved);
        QCOMPARE(ReadFile(archivePath()), QByteArray("last backup"));
    }

    // A tree that could not be saved is not backed up half-way.
    void treeNotSaved()
    {
        ScriptedPrompts prompts;
        prompts.choice(Choices, 2);
        // The callback reports failure; only the choice is scripted, and the earlier archive stays
        // byte for byte.
        kv::RunBackup(m_program, nullptr, [] { return false; });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(ReadFile(archivePath()), QByteArray("last backup"));
    }

    // A backup left in the folder keeps a dated name of its own: the next backup, also left
    // there, does not replace it, and is not offered its name.
    void saveDialogCancelled()
    {
        const QString first = keptPath();
        // A second backup left in the folder on the same day gets " (2)" after the date.
        const QString second =
            m_program +
            QStringLiteral("/Hembackup %1 (2).zip").arg(QDate::currentDate().toString(Qt::ISODate));
        // Two runs with the save dialog cancelled; before the second run the tree changes, so the
        // two archives differ.
        for (const QString &kept : {first, second}) {
            ScriptedPrompts prompts;
            prompts.choice(Choices, 2)
                .file(QString())
                .box(QStringLiteral("Backupen är klar och ligger kvar som\n\r") +
                     QDir::toNativeSeparators(kept));
            if (kept == second)
                QVERIFY(WriteFile(m_program + "/Kvdata/Noder.dat", "Åsa\r\n\tNy\r\n"));
            kv::RunBackup(m_program, nullptr, [] { return true; });
            QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
            // The name offered is free too: the day's first backup is not offered again.
            QCOMPARE(prompts.fileDialogs.last().folder, kept);
            QCOMPARE(sevenZip({QStringLiteral("t"), kept}), 0);
            QVERIFY(archiveEntries(kept).contains(QStringLiteral("Kvdata/Nod1/1.jpg")));
            QVERIFY(!QFileInfo::exists(archivePath()));
        }
        // The first one is as it was made, before the tree changed.
        const QString unpacked = m_tmp.filePath(QStringLiteral("första"));
        QCOMPARE(sevenZip({QStringLiteral("x"), QStringLiteral("-o") + unpacked, first}), 0);
        // The first archive still holds Noder.dat as it was before the second run.
        QCOMPARE(ReadFile(unpacked + "/Kvdata/Noder.dat"), QByteArray("Åsa\r\n"));
    }

    void existingTargetReplaced()
    {
        const QString saved = target(QStringLiteral("Hembackup.zip"));
        QVERIFY(WriteFile(saved, "an older backup on the stick"));
        ScriptedPrompts prompts;
        prompts.choice(Choices, 2).file(saved).box(QString());
        kv::RunBackup(m_program, nullptr, [] { return true; });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(sevenZip({QStringLiteral("t"), saved}), 0);
        QVERIFY(archiveEntries(saved).contains(QStringLiteral("Kvdata/Ndata.dat")));
        QVERIFY(!QFileInfo::exists(archivePath()));
        // Exactly one file matching *Hembackup* in the target folder: the new archive replaced the
        // older one there, with no copy left beside it.
        QCOMPARE(QDir(m_elsewhere).entryList({QStringLiteral("*Hembackup*")}, QDir::Files),
                 QStringList{QStringLiteral("Hembackup.zip")});
    }

    void moveFails()
    {
        // The chosen folder does not exist: the archive cannot go there and stays, dated.
        const QString kept = keptPath();
        ScriptedPrompts prompts;
        prompts.choice(Choices, 2)
            .file(target(QStringLiteral("finns inte/backup.zip")))
            .box(QStringLiteral("Det gick inte att flytta filen\n\rBackupen ligger kvar som\n\r") +
                 QDir::toNativeSeparators(kept));
        kv::RunBackup(m_program, nullptr, [] { return true; });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(sevenZip({QStringLiteral("t"), kept}), 0);
    }

    void missingArchiver()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        // PATH points at an empty folder, so no 7z is found on it or in the program folder; the
        // message names the program folder's 7z.
        qputenv("PATH", QFile::encodeName(empty.path()));
        ScriptedPrompts prompts;
        prompts.choice(Choices, 1)
            .box(QStringLiteral("Det gick inte att starta ") + m_program + QStringLiteral("/7z"));
        kv::RunBackup(m_program, nullptr, [] { return true; });
        // PATH is restored before any check, because a failing QVERIFY returns from the test at
        // once.
        qputenv("PATH", path);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(ReadFile(archivePath()), QByteArray("last backup")); // the earlier backup stays
    }

    // A failing archiver (in the program folder, so it is used before the real one) leaves a
    // broken archive behind: it is removed, nothing is offered for saving, and the earlier
    // backup is still there, byte for byte, as the message says.
    void failingArchiver()
    {
        // The 7z script writes a short stub into every .zip argument, prints a line on stderr and
        // exits 2; the message must quote that stderr line.
        QVERIFY(writeProgram(
            m_program + "/7z",
            "#!/bin/bash\n"
            "for a; do case \"$a\" in *.zip) printf 'PK\\3\\4halv' > \"$a\";; esac; done\n"
            "echo 'ERROR: Det finns inget utrymme kvar på enheten' >&2\n"
            "exit 2\n"));
        ScriptedPrompts prompts;
        prompts.choice(Choices, 1)
            .box(QStringLiteral(
                     "Backupen misslyckades\n\rERROR: Det finns inget utrymme kvar på enheten"
                     "\n\rDen förra backupen ") +
                 archivePath() + QStringLiteral(" finns kvar som den var."));
        kv::RunBackup(m_program, nullptr, [] { return true; });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.boxes.first().type, MessageBoxRequest::Error);
        QCOMPARE(ReadFile(archivePath()), QByteArray("last backup"));
        // The working archive Hembackup.ny.zip must be gone after the failure.
        QVERIFY(!QFileInfo::exists(m_program + "/Hembackup.ny.zip"));
    }

    // An archiver that says it succeeded but leaves an archive that cannot be read back: the
    // real 7-Zip's test finds it out, and the earlier backup stays.
    void untestableArchiveKeepsEarlierBackup()
    {
        // The script passes the test command "t" on to the 7z found on PATH; for any other command
        // it writes a stub archive and exits 0, so only the test step can catch the bad archive.
        QVERIFY(writeProgram(m_program + "/7z",
                             "#!/bin/bash\n"
                             "if [ \"$1\" = t ]; then exec 7z \"$@\"; fi\n"
                             "for a; do case \"$a\" in *.zip) printf 'PK\\3\\4halv' > \"$a\";; "
                             "esac; done\n"
                             "exit 0\n"));
        ScriptedPrompts prompts;
        prompts.choice(Choices, 2).box(QString());
        kv::RunBackup(m_program, nullptr, [] { return true; });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QString text = prompts.boxes.value(0).text;
        QVERIFY2(text.startsWith(QStringLiteral(
                     "Backupen misslyckades\n\r7-Zip kunde inte läsa den nya backupen.")),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(" finns kvar som den var.")), qPrintable(text));
        QCOMPARE(ReadFile(archivePath()), QByteArray("last backup"));
        QVERIFY(!QFileInfo::exists(m_program + "/Hembackup.ny.zip"));
    }

    // A backup cut off earlier left its half archive: the next one starts afresh instead of
    // adding to it.
    void leftoverNewArchiveIsNotAddedTo()
    {
        // A leftover under the working name, the kind of file a backup cut off part-way would
        // leave.
        QVERIFY(WriteFile(m_program + "/Hembackup.ny.zip", "PK\3\4 cut off"));
        ScriptedPrompts prompts;
        prompts.choice(Choices, 2).file(QString()).box(QString());
        kv::RunBackup(m_program, nullptr, [] { return true; });
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The new archive, kept in the folder after the cancelled dialog, passes 7-Zip's test.
        QCOMPARE(sevenZip({QStringLiteral("t"), keptPath()}), 0);
        QVERIFY(!QFileInfo::exists(m_program + "/Hembackup.ny.zip"));
    }

    // The real 7-Zip on a full disk: a small tmpfs in a private mount namespace holds the
    // installation with room for less than the new archive. The earlier backup is left byte
    // for byte, no half archive stays, and the user is told.
    void fullDiskKeepsEarlierBackup()
    {
        QTemporaryDir t;
        const QString before = t.filePath(QStringLiteral("before"));
        QVERIFY(WriteFile(before + "/Kvdata/Noder.dat", "Åsa\r\n"));
        QVERIFY(WriteFile(before + "/Kvdata/Nod0/bem0/Bilder/stor.jpg", randomBytes(900000, 7)));
        // A 900000-byte random image that hardly compresses, and a 100000-byte earlier backup.
        QVERIFY(WriteFile(before + "/Hembackup.zip", randomBytes(100000, 8)));
        QVERIFY(QDir().mkpath(t.filePath(QStringLiteral("mnt"))));
        QVERIFY(QDir().mkpath(t.filePath(QStringLiteral("after"))));
        // In the new mount namespace: mount a 2 MiB tmpfs, copy the installation in, fill it with
        // zeros until dd fails, free 400 KiB (less than the image needs), run the runner on it
        // with its output in out.txt, then delete the fill and copy the result out. Under set -e a
        // failing mount or copy ends the script with a nonzero exit; dd and the runner end in "||
        // true".
        const QString script =
            QStringLiteral("set -e; T=\"$1\"; shift\n"
                           "mount -t tmpfs -o size=2m tmpfs \"$T/mnt\"\n"
                           "cp -a \"$T/before/.\" \"$T/mnt/\"\n"
                           "dd if=/dev/zero of=\"$T/mnt/fill\" bs=4096 2>/dev/null || true\n"
                           "truncate -s -400K \"$T/mnt/fill\"\n"
                           "\"$@\" \"$T/mnt\" > \"$T/out.txt\" 2>&1 || true\n"
                           "rm \"$T/mnt/fill\"\n"
                           "cp -a \"$T/mnt/.\" \"$T/after/\"\n");
        QProcess sh;
        // The "sh" after the script becomes $0, so t.path() is $1 (T) and the runner's path is the
        // rest, to which "$T/mnt" is added as the program folder.
        sh.start(QStringLiteral("unshare"),
                 {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                  QStringLiteral("sh"), t.path(), QStringLiteral(BACKUPRUNNER)});
        QVERIFY(sh.waitForFinished(120000));
        // A nonzero exit means a tmpfs could not be mounted here, so the test is skipped rather
        // than failed.
        if (sh.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("no private mount namespace with a tmpfs here: ") +
                             QString::fromLocal8Bit(sh.readAllStandardError())));
        const QString out = QString::fromUtf8(ReadFile(t.filePath(QStringLiteral("out.txt"))));
        // out.txt holds the prompt log that the runner prints.
        QVERIFY2(out.contains(QStringLiteral("box: Backupen misslyckades")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral(" finns kvar som den var.")), qPrintable(out));
        const QString after = t.filePath(QStringLiteral("after"));
        // The earlier backup is unchanged byte for byte, the working archive is gone, and the data
        // tree is as it was.
        QCOMPARE(ReadFile(after + "/Hembackup.zip"), ReadFile(before + "/Hembackup.zip"));
        QVERIFY(!QFileInfo::exists(after + "/Hembackup.ny.zip"));
        QCOMPARE(treeOf(after + "/Kvdata"), treeOf(before + "/Kvdata"));
    }

    // While the archiver works, the window shows its progress and keeps handling events: the
    // stand-in archiver reports 37 % and then waits until the test, running from the event
    // loop, lets it finish.
    void progressWhileRunning()
    {
        const QString go = m_tmp.filePath(QStringLiteral("gå vidare"));
        // Removed first, because m_tmp lives for the whole test case.
        QFile::remove(go);
        QVERIFY(writeProgram(
            m_program + "/7z",
            "#!/bin/bash\n"
            "printf '  0%%\\b\\b\\b\\b    \\b\\b\\b\\b 37%% 4 + Kvdata/Nod1/bem0/Bilder/sommar på "
            "ön.jpg"
            "\\b\\b\\b\\b\\b\\b'\n"
            "for i in $(seq 200); do [ -e \"$GO\" ] && break; sleep 0.1; done\n"
            "[ -e \"$GO\" ] || exit 3\n"
            "[ \"$1\" = t ] && exit 0\n"
            "for a; do case \"$a\" in *.zip) printf 'PK' > \"$a\";; esac; done\n"));
        qputenv("GO", QFile::encodeName(go));
        int seenPercent = -1;
        bool secondSaved = false;
        QString seenFile;
        QTimer watch;
        watch.setInterval(20);
        // Every 20 ms the timer looks for the progress window. Once the bar shows 37 it records
        // the file label, starts a second backup, writes the GO file and stops.
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget *w = visibleProgressWindow();
            if (!w)
                return;
            auto *bar = w->findChild<QProgressBar *>(QStringLiteral("Progress"));
            if (bar->value() != 37)
                return;
            seenPercent = bar->value();
            seenFile = w->findChild<QLabel *>(QStringLiteral("Fil"))->text();
            // Backup once more from the menu meanwhile: nothing is asked, nothing saved.
            kv::RunBackup(m_program, nullptr, [&] { return secondSaved = true; });
            WriteFile(go, "ja");
            watch.stop();
        });
        watch.start();
        ScriptedPrompts prompts;
        prompts.choice(Choices, 2).file(QString()).box(QString());
        // This call returns only after the script finishes, and that needs the timer to write GO,
        // so the timer can fire only if events are handled during the backup.
        kv::RunBackup(m_program, nullptr, [] { return true; });
        qunsetenv("GO");
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(seenPercent, 37);
        QVERIFY(!secondSaved);
        QCOMPARE(seenFile, QStringLiteral("Kvdata/Nod1/bem0/Bilder/sommar på ön.jpg"));
        // The dialog is cancelled, so the "PK" archive stays under the dated name.
        QCOMPARE(ReadFile(keptPath()), QByteArray("PK"));
        QTRY_VERIFY(!visibleProgressWindow());
    }

    // 7-Zip's own progress output, as it came from a run, cut at different places.
    void progressReader_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<int>>("percents");
        QTest::addColumn<QString>("lastFile");
        // 7-Zip rewrites its progress line with backspaces and blanks. Each " NN%" gives one
        // report and " + name" gives the file; the scan line gives none.
        const QByteArray run =
            "\nScanning the drive:\n  0M Scan \b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b"
            "2 folders, 3 files, 3000006 bytes (2930 KiB)\n\nCreating archive: ../t1.zip\n\n"
            "  0%\b\b\b\b    \b\b\b\b  0% + "
            "Kvdata/Nod1/a.txt\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
            "\b\b\b\b                        \b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
            " 12% 3 + Kvistal\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b                \b\b\b\b\b\b\b\b"
            "\b\b\b\b\b\b\b\b 99% 3 + Min släkt/bild å.jpg\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\n"
            "Files read from disk: 3\nArchive size: 3000712 bytes (2931 KiB)\nEverything is Ok\n";
        // Four reports: "  0%" alone, "  0% + Kvdata/Nod1/a.txt", " 12% 3 + Kvistal" and " 99% 3 +
        // Min släkt/bild å.jpg".
        const QList<int> percents{0, 0, 12, 99};
        QTest::newRow("in one piece")
            << QList<QByteArray>{run} << percents << "Min släkt/bild å.jpg";
        // The index of "Kvis" plus 2 splits the name between "Kv" and "istal".
        const int inName = run.indexOf("Kvis") + 2;
        QTest::newRow("cut inside a name") << QList<QByteArray>{run.left(inName), run.mid(inName)}
                                           << percents << "Min släkt/bild å.jpg";
        const int inLetter = run.indexOf("å.jpg") + 1; // inside the two bytes of å
        QTest::newRow("cut inside a letter")
            << QList<QByteArray>{run.left(inLetter), run.mid(inLetter)} << percents
            << "Min släkt/bild å.jpg";
        QList<QByteArray> bytes;
        for (char c : run)
            bytes << QByteArray(1, c);
        QTest::newRow("byte by byte") << bytes << percents << "Min släkt/bild å.jpg";
        // Output without percentages gives no report and no file.
        QTest::newRow("no progress")
            << QList<QByteArray>{"Everything is Ok\n100 files\n"} << QList<int>{} << "";
    }
    void progressReader()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<int>, percents);
        QFETCH(QString, lastFile);
        kv::ArchiverProgressReader reader;
        QList<kv::ArchiverProgress> reports;
        // Reports from all pieces are joined, so a split may move a report to a later piece
        // without changing the list.
        for (const QByteArray &p : pieces)
            reports += reader.feed(p);
        QList<int> seen;
        QString file;
        for (const auto &r : reports) {
            seen << r.percent;
            if (!r.file.isEmpty())
                file = r.file;
        }
        QCOMPARE(seen, percents);
        QCOMPARE(file, lastFile);
    }

    void decoderOffer_data()
    {
        QTest::addColumn<bool>("yes");
        // "ok", "missing", "not executable", "fails", or "present" (all decoders there)
        QTest::addColumn<QString>("installer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asked"); // from the menu; else the first start
        QTest::newRow("Nej starts nothing") << false << "ok"
                                            << "" << true;
        QTest::newRow("Ja runs the installer") << true << "ok"
                                               << "" << true;
        QTest::newRow("first start, Ja") << true << "ok"
                                         << "" << false;
        // Nothing is asked where nothing is missing; the menu item says so.
        QTest::newRow("all there, from the menu")
            << true << "present"
            << "Avkodarna för film och ljud finns redan på den här datorn.\r\n"
               "De vanliga film- och ljudformaten kan spelas."
            << true;
        QTest::newRow("all there, at the first start") << true << "present"
                                                       << "" << false;
        // Where it should be, so that the family can tell whoever helps them.
        QTest::newRow("no installer")
            << true << "missing"
            << "Avkodarna kunde inte installeras.\r\nInstallationsprogrammet finns inte:\r\n"
            << true;
        QTest::newRow("installer not executable")
            << true << "not executable"
            << "Avkodarna kunde inte installeras.\r\nInstallationsprogrammet får inte köras:\r\n"
            << true;
        QTest::newRow("installer fails, saying why") << true << "fails"
                                                     << "" << true;
    }
    void decoderOffer()
    {
        QFETCH(bool, yes);
        QFETCH(QString, installer);
        QFETCH(QString, message);
        QFETCH(bool, asked);
        const QString ran = m_tmp.filePath(QStringLiteral("installerad %1").arg(++m_runs));
        const QString script = kv::DecoderInstallerPath(m_program);
        // Asked whether all is there (--check), it says no, or yes for "present".
        const QByteArray check = installer == QLatin1String("present") ? "0" : "1";
        // A real run writes its working directory to a .tmp file and then renames it, so the mark
        // is read either whole or not at all.
        const QByteArray body = "#!/bin/sh\n[ \"$1\" = --check ] && exit " + check + "\npwd > \"" +
                                QFile::encodeName(ran) + ".tmp\" && mv \"" +
                                QFile::encodeName(ran) + ".tmp\" \"" + QFile::encodeName(ran) +
                                "\"\n";
        const bool runs = installer == QLatin1String("ok") || installer == QLatin1String("fails");
        // "missing" writes no installer, and "not executable" writes it without the execute bit.
        if (installer == QLatin1String("ok") || installer == QLatin1String("present"))
            QVERIFY(writeProgram(script, body));
        else if (installer == QLatin1String("fails"))
            QVERIFY(writeProgram(script, body + "echo 'apt: mycket utdata' \n"
                                                "echo 'E: Kunde inte låsa katalogen' >&2\n"
                                                "exit 100\n"));
        else if (installer == QLatin1String("not executable"))
            QVERIFY(WriteFile(script, body));
        const bool present = installer == QLatin1String("present");
        // Both failure texts end with the installer's native path.
        if (!message.isEmpty() && !present)
            message += QDir::toNativeSeparators(script);
        ScriptedPrompts prompts;
        // The question comes only when something is missing; with everything present, nothing is
        // asked at the first start.
        if (!present)
            prompts.question(kv::DecoderQuestion, yes);
        if (!message.isEmpty())
            prompts.box(message);
        // The installer's end is told, a failure with the reason it gave.
        if (yes && installer == QLatin1String("ok"))
            prompts.box(QStringLiteral("Avkodarna för film och ljud är installerade.\r\n"
                                       "Filmer och ljud som inte gick att spela bör gå nu."));
        if (yes && installer == QLatin1String("fails"))
            prompts.box(QStringLiteral("Avkodarna kunde inte installeras (fel 100).\r\n"
                                       "E: Kunde inte låsa katalogen"));
        kv::OfferDecoderInstall(m_program, nullptr, asked);
        if (yes && runs) {
            // The installer runs apart from this call and its closing message comes later, so the
            // test waits up to 20 s for all prompts; the mark must then hold the program folder as
            // the working directory.
            QTRY_VERIFY_WITH_TIMEOUT(prompts.done(), 20000);
            QCOMPARE(ReadFile(ran).trimmed(), QFile::encodeName(m_program));
        } else {
            QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
            // A started script would have written its mark long before a second one ends.
            QProcess sh;
            // A 0.3 s second process gives a wrongly started installer time to leave its mark
            // before the test checks that there is none.
            sh.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("sleep 0.3")});
            QVERIFY(sh.waitForFinished());
            QVERIFY(!QFileInfo::exists(ran));
        }
    }

    void decoderResult_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<QString>("told");
        // Exit code 126 is reported as the password dialog being closed.
        QTest::newRow("password dialog closed") << 126 << QByteArray()
                                                << "Avkodarna kunde inte installeras (fel "
                                                   "126).\r\nFrågan om datorns lösenord stängdes.";
        // With error output, the last non-empty line is the reason: here the second of its three
        // lines.
        QTest::newRow("no way to ask, the script's last line")
            << 1 << QByteArray("varning\nAvkodarna kan inte installeras här: inget sätt.\n\n")
            << "Avkodarna kunde inte installeras (fel 1).\r\nAvkodarna kan inte installeras här: "
               "inget sätt.";
        // Exit code -1 is reported as an interrupted installation.
        QTest::newRow("crashed") << -1 << QByteArray()
                                 << "Avkodarna kunde inte installeras (fel -1).\r\n"
                                    "Installationen avbröts.";
        // Error output of only blanks gives no reason line.
        QTest::newRow("no reason given")
            << 3 << QByteArray(" \n") << "Avkodarna kunde inte installeras (fel 3).";
    }
    void decoderResult()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, errors);
        QFETCH(QString, told);
        QCOMPARE(kv::DecoderInstallResult(exitCode, errors), told);
    }

    // The project's own installer script, run with stand-ins for the system's tools: who is
    // asked for the password, and what is installed.
    void decoderScript_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("pkexec"); // "" none, else its exit code when it cannot ask
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("calls");
        const QString install = QStringLiteral(
            "apt-get install -y --no-install-recommends gstreamer1.0-libav "
            "gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad "
            "gstreamer1.0-plugins-ugly");
        // Through pkexec the script reruns update and install in one shell with noninteractive
        // apt; the pkexec script logs its arguments as one line.
        const QString viaShell = QStringLiteral("/bin/sh -c apt-get update && "
                                                "DEBIAN_FRONTEND=noninteractive ") +
                                 install;
        // As uid 0 the script calls apt-get directly, without pkexec.
        QTest::newRow("administrator")
            << "0" << true << "0" << false << 0
            << QStringList{"apt-get update", install,
                           "notify-send Kvistal Avkodarna för film och ljud är installerade."};
        QTest::newRow("desktop asks the password")
            << "1000" << true << "0" << false << 0
            << QStringList{"pkexec " + viaShell, "apt-get update", install,
                           "notify-send Kvistal Avkodarna för film och ljud är installerade."};
        QTest::newRow("password dialog closed")
            << "1000" << true << "126" << false << 126
            << QStringList{"pkexec " + viaShell,
                           "notify-send Kvistal Avkodarna kunde inte installeras (fel 126)."};
        // When pkexec exits 127, as it does when it cannot ask, the script opens a terminal that
        // runs the script again with KV_IN_TERMINAL=1, and exits 0.
        QTest::newRow("no agent: a terminal")
            << "1000" << true << "127" << false << 0
            << QStringList{"pkexec " + viaShell,
                           "x-terminal-emulator -e env KV_IN_TERMINAL=1 <script>"};
        QTest::newRow("no pkexec: a terminal")
            << "1000" << true << "" << false << 0
            << QStringList{"x-terminal-emulator -e env KV_IN_TERMINAL=1 <script>"};
        // As a user without DISPLAY, the script exits 1 and calls nothing.
        QTest::newRow("no desktop, no terminal")
            << "1000" << false << "0" << false << 1 << QStringList{};
        // dpkg-query reports the packages installed, so only a notice is sent.
        QTest::newRow("already there")
            << "1000" << true << "0" << true << 0
            << QStringList{"notify-send Kvistal Avkodarna för film och ljud finns redan."};
        // --check only looks: nothing is installed and nobody is asked or told.
        QTest::newRow("check: all there") << "1000" << true << "0" << true << 0 << QStringList{};
        // --check with packages missing exits 1, even as uid 0, and calls nothing.
        QTest::newRow("check: missing") << "0" << true << "0" << false << 1 << QStringList{};
    }
    void decoderScript()
    {
        QFETCH(QString, uid);
        QFETCH(bool, desktop);
        QFETCH(QString, pkexec);
        QFETCH(bool, installed);
        QFETCH(int, exitCode);
        QFETCH(QStringList, calls);
        const QString script =
            qEnvironmentVariable("KV_FIXTURES") + "/../../scripts/install-decoders";
        QVERIFY(QFileInfo(script).isExecutable());
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("log"));
        // Each test program appends its name and arguments as one line to $LOG, then runs `rest`.
        const auto standIn = [&](const QString &name, const QByteArray &rest) {
            return writeProgram(bin.filePath(name), "#!/bin/bash\necho \"" + name.toUtf8() +
                                                        " $*\" >> \"$LOG\"\n" + rest);
        };
        // id prints the row's uid, whatever its arguments.
        QVERIFY(writeProgram(bin.filePath("id"), "#!/bin/sh\necho " + uid.toUtf8() + "\n"));
        // dpkg-query either prints an installed status or fails, as it does when nothing is
        // installed.
        QVERIFY(writeProgram(bin.filePath("dpkg-query"),
                             installed ? "#!/bin/sh\nprintf 'install ok installed'\n"
                                       : "#!/bin/sh\nexit 1\n"));
        QVERIFY(standIn("apt-get", "exit 0\n"));
        QVERIFY(standIn("sudo", "exit 0\n"));
        QVERIFY(standIn("notify-send", "exit 0\n"));
        QVERIFY(standIn("x-terminal-emulator", "exit 0\n"));
        // With "0", pkexec runs its arguments, so the commands it was given are logged after it;
        // otherwise it exits with the row's code without running them.
        if (!pkexec.isEmpty())
            QVERIFY(standIn("pkexec", pkexec == "0"
                                          ? QByteArray("exec \"$@\"\n")
                                          : QByteArray("exit " + pkexec.toUtf8() + "\n")));
        QProcess run;
        QProcessEnvironment env;
        // The test programs come first on PATH. The environment holds only the variables set here,
        // with DISPLAY only in desktop rows.
        env.insert("PATH", bin.path() + ":/usr/bin:/bin");
        env.insert("LOG", log);
        env.insert("LC_ALL", "C.UTF-8");
        if (desktop)
            env.insert("DISPLAY", ":99");
        run.setProcessEnvironment(env);
        // Standard input is the null device, so no read in the script waits on a terminal.
        run.setStandardInputFile(QProcess::nullDevice());
        // Rows whose tag starts with "check" run the script with --check.
        const bool check = QByteArray(QTest::currentDataTag()).startsWith("check");
        run.start(QStringLiteral("/bin/bash"),
                  check ? QStringList{script, QStringLiteral("--check")} : QStringList{script});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), exitCode);
        if (check)
            QCOMPARE(run.readAllStandardOutput().split('\n').size(), installed ? 1 : 6);
        QStringList seen = QString::fromUtf8(ReadFile(log)).split('\n', Qt::SkipEmptyParts);
        // The script's own path is replaced, so the terminal row's expectation holds wherever the
        // tree lies.
        seen.replaceInStrings(script, QStringLiteral("<script>"));
        QCOMPARE(seen, calls);
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
