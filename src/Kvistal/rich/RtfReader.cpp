// RTF to QTextDocument. One pass over the bytes: the tokenizer's control words feed a stack
// of group states; text collects in a run buffer and goes into the document through one
// cursor, a run per change of character format. Everything that is read from the file is
// bounded by what the file holds: group depth is capped, \bin and picture data never reach
// past the end, numbers are clamped.
//
// This file is the driver: groups, control words and symbols, text bytes. What the words
// mean lives with their part (paragraphs and characters, destinations, tables, lists).

#include "CheckedRead.h"
#include "RtfReaderPrivate.h"
#include "Win1252.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QStringDecoder>
#include <QTextDocument>
#include <private/qtextdocument_p.h>

namespace kv::rtf
{

Reader::Reader(const char *begin, const char *end, QTextDocument *doc)
    : m_p(reinterpret_cast<const uchar *>(begin)), m_end(reinterpret_cast<const uchar *>(end)),
      m_doc(doc), m_priv(QTextDocumentPrivate::get(doc)), m_cursor(doc)
{
    m_states.reserve(64);
    m_states.push_back(State());
    m_run.reserve(4096);
    m_rowDefs.resize(MaxTableDepth);
    // A table costs memory per cell, whatever its text; a damaged file must not make
    // millions of empty cells.
    m_cellBudget = 200000 + qint64(end - begin) / 8;
}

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
    reserveText();
    while (m_p < m_end && !m_done && readToken(0)) {
        if (m_releaseFrom && reinterpret_cast<const char *>(m_p) - m_releaseFrom >= m_releaseStep)
            releaseRead();
    }
    const bool complete = m_done;
    flushRun();
    if (m_blockOpen)
        endParagraph();
    if (!m_stopped)
        readNotes();
    m_cursor.endEditBlock();
    if (!complete && error)
        *error = QStringLiteral("The RTF document is cut short or damaged.");
    return complete;
}

void Reader::reserveText()
{
    // Room for the text at once (at most a character per byte; pages not written are never
    // taken from the system): growing it step by step copies it again and again.
    QString &text = pieceText(m_priv);
    qsizetype room = qsizetype(m_end - m_p);
    if (m_part)
        room = std::min<qsizetype>(room, 2 * qsizetype(m_partCharacters) + 4096);
    text.reserve(text.size() + room);
    adviseLarge(text.data(), text.capacity() * qsizetype(sizeof(QChar)));
    // A piece per eight bytes and a paragraph per 64 at most, which only a file of tiny runs
    // or paragraphs exceeds (they then grow as they would have). Few paragraphs grow by
    // copies cheaply enough, and room made for them would take memory in a short text.
    reserveNodes(m_priv, m_priv->fragmentMap().numNodes() + room / 8,
                 room >= (512 << 10) ? m_priv->blockMap().numNodes() + room / 64 : 0);
}

bool Reader::partMayEnd() const
{
    // A table or list must stay in one document (a list's numbers and a table's cells
    // belong to one object), and so do the notes gathered at the end. An unused paragraph
    // (the one after a table) is where the next text goes, not the end of a part.
    return m_part && !m_fresh && m_doc->characterCount() >= m_partCharacters && m_tables.empty() &&
           m_lists.empty() && !m_currentNote && !m_done;
}

void Reader::endPart()
{
    m_cursor.endEditBlock();
    m_part();
    m_doc->clear();
    // Everything that pointed into the emptied document starts again.
    m_cursor = QTextCursor(m_doc);
    m_formats.clear();
    m_lastValid = false;
    m_lastFragment = 0;
    m_known = false;
    m_fresh = true;
    m_cursor.beginEditBlock();
    reserveText();
}

void adviseLarge(void *data, qsizetype bytes)
{
    // A long text is written page after page; in large pages the system is asked for
    // memory a few hundred times less often. Pages never written are never taken.
    if (bytes < LargeBuffer)
        return;
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr from = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr to = (quintptr(data) + quintptr(bytes)) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void mapAhead(MappedAhead &ahead, const void *data, qsizetype need, qsizetype capacity)
{
    // Each first touch of a page stops the program for the system (dear in a virtual
    // machine); one call maps many pages. A little ahead only: what is mapped is taken.
    if (data != ahead.data) {
        ahead.data = data;
        ahead.bytes = need; // written already, or about to be
        return;
    }
    if (need <= ahead.bytes)
        return;
    const qsizetype step = qBound(qsizetype(16 * 1024), capacity / 16, qsizetype(64 * 1024));
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr base = quintptr(data);
    const quintptr from = (base + quintptr(ahead.bytes)) & ~(page - 1);
    const quintptr to =
        (base + quintptr(std::min(capacity, std::max(need, ahead.bytes + step)))) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    ahead.bytes = std::max(need, qsizetype(to - base));
}

void Reader::releaseRead()
{
    // Whole pages only, and a little behind the reading point: a note looks back one byte.
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr from = (quintptr(m_releaseFrom) + page - 1) & ~(page - 1);
    const quintptr to = (quintptr(m_p) - 64) & ~(page - 1);
    if (to > from) {
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
        m_releaseFrom = reinterpret_cast<char *>(to);
    }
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
    skipGroupBytes(m_p, m_end);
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
    const ControlWord token = scanControlWord(m_p, m_end);
    const std::string_view word = token.word;
    const bool hasParam = token.hasParam;
    const int param = token.param;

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
    // The most frequent words first: characters and paragraphs.
    if (charKeyword(e, hasParam, param) || paraKeyword(e, hasParam, param) ||
        documentKeyword(e, hasParam, param) || tableKeyword(e, hasParam, param) ||
        cellKeyword(e, param) || listKeyword(e, param) || pnKeyword(e, param) ||
        destinationKeyword(e, param) || pictureKeyword(e, param))
        return;
    shapeKeyword(e, param);
}

// The document's code page, special characters, \u and \bin.
bool Reader::documentKeyword(const KwEntry *e, bool hasParam, int param)
{
    State &s = st();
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
    case KwUpr:
        if (s.dest == Dest::Text)
            s.dest = Dest::Upr;
        break;
    case KwUd:
        if (s.dest == Dest::Upr)
            s.dest = Dest::Text;
        break;
    default:
        return false;
    }
    return true;
}

// Text bytes up to the next brace or backslash.
void Reader::rawBytes()
{
    const uchar *p = m_p;
    const uchar *end = m_end;
    const Dest dest = st().dest;
    if (dest == Dest::Pict) {
        p = textEnd(p, end);
        appendHex(m_p, p, m_pict.data, m_pict.nibble);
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
            const uchar *stop = textEnd(p, end);
            // At most a character per byte: room made once, then filled in place.
            const qsizetype old = m_run.size();
            m_run.resize(old + (stop - p));
            char16_t *d = reinterpret_cast<char16_t *>(m_run.data()) + old;
            const char16_t *table = page->single;
            for (; p < stop; ++p) {
                const uchar b = *p;
                if (Q_LIKELY(b >= 0x20))
                    *d++ = table[b];
                else if (b == '\t')
                    *d++ = u'\t';
            }
            m_run.resize(d - reinterpret_cast<const char16_t *>(m_run.constData()));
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
            if (b == ';')
                finishColorEntry();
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
        m_run.append(QChar(c));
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

} // namespace kv::rtf

namespace kv
{

namespace
{

// Reads `rtf` into `doc`; `owned` when the bytes may be handed back as they are read,
// `characters` > 0 to stop after the paragraph that reaches so many characters.
bool readInto(const QByteArray &rtf, QTextDocument *doc, QString *error, char *owned,
              int characters = 0, const std::function<void()> *part = nullptr,
              int partCharacters = 0)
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
        // Read in place: a copy would cost the size of the file again.
        rtf::Reader reader(rtf.constData() + start, rtf.constData() + rtf.size(), doc);
        if (owned)
            reader.releaseAsRead(owned);
        if (characters > 0)
            reader.stopAfter(characters);
        if (part)
            reader.inParts(*part, partCharacters);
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

// The bytes of `bytes` that may be handed back as they are read; nullptr for none.
char *ownedBytes(const QByteArray &bytes)
{
    // A short text is not worth it; bytes shared with another owner are not ours to free.
    if (bytes.size() >= 2 * rtf::MinReleaseStep && bytes.isDetached())
        return const_cast<char *>(bytes.constData());
    return nullptr;
}

} // namespace

bool readRtf(const QByteArray &rtf, QTextDocument *doc, QString *error)
{
    return readInto(rtf, doc, error, nullptr);
}

bool readRtf(QByteArray &&rtf, QTextDocument *doc, QString *error)
{
    const QByteArray bytes = std::move(rtf);
    rtf = QByteArray();
    return readInto(bytes, doc, error, ownedBytes(bytes));
}

bool readRtfInParts(QByteArray &&rtf, QTextDocument *doc, int characters,
                    const std::function<void()> &part, QString *error)
{
    const QByteArray bytes = std::move(rtf);
    rtf = QByteArray();
    return readInto(bytes, doc, error, ownedBytes(bytes), 0, &part, std::max(1, characters));
}

bool readRtfBeginning(const QByteArray &rtf, QTextDocument *doc, int characters, qint64 maxBytes)
{
    // A view of the first bytes, not a copy.
    const QByteArray first = QByteArray::fromRawData(rtf.constData(), qMin(rtf.size(), maxBytes));
    readInto(first, doc, nullptr, nullptr, characters);
    return !doc->isEmpty();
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
    return readRtf(std::move(rtf), doc, error);
}

} // namespace kv
