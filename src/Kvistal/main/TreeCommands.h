#pragma once
// The one way to change the family's tree: adding, renaming and removing relatives, the
// details of a person, the password and the anniversary titles. Each command changes the
// tree, writes it to disk at once and tells the session; the edits that can be taken back
// stand on an undo stack. Widget-free: tests drive it with a session alone.

#include "Relatives.h"

#include <QObject>
#include <QStringList>
#include <QUndoStack>

class TSession;

class TTreeCommands : public QObject
{
    Q_OBJECT

public:
    explicit TTreeCommands(TSession &session, QObject *parent = nullptr);

    QUndoStack &undoStack() { return m_stack; }

    // The chosen person's details and the relatives named in `names`. The chosen person
    // stays chosen where relatives were entered before him. What was added is told in
    // `result`, also when the save afterwards fails.
    // A `newName` that is not empty renames the chosen person (not the root: the root is the
    // owner, renamed by renameOwner).
    void saveDetails(const kv::PersonDetails &details, const QList<kv::NameField> &names,
                     int childCount, int siblingCount, kv::SaveDetailsResult *result,
                     const QString &newName = QString());
    // The owner's first name (the root's name in the tree) and full name (on the root's card).
    // Told by ownerNamesChanged, also when undone, so that the settings follow.
    void renameOwner(const QString &firstName, const QString &fullName);
    // Removes the chosen person (never the root) and chooses the root. The persons'
    // folders and the removed part of the tree are kept aside, so that an undo puts them
    // back whole, also after a restart.
    void removePerson(bool withOwnParents, bool *parentsLeft);
    // The password in force from now on (scrambled); never taken back by an undo.
    void setPassword(const QByteArray &scrambled);
    // The chosen person's anniversary titles (the list file); lines beyond the titles
    // shown are `kept`.
    void saveAnniversaries(const QStringList &titles, const QStringList &kept);

    // Writes what is not on disk yet (false when nothing was pending or it was written).
    // Throws kv::DataError when a write failed; the change stays, marked as not saved.
    void save();

    // Takes back or does again the last edit; the tree is saved and the session told.
    // Throws kv::DataError when the save after it failed.
    void undo();
    void redo();

    // After the tree was loaded: the removals kept aside by earlier runs can be taken back,
    // the newest first, and their numbers are given to nobody else. A removal stopped before
    // the tree was saved gets its folders back at once; what could not be put back is
    // returned as a message (empty: nothing to say).
    QString treeLoaded();
    // The persons kept aside by removals (names, newest last).
    QStringList keptAside() const;
    // Deletes what removals kept aside, for good; those removals can no longer be taken
    // back. Throws kv::DataError when something could not be deleted.
    void clearKeptAside();

Q_SIGNALS:
    void saved(); // the tree's files on disk hold the tree as it is now
    void ownerNamesChanged(const QString &firstName, const QString &fullName);

private:
    class SnapshotCommand;
    class TitlesCommand;
    class RemoveCommand;
    class OwnerCommand;
    void push(QUndoCommand *command);
    void apply(const kv::FamilyTree::Snapshot &snapshot, int chosenNumber);
    void saveNow();
    void saveAfterStep(); // a failure is thrown by undo() or redo() afterwards
    void applyOwner(const QStringList &names);
    static int positionOfNumber(const kv::FamilyTree &tree, int number);
    void rethrowPending();

    TSession &m_session;
    QUndoStack m_stack;
    QString m_pendingError; // a failed save inside an undo or a redo
};
