#include "THform.h"

#include "AnniversaryPanel.h"
#include "Backup.h"
#include "CardPanel.h"
#include "ClickMenuPanel.h"
#include "DataFolder.h"
#include "DetailFormsPanel.h"
#include "ExportGedcom.h"
#include "ExportWeb.h"
#include "FilmLj.h"
#include "FindPerson.h"
#include "Guarded.h"
#include "HelpWindow.h"
#include "InstallPaths.h"
#include "KvWidgets.h"
#include "Launch.h"
#include "MediaLists.h"
#include "Names.h"
#include "OldCopy.h"
#include "OwnerNames.h"
#include "PrintTree.h"
#include "Scramble.h"
#include "Teardown.h"
#include "TreeCommands.h"
#include "TreeKeys.h"
#include "TreeViewFit.h"
#include "UndoActions.h"
#include "Win1252.h"
#include "bildjobb.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

namespace
{

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->hide();
    return label;
}

enum class TreeHit { Nothing, Node, ExpandButton };

// Where a point of the tree lies: on a node's text or indentation, on its expand button,
// or beside the text / below the last node.
TreeHit hitTest(const QTreeView *view, const QPoint &pos, QModelIndex *hit)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return TreeHit::Nothing;
    *hit = index;
    const QRect item = view->visualRect(index);
    if (pos.x() < item.left()) {
        const bool onButton =
            pos.x() >= item.left() - view->indentation() && view->model()->hasChildren(index);
        return onButton ? TreeHit::ExpandButton : TreeHit::Node;
    }
    const int textRight =
        item.left() + view->fontMetrics().horizontalAdvance(index.data().toString()) + 6;
    return pos.x() <= textRight ? TreeHit::Node : TreeHit::Nothing;
}

} // namespace

THform::THform(const InstallSettings &settings, QWidget *parent)
    : QMainWindow(parent), m_updateFolderAddress(settings.UpdateFolderAddress)
{
    setObjectName(QStringLiteral("Hform"));
    setWindowTitle(QLatin1String(FormCaption));
    m_session =
        new TSession(QDir::currentPath(), settings.OwnerFirstName, settings.OwnerFullName, this);
    m_commands = new TTreeCommands(*m_session, this);
    buildControls();
    buildMenu();
    connectPanels();
    connectOtherWindows();
    FormCreate();
}

THform::~THform()
{
    DisconnectChildren(this);
}

void THform::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Klient"));
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    TreeView1 = new QTreeView(client);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(8, 40, 305, 473);
    TreeView1->setModel(m_session->tree().model());
    TreeView1->setHeaderHidden(true);
    // The column is as wide as its widest name and scrolls sideways, so that a name deep
    // in the tree can still be read and clicked.
    m_treeFit = new TTreeViewFit(TreeView1);
    TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The chosen person is shown by its colour; no focus frame over it.
    TreeView1->setAllColumnsShowFocus(false);
    TreeView1->setFrameShape(QFrame::Panel);
    TreeView1->setFrameShadow(QFrame::Sunken);
    TreeView1->setLineWidth(2);
    // A click chooses a person; after it the arrow keys choose the next one.
    TreeView1->setFocusPolicy(Qt::ClickFocus);
    QPalette treePalette = TreeView1->palette();
    treePalette.setColor(QPalette::Base, QColor(kvcolor::MoneyGreen));
    treePalette.setColor(QPalette::Highlight, QColor(kvcolor::MoneyGreen));
    treePalette.setColor(QPalette::HighlightedText, Qt::black);
    TreeView1->setPalette(treePalette);
    m_treeDelegate = new TreeNodeDelegate(
        &m_drawingSwitch, [this](const QModelIndex &index) { return isChosenNode(index); },
        TreeView1);
    TreeView1->setItemDelegate(m_treeDelegate);
    TreeView1->viewport()->installEventFilter(this);

    vemdet = new QLabel(QStringLiteral("Klicka på den person  du avser !"), client);
    vemdet->setObjectName(QStringLiteral("vemdet"));
    vemdet->setAutoFillBackground(true);
    vemdet->setGeometry(8, 8, 305, 24);
    SetColours(vemdet, QColor(kvcolor::MoneyGreen));
    {
        QFont f = vemdet->font();
        f.setBold(true);
        vemdet->setFont(f);
    }
    Hlplabel = makeLabel(client, "Hlplabel");
    Loadfilm = makeLabel(client, "Loadfilm", QStringLiteral("Film finns"));
    Loadljud = makeLabel(client, "Loadljud", QStringLiteral("Ljud finns"));

    m_card = new TCardPanel(*m_session, client);
    m_card->roomRight = [this] { return m_anniversary ? m_anniversary->textsLeft() - 5 : 1 << 20; };
    m_card->setCorner(QPoint(cardLeft(), TreeView1->y()));
    m_clickMenu = new TClickMenuPanel(*m_session, client);
    m_forms = new TDetailFormsPanel(*m_session, client);
    m_anniversary = new TAnniversaryPanel(*m_session, *m_commands, client);
    // A picture shown large opens below the instruction line, its caption beside it.
    m_anniversary->setCaptionAnchor(vemdet->geometry());

    SGrid = new QTableWidget(client);
    SGrid->setObjectName(QStringLiteral("SGrid"));
    SGrid->hide();
    m_find = new TFindPersonPanel(*m_session, client);
    m_keys = new TTreeKeys(
        TreeView1, [this] { return m_clickMenu->mode() != kv::MenuMode::MediaEdit; }, this);
}

void THform::buildMenu()
{
    QMenuBar *Mainmeny = menuBar();
    Mainmeny->setObjectName(QStringLiteral("Mainmeny"));

    Meny = Mainmeny->addMenu(QStringLiteral("Meny"));
    Meny->setObjectName(QStringLiteral("Meny"));
    Help = Meny->addMenu(QStringLiteral("Ljud och video"));
    Help->setObjectName(QStringLiteral("Help"));
    Allmnt1 = Help->addAction(QStringLiteral("Allmänt"));
    Allmnt1->setObjectName(QStringLiteral("Allmnt1"));
    InstLav = Help->addAction(DecoderInstallItem);
    InstLav->setObjectName(QStringLiteral("InstLav"));
    Backup1 = Meny->addAction(QStringLiteral("Backup"));
    Backup1->setObjectName(QStringLiteral("Backup1"));
    Backup1->setEnabled(false);
    // The backup copies the whole family: it is for whoever gave the password, and goes
    // again when edit mode ends (it is enabled where edit mode begins).
    connect(m_session, &TSession::editModeChanged, Backup1, [this](bool on) {
        if (!on)
            Backup1->setEnabled(false);
    });
    Bytalsen = Meny->addAction(QStringLiteral("Byta lösenord"));
    Bytalsen->setObjectName(QStringLiteral("Bytalsen"));
    SokPerson1 = Meny->addAction(QStringLiteral("Sök person"));
    SokPerson1->setObjectName(QStringLiteral("SokPerson1"));
    SokPerson1->setShortcut(QKeySequence::Find);
    SokPerson1->setShortcutContext(Qt::WindowShortcut);
    addAction(SokPerson1); // Ctrl+F also while the menu is hidden by a full-size picture
    Uppdateringar = Meny->addAction(QStringLiteral("Sök uppdateringar"));
    Uppdateringar->setObjectName(QStringLiteral("Uppdateringar"));

    Lsenord1 = Mainmeny->addAction(QStringLiteral("Lägg in mer"));
    Lsenord1->setObjectName(QStringLiteral("Lsenord1"));
    TreeUtskr = Mainmeny->addAction(QStringLiteral("Printa ut trädet"));
    TreeUtskr->setObjectName(QStringLiteral("TreeUtskr"));
    // Shown from the start (hidden only while a full-size picture is open), so that a family
    // finds the printout at all.
    Hjlp1 = Mainmeny->addAction(QStringLiteral("Hjälp tryck F1"));
    Hjlp1->setObjectName(QStringLiteral("Hjlp1"));

    m_undo = new TUndoActions(*m_session, *m_commands, Meny, this);
    m_undo->enterEditMode = [this] { return enterEditMode(); };
    m_undo->shown = [this] { showAfterUndo(); };
    AddOwnerNamesItem(Meny, this, *m_session, *m_commands, [this] { return enterEditMode(); });
    connect(m_commands, &TTreeCommands::ownerNamesChanged, this, [this] {
        setWindowTitle(kv::MakeGenitive(State().OwnerFirstName()) + QLatin1String(FormCaption));
        // After the command that changed them has ended (it may be a form's save).
        QTimer::singleShot(0, this, [this] { showAfterUndo(); });
    });

    connect(Lsenord1, &QAction::triggered, this,
            [this] { RunGuarded([this] { enterEditMode(); }); });
    connect(Uppdateringar, &QAction::triggered, this, &THform::searchUpdates);
    connect(Bytalsen, &QAction::triggered, this,
            [this] { RunGuarded([this] { changePassword(); }); });
}

void THform::connectPanels()
{
    connect(m_clickMenu, &TClickMenuPanel::clicked, this, [this](kv::MenuMode mode, int index) {
        RunGuarded([&] { menuClicked(mode, index); });
    });
    connect(m_clickMenu, &TClickMenuPanel::removeClicked, this,
            [this] { RunGuarded([this] { removePerson(); }); });
    connect(m_forms, &TDetailFormsPanel::goOnRequested, this,
            [this] { RunGuarded([this] { goOnFromCounts(); }); });
    connect(m_anniversary, &TAnniversaryPanel::fullPictureShown, this, &THform::fullPictureShown);
    connect(SokPerson1, &QAction::triggered, this, [this] {
        if (m_anniversary->fullPictureOpen())
            return; // the picture closes by a click on it first
        m_find->open(TreeView1->geometry());
    });
    connect(m_find, &TFindPersonPanel::personChosen, this, [this](int position) {
        if (const QStandardItem *node = m_session->tree().nodeAt(position))
            chooseAsClick(node->index(), true);
    });
    connect(m_keys, &TTreeKeys::chooseRequested, this,
            [this](const QModelIndex &row) { chooseAsClick(row, false); });
    connect(m_keys, &TTreeKeys::refused, this, [this] { chooseAsClick(QModelIndex(), false); });
    connect(m_anniversary, &TAnniversaryPanel::titlesDone, this, [this] {
        m_forms->clear();
        Hlplabel->hide();
        ShowClickMenu(kv::MenuMode::MediaEdit);
    });
    // After every saved edit: what the save found is said, and the tree is drawn anew.
    connect(m_commands, &TTreeCommands::saved, this, [this] {
        showNotices();
        TreeView1->viewport()->update();
    });
}

void THform::connectOtherWindows()
{
    connect(TreeUtskr, &QAction::triggered, this, [this] {
        // The printout reads the tree as it is on disk: what was entered is saved first.
        if (!savePending())
            return;
        kv::PrintTree(m_session->tree(), this);
    });
    connect(Backup1, &QAction::triggered, this, [this] {
        // The archive holds the data as it is on disk after what was entered is saved.
        kv::RunBackup(State().ProgramFolder(), this, [this] { return savePending(); });
    });
    connect(InstLav, &QAction::triggered, this,
            [this] { kv::OfferDecoderInstall(State().ProgramFolder(), this); });
    // The family to another family-tree program: in view and in edit mode.
    QAction *exportGedcom = Meny->addAction(QStringLiteral("Exportera släkten (GEDCOM)"));
    exportGedcom->setObjectName(QStringLiteral("ExportGedcom1"));
    connect(exportGedcom, &QAction::triggered, this, [this] {
        // The export reads the tree as it is on disk: what was entered is saved first.
        if (!savePending())
            return;
        ExportFamilyDialog(this, State().ProgramFolder(),
                           InstallSettings{State().OwnerFirstName(), State().OwnerFullName(),
                                           m_updateFolderAddress});
    });
    AddPublishWebAlbumItem(Meny, this, [this] {
        return WebAlbumSource{State().ProgramFolder(), State().OwnerFirstName(),
                              State().OwnerFullName(), &m_session->tree()};
    });
    // Closing asks as the window's own close does, so that what was entered is kept.
    Meny->addSeparator();
    QAction *quit = Meny->addAction(QStringLiteral("Avsluta"));
    quit->setObjectName(QStringLiteral("Avsluta1"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close, Qt::QueuedConnection);
    connect(Hjlp1, &QAction::triggered, this,
            [this] { ShowProgramHelp(State().ProgramFolder(), int(m_help), this); });
    connect(Allmnt1, &QAction::triggered, this,
            [this] { Allmnt1Click(TreeView1->x() + TreeView1->width() + 10, 40); });

    // Films and sounds: the lists handle their own buttons, the list view and its keys.
    MediaListWidgets widgets{SGrid, Loadfilm, Loadljud, Hlplabel, centralWidget()};
    MediaListHooks hooks;
    hooks.editMode = [this] { return State().EditMode(); };
    hooks.clearClickMenu = [this] { clearClickMenu(); };
    hooks.showClickMenu = [this](int mode) { ShowClickMenu(kv::MenuMode(mode)); };
    hooks.portrait = [this] { return m_card->portraitGeometry(); };
    hooks.listLeft = [this] { return cardLeft(); };
    hooks.listTop = [this] {
        const QRect texts = m_anniversary->textsGeometry();
        return texts.y() + texts.height() + 5;
    };
    hooks.showCard = [this] { m_card->showPortraitLabel(); };
    hooks.showCardName = [this] { m_card->showNameLabel(); };
    m_mediaLists = new TMediaLists(
        widgets, hooks, [this] { m_session->markTreeChanged(); }, this);
}

void THform::searchUpdates()
{
    if (kv::TellUpdatesComeWithPackage()) // a packaged Kvistal is updated by its package
        return;
    // The address may have been put into the settings since the start.
    InstallSettings settings;
    if (LoadInstallSettings(State().ProgramFolder(), settings))
        m_updateFolderAddress = settings.UpdateFolderAddress;
    if (m_updateFolderAddress.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Det finns ingen adress att söka uppdateringar på.\n\r"
                                   "Skriv den i Kvistal.ini under [Update] FolderAddress."));
        return;
    }
    if (!StartUpdater(State().ProgramFolder(), m_updateFolderAddress))
        ShowMessage(QStringLiteral("Gick inte att öppna Nyvers.exe"));
}

void THform::keyPressEvent(QKeyEvent *event)
{
    // The program's own help, at the part that fits where the user is.
    if (event->key() == Qt::Key_F1) {
        ShowProgramHelp(State().ProgramFolder(), int(m_help), this);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---- Start-up and closing -------------------------------------------------------------

void THform::FormCreate()
{
    m_session->reset(QDir::currentPath());
    // "Hjälp tryck F1" stays in the menu: without the help file it says so.
    m_session->tree().ReservedByte = 0;
    m_help = kv::HelpContext::NormalView;
    // The updater keeps each replaced file under its old-copy name until this start; one
    // that a killed update left without its file is put back instead.
    kv::RepairInstallation(State().ProgramFolder(), kv::InstallationFileNames());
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
    m_session->setCountsStep(false);
    m_session->chooseRoot();
    setWindowTitle(State().CurrentNameGenitive() + QLatin1String(FormCaption));

    RunGuarded([this] {
        const QString oldLayout = QDir(State().ProgramFolder()).filePath(QStringLiteral("data"));
        if (QFileInfo(oldLayout).isDir()) {
            ShowMessage(QStringLiteral("På grund av felprogrammering så måste du börja om\n\r"
                                       "Men det har jag också fått göra ! Skit !"));
            kv::DeleteFolderContents(oldLayout);
            QDir().rmdir(oldLayout);
        }

        const QString dataFolder = State().DataFolder();
        kv::EnsureFolder(dataFolder);
        // Every path is built from the data folder; the current folder is set only for
        // outside programs that expect it.
        QDir::setCurrent(dataFolder);
        kv::FamilyTree &tree = m_session->tree();
        tree.setDataFolder(dataFolder);
        // A printout that was cut short left the tree store aside: put it back first.
        kv::RestoreTreeStoreAfterPrintout(dataFolder);
        kv::EnsureFolder(State().NodeFolder());
        kv::EnsureFolder(State().AnniversaryFolder());

        // What the load found (damaged files kept aside, data without a tree) is said at
        // once, before anything is written.
        bool loaded = false;
        try {
            loaded = tree.LoadTree(State().CurrentName());
        } catch (...) {
            showNotices();
            throw;
        }
        showNotices();
        const QString keptProblem = m_commands->treeLoaded();
        if (!keptProblem.isEmpty())
            ShowMessage(keptProblem);
        if (loaded)
            m_session->setEditMode(false);
        else
            firstStart();
        m_treeFit->expandAll();
        Hlplabel->hide();
    });
}

void THform::firstStart()
{
    m_session->tree().StoredPassword = kv::ScrambleText(kv::toWin1252(State().OwnerFirstName()));
    ShowMessage(QStringLiteral("Eftersom det är första gången så är \n\r"
                               "ett lösenord inlagt för att uppdatera.\n\r") +
                QStringLiteral("Lösenordet är ditt förnamn \"") + State().OwnerFirstName() +
                QStringLiteral("\"") + QStringLiteral("\n\r") +
                QStringLiteral("Du är redan inne i uppdateringar så just nu") +
                QStringLiteral("\n\r") + QStringLiteral("behövs inte lösenordet."));
    kv::OfferDecoderInstall(State().ProgramFolder(), this, false);
    m_session->beginFirstStart();
    Backup1->setEnabled(true);
    m_session->tree().EnsureRootNode(State().CurrentName());
}

void THform::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    RunGuarded([this] {
        ArrangeMainWindow();
        if (State().FirstStart()) {
            // A new installation begins with entering the owner's relatives.
            ShowCountsForm();
        } else {
            m_session->chooseAnniversary(0);
            m_session->reloadAnniversaries();
            showAnniversaryMedia();
            ShowClickMenu(kv::MenuMode::Anniversaries);
            // The chooser is built only now, so the root's films and sounds are offered
            // here; the strict order would show them first after a click.
            showMediaButtons();
        }
    });
    repaint();
}

void THform::ArrangeMainWindow()
{
    layoutViews();
    m_anniversary->hideTexts();
    m_treeFit->expandAll();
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
    TreeView1->resize(TreeView1->width(), client->height() - TreeView1->y() - 20);
    const QRect tree = TreeView1->geometry();
    m_anniversary->layOut(tree.y(), tree.y() + tree.height(), client->size());
    m_card->setCorner(QPoint(cardLeft(), TreeView1->y()));
}

void THform::selectRoot()
{
    m_session->chooseRoot();
    if (QStandardItem *root = m_session->tree().nodeAt(0))
        TreeView1->setCurrentIndex(root->index());
}

void THform::SaveTree()
{
    TreeView1->hide();
    try {
        m_commands->save();
    } catch (...) {
        TreeView1->show();
        showNotices();
        throw;
    }
    TreeView1->show();
    showNotices();
}

void THform::showNotices()
{
    for (const QString &notice : m_session->tree().takeNotices())
        ShowMessage(notice);
}

bool THform::savePending()
{
    return !State().TreeChanged() || RunGuarded([this] { SaveTree(); });
}

bool THform::FormCloseQuery()
{
    return savePending(); // when false the window stays open; the next close saves again
}

void THform::closeEvent(QCloseEvent *event)
{
    if (m_closing || FormCloseQuery()) {
        m_closing = true;
        m_session->tree().leaveNodesAtExit(); // saved: the program ends
        event->accept();
    } else {
        event->ignore();
    }
}

int THform::cardLeft() const
{
    return TreeView1->x() + TreeView1->width() + 5;
}

// ---- The tree view --------------------------------------------------------------------

bool THform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint pos = mouse->position().toPoint();
            QModelIndex hit;
            // The expand button expands or collapses and chooses nothing.
            if (m_clickMenu->mode() != kv::MenuMode::MediaEdit &&
                hitTest(TreeView1, pos, &hit) == TreeHit::ExpandButton) {
                m_treeHint = false;
                SGrid->hide();
                return false;
            }
            RunGuarded([&] { treeMouseDown(pos); });
            return true;
        }
        case QEvent::MouseMove:
            // Dragging with a button down would choose rows by itself.
            return static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        case QEvent::ToolTip:
            if (m_treeHint) {
                QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                                   QStringLiteral("Detta är bara en rubrik !"), TreeView1);
            } else {
                QToolTip::hideText();
            }
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void THform::treeMouseDown(const QPoint &pos)
{
    if (m_clickMenu->mode() == kv::MenuMode::MediaEdit) {
        AskYesNo(QStringLiteral("Du kan inte byta bort ") + State().CurrentName() +
                     QStringLiteral(" under \"Texter bilder etc.\" !"),
                 1);
        return;
    }
    m_treeHint = false;
    QToolTip::hideText();
    SGrid->hide();

    QModelIndex index;
    if (!TreeView1->currentIndex().isValid() || hitTest(TreeView1, pos, &index) != TreeHit::Node)
        return;
    chooseNode(index);
}

void THform::chooseAsClick(const QModelIndex &row, bool scroll)
{
    RunGuarded([&] {
        if (m_clickMenu->mode() == kv::MenuMode::MediaEdit) {
            treeMouseDown(QPoint(-1, -1)); // says why not
            return;
        }
        if (!row.isValid())
            return;
        if (scroll)
            TreeView1->scrollTo(row, QAbstractItemView::PositionAtCenter);
        chooseNode(row);
    });
}

void THform::chooseNode(const QModelIndex &index)
{
    QStandardItem *node = m_session->tree().model()->itemFromIndex(index);
    if (!node)
        return;
    Hlplabel->hide();
    TreeView1->setCurrentIndex(index);
    Lsenord1->setEnabled(true);

    if (!m_session->chooseNode(m_session->tree().positionOf(node))) {
        // A heading is only a heading: the chosen person, the card, the menus and every
        // folder they write to stay with the person whose name is on screen.
        m_treeHint = true; // resting on the tree tells what it is
        if (State().EditMode())
            m_clickMenu->showRemoveButton(false); // it goes with a person's row only
        return;
    }
    TreeView1->viewport()->update(); // the chosen person's colour moves with the choice
    TreeView1->setFocus();           // the arrow keys go on from here
    showChosenPerson();
}

void THform::showChosenPerson()
{
    // In view mode the card comes with the anniversary's media below.
    if (State().EditMode()) {
        m_card->showName(State().CurrentName());
        m_clickMenu->showRemoveButton(State().CurrentNodeIndex() != 0);
        return;
    }
    SGrid->move(cardLeft(), SGrid->y());
    m_session->reloadAnniversaries();
    ShowClickMenu(kv::MenuMode::Anniversaries);
    showAnniversaryMedia();
}

bool THform::headingInFocus() const
{
    const QModelIndex current = TreeView1->currentIndex();
    return current.isValid() && current.data(kv::ImageIndexRole).toInt() == 0;
}

bool THform::isChosenNode(const QModelIndex &index) const
{
    const QStandardItem *node = m_session->tree().model()->itemFromIndex(index);
    return node && m_session->tree().positionOf(node) == State().CurrentNodeIndex();
}

bool THform::removable() const
{
    // Never the root, and not while the tree's row in focus is a heading: the button names
    // the person it removes, and that person's row is the one the user last chose.
    return State().CurrentNodeIndex() > 0 && State().NodeKind() > 0 && !headingInFocus();
}

// ---- The click menus ------------------------------------------------------------------

void THform::clearClickMenu()
{
    m_clickMenu->clear();
}

void THform::ShowClickMenu(kv::MenuMode mode)
{
    if (mode == kv::MenuMode::Anniversaries && State().AnniversaryCount() < 1) {
        clearClickMenu();
        return;
    }
    if (mode == kv::MenuMode::MediaEdit)
        m_session->reloadAnniversaries();
    if (mode != kv::MenuMode::Anniversaries) {
        m_anniversary->hideViews();
        m_card->hide();
    }
    m_card->showNameLabel();
    const QRect name = m_card->nameGeometry();
    const int top0 = name.y() + name.height() + 30;
    const QRect details = m_card->detailsGeometry();
    const int top =
        mode == kv::MenuMode::Anniversaries ? details.y() + details.height() + 20 : top0;
    if (mode == kv::MenuMode::Edit)
        m_help = kv::HelpContext::EditMenu;
    else if (mode == kv::MenuMode::MediaEdit)
        m_help = kv::HelpContext::MediaMenu;
    m_clickMenu->show(mode, QPoint(cardLeft(), top), top0, removable());
}

void THform::ReturnToView()
{
    // The chooser offers the chosen person's own anniversaries, whoever was chosen while
    // the edit menu was open. Showing the media ends edit mode.
    m_session->reloadAnniversaries();
    ShowClickMenu(kv::MenuMode::Anniversaries);
    m_session->chooseAnniversary(0);
    m_help = kv::HelpContext::NormalView;
    showAnniversaryMedia();
}

void THform::menuClicked(kv::MenuMode mode, int index)
{
    using kv::MenuMode;
    if (mode == MenuMode::Details && index == kv::DetailsSaveOrGoOn) {
        // A count or a name that cannot be used keeps the form and its buttons.
        if (State().CountsStep()) {
            goOnFromCounts();
            return;
        }
        if (!m_forms->checkFields())
            return;
    }
    if (mode == MenuMode::Details ||
        (mode == MenuMode::Edit && index != kv::EditFetchPortrait && index != kv::EditClickHint))
        clearClickMenu();
    if (mode == MenuMode::Edit) {
        switch (index) {
        case kv::EditUpdateFamily:
            ShowCountsForm();
            break;
        case kv::EditTextsPictures:
            ShowClickMenu(MenuMode::MediaEdit);
            break;
        case kv::EditFetchPortrait:
            ::CropPortrait(State().Context(), this);
            break;
        case kv::EditEndUpdates:
            ReturnToView();
            break;
        default:
            break;
        }
    } else if (mode == MenuMode::Details) {
        if (index == kv::DetailsSaveOrGoOn)
            saveDetails();
        m_forms->clear();
        ShowClickMenu(MenuMode::Edit);
    } else {
        anniversaryMenuClicked(mode, index);
    }
}

void THform::anniversaryMenuClicked(kv::MenuMode mode, int index)
{
    using Menu = kv::MediaEditMenu;
    const int n = State().AnniversaryCount();
    if (mode == kv::MenuMode::Anniversaries) {
        if (index >= 0 && index < n) {
            m_session->chooseAnniversary(index);
            showAnniversaryMedia();
        }
        return;
    }
    if (index == Menu::UpdateTitles) {
        clearClickMenu();
        m_anniversary->editTitles(
            QPoint(TreeView1->x() + TreeView1->width() + 10, TreeView1->y() + 50));
        return;
    }
    if (index >= Menu::firstTitle() && index <= n) {
        if (n > 1) {
            m_session->chooseAnniversary(index - 1);
            m_clickMenu->setCurrentTitle(State().Anniversaries().title(index));
        }
        return;
    }
    if (index == Menu::back(n)) {
        ShowClickMenu(kv::MenuMode::Edit);
        return;
    }
    if (index == Menu::text(n)) {
        m_anniversary->showTexts(true);
    } else if (index == Menu::pictures(n)) {
        m_anniversary->showPictureStrip(true);
    } else if (index == Menu::sounds(n) || index == Menu::films(n)) {
        // The list opens three entries' height below the last entry.
        if (m_clickMenu->buttons().size() > Menu::films(n)) {
            const QWidget *last = m_clickMenu->buttons()[Menu::films(n)];
            SGrid->move(SGrid->x(), last->y() + 3 * last->height());
        }
        openMediaList(index == Menu::sounds(n) ? int(kv::MediaKind::Sounds)
                                               : int(kv::MediaKind::Films));
    }
}

void THform::showAnniversaryMedia()
{
    m_clickMenu->showRemoveButton(false);
    m_mediaLists->FilmListExists = false;
    m_mediaLists->SoundListExists = false;
    m_session->setEditMode(false);
    m_forms->clear();
    if (m_clickMenu->mode() != kv::MenuMode::Anniversaries)
        clearClickMenu();
    m_card->setCorner(QPoint(cardLeft(), TreeView1->y()));
    m_card->showCard();
    // The chooser was laid out under the card as the previous person had it.
    const QRect details = m_card->detailsGeometry();
    m_clickMenu->moveChooserTo(details.y() + details.height() + 20);
    m_anniversary->showMedia();
    if (m_clickMenu->mode() == kv::MenuMode::Anniversaries)
        showMediaButtons();
}

void THform::showMediaButtons()
{
    m_mediaLists->setContext(State().Context());
    m_mediaLists->ShowMediaButtons();
}

void THform::openMediaList(int kind)
{
    m_mediaLists->setContext(State().Context());
    m_mediaLists->OpenMediaList(kv::MediaKind(kind));
}

void THform::fullPictureShown(bool shown)
{
    const QRect frame = geometry();
    const bool maximised = isMaximized();
    if (shown) {
        TreeUtskr->setVisible(false);
        SetColours(vemdet, QColor(0, 255, 255));
        vemdet->setText(QStringLiteral("Klicka på bilden för att stänga den"));
        Meny->menuAction()->setVisible(false);
        // No title-bar buttons while the picture is open: it closes by a click on it.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    } else {
        SetColours(vemdet, QColor(kvcolor::MoneyGreen));
        vemdet->setText(QStringLiteral("Klicka på den person du avser"));
        setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
        Meny->menuAction()->setVisible(true);
        TreeUtskr->setVisible(true);
    }
    setGeometry(frame);
    maximised ? showMaximized() : show();
}

// ---- The forms and the tree's changes -------------------------------------------------

QPoint THform::formHeader()
{
    Hlplabel->hide();
    m_forms->clear();
    const QPoint at(TreeView1->x() + TreeView1->width() + 10, TreeView1->y());
    m_card->showName(State().CardName(), at);
    ShowClickMenu(kv::MenuMode::Details);
    m_card->showNameLabel();
    // The fields start below the form's buttons.
    const QList<TClickButton *> &buttons = m_clickMenu->buttons();
    const QRect name = m_card->nameGeometry();
    const int top = buttons.isEmpty() ? name.y() + name.height() + 30
                                      : buttons.first()->y() + 2 * buttons.first()->height() + 10;
    return QPoint(at.x(), top);
}

void THform::ShowCountsForm()
{
    m_session->setCountsStep(true);
    m_forms->showCountsForm(formHeader());
}

void THform::goOnFromCounts()
{
    if (m_forms->takeCounts())
        showDetailsForm();
}

void THform::showDetailsForm()
{
    m_forms->showDetailsForm(formHeader());
}

void THform::saveDetails()
{
    m_drawingSwitch = true;
    const QStandardItem *person = m_session->tree().nodeAt(State().CurrentNodeIndex());
    kv::SaveDetailsResult result;
    const kv::PersonDetails details = m_forms->details();
    const QList<kv::NameField> names = m_forms->names();
    const QString newName = NameToStore(*m_session, State().CurrentNodeIndex(), m_forms->ownName());
    RunGuarded([&] {
        m_commands->saveDetails(details, names, m_forms->childCount(), m_forms->siblingCount(),
                                &result, newName);
    });
    if (State().EditMode())
        m_card->showName(State().CurrentName());
    if (person)
        TreeView1->setCurrentIndex(person->index());
    m_forms->clear();
    m_treeFit->expandAll();
    m_drawingSwitch = false;
    TreeView1->viewport()->update();
    if (!result.notAdded.isEmpty()) {
        ShowMessage(QStringLiteral("Alla 200 nummer för personer är upptagna, så dessa kunde "
                                   "inte läggas in:\n\r") +
                    result.notAdded.join(QStringLiteral(", ")));
    }
}

void THform::removePerson()
{
    kv::FamilyTree &tree = m_session->tree();
    QStandardItem *node = tree.nodeAt(State().CurrentNodeIndex());
    if (!node)
        return;
    if (State().CurrentNodeIndex() == 0) {
        ShowMessage(QStringLiteral("Du kan inte ta bort ") + node->text());
        return;
    }
    if (kv::FamilyTree::imageIndexOf(node) == 0)
        return; // a heading goes only with its last person
    const QString question =
        kv::cutShort(QStringLiteral("OK ? att ta bort ") + node->text() + QStringLiteral(" ?") +
                     QStringLiteral("\n\r") + QStringLiteral(" Allt inlagt under ") + node->text() +
                     QStringLiteral(" tas bort"));
    // Persons who stand beside the removed one and go with it are named in the question; when
    // their names do not fit it, they stay: nothing goes that the question did not name.
    const kv::RemovalPlan plan = kv::PlanRemoval(tree, State().CurrentNodeIndex());
    const QString others = plan.othersRemoved.isEmpty()
                               ? QString()
                               : QStringLiteral("\n\r Även ") +
                                     plan.othersRemoved.join(QStringLiteral(", ")) +
                                     QStringLiteral(" tas bort");
    const bool othersNamed =
        !others.isEmpty() && question.size() + others.size() <= kv::ShortTextMax;
    if (!AskYesNo(othersNamed ? question + others : question, 0))
        return;
    m_drawingSwitch = true;
    const QString name = node->text();
    bool parentsLeft = false;
    RunGuarded([&] { m_commands->removePerson(othersNamed, &parentsLeft); });
    if (parentsLeft) {
        const QString why = plan.parentsLeft
                                ? QStringLiteral(",\n\rför där går det inte att se vems de är.")
                                : QStringLiteral(".");
        ShowMessage(QStringLiteral("Mor och far till ") + name +
                    QStringLiteral(" finns kvar i trädet") + why +
                    QStringLiteral("\n\rTa bort dem själv om de ska bort."));
    }
    TreeView1->setCurrentIndex(tree.nodeAt(0)->index());
    m_drawingSwitch = false;
    TreeView1->viewport()->update();
    m_card->showName(State().CurrentName());
    m_forms->clear();
    ShowClickMenu(kv::MenuMode::Edit);
}

void THform::showAfterUndo()
{
    // The tree has other rows now: drawn anew, the chosen person's row current and in view.
    m_treeFit->expandAll();
    if (const QStandardItem *chosen = m_session->tree().nodeAt(State().CurrentNodeIndex())) {
        TreeView1->setCurrentIndex(chosen->index());
        TreeView1->scrollTo(chosen->index());
    }
    TreeView1->viewport()->update();
    m_forms->clear();
    if (State().EditMode()) {
        m_card->showName(State().CurrentName());
        ShowClickMenu(kv::MenuMode::Edit);
    } else {
        showChosenPerson();
    }
}

// ---- Edit mode and the password -------------------------------------------------------

bool THform::enterEditMode()
{
    kv::FamilyTree &tree = m_session->tree();
    for (;;) {
        const QString prompt = !tree.StoredPassword.isEmpty()
                                   ? QStringLiteral("Lösenord för att lägga in mer !")
                                   : QStringLiteral("Lägg in ett lösenord för att lägga in mer !");
        // Only a password being chosen must have four characters; the one in force is
        // taken as it was chosen (the first one is the owner's first name, e.g. "Bo").
        const QString entry = tree.StoredPassword.isEmpty() ? AskNewPasswordTwice(prompt)
                                                            : AskText(false, prompt, QString());
        if (LastKey() == KeyEsc)
            return false;
        const QByteArray scrambled = ScrambledBytes(entry);
        if (!tree.StoredPassword.isEmpty()) {
            if (scrambled != tree.StoredPassword) {
                if (AskYesNo(QStringLiteral("Fel lösenord ! prova igen ?"), 0))
                    continue;
                return false;
            }
            SGrid->hide();
            m_session->setEditMode(true);
            Backup1->setEnabled(true);
            Bytalsen->setEnabled(true);
            Hlplabel->setText(QStringLiteral("Klicka på den det gäller\nKlicka på denna = Återgå"));
            Hlplabel->adjustSize();
            Hlplabel->move(TreeView1->x() + TreeView1->width() + 10,
                           m_anniversary->captionGeometry().y() + 30);
            ShowClickMenu(kv::MenuMode::Edit);
            m_anniversary->setVisible(false);
            Loadfilm->hide();
            Loadljud->hide();
            return true;
        }
        m_session->setEditMode(true);
        Backup1->setEnabled(true);
        // Said where it failed; the password stays in force in this run all the same.
        RunGuarded([&] { m_commands->setPassword(scrambled); });
        Bytalsen->setEnabled(false);
        return true;
    }
}

void THform::changePassword()
{
    if (!AskYesNo(QStringLiteral("Ok att byta lösenord ?\n\r Du måste först ange det gamla !"), 0))
        return;
    // The old password must be given now, also by someone already in edit mode.
    if (!enterEditMode() || !State().EditMode()) {
        AskYesNo(QStringLiteral("Lösenordet är inte bytt.\n\rDet gamla gäller som förut."), 1);
        return;
    }
    kv::FamilyTree &tree = m_session->tree();
    const QByteArray old = tree.StoredPassword;
    tree.StoredPassword.clear();
    if (!enterEditMode()) {
        // No new password given: the old one stays, so the tree is never left open.
        tree.StoredPassword = old;
        AskYesNo(QStringLiteral("Lösenordet är inte bytt.\n\rDet gamla gäller som förut."), 1);
    } else if (!State().TreeChanged()) {
        // Saved where it was set; a failure was said once, there, and is not called done.
        AskYesNo(QStringLiteral("Lösenordet är bytt.\n\rDet nya gäller från och med nu."), 1);
    }
    // Back to the view, with the chosen person's own anniversaries, as after
    // " Avbryt uppdateringar ": no edit menu is left standing outside edit mode.
    ReturnToView();
}
