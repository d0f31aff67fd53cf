// The anniversaries of a person: the list file bemdar.dat, the entry grid in which the
// titles are typed, the menus that choose them, and the texts of the current one.

#include "DataFolder.h"
#include "Editor.h"
#include "Guarded.h"
#include "KvRtf.h"
#include "KvWidgets.h"
#include "THform.h"
#include "Win1252.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeView>

std::function<bool(const QUrl &)> THform::LinkOpener = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};
std::function<bool(const QString &, const QString &, const QString &)> THform::TextEditor =
    &OpenTextEditor;

namespace {

constexpr int TitleRoom = 50;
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

} // namespace

void THform::LoadAnniversaries(bool withGrid)
{
    for (QString &title : AnniversaryTitles)
        title.clear();
    AnniversaryLines.clear();
    AnniversaryCount = 0;
    const QString path = kv::FindFileNoCase(NodeFolder, QStringLiteral("bemdar.dat"));
    if (!QFileInfo::exists(path)) {
        AnniversaryCount = 1;
        AnniversaryTitles[1] = QString(QStringLiteral("Allmänt om ") + CurrentName).left(TitleRoom);
        AnniversaryLines << QStringLiteral("Allmänt om ") + CurrentName;
        return;
    }
    kv::EnsureFolder(NodeFolder);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw kv::DataError(kv::FileErrorText(QStringLiteral("Kunde inte läsa bemärkelsedagarna"),
                                              path, file.errorString()));
    Grid->setRowCount(2);
    int n = 1;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString title = kv::fromWin1252(line);
        if (!filled(title))
            continue;
        if (n > MaxAnniversaries)
            break; // the table holds thirty; entry refuses more
        AnniversaryTitles[n] = title.left(TitleRoom);
        AnniversaryLines << title;
        if (withGrid) {
            Grid->setRowCount(n + 1);
            Grid->setItem(n, 0, new QTableWidgetItem(title));
        }
        AnniversaryCount = n;
        ++n;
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
    for (QString &title : AnniversaryTitles)
        title.clear();
    AnniversaryLines.clear();
    AnniversaryCount = 0;
    try {
        kv::EnsureFolder(NodeFolder);
    } catch (const kv::DataError &) {
        return false;
    }
    QByteArray bytes;
    for (int r = 1; r < Grid->rowCount() && r <= MaxAnniversaries; ++r) {
        const QString text = cellText(Grid, r);
        if (!filled(text))
            continue;
        bytes += kv::toWin1252(text) + "\r\n";
        AnniversaryTitles[r] = text.left(TitleRoom);
        AnniversaryLines << text;
        AnniversaryCount = r;
    }
    const QString path = kv::FindFileNoCase(NodeFolder, QStringLiteral("bemdar.dat"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw kv::DataError(kv::FileErrorText(QStringLiteral("Kunde inte spara bemärkelsedagarna"),
                                              path, file.errorString()));
    return true;
}

void THform::EditAnniversaries()
{
    if (CurrentNodeIndex < 0)
        return;
    Grid->clearContents();
    LoadAnniversaries(false);
    const QString general = QStringLiteral("Allmänt om ") + CurrentName;
    AnniversaryTitles[1] = general.left(TitleRoom);
    if (AnniversaryLines.isEmpty())
        AnniversaryLines << general;
    AnniversaryLines[0] = general;
    int n = 1;
    while (filled(AnniversaryTitles[n]) && n < MaxAnniversaries)
        ++n;
    n -= 1;
    AnniversaryCount = n;

    Grid->move(TreeView1->x() + TreeView1->width() + 10, TreeView1->y() + 50);
    Grid->setColumnCount(1);
    Grid->setRowCount(n + 2);
    auto *header = new QTableWidgetItem(GridHeader);
    header->setFlags(Qt::ItemIsEnabled);
    header->setBackground(QColor(192, 192, 192));
    Grid->setItem(0, 0, header);
    Grid->setColumnWidth(0, Grid->fontMetrics().horizontalAdvance(GridHeader));
    Grid->resize(Grid->columnWidth(0) + 6, Grid->height());
    for (int r = 1; r <= n + 1; ++r) {
        // The whole title as the file has it, so that a long one is not cut when saved.
        const QString whole = r - 1 < AnniversaryLines.size() ? AnniversaryLines[r - 1] : QString();
        if (filled(AnniversaryTitles[r]))
            Grid->setItem(r, 0, new QTableWidgetItem(whole.isEmpty() ? AnniversaryTitles[r] : whole));
    }
    Grid->show();
    Grid->raise();
    Grid->setCurrentCell(n, 0);
    SizeAnniversaryGrid();
    Grid->setFocus();
    Grid->setCurrentCell(qMin(n + 1, Grid->rowCount() - 1), 0);
    if (!Grid->currentItem())
        Grid->setItem(Grid->currentRow(), 0, new QTableWidgetItem);
    Grid->editItem(Grid->currentItem());
    TreeChanged = true;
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
        ShowClickMenu(3);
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
            if (last >= MaxAnniversaries) {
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

void THform::AnniversaryMenuClick(int mode, int index)
{
    const int n = AnniversaryCount;
    if (mode == 4) {
        if (index >= 0 && index < n) {
            AnniversaryIndex = index;
            ShowAnniversaryMedia();
        }
        return;
    }
    if (index == 0) {
        ClearClickMenu();
        EditAnniversaries();
        return;
    }
    if (index >= 1 && index <= n) {
        if (n > 1) {
            AnniversaryIndex = index - 1;
            Overskr2->setText(QLatin1Char(' ') + AnniversaryTitles[index] + QLatin1Char(' '));
            Overskr2->adjustSize();
            AnniversaryFolder = kv::AnniversaryFolderOf(NodeFolder, AnniversaryIndex);
        }
        return;
    }
    if (index == n + 1) {
        ShowClickMenu(1);
        return;
    }
    AnniversaryFolder = kv::AnniversaryFolderOf(NodeFolder, AnniversaryIndex);
    if (index == n + 2)
        ShowAnniversaryTexts(true);
    // Pictures, sounds and films are entered with windows of their own, still to come;
    // the anniversary folder is already the chosen one for them.
}

QString THform::AnniversaryHeading() const
{
    if (AnniversaryIndex <= 0)
        return QStringLiteral("Allmänna texter om ") + CurrentName;
    const QString title = AnniversaryIndex + 1 <= MaxAnniversaries
                              ? AnniversaryTitles[AnniversaryIndex + 1]
                              : QString();
    return QString(title + QStringLiteral(" \\ ")).left(53) + CurrentName;
}

void THform::ShowAnniversaryTexts(bool edit)
{
    const QString heading = AnniversaryHeading();
    Textlabel->setText(heading);
    Textlabel->adjustSize();
    RView->clear();
    if (!QFileInfo(AnniversaryFolder).isDir()) {
        if (!edit || !QDir().mkpath(AnniversaryFolder))
            return;
    }
    const QString file = kv::FindFileNoCase(AnniversaryFolder, QStringLiteral("Text.txt"));
    if (edit && EditMode) {
        if (!TextEditor || !TextEditor(heading, file, QString()))
            return;
    }
    if (QFileInfo::exists(file)) {
        QString error;
        kv::readRtfFile(file, RView->document(), &error); // shows what could be read
    }
}

void THform::RViewJump(const QUrl &target)
{
    QUrl url = target;
    const QString text = target.toString();
    // A plain path, also one written on Windows, is a file to open.
    if (url.scheme().isEmpty() || url.scheme().size() == 1)
        url = QUrl::fromLocalFile(QString(text).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto") && scheme != QLatin1String("file"))
        return; // other kinds of links are not opened from a family's texts
    LinkOpener(url);
}
