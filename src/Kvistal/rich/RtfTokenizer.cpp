// The RTF tokenizer: the table of control words we know, and the byte scanning that needs
// no reader state.

#include "RtfTokenizer.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace kv::rtf
{

namespace
{

// Several spellings can share one Kw (all the underline variants read as KwUl, for example), so
// the reader sees only the Kw and not which word was written. For KwBrdrStyle the third value is
// the style that the table code casts to QTextFrameFormat::BorderStyle. For KwChar and KwPnStyle
// it is the value the header describes for that field.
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
    // Keys are views of the string literals in KwTable, which live as long as the program, so the
    // views never dangle.
    std::unordered_map<std::string_view, const KwEntry *> map;
    KwLookup()
    {
        // emplace keeps the first entry when a word is already present, so the earlier row in
        // KwTable wins.
        for (const KwEntry &e : KwTable)
            map.emplace(e.word, &e);
    }
};

} // namespace

const KwEntry *findKeyword(std::string_view word)
{
    // A function-local static is built once, on first use, and C++ makes that first initialisation
    // thread-safe; every later call only searches the map.
    static const KwLookup lookup;
    // The match is exact and case-sensitive, so "mmathPr" must keep its capital letter.
    auto it = lookup.map.find(word);
    return it == lookup.map.end() ? nullptr : it->second;
}

ControlWord scanControlWord(const uchar *&p, const uchar *end)
{
    ControlWord cw;
    const uchar *w = p;
    // Only ASCII letters belong to the word; the scan stops at the first digit, minus sign, space
    // or other byte.
    while (p < end && isLetter(*p))
        ++p;
    cw.word = std::string_view(reinterpret_cast<const char *>(w), size_t(p - w));
    bool negative = false;
    qint64 value = 0;
    // A minus counts as a sign only when a digit follows it; otherwise `p` stays on the '-', which
    // is then read as ordinary text.
    if (p < end && *p == '-' && p + 1 < end && p[1] >= '0' && p[1] <= '9') {
        negative = true;
        ++p;
    }
    // Every digit is consumed even after the value stops growing, so a long number never leaves
    // digits behind to be read as text.
    while (p < end && *p >= '0' && *p <= '9') {
        cw.hasParam = true;
        // The value is only multiplied while it is below the int limit; after that the remaining
        // digits are skipped. qint64 holds one step past the limit without overflow: the 11 digits
        // "99999999999" reach 9999999999, stop there, and are then cut to 2147483647.
        if (value < 0x7fffffff)
            value = value * 10 + (*p - '0');
        ++p;
    }
    // The result is clamped to 2147483647, so a negative number bottoms out at -2147483647.
    if (value > 0x7fffffff)
        value = 0x7fffffff;
    // A single space ends the control word and belongs to it; any further spaces are left as text.
    if (p < end && *p == ' ')
        ++p;
    cw.param = int(negative ? -value : value);
    return cw;
}

void skipGroupBytes(const uchar *&p, const uchar *end)
{
    // The level starts at 1 because the caller is already past the group's opening brace; the
    // group's own closing brace brings it back to 0.
    int level = 1;
    while (p < end) {
        const uchar c = *p++;
        if (c == '{') {
            ++level;
        } else if (c == '}') {
            if (--level == 0)
                return;
        } else if (c == '\\' && p < end) {
            // A control word is read here so that its number, and any \bin data behind it, is
            // passed over and never counted as braces.
            if (isLetter(*p)) {
                const uchar *w = p;
                // At most 32 letters are taken; any letters left after that are plain bytes that
                // neither open nor close a group.
                while (p < end && isLetter(*p) && p - w < 32)
                    ++p;
                // Only the exact word "bin" counts; a longer word that merely starts with "bin"
                // does not.
                const bool bin = p - w == 3 && std::memcmp(w, "bin", 3) == 0;
                bool neg = false;
                if (p < end && *p == '-') {
                    neg = true;
                    ++p;
                }
                qint64 n = 0;
                while (p < end && *p >= '0' && *p <= '9') {
                    if (n < 0x7fffffff)
                        n = n * 10 + (*p - '0');
                    ++p;
                }
                if (p < end && *p == ' ')
                    ++p;
                // The binary data is skipped by its stated length, capped at `end`, so brace bytes
                // inside it do not change the level; a negative count skips nothing.
                if (bin && !neg)
                    p += std::min<qint64>(n, end - p);
            } else {
                // A control symbol is one byte long. Skipping it keeps an escaped brace such as \{
                // from being counted.
                ++p; // \{ \} \\ and the like
            }
        }
    }
}

void appendHex(const uchar *from, const uchar *to, QByteArray &data, int &nibble)
{
    // The hex digits of a picture usually come as one run: sized once, filled in place.
    const qsizetype old = data.size();
    // This is an upper bound: one byte per two digits, plus one for a nibble left over from the
    // last call. For example, a carried 5 followed by "abc" gives 3/2+1 = 2 bytes, 0x5a and 0xbc.
    data.resize(old + (to - from) / 2 + 1);
    char *d = data.data() + old;
    // The table is built once and maps each byte to its digit value, or to -1 for anything that is
    // not a hex digit.
    static const auto table = [] {
        std::array<qint8, 256> t;
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = qint8(hexValue(uchar(c)));
        return t;
    }();
    const uchar *p = from;
    while (p < to) {
        if (nibble < 0) {
            // Two digits at a time while no line break or blank comes between them.
            while (to - p >= 2) {
                const int hi = table[p[0]], lo = table[p[1]];
                // OR-ing the two values is negative when either one is -1; the fast path then
                // hands that byte to the one-at-a-time step below.
                if ((hi | lo) < 0)
                    break;
                *d++ = char(hi << 4 | lo);
                p += 2;
            }
            // Every byte has been turned into pairs, so nothing is left for the single-byte step.
            if (p == to)
                break;
        }
        // A byte that is not a hex digit, such as a blank or a line break, is dropped without
        // ending the run.
        const int v = table[*p++];
        if (v < 0)
            continue;
        // An odd digit is kept in `nibble` and joined with the first digit of the next call, so a
        // byte split across two calls still comes out whole.
        if (nibble < 0) {
            nibble = v;
        } else {
            *d++ = char(nibble << 4 | v);
            nibble = -1;
        }
    }
    // The array shrinks to the bytes actually written; skipped blanks or a pending nibble leave it
    // shorter than the reserved size.
    data.resize(d - data.constData());
}

} // namespace kv::rtf
