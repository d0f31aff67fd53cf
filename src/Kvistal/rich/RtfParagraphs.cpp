// Paragraph and character state: the control words that set them, the runs of text that
// go into the document, and the block and character formats made from them.

#include "RtfReaderPrivate.h"

#include <QTextDocument>
#include <private/qtextdocument_p.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kv::rtf
{

namespace
{

// The piece table's text and its bookkeeping after an insert are not offered by the
// document's private interface; an explicit instantiation may name them (access is not
// checked there), which is how reading reaches them without copying what it calls.
template <typename Tag, typename Tag::Type Member> struct Expose {
    friend typename Tag::Type exposed(Tag) { return Member; }
};
struct TextTag {
    using Type = QString QTextDocumentPrivate::*;
    friend Type exposed(TextTag);
};
struct AdjustTag {
    using Type = void (QTextDocumentPrivate::*)(int, int, QTextUndoCommand::Operation);
    friend Type exposed(AdjustTag);
};
struct BlockDataTag {
    using Type = QFragmentMapData<QTextBlockData> QFragmentMap<QTextBlockData>::*;
    friend Type exposed(BlockDataTag);
};
struct FragmentDataTag {
    using Type = QFragmentMapData<QTextFragmentData> QFragmentMap<QTextFragmentData>::*;
    friend Type exposed(FragmentDataTag);
};
using PieceData = QFragmentMapData<QTextFragmentData>;
struct CreatePieceTag {
    using Type = uint (PieceData::*)();
    friend Type exposed(CreatePieceTag);
};
struct RebalanceTag {
    using Type = void (PieceData::*)(uint);
    friend Type exposed(RebalanceTag);
};
using BlockData = QFragmentMapData<QTextBlockData>;
struct CreateBlockTag {
    using Type = uint (BlockData::*)();
    friend Type exposed(CreateBlockTag);
};
struct RebalanceBlockTag {
    using Type = void (BlockData::*)(uint);
    friend Type exposed(RebalanceBlockTag);
};
struct RevisionTag {
    using Type = int QTextDocumentPrivate::*;
    friend Type exposed(RevisionTag);
};
template struct Expose<TextTag, &QTextDocumentPrivate::text>;
template struct Expose<CreateBlockTag, &BlockData::createFragment>;
template struct Expose<RebalanceBlockTag, &BlockData::rebalance>;
template struct Expose<RevisionTag, &QTextDocumentPrivate::revision>;
template struct Expose<CreatePieceTag, &PieceData::createFragment>;
template struct Expose<RebalanceTag, &PieceData::rebalance>;
template struct Expose<FragmentDataTag, &QFragmentMap<QTextFragmentData>::data>;
template struct Expose<BlockDataTag, &QFragmentMap<QTextBlockData>::data>;
template struct Expose<AdjustTag, &QTextDocumentPrivate::adjustDocumentChangesAndCursors>;

} // namespace

QString &pieceText(QTextDocumentPrivate *d)
{
    return d->*exposed(TextTag());
}

namespace
{

template <typename Node> void reserveNodes(QFragmentMapData<Node> &data, qsizetype count)
{
    // A tree's nodes live in one array that doubles when full: each doubling copies it and,
    // while both are held, takes the old size again.
    const quint32 allocated = data.head->allocated;
    if (count <= qsizetype(allocated) || count > qsizetype(std::numeric_limits<int>::max() / 128))
        return;
    void *grown = std::realloc(data.fragments, size_t(count) * sizeof(Node));
    if (!grown)
        return; // it grows as it would have
    data.fragments = static_cast<Node *>(grown);
    data.head->allocated = quint32(count);
    // The first node past the old end is the next free one when the array was full.
    if (data.head->freelist == allocated)
        data.F(allocated).right = 0;
}

} // namespace

void reserveNodes(QTextDocumentPrivate *d, qsizetype pieces, qsizetype blocks)
{
    reserveNodes(d->fragmentMap().*exposed(FragmentDataTag()), pieces);
    reserveNodes(d->blockMap().*exposed(BlockDataTag()), blocks);
}

bool isLastPiece(QTextDocumentPrivate *d, uint piece)
{
    const PieceData &data = d->fragmentMap().*exposed(FragmentDataTag());
    return piece && data.maximum(data.root()) == piece;
}

bool isLastBlock(QTextDocumentPrivate *d, uint block)
{
    const BlockData &data = d->blockMap().*exposed(BlockDataTag());
    return block && data.maximum(data.root()) == block;
}

uint insertPieceBetween(QTextDocumentPrivate *d, uint before, uint after, uint length,
                        bool afterIsLast)
{
    // Where the tree's own insert would put it after its search from the root: between two
    // neighbours there is one free place, the right of the first or else the left of the
    // second. Then, as it does, the sizes of the nodes above and the balance.
    PieceData &data = d->fragmentMap().*exposed(FragmentDataTag());
    const uint z = (data.*exposed(CreatePieceTag()))(); // may move the array
    data.F(z).left = 0;
    data.F(z).right = 0;
    data.F(z).size_array[0] = length;
    data.F(z).size_left_array[0] = 0;
    uint y;
    if (!data.F(before).right) {
        y = before;
        data.F(y).right = z;
    } else {
        y = after;
        Q_ASSERT(!data.F(y).left);
        data.F(y).left = z;
        data.F(y).size_left_array[0] = length;
    }
    data.F(z).parent = y;
    if (afterIsLast) {
        // Before the last piece every other piece lies left of the new one, which is thus in
        // the left subtree of no node but the last.
        if (y != after)
            data.F(after).size_left_array[0] += length;
    } else {
        while (const uint p = data.F(y).parent) {
            if (data.F(p).left == y)
                data.F(p).size_left_array[0] += length;
            y = p;
        }
    }
    (data.*exposed(RebalanceTag()))(z);
    return z;
}

uint appendLastBlock(QTextDocumentPrivate *d, uint last)
{
    // The tree's own insert after the last block: its right is free, and no node above has
    // the new one in its left subtree.
    BlockData &data = d->blockMap().*exposed(BlockDataTag());
    const uint z = (data.*exposed(CreateBlockTag()))(); // may move the array
    QTextBlockData &b = data.F(z);
    b.left = 0;
    b.right = 0;
    for (int field = 0; field < QTextBlockData::size_array_max; ++field) {
        b.size_array[field] = 1;
        b.size_left_array[field] = 0;
    }
    b.parent = last;
    data.F(last).right = z;
    (data.*exposed(RebalanceBlockTag()))(z);
    data.F(z).initialize();
    return z;
}

void growBlock(QTextDocumentPrivate *d, uint block, int length, bool last)
{
    // The block map's own resize, without the layout's invalidation that only a laid out
    // block needs (the caller has none). The last block is in no node's left subtree: the
    // sizes above it stay.
    QFragmentMapData<QTextBlockData> &data = d->blockMap().*exposed(BlockDataTag());
    if (last)
        data.F(block).size_array[0] += length;
    else
        data.setSize(block, int(data.size(block)) + length);
}

void adjustForInsert(QTextDocumentPrivate *d, int pos, int length)
{
    // Moves the cursors at and after `pos` and widens the change the layout is told of.
    (d->*exposed(AdjustTag()))(pos, length, QTextUndoCommand::MoveCursor);
}

bool Reader::charKeyword(const KwEntry *e, bool hasParam, int param)
{
    State &s = st();
    CharProps &ch = s.ch;
    const bool on = !hasParam || param != 0;
    switch (e->kw) {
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
    case KwV:
        ch.hidden = on;
        break;
    default:
        return false;
    }
    return true;
}

bool Reader::paraKeyword(const KwEntry *e, bool hasParam, int param)
{
    State &s = st();
    const bool on = !hasParam || param != 0;
    switch (e->kw) {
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
    default:
        return false;
    }
    return true;
}

void Reader::ensureBlock()
{
    if (m_blockOpen)
        return;
    settle();
    // A part ends where the next paragraph would begin, so that no part is left empty; not
    // before a table, which a document never begins with (it would get an empty paragraph
    // before it).
    const int level = textLevel();
    if (level == 0 && partMayEnd())
        endPart();
    placeFor(level);
    m_blockProps = st().para;
    m_blockBreak = m_breakNext || m_blockProps.pagebb;
    m_breakNext = false;
    if (m_fresh) {
        m_fresh = false;
        m_cursor.setBlockFormat(paraFormat(m_blockProps));
        m_cursor.setBlockCharFormat(formatFor(st().ch));
    } else {
        const int block = m_priv->formatCollection()->indexForFormat(paraFormat(m_blockProps));
        const int format = formatIndexFor(st().ch);
        if (!appendBlock(block, format)) {
            m_known = false;
            m_priv->insertBlock(m_cursor.position(), block, format);
        }
    }
    m_blockOpen = true;
}

bool Reader::knownEnd(int pos) const
{
    // Nothing but runs and paragraphs added here has been done to the document since the
    // last was added: every other change adds text or takes or adds nodes.
    return m_known && pos == m_knownEnd && pieceText(m_priv).size() == m_knownText &&
           m_priv->fragmentMap().numNodes() == m_knownPieces &&
           m_priv->blockMap().numNodes() == m_knownBlocks;
}

void Reader::noteKnown(int end)
{
    m_known = true;
    m_knownEnd = end;
    m_knownText = pieceText(m_priv).size();
    m_knownPieces = m_priv->fragmentMap().numNodes();
    m_knownBlocks = m_priv->blockMap().numNodes();
}

bool Reader::appendBlock(int blockFormat, int charFormat)
{
    // What the document's insertBlock does at the end of the text just read (undo off, the
    // last paragraph being read, neither format an object such as a list or a frame),
    // without its searches of both trees: the paragraph mark goes between the last run and
    // the document's last piece, and a new last block after the last one, which keeps the
    // new mark as its end while the new block takes the old one.
    const int pos = m_cursor.position();
    if (m_priv->isUndoRedoEnabled() || !knownEnd(pos) || !m_nextIsLast || !m_runBlockIsLast ||
        !m_lastFragment || !m_nextFragment)
        return false;
    QTextDocumentPrivate::BlockMap &blocks = m_priv->blockMap();
    const uint ob = m_runBlock;
    const QTextFormatCollection *formats = m_priv->formatCollection();
    if (blocks.fragment(ob)->layout || formats->format(blockFormat).objectIndex() != -1 ||
        formats->format(charFormat).objectIndex() != -1)
        return false;
    QString &text = pieceText(m_priv);
    const int strPos = int(text.size());
    if (text.capacity() * qsizetype(sizeof(QChar)) < LargeBuffer)
        mapAhead(m_textAhead, text.constData(), (text.size() + 1) * qsizetype(sizeof(QChar)),
                 text.capacity() * qsizetype(sizeof(QChar)));
    text.append(QChar::ParagraphSeparator);
    const uint mark = insertPieceBetween(m_priv, m_lastFragment, m_nextFragment, 1, true);
    QTextFragmentData *f = m_priv->fragmentMap().fragment(mark);
    f->format = charFormat;
    f->stringPosition = strPos;
    // The revisions as the document sets them: an empty paragraph's block takes the
    // document's, a paragraph with text keeps its own and the new block gets the document's.
    const bool wasEmpty = blocks.size(ob) == 1;
    const int oldRevision = blocks.fragment(ob)->revision;
    const int revision = m_priv->*exposed(RevisionTag());
    {
        const BlockData &data = blocks.*exposed(BlockDataTag());
        constexpr qsizetype Node = sizeof(QTextBlockData);
        if (qsizetype(data.head->allocated) * Node >= (1 << 20))
            mapAhead(m_blocksAhead, data.fragments, (qsizetype(data.head->freelist) + 2) * Node,
                     qsizetype(data.head->allocated) * Node);
    }
    const uint nb = appendLastBlock(m_priv, ob);
    blocks.fragment(nb)->format = blockFormat;
    blocks.fragment(ob)->revision = wasEmpty ? revision : oldRevision;
    blocks.fragment(nb)->revision = wasEmpty ? oldRevision : revision;
    m_priv->needsEnsureMaximumBlockCount = true;
    // Runs of the new paragraph follow the mark; it is no run to join.
    m_lastFragment = mark;
    m_lastFragmentFormat = -1;
    m_lastFragmentEnd = pos + 1;
    m_lastFragmentText = -1;
    m_runBlock = nb;
    m_runBlockIsLast = true;
    // The cursors are told at once: the caller may use the cursor next (a picture).
    adjustForInsert(m_priv, pos, 1);
    noteKnown(pos + 1);
    return true;
}

void Reader::flushRun(bool settled)
{
    if (m_runHasText) {
        m_runHasText = false;
        if (!m_run.isEmpty()) {
            ensureBlock();
            const int format = formatIndexFor(m_runProps);
            if (m_priv->isUndoRedoEnabled()) {
                // Undo needs its records; the document's own insert keeps them.
                settle();
                m_priv->insert(m_cursor.position(), m_run, format);
            } else {
                appendRun(format);
            }
            m_run.resize(0); // keeps its room for the next run
        }
    }
    if (settled)
        settle();
}

void Reader::appendRun(int format)
{
    // What the document's insert does for text at the end of what has been read, without
    // its searches of the piece table for a fragment to split (there is none: text is only
    // ever added at the cursor, where a fragment or a paragraph mark begins) and for a frame
    // (a run is plain text). The run holds no paragraph or frame marks (character() keeps
    // them out), so it is one piece, joined to the one before when that is the same format
    // and its text ends where this one starts, as the document would join them.
    // Runs added since the cursors were last told follow one another in one paragraph, with
    // nothing else done to the document between them; so does a run that follows the last
    // run or paragraph mark added here with nothing else done since (knownEnd): its
    // paragraph's node and the piece after it are as they were.
    const bool following = m_pendingLength > 0;
    const int pos = following ? m_pendingFrom + m_pendingLength : m_cursor.position();
    const bool known = following || knownEnd(pos);
    QTextDocumentPrivate::BlockMap &blocks = m_priv->blockMap();
    const uint b = known ? m_runBlock : blocks.findNode(pos);
    if (!known)
        m_runBlockIsLast = isLastBlock(m_priv, b);
    if (!b || blocks.fragment(b)->layout) {
        settle();
        m_priv->insert(pos, m_run, format); // a laid out paragraph: the document's own way
        m_lastFragment = 0;
        m_known = false;
        return;
    }
    QString &text = pieceText(m_priv);
    const int strPos = int(text.size());
    const int length = int(m_run.size());
    // A long text has large pages (few first touches); the array of pieces has not, and in
    // a short text mapping ahead would take more than it saves.
    if (text.capacity() * qsizetype(sizeof(QChar)) < LargeBuffer)
        mapAhead(m_textAhead, text.constData(), (text.size() + length) * qsizetype(sizeof(QChar)),
                 text.capacity() * qsizetype(sizeof(QChar)));
    text.append(m_run);
    QTextDocumentPrivate::FragmentMap &fragments = m_priv->fragmentMap();
    if (!known)
        m_nextFragment = 0;
    if (m_lastFragment && m_lastFragmentFormat == format && m_lastFragmentEnd == pos &&
        m_lastFragmentText == strPos) {
        fragments.setSize(m_lastFragment, int(fragments.size(m_lastFragment)) + length);
        if (!m_nextFragment) {
            m_nextFragment = fragments.next(m_lastFragment);
            m_nextIsLast = isLastPiece(m_priv, m_nextFragment);
        }
    } else {
        const PieceData &data = fragments.*exposed(FragmentDataTag());
        constexpr qsizetype Piece = sizeof(QTextFragmentData);
        if (qsizetype(data.head->allocated) * Piece >= (1 << 20))
            mapAhead(m_piecesAhead, data.fragments, (qsizetype(data.head->freelist) + 2) * Piece,
                     qsizetype(data.head->allocated) * Piece);
        uint x;
        if (known && m_lastFragment && m_nextFragment) {
            x = insertPieceBetween(m_priv, m_lastFragment, m_nextFragment, uint(length),
                                   m_nextIsLast);
        } else {
            x = fragments.insert_single(pos, uint(length));
            m_nextFragment = fragments.next(x);
            m_nextIsLast = isLastPiece(m_priv, m_nextFragment);
        }
        QTextFragmentData *f = fragments.fragment(x);
        f->format = format;
        f->stringPosition = strPos;
        m_lastFragment = x;
        m_lastFragmentFormat = format;
    }
    m_lastFragmentEnd = pos + length;
    m_lastFragmentText = strPos + length;
    growBlock(m_priv, b, length, m_runBlockIsLast);
    m_runBlock = b;
    noteKnown(pos + length);
    // The cursors and layout are told once for the runs that follow one another.
    if (m_pendingLength == 0)
        m_pendingFrom = pos;
    m_pendingLength += length;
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
    if (m_charLimit > 0 && m_doc->characterCount() >= m_charLimit)
        m_done = m_stopped = true;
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

const QTextCharFormat &Reader::formatFor(const CharProps &p)
{
    if (m_lastValid && p == m_lastProps)
        return m_formats[m_lastEntry].format;
    for (size_t k = 0; k < m_formats.size(); ++k) {
        if (m_formats[k].props == p) {
            m_lastProps = p;
            m_lastEntry = k;
            m_lastValid = true;
            return m_formats[k].format;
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
    m_formats.push_back({p, f, -1});
    m_lastProps = p;
    m_lastEntry = m_formats.size() - 1;
    m_lastValid = true;
    return m_formats.back().format;
}

int Reader::formatIndexFor(const CharProps &p)
{
    formatFor(p);
    KnownFormat &known = m_formats[m_lastEntry];
    if (known.index < 0)
        known.index = m_priv->formatCollection()->indexForFormat(known.format);
    return known.index;
}

} // namespace kv::rtf
