#pragma once
// The main window: the family tree at the left, the selected person's card beside it and
// the texts and pictures of the current anniversary to the right. It owns the tree and the
// run-time state that the other windows read.
//
// The window is split by concern: THform.cpp builds the controls and the menu,
// THformStart.cpp holds start-up and closing.

#include "InstallSettings.h"
#include "TreeStore.h"

#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QString>

class QAction;
class QMenu;
class QTableWidget;
class QTextBrowser;
class QTreeView;

class THform : public QMainWindow
{
    Q_OBJECT

public:
    // The program folder is the current folder at this moment.
    explicit THform(const InstallSettings &settings, QWidget *parent = nullptr);
    ~THform() override;

    // Events of the window, callable on their own by tests.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery(); // true when the window may close
    void ArrangeMainWindow();
    void DeleteOldCopies();

    // Writes both data files and clears TreeChanged; the data files are kept whole when
    // a write fails. Throws kv::DataError.
    void SaveTree();

    kv::FamilyTree &Tree() { return m_tree; }
    QString ProgramFolder() const { return m_programFolder; }
    bool Activated() const { return m_activated; }
    QString DataFolder() const;
    int HelpContext() const { return m_helpContext; }

    // Installation settings.
    QString OwnerFirstName;
    QString OwnerFullName;
    QString UpdateFolderAddress;

    // Run-time state shared by the parts of the window.
    bool EditMode = false;
    bool TreeChanged = false;
    bool FirstStart = false;
    bool CountsStep = false;
    int CurrentNodeIndex = 0;
    int NodeKind = 0;
    int NodeNumber = 0;
    QString CurrentName;
    QString CurrentNameGenitive;
    QString NodeFolder;
    QString AnniversaryFolder;
    int AnniversaryIndex = 0;
    int AnniversaryCount = 0;
    int ClickMenuMode = 0;
    QByteArray PictureTextBuffer;

    static constexpr int PictureTextBufferSize = 10251;

    // Controls, named as the window's form names them.
    QTreeView *TreeView1 = nullptr;
    QLabel *Texten = nullptr;
    QLabel *Fdlabel = nullptr;
    QLabel *Hlplabel = nullptr;
    QLabel *Textlabel = nullptr;
    QLabel *Bildlabel = nullptr;
    QLabel *BildtextL = nullptr;
    QLabel *TabortPers = nullptr;
    QLabel *Loadfilm = nullptr;
    QLabel *Loadljud = nullptr;
    QTextBrowser *RView = nullptr;
    QWidget *RVBild = nullptr;
    QTableWidget *SGrid = nullptr;

    // Main menu.
    QMenu *Meny = nullptr;
    QMenu *Help = nullptr;
    QAction *Allmnt1 = nullptr;
    QAction *InstLav = nullptr;
    QAction *Backup1 = nullptr;
    QAction *Bytalsen = nullptr;
    QAction *Uppdateringar = nullptr;
    QAction *Lsenord1 = nullptr;
    QAction *TreeUtskr = nullptr;
    QAction *Hjlp1 = nullptr;

    static constexpr const char *FormCaption = " familj";

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void buildMenu();
    void firstStart();
    void selectRoot();
    void layoutViews();
    void showNotices();

    kv::FamilyTree m_tree;
    QString m_programFolder;
    QString m_helpFile;
    int m_helpContext = 81;
    bool m_shown = false;
    bool m_activated = false;
    bool m_closing = false;
};

// The window's colours.
namespace kvcolor {
inline constexpr QRgb MoneyGreen = 0xFFC0DCC0; // 192,220,192
inline constexpr QRgb SkyBlue = 0xFFA6CAF0;    // 166,202,240
inline constexpr QRgb InfoBk = 0xFFFFFFE1;
} // namespace kvcolor
