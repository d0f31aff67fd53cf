/*
 * Menu entries and keys for undo, redo and deleting the persons kept aside by removals, each run
 * through RunGuarded. update() relabels undo and redo from the command stack whenever its position
 * or clean state changes, and each time the menu opens. Before changing anything, step() and
 * clearKeptAside() first check that there is something to act on, then require edit mode, which
 * they may try to enter through the `enterEditMode` callback. Only then do they call
 * TTreeCommands.
 */
#include "UndoActions.h"

#include "Guarded.h"
#include "Hrut.h"
#include "Session.h"
#include "TreeCommands.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

TUndoActions::TUndoActions(TSession &session, TTreeCommands &commands, QMenu *menu, QWidget *window)
    : QObject(window), m_session(session), m_commands(commands)
{
    setObjectName(QStringLiteral("UndoActions"));
    menu->addSeparator();
    m_undo = menu->addAction(QStringLiteral("Ångra"));
    m_undo->setObjectName(QStringLiteral("Angra1"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = menu->addAction(QStringLiteral("Gör om"));
    m_redo->setObjectName(QStringLiteral("GorOm1"));
    // Ctrl+Y works alongside the platform's own redo key, so both redo.
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    m_clear = menu->addAction(QStringLiteral("Töm det borttagna …"));
    m_clear->setObjectName(QStringLiteral("TomBorttaget1"));
    menu->addSeparator();
    // The keys work wherever the window is, also while its menu is hidden; a text field
    // with its own undo takes them first.
    for (QAction *a : {m_undo, m_redo}) {
        a->setShortcutContext(Qt::WindowShortcut);
        window->addAction(a);
    }
    connect(m_undo, &QAction::triggered, this, [this] { RunGuarded([this] { undo(); }); });
    connect(m_redo, &QAction::triggered, this, [this] { RunGuarded([this] { redo(); }); });
    connect(m_clear, &QAction::triggered, this,
            [this] { RunGuarded([this] { clearKeptAside(); }); });
    QUndoStack &stack = m_commands.undoStack();
    connect(&stack, &QUndoStack::indexChanged, this, &TUndoActions::update);
    connect(&stack, &QUndoStack::cleanChanged, this, &TUndoActions::update);
    connect(menu, &QMenu::aboutToShow, this, &TUndoActions::update);
    update();
}

void TUndoActions::update()
{
    const QUndoStack &stack = m_commands.undoStack();
    // The label names the step, for example "Ångra: " followed by the undo text of the top
    // command. It falls back to the bare word when the stack has nothing to take back.
    m_undo->setText(stack.canUndo() ? QStringLiteral("Ångra: ") + stack.undoText()
                                    : QStringLiteral("Ångra"));
    m_redo->setText(stack.canRedo() ? QStringLiteral("Gör om: ") + stack.redoText()
                                    : QStringLiteral("Gör om"));
    // Enabled even when there is nothing: the key then says so instead of doing nothing.
    m_undo->setEnabled(true);
    m_redo->setEnabled(true);
}

bool TUndoActions::mayChange()
{
    if (m_session.state().EditMode())
        return true;
    // Passes if edit mode is already on. Otherwise it passes only when the callback is set,
    // reports success, and the session really is in edit mode afterwards.
    return enterEditMode && enterEditMode() && m_session.state().EditMode();
}

void TUndoActions::undo()
{
    step(true);
}

void TUndoActions::redo()
{
    step(false);
}

void TUndoActions::step(bool back)
{
    const QUndoStack &stack = m_commands.undoStack();
    // Checked before mayChange, so an empty stack gives its message without switching into edit
    // mode.
    if (back ? !stack.canUndo() : !stack.canRedo()) {
        ShowMessage(back ? QStringLiteral("Det finns inget att ångra.")
                         : QStringLiteral("Det finns inget att göra om."));
        return;
    }
    if (!mayChange())
        return;
    // The window shows the tree as it is now, also when the save after the step failed.
    struct Shown {
        const std::function<void()> &shown;
        ~Shown()
        {
            if (shown)
                shown();
        }
    } afterwards{shown};
    back ? m_commands.undo() : m_commands.redo();
}

void TUndoActions::clearKeptAside()
{
    const QStringList names = m_commands.keptAside();
    if (names.isEmpty()) {
        ShowMessage(QStringLiteral("Det finns inga borttagna personer sparade."));
        return;
    }
    if (!mayChange())
        return;
    QString list = names.join(QStringLiteral(", "));
    // A 130-character list is cut to its first 117 characters plus the ellipsis, 118 in all.
    if (list.size() > 120)
        list = list.left(117) + QStringLiteral("…");
    if (!AskYesNo(QStringLiteral("Ta bort för gott det som är borttaget?\n\r") + list +
                      // Undo steps back in order: what came before a removal needs it back.
                      QStringLiteral("\n\rDet går inte att ångra sedan, och inte heller "
                                     "något som gjordes före det."),
                  0))
        return;
    m_commands.clearKeptAside();
    update();
    ShowMessage(QStringLiteral("Det borttagna är nu borta för gott."));
}
