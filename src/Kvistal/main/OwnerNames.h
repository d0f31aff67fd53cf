#pragma once
// "Ägarens namn …" in the main menu: the owner's first and full name changed in the
// program. The tree's root takes the first name, the root's card the full name, and
// Kvistal.ini both, so that the next start shows them too.

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TSession;
class TTreeCommands;

QAction *AddOwnerNamesItem(QMenu *menu, QWidget *window, TSession &session, TTreeCommands &commands,
                           const std::function<bool()> &enterEditMode);

// The name a details form's "Namn" field gives the person at `position`: the root's is the
// owner's first name and must be one the settings take; when it is not, the reason is said
// and the name stays as it was (empty returned).
QString NameToStore(const TSession &session, int position, const QString &typed);

// Writes the owner's names into Kvistal.ini, its other settings kept; says so when it cannot.
void StoreOwnerNames(const QString &programFolder, const QString &firstName,
                     const QString &fullName);
