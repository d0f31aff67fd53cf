#pragma once
// The RTF reader's state, shared by its parts: the tokenizer (RtfTokenizer), the driver
// that reads groups, control words and text (RtfReader), paragraph and character state
// (RtfParagraphs), destinations such as the font and colour tables, fields, pictures and
// notes (RtfDestinations), tables (RtfTables) and lists (RtfLists).

#include "KvRtf.h"
#include "RtfCodePages.h"
#include "RtfTokenizer.h"

#include <QColor>
#include <QPointer>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextList>
#include <QTextOption>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class QTextTable;
class QTextDocumentPrivate;

namespace kv::rtf
{

// Deeper nesting than any word processor writes; beyond it groups are skipped whole.
constexpr int MaxDepth = 256;
// Pictures larger than this on screen are shrunk to it (pixels, keeping proportions).
constexpr qreal MaxPictureSide = 8192;
// Tables nest no deeper than this; deeper cells go into the deepest table.
constexpr int MaxTableDepth = 16;
// Word allows 63 columns; more cells in a row share the last column.
constexpr int MaxColumns = 63;
// A table grows row by row and each row costs the whole table; a longer table goes on as a
// new table right below.
constexpr int MaxRowsPerTable = 500;
// Lengths are twips in RTF and pixels at 96 per inch in the document.
constexpr qreal TwipsPerPixel = 15;
// Bytes read before they are handed back, when the caller allows it: an eighth of the
// input, at least 16 KB and at most 1 MB (each handing back costs the system more than the
// pages it frees).
constexpr qptrdiff MinReleaseStep = 16 * 1024;
constexpr qptrdiff MaxReleaseStep = 1 << 20;
// A buffer this long is given large pages (adviseLarge).
constexpr qsizetype LargeBuffer = 4 << 20;

// Shape: a drawing object, whose only content we show is its picture ("pib");
// ShapeName: the name of one of its properties.
// Upr: text given twice, of which we take the Unicode form (\ud) and not the ANSI one.
// Pn: the old numbering of a paragraph; PnBefore/PnAfter: its text around the number.
// ListTable/ListOverride: the list definitions; LevelText: a list level's number text.
enum class Dest : quint8 {
    Text,
    FontTable,
    ColorTable,
    Pict,
    FieldInst,
    Shape,
    ShapeName,
    Upr,
    Pn,
    PnBefore,
    PnAfter,
    ListTable,
    ListOverride,
    LevelText
};

// Character properties of a group; a run of text shares them all.
struct CharProps {
    int font = -1; // RTF font number; -1 = the default font
    int halfPoints = 24;
    int color = 0; // colour table index; 0 = automatic
    int background = 0;
    int href = -1; // index into the link targets
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    qint8 vAlign = 0; // 1 superscript, -1 subscript
    bool hidden = false;
    int note = 0; // a note's number at its anchor (> 0) or at the start of its text (< 0)

    bool operator==(const CharProps &o) const
    {
        return font == o.font && halfPoints == o.halfPoints && color == o.color &&
               background == o.background && href == o.href && bold == o.bold &&
               italic == o.italic && underline == o.underline && strike == o.strike &&
               vAlign == o.vAlign && note == o.note;
    }
    bool operator!=(const CharProps &o) const { return !(*this == o); }
};

// Paragraph properties; lengths in twips.
struct ParaProps {
    qint32 li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    qint32 tabs = -1; // index of the tab stops in Reader::m_tabSets
    qint32 ls = 0;    // \ls: a list of the list table
    qint32 pnStart = 1;
    qint32 pnText = -1; // index of the old numbering's text in Reader::m_pnTexts
    qint8 pnStyle = 0;  // the old numbering's QTextListFormat::Style; 0: none
    quint8 pnLevel = 0;
    quint8 ilvl = 0;
    quint8 itap = 1;  // the table depth of a paragraph in a table
    quint8 align = 0; // 0 left, 1 centre, 2 right, 3 justify
    bool slmult = false;
    bool pagebb = false;
    bool intbl = false;

    bool operator==(const ParaProps &o) const
    {
        return li == o.li && ri == o.ri && fi == o.fi && sb == o.sb && sa == o.sa && sl == o.sl &&
               tabs == o.tabs && ls == o.ls && pnStart == o.pnStart && pnText == o.pnText &&
               pnStyle == o.pnStyle && pnLevel == o.pnLevel && ilvl == o.ilvl && align == o.align &&
               slmult == o.slmult && pagebb == o.pagebb;
    }
    bool operator!=(const ParaProps &o) const { return !(*this == o); }
};

struct State {
    CharProps ch;
    ParaProps para;
    Dest dest = Dest::Text;
    quint8 uc = 1;
    bool nestProps = false; // inside \nesttableprops: row definitions of a nested table
};

struct Border {
    qint32 width = 0; // twips
    qint32 color = 0;
    quint8 style = 0; // QTextFrameFormat::BorderStyle; 0 none
};

struct CellDef {
    qint32 right = 0;
    qint32 background = 0;
    Border borders[4]; // top, left, bottom, right
    quint8 vAlign = 0; // 0 top, 1 centre, 2 bottom
    bool mergeFirst = false, merged = false, vMergeFirst = false, vMerged = false;
};

struct RowDef {
    std::vector<CellDef> cells;
    CellDef pending;
    qint32 gap = 108;
    bool fresh = false; // given for the row being read (not one left from the row before)
};

struct TableState {
    QTextTable *table = nullptr;
    int row = 0;
    int cell = 0;        // the cell the next text goes into
    int entered = -1;    // the cell the cursor is in
    bool rowOpen = true; // a new table starts with its first row
    bool formatted = false;
    // The right edges of the columns (twips), from the first row; a later row whose cells
    // end on these edges has its wider cells span columns: each cell's first column and span.
    std::vector<int> grid;
    std::vector<std::pair<int, int>> cols;
};

struct ListLevel {
    int nfc = 0;
    int start = 1;
    QString text; // the number text: its length first, level numbers as characters 0-8
};

struct ListDef {
    int id = 0;
    std::vector<ListLevel> levels;
};

struct FontInfo {
    QString name;
    const CodePage *page = nullptr; // nullptr: the document's code page
};

struct Field {
    QString inst;
    int depth = 0; // the group that holds \field
    int href = -2; // -2 not parsed yet, -1 not a link
};

struct Picture {
    enum Kind { None, Jpeg, Png, Other } kind = None;
    QByteArray data;
    int depth = 0;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int nibble = -1;
};

// The text of a document's piece table, what an insert at `pos` tells its cursors and
// layout, and the growing of a paragraph not laid out (RtfParagraphs.cpp).
QString &pieceText(QTextDocumentPrivate *d);
void adjustForInsert(QTextDocumentPrivate *d, int pos, int length);
void growBlock(QTextDocumentPrivate *d, uint block, int length, bool last);
// Room for so many pieces and paragraphs in the piece table at once (pages not written are
// never taken).
void reserveNodes(QTextDocumentPrivate *d, qsizetype pieces, qsizetype blocks);
// Asks for large pages for a long buffer that is about to be filled (RtfReader.cpp).
void adviseLarge(void *data, qsizetype bytes);
// Maps the pages of a buffer that is filled from its start a part ahead of `need` bytes
// (RtfReader.cpp); `ahead` keeps how far, for one buffer at a time.
struct MappedAhead {
    const void *data = nullptr;
    qsizetype bytes = 0;
};
void mapAhead(MappedAhead &ahead, const void *data, qsizetype need, qsizetype capacity);

class Reader
{
public:
    Reader(const char *begin, const char *end, QTextDocument *doc);

    bool run(QString *error);
    bool readToken(int ownDepth);
    // Reading ends at the first paragraph end after the document holds this many characters.
    void stopAfter(int characters) { m_charLimit = characters; }
    // At each paragraph end past this many characters (where a part may end), `part` is
    // called and the document emptied before reading goes on.
    void inParts(const std::function<void()> &part, int characters)
    {
        m_part = part;
        m_partCharacters = characters;
    }
    // The bytes read so far may be handed back to the system (the caller owns them and
    // never reads them again).
    void releaseAsRead(char *data)
    {
        m_releaseFrom = data;
        m_releaseStep = qBound(MinReleaseStep, (m_end - m_p) / 8, MaxReleaseStep);
    }

private:
    State &st() { return m_states.back(); }
    int depth() const { return int(m_states.size()) - 1; }

    void openGroup();
    void closeGroup();
    void skipGroup(); // to the end of the group just opened, counting braces only
    void skipCurrentGroup();
    void controlWord();
    void controlSymbol(uchar c);
    // A control word we know, by its part; each returns false for a word of another part.
    void keyword(const KwEntry *e, bool hasParam, int param);
    bool documentKeyword(const KwEntry *e, bool hasParam, int param);
    bool charKeyword(const KwEntry *e, bool hasParam, int param);
    bool paraKeyword(const KwEntry *e, bool hasParam, int param);
    bool tableKeyword(const KwEntry *e, bool hasParam, int param);
    bool cellKeyword(const KwEntry *e, int param);
    bool listKeyword(const KwEntry *e, int param);
    bool pnKeyword(const KwEntry *e, int param);
    bool destinationKeyword(const KwEntry *e, int param);
    bool pictureKeyword(const KwEntry *e, int param);
    bool shapeKeyword(const KwEntry *e, int param);
    void rawBytes();
    void byte(uchar b);
    void character(char16_t c);

    // Font and colour tables.
    const CodePage *currentPage();
    const CodePage *documentPage() { return m_pages.page(m_ansiCodePage); }
    void finishFontEntry();
    const CodePage *fontEntryPage(bool *symbol);
    void decodeFontName();
    void finishColorEntry();

    void startRunFor(const CharProps &p)
    {
        if (m_labelPending)
            noteLabel(p);
        if (!m_runHasText || m_runProps != p) {
            flushRun(false); // the next run follows at once: the cursors are told then
            m_runProps = p;
            m_runHasText = true;
        }
        if (m_pendingTabs > 0) {
            m_run.append(QString(m_pendingTabs, u'\t'));
            m_pendingTabs = 0;
        }
    }
    // Puts the run into the document; `settle`: and tells the cursors and layout of what
    // was added (false only where another run follows before anything else is done).
    void flushRun(bool settle = true);
    void appendRun(int format);
    bool appendBlock(int blockFormat, int charFormat);
    bool knownEnd(int pos) const;
    void noteKnown(int end);
    void settle()
    {
        if (m_pendingLength > 0) {
            adjustForInsert(m_priv, m_pendingFrom, m_pendingLength);
            m_pendingLength = 0;
        }
    }
    void reserveText();
    bool partMayEnd() const;
    void endPart();
    void ensureBlock();
    void endParagraph();
    // Paragraphs, lists and tables.
    int textLevel() const;
    void placeFor(int level);
    void openTable();
    void closeTable();
    void endCell(int level);
    void endRow(int level);
    void finishRow(TableState &t, const RowDef &def);
    RowDef &rowDef() { return m_rowDefs[size_t(rowDefLevel() - 1)]; }
    int rowDefLevel() const;
    Border *pendingBorder();
    bool rowHasFormat(const TableState &t, const RowDef &def, int n) const;
    void setColumnWidths(QTextTable *table, const RowDef &def);
    bool cellFormat(const CellDef &c, QTextTableCellFormat &f) const;
    void mergeRowCells(const TableState &t, const RowDef &def, int n);
    QTextBlockFormat paraFormat(const ParaProps &p) const;
    void attachList(const ParaProps &p);
    QTextListFormat listFormat(const ParaProps &p, qint64 *key) const;
    void commitList();
    void addTab(int position);
    void commitPn();
    // Notes: the anchor in the text, and the notes' own text read at the end.
    void startNote();
    void readNotes();
    void noteLabel(const CharProps &p);
    const QTextCharFormat &formatFor(const CharProps &p);
    // The index of formatFor(p) in the document's format collection (kept with the format).
    int formatIndexFor(const CharProps &p);
    // Formats name fonts and colours of the tables; a table read late changes them.
    void forgetFormats()
    {
        flushRun();
        m_formats.clear();
        m_lastValid = false;
    }
    void finishPicture();
    void enterField();
    int fieldLink(Field &f);

    void releaseRead();

    const uchar *m_p;
    const uchar *m_end;
    int m_charLimit = 0;
    std::function<void()> m_part;
    int m_partCharacters = 0;
    bool m_stopped = false;        // at the limit: the notes, read at the end, are left out too
    char *m_releaseFrom = nullptr; // the first byte not yet handed back; nullptr: keep all
    qptrdiff m_releaseStep = MaxReleaseStep;
    QTextDocument *m_doc;
    // Text and paragraphs go straight into the document's piece table: the cursor's insert
    // copies and hashes the format anew for every run, which cost more than the rest of
    // reading. The cursor stays for tables, lists and pictures, and moves along.
    QTextDocumentPrivate *m_priv;
    QTextCursor m_cursor;
    rtf::CodePages m_pages;

    std::vector<State> m_states;
    int m_ansiCodePage = 1252;
    int m_defaultFont = -1;
    bool m_starPending = false;
    int m_ucSkip = 0; // fallback characters of \uN still to skip
    int m_lead = -1;  // a double-byte lead byte waiting for its trail byte
    bool m_done = false;

    std::unordered_map<int, FontInfo> m_fonts;
    int m_cachedFont = -2;
    const CodePage *m_cachedPage = nullptr;
    // The font table entry being read.
    bool m_fontPending = false;
    int m_fontNumber = 0;
    int m_fontCharset = -1; // -1: none given, the document's code page
    int m_fontCpg = 0;
    QByteArray m_fontName;  // bytes not yet decoded
    QString m_fontNameText; // decoded, with any \uN

    std::vector<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;

    std::vector<Field> m_fields;
    std::vector<QString> m_hrefs;
    Picture m_pict;
    // The drawing object being read: its size in twips and the property being named.
    int m_shapeLeft = 0, m_shapeTop = 0, m_shapeRight = 0, m_shapeBottom = 0;
    QByteArray m_shapeProperty;
    bool m_shapeShown = false; // its picture is in the document

    QString m_run;
    // The piece the last run went into (0: none), its format, and where it ends in the
    // document and in the piece table's text: the next run of the same format joins it.
    uint m_lastFragment = 0;
    int m_lastFragmentFormat = -1;
    int m_lastFragmentEnd = -1;
    int m_lastFragmentText = -1;
    // While runs follow one another: the piece after the last one, and their paragraph;
    // whether each is the document's last (whose tree nodes above then need no change).
    uint m_nextFragment = 0;
    uint m_runBlock = 0;
    bool m_nextIsLast = false;
    bool m_runBlockIsLast = false;
    // The document as the last run or paragraph added here left it (knownEnd()).
    bool m_known = false;
    int m_knownEnd = 0;
    int m_knownPieces = 0;
    int m_knownBlocks = 0;
    qsizetype m_knownText = 0;
    // How much of the piece table's text and of its arrays of pieces and paragraphs is mapped.
    MappedAhead m_textAhead, m_piecesAhead, m_blocksAhead;
    // Text added at m_pendingFrom that the cursors and layout are not yet told of.
    int m_pendingFrom = 0;
    int m_pendingLength = 0;
    CharProps m_runProps;
    bool m_runHasText = false;
    // The cursor's block is empty and unused (the document's first, a new cell's first, the
    // one after a table): the next paragraph takes it.
    bool m_fresh = true;
    bool m_blockOpen = false;
    ParaProps m_blockProps;   // the format the open paragraph's block was made with
    bool m_breakNext = false; // the next paragraph starts a page
    bool m_blockBreak = false;
    int m_pendingTabs = 0;

    // Tables: one state per depth, the row definitions per depth.
    std::vector<TableState> m_tables;
    std::vector<RowDef> m_rowDefs;
    int m_borderSide = -1; // the cell border that \brdr... words describe
    int m_forceLevel = -1;
    qint64 m_cellBudget = 0;

    // Lists: the list table, its overrides (\ls to \listid) and the lists made so far.
    std::vector<ListDef> m_listDefs;
    ListDef m_list;
    bool m_listPending = false;
    std::map<int, int> m_overrides;
    int m_overrideLs = 0, m_overrideId = 0;
    std::map<qint64, QPointer<QTextList>> m_lists;
    // Old numbering (\pn) of the group being read.
    ParaProps m_pn;
    QString m_pnBefore, m_pnAfter;
    std::vector<std::pair<QString, QString>> m_pnTexts;
    // Tab stops, each set once.
    std::vector<std::vector<QTextOption::Tab>> m_tabSets;
    std::map<std::vector<int>, int> m_tabSetIndex;
    int m_tabKind = 0; // 0 left, 1 right, 2 centre, 3 decimal

    // Notes: where each note's group lies in the data, whether it is an endnote.
    struct Note {
        QByteArray bytes; // a copy: the data before the reading point may be gone
        QString label;
        bool endnote;
    };
    std::vector<Note> m_notes;
    int m_footnotes = 0, m_endnotes = 0;
    bool m_chftnPending = false; // \chftn in the text: the anchor of the coming note
    CharProps m_chftnProps;
    int m_currentNote = 0;       // while a note's text is read
    bool m_labelPending = false; // its number goes before its first text

    struct KnownFormat {
        CharProps props;
        QTextCharFormat format;
        int index = -1; // in the document's format collection; -1 until first inserted
    };
    CharProps m_lastProps;
    bool m_lastValid = false;
    size_t m_lastEntry = 0;
    std::vector<KnownFormat> m_formats;
};

} // namespace kv::rtf
