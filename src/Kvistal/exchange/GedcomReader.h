#pragma once
// Reading a GEDCOM file of any program: 5.5, 5.5.1 or 7.0, in ANSEL, UTF-8 (with or without
// a byte-order mark), UTF-16 (little or big endian) or Windows-1252, with CR, LF or CR LF
// line ends. The lines become a tree of records; CONC and CONT are joined into their
// line's value, and "@@" stands for "@" again.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kv
{

struct GedcomLine {
    int level = 0;
    int lineNumber = 0;   // in the file, from 1
    QString xref;         // without the @ signs; empty when none
    QString tag;          // upper case as written
    QString value;        // CONC/CONT joined, line breaks as \n
    bool pointer = false; // the value is a pointer @X@ (given without the @ signs)
    QList<int> children;  // indexes into GedcomFile::lines
};

struct GedcomFile {
    QString encoding; // "UTF-8", "UTF-16LE", "UTF-16BE", "ANSEL", "CP1252"
    QString version;  // HEAD.GEDC.VERS, "5.5" when not given
    QList<GedcomLine> lines;
    QList<int> records; // the level-0 lines, in file order

    const GedcomLine &at(int i) const { return lines[i]; }
    // The first child of `parent` with `tag`; -1 when none.
    int child(int parent, const char *tag) const;
    // Its value; empty when there is no such child.
    QString childValue(int parent, const char *tag) const;
};

// The bytes as text, by their byte-order mark, their first bytes and the CHAR line of the
// header. `encoding` gets the name of what was found.
QString DecodeGedcomBytes(const QByteArray &bytes, QString *encoding);
// ANSEL (with GEDCOM's additions) as Unicode: diacritics stand before their letter there
// and after it here.
QString FromAnsel(const QByteArray &bytes);

// Throws DataError with the Swedish reason and the line number when the file is no GEDCOM
// file we can read.
GedcomFile ParseGedcom(const QByteArray &bytes);

// Larger than any family's GEDCOM text.
constexpr qint64 MaxGedcomBytes = 512LL * 1024 * 1024;

} // namespace kv
