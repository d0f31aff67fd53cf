#pragma once
// The main window: the frame around the panels. It builds the tree view, the menu and the
// panels (person card, click menu, detail forms, anniversary texts and pictures, films and
// sounds) around one session, and says what each menu item and click does. Every change of
// the tree goes through the tree commands; the panels follow the session.

#include "ClickMenuLayout.h"
#include "InstallSettings.h"
#include "Session.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QTreeView;
class TAnniversaryPanel;
class TCardPanel;
class TClickMenuPanel;
class TDetailFormsPanel;
class TFindPersonPanel;
class TTreeKeys;
class TMediaLists;
class TTreeCommands;
class TUndoActions;
class TTreeViewFit;
class TreeNodeDelegate;

class THform : public QMainWindow
{
    Q_OBJECT

public:
    // The program folder is the current folder at this moment.
    explicit THform(const InstallSettings &settings, QWidget *parent = nullptr);
    ~THform() override;

    TSession &Session() { return *m_session; }
    // The session's state and tree, read by tests.
    const kv::MainState &State() const { return m_session->state(); }
    kv::FamilyTree &Tree() { return m_session->tree(); }
    TTreeCommands &Commands() { return *m_commands; }

    // Events of the window, callable on their own by tests.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery(); // true when the window may close
    void ArrangeMainWindow();

    // Writes both data files; the data files are kept whole when a write fails. Throws
    // kv::DataError.
    void SaveTree();

    bool TreeHintOn() const { return m_treeHint; }
    bool Activated() const { return m_activated; }
    int HelpContext() const { return int(m_help); }

    // Shows a click menu with what goes with it (the card's name, the media hidden).
    void ShowClickMenu(kv::MenuMode mode);
    // The counts form of the chosen person, as " Uppdatera släkten " opens it.
    void ShowCountsForm();
    // Edit mode ends; the chosen person's card and chooser are shown.
    void ReturnToView();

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
    void connectPanels();
    void connectOtherWindows();
    void firstStart();
    void selectRoot();
    void layoutViews();
    int cardLeft() const;

    // The tree view.
    void treeMouseDown(const QPoint &pos);
    void chooseNode(const QModelIndex &index); // a click or an arrow key on a node
    // A row chosen by a key or by "Sök person": refused where a click is (an invalid row only
    // says why), else chosen as a click on it; `scroll` brings it into view first.
    void chooseAsClick(const QModelIndex &row, bool scroll);
    bool headingInFocus() const; // the tree's current row is a heading
    bool removable() const;      // " Ta bort … " may be offered
    bool isChosenNode(const QModelIndex &index) const;
    void showChosenPerson();

    // What the click menus do.
    void menuClicked(kv::MenuMode mode, int index);
    void anniversaryMenuClicked(kv::MenuMode mode, int index);
    void showAnniversaryMedia();
    void showMediaButtons();
    void openMediaList(int kind);
    void showDetailsForm();
    QPoint formHeader(); // the name and the form's buttons; where the fields start
    void goOnFromCounts();
    void saveDetails();
    void removePerson();
    void showAfterUndo(); // the tree and the chosen person after an undo or a redo
    void clearClickMenu();
    void fullPictureShown(bool shown);

    // Edit mode and the password.
    bool enterEditMode(); // true when edit mode was entered or a first password set
    void changePassword();
    void searchUpdates();

    void showNotices();
    bool savePending(); // what is not yet on disk is written; false when that failed

    TSession *m_session = nullptr;
    TTreeCommands *m_commands = nullptr;
    TCardPanel *m_card = nullptr;
    TClickMenuPanel *m_clickMenu = nullptr;
    TDetailFormsPanel *m_forms = nullptr;
    TAnniversaryPanel *m_anniversary = nullptr;
    TMediaLists *m_mediaLists = nullptr;
    TFindPersonPanel *m_find = nullptr;
    TTreeKeys *m_keys = nullptr;
    TUndoActions *m_undo = nullptr;
    QString m_updateFolderAddress;
    kv::HelpContext m_help = kv::HelpContext::NormalView;
    bool m_shown = false;
    bool m_activated = false;
    bool m_closing = false;
    bool m_treeHint = false;
    bool m_drawingSwitch = false; // while set, the tree is drawn without its colours
    TreeNodeDelegate *m_treeDelegate = nullptr;
    TTreeViewFit *m_treeFit = nullptr; // column width and expansion of the tree

    // Controls of the frame, named as the window's form names them (also object names).
    QTreeView *TreeView1 = nullptr;
    QLabel *vemdet = nullptr;
    QLabel *Hlplabel = nullptr;
    QLabel *Loadfilm = nullptr;
    QLabel *Loadljud = nullptr;
    QTableWidget *SGrid = nullptr;

    // Main menu.
    QMenu *Meny = nullptr;
    QMenu *Help = nullptr;
    QAction *Allmnt1 = nullptr;
    QAction *InstLav = nullptr;
    QAction *Backup1 = nullptr;
    QAction *Bytalsen = nullptr;
    QAction *SokPerson1 = nullptr;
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
