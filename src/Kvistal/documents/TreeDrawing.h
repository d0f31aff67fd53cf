#pragma once
// The printed family tree without a window: the plain tree file read character by
// character into boxes, the lines that join them, the page measures and the page bands.
// The printout window and the tests call these; drawing happens on any QPainter, so the
// screen shows a bitmap and the printer gets vector graphics at its own resolution.
//
// Coordinates are screen pixels ("drawing units"). Row n (from 1) of the file is a box
// from y = (LineHeight + 15) * n + PMY - LineHeight - 8 to (LineHeight + 15) * n + PMY;
// a level below the top is IndentStep further right than the level above.

#include <QByteArray>
#include <QFont>
#include <QLine>
#include <QList>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace kv
{

// "Barn", "Syskon", "Far", "Mor", "Gift med/Sambo": 1 to 5 when `text` is exactly one of
// them, else 0 (a person).
int HeadingIndexOf(const QString &text);

struct NodeBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int LinkX = 0; // Left + 18: where the line down to the node's children runs
    int MidY = 0;  // Top + (Bottom - Top) / 2
    int HeadingIndex = 0;
    int Level = 0; // leading TABs of the node's line
    QString NodeText;
};

struct TreeMeasures {
    int LineHeight = 16; // height of a text line in the window's font
    int IndentStep = 0;  // one tree level: the width of "blabbab"
    int PMX = 4;         // screen pixels per millimetre, across and down
    int PMY = 4;
    int MarginX() const { return 20 * PMX; } // x of the top-level boxes
};

using TextWidth = std::function<int(const QString &)>;

struct TreeDrawing {
    // In line order, so their Top never decreases; grows with the tree, no fixed limit.
    QList<NodeBox> NodeBoxes;
    QList<QLine> Lines;       // from a node's LinkX down to a child's middle, then across
    QList<QPolygon> Brackets; // joins the top-level nodes after the first to the root
    int Width = 0;            // the page width, or more when a box reaches further
    int Height = 0;           // the page height, or more when the tree needs it
    bool Overflowed = false;  // grew beyond one page height
    int LineHeight = 16;      // for drawing the texts
    int TallestBox = 0;       // Bottom - Top of the tallest box

    // What is stroked, made once for every page: the lines down from one node to its
    // children merged into the longest (so a line does not thicken on paper), the lines
    // across and the brackets' segments, each straight. StrokesByBand[b] lists the strokes
    // that reach into rows b * StrokeBand up to (b + 1) * StrokeBand, so a page finds its
    // own strokes without looking at the others.
    static constexpr int StrokeBand = 256;
    QList<QLine> Strokes;
    QList<QList<int>> StrokesByBand;
};

// Lays out the plain tree file (Windows-1252, one line per node, a TAB per level, CR LF)
// on a drawing of `page` screen pixels. CR starts a new row; LF (or any other control
// character up to code 14) ends the pending node text and draws it; a TAB before any
// text indents one level. A last line without a line end is drawn too.
TreeDrawing LayOutTree(const QByteArray &plainTree, const TreeMeasures &measures,
                       const TextWidth &textWidth, QSize page);

// Draws the boxes (yellow with rounded corners for persons, none for headings), their
// texts and the lines, in drawing units, on the painter as it is transformed. With a
// `visible` rectangle only the boxes and lines that reach into its rows are drawn (a
// page's band, the part of the window to be painted), found without going through the
// whole tree: a printed page carries nothing of other pages, and a page of a large tree
// costs what a page of a small one does.
void PaintTree(QPainter &painter, const TreeDrawing &drawing, const QFont &font,
               const QRect &visible = QRect());

// The boxes and the strokes that reach into rows `top` to `bottom` (both included).
struct VisibleParts {
    int FirstBox = 0; // boxes FirstBox up to, not including, EndBox, each checked
    int EndBox = 0;
    QList<int> Strokes; // indexes into TreeDrawing::Strokes, each once, in order
};
VisibleParts PartsInRows(const TreeDrawing &drawing, int top, int bottom);

// One printed page: rows `Top` up to, not including, `Bottom` of the drawing.
struct PageBand {
    int Top = 0;
    int Bottom = 0;
};

struct PrintPages {
    double Scale = 1; // drawing units to page pixels: below 1 when the tree is wider
    QList<PageBand> Bands;
};

// Splits the drawing into pages of `page` screen pixels. A drawing wider than the page is
// scaled down to the page width. A band ends at the page height or, when a box would be
// cut there, in the gap above that box, so every name stands whole on one page.
PrintPages SplitIntoPages(const TreeDrawing &drawing, QSize page);

// The printer's paper and printable area, in printer dots.
struct PrinterPage {
    int Width = 0; // printable width and height
    int Height = 0;
    int DpiX = 0;
    int DpiY = 0;
    int OffsetX = 0; // printable area's distance from the paper's left and top edges
    int OffsetY = 0;
    int PaperWidth = 0;
    int PaperHeight = 0;
};

// n millimetres in dots at d dots per inch, rounded to nearest.
int MmToDots(int n, int d);

struct PrintArea {
    QRect Dots;   // the drawing's room on the paper, from the paper's top-left corner
    QSize Pixels; // the same room in screen pixels
};

// The room for the drawing: 15 mm from the paper's left edge, 10 mm from its top and
// right edges and 1 mm from its bottom edge, or the printer's unprintable margin where
// that is larger; converted to screen pixels at the given screen resolution.
PrintArea PrintableAreaPixels(const PrinterPage &printer, int screenDpiX, int screenDpiY);

} // namespace kv
