// The RTF reader and writer: what word processors write reads with its text, formatting,
// links and pictures; what we write reads back the same and is read by LibreOffice; no
// damaged file crashes or hangs the reader.

#include "FailingDevice.h"
#include "KvRtf.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace
{

// Resolves a fixture's path under one folder chosen for the whole run. That is KV_FIXTURES' rich
// folder when it holds unicode.rtf, else the folder compiled in as KV_RICH_FIXTURES. Names may
// hold subfolders, as in form/lists.rtf, and are joined with a slash as they stand.
QString fixture(const QString &name)
{
    // The lambda runs on the first call only, so changing KV_FIXTURES later in the run has no
    // effect on where fixtures are looked for.
    static const QString dir = [] {
        const QString env = qEnvironmentVariable("KV_FIXTURES") + QStringLiteral("/rich");
        return QFileInfo::exists(env + QStringLiteral("/unicode.rtf"))
                   ? env
                   : QStringLiteral(KV_RICH_FIXTURES);
    }();
    return dir + u'/' + name;
}

// Reads a fixture whole. A missing or unreadable fixture stops the entire test program through
// qFatal instead of failing one row, so no row ever runs on silently empty bytes.
QByteArray fixtureBytes(const QString &name)
{
    QFile f(fixture(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// The word-processor fixtures and the two cut-short ones. roundTrip, formRoundTrip, inParts and
// the LibreOffice conversion all walk this list, so a file added here is checked by each of them.
QStringList allFixtures()
{
    return {"lo-formatting.rtf",
            "lo-letter.rtf",
            "word-fields.rtf",
            "unicode.rtf",
            "fcharset.rtf",
            "pictures.rtf",
            "bin.rtf",
            "table.rtf",
            "trichview.rtf",
            "truncated-word.rtf",
            "truncated-picture.rtf"};
}

// The text as a reader sees it: one line per paragraph, a line break as a new line.
QString plainText(const QTextDocument &doc)
{
    // Pictures are dropped because each stands in the text as one object replacement character. A
    // line separator becomes a newline, so the expectations cannot tell a line break from a
    // paragraph break, as in "a line\nbreak.".
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString t = b.text();
        t.remove(QChar::ObjectReplacementCharacter);
        t.replace(QChar::LineSeparator, u'\n');
        lines << t;
    }
    return lines.join(u'\n');
}

// The bytes the reader stored on the picture under kv::RtfPictureBytes. An empty array when the
// format holds none, which pictureKind then reports as other.
QByteArray pictureBytes(const QTextImageFormat &f)
{
    return f.property(kv::RtfPictureBytes).toByteArray();
}

// Sorts a picture by its leading bytes only. Anything that starts like neither a JPEG nor a PNG,
// including no bytes at all, is reported as other.
QString pictureKind(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("png");
    return QStringLiteral("other");
}

// The properties of a run that a reader of our texts sees. `effectiveFont` names the
// document's default font where a run names none, for comparing documents.
QString describe(const QTextCharFormat &f, const QTextDocument &doc, bool effectiveFont = false)
{
    // A picture is described by kind, shown size rounded to whole pixels and an MD5 of its bytes,
    // so two pictures match only when size and content agree. A text run lists only what differs
    // from plain, in a fixed order, e.g. "bold underline 11pt Arial -> target".
    QStringList parts;
    if (f.isImageFormat()) {
        const QTextImageFormat img = f.toImageFormat();
        const QByteArray bytes = pictureBytes(img);
        parts << pictureKind(bytes)
              << QStringLiteral("%1x%2").arg(qRound(img.width())).arg(qRound(img.height()))
              << QString::fromLatin1(
                     QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    } else {
        // Any weight from DemiBold up counts as bold, so a reader that maps bold to another heavy
        // weight still compares equal.
        if (f.fontWeight() >= QFont::DemiBold)
            parts << "bold";
        if (f.fontItalic())
            parts << "italic";
        if (f.fontUnderline())
            parts << "underline";
        if (f.fontStrikeOut())
            parts << "strike";
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            parts << "super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            parts << "sub";
        // The size is always listed. A run with no size of its own shows 0pt, which
        // builtDocumentRoundTrip replaces with the default font's size before comparing.
        parts << QStringLiteral("%1pt").arg(f.fontPointSize());
        // A colour appears only where the property is set, so an explicit black and no colour at
        // all describe differently.
        if (f.hasProperty(QTextFormat::ForegroundBrush))
            parts << f.foreground().color().name();
        if (f.hasProperty(QTextFormat::BackgroundBrush))
            parts << "on " + f.background().color().name();
        // Only the first of the run's font families is used. Without effectiveFont, a run naming
        // no font shows no family, which the Symbol font row of runs_data expects as just "12pt".
        QString family = f.fontFamilies().toStringList().value(0);
        if (family.isEmpty() && effectiveFont)
            family = doc.defaultFont().family();
        if (!family.isEmpty())
            parts << family;
    }
    // The link target is added last, for pictures and text alike.
    if (f.isAnchor())
        parts << QStringLiteral("-> ") + f.anchorHref();
    return parts.join(u' ');
}

// Flags are tested in this order because alignments can combine. Anything without a centre, right
// or justify bit reads as left, so the default alignment and an explicit left agree.
QString alignmentName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return "centre";
    if (a & Qt::AlignRight)
        return "right";
    if (a & Qt::AlignJustify)
        return "justify";
    return "left";
}

// Paragraph by paragraph, its alignment and its runs with their properties; neighbouring
// fragments with the same properties count as one run.
QStringList describeDocument(const QTextDocument &doc)
{
    // Each line is "alignment:" followed by " [text|props]" per run, e.g. "centre: [Title|bold
    // 18pt #123456 DejaVu Serif]".
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line = alignmentName(b.blockFormat().alignment()) + u':';
        QString runText, runProps;
        // Emits the pending run only if it has text. It clears the text but keeps runProps, so the
        // next fragment is compared with the properties just written.
        auto flush = [&] {
            if (!runText.isEmpty())
                line += QStringLiteral(" [%1|%2]").arg(runText, runProps);
            runText.clear();
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // effectiveFont is on, so a run naming the default font and one naming none count as
            // the same run after a round trip.
            const QString props = describe(frag.charFormat(), doc, true);
            // A picture always closes the run before it. Two equal pictures in a row therefore
            // stay separate runs instead of merging into one.
            if (props != runProps || frag.charFormat().isImageFormat())
                flush();
            runProps = props;
            runText += frag.text();
        }
        // The block's last run is emitted here, since flushes inside the loop happen only when a
        // new fragment begins.
        flush();
        out << line;
    }
    return out;
}

// The first run (fragment) that holds `snippet`.
QTextCharFormat runWith(const QTextDocument &doc, const QString &snippet)
{
    // Searches fragments, not blocks, so the snippet must lie within one run; text split across
    // two formats is not found. Returns a default, invalid format when nothing matches, which
    // callers test with isValid or isImageFormat.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(snippet))
                return it.fragment().charFormat();
        }
    }
    return QTextCharFormat();
}

// An unknown style falls back to its enum number, so a new style shows up in a failure message
// instead of being hidden.
QString listStyleName(int style)
{
    switch (style) {
    case QTextListFormat::ListDisc:
        return "disc";
    case QTextListFormat::ListCircle:
        return "circle";
    case QTextListFormat::ListSquare:
        return "square";
    case QTextListFormat::ListDecimal:
        return "decimal";
    case QTextListFormat::ListLowerAlpha:
        return "lower-alpha";
    case QTextListFormat::ListUpperAlpha:
        return "upper-alpha";
    case QTextListFormat::ListLowerRoman:
        return "lower-roman";
    case QTextListFormat::ListUpperRoman:
        return "upper-roman";
    default:
        return QString::number(style);
    }
}

QString number(qreal v)
{
    return QString::number(v, 'g', 4);
}

// A paragraph's form and text: list and number, indents (pixels), spacing, line height,
// tab stops, alignment, page break, note; then the text with note anchors as [^n] and
// the numbers that start notes as [n].
QString describeBlock(const QTextBlock &block)
{
    // Form parts are joined by spaces before a "|" with the text after it. A plain paragraph shows
    // as "|text", a list item as e.g. "list:decimal/1 3. li8|text".
    QStringList form;
    const QTextBlockFormat f = block.blockFormat();
    if (const QTextList *list = block.textList()) {
        const QTextListFormat lf = list->format();
        QString item = "list:" + listStyleName(lf.style()) + '/' + QString::number(lf.indent());
        // In Qt's enum the numbered styles (decimal, letters, Roman) lie at or below ListDecimal
        // and the bullets above it, so only numbered items get a number here.
        if (lf.style() <= QTextListFormat::ListDecimal) {
            // The shown number is the list's start plus the item's zero-based index. The reader
            // stores the start under kv::RtfListStart, and it is taken as 1 when absent, so a list
            // starting at 3 shows its first item as "3.".
            const int start =
                lf.hasProperty(kv::RtfListStart) ? lf.intProperty(kv::RtfListStart) : 1;
            item += ' ' + lf.numberPrefix() + QString::number(start + list->itemNumber(block)) +
                    lf.numberSuffix();
        }
        form << item;
    }
    // Margins and indents are listed only when non-zero, always in the order li, ri, fi, sb, sa.
    const std::pair<const char *, qreal> lengths[] = {{"li", f.leftMargin()},
                                                      {"ri", f.rightMargin()},
                                                      {"fi", f.textIndent()},
                                                      {"sb", f.topMargin()},
                                                      {"sa", f.bottomMargin()}};
    for (const auto &[name, value] : lengths) {
        if (value != 0)
            form << name + number(value);
    }
    // Qt's line height types run from 0 (single) through proportional, fixed and minimum to line
    // distance (4). The suffix marks which one, so 150 proportional prints as "lh150%" and a
    // minimum of 26.67 as "lh26.67>=". qBound keeps the index inside the table.
    if (f.hasProperty(QTextFormat::LineHeight)) {
        const char *kind[] = {"", "%", "=", ">=", "+"};
        form << "lh" + number(f.lineHeight()) + kind[qBound(0, f.lineHeightType(), 4)];
    }
    QStringList tabs;
    // The tab type picks a letter from "rcd". LeftTab is 0 and takes none (length 0); RightTab 1
    // gives r, CenterTab 2 gives c and DelimiterTab 3 gives d, so the stops print as e.g.
    // "96,c288,d400,r576".
    for (const QTextOption::Tab &t : f.tabPositions())
        tabs << QString("rcd").mid(int(t.type) - 1, t.type == QTextOption::LeftTab ? 0 : 1) +
                    number(t.position);
    if (!tabs.isEmpty())
        form << "tabs " + tabs.join(u',');
    const QString align = alignmentName(f.alignment());
    if (align != "left")
        form << align;
    // Only a break before the paragraph is reported; other page break policies leave no mark.
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        form << "page";
    // Paragraphs inside a note carry the note's number under kv::RtfNoteBlock, shown as note1,
    // note2 and so on.
    if (f.hasProperty(kv::RtfNoteBlock))
        form << "note" + QString::number(f.intProperty(kv::RtfNoteBlock));
    QString text;
    // Each fragment is marked by its own format. A note anchor in the text is wrapped as [^n], and
    // the number that opens a note's paragraph as [n].
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        QString t = frag.text();
        t.remove(QChar::ObjectReplacementCharacter);
        const QTextCharFormat cf = frag.charFormat();
        if (cf.hasProperty(kv::RtfNoteAnchor))
            t = "[^" + t + ']';
        else if (cf.hasProperty(kv::RtfNoteLabel))
            t = '[' + t + ']';
        text += t;
    }
    return form.join(u' ') + u'|' + text;
}

// The whole document, a line per paragraph; a paragraph in a table is led by its cell:
// the table's size, the cell's place and, where it has them, its span, shading and borders.
void outlineFrame(QTextFrame *frame, const QString &lead, QStringList *out);

// Walks a frame's direct children in order. A child frame is outlined in place, and every plain
// block becomes one line behind `lead`.
void outlineItems(QTextFrame::iterator it, const QString &lead, QStringList *out)
{
    for (; !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            outlineFrame(child, lead, out);
        } else {
            *out << lead + describeBlock(it.currentBlock());
        }
    }
}

// A frame that is not a table adds nothing to the lead. In a table each cell is visited once, row
// by row, and its blocks get the cell's description added to the lead, so nested tables show the
// outer and inner places in turn, e.g. "T1x2[0,1] T2x2[0,0] |…".
void outlineFrame(QTextFrame *frame, const QString &lead, QStringList *out)
{
    auto *table = qobject_cast<QTextTable *>(frame);
    if (!table) {
        outlineItems(frame->begin(), lead, out);
        return;
    }
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns the spanning cell for every position it covers. Skipping positions
            // that are not its top-left corner lists a merged cell only once.
            if (cell.row() != r || cell.column() != c)
                continue;
            QString place =
                QString("T%1x%2[%3,%4").arg(table->rows()).arg(table->columns()).arg(r).arg(c);
            // The span is given as rows by columns and only when larger than one cell, so a cell
            // two rows tall prints " span 2x1".
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                place += QString(" span %1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            if (f.hasProperty(QTextFormat::BackgroundBrush))
                place += " bg" + f.background().color().name();
            // Borders are reported only when a top border was set. They appear as width/style for
            // top, left, bottom (with its colour) and right, the style being Qt's border style
            // enum as a number.
            if (f.hasProperty(QTextFormat::TableCellTopBorder)) {
                place += QString(" border %1/%2 %3/%4 %5/%6%7 %8/%9")
                             .arg(number(f.topBorder()))
                             .arg(int(f.topBorderStyle()))
                             .arg(number(f.leftBorder()))
                             .arg(int(f.leftBorderStyle()))
                             .arg(number(f.bottomBorder()))
                             .arg(int(f.bottomBorderStyle()))
                             .arg(f.bottomBorderBrush().color().name())
                             .arg(number(f.rightBorder()))
                             .arg(int(f.rightBorderStyle()));
            }
            // Only middle vertical alignment is reported; top and bottom leave no mark.
            if (f.verticalAlignment() == QTextCharFormat::AlignMiddle)
                place += " middle";
            // The place is closed with "] " and added to the lead, so every block inside the cell,
            // and any table nested in it, carries it.
            outlineItems(cell.begin(), lead + place + "] ", out);
        }
    }
}

// Starts at the root frame with an empty lead, so paragraphs outside tables begin directly with
// their form.
QStringList outline(const QTextDocument &doc)
{
    QStringList out;
    outlineFrame(doc.rootFrame(), QString(), &out);
    return out;
}

// A list item's number as a word processor shows it.
QString listLabel(const QTextBlock &block)
{
    // Only blocks in a list reach here; shownLines checks textList first. Bullets return their
    // symbol alone, without prefix or suffix. Numbered styles compute the number as describeBlock
    // does: the start (1 when absent) plus the item index.
    const QTextList *list = block.textList();
    const QTextListFormat f = list->format();
    switch (f.style()) {
    case QTextListFormat::ListCircle:
        return QString(QChar(0x25E6));
    case QTextListFormat::ListSquare:
        return QString(QChar(0x25AA));
    case QTextListFormat::ListDisc:
        return QString(QChar(0x2022));
    default:
        break;
    }
    int n = (f.hasProperty(kv::RtfListStart) ? f.intProperty(kv::RtfListStart) : 1) +
            list->itemNumber(block);
    QString digits;
    switch (f.style()) {
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
        // Letters count without a zero: 1 is a, 26 is z, 27 is aa. For 28, (28-1)%26 = 1 gives b,
        // then n = 27/26 = 1 puts a before it, giving ab.
        for (; n > 0; n = (n - 1) / 26)
            digits.prepend(QChar('a' + (n - 1) % 26));
        break;
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman: {
        // Roman numerals greedily take the largest value that fits, using the subtractive pairs in
        // the table. So 14 takes x and then iv, giving xiv, and 1994 gives mcmxciv.
        const std::pair<int, const char *> parts[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        for (const auto &[value, text] : parts) {
            for (; n >= value; n -= value)
                digits += QLatin1String(text);
        }
        break;
    }
    default:
        digits = QString::number(n);
    }
    // Letters and numerals are built in lower case and raised here for the upper styles, so the
    // second upper-Roman item with suffix ")" reads "II)".
    if (f.style() == QTextListFormat::ListUpperAlpha ||
        f.style() == QTextListFormat::ListUpperRoman)
        digits = digits.toUpper();
    return f.numberPrefix() + digits + f.numberSuffix();
}

// The text's lines as a word processor's plain text shows them: list items after their
// number, no empty lines, no notes (they are not in the text).
QStringList shownLines(const QTextDocument &doc)
{
    // Note paragraphs are skipped, and a list item gets its label and a space in front. Each line
    // break starts a new line, and lines are trimmed with empty ones dropped, so blank paragraphs
    // and indentation do not count when comparing with another program's plain text.
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(kv::RtfNoteBlock))
            continue;
        QString t = b.text();
        t.remove(QChar::ObjectReplacementCharacter);
        if (b.textList())
            t = listLabel(b) + u' ' + t;
        for (const QString &line : t.split(QChar::LineSeparator)) {
            if (!line.trimmed().isEmpty())
                out << line.trimmed();
        }
    }
    return out;
}

// Each table's rows as the number of cells that begin in them, tables in the order they
// begin.
void tableShapes(QTextFrame *frame, QStringList *out)
{
    // Each table yields one line of per-row cell counts joined by commas, a spanning cell counting
    // only in the row where it starts. The function recurses into every child, including the
    // table's own, so a nested table follows its outer one. editorFormRoundTrip's 2×3 table, with
    // two cells of its first row merged, gives "2,3".
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(child)) {
            QStringList rows;
            for (int r = 0; r < t->rows(); ++r) {
                int n = 0;
                for (int c = 0; c < t->columns(); ++c)
                    n += t->cellAt(r, c).row() == r && t->cellAt(r, c).column() == c;
                rows << QString::number(n);
            }
            *out << rows.join(u',');
        }
        tableShapes(child, out);
    }
}

// The same from LibreOffice's HTML.
QStringList htmlTableShapes(const QString &html)
{
    // Finds opening and closing table, tr, td and th tags while keeping a stack of the tables
    // open. An opening table adds an entry to `rows`, so tables are listed in the order they open,
    // as tableShapes lists them. tr starts a count at 0, and td or th adds one to the innermost
    // table's last row. Closing tr, td and th are ignored; a closing table pops the stack.
    QStringList out;
    std::vector<int> open; // indexes into `rows` of the tables being read
    std::vector<QList<int>> rows;
    // The \b after the name keeps longer tags such as thead or tbody from matching.
    static const QRegularExpression tag("<(/?)(table|tr|td|th)\\b",
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        if (name == "table" && m.captured(1).isEmpty()) {
            open.push_back(int(rows.size()));
            rows.emplace_back();
        } else if (name == "table" && !open.empty()) {
            open.pop_back();
        } else if (m.captured(1).isEmpty() && !open.empty()) {
            QList<int> &t = rows[size_t(open.back())];
            if (name == "tr")
                t << 0;
            else if (!t.isEmpty())
                ++t.last();
        }
    }
    for (const QList<int> &t : rows) {
        QStringList r;
        for (int n : t)
            r << QString::number(n);
        out << r.join(u',');
    }
    return out;
}

// Hand-written fixtures under the form folder, each aimed at one kind of layout. They join
// allFixtures in formRoundTrip_data and in the LibreOffice conversion.
QStringList formFixtures()
{
    return {"form/indents.rtf",      "form/spacing.rtf",      "form/tabs.rtf",
            "form/pagebreak.rtf",    "form/lists.rtf",        "form/list-pn.rtf",
            "form/table-merged.rtf", "form/table-nested.rtf", "form/table-wide.rtf",
            "form/notes.rtf",        "form/chars.rtf",        "form/textbox.rtf",
            "form/dropped.rtf"};
}

// One line per picture, as "kind WxH" with sizes rounded to pixels. The inner loop repeats the
// line for each character of the fragment, because adjacent pictures with the very same format are
// held as one fragment of several characters.
QStringList pictures(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat img = f.toImageFormat();
            for (int i = 0; i < it.fragment().length(); ++i)
                out << QStringLiteral("%1 %2x%3")
                           .arg(pictureKind(pictureBytes(img)))
                           .arg(qRound(img.width()))
                           .arg(qRound(img.height()));
        }
    }
    return out;
}

// Path of the LibreOffice program under either of its usual names on the PATH. An empty string
// means neither was found, and the LibreOffice tests then skip.
QString soffice()
{
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

} // namespace

// Each private slot is one test. A slot ending in _data fills the rows its namesake runs once per
// row, and initTestCase runs before all of them.
class TestKvRich : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void text_data();
    void text();
    void codePages_data();
    void codePages();
    void runs_data();
    void runs();
    void alignment_data();
    void alignment();
    void pictures_data();
    void pictures();
    void pictureShownByView();
    void roundTrip_data();
    void roundTrip();
    void jpegKeepsItsBytes();
    void builtDocumentRoundTrip();
    void qtIndentBecomesMargin();
    void editorFormRoundTrip();
    void noteWithoutAnchorKeepsItsWords();
    void textTypedAfterNoteNumbers();
    void writeEscapes_data();
    void writeEscapes();
    void writeFile();
    void notRtf();
    void damaged_data();
    void damaged();
    void everyPrefixReads_data();
    void everyPrefixReads();
    void damagedBytesRead_data();
    void damagedBytesRead();
    void tool();
    void longTextReadWhileHandedBack_data();
    void longTextReadWhileHandedBack();
    void beginning_data();
    void beginning();
    void inParts_data();
    void inParts();
    void fullDiskCopy_data();
    void fullDiskCopy();
    void failingDeviceKeepsTheText_data();
    void failingDeviceKeepsTheText();
    void form_data();
    void form();
    void formRoundTrip_data();
    void formRoundTrip();
    void libreOfficeReadsOurForm_data();
    void libreOfficeReadsOurForm();
    void libreOfficeShowsOurPicturesAndLinks_data();
    void libreOfficeShowsOurPicturesAndLinks();
};

// `complete` is whether the reader reports success with no error. The two cut-short files report
// failure yet keep the text read up to the cut.
void TestKvRich::text_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LibreOffice") << "lo-formatting.rtf" << true
                                 << "Plain bold italic underlined red Arial small Courier\n"
                                    "Centred: Åsa och Örjan på gärdet\n"
                                    "Right: Ελληνικά и русский €\n"
                                    "Justified text with a tab\tand a line\nbreak.\n"
                                    "See our page now.\n"
                                    "Png  and jpeg \n"
                                    "Namn\nFödd\nOrt\n"
                                    "Karl\n1901\nUmeå\n"
                                    "End.";
    QTest::newRow("LibreOffice from HTML, a list")
        << "lo-letter.rtf" << true
        << "Farfars brev\n"
           "Kära Åsa, vi kom fram till Göteborg den 3 maj 1923. Vädret var grönt och fint.\n"
           "Kaffe\n"
           "Sill & potatis\n"
           "Skriv till farfar eller se brevsidan.\n"
           "P.S. Ελλάδα, Россия, 日本";
    QTest::newRow("Word fields; header, footnote separator and themes skipped")
        << "word-fields.rtf" << true
        << "Se vår sida och farfars bild.\n"
           "Sidan 1, se avsnitt 2\n"
           "Arial 14 blå\thöger";
    QTest::newRow("\\u and \\uc") << "unicode.rtf" << true
                                  << "Euro € och pil → här\n"
                                     "Noll Ωfallback\n"
                                     "Två 大 tecken\n"
                                     "Efter grupp α ok\n"
                                     "Negativ 語 och par 😀\n"
                                     "Kontroll — slut\n"
                                     "Streck — – • ‘a’ “b”\n"
                                     "Hårt\u00a0mellanrum och\u2011bindestreck";
    QTest::newRow("font character sets") << "fcharset.rtf" << true
                                         << "Svenska: åäö\n"
                                            "Привет мир\n"
                                            "Ελληνικά\n"
                                            "Šč ąę źółę\n"
                                            "こんにちは 日本\n"
                                            "αβγ π ≥ ∞ x\n"
                                            "Да";
    // \bin data is skipped by its byte count instead of being parsed as text. The picture adds no
    // text of its own, only leaving the spaces around it.
    QTest::newRow("\\bin skipped by its length")
        << "bin.rtf" << true
        << "Före  efter\n"
           " bild\n" // after the picture, which shows as nothing
           "Åsa  slut";
    QTest::newRow("a table: cells in order") << "table.rtf" << true
                                             << "Före tabellen\n"
                                                "Namn\nFödd\nOrt\n"
                                                "Karl\n\nUmeå\n"
                                                "\n1903\nTvå\nrader\n"
                                                "Efter tabellen";
    QTest::newRow("TRichView-style") << "trichview.rtf" << true
                                     << "Farmor föddes i Luleå år 1921.\n"
                                        "Rubrik\n"
                                        "Brev från Москва, se brevet.\n"
                                        "Skicka epost \n";
    QTest::newRow("cut inside a link") << "truncated-word.rtf" << false << "Se vår si";
    QTest::newRow("cut inside a picture") << "truncated-picture.rtf" << false << "Bilder:";
}

// Reading by path covers the reader's file opening. The error must be empty exactly when the read
// is complete.
void TestKvRich::text()
{
    QFETCH(QString, file);
    QFETCH(bool, complete);
    QFETCH(QString, expected);
    QTextDocument doc;
    QString error;
    QCOMPARE(kv::readRtfFile(fixture(file), &doc, &error), complete);
    QCOMPARE(error.isEmpty(), complete);
    QCOMPARE(plainText(doc), expected);
}

void TestKvRich::codePages_data()
{
    // Each row hands raw bytes to the reader. A font's \fcharset chooses the code page for its \'
    // escapes, falling back to the document's \ansicpg, \mac or \pc. A double-byte set pairs a
    // lead byte with the next byte, even when that byte is written as a plain letter or would
    // otherwise be RTF syntax.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::newRow("document page for a font without a character set")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'c4\\'e0}") << "Да";
    QTest::newRow("character set 0 is Western in any document")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 caf\\'e9}")
        << "café";
    QTest::newRow("no font table") << QByteArray("{\\rtf1\\ansi\\ansicpg1253 \\'e1\\'e2}") << "αβ";
    QTest::newRow("Mac") << QByteArray("{\\rtf1\\mac \\'8a\\'9a}") << "äö";
    QTest::newRow("IBM PC") << QByteArray("{\\rtf1\\pc \\'84\\'94}") << "äö";
    QTest::newRow("Shift-JIS trail byte that is a backslash")
        << QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset128 J;}}\\f1 \\'83\\'5c}") << "ソ";
    QTest::newRow("Shift-JIS trail byte written as a letter")
        << QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset128 J;}}\\f1 \\'82a\\'82b}") << "ＢＣ";
    QTest::newRow("Korean") << QByteArray(
                                   "{\\rtf1{\\fonttbl{\\f1\\fcharset129 K;}}\\f1 \\'c7\\'d1}")
                            << "한";
    QTest::newRow("Symbol font as \\u in the private area")
        << QByteArray("{\\rtf1{\\fonttbl{\\f2\\fcharset2 Symbol;}}\\f2 \\u-3999?\\u-3998?}")
        << "αβ";
}

// toPlainText is used here, unlike plainText, since none of these rows holds a picture or a line
// break.
void TestKvRich::codePages()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument doc;
    QVERIFY(kv::readRtf(rtf, &doc));
    QCOMPARE(doc.toPlainText(), expected);
}

// Expected strings come from describe without effectiveFont, so a run naming no font lists only
// its size and styles, as in the Symbol font row.
void TestKvRich::runs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LO plain") << "lo-formatting.rtf"
                              << "Plain"
                              << "12pt Times New Roman";
    QTest::newRow("LO bold") << "lo-formatting.rtf"
                             << "bold"
                             << "bold 12pt Times New Roman";
    QTest::newRow("LO italic") << "lo-formatting.rtf"
                               << "italic"
                               << "italic 12pt Times New Roman";
    QTest::newRow("LO underline") << "lo-formatting.rtf"
                                  << "underlined"
                                  << "underline 12pt Times New Roman";
    QTest::newRow("LO colour, font, size") << "lo-formatting.rtf"
                                           << "red Arial"
                                           << "16pt #c00000 Arial";
    QTest::newRow("LO small") << "lo-formatting.rtf"
                              << "small Courier"
                              << "9pt Courier New";
    QTest::newRow("LO link")
        << "lo-formatting.rtf"
        << "our page"
        << "underline 12pt #000080 Times New Roman -> https://example.org/släkt";
    QTest::newRow("LO heading") << "lo-letter.rtf"
                                << "Farfars"
                                << "bold 24pt DejaVu Serif";
    QTest::newRow("LO green") << "lo-letter.rtf"
                              << "grönt"
                              << "12pt #008000 DejaVu Serif";
    QTest::newRow("LO mail link")
        << "lo-letter.rtf"
        << "farfar"
        << "underline 12pt #000080 DejaVu Serif -> mailto:farfar@example.se";
    QTest::newRow("LO web link")
        << "lo-letter.rtf"
        << "brevsidan"
        << "underline 12pt #000080 DejaVu Serif -> https://example.org/brev?id=7&s=1";
    QTest::newRow("LO small Courier") << "lo-letter.rtf"
                                      << "P.S."
                                      << "10pt Courier New";
    QTest::newRow("Word link, \\o switch")
        << "word-fields.rtf"
        << "vår"
        << "underline 11pt Calibri -> http://www.example.com/släkt?a=1&b=2";
    QTest::newRow("Word link, bold part")
        << "word-fields.rtf"
        << "sida"
        << "bold underline 11pt Calibri -> http://www.example.com/släkt?a=1&b=2";
    QTest::newRow("Word link to a file")
        << "word-fields.rtf"
        << "farfars bild"
        << "underline 11pt #0563c1 Calibri -> C:\\Bilder\\gamla foton\\farfar.jpg";
    QTest::newRow("Word link to a bookmark") << "word-fields.rtf"
                                             << "avsnitt 2"
                                             << "11pt Calibri -> #Avsnitt2";
    QTest::newRow("Word page field result") << "word-fields.rtf"
                                            << "1"
                                            << "11pt Calibri";
    QTest::newRow("Word colour") << "word-fields.rtf"
                                 << "Arial 14"
                                 << "14pt #0000ff Arial";
    QTest::newRow("TRichView bold") << "trichview.rtf"
                                    << "Luleå"
                                    << "bold 12pt Times New Roman";
    QTest::newRow("TRichView heading") << "trichview.rtf"
                                       << "Rubrik"
                                       << "bold italic 20pt #800000 Arial";
    QTest::newRow("TRichView Cyrillic font") << "trichview.rtf"
                                             << "Москва"
                                             << "12pt Times New Roman";
    QTest::newRow("TRichView web link")
        << "trichview.rtf"
        << "brevet"
        << "underline 12pt #008000 Times New Roman -> http://www.example.se/brev";
    QTest::newRow("TRichView mail link")
        << "trichview.rtf"
        << "epost"
        << "underline 12pt #0000ff Times New Roman -> mailto:anna@example.se";
    QTest::newRow("Japanese font name in Shift-JIS") << "fcharset.rtf"
                                                     << "こんにちは"
                                                     << "12pt ＭＳ 明朝";
    QTest::newRow("Symbol font becomes letters") << "fcharset.rtf"
                                                 << "αβγ"
                                                 << "12pt";
    QTest::newRow("bold cell") << "table.rtf"
                               << "Namn"
                               << "bold 12pt Arial";
    QTest::newRow("strike-through") << "form/chars.rtf"
                                    << "struken"
                                    << "strike 12pt Times New Roman";
    QTest::newRow("superscript") << "form/chars.rtf"
                                 << "2"
                                 << "super 12pt Times New Roman";
    QTest::newRow("subscript") << "form/chars.rtf"
                               << "3"
                               << "sub 12pt Times New Roman";
    QTest::newRow("highlight") << "form/chars.rtf"
                               << "markerad"
                               << "12pt on #ffff00 Times New Roman";
    QTest::newRow("background") << "form/chars.rtf"
                                << "bakgrund"
                                << "12pt on #cccccc Times New Roman";
    QTest::newRow("note anchor") << "form/notes.rtf"
                                 << "2"
                                 << "super 12pt Times New Roman";
    QTest::newRow("note number") << "form/notes.rtf"
                                 << "Enligt"
                                 << "10pt Times New Roman";
    QTest::newRow("cut link keeps its target")
        << "truncated-word.rtf"
        << "vår"
        << "underline 11pt Calibri -> http://www.example.com/släkt?a=1&b=2";
}

// The read's result is ignored, so a cut-short fixture whose read fails can still be checked for
// what it kept, as in the last row.
void TestKvRich::runs()
{
    QFETCH(QString, file);
    QFETCH(QString, snippet);
    QFETCH(QString, expected);
    QTextDocument doc;
    kv::readRtfFile(fixture(file), &doc);
    const QTextCharFormat f = runWith(doc, snippet);
    QVERIFY2(f.isValid(), qPrintable("no run with " + snippet));
    QCOMPARE(describe(f, doc), expected);
}

// Alignments of the first paragraphs only, in document order; paragraphs past the expected count
// are not compared.
void TestKvRich::alignment_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("LibreOffice") << "lo-formatting.rtf"
                                 << QStringList{"left", "centre", "right", "justify", "left"};
    QTest::newRow("LibreOffice from HTML")
        << "lo-letter.rtf" << QStringList{"centre", "justify", "left", "left", "left", "right"};
    QTest::newRow("Word") << "word-fields.rtf" << QStringList{"left", "centre", "right"};
    QTest::newRow("TRichView") << "trichview.rtf"
                               << QStringList{"left", "centre", "justify", "left", "left"};
}

void TestKvRich::alignment()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QTextDocument doc;
    kv::readRtfFile(fixture(file), &doc);
    QStringList got;
    // The loop stops once as many paragraphs as expected were seen, so longer documents still
    // compare; a shorter document gives fewer entries and fails.
    for (QTextBlock b = doc.begin(); b.isValid() && got.size() < expected.size(); b = b.next())
        got << alignmentName(b.blockFormat().alignment());
    QCOMPARE(got, expected);
}

void TestKvRich::pictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // Twips at 15 to the pixel, scaled by \picscalex/y; without a goal the picture's own
    // size; metafiles and the WMF copy beside a \shppict are left out.
    QTest::newRow("goal, scale, own size")
        << "pictures.rtf" << QStringList{"jpeg 96x64", "png 20x15", "png 40x30"};
    QTest::newRow("picture as \\bin") << "bin.rtf" << QStringList{"png 20x15"};
    QTest::newRow("LibreOffice shapes take the shape's size")
        << "lo-formatting.rtf" << QStringList{"png 77x58", "png 48x32"};
    // A picture cut off before its end leaves no picture at all rather than a damaged one.
    QTest::newRow("cut short: no half picture") << "truncated-picture.rtf" << QStringList{};
}

void TestKvRich::pictures()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QTextDocument doc;
    kv::readRtfFile(fixture(file), &doc);
    // The free function pictures() is called with :: because the slot of the same name hides it
    // inside the class.
    QCOMPARE(::pictures(doc), expected);
}

// The document's resource for a picture gives the view an image of the picture's pixels.
void TestKvRich::pictureShownByView()
{
    // The picture tested is the first fragment holding an object replacement character. Its format
    // names a resource under the kvimg: scheme, and the document must answer with bytes that
    // QImage decodes at 48×32.
    QTextDocument doc;
    kv::readRtfFile(fixture("pictures.rtf"), &doc);
    const QTextCharFormat f = runWith(doc, QString(QChar::ObjectReplacementCharacter));
    QVERIFY(f.isImageFormat());
    const QString name = f.toImageFormat().name();
    QVERIFY(name.startsWith("kvimg:"));
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(name));
    QImage image;
    QVERIFY(image.loadFromData(res.toByteArray()));
    QCOMPARE(image.size(), QSize(48, 32));
    // Drawing the document decodes the bytes: the picture's red shows among black text.
    doc.setTextWidth(300);
    // Counts strongly red pixels (red above 180, green and blue below 100) on a white 300×300
    // canvas. Text is black and the background white, so more than 100 such pixels means the
    // picture itself was drawn.
    QImage canvas(300, 300, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    doc.drawContents(&painter);
    painter.end();
    int red = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb px = canvas.pixel(x, y);
            red += qRed(px) > 180 && qGreen(px) < 100 && qBlue(px) < 100;
        }
    }
    QVERIFY2(red > 100, qPrintable(QString::number(red)));
}

// Image decoders log warnings for the damaged pictures in damaged_data; turning off the
// qt.gui.imageio categories keeps the output readable.
void TestKvRich::initTestCase()
{
    // Damaged pictures are expected here; their decoders need not say so.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
}

void TestKvRich::roundTrip_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &f : allFixtures())
        QTest::newRow(qPrintable(f)) << f;
}

// What we read, written and read again, is the same document run by run.
void TestKvRich::roundTrip()
{
    // Counts are compared first and then line by line, so a failure names the first paragraph that
    // differs. The first read's result is ignored, since the cut-short fixtures fail yet still
    // give a document to write.
    QFETCH(QString, file);
    QTextDocument first, second;
    kv::readRtfFile(fixture(file), &first);
    const QByteArray written = kv::writeRtf(&first);
    QString error;
    QVERIFY2(kv::readRtf(written, &second, &error), qPrintable(error));
    const QStringList a = describeDocument(first), b = describeDocument(second);
    QCOMPARE(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i)
        QCOMPARE(b.at(i), a.at(i));
    // Writing is stable: the second document writes the same bytes.
    QCOMPARE(kv::writeRtf(&second), written);
}

// A JPEG must be written as \jpegblip with its own bytes in hex, not re-encoded. Newlines are
// removed first so the search does not depend on where the writer breaks the hex. Reading back
// must give exactly the source file's bytes.
void TestKvRich::jpegKeepsItsBytes()
{
    const QByteArray jpeg = fixtureBytes("sources/small.jpg");
    QTextDocument doc;
    kv::readRtfFile(fixture("pictures.rtf"), &doc);
    QByteArray written = kv::writeRtf(&doc);
    QVERIFY(written.contains("\\jpegblip"));
    written.replace('\n', QByteArray());
    QVERIFY(written.contains(jpeg.toHex()));
    QTextDocument again;
    kv::readRtf(kv::writeRtf(&doc), &again);
    const QTextCharFormat f = runWith(again, QString(QChar::ObjectReplacementCharacter));
    QCOMPARE(pictureBytes(f.toImageFormat()), jpeg);
}

// A document made in the editor (an image from a file, a link, formats set by hand).
// Qt's own paragraph indent (what a paragraph taken out of a list keeps) is written as a
// margin, so the text stands where it stood.
void TestKvRich::qtIndentBecomesMargin()
{
    // The first paragraph has Qt indent 2 plus a 10-pixel margin. The second is made a list item
    // and then removed from the list, which leaves it at indent 1, as the check right after
    // confirms.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat indented;
    indented.setIndent(2);
    indented.setLeftMargin(10);
    c.setBlockFormat(indented);
    c.insertText("indraget");
    c.insertBlock(QTextBlockFormat());
    c.insertText("ur listan");
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    QTextList *list = c.createList(bullets);
    list->remove(c.block());
    QCOMPARE(c.block().blockFormat().indent(), 1);

    // Whatever split between margin and indent the reader chooses, margin + indent × indentWidth
    // must equal 10 + 2 × step. With Qt's default indent width of 40 that is 90 pixels.
    QTextDocument back;
    QVERIFY(kv::readRtf(kv::writeRtf(&doc), &back));
    const qreal step = doc.indentWidth();
    QCOMPARE(back.begin().text(), QStringLiteral("indraget"));
    QCOMPARE(back.begin().blockFormat().leftMargin() +
                 back.begin().blockFormat().indent() * back.indentWidth(),
             10 + 2 * step);
    QCOMPARE(back.begin().next().text(), QStringLiteral("ur listan"));
    QVERIFY(!back.begin().next().textList());
    // The former list item keeps its single indent step as a plain left margin, with no list.
    QCOMPARE(back.begin().next().blockFormat().leftMargin(), step);
}

void TestKvRich::builtDocumentRoundTrip()
{
    // Built with the cursor: a centred bold heading, a mailto link whose text holds braces the
    // writer must escape, a picture held only as a document resource, and one made from JPEG bytes
    // by kv::rtfPictureFormat.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat big;
    big.setFontFamilies({"DejaVu Serif"});
    big.setFontPointSize(18);
    big.setFontWeight(QFont::Bold);
    big.setForeground(QColor("#123456"));
    c.insertText("Rubrik", big);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.mergeBlockFormat(centre);
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref("mailto:åsa@example.se");
    link.setFontUnderline(true);
    c.insertText("Åsa {epost}", link);
    c.insertText(" och bild ", QTextCharFormat());
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The red 30×20 image is registered only as a resource named bild.png, with no stored bytes,
    // and is shown 60 pixels wide. The writer has to encode it itself.
    doc.addResource(QTextDocument::ImageResource, QUrl("bild.png"), image);
    QTextImageFormat imageFormat;
    imageFormat.setName("bild.png");
    imageFormat.setWidth(60);
    c.insertImage(imageFormat);
    const QTextImageFormat fromBytes =
        kv::rtfPictureFormat(&doc, fixtureBytes("sources/small.jpg"));
    QVERIFY(fromBytes.isValid());
    c.insertImage(fromBytes);

    QTextDocument back;
    QVERIFY(kv::readRtf(kv::writeRtf(&doc), &back));
    QCOMPARE(plainText(back), plainText(doc));
    QCOMPARE(describe(runWith(back, "Rubrik"), back), "bold 18pt #123456 DejaVu Serif");
    QCOMPARE(alignmentName(back.begin().blockFormat().alignment()), "centre");
    // Before writing, the link run's description has no size (0pt), while the read-back run has
    // the document's default size. The replace makes the two comparable.
    QCOMPARE(describe(runWith(back, "Åsa"), back, true),
             describe(runWith(doc, "Åsa"), doc, true)
                 .replace("0pt", QString::number(doc.defaultFont().pointSizeF()) + "pt"));
    // In the check after this one, the 30×20 resource shown 60 wide comes back as 60×40, its
    // height scaled by the image's own ratio (20 × 60/30). The JPEG keeps its own size.
    QCOMPARE(runWith(back, "{epost}").anchorHref(), "mailto:åsa@example.se");
    // The image without stored bytes is written as PNG at the size it is shown.
    QCOMPARE(::pictures(back), (QStringList{"png 60x40", "jpeg 48x32"}));
}

// What the editor makes (a table with Qt's own format and a merge, lists made with the
// cursor, a note is not made there) is written and read back with the same shape.
void TestKvRich::editorFormRoundTrip()
{
    // Builds a heading, an upper-Roman list with a ")" suffix, a circle sub-list at indent 2, a
    // 2×3 table, and then an indented paragraph with a negative first-line indent.
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("Barn:");
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListUpperRoman);
    numbers.setNumberSuffix(")");
    c.insertBlock();
    c.createList(numbers);
    c.insertText("Anna");
    c.insertBlock();
    c.insertText("Per");
    QTextListFormat sub;
    sub.setStyle(QTextListFormat::ListCircle);
    sub.setIndent(2);
    c.insertBlock();
    c.createList(sub);
    c.insertText("barnbarn");
    c.insertBlock(QTextBlockFormat());
    c.insertText("Efter listan");
    QTextTable *table = c.insertTable(2, 3);
    const QStringList cells{"Namn", "Född", "Ort", "Anna", "1950", "Umeå"};
    // Cells are filled in row order: index i goes to row i / 3, column i % 3.
    for (int i = 0; i < cells.size(); ++i)
        table->cellAt(i / 3, i % 3).firstCursorPosition().insertText(cells.at(i));
    // Merging row 0 from column 1 over two columns leaves that row with two cells, so the shape is
    // "2,3".
    table->mergeCells(0, 1, 1, 2);
    QTextBlockFormat indented;
    indented.setLeftMargin(30);
    indented.setTextIndent(-10);
    c.movePosition(QTextCursor::End);
    c.insertBlock(indented);
    c.insertText("Indragen");

    QTextDocument back;
    QString error;
    QVERIFY2(kv::readRtf(kv::writeRtf(&doc), &back, &error), qPrintable(error));
    QCOMPARE(shownLines(back), shownLines(doc));
    QCOMPARE(shownLines(back).mid(1, 3), (QStringList{"I) Anna", "II) Per", "◦ barnbarn"}));
    QStringList before, after;
    tableShapes(doc.rootFrame(), &before);
    tableShapes(back.rootFrame(), &after);
    QCOMPARE(after, before);
    QCOMPARE(after, QStringList{"2,3"});
    QCOMPARE(describeBlock(back.lastBlock()), "li30 fi-10|Indragen");
}

// The anchor of a note deleted in the editor: the note's words stay in the text.
void TestKvRich::noteWithoutAnchorKeepsItsWords()
{
    // The anchor's character is removed as an editor would remove it. After writing and reading
    // back, only note 1's anchor is in the first paragraph, the other note's words remain in the
    // text, and note 1 is whole.
    QTextDocument doc;
    QVERIFY(kv::readRtfFile(fixture("form/notes.rtf"), &doc));
    QTextCursor c = doc.find("2"); // the second anchor
    QVERIFY(c.charFormat().hasProperty(kv::RtfNoteAnchor));
    c.removeSelectedText();
    QTextDocument back;
    QVERIFY(kv::readRtf(kv::writeRtf(&doc), &back));
    const QStringList lines = outline(back);
    QCOMPARE(lines.first(), "|Farmor föddes i Luleå[^1]. Hon flyttade sedan.");
    QVERIFY2(plainText(back).contains("Till Umeå 1950."), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("note1|[1] Enligt kyrkboken, s. 12."));
}

// Typing right after a note's number gives the typed text the number's format, as an
// editor does; the text is kept as text and the note stays a note.
void TestKvRich::textTypedAfterNoteNumbers()
{
    // Text typed with the anchor's format and with the number's format must come back as text
    // beside them, while the note keeps its anchor and its number.
    QTextDocument doc;
    QVERIFY(kv::readRtfFile(fixture("form/notes.rtf"), &doc));
    QTextCursor anchor = doc.find("1"); // the first anchor
    QVERIFY(anchor.charFormat().hasProperty(kv::RtfNoteAnchor));
    anchor.clearSelection();
    anchor.insertText(" (se not)", anchor.charFormat());
    QTextCursor label = doc.find("Enligt");
    // A note paragraph starts with its one-character number, so one past the block's start lies
    // just after it.
    label.setPosition(label.block().position() + 1); // after the note's number
    QVERIFY(label.charFormat().hasProperty(kv::RtfNoteLabel));
    label.insertText("*", label.charFormat());
    QTextDocument back;
    QVERIFY(kv::readRtf(kv::writeRtf(&doc), &back));
    const QStringList lines = outline(back);
    QCOMPARE(lines.first(), "|Farmor föddes i Luleå[^1] (se not). Hon flyttade[^2] sedan.");
    QVERIFY2(lines.contains("note1|[1]* Enligt kyrkboken, s. 12."), qPrintable(lines.join('\n')));
}

void TestKvRich::writeEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Windows-1252 letters") << "Åsa och Örjan" << QByteArray("\\'c5sa och \\'d6rjan");
    QTest::newRow("Windows-1252 above 0x7F") << "€ – “x”" << QByteArray("\\'80 \\'96 \\'93x\\'94");
    QTest::newRow("outside Windows-1252") << "Ω語" << QByteArray("\\u937?\\u-30050?");
    QTest::newRow("outside the BMP") << "😀" << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("RTF's own characters") << "a\\b{c}" << QByteArray("a\\\\b\\{c\\}");
    QTest::newRow("tab and line break") << "x\ty\u2028z" << QByteArray("x\\tab y\\line z");
}

// Every byte of the output must be 7-bit, and reading it back must restore the text exactly.
void TestKvRich::writeEscapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QTextDocument doc;
    QTextCursor(&doc).insertText(text);
    const QByteArray rtf = kv::writeRtf(&doc);
    QVERIFY2(rtf.contains(expected), rtf.constData());
    for (char ch : rtf)
        QVERIFY(uchar(ch) < 0x80);
    QTextDocument back;
    kv::readRtf(rtf, &back);
    QCOMPARE(back.toPlainText(), doc.toPlainText());
}

// Writing into a missing folder fails with the path in the error. A failed read of a missing file
// names that file too and leaves the document empty, although it held text before.
void TestKvRich::writeFile()
{
    QTemporaryDir dir;
    QTextDocument doc;
    kv::readRtfFile(fixture("trichview.rtf"), &doc);
    const QString path = dir.filePath("Text.txt");
    QString error;
    QVERIFY2(kv::writeRtfFile(&doc, path, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), kv::writeRtf(&doc));
    QVERIFY(!kv::writeRtfFile(&doc, dir.filePath("saknas/Text.txt"), &error));
    QVERIFY(error.contains("saknas"));
    QVERIFY(!kv::readRtfFile(dir.filePath("borta.rtf"), &doc, &error));
    QVERIFY(error.contains("borta.rtf"));
    QVERIFY(doc.isEmpty());
}

// Bytes that are not RTF make the read fail with an error, yet the document receives them as plain
// text with the CRLF as a paragraph break.
void TestKvRich::notRtf()
{
    QTextDocument doc;
    QString error;
    QVERIFY(!kv::readRtf("Bara text\r\nrad tv\xe5", &doc, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(plainText(doc), "Bara text\nrad två");
}

// Each row is malformed input with the text the reader must still recover, compared with object
// replacement characters removed. Sizes such as 200000 braces or 100000 cells make deep recursion
// or quadratic work show up as a crash or as time beyond damaged's five-second limit.
void TestKvRich::damaged_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    const QByteArray png = fixtureBytes("sources/small.png").toHex();
    // Groups opened and closed 200000 deep must not exhaust the stack. The expectation keeps only
    // a and b.
    QTest::newRow("deep nesting") << "{\\rtf1 a" + QByteArray(200000, '{') + "x" +
                                         QByteArray(200000, '}') + "b}"
                                  << "ab";
    QTest::newRow("deep and never closed") << "{\\rtf1 a" + QByteArray(300000, '{') << "a";
    QTest::newRow("\\bin longer than the file")
        << QByteArray("{\\rtf1 a\\bin2147483647 xyz}") << "a";
    QTest::newRow("\\bin with an endless number")
        << "{\\rtf1 a\\bin" + QByteArray(100000, '9') + " xyz}"
        << "a";
    QTest::newRow("huge and negative numbers")
        << QByteArray("{\\rtf1{\\fonttbl{\\f-2147483648 X;}}\\f-2147483648\\fs99999999999\\cf-7"
                      " a\\highlight123456 b\\f99 c{\\uc99999\\u99999999 0123456789abcdefXYZ}}")
        << "abcXYZ";
    // Characters that would act as structure in a QTextDocument must be kept out of its text, so
    // only a and b remain.
    QTest::newRow("characters that would break the document")
        << QByteArray("{\\rtf1 a\\u64976?\\u64977?\\u8233?\\u13?\\u65532?\\'0d\\'00b}") << "ab";
    QTest::newRow("escapes cut at the end") << QByteArray("{\\rtf1 a\\'4") << "a";
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << "a";
    QTest::newRow("bad hex") << QByteArray("{\\rtf1 a\\'zzb}") << "azzb";
    QTest::newRow("picture with a huge goal")
        << "{\\rtf1{\\pict\\pngblip\\picwgoal2147483647\\pichgoal2147483647 " + png + "}}"
        << "";
    QTest::newRow("picture that is no picture")
        << QByteArray("{\\rtf1 a{\\pict\\jpegblip ffd8ffe000104a46}b}") << "ab";
    QTest::newRow("field without result")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}}a}") << "a";
    QTest::newRow("fields nested in instructions")
        << QByteArray(
               "{\\rtf1{\\field{\\*\\fldinst{\\field{\\*\\fldinst{\\field}}}}{\\fldrslt b}}}")
        << "b";
    QTest::newRow("double-byte lead byte at the end")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 J;}}\\f0 a\\'82") << "a";
    QTest::newRow("text after the document") << QByteArray("{\\rtf1 a}b{c}") << "a";
    QTest::newRow("cells and rows without a table")
        << QByteArray("{\\rtf1 a\\cell b\\row c\\nestcell d\\nestrow e}") << "a\nb\nc\nd\ne";
    // An \itap of 99 must not build that many nested tables; the expectation has 16 breaks before
    // each letter.
    QTest::newRow("tables nested beyond reason")
        << QByteArray("{\\rtf1\\intbl\\itap99 x\\nestcell\\nestrow y}")
        << QString(16, u'\n') + "x" + QString(16, u'\n') + "y";
    QTest::newRow("a row of 100000 cells")
        << "{\\rtf1\\trowd" + QByteArray("\\cellx100").repeated(100000) + "\\intbl " +
               QByteArray("a\\cell ").repeated(70) + "\\row}"
        << "\n" + QString("a\n").repeated(62) + QString("a\na\na\na\na\na\na\na\n");
    // A long table goes on as the next table, every 500 rows.
    QTest::newRow("20000 rows") << "{\\rtf1 " + QByteArray("\\intbl a\\cell\\row").repeated(20000) +
                                       "}"
                                << QString("\n" + QString("a\n").repeated(500)).repeated(40);
    // Merge flags that contradict each other or point at no first cell must still give a table.
    // The expectation fixes where each letter lands.
    QTest::newRow("merges that make no sense")
        << QByteArray(
               "{\\rtf1\\trowd\\clvmrg\\clmrg\\cellx100\\clmgf\\clvmrg\\cellx50\\clmrg\\cellx20"
               "\\intbl a\\cell b\\cell c\\cell\\row\\trowd\\clvmrg\\cellx10\\clmrg\\clvmgf\\cellx5"
               "\\intbl d\\cell\\row}")
        << "\na\nd\nb c\n\n\n";
    // A note opened inside a note and a note never closed still become notes 1 and 2, numbered in
    // the text after a and after e.
    QTest::newRow("a note in a note, a note never closed")
        << QByteArray("{\\rtf1 a{\\footnote b{\\footnote c}d}e{\\footnote f") << "a1e2\n1bd\n2f";
    QTest::newRow("lists that are not there")
        << QByteArray(
               "{\\rtf1{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'ff;}}\\listid1}}"
               "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1\\ilvl99 x\\par"
               "\\ls7 y\\par{\\pn\\pnlvl99\\pnstart-5{\\pntxta " +
               QByteArray(1000, 'x') + "}}z}")
        << "x\ny\nz";
    QTest::newRow("tab stops without end")
        << "{\\rtf1\\pard" + QByteArray("\\tx100").repeated(100000) + " a}"
        << "a";
}

// Each row must be read within five seconds and give the expected text. Every picture must stay
// within 8192 pixels a side, and the result must still go through the writer.
void TestKvRich::damaged()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument doc;
    QElapsedTimer timer;
    timer.start();
    kv::readRtf(rtf, &doc);
    QVERIFY2(timer.elapsed() < 5000, "reading took too long");
    QCOMPARE(doc.toPlainText().remove(QChar::ObjectReplacementCharacter), expected);
    for (const QString &p : ::pictures(doc)) {
        const QStringList size = p.section(' ', 1).split('x');
        // p.section(' ', 1) is the "WxH" part of a line from pictures(), split at the x into width
        // and height.
        QVERIFY(size.at(0).toInt() <= 8192 && size.at(1).toInt() <= 8192);
    }
    kv::writeRtf(&doc);
}

void TestKvRich::everyPrefixReads_data()
{
    // The same rows as formRoundTrip: every form fixture and every word-processor fixture.
    formRoundTrip_data();
}

// Every cut of a file, a few bytes apart, reads without crash and quickly, and gives a
// document we can write.
void TestKvRich::everyPrefixReads()
{
    QFETCH(QString, file);
    const QByteArray data = fixtureBytes(file);
    QElapsedTimer timer;
    timer.start();
    qint64 slowest = 0;
    // Steps five bytes at a time but lands exactly on the full length: a 12-byte file is cut at 0,
    // 5, 10 and then 12. The break ends the loop once the whole file was read, and an empty file
    // is read once at 0.
    for (qsizetype n = 0; n <= data.size();
         n += (n + 5 > data.size() && n < data.size()) ? data.size() - n : 5) {
        QTextDocument doc;
        QElapsedTimer one;
        one.start();
        kv::readRtf(data.left(n), &doc);
        kv::writeRtf(&doc);
        // Only the slowest single cut is held to two seconds, so a file's size does not stretch
        // the limit.
        slowest = std::max(slowest, one.elapsed());
        if (n == data.size())
            break;
    }
    QVERIFY2(slowest < 2000, qPrintable(QString("slowest read %1 ms").arg(slowest)));
}

void TestKvRich::damagedBytesRead_data()
{
    formRoundTrip_data();
}

// Files with bytes changed to what matters most to RTF (braces, backslashes, digits,
// control words that start destinations) read without crash and in bounded time.
void TestKvRich::damagedBytesRead()
{
    QFETCH(QString, file);
    const QByteArray data = fixtureBytes(file);
    // Byte strings that change RTF's structure: group braces, escapes, long numbers, destinations,
    // and the control words of fonts, pictures, fields, tables, notes, lists, tabs, hidden text
    // and page breaks.
    static const char *const pieces[] = {
        "{",       "}",          "\\",        "\\'",       "\\u-",        "\\bin",
        "9999999", "\\*",        "\\pict",    "\\field",   "\\fonttbl",   "\\f",
        "\\uc",    "\\cell",     "\\row",     "\\shpinst", "\\sn pib",    "\\fcharset128",
        "\\'82",   "\\pngblip",  "\\fldrslt", "\\trowd",   "\\cellx",     "\\intbl",
        "\\itap3", "\\nestcell", "\\nestrow", "\\clvmrg",  "\\clmgf",     "\\footnote",
        "\\chftn", "\\ls",       "\\ilvl",    "\\pn",      "\\leveltext", "\\tx",
        "\\v",     "\\page"};
    // A fixed seed makes the 300 damaged copies the same on every run, so a failure can be
    // repeated.
    QRandomGenerator random(20240611);
    qint64 slowest = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = data;
        // One to six changes per copy, each at a random offset. The piece is either inserted, or
        // it overwrites as many bytes as it has, cut at the end of the data so the replace never
        // reaches past it.
        const int changes = 1 + int(random.bounded(6));
        for (int i = 0; i < changes; ++i) {
            const qsizetype at = qsizetype(random.bounded(quint32(damaged.size())));
            const QByteArray piece(pieces[random.bounded(int(std::size(pieces)))]);
            if (random.bounded(2))
                damaged.insert(at, piece);
            else
                damaged.replace(at, std::min<qsizetype>(piece.size(), damaged.size() - at), piece);
        }
        QTextDocument doc;
        QElapsedTimer one;
        one.start();
        kv::readRtf(damaged, &doc);
        kv::writeRtf(&doc);
        slowest = std::max(slowest, one.elapsed());
    }
    QVERIFY2(slowest < 2000, qPrintable(QString("slowest read %1 ms").arg(slowest)));
}

void TestKvRich::tool()
{
    // The kvrtf program is found under KV_BUILD's bin folder. Its text command prints the plain
    // text, copy writes an RTF that reads as the same runs, and html prints a table with its spans
    // and lists with their numbering type.
    const QString kvrtf = qEnvironmentVariable("KV_BUILD") + "/bin/kvrtf";
    QVERIFY2(QFile::exists(kvrtf), qPrintable(kvrtf));
    QProcess p;
    p.start(kvrtf, {"text", fixture("trichview.rtf")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             "Farmor föddes i Luleå år 1921.\nRubrik\nBrev från Москва, se brevet.\n"
             "Skicka epost \n\n");

    QTemporaryDir dir;
    const QString out = dir.filePath("copy.rtf");
    p.start(kvrtf, {"copy", fixture("word-fields.rtf"), out});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QTextDocument original, copy;
    kv::readRtfFile(fixture("word-fields.rtf"), &original);
    QVERIFY(kv::readRtfFile(out, &copy));
    QCOMPARE(describeDocument(copy), describeDocument(original));

    // A missing input must give a non-zero exit and an error naming the file.
    p.start(kvrtf, {"text", dir.filePath("saknas.rtf")});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains("cannot open") && err.contains("saknas.rtf"), qPrintable(err));

    // The form as HTML: a table with its merged cells, a list with its numbers.
    p.start(kvrtf, {"html", fixture("form/table-merged.rtf")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(html.contains("<table") && html.contains("rowspan=\"2\"") &&
                 html.contains("colspan=\"2\"") && html.contains("Sammanslagen"),
             qPrintable(html));
    p.start(kvrtf, {"html", fixture("form/lists.rtf")});
    QVERIFY(p.waitForFinished(30000));
    const QString list = QString::fromUtf8(p.readAllStandardOutput());
    // Right after this check, standard error of the run must not mention the tool by name.
    QVERIFY2(list.contains("<ol type=\"a\"") && list.contains("Strösocker"), qPrintable(list));
    // A normal run says nothing of its own.
    QVERIFY2(!QString::fromUtf8(p.readAllStandardError()).contains("kvrtf"),
             qPrintable(QString::fromUtf8(p.readAllStandardError())));
}

// Our RTF of a fixture, converted by LibreOffice with `filter`; its output's bytes.
QByteArray convertedByLibreOffice(const QString &file, const QString &filter,
                                  const QString &extension)
{
    // Our RTF of every fixture the LibreOffice tests look at, converted in one run per
    // filter: each start of LibreOffice takes seconds.
    static QTemporaryDir dir;
    // The folders and the set live for the whole run, so each filter's conversion happens once and
    // later rows only read its output. The profile folder gives LibreOffice a user installation of
    // its own through -env:UserInstallation.
    static QTemporaryDir profile;
    static QSet<QString> done;
    // Flattens a fixture's path into one file name and drops ".rtf": "form/lists.rtf" becomes
    // "form_lists", so every output lands in one folder.
    auto nameOf = [](QString f) { return f.replace(u'/', u'_').chopped(4); };
    if (!done.contains(filter)) {
        done.insert(filter);
        QStringList paths;
        for (const QString &f : formFixtures() + allFixtures()) {
            QTextDocument doc;
            kv::readRtfFile(fixture(f), &doc);
            const QString path = dir.filePath(nameOf(f) + ".rtf");
            // Only fixtures the writer could save are converted; any other has no output, and its
            // row reads an empty array.
            if (kv::writeRtfFile(&doc, path))
                paths << path;
        }
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(
            soffice(),
            QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
                        "--headless", "--convert-to", filter, "--outdir", dir.filePath(extension)} +
                paths);
        // One start converts every file, with up to four minutes allowed. The result is not
        // checked here: a missing output shows up as empty bytes.
        p.waitForFinished(240000);
    }
    // LibreOffice writes into the folder named after the extension, each output named after its
    // input with that extension.
    QFile out(dir.filePath(extension + u'/' + nameOf(file) + u'.' + extension));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

void TestKvRich::libreOfficeShowsOurPicturesAndLinks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("pictures at their sizes")
        << "pictures.rtf" << QStringList{"img jpg 96x64", "img png 20x15", "img png 40x30"};
    QTest::newRow("links") << "trichview.rtf"
                           << QStringList{"a http://www.example.se/brev",
                                          "a mailto:anna@example.se"};
}

void TestKvRich::libreOfficeShowsOurPicturesAndLinks()
{
    // The regex matches either an img tag with its file extension, width and height, or an a tag's
    // href, and an empty fourth group tells which one matched. Pictures must come out at the sizes
    // the reader gives them and links with their targets, in document order.
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    if (soffice().isEmpty())
        QSKIP("LibreOffice is not installed");
    const QString html = QString::fromUtf8(convertedByLibreOffice(file, "html", "html"));
    QVERIFY(!html.isEmpty());
    QStringList got;
    static const QRegularExpression tag(
        R"re(<img src="[^"]*\.(\w+)"[^>]*width="(\d+)" height="(\d+)"|<a href="([^"]*)")re");
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        got << (m.captured(4).isEmpty() && m.captured(1).size()
                    ? QStringLiteral("img %1 %2x%3")
                          .arg(m.captured(1), m.captured(2), m.captured(3))
                    : "a " + m.captured(4));
    }
    QCOMPARE(got, expected);
}

namespace
{
// A text of more than `bytes` bytes: `before`, formatted paragraphs, `after`.
QByteArray longText(const QByteArray &before, const QByteArray &after, qsizetype bytes)
{
    // A code-page 1252 document with two fonts and one colour, then `before`, then numbered
    // paragraphs of bold, italic, coloured and font-changed runs until the size reaches `bytes`,
    // then `after` and the closing brace. The result exceeds `bytes` by less than one paragraph
    // plus `after` and the brace.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                     "{\\f1\\froman Times New Roman;}}{\\colortbl;\\red200\\green0\\blue0;}\n"
                     "\\f0\\fs20 ";
    rtf += before;
    for (int k = 0; rtf.size() < bytes; ++k) {
        rtf += "{\\b Stycke " + QByteArray::number(k) +
               "} om g\\'e5rden i {\\i Sm\\'e5land}, {\\cf1 brevet} och {\\f1\\fs24 l\\'e5dan}."
               "\\par\n";
    }
    rtf += after;
    rtf += "}";
    return rtf;
}
} // namespace

void TestKvRich::longTextReadWhileHandedBack_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // A note is read at the end, long after its own bytes were handed back.
    QTest::newRow("notes at the start")
        << QByteArray(
               "F\\'f6rst{\\super\\chftn}{\\footnote\\pard\\plain\\fs20{\\super\\chftn} Enligt "
               "{\\i kyrkboken}.\\par Andra stycket.} och{\\super\\chftn}{\\footnote\\ftnalt\\pard "
               "En slutnot.}.\\par\n")
        << QByteArray();
    QTest::newRow("notes at the end") << QByteArray()
                                      << QByteArray("Sist{\\super\\chftn}{\\footnote\\pard "
                                                    "Noten sist.}.\\par\n");
    QTest::newRow("table and link at the end")
        << QByteArray("\\pard\\qc Rubrik\\par\\pard\n")
        << QByteArray("\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row\\pard "
                      "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\"}}{\\fldrslt "
                      "l\\'e4nk}}\\par\n");
}

// Bytes handed over are read into the same document as bytes kept by the caller, also when
// the text is long enough that what has been read is handed back to the system on the way.
void TestKvRich::longTextReadWhileHandedBack()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // 6 << 20 is 6 MiB, 6291456 bytes; the test also requires more than 60000 paragraphs.
    const QByteArray rtf = longText(before, after, 6 << 20);
    QTextDocument kept;
    QVERIFY(kv::readRtf(rtf, &kept));
    // Built from the raw data, this copy owns its buffer alone, so the reader may release it as it
    // reads. After the move the copy must be empty.
    QByteArray copy(rtf.constData(), rtf.size()); // ours alone: handed back as it is read
    QTextDocument handed;
    QVERIFY(kv::readRtf(std::move(copy), &handed));
    QVERIFY(copy.isEmpty());
    QCOMPARE(handed.blockCount(), kept.blockCount());
    QVERIFY(handed.blockCount() > 60000);
    QCOMPARE(handed.toPlainText(), kept.toPlainText());
    QCOMPARE(kv::writeRtf(&handed), kv::writeRtf(&kept));
    // The caller's bytes stay whole when shared with another owner.
    QByteArray shared = rtf;
    QTextDocument again;
    // `shared` shares its buffer with rtf, so the reader must leave it alone. rtf is then compared
    // with a freshly built text to show it is intact.
    QVERIFY(kv::readRtf(std::move(shared), &again));
    QCOMPARE(again.toPlainText(), kept.toPlainText());
    QCOMPARE(rtf, longText(before, after, 6 << 20));
}

void TestKvRich::inParts_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("parts"); // at least, when a part may end at every paragraph
    for (const QString &name : allFixtures())
        QTest::newRow(qPrintable(name)) << fixtureBytes(name) << 1;
    // Every RTF in the form folder is added, not only those in formFixtures. At least ten must be
    // found, so a wrong path cannot leave the rows empty.
    const QStringList forms = QDir(fixture("form")).entryList({"*.rtf"}, QDir::Files);
    QVERIFY(forms.size() >= 10);
    for (const QString &name : forms)
        QTest::newRow(qPrintable("form/" + name)) << fixtureBytes("form/" + name) << 1;
    QTest::newRow("paragraphs around a table, a picture and a list")
        << QByteArray(
               "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Ett.\\par {\\b Tv\\'e5.}\\par"
               "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row\\pard "
               "Efter tabellen.\\par\\pard\\qc Mitt.\\par\\pard "
               "{\\pict\\pngblip\\picw1\\pich1 89504e470d0a1a0a0000000d4948445200000001000000"
               "010806000000"
               "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201e2b2e0c50000000049454e44"
               "ae426082}\\par Sedan.\\par{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1"
               "{\\pntxta .}}\\pard\\li360\\fi-360 F\\'f6rsta punkten.\\par{\\pntext 2.\\tab}"
               "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\pard\\li360\\fi-360 Andra."
               "\\par\\pard Sist.\\par}")
        << 5;
    // At least 300 pieces are expected from this long text when a piece may end at every
    // paragraph.
    QTest::newRow("long text with notes, a table and a link")
        << longText("F\\'f6rst{\\super\\chftn}{\\footnote\\pard Noten.}.\\par\n",
                    "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row\\pard "
                    "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\"}}{\\fldrslt "
                    "l\\'e4nk}}\\par\n",
                    30000)
        << 300;
}

// Read a part at a time, a text gives the whole document's HTML and text, also when a part
// ends at every paragraph where one may.
void TestKvRich::inParts()
{
    // For pieces of 1, 200 and 65536 characters, the HTML handed over piece by piece must join to
    // the whole document's toHtml. With 1 a piece may end at every paragraph, so at least `parts`
    // pieces are expected.
    QFETCH(QByteArray, rtf);
    QFETCH(int, parts);
    QTextDocument whole;
    kv::readRtf(rtf, &whole);
    const QString expected = whole.toHtml();
    for (const int characters : {1, 200, 1 << 16}) {
        QString html;
        int pieces = 0;
        kv::rtfToHtml(
            QByteArray(rtf),
            [&](QStringView piece) {
                html += piece;
                ++pieces;
            },
            characters);
        QCOMPARE(html, expected);
        if (characters == 1)
            QVERIFY2(pieces >= parts, qPrintable(QString::number(pieces)));
        QTextDocument doc;
        QStringList text;
        // readRtfInParts calls back after each part. The text seen at each call, plus what is left
        // after the call returns, joined by newlines, must equal the whole text, so each call sees
        // only what was read since the last one.
        kv::readRtfInParts(QByteArray(rtf), &doc, characters, [&] { text << plainText(doc); });
        text << plainText(doc);
        QCOMPARE(text.join(u'\n'), plainText(whole));
    }
}

void TestKvRich::beginning_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("characters");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("whole");
    // maxBytes limits the bytes read, and characters is the text wanted. The second row allows
    // 4000 bytes for 8000 characters, so the bytes run out first.
    const QByteArray notes = "F\\'f6rst{\\super\\chftn}{\\footnote\\pard Noten.}.\\par\n";
    QTest::newRow("long text") << longText(notes, QByteArray(), 300000) << 8000
                               << qint64(128 * 1024) << false;
    QTest::newRow("fewer bytes than characters wanted")
        << longText(QByteArray(), QByteArray(), 300000) << 8000 << qint64(4000) << false;
    QTest::newRow("short text: all of it")
        << fixtureBytes("form/lists.rtf") << 8000 << qint64(128 * 1024) << true;
    QTest::newRow("table") << fixtureBytes("form/table-merged.rtf") << 8000 << qint64(128 * 1024)
                           << true;
}

// The beginning of a text is its first paragraphs as the whole text has them, enough of them
// for the characters asked for, ending at a paragraph's end.
void TestKvRich::beginning()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, characters);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, whole);
    QTextDocument all;
    kv::readRtf(rtf, &all);
    QTextDocument first;
    QVERIFY(kv::readRtfBeginning(rtf, &first, characters, maxBytes));
    if (whole) {
        QCOMPARE(first.toPlainText(), all.toPlainText());
        QCOMPARE(kv::writeRtf(&first), kv::writeRtf(&all));
        return;
    }
    QVERIFY(first.blockCount() < all.blockCount());
    // With maxBytes above four bytes per wanted character (131072 against 32000), the beginning
    // must hold at least the characters asked for. With 4000 bytes it must hold fewer.
    if (maxBytes > characters * 4)
        QVERIFY(first.characterCount() >= characters);
    else
        QVERIFY(first.characterCount() < characters); // the bytes ran out first
    // Paragraphs are compared in step with the whole document, formats included. Only the last
    // paragraph of a byte-limited beginning may be cut, and then all but its last two characters
    // must start the full paragraph.
    QTextBlock a = all.begin();
    for (QTextBlock b = first.begin(); b.isValid(); b = b.next(), a = a.next()) {
        // The last may be cut where the bytes ran out; every other is whole.
        if (b.next().isValid() || maxBytes > characters * 4)
            QCOMPARE(b.text(), a.text());
        else
            QVERIFY(a.text().startsWith(b.text().left(b.text().size() - 2)));
        QCOMPARE(b.blockFormat(), a.blockFormat());
        QCOMPARE(b.begin().fragment().charFormat(), a.begin().fragment().charFormat());
    }
}

void TestKvRich::fullDiskCopy_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("over an old text") << true;
    QTest::newRow("a new text") << false;
}

// `kvrtf copy` onto a full file system (a small tmpfs in a mount namespace of its own, filled
// up): it fails, says why, and leaves the old file as it was and nothing else behind.
void TestKvRich::fullDiskCopy()
{
    QFETCH(bool, oldFile);
    const QString kvrtf = qEnvironmentVariable("KV_BUILD") + "/bin/kvrtf";
    QVERIFY2(QFile::exists(kvrtf), qPrintable(kvrtf));
    QTemporaryDir dir;
    const QString mount = dir.filePath("full");
    QVERIFY(QDir().mkpath(mount));
    const QByteArray old = fixtureBytes("trichview.rtf");
    if (oldFile) {
        QFile f(dir.filePath("old.rtf"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    // The tmpfs lives only inside the namespace: what is left in it is copied out.
    const QString script =
        QStringLiteral("set -e; mount -t tmpfs -o size=64k kvfull \"$1\"; "
                       "if [ -f \"$2/old.rtf\" ]; then cp \"$2/old.rtf\" \"$1/Text.txt\"; fi; "
                       "dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null || true; "
                       "set +e; \"$3\" copy \"$4\" \"$1/Text.txt\"; echo \"rc=$?\"; "
                       "ls -A \"$1\" > \"$2/left.txt\"; "
                       "if [ -f \"$1/Text.txt\" ]; then cp \"$1/Text.txt\" \"$2/after.rtf\"; fi");
    // The script gets the mount point, the test folder, kvrtf and the source as $1 to $4, with
    // "sh" as $0. It mounts a 64 KB tmpfs, copies the old text in when there is one and fills the
    // rest with zeros. Then it runs the copy, prints its exit code, and lists and copies out what
    // is left before the namespace ends.
    QProcess sh;
    sh.start("unshare", {"-m", "--propagation", "private", "sh", "-c", script, "sh", mount,
                         dir.path(), kvrtf, fixture("word-fields.rtf")});
    QVERIFY(sh.waitForFinished(60000));
    const QString out = QString::fromUtf8(sh.readAllStandardOutput());
    const QString err = QString::fromUtf8(sh.readAllStandardError());
    // No "rc=" means the script stopped under set -e before the copy ran, typically because the
    // mount was refused; the test is skipped then.
    if (!out.contains("rc="))
        QSKIP(qPrintable("no private tmpfs here (unshare -m needs root): " + err.trimmed()));
    QVERIFY2(!out.contains("rc=0"), qPrintable(out + err));
    QVERIFY2(err.contains("No space left on device"), qPrintable(err));
    QFile left(dir.filePath("left.txt"));
    QVERIFY(left.open(QIODevice::ReadOnly));
    // Only the filler and, where there was one, the old text may remain. A temporary file left by
    // the failed save would show in this listing.
    const QStringList expectedLeft =
        oldFile ? QStringList{"Text.txt", "fill"} : QStringList{"fill"};
    QCOMPARE(QString::fromUtf8(left.readAll()).split(u'\n', Qt::SkipEmptyParts), expectedLeft);
    if (oldFile) {
        QFile after(dir.filePath("after.rtf"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), old);
    }
}

void TestKvRich::failingDeviceKeepsTheText_data()
{
    // Each row picks which call of the save fails and how: the write, with no space or with a
    // device that fills; the sync, with an I/O error; or the rename.
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("kind");
    QTest::newRow("disk full, over an old text")
        << true << int(AtomicFileCall::Write) << int(FailingDevice::NoSpace);
    QTest::newRow("disk full halfway, a new text")
        << false << int(AtomicFileCall::Write) << int(FailingDevice::Full);
    QTest::newRow("sync fails, over an old text")
        << true << int(AtomicFileCall::Sync) << int(FailingDevice::IoError);
    QTest::newRow("not renamed, over an old text")
        << true << int(AtomicFileCall::Rename) << int(FailingDevice::IoError);
}

// The same save on a failing device, without root: it fails, says why, and leaves the old
// file as it was and nothing else behind.
void TestKvRich::failingDeviceKeepsTheText()
{
    QFETCH(bool, oldFile);
    QFETCH(int, call);
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString target = dir.filePath("Text.txt");
    const QByteArray old = fixtureBytes("trichview.rtf");
    if (oldFile) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    QTextDocument doc;
    QVERIFY(kv::readRtf(fixtureBytes("word-fields.rtf"), &doc));
    QString error;
    {
        // The FailingDevice lives only in this block, so the folder and the old file are checked
        // after it is gone. fired() confirms the save really hit the failure.
        FailingDevice device(AtomicFileCall(call), 1, FailingDevice::Kind(kind));
        QVERIFY(!kv::writeRtfFile(&doc, target, &error));
        QVERIFY(device.fired());
    }
    const int err = FailingDevice::errorOf(FailingDevice::Kind(kind));
    // The error must contain the system's message for the errno that errorOf gives for the failure
    // kind.
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(err))), qPrintable(error));
    // Hidden files are listed too, so a leftover temporary file whose name begins with a dot would
    // still be seen.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             oldFile ? QStringList{"Text.txt"} : QStringList());
    if (oldFile) {
        QFile after(target);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), old);
    }
}

void TestKvRich::form_data()
{
    // Each expected line is one paragraph as outline gives it. At 15 twips a pixel, li48 stands
    // for 720 twips and fi37.8 for 567.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // Lengths in pixels at 15 twips each.
    QTest::newRow("indents") << "form/indents.rtf"
                             << QStringList{"li48 ri24 fi-24|Indragen med hängande första rad.",
                                            "li96|Indragen två steg.",
                                            "fi37.8|Första raden indragen.", "|Utan indrag."};
    QTest::newRow("spacing") << "form/spacing.rtf"
                             << QStringList{"sb16 sa8|Luft före och efter.",
                                            "lh150%|Radavstånd en och en halv.",
                                            "lh20=|Exakt radhöjd.", "lh26.67>=|Minst radhöjd."};
    QTest::newRow("tab stops and alignment")
        << "form/tabs.rtf"
        << QStringList{"tabs 96,c288,d400,r576|Namn\tMitt\t12,5\tHöger",
                       "justify|Utjämnad text som fyller raden ända ut till båda kanterna när "
                       "den är lång nog.",
                       "centre|Mitten", "right|Höger"};
    QTest::newRow("page breaks") << "form/pagebreak.rtf"
                                 << QStringList{"|Sida ett.", "page|Sida två.", "|Fortfarande två.",
                                                "page|Sida tre."};
    // The list's own margin beyond its level's indent stays with the paragraph; a deeper
    // level starts again under each item of the one above.
    QTest::newRow("lists") << "form/lists.rtf"
                           << QStringList{"|Inköp:",
                                          "list:decimal/1 3. li8|Mjöl",
                                          "list:decimal/1 4. li8|Socker",
                                          "list:lower-alpha/2 (1) li16|Strösocker",
                                          "list:lower-alpha/2 (2) li16|Farin",
                                          "list:decimal/1 5. li8|Smör",
                                          "list:lower-alpha/2 (1) li16|Osaltat",
                                          "list:disc/1 li8|Punkt",
                                          "list:lower-roman/1 1) li8|Romersk ett",
                                          "list:lower-roman/1 2) li8|Romersk två",
                                          "|Slut."};
    QTest::newRow("old lists") << "form/list-pn.rtf"
                               << QStringList{"|Gammal form:",
                                              "list:decimal/1 1. li8|Ett",
                                              "list:decimal/1 2. li8|Två",
                                              "list:disc/1 li8|Punkt",
                                              "list:upper-alpha/1 2) li8|Bokstav",
                                              "|Utan lista.",
                                              "list:decimal/1 1. li8|Börjar om"};
    QTest::newRow("merged cells, borders, shading")
        << "form/table-merged.rtf"
        << QStringList{"|Före",
                       "T3x3[0,0 bg#cccccc border 1/3 1/3 2/4#c00000 1/3] |Namn",
                       "T3x3[0,1 middle] |Född",
                       "T3x3[0,2 span 2x1] |Ort",
                       "T3x3[0,2 span 2x1] |ort",
                       "T3x3[1,0 span 1x2] |Sammanslagen",
                       "T3x3[2,0] |Karl",
                       "T3x3[2,1] |1901",
                       "T3x3[2,2] |Umeå",
                       "|Efter"};
    // A cell that ends on a later column's edge spans the columns; a new edge does not.
    QTest::newRow("wider cells") << "form/table-wide.rtf"
                                 << QStringList{"|Före",
                                                "T4x3[0,0] |Namn",
                                                "T4x3[0,1] |Född",
                                                "T4x3[0,2] |Ort",
                                                "T4x3[1,0 span 1x2] |Bred cell",
                                                "T4x3[1,2] |Umeå",
                                                "T4x3[2,0] |Karl",
                                                "T4x3[2,1 span 1x2] |Bred igen",
                                                "T4x3[3,0] |Ny kant",
                                                "T4x3[3,1] |sist",
                                                "T4x3[3,2] |",
                                                "|Efter"};
    // A table in a cell has an empty paragraph before it, as every table in a document.
    QTest::newRow("nested tables") << "form/table-nested.rtf"
                                   << QStringList{"|Före",
                                                  "T1x2[0,0] |Yttre ett",
                                                  "T1x2[0,1] |",
                                                  "T1x2[0,1] T2x2[0,0] |Inre A",
                                                  "T1x2[0,1] T2x2[0,1] |Inre B",
                                                  "T1x2[0,1] T2x2[1,0] |Inre C",
                                                  "T1x2[0,1] T2x2[1,1] |Inre D",
                                                  "T1x2[0,1] |efter inre",
                                                  "|Efter"};
    QTest::newRow("footnotes and an endnote")
        << "form/notes.rtf"
        << QStringList{"|Farmor föddes i Luleå[^1]. Hon flyttade[^2] sedan.",
                       "|Sista raden[^i].",
                       "note1|[1] Enligt kyrkboken, s. 12.",
                       "note1|Andra stycket i noten.",
                       "note2|[2] Till Umeå 1950.",
                       "note3|[i] En slutnot."};
    QTest::newRow("hidden text") << "form/chars.rtf"
                                 << QStringList{"|Vanlig struken x2 H3O markerad bakgrund röd",
                                                "|Synlig text."};
    QTest::newRow("drawing, revisions and field codes without words")
        << "form/dropped.rtf"
        << QStringList{"|Text med ritobjekt, 7 sida och 2024-01-02.", "|Slut."};
    // A text box's words stand where the box does; its copy for older readers is not read.
    QTest::newRow("text boxes") << "form/textbox.rtf"
                                << QStringList{"|Före rutan.", "|Text i en ruta.", "|Mellan.",
                                               "|Gammal ruta.", "|Efter."};
}

// Each feature of a hand-written fixture is in the document.
void TestKvRich::form()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QTextDocument doc;
    QString error;
    // The read must succeed with no error. The outline then covers paragraphs, lists, tables and
    // notes in one comparison.
    QVERIFY2(kv::readRtfFile(fixture(file), &doc, &error), qPrintable(error));
    QCOMPARE(outline(doc), expected);
}

void TestKvRich::formRoundTrip_data()
{
    // Form fixtures first, then the word-processor ones; everyPrefixReads and damagedBytesRead
    // reuse these rows.
    QTest::addColumn<QString>("file");
    for (const QString &f : formFixtures() + allFixtures())
        QTest::newRow(qPrintable(f)) << f;
}

// Read, written and read again: the same form and the same runs; writing again gives the
// same bytes.
void TestKvRich::formRoundTrip()
{
    QFETCH(QString, file);
    QTextDocument first, second;
    // The first read's result is ignored, since cut-short fixtures fail yet give a document. The
    // read of our own output must succeed, match in outline and runs, and write the same bytes
    // again.
    kv::readRtfFile(fixture(file), &first);
    const QByteArray written = kv::writeRtf(&first);
    QString error;
    QVERIFY2(kv::readRtf(written, &second, &error), qPrintable(error));
    QCOMPARE(outline(second), outline(first));
    QCOMPARE(describeDocument(second), describeDocument(first));
    QCOMPARE(kv::writeRtf(&second), written);
}

void TestKvRich::libreOfficeReadsOurForm_data()
{
    // Every form fixture plus only some of the word-processor fixtures.
    QTest::addColumn<QString>("file");
    for (const QString &f : formFixtures())
        QTest::newRow(qPrintable(f)) << f;
    QTest::newRow("LibreOffice's own, with a table") << "lo-formatting.rtf";
    QTest::newRow("a letter with a list") << "lo-letter.rtf";
    QTest::newRow("Word fields") << "word-fields.rtf";
    QTest::newRow("character sets") << "fcharset.rtf";
    QTest::newRow("a plain table") << "table.rtf";
}

// LibreOffice reads our RTF with the same text (line by line), list numbers, table shapes
// and notes.
void TestKvRich::libreOfficeReadsOurForm()
{
    QFETCH(QString, file);
    if (soffice().isEmpty())
        QSKIP("LibreOffice is not installed");
    QTextDocument doc;
    kv::readRtfFile(fixture(file), &doc);
    // LibreOffice's plain text is trimmed line by line, with byte order marks removed and blank
    // lines dropped, to match shownLines. Tables are compared by their row shapes from the HTML
    // export.
    QStringList lines;
    for (const QString &line :
         QString::fromUtf8(convertedByLibreOffice(file, "txt:Text (encoded):UTF8,LF", "txt"))
             .split(u'\n')) {
        QString t = line.trimmed();
        t.remove(QChar(0xFEFF));
        if (!t.isEmpty())
            lines << t;
    }
    QCOMPARE(lines, shownLines(doc));
    const QString html = QString::fromUtf8(convertedByLibreOffice(file, "html", "html"));
    QVERIFY(!html.isEmpty());
    QStringList shapes;
    tableShapes(doc.rootFrame(), &shapes);
    QCOMPARE(htmlTableShapes(html), shapes);
    // Each note's text is in LibreOffice's notes (its words, without the markup).
    static const QRegularExpression markup("<[^>]*>");
    const QString words = QString(html).replace(markup, QString()).simplified();
    // Each note paragraph's text, with its number fragments removed, must appear among the HTML's
    // words. It is simplified and HTML-escaped because stripping tags leaves the entities in
    // place.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!b.blockFormat().hasProperty(kv::RtfNoteBlock))
            continue;
        QString t = b.text();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().hasProperty(kv::RtfNoteLabel))
                t.remove(0, it.fragment().length());
        }
        QVERIFY2(words.contains(t.simplified().toHtmlEscaped()), qPrintable(t));
    }
}

// QTEST_MAIN creates an application object with GUI support, which laying out and drawing the
// document in pictureShownByView relies on.
QTEST_MAIN(TestKvRich)
#include "tst_kvrich.moc"
