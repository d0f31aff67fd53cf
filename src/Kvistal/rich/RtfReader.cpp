// RTF to QTextDocument. One pass over the bytes: a small tokenizer feeds a stack of group
// states; text collects in a run buffer and goes into the document through one cursor, a
// run per change of character format. Everything that is read from the file is bounded by
// what the file holds: group depth is capped, \bin and picture data never reach past the
// end, numbers are clamped.

#include "KvRtf.h"
#include "RtfCodePages.h"
#include "Win1252.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <array>
#include <cstring>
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

// Shape: a drawing object, whose only content we show is its picture ("pib");
// ShapeName: the name of one of its properties.
// Upr: text given twice, of which we take the Unicode form (\ud) and not the ANSI one.
enum class Dest : quint8 { Text, FontTable, ColorTable, Pict, FieldInst, Shape, ShapeName, Upr };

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
    KwShprslt
};

struct KwEntry {
    const char *word;
    Kw kw;
    char16_t ch = 0; // for KwChar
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
    {"nestcell", KwCell},
    {"row", KwRow},
    {"nestrow", KwRow},
    {"intbl", KwIntbl},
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
    {"footnote", KwSkipDest},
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
    {"pn", KwSkipDest},
    {"pntxta", KwSkipDest},
    {"pntxtb", KwSkipDest},
    {"nonshppict", KwSkipDest},
    {"nonesttables", KwSkipDest},
    {"do", KwSkipDest},
    {"filetbl", KwSkipDest},
    {"listtable", KwSkipDest},
    {"listoverridetable", KwSkipDest},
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

    bool operator==(const CharProps &o) const
    {
        return font == o.font && halfPoints == o.halfPoints && color == o.color &&
               background == o.background && href == o.href && bold == o.bold &&
               italic == o.italic && underline == o.underline && strike == o.strike &&
               vAlign == o.vAlign;
    }
    bool operator!=(const CharProps &o) const { return !(*this == o); }
};

struct State {
    CharProps ch;
    Dest dest = Dest::Text;
    quint8 align = 0; // 0 left, 1 centre, 2 right, 3 justify
    quint8 uc = 1;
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
    }

    bool run(QString *error);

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
    const QTextCharFormat &formatFor(const CharProps &p);
    // Formats name fonts and colours of the tables; a table read late changes them.
    void forgetFormats()
    {
        flushRun();
        m_formats.clear();
        m_lastValid = false;
    }
    QTextBlockFormat blockFormat(int align) const;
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
    bool m_firstBlock = true;
    bool m_blockOpen = false;
    int m_pendingTabs = 0;

    CharProps m_lastProps;
    QTextCharFormat m_lastFormat;
    bool m_lastValid = false;
    std::vector<std::pair<CharProps, QTextCharFormat>> m_formats;
};

bool Reader::run(QString *error)
{
    m_cursor.beginEditBlock();
    while (m_p < m_end && !m_done) {
        const uchar c = *m_p;
        if (c == '{') {
            ++m_p;
            openGroup();
        } else if (c == '}') {
            ++m_p;
            closeGroup();
        } else if (c == '\\') {
            ++m_p;
            if (m_p >= m_end)
                break;
            if (isLetter(*m_p))
                controlWord();
            else
                controlSymbol(*m_p++);
        } else {
            rawBytes();
        }
    }
    flushRun();
    if (m_blockOpen) {
        const int align = st().align;
        if (align)
            m_cursor.setBlockFormat(blockFormat(align));
    }
    m_cursor.endEditBlock();
    if (!m_done && error)
        *error = QStringLiteral("The RTF document is cut short or damaged.");
    return m_done;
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
              e->kw != KwShpinst) ||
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
        s.align = 0;
        break;
    case KwQl:
        s.align = 0;
        break;
    case KwQc:
        s.align = 1;
        break;
    case KwQr:
        s.align = 2;
        break;
    case KwQj:
        s.align = 3;
        break;
    case KwPar:
    case KwSect:
    case KwPage:
        if (s.dest == Dest::Text)
            endParagraph();
        break;
    case KwRow:
        if (s.dest == Dest::Text) {
            m_pendingTabs = 0;
            endParagraph();
        }
        break;
    case KwCell:
        if (s.dest == Dest::Text) {
            flushRun();
            ++m_pendingTabs;
        }
        break;
    case KwIntbl:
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
    if (dest == Dest::Text && m_ucSkip == 0 && m_lead < 0) {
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
    if (dest != Dest::Text && dest != Dest::FieldInst)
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
        startRunFor(st().ch);
        m_run.push_back(c);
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
    if (m_firstBlock) {
        m_firstBlock = false;
        m_cursor.setBlockCharFormat(formatFor(st().ch));
    } else {
        m_cursor.insertBlock(QTextBlockFormat(), formatFor(st().ch));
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
    if (st().align)
        m_cursor.setBlockFormat(blockFormat(st().align));
    m_blockOpen = false;
}

QTextBlockFormat Reader::blockFormat(int align) const
{
    QTextBlockFormat f;
    switch (align) {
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
    return f;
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

bool readRtfFile(const QString &path, QTextDocument *doc, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        doc->clear();
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    return readRtf(file.readAll(), doc, error);
}

} // namespace kv
