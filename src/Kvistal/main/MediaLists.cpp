/*
 * Drives the film and sound lists shown beside a person's portrait: two framed labels open a list,
 * a two-column table shows captions and paths, and a help label sits above the table. TMediaLists
 * watches these widgets through one event filter and loads and saves lists through the kv
 * list-file functions. It reaches the rest of the window only through its hooks and the
 * tree-changed callback. In edit mode, opening a list runs a loop that copies chosen files into
 * the media folder, asks for a caption and saves the list after each file. In view mode the table
 * opens for choosing, and a click plays the row and marks it bold. Load and save failures are
 * thrown as kv::DataError inside openMediaList, which OpenMediaList runs under RunGuarded.
 */
#include "MediaLists.h"

#include "AtomicFile.h"
#include "FileDialogs.h"
#include "FilmLj.h"
#include "Guarded.h"
#include "Hrut.h"
#include "Win1252.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableWidget>

namespace
{

// The help label's text doubles as a state: presses on it count only while it reads this, and
// HlplabelClick checks it again.
const QString EscHelp = QStringLiteral("Esc=avbryt");

// The file dialog's filter in Qt's form: "Filmfiler (*.mpg *.MPG …)". Cameras write their
// extensions in capitals, so both spellings are offered.
QString QtFilterOf(const QString &filter)
{
    // With no bar, indexOf gives -1, so the whole filter becomes the title and the patterns are
    // also read from the whole string.
    const int bar = filter.indexOf(QLatin1Char('|'));
    const QString title = filter.left(bar).trimmed();
    QStringList patterns;
    const QStringList parts = filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString p = part.trimmed();
        if (p.isEmpty())
            continue;
        patterns << p;
        // A pattern already in capitals is added once: "Filmfiler|*.mpg;*.avi" gives "Filmfiler
        // (*.mpg *.MPG *.avi *.AVI)".
        if (p.toUpper() != p)
            patterns << p.toUpper();
    }
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

TMediaLists::TMediaLists(const MediaListWidgets &widgets, MediaListHooks hooks,
                         kv::TreeChangedCallback treeChanged, QObject *parent)
    : QObject(parent), m_w(widgets), m_hooks(std::move(hooks)),
      m_treeChanged(std::move(treeChanged))
{
    QTableWidget *grid = m_w.SGrid;
    grid->setColumnCount(2);
    // Four rows only until the first showListInGrid, which sets the count from the list.
    grid->setRowCount(4);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(150);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Cells are never edited in place; the list changes only through addOneFile.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->hide();
    // The table's focus changes and Escape key, and presses on both open buttons and the help
    // label, all come to eventFilter.
    grid->installEventFilter(this);
    // A click on any cell plays the current row; the column does not matter.
    connect(grid, &QTableWidget::cellClicked, this, [this](int, int) { SGridClick(); });

    for (QLabel *button : {m_w.Loadfilm, m_w.Loadljud}) {
        button->setFrameStyle(QFrame::Panel | QFrame::Raised);
        button->setLineWidth(2);
        button->setMargin(3);
        button->setCursor(Qt::PointingHandCursor);
        button->adjustSize();
        button->installEventFilter(this);
    }
    m_w.Hlplabel->installEventFilter(this);
}

bool TMediaLists::editMode() const
{
    // Without an editMode hook the lists behave as in view mode.
    return m_hooks.editMode && m_hooks.editMode();
}

bool TMediaLists::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == m_w.Loadfilm) {
            LoadfilmClick();
            return true;
        }
        if (watched == m_w.Loadljud) {
            LoadljudClick();
            return true;
        }
        // While the help label shows the copy-waiting note instead of the hint, a press on it
        // falls through.
        if (watched == m_w.Hlplabel && m_w.Hlplabel->text() == EscHelp) {
            HlplabelClick();
            return true;
        }
        break;
    case QEvent::FocusIn:
        if (watched == m_w.SGrid)
            SGridEnter();
        break;
    case QEvent::FocusOut:
        // Leaving the list, not switching to another program or opening a menu.
        if (watched == m_w.SGrid) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Losing focus to another program or to a popup keeps the list open.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                SGridExit();
        }
        break;
    case QEvent::KeyPress:
        if (watched == m_w.SGrid) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                // Returning true keeps the table itself from handling Escape.
                SGridKeyPress(QChar(27));
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TMediaLists::showListInGrid()
{
    QTableWidget *grid = m_w.SGrid;
    // The table is rebuilt from m_list every time; row 0 is the list's heading and is never
    // selectable.
    grid->clearContents();
    grid->setColumnCount(2);
    grid->setRowCount(m_list.rowCount());
    const QPalette palette = grid->palette();
    for (int r = 0; r < m_list.rowCount(); ++r) {
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem(m_list.cell(c, r));
            item->setFlags(r == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (r == 0) {
                // The fixed heading row, in the colour of an active window's caption.
                item->setBackground(palette.color(QPalette::Active, QPalette::Highlight));
                item->setForeground(palette.color(QPalette::Active, QPalette::HighlightedText));
            }
            grid->setItem(r, c, item);
        }
    }
    // The paths column shows only in edit mode.
    grid->setColumnHidden(1, !editMode());
    markPlayedRow();
}

QString TMediaLists::playedPath(int row) const
{
    // The stored path is resolved against the folder of ListKind, so rows are compared with
    // m_played as full paths, not as they were written in the list.
    return kv::ResolveMediaPath(m_list.cell(1, row),
                                kv::MediaFolderOf(m_context.anniversaryFolder, ListKind));
}

void TMediaLists::markPlayedRow()
{
    QTableWidget *grid = m_w.SGrid;
    for (int r = 1; r < grid->rowCount(); ++r) {
        // Row 0 is the heading and is skipped; with nothing played yet, no row is bold and every
        // tooltip is cleared.
        const bool played = !m_played.isEmpty() && playedPath(r) == m_played;
        for (int c = 0; c < grid->columnCount(); ++c) {
            QTableWidgetItem *item = grid->item(r, c);
            if (!item)
                continue;
            QFont font = item->font();
            font.setBold(played);
            item->setFont(font);
            item->setToolTip(played ? QStringLiteral("Spelades senast") : QString());
        }
        if (played)
            grid->setCurrentCell(r, 0);
    }
}

bool TMediaLists::LoadListFile(const QString &path)
{
    QString error;
    // Missing returns false and leaves the table empty as openMediaList left it; an unreadable or
    // malformed file is thrown with the message the loader gave.
    switch (kv::LoadListFile(path, m_list, editMode(), &error)) {
    case kv::ListFileResult::Loaded:
        showListInGrid();
        return true;
    case kv::ListFileResult::Missing:
        return false;
    case kv::ListFileResult::Invalid:
    case kv::ListFileResult::ReadError:
        throw kv::DataError(error);
    }
    return false;
}

bool TMediaLists::SaveListFile(const QString &path)
{
    QString error;
    if (!kv::SaveListFile(path, m_list, &error))
        throw kv::DataError(error);
    // A write failure is thrown before the table is redrawn, so the table keeps what it showed.
    showListInGrid();
    return true;
}

bool TMediaLists::IsFileListed(const QString &path) const
{
    return kv::IsFileListed(m_list, path);
}

int TMediaLists::FirstFreeListRow()
{
    const int row = kv::FirstFreeListRow(m_list);
    // The table is redrawn after the lookup, so it shows m_list as the lookup left it.
    showListInGrid();
    return row;
}

void TMediaLists::SizeMediaList()
{
    QTableWidget *grid = m_w.SGrid;
    // With grid lines shown, each row takes one more pixel.
    const int line = grid->showGrid() ? 1 : 0;
    const int rowHeight = QFontMetrics(grid->font()).height() + 6;
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowHeight(r, rowHeight);
    // With an 18-pixel font and grid lines, rows are 24 high and a 5-row list needs 1 + 25 × 5 =
    // 126 pixels.
    int height = line + (rowHeight + line) * m_list.rowCount();
    // Measured as the cells draw their text: the list's own font, and the room the style
    // gives a cell around its text, so that no caption ends in "…".
    const QFontMetrics measure(grid->font());
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.font = grid->font();
    option.fontMetrics = measure;
    const int gridLine = grid->showGrid() ? 1 : 0;
    int column0 = 150;
    for (int r = 0; r < m_list.rowCount(); ++r) {
        // Column 0 is at least 150. It grows to the widest caption, measured both as plain text
        // plus 7 and as the delegate's size hint plus the grid line, whichever is larger.
        column0 = qMax(column0, measure.horizontalAdvance(m_list.cell(0, r)) + 7);
        const QModelIndex cell = grid->model()->index(r, 0);
        if (cell.isValid())
            column0 =
                qMax(column0,
                     grid->itemDelegateForIndex(cell)->sizeHint(option, cell).width() + gridLine);
    }
    grid->setColumnWidth(0, column0);
    // With grid lines and 24-pixel rows the cap is 16 + 360 = 376; a 20-row list is cut to that
    // and scrolls.
    const int most = 16 * line + 15 * rowHeight; // about 15 rows show, the rest scroll
    const bool scrolls = most < height;
    if (scrolls)
        height = most;
    const int frame = 2 * grid->frameWidth();
    // The scroll bar's width is added only when the bar will show, so the caption column keeps its
    // full width.
    const int bar = scrolls ? grid->verticalScrollBar()->sizeHint().width() : 0;
    // Exactly the caption column in view: a sliver of the paths column beside it looked
    // like a stray empty column.
    grid->resize(column0 + frame + bar, height + frame);
}

void TMediaLists::CheckMediaLists()
{
    // The flags are read from the folder on every call, so a list added or removed since the last
    // call is seen at the next ShowMediaButtons.
    const kv::MediaListsPresent present = kv::CheckMediaLists(m_context.anniversaryFolder);
    FilmListExists = present.films;
    SoundListExists = present.sounds;
}

void TMediaLists::ShowMediaButtons()
{
    const QRect portrait = m_hooks.portrait ? m_hooks.portrait() : QRect();
    // The buttons sit 10 pixels right of the portrait, the sound button a third of the way down
    // and the film button 10 pixels below it; without a portrait hook they go to x 10, sound at y
    // 0.
    const int left = portrait.x() + portrait.width() + 10;
    m_w.Loadljud->move(left, portrait.y() + portrait.height() / 3);
    m_w.Loadfilm->move(left, m_w.Loadljud->y() + m_w.Loadljud->height() + 10);
    m_w.SGrid->hide();
    CheckMediaLists();
    m_w.Loadljud->setVisible(SoundListExists);
    m_w.Loadfilm->setVisible(FilmListExists);
    if (SoundListExists)
        m_w.Loadljud->raise();
    if (FilmListExists)
        m_w.Loadfilm->raise();
}

void TMediaLists::LoadfilmClick()
{
    OpenMediaList(kv::MediaKind::Films);
}

void TMediaLists::LoadljudClick()
{
    OpenMediaList(kv::MediaKind::Sounds);
}

void TMediaLists::OpenMediaList(kv::MediaKind kind)
{
    // A list or a copy that fails ends the action with its message.
    RunGuarded([&] { openMediaList(kind); });
}

void TMediaLists::openMediaList(kv::MediaKind kind)
{
    QTableWidget *grid = m_w.SGrid;
    // The column is set first; addOneFile places its wait note by the table's position.
    grid->move(m_hooks.listLeft ? m_hooks.listLeft() : grid->x(), grid->y());

    const QString folder = kv::MediaFolderOf(m_context.anniversaryFolder, kind);
    const QString listFile = folder + QLatin1Char('/') + kv::ListFileName(kind);
    // Cleared and redrawn first, so a missing list file leaves an empty table rather than the rows
    // of the kind shown before.
    m_list.reset();
    showListInGrid();
    // A list file that cannot be read ends here with its message; nothing is added to it.
    const bool loaded = LoadListFile(listFile);

    if (editMode()) {
        // In edit mode the tree is told of a change before any file is chosen.
        if (m_treeChanged)
            m_treeChanged();
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(folder)) {
            grid->hide();
            ShowErrorMessage(QStringLiteral("Det gick inte att skapa mappen ") +
                             QDir::toNativeSeparators(folder));
            return;
        }
        addFiles(kind, folder, listFile, loaded);
        grid->hide();
        return;
    }

    // In view mode a missing folder or list file just returns, leaving the buttons as they were.
    if (!QFileInfo(folder).isDir() || !loaded)
        return;
    if (m_hooks.clearClickMenu)
        m_hooks.clearClickMenu();
    m_w.Loadfilm->hide();
    m_w.Loadljud->hide();
    // ListKind is set only here, in view mode; playedPath and SGridClick use it to pick the folder
    // and to tell films from sounds.
    ListKind = kind;
    grid->setColumnHidden(1, true);
    grid->move(grid->x(), m_hooks.listTop ? m_hooks.listTop() : grid->y());
    SizeMediaList();
    grid->show();
    grid->raise();
    grid->setFocus();
}

void TMediaLists::addFiles(kv::MediaKind kind, const QString &folder, const QString &listFile,
                           bool loaded)
{
    if (m_hooks.clearClickMenu)
        m_hooks.clearClickMenu();
    const QString word = kv::MediaKindWord(kind);
    const QString title = kv::MediaDialogTitle(kind);
    const QString filter = QtFilterOf(kv::MediaDialogFilter(kind));
    bool checkDuplicates = loaded;
    bool added = false;
    // Once any file has been added, each pass ends with the question, even after a cancelled
    // dialog; before that, a cancel, a duplicate or a failed copy ends the loop and shows the
    // click menu again.
    for (;;) {
        const QString chosen = AskOpenFileName(m_w.client, title, QString(), filter);
        if (!chosen.isEmpty()) {
            bool duplicate = false;
            if (checkDuplicates) {
                checkDuplicates = IsFileListed(chosen);
                duplicate = checkDuplicates;
            }
            if (duplicate) {
                m_w.SGrid->show();
                SizeMediaList();
                m_w.SGrid->setFocus();
                m_w.Hlplabel->hide();
                // The table is shown behind the question so the existing entry can be seen; the
                // help line is hidden meanwhile.
                AskYesNo(kv::FileNamePart(chosen) + QStringLiteral(" är redan inlagd !"), 1);
                m_w.SGrid->hide();
            } else if (addOneFile(kind, folder, listFile, chosen)) {
                added = true;
            }
        }
        if (added && AskYesNo(QStringLiteral("Lägga in fler ") + word + QStringLiteral(" ?"), 0))
            continue;
        if (m_hooks.showClickMenu)
            m_hooks.showClickMenu(3);
        break;
    }
}

bool TMediaLists::addOneFile(kv::MediaKind kind, const QString &folder, const QString &listFile,
                             const QString &chosen)
{
    const QString name = QFileInfo(chosen).fileName();
    QChar bad;
    // Only the file name is checked, not the folder it came from.
    if (!kv::fitsWin1252(name, &bad)) {
        // The list file could not hold the name, and the entry would lead nowhere.
        ShowMessage(kv::win1252RefusalMessage(bad));
        return false;
    }
    const QString target = folder + QLatin1Char('/') + name;

    QLabel *help = m_w.Hlplabel;
    const QString formerHelp = help->text();
    help->setText(QStringLiteral("Vänta tills filen är hämtad !"));
    help->adjustSize();
    help->move(m_w.SGrid->x(), m_w.SGrid->y() - 5 - help->height()); // where the list comes
    help->show();
    help->raise();
    // repaint draws the note at once, since the copy that follows runs without returning to the
    // event loop.
    help->repaint();
    QString error;
    // The copy does not replace a file of the same name already in the folder; that case fails
    // here and the message suggests it.
    const bool copied = CopyFileNoOverwrite(chosen, target, &error);
    help->setText(formerHelp);
    help->hide();
    if (!copied) {
        ShowMessage(QStringLiteral("Det gick inte att flytta ") + name +
                    QStringLiteral(". Den kanske redan finns."));
        return false;
    }

    // The list as it was is kept, so it can be restored if saving fails.
    const kv::MediaList before = m_list;
    // The heading cell is rewritten on every addition from the person's name in genitive and the
    // kind's word.
    m_list.setCell(0, 0, m_context.nameGenitive + QLatin1Char(' ') + kv::MediaKindWord(kind));
    const int row = kv::FirstFreeListRow(m_list);
    QString caption = name;
    if (AskYesNo(QStringLiteral("Vill du skriva en annan text än \"") + caption + QLatin1Char('"'),
                 0)) {
        const QString answer = AskText(true, QStringLiteral("Ny text"), caption);
        // A blank answer, or one that cannot be written in Windows-1252, keeps the file name as
        // the caption.
        if (!kv::IsBlankText(answer, kv::PathBound)) {
            if (kv::fitsWin1252(answer, &bad))
                caption = answer;
            else
                ShowMessage(kv::win1252RefusalMessage(bad));
        }
    }
    m_list.setCell(0, row, caption);
    // Paths are stored with the platform's native separators.
    m_list.setCell(1, row, QDir::toNativeSeparators(target));
    showListInGrid();
    m_w.SGrid->show();
    SizeMediaList();
    QString saveError;
    if (!kv::SaveListFile(listFile, m_list, &saveError)) {
        // An unlisted copy would only block adding the file again.
        QFile::remove(target);
        // Restoring the list and removing the copy leave the folder and the list file as they were
        // before this file.
        m_list = before;
        showListInGrid();
        ShowErrorMessage(saveError);
        return false;
    }
    showListInGrid();
    return true;
}

void TMediaLists::SGridEnter()
{
    QLabel *help = m_w.Hlplabel;
    // Setting EscHelp is what makes presses on the help label count in eventFilter.
    help->setText(EscHelp);
    help->adjustSize();
    help->move(m_w.SGrid->x(), m_w.SGrid->y() - 5 - help->height());
    help->show();
    m_w.SGrid->raise();
}

void TMediaLists::SGridExit()
{
    m_w.SGrid->hide();
    m_w.Hlplabel->hide();
}

void TMediaLists::SGridKeyPress(QChar key)
{
    // Only Escape, code 27, acts; any other key is ignored.
    if (key.unicode() != 27)
        return;
    // In view mode the buttons and the card come back, as after a click on the help line:
    // otherwise the list could not be opened again and the portrait stayed hidden.
    if (!editMode()) {
        if (FilmListExists)
            m_w.Loadfilm->show();
        if (SoundListExists)
            m_w.Loadljud->show();
        if (m_hooks.showCard)
            m_hooks.showCard();
    }
    m_w.SGrid->hide();
    m_w.Hlplabel->hide();
    if (m_hooks.showClickMenu)
        m_hooks.showClickMenu(4);
}

void TMediaLists::HlplabelClick()
{
    if (m_w.Hlplabel->text() != EscHelp)
        return;
    // In edit mode a click only hides the hint and brings back the card's name; the table stays as
    // it is.
    if (editMode()) {
        m_w.Hlplabel->hide();
        if (m_hooks.showCardName)
            m_hooks.showCardName();
        return;
    }
    SGridKeyPress(QChar(27));
}

void TMediaLists::SGridClick()
{
    const int row = m_w.SGrid->currentRow();
    const QString path = m_list.cell(1, row);
    // A row whose path cell is blank plays nothing.
    if (row < 0 || kv::IsBlankText(path, kv::PathBound))
        return;
    PlayRequest request;
    request.caption = m_list.cell(0, row);
    request.file = playedPath(row);
    // The start point is the help label's place in global coordinates when it has a parent, else
    // its own position.
    request.start = m_w.Hlplabel->parentWidget()
                        ? m_w.Hlplabel->parentWidget()->mapToGlobal(m_w.Hlplabel->pos())
                        : m_w.Hlplabel->pos();
    request.isVideo = ListKind == kv::MediaKind::Films;
    request.area = m_w.client ? m_w.client->rect() : QRect();
    // The table and help line are hidden while PlayMedia runs and shown again when it returns,
    // with focus back on the table.
    m_w.SGrid->hide();
    m_w.Hlplabel->hide();
    m_played = request.file;
    markPlayedRow();
    SizeMediaList(); // the played row is bold: wider
    PlayMedia(request);
    if (m_hooks.clearClickMenu)
        m_hooks.clearClickMenu();
    m_w.SGrid->show();
    m_w.Hlplabel->show();
    m_w.SGrid->setFocus();
}
