#pragma once
// The picture texts of an anniversary: Bildtext.txt in the anniversary folder.
//
// Despite its name a binary file of exactly 10,251 bytes: 201 records of 51 bytes, no
// header, record k (0..200) at offset 51 * k belonging to picture k of the picture page.
//   offset 0   1 byte    length L of the text, 0..50 (0 = no text)
//   offset 1   50 bytes  the text, Windows-1252; bytes after the L-th are remains of an
//                        older, longer text and are kept as they are
// Pictures above number 200 have no text; nothing beyond record 200 is read or written.

#include <QByteArray>
#include <QString>

namespace kv
{

constexpr int PictureTextCount = 201;
constexpr int PictureTextRecordSize = 51;
constexpr int PictureTextMax = 50;
constexpr int PictureTextsFileSize = PictureTextCount * PictureTextRecordSize; // 10,251

// Fills `buffer` with 10,251 zero bytes, then with up to that many bytes from the start of
// Bildtext.txt in `anniversaryFolder` (name found without regard to case). A shorter file
// leaves the later records empty; bytes beyond are ignored. False when the file is missing
// or empty. Throws DataError when the file exists but cannot be read.
bool LoadPictureTexts(const QString &anniversaryFolder, QByteArray &buffer);

// Writes the 10,251 bytes of `buffer` (zero-padded or cut to that size) to Bildtext.txt in
// `anniversaryFolder`, replacing the file atomically. True when written; throws DataError
// when the write fails, and the old file is then left as it was.
bool SavePictureTexts(const QString &anniversaryFolder, const QByteArray &buffer);

// Text k of the buffer; empty for k outside 0..200. A length byte above 50 counts as 50.
QString PictureText(const QByteArray &buffer, int k);

// Stores `text` as text k: its first 50 characters in Windows-1252 (a character the code
// page lacks becomes '?'). The bytes after the new length keep what they held. Nothing
// happens for k outside 0..200.
void SetPictureText(QByteArray &buffer, int k, const QString &text);

// The picture k left the page: texts k+1..200 move down one place, so that every later
// picture keeps its text, and text 200 becomes empty. Nothing happens for k outside 0..200.
void RemovePictureText(QByteArray &buffer, int k);

} // namespace kv
