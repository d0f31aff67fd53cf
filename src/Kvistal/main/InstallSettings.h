#pragma once
// The installation's own settings, in Kvistal.ini beside the program: the owner's names
// and the address of the update folder.

#include <QDialog>
#include <QString>

class QLineEdit;

struct InstallSettings {
    QString OwnerFirstName;
    QString OwnerFullName;
    QString UpdateFolderAddress;
};

QString InstallSettingsPath(const QString &programFolder);

enum class SettingsFile { Missing, Usable, Unusable };
// Reads Kvistal.ini with the same checks the owner dialog makes. Unusable (with the Swedish
// reason in `why`) when it is no regular file, cannot be read or holds an owner name the
// dialog would refuse; `settings` then keeps what could be read.
SettingsFile ReadInstallSettings(const QString &programFolder, InstallSettings &settings,
                                 QString *why = nullptr);
// False when Kvistal.ini is missing or cannot be read at all. The owner's names are taken
// only when they pass the checks; the update address is taken either way.
bool LoadInstallSettings(const QString &programFolder, InstallSettings &settings);
// Replaces Kvistal.ini atomically; false when it cannot be written (the old file stays).
bool SaveInstallSettings(const QString &programFolder, const InstallSettings &settings);

// The first name becomes the first password and the root's name: it must be storable.
// Returns an empty text when it is, else the Swedish reason.
QString CheckOwnerFirstName(const QString &firstName);
// The full name is shown on the root's card and as a heading: one line of the code page.
QString CheckOwnerFullName(const QString &fullName);

// Asks for the owner's names when the settings file is missing or unusable, and writes it;
// an unusable file is told about first and kept beside under another name. False when the
// user cancels; nothing is written or moved then.
bool EnsureInstallSettings(const QString &programFolder, InstallSettings &settings);

class TOwnerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TOwnerDialog(QWidget *parent = nullptr);
    // For a change of the names later: the names in force, and words that say so.
    void setNames(const QString &firstName, const QString &fullName);
    QString firstName() const;
    QString fullName() const;
    void accept() override;

private:
    QLineEdit *m_first;
    QLineEdit *m_full;
};
