// The portrait cropper: its arithmetic, and the window on real photo files in a folder whose
// path holds blanks and å ä ö, saving real JPEG files that are decoded and compared.

#include "CropFrame.h"
#include "ModalDriver.h"
#include "PictureFile.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "TurnedPhoto.h"
#include "bildjobb.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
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
    static TCropPhoto *stor(TNyllet *w)
    {
        return w->findChild<TCropPhoto *>(QStringLiteral("Stor"));
    }
    static void moveTo(TNyllet *w, QPoint at)
    {
        mouse(stor(w), QEvent::MouseMove, at, Qt::NoButton);
    }
    static void click(TNyllet *w, QPoint at, Qt::MouseButton b)
    {
        mouse(stor(w), QEvent::MouseButtonPress, at, b, b);
        mouse(stor(w), QEvent::MouseButtonRelease, at, b, Qt::NoButton);
    }
    static void wheel(TNyllet *w, QPoint at, int angle)
    {
        QWheelEvent e(at, stor(w)->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(stor(w), &e);
    }
    // Does the entry of an open filter offer `file`? Endings are compared as written.
    static bool matchesEntry(const QString &entry, const QString &file)
    {
        const qsizetype open = entry.indexOf(QLatin1Char('('));
        const QString patterns =
            entry.mid(open + 1, entry.lastIndexOf(QLatin1Char(')')) - open - 1);
        for (const QString &p : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p));
            if (re.match(file).hasMatch())
                return true;
        }
        return false;
    }
    // A phone photo: 4000 x 3000, every pixel told apart from its neighbours.
    const QImage &largePhoto()
    {
        if (m_large.isNull())
            m_large = noisePhoto({4000, 3000}, 12);
        return m_large;
    }
    const QByteArray &largeJpeg()
    {
        if (m_largeJpeg.isEmpty())
            m_largeJpeg = encode(largePhoto(), "jpeg");
        return m_largeJpeg;
    }
    QImage m_large;
    QByteArray m_largeJpeg;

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
        // As the window's text says: a left click transfers a larger part, a right click a
        // smaller one.
        QTest::newRow("none") << "" << QSize(76, 94) << 38 << 362;
        // The part keeps the preview's shape: 6 more columns each side, 7 more rows.
        QTest::newRow("three left") << "LLL" << QSize(88, 108) << 44 << 356;
        QTest::newRow("one right") << "R" << QSize(72, 90) << 36 << 364;
        QTest::newRow("left then right") << "LR" << QSize(76, 94) << 38 << 362;
        QTest::newRow("middle or none") << "M" << QSize(76, 94) << 38 << 362;
        // The part never becomes empty: the 19th click leaves 0 of 76 columns, so it is ignored.
        QTest::newRow("right past the end")
            << QString(25, QLatin1Char('R')) << QSize(4, 4) << 2 << 398;
        // Nor larger than the photo: 300 rows hold 94 + 2 x 101, not 94 + 2 x 104.
        QTest::newRow("left past the photo")
            << QString(60, QLatin1Char('L')) << QSize(240, 296) << 120 << 280;
        QTest::newRow("thirty left")
            << QString(30, QLatin1Char('L')) << QSize(196, 242) << 98 << 302;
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
        // In the preview's proportions, to a pixel's rounding.
        QVERIFY(qAbs(part.height() * 76 - part.width() * 94) <= 76);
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
        QTest::addColumn<QString>("clicks"); // B: saved by the Spara button, not F1
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRect>("part");
        QTest::newRow("no clicks") << "" << QPoint(200, 150) << QRect(162, 103, 76, 94);
        QTest::newRow("Spara button") << "B" << QPoint(200, 150) << QRect(162, 103, 76, 94);
        QTest::newRow("three left clicks") << "LLL" << QPoint(200, 150) << QRect(156, 96, 88, 108);
        QTest::newRow("one right click") << "R" << QPoint(200, 150) << QRect(164, 105, 72, 90);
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
        auto *save = w->findChild<QPushButton *>(QStringLiteral("Sparaknapp"));
        QVERIFY(!save->isEnabled()); // nothing to save before the frame shows a part
        moveTo(w.get(), at);
        QVERIFY(save->isEnabled());
        const bool byButton = clicks.startsWith(QLatin1Char('B'));
        for (QChar c : clicks.mid(byButton ? 1 : 0))
            click(w.get(), at,
                  c == QLatin1Char('L')   ? Qt::LeftButton
                  : c == QLatin1Char('R') ? Qt::RightButton
                                          : Qt::MiddleButton);
        QCOMPARE(w->frame().sourceRect, part);
        QCOMPARE(w->previewImage().size(), QSize(76, 94));

        ScriptedPrompts prompts;
        prompts.message(QStringLiteral("Bilden är inlagd !"));
        if (byButton)
            QTest::mouseClick(save, Qt::LeftButton);
        else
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
        // Releasing the button moves the frame to the release point, a left button larger.
        mouse(stor(w.get()), QEvent::MouseButtonRelease, {250, 220}, Qt::LeftButton);
        QCOMPARE(w->frame().sourceRect, QRect(250 - 38 - 2, 220 - 47 - 2, 80, 98));
        // Outside the bounds the frame stays.
        moveTo(w.get(), {10, 10});
        QCOMPARE(w->frame().sourceRect, QRect(210, 171, 80, 98));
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
        QTest::newRow("Avbryt button") << true << 0;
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
        if (key)
            QTest::keyClick(w.get(), Qt::Key(key));
        else
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Avbrytknapp")),
                              Qt::LeftButton);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(w->isVisible(), key == Qt::Key_F1);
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

    // The open dialog's filter: every kind the reader knows, its endings in both cases.
    void openFilter_data()
    {
        QTest::addColumn<QByteArrayList>("formats");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("offered");
        const QByteArrayList some{"jpeg", "jpg", "png", "bmp", "heic", "webp"};
        QTest::newRow("camera JPG") << some << "IMG_0001.JPG" << true;
        QTest::newRow("jpeg") << some << "bild.jpeg" << true;
        QTest::newRow("PNG") << some << "SKÄRMBILD.PNG" << true;
        QTest::newRow("heic where read") << some << "IMG_0002.HEIC" << true;
        QTest::newRow("webp") << some << "bild.webp" << true;
        QTest::newRow("not read: gif") << some << "bild.gif" << false;
        QTest::newRow("mixed case is another name") << some << "bild.Png" << false;
        QTest::newRow("a name that is no ending")
            << QByteArrayList{"jpeg", "a b", "*"} << "x.a b" << false;
    }
    void openFilter()
    {
        QFETCH(QByteArrayList, formats);
        QFETCH(QString, file);
        QFETCH(bool, offered);
        const QStringList entries = kv::PictureOpenFilter(formats).split(QStringLiteral(";;"));
        QVERIFY(entries.first().startsWith(QStringLiteral("Alla bilder (")));
        QCOMPARE(entries.last(), QStringLiteral("Alla filer (*)"));
        QCOMPARE(matchesEntry(entries.first(), file), offered);
        // and under its own kind's entry
        int kinds = 0;
        for (const QString &entry : entries.mid(1, entries.size() - 2))
            kinds += matchesEntry(entry, file) ? 1 : 0;
        QCOMPARE(kinds, offered ? 1 : 0);
    }
    // The names of one kind stand together.
    void openFilterKinds()
    {
        const QStringList entries = kv::PictureOpenFilter({"jpeg", "jpg", "tif", "tiff", "png"})
                                        .split(QStringLiteral(";;"));
        QCOMPARE(entries,
                 (QStringList{QStringLiteral("Alla bilder (*.jpeg *.JPEG *.jpg *.JPG *.tif *.TIF "
                                             "*.tiff *.TIFF *.png *.PNG)"),
                              QStringLiteral("JPEG (*.jpeg *.JPEG *.jpg *.JPG)"),
                              QStringLiteral("PNG (*.png *.PNG)"),
                              QStringLiteral("TIFF (*.tif *.TIF *.tiff *.TIFF)"),
                              QStringLiteral("Alla filer (*)")}));
    }
    // What this computer reads is offered, and the window's dialog gets it.
    void openFilterOfThisComputer()
    {
        const QByteArrayList formats = QImageReader::supportedImageFormats();
        for (const char *kind : {"jpeg", "png", "gif", "bmp", "webp"})
            QVERIFY2(formats.contains(kind), kind); // the image plugins are installed
        const QString filter = kv::PictureOpenFilter();
        const QString all = filter.split(QStringLiteral(";;")).first();
        for (const QByteArray &f : formats) {
            const QString name = QString::fromLatin1(f);
            QVERIFY2(matchesEntry(all, QStringLiteral("foto.") + name), f.constData());
            QVERIFY2(matchesEntry(all, QStringLiteral("FOTO.") + name.toUpper()), f.constData());
        }
        TNyllet w(newTarget(), QStringLiteral("Åke"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ScriptedPrompts prompts;
        prompts.file(QString());
        w.findChild<QPushButton *>(QStringLiteral("Loadknapp"))->click();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.fileDialogs.size(), 1);
        QCOMPARE(prompts.fileDialogs.first().filter, filter);
    }

    // Other kinds than JPEG and bitmap are read by what they hold; the portrait is a JPEG
    // whatever the photo was, a clear part of the photo white.
    void otherKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png with a clear corner") << "SKÄRM.PNG" << QByteArray("png");
        QTest::newRow("gif") << "kort.gif" << QByteArray("gif");
        QTest::newRow("webp") << "BILD.WEBP" << QByteArray("webp");
        QTest::newRow("tiff") << "skannad.tif" << QByteArray("tiff");
    }
    void otherKinds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QImage source(480, 360, QImage::Format_ARGB32);
        source.fill(QColor(200, 40, 40));
        if (format == "png")
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x)
                    source.setPixelColor(x, y, Qt::transparent);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (format == "webp")
            writer.setQuality(100);
        if (format == "gif") {
            // Qt reads GIF but does not write it: ImageMagick makes the file.
            const QString bmp = photoFile(QStringLiteral("för gif.bmp"), encode(source, "bmp"));
            const QString gif = m_folder + QStringLiteral("/made.gif");
            QVERIFY(QProcess::execute(QStringLiteral("convert"), {bmp, gif}) == 0);
            bytes = ReadFile(gif);
            QVERIFY(bytes.startsWith("GIF8"));
        } else {
            QVERIFY2(writer.write(format == "png" ? source
                                                  : source.convertToFormat(QImage::Format_RGB32)),
                     qPrintable(writer.errorString()));
        }
        const QString target = newTarget();
        ScriptedPrompts prompts;
        auto w = openWith(target, photoFile(name, bytes));
        QVERIFY(w);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(w->photo().size(), QSize(480, 360));
        QVERIFY(!w->photo().hasAlphaChannel());
        if (format == "png")
            QCOMPARE(w->photo().pixelColor(10, 10), QColor(Qt::white));
        const QColor middle = w->photo().pixelColor(240, 180);
        QVERIFY(qAbs(middle.red() - 200) < 8 && qAbs(middle.green() - 40) < 8);
        moveTo(w.get(), {38, 47});
        prompts.message(QStringLiteral("Bilden är inlagd !"));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QByteArray saved = ReadFile(target);
        QCOMPARE(frameMarkers(saved), (QList<QPair<int, int>>{{0xC2, 3}}));
        const QImage portrait = decode(saved);
        QCOMPARE(portrait.size(), QSize(76, 94));
        if (format == "png") {
            const QColor corner = portrait.pixelColor(5, 5);
            QVERIFY2(corner.lightness() > 240, qPrintable(corner.name()));
        }
    }

    // A phone photo is shown whole in the box, with the frame drawn where it copies.
    void largePhotoShownWhole()
    {
        const QString path = photoFile("IMG_4032.JPG", largeJpeg());
        auto w = openWith(newTarget(), path);
        QVERIFY(w);
        auto *box = w->findChild<QScrollArea *>(QStringLiteral("Bbox"));
        const QSize viewport = box->maximumViewportSize();
        const double fit = qMin(viewport.width() / 4000.0, viewport.height() / 3000.0);
        QCOMPARE(w->fitScale(), fit);
        QCOMPARE(w->scale(), fit);
        QCOMPARE(stor(w.get())->size(), QSize(qRound(4000 * fit), qRound(3000 * fit)));
        QCOMPARE(box->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(box->verticalScrollBar()->maximum(), 0);
        auto *zoomHint = w->findChild<QLabel *>(QStringLiteral("Label3"));
        QVERIFY(zoomHint->isVisible());
        QVERIFY(zoomHint->text().startsWith(
            QStringLiteral("Bilden visas i %1 % av sin storlek.").arg(qRound(fit * 100))));

        // The frame covers the preview's size on screen, 76 / scale photo pixels.
        moveTo(w.get(), {200, 150});
        const QRect part = w->frame().photoPart;
        QVERIFY(qAbs(part.width() - 76 / fit) <= 2);
        QVERIFY(qAbs(part.height() - 94 / fit) <= 2);
        QVERIFY((QPointF(part.center()) * fit - QPointF(200, 150)).manhattanLength() <= 3);

        // Drawn on the photo: white on its edge, black just outside, the photo inside.
        const QRect frame = stor(w.get())->shownFrame();
        QCOMPARE(frame, QRect(200 - 38, 150 - 47, 76, 94));
        const QImage seen = stor(w.get())->grab().toImage();
        for (const QPoint &edge : {frame.topLeft(), QPoint(frame.center().x(), frame.bottom()),
                                   QPoint(frame.right(), frame.center().y())})
            QCOMPARE(seen.pixelColor(edge), QColor(Qt::white));
        QCOMPARE(seen.pixelColor(frame.left() - 1, frame.center().y()), QColor(Qt::black));
        QCOMPARE(seen.pixelColor(frame.center().x(), frame.top() - 1), QColor(Qt::black));
        const QColor inside = seen.pixelColor(frame.center());
        QVERIFY(inside != QColor(Qt::white) && inside != QColor(Qt::black));
    }

    // The wheel zooms about the pointer, between the whole photo and its own pixels.
    void wheelZoom()
    {
        const QString path = photoFile("IMG_4033.JPG", largeJpeg());
        auto w = openWith(newTarget(), path);
        QVERIFY(w);
        auto *box = w->findChild<QScrollArea *>(QStringLiteral("Bbox"));
        const double fit = w->fitScale();
        // Out as far as a frame of the preview's size spans the photo's height.
        const double lowest = w->lowestScale();
        QCOMPARE(lowest, 94 / 3000.0);
        QPoint at(420, 300); // on the photo as shown
        double expected = fit;
        for (int notch = 1; notch <= 12; ++notch) {
            const QPointF photoPoint = QPointF(at) / w->scale();
            const QPoint inView = stor(w.get())->mapTo(box->viewport(), at);
            wheel(w.get(), at, 120);
            expected = qMin(1.0, expected * 1.25 > 0.99 ? 1.0 : expected * 1.25);
            QCOMPARE(w->scale(), expected);
            // The same point of the photo under the pointer, and the frame there.
            at = QPointF(photoPoint * w->scale()).toPoint();
            QVERIFY((stor(w.get())->mapTo(box->viewport(), at) - inView).manhattanLength() <= 2);
            QCOMPARE(stor(w.get())->size(), kv::ShownSize({4000, 3000}, w->scale()));
            QVERIFY((QPointF(w->frame().photoPart.center()) * w->scale() - QPointF(at))
                        .manhattanLength() <= 3);
        }
        QCOMPARE(w->scale(), 1.0); // the photo's own pixels, no further
        QVERIFY(box->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(w->frame().photoPart.size(), QSize(76, 94));
        wheel(w.get(), at, -120 * 20);
        QCOMPARE(w->scale(), fit); // out, the whole photo is a stop on the way
        wheel(w.get(), {20, 20}, -120 * 20);
        QCOMPARE(w->scale(), lowest); // no smaller
        QCOMPARE(stor(w.get())->height(), 94);
        // The keys do the same.
        QTest::keyClick(w.get(), Qt::Key_Plus);
        QCOMPARE(w->scale(), lowest * 1.25);
        QTest::keyClick(w.get(), Qt::Key_Minus);
        QCOMPARE(w->scale(), lowest);
    }

    // A face in a 4000 x 3000 phone photo is framed in a few moves: the user points at the
    // face, zooms in while the frame still holds it, fits it with a click, presses F1. The
    // saved portrait holds the whole face, and the face fills at least half of it.
    void faceInPhonePhoto_data()
    {
        QTest::addColumn<QRect>("face");
        QTest::addColumn<int>("most");
        QTest::newRow("a close face") << QRect(2600, 1100, 320, 400) << 3;
        QTest::newRow("a face in a group") << QRect(900, 700, 150, 190) << 7;
        QTest::newRow("a face at the corner") << QRect(3700, 2700, 250, 280) << 7;
        QTest::newRow("a face across half the photo") << QRect(1200, 300, 1500, 1900) << 8;
    }
    void faceInPhonePhoto()
    {
        QFETCH(QRect, face);
        QFETCH(int, most);
        const QString path = photoFile("IMG_4034.JPG", largeJpeg());
        const QString target = newTarget();
        auto w = openWith(target, path);
        QVERIFY(w);
        const double fit = w->fitScale();
        QVERIFY(fit < 0.15);
        // Where the user points: at the face, or as near as the frame may go.
        const auto pointFor = [&](const kv::CropFrame &f) {
            const QPoint c = QPointF(QPointF(face.center()) * f.scale).toPoint();
            return QPoint(qBound(f.minX, c.x(), f.maxX), qBound(f.minY, c.y(), f.maxY));
        };
        const auto holdsFace = [&](kv::CropFrame f) {
            const QPoint at = pointFor(f);
            return f.moveTo(at.x(), at.y()) && f.photoPart.contains(face);
        };
        const auto share = [&](const QRect &part) {
            return double(face.width()) * face.height() / (double(part.width()) * part.height());
        };
        int moves = 0;
        moveTo(w.get(), pointFor(w->frame()));
        ++moves;
        for (int i = 0; i < 40; ++i) {
            const QRect part = w->frame().photoPart;
            if (part.contains(face) && share(part) >= 0.5)
                break;
            kv::CropFrame zoomed = w->frame();
            zoomed.rescale(kv::ZoomedScale(zoomed.scale, 1, w->lowestScale(), fit));
            kv::CropFrame smaller = w->frame();
            smaller.rightClick();
            ++moves;
            if (!part.contains(face) && w->scale() > w->lowestScale()) {
                wheel(w.get(), pointFor(w->frame()), -120); // zoom out: more photo in the frame
            } else if (!part.contains(face)) {
                click(w.get(), pointFor(w->frame()), Qt::LeftButton); // larger
            } else if (zoomed.scale != w->scale() && holdsFace(zoomed)) {
                wheel(w.get(), QPointF(QPointF(face.center()) * w->scale()).toPoint(), 120);
                if (!w->frame().photoPart.contains(face)) {
                    moveTo(w.get(), pointFor(w->frame()));
                    ++moves;
                }
            } else if (holdsFace(smaller) && smaller.partSize() != w->frame().partSize()) {
                click(w.get(), pointFor(w->frame()), Qt::RightButton); // smaller
            } else {
                break;
            }
        }
        const QRect part = w->frame().photoPart;
        ScriptedPrompts prompts;
        prompts.message(QStringLiteral("Bilden är inlagd !"));
        QTest::keyClick(w.get(), Qt::Key_F1);
        ++moves;
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY2(moves <= most + 1, qPrintable(QString::number(moves)));
        QVERIFY(part.contains(face));
        QVERIFY2(share(part) >= 0.5, qPrintable(QString::number(share(part))));
        // At the photo's own pixels the frame (76 x 94) could never hold a face this large.
        QVERIFY(face.width() > 76 || face.height() > 94);
        const QImage saved = decode(ReadFile(target));
        QCOMPARE(saved.size(), part.size());
        QCOMPARE(saved, expectedPortrait(w->photo(), part));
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
        QRect part;
        double scale = 0;
        ModalDriver driver(QStringLiteral("Nyllet"), [&](QWidget *w) {
            caption = w->windowTitle();
            w->findChild<QPushButton *>(QStringLiteral("Loadknapp"))->click();
            auto *nyllet = static_cast<TNyllet *>(w);
            // 640 x 480 is wider than the box: shown fitted, the point is on the photo as shown.
            scale = nyllet->scale();
            moveTo(nyllet, QPointF(QPointF(320, 240) * scale).toPoint());
            part = nyllet->frame().photoPart;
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
        QVERIFY(scale < 1);
        // The frame is as large as the preview on screen: more photo pixels at a smaller scale.
        QVERIFY(qAbs(part.width() - 76 / scale) <= 2);
        QVERIFY(qAbs(part.height() - 94 / scale) <= 2);
        QVERIFY((part.center() - QPoint(320, 240)).manhattanLength() <= 3);
        QCOMPARE(decode(ReadFile(person.nodeFolder + QStringLiteral("/12.jpg"))),
                 expectedPortrait(decodedPhoto, part));
    }
};

QTEST_MAIN(TestCropper)
#include "tst_cropper.moc"
