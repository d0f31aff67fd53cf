#pragma once
// Small rules for the names shown in captions and labels.

#include <QString>

namespace kv {

// "Anna" -> "Annas", "Hans" -> "Hans"; only a lower-case s counts ("HANS" -> "HANSs").
// A name that is empty or only one or two blanks gives an empty result.
QString MakeGenitive(const QString &name);

} // namespace kv
