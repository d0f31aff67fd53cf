#include "TreeCommands.h"

#include "DataFolder.h"
#include "KeptAside.h"
#include "Session.h"
#include "TreeStore.h"

// An edit of the tree's nodes, details and numbers, taken back by putting the tree as it
// was before it.
class TTreeCommands::SnapshotCommand : public QUndoCommand
{
public:
    SnapshotCommand(TTreeCommands &owner, const QString &text, kv::FamilyTree::Snapshot before,
                    kv::FamilyTree::Snapshot after, int chosenNumber)
        : QUndoCommand(text), m_owner(owner), m_before(std::move(before)),
          m_after(std::move(after)), m_chosenNumber(chosenNumber)
    {
    }
    void redo() override
    {
        if (m_done) // the edit itself was made before the command was pushed
            m_owner.apply(m_after, m_chosenNumber);
        m_done = true;
    }
    void undo() override { m_owner.apply(m_before, m_chosenNumber); }

private:
    TTreeCommands &m_owner;
    kv::FamilyTree::Snapshot m_before;
    kv::FamilyTree::Snapshot m_after;
    int m_chosenNumber;
    bool m_done = false;
};

// The titles of one person's anniversaries, taken back by writing the list as it was.
class TTreeCommands::TitlesCommand : public QUndoCommand
{
public:
    TitlesCommand(TTreeCommands &owner, QString nodeFolder, QStringList before, QStringList after)
        : QUndoCommand(QStringLiteral("Bemärkelsedagar")), m_owner(owner),
          m_nodeFolder(std::move(nodeFolder)), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }
    void redo() override
    {
        if (m_done)
            write(m_after);
        m_done = true;
    }
    void undo() override { write(m_before); }

private:
    void write(const QStringList &lines)
    {
        try {
            kv::AnniversaryList::Save(m_nodeFolder, lines, QStringList());
        } catch (const kv::DataError &error) {
            m_owner.m_pendingError = error.message();
        }
        if (m_owner.m_session.state().NodeFolder() == m_nodeFolder)
            m_owner.m_session.reloadAnniversaries();
        Q_EMIT m_owner.m_session.anniversaryChosen();
    }

    TTreeCommands &m_owner;
    QString m_nodeFolder;
    QStringList m_before;
    QStringList m_after;
    bool m_done = false;
};

// A removal, taken back by putting the kept-aside part of the tree and its folders back.
class TTreeCommands::RemoveCommand : public QUndoCommand
{
public:
    RemoveCommand(TTreeCommands &owner, kv::Removal removal)
        : QUndoCommand(QStringLiteral("Ta bort ") + removal.name), m_owner(owner),
          m_removal(std::move(removal))
    {
    }
    void redo() override
    {
        if (!m_done) { // the removal itself was made before the command was pushed
            m_done = true;
            return;
        }
        TSession &session = m_owner.m_session;
        kv::FamilyTree &tree = session.tree();
        const int position = positionOfNumber(tree, removedNumber());
        if (position <= 0)
            return;
        try {
            m_removal = kv::RemoveKeepingAside(tree, position, session.state().DataFolder(),
                                               nullptr, m_removal.withOwnParents);
        } catch (const kv::DataError &error) {
            m_owner.m_pendingError = error.message();
            return;
        }
        session.chooseRoot();
        m_owner.saveAfterStep();
    }
    void undo() override
    {
        TSession &session = m_owner.m_session;
        kv::FamilyTree &tree = session.tree();
        try {
            kv::PutBack(tree, m_removal, session.state().DataFolder());
        } catch (const kv::DataError &error) {
            m_owner.m_pendingError = error.message();
        }
        const int position = positionOfNumber(tree, removedNumber());
        if (position < 0 || !session.chooseNode(position))
            session.chooseRoot();
        m_owner.saveAfterStep();
    }
    const kv::Removal &removal() const { return m_removal; }

private:
    int removedNumber() const
    {
        const QList<kv::FamilyTree::Snapshot::Node> &nodes = m_removal.pieces.first().nodes;
        // The person removed is the first person of the first part taken.
        for (const auto &n : nodes) {
            const kv::NodeId id = kv::SplitImageIndex(n.imageIndex);
            if (id.kind > 0)
                return id.number;
        }
        return -1;
    }

    TTreeCommands &m_owner;
    kv::Removal m_removal;
    bool m_done = false;
};

// The owner's names with the root's name in the tree.
class TTreeCommands::OwnerCommand : public QUndoCommand
{
public:
    OwnerCommand(TTreeCommands &owner, QStringList before, QStringList after)
        : QUndoCommand(QStringLiteral("Ägarens namn")), m_owner(owner), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }
    void redo() override { m_owner.applyOwner(m_after); }
    void undo() override { m_owner.applyOwner(m_before); }

private:
    TTreeCommands &m_owner;
    QStringList m_before;
    QStringList m_after;
};

void TTreeCommands::renameOwner(const QString &firstName, const QString &fullName)
{
    const kv::MainState &state = m_session.state();
    const QStringList before{state.OwnerFirstName(), state.OwnerFullName()};
    const QStringList after{firstName.trimmed(), fullName.trimmed()};
    if (before == after)
        return;
    m_stack.push(new OwnerCommand(*this, before, after));
    rethrowPending();
}

void TTreeCommands::applyOwner(const QStringList &names)
{
    m_session.setOwnerNames(names.value(0), names.value(1));
    if (QStandardItem *root = m_session.tree().nodeAt(0))
        root->setText(names.value(0));
    if (m_session.state().CurrentNodeIndex() == 0)
        m_session.chooseRoot();
    Q_EMIT ownerNamesChanged(names.value(0), names.value(1));
    saveAfterStep();
}

int TTreeCommands::positionOfNumber(const kv::FamilyTree &tree, int number)
{
    const QList<QStandardItem *> nodes = tree.nodesInOrder();
    for (int i = 0; i < nodes.size(); ++i) {
        const kv::NodeId id = kv::SplitImageIndex(kv::FamilyTree::imageIndexOf(nodes[i]));
        if (id.kind > 0 && id.number == number)
            return i;
    }
    return -1;
}

TTreeCommands::TTreeCommands(TSession &session, QObject *parent)
    : QObject(parent), m_session(session)
{
    setObjectName(QStringLiteral("TreeCommands"));
}

void TTreeCommands::saveDetails(const kv::PersonDetails &details, const QList<kv::NameField> &names,
                                int childCount, int siblingCount, kv::SaveDetailsResult *result,
                                const QString &newName)
{
    kv::FamilyTree &tree = m_session.tree();
    const int position = m_session.state().CurrentNodeIndex();
    QStandardItem *person = tree.nodeAt(position);
    const QString name = newName.trimmed();
    // The root's name is the owner's first name: renamed with the settings, as one step.
    const bool owner =
        position == 0 && !name.isEmpty() && name != m_session.state().OwnerFirstName();
    if (owner) {
        m_stack.beginMacro(QStringLiteral("Uppgifter om ") + name);
        renameOwner(name, m_session.state().OwnerFullName());
    }
    kv::FamilyTree::Snapshot before = tree.snapshot();
    if (person && position > 0 && !name.isEmpty() && name != person->text()) {
        person->setText(name);
        m_session.chooseNode(position); // the card and the menus show the new name
    }
    *result = kv::SaveDetails(tree, position, details, names, childCount, siblingCount);
    // A mother or father is entered under the node before the person, which may move him.
    m_session.followChosenNode(person);
    push(new SnapshotCommand(*this,
                             QStringLiteral("Uppgifter om ") + m_session.state().CurrentName(),
                             std::move(before), tree.snapshot(), m_session.state().NodeNumber()));
    if (owner)
        m_stack.endMacro();
}

void TTreeCommands::removePerson(bool withOwnParents, bool *parentsLeft)
{
    kv::FamilyTree &tree = m_session.tree();
    const int position = m_session.state().CurrentNodeIndex();
    if (position <= 0)
        return;
    kv::Removal removal = kv::RemoveKeepingAside(tree, position, m_session.state().DataFolder(),
                                                 parentsLeft, withOwnParents);
    m_session.chooseRoot();
    push(new RemoveCommand(*this, std::move(removal)));
}

QString TTreeCommands::treeLoaded()
{
    m_stack.clear();
    const QString dataFolder = m_session.state().DataFolder();
    kv::FamilyTree &tree = m_session.tree();
    tree.HeldNumbers = kv::HeldNumbers(dataFolder);
    QString problem;
    for (kv::Removal &removal : kv::KeptRemovals(dataFolder)) {
        // Stopped after its folders moved but before the tree was saved: the persons are
        // still in the tree, so their folders go straight back where they belong.
        if (kv::RemovalCutShort(tree, removal)) {
            try {
                kv::PutBack(tree, removal, dataFolder);
                continue;
            } catch (const kv::DataError &error) {
                problem = error.message(); // what stayed aside can still be put back
            }
        }
        m_stack.push(new RemoveCommand(*this, std::move(removal)));
    }
    return problem;
}

QStringList TTreeCommands::keptAside() const
{
    QStringList names;
    for (const kv::Removal &removal : kv::KeptRemovals(m_session.state().DataFolder()))
        names << removal.name;
    return names;
}

void TTreeCommands::clearKeptAside()
{
    // Every step back past a removal would need what is deleted now.
    m_stack.clear();
    kv::FamilyTree &tree = m_session.tree();
    try {
        kv::ClearKeptAside(m_session.state().DataFolder());
    } catch (...) {
        tree.HeldNumbers = kv::HeldNumbers(m_session.state().DataFolder());
        throw;
    }
    tree.HeldNumbers.clear();
}

void TTreeCommands::setPassword(const QByteArray &scrambled)
{
    m_session.tree().StoredPassword = scrambled;
    saveNow();
}

void TTreeCommands::saveAnniversaries(const QStringList &titles, const QStringList &kept)
{
    const QString folder = m_session.state().NodeFolder();
    const QStringList before = m_session.state().Anniversaries().lines;
    // A folder or file that cannot be written is said by a DataError; nothing is pushed.
    m_session.setAnniversaries(kv::AnniversaryList::Save(folder, titles, kept));
    m_stack.push(new TitlesCommand(*this, folder, before, m_session.state().Anniversaries().lines));
    Q_EMIT m_session.anniversaryChosen();
}

void TTreeCommands::save()
{
    if (m_session.state().TreeChanged())
        saveNow();
}

void TTreeCommands::undo()
{
    m_stack.undo();
    rethrowPending();
}

void TTreeCommands::redo()
{
    m_stack.redo();
    rethrowPending();
}

void TTreeCommands::push(QUndoCommand *command)
{
    m_stack.push(command);
    saveNow();
}

void TTreeCommands::apply(const kv::FamilyTree::Snapshot &snapshot, int chosenNumber)
{
    kv::FamilyTree &tree = m_session.tree();
    const QByteArray password = tree.StoredPassword; // a password set since stays in force
    tree.restore(snapshot);
    tree.StoredPassword = password;
    // The person the edit was about, where he now stands; the root when he is gone.
    const int position = positionOfNumber(tree, chosenNumber);
    if (position < 0 || !m_session.chooseNode(position))
        m_session.chooseRoot();
    saveAfterStep();
}

void TTreeCommands::saveAfterStep()
{
    try {
        saveNow();
    } catch (const kv::DataError &error) {
        m_pendingError = error.message();
    }
}

void TTreeCommands::saveNow()
{
    // What was typed is on disk at once: a crash or a power cut later loses nothing.
    m_session.markTreeChanged();
    m_session.tree().SaveTree();
    m_session.treeSaved();
    Q_EMIT saved();
}

void TTreeCommands::rethrowPending()
{
    if (m_pendingError.isEmpty())
        return;
    const QString message = m_pendingError;
    m_pendingError.clear();
    throw kv::DataError(message);
}
