// Files of a family that are no regular files (a FIFO, a folder) or far too large: every
// reader refuses them at once with a Swedish reason, never waits in open(), and no writer
// puts a file in their place.

#include "AnniversaryList.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "FifoGuard.h"
#include "KvRtf.h"
#include "MediaList.h"
#include "PictureFile.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace kv;

namespace
{

// Runs seven readers and writers of a family's files against a path that is a FIFO, a folder or an
// oversized file, then checks the message the user would see and what is left on disk. fileOf
// turns a Reader into that file's path under the node folder n and the anniversary folder a.
// readAsProgram calls the matching load routine and folds its way of reporting a refusal (false
// with error text, a ListFileResult, an unreadable flag, or a thrown DataError) into one message
// string. writeAsProgram does the same for saving and gives one bool. Each test builds the odd
// path first, then reads, then writes, and finally checks that the path itself is unchanged.
enum Reader { Anniversaries, PictureTextsFile, Page, Films, Sounds, Text, Picture };

// Where each file lies in an anniversary folder `a` of the node folder `n`.
QString fileOf(Reader reader, const QString &n, const QString &a)
{
    // Only Anniversaries sits in the node folder itself; every other file is under the anniversary
    // folder, and some are in subfolders that a test must create before it can put anything at the
    // path.
    switch (reader) {
    case Anniversaries:
        return n + QStringLiteral("/bemdar.dat");
    case PictureTextsFile:
        return a + QStringLiteral("/Bildtext.txt");
    case Page:
        return a + QStringLiteral("/Bilder/bilder.rvf");
    case Films:
        return a + QStringLiteral("/filmer/film.dat");
    case Sounds:
        return a + QStringLiteral("/ljud/ljud.dat");
    case Text:
        return a + QStringLiteral("/Text.txt");
    case Picture:
        return a + QStringLiteral("/Bilder/foto.jpg");
    }
    // Reached only for a value outside the enum, since every enumerator returns inside the switch.
    return QString();
}

// Reads as the program does; the message the user is shown, empty when nothing was refused.
QString readAsProgram(Reader reader, const QString &n, const QString &a)
{
    // The Anniversaries and PictureTextsFile loaders take folders rather than file paths, so path
    // is used only by the other cases.
    const QString path = fileOf(reader, n, a);
    QString error;
    try {
        switch (reader) {
        case Anniversaries:
            // Both folder-based loaders report a refusal only by throwing DataError, which is
            // caught below, so a normal return counts as nothing refused.
            AnniversaryList::Load(n, QStringLiteral("Anna"));
            return QString();
        case PictureTextsFile: {
            QByteArray buffer;
            LoadPictureTexts(a, buffer);
            return QString();
        }
        case Page: {
            QList<PicturePageItem> items;
            return ReadPicturePage(path, items, &error) ? QString() : error;
        }
        case Films:
        case Sounds: {
            MediaList list;
            // Only ReadError counts as a refusal here; any other ListFileResult yields an empty
            // message.
            return LoadListFile(path, list, false, &error) == ListFileResult::ReadError ? error
                                                                                        : QString();
        }
        case Text: {
            QTextDocument doc;
            bool unreadable = false;
            // The return value is ignored; the unreadable flag alone decides whether error becomes
            // the shown message.
            readRtfFile(path, &doc, &error, &unreadable);
            return unreadable ? error : QString();
        }
        case Picture: {
            PicturePageItem item;
            return MakeThumbnail(path, QSize(50, 50), item, &error) ? QString() : error;
        }
        }
    } catch (const DataError &e) {
        // The thrown reason becomes the message, so thrown and returned refusals are checked by
        // the same string tests.
        return e.message();
    }
    return QString();
}

// Saves as the program does; true when a file was written.
bool writeAsProgram(Reader reader, const QString &n, const QString &a)
{
    const QString path = fileOf(reader, n, a);
    try {
        switch (reader) {
        case Anniversaries:
            AnniversaryList::Save(n, {QStringLiteral("Allmänt om Anna")}, {});
            return true;
        case PictureTextsFile:
            // The buffer has the full records size, the size that SavePictureTexts accepts in the
            // picture tests, so a false result here points at the path.
            return SavePictureTexts(a, QByteArray(PictureTextsFileSize, 'x'));
        case Page:
            return WritePicturePage(path, {}, nullptr);
        case Films:
        case Sounds: {
            MediaList list;
            return SaveListFile(path, list);
        }
        case Text: {
            QTextDocument doc;
            doc.setPlainText(QStringLiteral("ny"));
            return writeRtfFile(&doc, path);
        }
        case Picture:
            // Any bytes will do; the question is only whether a file lands at the path.
            return WriteFileAtomically(path, "jpeg");
        }
    } catch (const DataError &) {
        // A thrown refusal counts as nothing written, the same as a false return.
        return false;
    }
    return false;
}

} // namespace

class TestSpecialFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fifoIsRefusedAndKept_data()
    {
        // The Reader is carried as an int and cast back in the test, with one row per file named
        // after it.
        QTest::addColumn<int>("reader");
        QTest::newRow("bemdar.dat") << int(Anniversaries);
        QTest::newRow("Bildtext.txt") << int(PictureTextsFile);
        QTest::newRow("bilder.rvf") << int(Page);
        QTest::newRow("film.dat") << int(Films);
        QTest::newRow("ljud.dat") << int(Sounds);
        QTest::newRow("Text.txt") << int(Text);
        QTest::newRow("picture") << int(Picture);
    }
    // A FIFO in a file's place: refused at once with the reason, not replaced by a save.
    void fifoIsRefusedAndKept()
    {
        QFETCH(int, reader);
        const auto r = Reader(reader);
        // The temporary folder and everything made in it are removed when dir goes out of scope at
        // the end of each row.
        QTemporaryDir dir;
        const QString n = dir.filePath(QStringLiteral("Nod1"));
        const QString a = n + QStringLiteral("/bem0");
        const QString path = fileOf(r, n, a);
        // The parent folders must exist before the FIFO can be made at the file's own path.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // The checks below read released() turning true as a sign that the reader waited in
        // open(); the guard is given five seconds.
        FifoGuard fifos(std::chrono::seconds(5));
        QVERIFY(fifos.make(path));

        const QString message = readAsProgram(r, n, a);
        QVERIFY2(!fifos.released(), "the reader waited in open()");
        QVERIFY2(message.contains(QStringLiteral("Det är ingen vanlig fil.")), qPrintable(message));
        // The message must name the file with native separators, so the user can see which file
        // was refused.
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));

        // Saving must fail and the FIFO must still be there afterwards, so no writer replaced it
        // by renaming or removing it.
        QVERIFY(!writeAsProgram(r, n, a));
        QVERIFY(FifoGuard::isFifo(path));
        QVERIFY(!fifos.released());
    }

    void folderOrHugeFileIsRefused_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<qint64>("size"); // -1: a folder
        QTest::addColumn<QString>("reason");
        const QString notFile = QStringLiteral("Det är ingen vanlig fil.");
        // 2 << 20 is 2097152 bytes, twice the 1048576-byte limit named in the reason; 20 << 20 is
        // 20971520 bytes, above the 16777216-byte limit for film.dat.
        QTest::newRow("bemdar.dat of 2 MB")
            << int(Anniversaries) << qint64(2 << 20) << QStringLiteral("större än 1048576 byte");
        QTest::newRow("film.dat of 20 MB")
            << int(Films) << qint64(20 << 20) << QStringLiteral("större än 16777216 byte");
        QTest::newRow("Text.txt a folder") << int(Text) << qint64(-1) << notFile;
        QTest::newRow("ljud.dat a folder") << int(Sounds) << qint64(-1) << notFile;
        QTest::newRow("picture a folder") << int(Picture) << qint64(-1) << notFile;
    }
    void folderOrHugeFileIsRefused()
    {
        QFETCH(int, reader);
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        const auto r = Reader(reader);
        QTemporaryDir dir;
        const QString n = dir.filePath(QStringLiteral("Nod1"));
        const QString a = n + QStringLiteral("/bem0");
        const QString path = fileOf(r, n, a);
        // For the folder rows, the folder is made at the file's own path, so the reader meets a
        // directory where it expects a file.
        if (size < 0) {
            QVERIFY(QDir().mkpath(path));
        } else {
            // A few real bytes are written first, then the file is stretched to size, so the
            // refusal can come only from the size.
            QVERIFY(WriteFile(path, "2\r\n"));
            QVERIFY(QFile(path).resize(size)); // sparse: costs no disk
        }
        const QString message = readAsProgram(r, n, a);
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The refused file must keep its full size and the folder must stay a folder, so reading
        // changed nothing on disk.
        if (size >= 0)
            QCOMPARE(QFileInfo(path).size(), size);
        else
            QVERIFY(QFileInfo(path).isDir());
    }

    // Only the records of the picture texts count: a longer file is read up to them.
    void longPictureTextsAreRead()
    {
        // Record 0 is given length 3 and the text "Ett", and 100 zero bytes are added past the
        // full records size; the load must still succeed and take only the records.
        QTemporaryDir dir;
        QByteArray bytes(PictureTextsFileSize + 100, '\0');
        bytes[0] = 3;
        bytes.replace(1, 3, "Ett");
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("Bildtext.txt")), bytes));
        QByteArray buffer;
        QVERIFY(LoadPictureTexts(dir.path(), buffer));
        QCOMPARE(PictureText(buffer, 0), QStringLiteral("Ett"));
    }
};

QTEST_MAIN(TestSpecialFiles)
#include "tst_nonregularfiles.moc"
