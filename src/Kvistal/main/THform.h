#pragma once
// The main window: the family tree at the left, the selected person's card beside it and
// the texts and pictures of the current anniversary to the right. It owns the tree and the
// run-time state that the other windows read.
//
// The window is split by concern: THform.cpp builds the controls and the menu,
// THformStart.cpp holds start-up and closing, and each other THform*.cpp one part. The
// state they share lives in kv::MainState; other windows get a kv::NodeContext value.

#include "InstallSettings.h"
#include "MainState.h"
#include "MediaList.h"
#include "PictureStrip.h"
#include "TreeStore.h"

#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTableWidget;
class QTextBrowser;
class QTreeView;
class TClickButton;
class TLabeledEdit;
class TMediaLists;
class TTextReadAside;
struct EditorRequest;
class QTextDocument;
class TreeNodeDelegate;

class THform : public QMainWindow
{
    Q_OBJECT

public:
    // The program folder is the current folder at this moment.
    explicit THform(const InstallSettings &settings, QWidget *parent = nullptr);
    ~THform() override;

    // The run-time state the window's parts share; tests read it and change it only
    // through its rules.
    kv::MainState &State() { return m_state; }
    const kv::MainState &State() const { return m_state; }
    kv::FamilyTree &Tree() { return m_tree; }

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

    // What tests may look at beyond the state and the controls (found by object name).
    bool TreeHintOn() const { return m_treeHint; }
    bool Activated() const { return m_activated; }
    bool FullPictureOpen() const;
    int HelpContext() const { return int(m_state.Help()); }
    const QList<TClickButton *> &ClickMenuButtons() const { return m_clickMenu; }
    const QList<TLabeledEdit *> &DetailFieldList() const { return m_detailFields; }
    QString DetailsCaption() const { return m_fdCaption; } // line breaks included
    int MmToPixelsX(double mm) const;
    int MmToPixelsY(double mm) const;

    // Seams for what leaves the program: opening a link's target and the text editor.
    using LinkOpenerFn = std::function<bool(const QUrl &)>;
    using TextEditorFn = std::function<bool(const EditorRequest &)>;
    static void SetLinkOpener(LinkOpenerFn opener);
    static void SetTextEditor(TextEditorFn editor);

    // The routines of the window's parts, each in the file of its concern.
    // The tree view (THformTree.cpp).
    void TreeView1MouseDown(const QPoint &pos);
    // The person card (THformCard.cpp).
    int ShowPersonCard(const QString &portraitPath, int left);
    int ShowPortrait(const QString &path);
    void ShowCurrentCard(int &left);
    // The detail forms (DetailForms.cpp).
    void ShowCountsForm();
    bool EndCountsForm(); // false when a count was refused; the form stays open
    void ShowDetailsForm();
    void FreeDetailFields();
    void DetailFieldKeyDown(TLabeledEdit *field, int key);
    static constexpr int MaxCount = 30;
    // The media of the current anniversary (THformMedia.cpp).
    void ShowAnniversaryMedia();
    bool LoadPictureTexts();
    bool SavePictureTexts();
    void ShowPictureStrip();
    void RVBildRVMouseMove(int k);
    void RVBildRVMouseDown(int k, const QString &path);
    void OpenFullPicture(const QString &path);
    void CloseFullPicture();
    void HelbildClick();
    void CropPortrait();
    void OpenPicturePage();  // the picture page of the current anniversary
    void ShowMediaButtons(); // "Film finns", "Ljud finns"
    void OpenMediaList(kv::MediaKind kind);
    // Anniversaries and their texts (THformAnniv.cpp).
    void LoadAnniversaries(bool withGrid);
    bool SaveAnniversaries();
    void EditAnniversaries();
    void SizeAnniversaryGrid();
    void GridClick();
    bool GridKeyDown(int key); // true when the key was used up here
    void ShowAnniversaryTexts(bool edit);
    void RViewJump(const QUrl &target);
    void showText(std::unique_ptr<QTextDocument> text);
    void AnniversaryMenuClick(kv::MenuMode mode, int index); // the media menus
    // Edit mode (THformEdit.cpp).
    void SaveDetails();
    bool CheckDetailFields(); // false (with a message) when a field cannot be stored
    bool Lsenord1Click();     // true when edit mode was entered or a first password set
    void BytalsenClick();
    void UppdateringarClick();
    void TabortPersClick();
    // The click menus (ClickMenu.cpp).
    void ShowClickMenu(kv::MenuMode mode);
    void ClearClickMenu();
    void ShowMediaArea(bool visible);
    void HideMediaViews();
    void ClickMenuClick(int index);
    void ReturnToView(); // edit mode ends; the chosen person's card and chooser are shown

    static constexpr const char *FormCaption = " familj";
    static constexpr int PictureTextBufferSize = 10251;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenu();
    void connectOtherWindows(); // THformWindows.cpp
    void firstStart();
    void selectRoot();
    void layoutViews();
    void formHeader();
    TLabeledEdit *addDetailField(const QString &label, int tag, int x, int y, int width = -1);
    void chooseNode(const QModelIndex &index);         // a click or an arrow key on a node
    bool headingInFocus() const;                       // the tree's current row is a heading
    bool removable() const;                            // " Ta bort … " may be offered
    bool isChosenNode(const QModelIndex &index) const; // the person the window acts on
    void showNotices();
    void changeCompleted(); // a person added, changed or removed, a password set: saved now
    bool savePending();     // what is not yet on disk is written; false when that failed
    int cardLeft() const;

    kv::MainState m_state;
    kv::FamilyTree m_tree;
    QString m_updateFolderAddress;
    bool m_shown = false;
    bool m_activated = false;
    bool m_closing = false;
    bool m_treeHint = false;
    bool m_drawingSwitch = false; // while set, the tree is drawn without its colours
    int m_formX = 0;
    int m_formY = 0;
    TreeNodeDelegate *m_treeDelegate = nullptr;
    TMediaLists *m_mediaLists = nullptr;
    TTextReadAside *m_textAside = nullptr; // long texts, read while the window runs

    // The detail forms' fields and counts, the click-menu buttons, the picture texts.
    QList<TLabeledEdit *> m_detailFields;
    QString m_fdCaption;
    int m_childCount = 0;
    int m_siblingCount = 0;
    QList<TClickButton *> m_clickMenu;
    QByteArray m_pictureTextBuffer;

    static LinkOpenerFn s_linkOpener;
    static TextEditorFn s_textEditor;

    // Controls, named as the window's form names them (also their object names).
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
    QLabel *Overskr1 = nullptr;
    QLabel *Overskr2 = nullptr;
    TClickButton *TabortPers = nullptr;
    QLabel *Loadfilm = nullptr;
    QLabel *Loadljud = nullptr;
    QTextBrowser *RView = nullptr;
    TPictureStrip *RVBild = nullptr;
    QTableWidget *SGrid = nullptr;
    QTableWidget *Grid = nullptr;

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
};

// The window's colours.
namespace kvcolor
{
inline constexpr QRgb MoneyGreen = 0xFFC0DCC0; // 192,220,192
inline constexpr QRgb SkyBlue = 0xFFA6CAF0;    // 166,202,240
inline constexpr QRgb InfoBk = 0xFFFFFFE1;
} // namespace kvcolor
