/*
 * Keeps a film or sound list as a table of text cells and moves it to and from its list file.
 * setRowCount and setColumnCount keep every row padded to m_columns, so cell and setCell can index
 * any stored row. LoadListFile fills a fresh table and replaces the caller's list only on success.
 * ListFileBytes writes the heading and every row with a non-blank caption. After a successful
 * write, SaveListFile drops the same rows in memory, so the table and the file agree.
 */
#include "MediaList.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv
{

namespace
{

// Counts beyond this are not a list the program wrote; reading them would only exhaust memory.
constexpr int MaxListRows = 100000;
constexpr int MaxListColumns = 100;
// Captions and paths of the files of one anniversary: a list file is small.
constexpr qint64 MaxListFileBytes = 16 * 1024 * 1024;

QString listFileMessage(const QString &path)
{
    return QStringLiteral("Listan %1 går inte att läsa: de två första raderna ska vara tal.\n"
                          "Filen lämnas som den är.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

// Compares code units. With CaptionBound the empty text, one blank, or text starting with a tab
// are blank, while " a" is not.
bool IsBlankText(const QString &text, const QString &bound)
{
    return QString::compare(text, bound, Qt::CaseSensitive) <= 0;
}

QString MediaList::cell(int column, int row) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].size())
        return QString();
    return m_rows[row][column];
}

// Columns grow before rows, so rows added by setRowCount already have the new width.
void MediaList::setCell(int column, int row, const QString &text)
{
    if (row < 0 || column < 0)
        return;
    if (column >= m_columns)
        setColumnCount(column + 1);
    if (row >= m_rows.size())
        setRowCount(row + 1);
    m_rows[row][column] = text;
}

void MediaList::setRowCount(int rows)
{
    rows = qMax(0, rows);
    while (m_rows.size() > rows)
        m_rows.removeLast();
    while (m_rows.size() < rows) {
        QStringList row;
        for (int c = 0; c < m_columns; ++c)
            row << QString();
        m_rows.append(row);
    }
}

void MediaList::setColumnCount(int columns)
{
    m_columns = qMax(1, columns);
    for (QStringList &row : m_rows) {
        while (row.size() > m_columns)
            row.removeLast();
        while (row.size() < m_columns)
            row << QString();
    }
}

void MediaList::reset()
{
    // Read before the clear; a list without rows gives an empty heading.
    const QString heading = cell(0, 0);
    m_rows.clear();
    m_columns = 2;
    setRowCount(2);
    m_rows[0][0] = heading;
}

QString FileNamePart(const QString &path)
{
    int i = path.size();
    // Stops at index 2, so "ab" and "abc" without a separator give "" and "c"; an empty path gives
    // an empty name.
    while (i > 2 && path[i - 1] != QLatin1Char('\\') && path[i - 1] != QLatin1Char('/'))
        --i;
    if (i > 0 && (path[i - 1] == QLatin1Char('\\') || path[i - 1] == QLatin1Char('/')))
        return path.mid(i);
    return path.mid(2);
}

bool IsFileListed(const MediaList &list, const QString &path)
{
    // A blank path matches nothing. Only names are compared, so the same name in another folder
    // counts as listed.
    if (IsBlankText(path, CaptionBound))
        return false;
    const QString name = FileNamePart(path);
    for (int r = 1; r < list.rowCount(); ++r) {
        const QString stored = list.cell(1, r);
        if (!IsBlankText(stored, PathBound) && FileNamePart(stored) == name)
            return true;
    }
    return false;
}

int FirstFreeListRow(MediaList &list)
{
    // Past the last row, cell is empty and so blank, so the loop stops at rowCount at the latest;
    // the table then gets that row.
    int r = 1;
    while (!IsBlankText(list.cell(0, r), CaptionBound) && r < list.rowCount())
        ++r;
    if (r >= list.rowCount())
        list.setRowCount(r + 1);
    return r;
}

ListFileResult LoadListFile(const QString &path, MediaList &list, bool editMode, QString *error)
{
    // Anything in the list file's place that is no regular file is refused by the reader.
    if (!QFileInfo::exists(path))
        return ListFileResult::Missing;
    QByteArray bytes;
    QString reason;
    if (ReadDataFile(path, MaxListFileBytes, bytes, &reason) != DataRead::Ok) {
        if (error)
            *error = FileErrorText(QStringLiteral("Kunde inte läsa listan"), path, reason);
        return ListFileResult::ReadError;
    }
    // Lines are split on LF and the CR is dropped afterwards, so either line end reads alike.
    QStringList lines = fromWin1252(bytes).split(QLatin1Char('\n'));
    if (bytes.endsWith('\n'))
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }

    bool columnsOk = false;
    bool rowsOk = false;
    // A missing line gives an empty string that toInt rejects, so a file of fewer than two lines
    // is Invalid.
    const int columns = lines.value(0).trimmed().toInt(&columnsOk);
    const int rows = lines.value(1).trimmed().toInt(&rowsOk);
    if (!columnsOk || !rowsOk || columns < 1 || columns > MaxListColumns || rows < 0 ||
        rows > MaxListRows) {
        if (error)
            *error = listFileMessage(path);
        return ListFileResult::Invalid;
    }

    MediaList read;
    read.setColumnCount(columns);
    read.setRowCount(rows);
    int next = 2;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            read.setCell(c, r, lines.value(next++)); // past the end: empty cells
    }
    if (!editMode)
        read.setCell(0, 0, read.cell(0, 0) + QStringLiteral(" /klicka"));
    list = read;
    return ListFileResult::Loaded;
}

QByteArray ListFileBytes(const MediaList &list)
{
    // Row 0 is written even when the table has none; cell then gives empty lines for it.
    QList<int> kept{0};
    for (int r = 1; r < list.rowCount(); ++r) {
        if (!IsBlankText(list.cell(0, r), CaptionBound))
            kept << r;
    }
    QString text;
    text += QString::number(list.columnCount()) + QStringLiteral("\r\n");
    text += QString::number(kept.size()) + QStringLiteral("\r\n");
    for (int r : kept) {
        for (int c = 0; c < list.columnCount(); ++c)
            text += list.cell(c, r) + QStringLiteral("\r\n");
    }
    return toWin1252(text);
}

bool SaveListFile(const QString &path, MediaList &list, QString *error)
{
    QString why;
    // The list is only trimmed after the write succeeded; on failure it stays whole.
    if (!WriteFileAtomically(path, ListFileBytes(list), &why)) {
        if (error)
            *error = FileErrorText(QStringLiteral("Kunde inte spara listan"), path, why);
        return false;
    }
    MediaList kept;
    kept.setColumnCount(list.columnCount());
    // The constructor leaves two rows; without this trim an empty row 1 would stay in the result.
    kept.setRowCount(1);
    for (int c = 0; c < list.columnCount(); ++c)
        kept.setCell(c, 0, list.cell(c, 0));
    // The same caption test as ListFileBytes, so the list keeps exactly the written rows, in
    // order.
    for (int r = 1; r < list.rowCount(); ++r) {
        if (IsBlankText(list.cell(0, r), CaptionBound))
            continue;
        const int to = kept.rowCount();
        for (int c = 0; c < list.columnCount(); ++c)
            kept.setCell(c, to, list.cell(c, r));
    }
    list = kept;
    return true;
}

QString MediaFolderOf(const QString &anniversaryFolder, MediaKind kind)
{
    return anniversaryFolder +
           (kind == MediaKind::Films ? QStringLiteral("/filmer") : QStringLiteral("/ljud"));
}

QString ListFileName(MediaKind kind)
{
    return kind == MediaKind::Films ? QStringLiteral("film.dat") : QStringLiteral("ljud.dat");
}

QString MediaKindWord(MediaKind kind)
{
    return kind == MediaKind::Films ? QStringLiteral("filmer") : QStringLiteral("ljudfiler");
}

QString MediaDialogTitle(MediaKind kind)
{
    return kind == MediaKind::Films ? QStringLiteral("Hämta filmer")
                                    : QStringLiteral("Hämta ljudfiler");
}

QString MediaDialogFilter(MediaKind kind)
{
    return kind == MediaKind::Films
               ? QStringLiteral("Filmfiler |*.mpg; *.mpe; *.mpeg; *.wmv; *.avi;*.mov;*.mp4")
               : QStringLiteral("Ljudfiler | *.mp3; *.wma; *.wav;");
}

MediaListsPresent CheckMediaLists(const QString &anniversaryFolder)
{
    MediaListsPresent present;
    present.films = QFileInfo::exists(MediaFolderOf(anniversaryFolder, MediaKind::Films) +
                                      QStringLiteral("/film.dat"));
    present.sounds = QFileInfo::exists(MediaFolderOf(anniversaryFolder, MediaKind::Sounds) +
                                       QStringLiteral("/ljud.dat"));
    return present;
}

QString ResolveMediaPath(const QString &storedPath, const QString &listFolder)
{
    QString local = storedPath;
    // FileNamePart below gets the stored text, as it takes either separator.
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(local).isFile())
        return local;
    const QString here = QDir(listFolder).filePath(FileNamePart(storedPath));
    if (QFileInfo(here).isFile())
        return here;
    return local;
}

} // namespace kv
