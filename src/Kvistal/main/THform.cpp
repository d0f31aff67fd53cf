#include "THform.h"

#include "DataFolder.h"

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
#include <QTreeView>
#include <QUrl>

namespace {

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
      OwnerFirstName(settings.OwnerFirstName),
      OwnerFullName(settings.OwnerFullName),
      UpdateFolderAddress(settings.UpdateFolderAddress)
{
    setObjectName(QStringLiteral("Hform"));
    setWindowTitle(QLatin1String(FormCaption));
    buildControls();
    buildMenu();
    FormCreate();
}

THform::~THform() = default;

QString THform::DataFolder() const
{
    return kv::DataFolderOf(m_programFolder);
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
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setAllColumnsShowFocus(true);
    TreeView1->setFrameShape(QFrame::Panel);
    TreeView1->setFrameShadow(QFrame::Sunken);
    TreeView1->setLineWidth(2);
    QPalette treePalette = TreeView1->palette();
    treePalette.setColor(QPalette::Base, QColor(kvcolor::MoneyGreen));
    TreeView1->setPalette(treePalette);

    Texten = makeLabel(client, "Texten");
    Fdlabel = makeLabel(client, "Fdlabel");
    Hlplabel = makeLabel(client, "Hlplabel");
    Textlabel = makeLabel(client, "Textlabel", QStringLiteral("Texter"));
    Bildlabel = makeLabel(client, "Bildlabel", QStringLiteral("Bilder"));
    BildtextL = makeLabel(client, "BildtextL");
    TabortPers = makeLabel(client, "TabortPers");
    Loadfilm = makeLabel(client, "Loadfilm", QStringLiteral("Film finns"));
    Loadljud = makeLabel(client, "Loadljud", QStringLiteral("Ljud finns"));

    RView = new QTextBrowser(client);
    RView->setObjectName(QStringLiteral("RView"));
    RView->setReadOnly(true);
    RView->setGeometry(330, 40, 600, 300);
    RView->hide();

    RVBild = new QWidget(client);
    RVBild->setObjectName(QStringLiteral("RVBild"));
    RVBild->setGeometry(330, 410, 600, 200);
    RVBild->hide();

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
    TreeUtskr->setVisible(false);
    Hjlp1 = Mainmeny->addAction(QStringLiteral("Hjälp tryck F1"));
    Hjlp1->setObjectName(QStringLiteral("Hjlp1"));
}

void THform::keyPressEvent(QKeyEvent *event)
{
    // Help opens in the desktop's viewer for the help file.
    if (event->key() == Qt::Key_F1 && !m_helpFile.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile));
        return;
    }
    QMainWindow::keyPressEvent(event);
}
