// The picture strip RVBild and the full picture, shown offscreen with pages written by the
// picture page writer from generated pictures.

#include "AtomicFile.h"
#include "FullPicture.h"
#include "PicturePage.h"
#include "PictureStrip.h"
#include "Portrait.h"
#include "TestFiles.h"
#include "TurnedPhoto.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Returns a solid image of one colour; Format_RGB32 carries no alpha, so the PNG and JPEG files
// saved from it are opaque and their pixels compare against the colour alone.
QImage picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Compares each of red, green and blue separately against `b` within `tolerance` and ignores
// alpha. A tolerance of 0 demands the exact colour, as the background checks do. JPEG pictures are
// checked with 30 because compression shifts their channels.
bool sameColour(QRgb a, QColor b, int tolerance = 12)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace

// The test functions share one window, one strip and one temporary folder. init reloads the
// standard page before every test, but a test that resizes the window or scrolls must put those
// back itself.
class TestPictureStrip : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write. It lives as long as the test object, so paths stored in
    // pages stay valid across test functions.
    QTemporaryDir m_dir;
    // Path of the three-picture page written once in initTestCase and reloaded by init.
    QString m_page;
    // Owns the strip and the label through its layout, so deleting it in cleanupTestCase deletes
    // both.
    QWidget *m_window = nullptr;
    TPictureStrip *m_strip = nullptr;
    // A label to the right of the strip. The hover test moves the pointer onto it to leave the
    // strip altogether; its minimum width keeps it from being squeezed to nothing.
    QLabel *m_beside = nullptr;

    // Full path of `name` inside the temporary folder.
    QString rvf(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Every later path comes from m_dir, so nothing can run if the folder could not be made.
        QVERIFY(m_dir.isValid());
        // Three pictures: red 60 x 40, green 30 x 50 (saved as JPEG), blue 80 x 30.
        const QList<QPair<QSize, QColor>> pictures = {
            {QSize(120, 80), Qt::red}, {QSize(30, 50), Qt::green}, {QSize(160, 60), Qt::blue}};
        QList<kv::PicturePageItem> items;
        for (int k = 0; k < pictures.size(); ++k) {
            // Picture 1 is saved as bild1.jpg and the others as .png; QImage::save picks the
            // format from the suffix.
            const QString file =
                m_dir.filePath(QStringLiteral("bild%1.%2")
                                   .arg(k)
                                   .arg(k == 1 ? QStringLiteral("jpg") : QStringLiteral("png")));
            QVERIFY(picture(pictures[k].first, pictures[k].second).save(file));
            kv::PicturePageItem item;
            QString error;
            // The PNG pictures are given half their stored size as display size, so 120 x 80
            // becomes 60 x 40 and 160 x 60 becomes 80 x 30. The JPEG gets an empty QSize, and
            // showsThePicturesInPageOrder expects the strip to use the thumbnail's own 30 x 50 for
            // it.
            const QSize thumb = k == 1 ? QSize() : pictures[k].first / 2;
            QVERIFY2(kv::MakeThumbnail(file, thumb, item, &error), qPrintable(error));
            items.append(item);
        }
        m_page = rvf(QStringLiteral("bilder.rvf"));
        QString error;
        // The items are written in loop order, and that is the order the strip is expected to
        // show.
        QVERIFY2(kv::WritePicturePage(m_page, items, &error), qPrintable(error));

        m_window = new QWidget;
        auto *layout = new QHBoxLayout(m_window);
        m_strip = new TPictureStrip;
        m_beside = new QLabel(QStringLiteral("bredvid"));
        m_beside->setMinimumWidth(80);
        layout->addWidget(m_strip);
        layout->addWidget(m_beside);
        // 500 x 220 holds all three pictures (60 + 30 + 80 wide) in one row beside the label. The
        // tests that resize the window restore this size.
        m_window->resize(500, 220);
        m_window->show();
        // Geometry and grabbed pixels are only meaningful once the window has really been laid out
        // and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase() { delete m_window; }

    void init()
    {
        QString error;
        QVERIFY2(m_strip->loadPage(m_page, &error), qPrintable(error));
    }

    void showsThePicturesInPageOrder()
    {
        QCOMPARE(m_strip->objectName(), QStringLiteral("RVBild"));
        QVERIFY(m_strip->hasMouseTracking());
        QCOMPARE(m_strip->pictureCount(), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(
                m_strip->picturePath(k),
                m_dir.filePath(QStringLiteral("bild%1.%2")
                                   .arg(k)
                                   .arg(k == 1 ? QStringLiteral("jpg") : QStringLiteral("png"))));
        }
        // Indices past either end give an empty path rather than failing.
        QCOMPARE(m_strip->picturePath(3), QString());
        QCOMPARE(m_strip->picturePath(-1), QString());

        const QRect r0 = m_strip->pictureRect(0), r1 = m_strip->pictureRect(1),
                    r2 = m_strip->pictureRect(2);
        QCOMPARE(r0.size(), QSize(60, 40));
        QCOMPARE(r1.size(), QSize(30, 50)); // no display size given: the thumbnail's own
        QCOMPARE(r2.size(), QSize(80, 30));
        // Strict comparisons mean the three rectangles do not overlap and run left to right in one
        // row.
        QVERIFY(r0.right() < r1.left() && r1.right() < r2.left());
        QCOMPARE(r1.top(), r0.top());
        QCOMPARE(r2.top(), r0.top());

        // What a user sees: the pictures' colours on money green.
        const QImage shot = m_strip->grab().toImage();
        QVERIFY(sameColour(shot.pixel(r0.center()), Qt::red));
        QVERIFY(sameColour(shot.pixel(r1.center()), Qt::green, 30));
        QVERIFY(sameColour(shot.pixel(r2.center()), Qt::blue));
        // 20 pixels right of and below the last picture, a point that lies outside every rectangle
        // in the single row. The exact background colour is required there.
        const QPoint background(r2.right() + 20, r2.bottom() + 20);
        QVERIFY(sameColour(shot.pixel(background), QColor(192, 220, 192), 0));
        QCOMPARE(m_strip->pictureAt(background), -1);
        QCOMPARE(m_strip->pictureAt(r1.center()), 1);
        // QRect is inclusive, so the top-left pixel belongs to picture 1.
        QCOMPARE(m_strip->pictureAt(r1.topLeft()), 1);
        // This column is not part of picture 0 either. The test therefore needs at least one blank
        // column between pictures 0 and 1.
        QCOMPARE(m_strip->pictureAt(r1.topLeft() - QPoint(1, 0)), -1);
    }

    // A data folder restored elsewhere (or brought from Windows): the stored paths name the
    // old place, and the strip leads to the copies beside the page.
    void movedDataFolderLeadsToTheCopiesHere()
    {
        // The folder ends in the same Kvdata/Nod2/bem0/Bilder tail as the stored paths, and each
        // stored file name exists here as a copy.
        const QString folder = m_dir.filePath(QStringLiteral("flyttad/Kvdata/Nod2/bem0/Bilder"));
        QVERIFY(QDir().mkpath(folder));
        const QStringList stored = {
            QStringLiteral("/home/gammal/Kvistal/Kvdata/Nod2/bem0/Bilder/mormor.png"),
            QStringLiteral("C:\\Kvistal\\Kvdata\\Nod2\\bem0\\Bilder\\farfar.png"),
            QStringLiteral("/home/gammal/Kvistal/Kvdata/Nod2/bem0/Bilder/borta.png")};
        QList<kv::PicturePageItem> items;
        for (const QString &path : stored) {
            // Takes the text after the last slash or backslash, so the Unix and Windows forms both
            // give plain names such as mormor.png and farfar.png.
            const QString name = path.mid(path.lastIndexOf(QRegularExpression("[/\\\\]")) + 1);
            const QString here = folder + QLatin1Char('/') + name;
            QVERIFY(picture(QSize(40, 30), Qt::red).save(here));
            kv::PicturePageItem item;
            QString error;
            QVERIFY2(kv::MakeThumbnail(here, QSize(), item, &error), qPrintable(error));
            // The thumbnail is made from the real copy. The page then records the old, absent path
            // in its place.
            item.path = path;
            items.append(item);
        }
        // Deleted only after its thumbnail was made, so the page keeps an entry whose file exists
        // nowhere.
        QVERIFY(QFile::remove(folder + QStringLiteral("/borta.png"))); // lost for good
        QString error;
        QVERIFY2(kv::WritePicturePage(folder + QStringLiteral("/bilder.rvf"), items, &error),
                 qPrintable(error));

        QVERIFY2(m_strip->loadPage(folder + QStringLiteral("/bilder.rvf"), &error),
                 qPrintable(error));
        QCOMPARE(m_strip->picturePath(0), folder + QStringLiteral("/mormor.png"));
        QCOMPARE(m_strip->picturePath(1), folder + QStringLiteral("/farfar.png"));
        QCOMPARE(m_strip->picturePath(2), stored.at(2)); // named as stored in a message
        QSignalSpy clicked(m_strip, &TPictureStrip::pictureClicked);
        // Mouse events go to the strip's canvas, `widget()`. pictureRect is in strip coordinates,
        // so mapFrom turns the centre into a canvas point.
        QTest::mouseClick(m_strip->widget(), Qt::LeftButton, {},
                          m_strip->widget()->mapFrom(m_strip, m_strip->pictureRect(1).center()));
        QCOMPARE(clicked.size(), 1);
        // The second signal argument carries the path the click resolved to, here the local copy.
        QCOMPARE(clicked.at(0).at(1).toString(), folder + QStringLiteral("/farfar.png"));
    }

    void rowsWrapAtTheStripsWidth()
    {
        // The label keeps at least 80 of the 240 pixels, so the strip is too narrow for all three
        // pictures and the third must wrap.
        m_window->resize(240, 300);
        // Relayout happens after the resize event is processed, hence the polling.
        QTRY_VERIFY(m_strip->pictureRect(2).top() > m_strip->pictureRect(0).bottom());
        QCOMPARE(m_strip->pictureRect(1).top(), m_strip->pictureRect(0).top());
        // A wrapped row starts at the same left edge as the first.
        QCOMPARE(m_strip->pictureRect(2).left(), m_strip->pictureRect(0).left());
        m_window->resize(500, 220);
        // Restores the one-row layout the later tests rely on.
        QTRY_COMPARE(m_strip->pictureRect(2).top(), m_strip->pictureRect(0).top());
    }

    // Thumbnails are decoded when first seen: one scrolled to later is shown all the same.
    void aPictureScrolledToLaterIsShown()
    {
        // At 170 x 110 the third picture lies below the visible part of the viewport.
        m_window->resize(170, 110);
        QTRY_VERIFY(m_strip->pictureRect(2).top() > m_strip->viewport()->height());
        m_strip->verticalScrollBar()->setValue(m_strip->verticalScrollBar()->maximum());
        // pictureRect follows the scroll position, so this waits until the third picture has moved
        // into the viewport.
        QTRY_VERIFY(m_strip->viewport()->geometry().contains(m_strip->pictureRect(2).center()));
        const QImage shot = m_strip->grab().toImage();
        QVERIFY(sameColour(shot.pixel(m_strip->pictureRect(2).center()), Qt::blue));
        // Size and scroll position are put back for the following tests.
        m_window->resize(500, 220);
        m_strip->verticalScrollBar()->setValue(0);
    }

    // The card's portrait is fitted to its box. One kept from an earlier showing is not shown
    // once the file is replaced (a new file renamed over it, as the cropper writes) or
    // rewritten in place; a damaged one is said.
    void portraitFittedAndFollowsItsFile()
    {
        // 400 x 200 in an 80 x 100 box: the scale is min(80/400, 100/200) = 0.2, giving 80 x 40
        // with the shape kept.
        const QString path = m_dir.filePath(QStringLiteral("portratt.jpg"));
        QVERIFY(picture(QSize(400, 200), Qt::red).save(path, "JPEG"));
        const QSize box(80, 100);
        QString error;
        QImage shown = LoadPortrait(path, box, &error);
        QCOMPARE(shown.size(), QSize(80, 40));
        QVERIFY(sameColour(shown.pixel(40, 20), Qt::red, 30));
        // Loading the unchanged file again must give an identical image.
        QCOMPARE(LoadPortrait(path, box, &error), shown);

        const QString fresh = m_dir.filePath(QStringLiteral("ny.jpg"));
        QVERIFY(picture(QSize(400, 200), Qt::blue).save(fresh, "JPEG"));
        // Replaces the file by renaming the new one over it; the next load must show blue, not the
        // kept red.
        QVERIFY(RenameReplacing(fresh, path));
        shown = LoadPortrait(path, box, &error);
        QVERIFY(sameColour(shown.pixel(40, 20), Qt::blue, 30));

        QTest::qWait(20); // a later time stamp than the last write, whatever the clock's step
        // A square 200 x 200 written in place fits the 80 x 100 box as 80 x 80.
        QVERIFY(picture(QSize(200, 200), Qt::green).save(path, "JPEG"));
        shown = LoadPortrait(path, box, &error);
        QCOMPARE(shown.size(), QSize(80, 80));
        QVERIFY(sameColour(shown.pixel(40, 40), Qt::green, 30));

        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 300 bytes of text overwrite the JPEG, so the file no longer decodes.
        QVERIFY(damaged.write(QByteArray(300, 'x')) == 300);
        damaged.close();
        error.clear();
        QVERIFY(LoadPortrait(path, box, &error).isNull());
        QVERIFY(error.startsWith(QStringLiteral("Porträttet kunde inte visas\n\r")));
        // The message names the file with the platform's own separators.
        QVERIFY(error.contains(QDir::toNativeSeparators(path)));
    }

    // A photo marked by the camera as turned is shown turned wherever it is seen; each is
    // decoded smaller than stored, so the turn and the scaling meet.
    void turnedPhotoSeenUpright_data()
    {
        // Each row names one of the three places a picture is shown.
        QTest::addColumn<QString>("where");
        QTest::newRow("portrait") << QStringLiteral("portrait");
        QTest::newRow("full picture") << QStringLiteral("full");
        QTest::newRow("thumbnail") << QStringLiteral("thumbnail");
    }
    void turnedPhotoSeenUpright()
    {
        QFETCH(QString, where);
        const QString path = m_dir.filePath(QStringLiteral("vriden-%1.jpg").arg(where));
        // The same camera-turned JPEG bytes are used for each row.
        QVERIFY(WriteFile(path, TurnedPhotoJpeg()));
        QImage seen;
        QString error;
        if (where == QLatin1String("portrait")) {
            seen = LoadPortrait(path, QSize(80, 100), &error);
            // The box bounds the height. The upright photo comes out half as wide as tall, 50 x
            // 100.
            QCOMPARE(seen.size(), QSize(50, 100));
        } else if (where == QLatin1String("full")) {
            seen = LoadFullPicture(path, QSize(150, 300), &error);
            // The full picture may be shrunk in 0.95 steps, as fullPictureFitsTheRoom shows, so
            // only a range is required. The 1 : 2 shape shows it was turned.
            QVERIFY(seen.height() <= 300 && seen.height() > 250);
            QCOMPARE(seen.height(), 2 * seen.width());
        } else {
            kv::PicturePageItem item;
            QVERIFY2(kv::MakeThumbnail(path, QSize(60, 120), item, &error), qPrintable(error));
            // The page item holds encoded image bytes; decoding them gives what the strip would
            // draw.
            seen = QImage::fromData(item.thumbnail);
            QCOMPARE(seen.size(), QSize(60, 120));
        }
        QVERIFY2(SeenUpright(seen), qPrintable(error));
    }

    void hoverReportsThePictureUnderThePointer()
    {
        QWidget *canvas = m_strip->widget();
        QSignalSpy hovered(m_strip, &TPictureStrip::pictureHovered);
        // Events and the cursor belong to the canvas, while rectangles are in strip coordinates.
        auto toCanvas = [&](QPoint p) { return canvas->mapFrom(m_strip, p); };
        const QRect r1 = m_strip->pictureRect(1);
        const QPoint background(m_strip->pictureRect(2).right() + 20, r1.bottom() + 20);

        // Starting on the background makes the move onto picture 1 a change worth a signal.
        QTest::mouseMove(canvas, toCanvas(background));
        QTest::mouseMove(canvas, toCanvas(r1.center()));
        QTRY_VERIFY(!hovered.isEmpty() && hovered.last().at(0).toInt() == 1);
        QCOMPARE(canvas->cursor().shape(), Qt::PointingHandCursor);

        // Moving within the same picture says nothing new.
        const qsizetype before = hovered.size();
        QTest::mouseMove(canvas, toCanvas(r1.center() + QPoint(2, 3)));
        QTest::qWait(20);
        QCOMPARE(hovered.size(), before);

        QTest::mouseMove(canvas, toCanvas(background));
        // Leaving for the background gives exactly one signal, with index -1.
        QTRY_COMPARE(hovered.size(), before + 1);
        QCOMPARE(hovered.last().at(0).toInt(), -1);

        // Onto picture 0 and then out of the strip altogether.
        QTest::mouseMove(canvas, toCanvas(m_strip->pictureRect(0).center()));
        QTRY_COMPARE(hovered.last().at(0).toInt(), 0);
        // Entering the label means leaving the strip, which must also report -1.
        QTest::mouseMove(m_beside, m_beside->rect().center());
        QTRY_COMPARE(hovered.last().at(0).toInt(), -1);
    }

    void clickWithAnyButtonGivesThePath_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("k");
        QTest::newRow("right button on picture 2") << Qt::RightButton << 2;
        QTest::newRow("left button on picture 0") << Qt::LeftButton << 0;
        QTest::newRow("middle button on picture 1") << Qt::MiddleButton << 1;
    }
    void clickWithAnyButtonGivesThePath()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, k);
        QWidget *canvas = m_strip->widget();
        QSignalSpy clicked(m_strip, &TPictureStrip::pictureClicked);
        QTest::mouseClick(canvas, button, {},
                          canvas->mapFrom(m_strip, m_strip->pictureRect(k).center()));
        // Exactly one signal per click, whichever button, carrying the index and that picture's
        // path.
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0].at(0).toInt(), k);
        QCOMPARE(clicked[0].at(1).toString(), m_strip->picturePath(k));
    }

    void clickOnTheBackgroundDoesNothing()
    {
        QWidget *canvas = m_strip->widget();
        QSignalSpy clicked(m_strip, &TPictureStrip::pictureClicked);
        const QRect r0 = m_strip->pictureRect(0);
        // 15 pixels below picture 0 lies outside every picture in the one-row layout.
        QTest::mouseClick(canvas, Qt::LeftButton, {},
                          canvas->mapFrom(m_strip, QPoint(r0.left() + 10, r0.bottom() + 15)));
        // A canvas corner, given in canvas coordinates directly.
        QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(2, 2));
        QCOMPARE(clicked.size(), 0);
    }

    void damagedPageGivesAnEmptyStrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut short") << QByteArray(); // filled in from the real page below
        // A short file that is not a picture page at all.
        QTest::newRow("foreign") << QByteArray("GIF89a\x01\x00\x01\x00", 10);
    }
    void damagedPageGivesAnEmptyStrip()
    {
        QFETCH(QByteArray, bytes);
        if (bytes.isEmpty()) {
            QFile whole(m_page);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            // The real page cut to its first 200 bytes.
            bytes = whole.readAll().left(200);
        }
        const QString damaged = rvf(QStringLiteral("skadad.rvf"));
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        // The strip still holds the page loaded by init, so the drop to zero shows a failed load
        // clears it instead of keeping the old pictures.
        QCOMPARE(m_strip->pictureCount(), 3);
        QString error;
        QVERIFY(!m_strip->loadPage(damaged, &error));
        QCOMPARE(m_strip->pictureCount(), 0);
        QVERIFY2(error.startsWith(QStringLiteral("Bildsidan ")) &&
                     error.contains(QStringLiteral("kunde inte läsas")),
                 qPrintable(error));
        // With no pictures there is no hit, no rectangle, and only background is drawn.
        QCOMPARE(m_strip->pictureAt(QPoint(10, 10)), -1);
        QVERIFY(m_strip->pictureRect(0).isEmpty());
        const QImage shot = m_strip->grab().toImage();
        QVERIFY(sameColour(shot.pixel(20, 20), QColor(192, 220, 192), 0));
    }

    void undecodableThumbnailKeepsItsPlace()
    {
        // Fields in order are path, thumbnail bytes and display size. The first item has bytes
        // that are not an image but a 40 x 40 size; the second has neither.
        QList<kv::PicturePageItem> items = {
            {QStringLiteral("/a/trasig.jpg"), QByteArray("ingen bild"), QSize(40, 40)},
            {QStringLiteral("/a/tom.jpg"), QByteArray(), QSize()}};
        const QString file = rvf(QStringLiteral("trasig.rvf"));
        QString error;
        QVERIFY(kv::WritePicturePage(file, items, &error));
        QVERIFY(m_strip->loadPage(file, &error));
        QCOMPARE(m_strip->pictureCount(), 2);
        // An undecodable thumbnail still occupies its stated size.
        QCOMPARE(m_strip->pictureRect(0).size(), QSize(40, 40));
        // With neither bytes nor size the slot is 100 x 100, and it still answers hits.
        QCOMPARE(m_strip->pictureRect(1).size(), QSize(100, 100));
        QCOMPARE(m_strip->pictureAt(m_strip->pictureRect(1).center()), 1);
    }

    void clearPageEmptiesTheStrip()
    {
        m_strip->clearPage();
        QCOMPARE(m_strip->pictureCount(), 0);
        // After clearing, even index 0 has no path.
        QCOMPARE(m_strip->picturePath(0), QString());
    }

    // --- the full picture

    void fullPictureFitsTheRoom_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<bool>("shrunk");

        // The source picture is 300 x 200, so an equal room shows it unshrunk.
        QTest::newRow("fits exactly") << "PNG"
                                      << "stor.png" << QSize(300, 200) << QSize(300, 200) << false;
        // One pixel short is enough for one 0.95 step: 300 x 0.95 = 285 and 200 x 0.95 = 190.
        QTest::newRow("one pixel narrower")
            << "PNG"
            << "stor.png" << QSize(299, 200) << QSize(285, 190) << true;
        QTest::newRow("one pixel lower")
            << "PNG"
            << "stor.png" << QSize(300, 199) << QSize(285, 190) << true;
        // 300 * 0.95^14 = 146.2 < 150; 200 * 0.95^14 = 97.5.
        QTest::newRow("jpeg, fourteen steps")
            << "JPEG"
            << "stor.jpg" << QSize(150, 400) << QSize(146, 98) << true;
        // PNG contents under a .jpg name must load like the true PNG.
        QTest::newRow("png named .jpg")
            << "PNG"
            << "fel-namn.jpg" << QSize(299, 200) << QSize(285, 190) << true;
    }
    void fullPictureFitsTheRoom()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QSize, available);
        QFETCH(QSize, shown);
        QFETCH(bool, shrunk);

        QImage original = picture(QSize(300, 200), Qt::white);
        // The left half is dark blue and the right half white, so samples near both edges show the
        // picture was neither mirrored nor cropped.
        QPainter(&original).fillRect(0, 0, 150, 200, Qt::darkBlue);
        const QString file = m_dir.filePath(name);
        QVERIFY(original.save(file, format.toLatin1().constData()));

        QString error;
        // Starts at the opposite of the expected value, so the comparison proves the flag was
        // written.
        bool wasShrunk = !shrunk;
        const QImage image = LoadFullPicture(file, available, &error, &wasShrunk);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), shown);
        QCOMPARE(wasShrunk, shrunk);
        QVERIFY(sameColour(image.pixel(5, shown.height() / 2), Qt::darkBlue, 20));
        QVERIFY(sameColour(image.pixel(shown.width() - 5, shown.height() / 2), Qt::white, 20));
    }

    void fullPictureThatCannotBeLoaded()
    {
        const QString file = m_dir.filePath(QStringLiteral("inte-en-bild.jpg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("detta är text");
        out.close();
        QString error;
        // A text file named .jpg gives a null image and an explanatory message.
        QVERIFY(LoadFullPicture(file, QSize(500, 500), &error).isNull());
        QVERIFY2(error.startsWith(QStringLiteral("Bilden ")) &&
                     error.contains(QStringLiteral("kunde inte öppnas")),
                 qPrintable(error));
        // A missing file also gives null, and the message names it.
        QVERIFY(
            LoadFullPicture(m_dir.filePath(QStringLiteral("saknas.png")), QSize(500, 500), &error)
                .isNull());
        QVERIFY(error.contains(QStringLiteral("saknas.png")));
    }
};

QTEST_MAIN(TestPictureStrip)
#include "tst_picturestrip.moc"
