#pragma once
// A small made-up family for trying the program out: three generations with portraits,
// dates and occupations, anniversaries with formatted texts (a picture, a link, a table and a
// list), pictures with captions, a film and sounds. Written into a new program folder only.

#include <QString>

namespace kv::demo
{

// The owner of the demo installation; the first name is also the edit password.
inline const char16_t *const OwnerFirstName = u"Elsa";
inline const char16_t *const OwnerFullName = u"Elsa Lindqvist";

// Writes Kvistal.ini and Kvdata into `programFolder` (created when missing). Refuses a
// folder that already holds a family (Kvdata or Kvistal.ini), so a family's own data is
// never touched. False with a Swedish text in *error when refused or a write failed.
bool MakeDemoFamily(const QString &programFolder, QString *error);

// `Kvistal --make-demo FOLDER`: makes the demo family without opening a window (no display
// is needed) and returns the program's exit code; errors go to standard error in Swedish.
int RunMakeDemo(int argc, char *argv[]);

} // namespace kv::demo
