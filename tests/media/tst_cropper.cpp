// The portrait cropper: its arithmetic, and the window on real photo files in a folder whose
// path holds blanks and å ä ö, saving real JPEG files that are decoded and compared.

#include "CropFrame.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "TurnedPhoto.h"
#include "bildjobb.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A photo whose every pixel differs from its neighbours, so a part one pixel off is told apart.
QImage noisePhoto(QSize size, quint32 seed, bool grey = false)
{
    QRandomGenerator random(seed);
    QImage photo(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = photo.scanLine(y);
        const int bytes = size.width() * (grey ? 1 : 3);
        for (int i = 0; i < bytes; ++i)
            line[i] = uchar(random.bounded(256));
    }
    return photo;
}

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0) {
        writer.setQuality(50);
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(true);
    }
    return writer.write(image) ? bytes : QByteArray();
}

QImage decode(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes, "jpeg");
    return image;
}

// The portrait a part of the photo must give: the same part encoded as the cropper encodes.
QImage expectedPortrait(const QImage &photo, const QRect &part)
{
    return decode(encode(photo.copy(part).convertToFormat(QImage::Format_RGB888), "jpeg"));
}

// The start-of-frame markers of a JPEG, each with its number of components.
QList<QPair<int, int>> frameMarkers(const QByteArray &jpeg)
{
    QList<QPair<int, int>> found;
    int i = 2;
    while (i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xFF) {
        const int marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC3 && i + 9 < jpeg.size())
            found.append({marker, uchar(jpeg[i + 9])});
        if (marker == 0xDA)
            break; // the scan data follows
        i += 2 + length;
    }
    return found;
}

void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, keys);
    QApplication::sendEvent(w, &e);
}
} // namespace

class TestCropper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_folder; // a folder with blanks and å ä ö
    int m_files = 0;

    QString photoFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder + QStringLiteral("/%1 %2").arg(++m_files).arg(name);
        return WriteFile(path, bytes) ? path : QString();
    }
    QString newTarget() { return m_folder + QStringLiteral("/Nod%1/%1.jpg").arg(++m_files); }

    // A cropper shown (not modally) with `photo` loaded.
    std::unique_ptr<TNyllet> openWith(const QString &target, const QString &photoPath)
    {
        auto w = std::make_unique<TNyllet>(target, QStringLiteral("Åke"));
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()) || !w->LoadPhoto(photoPath))
            return nullptr;
        return w;
    }
    static QLabel *stor(TNyllet *w) { return w->findChild<QLabel *>(QStringLiteral("Stor")); }
    static void moveTo(TNyllet *w, QPoint at)
    {
        mouse(stor(w), QEvent::MouseMove, at, Qt::NoButton);
    }
    static void click(TNyllet *w, QPoint at, Qt::MouseButton b)
    {
        mouse(stor(w), QEvent::MouseButtonPress, at, b, b);
        mouse(stor(w), QEvent::MouseButtonRelease, at, b, Qt::NoButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_folder = m_tmp.filePath(QStringLiteral("Släktens bilder å ä ö"));
        QVERIFY(QDir().mkpath(m_folder));
        // The sizes below are those of a screen of 96 pixels per inch.
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
    }

    void enlarging_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<bool>("enlarged");
        QTest::addColumn<QSize>("size");
        // 577 / 1.4 rounds to 412, 442 / 1.4 to 316.
        QTest::newRow("300x200 grows once") << QSize(300, 200) << true << QSize(315, 210);
        QTest::newRow("60x50 grows past the box") << QSize(60, 50) << true << QSize(80, 67);
        QTest::newRow("narrow only") << QSize(411, 900) << true << QSize(432, 945);
        QTest::newRow("low only") << QSize(900, 315) << true << QSize(945, 331);
        QTest::newRow("large enough") << QSize(412, 316) << false << QSize(412, 316);
        QTest::newRow("a few pixels") << QSize(3, 2) << true << QSize(78, 74);
    }
    void enlarging()
    {
        QFETCH(QSize, photo);
        QFETCH(bool, enlarged);
        QFETCH(QSize, size);
        QCOMPARE(kv::PhotoNeedsEnlarging(photo, QSize(577, 442)), enlarged);
        if (enlarged)
            QCOMPARE(kv::EnlargedPhotoSize(photo, QSize(76, 94)), size);
    }

    void frameArithmetic_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QSize>("part");
        QTest::addColumn<int>("minX");
        QTest::addColumn<int>("maxX");
        QTest::newRow("none") << "" << QSize(76, 94) << 38 << 362;
        QTest::newRow("three left") << "LLL" << QSize(64, 82) << 32 << 368;
        QTest::newRow("one right") << "R" << QSize(80, 98) << 40 << 360;
        QTest::newRow("left then right") << "LR" << QSize(76, 94) << 38 << 362;
        QTest::newRow("middle or none") << "M" << QSize(76, 94) << 38 << 362;
        // The part never becomes empty: the 19th click leaves 0 of 76 columns, so it is ignored.
        QTest::newRow("left past the end")
            << QString(25, QLatin1Char('L')) << QSize(4, 22) << 2 << 398;
    }
    void frameArithmetic()
    {
        QFETCH(QString, clicks);
        QFETCH(QSize, part);
        QFETCH(int, minX);
        QFETCH(int, maxX);
        kv::CropFrame f;
        f.prepare(QSize(400, 300), QSize(76, 94));
        for (QChar c : clicks) {
            if (c == QLatin1Char('L'))
                f.leftClick();
            else if (c == QLatin1Char('R'))
                f.rightClick();
        }
        QCOMPARE(f.partSize(), part);
        QCOMPARE(f.minX, minX);
        QCOMPARE(f.maxX, maxX);
        QVERIFY(f.moveTo(200, 150));
        QCOMPARE(f.sourceRect.size(), part);
        QCOMPARE(f.sourceRect.center(), QRect(200 - 38, 150 - 47, 76, 94).center());
        QVERIFY(!f.moveTo(minX - 1, 150));
        QVERIFY(!f.moveTo(maxX + 1, 150));
        QVERIFY(f.moveTo(maxX, 150));
    }

    // At every reachable frame position the copied part lies on the photo, also with a preview
    // of odd size (20 x 25 mm at 144 ppi is 113 x 142).
    void clipping_data()
    {
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<QString>("clicks");
        QTest::newRow("96 ppi") << QSize(76, 94) << "";
        QTest::newRow("96 ppi, left") << QSize(76, 94) << "LL";
        QTest::newRow("96 ppi, right") << QSize(76, 94) << "RRR";
        QTest::newRow("144 ppi") << QSize(113, 142) << "";
        QTest::newRow("144 ppi, right") << QSize(113, 142) << "RR";
        QTest::newRow("144 ppi, left") << QSize(113, 142) << "L";
    }
    void clipping()
    {
        QFETCH(QSize, preview);
        QFETCH(QString, clicks);
        const QSize photo(300, 250);
        kv::CropFrame f;
        f.prepare(photo, preview);
        for (QChar c : clicks)
            c == QLatin1Char('L') ? f.leftClick() : f.rightClick();
        int outside = 0;
        for (int x : {f.minX, f.maxX, (f.minX + f.maxX) / 2})
            for (int y : {f.minY, f.maxY, (f.minY + f.maxY) / 2}) {
                QVERIFY(f.moveTo(x, y));
                const QRect kept = kv::ClippedSourceRect(f.sourceRect, photo);
                QVERIFY(QRect(QPoint(0, 0), photo).contains(kept));
                if (kept != f.sourceRect) {
                    ++outside;
                    // Only the edge beyond the photo is cut.
                    QCOMPARE(kept.topLeft(), f.sourceRect.topLeft());
                    QVERIFY(f.sourceRect.right() - kept.right() <= 1);
                } else {
                    QCOMPARE(kept.size(), f.partSize());
                }
            }
        // An odd preview reaches one pixel past the far edges; an even one never does.
        QCOMPARE(outside > 0, preview.width() % 2 == 1);
    }

    void window()
    {
        const QString photo = photoFile("foto.bmp", encode(noisePhoto({500, 400}, 1), "bmp"));
        TNyllet w(newTarget(), QStringLiteral("Åke"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Hämtar portätt av Åke"));
        QCOMPARE(w.size(), QSize(765, 531));
        auto *liten = w.findChild<QLabel *>(QStringLiteral("Liten"));
        QCOMPARE(liten->size(), QSize(76, 94));
        for (const char *name : {"Label2", "Texten", "Stor"})
            QVERIFY2(!w.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Texten"))->size(), QSize(156, 298));
        QCOMPARE(w.findChild<QWidget *>(QStringLiteral("Bbox"))->size(), QSize(577, 442));

        ScriptedPrompts prompts;
        prompts.file(photo);
        w.findChild<QPushButton *>(QStringLiteral("Loadknapp"))->click();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        for (const char *name : {"Label2", "Texten", "Stor"})
            QVERIFY2(w.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
        QCOMPARE(stor(&w)->size(), QSize(500, 400));
        QCOMPARE(w.frame().inset, 0);
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format"); // what the file holds
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("jpegByPath");
        QTest::addColumn<int>("pixelFormat");
        QTest::newRow(".jpeg") << "bild.jpeg" << QByteArray("jpeg") << false << true
                               << int(QImage::Format_RGB888);
        QTest::newRow(".JPG") << "BILD.JPG" << QByteArray("jpeg") << false << true
                              << int(QImage::Format_RGB888);
        QTest::newRow(".JPEG") << "BILD.JPEG" << QByteArray("jpeg") << false << true
                               << int(QImage::Format_RGB888);
        QTest::newRow("grey jpeg stays grey")
            << "grå.jpg" << QByteArray("jpeg") << true << true << int(QImage::Format_Grayscale8);
        QTest::newRow(".bmp") << "bild.bmp" << QByteArray("bmp") << false << false
                              << int(QImage::Format_RGB32);
        QTest::newRow("grey .bmp keeps its palette")
            << "grå.bmp" << QByteArray("bmp") << true << false << int(QImage::Format_Indexed8);
        // Named for the other format: still read by what it holds.
        QTest::newRow("bitmap named jpg")
            << "jpg-bild.bmp" << QByteArray("bmp") << false << true << int(QImage::Format_RGB32);
        QTest::newRow("jpeg named bmp")
            << "bild.bmp" << QByteArray("jpeg") << false << false << int(QImage::Format_RGB888);
    }
    void decoding()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(bool, grey);
        QFETCH(bool, jpegByPath);
        QFETCH(int, pixelFormat);
        QImage source = noisePhoto({480, 360}, 2, grey);
        if (grey && format == "bmp")
            source = source.convertToFormat(QImage::Format_Indexed8);
        const QString path = photoFile(name, encode(source, format.constData()));
        QCOMPARE(TNyllet::IsJpegPath(path), jpegByPath);
        ScriptedPrompts prompts;
        auto w = openWith(newTarget(), path);
        QVERIFY(w);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(int(w->PhotoPixelFormat()), pixelFormat);
        QCOMPARE(int(w->photo().format()), pixelFormat);
        // 480 x 360 is larger than the scroll box / 1.4: not enlarged.
        QCOMPARE(w->photo().size(), QSize(480, 360));
        if (format == "bmp")
            QCOMPARE(w->photo().convertToFormat(QImage::Format_RGB32),
                     source.convertToFormat(QImage::Format_RGB32));
    }

    void badFiles()
    {
        const QString good = photoFile("bra.bmp", encode(noisePhoto({500, 400}, 3), "bmp"));
        const QString broken = photoFile("trasig.jpg", QByteArray("inte en bild", 12));
        auto w = openWith(newTarget(), good);
        QVERIFY(w);
        const QImage before = w->photo();
        ScriptedPrompts prompts;
        prompts.box(QStringLiteral("Filen finns inte."));
        QVERIFY(!w->LoadPhoto(m_folder + QStringLiteral("/finns inte.jpg")));
        prompts.box(QString());
        QVERIFY(!w->LoadPhoto(broken));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY(prompts.boxes.last().text.startsWith(QStringLiteral("Bilden kunde inte läsas:")));
        QCOMPARE(w->photo(), before);
    }

    // A photo the camera marked as turned is cropped as it is seen.
    void turnedPhotoCroppedAsSeen()
    {
        auto w = openWith(newTarget(), photoFile("vriden.jpg", TurnedPhotoJpeg()));
        QVERIFY(w);
        QCOMPARE(w->photo().height(), 2 * w->photo().width());
        QVERIFY(SeenUpright(w->photo()));
    }

    // The saved portrait is the part of the photo at the frame, 1:1, as a progressive JPEG.
    void saving_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRect>("part");
        QTest::newRow("no clicks") << "" << QPoint(200, 150) << QRect(162, 103, 76, 94);
        QTest::newRow("three left clicks") << "LLL" << QPoint(200, 150) << QRect(168, 109, 64, 82);
        QTest::newRow("one right click") << "R" << QPoint(200, 150) << QRect(160, 101, 80, 98);
        QTest::newRow("middle click") << "M" << QPoint(200, 150) << QRect(162, 103, 76, 94);
        QTest::newRow("top left corner") << "" << QPoint(38, 47) << QRect(0, 0, 76, 94);
        QTest::newRow("bottom right corner") << "" << QPoint(462, 353) << QRect(424, 306, 76, 94);
    }
    void saving()
    {
        QFETCH(QString, clicks);
        QFETCH(QPoint, at);
        QFETCH(QRect, part);
        const QImage source = noisePhoto({500, 400}, 4);
        const QString photo = photoFile("grupp.bmp", encode(source, "bmp"));
        const QString target = newTarget();
        auto w = openWith(target, photo);
        QVERIFY(w);
        moveTo(w.get(), at);
        for (QChar c : clicks)
            click(w.get(), at,
                  c == QLatin1Char('L')   ? Qt::LeftButton
                  : c == QLatin1Char('R') ? Qt::RightButton
                                          : Qt::MiddleButton);
        QCOMPARE(w->frame().sourceRect, part);
        QCOMPARE(w->previewImage().size(), QSize(76, 94));

        ScriptedPrompts prompts;
        prompts.message(QStringLiteral("Bilden är inlagd !"));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY(!w->isVisible());
        QVERIFY(w->saved());

        const QByteArray bytes = ReadFile(target);
        const QImage saved = decode(bytes);
        QCOMPARE(saved.size(), part.size());
        QCOMPARE(saved, expectedPortrait(source, part));
        QVERIFY(saved != expectedPortrait(source, part.translated(1, 0)));
        // Progressive (SOF2), in colour (three components).
        QCOMPARE(frameMarkers(bytes), (QList<QPair<int, int>>{{0xC2, 3}}));
    }

    // A small photo is enlarged first; the portrait is cut from the enlarged photo.
    void smallPhoto()
    {
        const QImage source = noisePhoto({300, 200}, 5);
        const QString photo = photoFile("liten.bmp", encode(source, "bmp"));
        const QString target = newTarget();
        auto w = openWith(target, photo);
        QVERIFY(w);
        QCOMPARE(w->photo().size(), QSize(315, 210));
        QCOMPARE(stor(w.get())->size(), QSize(315, 210));
        QCOMPARE(w->frame().maxX, 315 - 38);
        moveTo(w.get(), {100, 100});
        ScriptedPrompts prompts;
        prompts.message(QStringLiteral("Bilden är inlagd !"));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(decode(ReadFile(target)), expectedPortrait(w->photo(), QRect(62, 53, 76, 94)));
    }

    void heldButtonAndKeys()
    {
        const QString photo = photoFile("grupp.bmp", encode(noisePhoto({500, 400}, 6), "bmp"));
        auto w = openWith(newTarget(), photo);
        QVERIFY(w);
        moveTo(w.get(), {100, 100});
        const QRect first = w->frame().sourceRect;
        mouse(stor(w.get()), QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->frame().sourceRect, first);
        mouse(stor(w.get()), QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::NoButton,
              Qt::ShiftModifier);
        QCOMPARE(w->frame().sourceRect, first);
        // Releasing the button moves the frame to the release point, a left button smaller.
        mouse(stor(w.get()), QEvent::MouseButtonRelease, {250, 220}, Qt::LeftButton);
        QCOMPARE(w->frame().sourceRect, QRect(250 - 38 + 2, 220 - 47 + 2, 72, 90));
        // Outside the bounds the frame stays.
        moveTo(w.get(), {10, 10});
        QCOMPARE(w->frame().sourceRect, QRect(214, 175, 72, 90));
    }

    void existingPortrait_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Nej keeps the old portrait") << false;
        QTest::newRow("Ja replaces it") << true;
    }
    void existingPortrait()
    {
        QFETCH(bool, replace);
        const QString photo = photoFile("grupp.bmp", encode(noisePhoto({500, 400}, 7), "bmp"));
        const QString target = newTarget();
        const QByteArray old = encode(noisePhoto({76, 94}, 8), "jpeg");
        QVERIFY(WriteFile(target, old));
        auto w = openWith(target, photo);
        QVERIFY(w);
        moveTo(w.get(), {200, 200});
        ScriptedPrompts prompts;
        prompts.question(QStringLiteral("En bild finns redan ! Byta ut den"), replace);
        if (replace)
            prompts.message(QStringLiteral("Bilden är inlagd !"));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(w->isVisible(), !replace);
        QCOMPARE(ReadFile(target) == old, !replace);
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files).size(), 1);
    }

    void nothingSaved_data()
    {
        QTest::addColumn<bool>("placed");
        QTest::addColumn<int>("key");
        QTest::newRow("F1 before a frame is placed") << false << int(Qt::Key_F1);
        QTest::newRow("Esc") << true << int(Qt::Key_Escape);
    }
    void nothingSaved()
    {
        QFETCH(bool, placed);
        QFETCH(int, key);
        const QString photo = photoFile("grupp.bmp", encode(noisePhoto({500, 400}, 9), "bmp"));
        const QString target = newTarget();
        auto w = openWith(target, photo);
        QVERIFY(w);
        if (placed)
            moveTo(w.get(), {200, 200});
        ScriptedPrompts prompts;
        QTest::keyClick(w.get(), Qt::Key(key));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(w->isVisible(), key != Qt::Key_Escape);
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!w->saved());
    }

    // The portrait's folder cannot be made (a file stands in its place): a message, nothing
    // written, the window stays open.
    void failedWrite()
    {
        const QString photo = photoFile("grupp.bmp", encode(noisePhoto({500, 400}, 10), "bmp"));
        const QString blocker = m_folder + QStringLiteral("/Nod blockerad");
        QVERIFY(WriteFile(blocker, "x"));
        auto w = openWith(blocker + QStringLiteral("/7.jpg"), photo);
        QVERIFY(w);
        moveTo(w.get(), {200, 200});
        ScriptedPrompts prompts;
        prompts.box(QString());
        QTest::keyClick(w.get(), Qt::Key_F1);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY(
            prompts.boxes.first().text.startsWith(QStringLiteral("Porträttet kunde inte sparas")));
        QVERIFY(w->isVisible());
        QVERIFY(!w->saved());
        QCOMPARE(ReadFile(blocker), QByteArray("x"));
    }

    // The entry as the edit menu calls it: the window opens modally for the chosen person and
    // the portrait lands in the person's folder.
    void cropPortrait()
    {
        const QImage source = noisePhoto({640, 480}, 11);
        const QString photo = photoFile("gruppfoto.JPG", encode(source, "jpeg"));
        kv::NodeContext person;
        person.nodeFolder = m_folder + QStringLiteral("/Kvdata/Nod12");
        person.nodeNumber = 12;
        person.name = QStringLiteral("Märta");
        QVERIFY(QDir().mkpath(person.nodeFolder));
        ScriptedPrompts prompts;
        prompts.file(photo).message(QStringLiteral("Bilden är inlagd !"));
        QString caption;
        bool focusInWindow = false;
        ModalDriver driver(QStringLiteral("Nyllet"), [&](QWidget *w) {
            caption = w->windowTitle();
            w->findChild<QPushButton *>(QStringLiteral("Loadknapp"))->click();
            moveTo(static_cast<TNyllet *>(w), {320, 240});
            // F1 where the keyboard is: the button just clicked passes it on to the window.
            QWidget *focus = QApplication::focusWidget();
            focusInWindow = focus && w->isAncestorOf(focus);
            QTest::keyClick(focusInWindow ? focus : w, Qt::Key_F1);
        });
        QVERIFY(CropPortrait(person, nullptr));
        QVERIFY(driver.appeared());
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(caption, QStringLiteral("Hämtar portätt av Märta"));
        QVERIFY(focusInWindow);
        const QImage decodedPhoto = decode(ReadFile(photo)).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(decode(ReadFile(person.nodeFolder + QStringLiteral("/12.jpg"))),
                 expectedPortrait(decodedPhoto, QRect(282, 193, 76, 94)));
    }
};

QTEST_MAIN(TestCropper)
#include "tst_cropper.moc"
