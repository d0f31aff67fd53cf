#pragma once
// The main window: the family tree at the left, the selected person's card beside it and
// the texts and pictures of the current anniversary to the right. It owns the tree and the
// run-time state that the other windows read.
//
// The window is split by concern: THform.cpp builds the controls and the menu,
// THformStart.cpp holds start-up and closing.

#include "InstallSettings.h"
#include "PictureStrip.h"
#include "TreeStore.h"

#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QMenu;
class QTableWidget;
class QTextBrowser;
class QTreeView;
class TClickButton;
class TLabeledEdit;
class TreeNodeDelegate;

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

    // The tree view (THformTree.cpp).
    void TreeView1MouseDown(const QPoint &pos);
    bool TreeHintOn() const { return m_treeHint; }
    // While set, the tree is drawn without its colours (the tree is being changed).
    bool DrawingSwitch = false;

    // The person card (THformCard.cpp).
    int ShowPersonCard(const QString &portraitPath, int left);
    int ShowPortrait(const QString &path);
    void ShowCurrentCard(int &left);
    QString PortraitFile() const;
    int MmToPixelsX(double mm) const;
    int MmToPixelsY(double mm) const;

    // The detail forms (DetailForms.cpp).
    void ShowCountsForm();
    bool EndCountsForm(); // false when a count was refused; the form stays open
    void ShowDetailsForm();
    void FreeDetailFields();
    void DetailFieldKeyDown(TLabeledEdit *field, int key);
    QList<TLabeledEdit *> DetailFields;
    QString FdCaption; // the details label's text as built, line breaks included
    int ChildCount = 0;
    int SiblingCount = 0;
    static constexpr int MaxCount = 30;

    // The media of the current anniversary (THformMedia.cpp).
    void ShowAnniversaryMedia();
    bool LoadPictureTexts();
    bool SavePictureTexts();
    void ShowPictureStrip();
    void RVBildRVMouseMove(int k);
    void RVBildRVMouseDown(int k, const QString &path);
    QString PictureFolder() const;
    bool FullPictureOpen() const;

    // Anniversaries and their texts (THformAnniv.cpp).
    void LoadAnniversaries(bool withGrid);
    bool SaveAnniversaries();
    void EditAnniversaries();
    void SizeAnniversaryGrid();
    void GridClick();
    bool GridKeyDown(int key); // true when the key was used up here
    void ShowAnniversaryTexts(bool edit);
    void RViewJump(const QUrl &target);
    QString AnniversaryHeading() const;
    QTableWidget *Grid = nullptr;
    // Opens a link's target; tests replace it.
    static std::function<bool(const QUrl &)> LinkOpener;
    // Opens the text editor (tests replace it).
    static std::function<bool(const QString &, const QString &, const QString &)> TextEditor;

    void AnniversaryMenuClick(int mode, int index); // menu modes 3 and 4
    void CropPortrait();

    // Edit mode (THformEdit.cpp).
    void SaveDetails();
    bool CheckDetailFields(); // false (with a message) when a field cannot be stored
    bool Lsenord1Click();     // true when edit mode was entered or a first password set
    void BytalsenClick();
    void UppdateringarClick();
    void TabortPersClick();

    // The full-size picture (THformMedia.cpp).
    void OpenFullPicture(const QString &path);
    void CloseFullPicture();
    void HelbildClick();

    // The click menus (ClickMenu.cpp).
    void ShowClickMenu(int mode);
    void ClearClickMenu();
    void ShowMediaArea(bool visible);
    void HideMediaViews();
    void ClickMenuClick(int index);
    QList<TClickButton *> ClickMenu;
    QLabel *Overskr1 = nullptr;
    QLabel *Overskr2 = nullptr;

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
    QString AnniversaryTitles[31]; // titles 1..30, at most 50 characters; 0 is unused
    QStringList AnniversaryLines;  // the titles as the file holds them, whole
    static constexpr int MaxAnniversaries = 30;
    int ClickMenuMode = 0;
    QByteArray PictureTextBuffer;

    static constexpr int PictureTextBufferSize = 10251;

    // Controls, named as the window's form names them.
    QTreeView *TreeView1 = nullptr;
    QLabel *Texten = nullptr;
    QLabel *Mbild = nullptr;
    QLabel *vemdet = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Helbild = nullptr;
    QLabel *Fdlabel = nullptr;
    QLabel *Hlplabel = nullptr;
    QLabel *Textlabel = nullptr;
    QLabel *Bildlabel = nullptr;
    QLabel *BildtextL = nullptr;
    TClickButton *TabortPers = nullptr;
    QLabel *Loadfilm = nullptr;
    QLabel *Loadljud = nullptr;
    QTextBrowser *RView = nullptr;
    TPictureStrip *RVBild = nullptr;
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenu();
    void firstStart();
    void selectRoot();
    void layoutViews();
    void setHelpContext(int context) { m_helpContext = context; }
    void formHeader();
    TLabeledEdit *addDetailField(const QString &label, int tag, int x, int y, int width = -1);
    void selectNodeState(QStandardItem *node);
    void showNotices();

    kv::FamilyTree m_tree;
    QString m_programFolder;
    QString m_helpFile;
    int m_helpContext = 81;
    bool m_shown = false;
    bool m_activated = false;
    bool m_closing = false;
    bool m_treeHint = false;
    int m_formX = 0;
    int m_formY = 0;
    TreeNodeDelegate *m_treeDelegate = nullptr;
};

// The window's colours.
namespace kvcolor {
inline constexpr QRgb MoneyGreen = 0xFFC0DCC0; // 192,220,192
inline constexpr QRgb SkyBlue = 0xFFA6CAF0;    // 166,202,240
inline constexpr QRgb InfoBk = 0xFFFFFFE1;
} // namespace kvcolor
