/*
 * Holds the main window's chosen node, modes and anniversary, and derives every folder, heading
 * and NodeContext from them. The chosen node's number gives NodeFolder; the anniversary index
 * gives AnniversaryFolder and PictureFolder under it. Context copies all of these at once for a
 * window.
 */
#include "MainState.h"

#include "Names.h"
#include "TreeStore.h"

namespace kv
{

MainState::MainState(const QString &programFolder, const QString &ownerFirstName,
                     const QString &ownerFullName)
    : m_programFolder(programFolder), m_ownerFirstName(ownerFirstName),
      m_ownerFullName(ownerFullName)
{
    // The state starts with the owner's first name as the current name, together with its
    // genitive.
    SetCurrentName(ownerFirstName);
}

QString MainState::DataFolder() const
{
    return DataFolderOf(m_programFolder);
}

void MainState::BeginFirstStart()
{
    m_firstStart = true;
    m_editMode = true;
    m_countsStep = true;
    m_nodeIndex = 0;
    m_nodeKind = 0;
    m_treeChanged = true;
}

QString MainState::NodeFolder() const
{
    return NodeFolderOf(DataFolder(), m_nodeNumber);
}

QString MainState::PortraitFile() const
{
    // The portrait is named by the node number inside its folder: node 12 gives Nod12/12.jpg.
    return NodeFolder() + QStringLiteral("/%1.jpg").arg(m_nodeNumber);
}

void MainState::ChooseNode(int position, int imageIndex)
{
    const NodeId id = SplitImageIndex(imageIndex);
    // Another person's anniversaries are never offered for this one.
    if (position != m_nodeIndex || id.number != m_nodeNumber)
        m_anniversaries = AnniversaryList();
    m_nodeIndex = position;
    m_nodeKind = id.kind;
    m_nodeNumber = id.number;
    // Every choice starts on the general anniversary.
    m_anniversaryIndex = 0;
}

void MainState::MoveChosenNode(int position)
{
    if (position >= 0)
        m_nodeIndex = position;
}

void MainState::SetCurrentName(const QString &name)
{
    m_name = name;
    m_genitive = MakeGenitive(name);
}

void MainState::ChooseRoot(int rootImageIndex, const QString &rootName)
{
    ChooseNode(0, rootImageIndex);
    SetCurrentName(rootName);
}

void MainState::ChooseAnniversary(int index)
{
    // Held to 0..29, the rows that a list of MaxTitles can show.
    m_anniversaryIndex = qBound(0, index, AnniversaryList::MaxTitles - 1);
}

QString MainState::AnniversaryFolder() const
{
    return AnniversaryFolderOf(NodeFolder(), m_anniversaryIndex);
}

QString MainState::PictureFolder() const
{
    return AnniversaryFolder() + QStringLiteral("/Bilder");
}

QString MainState::AnniversaryHeading() const
{
    if (m_anniversaryIndex <= 0)
        return QStringLiteral("Allmänna texter om ") + m_name;
    const QString title = m_anniversaries.title(m_anniversaryIndex + 1);
    return QString(title + QStringLiteral(" \\ ")).left(53) + m_name;
}

NodeContext MainState::Context() const
{
    NodeContext c;
    c.programFolder = m_programFolder;
    c.dataFolder = DataFolder();
    c.nodeFolder = NodeFolder();
    c.anniversaryFolder = AnniversaryFolder();
    c.nodeNumber = m_nodeNumber;
    c.nodeKind = m_nodeKind;
    c.anniversaryIndex = m_anniversaryIndex;
    c.name = m_name;
    c.nameGenitive = m_genitive;
    c.fullName = CardName();
    c.anniversaryTitle =
        m_anniversaryIndex > 0 ? m_anniversaries.title(m_anniversaryIndex + 1) : QString();
    return c;
}

} // namespace kv
