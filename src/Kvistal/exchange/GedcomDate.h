#pragma once
// Born and died as the family typed them ("1950-03-01", "1/3 1950", "1 mars 1950", "ca 1950")
// turned into GEDCOM dates ("1 MAR 1950", "ABT 1950"). A text that is no date we can read
// stays whole as a date phrase, so nothing the family wrote is lost.

#include <QString>

namespace kv
{

struct GedcomDate {
    QString value;  // "1 MAR 1950", "MAR 1950", "1950", with ABT/BEF/AFT; empty for a phrase
    QString phrase; // the typed text when it is no date; empty otherwise

    bool isEmpty() const { return value.isEmpty() && phrase.isEmpty(); }
};

// An empty or blank text gives an empty result.
GedcomDate ConvertDate(const QString &typed);

} // namespace kv
