// The picture page TBilder: pictures chosen, copied and captioned, changed and removed,
// and what closing leaves on disk (the copies, Bildtext.txt and bilder.rvf). Every picture
// is a real file in a temporary data folder; the user is answered through the prompt seams.

#include "FailingDevice.h"
#include "ModalDriver.h"
#include "PictureFlowView.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "TurnedPhoto.h"
#include "Win1252.h"
#include "sidunit.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <sched.h>
#include <sys/mount.h>

namespace
{

// Title of the text prompt; ScriptedPrompts matches each scripted `.text()` answer against this
// title, so it must equal what the page asks with, character for character.
const QString TextPrompt = QStringLiteral("Lägg in en kort bildtext (Max 50 tecken)");
// The three choices of the right-click box, joined by '|'. The data rows pick them by number: 1
// changes the text, 2 removes the picture, 3 is Avbryta, and 0 stands for Esc.
const QString Choices = QStringLiteral("Byta text till bilden|Ta bort bilden|Avbryta");

// A picture file of the given size and format, its colour telling it apart.
QByteArray pictureBytes(QSize size, QColor colour, const char *format)
{
    // RGB32 with one fill colour plus a black top-left quarter, so pictures of the same colour and
    // size still differ from a flat image, and each colour tells the files apart.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format string comes from the caller (a file suffix upper-cased, or "PNG"), so the bytes
    // are really encoded in that format and not just named after it.
    image.save(&buffer, format);
    return bytes;
}

// Decodes the stored thumbnail bytes to learn the size they really have, which lets a test check
// them against the size recorded beside them in the page.
QSize thumbnailSize(const kv::PicturePageItem &item)
{
    QImage image;
    image.loadFromData(item.thumbnail);
    return image.size();
}

// Reads bilder.rvf back the way the page itself would. On failure the reader's message is only
// printed and whatever is in `items` is returned, so a broken file shows up as a wrong count in
// the calling QCOMPARE.
QList<kv::PicturePageItem> readPage(const QString &file)
{
    QList<kv::PicturePageItem> items;
    QString error;
    if (!kv::ReadPicturePage(file, items, &error))
        qWarning().noquote() << error;
    return items;
}

QString textOnDisk(const QString &textsFile, int k)
{
    // Reads the whole texts file and takes record k, so a test sees what a later opening of the
    // page would show.
    return kv::PictureText(ReadFile(textsFile), k);
}

// Mounts made from here on stay in this process's own namespace.
int mount_private()
{
    // MS_REC | MS_PRIVATE on "/" makes every mount under the root private, so a tmpfs or bind
    // mount made after unshare(CLONE_NEWNS) does not reach the rest of the system. It must run
    // after unshare and before the test's own mounts.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

} // namespace

// Each test builds its files under one temporary folder that lives as long as this object, opens a
// TBilder on them, answers its dialogs through ScriptedPrompts, and then reads back what closing
// left on disk.
class TestPicturePage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // <tmp>/Kvdata/Nod1/bem0 with its Bilder folder, and <tmp>/valda for chosen files.
    QString anniversary() const { return m_dir.filePath(QStringLiteral("Kvdata/Nod1/bem0")); }
    // The page's own picture folder; bilder.rvf and the copies live here, while Bildtext.txt sits
    // one level up in the anniversary folder.
    QString folder() const { return anniversary() + QStringLiteral("/Bilder"); }
    QString pageFile() const { return folder() + QStringLiteral("/bilder.rvf"); }
    QString textsFile() const { return anniversary() + QStringLiteral("/Bildtext.txt"); }
    // Files under valda play the part of pictures the user picks elsewhere on disk, outside the
    // picture folder.
    QString chosen(const QString &name) const
    {
        return m_dir.filePath(QStringLiteral("valda/") + name);
    }
    // Where the page is expected to put its copy of a chosen file of that name.
    QString copy(const QString &name) const { return folder() + QLatin1Char('/') + name; }

    // A picture in the chosen folder; its bytes.
    QByteArray makeChosen(const QString &name, QSize size = QSize(60, 40), QColor colour = Qt::red)
    {
        // The suffix decides the encoding, e.g. "mormor.jpg" gives "JPG", so every chosen file is
        // a real picture of the kind its name says.
        const QByteArray format = QFileInfo(name).suffix().toUpper().toLatin1();
        const QByteArray bytes = pictureBytes(size, colour, format.constData());
        // A failed write is only printed; the test then fails later on a missing or wrong copy.
        if (!WriteFile(chosen(name), bytes))
            qWarning() << "cannot write" << chosen(name);
        return bytes;
    }

    // A page of `count` pictures p0.png, p1.png, ... already in the folder, with the texts
    // "Text 0", "Text 1", ... and "Sist" as text 200.
    bool makePage(int count)
    {
        QList<kv::PicturePageItem> items;
        // A texts file of the full fixed size, all zeros, so every record the page does not set
        // reads back as an empty text.
        QByteArray texts(kv::PictureTextsFileSize, '\0');
        QString error;
        // Each picture is written straight into the picture folder and given a thumbnail, as if it
        // had been added earlier; no dialog is involved.
        for (int k = 0; k < count; ++k) {
            const QString name = QStringLiteral("p%1.png").arg(k);
            if (!WriteFile(copy(name),
                           pictureBytes(QSize(30, 20), QColor(k * 40 % 256, 90, 160), "PNG"))) {
                qWarning() << "cannot write" << copy(name);
                return false;
            }
            kv::PicturePageItem item;
            // MakeThumbnail fills `item` for the copy at its full 30 x 20 size; the same call
            // builds the page items the tests later read back.
            if (!kv::MakeThumbnail(copy(name), QSize(30, 20), item, &error)) {
                qWarning() << error;
                return false;
            }
            items.append(item);
            // Only records 0 to 200 exist, so larger k get no text; for count 200 the last
            // picture, k = 199, is given "Text 199".
            if (k <= 200)
                kv::SetPictureText(texts, k, QStringLiteral("Text %1").arg(k));
        }
        // Record 200 is always "Sist", which overwrites "Text 200" when count is 201 or more. The
        // removal test uses this marker to see the texts move up by one.
        kv::SetPictureText(texts, 200, QStringLiteral("Sist"));
        if (!kv::WritePicturePage(pageFile(), items, &error)) {
            qWarning() << error;
            return false;
        }
        // The page is written before the texts; either failure makes the caller's
        // QVERIFY(makePage(...)) fail.
        return WriteFile(textsFile(), texts);
    }

    std::unique_ptr<TBilder> openPage()
    {
        // TBilder takes the picture folder and the anniversary folder; the tests that only add a
        // picture build one the same way without showing it.
        auto page = std::make_unique<TBilder>(folder(), anniversary());
        page->show();
        // Clicks and screen positions only mean something once the window is really exposed; a
        // null page makes the caller's QVERIFY fail.
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
        return page;
    }

    // A click on picture k of the page, as the user makes it.
    // False when the page has no such picture to click.
    static bool clickPicture(TBilder *page, int k, Qt::MouseButton button = Qt::LeftButton)
    {
        // The pictures are drawn on the widget inside the "Rvb" scroll area, so the click must
        // reach that canvas and not the page.
        auto *view = page->findChild<QScrollArea *>(QStringLiteral("Rvb"));
        // An empty rect means there is no picture k; the click is then not made at all.
        const QRect rect = page->pictureRect(k);
        if (!view || rect.isEmpty())
            return false;
        QWidget *canvas = view->widget();
        // pictureRect is in page coordinates; mapFrom turns its centre into canvas coordinates,
        // which also allows for how far the view is scrolled.
        QTest::mouseClick(canvas, button, {}, canvas->mapFrom(page, rect.center()));
        return true;
    }

    static bool taBortShown(TBilder *page)
    {
        // The "TaBort" action is the visible hint that a picture can be removed; tests check when
        // the page shows or hides it.
        auto *a = page->findChild<QAction *>(QStringLiteral("TaBort"));
        return a && a->isVisible();
    }

    // The scripted file dialog answers several picked files as one string with one path per line.
    static QString files(const QStringList &paths) { return paths.join(QLatin1Char('\n')); }

private Q_SLOTS:
    void init()
    {
        // m_dir is shared by all tests, so each test starts by removing the previous test's Kvdata
        // and valda trees and making fresh, empty folders.
        QVERIFY(m_dir.isValid());
        QDir(m_dir.filePath(QStringLiteral("Kvdata"))).removeRecursively();
        QDir(m_dir.filePath(QStringLiteral("valda"))).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("valda"))));
    }

    void threeFilesAreAddedInOrderWithTheirTexts()
    {
        const QByteArray a = makeChosen(QStringLiteral("mormor.jpg"), QSize(250, 100), Qt::red);
        const QByteArray b = makeChosen(QStringLiteral("båten.png"), QSize(100, 100), Qt::green);
        const QByteArray c = makeChosen(QStringLiteral("huset.bmp"), QSize(40, 300), Qt::blue);
        ScriptedPrompts prompts;
        // Script order matters: one file answer for three paths, then one text prompt per picture
        // in the dialog's order. prompts.done() fails if any answer is left unused.
        prompts.file(files({chosen("mormor.jpg"), chosen("båten.png"), chosen("huset.bmp")}))
            .text(TextPrompt, {QStringLiteral("Mormor på bryggan")})
            .text(TextPrompt, {QStringLiteral("Båten")})
            .text(TextPrompt, {QStringLiteral("Huset i Åre")});
        {
            auto page = openPage();
            QVERIFY(page);
            QVERIFY(!taBortShown(page.get()));
            page->BildinClick();
            // On failure the log of what the page actually asked is printed, which shows where it
            // left the script.
            QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
            QCOMPARE(page->pictureCount(), 3);
            // With three pictures on the page the remove hint has appeared, while it was hidden on
            // the empty page.
            QVERIFY(taBortShown(page.get()));
            // Left to right in the dialog's order.
            QVERIFY(page->pictureRect(0).left() < page->pictureRect(1).left());
            QVERIFY(page->pictureRect(1).left() < page->pictureRect(2).left());
            // close() returns true only when the page and texts were written; leaving the block
            // then destroys the window before the files are read.
            QVERIFY(page->close());
        }
        // The copies are the chosen files, byte for byte.
        QCOMPARE(ReadFile(copy("mormor.jpg")), a);
        QCOMPARE(ReadFile(copy("båten.png")), b);
        QCOMPARE(ReadFile(copy("huset.bmp")), c);
        const QList<kv::PicturePageItem> items = readPage(pageFile());
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).path, copy("mormor.jpg"));
        QCOMPARE(items.at(1).path, copy("båten.png"));
        QCOMPARE(items.at(2).path, copy("huset.bmp"));
        // Stored thumbnail sizes: the wide 250 x 100 picture becomes 99 x 39 and the tall 40 x 300
        // one 12 x 97. The thumbnail test checks the other cases.
        QCOMPARE(items.at(0).size, QSize(99, 39));
        QCOMPARE(items.at(2).size, QSize(12, 97));
        const QByteArray texts = ReadFile(textsFile());
        // 201 records of 51 bytes each: 201 * 51 = 10251. The file always has this size, however
        // few texts are set.
        QCOMPARE(texts.size(), 10251);
        // Record 0 is a length byte and then the text in Windows-1252: 0x11 = 17 characters of
        // "Mormor på bryggan", with å stored as the single byte 0xE5. Its 18 bytes make up the
        // whole test.
        QCOMPARE(texts.left(18), QByteArray("\x11Mormor p\xe5 bryggan"));
        QCOMPARE(kv::PictureText(texts, 1), QStringLiteral("Båten"));
        QCOMPARE(kv::PictureText(texts, 2), QStringLiteral("Huset i Åre"));
        // Record 3 was never set, so it reads back as an empty text.
        QCOMPARE(kv::PictureText(texts, 3), QString());
    }

    void thumbnailIsShrunkAndTruncated_data()
    {
        // Each row gives the picture's real size, its file name, the encoding, or "turned" for the
        // camera-turned photo, and the thumbnail size expected on screen and on disk.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("250 x 100")
            << QSize(250, 100) << "bred.png" << QByteArray("PNG") << QSize(99, 39);
        QTest::newRow("100 x 100")
            << QSize(100, 100) << "jämn.jpg" << QByteArray("JPG") << QSize(100, 100);
        // One pixel wider than square already shrinks the thumbnail, here to 95 x 95, while 100 x
        // 100 stays as it is.
        QTest::newRow("101 x 100")
            << QSize(101, 100) << "nästan.bmp" << QByteArray("BMP") << QSize(95, 95);
        QTest::newRow("40 x 300") << QSize(40, 300) << "hög.png" << QByteArray("PNG")
                                  << QSize(12, 97);
        QTest::newRow("small") << QSize(30, 20) << "liten.jpg" << QByteArray("JPG")
                               << QSize(30, 20);
        // A picture whose name says otherwise is read as what its content is.
        QTest::newRow("png named .jpg")
            << QSize(250, 100) << "fel.jpg" << QByteArray("PNG") << QSize(99, 39);
        // A photo stored 400 x 200 that the camera marked as turned is shrunk as seen.
        QTest::newRow("turned by the camera")
            << QSize(400, 200) << "vriden.jpg" << QByteArray("turned") << QSize(47, 95);
    }
    void thumbnailIsShrunkAndTruncated()
    {
        QFETCH(QSize, picture);
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, thumbnail);
        // "turned" is not a real format: it selects the prepared photo from TurnedPhoto.h, whose
        // size in the row only documents what the photo holds.
        QVERIFY(WriteFile(chosen(name), format == "turned" ? TurnedPhotoJpeg()
                                                           : pictureBytes(picture, Qt::yellow,
                                                                          format.constData())));
        ScriptedPrompts prompts;
        // An empty answer to the text prompt, so only the size is tested here.
        prompts.file(chosen(name)).text(TextPrompt, {QString()});
        {
            auto page = openPage();
            QVERIFY(page);
            page->BildinClick();
            // The size drawn on the page must already match, before anything is written.
            QCOMPARE(page->pictureRect(0).size(), thumbnail);
            QVERIFY(page->close());
        }
        QVERIFY(prompts.done());
        const QList<kv::PicturePageItem> items = readPage(pageFile());
        QCOMPARE(items.size(), 1);
        // Three views of one size must agree: the size recorded in the item, the size drawn on the
        // page, and the size of the decoded thumbnail bytes.
        QCOMPARE(items.at(0).size, thumbnail);
        QCOMPARE(thumbnailSize(items.at(0)), thumbnail);
    }

    // Files chosen in one go: the one already in the folder is taken as it is, a name taken
    // by another file and a file that is no picture are refused, the others added.
    void refusedFilesLeaveTheOthers_data()
    {
        QTest::addColumn<QString>("middle");  // the chosen file between two good ones
        QTest::addColumn<bool>("inFolder");   // it is chosen from the picture folder
        QTest::addColumn<bool>("taken");      // another file of its name is there
        QTest::addColumn<bool>("picture");    // it is a picture
        QTest::addColumn<QString>("message"); // empty: added; else the message's start
        // "där.png" is picked from inside the picture folder itself, so nothing has to be copied
        // and the file is added as it lies.
        QTest::newRow("already in the folder") << "där.png" << true << false << true << QString();
        QTest::newRow("name taken") << "upptaget.png" << false << true << true
                                    << QStringLiteral("Det sket sig med flytten av ");
        QTest::newRow("not a picture")
            << "anteckning.jpg" << false << false << false << QStringLiteral("Filen ");
        QTest::newRow("not a picture, in the folder")
            << "lista.png" << true << false << false << QStringLiteral("Filen ");
    }
    void refusedFilesLeaveTheOthers()
    {
        QFETCH(QString, middle);
        QFETCH(bool, inFolder);
        QFETCH(bool, taken);
        QFETCH(bool, picture);
        QFETCH(QString, message);
        // The good pictures around the middle file show that one refused file does not stop the
        // others from being added.
        makeChosen(QStringLiteral("först.png"));
        makeChosen(QStringLiteral("sist.png"), QSize(50, 50), Qt::blue);
        // A file "in the folder" is picked straight from the picture folder, so it and its
        // would-be copy are the same path.
        const QString middlePath = inFolder ? copy(middle) : chosen(middle);
        const QByteArray middleBytes = picture ? pictureBytes(QSize(70, 30), Qt::green, "PNG")
                                               : QByteArray("Handla mjölk\r\n");
        QVERIFY(WriteFile(middlePath, middleBytes));
        const QByteArray other = pictureBytes(QSize(20, 20), Qt::magenta, "PNG");
        // An unrelated picture already holds the copy's name, so copying the chosen file would
        // overwrite it.
        if (taken)
            QVERIFY(WriteFile(copy(middle), other));

        ScriptedPrompts prompts;
        prompts.file(files({chosen("först.png"), middlePath, chosen("sist.png")}))
            .text(TextPrompt, {QStringLiteral("Ett")});
        // An added middle file gets its own text prompt; a refused one gets a message box instead,
        // which is recorded in prompts.boxes and checked afterwards.
        if (message.isEmpty())
            prompts.text(TextPrompt, {QStringLiteral("Två")});
        else
            prompts.box(QString()); // checked below
        prompts.text(TextPrompt, {QStringLiteral("Tre")});
        {
            auto page = openPage();
            QVERIFY(page);
            page->BildinClick();
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        QStringList expected{copy("först.png"), copy(middle), copy("sist.png")};
        if (!message.isEmpty()) {
            // A refused file leaves no gap: "sist.png" moves to position 1 on the page.
            expected.removeAt(1);
            QCOMPARE(prompts.boxes.size(), 1);
            QVERIFY2(prompts.boxes.at(0).text.startsWith(message),
                     qPrintable(prompts.boxes.at(0).text));
        }
        if (taken)
            QCOMPARE(prompts.boxes.at(0).text, message + copy(middle));
        const QList<kv::PicturePageItem> items = readPage(pageFile());
        QStringList paths;
        for (const auto &item : items)
            paths.append(item.path);
        QCOMPARE(paths, expected);
        QCOMPARE(textOnDisk(textsFile(), 0), QStringLiteral("Ett"));
        // Texts follow page positions, so "Tre" is record 2 when all three were added and record 1
        // when the middle one was refused.
        QCOMPARE(textOnDisk(textsFile(), expected.size() - 1), QStringLiteral("Tre"));

        // What lay in the folder is untouched; a refused copy is not left behind.
        const QByteArray expectedThere =
            taken ? other : (inFolder || picture ? middleBytes : QByteArray());
        QCOMPARE(ReadFile(copy(middle)), expectedThere);
        QCOMPARE(QFileInfo::exists(copy(middle)), taken || inFolder || picture);
        // The picked file itself is never changed or moved.
        QCOMPARE(ReadFile(middlePath), middleBytes);
    }

    // Only 201 pictures can have texts, so the page takes no more.
    void pictureBeyondThe201stIsRefused()
    {
        // makePage(200) fills positions 0 to 199, so only position 200, the last text record, is
        // still free.
        QVERIFY(makePage(200));
        makeChosen(QStringLiteral("a.png"));
        makeChosen(QStringLiteral("b.png"));
        makeChosen(QStringLiteral("c.png"));
        ScriptedPrompts prompts;
        // Only the first of the three files is taken and asks for a text; the box then says how
        // many of the picked files were left out.
        prompts.file(files({chosen("a.png"), chosen("b.png"), chosen("c.png")}))
            .text(TextPrompt, {QStringLiteral("Nummer 201")})
            .box(QStringLiteral("Sidan rymmer högst 201 bilder.\n\r2 av de valda bilderna lades "
                                "inte in."));
        {
            auto page = openPage();
            QVERIFY(page);
            page->BildinClick();
            QCOMPARE(page->pictureCount(), 201);
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        QCOMPARE(readPage(pageFile()).size(), 201);
        // The added picture's text replaces "Sist" in record 200, the last one.
        QCOMPARE(textOnDisk(textsFile(), 200), QStringLiteral("Nummer 201"));
        QVERIFY(QFileInfo::exists(copy("a.png")));
        // Refused pictures are not copied into the folder.
        QVERIFY(!QFileInfo::exists(copy("b.png")));
        QVERIFY(!QFileInfo::exists(copy("c.png")));
    }

    void changingAPicturesText_data()
    {
        // Each row: the text typed, whether the prompt is left with Esc, and the exact bytes
        // record 1 must hold afterwards.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QByteArray>("record"); // record 1 of Bildtext.txt afterwards
        const QString sixty =
            QStringLiteral("Farfar och farmor på väg till kyrkan i Övertorneå 1952");
        // QVERIFY in a _data function only stops the row setup; this line just confirms the
        // string's length before " (x)!" is added.
        QVERIFY(sixty.size() == 54);
        const QString long60 = sixty + QStringLiteral(" (x)!");
        QTest::newRow("new text") << QStringLiteral("Midsommar") << false
                                  << QByteArray("\x09Midsommar");
        QTest::newRow("60 characters")
            << long60 << false << (QByteArray(1, char(50)) + kv::toWin1252(long60.left(50)));
        QTest::newRow("Esc keeps the old text")
            << QStringLiteral("Midsommar") << true << QByteArray("\x06Text 1");
        // An emptied text leaves a zero length byte in the record.
        QTest::newRow("emptied") << QString() << false << QByteArray(1, '\0');
    }
    void changingAPicturesText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, escape);
        QFETCH(QByteArray, record);
        QVERIFY(makePage(3));
        // A texts file longer than its records shows whether it was written again.
        QByteArray longer = ReadFile(textsFile()) + QByteArray(49, 'x');
        QVERIFY(WriteFile(textsFile(), longer));
        const QByteArray pageBefore = ReadFile(pageFile());

        ScriptedPrompts prompts;
        // Choice 1 (change the text) and then the text prompt, answered with `typed`, or with Esc
        // when `escape` is set.
        prompts.choice(Choices, 1).text(TextPrompt, {typed}, escape);
        {
            auto page = openPage();
            QVERIFY(page);
            // The texts stand under their pictures, and the new one at once.
            const auto *view = page->findChild<TPictureFlowView *>();
            QVERIFY(view);
            QCOMPARE(view->captionAt(1), QStringLiteral("Text 1"));
            // A right click opens the choice box; the choice and the text prompt run inside this
            // call, so the captions can be checked right after it.
            QVERIFY(clickPicture(page.get(), 1, Qt::RightButton));
            // The new caption shows at once, cut to 50 characters; after Esc the old text stays.
            QCOMPARE(view->captionAt(1), escape ? QStringLiteral("Text 1") : typed.left(50));
            QCOMPARE(view->captionAt(2), QStringLiteral("Text 2"));
            // The choice box opens over the page.
            const QRect onScreen(page->mapToGlobal(QPoint(0, 0)), page->size());
            // requests.at(0) is the choice box; its recorded X + 40 and its Y must fall inside the
            // page's rectangle on screen.
            QVERIFY(onScreen.contains(prompts.requests.at(0).X + 40, prompts.requests.at(0).Y));
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        // The text prompt opens filled with the picture's current text.
        QCOMPARE(prompts.requests.at(1).DefaultText, QStringLiteral("Text 1"));
        const QByteArray texts = ReadFile(textsFile());
        QCOMPARE(texts.size(), 10251);
        // Record 1 spans bytes 51 to 101. Only that record may change; the records before and
        // after keep their bytes, and the 49 stray bytes are gone.
        QCOMPARE(texts.mid(51, record.size()), record);
        QCOMPARE(texts.left(51), longer.left(51));
        // `longer` is cut at 10251 so its stray tail is left out of the comparison.
        QCOMPARE(texts.mid(102), longer.mid(102, 10251 - 102));
        // No picture was added or removed: the page is as it was.
        QCOMPARE(ReadFile(pageFile()), pageBefore);
    }

    void removingAPicture_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("k");
        QTest::addColumn<bool>("yes");
        // taBort is whether the remove hint is still shown after the click.
        QTest::addColumn<bool>("taBort"); // the instruction afterwards
        QTest::newRow("first of three") << 3 << 0 << true << true;
        QTest::newRow("last of three") << 3 << 2 << true << true;
        QTest::newRow("one of two") << 2 << 1 << true << false;
        QTest::newRow("only one") << 1 << 0 << true << false;
        QTest::newRow("Nej") << 3 << 0 << false << true;
    }
    void removingAPicture()
    {
        QFETCH(int, count);
        QFETCH(int, k);
        QFETCH(bool, yes);
        QFETCH(bool, taBort);
        QVERIFY(makePage(count));
        const QByteArray textsBefore = ReadFile(textsFile());
        const QByteArray pageBefore = ReadFile(pageFile());

        ScriptedPrompts prompts;
        // Choice 2 (remove) and then the yes/no question, answered with `yes`; in these rows a
        // left click opens the choice box too.
        prompts.choice(Choices, 2).question(QStringLiteral("Ta bort bilden"), yes);
        {
            auto page = openPage();
            QVERIFY(page);
            QVERIFY(taBortShown(page.get()));
            QVERIFY(clickPicture(page.get(), k));
            QCOMPARE(taBortShown(page.get()), taBort);
            QCOMPARE(page->pictureCount(), yes ? count - 1 : count);
            // The texts under the pictures move up with them.
            const auto *view = page->findChild<TPictureFlowView *>();
            QVERIFY(view);
            for (int i = 0; i < page->pictureCount(); ++i)
                QCOMPARE(view->captionAt(i),
                         QStringLiteral("Text %1").arg(yes && i >= k ? i + 1 : i));
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(QStringLiteral("p%1.png").arg(i));
        // Answering no must leave both files byte for byte and every copy in place.
        if (!yes) {
            QCOMPARE(ReadFile(textsFile()), textsBefore);
            QCOMPARE(ReadFile(pageFile()), pageBefore);
            for (const QString &name : names)
                QVERIFY(QFileInfo::exists(copy(name)));
            return;
        }
        // The removed picture's copy is deleted, and the others stay.
        QVERIFY(!QFileInfo::exists(copy(names.at(k))));
        names.removeAt(k);
        QStringList paths;
        for (const auto &item : readPage(pageFile()))
            paths.append(item.path);
        QStringList expected;
        for (const QString &name : names) {
            expected.append(copy(name));
            QVERIFY(QFileInfo::exists(copy(name)));
        }
        QCOMPARE(paths, expected);
        // Every remaining picture keeps its text; text 200 is now empty.
        const QByteArray texts = ReadFile(textsFile());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(kv::PictureText(texts, i),
                     QStringLiteral("Text %1").arg(names.at(i).mid(1).chopped(4)));
        // The record after the last picture was empty before and has moved up, so it is still
        // empty.
        QCOMPARE(kv::PictureText(texts, names.size()), QString());
        // Every text moves up by one: "Sist" goes from record 200 to 199, and record 200, bytes
        // 10200 to 10250, ends up all zeros.
        QCOMPARE(kv::PictureText(texts, 199), QStringLiteral("Sist"));
        QCOMPARE(texts.mid(10200), QByteArray(51, '\0'));
    }

    // The same copy shown twice: removing one picture keeps the file the other shows.
    void copyShownTwiceStaysForTheOther()
    {
        makeChosen(QStringLiteral("två.png"));
        ScriptedPrompts prompts;
        // The second pick is the copy made by the first, a file already in the folder, so both
        // pictures show the same file.
        prompts.file(chosen("två.png"))
            .text(TextPrompt, {QStringLiteral("Första")})
            .file(copy("två.png"))
            .text(TextPrompt, {QStringLiteral("Andra")})
            .choice(Choices, 2)
            .question(QStringLiteral("Ta bort bilden"), true)
            .choice(Choices, 2)
            .question(QStringLiteral("Ta bort bilden"), true);
        auto page = openPage();
        QVERIFY(page);
        page->BildinClick();
        // Each BildinClick call runs one file dialog and one text prompt from the script.
        page->BildinClick();
        QCOMPARE(page->pictureCount(), 2);
        QCOMPARE(page->picturePath(1), copy("två.png"));
        QVERIFY(clickPicture(page.get(), 0));
        // After the first removal the other picture still shows the file, so it is kept; the
        // remaining picture keeps "Andra" as text 0.
        QVERIFY(QFileInfo::exists(copy("två.png")));
        QCOMPARE(kv::PictureText(page->pictureTexts(), 0), QStringLiteral("Andra"));
        QVERIFY(clickPicture(page.get(), 0));
        // The second removal takes the last picture that uses the file, so the file is now
        // deleted.
        QVERIFY(!QFileInfo::exists(copy("två.png")));
        QVERIFY(page->close());
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        // All pictures were removed, so the page on disk is written empty.
        QCOMPARE(readPage(pageFile()).size(), 0);
    }

    void cancelledChoiceChangesNothing_data()
    {
        QTest::addColumn<int>("pick");
        QTest::newRow("Avbryta") << 3;
        QTest::newRow("Esc") << 0;
    }
    void cancelledChoiceChangesNothing()
    {
        QFETCH(int, pick);
        QVERIFY(makePage(2));
        const QByteArray texts = ReadFile(textsFile());
        const QByteArray pageBytes = ReadFile(pageFile());
        const QDateTime old = QDateTime(QDate(2001, 5, 17), QTime(12, 0));
        // The files are stamped with an old time, so a rewrite with the same bytes would still
        // show as a changed modification time.
        for (const QString &f : {pageFile(), textsFile()}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        ScriptedPrompts prompts;
        // Only the choice box is scripted: picking Avbryta or pressing Esc must end the click with
        // no further prompt.
        prompts.choice(Choices, pick);
        {
            auto page = openPage();
            QVERIFY(page);
            QVERIFY(clickPicture(page.get(), 1));
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        QCOMPARE(ReadFile(pageFile()), pageBytes);
        QCOMPARE(ReadFile(textsFile()), texts);
        QCOMPARE(QFileInfo(pageFile()).lastModified(), old);
        QCOMPARE(QFileInfo(textsFile()).lastModified(), old);
    }

    // A page that was not changed is not written again, also after another page was.
    void unchangedPageIsNotRewritten()
    {
        // A page written on Windows: written again, its paths would change.
        QVERIFY(makePage(2));
        // Every path is turned into a Windows path with the same file name. Writing the page again
        // would store paths of this folder, so equal bytes afterwards prove it was not written.
        QList<kv::PicturePageItem> items = readPage(pageFile());
        for (auto &item : items)
            item.path = QStringLiteral("C:\\Program Files\\Kvistal\\Kvdata\\Nod1\\bem0\\Bilder\\") +
                        QFileInfo(item.path).fileName();
        QString error;
        QVERIFY(kv::WritePicturePage(pageFile(), items, &error));
        const QByteArray before = ReadFile(pageFile());

        // Another anniversary's page gets a picture first.
        const QString otherAnniversary = m_dir.filePath(QStringLiteral("Kvdata/Nod1/bem1"));
        // A second anniversary with its own picture folder, used to change another page first.
        QVERIFY(QDir().mkpath(otherAnniversary + QStringLiteral("/Bilder")));
        makeChosen(QStringLiteral("ny.png"));
        ScriptedPrompts prompts;
        // The one prompts object serves both pages; only the other page asks anything.
        prompts.file(chosen("ny.png")).text(TextPrompt, {QStringLiteral("Ny")});
        {
            // This page is never shown; adding a picture and closing work without a window on
            // screen.
            TBilder other(otherAnniversary + QStringLiteral("/Bilder"), otherAnniversary);
            other.BildinClick();
            QVERIFY(other.close());
        }
        // The other page was written with its one picture, so a write did take place during this
        // test.
        QCOMPARE(readPage(otherAnniversary + QStringLiteral("/Bilder/bilder.rvf")).size(), 1);
        {
            auto page = openPage();
            QVERIFY(page);
            // Both pictures are still found although the stored paths name a Windows folder.
            QCOMPARE(page->pictureCount(), 2);
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        QCOMPARE(ReadFile(pageFile()), before);
    }

    // A data folder restored into another home folder: the stored paths name the old
    // place, the copies lie in this anniversary's picture folder.
    void movedDataFolderKeepsItsPictures()
    {
        QVERIFY(makePage(3));
        QList<kv::PicturePageItem> items = readPage(pageFile());
        // One stored path names another home folder, one a Windows folder; both are found again by
        // file name in this picture folder.
        items[0].path = QStringLiteral("/home/gammal/Kvistal/Kvdata/Nod1/bem0/Bilder/p0.png");
        items[1].path = QStringLiteral("C:\\Kvistal\\Kvdata\\Nod1\\bem0\\Bilder\\p1.png");
        QString error;
        QVERIFY(kv::WritePicturePage(pageFile(), items, &error));

        ScriptedPrompts prompts;
        prompts.choice(Choices, 2).question(QStringLiteral("Ta bort bilden"), true);
        {
            auto page = openPage();
            QVERIFY(page);
            QCOMPARE(page->picturePath(0), copy("p0.png"));
            QCOMPARE(page->picturePath(1), copy("p1.png"));
            QCOMPARE(page->picturePath(2), copy("p2.png"));
            // Removing a picture is a change, so closing writes the whole page with paths of this
            // folder.
            QVERIFY(clickPicture(page.get(), 1));
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        // The copy of the removed picture is gone from here; the page now names this place.
        QVERIFY(!QFileInfo::exists(copy("p1.png")));
        QStringList paths;
        for (const auto &item : readPage(pageFile()))
            paths.append(item.path);
        QCOMPARE(paths, (QStringList{copy("p0.png"), copy("p2.png")}));
    }

    void damagedPageIsKeptAside()
    {
        // An 18-byte file the reader cannot read as a page. Its bytes are checked again after it
        // has been moved aside.
        QVERIFY(WriteFile(pageFile(), QByteArray("KVBILDER\x01\x00\x05\x00\x00\x00kort", 18)));
        makeChosen(QStringLiteral("ny.png"));
        ScriptedPrompts prompts;
        // The box about the damaged page comes first, while the page opens, before any picture is
        // added.
        prompts.box(QString()).file(chosen("ny.png")).text(TextPrompt, {QStringLiteral("Ny")});
        {
            auto page = openPage();
            QVERIFY(page);
            QCOMPARE(page->pictureCount(), 0);
            page->BildinClick();
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        // The message says the page starts empty.
        QVERIFY(prompts.boxes.at(0).text.contains(QStringLiteral("Sidan börjar tom")));
        QCOMPARE(readPage(pageFile()).size(), 1);
        const QStringList aside =
            QDir(folder()).entryList({QStringLiteral("bilder.rvf.skadad-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(ReadFile(folder() + QLatin1Char('/') + aside.first()).size(), 18);
    }

    // A full disk at closing: the message, the files on disk as they were, and the window
    // stays open; once there is room, closing writes. The disk is a small tmpfs in a mount
    // namespace of its own (root), or a failing device under the writer (anyone).
    void fullDiskKeepsThePageOpen_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("small tmpfs") << true;
        QTest::newRow("failing device") << false;
    }
    void fullDiskKeepsThePageOpen()
    {
        QFETCH(bool, tmpfs);
        const QString mount = m_dir.filePath(QStringLiteral("liten"));
        QDir(mount).removeRecursively();
        QVERIFY(QDir().mkpath(mount));
        // unshare(CLONE_NEWNS) needs root. After it, mount_private makes the tmpfs below visible
        // only to this process; either failure skips the row.
        if (tmpfs && (unshare(CLONE_NEWNS) != 0 || mount_private() != 0))
            QSKIP("no private mount namespace here (needs root)");
        if (tmpfs &&
            ::mount("tmpfs", QFile::encodeName(mount).constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("tmpfs cannot be mounted here");
        const QString ann = mount + QStringLiteral("/bem0");
        const QString pictures = ann + QStringLiteral("/Bilder");
        QVERIFY(QDir().mkpath(pictures));
        QByteArray texts(kv::PictureTextsFileSize, '\0');
        kv::SetPictureText(texts, 0, QStringLiteral("Gammal"));
        // "Gammal" in record 0 shows whether a failed close left the old texts file alone.
        QVERIFY(WriteFile(ann + QStringLiteral("/Bildtext.txt"), texts));
        makeChosen(QStringLiteral("ny.png"));

        ScriptedPrompts prompts;
        // The box is the message about the failed write at the first close.
        prompts.file(chosen("ny.png")).text(TextPrompt, {QStringLiteral("Ny")}).box(QString());
        {
            TBilder page(pictures, ann);
            page.BildinClick();
            QCOMPARE(page.pictureCount(), 1);
            // Every byte of the disk taken, or a device that refuses the first write.
            std::optional<FailingDevice> device;
            const QString filler = mount + QStringLiteral("/fyllnad");
            if (tmpfs)
                QVERIFY(FillFileSystem(filler));
            else
                device.emplace(AtomicFileCall::Write, 1, FailingDevice::NoSpace);
            // FailingDevice answers the first write under the writer with "no space". While it
            // lives, that write fails.
            QVERIFY(!page.close());
            // A failed close returns false and keeps the window open; the failing device, if used,
            // must have been reached.
            QVERIFY(!device || device->fired());
            // After the failure the texts file still has its old bytes, and no half-written page
            // is left.
            QCOMPARE(ReadFile(ann + QStringLiteral("/Bildtext.txt")), texts);
            QVERIFY(!QFileInfo::exists(pictures + QStringLiteral("/bilder.rvf")));
            if (tmpfs)
                QVERIFY(QFile::remove(filler));
            // With room again, freed by deleting the filler or by dropping the failing device, the
            // same page closes and writes.
            device.reset();
            QVERIFY(page.close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        // The message passes on the system's error text.
        QVERIFY2(prompts.boxes.at(0).text.contains(QStringLiteral("No space left on device")),
                 qPrintable(prompts.boxes.at(0).text));
        QCOMPARE(kv::PictureText(ReadFile(ann + QStringLiteral("/Bildtext.txt")), 0),
                 QStringLiteral("Ny"));
        QCOMPARE(readPage(pictures + QStringLiteral("/bilder.rvf")).size(), 1);
        if (tmpfs)
            ::umount(QFile::encodeName(mount).constData());
    }

    // A copy that cannot be deleted (a read-only folder): the message; the picture and its
    // text leave the page all the same.
    void copyThatCannotBeDeleted()
    {
        QVERIFY(makePage(2));
        // The read-only folder needs the same private mount namespace as the tmpfs row, so it is
        // skipped without root.
        if (unshare(CLONE_NEWNS) != 0 || mount_private() != 0)
            QSKIP("no private mount namespace here (needs root)");
        const QByteArray f = QFile::encodeName(folder());
        // Bind-mounting the folder onto itself and then remounting that bind read-only makes only
        // this folder read-only.
        if (::mount(f.constData(), f.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, f.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0)
            QSKIP("the picture folder cannot be made read-only here");
        ScriptedPrompts prompts;
        // After yes, the first box says the copy could not be deleted; the second comes at the
        // first close, when bilder.rvf cannot be written there either.
        prompts.choice(Choices, 2)
            .question(QStringLiteral("Ta bort bilden"), true)
            .box(QStringLiteral("Bilden gick inte att ta bort från bildkatalogen !"))
            .box(QString()); // the page cannot be written in that folder either
        {
            auto page = openPage();
            QVERIFY(page);
            QVERIFY(clickPicture(page.get(), 0));
            // The picture leaves the page even though its file stays.
            QCOMPARE(page->pictureCount(), 1);
            QCOMPARE(page->picturePath(0), copy("p1.png"));
            // The first close fails while the folder is read-only. Unmounting makes it writable
            // again, and the second close then writes.
            QVERIFY(!page->close());
            QCOMPARE(::umount(f.constData()), 0);
            QVERIFY(page->close());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        // The undeleted copy is still in the folder, while the page and texts no longer name it.
        QVERIFY(QFileInfo::exists(copy("p0.png")));
        QCOMPARE(readPage(pageFile()).size(), 1);
        QCOMPARE(readPage(pageFile()).at(0).path, copy("p1.png"));
        // The second picture's text has moved up to record 0.
        QCOMPARE(textOnDisk(textsFile(), 0), QStringLiteral("Text 1"));
    }

    // The entry the main window calls: the folder is made with its parents, the page shown
    // at the right edge of the work area as wide as A4, and the tree marked changed.
    void openPicturePageMakesTheFolder_data()
    {
        QTest::addColumn<bool>("blocked"); // a file stands where a folder must be made
        QTest::newRow("new anniversary") << false;
        QTest::newRow("folder cannot be made") << true;
    }
    void openPicturePageMakesTheFolder()
    {
        QFETCH(bool, blocked);
        // Node 7 and anniversary 2 give a node folder and an anniversary folder that do not exist
        // yet, so OpenPicturePage must make the whole chain of folders.
        kv::NodeContext context;
        context.dataFolder = m_dir.filePath(QStringLiteral("Kvdata"));
        context.nodeFolder = context.dataFolder + QStringLiteral("/Nod7");
        context.nodeNumber = 7;
        context.anniversaryIndex = 2;
        context.anniversaryFolder = context.nodeFolder + QStringLiteral("/bem2");
        QDir(context.nodeFolder).removeRecursively();
        // Clears what a blocked row left behind: the file standing in the node folder's place.
        QFile::remove(context.nodeFolder);
        if (blocked)
            QVERIFY(WriteFile(context.nodeFolder, "ingen mapp"));

        ScriptedPrompts prompts;
        if (blocked)
            prompts.box(QStringLiteral("Bildkatalogen %1 kunde inte skapas.\n\rBilderna kan inte "
                                       "läggas in.")
                            .arg(context.pictureFolder()));
        QRect shown;
        int clientWidth = 0;
        // ModalDriver waits for a window titled "Bilder", records where it was shown and its
        // client width, and closes it, so the modal page returns.
        ModalDriver driver(QStringLiteral("Bilder"), [&](QWidget *w) {
            shown = w->frameGeometry();
            clientWidth = w->width();
            w->close();
        });
        int changed = 0;
        // The callback counts how often the tree is marked changed: once when the page opened,
        // never when it was blocked.
        const bool opened = OpenPicturePage(context, [&changed] { ++changed; });
        QVERIFY2(prompts.done(), qPrintable(prompts.log.join('\n')));
        QCOMPARE(opened, !blocked);
        QCOMPARE(driver.appeared(), !blocked);
        QCOMPARE(changed, blocked ? 0 : 1);
        // The picture folder exists after opening, and only then.
        QCOMPARE(QFileInfo(context.pictureFolder()).isDir(), !blocked);
        if (blocked)
            return;
        // The client area is exactly PageWidth wide; the frame, not the client, is placed against
        // the work area's right edge and top.
        QCOMPARE(clientWidth, TBilder::PageWidth);
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(shown.right(), avail.right());
        QCOMPARE(shown.top(), avail.top());
        // Nothing was changed: no page and no texts file appear.
        QVERIFY(!QFileInfo::exists(context.pictureFolder() + QStringLiteral("/bilder.rvf")));
        QVERIFY(!QFileInfo::exists(context.anniversaryFolder + QStringLiteral("/Bildtext.txt")));
    }
};

// QTEST_MAIN gives the tests an application object, which the shown pages, screen lookups and
// clicks need.
QTEST_MAIN(TestPicturePage)
#include "tst_picturepage.moc"
