#pragma once
// The text editor's rules that need no window: picture shrinking, the address checks of
// the link commands, the picture limits at the caret, the zoom texts of the preview, and
// the paragraph tools (lists, indents, tables) and the right-click menu's items.

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextListFormat>

class QTextTable;

namespace kv
{

enum class ShrinkRounding { Round, Truncate };

// The size a picture of `picture` pixels is drawn at in a room of maxW x maxH. Unchanged
// when it fits (each side at most the room); otherwise both sides shrink in 5 % steps, at
// least one, until both are strictly inside the room, and are then rounded (halves to
// even) or, for the picture page, truncated. Never below 1 x 1.
QSize ShrinkToFit(QSize picture, int maxW, int maxH,
                  ShrinkRounding rounding = ShrinkRounding::Round);

// An e-mail answer: an at sign, and its last full stop after its first at sign.
bool IsEmailAddress(const QString &answer);
// The answer itself when it holds "http://" or "https://" anywhere, else "http://" + answer.
QString CompleteWebAddress(const QString &answer);
// Lower-cased, the target begins with one of the known beginnings and is longer than it.
bool IsWebAddress(const QString &target);

// Room for a picture inserted with the caret at `caret` (client coordinates of the editing
// view) in a view of `client` pixels. With the caret at the right edge there is no width
// left; the picture then gets the width it would have at the left edge.
QSize PictureLimits(QPoint caret, QSize client);
// Top near the top of the view, baseline near its bottom, middle otherwise.
int PictureVerticalAlignment(int caretY, int clientHeight); // a QTextCharFormat::VerticalAlignment

// The zoom percentage of a zoom text: blanks trimmed at both ends, one final "%" removed,
// the rest a whole number from 10 to 500. 0 when the text is not usable.
int ZoomPercentFromText(const QString &text);

// The paragraphs of the cursor's selection (the caret's paragraph without one) become items
// of one list of `style` (bullets or numbers), joining the list just before them when it
// has that style. When all of them are in such a list already, they leave it: the button
// takes its list away again, as in every word processor.
void ToggleList(QTextCursor cursor, QTextListFormat::Style style);
// How far one press of "Öka indrag" moves the paragraphs (pixels at 96 per inch, about 1 cm).
constexpr qreal IndentStep = 40;
// The levels a list may have (as many as an RTF list keeps).
constexpr int MaxListLevels = 9;
// The selected paragraphs' left margin grows by `steps` IndentSteps (shrinks when negative),
// never below 0. A list item instead goes a level in (a sub-list: 1. a. i., or discs, circles
// and squares) or out, joining the items of that level before it; at the outermost level
// going out, and at the innermost going in, it moves by its margin with its number.
void ChangeIndent(QTextCursor cursor, int steps);

// A table's size as asked for: 1 to MaxTableRows rows, 1 to MaxTableColumns columns.
constexpr int MaxTableRows = 100;
constexpr int MaxTableColumns = 12;
bool IsTableSize(int rows, int columns);
// A table of `rows` x `columns` empty cells at the cursor, as wide as the page, thin black
// lines around every cell, the columns equally wide. Null for a size that is not one.
QTextTable *InsertTable(QTextCursor cursor, int rows, int columns);
// The table's columns equally wide again (after a column was added or removed).
void EqualColumns(QTextTable *table);
// A row after row `after` (a column after column `after`), its cells formatted as the ones
// beside them: a table read from RTF keeps its lines on each cell, and a new cell must have
// them too. A column makes the columns equally wide again.
void AddTableRow(QTextTable *table, int after);
void AddTableColumn(QTextTable *table, int after);
// Tab in a table: the caret to the start of the next cell (Shift+Tab: the previous one), a new
// row after the last cell, as word processors do. False, nothing moved, outside a table or
// back from the first cell: the key then does what it does elsewhere.
bool StepTableCell(QTextCursor &cursor, bool back);

// The font dialog knows a typeface's styles by name ("Book", "Oblique") and, given a font
// without one, may start on a slanted or condensed style. FontForDialog names the style
// that is this font's weight and slant; FontFromDialog turns the chosen style back into
// weight and slant, so that the text's bold and italic buttons still work on it.
QFont FontForDialog(const QFont &font);
QFont FontFromDialog(const QFont &chosen);

// The right-click menu of the text, in order; an empty caption is a separator.
struct ContextItem {
    QString caption;
    QString shortcut; // as shown beside the caption; empty for none
    bool enabled = true;
};
struct ContextState {
    bool canUndo = false;
    bool canRedo = false;
    bool hasSelection = false;
    bool canPaste = false;
    bool inTable = false;
};
QList<ContextItem> EditorContextMenu(const ContextState &state);

} // namespace kv
