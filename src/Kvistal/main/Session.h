#pragma once
// The one session of the main window: the family's tree, the chosen person, the current
// anniversary, edit mode and whether the tree has changed. The panels read it and follow
// its signals; a panel never tells another panel what to show. The rules of each change
// live in the widget-free kv::MainState.

#include "MainState.h"
#include "TreeStore.h"

#include <QObject>

class TSession : public QObject
{
    Q_OBJECT

public:
    TSession(const QString &programFolder, const QString &ownerFirstName,
             const QString &ownerFullName, QObject *parent = nullptr);

    const kv::MainState &state() const { return m_state; }
    kv::FamilyTree &tree() { return m_tree; }
    const kv::FamilyTree &tree() const { return m_tree; }
    kv::NodeContext context() const { return m_state.Context(); }

    // Starts afresh in the program folder (a new start of the window).
    void reset(const QString &programFolder);

    // The person at tree position `position`; a heading is never chosen (false).
    bool chooseNode(int position);
    void chooseRoot();
    // The chosen person stands at another position after relatives were added before him.
    void followChosenNode(const QStandardItem *person);
    void chooseAnniversary(int index);
    // The chosen person's anniversaries as the list file has them now.
    void reloadAnniversaries();
    void setAnniversaries(const kv::AnniversaryList &list);

    void setEditMode(bool on);
    void beginFirstStart();
    void setCountsStep(bool on) { m_state.SetCountsStep(on); }

    // The owner's names (the root's name is the first name).
    void setOwnerNames(const QString &firstName, const QString &fullName)
    {
        m_state.SetOwnerNames(firstName, fullName);
    }

    void markTreeChanged();
    void treeSaved() { m_state.TreeSaved(); }

Q_SIGNALS:
    void nodeChosen();        // another person (or the same one anew)
    void anniversaryChosen(); // the current anniversary or the list of them
    void editModeChanged(bool on);
    void treeChanged(); // persons, names, details or the password changed

private:
    kv::MainState m_state;
    kv::FamilyTree m_tree;
};
