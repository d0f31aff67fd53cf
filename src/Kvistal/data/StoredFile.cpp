#include "StoredFile.h"

#include "DataFolder.h"

#include <QFileInfo>

namespace kv
{

QString StoredFileName(const QString &stored)
{
    const qsizetype cut =
        qMax(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
    return stored.mid(cut + 1);
}

QString LocateStoredFile(const QString &stored, const QString &folder)
{
    const QString local = QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (local.isEmpty() || QFileInfo(local).isFile())
        return local;
    const QString name = StoredFileName(stored);
    // A name that is no file name must not lead out of the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return local;
    const QString here = FindFileNoCase(folder, name);
    return QFileInfo(here).isFile() ? here : local;
}

} // namespace kv
