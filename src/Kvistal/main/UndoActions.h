#pragma once
// "Ångra" (Ctrl+Z), "Gör om" (Ctrl+Y) and "Töm det borttagna" in the main menu: the tree
// commands' undo stack as the user sees it. Each needs edit mode, as every change of the
// tree does; what the window shows afterwards is the frame's `shown` hook.

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TSession;
class TTreeCommands;

class TUndoActions : public QObject
{
    Q_OBJECT

public:
    TUndoActions(TSession &session, TTreeCommands &commands, QMenu *menu, QWidget *window);

    // The window shows the tree and the chosen person anew after an undo or a redo.
    std::function<void()> shown;
    // Asks for the password when not in edit mode; false when the user did not give it.
    std::function<bool()> enterEditMode;

    void undo();
    void redo();
    void clearKeptAside();

private:
    void update();
    bool mayChange();
    void step(bool back); // an undo, or a redo

    TSession &m_session;
    TTreeCommands &m_commands;
    QAction *m_undo;
    QAction *m_redo;
    QAction *m_clear;
};
