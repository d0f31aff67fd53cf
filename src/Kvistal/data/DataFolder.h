#pragma once
// Where the family's files live under the program folder, and the rules for finding them.

#include "CheckedRead.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace kv
{

// A failed file or folder operation. Carries the Swedish text the user is shown; the
// running action ends, and the program goes on with what was done so far.
class DataError : public std::runtime_error
{
public:
    explicit DataError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

QString DataFolderOf(const QString &programFolder);                // <program>/Kvdata
QString NodeFolderOf(const QString &dataFolder, int nodeNumber);   // .../Nod<N>
QString AnniversaryFolderOf(const QString &nodeFolder, int index); // .../bem<k>

// The file `name` in `folder`, found without regard to case ("Noder.dat" and "noder.dat"
// are one file). When there is none, the path with `name` as given.
QString FindFileNoCase(const QString &folder, const QString &name);

// Creates `folder` when it is missing; throws DataError when that fails.
void EnsureFolder(const QString &folder);

// Deletes every file and subfolder in `folder` (not the folder itself). Failures are
// ignored: what cannot be deleted stays.
void DeleteFolderContents(const QString &folder);

// Moves an unreadable data file (or a folder) aside, so that a new write cannot overwrite
// it. Returns the name it now has, or an empty text when it could not be moved.
QString KeepDamagedFile(const QString &path);

// Keeps the file's present content under the name KeepDamagedFile would give it, while the
// file itself stays where it is (a hard link, or a copy where links are not possible).
// Returns that name, or an empty text when it failed.
QString KeepDamagedCopy(const QString &path);

using DataRead = CheckedRead;

// Reads a data file of at most `maxBytes` through the one checked reader (ReadFileChecked).
DataRead ReadDataFile(const QString &path, qint64 maxBytes, QByteArray &bytes,
                      QString *reason = nullptr);

// The system's text for the last error of a file operation, in Swedish.
QString FileErrorText(const QString &action, const QString &path, const QString &reason);

} // namespace kv
