// The editor's rules without a window: shrinking pictures, address checks, picture room
// at the caret, zoom texts, lists, indents, tables and the right-click menu.

#include "EditorRules.h"
#include "KvRtf.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

namespace
{
// Each paragraph as "<list kind><item number>:<text>" ("-" outside a list) with its margin.
QStringList paragraphs(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString list = QStringLiteral("-");
        // Decimal lists show as "n" and every other style as "b"; itemNumber counts from 0, so the
        // first item of a list reads 1.
        if (const QTextList *l = b.textList())
            list = (l->format().style() == QTextListFormat::ListDecimal ? QStringLiteral("n")
                                                                        : QStringLiteral("b")) +
                   QString::number(l->itemNumber(b) + 1);
        // The margin column adds the block indent times 1000 to the left margin, so a margin of 40
        // reads "40" while an indent of 1 would read "1040". A change made through the block's
        // indent can never pass for one made through its margin.
        out << QStringLiteral("%1:%2:%3")
                   .arg(list)
                   .arg(b.blockFormat().leftMargin() + b.blockFormat().indent() * 1000)
                   .arg(b.text());
    }
    return out;
}

// The cursor over paragraphs `first` to `last` (0-based), or at the start of `first`.
QTextCursor over(QTextDocument &doc, int first, int last = -1)
{
    QTextCursor c(&doc);
    // With no `last`, the cursor sits one position past the start of `first` with nothing
    // selected; for the one-letter paragraphs used here, that is the paragraph's end.
    c.setPosition(doc.findBlockByNumber(first).position() + (last < 0 ? 1 : 0));
    if (last >= 0)
        c.setPosition(doc.findBlockByNumber(last).position() + 1, QTextCursor::KeepAnchor);
    return c;
}
} // namespace

// A QtTest class: each private slot is one test, and a slot ending in _data supplies the rows that
// QFETCH reads in the test of the same name.
class TestEditorRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shrinkToFit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QSize>("expected");
        // Five 5 % steps: 386.9, the first size strictly inside both limits.
        QTest::newRow("500x500 in 400x600")
            << QSize(500, 500) << QSize(400, 600) << false << QSize(387, 387);
        // A picture exactly as big as the room counts as fitting and comes back unchanged, with no
        // 5 % step taken.
        QTest::newRow("exactly the room")
            << QSize(400, 600) << QSize(400, 600) << false << QSize(400, 600);
        // 3 steps leave 600.1, not below 600; the fourth gives 81.45 x 570.2.
        QTest::newRow("too high only")
            << QSize(100, 700) << QSize(400, 600) << false << QSize(81, 570);
        // 18 steps: 99.31 x 39.72; truncated for the picture page, rounded here.
        QTest::newRow("truncating") << QSize(250, 100) << QSize(100, 100) << true << QSize(99, 39);
        // Same 18 steps as the row above; only the height differs, where 39.72 rounds up to 40 but
        // truncation gave 39.
        QTest::newRow("rounding") << QSize(250, 100) << QSize(100, 100) << false << QSize(99, 40);
    }
    void shrinkToFit()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, room);
        QFETCH(bool, truncate);
        QFETCH(QSize, expected);
        // The room is passed as separate width and height, and the truncate column picks the
        // rounding mode.
        QCOMPARE(
            kv::ShrinkToFit(picture, room.width(), room.height(),
                            truncate ? kv::ShrinkRounding::Truncate : kv::ShrinkRounding::Round),
            expected);
    }

    void emailAddress_data()
    {
        // The rows expect an address to need an at sign followed somewhere by a full stop,
        // whatever stands before the at sign.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "anna@exempel.se" << true;
        QTest::newRow("no full stop after at") << "anna.berg@exempel" << false;
        QTest::newRow("no at sign") << "anna.exempel.se" << false;
        QTest::newRow("anything before at") << "a b.c@d.e" << true;
        // A full stop directly after the at sign is still accepted, so these rows only need some
        // full stop after it.
        QTest::newRow("full stop right after at") << "x@.y" << true;
    }
    void emailAddress()
    {
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        QCOMPARE(kv::IsEmailAddress(answer), accepted);
    }

    void webAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("www gets http") << "www.kvistal.se"
                                       << "http://www.kvistal.se" << true;
        QTest::newRow("https kept") << "https://kvistal.se"
                                    << "https://kvistal.se" << true;
        // The completion leaves this text unprefixed, yet the check refuses it: a beginning that
        // is not at the start of the text does not count.
        QTest::newRow("http later refused") << "x http://kvistal.se"
                                            << "x http://kvistal.se" << false;
        QTest::newRow("capitals") << "HTTP://KVISTAL.SE"
                                  << "http://HTTP://KVISTAL.SE" << true;
        // A name with no full stop is completed and accepted, so the check does not ask for a full
        // stop.
        QTest::newRow("bare name") << "kvistal"
                                   << "http://kvistal" << true;
    }
    void webAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        // Each row runs the completion first and then checks its result, the order in which an
        // entered answer is handled.
        QCOMPARE(kv::CompleteWebAddress(answer), target);
        QCOMPARE(kv::IsWebAddress(target), accepted);
    }

    void beginningsNeedMore_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        // A known beginning alone is refused: at least one character must follow it.
        QTest::newRow("only the beginning") << "http://" << false;
        QTest::newRow("one more") << "http://a" << true;
        // The check accepts ftp. written in capitals.
        QTest::newRow("ftp.") << "FTP.sunet.se" << true;
        QTest::newRow("mailto") << "mailto:x" << true;
        // A misspelt beginning gives no known start, so the address is refused.
        QTest::newRow("none") << "htp://a" << false;
    }
    void beginningsNeedMore()
    {
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QCOMPARE(kv::IsWebAddress(target), accepted);
    }

    void pictureRoom_data()
    {
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<int>("alignment");
        const QSize client(800, 600);
        // Against an 800 x 600 view, the width is what lies right of the caret less 10: 800 - 0 -
        // 10 = 790. Near the top or bottom, the height limit is 1130.
        QTest::newRow("30 from top")
            << QPoint(0, 30) << QSize(790, 1130) << int(QTextCharFormat::AlignTop);
        QTest::newRow("30 from bottom")
            << QPoint(100, 570) << QSize(690, 1130) << int(QTextCharFormat::AlignBaseline);
        // In the middle of the view the room is 800 - 300 - 10 = 490 wide and 590 high, and the
        // picture is centred on the line.
        QTest::newRow("middle") << QPoint(300, 300) << QSize(490, 590)
                                << int(QTextCharFormat::AlignMiddle);
        // No width left at the right edge: the width at the left edge.
        QTest::newRow("right edge")
            << QPoint(795, 300) << QSize(790, 590) << int(QTextCharFormat::AlignMiddle);
        // 800 - 790 - 10 leaves 0; no width counts as none left, so the left-edge width 790 is
        // used, as in the row above.
        QTest::newRow("exactly 10 left")
            << QPoint(790, 300) << QSize(790, 590) << int(QTextCharFormat::AlignMiddle);
    }
    void pictureRoom()
    {
        QFETCH(QPoint, caret);
        QFETCH(QSize, room);
        QFETCH(int, alignment);
        // The limits depend on the caret point and the client size; the alignment depends only on
        // the caret's height and the view's 600 pixels.
        QCOMPARE(kv::PictureLimits(caret, QSize(800, 600)), room);
        QCOMPARE(kv::PictureVerticalAlignment(caret.y(), 600), alignment);
    }

    // A view only 40 high still yields a height limit of 70.
    void smallViewHeight()
    {
        // maxH never drops below 70.
        QCOMPARE(kv::PictureLimits(QPoint(0, 20), QSize(300, 40)).height(), 70);
    }

    void zoomText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("percent");
        // Accepted zooms run from 10 to 500 inclusive, with at most one % straight after the
        // digits and blanks trimmed at the ends. Every other text gives 0, which stands for
        // refusal.
        QTest::newRow("80%") << "80%" << 80;
        QTest::newRow("500") << "500" << 500;
        QTest::newRow("blanks around") << " 80 " << 80;
        QTest::newRow("10") << "10" << 10;
        // 9 lies below the lowest zoom and 501 above the highest, so both give 0.
        QTest::newRow("9%") << "9%" << 0;
        QTest::newRow("501") << "501" << 0;
        QTest::newRow("blank before %") << "80 %" << 0;
        QTest::newRow("two %") << "80%%" << 0;
        QTest::newRow("words") << "stor" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void zoomText()
    {
        QFETCH(QString, text);
        QFETCH(int, percent);
        QCOMPARE(kv::ZoomPercentFromText(text), percent);
    }

    // A list button makes the paragraphs one list, joins the list before them, and takes
    // the list away when pressed on a list of its kind; another kind replaces it.
    void lists_data()
    {
        // Each press names a list kind and an inclusive, 0-based paragraph range. The expected
        // strings use the "kind+number:margin:text" form built by paragraphs().
        QTest::addColumn<QStringList>("presses"); // "b<first>-<last>" or "n<first>-<last>"
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bullets on two")
            << QStringList{"b1-2"} << QStringList{"-:0:a", "b1:0:b", "b2:0:c", "-:0:d"};
        QTest::newRow("numbers on one")
            << QStringList{"n0-0"} << QStringList{"n1:0:a", "-:0:b", "-:0:c", "-:0:d"};
        QTest::newRow("joins the list before")
            << QStringList{"n0-1", "n2-2"} << QStringList{"n1:0:a", "n2:0:b", "n3:0:c", "-:0:d"};
        QTest::newRow("a second press takes it away")
            << QStringList{"b0-3", "b0-3"} << QStringList{"-:0:a", "-:0:b", "-:0:c", "-:0:d"};
        // Numbers pressed on b alone, inside a numbered a to c, take only b out. c stays in the
        // same list and is now its second item.
        QTest::newRow("away from one item only")
            << QStringList{"n0-2", "n1-1"} << QStringList{"n1:0:a", "-:0:b", "n2:0:c", "-:0:d"};
        QTest::newRow("the other kind replaces it")
            << QStringList{"b0-1", "n0-1"} << QStringList{"n1:0:a", "n2:0:b", "-:0:c", "-:0:d"};
        // When only part of the range is already a bullet list, the press joins all of it rather
        // than taking the list away.
        QTest::newRow("partly in a list: all join")
            << QStringList{"b1-1", "b0-2"} << QStringList{"b1:0:a", "b2:0:b", "b3:0:c", "-:0:d"};
    }
    void lists()
    {
        QFETCH(QStringList, presses);
        QFETCH(QStringList, expected);
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("a\nb\nc\nd"));
        for (const QString &press : presses) {
            // mid(1) drops the kind letter and the split gives first and last; "b1-2" yields "1"
            // and "2".
            const QStringList range = press.mid(1).split(QLatin1Char('-'));
            // Each press acts on a fresh cursor over its range, so no selection carries over from
            // one press to the next.
            kv::ToggleList(over(doc, range[0].toInt(), range[1].toInt()),
                           press.startsWith(QLatin1Char('n')) ? QTextListFormat::ListDecimal
                                                              : QTextListFormat::ListDisc);
        }
        QCOMPARE(paragraphs(doc), expected);
    }

    void indents()
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("a\nb\nc"));
        // Two steps on a and b give margin 80 with indent 0, so plain paragraphs move by their
        // left margin, 40 a step here.
        kv::ChangeIndent(over(doc, 0, 1), 2);
        QCOMPARE(paragraphs(doc), (QStringList{"-:80:a", "-:80:b", "-:0:c"}));
        kv::ChangeIndent(over(doc, 1), -1);
        // c already has margin 0; a step out leaves it at 0 rather than going negative.
        kv::ChangeIndent(over(doc, 2), -1); // never below the page's edge
        QCOMPARE(paragraphs(doc), (QStringList{"-:80:a", "-:40:b", "-:0:c"}));
        // A list item moves with its number; taken out of the list it keeps its margin only.
        kv::ToggleList(over(doc, 0), QTextListFormat::ListDisc);
        // The second disc press on the same paragraph takes the list away. a keeps the 80 it had
        // as a list item, but with no number.
        kv::ToggleList(over(doc, 0), QTextListFormat::ListDisc);
        QCOMPARE(paragraphs(doc), (QStringList{"-:80:a", "-:40:b", "-:0:c"}));
        // Undone in one step each.
        QVERIFY(doc.isUndoAvailable());
        // One undo reverses only the last press, bringing back a as the first bullet item at
        // margin 80.
        doc.undo();
        QCOMPARE(paragraphs(doc).first(), QStringLiteral("b1:80:a"));
    }

    // Indenting a list item makes it a sub-list item under the one before, numbered on
    // its own; out again, it goes on with its outer list's numbers.
    void listLevels_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QStringList>("moves");    // "+<first>-<last>" in, "-<first>-<last>" out
        QTest::addColumn<QStringList>("expected"); // level, mark, text
        // Moving b in makes it level 2 lettered a. under a, while c and d go on as 2. and 3. in
        // the outer list.
        QTest::newRow("one in") << true << QStringList{"+1-1"}
                                << QStringList{"1 1. a", "2 a. b", "1 2. c", "1 3. d"};
        QTest::newRow("two in, one after the other")
            << true << QStringList{"+1-1", "+2-2"}
            << QStringList{"1 1. a", "2 a. b", "2 b. c", "1 2. d"};
        // After b and c move in together, c moves again to level 3 and starts its own roman
        // numbering.
        QTest::newRow("two levels in") << true << QStringList{"+1-2", "+2-2"}
                                       << QStringList{"1 1. a", "2 a. b", "3 i. c", "1 2. d"};
        QTest::newRow("out again joins the outer list")
            << true << QStringList{"+1-2", "-2-2"}
            << QStringList{"1 1. a", "2 a. b", "1 2. c", "1 3. d"};
        // c goes deeper, but d stays at level 2 and continues that level's lettering as b.
        QTest::newRow("its level's list over deeper items")
            << true << QStringList{"+1-3", "+2-2"}
            << QStringList{"1 1. a", "2 a. b", "3 i. c", "2 b. d"};
        // Moving d out from level 2 puts it back in the outer list, where it continues as 2.
        QTest::newRow("out over deeper items")
            << true << QStringList{"+1-3", "+2-2", "-3-3"}
            << QStringList{"1 1. a", "2 a. b", "3 i. c", "1 2. d"};
        // d's sub-list comes after c, an outer item, so it starts again at a. instead of going on
        // from b's sub-list.
        QTest::newRow("a later sub-list starts anew")
            << true << QStringList{"+1-1", "+3-3"}
            << QStringList{"1 1. a", "2 a. b", "1 2. c", "2 a. d"};
        // Bullet lists change their mark with each level: disc, then circle, then square.
        QTest::newRow("bullets") << false << QStringList{"+1-2", "+2-2"}
                                 << QStringList{"1 disc a", "2 circle b", "3 square c", "1 disc d"};
    }
    void listLevels()
    {
        QFETCH(bool, numbered);
        QFETCH(QStringList, moves);
        QFETCH(QStringList, expected);
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("a\nb\nc\nd"));
        // All four paragraphs start as one list at level 1 before any move.
        kv::ToggleList(over(doc, 0, 3),
                       numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        for (const QString &move : moves) {
            const QStringList range = move.mid(1).split(QLatin1Char('-'));
            kv::ChangeIndent(over(doc, range[0].toInt(), range[1].toInt()),
                             move.startsWith(QLatin1Char('+')) ? 1 : -1);
        }
        // Each list paragraph is listed as level, mark and text. The mark is the item text for
        // numbers and the style name for bullets. A nonzero left margin adds " (margin)", which no
        // expected row has, so list moves must change the level and not the margin.
        const auto marks = [numbered](const QTextDocument &d) {
            const QMap<int, QString> bullets{{QTextListFormat::ListDisc, "disc"},
                                             {QTextListFormat::ListCircle, "circle"},
                                             {QTextListFormat::ListSquare, "square"}};
            QStringList out;
            for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
                const QTextList *l = b.textList();
                out << (l ? QStringLiteral("%1 %2 %3")
                                .arg(l->format().indent())
                                .arg(numbered ? l->itemText(b) : bullets.value(l->format().style()))
                                .arg(b.text())
                          : b.text());
                if (b.blockFormat().leftMargin() != 0)
                    out.last() += QStringLiteral(" (margin)");
            }
            return out;
        };
        QCOMPARE(marks(doc), expected);
        // The text's file keeps the levels and their marks.
        QTextDocument back;
        // The RTF round trip must give the same levels and marks in a fresh document.
        QVERIFY(kv::readRtf(kv::writeRtf(&doc), &back));
        QCOMPARE(marks(back), expected);
        // Each move is one step back.
        for (int i = 0; i < moves.size(); ++i)
            doc.undo();
        // After one undo per move, every paragraph is a list item at level 1 again. So each move
        // was a single undo step, and the first list press was not undone with them.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            QCOMPARE(b.textList()->format().indent(), 1);
    }

    void deepestListLevel()
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("a"));
        kv::ToggleList(over(doc, 0), QTextListFormat::ListDecimal);
        // Starting at level 1, MaxListLevels - 1 steps in reach exactly the deepest level.
        kv::ChangeIndent(over(doc, 0), kv::MaxListLevels - 1);
        QCOMPARE(doc.begin().textList()->format().indent(), kv::MaxListLevels);
        // Further in, it keeps its level and moves by its margin, as the outermost does out.
        kv::ChangeIndent(over(doc, 0), 1);
        QCOMPARE(doc.begin().textList()->format().indent(), kv::MaxListLevels);
        // The extra step moves a margin of one IndentStep from 0, while the level stays at
        // MaxListLevels.
        QCOMPARE(doc.begin().blockFormat().leftMargin(), kv::IndentStep);
    }

    void tableSize_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("valid");
        // Sizes from 1 to the maximum are valid in both directions, with both ends included.
        QTest::newRow("1x1") << 1 << 1 << true;
        QTest::newRow("largest") << kv::MaxTableRows << kv::MaxTableColumns << true;
        QTest::newRow("no rows") << 0 << 3 << false;
        QTest::newRow("no columns") << 3 << 0 << false;
        QTest::newRow("too many rows") << kv::MaxTableRows + 1 << 2 << false;
        QTest::newRow("too many columns") << 2 << kv::MaxTableColumns + 1 << false;
        QTest::newRow("negative") << -1 << -1 << false;
    }
    void tableSize()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, valid);
        QCOMPARE(kv::IsTableSize(rows, columns), valid);
        QTextDocument doc;
        // InsertTable gives null exactly where IsTableSize refuses, so the shape is checked only
        // for tables actually made.
        QTextTable *table = kv::InsertTable(QTextCursor(&doc), rows, columns);
        QCOMPARE(table != nullptr, valid);
        if (!table)
            return;
        QCOMPARE(table->rows(), rows);
        QCOMPARE(table->columns(), columns);
        const QTextTableFormat f = table->format();
        // A new table spans the full width, has a border and one width per column. The widths add
        // up to 100 within 1e-9, since three columns give 33.33… each.
        QCOMPARE(f.width(), QTextLength(QTextLength::PercentageLength, 100));
        QVERIFY(f.border() > 0);
        QCOMPARE(f.columnWidthConstraints().size(), columns);
        qreal sum = 0;
        for (const QTextLength &w : f.columnWidthConstraints())
            sum += w.rawValue();
        QVERIFY(qAbs(sum - 100) < 1e-9);
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("table");
        QTest::addColumn<QStringList>("enabled");
        // Items enabled in every state; the rows add the selection items or the table items to
        // them.
        const QStringList always{"Markera allt",  "Punktlista", "Numrerad lista", "Öka indrag",
                                 "Minska indrag", "Textfärg …", "Tabell …"};
        QTest::newRow("nothing selected") << false << false << always;
        QTest::newRow("a selection")
            << true << false << QStringList{"Klipp ut", "Kopiera", "Ta bort"} + always;
        QTest::newRow("in a table") << false << true
                                    << always + QStringList{"Lägg till rad", "Lägg till kolumn",
                                                            "Ta bort raden", "Ta bort kolumnen"};
    }
    void contextMenu()
    {
        QFETCH(bool, selection);
        QFETCH(bool, table);
        QFETCH(QStringList, enabled);
        kv::ContextState state;
        state.hasSelection = selection;
        state.inTable = table;
        QStringList captions, on;
        for (const kv::ContextItem &item : kv::EditorContextMenu(state)) {
            // Separators have an empty caption and show as "-". Disabled items are still listed,
            // so captions check the full menu order.
            captions << (item.caption.isEmpty() ? QStringLiteral("-") : item.caption);
            if (item.enabled && !item.caption.isEmpty())
                on << item.caption;
        }
        QStringList expected{
            "Ångra",      "Gör om",         "-",          "Klipp ut",      "Kopiera",
            "Klistra in", "Ta bort",        "-",          "Markera allt",  "-",
            "Punktlista", "Numrerad lista", "Öka indrag", "Minska indrag", "Textfärg …",
            "Tabell …"};
        // Table commands are added after a separator, and only when the cursor is in a table.
        if (table)
            expected << "-"
                     << "Lägg till rad"
                     << "Lägg till kolumn"
                     << "Ta bort raden"
                     << "Ta bort kolumnen";
        QCOMPARE(captions, expected);
        // Enabled items are compared as sets, since the expected lists do not follow menu order.
        on.sort();
        enabled.sort();
        QCOMPARE(on, enabled);
        // Undo, redo and paste follow what can be done.
        state.canUndo = state.canRedo = state.canPaste = true;
        int more = 0;
        for (const kv::ContextItem &item : kv::EditorContextMenu(state))
            more += item.enabled && !item.caption.isEmpty() ? 1 : 0;
        QCOMPARE(more, enabled.size() + 3);
    }

    // A table read back from RTF keeps its lines on each cell: a row or column added there
    // has them too.
    void addedCellsHaveLines()
    {
        QTextDocument doc;
        QTextTable *made = kv::InsertTable(QTextCursor(&doc), 2, 2);
        QVERIFY(made);
        QTextDocument back;
        QVERIFY(kv::readRtf(kv::writeRtf(&doc), &back));
        QTextTable *table = nullptr;
        // The first table is found among the root frame's child frames; the loop stops as soon as
        // one is found.
        for (auto it = back.rootFrame()->begin(); !it.atEnd() && !table; ++it)
            table = qobject_cast<QTextTable *>(it.currentFrame());
        QVERIFY(table);
        // A cell counts as lined only when all four of its borders are above 0.
        const auto lined = [](const QTextTableCell &cell) {
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            return f.topBorder() > 0 && f.leftBorder() > 0 && f.bottomBorder() > 0 &&
                   f.rightBorder() > 0;
        };
        QVERIFY(lined(table->cellAt(0, 0)));
        kv::AddTableRow(table, 0);
        // A row and a column added to the 2 x 2 table read back from RTF make it 3 x 3.
        kv::AddTableColumn(table, 1);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->columns(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QVERIFY2(lined(table->cellAt(r, c)),
                         qPrintable(QStringLiteral("%1,%2").arg(r).arg(c)));
        // The column widths are shared evenly again after the column is added, 100 / 3 each.
        for (const QTextLength &w : table->format().columnWidthConstraints())
            QCOMPARE(w.rawValue(), 100.0 / 3);
    }

    // Tab types a table cell by cell, a new row after the last; Shift+Tab goes back. Outside
    // a table, and back from the first cell, the key is left alone.
    void tabStepsThroughCells()
    {
        QTextDocument doc;
        QTextCursor c(&doc);
        // Text before the table puts the table away from the document's start, so a cursor at 0 is
        // outside it.
        c.insertText(QStringLiteral("Före"));
        c.insertBlock();
        QTextTable *table = kv::InsertTable(c, 2, 2);
        QVERIFY(table);
        QTextCursor outside(&doc);
        // Outside a table the step returns false and the cursor stays at 0.
        QVERIFY(!kv::StepTableCell(outside, false));
        QCOMPARE(outside.position(), 0);

        c = table->cellAt(0, 0).firstCursorPosition();
        // Stepping back from the first cell returns false.
        QVERIFY(!kv::StepTableCell(c, true));
        const QStringList typed{"År", "Plats", "1975", "Visby", "1980"};
        // Five texts go into a 2 x 2 table. The step after the fourth cell is a step from the last
        // cell, which adds a row, so the fifth text lands in cell (2, 0).
        for (int i = 0; i < typed.size(); ++i) {
            if (i > 0)
                QVERIFY(kv::StepTableCell(c, false));
            c.insertText(typed.at(i));
        }
        QCOMPARE(table->rows(), 3);
        // The cell's text is selected from its first to its last cursor position.
        const auto cellText = [&](int r, int col) {
            QTextCursor s = table->cellAt(r, col).firstCursorPosition();
            s.setPosition(table->cellAt(r, col).lastCursorPosition().position(),
                          QTextCursor::KeepAnchor);
            return s.selectedText();
        };
        QCOMPARE(cellText(0, 0), QStringLiteral("År"));
        QCOMPARE(cellText(0, 1), QStringLiteral("Plats"));
        QCOMPARE(cellText(1, 0), QStringLiteral("1975"));
        QCOMPARE(cellText(1, 1), QStringLiteral("Visby"));
        QCOMPARE(cellText(2, 0), QStringLiteral("1980"));
        // Stepping back from (2, 0) goes to the last cell of the row above, (1, 1).
        QVERIFY(kv::StepTableCell(c, true));
        QCOMPARE(table->cellAt(c).row(), 1);
        QCOMPARE(table->cellAt(c).column(), 1);
    }
};

// Runs the tests under a non-GUI application object, so no window or display is needed.
QTEST_GUILESS_MAIN(TestEditorRules)
#include "tst_editorrules.moc"
