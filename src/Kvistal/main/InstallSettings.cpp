/*
 * Reads, checks and writes Kvistal.ini in the program folder, and asks the owner for their names
 * when that file is missing or unusable. readSettings does the reading for both
 * ReadInstallSettings, which reports the state, and LoadInstallSettings, which takes the update
 * address even from a file whose names fail. CheckOwnerFirstName and CheckOwnerFullName are the
 * one set of rules for a read file and for TOwnerDialog's input. EnsureInstallSettings ties these
 * together at start: read, tell about an unusable file, ask, move the old file aside, then save
 * through SaveInstallSettings.
 */
#include "InstallSettings.h"

#include "AtomicFile.h"
#include "DataFolder.h"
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
#include <QTemporaryDir>
#include <QVBoxLayout>

QString InstallSettingsPath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Kvistal.ini"));
}

namespace
{

// Far more than any settings file needs; a larger one is not ours.
constexpr qint64 MaxSettingsBytes = 1024 * 1024;
// Counted in UTF-16 code units after trimming, since it is compared with QString::size.
constexpr int MaxFullNameLength = 255;

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Refuses C0 controls (tab and newline included), DEL and the C1 range 0x80–0x9F, one
        // UTF-16 unit at a time.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

SettingsFile readSettings(const QString &programFolder, InstallSettings &settings, QString *why,
                          bool *fileRead)
{
    *fileRead = false;
    const QString path = InstallSettingsPath(programFolder);
    auto unusable = [&](const QString &reason) {
        if (why)
            *why = reason;
        return SettingsFile::Unusable;
    };
    // QSettings reads whatever stands there; a FIFO would block the start.
    QByteArray bytes;
    QString reason;
    // The bytes are read only as a check and then dropped; QSettings opens the path again below.
    // Missing gives Missing with no reason, and every other failure is Unusable with the reader's
    // reason.
    switch (kv::ReadDataFile(path, MaxSettingsBytes, bytes, &reason)) {
    case kv::DataRead::Missing:
        return SettingsFile::Missing;
    case kv::DataRead::Ok:
        break;
    default:
        return unusable(reason);
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return unusable(QStringLiteral("Filen kan inte läsas som inställningar."));
    // Names are trimmed as the dialog trims them; the update address is kept as written.
    settings.OwnerFirstName = ini.value(QStringLiteral("Owner/FirstName")).toString().trimmed();
    settings.OwnerFullName = ini.value(QStringLiteral("Owner/FullName")).toString().trimmed();
    settings.UpdateFolderAddress = ini.value(QStringLiteral("Update/FolderAddress")).toString();
    *fileRead = true;
    // fileRead is already true here, so LoadInstallSettings can take the address even when a name
    // fails. The first name is checked first and its reason wins.
    QString bad = CheckOwnerFirstName(settings.OwnerFirstName);
    if (bad.isEmpty())
        bad = CheckOwnerFullName(settings.OwnerFullName);
    if (!bad.isEmpty())
        return unusable(bad);
    // An empty full name falls back to the first name, as TOwnerDialog::fullName does, but only on
    // a usable file.
    if (settings.OwnerFullName.isEmpty())
        settings.OwnerFullName = settings.OwnerFirstName;
    return SettingsFile::Usable;
}

} // namespace

SettingsFile ReadInstallSettings(const QString &programFolder, InstallSettings &settings,
                                 QString *why)
{
    bool fileRead = false;
    return readSettings(programFolder, settings, why, &fileRead);
}

bool LoadInstallSettings(const QString &programFolder, InstallSettings &settings)
{
    // Reads into a separate struct so that `settings` stays untouched when the file is missing or
    // unreadable.
    InstallSettings read;
    bool fileRead = false;
    const SettingsFile state = readSettings(programFolder, read, nullptr, &fileRead);
    // A file with unusable names still gives its update address; the names it read are
    // only taken when they pass.
    if (!fileRead)
        return false;
    settings.UpdateFolderAddress = read.UpdateFolderAddress;
    if (state == SettingsFile::Usable) {
        settings.OwnerFirstName = read.OwnerFirstName;
        settings.OwnerFullName = read.OwnerFullName;
    }
    return true;
}

bool SaveInstallSettings(const QString &programFolder, const InstallSettings &settings)
{
    // QSettings writes the INI form (with its quoting rules) into a scratch folder; the
    // bytes are checked by reading them back and then go through the checked writer.
    QTemporaryDir scratch;
    // The scratch folder and the draft in it are removed when `scratch` goes out of scope.
    if (!scratch.isValid())
        return false;
    const QString draft = scratch.filePath(QStringLiteral("Kvistal.ini"));
    {
        // The block ends this writer before the draft is read back.
        QSettings ini(draft, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Owner/FirstName"), settings.OwnerFirstName);
        ini.setValue(QStringLiteral("Owner/FullName"), settings.OwnerFullName);
        ini.setValue(QStringLiteral("Update/FolderAddress"), settings.UpdateFolderAddress);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    {
        const QSettings back(draft, QSettings::IniFormat);
        // A value that QSettings cannot bring back unchanged makes the save fail before
        // Kvistal.ini is touched.
        if (back.value(QStringLiteral("Owner/FirstName")).toString() != settings.OwnerFirstName ||
            back.value(QStringLiteral("Owner/FullName")).toString() != settings.OwnerFullName ||
            back.value(QStringLiteral("Update/FolderAddress")).toString() !=
                settings.UpdateFolderAddress)
            return false;
    }
    QByteArray bytes;
    if (ReadFileChecked(draft, MaxSettingsBytes, bytes) != CheckedRead::Ok)
        return false;
    return WriteFileAtomically(InstallSettingsPath(programFolder), bytes);
}

QString CheckOwnerFirstName(const QString &firstName)
{
    const QString name = firstName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Skriv ditt förnamn.");
    if (hasControlCharacter(name))
        return QStringLiteral("Förnamnet får inte innehålla styrtecken.");
    QChar bad;
    if (!kv::fitsWin1252(name, &bad))
        return kv::win1252RefusalMessage(bad);
    // The limit is on the scrambled code-page bytes, not on characters, so how many characters fit
    // depends on which ones they are.
    if (kv::ScrambleText(kv::toWin1252(name)).size() > StoredPasswordMax)
        return QStringLiteral("Förnamnet blir det första lösenordet och får vara högst 12 tecken "
                              "(färre med å, ä, ö och andra specialtecken).");
    return QString();
}

QString CheckOwnerFullName(const QString &fullName)
{
    // An empty full name passes here: readSettings and TOwnerDialog::fullName put the first name
    // in its place.
    const QString name = fullName.trimmed();
    if (hasControlCharacter(name))
        return QStringLiteral("Hela namnet får inte innehålla styrtecken.");
    QChar bad;
    if (!kv::fitsWin1252(name, &bad))
        return kv::win1252RefusalMessage(bad);
    // Checked after trimming: 255 units pass, 256 are refused.
    if (name.size() > MaxFullNameLength)
        return QStringLiteral("Hela namnet får vara högst %1 tecken.").arg(MaxFullNameLength);
    return QString();
}

bool EnsureInstallSettings(const QString &programFolder, InstallSettings &settings)
{
    QString why;
    const SettingsFile state = ReadInstallSettings(programFolder, settings, &why);
    if (state == SettingsFile::Usable)
        return true;
    const QString path = InstallSettingsPath(programFolder);
    // A missing file is the first start and goes straight to the dialog without a message.
    if (state == SettingsFile::Unusable) {
        ShowMessage(QStringLiteral("Inställningarna i %1 går inte att använda:\n\r%2\n\r"
                                   "Skriv ditt namn igen. Den gamla filen sparas undan bredvid.")
                        .arg(QDir::toNativeSeparators(path), why));
    }
    TOwnerDialog dialog;
    // Cancelling returns before the old file is moved or anything is written.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings.OwnerFirstName = dialog.firstName();
    settings.OwnerFullName = dialog.fullName();
    // The update address of a file that is otherwise unusable still holds.
    if (state == SettingsFile::Missing || hasControlCharacter(settings.UpdateFolderAddress))
        settings.UpdateFolderAddress.clear();
    // The damaged file is moved aside only after the user has given names. When that fails nothing
    // is saved, so the damaged file is not overwritten, yet true lets the run go on with the new
    // names.
    if (state == SettingsFile::Unusable && kv::KeepDamagedFile(path).isEmpty()) {
        ShowErrorMessage(QStringLiteral("Kunde inte flytta undan\n\r%1\n\rDen skrivs inte över.")
                             .arg(QDir::toNativeSeparators(path)));
        return true; // the names hold for this run
    }
    // A failed save is only reported; the names still hold for this run.
    if (!SaveInstallSettings(programFolder, settings)) {
        ShowErrorMessage(QStringLiteral("Kunde inte skriva inställningarna\n\r%1")
                             .arg(QDir::toNativeSeparators(path)));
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
    // m_first and m_full are children of the dialog and are deleted with it.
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
    // The Save button ends in the overridden accept below, so the checks run before the dialog can
    // close.
    connect(buttons, &QDialogButtonBox::accepted, this, &TOwnerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TOwnerDialog::reject);
}

void TOwnerDialog::setNames(const QString &firstName, const QString &fullName)
{
    setWindowTitle(QStringLiteral("Ägarens namn"));
    // findChild takes the first QLabel among the children, and the intro is made before the form's
    // row labels.
    if (auto *intro = findChild<QLabel *>())
        intro->setText(QStringLiteral("Släktträdet utgår från dig som äger programmet.\n"
                                      "Förnamnet står överst i trädet, hela namnet på ditt kort.\n"
                                      "Lösenordet ändras inte av detta."));
    m_first->setText(firstName);
    m_full->setText(fullName);
    // Typing replaces the name shown, as in any box that offers a text; Tab selects the next.
    m_first->selectAll();
}

QString TOwnerDialog::firstName() const
{
    return m_first->text().trimmed();
}

QString TOwnerDialog::fullName() const
{
    const QString full = m_full->text().trimmed();
    // A first name with an empty full name gives the first name for both.
    return full.isEmpty() ? firstName() : full;
}

void TOwnerDialog::accept()
{
    // The raw texts are checked, and the check functions trim them as firstName() and fullName()
    // do. A refused name shows its reason, puts the focus in its box and leaves the dialog open.
    const QString why = CheckOwnerFirstName(m_first->text());
    if (!why.isEmpty()) {
        ShowMessage(why);
        m_first->setFocus(Qt::TabFocusReason);
        return;
    }
    const QString badFull = CheckOwnerFullName(m_full->text());
    if (!badFull.isEmpty()) {
        ShowMessage(badFull);
        m_full->setFocus(Qt::TabFocusReason);
        return;
    }
    QDialog::accept();
}
