/*
 * Editing rules that need no widget: picture sizes and placement limits from the caret and view,
 * checks on address and zoom texts, and paragraph tools that edit a QTextDocument through a
 * QTextCursor. The list and indent tools find their paragraphs with selectedBlocks and wrap their
 * edits in one edit block, so each press is one undo step. The table helpers build on one another:
 * InsertTable and AddTableColumn end in EqualColumns, and StepTableCell calls AddTableRow when it
 * passes the last cell. The font pair converts between a named style and weight plus slant.
 */
#include "EditorRules.h"

#include <QFontDatabase>

#include "PictureGeometry.h"

#include <QBrush>
#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QtMath>

namespace kv
{

QSize ShrinkToFit(QSize picture, int maxW, int maxH, ShrinkRounding rounding)
{
    bool shrunk = false;
    // FullPictureSize reports through `shrunk` whether the room forced a smaller size; a picture
    // that was not shrunk comes back exactly as given, with no rounding.
    const QSizeF size = FullPictureSize(QSizeF(picture), QSizeF(maxW, maxH), &shrunk);
    if (!shrunk)
        return picture;
    if (rounding == ShrinkRounding::Round)
        return RoundedPictureSize(size);
    // Truncated, with each side kept at 1 or more: 33.9 x 0.6 becomes 33 x 1.
    return QSize(qMax(1, int(size.width())), qMax(1, int(size.height())));
}

bool IsEmailAddress(const QString &answer)
{
    const int at = answer.indexOf(QLatin1Char('@'));
    return at >= 0 && answer.lastIndexOf(QLatin1Char('.')) > at;
}

QString CompleteWebAddress(const QString &answer)
{
    if (answer.contains(QLatin1String("http://")) || answer.contains(QLatin1String("https://")))
        return answer;
    return QLatin1String("http://") + answer;
}

bool IsWebAddress(const QString &target)
{
    static const char *const beginnings[] = {
        "http://", "ftp://",  "file://", "gopher://", "mailto:", "https://",
        "news:",   "telnet:", "wais:",   "www.",      "ftp."};
    const QString lower = target.toLower();
    for (const char *b : beginnings) {
        const QLatin1String begin(b);
        if (lower.size() > begin.size() && lower.startsWith(begin))
            return true;
    }
    return false;
}

QSize PictureLimits(QPoint caret, QSize client)
{
    // h is the caret's larger distance to the top or bottom edge. A 400 x 300 view with the caret
    // at (100, 50) gives h = 250 and maxH = 490, and the height never goes below 70.
    const int c = client.height();
    const int h = qMax(caret.y(), c - caret.y());
    const int maxH = qMax(2 * h - 10, 70);
    // This is the width right of the caret, less 10: 290 in that example. With the caret at x =
    // 395 it is -5 and becomes 390; a view 10 wide or less still gets 1.
    int maxW = client.width() - caret.x() - 10;
    // At the right edge no 5 % step could ever make the picture fit.
    if (maxW <= 0)
        maxW = qMax(client.width() - 10, 1);
    return QSize(maxW, maxH);
}

int PictureVerticalAlignment(int caretY, int clientHeight)
{
    // The top test goes first, so in a view lower than 140 pixels a caret above 70 gets AlignTop
    // even when it is also near the bottom.
    if (caretY < 70)
        return QTextCharFormat::AlignTop;
    if (clientHeight - caretY < 70)
        return QTextCharFormat::AlignBaseline;
    return QTextCharFormat::AlignMiddle;
}

int ZoomPercentFromText(const QString &text)
{
    QString t = text;
    // Blanks only, as the zoom box's trimming does.
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    // Only one final "%" goes, and blanks before it are not trimmed again: " 150 %" becomes "150 "
    // and fails the pattern, giving 0, while "+80%" gives 80.
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    // At most nine digits, so toInt cannot overflow an int; any other text, the empty one
    // included, becomes 0 and then falls below 10.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const int n = whole.match(t).hasMatch() ? t.toInt() : 0;
    return (n < 10 || n > 500) ? 0 : n;
}

namespace
{

// The paragraphs from the selection's start to its end.
QList<QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    // The walk runs from the block holding the selection start to the one holding its end, both
    // included. Without a selection both positions are the caret, giving just its paragraph;
    // isValid stops the walk at the document's end.
    QList<QTextBlock> blocks;
    const QTextDocument *doc = cursor.document();
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        blocks.append(b);
        if (b == last)
            break;
    }
    return blocks;
}

// Out of its list, where it stood: Qt adds the list's indent to the paragraph, which we keep
// as the paragraph's margin.
void leaveList(const QTextBlock &block)
{
    QTextList *list = block.textList();
    if (!list)
        return;
    // The block is taken out of the QTextList first. Its own format is then rewritten with no
    // indent and object index -1, so it refers to no list object.
    list->remove(block);
    QTextBlockFormat f = block.blockFormat();
    f.setIndent(0);
    f.setObjectIndex(-1);
    QTextCursor(block).setBlockFormat(f);
}

} // namespace

void ToggleList(QTextCursor cursor, QTextListFormat::Style style)
{
    const QList<QTextBlock> blocks = selectedBlocks(cursor);
    if (blocks.isEmpty())
        return;
    // True only when every paragraph is in a list of exactly this style; one plain paragraph, or
    // one in a list of another style, makes the press add instead of remove.
    bool allIn = true;
    for (const QTextBlock &b : blocks)
        allIn = allIn && b.textList() && b.textList()->format().style() == style;
    cursor.beginEditBlock();
    if (allIn) {
        for (const QTextBlock &b : blocks)
            leaveList(b);
    } else {
        QTextList *list = nullptr;
        // A list of the same style right before the first paragraph is continued, so its numbering
        // goes on instead of restarting.
        const QTextBlock before = blocks.first().previous();
        if (before.isValid() && before.textList() && before.textList()->format().style() == style)
            list = before.textList();
        QTextListFormat f;
        f.setStyle(style);
        f.setIndent(1);
        if (style == QTextListFormat::ListDecimal)
            f.setNumberSuffix(QStringLiteral("."));
        // Paragraphs already in the joined list stay where they are; every other one leaves its
        // own list first. With no list to join, the first such paragraph creates one and the rest
        // are added. For example, three paragraphs with only the middle one a bullet item, toggled
        // to numbers, become one new numbered list of all three.
        for (const QTextBlock &b : blocks) {
            if (b.textList() == list && list)
                continue;
            leaveList(b);
            if (list)
                list->add(b);
            else
                list = QTextCursor(b).createList(f);
        }
    }
    cursor.endEditBlock();
}

namespace
{

bool isNumbered(QTextListFormat::Style style)
{
    // Qt's list styles are negative: the bullets are -1 to -3, and numbers and letters are -4 and
    // below. This comparison therefore tells numbers from bullets, and the undefined style 0
    // counts as a bullet.
    return style <= QTextListFormat::ListDecimal;
}

// The marks of a list at `level` (1 the outermost), in the order word processors use them:
// 1. a. i. for numbers, discs, circles and squares for bullets.
QTextListFormat::Style levelStyle(bool numbered, int level)
{
    static constexpr QTextListFormat::Style numbers[] = {QTextListFormat::ListDecimal,
                                                         QTextListFormat::ListLowerAlpha,
                                                         QTextListFormat::ListLowerRoman};
    static constexpr QTextListFormat::Style bullets[] = {
        QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
    // Chosen first, then indexed: GCC 12 with -fsanitize=undefined reads the first element
    // of a conditional of two arrays whatever the index.
    const QTextListFormat::Style *marks = numbered ? numbers : bullets;
    // The marks repeat every three levels: numbered level 5 gives index 1, lower letters, and
    // level 4 starts again with decimals. Level must be at least 1, which ChangeIndent checks.
    return marks[(level - 1) % 3];
}

// A list item one level further in or out: it joins the list of that level and kind that
// its nearest earlier item at that level belongs to, over any deeper items between, or
// begins a list of its own there (a sub-list numbered from the start).
void moveListItem(const QTextBlock &block, int level)
{
    // The block must be in a list. The search goes back over items of deeper lists and stops at a
    // plain paragraph or a shallower list. At the first list of exactly `level`, it joins only if
    // that list is of the same kind, numbered or bulleted; otherwise it stops there.
    const QTextListFormat was = block.textList()->format();
    const bool numbered = isNumbered(was.style());
    for (QTextBlock b = block.previous(); b.isValid(); b = b.previous()) {
        QTextList *list = b.textList();
        if (!list || list->format().indent() < level)
            break;
        if (list->format().indent() == level) {
            if (isNumbered(list->format().style()) != numbered)
                break;
            list->add(block);
            return;
        }
    }
    // With no list to join, a new list copies the old format, suffix and all, with the new indent
    // and this level's marks.
    QTextListFormat f = was;
    f.setIndent(level);
    f.setStyle(levelStyle(numbered, level));
    QTextCursor(block).createList(f);
}

} // namespace

void ChangeIndent(QTextCursor cursor, int steps)
{
    cursor.beginEditBlock();
    for (const QTextBlock &b : selectedBlocks(cursor)) {
        // A list item goes a level in or out, as far as a list's levels reach; the outermost
        // level, like any paragraph, moves by its margin.
        if (const QTextList *list = b.textList()) {
            // An item at level 1 with steps -1 gives level 0, outside 1..MaxListLevels, so it
            // stays in its list and its margin shrinks instead. Steps 0 also falls through to the
            // margin, which then stays as it was.
            const int level = list->format().indent() + steps;
            if (steps != 0 && level >= 1 && level <= MaxListLevels) {
                moveListItem(b, level);
                continue;
            }
        }
        QTextBlockFormat f = b.blockFormat();
        // A margin of 60 with steps -2 gives 60 - 80 = -20, which is kept at 0.
        f.setLeftMargin(qMax<qreal>(0, f.leftMargin() + steps * IndentStep));
        QTextCursor(b).setBlockFormat(f);
    }
    cursor.endEditBlock();
}

bool IsTableSize(int rows, int columns)
{
    return rows >= 1 && rows <= MaxTableRows && columns >= 1 && columns <= MaxTableColumns;
}

QTextTable *InsertTable(QTextCursor cursor, int rows, int columns)
{
    // An invalid size returns null before the document is touched.
    if (!IsTableSize(rows, columns))
        return nullptr;
    QTextTableFormat f;
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    f.setBorder(1);
    f.setBorderBrush(QBrush(QColor(Qt::black)));
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setCellSpacing(0);
    f.setCellPadding(4);
    QTextTable *table = cursor.insertTable(rows, columns, f);
    EqualColumns(table);
    return table;
}

void EqualColumns(QTextTable *table)
{
    if (!table || table->columns() < 1)
        return;
    QTextTableFormat f = table->format();
    QList<QTextLength> widths;
    for (int c = 0; c < table->columns(); ++c)
        widths.append(QTextLength(QTextLength::PercentageLength, 100.0 / table->columns()));
    f.setColumnWidthConstraints(widths);
    table->setFormat(f);
}

void AddTableRow(QTextTable *table, int after)
{
    if (!table || after < 0 || after >= table->rows())
        return;
    // The new row sits at after + 1. Its cells copy the formats of the cells directly above, so
    // borders set per cell carry over.
    table->insertRows(after + 1, 1);
    for (int c = 0; c < table->columns(); ++c) {
        QTextTableCell fresh = table->cellAt(after + 1, c);
        if (fresh.row() == after + 1) // not a cell merged across the new row
            fresh.setFormat(table->cellAt(after, c).format());
    }
}

bool StepTableCell(QTextCursor &cursor, bool back)
{
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    const QTextTableCell here = table->cellAt(cursor);
    if (!here.isValid())
        return false;
    int row = here.row();
    // Going forward skips the whole span of a merged cell: from a cell at column 1 spanning 2, the
    // next column is 3. Going back only subtracts one, and cellAt gives the cell that covers that
    // column.
    int column = here.column() + (back ? -1 : here.columnSpan());
    if (column < 0) {
        // Going back from the first cell of row 0 returns false and leaves the cursor alone; from
        // the first cell of any other row it goes to the last column of the row before.
        if (row == 0)
            return false;
        --row;
        column = table->columns() - 1;
    } else if (column >= table->columns()) {
        column = 0;
        // Past the last column the caret goes to the start of the row after the cell's row span;
        // past the last row, a row is added with the last row's formats. In a 2 x 3 table, Tab in
        // cell (1, 2) gives column 3, so row 2 is added and the caret lands in (2, 0).
        row += here.rowSpan();
        if (row >= table->rows())
            AddTableRow(table, table->rows() - 1);
    }
    // The cursor parameter is replaced, which moves the caller's cursor to the start of that cell.
    cursor = table->cellAt(row, column).firstCursorPosition();
    return true;
}

void AddTableColumn(QTextTable *table, int after)
{
    if (!table || after < 0 || after >= table->columns())
        return;
    // This works like AddTableRow, across a column: each cell copies the cell to its left unless a
    // merged cell covers the new column. All widths are then shared equally again.
    table->insertColumns(after + 1, 1);
    for (int r = 0; r < table->rows(); ++r) {
        QTextTableCell fresh = table->cellAt(r, after + 1);
        if (fresh.column() == after + 1)
            fresh.setFormat(table->cellAt(r, after).format());
    }
    EqualColumns(table);
}

QList<ContextItem> EditorContextMenu(const ContextState &state)
{
    // An empty ContextItem {} has no caption and so is a separator. Undo, redo, the clipboard
    // entries and Delete follow the state; every other entry is always enabled.
    QList<ContextItem> items{
        {QStringLiteral("Ångra"), QStringLiteral("Ctrl+Z"), state.canUndo},
        {QStringLiteral("Gör om"), QStringLiteral("Ctrl+Shift+Z"), state.canRedo},
        {},
        {QStringLiteral("Klipp ut"), QStringLiteral("Ctrl+X"), state.hasSelection},
        {QStringLiteral("Kopiera"), QStringLiteral("Ctrl+C"), state.hasSelection},
        {QStringLiteral("Klistra in"), QStringLiteral("Ctrl+V"), state.canPaste},
        {QStringLiteral("Ta bort"), QStringLiteral("Del"), state.hasSelection},
        {},
        {QStringLiteral("Markera allt"), QStringLiteral("Ctrl+A"), true},
        {},
        {QStringLiteral("Punktlista"), QString(), true},
        {QStringLiteral("Numrerad lista"), QString(), true},
        {QStringLiteral("Öka indrag"), QString(), true},
        {QStringLiteral("Minska indrag"), QString(), true},
        {QStringLiteral("Textfärg …"), QString(), true},
        {QStringLiteral("Tabell …"), QString(), true},
    };
    // The four table entries come last, after their own separator, and only when the caret is in a
    // table.
    if (state.inTable) {
        items.append(ContextItem{});
        items.append(ContextItem{QStringLiteral("Lägg till rad"), QString(), true});
        items.append(ContextItem{QStringLiteral("Lägg till kolumn"), QString(), true});
        items.append(ContextItem{QStringLiteral("Ta bort raden"), QString(), true});
        items.append(ContextItem{QStringLiteral("Ta bort kolumnen"), QString(), true});
    }
    return items;
}

namespace
{
// Italic or oblique: both are what the italic button means.
bool slanted(const QString &family, const QString &style)
{
    // The font database is asked for that family and style at size 12, and any style other than
    // normal, italic or oblique, counts as slanted.
    return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}
} // namespace

QFont FontForDialog(const QFont &font)
{
    QFont out = font;
    // A font that already has a style name is passed through unchanged.
    if (!font.styleName().isEmpty())
        return out;
    // The plain style of the same slant and the nearest weight; among equals the one whose
    // name says least (not "Condensed …" or "… Light").
    QString best;
    int bestScore = 1 << 30;
    for (const QString &style : QFontDatabase::styles(font.family())) {
        if (slanted(font.family(), style) != font.italic())
            continue;
        // Weight distance counts ten times as much as name length. For a font of weight 400,
        // "Book" (400, four letters) scores 4, "Regular" scores 7 and "Medium" (500) scores 1006,
        // so "Book" wins. With strict <, the first of equal scores stays, and if no style has the
        // font's slant the name stays empty.
        const int score = 10 * qAbs(QFontDatabase::weight(font.family(), style) - font.weight()) +
                          int(style.size());
        if (score < bestScore) {
            bestScore = score;
            best = style;
        }
    }
    out.setStyleName(best);
    return out;
}

QFont FontFromDialog(const QFont &chosen)
{
    QFont out = chosen;
    const QString style = chosen.styleName();
    if (style.isEmpty())
        return out;
    // When a style name is set, Qt matches the font by it instead of by weight and italic. It is
    // therefore turned into those two and cleared; an empty style returns the font as it is.
    out.setWeight(QFont::Weight(QFontDatabase::weight(chosen.family(), style)));
    out.setItalic(slanted(chosen.family(), style));
    out.setStyleName(QString());
    return out;
}

} // namespace kv
