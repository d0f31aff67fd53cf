#pragma once
// Paths stored inside the family's data files (the picture page, the film and sound lists)
// name the copies where they lay when the file was written. A data folder that was moved,
// restored from a backup into another home folder or brought over from Windows still has
// its copies, only somewhere else: in the folder where the anniversary keeps them.

#include <QString>

namespace kv
{

// The file name part of a stored path: what follows its last '/' or '\'.
QString StoredFileName(const QString &stored);

// The file a stored path means on this machine. '\' is read as '/'. When that file exists
// it is the answer; otherwise the file of the same name in `folder` (found without regard
// to case) when there is one; otherwise the stored path with '/', so that a message can
// name what was stored.
QString LocateStoredFile(const QString &stored, const QString &folder);

} // namespace kv
