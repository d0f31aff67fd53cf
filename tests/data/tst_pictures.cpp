// Picture texts, the picture page file and the picture size rules, checked on the bytes
// they leave on disk.

#include "DataFolder.h"
#include "PictureGeometry.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "StoredFile.h"
#include "TestFiles.h"
#include "Win1252.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace kv;

namespace
{

// Checks the picture texts file, the picture page file, thumbnails, and the helpers for picture
// size, layout and captions, mostly against exact bytes and numbers. Picture texts are held in a
// buffer of 201 records of 51 bytes each, a length byte and 50 text bytes, that LoadPictureTexts
// fills from a folder, SetPictureText, PictureText and RemovePictureText read and edit, and
// SavePictureTexts writes back. The page file holds an 8-byte signature, a 16-bit version and a
// 4-byte little-endian item count, then for each item a length-prefixed UTF-8 path, a
// length-prefixed thumbnail and a display size; tests write it, read it, cut it short and damage
// it. One temporary folder serves the whole class and is emptied of files before each test.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The black top-left quarter gives tests two colours to look for, one at each corner of a
// thumbnail.
QImage sample(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    // The temporary QPainter is destroyed at the end of this statement, so painting is finished
    // before the image is returned.
    QPainter(&image).fillRect(0, 0, w / 2, h / 2, Qt::black);
    return image;
}

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT

private:
    // Created once for the class; init removes its files between tests but keeps any subfolders.
    QTemporaryDir m_dir;
    QString texts() const { return m_dir.filePath(QStringLiteral("Bildtext.txt")); }
    QString page() const { return m_dir.filePath(QStringLiteral("bilder.rvf")); }

    // The second item has a path with å, ä and ö to exercise UTF-8; the third has no thumbnail and
    // an invalid size, which reads back as 0 x 0.
    QList<PicturePageItem> threeItems() const
    {
        return {
            {m_dir.filePath(QStringLiteral("Bilder/mormor.jpg")), pngOf(sample(40, 30, Qt::red)),
             QSize(40, 30)},
            {QStringLiteral("/hem/å ä ö/Bilder/båt.png"), pngOf(sample(10, 60, Qt::green)),
             QSize(10, 60)},
            {QStringLiteral("/x/tom.gif"), QByteArray(), QSize()},
        };
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir dir(m_dir.path());
        // Only files and hidden files are removed, so folders made by earlier tests, such as
        // Bilder, remain.
        for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(dir.remove(entry));
    }

    // --- Bildtext.txt

    void missingOrEmptyTextsGiveFalseAndZeroes()
    {
        QByteArray buffer("old contents");
        // A missing file gives false and replaces whatever the buffer held with zeros of the full
        // records size.
        QVERIFY(!LoadPictureTexts(m_dir.path(), buffer));
        QCOMPARE(buffer, QByteArray(PictureTextsFileSize, '\0'));

        // An empty file is treated like a missing one.
        QVERIFY(WriteFile(texts(), QByteArray()));
        buffer = "old contents";
        QVERIFY(!LoadPictureTexts(m_dir.path(), buffer));
        QCOMPARE(buffer, QByteArray(PictureTextsFileSize, '\0'));
    }

    void shortTextsFileIsReadAsFarAsItGoes()
    {
        // Record 0: "Mormor på bryggan" (17 bytes) and remains of an older text after it;
        // record 1: length 12, then only 8 bytes of its text area before the file ends.
        QByteArray file(60, '\0');
        // Windows-1252 stores one byte per character, so the length byte is 17 for these 17
        // characters.
        const QByteArray first = toWin1252(QStringLiteral("Mormor på bryggan"));
        file[0] = char(first.size());
        file.replace(1, first.size(), first);
        file.replace(1 + first.size(), 5, "REST!");
        // Record 1 starts at byte 51, right after record 0's 51 bytes.
        file[51] = 12;
        file.replace(52, 8, "Sommaren");
        QCOMPARE(file.size(), 60);
        // The name is written in capitals, so the load has to find Bildtext.txt whatever the case
        // of its name on disk.
        QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("BILDTEXT.TXT")), file));

        QByteArray buffer;
        QVERIFY(LoadPictureTexts(m_dir.path(), buffer));
        // A short file is padded with zeros to 10251 bytes, the full 201 records.
        QCOMPARE(buffer.size(), 10251);
        QCOMPARE(buffer.left(60), file);
        QCOMPARE(buffer.mid(60), QByteArray(10251 - 60, '\0'));
        QCOMPARE(PictureText(buffer, 0), QStringLiteral("Mormor på bryggan"));
        // The length byte says 12 but only 8 text bytes exist; the 4 padding zeros are returned as
        // NUL characters, not trimmed.
        QCOMPARE(PictureText(buffer, 1), QStringLiteral("Sommaren") + QString(4, QChar(0)));
        QCOMPARE(PictureText(buffer, 2), QString());
    }

    void longerTextsFileIgnoresTheRest()
    {
        QByteArray file(PictureTextsFileSize + 100, 'x');
        // Record 200 starts at 200 * 51 = 10200, which is the full size minus 51; a length of 3
        // makes it read "xxx" from the filler.
        file[PictureTextsFileSize - 51] = 3; // record 200
        QVERIFY(WriteFile(texts(), file));
        QByteArray buffer;
        QVERIFY(LoadPictureTexts(m_dir.path(), buffer));
        QCOMPARE(buffer, file.left(PictureTextsFileSize));
        QCOMPARE(PictureText(buffer, 200), QStringLiteral("xxx"));
    }

    void textsRoundTripByteForByte()
    {
        QByteArray original(PictureTextsFileSize, '\0');
        // The pattern covers all 256 byte values, including length bytes above 50, so the round
        // trip must change no byte at all.
        for (int i = 0; i < original.size(); ++i)
            original[i] = char((i * 37 + 11) % 256);
        QVERIFY(WriteFile(texts(), original));
        QByteArray buffer;
        QVERIFY(LoadPictureTexts(m_dir.path(), buffer));
        // The file is removed first, so the save must create it from the buffer alone.
        QFile::remove(texts());
        QVERIFY(SavePictureTexts(m_dir.path(), buffer));
        QCOMPARE(ReadFile(texts()), original);
    }

    void savingKeepsTheFileNameOnDisk()
    {
        // A name in mixed case: saving must overwrite this file and not add a second Bildtext.txt
        // next to it.
        const QString odd = m_dir.filePath(QStringLiteral("bildTEXT.txt"));
        QVERIFY(WriteFile(odd, QByteArray(10, '\0')));
        QByteArray buffer(PictureTextsFileSize, '\0');
        SetPictureText(buffer, 0, QStringLiteral("Ny"));
        QVERIFY(SavePictureTexts(m_dir.path(), buffer));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"bildTEXT.txt"});
        // The 10-byte file is replaced by a full 10251-byte one.
        QCOMPARE(ReadFile(odd).size(), 10251);
        // "Ny" is stored as its length, 2, followed by its two bytes.
        QCOMPARE(ReadFile(odd).left(3), QByteArray("\x02Ny"));
    }

    void unwritableFolderRaisesError()
    {
        const QString missing = m_dir.filePath(QStringLiteral("finns-inte/bem0"));
        // A folder that does not exist is refused by throwing DataError rather than by returning
        // false.
        QVERIFY_THROWS_EXCEPTION(DataError,
                                 SavePictureTexts(missing, QByteArray(PictureTextsFileSize, 0)));
    }

    void setTextCutsAndKeepsRemains_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("record");

        // 49 characters plus 11 gives 60, so the first row checks the cut at 50.
        const QString sixty = QStringLiteral("Farfar och farmor vid sommarstugan i Dalarö 1952 ") +
                              QStringLiteral("med hunden!");
        QTest::newRow("60 characters cut at 50")
            << sixty << sixty.left(50) << (QByteArray(1, char(50)) + toWin1252(sixty.left(50)));
        // A shorter text over a longer one: the old bytes after it stay.
        QTest::newRow("short over long") << QStringLiteral("Åsa") << QStringLiteral("Åsa")
                                         << (QByteArray("\x03") + toWin1252(QStringLiteral("Åsa")) +
                                             toWin1252(sixty.mid(3, 47)));
        // An empty text sets only the length byte to 0; all 50 old text bytes stay.
        QTest::newRow("empty") << QString() << QString()
                               << (QByteArray(1, '\0') + toWin1252(sixty.left(50)));
    }
    void setTextCutsAndKeepsRemains()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QByteArray, record);

        QByteArray buffer(PictureTextsFileSize, '\0');
        // The long text is written first, so each row's text lands over old bytes.
        SetPictureText(buffer, 7,
                       QStringLiteral("Farfar och farmor vid sommarstugan i Dalarö 1952 "
                                      "med hunden!"));
        SetPictureText(buffer, 7, text);
        QCOMPARE(PictureText(buffer, 7), stored);
        // Record 7 starts at byte 357; the checks around it show that no byte outside its 51 bytes
        // changed.
        QCOMPARE(buffer.mid(7 * 51, 51), record);
        QCOMPARE(buffer.left(7 * 51), QByteArray(7 * 51, '\0'));
        QCOMPARE(buffer.mid(8 * 51), QByteArray(PictureTextsFileSize - 8 * 51, '\0'));
    }

    void textsOutsideTheRecordsAreNeitherReadNorWritten()
    {
        QByteArray buffer(PictureTextsFileSize, 'q');
        buffer[200 * 51] = char(255); // length byte out of range counts as 50
        QCOMPARE(PictureText(buffer, 200), QString(50, QLatin1Char('q')));
        const QByteArray before = buffer;
        // Only records 0 to 200 exist, so writing at 201 or -1 leaves the buffer as it was.
        SetPictureText(buffer, 201, QStringLiteral("nej"));
        SetPictureText(buffer, -1, QStringLiteral("nej"));
        QCOMPARE(buffer, before);
        QCOMPARE(PictureText(buffer, 201), QString());
        QCOMPARE(PictureText(buffer, -1), QString());
        // An empty buffer has no records, so even record 0 reads as empty.
        QCOMPARE(PictureText(QByteArray(), 0), QString());
    }

    // --- bilder.rvf

    void pageRoundTrip()
    {
        const QList<PicturePageItem> items = threeItems();
        QString error;
        QVERIFY2(WritePicturePage(page(), items, &error), qPrintable(error));

        const QByteArray bytes = ReadFile(page());
        // The signature is followed by version 1 as a 16-bit little-endian value.
        QCOMPARE(bytes.left(10), QByteArray("KVBILDER\x01\x00", 10));
        QCOMPARE(bytes.mid(10, 4), QByteArray("\x03\x00\x00\x00", 4));
        const QByteArray firstPath = items[0].path.toUtf8();
        // The check takes the path length as one byte followed by three zeros, so it holds only
        // while the temporary path is shorter than 256 UTF-8 bytes.
        QCOMPARE(bytes.mid(14, 4), QByteArray(1, char(firstPath.size())) + QByteArray(3, '\0'));
        QCOMPARE(bytes.mid(18, firstPath.size()), firstPath);

        QList<PicturePageItem> read;
        QVERIFY2(ReadPicturePage(page(), read, &error), qPrintable(error));
        QCOMPARE(read.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read[i].path, items[i].path);
            QCOMPARE(read[i].thumbnail, items[i].thumbnail);
        }
        QCOMPARE(read[0].size, QSize(40, 30));
        QCOMPARE(read[1].size, QSize(10, 60));
        // The invalid QSize of the third item is stored and read back as 0 x 0.
        QCOMPARE(read[2].size, QSize(0, 0));
        // The sample's black quarter is at the top left, so the bottom-right pixel of the 10 x 60
        // thumbnail keeps its green.
        QCOMPARE(QImage::fromData(read[1].thumbnail).pixelColor(9, 59), QColor(Qt::green));

        // Written again, the same bytes.
        QVERIFY(WritePicturePage(page(), read, &error));
        // Writing what was read gives the same bytes, so a read and write cycle does not change a
        // page.
        QCOMPARE(ReadFile(page()), bytes);
    }

    void emptyPageRoundTrip()
    {
        QString error;
        QVERIFY(WritePicturePage(page(), {}, &error));
        // An empty page is the 10-byte header and a count of 0, 14 bytes in all.
        QCOMPARE(ReadFile(page()), QByteArray("KVBILDER\x01\x00\x00\x00\x00\x00", 14));
        // The list is filled beforehand, so the check shows that reading replaces its contents.
        QList<PicturePageItem> read = threeItems();
        QVERIFY(ReadPicturePage(page(), read, &error));
        QVERIFY(read.isEmpty());
    }

    void windowsPathsAreAccepted()
    {
        // A count of 1, then a path length and a path written with backslashes.
        QByteArray bytes("KVBILDER\x01\x00\x01\x00\x00\x00", 14);
        const QByteArray path("C:\\Kvistal\\Kvdata\\Nod3\\bem0\\Bilder\\a.jpg");
        bytes += char(path.size()) + QByteArray(3, '\0') + path;
        // A thumbnail length of 0, then the display size as two 16-bit little-endian values, 5 and
        // 6.
        bytes += QByteArray(4, '\0') + QByteArray("\x05\x00\x06\x00", 4);
        QVERIFY(WriteFile(page(), bytes));
        QList<PicturePageItem> read;
        QString error;
        QVERIFY2(ReadPicturePage(page(), read, &error), qPrintable(error));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].path, QStringLiteral("C:/Kvistal/Kvdata/Nod3/bem0/Bilder/a.jpg"));
        QCOMPARE(read[0].size, QSize(5, 6));
    }

    void truncatedPageIsRefused()
    {
        QString error;
        QVERIFY(WritePicturePage(page(), threeItems(), &error));
        const QByteArray whole = ReadFile(page());
        // Every third length from 0 up to one byte short of the whole must be refused, and the
        // list must be left empty each time.
        for (int cut = 0; cut < whole.size(); cut += 3) {
            QVERIFY(WriteFile(page(), whole.left(cut)));
            QList<PicturePageItem> read = threeItems();
            error.clear();
            QVERIFY2(!ReadPicturePage(page(), read, &error), qPrintable(QString::number(cut)));
            QVERIFY(read.isEmpty());
            QVERIFY2(error.startsWith(QStringLiteral("Bildsidan ")) &&
                         error.contains(QStringLiteral("kunde inte läsas")),
                     qPrintable(error));
        }
        // One byte too many is damage as well.
        QVERIFY(WriteFile(page(), whole + 'x'));
        QList<PicturePageItem> read;
        QVERIFY(!ReadPicturePage(page(), read, &error));
    }

    void damagedPageIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        const QByteArray head("KVBILDER\x01\x00", 10);
        QTest::newRow("png renamed")
            << pngOf(sample(8, 8, Qt::blue)) << QStringLiteral("Filen är ingen bildsida.");
        QTest::newRow("text file")
            << QByteArray("{\\rtf1 hej}") << QStringLiteral("Filen är ingen bildsida.");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("Filen är ingen bildsida.");
        // A version above 1 is refused, and the message names the number found.
        QTest::newRow("newer version") << QByteArray("KVBILDER\x02\x00\x00\x00\x00\x00", 14)
                                       << QStringLiteral("Bildsidan har en okänd version (2).");
        // A count of 0xffffffff must be refused before anything is built for that many items.
        QTest::newRow("huge count") << (head + QByteArray("\xff\xff\xff\xff", 4))
                                    << QStringLiteral("Filen är skadad eller avkortad.");
        // The count asks for far more items than the 100 zero bytes that follow could hold.
        QTest::newRow("count beyond the file")
            << (head + QByteArray("\x10\x27\x00\x00", 4) + QByteArray(100, '\0'))
            << QStringLiteral("Filen är skadad eller avkortad.");
        // A path length near the 32-bit signed limit with only 8 path bytes present.
        QTest::newRow("path length beyond the file")
            << (head + QByteArray("\x01\x00\x00\x00\xf0\xff\xff\x7f", 8) + QByteArray(8, 'a'))
            << QStringLiteral("Filen är skadad eller avkortad.");
        // The thumbnail length bytes go beyond the 8 bytes that follow.
        QTest::newRow("thumbnail length beyond the file")
            << (head + QByteArray("\x01\x00\x00\x00\x01\x00\x00\x00", 8) + "a" +
                QByteArray("\x00\x00\x00\x01", 4) + QByteArray(8, 'b'))
            << QStringLiteral("Filen är skadad eller avkortad.");
        // A display size value above what is allowed is treated as damage as well.
        QTest::newRow("display size too large")
            << (head + QByteArray("\x01\x00\x00\x00\x01\x00\x00\x00", 8) + "a" +
                QByteArray(4, '\0') + QByteArray("\x00\xff\x10\x00", 4))
            << QStringLiteral("Filen är skadad eller avkortad.");
    }
    void damagedPageIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(WriteFile(page(), bytes));
        QList<PicturePageItem> read = threeItems();
        QString error;
        QVERIFY(!ReadPicturePage(page(), read, &error));
        QVERIFY(read.isEmpty());
        // The message names the page with native separators, then "\n\r", then the reason, in
        // exactly that order.
        QCOMPARE(error, QStringLiteral("Bildsidan %1 kunde inte läsas.\n\r%2")
                            .arg(QDir::toNativeSeparators(page()), reason));
    }

    void missingPageIsRefused()
    {
        QList<PicturePageItem> read;
        QString error;
        QVERIFY(!ReadPicturePage(page(), read, &error));
        // A missing file is refused with its own reason at the end of the message.
        QVERIFY(error.endsWith(QStringLiteral("Filen finns inte.")));
    }

    void failedWriteKeepsTheOldPage()
    {
        QString error;
        QVERIFY(WritePicturePage(page(), threeItems(), &error));
        const QByteArray before = ReadFile(page());
        QList<PicturePageItem> tooLarge = threeItems();
        // A display width of 5000 makes the write fail, and the old page must stay byte for byte.
        tooLarge[1].size = QSize(5000, 10);
        QVERIFY(!WritePicturePage(page(), tooLarge, &error));
        QVERIFY(error.contains(QStringLiteral("kunde inte sparas")));
        QCOMPARE(ReadFile(page()), before);

        // A folder that does not exist makes the write fail with the same kind of message.
        QVERIFY(!WritePicturePage(m_dir.filePath(QStringLiteral("nej/bilder.rvf")), threeItems(),
                                  &error));
        QVERIFY(error.contains(QStringLiteral("kunde inte sparas")));
    }

    void thumbnailFromPictureFile()
    {
        // A JPEG under a .png name: the content decides.
        const QString file = m_dir.filePath(QStringLiteral("foto.png"));
        QVERIFY(sample(300, 200, Qt::white).save(file, "JPEG"));
        PicturePageItem item;
        QString error;
        // Asking for 150 x 100 scales the 300 x 200 picture to exactly that size.
        QVERIFY2(MakeThumbnail(file, QSize(150, 100), item, &error), qPrintable(error));
        QCOMPARE(item.path, file);
        QCOMPARE(item.size, QSize(150, 100));
        const QImage thumb = QImage::fromData(item.thumbnail, "PNG");
        QCOMPARE(thumb.size(), QSize(150, 100));
        // The colour bounds leave room for JPEG loss near the black quarter and the white rest.
        QVERIFY(qGray(thumb.pixel(10, 10)) < 40);   // the black quarter
        QVERIFY(qGray(thumb.pixel(140, 90)) > 215); // the white rest

        // An empty size asks for none, and the picture keeps its own 300 x 200.
        QVERIFY(MakeThumbnail(file, QSize(), item, &error));
        QCOMPARE(item.size, QSize(300, 200));

        // Text under a picture name cannot be decoded, and the reason begins with "Bilden ".
        QVERIFY(WriteFile(file, "ingen bild"));
        QVERIFY(!MakeThumbnail(file, QSize(10, 10), item, &error));
        QVERIFY(error.startsWith(QStringLiteral("Bilden ")));
    }

    // --- sizes

    void mmToPixels_data()
    {
        QTest::addColumn<double>("mm");
        QTest::addColumn<double>("ppi");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("exactHalf");

        // 20 * 96 / 25.4 is 75.59, rounded to the nearest whole pixel, 76.
        QTest::newRow("20 mm at 96 (75.59)") << 20.0 << 96.0 << 76 << false;
        QTest::newRow("25 mm at 96 (94.49)") << 25.0 << 96.0 << 94 << false;
        QTest::newRow("20 mm at 120 (94.49)") << 20.0 << 120.0 << 94 << false;
        QTest::newRow("25 mm at 120 (118.11)") << 25.0 << 120.0 << 118 << false;
        // These values of mm give an exact half: 1.984375 * 96 / 25.4 is 7.5, which becomes 8,
        // while 22.5 becomes 22 and 0.5 becomes 0, so a half goes to the even number.
        QTest::newRow("7.5 at 96 up to 8") << 1.984375 << 96.0 << 8 << true;
        QTest::newRow("22.5 at 96 down to 22") << 5.953125 << 96.0 << 22 << true;
        QTest::newRow("7.5 at 120 up to 8") << 1.5875 << 120.0 << 8 << true;
        QTest::newRow("22.5 at 120 down to 22") << 4.7625 << 120.0 << 22 << true;
        QTest::newRow("0.5 at 1 down to 0") << 12.7 << 1.0 << 0 << true;
    }
    void mmToPixels()
    {
        QFETCH(double, mm);
        QFETCH(double, ppi);
        QFETCH(int, pixels);
        QFETCH(bool, exactHalf);
        // The same formula is computed here, so each row shows that its value really is, or is
        // not, an exact half in double arithmetic.
        const double exact = mm * ppi / 25.4;
        QCOMPARE(exact - std::floor(exact) == 0.5, exactHalf);
        QCOMPARE(MmToPixels(mm, ppi), pixels);
    }

    void fullPictureSize_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<QSizeF>("result");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QSize>("drawn");

        // A picture equal to the room in both sides fits and is not shrunk.
        QTest::newRow("fits exactly")
            << QSizeF(800, 600) << QSizeF(800, 600) << QSizeF(800, 600) << 0 << QSize(800, 600);
        QTest::newRow("smaller") << QSizeF(10, 20) << QSizeF(800, 600) << QSizeF(10, 20) << 0
                                 << QSize(10, 20);
        // One pixel too wide gives one step of 0.95: 801 x 0.95 is 760.95 and 600 x 0.95 is 570.
        QTest::newRow("one pixel wider")
            << QSizeF(801, 600) << QSizeF(800, 600) << QSizeF(760.95, 570) << 1 << QSize(761, 570);
        QTest::newRow("one pixel higher")
            << QSizeF(800, 601) << QSizeF(800, 600) << QSizeF(760, 570.95) << 1 << QSize(760, 571);
        // 100 x 100 in 100 x 100 fits; at 100 x 99 one step gives 95 x 95.
        QTest::newRow("one step") << QSizeF(100, 100) << QSizeF(100, 99) << QSizeF(95, 95) << 1
                                  << QSize(95, 95);
        // 250 * 0.95^17 = 104.6, 250 * 0.95^18 = 99.3.
        QTest::newRow("eighteen steps")
            << QSizeF(250, 100) << QSizeF(100, 100)
            << QSizeF(250 * std::pow(0.95, 18), 100 * std::pow(0.95, 18)) << 18 << QSize(99, 40);
        // A side equal to the room after a step is not strictly less: one more step.
        QTest::newRow("equal after a step")
            << QSizeF(200, 100) << QSizeF(190, 200) << QSizeF(180.5, 90.25) << 2 << QSize(180, 90);
    }
    void fullPictureSize()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, available);
        QFETCH(QSizeF, result);
        QFETCH(int, steps);
        QFETCH(QSize, drawn);

        // Both outputs are seeded with wrong values, so the function must set them itself.
        bool shrunk = !steps;
        int count = -1;
        const QSizeF size = FullPictureSize(picture, available, &shrunk, &count);
        QCOMPARE(count, steps);
        QCOMPARE(shrunk, steps > 0);
        QVERIFY2(std::abs(size.width() - result.width()) < 1e-9 &&
                     std::abs(size.height() - result.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1 x %2")
                                .arg(size.width(), 0, 'g', 17)
                                .arg(size.height(), 0, 'g', 17)));
        if (steps > 0)
            QVERIFY(size.width() < available.width() && size.height() < available.height());
        // Rounding of the fractional size gives 761 for 760.95 and 180 for 180.5.
        QCOMPARE(RoundedPictureSize(size), drawn);
    }

    void noRoomEndsTheShrinking()
    {
        bool shrunk = false;
        int steps = 0;
        // With no room at all the shrinking can never fit, so it stops at MaxShrinkSteps.
        const QSizeF size = FullPictureSize(QSizeF(4000, 3000), QSizeF(0, -5), &shrunk, &steps);
        QVERIFY(shrunk);
        QCOMPARE(steps, MaxShrinkSteps);
        QVERIFY(size.width() < 1e-10);
        // The nearly zero size is drawn no smaller than 1 x 1.
        QCOMPARE(RoundedPictureSize(size), QSize(1, 1));
    }

    // --- a picture leaves the page: the later texts move down with their pictures

    void removePictureTextMovesLaterTextsDown_data()
    {
        QTest::addColumn<int>("k");
        // Each row gives the texts of records 0, 1, 2, 3, 199 and 200 after RemovePictureText(k).
        QTest::addColumn<QStringList>("expected"); // texts 0..3 and 199, 200 afterwards
        const QString none;
        // Removing 0 moves Båten to 0 and Huset to 1, record 199 takes "Sist" from 200, and record
        // 200 is left empty.
        QTest::newRow("first of three")
            << 0 << QStringList{"Båten", "Huset", none, none, "Sist", none};
        QTest::newRow("middle") << 1 << QStringList{"Mormor", "Huset", none, none, "Sist", none};
        QTest::newRow("199") << 199 << QStringList{"Mormor", "Båten", "Huset", none, "Sist", none};
        QTest::newRow("200") << 200
                             << QStringList{"Mormor", "Båten", "Huset", none, "Näst sist", none};
        // Outside 0 to 200 there is no record to remove, so the file must equal the buffer from
        // before.
        QTest::newRow("201: no text")
            << 201 << QStringList{"Mormor", "Båten", "Huset", none, "Näst sist", "Sist"};
        QTest::newRow("-1: no text")
            << -1 << QStringList{"Mormor", "Båten", "Huset", none, "Näst sist", "Sist"};
    }
    void removePictureTextMovesLaterTextsDown()
    {
        QFETCH(int, k);
        QFETCH(QStringList, expected);
        QByteArray buffer(PictureTextsFileSize, '\0');
        SetPictureText(buffer, 0, QStringLiteral("Mormor"));
        SetPictureText(buffer, 1, QStringLiteral("Båten"));
        SetPictureText(buffer, 2, QStringLiteral("Huset"));
        SetPictureText(buffer, 199, QStringLiteral("Näst sist"));
        SetPictureText(buffer, 200, QStringLiteral("Sist"));
        const QByteArray before = buffer;

        RemovePictureText(buffer, k);
        // The buffer is saved, so the checks are made on the bytes on disk.
        QVERIFY(SavePictureTexts(m_dir.path(), buffer));
        const QByteArray file = ReadFile(texts());
        QCOMPARE(file.size(), PictureTextsFileSize);
        const QList<int> at{0, 1, 2, 3, 199, 200};
        for (int i = 0; i < at.size(); ++i)
            QCOMPARE(PictureText(file, at.at(i)), expected.at(i));
        if (k >= 0 && k <= 200) {
            // The records after k moved whole, and record 200 is cleared to the last byte.
            QCOMPARE(file.mid(51 * k, 51 * (200 - k)), before.mid(51 * (k + 1), 51 * (200 - k)));
            QCOMPARE(file.mid(10200), QByteArray(51, '\0'));
        } else {
            QCOMPARE(file, before);
        }
    }

    // --- stored paths of a data folder that was moved

    void storedPathFindsTheCopy_data()
    {
        // "@" is replaced by the temporary folder in both columns before the call.
        QTest::addColumn<QString>("stored"); // "@" stands for the temporary folder
        QTest::addColumn<QString>("expected");
        // A stored path that still names an existing file is returned as it is.
        QTest::newRow("stored file exists") << "@/gammal/a.png"
                                            << "@/gammal/a.png";
        // The file is looked up by its name in the given Bilder folder, whatever folders came
        // before it.
        QTest::newRow("moved home folder") << "/hem/borta/Kvdata/Nod1/bem0/Bilder/a.png"
                                           << "@/Bilder/a.png";
        QTest::newRow("written on Windows") << "C:\\Kvistal\\Kvdata\\Nod1\\bem0\\Bilder\\a.png"
                                            << "@/Bilder/a.png";
        // A name that differs only in case still finds a.png.
        QTest::newRow("other case") << "/hem/borta/Bilder/A.PNG"
                                    << "@/Bilder/a.png";
        // When no copy is found, the stored path comes back with forward slashes.
        QTest::newRow("nowhere") << "C:\\Kvdata\\Bilder\\saknas.png"
                                 << "C:/Kvdata/Bilder/saknas.png";
        // Neither ".." nor a name that is a folder in Bilder counts as a copy, so the stored path
        // comes back unchanged.
        QTest::newRow("no file name") << "/hem/borta/Bilder/.."
                                      << "/hem/borta/Bilder/..";
        QTest::newRow("folder name") << "/hem/borta/undermapp"
                                     << "/hem/borta/undermapp";
    }
    void storedPathFindsTheCopy()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QString root = m_dir.path();
        QVERIFY(WriteFile(root + QStringLiteral("/gammal/a.png"), "gammal"));
        // The copy in Bilder has different content from the old one, so the two cannot be mixed
        // up.
        QVERIFY(WriteFile(root + QStringLiteral("/Bilder/a.png"), "här"));
        QVERIFY(QDir(root).mkpath(QStringLiteral("Bilder/undermapp")));
        stored.replace(QLatin1Char('@'), root);
        expected.replace(QLatin1Char('@'), root);
        QCOMPARE(LocateStoredFile(stored, root + QStringLiteral("/Bilder")), expected);
    }

    void picturesFlowInRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRect>>("expected");
        // Three pictures 100 x 40, 60 x 90, 100 x 100; margin 5, spacing 5.
        QTest::newRow("one row") << 400
                                 << QList<QRect>{
                                        {5, 5, 100, 40}, {110, 5, 60, 90}, {175, 5, 100, 100}};
        QTest::newRow("third wraps")
            << 275 << QList<QRect>{{5, 5, 100, 40}, {110, 5, 60, 90}, {5, 100, 100, 100}};
        QTest::newRow("each alone")
            << 50 << QList<QRect>{{5, 5, 100, 40}, {5, 50, 60, 90}, {5, 145, 100, 100}};
    }
    void picturesFlowInRows()
    {
        QFETCH(int, width);
        QFETCH(QList<QRect>, expected);
        int height = 0;
        const QList<QRect> rects =
            FlowPictures({{100, 40}, {60, 90}, {100, 100}}, width, 5, 5, &height);
        QCOMPARE(rects, expected);
        // QRect::bottom() is the last row inside, so the height is that plus 1, plus the bottom
        // margin.
        QCOMPARE(height, expected.last().bottom() + 1 + 5);
    }

    // Captions under a narrow picture: the width is given as the text that just fits it.
    void captionWraps_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("fits"); // as wide as the picture
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one line") << "Midsommar 1985"
                                  << "Midsommar 1985 och mer" << QStringList{"Midsommar 1985"};
        QTest::newRow("words wrap") << "Midsommar på Öland 1985"
                                    << "Midsommar på" << QStringList{"Midsommar på", "Öland 1985"};
        QTest::newRow("three lines whole")
            << "Bröllopet i Vadstena kyrka"
            << "Bröllopet i" << QStringList{"Bröllopet i", "Vadstena", "kyrka"};
        QTest::newRow("more than three: the last cut") << "ett två tre fyra fem sex sju"
                                                       << "ett två" << QStringList();
        QTest::newRow("a word wider than the picture") << "Trädgårdsmästarbostaden"
                                                       << "Trädgårds" << QStringList();
    }
    void captionWraps()
    {
        QFETCH(QString, caption);
        QFETCH(QString, fits);
        QFETCH(QStringList, lines);
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
        // The width is measured from a text that must just fit, so the test does not depend on how
        // wide the font's letters are.
        const int width = metrics.horizontalAdvance(fits);
        // At most three lines are allowed.
        const QStringList got = CaptionLines(caption, metrics, width, 3);
        for (const QString &line : got)
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        if (!lines.isEmpty()) {
            QCOMPARE(got, lines);
        } else {
            // Cut: what shows is the text's beginning, ending in "…".
            QVERIFY(!got.isEmpty() && got.size() <= 3);
            QVERIFY2(got.last().endsWith(QChar(0x2026)), qPrintable(got.join(u'|')));
            // The lines joined with spaces, without the final "…", must be the beginning of the
            // caption, so the cut keeps the words in their order.
            QString shown = got.join(u' ');
            shown.chop(1);
            QVERIFY2(caption.startsWith(shown), qPrintable(shown));
        }
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
