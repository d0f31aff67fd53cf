#pragma once
// The run-time state of the main window, without widgets: edit mode, whether the tree has
// changed, the chosen node with its names and folders and the current anniversary. Each
// change goes through a rule here, so the window's parts cannot leave the state half-set (a
// node number without its folder, an anniversary index without its folder). Menus, help
// contexts and positions are the window's own.

#include "AnniversaryList.h"
#include "NodeContext.h"

#include <QString>

namespace kv
{

class MainState
{
public:
    MainState() = default;
    MainState(const QString &programFolder, const QString &ownerFirstName,
              const QString &ownerFullName);

    // The installation.
    QString ProgramFolder() const { return m_programFolder; }
    QString DataFolder() const;
    QString OwnerFirstName() const { return m_ownerFirstName; }
    QString OwnerFullName() const { return m_ownerFullName; }
    void SetOwnerNames(const QString &firstName, const QString &fullName)
    {
        m_ownerFirstName = firstName;
        m_ownerFullName = fullName;
    }

    // Modes.
    bool EditMode() const { return m_editMode; }
    void EnterEditMode() { m_editMode = true; }
    void LeaveEditMode() { m_editMode = false; }
    bool TreeChanged() const { return m_treeChanged; }
    void MarkTreeChanged() { m_treeChanged = true; }
    void TreeSaved() { m_treeChanged = false; }
    bool FirstStart() const { return m_firstStart; }
    // A new installation: the root is chosen, edit mode is on and the counts form comes
    // first; the new tree is written even if nothing else is entered.
    void BeginFirstStart();
    bool CountsStep() const { return m_countsStep; }
    void SetCountsStep(bool on) { m_countsStep = on; }

    // The chosen person (the root included). A heading is never chosen: the card, the menus
    // and every folder derived here always belong to the person whose name is shown.
    int CurrentNodeIndex() const { return m_nodeIndex; }
    int NodeKind() const { return m_nodeKind; }
    int NodeNumber() const { return m_nodeNumber; }
    QString CurrentName() const { return m_name; }
    QString CurrentNameGenitive() const { return m_genitive; }
    QString NodeFolder() const;
    QString PortraitFile() const;
    // Chooses the node at tree position `position` with its image index; the anniversary
    // goes back to the general one.
    void ChooseNode(int position, int imageIndex);
    void SetCurrentName(const QString &name);
    // The chosen person stands at another tree position after relatives were added before
    // him; he stays chosen, with his anniversary.
    void MoveChosenNode(int position);
    // Back to the root after a removal or at start.
    void ChooseRoot(int rootImageIndex, const QString &rootName);
    // The card of the root shows the owner's full name; others their own.
    QString CardName() const { return m_nodeIndex == 0 ? m_ownerFullName : m_name; }

    // The anniversaries of the chosen person.
    int AnniversaryIndex() const { return m_anniversaryIndex; }
    void ChooseAnniversary(int index);
    QString AnniversaryFolder() const;
    QString PictureFolder() const;
    const AnniversaryList &Anniversaries() const { return m_anniversaries; }
    void SetAnniversaries(const AnniversaryList &list) { m_anniversaries = list; }
    int AnniversaryCount() const { return m_anniversaries.count(); }
    // "Allmänna texter om Anna" or "<title> \ Anna": the heading of the texts.
    QString AnniversaryHeading() const;

    // What a window opened for the chosen person gets.
    NodeContext Context() const;

private:
    QString m_programFolder;
    QString m_ownerFirstName;
    QString m_ownerFullName;
    bool m_editMode = false;
    bool m_treeChanged = false;
    bool m_firstStart = false;
    bool m_countsStep = false;
    int m_nodeIndex = 0;
    int m_nodeKind = 0;
    int m_nodeNumber = 0;
    QString m_name;
    QString m_genitive;
    int m_anniversaryIndex = 0;
    AnniversaryList m_anniversaries;
};

} // namespace kv
