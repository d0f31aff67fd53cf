#pragma once
// The media of an imported person, copied into the general anniversary: pictures on its
// picture page with their titles as captions, films and sounds in their lists.

#include <QList>
#include <QString>

namespace kv
{

struct ImportedMedia {
    enum Kind { Picture, Film, Sound };
    QString path; // where the file is now
    QString title;
    int kind = Picture;
};

// Copies the files into `anniversaryFolder` (made when missing) and writes the page and the
// lists. `finalFolder` is where that anniversary will stand once the family is in place: the
// page and the lists name the copies there. Returns how many files were copied; a picture
// that cannot be decoded is left out. Throws DataError when a file cannot be read or written.
int WriteImportedMedia(const QString &anniversaryFolder, const QString &finalFolder,
                       const QList<ImportedMedia> &media);

} // namespace kv
