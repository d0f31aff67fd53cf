#include "InstallSettings.h"

#include "Hrut.h"
#include "Scramble.h"
#include "Win1252.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

QString InstallSettingsPath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Kvistal.ini"));
}

bool LoadInstallSettings(const QString &programFolder, InstallSettings &settings)
{
    const QString path = InstallSettingsPath(programFolder);
    if (!QFileInfo::exists(path))
        return false;
    QSettings ini(path, QSettings::IniFormat);
    settings.OwnerFirstName = ini.value(QStringLiteral("Owner/FirstName")).toString();
    settings.OwnerFullName = ini.value(QStringLiteral("Owner/FullName")).toString();
    settings.UpdateFolderAddress = ini.value(QStringLiteral("Update/FolderAddress")).toString();
    return true;
}

bool SaveInstallSettings(const QString &programFolder, const InstallSettings &settings)
{
    QSettings ini(InstallSettingsPath(programFolder), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Owner/FirstName"), settings.OwnerFirstName);
    ini.setValue(QStringLiteral("Owner/FullName"), settings.OwnerFullName);
    ini.setValue(QStringLiteral("Update/FolderAddress"), settings.UpdateFolderAddress);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString CheckOwnerFirstName(const QString &firstName)
{
    const QString name = firstName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Skriv ditt förnamn.");
    QChar bad;
    if (!kv::fitsWin1252(name, &bad))
        return kv::win1252RefusalMessage(bad);
    if (kv::ScrambleText(kv::toWin1252(name)).size() > StoredPasswordMax)
        return QStringLiteral("Förnamnet blir det första lösenordet och får vara högst 12 tecken "
                              "(färre med å, ä, ö och andra specialtecken).");
    return QString();
}

bool EnsureInstallSettings(const QString &programFolder, InstallSettings &settings)
{
    if (LoadInstallSettings(programFolder, settings))
        return true;
    TOwnerDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings.OwnerFirstName = dialog.firstName();
    settings.OwnerFullName = dialog.fullName();
    settings.UpdateFolderAddress.clear();
    if (!SaveInstallSettings(programFolder, settings)) {
        ShowErrorMessage(QStringLiteral("Kunde inte skriva inställningarna\n\r%1")
                             .arg(QDir::toNativeSeparators(InstallSettingsPath(programFolder))));
    }
    return true;
}

TOwnerDialog::TOwnerDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Agarform"));
    setWindowTitle(QStringLiteral("Välkommen till Kvistal"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Släktträdet utgår från dig som äger programmet.\n"
                                            "Skriv ditt förnamn och ditt fullständiga namn."),
                             this);
    layout->addWidget(intro);
    auto *form = new QFormLayout;
    m_first = new QLineEdit(this);
    m_first->setObjectName(QStringLiteral("Fornamn"));
    m_full = new QLineEdit(this);
    m_full->setObjectName(QStringLiteral("Heltnamn"));
    form->addRow(QStringLiteral("Förnamn:"), m_first);
    form->addRow(QStringLiteral("Hela namnet:"), m_full);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Spara"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Spara"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Avbryt"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TOwnerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TOwnerDialog::reject);
}

QString TOwnerDialog::firstName() const
{
    return m_first->text().trimmed();
}

QString TOwnerDialog::fullName() const
{
    const QString full = m_full->text().trimmed();
    return full.isEmpty() ? firstName() : full;
}

void TOwnerDialog::accept()
{
    const QString why = CheckOwnerFirstName(m_first->text());
    if (!why.isEmpty()) {
        ShowMessage(why);
        m_first->setFocus();
        return;
    }
    QChar bad;
    if (!kv::fitsWin1252(m_full->text(), &bad)) {
        ShowMessage(kv::win1252RefusalMessage(bad));
        m_full->setFocus();
        return;
    }
    QDialog::accept();
}
