#pragma once
// Small rules for the names shown in captions and labels.

#include <QString>

namespace kv {

// "Anna" -> "Annas", "Hans" -> "Hans"; only a lower-case s counts ("HANS" -> "HANSs").
// A name that is empty or only one or two blanks gives an empty result.
QString MakeGenitive(const QString &name);

// The first character and every character after a blank upper-cased: a-z, å, ä, ö and ü
// only; every other character stays as it is.
QString CapitaliseWords(const QString &text);

// The names that the detail forms' labels are built from. A name of several words uses
// its first word for both.
struct LabelNames {
    QString plain;
    QString genitive;
};
LabelNames LabelNamesFor(const QString &currentName, const QString &currentNameGenitive);

} // namespace kv
