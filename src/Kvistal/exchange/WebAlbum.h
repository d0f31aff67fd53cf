#pragma once
// The family as a web album: a folder of static pages (HTML, CSS, a little JavaScript) that
// opens from disk in any browser and can be put on any web host as it is. Nothing is
// fetched from anywhere else; the pages name only files inside the folder (the links the
// family wrote into its texts stay links, and are only followed when clicked).
//
// The folder is written beside the data, never inside Kvdata, and replaced as a whole: the
// new album is made in a hidden sibling folder and swapped in at the end, so an export that
// is stopped or killed leaves the previous album as it was. Pictures are scaled copies
// (a thumbnail and a screen-size version; the originals only when asked for). Nothing in
// Kvdata is changed.

#include "FamilyExport.h"
#include "GedcomExport.h" // ExportProgress

#include <QDate>
#include <QString>
#include <QStringList>

namespace kv
{

// What the album shows of a person who may still be living.
enum class LivingRule {
    Show,  // everything
    Names, // the name and the relatives only: no dates, occupation, texts or media
    Hide   // not at all: no page, not in the search; the tree says "Levande person"
};

struct WebAlbumRequest {
    QString programFolder;
    QString ownerFirstName;
    QString ownerFullName;
    QString target; // the album's folder
    LivingRule living = LivingRule::Names;
    bool originals = false; // also copy each picture as it is
    // The tree to export when it is already in memory; otherwise it is read from Kvdata.
    const FamilyTree *tree = nullptr;
    QDate today; // for the living rule; invalid means the current date
};

struct WebAlbumSummary {
    bool cancelled = false; // the progress said stop; the previous album is kept
    int persons = 0;        // persons with a page
    int namesOnly = 0;      // of them, shown by name only
    int hidden = 0;         // not shown at all
    int anniversaries = 0;
    int pictures = 0;
    int films = 0;
    int sounds = 0;
    QStringList missingFiles; // named in the family's lists but not there or not readable
};

// "show", "names" or "hide".
bool ParseLivingRule(const QString &word, LivingRule *rule);

// No died date, and born within the last hundred years or with no born date we can read.
bool MayBeLiving(const PersonDetails &details, const QDate &today);

// The album's folder offered first: "Webbalbum" in the program folder, beside Kvdata.
QString DefaultAlbumFolder(const QString &programFolder);

// Throws DataError with a Swedish text when the album cannot be written to `target`: inside
// the data folder or holding it, or an existing folder that is neither empty nor an album
// this program wrote (it would be replaced as a whole).
void CheckAlbumTarget(const QString &programFolder, const QString &target);

// Writes the album. Throws DataError with a Swedish text when the family cannot be read or
// the album cannot be written; the previous album is then left as it was.
WebAlbumSummary ExportWebAlbum(const WebAlbumRequest &request, const ExportProgress &progress = {});

// The Swedish text that tells the user what was written.
QString WebAlbumSummaryText(const WebAlbumSummary &summary, const QString &target);

} // namespace kv
