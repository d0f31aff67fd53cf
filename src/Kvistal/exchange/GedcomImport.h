#pragma once
// A family from a GEDCOM file or a GEDZIP, made into a new Kvistal family: the tree laid out
// around one person the way the program itself lays it out (spouse, children, siblings,
// mother and father under their headings), every person reached from that person once.
// Nothing is ever written into an existing family: the new family is built in a folder
// beside its target and renamed into place only when it is complete.

#include "FamilyExport.h"
#include "GedcomReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv
{

struct GedcomImportRequest {
    QString gedcomFile;   // .ged, or .gdz / .zip holding one
    QString familyFolder; // the new family's folder; must not exist or be empty
    QString rootXref;     // the person to build around (with or without @); empty: chosen
};

struct GedcomImportSummary {
    bool cancelled = false; // the progress said stop; nothing was left behind
    int personsInFile = 0;
    int persons = 0;          // placed in the tree
    int reachedTwice = 0;     // notes where a person would have stood a second time
    int mediaFiles = 0;       // copied into the family
    QStringList missingMedia; // named in the file but not found
    QString rootName;
    QString firstName; // the root's name in the tree and the edit password
    QString encoding;
    QString version;
};

// Persons done and persons in all; returns false to stop.
using ImportProgress = std::function<bool(int done, int total)>;

// Throws DataError with a Swedish text (with the line number for a file that cannot be
// read) when nothing was made; the target is then as it was.
GedcomImportSummary ImportGedcom(const GedcomImportRequest &request,
                                 const ImportProgress &progress = {});

// The Swedish text that tells the user what was made.
QString ImportSummaryText(const GedcomImportSummary &summary, const QString &folder);

// The rules the import follows, each for its own test.
namespace gedcom_import
{
// "1 MAR 1950" as the family would type it ("1950-03-01"); ABT/EST/CAL "ca", BEF "före",
// AFT "efter"; anything else as it stands, without parentheses or calendar escapes.
QString TypedDate(const QString &gedcomDate);
// "Karin Maria /Lindgren/" -> given names and surname; the slashes go.
void SplitName(const QString &value, QString *given, QString *surname);

// The people of a file and who is related to whom.
struct Person {
    QString xref;
    QString given;
    QString surname;
    Sex sex = Sex::Unknown;
    QList<int> familiesAsChild;
    QList<int> familiesAsPartner;
    int line = 0; // the INDI line
    QString name() const;
};
struct Family {
    QString xref;
    int husband = -1;
    int wife = -1;
    QList<int> children;
    int line = 0;
};
struct People {
    QList<Person> persons;
    QList<Family> families;
    int submitterPerson = -1; // the person whose name is the submitter's, if any
};
People ReadPeople(const GedcomFile &file);

// The person to build around: `xref` when given (throws DataError when there is no such
// person), otherwise a person of the largest connected family, the submitter's own when
// they belong to it.
int ChooseRoot(const People &people, const QString &xref);

// Where each person stands: under which placed person and heading kind. A relative reached
// a second time where the tree cannot show it gets a note there instead.
struct Placement {
    int person = -1; // index into People::persons; -1 for a note
    int under = -1;  // the placed person it stands under (-1 for the root)
    int kind = 0;    // KindChild..KindFather
    int noteOf = -1; // for a note: the person it names
};
QList<Placement> PlaceAround(const People &people, int root);
} // namespace gedcom_import

} // namespace kv
