#pragma once
// Exporting the family: a GEDCOM 5.5.1 file (.ged) whose media stay where they are and are
// named by their paths relative to the file, or a GEDZIP (.gdz) that holds a GEDCOM 7.0
// file and every media file. Nothing in the data folder is changed.

#include "FamilyExport.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kv
{

struct GedcomExportRequest {
    QString programFolder;
    QString ownerFirstName;
    QString ownerFullName;
    QString target; // ends in .ged or .gdz
    // The tree to export when it is already in memory; otherwise it is read from Kvdata.
    const FamilyTree *tree = nullptr;
};

struct GedcomExportSummary {
    bool cancelled = false; // the progress said stop; nothing was written
    int persons = 0;
    int families = 0;
    int mediaFiles = 0;
    QStringList missingFiles; // named in the family's lists but not on disk
};

// Bytes done and bytes in all; returns false to stop the export.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

// True for a .gdz target, false for .ged; throws DataError for any other name.
bool IsGedzipTarget(const QString &target);

// Writes the target atomically. Throws DataError with a Swedish text when the family
// cannot be read or the file cannot be written; the target is then left as it was.
GedcomExportSummary ExportGedcom(const GedcomExportRequest &request,
                                 const ExportProgress &progress = {});

// "\n\r<n> <what>:" and the first five of `files`, for the texts below; empty when none.
QString MissingFilesText(const QStringList &files, const QString &what);

// The Swedish text that tells the user what was exported.
QString ExportSummaryText(const GedcomExportSummary &summary, const QString &target);

} // namespace kv
