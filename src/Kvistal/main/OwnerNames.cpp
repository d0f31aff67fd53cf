/*
 * Adds the "Ägarens namn …" menu item, writes the owner's names into Kvistal.ini and checks a name
 * typed for the root. A click on the item first makes sure the session is in edit mode, then opens
 * the names dialog and passes the accepted names to the commands' renameOwner. Whenever the
 * commands emit ownerNamesChanged, StoreOwnerNames saves both names.
 */
#include "OwnerNames.h"

#include "Guarded.h"
#include "Hrut.h"
#include "InstallSettings.h"
#include "Session.h"
#include "TreeCommands.h"

#include <QAction>
#include <QMenu>

void StoreOwnerNames(const QString &programFolder, const QString &firstName,
                     const QString &fullName)
{
    InstallSettings settings;
    // The whole settings record is saved back, so it is loaded first to keep its other values;
    // whether the load succeeded is not checked.
    LoadInstallSettings(programFolder, settings); // the update address stays as it is
    settings.OwnerFirstName = firstName;
    settings.OwnerFullName = fullName;
    if (!SaveInstallSettings(programFolder, settings)) {
        ShowMessage(QStringLiteral("Namnen kunde inte sparas i Kvistal.ini.\n\r"
                                   "Trädet har dem, men nästa start visar de gamla."));
    }
}

QString NameToStore(const TSession &session, int position, const QString &typed)
{
    // Only the root (position 0) is checked. An empty entry, or one equal to the present first
    // name, is returned unchanged, so saving a form again does not ask about a name already in
    // force.
    if (position != 0 || typed.isEmpty() || typed == session.state().OwnerFirstName())
        return typed;
    const QString why = CheckOwnerFirstName(typed);
    if (why.isEmpty())
        return typed;
    ShowMessage(why);
    return QString();
}

QAction *AddOwnerNamesItem(QMenu *menu, QWidget *window, TSession &session, TTreeCommands &commands,
                           const std::function<bool()> &enterEditMode)
{
    QAction *item = menu->addAction(QStringLiteral("Ägarens namn …"));
    item->setObjectName(QStringLiteral("AgarensNamn1"));
    // Made once, when the item is added. The window is the receiver, so the connection ends with
    // the window.
    QObject::connect(&commands, &TTreeCommands::ownerNamesChanged, window,
                     [&session](const QString &first, const QString &full) {
                         StoreOwnerNames(session.state().ProgramFolder(), first, full);
                     });
    QObject::connect(item, &QAction::triggered, window, [=, &session, &commands] {
        RunGuarded([&] {
            // The names are the tree's: changed only by someone who may change it.
            if (!session.state().EditMode() && !(enterEditMode() && session.state().EditMode()))
                return;
            TOwnerDialog dialog(window);
            dialog.setNames(session.state().OwnerFirstName(), session.state().OwnerFullName());
            if (dialog.exec() != QDialog::Accepted)
                return;
            commands.renameOwner(dialog.firstName(), dialog.fullName());
        });
    });
    return item;
}
