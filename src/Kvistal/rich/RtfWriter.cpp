// QTextDocument to RTF that word processors read: Windows-1252 with \uN? escapes, one
// \pard paragraph per block, character properties as changes from the previous run, links
// as HYPERLINK fields and pictures embedded as JPEG or PNG.

#include "KvRtf.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstring>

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

const char HexDigits[] = "0123456789abcdef";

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
    explicit Writer(const QTextDocument *doc) : m_doc(doc)
    {
        const QFont def = doc->defaultFont();
        m_defaultFamily = def.family();
        m_defaultHalfPoints = def.pointSizeF() > 0 ? int(std::lround(def.pointSizeF() * 2)) : 24;
        fontIndex(m_defaultFamily);
        m_colors.push_back(QColor()); // 0: automatic
    }

    QByteArray write();

private:
    // Room for n more bytes at the end of the output; the caller advances m_len.
    char *room(qsizetype n)
    {
        if (m_len + n > m_out.size())
            m_out.resize(std::max(m_out.size() * 2, m_len + n));
        return m_out.data() + m_len;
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
        put(buf, std::snprintf(buf, sizeof buf, "%d", n));
    }
    void word(const char *w, int n)
    {
        put(w);
        putNumber(n);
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
    void body();
    void text(const QChar *s, qsizetype n);
    void changeTo(const Props &p);
    Props propsOf(const QTextCharFormat &f);
    // What a run's format means to us, looked up once per format of the document.
    struct RunFormat {
        Props props;
        QString href;
        bool image = false;
        qsizetype pictureSize = 0;
    };
    const RunFormat &runFormat(const QTextFragment &frag);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &c);
    void openLink(const QString &href);
    void closeLink();
    void picture(const QTextImageFormat &f);

    const QTextDocument *m_doc;
    QByteArray m_out;
    qsizetype m_len = 0;
    bool m_pendingSpace = false;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 24;
    Props m_cur;
    Props m_beforeLink;
    QString m_link;
    bool m_inLink = false;

    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QString m_lastFamily;
    int m_lastFamilyIndex = 0;
    std::vector<QColor> m_colors;
    QHash<QRgb, int> m_colorIndex;
    std::vector<RunFormat> m_runFormats;
    std::vector<bool> m_runFormatKnown;
};

const Writer::RunFormat &Writer::runFormat(const QTextFragment &frag)
{
    const int index = frag.charFormatIndex();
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
    if (!m_runFormatKnown[size_t(index)]) {
        m_runFormatKnown[size_t(index)] = true;
        const QTextCharFormat f = frag.charFormat();
        r.props = propsOf(f);
        r.href = f.isAnchor() ? f.anchorHref() : QString();
        r.image = f.isImageFormat();
        if (r.image)
            r.pictureSize = f.property(RtfPictureBytes).toByteArray().size();
    }
    return r;
}

int Writer::fontIndex(const QString &family)
{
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
    QString family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = f.stringProperty(QTextFormat::FontFamily); // set through a QFont
    p.font = family.isEmpty() ? 0 : fontIndex(family);
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        p.halfPoints = int(std::lround(f.fontPointSize() * 2));
    else if (f.hasProperty(QTextFormat::FontPixelSize) &&
             f.intProperty(QTextFormat::FontPixelSize) > 0)
        p.halfPoints = int(std::lround(f.intProperty(QTextFormat::FontPixelSize) * 1.5));
    else
        p.halfPoints = m_defaultHalfPoints;
    p.halfPoints = qBound(2, p.halfPoints, 3276);
    p.bold = f.fontWeight() >= QFont::DemiBold;
    p.italic = f.fontItalic();
    p.underline = f.fontUnderline();
    p.strike = f.fontStrikeOut();
    const auto va = f.verticalAlignment();
    p.vAlign = va == QTextCharFormat::AlignSuperScript ? 1
               : va == QTextCharFormat::AlignSubScript ? -1
                                                       : 0;
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        p.color = colorIndex(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        p.background = colorIndex(f.background().color());
    return p;
}

void Writer::changeTo(const Props &p)
{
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
    m_cur = p;
}

void Writer::text(const QChar *s, qsizetype n)
{
    endWords();
    char *d = room(n * 9); // the longest form of one unit is \u-12345?
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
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
        if (c == 0x2028) {
            std::memcpy(d, "\\line ", 6);
            d += 6;
            continue;
        }
        if (c == 0xFFFC || c == 0x2029)
            continue;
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
    m_len = d - m_out.data();
}

void Writer::openLink(const QString &href)
{
    m_beforeLink = m_cur;
    m_link = href;
    m_inLink = true;
    endWords();
    put("{\\field{\\*\\fldinst{HYPERLINK ");
    QString target = href;
    if (target.startsWith(u'#')) {
        put("\\\\l ");
        target = target.mid(1);
    }
    // Field syntax doubles backslashes inside quotes, and RTF doubles them again.
    target.replace(u'\\', QLatin1String("\\\\"));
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
    put("}}}");
    m_cur = m_beforeLink; // the field's groups end and take their properties with them
    m_inLink = false;
    m_link.clear();
}

void Writer::picture(const QTextImageFormat &f)
{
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
    const bool jpeg = bytes.startsWith("\xFF\xD8\xFF");
    const bool png = bytes.startsWith("\x89PNG\r\n\x1A\n");
    QSize natural;
    if (jpeg || png) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        natural = QImageReader(&buffer).size();
    }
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
    endWords();
    put(jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip");
    word("\\picw", natural.width());
    word("\\pich", natural.height());
    word("\\picwgoal", int(std::lround(w * 15)));
    word("\\pichgoal", int(std::lround(h * 15)));
    put('\n');
    m_pendingSpace = false;
    // Hex in lines of 128 digits, as word processors write it.
    const qsizetype n = bytes.size();
    char *d = room(n * 2 + n / 64 + 2);
    const uchar *src = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < n; ++i) {
        *d++ = HexDigits[src[i] >> 4];
        *d++ = HexDigits[src[i] & 15];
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
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        estimate += 16;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const RunFormat &r = runFormat(frag);
            estimate += qsizetype(frag.length()) + 48;
            if (r.image)
                estimate += r.pictureSize * 2 * 65 / 64 + 96;
            if (!r.href.isEmpty())
                estimate += r.href.size() * 2 + 48;
        }
    }
    m_out.resize(estimate + estimate / 8);
    m_len = 0;
    tables();
    body();
    put("}\n");
    m_out.resize(m_len);
    return std::move(m_out);
}

void Writer::tables()
{
    put("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1053\\uc1\n{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        put("{\\f");
        putNumber(i);
        put("\\fnil\\fcharset0 ");
        text(m_fonts[i].constData(), m_fonts[i].size());
        put(";}");
    }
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

void Writer::body()
{
    put("\\pard\\plain "); // m_cur starts as \plain leaves it: font 0, 12 points
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        put("\\pard");
        const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            put("\\qc");
        else if (align & (Qt::AlignRight | Qt::AlignTrailing))
            put("\\qr");
        else if (align & Qt::AlignJustify)
            put("\\qj");
        else
            put("\\ql");
        m_pendingSpace = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const RunFormat &r = runFormat(frag);
            if (m_inLink && r.href != m_link)
                closeLink();
            if (!r.href.isEmpty() && !m_inLink) {
                changeTo(r.props); // outside the field, so that its result starts from them
                openLink(r.href);
            }
            changeTo(r.props);
            const QString s = frag.text();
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
        closeLink();
        put("\\par\n");
        m_pendingSpace = false;
    }
}

} // namespace

QByteArray writeRtf(const QTextDocument *doc)
{
    Writer writer(doc);
    return writer.write();
}

bool writeRtfFile(const QTextDocument *doc, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(writeRtf(doc));
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace kv
