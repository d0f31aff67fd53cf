/*
 * Exports the family either as a GEDCOM 5.5.1 file or as a GEDZIP archive. ExportGedcom checks the
 * target's name with IsGedzipTarget and refuses a target inside the data folder. It takes the
 * family from the tree in memory or reads it, and has WriteGedcom produce the text with a callback
 * that names each media file: relative to the .ged file's folder, or as a URL path under Kvdata/
 * inside the archive. The GEDZIP is written through AtomicFile and ZipWriter with progress counted
 * in bytes, and appears at the target only on commit. MissingFilesText and ExportSummaryText build
 * the Swedish messages shown afterwards.
 */
#include "GedcomExport.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "GedZip.h"
#include "Gedcom.h"

#include <QDir>
#include <QFileInfo>

namespace kv
{

namespace
{

// The name of the GEDCOM text inside the archive; WriteGedcom is told it as the file's name too.
const QString GedzipMain = QStringLiteral("gedcom.ged");

// Inside the archive the media keep their place under Kvdata.
QString archivePath(const ExportFamilyData &family, const QString &file)
{
    // Example: with dataFolder /home/x/Kvdata and file /home/x/Kvdata/a/b.jpg, the entry is
    // "Kvdata/a/b.jpg". The zip entry and, through urlPath, the FILE value both come from this
    // function, so they name the same place.
    return QStringLiteral("Kvdata/") + QDir(family.dataFolder).relativeFilePath(file);
}

// A GEDCOM 7 FILE is a URL reference to the name in the archive: characters that a URL
// path cannot hold as they are (blank, %, #, ?, ...) are percent-encoded; letters such as
// å, ä and ö stay, so that most names read the same in the file and in the archive.
QString urlPath(const QString &path)
{
    // Kept as they are besides ASCII letters and digits. Every other ASCII character becomes %XX
    // in upper-case hex, so "mor och far.jpg" becomes "mor%20och%20far.jpg" and "100%.png" becomes
    // "100%25.png".
    static const QByteArray allowed = QByteArrayLiteral("-._~!$&'()*+,;=:@/");
    QString out;
    for (const QChar c : path) {
        const ushort u = c.unicode();
        // Each UTF-16 unit at or above 0x80 is kept, so non-ASCII letters are never encoded.
        if (u >= 0x80 || (u < 0x80 && (QChar(u).isLetterOrNumber() || allowed.contains(char(u))))) {
            out += c;
        } else {
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

bool isInside(const QString &path, const QString &folder)
{
    // canonicalFilePath resolves links and dot segments and is empty for a path that does not
    // exist, so a missing data folder or target folder counts as not inside.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalParent.isEmpty())
        return false;
    // The added "/" keeps a sibling such as "/a/data2" from passing as inside "/a/data".
    return canonicalParent == canonicalFolder ||
           canonicalParent.startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

bool IsGedzipTarget(const QString &target)
{
    // The suffix is compared in lower case, so "Släkt.GDZ" is a GEDZIP target.
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("gdz"))
        return true;
    if (suffix == QLatin1String("ged"))
        return false;
    throw DataError(
        QStringLiteral("Filnamnet måste sluta på .ged (GEDCOM 5.5.1) eller\n\r"
                       ".gdz (GEDZIP med GEDCOM 7.0 och alla bilder, filmer och ljud)."));
}

GedcomExportSummary ExportGedcom(const GedcomExportRequest &request, const ExportProgress &progress)
{
    const bool gedzip = IsGedzipTarget(request.target);
    const QString target = QFileInfo(request.target).absoluteFilePath();
    const QString dataFolder = DataFolderOf(QDir(request.programFolder).absolutePath());
    // Only the folder of the target is checked; the target itself need not exist yet.
    if (isInside(target, dataFolder)) {
        throw DataError(QStringLiteral("Exporten kan inte sparas i datamappen\n\r%1\n\r"
                                       "Välj en annan mapp.")
                            .arg(QDir::toNativeSeparators(dataFolder)));
    }

    // With a tree in memory, its current state is exported; otherwise the family is read from the
    // program folder.
    const ExportFamilyData family =
        request.tree ? FamilyForExport(*request.tree, request.programFolder, request.ownerFullName)
                     : ReadFamilyForExport(request.programFolder, request.ownerFirstName,
                                           request.ownerFullName);
    GedcomExportSummary summary;
    summary.persons = family.persons.size();
    summary.families = family.families.size();
    summary.missingFiles = family.missingFiles;

    const QDateTime now = QDateTime::currentDateTime();
    const QString shownTarget = QDir::toNativeSeparators(target);
    if (!gedzip) {
        const QDir folder = QFileInfo(target).absoluteDir();
        // Media are named relative to the .ged file's folder, so the file keeps finding them as
        // long as both stay where they are. No progress is reported on this path.
        const GedcomText text = WriteGedcom(
            family, GedcomVersion::V551,
            [&](const QString &file) { return folder.relativeFilePath(file); },
            QFileInfo(target).fileName(), now);
        summary.mediaFiles = text.mediaFiles.size();
        QString error;
        if (!WriteFileAtomically(target, text.bytes, &error)) {
            throw DataError(
                FileErrorText(QStringLiteral("Kunde inte skriva GEDCOM-filen"), target, error));
        }
        return summary;
    }

    const GedcomText text = WriteGedcom(
        family, GedcomVersion::V70,
        [&](const QString &file) { return urlPath(archivePath(family, file)); }, GedzipMain, now);
    summary.mediaFiles = text.mediaFiles.size();

    // Progress is counted in bytes: the GEDCOM text once and each media file at twice its size.
    // `before` advances by the same doubled size after each file, so the running sum lines up with
    // total.
    qint64 total = text.bytes.size();
    for (const QString &file : text.mediaFiles)
        total += 2 * QFileInfo(file).size();
    qint64 before = text.bytes.size();

    AtomicFile out(target);
    if (!out.open()) {
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte skriva arkivet"), target, out.errorString()));
    }
    ZipWriter zip(out);
    // The GEDCOM text goes in first, as gedcom.ged. A stop right after it returns with the archive
    // never committed.
    bool ok = zip.addData(GedzipMain, text.bytes, now);
    if (ok && progress && !progress(before, total)) {
        summary.cancelled = true;
        return summary; // the temporary file goes with `out`
    }
    for (int i = 0; ok && i < text.mediaFiles.size(); ++i) {
        const QString &file = text.mediaFiles[i];
        // The entry name is the plain archive path, while the GEDCOM text holds its URL-encoded
        // form. The callback adds the bytes that addFile reports to what was done before this
        // file; a false from progress asks the writer to stop.
        ok = zip.addFile(archivePath(family, file), file, [&](qint64 bytes) {
            return !progress || progress(before + bytes, total);
        });
        before += 2 * QFileInfo(file).size();
    }
    // This is checked before the error below, so an export stopped from progress returns as
    // cancelled instead of throwing.
    if (zip.stopped()) {
        summary.cancelled = true;
        return summary;
    }
    ok = ok && zip.finish();
    if (!ok)
        throw DataError(zip.errorString());
    // Only the commit puts the archive at the target.
    if (!out.commit()) {
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva arkivet"), shownTarget,
                                      out.errorString()));
    }
    // A final call with done equal to total marks the end; its answer is ignored.
    if (progress)
        progress(total, total);
    return summary;
}

QString MissingFilesText(const QStringList &files, const QString &what)
{
    if (files.isEmpty())
        return QString();
    // Only the first five are listed, with native separators. Seven files give "7 <what>:", five
    // lines and a closing ellipsis.
    QStringList shown = files.mid(0, 5);
    for (QString &s : shown)
        s = QDir::toNativeSeparators(s);
    QString text = QStringLiteral("\n\r%1 %2:\n\r%3")
                       .arg(files.size())
                       .arg(what, shown.join(QStringLiteral("\n\r")));
    if (files.size() > shown.size())
        text += QStringLiteral("\n\r…");
    return text;
}

QString ExportSummaryText(const GedcomExportSummary &summary, const QString &target)
{
    QString text = QStringLiteral("Släkten är exporterad till\n\r%1\n\r"
                                  "%2 personer, %3 familjer, %4 mediefiler.")
                       .arg(QDir::toNativeSeparators(target))
                       .arg(summary.persons)
                       .arg(summary.families)
                       .arg(summary.mediaFiles);
    // This adds text only when files were missing, since MissingFilesText is empty otherwise.
    text += MissingFilesText(summary.missingFiles, QStringLiteral("filer saknas och kom inte med"));
    return text;
}

} // namespace kv
