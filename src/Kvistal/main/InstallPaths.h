#pragma once
// Where an installation keeps its parts. Kvistal is installed in one of two ways:
//
// - its own folder (./run, `cmake --install`): the programs, the help, install-decoders and
//   the family's data side by side; the folder Kvistal is started in is that folder;
// - the system's places (the Debian package): the programs in <prefix>/bin, the help in
//   <prefix>/share/kvistal, install-decoders and Nyvers in <prefix>/libexec/kvistal, and
//   each user's family in a folder of their own (KVISTAL_HOME, else ~/Kvistal).
//
// Which one is told by where the running program lies, so one build serves both.

#include <QString>
#include <QStringList>

namespace kv
{

enum class InstallLayout { OwnFolder, SystemPlaces };

// The version of this build (the CMake project version).
QString ProgramVersion();

// The folder the running program file lies in.
QString RunningProgramFolder();

// SystemPlaces when `programFolder` is <prefix>/bin and <prefix>/share/kvistal is a
// folder; OwnFolder for any other folder (an installation folder, a build tree).
InstallLayout LayoutOf(const QString &programFolder);

struct InstallPlaces {
    InstallLayout layout = InstallLayout::OwnFolder;
    QString helpFolder;   // empty: the family folder (the program folder)
    QString helperFolder; // install-decoders, Nyvers; empty: the family folder
    // Where the program file lies. In the own-folder layout the help and install-decoders
    // are looked for here too when the folder Kvistal was started in lacks them (the
    // program started from another folder).
    QString programFolder;
};
InstallPlaces PlacesOf(const QString &programFolder);
// The places of the running program, worked out once.
const InstallPlaces &ThisInstallation();

// The family's folder in the system layout: KVISTAL_HOME when it is set and not empty,
// else <home>/Kvistal. Empty when neither gives a folder.
QString SystemFamilyFolder(const QString &kvistalHome, const QString &home);

// The folder the family lives in for a command given without a window: the current
// folder in the own-folder layout, SystemFamilyFolder in the system layout.
QString FamilyFolderForCommand();

// Before the window opens: in the system layout the family's folder is made when missing
// and becomes the current folder, as the program expects of its program folder. False, with
// the Swedish reason, when it cannot be made or entered. Nothing happens in the own-folder
// layout.
bool EnterFamilyFolder(QString *why);

// The help file for a family in `familyFolder`, under these places.
QString HelpFilePath(const InstallPlaces &places, const QString &familyFolder);
QString HelpFilePath(const QString &familyFolder);
// How the user gets a missing help file back (the end of the message that says it is
// missing).
QString ReinstallHelpHint();

// install-decoders, under these places.
QString DecoderInstallerPathIn(const InstallPlaces &places, const QString &familyFolder);

// Where the archiver is looked for before the PATH: the family folder in the own-folder
// layout; nowhere in the system layout, where 7-Zip comes from the system's packages and
// no program is run from the user's data folder.
QStringList ArchiverFolders(const InstallPlaces &places, const QString &familyFolder);

// The installation files the updater may replace: all of them in the own-folder layout;
// none in the system layout, where the package owns them and brings their updates.
QStringList UpdatableFileNames(const InstallPlaces &places);

// "Sök uppdateringar" in the system layout: tells that updates come with the package and
// returns true. False (nothing shown) where the updater does the updates.
bool TellUpdatesComeWithPackage();

} // namespace kv
