/*
 * Converts between QString and Windows-1252 bytes, one byte per character. Decoding never fails;
 * encoding asks byteFor, which passes Latin-1 ranges through and finds the high characters in a
 * reverse table built once from HighTable. fitsWin1252 and the refusal message let callers reject
 * text before saving.
 */
#include "Win1252.h"

#include <QHash>

namespace kv
{

namespace
{

// 0x80..0x9F, where Windows-1252 differs from Latin-1. The five bytes the code page leaves
// undefined map to the C1 control character of the same value, as Windows itself does,
// so that they too survive a round trip.
constexpr char16_t HighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QHash<char16_t, uchar> &reverseHigh()
{
    static const QHash<char16_t, uchar> table = [] {
        QHash<char16_t, uchar> t;
        for (int i = 0; i < 32; ++i)
            t.insert(HighTable[i], uchar(0x80 + i));
        return t;
    }();
    return table;
}

bool byteFor(char16_t u, uchar *out)
{
    // U+0000..U+007F and U+00A0..U+00FF map to the byte of the same value, so 'ä' (U+00E4) becomes
    // 0xE4; the rest go to the table.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        *out = uchar(u);
        return true;
    }
    auto it = reverseHigh().constFind(u);
    if (it == reverseHigh().constEnd())
        return false;
    *out = it.value();
    return true;
}

} // namespace

QString fromWin1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        // Example: byte 0x80 becomes U+20AC through HighTable[0], while 0xE4 becomes U+00E4
        // directly.
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(HighTable[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toWin1252(const QString &text, bool *ok)
{
    QByteArray out;
    out.reserve(text.size());
    bool all = true;
    for (QChar c : text) {
        uchar b;
        if (byteFor(c.unicode(), &b)) {
            out.append(char(b));
        } else {
            // An unmappable character still takes one byte, so the output is always as long as the
            // text; ok reports that something was lost.
            out.append('?');
            all = false;
        }
    }
    if (ok)
        *ok = all;
    return out;
}

bool fitsWin1252(const QString &text, QChar *bad)
{
    for (QChar c : text) {
        uchar b;
        // Stops at the first unmappable character and hands it back through bad when given.
        if (!byteFor(c.unicode(), &b)) {
            if (bad)
                *bad = c;
            return false;
        }
    }
    return true;
}

QString win1252RefusalMessage(QChar bad)
{
    return QStringLiteral("Tecknet \"%1\" kan inte sparas i släktens filer.\n\r"
                          "Skriv det på annat sätt, till exempel utan accent.")
        .arg(bad);
}

QByteArray cutShort(const QByteArray &bytes)
{
    // Keeps at most ShortTextMax bytes from the start; a shorter input comes back whole.
    return bytes.left(ShortTextMax);
}

QString cutShort(const QString &text)
{
    return text.left(ShortTextMax);
}

} // namespace kv
