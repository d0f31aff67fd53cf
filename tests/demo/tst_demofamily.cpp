// `Kvistal --make-demo FOLDER`, run as the real program: the family it writes is read back
// through the program's own data layer, its film and sound are played through GStreamer,
// and a folder that already holds a family is left exactly as it was.

#include "DataFolder.h"
#include "DemoFamily.h"
#include "FailingDevice.h"
#include "KvRtf.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "Scramble.h"
#include "TreeStore.h"
#include "Win1252.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtEndian>
#include <QtTest>

namespace
{

// The outcome of one run of the program: exitCode stays -1 unless the process ended normally
// within the wait, and err keeps what it wrote to standard error.
struct Run {
    int exitCode = -1;
    QString err;
};

Run makeDemo(const QString &folder)
{
    QProcess p;
    // The program is found under the build folder named by KV_BUILD; with the variable unset, the
    // path begins at /bin.
    p.start(qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/Kvistal"),
            {QStringLiteral("--make-demo"), folder});
    Run run;
    // Waits up to two minutes; a timeout or crash leaves exitCode at -1, which no test accepts.
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Maps each file's path, relative to folder, to its bytes, hidden files and subfolders included;
// two snapshots are equal only when no file was added, removed or changed. Empty folders leave no
// entry.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// Runs gst-launch-1.0 quietly on the given pipeline; true only if it ends normally with status 0
// within a minute.
bool gstreamerPlays(const QStringList &pipeline)
{
    QProcess p;
    p.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q")} + pipeline);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestDemoFamily : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void treeAndPersonsAreReadByTheProgram();
    void texts_data();
    void texts();
    void picturesHaveTheirCaptions();
    void filmAndSoundListsAndFilesPlay();
    void aFolderWithAFamilyIsLeftAlone_data();
    void aFolderWithAFamilyIsLeftAlone();
    void aFullDiskLeavesNoHalfFamily();
    void aFailingDeviceLeavesNoHalfFamily_data();
    void aFailingDeviceLeavesNoHalfFamily();

private:
    // m_program is the folder the demo is written into, inside m_dir; m_data is its Kvdata folder,
    // where the family data lies.
    QTemporaryDir m_dir;
    QString m_program;
    QString m_data;
};

void TestDemoFamily::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_program = m_dir.filePath(QStringLiteral("Kvistal-demo"));
    m_data = m_program + QStringLiteral("/Kvdata");
    // Makes the demo once for the whole test case; the tree, text, picture and sound tests read
    // what this run left.
    const Run run = makeDemo(m_program);
    // On failure the program's standard error becomes the message.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

void TestDemoFamily::treeAndPersonsAreReadByTheProgram()
{
    QSettings ini(m_program + QStringLiteral("/Kvistal.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Owner/FirstName")).toString(), QStringLiteral("Elsa"));
    QCOMPARE(ini.value(QStringLiteral("Owner/FullName")).toString(),
             QStringLiteral("Elsa Lindqvist"));

    // The demo is read through the same FamilyTree the program uses, with the owner's first name
    // as the root text, and the load must give no notices.
    kv::FamilyTree tree(m_data);
    QVERIFY(tree.LoadTree(QStringLiteral("Elsa")));
    QVERIFY(tree.takeNotices().isEmpty());
    // The stored password is the owner's first name, converted and scrambled as the tree stores
    // it.
    QCOMPARE(tree.StoredPassword, kv::ScrambleText(kv::toWin1252(QStringLiteral("Elsa"))));

    // Three generations: parents, the owner with sister and husband, two children.
    const QList<QStringList> expected{
        {"Elsa", "6", "1952-03-14", "", "Lärare"},
        {"Gift med/Sambo", "0"},
        {"Bo", "3001", "1950-08-02", "", "Snickare"},
        {"Barn", "0"},
        {"Anna Maria", "1002", "1979-06-01", "", "Sjuksköterska"},
        {"Per", "1003", "1982-11-20", "", "Elektriker"},
        {"Syskon", "0"},
        {"Lisa", "2004", "1955-04-09", "", "Bibliotekarie"},
        {"Mor", "0"},
        {"Karin", "4005", "1924-05-17", "2008-02-03", "Sömmerska"},
        {"Far", "0"},
        {"Erik", "5006", "1921-01-02", "1999-11-30", "Skogsarbetare"}};
    // Each row gives text and image index, then for a person born, died and occupation; two-entry
    // rows are headings, whose details must be empty. The twelve rows follow walk order.
    QCOMPARE(tree.nodeCount(), expected.size());
    for (int k = 0; k < expected.size(); ++k) {
        QStandardItem *node = tree.nodeAt(k);
        QCOMPARE(node->text(), expected[k][0]);
        QCOMPARE(kv::FamilyTree::imageIndexOf(node), expected[k][1].toInt());
        const kv::PersonDetails d = tree.detailsAt(k);
        if (expected[k].size() == 2) {
            QVERIFY(d.born.isEmpty() && d.occupation.isEmpty());
            continue;
        }
        QCOMPARE(d.born, expected[k][2]);
        QCOMPARE(d.died, expected[k][3]);
        QCOMPARE(d.occupation, expected[k][4]);
        // Every person has a portrait the card can show.
        const int number = kv::SplitImageIndex(expected[k][1].toInt()).number;
        const QImage portrait(kv::NodeFolderOf(m_data, number) +
                              QStringLiteral("/%1.jpg").arg(number));
        QCOMPARE(portrait.size(), QSize(300, 380));
        QVERIFY(QFileInfo(kv::NodeFolderOf(m_data, number) + QStringLiteral("/bem0")).isDir());
        // Each person's slot in SlotTable holds the person's own number.
        QCOMPARE(tree.SlotTable.at(number), char(number));
    }

    // bemdar.dat lists the anniversaries one per line, in Windows-1252 with CR LF; Nod2 holds Anna
    // Maria's, number 2.
    QCOMPARE(readAll(m_data + QStringLiteral("/Nod0/bemdar.dat")),
             kv::toWin1252(
                 QStringLiteral("Allmänt om Elsa\r\nBröllopsdagen 1976\r\n60-årsdagen 2012\r\n")));
    QCOMPARE(readAll(m_data + QStringLiteral("/Nod2/bemdar.dat")),
             kv::toWin1252(QStringLiteral("Allmänt om Anna Maria\r\nStudenten 1998\r\n")));
}

void TestDemoFamily::texts_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("cell"); // a text from its table
    // Each row names an anniversary folder, the single link its text must hold and a word from its
    // table.
    QTest::newRow("owner, general") << "Nod0/bem0"
                                    << "https://example.org/lindqvist"
                                    << "Skogsarbetare";
    QTest::newRow("owner, wedding") << "Nod0/bem1"
                                    << "https://sv.wikipedia.org/wiki/Vadstena_klosterkyrka"
                                    << "Vigsel i kyrkan";
    QTest::newRow("owner, 60") << "Nod0/bem2"
                               << "https://example.org/asa60"
                               << "Ett äppelträd";
    QTest::newRow("daughter, graduation") << "Nod2/bem1"
                                          << "https://example.org/katedral"
                                          << "Biologi";
}

void TestDemoFamily::texts()
{
    QFETCH(QString, folder);
    QFETCH(QString, link);
    QFETCH(QString, cell);
    // Text.txt is RTF and is parsed with the program's own reader.
    const QByteArray rtf =
        readAll(m_data + QLatin1Char('/') + folder + QStringLiteral("/Text.txt"));
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QTextDocument doc;
    QString error;
    QVERIFY2(kv::readRtf(rtf, &doc, &error), qPrintable(error));

    QStringList links;
    int pictures = 0;
    bool bold = false;
    // Walks every fragment of every block, collecting link targets, noting any bold text and
    // decoding each picture from the bytes the reader keeps under RtfPictureBytes.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                links << f.anchorHref();
            if (f.fontWeight() >= QFont::Bold)
                bold = true;
            if (f.isImageFormat()) {
                const QByteArray bytes = f.property(kv::RtfPictureBytes).toByteArray();
                QVERIFY(!QImage::fromData(bytes).isNull());
                ++pictures;
            }
        }
    }
    // Exactly one link, equal to the row's, and exactly one picture; the cell text must be in the
    // plain text, which is printed on failure.
    QCOMPARE(links, QStringList{link});
    QCOMPARE(pictures, 1);
    QVERIFY(bold);
    QVERIFY2(doc.toPlainText().contains(cell), qPrintable(doc.toPlainText()));
}

void TestDemoFamily::picturesHaveTheirCaptions()
{
    // Captions for each anniversary folder, in picture order.
    const QList<QPair<QString, QStringList>> expected{
        {"Nod0/bem0",
         {"Midsommar på Öland 1985", "Sommarstugan vid Vättern", "Äppelträdet i trädgården"}},
        {"Nod0/bem1", {"Bröllopet i Vadstena 1976"}},
        {"Nod0/bem2", {"Kalaset i trädgården"}},
        {"Nod2/bem0", {"Simskola vid bryggan"}},
        {"Nod2/bem1", {"Studenten 1998"}}};
    for (const auto &[folder, captions] : expected) {
        const QString anniversary = m_data + QLatin1Char('/') + folder;
        QList<kv::PicturePageItem> items;
        QString error;
        // bilder.rvf gives the list of pictures; its count must match the captions.
        QVERIFY2(
            kv::ReadPicturePage(anniversary + QStringLiteral("/Bilder/bilder.rvf"), items, &error),
            qPrintable(error));
        QCOMPARE(items.size(), captions.size());
        QByteArray texts;
        QVERIFY(kv::LoadPictureTexts(anniversary, texts));
        // Bildtext.txt has a fixed size whatever the number of captions.
        QCOMPARE(QFileInfo(anniversary + QStringLiteral("/Bildtext.txt")).size(),
                 kv::PictureTextsFileSize);
        for (int k = 0; k < items.size(); ++k) {
            QCOMPARE(kv::PictureText(texts, k), captions[k]);
            // Each picture lies in the folder's Bilder subfolder, is 1200 by 900, and has a
            // thumbnail that decodes.
            QVERIFY(items[k].path.startsWith(anniversary + QStringLiteral("/Bilder/")));
            QCOMPARE(QImage(items[k].path).size(), QSize(1200, 900));
            QVERIFY(!QImage::fromData(items[k].thumbnail).isNull());
        }
        // The slot after the last caption reads as empty.
        QCOMPARE(kv::PictureText(texts, items.size()), QString());
    }
}

void TestDemoFamily::filmAndSoundListsAndFilesPlay()
{
    // The GStreamer launcher is required; without it the test fails with a hint and is not
    // skipped.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty(),
             "gst-launch-1.0 is missing: run scripts/install-deps");
    const QString bem0 = m_data + QStringLiteral("/Nod0/bem0");
    const QString film = bem0 + QStringLiteral("/filmer/kvallsrodd.avi");
    // film.dat holds two lines of 2, the list title, an empty line, then the caption and the
    // film's full path, in Windows-1252 with CR LF; both ljud.dat files below follow the same
    // form.
    QCOMPARE(readAll(bem0 + QStringLiteral("/filmer/film.dat")),
             kv::toWin1252(
                 QStringLiteral("2\r\n2\r\nElsas filmer\r\n\r\nKvällsrodd vid sommarstugan\r\n") +
                 film + QStringLiteral("\r\n")));
    const QString sound = bem0 + QStringLiteral("/ljud/spelpipa.wav");
    QCOMPARE(readAll(bem0 + QStringLiteral("/ljud/ljud.dat")),
             kv::toWin1252(QStringLiteral("2\r\n2\r\nElsas ljudfiler\r\n\r\nSpelpipan\r\n") +
                           sound + QStringLiteral("\r\n")));
    const QString song = m_data + QStringLiteral("/Nod2/bem1/ljud/ja-ma-hon-leva.wav");
    QCOMPARE(
        readAll(m_data + QStringLiteral("/Nod2/bem1/ljud/ljud.dat")),
        kv::toWin1252(QStringLiteral("2\r\n2\r\nAnna Marias ljudfiler\r\n\r\nJa, må hon leva\r\n") +
                      song + QStringLiteral("\r\n")));

    // The film: every frame a picture of the stated size, and the whole decoded by GStreamer.
    const QByteArray avi = readAll(film);
    // RIFF header: the size at offset 4 covers everything after the first 8 bytes.
    QVERIFY(avi.startsWith("RIFF") && avi.mid(8, 4) == "AVI ");
    QCOMPARE(qFromLittleEndian<quint32>(avi.constData() + 4), quint32(avi.size() - 8));
    const int avih = avi.indexOf("avih");
    // The total frame count of the main AVI header: the chunk's tag and size take 8 bytes, and the
    // count lies 16 bytes into the header.
    const quint32 frames = qFromLittleEndian<quint32>(avi.constData() + avih + 8 + 16);
    QVERIFY(frames >= 24);
    quint32 seen = 0;
    // Walks the '00dc' frame chunks in order up to the index: each has a 4-byte tag, a 4-byte
    // size, the JPEG data and one pad byte when the size is odd, so a 1001-byte frame moves at
    // forward by 1010.
    for (int at = avi.indexOf("00dc"); at >= 0 && at < avi.indexOf("idx1"); ++seen) {
        const quint32 size = qFromLittleEndian<quint32>(avi.constData() + at + 4);
        QCOMPARE(QImage::fromData(avi.mid(at + 8, size), "JPG").size(), QSize(320, 240));
        at += 8 + size + (size % 2);
        // The loop ends at the first chunk that is not a frame; break skips ++seen, so seen ends
        // one short of the frame count, 23 for 24 frames, hence seen + 1 below.
        if (avi.mid(at, 4) != "00dc")
            break;
    }
    QCOMPARE(seen + 1, frames);
    // GStreamer must demultiplex and decode every frame without error; the output is thrown away.
    QVERIFY(gstreamerPlays({QStringLiteral("filesrc"), QStringLiteral("location=") + film,
                            QStringLiteral("!"), QStringLiteral("avidemux"), QStringLiteral("!"),
                            QStringLiteral("jpegdec"), QStringLiteral("!"),
                            QStringLiteral("fakesink")}));

    // The sounds: PCM whose data fills the file, a couple of seconds long, and playable.
    for (const QString &wav : {sound, song}) {
        const QByteArray bytes = readAll(wav);
        QVERIFY(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE");
        const int data = bytes.indexOf("data");
        // The data chunk's offset, its 8-byte header and its length must add up to exactly the
        // size of the file.
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + data + 4);
        QCOMPARE(qint64(data) + 8 + length, qint64(bytes.size()));
        // Counted as 2-byte samples at 22050 per second, so at least two seconds means at least
        // 88200 data bytes.
        QVERIFY(length / 2 / 22050 >= 2);
        QVERIFY(gstreamerPlays({QStringLiteral("filesrc"), QStringLiteral("location=") + wav,
                                QStringLiteral("!"), QStringLiteral("wavparse"),
                                QStringLiteral("!"), QStringLiteral("audioconvert"),
                                QStringLiteral("!"), QStringLiteral("fakesink")}));
    }
}

void TestDemoFamily::aFolderWithAFamilyIsLeftAlone_data()
{
    QTest::addColumn<QString>("existing");
    // Each row is one file whose presence marks an existing family: the store in Kvdata, the same
    // under KVDATA, or the settings file alone.
    QTest::newRow("a data folder") << QStringLiteral("Kvdata/Noder.dat");
    QTest::newRow("a data folder, other case") << QStringLiteral("KVDATA/Noder.dat");
    QTest::newRow("settings only") << QStringLiteral("Kvistal.ini");
}

void TestDemoFamily::aFolderWithAFamilyIsLeftAlone()
{
    QFETCH(QString, existing);
    QTemporaryDir family;
    const QString path = family.filePath(existing);
    // Makes the file's folder and writes a short text into the file, so its bytes can be compared
    // afterwards.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Kerstin\r\n");
    }
    // The whole folder is snapshotted before the run and compared after it, so any file added,
    // removed or changed fails the test.
    const QMap<QString, QByteArray> before = snapshot(family.path());
    const Run run = makeDemo(family.path());
    // Refusal ends with status 1, and the message names the folder.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Det finns redan en släkt i ") + family.path()),
             qPrintable(run.err));
    QCOMPARE(snapshot(family.path()), before);
}

void TestDemoFamily::aFullDiskLeavesNoHalfFamily()
{
    // A small file system of its own, in a private mount namespace, fills up part way.
    QTemporaryDir mountPoint;
    // The script mounts a 400 KiB tmpfs on $1 or exits with 77, runs the program into $1/demo,
    // prints its status, then lists whatever is left in the demo folder.
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=400k tmpfs \"$1\" || exit 77\n"
                       "\"$2\" --make-demo \"$1/demo\"; rc=$?\n"
                       "echo \"exit $rc\"; cd \"$1/demo\" && find . -mindepth 1\n");
    QProcess p;
    // unshare -m gives the shell its own mount namespace, so only it sees the tmpfs and the mount
    // goes with it; the trailing 'sh' becomes $0, the mount point $1 and the program $2.
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
             QStringLiteral("sh"), mountPoint.path(),
             qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/Kvistal")});
    QVERIFY(p.waitForFinished(120000));
    // When the namespace or the mount cannot be had, the test is skipped and does not fail.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() == 77 || p.exitCode() == 1)
        QSKIP("no private mount namespace with a tmpfs here (needs root)");
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The program must end with status 1 and say that nothing of the family was left.
    QVERIFY2(out.startsWith(QStringLiteral("exit 1\n")), qPrintable(out + err));
    QVERIFY2(err.contains(
                 QStringLiteral("Demosläkten kunde inte skrivas; inget av den har lämnats kvar.")),
             qPrintable(err));
    // Nothing of the family is left that a start would take for one.
    QCOMPARE(out.trimmed(), QStringLiteral("exit 1"));
}

void TestDemoFamily::aFailingDeviceLeavesNoHalfFamily_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("kind");
    // Each row picks which file call fails, on which call counted from 1, and how: no space, a
    // full device or an I/O error.
    QTest::newRow("disk full at the first file")
        << int(AtomicFileCall::Write) << 1 << int(FailingDevice::NoSpace);
    QTest::newRow("disk full part way")
        << int(AtomicFileCall::Write) << 12 << int(FailingDevice::Full);
    QTest::newRow("EIO at a sync part way")
        << int(AtomicFileCall::Sync) << 8 << int(FailingDevice::IoError);
    QTest::newRow("a file not renamed part way")
        << int(AtomicFileCall::Rename) << 15 << int(FailingDevice::IoError);
}

// The same without root, on a failing device under the writer: nothing of the family is
// left, and the failure is told with the system's reason.
void TestDemoFamily::aFailingDeviceLeavesNoHalfFamily()
{
    QFETCH(int, call);
    QFETCH(int, nth);
    QFETCH(int, kind);
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("demo"));
    QString error;
    {
        // The failing device is active only inside this block, and its destructor runs before the
        // checks on the folder below.
        FailingDevice device(AtomicFileCall(call), nth, FailingDevice::Kind(kind));
        // MakeDemoFamily runs in this process so the device sits under its writes; fired shows the
        // failure was reached.
        QVERIFY(!kv::demo::MakeDemoFamily(program, &error));
        QVERIFY(device.fired());
    }
    QVERIFY2(error.startsWith(
                 QStringLiteral("Demosläkten kunde inte skrivas; inget av den har lämnats kvar.")),
             qPrintable(error));
    // The error text must contain the system's message for the errno this kind of failure gives.
    const int err = FailingDevice::errorOf(FailingDevice::Kind(kind));
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(err))), qPrintable(error));
    // The program folder must be empty, hidden entries included.
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// The demo draws its pictures with text: that needs the fonts of a GUI application.
QTEST_MAIN(TestDemoFamily)
#include "tst_demofamily.moc"
