// RTF to QTextDocument. One pass over the bytes: a small tokenizer feeds a stack of group
// states; text collects in a run buffer and goes into the document through one cursor, a
// run per change of character format. Everything that is read from the file is bounded by
// what the file holds: group depth is capped, \bin and picture data never reach past the
// end, numbers are clamped.

#include "CheckedRead.h"
#include "KvRtf.h"
#include "RtfCodePages.h"
#include "Win1252.h"

#include <QBuffer>

#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv
{

namespace
{

using rtf::CodePage;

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

enum Kw : quint8 {
    KwUnknown,
    KwSkipDest, // a destination whose content we do not show
    KwAnsi,
    KwMac,
    KwPc,
    KwPca,
    KwAnsicpg,
    KwDeff,
    KwFonttbl,
    KwColortbl,
    KwF,
    KwFcharset,
    KwCpg,
    KwRed,
    KwGreen,
    KwBlue,
    KwB,
    KwI,
    KwUl,
    KwUlnone,
    KwStrike,
    KwSuper,
    KwSub,
    KwNosupersub,
    KwFs,
    KwCf,
    KwCb,
    KwHighlight,
    KwPlain,
    KwPard,
    KwPar,
    KwLine,
    KwTab,
    KwQl,
    KwQc,
    KwQr,
    KwQj,
    KwU,
    KwUc,
    KwBin,
    KwPict,
    KwJpegblip,
    KwPngblip,
    KwOtherBlip,
    KwPicw,
    KwPich,
    KwPicwgoal,
    KwPichgoal,
    KwPicscalex,
    KwPicscaley,
    KwField,
    KwFldinst,
    KwFldrslt,
    KwCell,
    KwRow,
    KwIntbl,
    KwSect,
    KwPage,
    KwChar,
    KwShppict,
    KwUpr,
    KwUd,
    KwShpinst,
    KwSn,
    KwShpleft,
    KwShptop,
    KwShpright,
    KwShpbottom,
    KwShprslt,
    KwLi,
    KwRi,
    KwFi,
    KwSb,
    KwSa,
    KwSl,
    KwSlmult,
    KwTx,
    KwTqr,
    KwTqc,
    KwTqdec,
    KwPagebb,
    KwItap,
    KwTrowd,
    KwTrgaph,
    KwCellx,
    KwClmgf,
    KwClmrg,
    KwClvmgf,
    KwClvmrg,
    KwClcbpat,
    KwClbrdrt,
    KwClbrdrl,
    KwClbrdrb,
    KwClbrdrr,
    KwBrdrStyle,
    KwBrdrnone,
    KwBrdrw,
    KwBrdrcf,
    KwClvertalt,
    KwClvertalc,
    KwClvertalb,
    KwNesttableprops,
    KwNestcell,
    KwNestrow,
    KwParaBorder,
    KwLs,
    KwIlvl,
    KwListtable,
    KwListoverridetable,
    KwList,
    KwListlevel,
    KwLevelnfc,
    KwLevelstartat,
    KwLeveltext,
    KwListid,
    KwListoverride,
    KwPn,
    KwPnlvl,
    KwPnlvlbody,
    KwPnlvlblt,
    KwPnlvlcont,
    KwPnStyle,
    KwPnstart,
    KwPntxta,
    KwPntxtb,
    KwFootnote,
    KwFtnalt,
    KwShptxt,
    KwDo,
    KwChftn,
    KwV
};

struct KwEntry {
    const char *word;
    Kw kw;
    char16_t ch = 0; // for KwChar; the list style for KwPnStyle; the border style for KwBrdrStyle
};

const KwEntry KwTable[] = {
    {"ansi", KwAnsi},
    {"mac", KwMac},
    {"pc", KwPc},
    {"pca", KwPca},
    {"ansicpg", KwAnsicpg},
    {"deff", KwDeff},
    {"fonttbl", KwFonttbl},
    {"colortbl", KwColortbl},
    {"f", KwF},
    {"fcharset", KwFcharset},
    {"cpg", KwCpg},
    {"red", KwRed},
    {"green", KwGreen},
    {"blue", KwBlue},
    {"b", KwB},
    {"i", KwI},
    {"ul", KwUl},
    {"uld", KwUl},
    {"uldash", KwUl},
    {"uldashd", KwUl},
    {"uldashdd", KwUl},
    {"uldb", KwUl},
    {"ulhwave", KwUl},
    {"ulldash", KwUl},
    {"ulth", KwUl},
    {"ulthd", KwUl},
    {"ulthdash", KwUl},
    {"ulthdashd", KwUl},
    {"ulthdashdd", KwUl},
    {"ulthldash", KwUl},
    {"ululdbwave", KwUl},
    {"ulw", KwUl},
    {"ulwave", KwUl},
    {"ulnone", KwUlnone},
    {"strike", KwStrike},
    {"striked", KwStrike},
    {"super", KwSuper},
    {"sub", KwSub},
    {"nosupersub", KwNosupersub},
    {"fs", KwFs},
    {"cf", KwCf},
    {"cb", KwCb},
    {"chcbpat", KwCb},
    {"highlight", KwHighlight},
    {"plain", KwPlain},
    {"pard", KwPard},
    {"par", KwPar},
    {"line", KwLine},
    {"tab", KwTab},
    {"ql", KwQl},
    {"qc", KwQc},
    {"qr", KwQr},
    {"qj", KwQj},
    {"qd", KwQj},
    {"u", KwU},
    {"uc", KwUc},
    {"bin", KwBin},
    {"pict", KwPict},
    {"jpegblip", KwJpegblip},
    {"pngblip", KwPngblip},
    {"emfblip", KwOtherBlip},
    {"wmetafile", KwOtherBlip},
    {"macpict", KwOtherBlip},
    {"dibitmap", KwOtherBlip},
    {"wbitmap", KwOtherBlip},
    {"pmmetafile", KwOtherBlip},
    {"picw", KwPicw},
    {"pich", KwPich},
    {"picwgoal", KwPicwgoal},
    {"pichgoal", KwPichgoal},
    {"picscalex", KwPicscalex},
    {"picscaley", KwPicscaley},
    {"field", KwField},
    {"fldinst", KwFldinst},
    {"fldrslt", KwFldrslt},
    {"cell", KwCell},
    {"nestcell", KwNestcell},
    {"row", KwRow},
    {"nestrow", KwNestrow},
    {"intbl", KwIntbl},
    {"li", KwLi},
    {"lin", KwLi},
    {"ri", KwRi},
    {"rin", KwRi},
    {"fi", KwFi},
    {"sb", KwSb},
    {"sa", KwSa},
    {"sl", KwSl},
    {"slmult", KwSlmult},
    {"tx", KwTx},
    {"tb", KwTx},
    {"tqr", KwTqr},
    {"tqc", KwTqc},
    {"tqdec", KwTqdec},
    {"pagebb", KwPagebb},
    {"itap", KwItap},
    {"trowd", KwTrowd},
    {"trgaph", KwTrgaph},
    {"cellx", KwCellx},
    {"clmgf", KwClmgf},
    {"clmrg", KwClmrg},
    {"clvmgf", KwClvmgf},
    {"clvmrg", KwClvmrg},
    {"clcbpat", KwClcbpat},
    {"clbrdrt", KwClbrdrt},
    {"clbrdrl", KwClbrdrl},
    {"clbrdrb", KwClbrdrb},
    {"clbrdrr", KwClbrdrr},
    {"brdrs", KwBrdrStyle, 3},
    {"brdrth", KwBrdrStyle, 3},
    {"brdrsh", KwBrdrStyle, 3},
    {"brdrhair", KwBrdrStyle, 3},
    {"brdrdb", KwBrdrStyle, 4},
    {"brdrdot", KwBrdrStyle, 1},
    {"brdrdash", KwBrdrStyle, 2},
    {"brdrdashsm", KwBrdrStyle, 2},
    {"brdrdashd", KwBrdrStyle, 5},
    {"brdrdashdd", KwBrdrStyle, 6},
    {"brdrinset", KwBrdrStyle, 9},
    {"brdroutset", KwBrdrStyle, 10},
    {"brdrengrave", KwBrdrStyle, 7},
    {"brdremboss", KwBrdrStyle, 8},
    {"brdrtriple", KwBrdrStyle, 4},
    {"brdrnone", KwBrdrnone},
    {"brdrnil", KwBrdrnone},
    {"brdrw", KwBrdrw},
    {"brdrcf", KwBrdrcf},
    {"clvertalt", KwClvertalt},
    {"clvertalc", KwClvertalc},
    {"clvertalb", KwClvertalb},
    {"nesttableprops", KwNesttableprops},
    {"brdrt", KwParaBorder},
    {"brdrb", KwParaBorder},
    {"brdrl", KwParaBorder},
    {"brdrr", KwParaBorder},
    {"brdrbox", KwParaBorder},
    {"box", KwParaBorder},
    {"trbrdrt", KwParaBorder},
    {"trbrdrb", KwParaBorder},
    {"trbrdrl", KwParaBorder},
    {"trbrdrr", KwParaBorder},
    {"trbrdrh", KwParaBorder},
    {"trbrdrv", KwParaBorder},
    {"ls", KwLs},
    {"ilvl", KwIlvl},
    {"listtable", KwListtable},
    {"listoverridetable", KwListoverridetable},
    {"list", KwList},
    {"listlevel", KwListlevel},
    {"levelnfc", KwLevelnfc},
    {"levelnfcn", KwLevelnfc},
    {"levelstartat", KwLevelstartat},
    {"leveltext", KwLeveltext},
    {"listid", KwListid},
    {"listoverride", KwListoverride},
    {"pn", KwPn},
    {"pnlvl", KwPnlvl},
    {"pnlvlbody", KwPnlvlbody},
    {"pnlvlblt", KwPnlvlblt},
    {"pnlvlcont", KwPnlvlcont},
    {"pndec", KwPnStyle, char16_t(-4)},
    {"pncard", KwPnStyle, char16_t(-4)},
    {"pnord", KwPnStyle, char16_t(-4)},
    {"pnordt", KwPnStyle, char16_t(-4)},
    {"pnlcltr", KwPnStyle, char16_t(-5)},
    {"pnucltr", KwPnStyle, char16_t(-6)},
    {"pnlcrm", KwPnStyle, char16_t(-7)},
    {"pnucrm", KwPnStyle, char16_t(-8)},
    {"pnstart", KwPnstart},
    {"pntxta", KwPntxta},
    {"pntxtb", KwPntxtb},
    {"footnote", KwFootnote},
    {"ftnalt", KwFtnalt},
    {"chftn", KwChftn},
    {"v", KwV},
    {"sect", KwSect},
    {"page", KwPage},
    {"shppict", KwShppict},
    {"upr", KwUpr},
    {"ud", KwUd},
    {"emdash", KwChar, 0x2014},
    {"endash", KwChar, 0x2013},
    {"bullet", KwChar, 0x2022},
    {"lquote", KwChar, 0x2018},
    {"rquote", KwChar, 0x2019},
    {"ldblquote", KwChar, 0x201C},
    {"rdblquote", KwChar, 0x201D},
    {"emspace", KwChar, 0x2003},
    {"enspace", KwChar, 0x2002},
    {"qmspace", KwChar, 0x2005},
    {"zwj", KwChar, 0x200D},
    {"zwnj", KwChar, 0x200C},
    {"ltrmark", KwChar, 0x200E},
    {"rtlmark", KwChar, 0x200F},
    {"zwbo", KwChar, 0x200B},
    // Destinations whose content is not part of the text.
    {"info", KwSkipDest},
    {"stylesheet", KwSkipDest},
    {"header", KwSkipDest},
    {"headerl", KwSkipDest},
    {"headerr", KwSkipDest},
    {"headerf", KwSkipDest},
    {"footer", KwSkipDest},
    {"footerl", KwSkipDest},
    {"footerr", KwSkipDest},
    {"footerf", KwSkipDest},
    {"ftnsep", KwSkipDest},
    {"ftnsepc", KwSkipDest},
    {"ftncn", KwSkipDest},
    {"aftnsep", KwSkipDest},
    {"aftnsepc", KwSkipDest},
    {"aftncn", KwSkipDest},
    {"author", KwSkipDest},
    {"title", KwSkipDest},
    {"subject", KwSkipDest},
    {"operator", KwSkipDest},
    {"keywords", KwSkipDest},
    {"comment", KwSkipDest},
    {"doccomm", KwSkipDest},
    {"company", KwSkipDest},
    {"creatim", KwSkipDest},
    {"revtim", KwSkipDest},
    {"printim", KwSkipDest},
    {"buptim", KwSkipDest},
    {"template", KwSkipDest},
    {"txe", KwSkipDest},
    {"xe", KwSkipDest},
    {"tc", KwSkipDest},
    {"rxe", KwSkipDest},
    {"objdata", KwSkipDest},
    {"objclass", KwSkipDest},
    {"objname", KwSkipDest},
    {"pntext", KwSkipDest},
    {"listtext", KwSkipDest},
    {"listname", KwSkipDest},
    {"levelnumbers", KwSkipDest},
    {"lfolevel", KwSkipDest},
    {"listpicture", KwSkipDest},
    {"liststylename", KwSkipDest},
    {"levelmarker", KwSkipDest},
    {"nonshppict", KwSkipDest},
    {"nonesttables", KwSkipDest},
    {"do", KwDo},
    {"shptxt", KwShptxt},
    {"dptxbxtext", KwShptxt},
    {"filetbl", KwSkipDest},
    {"revtbl", KwSkipDest},
    {"rsidtbl", KwSkipDest},
    {"annotation", KwSkipDest},
    {"atnid", KwSkipDest},
    {"atnauthor", KwSkipDest},
    {"bkmkstart", KwSkipDest},
    {"bkmkend", KwSkipDest},
    {"shpinst", KwShpinst},
    {"sn", KwSn},
    {"shpleft", KwShpleft},
    {"shptop", KwShptop},
    {"shpright", KwShpright},
    {"shpbottom", KwShpbottom},
    {"shprslt", KwShprslt},
    {"picprop", KwSkipDest},
    {"blipuid", KwSkipDest},
    {"themedata", KwSkipDest},
    {"colorschememapping", KwSkipDest},
    {"datastore", KwSkipDest},
    {"latentstyles", KwSkipDest},
    {"generator", KwSkipDest},
    {"xmlnstbl", KwSkipDest},
    {"userprops", KwSkipDest},
    {"docvar", KwSkipDest},
    {"background", KwSkipDest},
    {"pgdsctbl", KwSkipDest},
    {"fldtype", KwSkipDest},
    {"datafield", KwSkipDest},
    {"formfield", KwSkipDest},
    {"mmathPr", KwSkipDest},
};

struct KwLookup {
    std::unordered_map<std::string_view, const KwEntry *> map;
    KwLookup()
    {
        for (const KwEntry &e : KwTable)
            map.emplace(e.word, &e);
    }
};

const KwEntry *findKeyword(std::string_view word)
{
    static const KwLookup lookup;
    auto it = lookup.map.find(word);
    return it == lookup.map.end() ? nullptr : it->second;
}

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

int columnOf(const TableState &t, int cell)
{
    if (t.cols.empty())
        return std::min(cell, MaxColumns - 1);
    if (cell < int(t.cols.size()))
        return t.cols[size_t(cell)].first;
    const auto &last = t.cols.back();
    return std::min(last.first + last.second + (cell - int(t.cols.size())), MaxColumns - 1);
}

// Word and LibreOffice write a cell merged across as one wider cell.
void mapRow(TableState &t, const RowDef &def)
{
    t.cols.clear();
    if (!def.fresh || t.grid.empty() || def.cells.empty())
        return;
    constexpr int Slack = 20; // twips
    std::vector<std::pair<int, int>> cols;
    size_t next = 0;
    for (const CellDef &c : def.cells) {
        size_t j = next;
        while (j < t.grid.size() && t.grid[j] < c.right - Slack)
            ++j;
        if (j >= t.grid.size() || std::abs(t.grid[j] - c.right) > Slack)
            return; // an edge the table does not have: cells side by side as they come
        cols.emplace_back(int(next), int(j - next + 1));
        next = j + 1;
    }
    t.cols = std::move(cols);
}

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

inline int hexValue(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool isLetter(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A HYPERLINK field's target, or an empty string when the field is something else.
QString hyperlinkTarget(const QString &inst)
{
    QStringView s = QStringView(inst).trimmed();
    if (!s.startsWith(u"HYPERLINK", Qt::CaseInsensitive))
        return {};
    s = s.mid(9);
    QString target, anchor;
    bool nextIsAnchor = false, skipNext = false;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        QString arg;
        if (c == u'"') {
            ++i;
            while (i < s.size() && s[i] != u'"') {
                if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
                    ++i;
                arg += s[i++];
            }
            ++i;
        } else if (c == u'\\' && i + 1 < s.size() && s[i + 1].isLetter()) {
            const QChar sw = s[i + 1].toLower();
            i += 2;
            if (sw == u'l')
                nextIsAnchor = true;
            else if (sw == u'o' || sw == u't')
                skipNext = true;
            continue;
        } else {
            while (i < s.size() && !s[i].isSpace())
                arg += s[i++];
        }
        if (skipNext)
            skipNext = false;
        else if (nextIsAnchor) {
            anchor = arg;
            nextIsAnchor = false;
        } else if (target.isEmpty())
            target = arg;
    }
    if (!anchor.isEmpty())
        target += u'#' + anchor;
    return target;
}

class Reader
{
public:
    Reader(const QByteArray &data, QTextDocument *doc)
        : m_p(reinterpret_cast<const uchar *>(data.constData())), m_end(m_p + data.size()),
          m_doc(doc), m_cursor(doc)
    {
        m_states.reserve(64);
        m_states.push_back(State());
        m_run.reserve(4096);
        m_rowDefs.resize(MaxTableDepth);
        // A table costs memory per cell, whatever its text; a damaged file must not make
        // millions of empty cells.
        m_cellBudget = 200000 + qint64(data.size()) / 8;
    }

    bool run(QString *error);
    bool readToken(int ownDepth);

private:
    State &st() { return m_states.back(); }
    int depth() const { return int(m_states.size()) - 1; }

    void openGroup();
    void closeGroup();
    void skipGroup(); // to the end of the group just opened, counting braces only
    void skipCurrentGroup();
    void controlWord();
    void controlSymbol(uchar c);
    void keyword(const KwEntry *e, bool hasParam, int param);
    void rawBytes();
    void byte(uchar b);
    void character(char16_t c);
    void pictBytes(const uchar *from, const uchar *to);

    const CodePage *currentPage();
    const CodePage *documentPage() { return m_pages.page(m_ansiCodePage); }
    void finishFontEntry();
    const CodePage *fontEntryPage(bool *symbol);
    void decodeFontName();

    void startRunFor(const CharProps &p)
    {
        if (m_labelPending)
            noteLabel(p);
        if (!m_runHasText || m_runProps != p) {
            flushRun();
            m_runProps = p;
            m_runHasText = true;
        }
        if (m_pendingTabs > 0) {
            m_run.append(size_t(m_pendingTabs), u'\t');
            m_pendingTabs = 0;
        }
    }
    void flushRun();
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

    const uchar *m_p;
    const uchar *m_end;
    QTextDocument *m_doc;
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

    std::u16string m_run;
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
        const uchar *begin;
        const uchar *end;
        QString label;
        bool endnote;
    };
    std::vector<Note> m_notes;
    int m_footnotes = 0, m_endnotes = 0;
    bool m_chftnPending = false; // \chftn in the text: the anchor of the coming note
    CharProps m_chftnProps;
    int m_currentNote = 0;       // while a note's text is read
    bool m_labelPending = false; // its number goes before its first text

    CharProps m_lastProps;
    QTextCharFormat m_lastFormat;
    bool m_lastValid = false;
    std::vector<std::pair<CharProps, QTextCharFormat>> m_formats;
};

bool Reader::readToken(int ownDepth)
{
    // One token: a brace, a control word or symbol, or text. False where reading stops: at
    // the brace that closes the caller's own group (`ownDepth` states deep; 0 for none), or
    // at a backslash that ends the input.
    const uchar c = *m_p;
    if (c == '{') {
        ++m_p;
        openGroup();
    } else if (c == '}') {
        ++m_p;
        if (int(m_states.size()) <= ownDepth)
            return false;
        closeGroup();
    } else if (c == '\\') {
        ++m_p;
        if (m_p >= m_end)
            return false;
        if (isLetter(*m_p))
            controlWord();
        else
            controlSymbol(*m_p++);
    } else {
        rawBytes();
    }
    return true;
}

bool Reader::run(QString *error)
{
    m_cursor.beginEditBlock();
    while (m_p < m_end && !m_done && readToken(0)) {
    }
    const bool complete = m_done;
    flushRun();
    if (m_blockOpen)
        endParagraph();
    readNotes();
    m_cursor.endEditBlock();
    if (!complete && error)
        *error = QStringLiteral("The RTF document is cut short or damaged.");
    return complete;
}

QString romanNumber(int n)
{
    static const std::pair<int, const char *> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    for (const auto &[value, text] : parts) {
        while (n >= value) {
            out += QLatin1String(text);
            n -= value;
        }
    }
    return out;
}

// A note's group is passed over here and read at the end; its number stands at the anchor.
void Reader::startNote()
{
    const uchar *begin = m_p;
    skipCurrentGroup();
    const uchar *end = m_p > begin && m_p[-1] == '}' ? m_p - 1 : m_p;
    const std::string_view head(reinterpret_cast<const char *>(begin),
                                size_t(std::min<qptrdiff>(end - begin, 64)));
    const bool endnote = head.find("\\ftnalt") != std::string_view::npos;
    Note note{begin, end, endnote ? romanNumber(++m_endnotes) : QString::number(++m_footnotes),
              endnote};
    m_notes.push_back(note);
    CharProps anchor = m_chftnPending ? m_chftnProps : st().ch;
    m_chftnPending = false;
    anchor.vAlign = 1;
    anchor.hidden = false;
    anchor.note = int(m_notes.size());
    startRunFor(anchor);
    m_run.append(reinterpret_cast<const char16_t *>(note.label.utf16()), size_t(note.label.size()));
}

// The note's number, in the properties of its \chftn or of its first text.
void Reader::noteLabel(const CharProps &p)
{
    m_labelPending = false;
    flushRun();
    CharProps label = p;
    label.vAlign = 1;
    label.note = -m_currentNote;
    label.href = -1;
    label.hidden = false;
    m_runProps = label;
    m_runHasText = true;
    const QString &text = m_notes[size_t(m_currentNote - 1)].label;
    m_run.append(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

// Each note's group again, now at the end of the document, its number first.
void Reader::readNotes()
{
    if (m_notes.empty())
        return;
    while (!m_tables.empty())
        closeTable();
    const std::vector<Note> notes = m_notes;
    m_fields.clear();
    for (size_t i = 0; i < notes.size(); ++i) {
        m_currentNote = int(i) + 1;
        m_p = notes[i].begin;
        m_end = notes[i].end;
        m_done = false;
        m_states.resize(1);
        m_states.back() = State();
        m_states.push_back(State()); // the note's group
        m_ucSkip = 0;
        m_lead = -1;
        m_labelPending = true;
        while (m_p < m_end && int(m_states.size()) >= 2 && readToken(2)) {
        }
        if (m_labelPending)
            noteLabel(CharProps());
        flushRun();
        if (m_blockOpen)
            endParagraph();
        while (!m_tables.empty())
            closeTable();
    }
    m_currentNote = 0;
}

void Reader::openGroup()
{
    m_ucSkip = 0;
    m_lead = -1;
    m_starPending = false;
    if (int(m_states.size()) > MaxDepth) {
        skipGroup();
        return;
    }
    m_states.push_back(m_states.back());
}

void Reader::closeGroup()
{
    m_ucSkip = 0;
    m_lead = -1;
    m_starPending = false;
    if (m_states.size() <= 1) {
        m_done = true; // a stray close at the top: the document has ended
        return;
    }
    const Dest dest = st().dest;
    const int closing = depth();
    if (dest == Dest::FontTable)
        finishFontEntry();
    if (dest == Dest::Pict && m_pict.depth == closing) {
        m_states.pop_back();
        if (st().dest == Dest::Text || st().dest == Dest::Shape)
            finishPicture();
    } else {
        m_states.pop_back();
        if (dest == Dest::Pn && st().dest != Dest::Pn)
            commitPn();
        else if (dest == Dest::ListTable && st().dest != Dest::ListTable)
            commitList();
        else if (dest == Dest::ListOverride && m_overrideLs > 0) {
            m_overrides[m_overrideLs] = m_overrideId;
            m_overrideLs = 0;
        }
    }
    while (!m_fields.empty() && m_fields.back().depth >= closing)
        m_fields.pop_back();
    if (m_states.size() == 1)
        m_done = true; // the document's own group closed; what follows is not ours
}

void Reader::skipGroup()
{
    int level = 1;
    while (m_p < m_end) {
        const uchar c = *m_p++;
        if (c == '{') {
            ++level;
        } else if (c == '}') {
            if (--level == 0)
                return;
        } else if (c == '\\' && m_p < m_end) {
            if (isLetter(*m_p)) {
                const uchar *w = m_p;
                while (m_p < m_end && isLetter(*m_p) && m_p - w < 32)
                    ++m_p;
                const bool bin = m_p - w == 3 && std::memcmp(w, "bin", 3) == 0;
                bool neg = false;
                if (m_p < m_end && *m_p == '-') {
                    neg = true;
                    ++m_p;
                }
                qint64 n = 0;
                while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
                    if (n < 0x7fffffff)
                        n = n * 10 + (*m_p - '0');
                    ++m_p;
                }
                if (m_p < m_end && *m_p == ' ')
                    ++m_p;
                if (bin && !neg)
                    m_p += std::min<qint64>(n, m_end - m_p);
            } else {
                ++m_p; // \{ \} \\ and the like
            }
        }
    }
}

void Reader::skipCurrentGroup()
{
    if (m_states.size() <= 1)
        return;
    const int closing = depth();
    m_states.pop_back();
    while (!m_fields.empty() && m_fields.back().depth >= closing)
        m_fields.pop_back();
    skipGroup();
    if (m_states.size() == 1)
        m_done = true;
}

void Reader::controlSymbol(uchar c)
{
    m_starPending = false;
    switch (c) {
    case '*':
        m_starPending = true;
        return;
    case '\'': {
        if (m_end - m_p >= 2) {
            const int hi = hexValue(m_p[0]), lo = hexValue(m_p[1]);
            if (hi >= 0 && lo >= 0) {
                m_p += 2;
                byte(uchar(hi * 16 + lo));
                return;
            }
        }
        if (m_p < m_end && m_end - m_p < 2 && hexValue(*m_p) >= 0)
            ++m_p; // half an escape at the very end
        return;
    }
    case '\\':
    case '{':
    case '}':
        m_lead = -1;
        byte(c);
        return;
    case '\r':
    case '\n':
        m_lead = -1;
        if (st().dest == Dest::Text)
            endParagraph();
        return;
    default:
        break;
    }
    m_lead = -1;
    if (m_ucSkip > 0) {
        --m_ucSkip;
        return;
    }
    switch (c) {
    case '~':
        character(0x00A0);
        break;
    case '-':
        break; // an optional hyphen shows only where the line breaks
    case '_':
        character(0x2011);
        break;
    case '\t':
        character(u'\t');
        break;
    default:
        break;
    }
}

void Reader::controlWord()
{
    const uchar *w = m_p;
    while (m_p < m_end && isLetter(*m_p))
        ++m_p;
    const std::string_view word(reinterpret_cast<const char *>(w), size_t(m_p - w));
    bool hasParam = false;
    bool negative = false;
    qint64 value = 0;
    if (m_p < m_end && *m_p == '-' && m_p + 1 < m_end && m_p[1] >= '0' && m_p[1] <= '9') {
        negative = true;
        ++m_p;
    }
    while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
        hasParam = true;
        if (value < 0x7fffffff)
            value = value * 10 + (*m_p - '0');
        ++m_p;
    }
    if (value > 0x7fffffff)
        value = 0x7fffffff;
    if (m_p < m_end && *m_p == ' ')
        ++m_p;
    const int param = int(negative ? -value : value);

    const KwEntry *e = word.size() <= 32 ? findKeyword(word) : nullptr;
    const bool star = m_starPending;
    m_starPending = false;

    if (m_ucSkip > 0) {
        // A control word stands for one fallback character; \bin still owns its data.
        --m_ucSkip;
        if (e && e->kw == KwBin && hasParam && param > 0)
            m_p += std::min<qint64>(param, m_end - m_p);
        return;
    }
    // Destinations we do not show are skipped whole, and so is every destination marked
    // with \* that we do not know; a field instruction outside a field is one of those.
    // A shape's result is the same picture again, for readers that know no shapes.
    const bool skip =
        e ? (e->kw == KwSkipDest ||
             (star && e->kw != KwShppict && e->kw != KwUd && e->kw != KwFldinst &&
              e->kw != KwShpinst && e->kw != KwNesttableprops && e->kw != KwPn &&
              e->kw != KwListtable && e->kw != KwListoverridetable && e->kw != KwFootnote &&
              e->kw != KwDo && e->kw != KwShptxt) ||
             (e->kw == KwFldinst && m_fields.empty()) || (e->kw == KwShprslt && m_shapeShown))
          : star;
    if (skip) {
        skipCurrentGroup();
        return;
    }
    if (!e)
        return;
    if (e->kw != KwU)
        m_lead = -1;
    keyword(e, hasParam, param);
}

void Reader::keyword(const KwEntry *e, bool hasParam, int param)
{
    State &s = st();
    CharProps &ch = s.ch;
    const bool on = !hasParam || param != 0;
    switch (e->kw) {
    case KwAnsi:
        m_ansiCodePage = 1252;
        break;
    case KwMac:
        m_ansiCodePage = 10000;
        break;
    case KwPc:
        m_ansiCodePage = 437;
        break;
    case KwPca:
        m_ansiCodePage = 850;
        break;
    case KwAnsicpg:
        if (param > 0 && param < 100000)
            m_ansiCodePage = param;
        m_cachedFont = -2;
        break;
    case KwDeff:
        m_defaultFont = param;
        break;
    case KwFonttbl:
        s.dest = Dest::FontTable;
        m_fontPending = false;
        break;
    case KwColortbl:
        forgetFormats();
        s.dest = Dest::ColorTable;
        m_colors.clear();
        m_red = m_green = m_blue = -1;
        break;
    case KwF:
        if (s.dest == Dest::FontTable) {
            finishFontEntry();
            m_fontPending = true;
            m_fontNumber = param;
            m_fontCharset = -1;
            m_fontCpg = 0;
            m_fontName.clear();
            m_fontNameText.clear();
        } else {
            ch.font = param;
        }
        break;
    case KwFcharset:
        if (s.dest == Dest::FontTable)
            m_fontCharset = param;
        break;
    case KwCpg:
        if (s.dest == Dest::FontTable)
            m_fontCpg = param;
        break;
    case KwRed:
        m_red = qBound(0, param, 255);
        break;
    case KwGreen:
        m_green = qBound(0, param, 255);
        break;
    case KwBlue:
        m_blue = qBound(0, param, 255);
        break;
    case KwB:
        ch.bold = on;
        break;
    case KwI:
        ch.italic = on;
        break;
    case KwUl:
        ch.underline = on;
        break;
    case KwUlnone:
        ch.underline = false;
        break;
    case KwStrike:
        ch.strike = on;
        break;
    case KwSuper:
        ch.vAlign = on ? 1 : 0;
        break;
    case KwSub:
        ch.vAlign = on ? -1 : 0;
        break;
    case KwNosupersub:
        ch.vAlign = 0;
        break;
    case KwFs:
        ch.halfPoints = hasParam ? qBound(2, param, 3276) : 24;
        break;
    case KwCf:
        ch.color = qMax(0, param);
        break;
    case KwCb:
    case KwHighlight:
        ch.background = qMax(0, param);
        break;
    case KwPlain: {
        const int href = ch.href;
        ch = CharProps();
        ch.href = href; // a link stays a link across \plain inside its result
        break;
    }
    case KwPard:
        if (s.dest == Dest::Text)
            s.para = ParaProps();
        break;
    case KwQl:
        s.para.align = 0;
        break;
    case KwQc:
        s.para.align = 1;
        break;
    case KwQr:
        s.para.align = 2;
        break;
    case KwQj:
        s.para.align = 3;
        break;
    case KwPar:
    case KwSect:
        if (s.dest == Dest::Text)
            endParagraph();
        break;
    case KwPage:
        if (s.dest == Dest::Text) {
            endParagraph();
            m_breakNext = true;
        }
        break;
    case KwPagebb:
        s.para.pagebb = on;
        break;
    case KwLi:
        s.para.li = qBound(-32767, param, 32767);
        break;
    case KwRi:
        s.para.ri = qBound(-32767, param, 32767);
        break;
    case KwFi:
        s.para.fi = qBound(-32767, param, 32767);
        break;
    case KwSb:
        s.para.sb = qBound(0, param, 32767);
        break;
    case KwSa:
        s.para.sa = qBound(0, param, 32767);
        break;
    case KwSl:
        s.para.sl = qBound(-32767, param, 32767);
        break;
    case KwSlmult:
        s.para.slmult = on;
        break;
    case KwTqr:
        m_tabKind = 1;
        break;
    case KwTqc:
        m_tabKind = 2;
        break;
    case KwTqdec:
        m_tabKind = 3;
        break;
    case KwTx:
        if (s.dest == Dest::Text)
            addTab(param);
        m_tabKind = 0;
        break;
    case KwRow:
        if (s.dest == Dest::Text && !m_currentNote)
            endRow(1);
        break;
    case KwNestrow:
        if (s.dest == Dest::Text && !m_currentNote)
            endRow(qBound(2, int(s.para.itap), MaxTableDepth));
        break;
    case KwCell:
        if (s.dest == Dest::Text) {
            if (m_currentNote)
                character(u'\t');
            else
                endCell(1);
        }
        break;
    case KwNestcell:
        if (s.dest == Dest::Text) {
            if (m_currentNote)
                character(u'\t');
            else
                endCell(qBound(2, int(s.para.itap), MaxTableDepth));
        }
        break;
    case KwIntbl:
        s.para.intbl = on;
        break;
    case KwItap:
        s.para.itap = quint8(qBound(0, param, MaxTableDepth));
        if (param == 0)
            s.para.intbl = false;
        else
            s.para.intbl = true;
        break;
    case KwNesttableprops:
        s.nestProps = true;
        break;
    case KwTrowd:
        if (s.dest == Dest::Text) {
            rowDef() = RowDef();
            rowDef().fresh = true;
            m_borderSide = -1;
            if (!s.nestProps)
                s.para.intbl = true; // some writers give \intbl only with the row
        }
        break;
    case KwTrgaph:
        rowDef().gap = qBound(0, param, 3000);
        break;
    case KwCellx: {
        RowDef &def = rowDef();
        if (def.cells.size() < size_t(MaxColumns)) {
            def.pending.right = qBound(-32767, param, 32767);
            def.cells.push_back(def.pending);
        }
        def.pending = CellDef();
        m_borderSide = -1;
        break;
    }
    case KwClmgf:
        rowDef().pending.mergeFirst = true;
        break;
    case KwClmrg:
        rowDef().pending.merged = true;
        break;
    case KwClvmgf:
        rowDef().pending.vMergeFirst = true;
        break;
    case KwClvmrg:
        rowDef().pending.vMerged = true;
        break;
    case KwClcbpat:
        rowDef().pending.background = qMax(0, param);
        break;
    case KwClvertalt:
        rowDef().pending.vAlign = 0;
        break;
    case KwClvertalc:
        rowDef().pending.vAlign = 1;
        break;
    case KwClvertalb:
        rowDef().pending.vAlign = 2;
        break;
    case KwClbrdrt:
        m_borderSide = 0;
        break;
    case KwClbrdrl:
        m_borderSide = 1;
        break;
    case KwClbrdrb:
        m_borderSide = 2;
        break;
    case KwClbrdrr:
        m_borderSide = 3;
        break;
    case KwParaBorder:
        m_borderSide = -1; // paragraph and row borders are not kept
        break;
    case KwBrdrStyle:
        if (Border *b = pendingBorder()) {
            b->style = quint8(e->ch);
            if (b->width == 0)
                b->width = 15;
        }
        break;
    case KwBrdrnone:
        if (Border *b = pendingBorder())
            *b = Border();
        break;
    case KwBrdrw:
        if (Border *b = pendingBorder())
            b->width = qBound(0, param, 1000);
        break;
    case KwBrdrcf:
        if (Border *b = pendingBorder())
            b->color = qMax(0, param);
        break;
    case KwLs:
        if (s.dest == Dest::ListOverride)
            m_overrideLs = param;
        else
            s.para.ls = qMax(0, param);
        break;
    case KwIlvl:
        s.para.ilvl = quint8(qBound(0, param, 8));
        break;
    case KwListtable:
        if (s.dest == Dest::Text) {
            s.dest = Dest::ListTable;
            m_listPending = false;
        }
        break;
    case KwListoverridetable:
        if (s.dest == Dest::Text)
            s.dest = Dest::ListOverride;
        break;
    case KwList:
        if (s.dest == Dest::ListTable) {
            commitList();
            m_list = ListDef();
            m_listPending = true;
        }
        break;
    case KwListlevel:
        if (s.dest == Dest::ListTable && m_listPending && m_list.levels.size() < 9)
            m_list.levels.emplace_back();
        break;
    case KwLevelnfc:
        if (s.dest == Dest::ListTable && !m_list.levels.empty())
            m_list.levels.back().nfc = param;
        break;
    case KwLevelstartat:
        if (s.dest == Dest::ListTable && !m_list.levels.empty())
            m_list.levels.back().start = qBound(0, param, 32767);
        break;
    case KwLeveltext:
        if (s.dest == Dest::ListTable && !m_list.levels.empty()) {
            s.dest = Dest::LevelText;
            m_list.levels.back().text.clear();
        }
        break;
    case KwListid:
        if (s.dest == Dest::ListTable)
            m_list.id = param;
        else if (s.dest == Dest::ListOverride)
            m_overrideId = param;
        break;
    case KwListoverride:
        if (s.dest == Dest::ListOverride)
            m_overrideLs = m_overrideId = 0;
        break;
    case KwPn:
        if (s.dest == Dest::Text) {
            s.dest = Dest::Pn;
            m_pn = ParaProps();
            m_pn.pnStyle = QTextListFormat::ListDecimal;
            m_pnBefore.clear();
            m_pnAfter.clear();
        }
        break;
    case KwPnlvl:
        if (s.dest == Dest::Pn)
            m_pn.pnLevel = quint8(qBound(0, param - 1, 8));
        break;
    case KwPnlvlbody:
        m_pn.pnLevel = 0;
        break;
    case KwPnlvlblt:
        m_pn.pnLevel = 0;
        m_pn.pnStyle = QTextListFormat::ListDisc;
        break;
    case KwPnlvlcont:
        m_pn.pnStyle = 0; // a paragraph of a list item without its own number
        break;
    case KwPnStyle:
        if (s.dest == Dest::Pn && m_pn.pnStyle != 0 && m_pn.pnStyle != QTextListFormat::ListDisc)
            m_pn.pnStyle = qint8(qint16(e->ch));
        break;
    case KwPnstart:
        m_pn.pnStart = qBound(0, param, 32767);
        break;
    case KwPntxta:
        if (s.dest == Dest::Pn)
            s.dest = Dest::PnAfter;
        break;
    case KwPntxtb:
        if (s.dest == Dest::Pn)
            s.dest = Dest::PnBefore;
        break;
    case KwFootnote:
        if (s.dest == Dest::Text && !m_currentNote)
            startNote();
        else
            skipCurrentGroup();
        break;
    case KwFtnalt:
        break;
    case KwChftn:
        if (s.dest != Dest::Text)
            break;
        if (m_currentNote) {
            if (m_labelPending)
                noteLabel(ch);
        } else {
            m_chftnPending = true;
            m_chftnProps = ch;
        }
        break;
    case KwV:
        ch.hidden = on;
        break;
    case KwDo:
        // An older drawing object: only its text box has words.
        if (s.dest == Dest::Text) {
            s.dest = Dest::Shape;
            m_shapeProperty.clear();
        }
        break;
    case KwShptxt:
        // A text box's words go into the text where the shape stands.
        if (s.dest == Dest::Shape) {
            s.dest = Dest::Text;
            m_shapeShown = true; // its result for other readers holds the same words
        }
        break;
    case KwLine:
        character(0x2028); // QTextDocument's line break within a paragraph
        break;
    case KwTab:
        character(u'\t');
        break;
    case KwChar:
        character(e->ch);
        break;
    case KwU: {
        int v = param;
        if (v < 0)
            v += 65536;
        if (v >= 0 && v <= 0xFFFF) {
            char16_t c = char16_t(v);
            if (c >= 0xF020 && c <= 0xF0FF && currentPage()->symbol)
                c = rtf::symbolToUnicode(uchar(c - 0xF000));
            character(c);
        }
        m_ucSkip = s.uc;
        break;
    }
    case KwUc:
        s.uc = quint8(qBound(0, param, 16));
        break;
    case KwBin: {
        const qint64 n = hasParam && param > 0 ? std::min<qint64>(param, m_end - m_p) : 0;
        if (s.dest == Dest::Pict)
            m_pict.data.append(reinterpret_cast<const char *>(m_p), n);
        m_p += n;
        break;
    }
    case KwPict:
        if (s.dest == Dest::Text || (s.dest == Dest::Shape && m_shapeProperty == "pib")) {
            s.dest = Dest::Pict;
            m_pict = Picture();
            m_pict.depth = depth();
            if (m_states.size() > 1 && m_states[m_states.size() - 2].dest == Dest::Shape) {
                m_pict.goalw = m_shapeRight - m_shapeLeft;
                m_pict.goalh = m_shapeBottom - m_shapeTop;
            }
        } else if (s.dest == Dest::Shape) {
            skipCurrentGroup(); // a fill or other picture of the shape
        }
        break;
    case KwShpinst:
        if (s.dest == Dest::Text) {
            s.dest = Dest::Shape;
            m_shapeLeft = m_shapeTop = m_shapeRight = m_shapeBottom = 0;
            m_shapeProperty.clear();
            m_shapeShown = false;
        }
        break;
    case KwSn:
        if (s.dest == Dest::Shape) {
            s.dest = Dest::ShapeName;
            m_shapeProperty.clear();
        }
        break;
    case KwShpleft:
        m_shapeLeft = param;
        break;
    case KwShptop:
        m_shapeTop = param;
        break;
    case KwShpright:
        m_shapeRight = param;
        break;
    case KwShpbottom:
        m_shapeBottom = param;
        break;
    case KwShprslt:
        break;
    case KwJpegblip:
        m_pict.kind = Picture::Jpeg;
        break;
    case KwPngblip:
        m_pict.kind = Picture::Png;
        break;
    case KwOtherBlip:
        m_pict.kind = Picture::Other;
        break;
    case KwPicw:
        m_pict.picw = param;
        break;
    case KwPich:
        m_pict.pich = param;
        break;
    case KwPicwgoal:
        m_pict.goalw = param;
        break;
    case KwPichgoal:
        m_pict.goalh = param;
        break;
    case KwPicscalex:
        m_pict.scalex = param;
        break;
    case KwPicscaley:
        m_pict.scaley = param;
        break;
    case KwField:
        if (s.dest == Dest::Text)
            enterField();
        break;
    case KwFldinst:
        if (s.dest == Dest::Text && !m_fields.empty())
            s.dest = Dest::FieldInst;
        break;
    case KwFldrslt:
        if (s.dest == Dest::Text && !m_fields.empty()) {
            const int href = fieldLink(m_fields.back());
            if (href >= 0)
                ch.href = href;
        }
        break;
    case KwUpr:
        if (s.dest == Dest::Text)
            s.dest = Dest::Upr;
        break;
    case KwUd:
        if (s.dest == Dest::Upr)
            s.dest = Dest::Text;
        break;
    case KwShppict:
        break; // its content is read as text
    case KwUnknown:
    case KwSkipDest:
        break;
    }
}

void Reader::enterField()
{
    // Fields nest only as deep as groups do; more than that is a damaged file.
    if (m_fields.size() >= size_t(MaxDepth))
        return;
    Field f;
    f.depth = depth();
    m_fields.push_back(std::move(f));
}

int Reader::fieldLink(Field &f)
{
    if (f.href == -2) {
        const QString target = hyperlinkTarget(f.inst);
        if (target.isEmpty()) {
            f.href = -1;
        } else {
            f.href = int(m_hrefs.size());
            m_hrefs.push_back(target);
        }
    }
    return f.href;
}

const CodePage *Reader::currentPage()
{
    const int font = st().ch.font < 0 ? m_defaultFont : st().ch.font;
    if (font != m_cachedFont || !m_cachedPage) {
        m_cachedFont = font;
        auto it = m_fonts.find(font);
        m_cachedPage = it != m_fonts.end() && it->second.page ? it->second.page : documentPage();
    }
    return m_cachedPage;
}

const CodePage *Reader::fontEntryPage(bool *symbol)
{
    const QByteArray name = QByteArray(m_fontNameText.toLatin1() + m_fontName).trimmed();
    *symbol = name.compare("Symbol", Qt::CaseInsensitive) == 0;
    if (*symbol)
        return m_pages.symbol();
    if (m_fontCpg > 0)
        return m_pages.page(m_fontCpg);
    if (m_fontCharset == 0)
        return m_pages.page(1252); // ANSI is Western, also in a document of another page
    if (const int cp = rtf::codePageOfCharset(m_fontCharset))
        return m_pages.page(cp);
    return nullptr;
}

// Font names are written in the font's own code page (Japanese names in Shift-JIS).
void Reader::decodeFontName()
{
    bool symbol;
    const CodePage *page = fontEntryPage(&symbol);
    if (!page || symbol)
        page = documentPage();
    for (qsizetype i = 0; i < m_fontName.size(); ++i) {
        const uchar b = uchar(m_fontName[i]);
        if (page->lead[b] && i + 1 < m_fontName.size())
            m_fontNameText += QChar(page->pair(b, uchar(m_fontName[++i])));
        else
            m_fontNameText += QChar(page->single[b]);
    }
    m_fontName.clear();
}

void Reader::finishFontEntry()
{
    if (!m_fontPending)
        return;
    m_fontPending = false;
    FontInfo info;
    bool symbol;
    info.page = fontEntryPage(&symbol);
    decodeFontName();
    info.name = m_fontNameText.trimmed();
    forgetFormats();
    m_fonts[m_fontNumber] = info;
    m_cachedFont = -2;
}

// Text bytes up to the next brace or backslash.
void Reader::rawBytes()
{
    const uchar *p = m_p;
    const uchar *end = m_end;
    const Dest dest = st().dest;
    if (dest == Dest::Pict) {
        while (p < end && *p != '\\' && *p != '{' && *p != '}')
            ++p;
        pictBytes(m_p, p);
        m_p = p;
        return;
    }
    if (dest == Dest::Text && m_ucSkip == 0 && m_lead < 0 && !st().ch.hidden) {
        const CodePage *page = currentPage();
        if (!page->doubleByte) {
            // The common case, kept tight: single-byte text into the run buffer. Line ends
            // between control words are no text and must not start a run (or a cell).
            while (p < end && (*p == '\r' || *p == '\n'))
                ++p;
            if (p == end || *p == '\\' || *p == '{' || *p == '}') {
                m_p = p;
                return;
            }
            startRunFor(st().ch);
            const char16_t *table = page->single;
            while (p < end) {
                const uchar b = *p;
                if (b == '\\' || b == '{' || b == '}')
                    break;
                ++p;
                if (b < 0x20) {
                    if (b == '\t')
                        m_run.push_back(u'\t');
                    continue;
                }
                m_run.push_back(table[b]);
            }
            m_p = p;
            return;
        }
    }
    while (p < end) {
        const uchar b = *p;
        if (b == '\\' || b == '{' || b == '}')
            break;
        ++p;
        if (b == '\r' || b == '\n')
            continue;
        if (dest == Dest::FontTable && b == ';') {
            finishFontEntry();
            continue;
        }
        if (dest == Dest::ColorTable) {
            if (b == ';') {
                m_colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                                       ? QColor()
                                       : QColor(qMax(0, m_red), qMax(0, m_green), qMax(0, m_blue)));
                m_red = m_green = m_blue = -1;
            }
            continue;
        }
        byte(b);
    }
    m_p = p;
}

// One byte of text in the current font's code page.
void Reader::byte(uchar b)
{
    if (m_ucSkip > 0) {
        --m_ucSkip;
        return;
    }
    const Dest dest = st().dest;
    if (dest == Dest::FontTable) {
        if (m_fontPending && m_fontName.size() < 256)
            m_fontName.append(char(b));
        return;
    }
    if (dest == Dest::Pict) {
        m_pict.data.append(char(b));
        return;
    }
    if (dest == Dest::ShapeName) {
        if (m_shapeProperty.size() < 64)
            m_shapeProperty.append(char(b));
        return;
    }
    if (dest == Dest::LevelText && b < 0x20) {
        // The text's length and the places of the level numbers.
        if (!m_list.levels.empty() && m_list.levels.back().text.size() < 64)
            m_list.levels.back().text.append(QChar(b));
        return;
    }
    if (dest != Dest::Text && dest != Dest::FieldInst && dest != Dest::LevelText &&
        dest != Dest::PnBefore && dest != Dest::PnAfter)
        return;
    const CodePage *page = currentPage();
    if (m_lead >= 0) {
        const uchar leadByte = uchar(m_lead);
        m_lead = -1;
        character(page->doubleByte ? page->pair(leadByte, b) : page->single[b]);
        return;
    }
    if (page->doubleByte && page->lead[b]) {
        m_lead = b;
        return;
    }
    if (b < 0x20 && b != '\t')
        return;
    character(page->single[b]);
}

void Reader::character(char16_t c)
{
    // Characters that would change the document's structure if inserted as text.
    if ((c < 0x20 && c != u'\t') || c == 0x2029 || c == 0xFFFC || c == 0xFDD0 || c == 0xFDD1 ||
        c == 0xFEFF)
        return;
    switch (st().dest) {
    case Dest::Text:
        if (st().ch.hidden)
            break;
        startRunFor(st().ch);
        m_run.push_back(c);
        break;
    case Dest::LevelText:
        if (!m_list.levels.empty() && m_list.levels.back().text.size() < 64)
            m_list.levels.back().text.append(QChar(c));
        break;
    case Dest::PnBefore:
        if (m_pnBefore.size() < 32)
            m_pnBefore.append(QChar(c));
        break;
    case Dest::PnAfter:
        if (m_pnAfter.size() < 32)
            m_pnAfter.append(QChar(c));
        break;
    case Dest::FieldInst:
        if (!m_fields.empty() && m_fields.back().inst.size() < 4096)
            m_fields.back().inst.append(QChar(c));
        break;
    case Dest::FontTable:
        if (m_fontPending && m_fontNameText.size() < 256) {
            decodeFontName();
            m_fontNameText.append(QChar(c));
        }
        break;
    default:
        break;
    }
}

void Reader::pictBytes(const uchar *from, const uchar *to)
{
    // The hex digits of a picture usually come as one run: sized once, filled in place.
    QByteArray &data = m_pict.data;
    const qsizetype old = data.size();
    data.resize(old + (to - from) / 2 + 1);
    char *d = data.data() + old;
    static const auto table = [] {
        std::array<qint8, 256> t;
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = qint8(hexValue(uchar(c)));
        return t;
    }();
    int nibble = m_pict.nibble;
    const uchar *p = from;
    while (p < to) {
        if (nibble < 0) {
            // Two digits at a time while no line break or blank comes between them.
            while (to - p >= 2) {
                const int hi = table[p[0]], lo = table[p[1]];
                if ((hi | lo) < 0)
                    break;
                *d++ = char(hi << 4 | lo);
                p += 2;
            }
            if (p == to)
                break;
        }
        const int v = table[*p++];
        if (v < 0)
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            *d++ = char(nibble << 4 | v);
            nibble = -1;
        }
    }
    m_pict.nibble = nibble;
    data.resize(d - data.constData());
}

void Reader::ensureBlock()
{
    if (m_blockOpen)
        return;
    placeFor(textLevel());
    m_blockProps = st().para;
    m_blockBreak = m_breakNext || m_blockProps.pagebb;
    m_breakNext = false;
    if (m_fresh) {
        m_fresh = false;
        m_cursor.setBlockFormat(paraFormat(m_blockProps));
        m_cursor.setBlockCharFormat(formatFor(st().ch));
    } else {
        m_cursor.insertBlock(paraFormat(m_blockProps), formatFor(st().ch));
    }
    m_blockOpen = true;
}

void Reader::flushRun()
{
    if (!m_runHasText)
        return;
    m_runHasText = false;
    if (m_run.empty())
        return;
    ensureBlock();
    m_cursor.insertText(
        QString(reinterpret_cast<const QChar *>(m_run.data()), qsizetype(m_run.size())),
        formatFor(m_runProps));
    m_run.clear();
}

void Reader::endParagraph()
{
    flushRun();
    ensureBlock();
    const ParaProps &p = st().para;
    if (p != m_blockProps) {
        m_blockProps = p;
        m_cursor.setBlockFormat(paraFormat(p));
    }
    attachList(p);
    m_blockOpen = false;
}

// The depth of the table the current paragraph belongs to; 0 for none.
int Reader::textLevel() const
{
    if (m_currentNote || m_cellBudget <= 0)
        return 0;
    if (m_forceLevel >= 0)
        return m_forceLevel;
    const ParaProps &p = m_states.back().para;
    if (!p.intbl)
        return 0;
    return qBound(1, int(p.itap), MaxTableDepth);
}

int Reader::rowDefLevel() const
{
    const State &s = m_states.back();
    return s.nestProps ? qBound(2, int(s.para.itap), MaxTableDepth) : 1;
}

Border *Reader::pendingBorder()
{
    if (m_borderSide < 0 || st().dest != Dest::Text)
        return nullptr;
    return &rowDef().pending.borders[m_borderSide];
}

// Puts the cursor where text of a table `level` deep goes: tables deeper than that end,
// missing ones begin, a new row or cell starts.
void Reader::placeFor(int level)
{
    while (int(m_tables.size()) > level)
        closeTable();
    for (int l = 1; l <= level; ++l) {
        if (int(m_tables.size()) < l)
            openTable(); // in the cell of the table around it, where the cursor is
        TableState *t = &m_tables[size_t(l - 1)];
        const bool newRow = !t->rowOpen;
        if (newRow || t->entered != t->cell) {
            // The cursor moves to another cell: tables in the one it leaves are done.
            while (int(m_tables.size()) > l)
                closeTable();
            t = &m_tables.back();
        }
        if (newRow) {
            if (t->row + 1 >= MaxRowsPerTable) {
                closeTable();
                openTable();
                t = &m_tables.back();
            } else {
                t->table->appendRows(1);
                m_cellBudget -= t->table->columns();
                ++t->row;
                t->cell = 0;
                t->entered = -1;
                t->rowOpen = true;
                mapRow(*t, m_rowDefs[size_t(l - 1)]);
            }
        }
        if (t->entered != t->cell) {
            const int column = columnOf(*t, t->cell);
            if (column >= t->table->columns()) {
                m_cellBudget -= qint64(column + 1 - t->table->columns()) * t->table->rows();
                t->table->appendColumns(column + 1 - t->table->columns());
            }
            // The row being read is the table's last and its later cells are still empty
            // (one position each): the cell's end is counted from the table's end. Asking
            // the table for the cell would rebuild its grid, for every row again.
            const int end = t->table->lastPosition() - (t->table->columns() - 1 - column);
            m_cursor.setPosition(end);
            // A cell entered again (more cells than columns) goes on after its text.
            m_fresh = m_cursor.block().position() == end && m_cursor.block().length() == 1;
            t->entered = t->cell;
            m_blockOpen = false;
        }
    }
}

void Reader::openTable()
{
    const int level = int(m_tables.size()) + 1;
    const RowDef &def = m_rowDefs[size_t(level - 1)];
    const int columns = qBound(1, int(def.cells.size()), MaxColumns);
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(def.gap / TwipsPerPixel);
    format.setMargin(0);
    if (m_blockOpen && !m_fresh) {
        // A table begins after the paragraph it interrupts.
        m_blockOpen = false;
    }
    TableState t;
    if (def.fresh) {
        for (const CellDef &c : def.cells) {
            if (!t.grid.empty() && c.right <= t.grid.back()) {
                t.grid.clear();
                break;
            }
            t.grid.push_back(c.right);
        }
    }
    t.table = m_cursor.insertTable(1, columns, format);
    m_cellBudget -= columns;
    t.entered = 0;
    m_fresh = true;
    m_blockOpen = false;
    m_tables.push_back(t);
}

void Reader::closeTable()
{
    TableState t = m_tables.back();
    if (t.rowOpen && t.entered >= 0)
        finishRow(m_tables.back(), m_rowDefs[m_tables.size() - 1]);
    m_tables.pop_back();
    if (m_tables.empty()) {
        m_cursor = QTextCursor(m_doc);
        m_cursor.movePosition(QTextCursor::End);
    } else {
        const TableState &outer = m_tables.back();
        m_cursor = outer.table->cellAt(outer.row, columnOf(outer, outer.cell)).lastCursorPosition();
    }
    m_fresh = true;
    m_blockOpen = false;
}

void Reader::endCell(int level)
{
    flushRun();
    if (m_cellBudget <= 0) {
        // No more tables: a cell ends as a tab, as in plain text.
        if (m_blockOpen)
            character(u'\t');
        return;
    }
    // The cell's paragraph belongs to the table the cell ends, whatever it said itself.
    m_forceLevel = level;
    endParagraph();
    m_forceLevel = -1;
    while (int(m_tables.size()) > level)
        closeTable();
    if (int(m_tables.size()) >= level) {
        TableState &t = m_tables[size_t(level - 1)];
        ++t.cell;
    }
}

void Reader::endRow(int level)
{
    flushRun();
    m_pendingTabs = 0;
    if (m_blockOpen)
        endParagraph();
    if (int(m_tables.size()) < level)
        return;
    while (int(m_tables.size()) > level)
        closeTable();
    TableState &t = m_tables.back();
    if (t.rowOpen)
        finishRow(t, m_rowDefs[size_t(level - 1)]);
    m_rowDefs[size_t(level - 1)].fresh = false;
}

// The row's cells take their widths, borders, shading and merges from its definition.
void Reader::finishRow(TableState &t, const RowDef &def)
{
    t.rowOpen = false;
    QTextTable *table = t.table;
    // Cells of the definition that have a column of their own in the table.
    int n = 0;
    while (n < int(def.cells.size()) && columnOf(t, n) < table->columns() &&
           (n == 0 || columnOf(t, n) > columnOf(t, n - 1)))
        ++n;
    bool anything = !t.formatted;
    for (const auto &c : t.cols)
        anything = anything || c.second > 1;
    for (int i = 0; i < n && !anything; ++i) {
        const CellDef &c = def.cells[size_t(i)];
        anything = c.background || c.vAlign || c.mergeFirst || c.vMerged || c.borders[0].style ||
                   c.borders[1].style || c.borders[2].style || c.borders[3].style;
    }
    if (!anything)
        return; // nothing to give the cells; the table's grid need not be looked at
    if (!t.formatted && !def.cells.empty()) {
        t.formatted = true;
        QTextTableFormat format = table->format();
        QList<QTextLength> widths;
        int left = 0;
        for (const CellDef &c : def.cells) {
            widths << QTextLength(QTextLength::FixedLength,
                                  std::max(1, c.right - left) / TwipsPerPixel);
            left = c.right;
        }
        while (widths.size() < table->columns())
            widths << QTextLength();
        widths.resize(table->columns());
        format.setColumnWidthConstraints(widths);
        format.setCellPadding(def.gap / TwipsPerPixel);
        table->setFormat(format);
    }
    for (int i = 0; i < n; ++i) {
        const CellDef &c = def.cells[size_t(i)];
        const int column = columnOf(t, i);
        QTextTableCell cell = table->cellAt(t.row, column);
        if (cell.row() != t.row || cell.column() != column)
            continue;
        QTextTableCellFormat f = cell.format().toTableCellFormat();
        bool changed = false;
        if (c.background > 0 && size_t(c.background) < m_colors.size() &&
            m_colors[size_t(c.background)].isValid()) {
            f.setBackground(m_colors[size_t(c.background)]);
            changed = true;
        }
        for (int side = 0; side < 4; ++side) {
            const Border &b = c.borders[side];
            if (b.style == 0)
                continue;
            const qreal width = std::max<qreal>(1, b.width / TwipsPerPixel);
            const QColor color = b.color > 0 && size_t(b.color) < m_colors.size() &&
                                         m_colors[size_t(b.color)].isValid()
                                     ? m_colors[size_t(b.color)]
                                     : QColor(Qt::black);
            const auto style = QTextFrameFormat::BorderStyle(b.style);
            switch (side) {
            case 0:
                f.setTopBorder(width);
                f.setTopBorderStyle(style);
                f.setTopBorderBrush(color);
                break;
            case 1:
                f.setLeftBorder(width);
                f.setLeftBorderStyle(style);
                f.setLeftBorderBrush(color);
                break;
            case 2:
                f.setBottomBorder(width);
                f.setBottomBorderStyle(style);
                f.setBottomBorderBrush(color);
                break;
            default:
                f.setRightBorder(width);
                f.setRightBorderStyle(style);
                f.setRightBorderBrush(color);
                break;
            }
            changed = true;
        }
        if (c.vAlign) {
            f.setVerticalAlignment(c.vAlign == 1 ? QTextCharFormat::AlignMiddle
                                                 : QTextCharFormat::AlignBottom);
            changed = true;
        }
        if (changed)
            cell.setFormat(f);
    }
    // Merges: across first (wider cells, or a first cell and the merged ones after it),
    // then down.
    for (int i = 0; i < n; ++i) {
        const int column = columnOf(t, i);
        int span = i < int(t.cols.size()) ? t.cols[size_t(i)].second : 1;
        if (def.cells[size_t(i)].mergeFirst) {
            while (i + 1 < n && def.cells[size_t(i + 1)].merged) {
                ++i;
                span = columnOf(t, i) + (i < int(t.cols.size()) ? t.cols[size_t(i)].second : 1) -
                       column;
            }
        }
        if (span > 1)
            table->mergeCells(t.row, column, 1, std::min(span, table->columns() - column));
    }
    if (t.row > 0) {
        for (int i = 0; i < n; ++i) {
            if (!def.cells[size_t(i)].vMerged)
                continue;
            const int column = columnOf(t, i);
            const QTextTableCell above = table->cellAt(t.row - 1, column);
            const QTextTableCell here = table->cellAt(t.row, column);
            if (!above.isValid() || above.column() != column || here.row() != t.row ||
                here.column() != column || here.columnSpan() != above.columnSpan())
                continue;
            table->mergeCells(above.row(), column, t.row - above.row() + 1, above.columnSpan());
        }
    }
}

QTextBlockFormat Reader::paraFormat(const ParaProps &p) const
{
    QTextBlockFormat f;
    switch (p.align) {
    case 1:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case 2:
        f.setAlignment(Qt::AlignRight);
        break;
    case 3:
        f.setAlignment(Qt::AlignJustify);
        break;
    default:
        break;
    }
    const bool listItem = p.ls > 0 || p.pnStyle != 0;
    if (listItem) {
        // The list indents by its level; the paragraph keeps what lies beyond that.
        const int level = p.ls > 0 ? p.ilvl : p.pnLevel;
        const qreal margin = p.li / TwipsPerPixel - (level + 1) * m_doc->indentWidth();
        if (margin > 0)
            f.setLeftMargin(margin);
    } else {
        if (p.li)
            f.setLeftMargin(p.li / TwipsPerPixel);
        if (p.fi)
            f.setTextIndent(p.fi / TwipsPerPixel);
    }
    if (p.ri)
        f.setRightMargin(p.ri / TwipsPerPixel);
    if (p.sb)
        f.setTopMargin(p.sb / TwipsPerPixel);
    if (p.sa)
        f.setBottomMargin(p.sa / TwipsPerPixel);
    if (p.sl) {
        if (p.slmult) {
            if (p.sl > 0 && p.sl != 240)
                f.setLineHeight(p.sl * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
        } else if (p.sl > 0) {
            f.setLineHeight(p.sl / TwipsPerPixel, QTextBlockFormat::MinimumHeight);
        } else {
            f.setLineHeight(-p.sl / TwipsPerPixel, QTextBlockFormat::FixedHeight);
        }
    }
    if (p.tabs >= 0)
        f.setTabPositions(QList<QTextOption::Tab>(m_tabSets[size_t(p.tabs)].begin(),
                                                  m_tabSets[size_t(p.tabs)].end()));
    if (m_blockBreak)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (m_currentNote)
        f.setProperty(RtfNoteBlock, m_currentNote);
    return f;
}

void Reader::addTab(int position)
{
    ParaProps &p = st().para;
    std::vector<int> key;
    if (p.tabs >= 0) {
        for (const QTextOption::Tab &t : m_tabSets[size_t(p.tabs)])
            key.push_back(int(std::lround(t.position * TwipsPerPixel)) * 4 + int(t.type));
    }
    if (key.size() >= 64 || position < 0 || position > 32767)
        return;
    key.push_back(position * 4 + m_tabKind);
    auto it = m_tabSetIndex.find(key);
    if (it != m_tabSetIndex.end()) {
        p.tabs = it->second;
        return;
    }
    std::vector<QTextOption::Tab> tabs;
    for (int k : key) {
        const int kind = k & 3;
        const auto type = kind == 1   ? QTextOption::RightTab
                          : kind == 2 ? QTextOption::CenterTab
                          : kind == 3 ? QTextOption::DelimiterTab
                                      : QTextOption::LeftTab;
        tabs.emplace_back((k >> 2) / TwipsPerPixel, type, kind == 3 ? QChar(u'.') : QChar());
    }
    p.tabs = int(m_tabSets.size());
    m_tabSets.push_back(std::move(tabs));
    m_tabSetIndex.emplace(std::move(key), p.tabs);
}

void Reader::commitPn()
{
    ParaProps &p = st().para;
    p.pnStyle = m_pn.pnStyle;
    p.pnLevel = m_pn.pnLevel;
    p.pnStart = m_pn.pnStart;
    p.pnText = -1;
    if (!m_pnBefore.isEmpty() || !m_pnAfter.isEmpty()) {
        const std::pair<QString, QString> texts(m_pnBefore, m_pnAfter);
        auto it = std::find(m_pnTexts.begin(), m_pnTexts.end(), texts);
        if (it != m_pnTexts.end()) {
            p.pnText = int(it - m_pnTexts.begin());
        } else if (m_pnTexts.size() < 256) {
            p.pnText = int(m_pnTexts.size());
            m_pnTexts.push_back(texts);
        }
    }
}

void Reader::commitList()
{
    if (!m_listPending)
        return;
    m_listPending = false;
    if (m_listDefs.size() < 1024)
        m_listDefs.push_back(std::move(m_list));
    m_list = ListDef();
}

// The list format of a paragraph, and the key of the lists it continues; an invalid format
// for a paragraph in no list.
QTextListFormat Reader::listFormat(const ParaProps &p, qint64 *key) const
{
    QTextListFormat f;
    int style = 0, start = 1, level = 0;
    QString prefix, suffix;
    if (p.ls > 0) {
        level = p.ilvl;
        *key = qint64(p.ls) << 8 | level;
        const auto o = m_overrides.find(p.ls);
        const ListDef *def = nullptr;
        for (const ListDef &d : m_listDefs) {
            if (o != m_overrides.end() ? d.id == o->second : d.id == p.ls) {
                def = &d;
                break;
            }
        }
        if (!def || def->levels.empty())
            return QTextListFormat();
        const ListLevel &l = def->levels[std::min<size_t>(size_t(level), def->levels.size() - 1)];
        start = l.start;
        // The number text: its length, then the text with a character 0-8 where a level's
        // number goes. Ours is shown with its text around it; other levels' numbers are not.
        QString text = l.text;
        if (!text.isEmpty())
            text.remove(0, 1);
        if (text.endsWith(u';'))
            text.chop(1);
        switch (l.nfc) {
        case 0:
            style = QTextListFormat::ListDecimal;
            break;
        case 1:
            style = QTextListFormat::ListUpperRoman;
            break;
        case 2:
            style = QTextListFormat::ListLowerRoman;
            break;
        case 3:
            style = QTextListFormat::ListUpperAlpha;
            break;
        case 4:
            style = QTextListFormat::ListLowerAlpha;
            break;
        case 255:
            return QTextListFormat(); // a level without a number
        case 23:
        default: {
            const char16_t c = text.isEmpty() ? 0x2022 : text.at(0).unicode();
            if (l.nfc != 23 && !text.isEmpty() && text.at(0).unicode() < 9) {
                style = QTextListFormat::ListDecimal; // a numbering Qt does not know
            } else if (c == u'o' || c == 0x25E6 || c == 0xF06F || c == 0x25CB) {
                style = QTextListFormat::ListCircle;
            } else if (c == 0xF0A7 || c == 0x25AA || c == 0x25A0 || c == 0xA7 || c == 0xF0A8) {
                style = QTextListFormat::ListSquare;
            } else {
                style = QTextListFormat::ListDisc;
            }
            break;
        }
        }
        if (style <= QTextListFormat::ListDecimal) {
            const qsizetype at = text.indexOf(QChar(ushort(level)));
            if (at >= 0) {
                qsizetype from = at;
                while (from > 0 && text.at(from - 1).unicode() >= 9)
                    --from;
                // Text before our number only when no other level's number comes first.
                if (from == 0)
                    prefix = text.left(at);
                qsizetype to = at + 1;
                while (to < text.size() && text.at(to).unicode() >= 9)
                    ++to;
                suffix = text.mid(at + 1, to - at - 1);
            } else {
                suffix = QStringLiteral(".");
            }
        }
    } else if (p.pnStyle != 0) {
        level = p.pnLevel;
        *key = qint64(1) << 40 | level;
        style = p.pnStyle;
        start = p.pnStart;
        if (p.pnText >= 0) {
            prefix = m_pnTexts[size_t(p.pnText)].first;
            suffix = m_pnTexts[size_t(p.pnText)].second;
        }
        if (style == QTextListFormat::ListDisc) {
            prefix.clear();
            suffix.clear();
        }
    } else {
        return QTextListFormat();
    }
    f.setStyle(QTextListFormat::Style(style));
    f.setIndent(level + 1);
    if (style <= QTextListFormat::ListDecimal) {
        f.setNumberPrefix(prefix);
        f.setNumberSuffix(suffix);
        if (start != 1)
            f.setProperty(RtfListStart, start);
    }
    return f;
}

bool sameList(const QTextListFormat &a, const QTextListFormat &b)
{
    return a.style() == b.style() && a.indent() == b.indent() &&
           a.numberPrefix() == b.numberPrefix() && a.numberSuffix() == b.numberSuffix() &&
           a.intProperty(RtfListStart) == b.intProperty(RtfListStart);
}

void Reader::attachList(const ParaProps &p)
{
    if (p.ls <= 0 && p.pnStyle == 0) {
        // The old numbering counts only while its paragraphs follow each other.
        if (!m_lists.empty())
            m_lists.erase(m_lists.lower_bound(qint64(1) << 40), m_lists.end());
        return;
    }
    qint64 key = 0;
    const QTextListFormat f = listFormat(p, &key);
    if (!f.isValid())
        return;
    // A deeper level starts again after each item of a higher one.
    m_lists.erase(m_lists.upper_bound(key), m_lists.lower_bound((key | 0xff) + 1));
    auto it = m_lists.find(key);
    if (it != m_lists.end() && it->second && sameList(it->second->format(), f)) {
        it->second->add(m_cursor.block());
        return;
    }
    if (m_lists.size() > 4096)
        m_lists.clear();
    m_lists[key] = m_cursor.createList(f);
}

const QTextCharFormat &Reader::formatFor(const CharProps &p)
{
    if (m_lastValid && p == m_lastProps)
        return m_lastFormat;
    for (const auto &entry : m_formats) {
        if (entry.first == p) {
            m_lastProps = p;
            m_lastFormat = entry.second;
            m_lastValid = true;
            return m_lastFormat;
        }
    }
    QTextCharFormat f;
    const int fontNumber = p.font < 0 ? m_defaultFont : p.font;
    auto it = m_fonts.find(fontNumber);
    // Symbol font text is read as Unicode letters, which that font does not have.
    if (it != m_fonts.end() && !it->second.name.isEmpty() &&
        !(it->second.page && it->second.page->symbol))
        f.setFontFamilies(QStringList{it->second.name});
    f.setFontPointSize(p.halfPoints / 2.0);
    if (p.bold)
        f.setFontWeight(QFont::Bold);
    if (p.italic)
        f.setFontItalic(true);
    if (p.underline)
        f.setFontUnderline(true);
    if (p.strike)
        f.setFontStrikeOut(true);
    if (p.vAlign > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (p.vAlign < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (p.color > 0 && size_t(p.color) < m_colors.size() && m_colors[p.color].isValid())
        f.setForeground(m_colors[p.color]);
    if (p.background > 0 && size_t(p.background) < m_colors.size() &&
        m_colors[p.background].isValid())
        f.setBackground(m_colors[p.background]);
    if (p.href >= 0) {
        f.setAnchor(true);
        f.setAnchorHref(m_hrefs[p.href]);
    }
    if (p.note > 0) {
        f.setProperty(RtfNoteAnchor, p.note);
        if (m_notes[size_t(p.note - 1)].endnote)
            f.setProperty(RtfEndnote, true);
    } else if (p.note < 0) {
        f.setProperty(RtfNoteLabel, -p.note);
    }
    if (p.note != 0)
        f.setProperty(RtfNoteMark, m_notes[size_t(std::abs(p.note) - 1)].label);
    if (m_formats.size() > 256)
        m_formats.clear();
    m_formats.emplace_back(p, f);
    m_lastProps = p;
    m_lastFormat = f;
    m_lastValid = true;
    return m_lastFormat;
}

void Reader::finishPicture()
{
    Picture pict = std::move(m_pict);
    m_pict = Picture();
    if (pict.kind == Picture::Other || pict.data.isEmpty())
        return; // metafiles and device bitmaps: nothing we can show
    QTextImageFormat f = rtfPictureFormat(m_doc, pict.data);
    if (!f.isValid())
        return;
    qreal w = f.width(), h = f.height();
    if (pict.goalw > 0 && pict.goalh > 0) {
        w = pict.goalw / 15.0; // twips at 96 pixels per inch
        h = pict.goalh / 15.0;
    }
    if (pict.scalex > 0 && pict.scalex != 100)
        w = w * pict.scalex / 100.0;
    if (pict.scaley > 0 && pict.scaley != 100)
        h = h * pict.scaley / 100.0;
    if (w < 1 || h < 1) {
        w = f.width();
        h = f.height();
    }
    if (w > MaxPictureSide || h > MaxPictureSide) {
        const qreal k = MaxPictureSide / std::max(w, h);
        w = std::max<qreal>(1, w * k);
        h = std::max<qreal>(1, h * k);
    }
    f.setWidth(w);
    f.setHeight(h);
    const CharProps &p = st().ch;
    if (p.href >= 0) {
        f.setAnchor(true);
        f.setAnchorHref(m_hrefs[p.href]);
    }
    flushRun();
    startRunFor(p); // pending cell separators go before the picture
    flushRun();
    ensureBlock();
    m_cursor.insertImage(f);
    m_shapeShown = true;
}

} // namespace

QTextImageFormat rtfPictureFormat(QTextDocument *doc, const QByteArray &encoded, qreal width,
                                  qreal height)
{
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QTextImageFormat();
    const int n = doc->property("kvNextPicture").toInt() + 1;
    doc->setProperty("kvNextPicture", n);
    const QString name = QStringLiteral("kvimg:%1").arg(n);
    // The view decodes the bytes when it first draws the picture.
    doc->addResource(QTextDocument::ImageResource, QUrl(name), encoded);
    QTextImageFormat f;
    f.setName(name);
    f.setProperty(RtfPictureBytes, encoded);
    if (width <= 0 && height <= 0) {
        width = size.width();
        height = size.height();
    } else if (width <= 0) {
        width = height * size.width() / size.height();
    } else if (height <= 0) {
        height = width * size.height() / size.width();
    }
    f.setWidth(width);
    f.setHeight(height);
    return f;
}

bool readRtf(const QByteArray &rtf, QTextDocument *doc, QString *error)
{
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    doc->setProperty("kvNextPicture", 0);

    qsizetype start = 0;
    if (rtf.startsWith("\xEF\xBB\xBF"))
        start = 3;
    while (start < rtf.size() &&
           (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t'))
        ++start;
    bool ok;
    if (QByteArrayView(rtf).sliced(start).startsWith("{\\rtf")) {
        const QByteArray body = rtf.mid(start);
        Reader reader(body, doc);
        ok = reader.run(error);
    } else {
        // Not RTF: show its text rather than nothing.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(rtf);
        if (utf8.hasError())
            text = kv::fromWin1252(rtf);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        doc->setPlainText(text);
        if (error)
            *error = QStringLiteral("The file is not an RTF document.");
        ok = false;
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    return ok;
}

bool readRtfFile(const QString &path, QTextDocument *doc, QString *error, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    QByteArray rtf;
    QString reason;
    if (ReadFileChecked(path, MaxRtfFileBytes, rtf, &reason) != CheckedRead::Ok) {
        doc->clear();
        if (error)
            *error = ReadRefusalText(QStringLiteral("Kunde inte läsa texten"), path, reason);
        if (unreadable)
            *unreadable = true;
        return false;
    }
    return readRtf(rtf, doc, error);
}

} // namespace kv
