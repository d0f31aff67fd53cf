// Nothing of a family is lost: saving killed at every step, a full disk, damaged, missing
// and foreign files. Checked on real files, a real second process and a real small file
// system.

#include "DataFolder.h"
#include "FailingDevice.h"
#include "Families.h"
#include "TestFiles.h"
#include "TreeStore.h"
#include "Win1252.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace
{

// Every file under `folder` (relative path -> bytes); FIFOs as "<fifo>", folders as "<dir>".
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Walks every entry below folder, hidden and system ones included. The keys are relative
    // paths, so snapshots of different folders can be compared.
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        struct stat st;
        // lstat looks at the entry itself, so a FIFO is recorded without being opened, which would
        // block the read. An entry gone since the listing is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISFIFO(st.st_mode))
            out.insert(name, "<fifo>");
        else if (S_ISDIR(st.st_mode))
            out.insert(name, "<dir>");
        else
            out.insert(name, ReadFile(path));
    }
    return out;
}

// A family saved by this process into `folder`; persons < 0: no files at all.
bool saveFamily(const QString &folder, const QString &family, int persons)
{
    // persons < 0 gives a folder with no files, the first-start case. A DataError from the save is
    // printed and becomes false, so the caller's QVERIFY fails with the reason in the log.
    if (persons < 0)
        return true;
    FamilyTree tree(folder);
    BuildFamily(tree, family, persons);
    try {
        tree.SaveTree();
    } catch (const DataError &e) {
        qWarning("%s", qPrintable(e.message()));
        return false;
    }
    return true;
}

// The helper's output says the save failed, with the file the user knows (not a temporary
// name) and the system's text.
bool reportsFailure(const QString &out, const QString &failedFile, const QString &systemText)
{
    // The name must follow a slash and be followed by whitespace. It therefore matches only as the
    // last part of a full path, not inside a longer name that starts with it. The output must also
    // begin with "error: " and contain the system's text.
    const QRegularExpression named(QLatin1Char('/') + QRegularExpression::escape(failedFile) +
                                   QStringLiteral("\\s"));
    if (out.startsWith(QStringLiteral("error: ")) && out.contains(named) &&
        out.contains(systemText))
        return true;
    qWarning("not the failure expected (%s, %s): %s", qPrintable(failedFile),
             qPrintable(systemText), qPrintable(out));
    return false;
}

QStringList expectedShown(const QString &family, int persons)
{
    // Builds the family in memory, without a folder, to get what a correct load would show.
    // persons < 0 gives the same marker shownAtStart returns when LoadTree finds no files.
    if (persons < 0)
        return {QStringLiteral("first start")};
    FamilyTree tree;
    BuildFamily(tree, family, persons);
    return FamilyShown(tree);
}

// What the next start shows from `folder`.
QStringList shownAtStart(const QString &folder)
{
    FamilyTree tree(folder);
    try {
        // Gives three kinds of result: the family's lines, "first start" when LoadTree returns
        // false, or a "damaged: " line. Because of the last, a comparison with a family fails with
        // the load's message visible.
        if (!tree.LoadTree(QStringLiteral("Rot")))
            return {QStringLiteral("first start")};
    } catch (const DataError &e) {
        return {QStringLiteral("damaged: ") + e.message()};
    }
    return FamilyShown(tree);
}

// Lines given in UTF-8 with "|" for the separator byte 0xDB, written in Windows-1252.
QByteArray store(const QStringList &lines)
{
    QByteArray out;
    for (QString line : lines) {
        line.replace(QLatin1Char('|'), QChar(0xDB));
        // Every line ends in CR LF, the last one too; the damaged-file rows treat a last line
        // without it as cut off.
        out += toWin1252(line) + "\r\n";
    }
    return out;
}

QByteArray goodStore()
{
    // Tab count gives depth. The tree has root R, a heading Barn with number 0, and two persons,
    // 1001 and 1002, under it.
    return store({QStringLiteral("R"), QStringLiteral("\tBarn|0"), QStringLiteral("\t\tAnna|1001"),
                  QStringLiteral("\t\tPer|1002")});
}

QByteArray goodTable()
{
    // NodeTableSize bytes, which the "a byte short" and "a byte long" rows show to be 9664. All
    // bytes are zero except those set below.
    QByteArray table(NodeTableSize, '\0');
    // Bytes 1 and 2 hold their own index, as the numbers of the two persons in goodStore. The
    // damaged rows show these bytes are checked: byte 3 set to 7 is refused at "plats 3", and byte
    // 9 set to 9 is refused as a number no node carries.
    table[1] = 1;
    table[2] = 2;
    // The stored password; damagedFiles expects it to load as "lösn" even when another part of the
    // table is refused.
    table.replace(202, 4,
                  QByteArray("l\xF6"
                             "sn"));
    // A length byte of 4 and the text 1950 at post 2. The damaged rows treat 217 + 47 * k as the
    // start of post k, with further length bytes at +13 and +26.
    table.replace(217 + 47 * 2, 5,
                  QByteArray("\x04"
                             "1950"));
    return table;
}

// Takes the bytes by value, so the good table that each row starts from stays unchanged.
QByteArray withByte(QByteArray bytes, int at, char value)
{
    bytes[at] = value;
    return bytes;
}

// Ways damagedFiles can make a file other than by writing bytes: a FIFO or a folder in its place,
// or a 50 MB store.
enum Special { Plain, FifoStore, FifoTable, FolderStore, HugeStore };

QStringList keptCopies(const QString &folder, const QString &name)
{
    // Entries named name + ".skadad-…", the form under which damaged files and folders are put
    // aside. AllEntries and System let folders and FIFOs be counted too.
    return QDir(folder).entryList({name + QStringLiteral(".skadad-*")},
                                  QDir::AllEntries | QDir::System);
}

} // namespace

class TestDataSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A second process saves a new family over the old one and is killed with SIGKILL at
    // one step after another; each time the next start shows the old family (before the
    // new files are complete) or the new one (after), never a mix, and leaves no remains.
    void killAtEveryStep_data()
    {
        QTest::addColumn<int>("oldPersons"); // -1: no files yet
        QTest::addColumn<int>("newPersons");
        QTest::addColumn<QStringList>("steps");
        // Step names the save hook reports in order for a two-file save. Each file is opened and
        // written, then the note, then the renames. The final "done" is the hook's own last step;
        // it differs from the helper's "done" line, which ends the test loop.
        const QStringList pair{"opened", "written", "opened",  "written",
                               "noted",  "renamed", "renamed", "done"};
        const QStringList three{"opened", "written", "opened",  "written", "opened", "written",
                                "noted",  "renamed", "renamed", "renamed", "done"};
        QTest::newRow("first save") << -1 << 3 << pair;
        QTest::newRow("two files") << 5 << 7 << pair;
        // More than 201 tree positions: the extra records file joins the pair.
        QTest::newRow("extra records appear") << 5 << 200 << three;
        // "removed" takes the place of a third rename. It is the extra records file, which the
        // 7-person family no longer needs.
        QTest::newRow("extra records go")
            << 200 << 7 << QStringList{"opened",  "written", "opened",  "written", "noted",
                                       "renamed", "renamed", "removed", "done"};
    }
    void killAtEveryStep()
    {
        QFETCH(int, oldPersons);
        QFETCH(int, newPersons);
        QFETCH(QStringList, steps);
        const QStringList oldFamily = expectedShown(QStringLiteral("Gammal"), oldPersons);
        const QStringList newFamily = expectedShown(QStringLiteral("Ny"), newPersons);
        QVERIFY(oldFamily != newFamily);

        QTemporaryDir reference;
        // The new family, saved without interruption, is the byte-for-byte reference for every
        // kill at or after the note.
        QVERIFY(saveFamily(reference.path(), QStringLiteral("Ny"), newPersons));
        const QMap<QString, QByteArray> newFiles = snapshot(reference.path());

        QStringList seen;
        bool noted = false;
        // k is the step to stop at. The loop ends when the helper runs past every step and prints
        // done, so the number of kills equals the number of step names.
        for (int k = 0;; ++k) {
            // Each round starts from a new folder holding the old family, so one kill's leftovers
            // never reach the next round.
            QTemporaryDir dir;
            QVERIFY(saveFamily(dir.path(), QStringLiteral("Gammal"), oldPersons));
            const QMap<QString, QByteArray> oldFiles = snapshot(dir.path());

            QProcess child;
            child.start(QStringLiteral(PAIRSAVER),
                        {QStringLiteral("pair"), dir.path(), QString::number(newPersons),
                         QString::number(k)});
            QVERIFY(child.waitForStarted());
            QByteArray line;
            // Reads until a whole line arrives or the helper exits. At the chosen step the helper
            // stays blocked reading stdin, so it is still running when the test kills it.
            while (!line.endsWith('\n') && child.state() == QProcess::Running) {
                child.waitForReadyRead(30000);
                line += child.readLine();
            }
            line = line.trimmed();
            if (line == "done") {
                QVERIFY(child.waitForFinished());
                QCOMPARE(child.exitCode(), 0);
                break;
            }
            // The line must name exactly k, so the hook's count of steps matches the test's.
            QVERIFY2(line.startsWith(QByteArray(QByteArray("step ") + QByteArray::number(k) + " ")),
                     line.constData());
            // SIGKILL gives the helper no chance to clean up, so the exit must show as a crash.
            QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
            QVERIFY(child.waitForFinished());
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            const QString step = QString::fromLatin1(line.mid(line.lastIndexOf(' ') + 1));
            seen << step;
            // Once a kill at or after the note has been seen, every later k stops later in the
            // same save, so the flag stays true.
            noted = noted || step == QLatin1String("noted");
            const QString where = QStringLiteral("killed after step %1 (%2)").arg(k).arg(step);
            // A kill at the "noted" step itself must already show the new family.
            QCOMPARE(shownAtStart(dir.path()), noted ? newFamily : oldFamily);
            // The start cleaned up: the pair's files and nothing else, byte for byte.
            QVERIFY2(snapshot(dir.path()) == (noted ? newFiles : oldFiles), qPrintable(where));
        }
        // The names seen must equal the row's list, which also fixes how many steps the save has.
        QCOMPARE(seen, steps);
    }

    // The same save killed just before each call the writer makes to the system, in turn:
    // before the note is in place the next start shows the old family, after it the new
    // one, never a mix, and the start leaves the pair's files and nothing else.
    void killAtEveryCall_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("write") << QStringLiteral("write");
        QTest::newRow("sync") << QStringLiteral("sync");
        QTest::newRow("close") << QStringLiteral("close");
        QTest::newRow("rename") << QStringLiteral("rename");
    }
    void killAtEveryCall()
    {
        QFETCH(QString, call);
        QTemporaryDir reference;
        QVERIFY(saveFamily(reference.path(), QStringLiteral("Ny"), 7));
        const QMap<QString, QByteArray> newFiles = snapshot(reference.path());
        const QStringList newFamily = expectedShown(QStringLiteral("Ny"), 7);
        const QStringList oldFamily = expectedShown(QStringLiteral("Gammal"), 5);

        int killed = 0;
        // n counts calls of the chosen kind. The helper dies just before the nth call, and it
        // exits normally once n passes the number of such calls the save makes.
        for (int n = 1;; ++n) {
            QTemporaryDir dir;
            QVERIFY(saveFamily(dir.path(), QStringLiteral("Gammal"), 5));
            const QMap<QString, QByteArray> oldFiles = snapshot(dir.path());
            QProcess saver;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KV_FAILING_DEVICE"),
                       call + QStringLiteral(" %1 kill").arg(n));
            saver.setProcessEnvironment(env);
            saver.start(QStringLiteral(PAIRSAVER), {QStringLiteral("pair"), dir.path(),
                                                    QStringLiteral("7"), QStringLiteral("-1")});
            QVERIFY(saver.waitForFinished(60000));
            if (saver.exitStatus() == QProcess::NormalExit) {
                QCOMPARE(saver.readAllStandardOutput(), QByteArray("done\n"));
                break;
            }
            ++killed;
            // The note is the first file renamed: after that rename the new pair is saved.
            const bool noted = call == QLatin1String("rename") && n >= 2;
            const QString where = QStringLiteral("killed at %1 %2").arg(call).arg(n);
            QVERIFY2(shownAtStart(dir.path()) == (noted ? newFamily : oldFamily),
                     qPrintable(where));
            QVERIFY2(snapshot(dir.path()) == (noted ? newFiles : oldFiles), qPrintable(where));
        }
        QCOMPARE(killed, 3); // the node table, the tree and the note
    }

    // A full disk during each kind of save: the old files stay byte for byte, nothing is
    // left behind, and the failure is reported with the file's name.
    void fullDisk_data()
    {
        QTest::addColumn<QStringList>("helperArgs"); // "%D" stands for the data folder
        QTest::addColumn<int>("freeKb");
        QTest::addColumn<QString>("failedFile");
        const QStringList pair{QStringLiteral("pair"), QStringLiteral("%D"), QStringLiteral("7"),
                               QStringLiteral("-1")};
        // freeKb is the room left on the 1 MB tmpfs after it is filled. With 0, 8, 12 and 16 kB
        // the save gets no further than, in turn, nothing, part of the node table, the node table
        // alone, and both files without the note. That is why failedFile moves from Ndata.dat to
        // Noder.dat to Noder.klar.
        QTest::newRow("pair, nothing free") << pair << 0 << QStringLiteral("Ndata.dat");
        QTest::newRow("pair, room for part of the node table")
            << pair << 8 << QStringLiteral("Ndata.dat");
        QTest::newRow("pair, room for the node table only")
            << pair << 12 << QStringLiteral("Noder.dat");
        QTest::newRow("pair, room for both but not the note")
            << pair << 16 << QStringLiteral("Noder.klar");
        QTest::newRow("plain tree for the printout")
            << QStringList{QStringLiteral("plain"), QStringLiteral("%D"), QStringLiteral("7")} << 0
            << QStringLiteral("Noder.dat");
        QTest::newRow("picture texts")
            << QStringList{QStringLiteral("texts"), QStringLiteral("%D/Nod0/bem0")} << 0
            << QStringLiteral("Bildtext.txt");
        QTest::newRow("picture page")
            << QStringList{QStringLiteral("page"), QStringLiteral("%D/Nod0/bem0/Bilder/bilder.rvf")}
            << 0 << QStringLiteral("bilder.rvf");
    }
    void fullDisk()
    {
        QFETCH(QStringList, helperArgs);
        QFETCH(int, freeKb);
        QFETCH(QString, failedFile);
        // Without root, unshare cannot make the private mount that keeps the tmpfs away from the
        // rest of the system.
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs in a private mount namespace needs root");

        // before holds the old data, mnt becomes the small file system, and after receives a copy
        // of mnt before the mount goes away.
        QTemporaryDir t;
        const QString before = t.filePath(QStringLiteral("before"));
        QVERIFY(QDir().mkpath(before));
        QVERIFY(saveFamily(before, QStringLiteral("Gammal"), 5));
        QVERIFY(
            WriteFile(before + QStringLiteral("/Nod0/bem0/Bildtext.txt"), QByteArray(10251, 'g')));
        QVERIFY(WriteFile(before + QStringLiteral("/Nod0/bem0/Bilder/bilder.rvf"),
                          QByteArray(9000, 'b')));
        QVERIFY(QDir().mkpath(t.filePath(QStringLiteral("mnt"))));
        QVERIFY(QDir().mkpath(t.filePath(QStringLiteral("after"))));

        QStringList args;
        for (QString a : helperArgs)
            args << a.replace(QStringLiteral("%D"), t.filePath(QStringLiteral("mnt")));
        // The script mounts a 1 MB tmpfs on mnt and copies the old data in. It fills the rest with
        // zeros, then frees FREE kB by shortening the fill file. The helper's output goes to
        // out.txt, and its failure is ignored. The fill file is then removed and the tmpfs copied
        // to after, because the mount vanishes with the namespace.
        const QString script =
            QStringLiteral("set -e; T=\"$1\"; FREE=\"$2\"; shift 2\n"
                           "mount -t tmpfs -o size=1m tmpfs \"$T/mnt\"\n"
                           "cp -a \"$T/before/.\" \"$T/mnt/\"\n"
                           "dd if=/dev/zero of=\"$T/mnt/fill\" bs=4096 2>/dev/null || true\n"
                           "[ \"$FREE\" -eq 0 ] || truncate -s -\"$FREE\"K \"$T/mnt/fill\"\n"
                           "\"$@\" > \"$T/out.txt\" 2>&1 || true\n"
                           "rm \"$T/mnt/fill\"\n"
                           "cp -a \"$T/mnt/.\" \"$T/after/\"\n");
        QProcess sh;
        // unshare -m gives the script a private mount namespace. sh receives t.path() as $1,
        // freeKb as $2, and the helper with its arguments as "$@".
        sh.start(QStringLiteral("unshare"),
                 QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                             script, QStringLiteral("sh"), t.path(), QString::number(freeKb),
                             QStringLiteral(PAIRSAVER)} +
                     args);
        QVERIFY(sh.waitForFinished(60000));
        // A non-zero exit comes from set -e when the mount or a copy fails. It means there is no
        // tmpfs to use, not that the save failed.
        if (sh.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("no private mount namespace with a tmpfs here: ") +
                             QString::fromLocal8Bit(sh.readAllStandardError())));

        const QString out = QString::fromUtf8(ReadFile(t.filePath(QStringLiteral("out.txt"))));
        QVERIFY(reportsFailure(out, failedFile, QStringLiteral("No space left on device")));
        // after is taken once the fill file is gone, so it must equal before exactly: no temporary
        // file left and no old file changed.
        QCOMPARE(snapshot(t.filePath(QStringLiteral("after"))), snapshot(before));
    }

    // The same saves on a failing device, without root: the Nth write, sync, close or
    // rename fails. Before the note that completes a pair save, the old files stay byte
    // for byte; after it, the failure is still reported and the next start shows the new
    // family whole.
    void failingDevice_data()
    {
        QTest::addColumn<QStringList>("helperArgs"); // "%D" stands for the data folder
        QTest::addColumn<QString>("device");         // as pairsaver takes it
        QTest::addColumn<QString>("failedFile");
        QTest::addColumn<bool>("completed"); // the next start shows the new family
        const QStringList pair{QStringLiteral("pair"), QStringLiteral("%D"), QStringLiteral("7"),
                               QStringLiteral("-1")};
        const QStringList plain{QStringLiteral("plain"), QStringLiteral("%D"), QStringLiteral("7")};
        const QStringList texts{QStringLiteral("texts"), QStringLiteral("%D/Nod0/bem0")};
        const QStringList page{QStringLiteral("page"),
                               QStringLiteral("%D/Nod0/bem0/Bilder/bilder.rvf")};
        const QString ndata = QStringLiteral("Ndata.dat"), noder = QStringLiteral("Noder.dat"),
                      note = QStringLiteral("Noder.klar");
        // Calls are counted across the whole save. In a pair save, write, sync and close 1, 2 and
        // 3 belong to the node table, the tree and the note, in that order. Renames go note, node
        // table, tree.
        QTest::newRow("pair, disk full at the node table")
            << pair << "write 1 nospace" << ndata << false;
        QTest::newRow("pair, EIO writing the tree") << pair << "write 2 eio" << noder << false;
        QTest::newRow("pair, disk full halfway through the note")
            << pair << "write 3 full" << note << false;
        QTest::newRow("pair, sync fails for the node table")
            << pair << "sync 1 nospace" << ndata << false;
        QTest::newRow("pair, sync fails for the note") << pair << "sync 3 eio" << note << false;
        QTest::newRow("pair, close fails for the tree") << pair << "close 2 eio" << noder << false;
        QTest::newRow("pair, the note not renamed") << pair << "rename 1 eio" << note << false;
        // After the note's rename the pair counts as saved, even though a later rename fails. The
        // failure is still reported with that file's name, and completed expects the next start to
        // show the new family.
        QTest::newRow("pair, the node table not renamed after the note")
            << pair << "rename 2 eio" << ndata << true;
        QTest::newRow("pair, the tree not renamed after the note")
            << pair << "rename 3 nospace" << noder << true;
        // The plain tree and the picture files are single files, so the first call of a kind
        // already fails them and no note is involved.
        QTest::newRow("plain tree, disk full") << plain << "write 1 full" << noder << false;
        QTest::newRow("plain tree, sync fails") << plain << "sync 1 eio" << noder << false;
        QTest::newRow("picture texts, disk full")
            << texts << "write 1 nospace" << QStringLiteral("Bildtext.txt") << false;
        QTest::newRow("picture texts, not renamed")
            << texts << "rename 1 eio" << QStringLiteral("Bildtext.txt") << false;
        QTest::newRow("picture page, disk full halfway")
            << page << "write 1 full" << QStringLiteral("bilder.rvf") << false;
        QTest::newRow("picture page, close fails")
            << page << "close 1 eio" << QStringLiteral("bilder.rvf") << false;
    }
    void failingDevice()
    {
        QFETCH(QStringList, helperArgs);
        QFETCH(QString, device);
        QFETCH(QString, failedFile);
        QFETCH(bool, completed);

        QTemporaryDir t;
        QVERIFY(saveFamily(t.path(), QStringLiteral("Gammal"), 5));
        QVERIFY(WriteFile(t.filePath(QStringLiteral("Nod0/bem0/Bildtext.txt")),
                          QByteArray(10251, 'g')));
        QVERIFY(WriteFile(t.filePath(QStringLiteral("Nod0/bem0/Bilder/bilder.rvf")),
                          QByteArray(9000, 'b')));
        const QMap<QString, QByteArray> before = snapshot(t.path());

        QStringList args;
        for (QString a : helperArgs)
            args << a.replace(QStringLiteral("%D"), t.path());
        QProcess saver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_FAILING_DEVICE"), device);
        saver.setProcessEnvironment(env);
        saver.start(QStringLiteral(PAIRSAVER), args);
        QVERIFY(saver.waitForFinished(60000));
        const QString out = QString::fromUtf8(saver.readAllStandardOutput());
        // The expected text comes from the errno the device uses for the kind: IoError for eio
        // rows and NoSpace for the nospace and full rows.
        const int error =
            FailingDevice::errorOf(device.endsWith(QLatin1String("eio")) ? FailingDevice::IoError
                                                                         : FailingDevice::NoSpace);
        QVERIFY(reportsFailure(out, failedFile, QString::fromLocal8Bit(std::strerror(error))));
        if (!completed) {
            // Before the note, or with no note at all, every file must be exactly as it was, with
            // no temporary file left behind.
            QCOMPARE(snapshot(t.path()), before);
        } else {
            QCOMPARE(shownAtStart(t.path()), expectedShown(QStringLiteral("Ny"), 7));
            // The old picture files are untouched by a tree save.
            QCOMPARE(ReadFile(t.filePath(QStringLiteral("Nod0/bem0/Bildtext.txt"))),
                     before.value(QStringLiteral("Nod0/bem0/Bildtext.txt")));
        }
    }

    // Damaged files are reported at the start, left as they are, and kept aside at the
    // first write instead of being overwritten.
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("noder");
        QTest::addColumn<QByteArray>("ndata");
        QTest::addColumn<int>("special");
        QTest::addColumn<bool>("storeKept");
        QTest::addColumn<bool>("tableKept");
        QTest::addColumn<QString>("reason");
        const QByteArray s = goodStore(), t = goodTable();
        // In every row the node table is put aside. The store is put aside as well only when the
        // store itself is damaged; otherwise it is saved on in place.
        QTest::newRow("empty tree store")
            << QByteArray() << t << int(Plain) << true << true << QStringLiteral("tom");
        // Cutting 4 bytes removes the CR LF and the last two digits of 1002.
        QTest::newRow("tree store cut inside a number")
            << s.left(s.size() - 4) << t << int(Plain) << true << true
            << QStringLiteral("avbruten");
        QTest::newRow("last line without CR LF") << s.left(s.size() - 2) << t << int(Plain) << true
                                                 << true << QStringLiteral("avbruten");
        QTest::newRow("last line without LF") << s.left(s.size() - 1) << t << int(Plain) << true
                                              << true << QStringLiteral("avbruten");
        QTest::newRow("node table a byte short") << s << t.left(NodeTableSize - 1) << int(Plain)
                                                 << false << true << QStringLiteral("9663 byte");
        QTest::newRow("node table a byte long")
            << s << t + "x" << int(Plain) << false << true << QStringLiteral("9665 byte");
        QTest::newRow("node table empty")
            << s << QByteArray() << int(Plain) << false << true << QStringLiteral("0 byte");
        // Each length byte is one more than its field holds. With posts 47 bytes apart and fields
        // at +0, +13 and +26, born and died keep 12 text bytes and occupation keeps 20. So 13, 13
        // and 21 are each one too many, and post 200 ends exactly at byte 9664.
        QTest::newRow("born length beyond its room")
            << s << withByte(t, 217 + 47 * 2, 13) << int(Plain) << false << true
            << QStringLiteral("post 2");
        QTest::newRow("died length beyond its room")
            << s << withByte(t, 217 + 47 * 3 + 13, 13) << int(Plain) << false << true
            << QStringLiteral("post 3");
        QTest::newRow("occupation length beyond its room")
            << s << withByte(t, 217 + 47 * 200 + 26, 21) << int(Plain) << false << true
            << QStringLiteral("post 200");
        QTest::newRow("number in use that no node carries")
            << s << withByte(t, 9, 9) << int(Plain) << false << true
            << QStringLiteral("markerade som använda: 9");
        QTest::newRow("number table with a wrong value")
            << s << withByte(t, 3, 7) << int(Plain) << false << true << QStringLiteral("plats 3");
        // The bytes column is empty in the special rows, because the file is made by the Special
        // value instead.
        QTest::newRow("FIFO as tree store") << QByteArray() << t << int(FifoStore) << true << true
                                            << QStringLiteral("ingen vanlig fil");
        QTest::newRow("FIFO as node table") << s << QByteArray() << int(FifoTable) << false << true
                                            << QStringLiteral("ingen vanlig fil");
        QTest::newRow("folder as tree store") << QByteArray() << t << int(FolderStore) << true
                                              << true << QStringLiteral("ingen vanlig fil");
        QTest::newRow("tree store of 50 MB")
            << QByteArray() << t << int(HugeStore) << true << true
            << QStringLiteral("större än %1 byte").arg(kv::MaxTreeStoreBytes);
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, noder);
        QFETCH(QByteArray, ndata);
        QFETCH(int, special);
        QFETCH(bool, storeKept);
        QFETCH(bool, tableKept);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Noder.dat"));
        const QString table = dir.filePath(QStringLiteral("Ndata.dat"));
        const QByteArray storeName = QFile::encodeName(store);
        if (special == FifoStore)
            QCOMPARE(::mkfifo(storeName.constData(), 0644), 0);
        else if (special == FolderStore)
            QVERIFY(QDir().mkpath(store + QStringLiteral("/sub")));
        else if (special == HugeStore)
            QVERIFY(QFile(store).open(QIODevice::WriteOnly) && QFile(store).resize(50 << 20));
        else
            QVERIFY(WriteFile(store, noder));
        if (special == FifoTable)
            QCOMPARE(::mkfifo(QFile::encodeName(table).constData(), 0644), 0);
        else
            QVERIFY(WriteFile(table, ndata));
        const QMap<QString, QByteArray> before = snapshot(dir.path());

        FamilyTree tree(dir.path());
        QString message;
        try {
            // The root text is R, matching goodStore's first line. The DataError message must
            // contain the reason and the full path of the file named as damaged.
            tree.LoadTree(QStringLiteral("R"));
        } catch (const DataError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(message.contains(storeKept ? store : table), qPrintable(message));
        // Even a refused load leaves at least the root to show.
        QVERIFY(tree.nodeCount() >= 1);
        // The password still comes from the table when the table has bytes, even if its size or a
        // field is refused.
        if (special != FifoTable && !ndata.isEmpty())
            QCOMPARE(tree.StoredPassword, toWin1252(QStringLiteral("lösn"))); // still holds
        QCOMPARE(snapshot(dir.path()), before); // reading changed nothing

        // The user enters something and the program closes: the damaged files are kept.
        tree.EnsureRootNode(QStringLiteral("R"));
        // Mor is added as a top-level row with number 0, the change the save must write.
        tree.model()->appendRow(FamilyTree::makeNode(QStringLiteral("Mor"), 0));
        tree.SaveTree();
        const QStringList notices = tree.takeNotices();
        // One notice for each file put aside.
        QCOMPARE(notices.size(), int(storeKept) + int(tableKept));
        const QStringList keptStore = keptCopies(dir.path(), QStringLiteral("Noder.dat"));
        const QStringList keptTable = keptCopies(dir.path(), QStringLiteral("Ndata.dat"));
        QCOMPARE(keptStore.size(), int(storeKept));
        QCOMPARE(keptTable.size(), int(tableKept));
        const QMap<QString, QByteArray> after = snapshot(dir.path());
        for (const QString &kept : keptStore + keptTable) {
            // The original name is what precedes ".skadad-", so each kept copy is compared with
            // the file it came from.
            const QString original = kept.left(kept.indexOf(QStringLiteral(".skadad-")));
            QVERIFY(notices.join(QLatin1Char('\n')).contains(dir.filePath(kept)));
            // The 50 MB store is checked by size only.
            if (special == HugeStore && original == QLatin1String("Noder.dat"))
                QCOMPARE(QFileInfo(dir.filePath(kept)).size(), qint64(50 << 20));
            else
                QCOMPARE(after.value(kept), before.value(original));
        }
        // When only the table was damaged, the store stays in place, and the save adds Mor after
        // the old lines.
        if (!storeKept)
            QCOMPARE(after.value(QStringLiteral("Noder.dat")),
                     before.value(QStringLiteral("Noder.dat")) + "Mor\xDB"
                                                                 "0\r\n");

        // The new pair loads cleanly.
        FamilyTree again(dir.path());
        QVERIFY(again.LoadTree(QStringLiteral("R")));
        QCOMPARE(again.model()->item(again.model()->rowCount() - 1)->text(), QStringLiteral("Mor"));
    }

    // Persons of a damaged store that could not be read keep their numbers while the
    // program runs, and their folders go aside with the damaged files at the first save:
    // no new person gets another person's folder.
    void foldersOfPersonsNotRead()
    {
        QTemporaryDir dir;
        const QByteArray cut = goodStore().left(goodStore().size() - 4); // Per 1002 cut off
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("Noder.dat")), cut));
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("Ndata.dat")), goodTable()));
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("Nod1/1.jpg")), "anna"));
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("Nod2/2.jpg")), "per"));

        FamilyTree tree(dir.path());
        QVERIFY_THROWS_EXCEPTION(DataError, tree.LoadTree(QStringLiteral("R")));
        // Per's line was cut, so the load keeps the root, Barn and Anna. 1002 is still not handed
        // out: the table marks it in use, so the next child number is 1003.
        QCOMPARE(tree.nodeCount(), 3); // R, Barn, Anna
        QCOMPARE(tree.AllocateNodeNumber(KindChild), 1003);
        tree.nodeAt(1)->appendRow(FamilyTree::makeNode(QStringLiteral("Eva"), 1003));
        tree.SaveTree();
        const QString notices = tree.takeNotices().join(QLatin1Char('\n'));
        // Nod2, the folder of Per, who was not read, goes aside at the save; Nod1 stays for Anna.
        const QStringList kept = keptCopies(dir.path(), QStringLiteral("Nod2"));
        QCOMPARE(kept.size(), 1);
        QVERIFY(notices.contains(dir.filePath(kept.first())));
        QCOMPARE(ReadFile(dir.filePath(kept.first() + QStringLiteral("/2.jpg"))),
                 QByteArray("per"));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("Nod1/1.jpg"))), QByteArray("anna"));

        FamilyTree again(dir.path());
        QVERIFY(again.LoadTree(QStringLiteral("R")));
        // The saved pair no longer holds Per, so 1002 is free again. Its folder has gone aside, so
        // the new person starts without Per's files.
        QCOMPARE(again.AllocateNodeNumber(KindChild), 1002);
    }

    // A note of a finished save that cannot be read leaves the decision open: the start
    // says so, shows the root, and no save writes over the files until it is dealt with.
    void unreadableCommitNoteStopsSaving()
    {
        QTemporaryDir dir;
        QVERIFY(saveFamily(dir.path(), QStringLiteral("Gammal"), 3));
        // A FIFO cannot be read as the note, so whether the last save finished is left unknown.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("Noder.klar"))).constData(),
                          0644),
                 0);
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        FamilyTree tree(dir.path());
        // The load throws and shows only the root, and the save throws instead of writing. The
        // folder must stay unchanged.
        QVERIFY_THROWS_EXCEPTION(DataError, tree.LoadTree(QStringLiteral("Rot")));
        QCOMPARE(tree.nodeCount(), 1);
        QVERIFY_THROWS_EXCEPTION(DataError, tree.SaveTree());
        QCOMPARE(snapshot(dir.path()), before);
    }

    // A 50 MB tree store is refused after reading no more than the largest store allowed.
    void hugeTreeStoreCostsBoundedMemory()
    {
        QTemporaryDir dir;
        QFile huge(dir.filePath(QStringLiteral("Noder.dat")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        const QByteArray line("\t\tEn mycket l\xE5ng rad\xDB"
                              "1001\r\n");
        QByteArray block;
        // Valid-looking lines of about 50 MB, so only a size limit, not a parse error, can stop
        // the load early.
        while (block.size() < (1 << 20))
            block += line;
        for (int i = 0; i < 50; ++i)
            QCOMPARE(huge.write(block), qint64(block.size()));
        huge.close();

        struct rusage usage;
        ::getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the process's peak resident size. Its growth across the load must stay
        // under 16 MB, far below the file's 50 MB.
        const long peakBefore = usage.ru_maxrss; // kilobytes
        FamilyTree tree(dir.path());
        QVERIFY_THROWS_EXCEPTION(DataError, tree.LoadTree(QStringLiteral("R")));
        ::getrusage(RUSAGE_SELF, &usage);
        QVERIFY2(
            usage.ru_maxrss - peakBefore < 16 * 1024,
            qPrintable(QStringLiteral("peak grew by %1 kB").arg(usage.ru_maxrss - peakBefore)));
        QCOMPARE(tree.nodeCount(), 1); // only the root; nothing of the file
    }

    // Depth comes from TABs only.
    void leadingBlanksBelongToTheName()
    {
        QTemporaryDir dir;
        QVERIFY(
            WriteFile(dir.filePath(QStringLiteral("Noder.dat")),
                      store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                             QStringLiteral("\t\t  Per Olof|1001"), QStringLiteral(" Mor|0")})));
        FamilyTree tree(dir.path());
        QVERIFY(tree.LoadTree(QStringLiteral("R")));
        // Two tabs give depth 2, and the two blanks stay part of the name. " Mor" with no tab is a
        // top-level row.
        QCOMPARE(tree.nodeAt(2)->text(), QStringLiteral("  Per Olof"));
        QCOMPARE(tree.depthOf(tree.nodeAt(2)), 2);
        QCOMPARE(tree.model()->item(1)->text(), QStringLiteral(" Mor"));
        tree.SaveTree();
        // Saving writes the same bytes back, blanks and all.
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("Noder.dat"))),
                 store({QStringLiteral("R"), QStringLiteral("\tBarn|0"),
                        QStringLiteral("\t\t  Per Olof|1001"), QStringLiteral(" Mor|0")}));
    }

    // A node table or node folders without a tree store belong to an earlier tree: they are
    // moved aside before the first start can overwrite them or give their folders to new
    // persons, and the notice says where they went.
    void dataWithoutTreeStore_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("movedAside");
        // The rows show that names match regardless of case ("ndata.dat", "nod12"). Nod0, the
        // root's folder, stays, and "Nodx", with no number, is left alone.
        QTest::newRow("node table")
            << QStringList{QStringLiteral("Ndata.dat")} << QStringList{QStringLiteral("Ndata.dat")};
        QTest::newRow("node table with extra records")
            << QStringList{QStringLiteral("ndata.dat"), QStringLiteral("Ndata2.dat")}
            << QStringList{QStringLiteral("ndata.dat"), QStringLiteral("Ndata2.dat")};
        QTest::newRow("node folders")
            << QStringList{QStringLiteral("Nod3/3.jpg"), QStringLiteral("nod12/bem0/Text.txt"),
                           QStringLiteral("Nod0/bemdar.dat")}
            << QStringList{QStringLiteral("Nod3"), QStringLiteral("nod12")};
        QTest::newRow("the root's folder only")
            << QStringList{QStringLiteral("Nod0/bemdar.dat"), QStringLiteral("Nodx/a")}
            << QStringList{};
    }
    void dataWithoutTreeStore()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, movedAside);
        QTemporaryDir dir;
        for (const QString &f : files)
            QVERIFY(WriteFile(dir.filePath(f), f.toUtf8() + QByteArray(9664, 'd')));
        const QMap<QString, QByteArray> before = snapshot(dir.path());

        FamilyTree tree(dir.path());
        QVERIFY(!tree.LoadTree(QStringLiteral("R")));
        const QStringList notices = tree.takeNotices();
        // One notice covers everything moved aside, and none is given when nothing moved.
        QCOMPARE(notices.size(), movedAside.isEmpty() ? 0 : 1);
        const QMap<QString, QByteArray> after = snapshot(dir.path());
        // Every file is still there, byte for byte, under its own or its kept name.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // Only the top-level entry is moved aside, so a file inside a moved folder is found
            // under the kept folder's name plus the rest of its path.
            const QString top = it.key().section(QLatin1Char('/'), 0, 0);
            if (!movedAside.contains(top)) {
                QCOMPARE(after.value(it.key()), it.value());
                continue;
            }
            QVERIFY(!after.contains(it.key()));
            const QStringList kept = keptCopies(dir.path(), top);
            QCOMPARE(kept.size(), 1);
            QVERIFY(notices.first().contains(dir.filePath(kept.first())));
            QCOMPARE(after.value(kept.first() + it.key().mid(top.size())), it.value());
        }

        // The first start saves its new tree beside what was kept.
        tree.EnsureRootNode(QStringLiteral("R"));
        tree.StoredPassword = "R";
        tree.SaveTree();
        // A tree of only the root saves as the single line R with CR LF.
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("Noder.dat"))), QByteArray("R\r\n"));
        for (const QString &kept : movedAside)
            QCOMPARE(keptCopies(dir.path(), kept).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDataSafety)
#include "tst_datasafety.moc"
