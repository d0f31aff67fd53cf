#include "THform.h"

#include "DataFolder.h"
#include "Guarded.h"
#include "HelpWindow.h"
#include "InstallPaths.h"
#include "KvWidgets.h"
#include "Launch.h"
#include "PictureStrip.h"
#include "Teardown.h"
#include "TextReadAside.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

namespace
{

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->hide();
    return label;
}

} // namespace

THform::THform(const InstallSettings &settings, QWidget *parent)
    : QMainWindow(parent),
      m_state(QDir::currentPath(), settings.OwnerFirstName, settings.OwnerFullName),
      m_updateFolderAddress(settings.UpdateFolderAddress)
{
    setObjectName(QStringLiteral("Hform"));
    setWindowTitle(QLatin1String(FormCaption));
    buildControls();
    buildMenu();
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
    TreeView1->setModel(m_tree.model());
    TreeView1->setHeaderHidden(true);
    // The column is as wide as its widest name and scrolls sideways, so that a name deep
    // in the tree can still be read and clicked.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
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
    TreeView1->installEventFilter(this);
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

    Texten = makeLabel(client, "Texten");
    Texten->setFrameShape(QFrame::Box);
    Texten->setAutoFillBackground(true);
    SetColours(Texten, QColor(0, 255, 255));
    Mbild = makeLabel(client, "Mbild");
    Mbild->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Fdlabel = makeLabel(client, "Fdlabel");
    {
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(13);
        Fdlabel->setFont(f);
    }
    Hlplabel = makeLabel(client, "Hlplabel");
    Textlabel = makeLabel(client, "Textlabel", QStringLiteral("Texter"));
    Bildlabel = makeLabel(client, "Bildlabel",
                          QStringLiteral("Bilden i orginal eller anpassad för skärmen om du "
                                         "klickar på den"));
    BildtextL = makeLabel(client, "BildtextL");
    BildtextL->setAutoFillBackground(true);
    SetColours(BildtextL, Qt::yellow, QColor(128, 0, 0));
    TabortPers = new TClickButton(client);
    TabortPers->setObjectName(QStringLiteral("TabortPers"));
    TabortPers->setFrameStyle(QFrame::Panel | QFrame::Raised);
    TabortPers->setLineWidth(2);
    TabortPers->setAutoFillBackground(true);
    SetColours(TabortPers, QColor(kvcolor::SkyBlue));
    {
        QFont f = TabortPers->font();
        f.setPointSize(10);
        TabortPers->setFont(f);
    }
    TabortPers->hide();
    connect(TabortPers, &TClickButton::clicked, this,
            [this] { RunGuarded([this] { TabortPersClick(); }); });
    Overskr1 = makeLabel(client, "Overskr1", QStringLiteral("Bemärkelsedagar"));
    Overskr2 = makeLabel(client, "Overskr2");
    Loadfilm = makeLabel(client, "Loadfilm", QStringLiteral("Film finns"));
    Loadljud = makeLabel(client, "Loadljud", QStringLiteral("Ljud finns"));

    RView = new QTextBrowser(client);
    RView->setObjectName(QStringLiteral("RView"));
    RView->setReadOnly(true);
    RView->setOpenLinks(false);
    RView->setOpenExternalLinks(false);
    connect(RView, &QTextBrowser::anchorClicked, this, &THform::RViewJump);
    m_textAside = new TTextReadAside(this);
    m_textAside->setReceiver([this](std::unique_ptr<QTextDocument> text, const QString &) {
        showText(std::move(text));
    });
    RView->setGeometry(560, 40, 600, 300); // right of the card and the anniversary buttons
    RView->hide();

    RVBild = new TPictureStrip(client);
    RVBild->setObjectName(QStringLiteral("RVBild"));
    RVBild->setGeometry(560, 410, 600, 200);
    RVBild->hide();
    connect(RVBild, &TPictureStrip::pictureHovered, this, &THform::RVBildRVMouseMove);
    connect(RVBild, &TPictureStrip::pictureClicked, this, [this](int k, const QString &path) {
        RunGuarded([&] { RVBildRVMouseDown(k, path); });
    });

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    static_cast<QFrame *>(Panel1)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->hide();
    Helbild = new TClickButton(Panel1);
    Helbild->setObjectName(QStringLiteral("Helbild"));
    Helbild->setScaledContents(true);
    connect(static_cast<TClickButton *>(Helbild), &TClickButton::clicked, this,
            &THform::HelbildClick);

    Grid = new QTableWidget(client);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(30);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setColumnCount(1);
    // The cell editor opens on typing and clicks; the window opens it itself when it moves
    // the current row.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setItemDelegate(new TGridKeyDelegate(
        [this](int key) {
            bool used = true; // a key whose action failed is used up all the same
            RunGuarded([&] { used = GridKeyDown(key); });
            return used;
        },
        Grid, kv::AnniversaryList::TitleRoom));
    Grid->installEventFilter(this);
    Grid->hide();
    // However row 1 is reached (a click opens its editor at once), it hands over to row 2.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row == 1)
            QTimer::singleShot(0, this, &THform::GridClick);
    });

    SGrid = new QTableWidget(client);
    SGrid->setObjectName(QStringLiteral("SGrid"));
    SGrid->hide();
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
    InstLav = Help->addAction(QStringLiteral("Installera Lav-filter"));
    InstLav->setObjectName(QStringLiteral("InstLav"));
    Backup1 = Meny->addAction(QStringLiteral("Backup"));
    Backup1->setObjectName(QStringLiteral("Backup1"));
    Backup1->setEnabled(false);
    Bytalsen = Meny->addAction(QStringLiteral("Byta lösenord"));
    Bytalsen->setObjectName(QStringLiteral("Bytalsen"));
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

    connect(Lsenord1, &QAction::triggered, this,
            [this] { RunGuarded([this] { Lsenord1Click(); }); });
    connect(Uppdateringar, &QAction::triggered, this, &THform::UppdateringarClick);
    connect(Bytalsen, &QAction::triggered, this,
            [this] { RunGuarded([this] { BytalsenClick(); }); });
}

void THform::UppdateringarClick()
{
    if (kv::TellUpdatesComeWithPackage()) // a packaged Kvistal is updated by its package
        return;
    // The address may have been put into the settings since the start.
    InstallSettings settings;
    if (LoadInstallSettings(m_state.ProgramFolder(), settings))
        m_updateFolderAddress = settings.UpdateFolderAddress;
    if (m_updateFolderAddress.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Det finns ingen adress att söka uppdateringar på.\n\r"
                                   "Skriv den i Kvistal.ini under [Update] FolderAddress."));
        return;
    }
    if (!StartUpdater(m_state.ProgramFolder(), m_updateFolderAddress))
        ShowMessage(QStringLiteral("Gick inte att öppna Nyvers.exe"));
}

void THform::keyPressEvent(QKeyEvent *event)
{
    // The program's own help, at the part that fits where the user is.
    if (event->key() == Qt::Key_F1) {
        ShowProgramHelp(m_state.ProgramFolder(), int(m_state.Help()), this);
        return;
    }
    QMainWindow::keyPressEvent(event);
}
