#pragma once
// One way to read a file: only a regular file is read, never more than a limit, and opening
// never waits. A FIFO put where a data file belongs would otherwise block open() until a
// writer comes (the window hangs and ignores SIGTERM); a device never ends.

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

enum class CheckedRead { Ok, Missing, NotAFile, TooLarge, Failed };

// The whole file, at most `maxBytes`. Anything but a regular file is refused without reading
// from it; a larger file is refused after reading at most `maxBytes` bytes, which are left in
// `bytes`. `reason` gets the Swedish reason of a refusal or the system's text of a failure.
CheckedRead ReadFileChecked(const QString &path, qint64 maxBytes, QByteArray &bytes,
                            QString *reason = nullptr);

// The same checks, for readers that stream (pictures, copies): an open file of at most
// `maxBytes` (its size when opened), or nullptr with `result` and `reason` set.
std::unique_ptr<QFile> OpenFileChecked(const QString &path, qint64 maxBytes,
                                       CheckedRead *result = nullptr, QString *reason = nullptr);

// True for a path that exists and is no regular file (a FIFO, a device, a socket, a folder);
// symbolic links are followed.
bool IsSpecialFile(const QString &path);

// "<action>\n\r<path>\n\r<reason>": how a refused or failed read is told to the user.
QString ReadRefusalText(const QString &action, const QString &path, const QString &reason);
