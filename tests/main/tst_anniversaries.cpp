// Anniversaries: the list file, the entry grid and its keys, the menus that choose them,
// and the texts view with its links.

#include "Editor.h"
#include "KvRtf.h"
#include "KvWidgets.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompts.h"
#include "TextReadAside.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

// Three store lines of growing tab depth; every test clicks node 2 and then expects the texts of
// Anna, so the deepest line is the one the tests work on.
const QStringList Family{QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"),
                         QStringLiteral("\t\tAnna|1001")};

// Keys go where the user's keys go: the cell editor when it is open, else the grid.
void key(THform &w, int k)
{
    // While a cell is being edited, the grid's focus widget is its open cell editor; with no focus
    // widget, keys go to the grid itself.
    QWidget *target = Ctl<QTableWidget>(w, "Grid")->focusWidget()
                          ? Ctl<QTableWidget>(w, "Grid")->focusWidget()
                          : Ctl<QTableWidget>(w, "Grid");
    // A focus widget that is not inside the grid would take keys meant for it, so such a target
    // falls back to the grid.
    if (!Ctl<QTableWidget>(w, "Grid")->isAncestorOf(target))
        target = Ctl<QTableWidget>(w, "Grid");
    QTest::keyClick(target, Qt::Key(k));
}

// A failing QVERIFY here leaves only this helper: the failure is recorded, but the calling test
// goes on to its next line.
void typeTitle(THform &w, const QString &text)
{
    // Typed into the open cell editor (keyClicks knows only ASCII).
    auto *editor = qobject_cast<QLineEdit *>(Ctl<QTableWidget>(w, "Grid")->focusWidget());
    QVERIFY(editor);
    // QLineEdit::insert replaces the editor's selected text, if there is any, and otherwise
    // inserts at the cursor.
    editor->insert(text);
}

} // namespace

// Each slot builds its own fixture, store and prompts. Only the static editor and link-opener
// hooks of TAnniversaryPanel outlive a test, and the tests that set them set them again after use.
class TestAnniversaries : public QObject
{
    Q_OBJECT

    // The window in edit mode with the media editing menu of Anna.
    void openMediaMenu(MainWindowFixture &fx)
    {
        fx.start();
        fx.clickNode(2);
        // Edit mode is switched on after the node is chosen, and the media-edit menu is then built
        // for that node; its first button opens the title grid that several tests click.
        fx.window->Session().setEditMode(true);
        fx.window->ShowClickMenu(kv::MenuMode::MediaEdit);
    }

private Q_SLOTS:
    void noListFile()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(2);
        // With no list file there is exactly one anniversary, index 0, named after the person; its
        // folder is bem0 and no chooser buttons appear.
        QCOMPARE(w.State().AnniversaryCount(), 1);
        QCOMPARE(w.State().Anniversaries().title(1), QStringLiteral("Allmänt om Anna"));
        QVERIFY(Panel<TClickMenuPanel>(w)->buttons().isEmpty()); // no chooser for one title
        QCOMPARE(w.State().AnniversaryFolder(), fx.data(QStringLiteral("Nod1/bem0")));
        QCOMPARE(Ctl<QLabel>(w, "Textlabel")->text(), QStringLiteral("Allmänna texter om Anna"));
        // Only reading must not create the list file.
        QVERIFY(!QFileInfo::exists(fx.data(QStringLiteral("Nod1/bemdar.dat"))));
    }

    void weddingInTheSecondFolder()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        // The empty middle line is skipped: three lines give two titles, so Bröllop is index 1 and
        // uses folder bem1.
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/bemdar.dat")),
                          "Allm\xE4nt om Anna\r\n\r\nBr\xF6llop\r\n"));
        QTextDocument doc;
        QTextCursor(&doc).insertText(QStringLiteral("Vi gifte oss i Vadstena."));
        QVERIFY(QDir().mkpath(fx.data(QStringLiteral("Nod1/bem1"))));
        QVERIFY(kv::writeRtfFile(&doc, fx.data(QStringLiteral("Nod1/bem1/Text.txt"))));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(2);
        QCOMPARE(w.State().AnniversaryCount(), 2);
        QCOMPARE(captions(w),
                 (QStringList{QStringLiteral(" Allmänt om Anna "), QStringLiteral(" Bröllop ")}));
        click(Panel<TClickMenuPanel>(w)->buttons()[1]);
        QCOMPARE(w.State().AnniversaryIndex(), 1);
        QCOMPARE(w.State().AnniversaryFolder(), fx.data(QStringLiteral("Nod1/bem1")));
        QCOMPARE(Ctl<QLabel>(w, "Textlabel")->text(), QStringLiteral("Bröllop \\ Anna"));
        QCOMPARE(Ctl<QTextBrowser>(w, "RView")->toPlainText(),
                 QStringLiteral("Vi gifte oss i Vadstena."));
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons().size(), 2); // the chooser stays
        click(Panel<TClickMenuPanel>(w)->buttons()[0]);
        QCOMPARE(w.State().AnniversaryFolder(), fx.data(QStringLiteral("Nod1/bem0")));
        // bem0 holds no Text.txt, so choosing the first title again empties the view.
        QVERIFY(Ctl<QTextBrowser>(w, "RView")->toPlainText().isEmpty());
    }

    void longTextShownWholeWhileWindowRuns_data()
    {
        QTest::addColumn<int>("paragraphs");
        // A text this short is read at once; the 60000-paragraph row goes through TTextReadAside,
        // whose reading() the test polls.
        QTest::newRow("short, read at once") << 3;
        QTest::newRow("long, read aside") << 60000;
    }
    void longTextShownWholeWhileWindowRuns()
    {
        QFETCH(int, paragraphs);
        MainWindowFixture fx;
        // A fourth store line adds Per, reached as node 3; his one-word text is shown first so the
        // long text must replace it.
        QVERIFY(fx.writeStore(Family + QStringList{QStringLiteral("\t\tPer|1002")}));
        QTextDocument doc;
        QTextCursor cursor(&doc);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // Each paragraph is a bold "Stycke N " followed by plain text, so character formats as
        // well as text must come through the read.
        for (int p = 0; p < paragraphs; ++p) {
            cursor.insertText(QStringLiteral("Stycke %1 ").arg(p), bold);
            cursor.insertText(QStringLiteral("om gården i Småland."), QTextCharFormat());
            cursor.insertBlock();
        }
        cursor.insertText(QStringLiteral("Slut."));
        QVERIFY(QDir().mkpath(fx.data(QStringLiteral("Nod1/bem0"))));
        QVERIFY(kv::writeRtfFile(&doc, fx.data(QStringLiteral("Nod1/bem0/Text.txt"))));
        // Another person's short text first: the long one must replace it whole.
        QVERIFY(QDir().mkpath(fx.data(QStringLiteral("Nod2/bem0"))));
        QTextDocument other;
        QTextCursor(&other).insertText(QStringLiteral("Per"));
        QVERIFY(kv::writeRtfFile(&other, fx.data(QStringLiteral("Nod2/bem0/Text.txt"))));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        auto *view = Ctl<QTextBrowser>(w, "RView");
        fx.clickNode(3);
        QCOMPARE(view->toPlainText(), QStringLiteral("Per"));

        fx.clickNode(2);
        // Only the long row is read in pieces; 1000 merely separates the two data rows.
        if (paragraphs > 1000) {
            // The window answers at once with the first screenful, whole paragraphs of it, and
            // the rest follows where the reader has scrolled to.
            const QString beginning = view->toPlainText();
            // The first part shown is at least 8000 characters but less than a tenth of the whole,
            // and it ends on a paragraph boundary: the whole text starts with it followed by a
            // newline.
            QVERIFY(beginning.size() >= 8000);
            QVERIFY(beginning.size() < doc.toPlainText().size() / 10);
            QVERIFY(doc.toPlainText().startsWith(beginning + QLatin1Char('\n')));
            QVERIFY(w.findChild<TTextReadAside *>()->reading());
            QScrollBar *bar = view->verticalScrollBar();
            // A maximum above 200 means the partial text already scrolls, so setting 50 short of
            // the end moves the view well past paragraph 0.
            QVERIFY(bar->maximum() > 200);
            bar->setValue(bar->maximum() - 50);
            const int scrolled = bar->value();
            // The block under point (5, 5) is the paragraph at the top of the viewport; it must be
            // a later Stycke line, not paragraph 0.
            const QString atTop = view->cursorForPosition(QPoint(5, 5)).block().text();
            QVERIFY(atTop.startsWith(QStringLiteral("Stycke ")));
            QVERIFY(atTop != QStringLiteral("Stycke 0 om gården i Småland."));
            // Looked at the moment the whole text is in, before any timer of its layout has
            // run: the view must not flick back towards the top in between.
            QDeadlineTimer patience(60000);
            // Events are handled in slices of up to 50 ms until the read ends or 60 s have passed;
            // the QVERIFY after the loop reports a timeout.
            while (w.findChild<TTextReadAside *>()->reading() && !patience.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            QVERIFY(!w.findChild<TTextReadAside *>()->reading());
            // Scroll value and top paragraph are compared as soon as the read ends, before layout
            // timers run, so any jump towards the top in between would show here.
            QCOMPARE(bar->value(), scrolled);
            QCOMPARE(view->cursorForPosition(QPoint(5, 5)).block().text(), atTop);
        }
        QCOMPARE(view->toPlainText(), doc.toPlainText());
        QCOMPARE(view->placeholderText(), QString());
        // One block per paragraph plus the final "Slut." block: 3 paragraphs give 4 blocks.
        QCOMPARE(view->document()->blockCount(), paragraphs + 1);
        // The middle block's first fragment is its bold "Stycke" part; its weight shows that
        // formats survive the piecewise read.
        QCOMPARE(view->document()
                     ->findBlockByNumber(paragraphs / 2)
                     .begin()
                     .fragment()
                     .charFormat()
                     .fontWeight(),
                 int(QFont::Bold));
        // Choosing back shows the short text again; so does choosing it while the long one
        // is still being read: the later choice wins.
        fx.clickNode(3);
        QCOMPARE(view->toPlainText(), QStringLiteral("Per"));
        // Anna and then Per at once: the long read is still running when Per is chosen, and its
        // end must not overwrite Per's text.
        fx.clickNode(2);
        fx.clickNode(3);
        QTRY_VERIFY_WITH_TIMEOUT(!w.findChild<TTextReadAside *>()->reading(), 60000);
        QCOMPARE(view->toPlainText(), QStringLiteral("Per"));
        QCOMPARE(view->placeholderText(), QString());
        QVERIFY(prompts.done());
        fx.clickNode(2); // the window is closed while the text is read: the read is waited for
    }

    void enteringTitles()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/bemdar.dat")), "Gammal rubrik\r\n"));
        ScriptedPrompts prompts;
        openMediaMenu(fx);
        THform &w = *fx.window;
        QCOMPARE(captions(w).first(), QStringLiteral(" Uppdatera bemärkelsdagar "));
        click(Panel<TClickMenuPanel>(w)->buttons()[0]);
        QVERIFY(Ctl<QTableWidget>(w, "Grid")->isVisible());
        QVERIFY(Panel<TClickMenuPanel>(w)->buttons().isEmpty());
        // Row 0 is a heading padded with 19 blanks. Row 1 shows the general title "Allmänt om
        // Anna" even though the file's only line is "Gammal rubrik", and editing starts at row 2.
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->item(0, 0)->text(),
                 QStringLiteral("Ange bemärkelsedagar, F9=spara, Esc=avbryt") +
                     QString(19, QLatin1Char(' ')));
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->item(1, 0)->text(),
                 QStringLiteral("Allmänt om Anna"));
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->currentRow(), 2);
        // Three rows: the heading, the general title, and one empty row for a new title.
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->rowCount(), 3);

        // Enter on the empty last row adds nothing.
        key(w, Qt::Key_Return);
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->rowCount(), 3);
        const QString sixty =
            QStringLiteral("Sextioårsdagen med hela släkten samlad på gården i Dalarna 1");
        // Sixty characters, ten more than the cell keeps.
        QCOMPARE(sixty.size(), 60);
        typeTitle(w, sixty);    // the cell takes the fifty characters that are kept
        key(w, Qt::Key_Return); // a filled last row gets a new row below
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->rowCount(), 4);
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->currentRow(), 3);
        typeTitle(w, QStringLiteral("Bröllop"));
        key(w, Qt::Key_Up);
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->currentRow(), 2);
        key(w, Qt::Key_Up); // never above row 2
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->currentRow(), 2);
        key(w, Qt::Key_F9);
        QVERIFY(!Ctl<QTableWidget>(w, "Grid")->isVisible());
        // The save writes the general title first and then the rows in order, each ended by CRLF,
        // in the encoding kv::toWin1252 gives; "Gammal rubrik" is not kept.
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Nod1/bemdar.dat"))),
                 QByteArray("Allm\xE4nt om Anna\r\n") + kv::toWin1252(sixty.left(50)) +
                     "\r\nBr\xF6llop\r\n");
        // Back in the media menu, the long title is cut at 50.
        QCOMPARE(Panel<TClickMenuPanel>(w)->mode(), kv::MenuMode::MediaEdit);
        // Captions: index 0 is the update button, 1 the general title and 2 the typed title cut to
        // 50; each has one blank on either side.
        QCOMPARE(captions(w)[2], QLatin1Char(' ') + sixty.left(50) + QLatin1Char(' '));

        QVERIFY(prompts.done());
    }

    void longTitleFromAnotherProgramKeptWhole()
    {
        // A title longer than the grid takes, written elsewhere, survives being edited again.
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        // A sixty-x line, longer than the 50 characters the grid keeps for typed text.
        const QByteArray file = "Allm\xE4nt om Anna\r\n" + QByteArray(60, 'x') + "\r\n";
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/bemdar.dat")), file));
        ScriptedPrompts prompts;
        openMediaMenu(fx);
        THform &w = *fx.window;
        click(Panel<TClickMenuPanel>(w)->buttons()[0]);
        // The row shows all 60 characters, and saving without an edit writes the file back byte
        // for byte.
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->item(2, 0)->text(), QString(60, QLatin1Char('x')));
        key(w, Qt::Key_F9);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Nod1/bemdar.dat"))), file);
        QVERIFY(prompts.done());
    }

    void escapeDiscards()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        openMediaMenu(fx);
        THform &w = *fx.window;
        click(Panel<TClickMenuPanel>(w)->buttons()[0]);
        typeTitle(w, QStringLiteral("Studenten"));
        key(w, Qt::Key_Escape);
        QVERIFY(!Ctl<QTableWidget>(w, "Grid")->isVisible());
        // Escape writes nothing, so the list file still does not exist.
        QVERIFY(!QFileInfo::exists(fx.data(QStringLiteral("Nod1/bemdar.dat"))));
        // The menu still has one title: 1 update button, 1 title and the 5 fixed buttons (Återgå
        // and the four "Lägg in" items).
        QCOMPARE(captions(w).size(), 1 + 1 + 5);
    }

    void firstRowCannotBeChosen()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        openMediaMenu(fx);
        THform &w = *fx.window;
        click(Panel<TClickMenuPanel>(w)->buttons()[0]);
        // Row 1 holds the general title, which cannot be edited.
        const QRect first =
            Ctl<QTableWidget>(w, "Grid")->visualItemRect(Ctl<QTableWidget>(w, "Grid")->item(1, 0));
        QTest::mouseClick(Ctl<QTableWidget>(w, "Grid")->viewport(), Qt::LeftButton, {},
                          first.center());
        // A click on row 1 leaves the current row at 2; QTRY gives the view time to handle the
        // click.
        QTRY_COMPARE(Ctl<QTableWidget>(w, "Grid")->currentRow(), 2);
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->item(1, 0)->text(),
                 QStringLiteral("Allmänt om Anna"));
    }

    void thirtyTitlesAtMost()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        QByteArray list;
        for (int i = 1; i <= 30; ++i)
            list += "Titel " + QByteArray::number(i) + "\r\n";
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/bemdar.dat")), list));
        ScriptedPrompts prompts;
        // The box is scripted before the menu opens; it is the one prompt expected, when Return
        // asks for a 31st title.
        prompts.box(QStringLiteral("Det får plats högst 30 bemärkelsedagar."));
        openMediaMenu(fx);
        THform &w = *fx.window;
        QCOMPARE(w.State().AnniversaryCount(), 30);
        click(Panel<TClickMenuPanel>(w)->buttons()[0]);
        // 31 rows: the heading and 30 titles. Current row 30 is the last title, and Return there
        // shows the box instead of adding a row.
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->rowCount(), 31);
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->currentRow(), 30);
        key(w, Qt::Key_Return);
        QCOMPARE(Ctl<QTableWidget>(w, "Grid")->rowCount(), 31);
        QVERIFY(prompts.done());
    }

    void mediaMenuChoosesTheFolder()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/bemdar.dat")), "A\r\nB\r\n"));
        ScriptedPrompts prompts;
        openMediaMenu(fx);
        THform &w = *fx.window;
        // Button order: 0 update, 1 and 2 the titles A and B, 3 Återgå, 4 to 7 the four "Lägg in"
        // items.
        QCOMPARE(captions(w),
                 (QStringList{QStringLiteral(" Uppdatera bemärkelsdagar "), QStringLiteral(" A "),
                              QStringLiteral(" B "), QStringLiteral(" Återgå "),
                              QStringLiteral(" Lägg in text "), QStringLiteral(" Lägg in bilder "),
                              QStringLiteral(" Lägg in ljudfiler "),
                              QStringLiteral(" Lägg in filmer ")}));
        QCOMPARE(w.HelpContext(), 51);
        // Button 2 is B, index 1 of the list, with folder bem1; Overskr2 shows its padded caption.
        click(Panel<TClickMenuPanel>(w)->buttons()[2]);
        QCOMPARE(w.State().AnniversaryIndex(), 1);
        QCOMPARE(Ctl<QLabel>(w, "Overskr2")->text(), QStringLiteral(" B "));
        QCOMPARE(w.State().AnniversaryFolder(), fx.data(QStringLiteral("Nod1/bem1")));

        // " Lägg in text " edits the chosen anniversary's text, creating its folder.
        QStringList opened;
        // The static hook is replaced by a lambda that records the caption and file and writes an
        // RTF text, so no real editor opens.
        TAnniversaryPanel::SetTextEditor([&](const EditorRequest &request) {
            const QString &caption = request.caption;
            const QString &file = request.fileName;
            opened << caption << file;
            QTextDocument doc;
            QTextCursor(&doc).insertText(QStringLiteral("Ny text"));
            return kv::writeRtfFile(&doc, file);
        });
        click(Panel<TClickMenuPanel>(w)->buttons()[4]);
        // The default editor is put back at once, so the hook does not keep the captured list
        // after this test ends.
        TAnniversaryPanel::SetTextEditor(&OpenTextEditor);
        QCOMPARE(opened, (QStringList{QStringLiteral("B \\ Anna"),
                                      fx.data(QStringLiteral("Nod1/bem1/Text.txt"))}));
        // The view reloads the text the editor wrote once the editor returns.
        QCOMPARE(Ctl<QTextBrowser>(w, "RView")->toPlainText(), QStringLiteral("Ny text"));
        click(Panel<TClickMenuPanel>(w)->buttons()[3]); // " Återgå "
        QCOMPARE(Panel<TClickMenuPanel>(w)->mode(), kv::MenuMode::Edit);
    }

    void mediaMenuButtonsDoNotOverlap_data()
    {
        QTest::addColumn<int>("titles");
        QTest::addColumn<int>("longTitle"); // 0: none, else which title is fifty characters
        // Rows for 1, 2, 3, 4 and 8 plain titles, then two rows with one long title placed second
        // or last.
        for (int n : {1, 2, 3, 4, 8})
            QTest::newRow(qPrintable(QString::number(n))) << n << 0;
        QTest::newRow("a long second title") << 3 << 2;
        QTest::newRow("a long last title") << 8 << 8;
    }
    void mediaMenuButtonsDoNotOverlap()
    {
        QFETCH(int, titles);
        QFETCH(int, longTitle);
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        QByteArray list;
        for (int i = 1; i <= titles; ++i) {
            list += i == longTitle ? QByteArray("Guldbr\xf6llop med hela sl\xe4kten p\xe5 "
                                                "Gr\xe4nna stadshotell i maj 1998")
                                   : "Titel " + QByteArray::number(i);
            list += "\r\n";
        }
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/bemdar.dat")), list));
        ScriptedPrompts prompts;
        openMediaMenu(fx);
        const QList<TClickButton *> &menu = Panel<TClickMenuPanel>(*fx.window)->buttons();
        // Each title adds one button to the six fixed ones: 3 titles give 9 buttons.
        QCOMPARE(menu.size(), titles + 6);
        for (int i = 0; i < menu.size(); ++i) {
            // Each pair of buttons is checked once; a failure message names both captions.
            for (int j = i + 1; j < menu.size(); ++j)
                QVERIFY2(!menu[i]->geometry().intersects(menu[j]->geometry()),
                         qPrintable(menu[i]->text() + QStringLiteral(" / ") + menu[j]->text()));
        }
    }

    // Web and mail links open; a document opens when it exists, outside the data folder only
    // after a yes; anything else is refused with a message and reaches no opener.
    void linksOpenTheirTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("asked"); // 0 nothing, 1 a Ja/Nej question (Ja), 2 a message
        QTest::newRow("web") << QStringLiteral("https://example.org/släkt")
                             << QStringLiteral("https://example.org/släkt") << 0;
        QTest::newRow("mail") << QStringLiteral("mailto:asa@example.org")
                              << QStringLiteral("mailto:asa@example.org") << 0;
        // "program:" and "data:" below: a path in the program or data folder of the test.
        QTest::newRow("document outside the data folder")
            << QStringLiteral("program:brev.pdf") << QStringLiteral("program:brev.pdf") << 1;
        QTest::newRow("script ignored") << QStringLiteral("javascript:alert(1)") << QString() << 2;
        QTest::newRow("www without scheme")
            << QStringLiteral("www.example.se") << QStringLiteral("http://www.example.se") << 0;
        // A backslash path relative to bem0: one level up is Nod1, so it opens Nod1/Bilder/x.jpg
        // inside the data folder, with no question asked.
        QTest::newRow("Windows relative path")
            << QStringLiteral("..\\Bilder\\x.jpg") << QStringLiteral("data:Nod1/Bilder/x.jpg") << 0;
        // Three levels up from bem0 reaches the folder that holds starta.sh, outside the data
        // folder; that target is refused.
        QTest::newRow("program beside the data")
            << QStringLiteral("..\\..\\..\\starta.sh") << QString() << 2;
    }
    void linksOpenTheirTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        QFETCH(int, asked);
        MainWindowFixture fx;
        // The target files are written first because canonicalFilePath below is empty for a path
        // that does not exist.
        QVERIFY(WriteFile(fx.dir.filePath(QStringLiteral("brev.pdf")), "%PDF-1.4"));
        QVERIFY(WriteFile(fx.dir.filePath(QStringLiteral("starta.sh")), "#!/bin/sh\n"));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/Bilder/x.jpg")), "jpeg"));
        // Maps "data:" (5 characters) to the test's data folder and "program:" (8 characters) to
        // its program folder; any other text is returned unchanged.
        auto local = [&](QString text) {
            if (text.startsWith(QLatin1String("data:")))
                return fx.data(text.mid(5));
            if (text.startsWith(QLatin1String("program:")))
                return fx.dir.filePath(text.mid(8));
            return text;
        };
        if (opened.startsWith(QLatin1String("data:")) ||
            opened.startsWith(QLatin1String("program:")))
            opened = QUrl::fromLocalFile(QFileInfo(local(opened)).canonicalFilePath()).toString();
        // Only "program:" targets are made absolute before they go into the link; "data:" occurs
        // only in expected values.
        if (target.startsWith(QLatin1String("program:")))
            target = local(target);
        QVERIFY(fx.writeStore(Family));
        QTextDocument doc;
        QTextCursor cursor(&doc);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(target);
        cursor.insertText(QStringLiteral("Länken"), link);
        QVERIFY(QDir().mkpath(fx.data(QStringLiteral("Nod1/bem0"))));
        QVERIFY(kv::writeRtfFile(&doc, fx.data(QStringLiteral("Nod1/bem0/Text.txt"))));
        ScriptedPrompts prompts;
        if (asked == 1)
            prompts.question(QString(), true);
        else if (asked == 2)
            prompts.box(QString());
        fx.start();
        THform &w = *fx.window;
        QStringList seen;
        // The opener hook records each URL instead of launching anything. It is set after start
        // and before the node is clicked.
        TAnniversaryPanel::SetLinkOpener([&](const QUrl &url) {
            seen << url.toString();
            return true;
        });
        fx.clickNode(2);
        QCOMPARE(Ctl<QTextBrowser>(w, "RView")->toPlainText(), QStringLiteral("Länken"));
        // A cursor at the document start gives the caret rectangle before "Länken"; 8 pixels to
        // its right lands on the link text.
        const QRect r = Ctl<QTextBrowser>(w, "RView")
                            ->cursorRect(QTextCursor(Ctl<QTextBrowser>(w, "RView")->document()));
        QTest::mouseClick(Ctl<QTextBrowser>(w, "RView")->viewport(), Qt::LeftButton, {},
                          r.center() + QPoint(8, 0));
        // After the click the hook is replaced by one that records nothing and returns false, so
        // the hook no longer refers to `seen`.
        TAnniversaryPanel::SetLinkOpener([](const QUrl &) { return false; });
        QCOMPARE(seen, opened.isEmpty() ? QStringList() : QStringList{opened});
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        if (asked == 2)
            QVERIFY2(prompts.boxes.value(0).text.startsWith(QStringLiteral("Länken öppnas inte")),
                     qPrintable(prompts.boxes.value(0).text));
    }
};

QTEST_MAIN(TestAnniversaries)
#include "tst_anniversaries.moc"
