/*
 * Turns Windows code page numbers into CodePage tables that the RTF reader decodes bytes with.
 * CodePages::page builds each page once and keeps it. It asks ByteDecoder::forPage for a Qt
 * decoder under the name qtName gives, falls back to an iconv converter, and with neither fills
 * the table from Windows-1252. Each of the 256 bytes is then either decoded alone into the single
 * table or marked as a lead byte when isLeadByte finds it starts a two-byte character. Such pages
 * keep their decoder so that CodePage::pair can decode a lead and trail later; the Symbol font
 * gets a fixed page built from symbolToUnicode.
 */
#include "RtfCodePages.h"

#include "Win1252.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace kv::rtf
{

namespace
{

// Adobe's Symbol encoding from 0x20; bytes it leaves empty go to the private-use area as
// Windows does (U+F000 + byte).
constexpr char16_t SymbolHigh[96] = {
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, // A0
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193, // A8
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, // B0
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, // B8
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, // C0
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, // C8
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, // D0
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, // D8
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, // E0
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, // E8
    0xF0F0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, // F0
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0xF0FF, // F8
};

// Bytes 0x20 to 0x7F, indexed by byte minus 0x20; symbolToUnicode chooses between this table and
// SymbolHigh by the byte's range.
constexpr char16_t SymbolLow[96] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, // 20
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, // 40
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, // 48
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, // 50
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, // 58
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, // 60
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, // 68
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, // 70
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0xF07F, // 78
};

// The name Qt's decoders know a Windows code page by.
QByteArray qtName(int number)
{
    // Names for pages that differ from the plain pattern; the default case covers the rest.
    switch (number) {
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 874:
        return "windows-874";
    case 932:
        return "windows-31j";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 20866:
        return "KOI8-R";
    case 28591:
        return "ISO-8859-1";
    case 65001:
        return "UTF-8";
    default:
        // 1250 to 1258 become "windows-" plus the number; anything else is tried as "CP" plus the
        // number, so 1361 asks for "CP1361". A name Qt does not know gives an invalid decoder, and
        // forPage then tries iconv.
        if (number >= 1250 && number <= 1258)
            return "windows-" + QByteArray::number(number);
        return "CP" + QByteArray::number(number);
    }
}

class QtByteDecoder : public ByteDecoder
{
public:
    // The QStringDecoder is invalid when Qt has no decoder of this name; isValid reports that to
    // forPage.
    explicit QtByteDecoder(const QByteArray &name) : m_decoder(name.constData()) {}
    bool isValid() const { return m_decoder.isValid(); }
    QString decode(const char *bytes, int size) override
    {
        // Each call decodes its bytes alone: without the reset, a lead byte left from an earlier
        // call (isLeadByte probes a single byte first) would join the next call's bytes.
        m_decoder.resetState();
        return m_decoder.decode(QByteArrayView(bytes, size));
    }

private:
    QStringDecoder m_decoder;
};

// Only for a page this Qt has no decoder for (Qt built without ICU, or a page ICU lacks).
class IconvByteDecoder : public ByteDecoder
{
public:
    explicit IconvByteDecoder(int number)
    {
        // iconv's own names for 10000 and 20866; any other page is asked for as "CP" plus the
        // number, so 949 gives "CP949".
        const QByteArray name = number == 10000   ? QByteArray("MACINTOSH")
                                : number == 20866 ? QByteArray("KOI8-R")
                                                  : "CP" + QByteArray::number(number);
        // Output is UTF-16LE, two bytes per code unit, which is why the result length below
        // divides the written bytes by 2.
        m_cd = iconv_open("UTF-16LE", name.constData());
    }
    ~IconvByteDecoder() override
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    bool isValid() const { return m_cd != iconv_t(-1); }
    QString decode(const char *bytes, int size) override
    {
        char in[4];
        // A local copy, since iconv takes a non-const char** and advances it.
        std::memcpy(in, bytes, size_t(size));
        char16_t out[4] = {};
        char *inp = in;
        char *outp = reinterpret_cast<char *>(out);
        size_t inLeft = size_t(size), outLeft = sizeof out;
        // A call with null input resets the conversion state, so nothing from the previous call
        // carries over.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(m_cd, &inp, &inLeft, &outp, &outLeft);
        // EINVAL means the input ends inside a character, such as a lone lead byte; the empty
        // result is what isLeadByte looks for.
        if (r == size_t(-1) && errno == EINVAL)
            return QString();
        // Any other failure, or a call that wrote nothing, becomes one U+FFFD.
        if (r == size_t(-1) || outLeft == sizeof out)
            return QString(QChar(0xFFFD));
        return QString(reinterpret_cast<const QChar *>(out), qsizetype(sizeof out - outLeft) / 2);
    }

private:
    // iconv_t(-1) is what iconv_open returns on failure; the destructor closes only a descriptor
    // that opened.
    iconv_t m_cd = iconv_t(-1);
};

} // namespace

char16_t symbolToUnicode(uchar b)
{
    // Control bytes below 0x20 pass through unchanged; 0x80 to 0x9F go to the private-use area, so
    // 0x85 becomes U+F085; 0xA0 and above index SymbolHigh.
    if (b < 0x20)
        return b;
    if (b < 0x80)
        return SymbolLow[b - 0x20];
    if (b < 0xA0)
        return char16_t(0xF000 + b);
    return SymbolHigh[b - 0xA0];
}

std::unique_ptr<ByteDecoder> ByteDecoder::forPage(int number)
{
    // Qt first, then iconv; an attempt that fails is freed when its unique_ptr leaves scope.
    auto qt = std::make_unique<QtByteDecoder>(qtName(number));
    if (qt->isValid())
        return qt;
    auto fallback = std::make_unique<IconvByteDecoder>(number);
    if (fallback->isValid())
        return fallback;
    return nullptr;
}

// A lead byte alone decodes to nothing (iconv) or to a replacement (Qt); with a trail byte
// after it, the two make one character.
bool ByteDecoder::isLeadByte(uchar b)
{
    const char one = char(b);
    const QString alone = decode(&one, 1);
    // A byte that decodes alone to a real character is never a lead byte.
    if (!alone.isEmpty() && alone != QString(QChar(0xFFFD)))
        return false;
    // Pages accept different trail bytes, so several are tried; one pair decoding to exactly one
    // real character is enough.
    for (const uchar trail : {0x40, 0x41, 0x81, 0xA1}) {
        const char two[2] = {char(b), char(trail)};
        const QString s = decode(two, 2);
        if (s.size() == 1 && s.at(0).unicode() != 0xFFFD)
            return true;
    }
    // No pair worked: the byte counts as a lead only when it alone gave nothing, meaning the
    // decoder waited for more input; a Qt replacement with no working pair is just an undecodable
    // byte.
    return alone.isEmpty();
}

char16_t CodePage::pair(uchar leadByte, uchar trail) const
{
    // Single-byte pages keep no decoder, so a pair there, or an incomplete pair, gives U+FFFD;
    // only the first UTF-16 unit of the result is returned.
    if (!decoder)
        return 0xFFFD;
    const char in[2] = {char(leadByte), char(trail)};
    const QString s = decoder->decode(in, 2);
    return s.isEmpty() ? 0xFFFD : s.at(0).unicode();
}

int codePageOfCharset(int charset)
{
    // Maps an \fcharset value to a Windows page number; 0 tells the caller to use the document's
    // page, though fontEntryPage turns charset 0 into 1252 before asking.
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0; // 1 default, 2 symbol, unknown: the document's page
    }
}

const CodePage *CodePages::symbol()
{
    // Built on the first call and reused; every lead entry is false, so Symbol text is never read
    // as pairs.
    if (!m_symbol) {
        m_symbol = std::make_unique<CodePage>();
        m_symbol->symbol = true;
        m_symbol->number = 42;
        for (int b = 0; b < 256; ++b) {
            m_symbol->single[b] = symbolToUnicode(uchar(b));
            m_symbol->lead[b] = false;
        }
    }
    return m_symbol.get();
}

const CodePage *CodePages::page(int number)
{
    // Zero or a negative number falls back to 1252.
    if (number <= 0)
        number = 1252;
    // Each number is built once; the map owns the pages through unique_ptr, so returned pointers
    // stay valid as long as this CodePages lives.
    auto it = m_pages.find(number);
    if (it != m_pages.end())
        return it->second.get();

    auto page = std::make_unique<CodePage>();
    page->number = number;
    // The lead array has no initializer in CodePage, so it is zeroed here; single is filled
    // completely by either branch below.
    std::memset(page->lead, 0, sizeof page->lead);
    // 1252 never asks for a decoder and always takes the table branch.
    std::unique_ptr<ByteDecoder> decoder = number == 1252 ? nullptr : ByteDecoder::forPage(number);
    if (!decoder) {
        // Windows-1252 is ours; an unknown page reads as it too rather than losing text.
        static const QString table = [] {
            QByteArray all(256, Qt::Uninitialized);
            for (int b = 0; b < 256; ++b)
                all[b] = char(b);
            return kv::fromWin1252(all);
        }();
        for (int b = 0; b < 256; ++b)
            page->single[b] = table.at(b).unicode();
    } else {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            // Bytes below 0x80 are taken as ASCII without asking the decoder, except on page 932,
            // where they are decoded like the rest.
            if (b < 0x80 && number != 932) {
                page->single[b] = char16_t(b);
            } else if (b != 0 && decoder->isLeadByte(uchar(b))) {
                page->lead[b] = true;
                page->doubleByte = true;
                // Lead bytes hold U+FFFD in single; readers check lead before single.
                page->single[b] = 0xFFFD;
            } else {
                const QString s = decoder->decode(&byte, 1);
                // A byte that decodes to nothing or to more than one unit gets U+FFFD.
                page->single[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
            }
        }
        // Only double-byte pages keep their decoder; a single-byte page's decoder is destroyed
        // here, since all 256 bytes are already in its table.
        if (page->doubleByte)
            page->decoder = std::move(decoder);
    }
    // The pointer is taken before the page is moved into the map.
    const CodePage *result = page.get();
    m_pages.emplace(number, std::move(page));
    return result;
}

} // namespace kv::rtf
