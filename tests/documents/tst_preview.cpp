// The print preview TfrmPreview: the page buttons for one, two and more pages, the zoom
// box, and a real PDF printed from the editor with the heading on every page.

#include "Editor.h"
#include "KvRtf.h"
#include "ModalDriver.h"
#include "PreviewFrm.h"
#include "RVPrint.h"
#include "ScriptedPrompts.h"

#include "DesignScale.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace
{
// A document of `pages` pages: a page break before each page after the first.
void fillPages(QTextDocument *doc, int pages)
{
    // The cursor starts in the document's one empty block, so page 1's text goes there and each
    // later page opens a new block whose format forces a page break before it; for example, pages
    // 3 gives three blocks and two breaks.
    QTextCursor c(doc);
    for (int p = 1; p <= pages; ++p) {
        QTextBlockFormat bf;
        if (p > 1) {
            bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            c.insertBlock(bf);
        }
        c.insertText(QStringLiteral("Sidan %1").arg(p));
    }
}

// Returns the program's standard output, or a marker holding the program name and its error output
// if it runs past 30 seconds or exits non-zero, so a failed tool shows up in the QVERIFY2 messages
// below instead of as an empty string.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestPreview : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // The C locale fixes how numbers such as the zoom percentages are formatted and parsed.
    // TRVPrint::PdfOnly is a static, so setting it once here holds for every test below.
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_dir.isValid());
        TRVPrint::PdfOnly = true;
    }

    void pageButtons_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
    }
    void pageButtons()
    {
        QFETCH(int, pages);
        QTextDocument doc;
        fillPages(&doc, pages);
        TRVPrint print;
        print.Source = &doc;
        // FormatPages must count exactly one page per page break, or every later check on the
        // buttons and label would test the wrong case.
        const int pageCount = print.FormatPages();
        QCOMPARE(pageCount, pages);
        TfrmPreview preview({&print, pageCount, QString()});
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // Expected positions are written in design pixels and passed through kv::DesignPx, so the
        // checks hold at any screen scaling.
        const auto px = [&](int v) { return kv::DesignPx(&preview, v); };

        QCOMPARE(preview.Label1->text(), QStringLiteral("Sida 1 av %1").arg(pages));
        QVERIFY(preview.Printa->isVisible());
        QVERIFY(preview.cmb->isVisible());
        QCOMPARE(preview.cmb->currentText(), QStringLiteral("50%"));
        // Button5 ("Avbryt") sits on the same row as the page buttons, whichever of them are
        // shown.
        QCOMPARE(preview.Button5->y(), preview.Button4->y());
        // The page label stands right of "Avbryt" and never under "Printa".
        QVERIFY(preview.Label1->x() >= preview.Button5->x() + preview.Button5->width() + 20);
        QVERIFY(preview.Label1->x() >= preview.Printa->x() + preview.Printa->width() ||
                preview.Label1->x() + preview.Label1->width() <= preview.Printa->x());

        // Where Button5 lands depends on the page count: at 186 design pixels with all page
        // buttons hidden for one page, at 350 with only Button1 and Button3 for two, and after the
        // full row of four for three or more.
        if (pages == 1) {
            QCOMPARE(preview.Button5->x(), px(186));
            for (QPushButton *b :
                 {preview.Button1, preview.Button2, preview.Button3, preview.Button4})
                QVERIFY(!b->isVisible());
        } else if (pages == 2) {
            QCOMPARE(preview.Button5->x(), px(350));
            QVERIFY(preview.Button1->isVisible());
            QVERIFY(preview.Button3->isVisible());
            QVERIFY(!preview.Button2->isVisible());
            QVERIFY(!preview.Button4->isVisible());
            QCOMPARE(preview.Button3->x(), px(268));
            QCOMPARE(preview.Button3->text(), QStringLiteral("Sista"));
            QVERIFY(!preview.Button1->isEnabled());
            QVERIFY(preview.Button3->isEnabled());
            // Clicking "Sista" moves both the form and its page view rvpp to page 2, and the
            // enabled states swap so only the way back stays open.
            QTest::mouseClick(preview.Button3, Qt::LeftButton);
            QCOMPARE(preview.Page(), 2);
            QCOMPARE(preview.rvpp->Page(), 2);
            QCOMPARE(preview.Label1->text(), QStringLiteral("Sida 2 av 2"));
            QVERIFY(!preview.Button3->isEnabled());
            QVERIFY(preview.Button1->isEnabled());
            QTest::mouseClick(preview.Button1, Qt::LeftButton);
            QCOMPARE(preview.Page(), 1);
            QCOMPARE(preview.Label1->text(), QStringLiteral("Sida 1 av 2"));
        } else {
            // The 432 and the 80 are scaled separately and 2 real pixels are added, so rounding
            // matches the form's own layout.
            QCOMPARE(preview.Button5->x(), px(432) + px(80) + 2);
            QVERIFY(!preview.Button1->isEnabled());
            QVERIFY(!preview.Button2->isEnabled());
            QVERIFY(preview.Button3->isEnabled() && preview.Button4->isEnabled());
            // From page 1, Button4 jumps to the last page and Button2 then steps back one, which
            // leaves every page button enabled on a middle page.
            QTest::mouseClick(preview.Button4, Qt::LeftButton);
            QCOMPARE(preview.Label1->text(), QStringLiteral("Sida 3 av 3"));
            QVERIFY(!preview.Button3->isEnabled() && !preview.Button4->isEnabled());
            QVERIFY(preview.Button1->isEnabled() && preview.Button2->isEnabled());
            QTest::mouseClick(preview.Button2, Qt::LeftButton);
            QCOMPARE(preview.Label1->text(), QStringLiteral("Sida 2 av 3"));
            for (QPushButton *b :
                 {preview.Button1, preview.Button2, preview.Button3, preview.Button4})
                QVERIFY(b->isEnabled());
            QTest::mouseClick(preview.Button3, Qt::LeftButton);
            // On page 3 Button3 is disabled, so this second click is ignored and the page stays at
            // 3.
            QTest::mouseClick(preview.Button3, Qt::LeftButton); // no page 4
            QCOMPARE(preview.Page(), 3);
        }
        // Avbryt closes the preview.
        QTest::mouseClick(preview.Button5, Qt::LeftButton);
        QVERIFY(!preview.isVisible());
    }

    void zoomTexts_data()
    {
        QTest::addColumn<QString>("text");
        // Accepted texts are 10 to 500, with or without a percent sign and with blanks around them
        // trimmed; anything else, including a blank inside such as "80 %", is refused with an
        // error box and leaves the zoom unchanged.
        QTest::addColumn<int>("zoom"); // 0: refused
        QTest::newRow("80%") << "80%" << 80;
        QTest::newRow("500") << "500" << 500;
        QTest::newRow("blanks around 80") << " 80 " << 80;
        QTest::newRow("9%") << "9%" << 0;
        QTest::newRow("501") << "501" << 0;
        QTest::newRow("80 %") << "80 %" << 0;
    }
    void zoomTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, zoom);
        QTextDocument doc;
        fillPages(&doc, 1);
        TRVPrint print;
        print.Source = &doc;
        TfrmPreview preview({&print, print.FormatPages(), QString()});
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // The width at the starting zoom of 50% is the baseline for the scaling check below.
        const int width50 = preview.rvpp->PageImage().width();
        ScriptedPrompts prompts;
        // The error box is scripted only for refused texts; prompts.done fails if a scripted box
        // never came or an unexpected one did.
        if (zoom == 0)
            prompts.box(QStringLiteral("Skriv ett nummer mellan 10 till 500"));
        preview.cmb->lineEdit()->selectAll();
        QTest::keyClicks(preview.cmb->lineEdit(), text);
        QTest::keyClick(preview.cmb->lineEdit(), Qt::Key_Return);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const int expected = zoom ? zoom : 50;
        QCOMPARE(preview.rvpp->ZoomPercent(), expected);
        if (zoom) {
            QCOMPARE(preview.cmb->currentText(), QString::number(zoom) + "%");
            // Width grows in proportion to the zoom: at 80 it should be width50 * 80 / 50, that is
            // 1.6 times the baseline, within 2 pixels for rounding.
            QVERIFY(qAbs(preview.rvpp->PageImage().width() - width50 * zoom / 50) <= 2);
        } else {
            QCOMPARE(preview.rvpp->PageImage().width(), width50);
        }
    }

    // Keys sent to the window handle go through normal focus dispatch, unlike keyClicks aimed
    // straight at the line edit in zoomTexts.
    void zoomEnterReachesTheBoxAsTypedKeysDo()
    {
        // Keys go the way a user's keys go: to the window, then to the focused editor.
        QTextDocument doc;
        fillPages(&doc, 1);
        TRVPrint print;
        print.Source = &doc;
        TfrmPreview preview({&print, print.FormatPages(), QString()});
        preview.show();
        preview.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        preview.cmb->setFocus();
        QTRY_VERIFY(preview.cmb->lineEdit()->hasFocus());
        preview.cmb->lineEdit()->selectAll();
        QTest::keyClick(preview.windowHandle(), '8');
        QTest::keyClick(preview.windowHandle(), '0');
        // The combo box may complete "80" to "80%", so only the beginning is checked.
        QVERIFY(preview.cmb->currentText().startsWith(QLatin1String("80"))); // completed or not
        QTest::keyClick(preview.windowHandle(), Qt::Key_Return);
        QCOMPARE(preview.rvpp->ZoomPercent(), 80);
        QVERIFY(preview.isVisible()); // Enter zooms; it does not close the preview
        ScriptedPrompts prompts;
        prompts.box(QStringLiteral("Skriv ett nummer mellan 10 till 500"));
        preview.cmb->lineEdit()->selectAll();
        // No list entry begins with 7, so the text stays "7", which is below 10 and refused; the
        // keypad Enter key must trigger the check just as Return does.
        QTest::keyClick(preview.windowHandle(), '7'); // no size begins with 7
        QTest::keyClick(preview.windowHandle(), Qt::Key_Enter);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(preview.rvpp->ZoomPercent(), 80);
    }

    void zoomFromListAndLeaving()
    {
        QTextDocument doc;
        fillPages(&doc, 1);
        TRVPrint print;
        print.Source = &doc;
        TfrmPreview preview({&print, print.FormatPages(), QString()});
        preview.show();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        // 100 % is the paper's own size on the screen.
        preview.cmb->setCurrentIndex(0);
        Q_EMIT preview.cmb->activated(0);
        QCOMPARE(preview.rvpp->ZoomPercent(), 100);
        // At 100% the page is as wide as 210 mm of paper at the screen's logical DPI; at 96 DPI
        // that is 210 / 25.4 * 96, about 794 pixels.
        QVERIFY(qAbs(preview.rvpp->PageImage().width() - 210 / 25.4 * preview.logicalDpiX()) <= 1);
        // Leaving the box with an unusable text tells so.
        ScriptedPrompts prompts;
        prompts.box(QStringLiteral("Skriv ett nummer mellan 10 till 500"));
        preview.cmb->setFocus();
        QTRY_VERIFY(preview.cmb->hasFocus());
        // Moving focus to Printa makes the box check its text on leaving; "9%" is below 10, so the
        // error box titled "Skala" appears and the zoom stays at 100.
        preview.cmb->setEditText(QStringLiteral("9%"));
        preview.Printa->setFocus();
        QTRY_VERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.boxes.last().title, QStringLiteral("Skala"));
        QCOMPARE(prompts.boxes.last().type, MessageBoxRequest::Error);
        QCOMPARE(preview.rvpp->ZoomPercent(), 100);
    }

    void printTwoPagesToPdf()
    {
        // The test needs the poppler tools pdfinfo and pdftotext; without them it is skipped
        // rather than failed.
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("poppler-utils missing");
        // A text long enough for two pages under the heading.
        QTextDocument text;
        QTextCursor c(&text);
        // Seventy lines under the page heading are expected to fill exactly two pages.
        for (int i = 1; i <= 70; ++i) {
            if (i > 1)
                c.insertBlock();
            c.insertText(QStringLiteral("Rad %1 om bröllopet").arg(i));
        }
        const QString file = m_dir.filePath("Text.txt");
        QVERIFY(kv::writeRtfFile(&text, file));
        const QString pdf = m_dir.filePath("utskrift.pdf");
        // The caption contains a single backslash; the suggested file name checked below replaces
        // it with a dash.
        const QString caption = QStringLiteral("Bröllop \\ Anna");

        ScriptedPrompts prompts;
        // The file dialog is answered with the PDF path, and the following information box must
        // show that path in native separators.
        prompts.file(pdf).box(QStringLiteral("Utskriften är sparad som PDF-fil:\n\r") +
                              QDir::toNativeSeparators(pdf));
        QString label;
        bool previewAppeared = false;
        // The drivers are nested: once the editor window appears, a second driver waits for the
        // preview that Visautskrift1 opens, records its page label, checks it is maximized and
        // presses Printa. The editor is then closed so the outer driver finishes.
        ModalDriver editor(QStringLiteral("EdF"), [&](QWidget *w) {
            auto *ed = qobject_cast<TEdF *>(w);
            ModalDriver preview(QStringLiteral("frmPreview"), [&](QWidget *p) {
                auto *frm = qobject_cast<TfrmPreview *>(p);
                label = frm->Label1->text();
                QVERIFY(frm->isMaximized());
                QTest::mouseClick(frm->Printa, Qt::LeftButton);
            });
            ed->Visautskrift1->trigger();
            previewAppeared = preview.appeared();
            ed->close();
        });
        // Both drivers are set up before this call, so they can act on the windows the editor
        // opens.
        QVERIFY(OpenTextEditor({caption, file, QString()}));
        QVERIFY(editor.appeared());
        QVERIFY(previewAppeared);
        QCOMPARE(label, QStringLiteral("Sida 1 av 2"));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The dialog offered the user's documents folder and a name made from the caption.
        QCOMPARE(QFileInfo(prompts.fileDialogs.first().folder).fileName(),
                 QStringLiteral("Bröllop - Anna.pdf"));
        QCOMPARE(QFileInfo(prompts.fileDialogs.first().folder).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

        // In the pattern, four backslashes in the source become one escaped backslash for the
        // regular expression, matching the caption's single backslash in the PDF title.
        const QString info = run("pdfinfo", {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Title:\\s+Bröllop \\\\ Anna")),
                 qPrintable(info));
        const QString heading = QStringLiteral("Texter som handlar om ") + caption;
        // With layout text on each page, the heading must come first and appear exactly once, so
        // it is printed on every page and never twice.
        for (int page = 1; page <= 2; ++page) {
            const QString n = QString::number(page);
            const QString t =
                run("pdftotext", {"-f", n, "-l", n, "-layout", pdf, "-"}).simplified();
            QVERIFY2(t.startsWith(heading), qPrintable(t.left(200)));
            QCOMPARE(t.count(heading), 1);
        }
        const QString first = run("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
        const QString second = run("pdftotext", {"-f", "2", "-l", "2", pdf, "-"});
        QVERIFY(first.contains("Rad 1 om") && !first.contains("Rad 70 om"));
        QVERIFY(second.contains("Rad 70 om") && !second.contains("Rad 1 om"));
    }
};

// QTEST_MAIN creates the application object the preview widgets need and runs every private slot
// as a test.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
