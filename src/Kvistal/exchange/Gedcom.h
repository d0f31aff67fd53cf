#pragma once
// The GEDCOM text of an exported family, in version 5.5.1 (UTF-8, the version every
// family-tree program imports) or 7.0 (the one inside a GEDZIP).

#include "FamilyExport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QTextDocument;

namespace kv
{

enum class GedcomVersion { V551, V70 };

// How the file names a media file: relative to the .ged, or its path inside the GEDZIP.
using MediaPathFunction = std::function<QString(const QString &absolutePath)>;

struct GedcomText {
    QByteArray bytes;
    QStringList mediaFiles; // absolute paths, one per OBJE record, in record order
};

// Throws DataError when a text file cannot be read.
GedcomText WriteGedcom(const ExportFamilyData &family, GedcomVersion version,
                       const MediaPathFunction &mediaPath, const QString &fileName,
                       const QDateTime &when);

// A formatted text as plain text: paragraphs on lines of their own, a link's address after
// its text. Pictures in the text are left out.
QString NotePlainText(const QTextDocument &doc);
// The same as the small HTML that GEDCOM 7 notes carry: p, br, b, i, u, sup, sub, a href.
QString NoteHtml(const QTextDocument &doc);

// Splits a value so that each line of a 5.5.1 file stays within 255 bytes: the length in
// characters of the first part that fits in `maxBytes` of UTF-8, never next to a blank
// (readers may drop blanks at line ends) and never inside a surrogate pair.
int GedcomSplitLength(const QString &value, int maxBytes);

} // namespace kv
