// Start-up and closing of the main window: the program folder, old copies left by the
// updater, the data folder, loading the tree or the very first start, the layout, and
// saving at close.

#include "Backup.h"
#include "Guarded.h"
#include "Names.h"
#include "OldCopy.h"
#include "PictureStrip.h"
#include "PrintTree.h"
#include "Scramble.h"
#include "THform.h"
#include "Win1252.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>

void THform::FormCreate()
{
    m_state = kv::MainState(QDir::currentPath(), m_state.OwnerFirstName(), m_state.OwnerFullName());
    // "Hjälp tryck F1" stays in the menu: without the help file it says so.
    m_tree.ReservedByte = 0;
    m_state.SetHelp(kv::HelpContext::NormalView);
    DeleteOldCopies();
    m_tree.clear();
    m_pictureTextBuffer = QByteArray(PictureTextBufferSize, '\0');
}

void THform::DeleteOldCopies()
{
    // The updater keeps each replaced file under its old-copy name until this start; one
    // that a killed update left without its file is put back instead.
    kv::RepairInstallation(m_state.ProgramFolder(), kv::InstallationFileNames());
}

void THform::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    QTimer::singleShot(0, this, &THform::FormActivate);
}

void THform::FormShow()
{
    // Maximised: also where no window manager maximises it for us.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    Backup1->setEnabled(false);
    m_state.SetCountsStep(false);
    m_state.ChooseRoot(0, m_state.OwnerFirstName());
    setWindowTitle(m_state.CurrentNameGenitive() + QLatin1String(FormCaption));

    RunGuarded([this] {
        const QString oldLayout = QDir(m_state.ProgramFolder()).filePath(QStringLiteral("data"));
        if (QFileInfo(oldLayout).isDir()) {
            ShowMessage(QStringLiteral("På grund av felprogrammering så måste du börja om\n\r"
                                       "Men det har jag också fått göra ! Skit !"));
            kv::DeleteFolderContents(oldLayout);
            QDir().rmdir(oldLayout);
        }

        const QString data = m_state.DataFolder();
        kv::EnsureFolder(data);
        // Every path is built from the data folder; the current folder is set only for
        // outside programs that expect it.
        QDir::setCurrent(data);
        m_tree.setDataFolder(data);
        // A printout that was cut short left the tree store aside: put it back first.
        kv::RestoreTreeStoreAfterPrintout(data);
        kv::EnsureFolder(m_state.NodeFolder());
        kv::EnsureFolder(m_state.AnniversaryFolder());

        // What the load found (damaged files kept aside, data without a tree) is said at
        // once, before anything is written.
        bool loaded = false;
        try {
            loaded = m_tree.LoadTree(m_state.CurrentName());
        } catch (...) {
            showNotices();
            throw;
        }
        showNotices();
        if (loaded)
            m_state.LeaveEditMode();
        else
            firstStart();
        TreeView1->expandAll();
        Hlplabel->hide();
    });
}

void THform::firstStart()
{
    m_tree.StoredPassword = kv::ScrambleText(kv::toWin1252(m_state.OwnerFirstName()));
    ShowMessage(QStringLiteral("Eftersom det är första gången så är \n\r"
                               "ett lösenord inlagt för att uppdatera.\n\r") +
                QStringLiteral("Lösenordet är ditt förnamn \"") + m_state.OwnerFirstName() +
                QStringLiteral("\"") + QStringLiteral("\n\r") +
                QStringLiteral("Du är redan inne i uppdateringar så just nu") +
                QStringLiteral("\n\r") + QStringLiteral("behövs inte lösenordet."));
    kv::OfferDecoderInstall(m_state.ProgramFolder(), this);
    m_state.BeginFirstStart();
    Backup1->setEnabled(true);
    m_tree.EnsureRootNode(m_state.CurrentName());
}

void THform::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    RunGuarded([this] {
        ArrangeMainWindow();
        if (m_state.FirstStart()) {
            // A new installation begins with entering the owner's relatives.
            ShowCountsForm();
        } else {
            m_state.ChooseAnniversary(0);
            LoadAnniversaries(false);
            ShowAnniversaryMedia();
            ShowClickMenu(kv::MenuMode::Anniversaries);
            // The chooser is built only now, so the root's films and sounds are offered
            // here; the strict order would show them first after a click.
            ShowMediaButtons();
        }
    });
    repaint();
}

void THform::ArrangeMainWindow()
{
    layoutViews();
    RView->hide();
    Textlabel->hide();
    TreeView1->expandAll();
    TreeView1->scrollToTop();
    selectRoot();
}

void THform::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A window that the user makes smaller or larger keeps its views inside it.
    if (m_activated)
        layoutViews();
}

void THform::layoutViews()
{
    const QWidget *client = centralWidget();
    const int clientWidth = client->width();
    const int clientHeight = client->height();

    TreeView1->resize(TreeView1->width(), clientHeight - TreeView1->y() - 20);

    RView->setGeometry(RView->x(), TreeView1->y(), clientWidth - RView->x() - 10,
                       clientHeight / 2 - TreeView1->y() - 20);
    Textlabel->move(RView->x(), Textlabel->y());

    const int pictureTop = RView->y() + RView->height() + 70;
    const QRect tree = TreeView1->geometry();
    RVBild->setGeometry(RView->x(), pictureTop, RView->width(),
                        tree.y() + tree.height() - pictureTop);
    Bildlabel->move(RVBild->x(), RVBild->y() - 20);
    BildtextL->move(RVBild->x(), RVBild->y() - 50);
}

void THform::selectRoot()
{
    m_state.ChooseNode(0, kv::FamilyTree::imageIndexOf(m_tree.nodeAt(0)));
    if (QStandardItem *root = m_tree.nodeAt(0))
        TreeView1->setCurrentIndex(root->index());
}

void THform::SaveTree()
{
    TreeView1->hide();
    try {
        m_tree.SaveTree();
    } catch (...) {
        TreeView1->show();
        showNotices();
        throw;
    }
    TreeView1->show();
    m_state.TreeSaved();
    showNotices();
}

void THform::showNotices()
{
    for (const QString &notice : m_tree.takeNotices())
        ShowMessage(notice);
}

bool THform::FormCloseQuery()
{
    if (!savePending())
        return false; // the window stays open; the next close saves again
    m_pictureTextBuffer.clear();
    return true;
}

void THform::closeEvent(QCloseEvent *event)
{
    if (m_closing || FormCloseQuery()) {
        m_closing = true;
        event->accept();
    } else {
        event->ignore();
    }
}
