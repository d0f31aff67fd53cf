// Where the main window hands over to the program's other windows. Each of them lives in the
// folder of its area and gets what it needs as a value (kv::NodeContext) and, where it
// changes the family's data, a callback; none of them sees the main window.

#include "Guarded.h"
#include "PrintTree.h"
#include "THform.h"

#include <QAction>

void THform::connectOtherWindows()
{
    connect(TreeUtskr, &QAction::triggered, this, [this] {
        // The printout reads the tree as it is on disk: what was entered is saved first.
        if (m_state.TreeChanged() && !RunGuarded([this] { SaveTree(); }))
            return;
        kv::PrintTree(m_tree, this);
    });
}
