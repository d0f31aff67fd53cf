#pragma once
// The one logging category of the programs, "kvistal": notes for the developer about what
// went wrong unseen (a folder that could not be synced, ...). What the user must know goes
// through the prompt service, or to stderr for a command; never through this. Shown with
// QT_LOGGING_RULES="kvistal.debug=true" (warnings are on by default).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcKvistal)
