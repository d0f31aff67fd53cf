/*
 * Starts the updater as a detached process in the program folder, giving it the update folder
 * address first and then each non-empty installation file name.
 */
#include "Launch.h"

#include "OldCopy.h"
#include "Platform.h"

#include <QDir>

bool StartUpdater(const QString &programFolder, const QString &folderAddress)
{
    QStringList arguments{folderAddress};
    const QStringList names = kv::InstallationFileNames();
    for (const QString &name : names) {
        // Empty names are skipped, so no blank argument reaches the updater.
        if (!name.isEmpty())
            arguments << name;
    }
    const QString updater =
        QDir(programFolder).absoluteFilePath(kvplatform::ProgramFileName(QStringLiteral("Nyvers")));
    return kvplatform::StartDetached(updater, arguments, programFolder);
}
