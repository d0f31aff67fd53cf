/*
 * Copies an imported person's media files into the anniversary folder, with one subfolder per
 * kind, and records them there. Pictures become thumbnails on a picture page with their titles as
 * texts; films and sounds become rows in one list each. Names are made unique per kind within one
 * call, and the page and the lists point at the copies under finalFolder, not at where they are
 * written now. The page, the texts and the lists are written only after the loop over every file;
 * any read or write failure throws DataError.
 */
#include "ImportMedia.h"

#include "AtomicFile.h"
#include "CheckedRead.h"
#include "DataFolder.h"
#include "MediaList.h"
#include "PictureFile.h"
#include "PicturePage.h"
#include "PictureTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace kv
{

namespace
{

// Thumbnails fit this box and keep their shape: 4000x3000 becomes 240x180, and 3000x4000 becomes
// 135x180.
constexpr int PictureThumbWidth = 240;
constexpr int PictureThumbHeight = 180;
// Films can be large; this is the checked reader's bound for them.
constexpr qint64 MaxMediaBytes = 4LL * 1024 * 1024 * 1024;

// Compares names without case, against the names this call has already given in the same kind. If
// "a.jpg" is taken, the next are "a-2.jpg", then "a-3.jpg".
QString uniqueName(const QString &folder, const QString &name, QSet<QString> &taken)
{
    QString candidate = name;
    const QFileInfo info(name);
    for (int i = 2; taken.contains(candidate.toLower()); ++i)
        candidate =
            QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(i).arg(info.suffix());
    taken.insert(candidate.toLower());
    return folder + QLatin1Char('/') + candidate;
}

// OpenFileChecked refuses files over MaxMediaBytes. Every failed open, write or commit throws, so
// a caller never goes on with a half copy.
void copyFile(const QString &from, const QString &to)
{
    CheckedRead result = CheckedRead::Ok;
    QString why;
    const std::unique_ptr<QFile> in = OpenFileChecked(from, MaxMediaBytes, &result, &why);
    if (!in)
        throw DataError(FileErrorText(QStringLiteral("Kunde inte läsa"), from, why));
    AtomicFile out(to);
    if (!out.open() || !out.writeFrom(*in) || !out.commit())
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva"), to, out.errorString()));
}

} // namespace

int WriteImportedMedia(const QString &anniversaryFolder, const QString &finalFolder,
                       const QList<ImportedMedia> &media)
{
    QList<PicturePageItem> items;
    QByteArray texts;
    MediaList lists[2];
    // taken is indexed by ImportedMedia::Kind (Picture, Film, Sound = 0..2), so kind must be one
    // of these. lists[0] holds films and lists[1] sounds.
    QSet<QString> taken[3];
    int copied = 0;
    for (const ImportedMedia &m : media) {
        const int k = m.kind;
        const QString sub = m.kind == ImportedMedia::Picture ? QStringLiteral("Bilder")
                            : m.kind == ImportedMedia::Film  ? QStringLiteral("filmer")
                                                             : QStringLiteral("ljud");
        const QString folder = anniversaryFolder + QLatin1Char('/') + sub;
        EnsureFolder(folder);
        const QString copy = uniqueName(folder, QFileInfo(m.path).fileName(), taken[k]);
        const QString finalCopy =
            finalFolder + QLatin1Char('/') + sub + QLatin1Char('/') + QFileInfo(copy).fileName();
        if (m.kind == ImportedMedia::Picture) {
            // Pictures past the page's limit are skipped without copying and are not counted,
            // though their name was already reserved in taken.
            if (items.size() >= int(PicturePageMaxPictures))
                continue;
            copyFile(m.path, copy);
            CheckedImageReader reader(copy);
            QSize size = reader.reader().size();
            if (size.isValid())
                size.scale(PictureThumbWidth, PictureThumbHeight, Qt::KeepAspectRatio);
            PicturePageItem item;
            QString why;
            // A file that gives no thumbnail is removed again and not counted.
            if (!MakeThumbnail(copy, size.isValid() ? size : QSize(), item, &why)) {
                QFile::remove(copy);
                continue; // no picture after all
            }
            item.path = QDir::toNativeSeparators(finalCopy);
            // The text's index is the item's position before append, so texts and items stay in
            // step.
            SetPictureText(texts, items.size(), m.title.left(PictureTextMax));
            items.append(item);
        } else {
            copyFile(m.path, copy);
            MediaList &list = lists[m.kind == ImportedMedia::Film ? 0 : 1];
            // Column 0 holds the title, falling back to the file's base name; column 1 holds the
            // path the copy will have under finalFolder.
            const int row = FirstFreeListRow(list);
            list.setCell(0, row,
                         m.title.isEmpty() ? QFileInfo(m.path).completeBaseName() : m.title);
            list.setCell(1, row, QDir::toNativeSeparators(finalCopy));
        }
        // Counts pictures that made it onto the page and every copied film or sound.
        ++copied;
    }
    QString why;
    if (!items.isEmpty()) {
        if (!WritePicturePage(anniversaryFolder + QStringLiteral("/Bilder/bilder.rvf"), items,
                              &why))
            throw DataError(why);
        // The texts file is padded with zero bytes to its fixed size, however few pictures were
        // set.
        texts.resize(PictureTextsFileSize, '\0');
        SavePictureTexts(anniversaryFolder, texts);
    }
    for (MediaKind kind : {MediaKind::Films, MediaKind::Sounds}) {
        MediaList &list = lists[kind == MediaKind::Films ? 0 : 1];
        // No list is saved when it has no row past row 0 or its row-1 caption is blank.
        if (list.rowCount() <= 1 || IsBlankText(list.cell(0, 1), CaptionBound))
            continue;
        const QString file =
            MediaFolderOf(anniversaryFolder, kind) + QLatin1Char('/') + ListFileName(kind);
        if (!SaveListFile(file, list, &why))
            throw DataError(why);
    }
    return copied;
}

} // namespace kv
