/*
 * Wraps kv::MainState and the family tree in one QObject. Most change methods forward to MainState
 * and then emit the matching signal, so the panels can follow. reset, followChosenNode and the
 * anniversary setters change state without a signal.
 */
#include "Session.h"

TSession::TSession(const QString &programFolder, const QString &ownerFirstName,
                   const QString &ownerFullName, QObject *parent)
    : QObject(parent), m_state(programFolder, ownerFirstName, ownerFullName)
{
    setObjectName(QStringLiteral("Session"));
}

void TSession::reset(const QString &programFolder)
{
    // Keeps the owner's names, rebuilds the state for the new folder and empties the tree. No
    // signal is sent.
    m_state = kv::MainState(programFolder, m_state.OwnerFirstName(), m_state.OwnerFullName());
    m_tree.clear();
}

bool TSession::chooseNode(int position)
{
    const QStandardItem *node = m_tree.nodeAt(position);
    // An out-of-range position (null node) or a heading (image index 0) leaves the state as it was
    // and sends no signal.
    if (!node || kv::FamilyTree::imageIndexOf(node) == 0)
        return false;
    m_state.ChooseNode(position, kv::FamilyTree::imageIndexOf(node));
    m_state.SetCurrentName(node->text());
    Q_EMIT nodeChosen();
    return true;
}

void TSession::chooseRoot()
{
    const QStandardItem *root = m_tree.nodeAt(0);
    // With an empty tree, the root is chosen by the owner's first name, with image index 0.
    m_state.ChooseRoot(root ? kv::FamilyTree::imageIndexOf(root) : 0,
                       root ? root->text() : m_state.OwnerFirstName());
    Q_EMIT nodeChosen();
}

void TSession::followChosenNode(const QStandardItem *person)
{
    m_state.MoveChosenNode(m_tree.positionOf(person));
}

void TSession::chooseAnniversary(int index)
{
    m_state.ChooseAnniversary(index);
    Q_EMIT anniversaryChosen();
}

void TSession::reloadAnniversaries()
{
    // Emptied before Load runs, so the state holds none of the earlier list while the new one is
    // read.
    m_state.SetAnniversaries(kv::AnniversaryList());
    m_state.SetAnniversaries(
        kv::AnniversaryList::Load(m_state.NodeFolder(), m_state.CurrentName()));
}

void TSession::setAnniversaries(const kv::AnniversaryList &list)
{
    m_state.SetAnniversaries(list);
}

void TSession::setEditMode(bool on)
{
    // No signal when the mode does not change, so repeated calls do not redraw the panels.
    if (on == m_state.EditMode())
        return;
    on ? m_state.EnterEditMode() : m_state.LeaveEditMode();
    Q_EMIT editModeChanged(on);
}

void TSession::beginFirstStart()
{
    m_state.BeginFirstStart();
    // Starts edit mode through BeginFirstStart and signals it without checking the earlier mode.
    Q_EMIT editModeChanged(true);
}

void TSession::markTreeChanged()
{
    m_state.MarkTreeChanged();
    Q_EMIT treeChanged();
}
