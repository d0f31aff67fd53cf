/*
 * Names old copies of installation files and repairs an installation after an interrupted update.
 * RepairInstallation restores each missing file from its old copy or the updater's kept copy,
 * deletes any old copy left, then calls RemoveStaleTemporaries to clear cut-off downloads.
 */
#include "OldCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kv
{

QString OldCopyName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at the start (a name like ".x") or at the very end counts as no extension, so such
    // names get ".Old" appended.
    if (dot <= 0 || dot + 1 >= fileName.size())
        return fileName + QStringLiteral(".Old");
    QString out = fileName;
    out[dot + 1] = QLatin1Char('O');
    return out;
}

QString HelpFileName()
{
    return QStringLiteral("kvistal-hjalp.html");
}

QStringList InstallationFileNames()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("Kvistal.exe"), QStringLiteral("Nyvers.exe"), HelpFileName()};
#else
    return {QStringLiteral("Kvistal"), QStringLiteral("Nyvers"), HelpFileName()};
#endif
}

void RemoveStaleTemporaries(const QString &folder, const QStringList &names)
{
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // The name is escaped so its dots match literally, and the suffix must end the entry:
        // Kvistal.tmp-abc123 matches, Kvistal.tmp-abc12 does not.
        const QRegularExpression temporary(QLatin1Char('^') + QRegularExpression::escape(name) +
                                           QStringLiteral("\\.tmp-[A-Za-z0-9]{6}$"));
        for (const QString &entry : entries) {
            if (temporary.match(entry).hasMatch())
                QFile::remove(dir.filePath(entry));
        }
    }
}

QStringList RepairInstallation(const QString &folder, const QStringList &names)
{
    const QDir dir(folder);
    QStringList putBack;
    for (const QString &name : names) {
        const QString file = dir.filePath(name);
        const QString old = dir.filePath(OldCopyName(name));
        const QString kept =
            dir.filePath(QLatin1Char('.') + OldCopyName(name) + QStringLiteral(".nyvers"));
        if (!QFileInfo::exists(file)) {
            // The old copy is tried before the kept copy; the first that is a plain file and
            // renames successfully restores the name.
            for (const QString &copy : {old, kept}) {
                if (QFileInfo(copy).isFile() && QFile::rename(copy, file)) {
                    putBack << name;
                    break;
                }
            }
        }
        // Runs for every name, so the old copy beside a file already in place is deleted too.
        QFile::remove(old);
    }
    RemoveStaleTemporaries(folder, names);
    return putBack;
}

} // namespace kv
