#pragma once
// Maintenance of the installation: the backup into "Hembackup.zip" made by 7-Zip, and the
// offer to install the film and sound decoders. The main window calls these with its
// program folder; nothing here reaches back into the window.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kv
{

// The archiver: "7z" or "7zz" in the program folder (not for a packaged Kvistal, see
// ArchiverFolders), else on the PATH. Empty when there is none.
QString FindArchiver(const QString &programFolder);

// What the archiver reports while it works (its -bsp1 output): the percentage done and the
// file it is on (empty when the report names none).
struct ArchiverProgress {
    int percent = 0;
    QString file;
    bool operator==(const ArchiverProgress &o) const
    {
        return percent == o.percent && file == o.file;
    }
};

// Reads the archiver's output as it comes; a report may be split over two pieces. The
// archiver redraws its progress line with backspaces, so each report stands between them.
class ArchiverProgressReader
{
public:
    QList<ArchiverProgress> feed(const QByteArray &output);

private:
    QByteArray m_pending;
};

// How a program run by RunAndWait ended.
struct RunResult {
    bool finished = false; // ended by itself (not cut short because the program is closing)
    bool crashed = false;
    int exitCode = -1;
    QString errorOutput; // what it wrote on its error output
};

// Starts `program` with `arguments` in `workingFolder` and waits until it has ended, the
// windows staying usable meanwhile. `onOutput` gets its standard output as it comes. When it
// cannot be started: the message "Det gick inte att starta " + program, and false.
bool RunAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder,
                RunResult *result = nullptr,
                const std::function<void(const QByteArray &)> &onOutput = {});

// Why an archiver run failed ("" when it ended well and `archiveWritten`): its error output,
// or what ended it.
QString BackupFailure(const RunResult &result, bool archiveWritten);

// The first of "Hembackup <day>.zip", "Hembackup <day> (2).zip", … that does not exist in
// `folder`; empty when all of a thousand do.
QString FreeDatedBackupPath(const QString &folder);
// Renames a finished backup left in the program folder to "Hembackup <day>.zip" (or
// "Hembackup <day> (n).zip" when that name is taken), never over another file. Returns where
// it now is: the archive's own path when it could not be renamed.
QString KeepBackupAside(const QString &archive);
// The backup in the program folder: replaced only by a new archive that 7-Zip has tested.
QString BackupArchivePath(const QString &programFolder);

// The menu's "Backup": asks what to archive, has the tree saved (`saveTree`; false stops the
// backup), archives it with progress shown into a temporary name, tests it, puts it in place
// of the earlier backup, and moves it where the user chooses. A failed backup leaves the
// earlier one as it was and says so.
void RunBackup(const QString &programFolder, QWidget *parent,
               const std::function<bool()> &saveTree);

// The program that installs the decoders, in the program folder.
QString DecoderInstallerPath(const QString &programFolder);

// The offer as this computer's users read it: the decoders of the system's player.
inline const QString DecoderQuestion =
    QStringLiteral("För att alla film- och ljudfiler ska kunna spelas behöver\n\r"
                   "den här datorn avkodare för film och ljud.\n\r"
                   "Ska de installeras nu? (Datorns lösenord för installation frågas.)");

// What the user is told when the installer ended with `exitCode` (-1: it crashed), with the
// last line it wrote on its error output as the reason.
QString DecoderInstallResult(int exitCode, const QByteArray &errorOutput);

// Whether the installer finds every decoder installed already (`installer --check`). False
// when it cannot tell (no installer, not runnable, no answer within ten seconds).
bool DecodersPresent(const QString &installer);
// Asks whether the decoders are to be installed and on Ja starts the installer; the window
// goes on meanwhile, and the installer's result is told when it ends. Where the decoders are
// all there already, nothing is asked: `asked` (the menu item) says so, the first start is
// silent.
void OfferDecoderInstall(const QString &programFolder, QWidget *parent, bool asked = true);

} // namespace kv
