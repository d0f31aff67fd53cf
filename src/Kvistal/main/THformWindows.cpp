// Where the main window hands over to the program's other windows. Each of them lives in the
// folder of its area and gets what it needs as a value (kv::NodeContext) and, where it
// changes the family's data, a callback; none of them sees the main window.

#include "Backup.h"
#include "Guarded.h"
#include "PrintTree.h"
#include "THform.h"
#include "bildjobb.h"
#include "sidunit.h"

#include <QAction>

void THform::connectOtherWindows()
{
    connect(TreeUtskr, &QAction::triggered, this, [this] {
        // The printout reads the tree as it is on disk: what was entered is saved first.
        if (m_state.TreeChanged() && !RunGuarded([this] { SaveTree(); }))
            return;
        kv::PrintTree(m_tree, this);
    });
    connect(Backup1, &QAction::triggered, this, [this] {
        // The archive holds the data as it is on disk after what was entered is saved.
        kv::RunBackup(m_state.ProgramFolder(), this, [this] {
            return !m_state.TreeChanged() || RunGuarded([this] { SaveTree(); });
        });
    });
    connect(InstLav, &QAction::triggered, this,
            [this] { kv::OfferDecoderInstall(m_state.ProgramFolder(), this); });
}

void THform::CropPortrait()
{
    ::CropPortrait(m_state.Context(), this);
}

void THform::OpenPicturePage()
{
    m_state.SetPicturePageRequest(false);
    ::OpenPicturePage(m_state.Context(), [this] { m_state.MarkTreeChanged(); });
    LoadPictureTexts(); // the page wrote its own texts
}
