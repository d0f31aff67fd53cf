#pragma once
// Windows-1252 text: the code page of every data file and of stored passwords.
// Every one of the 256 bytes maps to exactly one character and back, so a file that is
// read and written again keeps its bytes.

#include <QByteArray>
#include <QString>

namespace kv
{

// Bytes in Windows-1252 to text.
QString fromWin1252(const QByteArray &bytes);

// Text to Windows-1252. A character the code page cannot hold becomes '?'; *ok is then
// false. Callers that store the text check `fitsWin1252` first and refuse the entry.
QByteArray toWin1252(const QString &text, bool *ok = nullptr);

// True when every character of `text` has a byte in Windows-1252; otherwise the first
// character that has none is put in *bad.
bool fitsWin1252(const QString &text, QChar *bad = nullptr);

// The Swedish message for an entry holding a character that cannot be stored.
QString win1252RefusalMessage(QChar bad);

// A short text: at most 255 bytes in the single-byte code page.
constexpr int ShortTextMax = 255;
QByteArray cutShort(const QByteArray &bytes);
QString cutShort(const QString &text);

} // namespace kv
