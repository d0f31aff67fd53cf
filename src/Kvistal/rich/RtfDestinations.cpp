// Destinations: the font and colour tables, fields (HYPERLINK), pictures and drawing
// objects, and notes (footnotes and endnotes, read again at the end of the document).

#include "RtfReaderPrivate.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextDocument>
#include <QUrl>

namespace kv::rtf
{

namespace
{

// A HYPERLINK field's target, or an empty string when the field is something else.
QString hyperlinkTarget(const QString &inst)
{
    // Worked example: an instruction of HYPERLINK "page.htm" \l "top" gives "page.htm#top"; an
    // instruction not starting with HYPERLINK gives an empty string, and fieldLink then marks the
    // field as no link.
    QStringView s = QStringView(inst).trimmed();
    if (!s.startsWith(u"HYPERLINK", Qt::CaseInsensitive))
        return {};
    // Skips the nine letters of "HYPERLINK".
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
            // Inside quotes a backslash escapes only a backslash or a quote; any other backslash
            // is kept as text.
            while (i < s.size() && s[i] != u'"') {
                if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
                    ++i;
                arg += s[i++];
            }
            // Steps past the closing quote, or past the end when the quote is missing, which ends
            // the loop.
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
        // Only the first plain argument becomes the target; later ones are dropped.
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

// Greedy subtraction over the table: 14 takes "x", then "iv", giving "xiv"; zero or a negative
// number gives an empty string. Endnote labels use it.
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

} // namespace

// The font and colour tables, notes and fields.
bool Reader::destinationKeyword(const KwEntry *e, int param)
{
    State &s = st();
    CharProps &ch = s.ch;
    switch (e->kw) {
    case KwFonttbl:
        s.dest = Dest::FontTable;
        // Clearing m_fontPending keeps finishFontEntry from storing an entry that was never
        // started.
        m_fontPending = false;
        break;
    case KwColortbl:
        forgetFormats();
        s.dest = Dest::ColorTable;
        m_colors.clear();
        // -1 marks a component not given; finishColorEntry turns an entry with all three missing
        // into an invalid QColor.
        m_red = m_green = m_blue = -1;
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
    case KwFootnote:
        // Only a footnote in body text is set aside for later; one inside a note being replayed,
        // or in another destination, is skipped with its group.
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
        // Inside a replayed note, \chftn places the note's label once, with its properties; in
        // body text those properties are kept for startNote's anchor.
        if (m_currentNote) {
            if (m_labelPending)
                noteLabel(ch);
        } else {
            m_chftnPending = true;
            m_chftnProps = ch;
        }
        break;
    case KwField:
        if (s.dest == Dest::Text)
            enterField();
        break;
    case KwFldinst:
        // \fldinst and \fldrslt act only while a field is open, so text outside a field is never
        // taken as an instruction.
        if (s.dest == Dest::Text && !m_fields.empty())
            s.dest = Dest::FieldInst;
        break;
    case KwFldrslt:
        if (s.dest == Dest::Text && !m_fields.empty()) {
            // The link is resolved once, when the result begins, from the instruction text
            // gathered so far; result text then carries the link index.
            const int href = fieldLink(m_fields.back());
            if (href >= 0)
                ch.href = href;
        }
        break;
    default:
        return false;
    }
    return true;
}

bool Reader::pictureKeyword(const KwEntry *e, int param)
{
    State &s = st();
    switch (e->kw) {
    case KwPict:
        // A picture is read in body text, or as a shape's "pib" property; any other picture inside
        // a shape is skipped.
        if (s.dest == Dest::Text || (s.dest == Dest::Shape && m_shapeProperty == "pib")) {
            s.dest = Dest::Pict;
            m_pict = Picture();
            m_pict.depth = depth();
            // When the parent group is a shape, the shape's rectangle becomes the goal size; a
            // later \picwgoal or \pichgoal replaces it.
            if (m_states.size() > 1 && m_states[m_states.size() - 2].dest == Dest::Shape) {
                m_pict.goalw = m_shapeRight - m_shapeLeft;
                m_pict.goalh = m_shapeBottom - m_shapeTop;
            }
        } else if (s.dest == Dest::Shape) {
            skipCurrentGroup(); // a fill or other picture of the shape
        }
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
    default:
        return false;
    }
    return true;
}

// Drawing objects: only their picture and the words of a text box are shown.
bool Reader::shapeKeyword(const KwEntry *e, int param)
{
    State &s = st();
    switch (e->kw) {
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
    case KwShpinst:
        if (s.dest == Dest::Text) {
            s.dest = Dest::Shape;
            // The rectangle and m_shapeShown are reset for each shape; finishPicture and \shptxt
            // set m_shapeShown when something of it is shown.
            m_shapeLeft = m_shapeTop = m_shapeRight = m_shapeBottom = 0;
            m_shapeProperty.clear();
            m_shapeShown = false;
        }
        break;
    case KwSn:
        if (s.dest == Dest::Shape) {
            // The property name is gathered in its own destination; the "pib" check for pictures
            // reads it.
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
    case KwShppict:
        break; // its content is read as text
    default:
        return false;
    }
    return true;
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
    // -2 means not yet resolved, -1 not a hyperlink, and 0 or more an index into m_hrefs, so each
    // field adds its target at most once.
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
    // A negative font number means the default font. The page is cached per font number;
    // finishFontEntry sets m_cachedFont to -2 to force a new lookup, and a font with no page of
    // its own reads in the document's page.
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
    // The name is the text decoded so far plus the raw bytes not yet decoded, compared with
    // "Symbol" without regard to case.
    const QByteArray name = QByteArray(m_fontNameText.toLatin1() + m_fontName).trimmed();
    *symbol = name.compare("Symbol", Qt::CaseInsensitive) == 0;
    if (*symbol)
        return m_pages.symbol();
    // Order: Symbol by name, then \cpg, then charset 0 as 1252, then a known charset; nullptr
    // leaves the choice to the caller.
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
    // A Symbol font's name is decoded in the document's page, not the Symbol table.
    if (!page || symbol)
        page = documentPage();
    for (qsizetype i = 0; i < m_fontName.size(); ++i) {
        const uchar b = uchar(m_fontName[i]);
        // A lead byte with a byte after it decodes as a pair; a lead byte at the end falls to
        // single and gives U+FFFD.
        if (page->lead[b] && i + 1 < m_fontName.size())
            m_fontNameText += QChar(page->pair(b, uchar(m_fontName[++i])));
        else
            m_fontNameText += QChar(page->single[b]);
    }
    // Raw bytes are cleared so each call decodes only new ones, while the decoded text keeps
    // growing in m_fontNameText.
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
    // An entry replaces any earlier one with the same number; -2 makes currentPage look the font
    // up again.
    m_fonts[m_fontNumber] = info;
    m_cachedFont = -2;
}

void Reader::finishColorEntry()
{
    // With all three missing the entry is an invalid QColor; otherwise a missing component counts
    // as 0, so \red255 alone gives (255, 0, 0).
    m_colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                           ? QColor()
                           : QColor(qMax(0, m_red), qMax(0, m_green), qMax(0, m_blue)));
    m_red = m_green = m_blue = -1;
}

void Reader::finishPicture()
{
    // m_pict is reset before any early return, so the next picture starts clean.
    Picture pict = std::move(m_pict);
    m_pict = Picture();
    if (pict.kind == Picture::Other || pict.data.isEmpty())
        return; // metafiles and device bitmaps: nothing we can show
    QTextImageFormat f = rtfPictureFormat(m_doc, pict.data);
    if (!f.isValid())
        return;
    qreal w = f.width(), h = f.height();
    if (pict.goalw > 0 && pict.goalh > 0) {
        // 1440 twips, one inch, gives 96 pixels.
        w = pict.goalw / 15.0; // twips at 96 pixels per inch
        h = pict.goalh / 15.0;
    }
    // Scales are percentages: \picscalex50 halves the width.
    if (pict.scalex > 0 && pict.scalex != 100)
        w = w * pict.scalex / 100.0;
    if (pict.scaley > 0 && pict.scaley != 100)
        h = h * pict.scaley / 100.0;
    // A size below one pixel falls back to the image's own size.
    if (w < 1 || h < 1) {
        w = f.width();
        h = f.height();
    }
    // Too large a picture is shrunk keeping its proportions, each side kept at least one pixel.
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
    // Marks the current shape as shown.
    m_shapeShown = true;
}

// A note's group is passed over here and read at the end; its number stands at the anchor.
void Reader::startNote()
{
    const uchar *begin = m_p;
    skipCurrentGroup();
    // The saved bytes run from after \footnote up to, but not including, the group's closing
    // brace.
    const uchar *end = m_p > begin && m_p[-1] == '}' ? m_p - 1 : m_p;
    const std::string_view head(reinterpret_cast<const char *>(begin),
                                size_t(std::min<qptrdiff>(end - begin, 64)));
    // Only the first 64 bytes are searched for \ftnalt; footnotes count 1, 2, 3 and endnotes i,
    // ii, iii, each on their own counter.
    const bool endnote = head.find("\\ftnalt") != std::string_view::npos;
    m_notes.push_back({QByteArray(reinterpret_cast<const char *>(begin), end - begin),
                       endnote ? romanNumber(++m_endnotes) : QString::number(++m_footnotes),
                       endnote});
    const Note &note = m_notes.back();
    // The anchor takes the properties of a preceding \chftn, else the current ones; note is the
    // 1-based index of the note just added.
    CharProps anchor = m_chftnPending ? m_chftnProps : st().ch;
    m_chftnPending = false;
    anchor.vAlign = 1;
    anchor.hidden = false;
    anchor.note = int(m_notes.size());
    startRunFor(anchor);
    m_run.append(note.label);
}

// The note's number, in the properties of its \chftn or of its first text.
void Reader::noteLabel(const CharProps &p)
{
    m_labelPending = false;
    flushRun();
    CharProps label = p;
    label.vAlign = 1;
    // A negative note number marks the note's own label, while a positive one marks its anchor in
    // the text.
    label.note = -m_currentNote;
    label.href = -1;
    label.hidden = false;
    // The label's properties are set directly and the run marked as having text, so the label
    // opens a run of its own.
    m_runProps = label;
    m_runHasText = true;
    const QString &text = m_notes[size_t(m_currentNote - 1)].label;
    m_run.append(text);
}

// Each note's group again, now at the end of the document, its number first.
void Reader::readNotes()
{
    if (m_notes.empty())
        return;
    while (!m_tables.empty())
        closeTable();
    // Works on a copy, so m_p points into bytes that stay alive for the whole loop.
    const std::vector<Note> notes = m_notes;
    m_fields.clear();
    for (size_t i = 0; i < notes.size(); ++i) {
        m_currentNote = int(i) + 1;
        m_p = reinterpret_cast<const uchar *>(notes[i].bytes.constData());
        m_end = m_p + notes[i].bytes.size();
        m_done = false;
        // The state stack is reset to a base state plus the note's own group, and the loop reads
        // until the saved bytes run out or that group closes.
        m_states.resize(1);
        m_states.back() = State();
        m_states.push_back(State()); // the note's group
        m_ucSkip = 0;
        m_lead = -1;
        m_labelPending = true;
        while (m_p < m_end && int(m_states.size()) >= 2 && readToken(2)) {
        }
        // A note without \chftn still gets its label first, with default properties.
        if (m_labelPending)
            noteLabel(CharProps());
        flushRun();
        if (m_blockOpen)
            endParagraph();
        while (!m_tables.empty())
            closeTable();
    }
    // Zero means reading body text again.
    m_currentNote = 0;
}

} // namespace kv::rtf

namespace kv
{

QTextImageFormat rtfPictureFormat(QTextDocument *doc, const QByteArray &encoded, qreal width,
                                  qreal height)
{
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the image header is read here to learn its size; an unreadable or empty image gives an
    // invalid format.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QTextImageFormat();
    // The counter lives on the document, so each picture gets its own resource name there.
    const int n = doc->property("kvNextPicture").toInt() + 1;
    doc->setProperty("kvNextPicture", n);
    const QString name = QStringLiteral("kvimg:%1").arg(n);
    // The view decodes the bytes when it first draws the picture.
    doc->addResource(QTextDocument::ImageResource, QUrl(name), encoded);
    QTextImageFormat f;
    f.setName(name);
    f.setProperty(RtfPictureBytes, encoded);
    // With neither side given, the image's size is used; with one given, the other follows the
    // proportions: a 200x100 image with width 50 gets height 25.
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

} // namespace kv
