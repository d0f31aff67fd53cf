// Where the main window hands over to the program's other windows. Each of them lives in the
// folder of its area and gets what it needs as a value (kv::NodeContext) and, where it
// changes the family's data, a callback; none of them sees the main window.

#include "Backup.h"
#include "ExportGedcom.h"
#include "ExportWeb.h"
#include "FilmLj.h"
#include "Guarded.h"
#include "HelpWindow.h"
#include "MediaLists.h"
#include "PrintTree.h"
#include "THform.h"
#include "bildjobb.h"
#include "sidunit.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeView>

void THform::connectOtherWindows()
{
    connect(TreeUtskr, &QAction::triggered, this, [this] {
        // The printout reads the tree as it is on disk: what was entered is saved first.
        if (!savePending())
            return;
        kv::PrintTree(m_tree, this);
    });
    connect(Backup1, &QAction::triggered, this, [this] {
        // The archive holds the data as it is on disk after what was entered is saved.
        kv::RunBackup(m_state.ProgramFolder(), this, [this] { return savePending(); });
    });
    connect(InstLav, &QAction::triggered, this,
            [this] { kv::OfferDecoderInstall(m_state.ProgramFolder(), this); });
    // The family to another family-tree program: in view and in edit mode.
    QAction *exportGedcom = Meny->addAction(QStringLiteral("Exportera släkten (GEDCOM)"));
    exportGedcom->setObjectName(QStringLiteral("ExportGedcom1"));
    connect(exportGedcom, &QAction::triggered, this, [this] {
        ExportFamilyDialog(this, m_state.ProgramFolder(),
                           InstallSettings{m_state.OwnerFirstName(), m_state.OwnerFullName(),
                                           m_updateFolderAddress},
                           &m_tree);
    });
    AddPublishWebAlbumItem(Meny, this, [this] {
        return WebAlbumSource{m_state.ProgramFolder(), m_state.OwnerFirstName(),
                              m_state.OwnerFullName(), &m_tree};
    });
    connect(Hjlp1, &QAction::triggered, this,
            [this] { ShowProgramHelp(m_state.ProgramFolder(), int(m_state.Help()), this); });
    connect(Allmnt1, &QAction::triggered, this,
            [this] { Allmnt1Click(TreeView1->x() + TreeView1->width() + 10, 40); });

    // Films and sounds: the lists handle their own buttons, the list view and its keys.
    MediaListWidgets widgets{SGrid, Loadfilm,  Loadljud, Hlplabel,       Texten,
                             Mbild, TreeView1, RView,    centralWidget()};
    MediaListHooks hooks;
    hooks.editMode = [this] { return m_state.EditMode(); };
    hooks.clearClickMenu = [this] { ClearClickMenu(); };
    hooks.showClickMenu = [this](int mode) { ShowClickMenu(kv::MenuMode(mode)); };
    hooks.endPicturePageRequest = [this] { m_state.SetPicturePageRequest(false); };
    m_mediaLists = new TMediaLists(
        widgets, hooks, [this] { m_state.MarkTreeChanged(); }, this);
}

void THform::ShowMediaButtons()
{
    m_mediaLists->setContext(m_state.Context());
    m_mediaLists->ShowMediaButtons();
}

void THform::OpenMediaList(kv::MediaKind kind)
{
    m_mediaLists->setContext(m_state.Context());
    m_mediaLists->OpenMediaList(kind);
}

bool THform::savePending()
{
    return !m_state.TreeChanged() || RunGuarded([this] { SaveTree(); });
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
