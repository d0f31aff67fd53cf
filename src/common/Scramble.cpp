/*
 * Scrambles password bytes with a rolling offset.
 */
#include "Scramble.h"

#include "Win1252.h"

namespace kv
{

QByteArray ScrambleText(const QByteArray &plain)
{
    QByteArray out;
    out.reserve(plain.size() * 2);
    unsigned offset = ScrambleOffsetStart;
    for (char ch : plain) {
        const unsigned b = uchar(ch);
        // Example: the first byte gets offset 7, so 65 becomes 72; 250 would pass 255, so the
        // escape byte goes out, then 250 unshifted.
        if (b + offset <= 255) {
            out.append(char(b + offset));
        } else {
            out.append(char(ScrambleEscape));
            out.append(char(b));
        }
        if (++offset > ScrambleOffsetBound)
            offset = ScrambleOffsetStart;
    }
    return cutShort(out);
}

} // namespace kv
