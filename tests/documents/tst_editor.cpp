// The text editor TEdF: the page, loading, links, pictures, the toolbar and saving on
// every close. Documents are real RTF files in a temporary folder.

#include "Editor.h"
#include "EditorRules.h"
#include "KvRtf.h"
#include "ModalDriver.h"
#include "PictureFile.h"
#include "PictureGeometry.h"
#include "RVPrint.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "TurnedPhoto.h"

#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace
{
// A document of plain text and links: each part is (text, link target or empty).
using Parts = QList<QPair<QString, QString>>;

bool writeDocument(const QString &path, const Parts &parts)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    for (const auto &part : parts) {
        QTextCharFormat f;
        // The comma operator applies the link style first and then sets the target on the styled
        // format, so the target is not lost.
        if (!part.second.isEmpty())
            f = LinkStyleOf(f), f.setAnchorHref(part.second);
        // Each part gets a format of its own, so plain text after a link starts with an empty
        // format and does not continue the link.
        c.insertText(part.first, f);
    }
    QString error;
    // The error text is filled only when the write fails; success returns at once without a
    // warning.
    if (kv::writeRtfFile(&doc, path, &error))
        return true;
    qWarning("%s: %s", qPrintable(path), qPrintable(error));
    return false;
}

// The format of the character at `pos`. QTextCursor::charFormat reports the character before the
// cursor, so the cursor is placed at pos + 1. In "Se här", pos 3 puts the cursor at 4 and gives
// the format of 'h'. `pos` must be at most characterCount() - 2, so that pos + 1 stays a valid
// position. The const_cast is there only because QTextCursor takes a non-const document; the
// cursor is only read.
QTextCharFormat formatAt(const QTextDocument *doc, int pos)
{
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(pos + 1);
    return c.charFormat();
}

// The text of the link run that holds `pos`, and its target.
QPair<QString, QString> linkAt(const QTextDocument *doc, int pos)
{
    // The target is taken from the character at `pos`. The run then grows left from `a` and right
    // from the exclusive end `z`, as long as the neighbouring character is an anchor with that
    // same target.
    const QString href = formatAt(doc, pos).anchorHref();
    // The range is half-open, [a, z). For "Se här nu" with "här" linked and pos 3, `a` stays at 3
    // because the space before it is no anchor, and `z` grows from 4 to 6.
    int a = pos, z = pos + 1;
    while (a > 0 && formatAt(doc, a - 1).isAnchor() && formatAt(doc, a - 1).anchorHref() == href)
        --a;
    // characterCount() - 1 is the position after the last real character. Stopping there keeps
    // formatAt(z), which reads z + 1, off the document's closing paragraph separator.
    while (z < doc->characterCount() - 1 && formatAt(doc, z).isAnchor() &&
           formatAt(doc, z).anchorHref() == href)
        ++z;
    // The anchor is set at `a` and the position at `z`, so selectedText() returns exactly the link
    // run.
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(a);
    c.setPosition(z, QTextCursor::KeepAnchor);
    return {c.selectedText(), href};
}

// Every picture in the document, in document order. QTextDocument::begin/next visit every block,
// including blocks inside table cells. Index 0 is therefore the first picture in the text.
QList<QTextImageFormat> images(const QTextDocument *doc)
{
    QList<QTextImageFormat> found;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                found.append(it.fragment().charFormat().toImageFormat());
    return found;
}

// What a reader sees of the paragraph tools: each paragraph with its list (kind and number)
// or its left margin, each coloured run, each table with its size and cells. Empty
// paragraphs outside lists are left out: a reader may add or drop one at the end.
QStringList describe(const QTextDocument *doc)
{
    // One line per paragraph, list item or table; the `runs` lines come right after the paragraph
    // they belong to.
    QStringList out;
    // Lists each fragment that has a foreground brush of its own that is not NoBrush. Text without
    // a colour of its own adds no line, because of the hasProperty check.
    const auto runs = [&out](const QTextBlock &b) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.hasProperty(QTextFormat::ForegroundBrush) &&
                f.foreground().style() != Qt::NoBrush)
                out << QStringLiteral("  colour %1: %2")
                           .arg(f.foreground().color().name(), it.fragment().text());
        }
    };
    // Only the root frame's direct children are walked. A table is one child frame and yields one
    // line; the blocks inside its cells are not listed again, and their colours are not listed
    // either.
    for (auto it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        // For a frame entry currentBlock() is not a real paragraph. That is why the table branch
        // ends with `continue`.
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            QStringList cells;
            // Lines around every cell: the table's own, or each cell's (as RTF keeps them).
            bool lined = true;
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    // A table border above zero counts for every cell. Otherwise each cell needs
                    // top, left, bottom and right borders above zero, which is the form RTF
                    // stores.
                    lined = lined && (table->format().border() > 0 ||
                                      (cf.topBorder() > 0 && cf.leftBorder() > 0 &&
                                       cf.bottomBorder() > 0 && cf.rightBorder() > 0));
                    // The cell's text runs from its first to its last cursor position. Cells are
                    // added row by row, so a 2x3 table lists row 0 before row 1.
                    QTextCursor a = cell.firstCursorPosition();
                    a.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    cells << a.selectedText();
                }
            // Gives, for example, "table 2x3 border yes: Namn|Född|Ort|Anna|1952|Umeå".
            out << QStringLiteral("table %1x%2 border %3: %4")
                       .arg(table->rows())
                       .arg(table->columns())
                       .arg(lined ? QStringLiteral("yes") : QStringLiteral("no"),
                            cells.join(QLatin1Char('|')));
            // Skips the paragraph handling below for a table entry.
            continue;
        }
        const QTextBlock b = it.currentBlock();
        // itemNumber is zero-based, hence the + 1. ListDecimal is reported as "number" and any
        // other list style as "bullet". For list items only the left margin is shown, not the
        // indent level.
        if (const QTextList *list = b.textList()) {
            out << QStringLiteral("%1 %2 margin %3: %4")
                       .arg(list->format().style() == QTextListFormat::ListDecimal
                                ? QStringLiteral("number")
                                : QStringLiteral("bullet"))
                       .arg(list->itemNumber(b) + 1)
                       .arg(b.blockFormat().leftMargin())
                       .arg(b.text());
        } else if (!b.text().isEmpty()) {
            // The margin reported for a paragraph is leftMargin plus indent levels times the
            // document's indentWidth. Both ways of indenting therefore give one number; one indent
            // level with indentWidth 40 and no margin gives "paragraph margin 40".
            out << QStringLiteral("paragraph margin %1: %2")
                       .arg(b.blockFormat().leftMargin() +
                            b.blockFormat().indent() * doc->indentWidth())
                       .arg(b.text());
        }
        // Colour runs are listed for every paragraph branch, including list items and the empty
        // paragraphs left out above; an empty paragraph has no fragments and adds nothing.
        runs(b);
    }
    return out;
}

// Puts a selection into the editor with the anchor at `from` and the caret at `to`, so the caret
// ends at `to`.
void select(QTextEdit *edit, int from, int to)
{
    QTextCursor c = edit->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

// The labels of a menu's items in order, "-" for a separator.
QStringList labels(const QMenu *menu)
{
    // A separator gives "-" so that expected lists can show where groups break.
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
} // namespace

// Each test opens its own editor window on its own file. All files live in one temporary folder
// kept for the whole run. The static dialog hooks on TEdF are shared by every test, so each test
// that sets one puts it back to nullptr right after use.
class TestEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // An absolute path inside the run's temporary folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A document file that does not exist yet.
    int m_files = 0;
    // The counter is raised before use, so each call gives a name not used before in this run, and
    // the file does not exist yet when the editor opens it.
    QString newFile() { return path(QStringLiteral("ny%1.txt").arg(++m_files)); }

    // An editor shown (not modally) on `file`.
    std::unique_ptr<TEdF> openEditor(const QString &file)
    {
        // The request carries the heading name, the file and an empty third value.
        // printHeadingWithPortrait passes a portrait path there.
        auto ed = std::make_unique<TEdF>(
            EditorRequest{QStringLiteral("Allmänna texter om Anna"), file, QString()});
        ed->show();
        // Returns nullptr when the window never gets exposed; every caller QVERIFYs the pointer
        // before using it.
        if (!QTest::qWaitForWindowExposed(ed.get()))
            return nullptr;
        return ed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The C locale is set as the default for the whole run, before any editor opens.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_dir.isValid());
        // Set once for the run, before any editor is created.
        TRVPrint::PdfOnly = true;
    }

    void pageIsA4Wide()
    {
        // The file does not exist, so the editor opens on an empty document.
        auto ed = openEditor(path("missing.txt"));
        QVERIFY(ed);
        // The page and a scroll bar wide, where the screen has room; never beyond the screen.
        const QRect avail = ed->screen()->availableGeometry();
        // The window decoration's width, found as frame width minus client width. It is subtracted
        // from the screen's room so that the whole frame fits on the screen.
        const int frame = ed->frameGeometry().width() - ed->width();
        // Expects the client width to be 824, or less where the available screen is narrower.
        QCOMPARE(ed->width(), qMin(824, avail.width() - frame));
        QVERIFY(ed->frameGeometry().left() >= avail.left());
        QVERIFY(ed->frameGeometry().right() <= avail.right());
        QVERIFY(ed->rve->document()->isEmpty());
        // 400 'w' characters with every "wwww" turned into "www ", giving 100 three-letter words.
        // The spaces give the layout places to break, so the paragraph wraps into several lines.
        ed->rve->setPlainText(
            QString(400, QLatin1Char('w')).replace(QLatin1String("wwww"), QLatin1String("www ")));
        const QTextLayout *layout = ed->rve->document()->firstBlock().layout();
        QVERIFY(layout->lineCount() > 1);
        // The first line is 784 wide and starts 5 from the left. These numbers stay the same after
        // resizing, because the wrap width follows the page and not the window.
        QCOMPARE(layout->lineAt(0).width(), 784.0);
        QCOMPARE(layout->position().x(), 5.0);
        // Narrowing the window does not change where lines wrap.
        ed->resize(500, ed->height());
        QCOMPARE(ed->rve->document()->firstBlock().layout()->lineAt(0).width(), 784.0);
    }

    void loadDocument_data()
    {
        QTest::addColumn<Parts>("parts");
        QTest::addColumn<QString>("text");
        // The expected text ends in a blank after the last word or link, but nothing is added
        // after a final line break.
        QTest::newRow("text") << Parts{{"Hej", ""}} << "Hej ";
        QTest::newRow("link last") << Parts{{"Se ", ""}, {"här", "http://kvistal.se"}} << "Se här ";
        QTest::newRow("empty last line") << Parts{{"Hej\n", ""}} << "Hej\n";
    }
    void loadDocument()
    {
        QFETCH(Parts, parts);
        QFETCH(QString, text);
        const QString file = path("load.txt");
        QVERIFY(writeDocument(file, parts));
        auto ed = openEditor(file);
        QVERIFY(ed);
        const QTextDocument *doc = ed->rve->document();
        QCOMPARE(doc->toPlainText(), text);
        // characterCount() - 1 is the position after the last character, so the caret starts at
        // the very end, past the added blank.
        QCOMPARE(ed->rve->textCursor().position(), doc->characterCount() - 1);
        QVERIFY(!ed->rve->textCursor().hasSelection());
        QVERIFY(!ed->rve->currentCharFormat().isAnchor());
        // The added blank is outside the link, and typing goes on outside it too.
        QTest::keyClicks(ed->rve, "z");
        // After "z" is typed at the end, characterCount() - 2 is the z itself, which must not be
        // part of any link.
        QVERIFY(!formatAt(doc, doc->characterCount() - 2).isAnchor());
    }

    void linkEndsAtSpace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("linkText");
        // What is typed right after the link "här", and what the link's text is expected to be
        // afterwards. A space or Enter ends the link; letters typed directly after it extend it to
        // "härifrån".
        QTest::newRow("space") << " nu"
                               << "här";
        QTest::newRow("letters") << "ifrån"
                                 << "härifrån";
        QTest::newRow("enter") << "\nnu"
                               << "här";
    }
    void linkEndsAtSpace()
    {
        QFETCH(QString, typed);
        QFETCH(QString, linkText);
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTextCursor c = ed->rve->textCursor();
        c.insertText(QStringLiteral("Se "));
        QTextCharFormat link = LinkStyleOf(QTextCharFormat());
        link.setAnchorHref(QStringLiteral("http://kvistal.se"));
        c.insertText(QStringLiteral("här"), link);
        ed->rve->setTextCursor(c);
        // Space and newline are sent as key presses, not as typed characters, so the editor's own
        // handling of Space and Return is what runs.
        for (const QChar ch : typed) {
            if (ch == QLatin1Char('\n'))
                QTest::keyClick(ed->rve, Qt::Key_Return);
            else if (ch == QLatin1Char(' '))
                QTest::keyClick(ed->rve, Qt::Key_Space);
            else
                QTest::keyClicks(ed->rve, QString(ch));
        }
        const QTextDocument *doc = ed->rve->document();
        QCOMPARE(doc->toPlainText(), QStringLiteral("Se här") + typed);
        // Position 3 is the 'h' of "här", just after "Se ".
        QCOMPARE(linkAt(doc, 3), qMakePair(linkText, QStringLiteral("http://kvistal.se")));
        // Only when the link did not grow, the last typed character is checked to be neither an
        // anchor nor underlined.
        if (linkText == QLatin1String("här")) {
            const QTextCharFormat after = formatAt(doc, doc->characterCount() - 2);
            QVERIFY(!after.isAnchor());
            QVERIFY(!after.fontUnderline());
        }
    }

    void ctrlClickShowsLink()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTextCursor c = ed->rve->textCursor();
        c.insertText(QStringLiteral("Se "));
        QTextCharFormat link = LinkStyleOf(QTextCharFormat());
        link.setAnchorHref(QStringLiteral("http://kvistal.se"));
        c.insertText(QStringLiteral("hemsidan"), link);
        // "hemsidan" starts at position 3, so 6 lies inside the link. The Ctrl click lands at the
        // centre of the caret rectangle there.
        c.setPosition(6);
        const QPoint at = ed->rve->cursorRect(c).center();
        ScriptedPrompts prompts;
        // One message box is expected, showing the link's text and its target.
        prompts.box(QStringLiteral("Text: hemsidan; Target: http://kvistal.se"));
        QTest::mouseClick(ed->rve->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }

    void insertLinkAtCaret_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<QString>("target");
        QTest::newRow("e-mail") << "Epostadress1"
                                << "Epostadressen :"
                                << "anna@exempel.se"
                                << "epost"
                                << "mailto:anna@exempel.se";
        QTest::newRow("web") << "Hemsida1"
                             << "Hemsidan :"
                             << "www.kvistal.se"
                             << "Hemsida"
                             << "http://www.kvistal.se";
    }
    void insertLinkAtCaret()
    {
        QFETCH(QString, command);
        QFETCH(QString, prompt);
        QFETCH(QString, answer);
        QFETCH(QString, linkText);
        QFETCH(QString, target);
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "Skriv till ");
        ScriptedPrompts prompts;
        prompts.text(prompt, {answer});
        // The action is found by its object name, which is the row's "command".
        ed->findChild<QAction *>(command)->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The box carries its own caption: "Epostadress " or "Hemsida ".
        QCOMPARE(prompts.requests.first().Caption, command == QLatin1String("Epostadress1")
                                                       ? QStringLiteral("Epostadress ")
                                                       : QStringLiteral("Hemsida "));
        // Text typed right after the new link must fall outside it; characterCount() - 2 below is
        // that "!".
        QTest::keyClicks(ed->rve, "!");
        const QTextDocument *doc = ed->rve->document();
        QCOMPARE(doc->toPlainText(), QStringLiteral("Skriv till ") + linkText + "!");
        // "Skriv till " is 11 characters long, so position 11 is the link's first character.
        QCOMPARE(linkAt(doc, 11), qMakePair(linkText, target));
        const QTextCharFormat f = formatAt(doc, 11);
        QCOMPARE(f.foreground().color(), QColor(Qt::blue));
        QVERIFY(f.fontUnderline());
        QVERIFY(!formatAt(doc, doc->characterCount() - 2).isAnchor());

        // Saved as a link and read back as one.
        QVERIFY(ed->Spara1Click());
        QTextDocument back;
        QVERIFY(kv::readRtfFile(ed->Request().fileName, &back));
        QCOMPARE(back.toPlainText(), doc->toPlainText());
        QCOMPARE(linkAt(&back, 11), qMakePair(linkText, target));
    }

    void boldItalicUnderlineKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        // Each shortcut is paired with the object name of the tool button that should end up
        // checked.
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << "btnBold";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << "btnItalic";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << "btnUnderline";
    }
    void boldItalicUnderlineKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, button);
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        ed->activateWindow();
        // The shortcut is sent to the window handle, which needs the window to be active, so the
        // test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(ed.get()));
        ed->rve->setFocus();
        QTest::keyClick(ed->windowHandle(), Qt::Key(key), Qt::ControlModifier);
        QVERIFY(ed->findChild<QToolButton *>(button)->isChecked());
        QTest::keyClicks(ed->rve, "ord");
        // Position 1 is the 'r' of "ord", typed after the shortcut, so it carries the style that
        // was turned on.
        const QTextCharFormat f = formatAt(ed->rve->document(), 1);
        if (key == Qt::Key_B)
            QCOMPARE(f.fontWeight(), int(QFont::Bold));
        else if (key == Qt::Key_I)
            QVERIFY(f.fontItalic());
        else
            QVERIFY(f.fontUnderline());
    }

    void retargetLinkUnderCaret()
    {
        const QString file = path("retarget.txt");
        // "Se min " is 7 characters, so "sida" takes positions 7 to 10 and " nu." starts at 11.
        QVERIFY(writeDocument(file, {{"Se min ", ""}, {"sida", "http://gammal.se"}, {" nu.", ""}}));
        auto ed = openEditor(file);
        QVERIFY(ed);
        const QString before = ed->rve->toPlainText();
        QTextCursor c = ed->rve->textCursor();
        c.setPosition(9); // inside "sida"
        ed->rve->setTextCursor(c);
        ScriptedPrompts prompts;
        prompts.text("Hemsidan :", {"www.ny.se"});
        ed->Hemsida1->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QTextDocument *doc = ed->rve->document();
        QCOMPARE(doc->toPlainText(), before);
        QCOMPARE(linkAt(doc, 7),
                 qMakePair(QStringLiteral("sida"), QStringLiteral("http://www.ny.se")));
        QVERIFY(!formatAt(doc, 6).isAnchor());
        QVERIFY(!formatAt(doc, 11).isAnchor());
    }

    void selectionBecomesLink()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "Skriv till Anna nu");
        QTextCursor c = ed->rve->textCursor();
        // Positions 11 to 15 select "Anna" in "Skriv till Anna nu".
        c.setPosition(11);
        c.setPosition(15, QTextCursor::KeepAnchor);
        ed->rve->setTextCursor(c);
        ScriptedPrompts prompts;
        prompts.text("Epostadressen :", {"anna@exempel.se"});
        ed->Epostadress1->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QTextDocument *doc = ed->rve->document();
        QCOMPARE(doc->toPlainText(), QStringLiteral("Skriv till Anna nu"));
        QCOMPARE(linkAt(doc, 12),
                 qMakePair(QStringLiteral("Anna"), QStringLiteral("mailto:anna@exempel.se")));
        // Afterwards the caret sits at the end of the former selection, 15, with nothing selected.
        QCOMPARE(ed->rve->textCursor().position(), 15);
        QVERIFY(!ed->rve->textCursor().hasSelection());
    }

    void refusedAddress_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        // "kind" is InsertLink's argument: 1 asks for an e-mail address and 2 for a web address,
        // as their prompts show. The refusal message repeats the answer in full.
        QTest::newRow("no full stop after at") << 1 << "Epostadressen :"
                                               << "anna.berg@exempel"
                                               << "anna.berg@exempel är en felaktig epostadress ";
        QTest::newRow("http after other text") << 2 << "Hemsidan :"
                                               << "x http://kvistal.se"
                                               << "x http://kvistal.se är en felaktig webbadress ";
    }
    void refusedAddress()
    {
        QFETCH(int, kind);
        QFETCH(QString, prompt);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "Text");
        ScriptedPrompts prompts;
        // The prompts are scripted in order: first the text prompt with the answer, then the
        // message box with the refusal.
        prompts.text(prompt, {answer}).box(message);
        ed->InsertLink(kind);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // After the refusal the text is unchanged, and its last character, at 3, is no link.
        QCOMPARE(ed->rve->toPlainText(), QStringLiteral("Text"));
        QVERIFY(!formatAt(ed->rve->document(), 3).isAnchor());
    }

    void cancelledAddressDoesNothing()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        ScriptedPrompts prompts;
        // The text prompt is scripted with no answer and the flag set; after InsertLink(2) the
        // document must stay empty.
        prompts.text("Hemsidan :", {}, true);
        ed->InsertLink(2);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY(ed->rve->document()->isEmpty());
    }

    void toolbarFollowsCaret()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "fet vanlig");
        // Bold on a selection.
        QTextCursor c = ed->rve->textCursor();
        // Selects "fet", positions 0 to 3 of "fet vanlig". Before the click the caret is not on
        // bold text, so the button starts unchecked.
        c.setPosition(0);
        c.setPosition(3, QTextCursor::KeepAnchor);
        ed->rve->setTextCursor(c);
        QVERIFY(!ed->btnBold->isChecked());
        QTest::mouseClick(ed->btnBold, Qt::LeftButton);
        QCOMPARE(formatAt(ed->rve->document(), 1).fontWeight(), int(QFont::Bold));
        // Position 5 lies in "vanlig", which the bold click must leave alone.
        QCOMPARE(formatAt(ed->rve->document(), 5).fontWeight(), int(QFont::Normal));
        // The buttons follow the caret; setting them does not convert anything.
        c.setPosition(8);
        ed->rve->setTextCursor(c);
        QVERIFY(!ed->btnBold->isChecked());
        c.setPosition(2);
        ed->rve->setTextCursor(c);
        QVERIFY(ed->btnBold->isChecked());
        QCOMPARE(formatAt(ed->rve->document(), 5).fontWeight(), int(QFont::Normal));
        // Italic and underline for the typing style with nothing selected.
        c.movePosition(QTextCursor::End);
        ed->rve->setTextCursor(c);
        QTest::mouseClick(ed->btnItalic, Qt::LeftButton);
        QTest::mouseClick(ed->btnUnderline, Qt::LeftButton);
        QTest::keyClicks(ed->rve, "X");
        const QTextCharFormat x = formatAt(ed->rve->document(), 10);
        QVERIFY(x.fontItalic() && x.fontUnderline());
        QVERIFY(ed->btnItalic->isChecked() && ed->btnUnderline->isChecked());

        // Alignment: one button down, the paragraph's alignment.
        QTest::keyClick(ed->rve, Qt::Key_Return);
        QTest::keyClicks(ed->rve, "mitten");
        QTest::mouseClick(ed->btnCenter, Qt::LeftButton);
        // The mask drops any vertical flags, so only the horizontal alignment is compared.
        QCOMPARE(ed->rve->document()->lastBlock().blockFormat().alignment() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        // Position 1 is in the first paragraph, which is left aligned; at the end the caret is in
        // the centred "mitten" paragraph. Exactly one alignment button is checked each time.
        c.setPosition(1);
        ed->rve->setTextCursor(c);
        QVERIFY(ed->btnLeft->isChecked());
        QVERIFY(!ed->btnCenter->isChecked());
        c.movePosition(QTextCursor::End);
        ed->rve->setTextCursor(c);
        QVERIFY(ed->btnCenter->isChecked());
        // The tooltips of these two buttons are expected in English.
        QCOMPARE(ed->btnBold->toolTip(), QStringLiteral("Bold"));
        QCOMPARE(ed->btnFont->toolTip(), QStringLiteral("Apply Font"));
    }

    void fontButton()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "abc");
        ed->rve->selectAll();
        // The hook stands in for the font dialog: it sets the chosen font and returns true as if
        // OK were pressed. It is reset to nullptr right after the click, since it is static and
        // would reach later tests.
        TEdF::FontDialogAnswer = [](QFont &f) {
            f = QFont(QStringLiteral("DejaVu Sans"));
            f.setPointSize(18);
            return true;
        };
        QTest::mouseClick(ed->btnFont, Qt::LeftButton);
        TEdF::FontDialogAnswer = nullptr;
        const QTextCharFormat f = formatAt(ed->rve->document(), 1);
        QCOMPARE(f.font().family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(f.fontPointSize(), 18.0);
    }

    // The dialog starts on the text's own style (a typeface's styles have names, and
    // without one it may start on a slanted one); OK without a change keeps the text
    // upright, and a style chosen by name comes back as weight and slant.
    void fontDialogKeepsTheStyle_data()
    {
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("weight");
        // Three starting fonts: upright normal, slanted normal, and upright bold.
        QTest::newRow("upright") << false << int(QFont::Normal);
        QTest::newRow("slanted") << true << int(QFont::Normal);
        QTest::newRow("bold") << false << int(QFont::Bold);
    }
    void fontDialogKeepsTheStyle()
    {
        QFETCH(bool, italic);
        QFETCH(int, weight);
        QFont text(QStringLiteral("DejaVu Sans"), 11);
        text.setItalic(italic);
        text.setWeight(QFont::Weight(weight));
        // The font offered to the dialog must carry a style name whose database font has the
        // text's slant and weight, and the name must not be a "Condensed" style.
        const QFont offered = kv::FontForDialog(text);
        QVERIFY(!offered.styleName().isEmpty());
        QCOMPARE(QFontDatabase::font(offered.family(), offered.styleName(), 11).style() !=
                     QFont::StyleNormal,
                 italic);
        QCOMPARE(QFontDatabase::weight(offered.family(), offered.styleName()), weight);
        QVERIFY2(!offered.styleName().contains(QStringLiteral("Condensed")),
                 qPrintable(offered.styleName()));
        // What the dialog gives back for that style: the same text, no style name left.
        const QFont back =
            kv::FontFromDialog(QFontDatabase::font(offered.family(), offered.styleName(), 11));
        QVERIFY(back.styleName().isEmpty());
        QCOMPARE(back.italic(), italic);
        QCOMPARE(int(back.weight()), weight);
        // Through the editor, OK on the offered font changes nothing of the slant.
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTextCharFormat format;
        format.setFont(text);
        ed->rve->textCursor().insertText(QStringLiteral("abc"), format);
        ed->rve->selectAll();
        TEdF::FontDialogAnswer = [](QFont &f) {
            // Acts like OK with nothing changed: it rebuilds the font from the family and style
            // name the dialog was offered.
            f = QFontDatabase::font(f.family(), f.styleName(), f.pointSize());
            return true;
        };
        QTest::mouseClick(ed->btnFont, Qt::LeftButton);
        TEdF::FontDialogAnswer = nullptr;
        QCOMPARE(formatAt(ed->rve->document(), 1).fontItalic(), italic);
        QCOMPARE(formatAt(ed->rve->document(), 1).fontWeight(), weight);
    }

    void insertPicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        // The JPEG is larger than the room at the caret and must be shrunk; the two small ones fit
        // as they are.
        QTest::newRow("jpeg shrunk") << "JPEG" << QSize(1600, 1400);
        QTest::newRow("png fits") << "PNG" << QSize(120, 90);
        // Any kind the computer reads; kept in the text as PNG.
        QTest::newRow("webp fits") << "WEBP" << QSize(120, 90);
    }
    void insertPicture()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        // The file extension is the kind in lower case, and the image is saved in that kind.
        const QString file = path("bild." + kind.toLower());
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        QVERIFY(img.save(file, kind.toLatin1()));
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "Bild: ");
        const QPoint caret = ed->rve->cursorRect().topLeft();
        const QSize client = ed->rve->viewport()->size();
        // The room is measured before inserting, from the caret's top-left and the view's size,
        // because the insertion moves the caret.
        const QSize room = kv::PictureLimits(caret, client);
        ScriptedPrompts prompts;
        prompts.file(file);
        ed->Bild1->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // Every kind of picture this computer reads is offered.
        QCOMPARE(prompts.fileDialogs.value(0).filter, kv::PictureOpenFilter());

        const QList<QTextImageFormat> found = images(ed->rve->document());
        QCOMPARE(found.size(), 1);
        // The picture's width and height are reals in the format, so they are rounded before
        // comparing with whole pixels.
        const QSize shown(qRound(found[0].width()), qRound(found[0].height()));
        QCOMPARE(shown, kv::ShrinkToFit(size, room.width(), room.height()));
        // A picture that fits keeps its size. A larger one must end up strictly inside the room,
        // yet reach at least 95 percent of it, less one pixel for rounding, in one direction.
        if (size.width() < room.width() && size.height() < room.height()) {
            QCOMPARE(shown, size);
        } else {
            QVERIFY(shown.width() < room.width() && shown.height() < room.height());
            QVERIFY(shown.width() >= room.width() * 0.95 - 1 ||
                    shown.height() >= room.height() * 0.95 - 1);
        }
        // Near the top: aligned to the absolute top.
        QVERIFY(caret.y() < 70);
        // The caret was near the top of the view, and there the picture is expected to be aligned
        // to the top.
        QCOMPARE(found[0].verticalAlignment(), QTextCharFormat::AlignTop);
        // An empty paragraph after it, and the caret there.
        const QTextDocument *doc = ed->rve->document();
        // Two paragraphs: the one holding the text and the picture, then an empty one where the
        // caret is placed.
        QCOMPARE(doc->blockCount(), 2);
        QVERIFY(doc->lastBlock().text().isEmpty());
        QCOMPARE(ed->rve->textCursor().position(), doc->characterCount() - 1);
        // Kept in its own kind through saving.
        QVERIFY(ed->Spara1Click());
        QTextDocument back;
        QVERIFY(kv::readRtfFile(ed->Request().fileName, &back));
        const QList<QTextImageFormat> read = images(&back);
        QCOMPARE(read.size(), 1);
        const QByteArray bytes = read[0].property(kv::RtfPictureBytes).toByteArray();
        // The saved bytes must begin with the JPEG start marker for the JPEG row and with the PNG
        // signature otherwise, since the WEBP picture is kept as PNG.
        QVERIFY(bytes.startsWith(kind == "JPEG" ? QByteArray("\xFF\xD8") : QByteArray("\x89PNG")));
        // The stored picture decodes at the size it was shown with, not at the file's original
        // size.
        QCOMPARE(QImage::fromData(bytes).size(), shown);
    }

    // A text's picture carries no mark for turning: a photo the camera marked as turned is
    // stored turned, its bytes upright whatever reads them.
    void turnedPhotoStoredTurned()
    {
        const QString file = path(QStringLiteral("vriden.jpg"));
        QVERIFY(WriteFile(file, TurnedPhotoJpeg()));
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        ScriptedPrompts prompts;
        prompts.file(file);
        ed->Bild1->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QList<QTextImageFormat> found = images(ed->rve->document());
        QCOMPARE(found.size(), 1);
        // Taller than wide after insertion, so the turn mark was applied when the photo was read.
        QVERIFY(found[0].height() > found[0].width());
        QByteArray bytes = found[0].property(kv::RtfPictureBytes).toByteArray();
        QBuffer buffer(&bytes);
        QImageReader plain(&buffer);
        // The reader is told to ignore any orientation mark. The bytes must still look upright, so
        // the turn is in the pixels themselves.
        plain.setAutoTransform(false);
        QVERIFY(SeenUpright(plain.read()));
    }

    void pictureAtRightEdge()
    {
        const QString file = path("kant.png");
        QImage img(900, 300, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QVERIFY(img.save(file));
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        // The window is made narrower than the page; QTRY_VERIFY below waits until the view has
        // followed the new size.
        ed->resize(420, 500);
        // The text view follows the window (it was wider before).
        QTRY_VERIFY(ed->rve->viewport()->width() < 420);
        // A picture wider than the page (as another word processor may leave one) puts
        // the caret beyond the view's right edge; scrolled, it stands 5 pixels inside.
        QImage wide(1000, 40, QImage::Format_RGB32);
        // The wide picture is written to PNG bytes in memory and inserted straight into the
        // document, without the picture command.
        wide.fill(Qt::gray);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(wide.save(&buf, "PNG"));
        QTextCursor c = ed->rve->textCursor();
        c.insertImage(kv::rtfPictureFormat(ed->rve->document(), png));
        ed->rve->setTextCursor(c);
        const QSize client = ed->rve->viewport()->size();
        QScrollBar *bar = ed->rve->horizontalScrollBar();
        // Scrolls by the difference between the caret's x and a point 5 pixels inside the right
        // edge. If the caret were at 500 with a 400-wide view, the bar would move by 105.
        bar->setValue(bar->value() + ed->rve->cursorRect().x() - (client.width() - 5));
        const QPoint caret = ed->rve->cursorRect().topLeft();
        // The caret must be no more than 10 pixels from the view's right edge before the picture
        // command runs.
        QVERIFY2(
            client.width() - caret.x() - 10 <= 0,
            qPrintable(QStringLiteral("caret at %1 of %2").arg(caret.x()).arg(client.width())));
        ScriptedPrompts prompts;
        prompts.file(file);
        ed->Bild1->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The wide picture comes first in document order; mid(1) keeps only the newly inserted
        // one.
        const QList<QTextImageFormat> found = images(ed->rve->document()).mid(1);
        QCOMPARE(found.size(), 1);
        // A 900x300 picture shrunk to the room left beside the caret at the edge. It is narrower
        // than the view less 10, yet at least 95 percent of that width, and it keeps its 3:1
        // shape.
        QVERIFY(found[0].width() < client.width() - 10);
        QVERIFY(found[0].width() >= (client.width() - 10) * 0.95 - 1);
        QCOMPARE(qRound(found[0].height()), qRound(found[0].width() / 3));
    }

    void unreadablePicture()
    {
        const QString file = path("trasig.jpg");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file holds text, not picture data, though its name ends in .jpg.
        f.write("inte en bild");
        f.close();
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "kvar");
        ScriptedPrompts prompts;
        // An error box is expected, naming the file's full path.
        prompts.file(file).box(QStringLiteral("Kan inte läsa in bilden ") + file);
        ed->Bild1->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.boxes.last().title, QStringLiteral("Error"));
        // The text stays as it was, and no picture is added.
        QCOMPARE(ed->rve->toPlainText(), QStringLiteral("kvar"));
        QVERIFY(images(ed->rve->document()).isEmpty());
    }

    void printHeading()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        // The print heading is built when the editor opens, in a widget that stays hidden.
        QVERIFY(ed->Header->isHidden());
        const QTextDocument *hd = ed->Header->document();
        QVERIFY(!HeadingIsEmpty(hd));
        // The heading is a one-row, two-column table with border 2, and it is the first child
        // frame of the heading document.
        QTextTable *table = qobject_cast<QTextTable *>(hd->rootFrame()->childFrames().value(0));
        QVERIFY(table);
        QCOMPARE(table->rows(), 1);
        QCOMPARE(table->columns(), 2);
        QCOMPARE(table->format().border(), 2.0);
        // The right cell holds two blank lines, then the heading text built from the request's
        // name.
        const QTextTableCell cell = table->cellAt(0, 1);
        QTextCursor c = cell.firstCursorPosition();
        c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        QCOMPARE(c.selection().toPlainText(),
                 QStringLiteral(" \n \nTexter som handlar om Allmänna texter om Anna"));
        // The last character of the right cell gives the heading's style: 20 points, italic and
        // bold.
        const QTextCharFormat f = cell.lastCursorPosition().charFormat();
        QCOMPARE(f.fontPointSize(), 20.0);
        QVERIFY(f.fontItalic());
        QCOMPARE(f.fontWeight(), int(QFont::Bold));
        // 35 mm high without a portrait.
        QVERIFY(hd->size().height() >= kv::MmToPixels(35, ed->logicalDpiX()));
        // A null document and a document without content both count as an empty heading.
        QVERIFY(HeadingIsEmpty(nullptr));
        QTextDocument empty;
        QVERIFY(HeadingIsEmpty(&empty));
    }

    void printHeadingWithPortrait()
    {
        const QString portrait = path("portrait.jpg");
        QImage img(90, 120, QImage::Format_RGB32);
        img.fill(Qt::darkRed);
        QVERIFY(img.save(portrait, "JPEG"));
        // The editor is built with a portrait path and is never shown; BuildPrintHeading is called
        // directly.
        TEdF ed({QStringLiteral("Anna"), newFile(), portrait});
        ed.BuildPrintHeading();
        const QTextDocument *hd = ed.Header->document();
        auto *table = qobject_cast<QTextTable *>(hd->rootFrame()->childFrames().value(0));
        QVERIFY(table);
        const QList<QTextImageFormat> pictures = images(hd);
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures[0].verticalAlignment(), QTextCharFormat::AlignTop);
        // The first column's width constraint equals the portrait's 90-pixel width.
        QCOMPARE(table->format().columnWidthConstraints().value(0).rawValue(), 90.0);
        const QTextTableCell cell = table->cellAt(0, 1);
        QTextCursor c = cell.firstCursorPosition();
        c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        // With a portrait the right cell has one blank line fewer before the heading text.
        QCOMPARE(c.selection().toPlainText(), QStringLiteral(" \nTexter som handlar om Anna"));
    }

    void closeWithoutTyping()
    {
        // The file's folder is created first, so saving on close can succeed.
        const QString file = path("ny/Text.txt");
        QVERIFY(QDir().mkpath(path("ny")));
        // All checks on the window run in the driver's callback, which gets the widget named "EdF"
        // and closes it untouched. After OpenTextEditor returns, the file must exist as RTF with
        // no text, so closing without typing still writes the file.
        ModalDriver driver(QStringLiteral("EdF"), [](QWidget *w) {
            auto *ed = qobject_cast<TEdF *>(w);
            QVERIFY(ed && ed->rve->document()->isEmpty());
            // The window title is the heading name from the request, exactly as given.
            QCOMPARE(ed->windowTitle(), QStringLiteral("Bröllop \\ Anna"));
            QVERIFY(!ed->Saved());
            ed->close();
        });
        QVERIFY(OpenTextEditor({QStringLiteral("Bröllop \\ Anna"), file, QString()}));
        QVERIFY(driver.appeared());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("{\\rtf1"));
        QTextDocument back;
        QVERIFY(kv::readRtfFile(file, &back));
        QVERIFY(back.toPlainText().isEmpty());
    }

    void failedSaveKeepsWindow()
    {
        // The folder does not exist, so the first save on close must fail.
        const QString folder = path("saknas");
        const QString file = folder + "/Text.txt";
        ScriptedPrompts prompts;
        // One message box is expected, for the failed save.
        prompts.box(QString());
        bool stayed = false;
        bool savedAfterFailure = true;
        ModalDriver driver(QStringLiteral("EdF"), [&](QWidget *w) {
            auto *ed = qobject_cast<TEdF *>(w);
            QTest::keyClicks(ed->rve, "Viktigt");
            ed->close();
            // After the failed close the window must still be visible and Saved() false. Then the
            // folder is created, and the second close saves "Viktigt".
            stayed = ed->isVisible();
            savedAfterFailure = ed->Saved();
            QDir().mkpath(folder);
            ed->close();
        });
        QVERIFY(OpenTextEditor({QStringLiteral("Anna"), file, QString()}));
        QVERIFY(driver.appeared());
        QVERIFY(stayed);
        QVERIFY(!savedAfterFailure);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The box text starts with a fixed message followed by "\n\r", and more text must follow
        // after it.
        QVERIFY(
            prompts.log.value(0).startsWith(QStringLiteral("box: Texten kunde inte sparas\n\r")));
        QVERIFY(prompts.log.value(0).size() >
                QStringLiteral("box: Texten kunde inte sparas\n\r").size());
        QTextDocument back;
        QVERIFY(kv::readRtfFile(file, &back));
        QCOMPARE(back.toPlainText(), QStringLiteral("Viktigt"));
    }

    // Lists, a table, a colour and an indent, made with the toolbar as a user makes them,
    // are in the file on disk, read back alike, and come back when the text is opened again.
    // Typing goes on in the font of the text where the caret is: after an empty line, in
    // a new list and in a new table's cells alike.
    void typingKeepsTheTextsFont_data()
    {
        QTest::addColumn<QString>("how");
        // How the caret gets to the place where "Sedan" is typed: two Enters, two Enters from the
        // end where the editor opened, Enter and then a numbered list, or Enter and then a new
        // table.
        QTest::newRow("after two Enter") << "enter";
        QTest::newRow("at the end, where the editor opens") << "end";
        QTest::newRow("in a numbered list") << "list";
        QTest::newRow("in a table") << "table";
    }
    void typingKeepsTheTextsFont()
    {
        QFETCH(QString, how);
        QTextDocument source;
        QTextCursor c(&source);
        QTextCharFormat sans;
        sans.setFontFamilies({QStringLiteral("DejaVu Sans")});
        sans.setFontPointSize(11);
        c.insertText(QStringLiteral("Född i Tranås."), sans);
        const QString file = newFile();
        QVERIFY(kv::writeRtfFile(&source, file));
        auto ed = openEditor(file);
        QVERIFY(ed);
        QTextEdit *rve = ed->rve;
        // Every row except "end" moves the caret back before the added blank. The "end" row types
        // from where the editor left the caret.
        if (how != QLatin1String("end")) {
            QTextCursor end = rve->textCursor();
            end.movePosition(QTextCursor::End);
            end.movePosition(QTextCursor::PreviousCharacter); // before the added blank
            rve->setTextCursor(end);
        }
        // The first Enter is common to all rows; the second step differs by row.
        QTest::keyClick(rve, Qt::Key_Return);
        if (how == QLatin1String("enter") || how == QLatin1String("end"))
            QTest::keyClick(rve, Qt::Key_Return);
        else if (how == QLatin1String("list"))
            QTest::mouseClick(ed->btnNumbers, Qt::LeftButton);
        else {
            ModalDriver driver(QStringLiteral("Tabell"), [](QWidget *w) {
                // The table dialog is confirmed with its defaults.
                w->findChild<QPushButton *>(QStringLiteral("OkKnapp"))->click();
            });
            ed->Tabell1->trigger();
            QVERIFY(driver.appeared());
            QVERIFY(rve->textCursor().currentTable());
        }
        QTest::keyClicks(rve, QStringLiteral("Sedan"));
        const QTextCharFormat typed = rve->textCursor().charFormat();
        // The typed text's first font family must be the document's font; on failure the message
        // shows the families and the family the font resolves to.
        QVERIFY2(typed.fontFamilies().toStringList().value(0) == QStringLiteral("DejaVu Sans"),
                 qPrintable(typed.fontFamilies().toStringList().join(u',') + QLatin1Char('|') +
                            typed.font().family()));
        QCOMPARE(typed.fontPointSize(), 11.0);
        // Only the typing takes the font: the caret put in an empty paragraph without a font
        // of its own changes nothing in the text.
        QTextCursor added(rve->document());
        added.movePosition(QTextCursor::End);
        // Two empty paragraphs with empty formats are added, then "Slut" in the document's font.
        // The caret goes into the second empty paragraph, the one just before "Slut".
        added.insertBlock(QTextBlockFormat(), QTextCharFormat());
        added.insertBlock(QTextBlockFormat(), QTextCharFormat());
        added.insertText(QStringLiteral("Slut"), sans);
        // The document is marked unmodified and the undo count taken, so the test can see that
        // placing the caret changes neither.
        rve->document()->setModified(false);
        const int undoSteps = rve->document()->availableUndoSteps();
        QTextCursor empty(rve->document()->lastBlock().previous());
        QVERIFY(empty.block().text().isEmpty());
        QVERIFY(!empty.blockCharFormat().hasProperty(QTextFormat::FontFamilies));
        rve->setTextCursor(empty);
        QVERIFY(!rve->document()->isModified());
        QCOMPARE(rve->document()->availableUndoSteps(), undoSteps);
        // The typing format shown at that caret still names the document's font, even though the
        // paragraph has none of its own.
        QCOMPARE(rve->currentCharFormat().fontFamilies().toStringList().value(0),
                 QStringLiteral("DejaVu Sans"));
    }

    void paragraphToolsSurviveSaving()
    {
        const QString file = newFile();
        auto ed = openEditor(file);
        QVERIFY(ed);
        QTextEdit *rve = ed->rve;
        QTest::keyClicks(rve, "Att packa");
        QTest::keyClick(rve, Qt::Key_Return);
        // The position at the start of the second paragraph. The selection below starts one past
        // it, inside "tält", and ends after "kåsa", so it touches the three item paragraphs.
        const int listStart = rve->textCursor().position();
        rve->insertPlainText(QStringLiteral("tält"));
        QTest::keyClick(rve, Qt::Key_Return);
        rve->insertPlainText(QStringLiteral("sovsäck"));
        QTest::keyClick(rve, Qt::Key_Return);
        rve->insertPlainText(QStringLiteral("kåsa"));
        select(rve, listStart + 1, rve->textCursor().position());
        QTest::mouseClick(ed->btnBullets, Qt::LeftButton);
        // Enter goes on in the list; the button again ends it.
        QTextCursor end = rve->textCursor();
        end.movePosition(QTextCursor::End);
        rve->setTextCursor(end);
        // Enter at the end of the list makes a new item; the button then removes the list from
        // that empty paragraph, and "Dagar" is typed there as a plain paragraph.
        QTest::keyClick(rve, Qt::Key_Return);
        QVERIFY(rve->textCursor().block().textList());
        QTest::mouseClick(ed->btnBullets, Qt::LeftButton);
        QVERIFY(!rve->textCursor().block().textList());
        QTest::keyClicks(rve, "Dagar");
        QTest::keyClick(rve, Qt::Key_Return);
        // The numbered list starts on an empty paragraph; the second click, on the empty paragraph
        // after "lördag", ends it.
        QTest::mouseClick(ed->btnNumbers, Qt::LeftButton);
        QTest::keyClicks(rve, "fredag");
        QTest::keyClick(rve, Qt::Key_Return);
        rve->insertPlainText(QStringLiteral("lördag"));
        QTest::keyClick(rve, Qt::Key_Return);
        QTest::mouseClick(ed->btnNumbers, Qt::LeftButton);
        QTest::keyClicks(rve, "Indraget stycke");
        // Two indents and one outdent leave one level, which describe shows as margin 40. The
        // paragraph after Enter starts with that level, and the outdent takes it back to 0.
        QTest::mouseClick(ed->btnIndent, Qt::LeftButton);
        QTest::mouseClick(ed->btnIndent, Qt::LeftButton);
        QTest::mouseClick(ed->btnOutdent, Qt::LeftButton);
        QTest::keyClick(rve, Qt::Key_Return);
        QTest::mouseClick(ed->btnOutdent, Qt::LeftButton);
        // The colour hook answers like the dialog with OK and the colour (200, 0, 0). It is set
        // only while btnColor is clicked, after "Varning: ", so only "röd text" typed afterwards
        // takes the colour, #c80000.
        TEdF::ColorDialogAnswer = [](QColor &c) {
            c = QColor(200, 0, 0);
            return true;
        };
        QTest::keyClicks(rve, "Varning: ");
        QTest::mouseClick(ed->btnColor, Qt::LeftButton);
        TEdF::ColorDialogAnswer = nullptr;
        rve->insertPlainText(QStringLiteral("röd text"));
        // The table dialog gets 2 rows and 3 columns and is confirmed.
        ModalDriver driver(QStringLiteral("Tabell"), [](QWidget *w) {
            w->findChild<QSpinBox *>(QStringLiteral("Rader"))->setValue(2);
            w->findChild<QSpinBox *>(QStringLiteral("Kolumner"))->setValue(3);
            w->findChild<QPushButton *>(QStringLiteral("OkKnapp"))->click();
        });
        QTest::mouseClick(ed->btnTable, Qt::LeftButton);
        QVERIFY(driver.appeared());
        QTextTable *table = rve->textCursor().currentTable();
        QVERIFY(table);
        const QStringList cells{"Namn", "Född", "Ort", "Anna", "1952", "Umeå"};
        for (int i = 0; i < cells.size(); ++i) {
            // Cell i is row i / 3 and column i % 3, so the six texts fill the rows in order.
            rve->setTextCursor(table->cellAt(i / 3, i % 3).firstCursorPosition());
            rve->insertPlainText(cells.at(i));
        }

        const QStringList expected{
            "paragraph margin 0: Att packa",
            "bullet 1 margin 0: tält",
            "bullet 2 margin 0: sovsäck",
            "bullet 3 margin 0: kåsa",
            "paragraph margin 0: Dagar",
            "number 1 margin 0: fredag",
            "number 2 margin 0: lördag",
            "paragraph margin 40: Indraget stycke",
            "paragraph margin 0: Varning: röd text",
            "  colour #c80000: röd text",
            "table 2x3 border yes: Namn|Född|Ort|Anna|1952|Umeå",
        };
        QCOMPARE(describe(rve->document()), expected);
        // Closing saves to the file; close() returns true once the window has closed.
        QVERIFY(ed->close());

        // The bytes on disk: RTF's own words for lists, tables, colours and indents, which
        // any word processor reads.
        const QByteArray rtf = ReadFile(file);
        // These are RTF control words for the list table, the two lists, table rows and cell
        // edges, a foreground colour, the colour-table entry for the chosen red, and a left indent
        // given in twips.
        for (const char *word : {"\\listtable", "\\ls1", "\\ls2", "\\trowd", "\\cellx", "\\cf",
                                 "\\red200\\green0\\blue0", "\\li600"})
            QVERIFY2(rtf.contains(word), word);
        QTextDocument back;
        QVERIFY(kv::readRtfFile(file, &back));
        // A fresh document read from the file must give the same description as the editor did.
        QCOMPARE(describe(&back), expected);

        // Opened again and saved again: still the same.
        auto again = openEditor(file);
        QVERIFY(again);
        // Opened again in a new editor and closed again, which saves a second time; the result is
        // read once more.
        QCOMPARE(describe(again->rve->document()), expected);
        QVERIFY(again->close());
        QTextDocument third;
        QVERIFY(kv::readRtfFile(file, &third));
        QCOMPARE(describe(&third), expected);
    }

    // The table dialog: Cancel inserts nothing; the size asked for is offered next time.
    void tableDialog()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        QTest::keyClicks(ed->rve, "text");
        int offeredRows = 0, offeredColumns = 0;
        {
            // Each driver lives in its own block, so the first one is gone before the second is
            // created.
            ModalDriver driver(QStringLiteral("Tabell"), [&](QWidget *w) {
                // The first dialog asks for 4 rows and 2 columns and confirms.
                QCOMPARE(w->windowTitle(), QStringLiteral("Infoga tabell"));
                w->findChild<QSpinBox *>(QStringLiteral("Rader"))->setValue(4);
                w->findChild<QSpinBox *>(QStringLiteral("Kolumner"))->setValue(2);
                w->findChild<QPushButton *>(QStringLiteral("OkKnapp"))->click();
            });
            ed->Tabell1->trigger();
            QVERIFY(driver.appeared());
        }
        QTextTable *table = ed->rve->textCursor().currentTable();
        QVERIFY(table);
        QCOMPARE(table->rows(), 4);
        QCOMPARE(table->columns(), 2);
        // The paragraph with text stays whole before the table.
        QCOMPARE(ed->rve->document()->firstBlock().text(), QStringLiteral("text"));
        const QString before = ed->rve->document()->toPlainText();
        {
            ModalDriver driver(QStringLiteral("Tabell"), [&](QWidget *w) {
                // The second dialog only reads the values it offers and is cancelled.
                offeredRows = w->findChild<QSpinBox *>(QStringLiteral("Rader"))->value();
                offeredColumns = w->findChild<QSpinBox *>(QStringLiteral("Kolumner"))->value();
                w->findChild<QPushButton *>(QStringLiteral("AvbrytKnapp"))->click();
            });
            QTest::mouseClick(ed->btnTable, Qt::LeftButton);
            QVERIFY(driver.appeared());
        }
        QCOMPARE(offeredRows, 4);
        QCOMPARE(offeredColumns, 2);
        QCOMPARE(ed->rve->document()->toPlainText(), before);
        // Counts the tables among the root frame's children; the cancelled dialog must not have
        // added a second one.
        int tables = 0;
        for (auto it = ed->rve->document()->rootFrame()->begin(); !it.atEnd(); ++it)
            tables += qobject_cast<QTextTable *>(it.currentFrame()) ? 1 : 0;
        QCOMPARE(tables, 1);
    }

    // The colour dialog cancelled changes nothing; a colour chosen colours the selection.
    void textColour()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        ed->rve->insertPlainText(QStringLiteral("blå och svart"));
        select(ed->rve, 0, 3);
        // A hook that returns false acts as Cancel: the selection gets no foreground property at
        // all.
        TEdF::ColorDialogAnswer = [](QColor &) { return false; };
        QTest::mouseClick(ed->btnColor, Qt::LeftButton);
        QVERIFY(!formatAt(ed->rve->document(), 1).hasProperty(QTextFormat::ForegroundBrush));
        TEdF::ColorDialogAnswer = [](QColor &c) {
            c = QColor(Qt::blue);
            return true;
        };
        select(ed->rve, 0, 3);
        // This time the menu action is used instead of the button. Position 6 is in "och", outside
        // the selection "blå", and must stay without colour.
        ed->Textfarg1->trigger();
        TEdF::ColorDialogAnswer = nullptr;
        QCOMPARE(formatAt(ed->rve->document(), 1).foreground().color(), QColor(Qt::blue));
        QVERIFY(!formatAt(ed->rve->document(), 6).hasProperty(QTextFormat::ForegroundBrush));
        // Undo takes it back.
        ed->mitUndo->trigger();
        QVERIFY(formatAt(ed->rve->document(), 1).foreground().color() != QColor(Qt::blue));
    }

    // The toolbar and the Format menu carry the tools, with Swedish names.
    void toolsHaveNames()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        // Each button is paired with the Swedish tooltip it must carry, in toolbar order.
        const QList<QPair<QToolButton *, QString>> tools{
            {ed->btnBullets, "Punktlista"},    {ed->btnNumbers, "Numrerad lista"},
            {ed->btnOutdent, "Minska indrag"}, {ed->btnIndent, "Öka indrag"},
            {ed->btnTable, "Tabell …"},        {ed->btnColor, "Textfärg …"}};
        // Walks the buttons from btnFont onward. Each left edge must lie beyond the previous right
        // edge, and the last right edge must stay inside Panel1.
        int left = ed->btnFont->geometry().right();
        for (const auto &[button, name] : tools) {
            QCOMPARE(button->toolTip(), name);
            QVERIFY(button->isVisible());
            QVERIFY(button->geometry().left() > left); // side by side, none hidden
            left = button->geometry().right();
        }
        QVERIFY(left < ed->Panel1->width());
        QCOMPARE(labels(ed->Format1), (QStringList{"Punktlista", "Numrerad lista", "Minska indrag",
                                                   "Öka indrag", "Textfärg …"}));
        QCOMPARE(labels(ed->Infoga1), (QStringList{"Bild", "Epostadress", "Hemsida", "Tabell …"}));
    }

    // The right-click menu is in Swedish, says what can be done, and does it.
    void rightClickMenu()
    {
        auto ed = openEditor(newFile());
        QVERIFY(ed);
        ed->rve->insertPlainText(QStringLiteral("ett två tre"));
        // What a real right click opens.
        QStringList shown;
        // A zero-time shot fires while the menu opened by the event is running. It records the
        // labels of the active popup and closes it, so that sendEvent returns.
        QTimer::singleShot(0, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = labels(menu);
                menu->close();
            }
        });
        const QPoint at = ed->rve->cursorRect().center();
        // A real context-menu event, sent to the viewport at the caret's centre, with the matching
        // global position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, ed->rve->viewport()->mapToGlobal(at));
        QApplication::sendEvent(ed->rve->viewport(), &event);
        QCOMPARE(shown,
                 (QStringList{"Ångra", "Gör om", "-", "Klipp ut", "Kopiera", "Klistra in",
                              "Ta bort", "-", "Markera allt", "-", "Punktlista", "Numrerad lista",
                              "Öka indrag", "Minska indrag", "Textfärg …", "Tabell …"}));

        // Finds an item by its exact label, or nullptr; the calls below use the result directly.
        const auto item = [](QMenu *menu, const QString &text) -> QAction * {
            for (QAction *a : menu->actions())
                if (a->text() == text)
                    return a;
            return nullptr;
        };
        // The caller owns the built menu. A new one is built before each use below.
        std::unique_ptr<QMenu> menu(ed->BuildContextMenu());
        // After the insert there is something to undo, nothing to redo and no selection to copy.
        QVERIFY(item(menu.get(), "Ångra")->isEnabled());
        QVERIFY(!item(menu.get(), "Gör om")->isEnabled());
        QVERIFY(!item(menu.get(), "Kopiera")->isEnabled());
        QCOMPARE(item(menu.get(), "Ångra")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
        // Ta bort takes the selection away; Markera allt selects everything.
        select(ed->rve, 4, 8);
        menu.reset(ed->BuildContextMenu());
        QVERIFY(item(menu.get(), "Klipp ut")->isEnabled());
        item(menu.get(), "Ta bort")->trigger();
        QCOMPARE(ed->rve->toPlainText(), QStringLiteral("ett tre"));
        menu.reset(ed->BuildContextMenu());
        item(menu.get(), "Markera allt")->trigger();
        QCOMPARE(ed->rve->textCursor().selectedText(), QStringLiteral("ett tre"));
        menu.reset(ed->BuildContextMenu());
        // Numbered list and then Undo show that the menu's items act on the document and that undo
        // takes the list back.
        item(menu.get(), "Numrerad lista")->trigger();
        QVERIFY(ed->rve->document()->firstBlock().textList());
        menu.reset(ed->BuildContextMenu());
        item(menu.get(), "Ångra")->trigger();
        QVERIFY(!ed->rve->document()->firstBlock().textList());

        // In a table, rows and columns can be added and taken away.
        QTextCursor c = ed->rve->textCursor();
        c.movePosition(QTextCursor::End);
        // A 2x2 table is put at the end and the caret placed in row 1, column 0, inside it.
        QTextTable *table = kv::InsertTable(c, 2, 2);
        ed->rve->setTextCursor(table->cellAt(1, 0).firstCursorPosition());
        menu.reset(ed->BuildContextMenu());
        // The first 16 labels are the ordinary menu; inside a table, five more follow.
        QCOMPARE(labels(menu.get()).mid(16), (QStringList{"-", "Lägg till rad", "Lägg till kolumn",
                                                          "Ta bort raden", "Ta bort kolumnen"}));
        // The same menu is used for three triggers in a row: a row and a column are added, then
        // the caret's column is removed.
        item(menu.get(), "Lägg till rad")->trigger();
        item(menu.get(), "Lägg till kolumn")->trigger();
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->columns(), 3);
        // The columns stay equally wide.
        for (const QTextLength &w : table->format().columnWidthConstraints())
            QCOMPARE(w.rawValue(), 100.0 / 3);
        item(menu.get(), "Ta bort kolumnen")->trigger();
        QCOMPARE(table->columns(), 2);
    }

    // F1 opens the help at the part about texts; without a way to show it nothing happens.
    void helpKey()
    {
        QList<QWidget *> asked;
        // The request's fourth value is a callback that gets the editor widget when help is asked
        // for.
        EditorRequest request{QStringLiteral("Anna"), newFile(), QString(),
                              [&](QWidget *w) { asked.append(w); }};
        TEdF ed(request);
        ed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ed));
        // F1 must call the callback once, with this editor.
        QTest::keyClick(ed.rve, Qt::Key_F1);
        QCOMPARE(asked, (QList<QWidget *>{&ed}));
        auto plain = openEditor(newFile());
        QVERIFY(plain);
        // An editor built without the callback stays open on F1, and the earlier list does not
        // grow.
        QTest::keyClick(plain->rve, Qt::Key_F1);
        QVERIFY(plain->isVisible());
        QCOMPARE(asked.size(), 1);
    }

    void escapeDoesNotClose()
    {
        auto ed = openEditor(path("esc.txt"));
        QVERIFY(ed);
        // Escape must not close the window, and since nothing was closed, no file is written.
        QTest::keyClick(ed->rve, Qt::Key_Escape);
        QVERIFY(ed->isVisible());
        QVERIFY(!QFile::exists(path("esc.txt")));
    }
};

// Creates the application and runs each private slot of TestEditor as a test, the _data slots
// supplying the rows.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
