#pragma once
// The RTF tokenizer: control words by name, their numbers, hex digits, and groups passed
// over by counting braces. Works on bytes only; what a token means is the reader's part.

#include <QByteArray>
#include <QtAlgorithms>
#include <QtGlobal>

#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv::rtf
{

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

// The entry of a control word; nullptr for a word we do not know.
const KwEntry *findKeyword(std::string_view word);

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

struct ControlWord {
    std::string_view word;
    bool hasParam = false;
    int param = 0; // clamped to the range of int
};

// Where the text that starts at `p` ends: at the next backslash or brace, or at `end`.
inline const uchar *textEnd(const uchar *p, const uchar *end)
{
#ifdef __SSE2__
    // Sixteen bytes at a time while they last.
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit =
            _mm_or_si128(_mm_cmpeq_epi8(v, backslash),
                         _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        const uint mask = uint(_mm_movemask_epi8(hit));
        if (mask)
            return p + qCountTrailingZeroBits(mask);
        p += 16;
    }
#endif
    // One look-up per byte instead of three comparisons.
    static constexpr struct Table {
        bool stop[256] = {};
        constexpr Table() { stop[uchar('\\')] = stop[uchar('{')] = stop[uchar('}')] = true; }
    } table;
    while (p < end && !table.stop[*p])
        ++p;
    return p;
}

// The control word whose letters start at `p` (just after its backslash), with its number
// and the one space that ends it; `p` moves past it.
ControlWord scanControlWord(const uchar *&p, const uchar *end);

// From just inside a group to just past the brace that closes it, counting braces only;
// \bin data is passed over whole. Stops at `end` when the group is cut short.
void skipGroupBytes(const uchar *&p, const uchar *end);

// Hex digits (with any blanks and line breaks between them) onto `data`; `nibble` holds a
// digit left over from the last call (-1 for none).
void appendHex(const uchar *from, const uchar *to, QByteArray &data, int &nibble);

} // namespace kv::rtf
