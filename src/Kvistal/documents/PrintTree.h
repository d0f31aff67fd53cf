#pragma once
// "Printa ut trädet": the tree is written as plain text to Noder.dat for the printout,
// printed, and then written back in its stored form.

#include <functional>

class QString;
class QWidget;

namespace kv
{
class FamilyTree;

// Writes the plain form of Noder.dat, opens the printout window modally and writes the
// stored form again afterwards, also when the printout failed or was cancelled. The saved
// store is kept aside meanwhile and put back when a write fails, so Noder.dat never stays
// in its plain form. File errors are shown to the user here. True when the tree was printed
// and Noder.dat is back in its stored form.
bool PrintTree(FamilyTree &tree, QWidget *parent);

// Called at each step of PrintTree ("aside": the stored form moved aside; "plain": the plain
// form written, the printout about to open); for tests that end the process there.
extern std::function<void(const char *)> PrintTreeStepHook;

// A printout that never ended (the program was stopped while printing) leaves the plain
// form in Noder.dat and the saved store beside it. Called before the tree is loaded, this
// puts the saved store back; true when it did.
bool RestoreTreeStoreAfterPrintout(const QString &dataFolder);
} // namespace kv
