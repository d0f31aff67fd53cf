// The anniversaries of a person: the list file bemdar.dat, the entry grid in which the
// titles are typed, the menus that choose them, and the texts of the current one.

#include "DataFolder.h"
#include "Editor.h"
#include "Guarded.h"
#include "KvRtf.h"
#include "KvWidgets.h"
#include "THform.h"
#include "TextLinkOpen.h"
#include "TextLinks.h"
#include "TextReadAside.h"
#include "Win1252.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeView>

THform::LinkOpenerFn THform::s_linkOpener = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};
THform::TextEditorFn THform::s_textEditor = &OpenTextEditor;

void THform::SetLinkOpener(LinkOpenerFn opener)
{
    s_linkOpener = std::move(opener);
}

void THform::SetTextEditor(TextEditorFn editor)
{
    s_textEditor = std::move(editor);
}

namespace
{

constexpr int MaxTitles = kv::AnniversaryList::MaxTitles;
const QString GridHeader =
    QStringLiteral("Ange bemärkelsedagar, F9=spara, Esc=avbryt") + QString(19, QLatin1Char(' '));

bool filled(const QString &text)
{
    return QString::compare(text, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

QString cellText(const QTableWidget *grid, int row)
{
    const QTableWidgetItem *item = grid->item(row, 0);
    return item ? item->text() : QString();
}

// A long text is read on a thread of its own and shown when it is whole, while the window
// goes on answering; a short one is read at once.
constexpr qint64 ReadAsideFromBytes = 256 * 1024;

} // namespace

void THform::LoadAnniversaries(bool withGrid)
{
    m_state.SetAnniversaries(kv::AnniversaryList());
    const kv::AnniversaryList list =
        kv::AnniversaryList::Load(m_state.NodeFolder(), m_state.CurrentName());
    m_state.SetAnniversaries(list);
    if (withGrid) {
        Grid->setRowCount(list.count() + 1);
        for (int n = 1; n <= list.count(); ++n)
            Grid->setItem(n, 0, new QTableWidgetItem(list.lines[n - 1]));
    }
}

bool THform::SaveAnniversaries()
{
    for (int r = 1; r < Grid->rowCount(); ++r) {
        QChar bad;
        if (!kv::fitsWin1252(cellText(Grid, r), &bad)) {
            ShowMessage(kv::win1252RefusalMessage(bad));
            Grid->setCurrentCell(r, 0);
            return false;
        }
    }
    QStringList titles;
    for (int r = 1; r < Grid->rowCount() && r <= MaxTitles; ++r)
        titles << cellText(Grid, r);
    // Lines beyond what the grid shows stay in the file.
    const QStringList kept = m_state.Anniversaries().lines.mid(MaxTitles);
    // A folder or file that cannot be written is said; the grid stays open.
    m_state.SetAnniversaries(kv::AnniversaryList::Save(m_state.NodeFolder(), titles, kept));
    return true;
}

void THform::EditAnniversaries()
{
    if (m_state.CurrentNodeIndex() < 0)
        return;
    Grid->clearContents();
    LoadAnniversaries(false);
    kv::AnniversaryList list = m_state.Anniversaries();
    const QString general = kv::GeneralAnniversaryTitle(m_state.CurrentName());
    if (list.lines.isEmpty())
        list.lines << general;
    list.lines[0] = general;
    m_state.SetAnniversaries(list);
    const int n = list.count();

    Grid->move(TreeView1->x() + TreeView1->width() + 10, TreeView1->y() + 50);
    Grid->setColumnCount(1);
    // One empty row to type a new title in, while there is room for one.
    Grid->setRowCount(qMin(n + 1, MaxTitles) + 1);
    auto *header = new QTableWidgetItem(GridHeader);
    header->setFlags(Qt::ItemIsEnabled);
    header->setBackground(QColor(192, 192, 192));
    Grid->setItem(0, 0, header);
    Grid->setColumnWidth(0, Grid->fontMetrics().horizontalAdvance(GridHeader));
    Grid->resize(Grid->columnWidth(0) + 6, Grid->height());
    // Each title whole, as the file has it, so that a long one is not cut when saved.
    for (int r = 1; r <= n; ++r)
        Grid->setItem(r, 0, new QTableWidgetItem(list.lines[r - 1]));
    Grid->show();
    Grid->raise();
    Grid->setCurrentCell(n, 0);
    SizeAnniversaryGrid();
    Grid->setFocus();
    Grid->setCurrentCell(qMin(n + 1, Grid->rowCount() - 1), 0);
    if (!Grid->currentItem())
        Grid->setItem(Grid->currentRow(), 0, new QTableWidgetItem);
    Grid->editItem(Grid->currentItem());
    m_state.MarkTreeChanged();
}

void THform::SizeAnniversaryGrid()
{
    const QFontMetrics fm = Grid->fontMetrics();
    int widest = 0;
    for (int r = 0; r < Grid->rowCount(); ++r)
        widest = qMax(widest, fm.horizontalAdvance(cellText(Grid, r)));
    Grid->setColumnWidth(0, widest + 20);
    const int line = Grid->showGrid() ? 1 : 0;
    int height = 4;
    for (int r = 0; r < Grid->rowCount(); ++r)
        height += Grid->rowHeight(r) + line;
    Grid->resize(Grid->columnWidth(0) + line + 2 * line + 4, height);
}

void THform::GridClick()
{
    // The general title cannot be changed.
    if (Grid->currentRow() != 1 || Grid->rowCount() < 3)
        return;
    Grid->setCurrentCell(2, 0);
    if (!Grid->item(2, 0))
        Grid->setItem(2, 0, new QTableWidgetItem);
    Grid->editItem(Grid->item(2, 0));
}

bool THform::GridKeyDown(int key)
{
    const auto leave = [this] {
        FreeDetailFields();
        Grid->hide();
        Hlplabel->hide();
        ShowClickMenu(kv::MenuMode::MediaEdit);
    };
    // Moves the cursor to `row` with its editor open; staying keeps the open editor.
    const auto goToRow = [this](int row) {
        QWidget *editor = Grid->focusWidget();
        if (row == Grid->currentRow() && editor && editor != Grid && Grid->isAncestorOf(editor))
            return;
        Grid->setCurrentCell(row, 0);
        if (!Grid->item(row, 0))
            Grid->setItem(row, 0, new QTableWidgetItem);
        Grid->editItem(Grid->item(row, 0));
    };
    switch (key) {
    case Qt::Key_Escape:
        Grid->setCurrentCell(-1, -1);
        leave();
        return true;
    case Qt::Key_F9:
        if (QWidget *editor = Grid->focusWidget(); editor && editor != Grid)
            Q_EMIT Grid->itemDelegate()->commitData(editor); // the title being typed counts
        Grid->closePersistentEditor(Grid->currentItem());
        if (!SaveAnniversaries())
            return true;
        leave();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down: {
        if (QWidget *editor = Grid->focusWidget(); editor && editor != Grid)
            Q_EMIT Grid->itemDelegate()->commitData(editor);
        const int last = Grid->rowCount() - 1;
        int row = Grid->currentRow();
        if (filled(cellText(Grid, last))) {
            if (last >= MaxTitles) {
                ShowMessage(QStringLiteral("Det får plats högst 30 bemärkelsedagar."));
                return true;
            }
            Grid->setRowCount(last + 2);
            SizeAnniversaryGrid();
        }
        if (row + 1 < Grid->rowCount())
            ++row;
        goToRow(row);
        return true;
    }
    case Qt::Key_Up: {
        if (QWidget *editor = Grid->focusWidget(); editor && editor != Grid)
            Q_EMIT Grid->itemDelegate()->commitData(editor);
        goToRow(qMin(qMax(2, Grid->currentRow() - 1), Grid->rowCount() - 1));
        return true;
    }
    default:
        return false;
    }
}

void THform::AnniversaryMenuClick(kv::MenuMode mode, int index)
{
    using Menu = kv::MediaEditMenu;
    const int n = m_state.AnniversaryCount();
    if (mode == kv::MenuMode::Anniversaries) {
        if (index >= 0 && index < n) {
            m_state.ChooseAnniversary(index);
            ShowAnniversaryMedia();
        }
        return;
    }
    if (index == Menu::UpdateTitles) {
        ClearClickMenu();
        EditAnniversaries();
        return;
    }
    if (index >= Menu::firstTitle() && index <= n) {
        if (n > 1) {
            m_state.ChooseAnniversary(index - 1);
            Overskr2->setText(QLatin1Char(' ') + m_state.Anniversaries().title(index) +
                              QLatin1Char(' '));
            Overskr2->adjustSize();
        }
        return;
    }
    if (index == Menu::back(n)) {
        ShowClickMenu(kv::MenuMode::Edit);
        return;
    }
    if (index == Menu::text(n)) {
        ShowAnniversaryTexts(true);
    } else if (index == Menu::pictures(n)) {
        m_state.SetPicturePageRequest(true);
        ShowPictureStrip();
    } else if (index == Menu::sounds(n) || index == Menu::films(n)) {
        // The list opens three entries' height below the last entry.
        const TClickButton *last = m_clickMenu.value(Menu::films(n));
        if (last)
            SGrid->move(SGrid->x(), last->y() + 3 * last->height());
        OpenMediaList(index == Menu::sounds(n) ? kv::MediaKind::Sounds : kv::MediaKind::Films);
    }
}

void THform::ShowAnniversaryTexts(bool edit)
{
    // Any choice made while a long text is read wins over it.
    m_textAside->cancel();
    RView->setPlaceholderText(QString());
    const QString heading = m_state.AnniversaryHeading();
    Textlabel->setText(heading);
    Textlabel->adjustSize();
    RView->clear();
    if (!QFileInfo(m_state.AnniversaryFolder()).isDir()) {
        if (!edit || !QDir().mkpath(m_state.AnniversaryFolder()))
            return;
    }
    const QString file =
        kv::FindFileNoCase(m_state.AnniversaryFolder(), QStringLiteral("Text.txt"));
    if (edit && m_state.EditMode()) {
        if (!s_textEditor || !s_textEditor({heading, file, QString()}))
            return;
    }
    const QFileInfo info(file);
    if (!info.exists())
        return;
    if (info.size() >= ReadAsideFromBytes) {
        RView->setPlaceholderText(QStringLiteral("Texten läses in …"));
        m_textAside->read(file);
        return;
    }
    // Read into a document of its own and only then shown: reading into the visible
    // document would lay the whole text out again after every piece inserted.
    auto text = std::make_unique<QTextDocument>();
    QString error;
    bool unreadable = false;
    kv::readRtfFile(file, text.get(), &error, &unreadable); // shows what could be read
    showText(std::move(text));
    if (unreadable)
        ShowErrorMessage(error);
}

void THform::showText(std::unique_ptr<QTextDocument> text)
{
    RView->setPlaceholderText(QString());
    text->setDefaultFont(RView->document()->defaultFont());
    // The view deletes its own first document itself; ours go when replaced.
    QTextDocument *old = RView->document();
    const bool ours = old->parent() == RView;
    QTextDocument *shown = text.release();
    shown->setParent(RView);
    RView->setDocument(shown);
    if (ours)
        old->deleteLater();
}

void THform::RViewJump(const QUrl &target)
{
    // "www." is a web page; a Windows path, also a relative one, leads from the text's folder.
    const QUrl url = kv::TextLinkTarget(target, m_state.AnniversaryFolder());
    OpenTextLink(url, m_state.DataFolder(), s_linkOpener);
}
