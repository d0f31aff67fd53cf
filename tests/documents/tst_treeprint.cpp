// The printed tree as a PDF file: its pages counted by pdfinfo; each page drawing only what
// stands on it, so a page of a long tree weighs what a page of a short one does; the earlier
// file kept when the disk fills up; and the command line Kvistal --print-tree: its exit
// codes, the same pages as "Printa ut trädet", and the family's files left as they were.

#include "../data/Families.h"
#include "../exchange/KvistalProcess.h"
#include "ModalDriver.h"
#include "PrintTree.h"
#include "PrivateMounts.h"
#include "RVPrint.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "ToolOutput.h"
#include "TreePrint.h"
#include "TreeStore.h"
#include "treeutskr.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <zlib.h>

using namespace kv;
using kvtest::Run;
using kvtest::runKvistal;

namespace
{
bool g_privateMounts = false;

int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)\\n"))
                                          .match(ToolOutput(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QByteArray inflate(const QByteArray &in)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray("<not inflated>");
}

// The drawing instructions of each page of a PDF file, in page order: the content streams
// the page tree's /Kids name, inflated.
QList<QByteArray> pageContents(const QByteArray &pdf)
{
    QHash<int, QByteArray> objects;
    const QRegularExpression objStart(QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\b"));
    const QString latin = QString::fromLatin1(pdf);
    for (auto it = objStart.globalMatch(latin); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype end = pdf.indexOf("endobj", m.capturedEnd());
        objects.insert(m.captured(1).toInt(), pdf.mid(m.capturedEnd(), end - m.capturedEnd()));
    }
    auto refs = [](const QByteArray &text) {
        QList<int> out;
        const QRegularExpression ref(QStringLiteral("(\\d+) 0 R"));
        for (auto it = ref.globalMatch(QString::fromLatin1(text)); it.hasNext();)
            out << it.next().captured(1).toInt();
        return out;
    };
    QList<int> kids;
    for (const QByteArray &body : std::as_const(objects)) {
        const qsizetype at = body.indexOf("/Kids");
        if (body.contains("/Type /Pages") && at >= 0)
            kids = refs(body.mid(at, body.indexOf(']', at) - at));
    }
    QList<QByteArray> pages;
    for (const int kid : std::as_const(kids)) {
        const QByteArray page = objects.value(kid);
        const qsizetype at = page.indexOf("/Contents");
        const QList<int> contents = refs(page.mid(at, page.indexOf('R', at) + 1 - at));
        const QByteArray object = objects.value(contents.value(0));
        qsizetype from = object.indexOf("stream") + 6;
        while (from < object.size() && (object[from] == '\r' || object[from] == '\n'))
            ++from;
        const QByteArray data = object.mid(from, object.lastIndexOf("endstream") - from);
        pages << (object.contains("/FlateDecode") ? inflate(data) : data);
    }
    return pages;
}

// The owner, her "Barn" heading and `children` children with names of one length.
QByteArray plainTree(int children)
{
    QByteArray out("\xc5sa Lindqvist\r\n\tBarn\r\n");
    for (int k = 1; k <= children; ++k)
        out += QStringLiteral("\t\tBarn nummer %1\r\n").arg(k, 5, 10, QLatin1Char('0')).toLatin1();
    return out;
}

TreePrintout layOut(const QByteArray &plain)
{
    return LayOutPrintout(plain, TreePrintFont(), PdfPrinterPage(), 96, 96);
}

// The family of the command's tests: the owner, "Barn" and 40 children, saved, with the
// owner's names in Kvistal.ini.
void writeFamily(const QString &program)
{
    QDir().mkpath(program + QStringLiteral("/Kvdata"));
    WriteFile(program + QStringLiteral("/Kvistal.ini"),
              "[Owner]\nFirstName=Rot\nFullName=Rot Lindqvist\n");
    FamilyTree tree(program + QStringLiteral("/Kvdata"));
    BuildFamily(tree, QStringLiteral("Berg"), 40);
    tree.SaveTree();
}

// Every file under `folder` with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), ReadFile(path));
    }
    return out;
}

} // namespace

class TestTreePrint : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("poppler-utils missing");
    }

    void pagesCounted_data()
    {
        QTest::addColumn<int>("children");
        QTest::newRow("the owner alone") << 0;
        QTest::newRow("one page") << 20;
        QTest::newRow("a few pages") << 100;
        QTest::newRow("a long tree") << 2000;
    }
    void pagesCounted()
    {
        QFETCH(int, children);
        QByteArray plain = plainTree(children);
        if (children == 0)
            plain = "\xc5sa Lindqvist\r\n";
        const TreePrintout p = layOut(plain);
        const QString pdf = m_dir.filePath(QStringLiteral("Trädet %1.pdf").arg(children));
        QString error;
        QVERIFY2(WritePrintoutPdf(pdf, p, TreePrintFont(), &error), qPrintable(error));
        const int pages = pdfPages(pdf);
        QCOMPARE(pages, int(p.Pages.Bands.size()));
        // A page holds a page height of the drawing, less at most a row moved to the next.
        const int pageHeight = p.Area.Pixels.height();
        const int rowPitch = p.Drawing.NodeBoxes.size() > 1
                                 ? p.Drawing.NodeBoxes[1].Top - p.Drawing.NodeBoxes[0].Top
                                 : 0;
        QVERIFY(pages >= (p.Drawing.Height + pageHeight - 1) / pageHeight);
        QVERIFY(pages <= (p.Drawing.Height + pageHeight - rowPitch - 1) / (pageHeight - rowPitch));
        QCOMPARE(pages == 1, children <= 20);
        // The owner on the first page, the last child on the last, each once.
        auto text = [&](int page) {
            const QString n = QString::number(page);
            return ToolOutput(QStringLiteral("pdftotext"), {"-f", n, "-l", n, pdf, "-"});
        };
        QCOMPARE(text(1).count(QStringLiteral("Åsa Lindqvist")), 1);
        if (children > 0) {
            const QString last = QStringLiteral("Barn nummer %1").arg(children, 5, 10, QChar('0'));
            QCOMPARE(text(pages).count(last), 1);
            if (pages > 1)
                QCOMPARE(text(pages - 1).count(last), 0);
        }
    }

    // The old printout drew every line of the tree on every page (clipped away where it did
    // not belong): each page of a long tree carried the whole tree's lines. A page's own
    // drawing is the same whether 3 or 60 pages follow it.
    void pageHoldsOnlyItsOwnDrawing()
    {
        const TreePrintout shortTree = layOut(plainTree(100));
        const TreePrintout longTree = layOut(plainTree(2000));
        QVERIFY(shortTree.Pages.Bands.size() >= 3);
        QVERIFY(longTree.Pages.Bands.size() >= 50);
        QString error;
        const QString shortPdf = m_dir.filePath(QStringLiteral("kort.pdf"));
        const QString longPdf = m_dir.filePath(QStringLiteral("lång.pdf"));
        QVERIFY2(WritePrintoutPdf(shortPdf, shortTree, TreePrintFont(), &error), qPrintable(error));
        QVERIFY2(WritePrintoutPdf(longPdf, longTree, TreePrintFont(), &error), qPrintable(error));
        const QList<QByteArray> shortPages = pageContents(ReadFile(shortPdf));
        const QList<QByteArray> longPages = pageContents(ReadFile(longPdf));
        QCOMPARE(shortPages.size(), int(shortTree.Pages.Bands.size()));
        QCOMPARE(longPages.size(), int(longTree.Pages.Bands.size()));
        // The second page (names of one length, one line down the whole tree): the same
        // drawing instructions, apart from the glyphs of the digits.
        QVERIFY(!shortPages[1].isEmpty());
        const double ratio = double(longPages[1].size()) / shortPages[1].size();
        QVERIFY2(ratio > 0.95 && ratio < 1.05, qPrintable(QStringLiteral("%1 / %2 bytes")
                                                              .arg(longPages[1].size())
                                                              .arg(shortPages[1].size())));
        // And every full page of the long tree weighs about the same.
        for (int k = 1; k + 1 < longPages.size(); ++k)
            QVERIFY2(qAbs(longPages[k].size() - longPages[1].size()) < longPages[1].size() / 20,
                     qPrintable(QString::number(k)));
        // The whole file grows with its pages, not with their square.
        const double perPageShort = double(QFileInfo(shortPdf).size()) / shortPages.size();
        const double perPageLong = double(QFileInfo(longPdf).size()) / longPages.size();
        QVERIFY2(perPageLong < perPageShort * 1.1,
                 qPrintable(QStringLiteral("%1 / %2").arg(perPageLong).arg(perPageShort)));
    }

    // A line that reaches from one page into the next is drawn on both, and on no other.
    void lineAcrossPagesDrawnWhereItPasses()
    {
        // The owner's parents' brackets run down the left margin from the first row to the
        // last "Mor" and "Far" headings, past every page between.
        QByteArray plain = plainTree(120);
        plain += "Mor\r\n\tKarin\r\nFar\r\n\tErik\r\n";
        const TreePrintout p = layOut(plain);
        const int pages = int(p.Pages.Bands.size());
        QVERIFY(pages >= 4);
        for (int k = 0; k < pages; ++k) {
            const PageBand band = p.Pages.Bands[k];
            const VisibleParts parts = PartsInRows(p.Drawing, band.Top, band.Bottom - 1);
            int brackets = 0;
            for (const int s : parts.Strokes) {
                const QLine line = p.Drawing.Strokes[s];
                brackets += line.x1() == line.x2() && line.x1() == p.Drawing.NodeBoxes[0].Left - 10;
                // Every stroke of the page reaches into its band.
                QVERIFY(std::max(line.y1(), line.y2()) >= band.Top);
                QVERIFY(std::min(line.y1(), line.y2()) < band.Bottom);
            }
            QVERIFY2(brackets >= 1, qPrintable(QString::number(k)));
            // The boxes listed are those of the page, and all of them.
            int own = 0;
            for (const NodeBox &box : p.Drawing.NodeBoxes)
                own += box.Top >= band.Top && box.Bottom < band.Bottom;
            int listed = 0;
            for (int b = parts.FirstBox; b < parts.EndBox; ++b) {
                const NodeBox &box = p.Drawing.NodeBoxes[b];
                listed += box.Top >= band.Top && box.Bottom < band.Bottom;
            }
            QCOMPARE(listed, own);
            QVERIFY(parts.EndBox - parts.FirstBox <= own + 2);
        }
    }

    // The window shows a long tree without an image of it: the canvas is as tall as the
    // drawing, and the part scrolled to far down is painted when it is shown.
    void previewPaintsThePartShown()
    {
        QTemporaryDir program;
        const QString data = program.filePath(QStringLiteral("Kvdata"));
        QVERIFY(WriteFile(data + QStringLiteral("/Noder.dat"), plainTree(2000)));
        TRVPrint::PdfOnly = true;
        ScriptedPrompts prompts;
        prompts.file(program.filePath(QStringLiteral("saknas/Trädet.pdf"))).box(QString());
        QSize canvas;
        int drawingHeight = 0;
        QImage shown;
        ModalDriver window(QStringLiteral("Tuskr"), [&](QWidget *w) {
            QTRY_VERIFY(prompts.log.size() == 2); // the PDF could not be written: it stays
            auto *tuskr = qobject_cast<TTuskr *>(w);
            canvas = tuskr->Image1->size();
            drawingHeight = tuskr->Drawing().Height;
            QScrollBar *bar = tuskr->ScrollBox->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
            shown = tuskr->ScrollBox->viewport()->grab().toImage();
            const QString save = qEnvironmentVariable("KV_PREVIEW_SHOT");
            if (!save.isEmpty()) {
                tuskr->grab().save(save);
            }
            w->close();
        });
        QVERIFY(!OpenTreePrintout(data, nullptr));
        QVERIFY(window.appeared());
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(canvas.height(), drawingHeight);
        QVERIFY(drawingHeight > 60000);
        // Yellow boxes with black lines in the middle of the tree.
        int yellow = 0, black = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y);
                yellow += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
                black += qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
            }
        }
        QVERIFY2(yellow > 1000 && black > 500,
                 qPrintable(QStringLiteral("%1 yellow, %2 black").arg(yellow).arg(black)));
    }

    void fullDiskKeepsEarlierFile()
    {
        if (!g_privateMounts)
            QSKIP("no private mount namespace here (needs root)");
        QTemporaryDir disk;
        QVERIFY(::mount("kvpdf", QFile::encodeName(disk.path()).constData(), "tmpfs", 0,
                        "size=64k") == 0);
        const QString pdf = disk.filePath(QStringLiteral("Trädet.pdf"));
        QVERIFY(WriteFile(pdf, "den gamla utskriften"));
        QString error;
        QVERIFY(!WritePrintoutPdf(pdf, layOut(plainTree(2000)), TreePrintFont(), &error));
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
        QCOMPARE(ReadFile(pdf), QByteArray("den gamla utskriften"));
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Trädet.pdf")});
        ::umount(QFile::encodeName(disk.path()).constData());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withFamily");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("printed") << QStringList{"--print-tree", "../ut/trädet.pdf"} << true << 0
                                 << "Trädet är nu sparat som PDF-fil: ";
        QTest::newRow("help") << QStringList{"--print-tree", "--help"} << true << 0
                              << "Användning: Kvistal --print-tree FIL.pdf";
        QTest::newRow("no file") << QStringList{"--print-tree"} << true << 2 << "Användning:";
        QTest::newRow("two files")
            << QStringList{"--print-tree", "a.pdf", "b.pdf"} << true << 2 << "Användning:";
        QTest::newRow("an option for the file")
            << QStringList{"--print-tree", "--tyst"} << true << 2 << "Användning:";
        QTest::newRow("no family") << QStringList{"--print-tree", "../ut/tom.pdf"} << false << 1
                                   << "Det finns inget släktträd att skriva ut i";
        QTest::newRow("folder missing") << QStringList{"--print-tree", "../saknas/trädet.pdf"}
                                        << true << 1 << "Kunde inte skriva filen";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withFamily);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString program = m_dir.filePath(QStringLiteral("prog"));
        if (!QFileInfo::exists(program))
            writeFamily(program);
        QDir().mkpath(m_dir.filePath(QStringLiteral("ut")));
        const QString folder = withFamily ? program : m_dir.filePath(QStringLiteral("tom"));
        QDir().mkpath(folder);
        const QMap<QString, QByteArray> before = filesUnder(folder);
        const Run r = runKvistal(folder, args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2((exitCode == 0 ? r.out : r.err).startsWith(message), qPrintable(r.out + r.err));
        QVERIFY2(!r.out.contains("\n\r") && !r.err.contains("\n\r"), "plain line breaks");
        // The family's files exactly as they were, nothing added beside them.
        QCOMPARE(filesUnder(folder), before);
        if (exitCode != 0 || args.contains(QStringLiteral("--help")))
            return;
        // 42 rows do not fit on one A4 page.
        const QString pdf = m_dir.filePath(QStringLiteral("ut/trädet.pdf"));
        QCOMPARE(pdfPages(pdf), 2);
        QVERIFY(r.out.contains(QStringLiteral("(2 sidor)")));
        const QString first =
            ToolOutput(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", pdf, "-"});
        QVERIFY2(first.contains(QStringLiteral("Berg 1\n")), qPrintable(first));
    }

    void helpNamesTheCommand()
    {
        const Run r = runKvistal(m_dir.path(), {QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Kvistal --print-tree FIL.pdf")), qPrintable(r.out));
    }

    // The same pages as the menu item draws, and a printout cut off earlier is mended first.
    void sameDrawingAsTheMenuItem()
    {
        QTemporaryDir dir;
        const QString program = dir.path();
        writeFamily(program);
        const QString data = program + QStringLiteral("/Kvdata");
        const QByteArray stored = ReadFile(data + QStringLiteral("/Noder.dat"));

        TRVPrint::PdfOnly = true;
        const QString menuPdf = dir.filePath(QStringLiteral("menyn.pdf"));
        {
            FamilyTree tree(data);
            QVERIFY(tree.LoadTree(QStringLiteral("Rot")));
            ScriptedPrompts prompts;
            prompts.file(menuPdf).box(QStringLiteral("Trädet är nu sparat som PDF-fil:\n\r") +
                                      menuPdf);
            QVERIFY(PrintTree(tree, nullptr));
            QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        }
        // As a printout killed half-way leaves it: the plain form in place, the stored aside.
        QVERIFY(QFile::rename(data + QStringLiteral("/Noder.dat"),
                              data + QStringLiteral("/Noder.dat.utskrift")));
        QVERIFY(WriteFile(data + QStringLiteral("/Noder.dat"), "Rot\r\n\tBarn\r\n"));

        const QString commandPdf = dir.filePath(QStringLiteral("kommandot.pdf"));
        const Run r = runKvistal(program, {QStringLiteral("--print-tree"), commandPdf});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(ReadFile(data + QStringLiteral("/Noder.dat")), stored);
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Noder.dat.utskrift")));
        const QList<QByteArray> menu = pageContents(ReadFile(menuPdf));
        const QList<QByteArray> command = pageContents(ReadFile(commandPdf));
        QCOMPARE(menu.size(), 2);
        QCOMPARE(command, menu);
    }
};

KV_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestTreePrint, g_privateMounts)
#include "tst_treeprint.moc"
