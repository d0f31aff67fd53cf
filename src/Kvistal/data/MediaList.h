#pragma once
// The films and sound files of an anniversary: the copies in `filmer` and `ljud` and their
// list files `film.dat` and `ljud.dat`.
//
// A list file is Windows-1252 text with CR LF line ends: the column count, the row count,
// then every cell row by row, one cell per line. Row 0 is the heading; every further row is
// one file: its caption and the full path of its copy.

#include <QString>
#include <QStringList>
#include <QVector>

namespace kv
{

enum class MediaKind { Films, Sounds };

// Blank tests: a text is blank when it sorts at or before the bound, character code by
// character code. Captions are tested against one blank, paths against two.
const QString CaptionBound = QStringLiteral(" ");
const QString PathBound = QStringLiteral("  ");
bool IsBlankText(const QString &text, const QString &bound);

class MediaList
{
public:
    MediaList() { reset(); }

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows.size(); }
    // Empty outside the table.
    QString cell(int column, int row) const;
    // Grows the table when the cell lies outside it.
    void setCell(int column, int row, const QString &text);
    void setRowCount(int rows);
    void setColumnCount(int columns);
    // Two columns and rows 0 and 1; the heading keeps its text, every other cell is emptied.
    void reset();

private:
    int m_columns = 2;
    QVector<QStringList> m_rows;
};

// The file name: what follows the last separator (`\` or `/`). A text without one gives
// everything from its third character on, as the list files have always been read.
QString FileNamePart(const QString &path);

// Whether a file of the same name (case matters) is already in the list.
bool IsFileListed(const MediaList &list, const QString &path);

// The first row from 1 whose caption is blank; the list grows by one row when none is.
int FirstFreeListRow(MediaList &list);

enum class ListFileResult {
    Missing, // no such file: the list is unchanged
    Loaded,
    Invalid, // the first two lines are not counts: the list is unchanged
    ReadError
};

// Reads a list file into `list`. In view mode the heading gets " /klicka" appended.
// `error` gets a Swedish message for Invalid and ReadError.
ListFileResult LoadListFile(const QString &path, MediaList &list, bool editMode,
                            QString *error = nullptr);

// The bytes of a list file for `list`: rows with a blank caption are left out, the heading
// is always kept.
QByteArray ListFileBytes(const MediaList &list);

// Writes the list (as ListFileBytes) atomically; the rows left out are dropped from `list`
// too. False with a Swedish message in `error` when the file could not be written.
bool SaveListFile(const QString &path, MediaList &list, QString *error = nullptr);

QString MediaFolderOf(const QString &anniversaryFolder, MediaKind kind); // .../filmer, .../ljud
QString ListFileName(MediaKind kind);                                    // film.dat, ljud.dat
QString MediaKindWord(MediaKind kind);                                   // filmer, ljudfiler
QString MediaDialogTitle(MediaKind kind);
QString MediaDialogFilter(MediaKind kind);

struct MediaListsPresent {
    bool films = false;
    bool sounds = false;
};
MediaListsPresent CheckMediaLists(const QString &anniversaryFolder);

// The file a stored path stands for here: the path itself (either separator) when it
// exists, otherwise the file of the same name in the list's own folder, so that a data
// folder moved from elsewhere still plays.
QString ResolveMediaPath(const QString &storedPath, const QString &listFolder);

} // namespace kv
