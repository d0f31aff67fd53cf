#pragma once
// The films and sounds of the current anniversary in the main window: the buttons "Film
// finns" and "Ljud finns", the list view SGrid, adding files in edit mode and playing a
// listed file in view mode.
//
// The lists own their buttons and list view; where they stand and what else shows is asked
// of the window through hooks. The lists keep their own state. Clicks on Loadfilm, Loadljud and
// (while it says "Esc=avbryt") Hlplabel, and SGrid's focus, keys and clicks are handled here.

#include "MediaList.h"
#include "NodeContext.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QLabel;
class QTableWidget;
class QWidget;

struct MediaListWidgets {
    QTableWidget *SGrid = nullptr;
    QLabel *Loadfilm = nullptr; // "Film finns"
    QLabel *Loadljud = nullptr; // "Ljud finns"
    QLabel *Hlplabel = nullptr; // the help line above the list
    QWidget *client = nullptr;  // the main window's client area: player area, measuring font
};

// What the lists need of the rest of the window, asked when needed.
struct MediaListHooks {
    std::function<bool()> editMode;
    std::function<void()> clearClickMenu;
    std::function<void(int)> showClickMenu;
    std::function<QRect()> portrait;    // the card's portrait: the buttons stand beside it
    std::function<int()> listLeft;      // the list stands right of the tree
    std::function<int()> listTop;       // in view mode the list stands under the texts
    std::function<void()> showCard;     // the portrait back when the list closes
    std::function<void()> showCardName; // the name back when the help line is clicked
};

class TMediaLists : public QObject
{
    Q_OBJECT
public:
    TMediaLists(const MediaListWidgets &widgets, MediaListHooks hooks,
                kv::TreeChangedCallback treeChanged, QObject *parent = nullptr);

    // The chosen person and anniversary; set before ShowMediaButtons and OpenMediaList.
    void setContext(const kv::NodeContext &context) { m_context = context; }
    const kv::NodeContext &context() const { return m_context; }

    // Edit mode: adds files to the list of `kind`; view mode: shows that list.
    void OpenMediaList(kv::MediaKind kind);
    bool LoadListFile(const QString &path);
    bool SaveListFile(const QString &path);
    bool IsFileListed(const QString &path) const;
    int FirstFreeListRow();
    void SizeMediaList();
    void CheckMediaLists();
    void ShowMediaButtons();

    void LoadfilmClick();
    void LoadljudClick();
    void SGridClick();
    void SGridEnter();
    void SGridExit();
    void SGridKeyPress(QChar key);
    void HlplabelClick();

    bool FilmListExists = false;
    bool SoundListExists = false;
    kv::MediaKind ListKind = kv::MediaKind::Films;
    const kv::MediaList &list() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openMediaList(kv::MediaKind kind);
    void showListInGrid();
    // The row whose file played last is shown in bold and stays the current row, so the
    // family sees where they were in a long list.
    void markPlayedRow();
    QString playedPath(int row) const; // the file of a row, as the player gets it
    bool editMode() const;
    void addFiles(kv::MediaKind kind, const QString &folder, const QString &listFile, bool loaded);
    bool addOneFile(kv::MediaKind kind, const QString &folder, const QString &listFile,
                    const QString &chosen);

    MediaListWidgets m_w;
    MediaListHooks m_hooks;
    kv::TreeChangedCallback m_treeChanged;
    kv::NodeContext m_context;
    kv::MediaList m_list;
    QString m_played; // the file that played last, in full
};
