#pragma once
// Passwords are kept and compared only in scrambled form. The rule and its two constants
// are part of the stored password format: both programs use this one definition.

#include <QByteArray>

namespace kv
{

// The rolling offset runs from the start value up to the bound, then begins again.
// Changing either makes every stored password unreadable.
constexpr unsigned char ScrambleOffsetStart = 7;
constexpr unsigned char ScrambleOffsetBound = 29;
constexpr unsigned char ScrambleEscape = 0xFF;

// Bytes (Windows-1252) in, scrambled bytes out, cut at 255.
QByteArray ScrambleText(const QByteArray &plain);

} // namespace kv
