/*
 * Works out how this installation is laid out and, from that, where the help, install-decoders,
 * the archiver search folders, the updatable files and the family folder are. LayoutOf decides
 * from the running program's folder, PlacesOf turns the layout into folders, and ThisInstallation
 * caches that for the process, so every query about the running program gets one answer. In the
 * system layout the family folder comes from KVISTAL_HOME or HOME, and EnterFamilyFolder makes it
 * the current folder.
 */
#include "InstallPaths.h"

#include "DataFolder.h"
#include "Hrut.h"
#include "OldCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv
{

namespace
{
const QString HelpName = HelpFileName();
const QString DecoderInstallerName = QStringLiteral("install-decoders");
} // namespace

QString ProgramVersion()
{
    return QStringLiteral(KVISTAL_VERSION);
}

QString RunningProgramFolder()
{
#ifdef Q_OS_LINUX
    // Known before any application object exists, so the command lines can use it too.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // When the link cannot be read, the application's folder is used if an application object
    // exists, else the current folder.
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
#endif
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

InstallLayout LayoutOf(const QString &programFolder)
{
    const QDir bin(programFolder);
    // The folder's last name must be exactly bin and ../share/kvistal must be a folder: /usr/bin
    // with /usr/share/kvistal gives SystemPlaces, while a bin folder in a build tree without that
    // share folder stays OwnFolder.
    if (bin.dirName() != QLatin1String("bin"))
        return InstallLayout::OwnFolder;
    const QString share = bin.absoluteFilePath(QStringLiteral("../share/kvistal"));
    return QFileInfo(share).isDir() ? InstallLayout::SystemPlaces : InstallLayout::OwnFolder;
}

InstallPlaces PlacesOf(const QString &programFolder)
{
    InstallPlaces places;
    places.layout = LayoutOf(programFolder);
    places.programFolder = programFolder;
    if (places.layout == InstallLayout::SystemPlaces) {
        const QDir bin(programFolder);
        // For /usr/bin these clean to /usr/share/kvistal and /usr/libexec/kvistal; in the
        // own-folder layout both stay empty.
        places.helpFolder =
            QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/kvistal")));
        places.helperFolder =
            QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../libexec/kvistal")));
    }
    return places;
}

const InstallPlaces &ThisInstallation()
{
    // Computed on the first call and kept for the run, so a later change of the current folder
    // does not move it even where RunningProgramFolder fell back to the current folder.
    static const InstallPlaces places = PlacesOf(RunningProgramFolder());
    return places;
}

QString SystemFamilyFolder(const QString &kvistalHome, const QString &home)
{
    // A relative KVISTAL_HOME is taken against the current folder: fam in /tmp gives /tmp/fam.
    // Otherwise HOME /home/a gives /home/a/Kvistal.
    if (!kvistalHome.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(kvistalHome));
    if (home.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(home).absoluteFilePath(QStringLiteral("Kvistal")));
}

namespace
{
QString systemFamilyFolder()
{
    return SystemFamilyFolder(qEnvironmentVariable("KVISTAL_HOME"), qEnvironmentVariable("HOME"));
}
} // namespace

QString FamilyFolderForCommand()
{
    if (ThisInstallation().layout == InstallLayout::OwnFolder)
        return QDir::currentPath();
    return systemFamilyFolder();
}

bool EnterFamilyFolder(QString *why)
{
    if (ThisInstallation().layout == InstallLayout::OwnFolder)
        return true;
    const QString folder = systemFamilyFolder();
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("Kvistal vet inte var släktens mapp ska ligga: "
                                   "varken HOME eller KVISTAL_HOME är satt."));
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return fail(QStringLiteral("Släktens mapp %1 finns redan, men är ingen mapp.")
                        .arg(QDir::toNativeSeparators(folder)));
    if (!info.exists()) {
        // mkpath also makes missing parents. Permissions are narrowed only on a folder made here;
        // an existing folder keeps its own.
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("Släktens mapp %1 kunde inte skapas.")
                            .arg(QDir::toNativeSeparators(folder)));
        // The family's own files: for its user alone, like the rest of their home folder's
        // private files.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Relative paths used later in the run resolve against this folder.
    if (!QDir::setCurrent(folder))
        return fail(QStringLiteral("Kvistal kan inte öppna släktens mapp %1.")
                        .arg(QDir::toNativeSeparators(folder)));
    return true;
}

namespace
{
// In the own-folder layout: the file in the family folder, else beside the program when it
// is there, else the family folder's path (which the message about a missing file names).
QString inOwnFolder(const InstallPlaces &places, const QString &familyFolder, const QString &name,
                    bool anyCase)
{
    const auto look = [&](const QString &folder) {
        return anyCase ? FindFileNoCase(folder, name) : QDir(folder).filePath(name);
    };
    const QString own = look(familyFolder);
    // With no program folder known, the family folder's path is returned whether or not the file
    // is there.
    if (QFileInfo::exists(own) || places.programFolder.isEmpty())
        return own;
    const QString beside = look(places.programFolder);
    return QFileInfo::exists(beside) ? beside : own;
}
} // namespace

QString HelpFilePath(const InstallPlaces &places, const QString &familyFolder)
{
    // The system layout ignores familyFolder and returns the path whether or not the file exists.
    if (places.layout == InstallLayout::SystemPlaces)
        return QDir(places.helpFolder).filePath(HelpName);
    return inOwnFolder(places, familyFolder, HelpName, true);
}

QString HelpFilePath(const QString &familyFolder)
{
    return HelpFilePath(ThisInstallation(), familyFolder);
}

QString ReinstallHelpHint()
{
    if (ThisInstallation().layout == InstallLayout::SystemPlaces)
        return QStringLiteral("Installera paketet kvistal på nytt (sudo apt install --reinstall "
                              "kvistal), så kommer hjälpen med.");
    return QStringLiteral("Installera Kvistal på nytt (./run), så kommer hjälpen med.");
}

QString DecoderInstallerPathIn(const InstallPlaces &places, const QString &familyFolder)
{
    if (places.layout == InstallLayout::SystemPlaces)
        return places.helperFolder + QLatin1Char('/') + DecoderInstallerName;
    // Unlike the help, install-decoders is looked up by its exact name.
    return inOwnFolder(places, familyFolder, DecoderInstallerName, false);
}

QStringList ArchiverFolders(const InstallPlaces &places, const QString &familyFolder)
{
    if (places.layout == InstallLayout::SystemPlaces)
        return {};
    return {familyFolder};
}

QStringList UpdatableFileNames(const InstallPlaces &places)
{
    if (places.layout == InstallLayout::SystemPlaces)
        return {};
    return InstallationFileNames();
}

bool TellUpdatesComeWithPackage()
{
    // The message depends only on whether the list is empty, which UpdatableFileNames makes it in
    // the system layout.
    if (!UpdatableFileNames(ThisInstallation()).isEmpty())
        return false;
    ShowMessage(QStringLiteral("Kvistal är installerat som Debian-paket, och uppdateringarna "
                               "kommer med paketet.\n\rUppdatera datorn som vanligt, till "
                               "exempel med \"sudo apt upgrade\"."));
    return true;
}

} // namespace kv
