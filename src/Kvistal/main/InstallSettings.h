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
// False when Kvistal.ini is missing.
bool LoadInstallSettings(const QString &programFolder, InstallSettings &settings);
bool SaveInstallSettings(const QString &programFolder, const InstallSettings &settings);

// The first name becomes the first password and the root's name: it must be storable.
// Returns an empty text when it is, else the Swedish reason.
QString CheckOwnerFirstName(const QString &firstName);

// Asks for the owner's names when the settings file is missing, and writes it. False when
// the user cancels; nothing is written then.
bool EnsureInstallSettings(const QString &programFolder, InstallSettings &settings);

class TOwnerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TOwnerDialog(QWidget *parent = nullptr);
    QString firstName() const;
    QString fullName() const;
    void accept() override;

private:
    QLineEdit *m_first;
    QLineEdit *m_full;
};
