// QTextDocument to RTF that word processors read: Windows-1252 with \uN? escapes, one
// \pard paragraph per block, character properties as changes from the previous run, links
// as HYPERLINK fields and pictures embedded as JPEG or PNG.

#include "KvRtf.h"

#include "AtomicFile.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace kv
{

namespace
{

// Windows-1252 byte of a character above 0x7F, or 0 when the code page has none.
uchar win1252Byte(char16_t c)
{
    if (c >= 0xA0 && c <= 0xFF)
        return uchar(c);
    switch (c) {
    case 0x20AC:
        return 0x80;
    case 0x201A:
        return 0x82;
    case 0x0192:
        return 0x83;
    case 0x201E:
        return 0x84;
    case 0x2026:
        return 0x85;
    case 0x2020:
        return 0x86;
    case 0x2021:
        return 0x87;
    case 0x02C6:
        return 0x88;
    case 0x2030:
        return 0x89;
    case 0x0160:
        return 0x8A;
    case 0x2039:
        return 0x8B;
    case 0x0152:
        return 0x8C;
    case 0x017D:
        return 0x8E;
    case 0x2018:
        return 0x91;
    case 0x2019:
        return 0x92;
    case 0x201C:
        return 0x93;
    case 0x201D:
        return 0x94;
    case 0x2022:
        return 0x95;
    case 0x2013:
        return 0x96;
    case 0x2014:
        return 0x97;
    case 0x02DC:
        return 0x98;
    case 0x2122:
        return 0x99;
    case 0x0161:
        return 0x9A;
    case 0x203A:
        return 0x9B;
    case 0x0153:
        return 0x9C;
    case 0x017E:
        return 0x9E;
    case 0x0178:
        return 0x9F;
    default:
        return 0;
    }
}

// Lower-case digits shared by the \'hh escapes in text() and the picture hex in picture().
const char HexDigits[] = "0123456789abcdef";

// Character properties as RTF states them: font and the two colours are indices into the font and
// colour tables, and colour 0 is the automatic entry. Sizes are in half points, as \fs takes them.
// vAlign is 1 for superscript, -1 for subscript and 0 for neither. The defaults match what \plain
// leaves, so Props() can stand for the state right after \plain.
struct Props {
    int font = 0;
    int halfPoints = 24;
    int color = 0;
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vAlign = 0;
};

class Writer
{
public:
    // The document's default family is registered first, so it gets index 0, which \deff0 and
    // \plain refer to. A font sized in pixels has no point size (pointSizeF() is not positive) and
    // falls back to 24 half points; an 11 pt default gives 22. Colour slot 0 holds an invalid
    // QColor and is never put in m_colorIndex, so colorIndex() always hands out indices from 1.
    explicit Writer(const QTextDocument *doc) : m_doc(doc)
    {
        const QFont def = doc->defaultFont();
        m_defaultFamily = def.family();
        m_defaultHalfPoints = def.pointSizeF() > 0 ? int(std::lround(def.pointSizeF() * 2)) : 24;
        fontIndex(m_defaultFamily);
        m_colors.push_back(QColor()); // 0: automatic
    }

    // Builds the whole document in one pass over the tables and the body. It returns the bytes, or
    // an empty array when writing to a file, where the bytes have already gone out through
    // flush(). It moves m_out out, so it runs once per Writer.
    QByteArray write();
    // Into `file` in pieces, never the whole output held at once; false when a write failed.
    bool writeTo(AtomicFile &file);

private:
    // Output beyond this goes to the file before more is added (when writing to a file).
    static constexpr qsizetype Piece = 1 << 20;

    // Room for n more bytes at the end of the output; the caller advances m_len.
    char *room(qsizetype n)
    {
        // When writing to a file, whatever has piled up is sent out before reserving. flush()
        // resets m_len to 0, so the returned pointer may be at the start of the buffer. A single
        // request larger than Piece still just grows the buffer. The pointer stays valid only
        // until the next call that may grow or flush.
        if (m_file && m_len >= Piece)
            flush();
        if (m_len + n > m_out.size())
            m_out.resize(std::max(m_out.size() * 2, m_len + n));
        return m_out.data() + m_len;
    }
    void flush()
    {
        // After one failed write m_fileOk stays false and later pieces are dropped. m_len is still
        // reset, so memory stays bounded and the failure is reported once write() ends.
        if (m_len > 0 && m_fileOk)
            m_fileOk = m_file->write(m_out.constData(), m_len);
        m_len = 0;
    }
    void put(const char *s, qsizetype n)
    {
        std::memcpy(room(n), s, size_t(n));
        m_len += n;
    }
    void put(const char *s) { put(s, qsizetype(std::strlen(s))); }
    void put(char c)
    {
        *room(1) = c;
        ++m_len;
    }
    void putNumber(int n)
    {
        char buf[16];
        // snprintf returns the number of characters written, and 16 bytes hold any int with its
        // sign.
        put(buf, std::snprintf(buf, sizeof buf, "%d", n));
    }
    void word(const char *w, int n)
    {
        put(w);
        putNumber(n);
        // The space that ends a control word is only owed. If the next output starts with a
        // backslash, a brace or a newline, it ends the word by itself, and the code clears the
        // flag instead of writing the space. endWords() writes it before text.
        m_pendingSpace = true;
    }
    void word(const char *w)
    {
        put(w);
        m_pendingSpace = true;
    }
    void endWords()
    {
        if (m_pendingSpace) {
            put(' ');
            m_pendingSpace = false;
        }
    }
    void tables();
    void tableColors(QTextFrame *frame);
    void listTables();
    void body();
    void frame(QTextFrame *frame, int level);
    // The blocks and tables of a frame or a cell, the last block ending with `last`.
    void contents(QTextFrame::iterator it, const QTextFrame::iterator &end, int level,
                  const char *last);
    void table(QTextTable *table, int level);
    void rowDefinition(QTextTable *table, int row, const std::vector<int> &right);
    void paragraph(const QTextBlock &block, int level, const char *end);
    void paragraphProps(const QTextBlock &block, int level);
    void runs(const QTextBlock &block, bool noteText);
    void note(int id, bool endnote);
    void text(const QChar *s, qsizetype n);
    void changeTo(const Props &p);
    Props propsOf(const QTextCharFormat &f);
    // What a run's format means to us, looked up once per format of the document.
    struct RunFormat {
        Props props;
        QString href;
        bool image = false;
        qsizetype pictureSize = 0;
        int noteAnchor = 0; // the note whose anchor this is
        bool endnote = false;
        bool noteLabel = false; // a note's number before its text
        QString noteMark;       // the number as shown
    };
    const RunFormat &runFormat(const QTextFragment &frag);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &c);
    void openLink(const QString &href);
    void closeLink();
    void picture(const QTextImageFormat &f);

    const QTextDocument *m_doc;
    // Used as a growable buffer: its size is the capacity and m_len is how much of it holds
    // output. text() and picture() write through room() and then set m_len directly.
    QByteArray m_out;
    AtomicFile *m_file = nullptr; // where the output goes in pieces; nullptr: kept whole
    bool m_fileOk = true;
    qsizetype m_len = 0;
    bool m_pendingSpace = false;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 24;
    // The character properties in force at the current output point. changeTo() writes only the
    // differences from it, so it must follow every group that ends: see closeLink() and note().
    Props m_cur;
    // The properties from before the field opened. The field's groups discard whatever changed
    // inside them, so closeLink() restores this copy.
    Props m_beforeLink;
    QString m_link;
    bool m_inLink = false;

    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    // The last family looked up. Consecutive runs in one font then skip the hash lookup.
    QString m_lastFamily;
    int m_lastFamilyIndex = 0;
    std::vector<QColor> m_colors;
    QHash<QRgb, int> m_colorIndex;
    // Indexed by QTextFragment::charFormatIndex(). m_runFormatKnown says which entries have been
    // computed; both vectors are always resized together.
    std::vector<RunFormat> m_runFormats;
    std::vector<bool> m_runFormatKnown;
    // Lists in the order they first appear, numbered from 1 as \ls.
    std::map<const QTextList *, int> m_listNumbers;
    std::vector<const QTextList *> m_lists;
    // Each note's paragraphs, by the note's number; the notes written at their anchors.
    std::map<int, std::vector<QTextBlock>> m_notes;
    std::set<int> m_notesWritten;
};

const Writer::RunFormat &Writer::runFormat(const QTextFragment &frag)
{
    // Within one document, fragments with the same format share an index. That lets the first pass
    // compute each format once, and lets the second pass reuse the result with no new font or
    // colour entries.
    const int index = frag.charFormatIndex();
    // An index outside 0..1000000 is not cached. A single static record is refilled and returned
    // each time, so that reference holds only until the next such lookup.
    if (index < 0 || index > 1000000) {
        static RunFormat scratch;
        scratch = RunFormat();
        scratch.props = propsOf(frag.charFormat());
        return scratch;
    }
    if (size_t(index) >= m_runFormats.size()) {
        m_runFormats.resize(size_t(index) + 1);
        m_runFormatKnown.resize(size_t(index) + 1);
    }
    RunFormat &r = m_runFormats[size_t(index)];
    // Computing props here registers the run's font and colours. write() calls this for every
    // fragment before tables() writes the font and colour tables, so every index the body uses has
    // a table entry.
    if (!m_runFormatKnown[size_t(index)]) {
        m_runFormatKnown[size_t(index)] = true;
        const QTextCharFormat f = frag.charFormat();
        r.props = propsOf(f);
        r.href = f.isAnchor() ? f.anchorHref() : QString();
        r.image = f.isImageFormat();
        if (r.image)
            r.pictureSize = f.property(RtfPictureBytes).toByteArray().size();
        r.noteAnchor = f.intProperty(RtfNoteAnchor);
        r.endnote = f.boolProperty(RtfEndnote);
        r.noteLabel = f.hasProperty(RtfNoteLabel);
        r.noteMark = f.stringProperty(RtfNoteMark);
    }
    return r;
}

int Writer::fontIndex(const QString &family)
{
    // The isEmpty() check matters on the first call, from the constructor. m_lastFamily starts as
    // an empty string, and an empty default family would otherwise return index 0 without ever
    // being added to m_fonts.
    if (family == m_lastFamily && !m_fonts.isEmpty())
        return m_lastFamilyIndex;
    auto it = m_fontIndex.constFind(family);
    int index;
    if (it != m_fontIndex.constEnd()) {
        index = it.value();
    } else {
        index = int(m_fonts.size());
        m_fonts.append(family);
        m_fontIndex.insert(family, index);
    }
    m_lastFamily = family;
    m_lastFamilyIndex = index;
    return index;
}

int Writer::colorIndex(const QColor &c)
{
    // Keyed by the QRgb value. Two QColors with the same red, green and blue share one table
    // entry, and the new entry's index is its position in \colortbl.
    const QRgb rgb = c.rgb();
    auto it = m_colorIndex.constFind(rgb);
    if (it != m_colorIndex.constEnd())
        return it.value();
    const int index = int(m_colors.size());
    m_colors.push_back(c);
    m_colorIndex.insert(rgb, index);
    return index;
}

Props Writer::propsOf(const QTextCharFormat &f)
{
    Props p;
    // The first of the format's font families wins. A family set through a QFont is only in
    // FontFamily, so that is the fallback. A run with neither uses font 0, the default.
    QString family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = f.stringProperty(QTextFormat::FontFamily); // set through a QFont
    p.font = family.isEmpty() ? 0 : fontIndex(family);
    // A pixel size becomes points at 0.75 pt per pixel, so half points are 1.5 times the pixels:
    // 16 px gives \fs24, or 12 pt.
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        p.halfPoints = int(std::lround(f.fontPointSize() * 2));
    else if (f.hasProperty(QTextFormat::FontPixelSize) &&
             f.intProperty(QTextFormat::FontPixelSize) > 0)
        p.halfPoints = int(std::lround(f.intProperty(QTextFormat::FontPixelSize) * 1.5));
    else
        p.halfPoints = m_defaultHalfPoints;
    // Keeps \fs between 1 pt and 1638 pt. Very large or tiny computed sizes are clamped rather
    // than written as is.
    p.halfPoints = qBound(2, p.halfPoints, 3276);
    // Weights from DemiBold up count as bold. RTF here has only on and off, so Medium and lighter
    // become \b0.
    p.bold = f.fontWeight() >= QFont::DemiBold;
    p.italic = f.fontItalic();
    p.underline = f.fontUnderline();
    p.strike = f.fontStrikeOut();
    const auto va = f.verticalAlignment();
    p.vAlign = va == QTextCharFormat::AlignSuperScript ? 1
               : va == QTextCharFormat::AlignSubScript ? -1
                                                       : 0;
    // A colour is only taken from a brush that is set and paints something. Otherwise the field
    // keeps 0, which means automatic colour and no highlight.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        p.color = colorIndex(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        p.background = colorIndex(f.background().color());
    return p;
}

void Writer::changeTo(const Props &p)
{
    // Only changed properties are written. Going from bold 12 pt to italic 12 pt in the same font
    // writes just \b0\i, and a run that matches m_cur writes nothing.
    if (p.font != m_cur.font)
        word("\\f", p.font);
    if (p.halfPoints != m_cur.halfPoints)
        word("\\fs", p.halfPoints);
    if (p.bold != m_cur.bold)
        word(p.bold ? "\\b" : "\\b0");
    if (p.italic != m_cur.italic)
        word(p.italic ? "\\i" : "\\i0");
    if (p.underline != m_cur.underline)
        word(p.underline ? "\\ul" : "\\ulnone");
    if (p.strike != m_cur.strike)
        word(p.strike ? "\\strike" : "\\strike0");
    if (p.vAlign != m_cur.vAlign)
        word(p.vAlign > 0 ? "\\super" : p.vAlign < 0 ? "\\sub" : "\\nosupersub");
    if (p.color != m_cur.color)
        word("\\cf", p.color);
    if (p.background != m_cur.background)
        word("\\highlight", p.background);
    // m_cur now matches what a reader has in force after these words.
    m_cur = p;
}

void Writer::text(const QChar *s, qsizetype n)
{
    endWords();
    char *d = room(n * 9); // the longest form of one unit is \u-12345?
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        // ASCII is written directly, with the three RTF special characters escaped by a backslash.
        // Control characters other than tab are dropped.
        if (c < 0x80) {
            if (c >= 0x20) {
                if (c == '\\' || c == '{' || c == '}')
                    *d++ = '\\';
                *d++ = char(c);
            } else if (c == '\t') {
                std::memcpy(d, "\\tab ", 5);
                d += 5;
            }
            continue;
        }
        // A line separator (Shift+Enter in Qt) becomes a line break inside the paragraph.
        if (c == 0x2028) {
            std::memcpy(d, "\\line ", 6);
            d += 6;
            continue;
        }
        // The object replacement character stands for an image, which runs() writes through
        // picture(). A paragraph separator is dropped, since paragraphs end with \par.
        if (c == 0xFFFC || c == 0x2029)
            continue;
        // Characters in the code page are written as \'hh with the Windows-1252 byte, which
        // \ansicpg1252 tells readers to decode.
        if (const uchar b = win1252Byte(c)) {
            d[0] = '\\';
            d[1] = '\'';
            d[2] = HexDigits[b >> 4];
            d[3] = HexDigits[b & 15];
            d += 4;
            continue;
        }
        // \uN takes a signed 16-bit number.
        int v = qint16(c);
        *d++ = '\\';
        *d++ = 'u';
        if (v < 0) {
            *d++ = '-';
            v = -v;
        }
        char digits[6];
        int k = 0;
        do {
            digits[k++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (k)
            *d++ = digits[--k];
        *d++ = '?';
    }
    // Publishes what was written through d. The pointer from room() is only valid until this
    // point.
    m_len = d - m_out.data();
}

void Writer::openLink(const QString &href)
{
    // Saved before the field opens, because the field's groups drop any properties set inside
    // them.
    m_beforeLink = m_cur;
    m_link = href;
    m_inLink = true;
    endWords();
    put("{\\field{\\*\\fldinst{HYPERLINK ");
    QString target = href;
    // A target starting with # is an anchor inside the document, so the hyperlink gets the \l
    // switch and loses the #.
    if (target.startsWith(u'#')) {
        put("\\\\l ");
        target = target.mid(1);
    }
    // Field syntax doubles backslashes inside quotes, and RTF doubles them again.
    target.replace(u'\\', QLatin1String("\\\\"));
    // Quotes are removed so the target cannot end the quoted field argument early. After the
    // doubling above and the escaping in text(), one backslash in the target becomes four in the
    // output.
    target.remove(u'"');
    put('"');
    text(target.constData(), target.size());
    put("\"}}{\\fldrslt{");
}

void Writer::closeLink()
{
    if (!m_inLink)
        return;
    endWords();
    // Three closing braces: the inner group of the result, \fldrslt and \field, matching the three
    // groups still open from openLink().
    put("}}}");
    // Without this, m_cur would still hold properties from inside the link, and the next run would
    // skip changes a reader needs.
    m_cur = m_beforeLink; // the field's groups end and take their properties with them
    m_inLink = false;
    m_link.clear();
}

void Writer::picture(const QTextImageFormat &f)
{
    // Bytes stored with the image format come first. Otherwise the document resource named by the
    // format is used, which may hold raw bytes, a QImage or a QPixmap.
    QByteArray bytes = f.property(RtfPictureBytes).toByteArray();
    QImage image;
    if (bytes.isEmpty() && !f.name().isEmpty()) {
        const QVariant res = m_doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (res.userType() == QMetaType::QByteArray)
            bytes = res.toByteArray();
        else if (res.userType() == QMetaType::QImage)
            image = res.value<QImage>();
        else if (res.userType() == QMetaType::QPixmap)
            image = res.value<QPixmap>().toImage();
    }
    // Only JPEG and PNG, recognised by their file signatures, go out unchanged. The reader's size
    // from the header also confirms the data is readable.
    const bool jpeg = bytes.startsWith("\xFF\xD8\xFF");
    const bool png = bytes.startsWith("\x89PNG\r\n\x1A\n");
    QSize natural;
    if (jpeg || png) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        natural = QImageReader(&buffer).size();
    }
    // Anything else, including an image resource with no bytes, is decoded and saved as PNG. When
    // it cannot be decoded or saved, no picture is written at all.
    if (!natural.isValid()) {
        // Any other picture is stored as PNG.
        if (image.isNull() && !bytes.isEmpty())
            image = QImage::fromData(bytes);
        if (image.isNull())
            return;
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        natural = image.size();
    }
    // The goal size is the shown size in pixels at 15 twips each. When only one side is set, the
    // other follows the natural proportions: a 400×200 picture with width 100 gets height 50.
    // qMax(1, …) keeps a zero dimension from dividing by zero.
    qreal w = f.hasProperty(QTextFormat::ImageWidth) ? f.width() : 0;
    qreal h = f.hasProperty(QTextFormat::ImageHeight) ? f.height() : 0;
    if (w <= 0 && h <= 0) {
        w = natural.width();
        h = natural.height();
    } else if (w <= 0) {
        w = h * natural.width() / qMax(1, natural.height());
    } else if (h <= 0) {
        h = w * natural.height() / qMax(1, natural.width());
    }
    // \picw and \pich give the natural size in pixels; \picwgoal and \pichgoal give the shown
    // size.
    endWords();
    put(jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip");
    word("\\picw", natural.width());
    word("\\pich", natural.height());
    word("\\picwgoal", int(std::lround(w * 15)));
    word("\\pichgoal", int(std::lround(h * 15)));
    // The newline ends the last control word, so no space is owed before the hex.
    put('\n');
    m_pendingSpace = false;
    // Hex in lines of 128 digits, as word processors write it.
    const qsizetype n = bytes.size();
    // Reserves two digits per byte, one newline per 64 bytes and the closing brace, so the loop
    // cannot overrun.
    char *d = room(n * 2 + n / 64 + 2);
    const uchar *src = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < n; ++i) {
        *d++ = HexDigits[src[i] >> 4];
        *d++ = HexDigits[src[i] & 15];
        // A newline after every 64th byte makes lines of 128 digits.
        if ((i & 63) == 63)
            *d++ = '\n';
    }
    *d++ = '}';
    m_len = d - m_out.data();
}

QByteArray Writer::write()
{
    // A first pass finds the fonts and colours for the tables and the size of the result,
    // so that the output is allocated once.
    qsizetype estimate = 4096;
    // The first pass produces the size estimate and fills every table the output refers to. That
    // covers fonts and colours through runFormat(), lists in order of first appearance, and each
    // note's paragraphs.
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        estimate += 16;
        if (const QTextList *list = block.textList()) {
            estimate += 64;
            // emplace does nothing for a list already seen. A list's number is then fixed by its
            // first item, and later items reuse the same \ls.
            if (m_listNumbers.emplace(list, int(m_lists.size()) + 1).second)
                m_lists.push_back(list);
        }
        const int noteBlock = block.blockFormat().intProperty(RtfNoteBlock);
        // Note paragraphs are gathered here, in document order per note. contents() skips them,
        // and note() writes them at their anchor.
        if (noteBlock > 0)
            m_notes[noteBlock].push_back(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const RunFormat &r = runFormat(frag);
            estimate += qsizetype(frag.length()) + 48;
            // Hex doubles the picture's bytes, and newlines add one byte in 64. The extra 96
            // covers the control words around the data.
            if (r.image)
                estimate += r.pictureSize * 2 * 65 / 64 + 96;
            if (!r.href.isEmpty())
                estimate += r.href.size() * 2 + 48;
        }
    }
    // Table cell colours do not come from character formats, so they are registered separately
    // here, before tables() writes \colortbl.
    tableColors(m_doc->rootFrame());
    // Writing to a file keeps the buffer at most two pieces, since room() flushes past Piece. In
    // memory, one eighth is added to the estimate so the buffer usually never grows.
    m_out.resize(m_file ? std::min(estimate + estimate / 8, 2 * Piece) : estimate + estimate / 8);
    m_len = 0;
    // The order is required: the body's \f, \cf, \highlight, \brdrcf, \clcbpat and \ls numbers
    // refer to the tables written first.
    tables();
    listTables();
    body();
    put("}\n");
    if (m_file) {
        flush();
        return QByteArray();
    }
    m_out.resize(m_len);
    // The buffer is cut to the bytes actually written before it is returned.
    return std::move(m_out);
}

void Writer::tables()
{
    // The fonts' names go through text(), so braces and characters outside the code page are
    // escaped. Each font's index is its position in m_fonts.
    put("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1053\\uc1\n{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        put("{\\f");
        putNumber(i);
        put("\\fnil\\fcharset0 ");
        text(m_fonts[i].constData(), m_fonts[i].size());
        put(";}");
    }
    // The first entry is empty, which is index 0 or automatic colour. The loop therefore starts at
    // 1, so that each colour's position matches the index colorIndex() gave it.
    put("}\n{\\colortbl;");
    for (size_t i = 1; i < m_colors.size(); ++i) {
        const QColor &c = m_colors[i];
        put("\\red");
        putNumber(c.red());
        put("\\green");
        putNumber(c.green());
        put("\\blue");
        putNumber(c.blue());
        put(';');
    }
    put("}\n{\\*\\generator Kvistal;}\\viewkind4\n");
}

// Cell shading and border colours go into the colour table before the text is written.
void Writer::tableColors(QTextFrame *frame)
{
    // Recurses into every child frame. That covers nested frames and tables inside tables, whose
    // cells rowDefinition() will also colour.
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(child)) {
            for (int r = 0; r < t->rows(); ++r) {
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCellFormat f = t->cellAt(r, c).format().toTableCellFormat();
                    if (f.hasProperty(QTextFormat::BackgroundBrush) &&
                        f.background().style() != Qt::NoBrush)
                        colorIndex(f.background().color());
                    for (int side = 0; side < 4; ++side) {
                        const int brush = QTextFormat::TableCellTopBorderBrush + side;
                        if (f.hasProperty(brush)) {
                            const QColor color = f.brushProperty(brush).color();
                            // Must match rowDefinition()'s condition. Black borders get no
                            // \brdrcf, and a colour registered only there would appear after the
                            // table was already written.
                            if (color.isValid() && color != Qt::black)
                                colorIndex(color);
                        }
                    }
                }
            }
        }
        tableColors(child);
    }
}

// Each list as nine levels alike (its own is the one its items name), so that any reader
// shows the number at the list's depth.
void Writer::listTables()
{
    // With no list in the document, neither list table is written.
    if (m_lists.empty())
        return;
    put("{\\*\\listtable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const QTextListFormat f = m_lists[i]->format();
        const int style = f.style();
        // Qt's list styles are negative numbers, and the numbered ones are ListDecimal and
        // everything below it. Disc, circle and square bullets lie above it.
        const bool numbered = style <= QTextListFormat::ListDecimal;
        int nfc = 23;
        switch (style) {
        case QTextListFormat::ListDecimal:
            nfc = 0;
            break;
        case QTextListFormat::ListUpperRoman:
            nfc = 1;
            break;
        case QTextListFormat::ListLowerRoman:
            nfc = 2;
            break;
        case QTextListFormat::ListUpperAlpha:
            nfc = 3;
            break;
        case QTextListFormat::ListLowerAlpha:
            nfc = 4;
            break;
        default:
            break;
        }
        // A start number kept in the custom RtfListStart property wins; otherwise the list counts
        // from 1.
        const int start = f.hasProperty(RtfListStart) ? f.intProperty(RtfListStart) : 1;
        const QString prefix = numbered ? f.numberPrefix() : QString();
        const QString suffix = numbered ? f.numberSuffix() : QString();
        put("{\\list\\listtemplateid");
        putNumber(int(i) + 1);
        for (int level = 0; level < 9; ++level) {
            put("{\\listlevel\\levelnfc");
            putNumber(nfc);
            put("\\levelnfcn");
            putNumber(nfc);
            put("\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat");
            putNumber(start);
            put("{\\leveltext");
            char buf[8];
            if (numbered) {
                // \leveltext starts with its length in characters: prefix, one placeholder and
                // suffix. An empty prefix with suffix "." gives \'02, the placeholder, then the
                // dot.
                put(buf, std::snprintf(buf, sizeof buf, "\\'%02x",
                                       int(prefix.size() + suffix.size() + 1) & 0xff));
                text(prefix.constData(), prefix.size());
                // The placeholder is the level number itself, 0 to 8. Readers replace it with that
                // level's current number.
                put(buf, std::snprintf(buf, sizeof buf, "\\'%02x", level));
                text(suffix.constData(), suffix.size());
            } else {
                put(style == QTextListFormat::ListCircle   ? "\\'01\\u9702 ?"
                    : style == QTextListFormat::ListSquare ? "\\'01\\u9642 ?"
                                                           : "\\'01\\u8226 ?");
            }
            put(";}{\\levelnumbers");
            if (numbered)
                put(buf, std::snprintf(buf, sizeof buf, "\\'%02x", int(prefix.size()) + 1));
            put(";}");
            word("\\fi", -360);
            // Each level indents one more indent width than the last. With Qt's default indent
            // width of 40 px, level 0 is 600 twips and level 2 is 1800.
            word("\\li", (level + 1) * int(std::lround(m_doc->indentWidth() * 15)));
            put('}');
            // The closing brace ends the control word, so no space is owed.
            m_pendingSpace = false;
        }
        put("\\listid");
        putNumber(int(i) + 1);
        put("}\n");
    }
    // Override n points at list n. paragraphProps() writes \ls with m_listNumbers, which uses the
    // same numbers.
    put("}\n{\\*\\listoverridetable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        put("{\\listoverride\\listid");
        putNumber(int(i) + 1);
        put("\\listoverridecount0\\ls");
        putNumber(int(i) + 1);
        put('}');
    }
    put("}\n");
}

void Writer::body()
{
    // \plain sets the character properties Props() describes, so m_cur's defaults are what a
    // reader has in force from here on.
    put("\\pard\\plain "); // m_cur starts as \plain leaves it: font 0, 12 points
    frame(m_doc->rootFrame(), 0);
    // A note whose anchor was deleted in the editor keeps its words as plain paragraphs.
    for (const auto &[id, blocks] : m_notes) {
        // Notes already written at their anchor are skipped, so each note's text appears once.
        if (m_notesWritten.count(id))
            continue;
        for (const QTextBlock &block : blocks) {
            paragraphProps(block, 0);
            runs(block, false);
            closeLink();
            put("\\par\n");
            m_pendingSpace = false;
        }
    }
}

void Writer::frame(QTextFrame *f, int level)
{
    // A plain frame adds no table depth. Its blocks are written as ordinary paragraphs at the same
    // level as their surroundings.
    contents(f->begin(), f->end(), level, "\\par");
}

void Writer::contents(QTextFrame::iterator it, const QTextFrame::iterator &end, int level,
                      const char *last)
{
    // first and isLast pick out the frame's or cell's first and last item. last ends the final
    // paragraph: \par in a frame, \cell or \nestcell in a table cell.
    bool first = true;
    while (!it.atEnd() && it != end) {
        QTextFrame *child = it.currentFrame();
        const QTextBlock block = it.currentBlock();
        ++it;
        // The iterator has already moved on, so it now points at the next item. A frame there
        // means this block sits just before a table or frame.
        const bool isLast = it.atEnd() || it == end;
        if (child) {
            // A table inside level n has its cells at level n + 1. The document's own tables are
            // therefore at level 1, and tables inside their cells are at 2.
            if (auto *t = qobject_cast<QTextTable *>(child))
                table(t, level + 1);
            else
                frame(child, level);
        } else if (block.isValid()) {
            // A frame always has a block before it; one that is empty and first in its frame
            // or cell is made again by the reader and is no paragraph of the text.
            const bool beforeTable =
                first && block.length() <= 1 && !isLast && it.currentFrame() != nullptr;
            // Note paragraphs are kept out of the flow. They are written inside the footnote group
            // at their anchor, or at the end of body().
            const bool noteText = block.blockFormat().intProperty(RtfNoteBlock) > 0;
            if (!beforeTable && !noteText)
                paragraph(block, level, isLast ? last : "\\par");
        }
        first = false;
    }
}

void Writer::table(QTextTable *t, int level)
{
    const int rows = t->rows(), columns = t->columns();
    if (rows <= 0 || columns <= 0)
        return;
    // The right edge of each column in twips: fixed widths as they are, the rest share a
    // page's width.
    const QTextTableFormat format = t->format();
    const QList<QTextLength> widths = format.columnWidthConstraints();
    // Both loops treat each column the same way: fixed widths in pixels at 15 twips each,
    // percentages of PageTwips, and the rest splitting what is left. For example, with 3 columns,
    // one fixed at 100 px and two free, the fixed one takes 1500 twips and each free one gets
    // (9638 − 1500) / 2 = 4069. The right edges are 1500, 5569 and 9638.
    constexpr double PageTwips = 9638;
    double fixed = 0;
    int variable = 0;
    for (int c = 0; c < columns; ++c) {
        const QTextLength w = c < widths.size() ? widths.at(c) : QTextLength();
        if (w.type() == QTextLength::FixedLength)
            fixed += w.rawValue() * 15;
        else if (w.type() == QTextLength::PercentageLength)
            fixed += w.rawValue() * PageTwips / 100;
        else
            ++variable;
    }
    // Free columns get at least 360 twips each, even when fixed columns already take the whole
    // width.
    const double share = variable ? std::max(360.0, (PageTwips - fixed) / variable) : 0;
    std::vector<int> right;
    double x = 0;
    for (int c = 0; c < columns; ++c) {
        const QTextLength w = c < widths.size() ? widths.at(c) : QTextLength();
        if (w.type() == QTextLength::FixedLength)
            x += w.rawValue() * 15;
        else if (w.type() == QTextLength::PercentageLength)
            x += w.rawValue() * PageTwips / 100;
        else
            x += share;
        // Each edge is at least one twip past the last one. \cellx values therefore always rise,
        // even for zero or negative widths.
        right.push_back(std::max(int(std::lround(x)), (right.empty() ? 0 : right.back()) + 1));
    }
    // A table at the top level uses \cell and \row. A nested one uses \nestcell, \itap and
    // \nestrow, with its row definition after the cells.
    const char *cellEnd = level == 1 ? "\\cell" : "\\nestcell";
    for (int r = 0; r < rows; ++r) {
        if (level == 1)
            rowDefinition(t, r, right);
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // cellAt() returns the merged cell for every position it covers, and its row and
            // column are those of its top-left corner. Each covered position still needs an empty
            // cell, which the merge flags from rowDefinition() mark.
            if (cell.row() != r || cell.column() != c) {
                // Covered by a merged cell: an empty cell that the merge marks.
                put("\\pard\\intbl");
                if (level > 1)
                    word("\\itap", level);
                put(cellEnd);
                put('\n');
                m_pendingSpace = false;
                continue;
            }
            contents(cell.begin(), cell.end(), level, cellEnd);
        }
        if (level == 1) {
            put("\\row\n");
        } else {
            // A nested row is defined after its cells, inside \*\nesttableprops. The \nonesttables
            // group gives readers without nested tables a paragraph break for each row.
            put("{\\*\\nesttableprops");
            rowDefinition(t, r, right);
            put("\\nestrow}{\\nonesttables\\par}\n");
        }
        m_pendingSpace = false;
    }
}

void Writer::rowDefinition(QTextTable *t, int r, const std::vector<int> &right)
{
    const QTextTableFormat format = t->format();
    put("\\trowd");
    // Cell padding in pixels becomes the half-gap between cells in twips; negative padding counts
    // as 0.
    word("\\trgaph", int(std::lround(std::max<qreal>(0, format.cellPadding()) * 15)));
    word("\\trleft", 0);
    const qreal tableBorder = format.border();
    for (int c = 0; c < t->columns(); ++c) {
        const QTextTableCell cell = t->cellAt(r, c);
        // The first row of a vertical merge is marked \clvmgf and the rows below it \clvmrg. The
        // first column of a horizontal merge is marked \clmgf and the columns to its right \clmrg.
        if (cell.rowSpan() > 1)
            put(cell.row() == r ? "\\clvmgf" : "\\clvmrg");
        if (cell.columnSpan() > 1)
            put(cell.column() == c ? "\\clmgf" : "\\clmrg");
        const QTextTableCellFormat f = cell.format().toTableCellFormat();
        const auto va = f.verticalAlignment();
        if (va == QTextCharFormat::AlignMiddle)
            put("\\clvertalc");
        else if (va == QTextCharFormat::AlignBottom)
            put("\\clvertalb");
        static const char *const sides[4] = {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"};
        static const int widthProps[4] = {
            QTextFormat::TableCellTopBorder, QTextFormat::TableCellLeftBorder,
            QTextFormat::TableCellBottomBorder, QTextFormat::TableCellRightBorder};
        for (int side = 0; side < 4; ++side) {
            qreal width = tableBorder;
            int style = QTextFrameFormat::BorderStyle_Solid;
            QColor color;
            // Every side starts with the table's border width and a solid style. A cell that sets
            // the width for a side also supplies the style and colour, read at fixed offsets from
            // the width property.
            if (f.hasProperty(widthProps[side])) {
                width = f.doubleProperty(widthProps[side]);
                style = f.intProperty(widthProps[side] + 4);
                color = f.brushProperty(widthProps[side] + 8).color();
            }
            if (width <= 0 || style == QTextFrameFormat::BorderStyle_None)
                continue;
            put(sides[side]);
            static const char *const styles[] = {"\\brdrnone",   "\\brdrdot",     "\\brdrdash",
                                                 "\\brdrs",      "\\brdrdb",      "\\brdrdashd",
                                                 "\\brdrdashdd", "\\brdrengrave", "\\brdremboss",
                                                 "\\brdrinset",  "\\brdroutset"};
            // The names follow QTextFrameFormat::BorderStyle's order, and an out-of-range style is
            // clamped into the list.
            put(styles[qBound(0, style, 10)]);
            // The width is in pixels at 15 twips each, kept between 1 and 1000 twips: a 1 px
            // border gives \brdrw15.
            word("\\brdrw", qBound(1, int(std::lround(width * 15)), 1000));
            if (color.isValid() && color != Qt::black)
                word("\\brdrcf", colorIndex(color));
        }
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            word("\\clcbpat", colorIndex(f.background().color()));
        // \cellx ends each cell's definition, so the merge, alignment, border and shading words
        // must all come before it.
        word("\\cellx", right[size_t(c)]);
    }
    // The space is written now: the row definition is followed by paragraph words or text that
    // would otherwise run into the last number.
    endWords();
}

void Writer::paragraph(const QTextBlock &block, int level, const char *end)
{
    paragraphProps(block, level);
    // Readers that understand lists ignore \listtext. Others show this label, followed by a tab,
    // in place of the list number.
    if (const QTextList *list = block.textList()) {
        // The number as text, for readers that know no lists.
        put("{\\listtext\\pard\\plain ");
        // Numbered lists get Qt's own label for this item, such as "3."; every bullet style falls
        // back to a plain bullet here.
        const QString label = list->format().style() <= QTextListFormat::ListDecimal
                                  ? list->itemText(block)
                                  : QStringLiteral("\u2022");
        text(label.constData(), label.size());
        put("\\tab}");
    }
    runs(block, false);
    // A link still open at the end of the block is closed, so no field group spans two paragraphs.
    closeLink();
    put(end);
    put('\n');
    m_pendingSpace = false;
}

void Writer::paragraphProps(const QTextBlock &block, int level)
{
    const QTextBlockFormat bf = block.blockFormat();
    put("\\pard");
    // \intbl marks a paragraph inside a table cell; \itap gives the depth only beyond the first
    // level.
    if (level > 0) {
        put("\\intbl");
        if (level > 1)
            word("\\itap", level);
    }
    // Center is checked first, then right or trailing, then justify. Anything else, including
    // AlignLeft or no alignment, is written as \ql.
    const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        put("\\qc");
    else if (align & (Qt::AlignRight | Qt::AlignTrailing))
        put("\\qr");
    else if (align & Qt::AlignJustify)
        put("\\qj");
    else
        put("\\ql");
    // A space is owed after the alignment word, in case text follows immediately.
    m_pendingSpace = true;
    auto twips = [](qreal px) { return int(std::lround(px * 15)); };
    if (const QTextList *list = block.textList()) {
        // The list's indent sets the level: indent 2 gives \ilvl1, capped at level 8. With an
        // indent width of 40 px and no margin it also gives \li1200, with a hanging first line of
        // 360 twips.
        const int indent = std::max(1, list->format().indent());
        word("\\ls", m_listNumbers[list]);
        word("\\ilvl", std::min(indent - 1, 8));
        word("\\li", twips(indent * m_doc->indentWidth() + bf.leftMargin()));
        word("\\fi", -360);
    } else {
        // Qt's own indent (a paragraph taken out of a list keeps its list's) is a margin.
        const qreal left = bf.leftMargin() + bf.indent() * m_doc->indentWidth();
        if (left != 0)
            word("\\li", twips(left));
        if (bf.textIndent() != 0)
            word("\\fi", twips(bf.textIndent()));
    }
    if (bf.rightMargin() != 0)
        word("\\ri", twips(bf.rightMargin()));
    if (bf.topMargin() > 0)
        word("\\sb", twips(bf.topMargin()));
    if (bf.bottomMargin() > 0)
        word("\\sa", twips(bf.bottomMargin()));
    if (bf.hasProperty(QTextFormat::LineHeight)) {
        const qreal h = bf.lineHeight();
        switch (bf.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // Proportional height is a percentage; \sl gives 240ths of a line with \slmult1, so
            // 150 gives \sl360. 100 is the default and is left out.
            if (h > 0 && h != 100) {
                word("\\sl", int(std::lround(h * 240 / 100)));
                word("\\slmult", 1);
            }
            break;
        case QTextBlockFormat::MinimumHeight:
            if (h > 0) {
                word("\\sl", twips(h));
                word("\\slmult", 0);
            }
            break;
        case QTextBlockFormat::FixedHeight:
            if (h > 0) {
                // A negative \sl means exactly this height, while a positive one, as for
                // MinimumHeight, means at least.
                word("\\sl", -twips(h));
                word("\\slmult", 0);
            }
            break;
        default:
            break;
        }
    }
    // Tab positions are converted from pixels to twips. A left tab needs no kind word before its
    // \tx.
    for (const QTextOption::Tab &tab : bf.tabPositions()) {
        if (tab.type == QTextOption::RightTab)
            put("\\tqr");
        else if (tab.type == QTextOption::CenterTab)
            put("\\tqc");
        else if (tab.type == QTextOption::DelimiterTab)
            put("\\tqdec");
        word("\\tx", twips(tab.position));
    }
    // Only an explicit break before the paragraph is written; a break after it is not.
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        word("\\pagebb");
}

void Writer::runs(const QTextBlock &block, bool noteText)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid())
            continue;
        const RunFormat &r = runFormat(frag);
        QString s = frag.text();
        // Inside a note, the label run starts with the note's number. \chftn, written by note(),
        // already shows that number, so it is removed from the text.
        if (noteText && r.noteLabel) {
            // The note's number: \chftn gives it; what was typed after it is text.
            if (s.startsWith(r.noteMark))
                s.remove(0, r.noteMark.size());
            if (s.isEmpty())
                continue;
        }
        // A link ends when the next run has another target or none at all, so each unbroken
        // stretch of one target becomes one field.
        if (m_inLink && r.href != m_link)
            closeLink();
        // The run's properties are applied before the field opens, so they hold for the field's
        // result. The changeTo() that follows is then a no-op.
        if (!r.href.isEmpty() && !m_inLink) {
            changeTo(r.props); // outside the field, so that its result starts from them
            openLink(r.href);
        }
        changeTo(r.props);
        // A note is written at its anchor only outside a link, only once, and only when the run
        // starts with the number shown. Otherwise the anchor stays as plain text.
        if (r.noteAnchor > 0 && !noteText && !m_inLink && !m_notesWritten.count(r.noteAnchor) &&
            s.startsWith(r.noteMark)) {
            // The anchor: its note here; text typed after the number is text.
            note(r.noteAnchor, r.endnote);
            s.remove(0, r.noteMark.size());
            if (s.isEmpty())
                continue;
        }
        // An image run's text is only object replacement characters. Each becomes one picture, and
        // nothing else in the run is written.
        if (r.image) {
            const QTextImageFormat img = frag.charFormat().toImageFormat();
            for (QChar c : s) {
                if (c.unicode() == 0xFFFC)
                    picture(img);
            }
            continue;
        }
        text(s.constData(), s.size());
    }
}

// A note at its anchor: the number, then the note's paragraphs in a footnote group.
void Writer::note(int id, bool endnote)
{
    endWords();
    m_notesWritten.insert(id);
    // The anchor number is written as superscript in its own group, so it does not change m_cur.
    // \ftnalt makes the footnote an endnote.
    put("{\\super\\chftn}{\\footnote");
    if (endnote)
        put("\\ftnalt");
    const Props outside = m_cur;
    // \plain inside the footnote group resets character properties to what Props() describes. The
    // paragraphs then start from defaults, not from the text around the anchor.
    put("\\plain ");
    m_cur = Props();
    m_pendingSpace = false;
    const auto found = m_notes.find(id);
    if (found != m_notes.end()) {
        bool first = true;
        for (const QTextBlock &block : found->second) {
            if (!first) {
                put("\\par\n");
                m_pendingSpace = false;
            }
            paragraphProps(block, 0);
            // The first paragraph begins with the note's own number, in the label run's properties
            // if one is found.
            if (first) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const RunFormat &r = runFormat(it.fragment());
                    if (r.noteLabel) {
                        changeTo(r.props);
                        break;
                    }
                }
                endWords();
                put("{\\super\\chftn}");
            }
            first = false;
            runs(block, true);
            closeLink();
        }
    }
    // Closing the group restores the properties from before the note. m_cur is set back to match,
    // so the next run's changes are computed from the right state.
    put('}');
    m_pendingSpace = false;
    m_cur = outside;
}

} // namespace

QByteArray writeRtf(const QTextDocument *doc)
{
    // Builds the whole RTF text in memory and returns it.
    Writer writer(doc);
    return writer.write();
}

bool Writer::writeTo(AtomicFile &file)
{
    // Setting m_file first makes write() cap the buffer and send pieces through flush() instead of
    // keeping them. Success is m_fileOk, because write() returns nothing in this mode.
    m_file = &file;
    write();
    return m_fileOk;
}

bool writeRtfFile(const QTextDocument *doc, const QString &path, QString *error)
{
    // A long text goes out in pieces: never held whole beside its document.
    AtomicFile file(path);
    Writer writer(doc);
    // The steps short-circuit: a file that did not open is never written, and output with a failed
    // write is never committed. Either failure reports the file's error string when error is
    // given.
    if (file.open() && writer.writeTo(file) && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return false;
}

} // namespace kv
