#pragma once
// Appending little-endian numbers to a byte buffer: the layouts we write (zip, RIFF/AVI,
// the picture page) all store their numbers so.

#include <QByteArray>
#include <QtEndian>

namespace kv
{

template <typename T> inline void AppendLittleEndian(QByteArray &out, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    out.append(raw, sizeof(T));
}

inline void AppendLE16(QByteArray &out, quint16 value)
{
    AppendLittleEndian(out, value);
}
inline void AppendLE32(QByteArray &out, quint32 value)
{
    AppendLittleEndian(out, value);
}
inline void AppendLE64(QByteArray &out, quint64 value)
{
    AppendLittleEndian(out, value);
}

} // namespace kv
