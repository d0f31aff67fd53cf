// The printed tree's geometry, without a window or a printer: boxes and lines from the
// plain tree file, the heading words, the brackets of the root's parents, the page bands,
// trees beyond the old table sizes, and the printable area of a printer's page.

#include "TreeDrawing.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

using namespace kv;

Q_DECLARE_METATYPE(kv::PrinterPage)

namespace
{
// Fixed measures: 16-pixel lines, 50 pixels a level, 4 pixels a millimetre, so the top
// level stands at x 80 and row n spans y 31n - 20 to 31n + 4.
TreeMeasures testMeasures()
{
    TreeMeasures m;
    m.LineHeight = 16;
    m.IndentStep = 50;
    m.PMX = 4;
    m.PMY = 4;
    return m;
}

// Seven pixels a character.
int sevenEach(const QString &text)
{
    return 7 * int(text.size());
}

const QSize Page(700, 1000);

// The plain tree from lines written as "\t\tName", in Windows-1252 with CR LF.
QByteArray plainTree(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toLatin1() + "\r\n";
    return out;
}

TreeDrawing layOut(const QStringList &lines, QSize page = Page)
{
    return LayOutTree(plainTree(lines), testMeasures(), sevenEach, page);
}

QImage paint(const TreeDrawing &d)
{
    QImage image(d.Width, d.Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(13);
    PaintTree(painter, d, font);
    return image;
}

bool isYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
}
} // namespace

class TestTreeDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rootAlone()
    {
        const TreeDrawing d = layOut({QStringLiteral("Åsa")});
        QCOMPARE(d.NodeBoxes.size(), 1);
        const NodeBox &b = d.NodeBoxes[0];
        QCOMPARE(b.NodeText, QStringLiteral("Åsa"));
        QCOMPARE(QRect(QPoint(b.Left, b.Top), QPoint(b.Right, b.Bottom)),
                 QRect(QPoint(80, 11), QPoint(80 + 21 + 8, 35)));
        QCOMPARE(b.LinkX, 98);
        QCOMPARE(b.MidY, 23);
        QCOMPARE(b.HeadingIndex, 0);
        QVERIFY(d.Lines.isEmpty());
        QVERIFY(d.Brackets.isEmpty());
        QCOMPARE(QSize(d.Width, d.Height), Page);
        QVERIFY(!d.Overflowed);
        const QImage image = paint(d);
        QVERIFY(isYellow(image.pixel(b.Left + 10, b.Bottom - 2)));
        QVERIFY(!isYellow(image.pixel(b.Right + 3, b.MidY)));
    }

    void headingWithPersons()
    {
        const TreeDrawing d = layOut({QStringLiteral("Åsa"), QStringLiteral("\tBarn"),
                                      QStringLiteral("\t\tAnna"), QStringLiteral("\t\tBo")});
        QCOMPARE(d.NodeBoxes.size(), 4);
        const NodeBox &barn = d.NodeBoxes[1];
        QCOMPARE(barn.HeadingIndex, 1);
        QCOMPARE(barn.Left, 130);
        QCOMPARE(barn.LinkX, barn.Left + 18);
        QCOMPARE(barn.Bottom, 66);
        QCOMPARE(d.NodeBoxes[2].Left, 180);
        // Root to its heading, then the heading (18 px in, from its bottom) to each child.
        const QList<QLine> expected{QLine(98, 35, 98, 54),    QLine(98, 54, 130, 54),
                                    QLine(148, 66, 148, 85),  QLine(148, 85, 180, 85),
                                    QLine(148, 66, 148, 116), QLine(148, 116, 180, 116)};
        QCOMPARE(d.Lines, expected);
        QVERIFY(d.Brackets.isEmpty());
    }

    void headingWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("heading");
        QTest::newRow("Barn") << QStringLiteral("Barn") << 1;
        QTest::newRow("Syskon") << QStringLiteral("Syskon") << 2;
        QTest::newRow("Far") << QStringLiteral("Far") << 3;
        QTest::newRow("Mor") << QStringLiteral("Mor") << 4;
        QTest::newRow("Gift med/Sambo") << QStringLiteral("Gift med/Sambo") << 5;
        QTest::newRow("Barnen") << QStringLiteral("Barnen") << 0;
        QTest::newRow("Farmor") << QStringLiteral("Farmor") << 0;
        QTest::newRow("lower case") << QStringLiteral("barn") << 0;
        QTest::newRow("Gift med") << QStringLiteral("Gift med") << 0;
        QTest::newRow("trailing blank") << QStringLiteral("Mor ") << 0;
    }
    void headingWords()
    {
        QFETCH(QString, text);
        QFETCH(int, heading);
        const TreeDrawing d = layOut({QStringLiteral("Åsa"), QLatin1Char('\t') + text});
        QCOMPARE(d.NodeBoxes.size(), 2);
        const NodeBox &b = d.NodeBoxes[1];
        QCOMPARE(b.HeadingIndex, heading);
        QCOMPARE(b.NodeText, text);
        // A heading stands without a box; anything else is a person in a yellow box.
        const QImage image = paint(d);
        QCOMPARE(isYellow(image.pixel(b.Left + 10, b.Bottom - 2)), heading == 0);
    }

    void bracketsOfTheRootsParents()
    {
        const TreeDrawing d =
            layOut({QStringLiteral("Åsa"), QStringLiteral("\tBarn"), QStringLiteral("\t\tAnna"),
                    QStringLiteral("Mor"), QStringLiteral("\tKarin"), QStringLiteral("Far"),
                    QStringLiteral("\tErik")});
        QCOMPARE(d.NodeBoxes[3].Top, 104); // Mor, row 4
        QCOMPARE(d.NodeBoxes[5].Top, 166); // Far, row 6
        // From just under the root's text down to each parent heading, 10 px left of x 80.
        const QList<QPolygon> expected{
            QPolygon({QPoint(80, 20), QPoint(70, 20), QPoint(70, 114), QPoint(80, 114)}),
            QPolygon({QPoint(80, 114), QPoint(70, 114), QPoint(70, 176), QPoint(80, 176)})};
        QCOMPARE(d.Brackets, expected);
        // Karin hangs from Mor and Erik from Far, not from the root or Barn.
        QVERIFY(d.Lines.contains(QLine(98, 128, 98, 147)));
        QVERIFY(d.Lines.contains(QLine(98, 190, 98, 209)));
        QCOMPARE(d.Lines.size(), 8);
        const QImage image = paint(d);
        QCOMPARE(image.pixelColor(70, 60), QColor(Qt::black));
        QCOMPARE(image.pixelColor(75, 176), QColor(Qt::black));
    }

    void pages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("overflowed");
        // Rows end at 31n + 4; the drawing then reaches 16 further.
        QTest::newRow("small tree, one page") << 3 << 400 << 1 << false;
        QTest::newRow("last row just fits") << 12 << 392 << 1 << false;
        QTest::newRow("one row more") << 13 << 392 << 2 << true;
        QTest::newRow("two and a half page heights") << 32 << 400 << 3 << true;
        QTest::newRow("exactly two page heights") << 20 << 320 << 2 << true;
    }
    void pages()
    {
        QFETCH(int, rows);
        QFETCH(int, pageHeight);
        QFETCH(int, pages);
        QFETCH(bool, overflowed);
        QStringList lines{QStringLiteral("Åsa"), QStringLiteral("\tBarn")};
        for (int k = 3; k <= rows; ++k)
            lines << QStringLiteral("\t\tBarn nummer %1").arg(k);
        const QSize page(700, pageHeight);
        const TreeDrawing d = layOut(lines, page);
        QCOMPARE(d.NodeBoxes.size(), rows);
        QCOMPARE(d.Overflowed, overflowed);
        QCOMPARE(d.Height, overflowed ? d.NodeBoxes.last().Bottom + 16 : pageHeight);

        const PrintPages p = SplitIntoPages(d, page);
        QCOMPARE(p.Scale, 1.0);
        QCOMPARE(p.Bands.size(), pages);
        // The bands follow each other from the top to the bottom of the drawing, none
        // taller than a page, and every box stands whole in one of them.
        int y = 0;
        for (const PageBand &band : p.Bands) {
            QCOMPARE(band.Top, y);
            QVERIFY(band.Bottom > band.Top && band.Bottom - band.Top <= pageHeight);
            y = band.Bottom;
        }
        QCOMPARE(y, d.Height);
        for (const NodeBox &b : d.NodeBoxes) {
            int holding = 0;
            for (const PageBand &band : p.Bands)
                holding += b.Top >= band.Top && b.Bottom < band.Bottom;
            QVERIFY2(holding == 1, qPrintable(b.NodeText));
        }
    }

    void bigTreeDrawnWhole()
    {
        // 250 nodes, 30 levels deep at the end: beyond 201 records and 20 levels.
        QStringList lines{QStringLiteral("Åsa"), QStringLiteral("\tBarn")};
        for (int k = 0; lines.size() < 220; ++k)
            lines << QStringLiteral("\t\tBarn %1").arg(k);
        for (int level = 1; lines.size() < 250; ++level)
            lines << QString(level, QLatin1Char('\t')) + QStringLiteral("Ättling %1").arg(level);
        const TreeDrawing d = layOut(lines);
        QCOMPARE(d.NodeBoxes.size(), 250);
        const NodeBox &deepest = d.NodeBoxes.last();
        QCOMPARE(deepest.Level, 30);
        QCOMPARE(deepest.Left, 80 + 30 * 50);
        const NodeBox &parent = d.NodeBoxes[d.NodeBoxes.size() - 2];
        QCOMPARE(d.Lines.last(), QLine(parent.LinkX, deepest.MidY, deepest.Left, deepest.MidY));
        QCOMPARE(d.Lines.size(), 2 * 249);
        QCOMPARE(d.Width, deepest.Right + 1);

        // Wider than the page: scaled down to the page's width, never cut at its edge.
        const PrintPages p = SplitIntoPages(d, Page);
        QVERIFY(p.Scale < 1);
        QVERIFY(d.Width * p.Scale <= Page.width() + 0.001);
        QVERIFY(d.Width * p.Scale > Page.width() - 1);
        QCOMPARE(p.Bands.last().Bottom, d.Height);
        for (const PageBand &band : p.Bands)
            QVERIFY((band.Bottom - band.Top) * p.Scale <= Page.height() + 0.001);
    }

    void parentsOfRandomTrees_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("skips"); // one line in `skips` goes two levels deeper
        QTest::newRow("well formed") << 1u << 0;
        QTest::newRow("well formed, another") << 7u << 0;
        QTest::newRow("lines that skip a level") << 3u << 9;
    }
    void parentsOfRandomTrees()
    {
        // Each node hangs from the nearest node one level up before it, unless a shallower
        // node comes first; the lines down from one node to its children are one stroke.
        QFETCH(quint32, seed);
        QFETCH(int, skips);
        QRandomGenerator rng(seed);
        QStringList lines{QStringLiteral("Åsa")};
        int level = 0;
        for (int k = 1; k < 600; ++k) {
            const int r = int(rng.bounded(10));
            if (skips > 0 && int(rng.bounded(skips)) == 0)
                level += 2;
            else if (r < 4)
                level = std::min(level + 1, 8);
            else if (r < 6)
                level = int(rng.bounded(level + 1));
            lines << QString(level, QLatin1Char('\t')) + QStringLiteral("Nod %1").arg(k);
        }
        const TreeDrawing d = layOut(lines);
        QList<QLine> expected;
        QMap<int, QLine> down; // per parent: the longest line down
        int parentless = 0;
        for (int q = 1; q < d.NodeBoxes.size(); ++q) {
            const NodeBox &child = d.NodeBoxes[q];
            if (child.Level == 0)
                continue;
            int p = q - 1;
            while (p >= 0 && d.NodeBoxes[p].Level >= child.Level)
                --p;
            if (p < 0 || d.NodeBoxes[p].Level != child.Level - 1) {
                ++parentless;
                continue;
            }
            const NodeBox &parent = d.NodeBoxes[p];
            expected << QLine(parent.LinkX, parent.Bottom, parent.LinkX, child.MidY)
                     << QLine(parent.LinkX, child.MidY, child.Left, child.MidY);
            down[p] = QLine(parent.LinkX, parent.Bottom, parent.LinkX, child.MidY);
        }
        QCOMPARE(parentless > 0, skips > 0);
        QCOMPARE(d.Lines, expected);
        // Strokes: each longest line down once, each line across once, the brackets'
        // segments, nothing else.
        QList<QLine> strokes;
        for (const QLine &line : expected) {
            if (line.y1() == line.y2())
                strokes << line;
        }
        strokes << down.values();
        for (const QPolygon &bracket : d.Brackets) {
            for (int k = 1; k < bracket.size(); ++k)
                strokes << QLine(bracket[k - 1], bracket[k]);
        }
        auto key = [](const QLine &l) { return std::make_tuple(l.x1(), l.y1(), l.x2(), l.y2()); };
        auto sorted = [&](QList<QLine> list) {
            std::sort(list.begin(), list.end(),
                      [&](const QLine &a, const QLine &b) { return key(a) < key(b); });
            return list;
        };
        QCOMPARE(sorted(d.Strokes), sorted(strokes));
        // Any rows: exactly the strokes that reach into them, each once.
        for (const auto &[top, bottom] :
             {std::pair{0, 40}, std::pair{300, 900}, std::pair{255, 256}, std::pair{5000, 18000}}) {
            QList<int> reaching;
            for (int k = 0; k < d.Strokes.size(); ++k) {
                const QLine &l = d.Strokes[k];
                if (std::min(l.y1(), l.y2()) <= bottom && std::max(l.y1(), l.y2()) >= top)
                    reaching << k;
            }
            QCOMPARE(PartsInRows(d, top, bottom).Strokes, reaching);
        }
    }

    void linefeedOnlyAndNoLastLineEnd()
    {
        // Files from elsewhere: LF without CR, and no line end after the last name.
        const TreeDrawing d =
            LayOutTree(QByteArray("\xc5sa\n\tBarn\n\t\tAnna"), testMeasures(), sevenEach, Page);
        QCOMPARE(d.NodeBoxes.size(), 3);
        QCOMPARE(d.NodeBoxes[1].Top, 42);
        QCOMPARE(d.NodeBoxes[2].Top, 73);
        QCOMPARE(d.NodeBoxes[2].NodeText, QStringLiteral("Anna"));
        QCOMPARE(d.NodeBoxes[2].Left, 180);
    }

    void mmToDots_data()
    {
        QTest::addColumn<int>("mm");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("dots");
        QTest::newRow("15 mm at 600") << 15 << 600 << 354;
        QTest::newRow("10 mm at 600") << 10 << 600 << 236;
        QTest::newRow("1 mm at 600") << 1 << 600 << 24;
        QTest::newRow("15 mm at 1200") << 15 << 1200 << 709;
        QTest::newRow("1 mm at 300") << 1 << 300 << 12;
    }
    void mmToDots()
    {
        QFETCH(int, mm);
        QFETCH(int, dpi);
        QFETCH(int, dots);
        QCOMPARE(MmToDots(mm, dpi), dots);
    }

    void printableArea_data()
    {
        QTest::addColumn<PrinterPage>("printer");
        QTest::addColumn<QRect>("dots");
        QTest::addColumn<QSize>("pixels");
        // A4 without unprintable margins (the PDF file), 1200 dpi.
        QTest::newRow("A4 at 1200, full page")
            << PrinterPage{9921, 14031, 1200, 1200, 0, 0, 9921, 14031}
            << QRect(709, 472, 8740, 13512) << QSize(699, 1081);
        // A laser printer at 600 dpi that cannot print the outer 100 dots: its bottom margin
        // already gives more than 1 mm.
        QTest::newRow("A4 at 600, 100-dot margins")
            << PrinterPage{4760, 6816, 600, 600, 100, 100, 4960, 7016}
            << QRect(354, 236, 4370, 6680) << QSize(699, 1069);
        // Unprintable margins wider than ours keep the printer's.
        QTest::newRow("wide unprintable margins")
            << PrinterPage{3960, 6016, 600, 600, 500, 500, 4960, 7016}
            << QRect(500, 500, 3960, 6016) << QSize(634, 963);
    }
    void printableArea()
    {
        QFETCH(PrinterPage, printer);
        QFETCH(QRect, dots);
        QFETCH(QSize, pixels);
        const PrintArea area = PrintableAreaPixels(printer, 96, 96);
        QCOMPARE(area.Dots, dots);
        QCOMPARE(area.Pixels, pixels);
    }
};

QTEST_MAIN(TestTreeDrawing)
#include "tst_treedrawing.moc"
