#pragma once
// RTF documents on QTextDocument: the texts of an anniversary are kept as RTF so that any
// word processor can read them, and we read what word processors (and earlier
// installations) wrote.
//
// Read: code pages (\ansicpg, \'hh, \uN with \ucN, font character sets including
// double-byte and the Symbol font), bold, italic, underline, strike-out, super- and
// subscript, font, size, colours and highlight, paragraph alignment, indents, spacing, line
// spacing, tab stops and page breaks, line breaks, tabs, JPEG and PNG pictures, HYPERLINK
// fields, lists (\listtable and the older \pn form), tables (merged cells, cell borders and
// shading, nested tables) and footnotes and endnotes. Hidden text and unknown destinations
// are skipped.
// Write: the same back, Windows-1252 with \uN? for other characters, pictures embedded
// (their original JPEG or PNG bytes when known, otherwise PNG), links as HYPERLINK fields,
// notes as footnotes.
//
// Notes: a document holds no footnotes, so the text of each note is gathered at the end of
// the document, its number as a superscript at the anchor and at the start of the note.

#include <QByteArray>
#include <QString>
#include <QTextFormat>

#include <functional>

class QTextDocument;
class QTextImageFormat;

namespace kv
{

// A picture read from RTF is an image format named "kvimg:<n>" whose document resource
// holds the encoded bytes; the same bytes are kept in this property of the format, so that
// writing gives the original JPEG or PNG back even after the view decoded the resource.
constexpr int RtfPictureBytes = QTextFormat::UserProperty + 0x4b56;

// The first number of a numbered list (a QTextListFormat property; Qt 6.6 and later show it).
constexpr int RtfListStart = 0x3004;
// A note's number at its anchor (character format, the note's sequence number from 1),
// the note's paragraphs at the end (block format, the same number) and the number at the
// start of the note's text (character format, the same number).
constexpr int RtfNoteAnchor = QTextFormat::UserProperty + 0x4b57;
constexpr int RtfNoteBlock = QTextFormat::UserProperty + 0x4b58;
constexpr int RtfNoteLabel = QTextFormat::UserProperty + 0x4b59;
// The note's number as shown, on its anchor and at the start of its text: text typed
// after it in the same format is text, not part of the number.
constexpr int RtfNoteMark = QTextFormat::UserProperty + 0x4b5b;
// Set on an anchor whose note is an endnote.
constexpr int RtfEndnote = QTextFormat::UserProperty + 0x4b5a;

// Replaces the content of `doc` with the RTF document `rtf`. Always leaves in `doc` what
// could be read. Returns false (with a reason in *error) when the data is not RTF (its
// text is then shown as plain text), or when the file is damaged or cut short.
bool readRtf(const QByteArray &rtf, QTextDocument *doc, QString *error = nullptr);
// The same, for bytes the caller gives up: the memory of what has been read is handed back
// to the system while the rest is read, so that a long text is not held twice at the end
// (the file's bytes and the document's). `rtf` is empty afterwards.
bool readRtf(QByteArray &&rtf, QTextDocument *doc, QString *error = nullptr);
// The same, a part at a time, for a long text that is passed on as it is read: each time a
// paragraph ends with the document holding at least `characters` characters, `part` is
// called with the document so far, which is then emptied. Tables, lists and notes stay
// whole within a part (once a list has begun, the rest is one part). The last part is left
// in `doc`. Each part is what reading the whole would give for the same paragraphs.
bool readRtfInParts(QByteArray &&rtf, QTextDocument *doc, int characters,
                    const std::function<void()> &part, QString *error = nullptr);
// The HTML of `rtf`'s document, as QTextDocument::toHtml() gives it, handed to `out` in
// pieces while it is read: neither the whole document nor its whole HTML is held at once
// (each piece is the HTML of a part of about `partCharacters` characters).
bool rtfToHtml(QByteArray &&rtf, const std::function<void(QStringView)> &out,
               int partCharacters = 1 << 16, QString *error = nullptr);
// Only the beginning of `rtf`: its paragraphs until the document holds at least `characters`
// characters, from at most its first `maxBytes` bytes; for showing the first screenful of a
// long text at once while the whole is read. False when nothing could be read.
bool readRtfBeginning(const QByteArray &rtf, QTextDocument *doc, int characters, qint64 maxBytes);
// A file that is no regular file or is larger than MaxRtfFileBytes is not read (the document
// is left empty, *unreadable true, *error the Swedish reason): it must not be overwritten
// by an empty text either.
constexpr qint64 MaxRtfFileBytes = 256 * 1024 * 1024;
bool readRtfFile(const QString &path, QTextDocument *doc, QString *error = nullptr,
                 bool *unreadable = nullptr);

// The whole of `doc` as RTF.
QByteArray writeRtf(const QTextDocument *doc);
// Written atomically: a failed write leaves the old file as it was.
bool writeRtfFile(const QTextDocument *doc, const QString &path, QString *error = nullptr);

// An image format for a picture given as encoded bytes (JPEG, PNG or anything QImage
// reads), registered as a resource of `doc`; `width`/`height` in pixels, 0 for the
// picture's own size. For inserting pictures with QTextCursor::insertImage. An invalid
// format (no name) when the bytes are not a picture.
QTextImageFormat rtfPictureFormat(QTextDocument *doc, const QByteArray &encoded, qreal width = 0,
                                  qreal height = 0);

} // namespace kv
