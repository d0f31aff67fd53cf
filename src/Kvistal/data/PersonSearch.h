#pragma once
// Finding a person by part of a name, as the user types it: case does not matter, nor
// accents other than the Swedish letters (typing "andre" finds "André", but "a" never
// finds "Åke": Å, Ä and Ö are letters of their own).

#include "TreeStore.h"

#include <QList>
#include <QString>

namespace kv
{

struct PersonMatch {
    int position = -1; // in the tree, as chooseNode takes it
    QString name;
    QString where; // "Barn till Anna", so that two persons of one name can be told apart
};

// The form in which typed text and names are compared.
QString SearchForm(const QString &text);

// The persons (never headings) whose name contains `typed`, those whose name or a word of
// it begins with it first, each group in tree order; at most `limit`. Nothing for blank
// text. The owner (the first node) is also found by `ownerFullName`, the name the card
// shows, which is where a family's surname mostly stands.
QList<PersonMatch> FindPersons(const FamilyTree &tree, const QString &typed, int limit = 100,
                               const QString &ownerFullName = QString());

} // namespace kv
