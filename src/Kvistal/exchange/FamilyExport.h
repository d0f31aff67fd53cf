#pragma once
// The family as another family-tree program sees it: persons with their dates, portrait and
// anniversaries, and the families that the headings of the tree describe. Read from the
// data folder without changing anything in it.

#include "TreeStore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv
{

enum class MediaKind { Picture, Film, Sound };

struct ExportMedia {
    QString file;    // absolute path of the file in the data folder
    QString caption; // the picture text or the list caption; may be empty
    MediaKind kind = MediaKind::Picture;
};

struct ExportEvent {
    QString title;
    QString textFile; // Text.txt (RTF) when the anniversary has one, otherwise empty
    QList<ExportMedia> media;
};

enum class Sex { Unknown, Male, Female };

struct ExportPerson {
    int nodeNumber = 0;
    QString name;      // as shown: the owner's full name for the root
    QString givenName; // only when the name splits surely into given name and surname
    QString surname;
    Sex sex = Sex::Unknown;
    PersonDetails details;
    QString portrait; // empty when the person has none
    QList<ExportEvent> events;
    QList<int> familiesAsPartner; // indexes into ExportFamilyData::families
    QList<int> familiesAsChild;
};

struct ExportFamily {
    QList<int> partners; // one or two indexes into persons
    QList<int> children;
};

// One line of the tree as the program shows it: a person or a heading, at its depth.
struct ExportOutlineNode {
    int depth = 0;
    QString text;
    int person = -1; // index into ExportFamilyData::persons; -1 for a heading
};

struct ExportFamilyData {
    QString programFolder;
    QString dataFolder;
    QList<ExportPerson> persons; // the root first, then in tree order
    QList<ExportFamily> families;
    QList<ExportOutlineNode> outline; // every node of the tree, in tree order
    QStringList missingFiles;         // media named in the lists whose file is not there
};

// Reads Noder.dat, Ndata.dat and each person's folder. `ownerFirstName` is the root's
// name in the tree, `ownerFullName` the name it is exported under; an empty first name
// keeps the root text the tree store holds. Throws DataError when there is no tree or a
// file cannot be read.
ExportFamilyData ReadFamilyForExport(const QString &programFolder, const QString &ownerFirstName,
                                     const QString &ownerFullName);

// The same from a tree already in memory (the main window's, with changes not yet saved);
// the folders are still read from disk, where media are written as soon as they are entered.
ExportFamilyData FamilyForExport(const FamilyTree &tree, const QString &programFolder,
                                 const QString &ownerFullName);

// The families of a loaded tree, without reading any other file: `personOfNode` maps each
// node in tree order to its person index (-1 for headings). Fills familiesAsPartner and
// familiesAsChild of the persons.
QList<ExportFamily> FamiliesOfTree(const FamilyTree &tree, const QList<int> &personOfNode,
                                   QList<ExportPerson> &persons);

// Surnames for the GEDCOM NAME: the last word of a name of two words or more is the
// surname when it is the owner's surname, when at least two names of the family end with
// it, or when it ends like a Nordic surname (-son, -dotter, -gren, -berg, -ström, ...) and
// begins with a capital. "Anna Maria" stays a given name; "Karin Lindgren" becomes
// "Karin /Lindgren/". Persons that already have a surname keep it.
void SplitSurnames(QList<ExportPerson> &persons);

// Sex where the tree tells it: mothers and fathers by their heading (set before), and the
// partner of a person whose sex is known, along the couples.
void InferSexes(QList<ExportPerson> &persons, const QList<ExportFamily> &families);

} // namespace kv
