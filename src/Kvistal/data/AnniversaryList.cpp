/*
 * Reads and writes the anniversary titles of one node folder, in Windows-1252. Load and Save both
 * find the file through FindFileNoCase, so a file named in other case is the one read and
 * replaced. Save returns the list just as written, with blank titles dropped.
 */
#include "AnniversaryList.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "Win1252.h"

#include <QFile>
#include <QFileInfo>

namespace kv
{

namespace
{

const char *const FileName = "bemdar.dat";
// One mebibyte; ReadDataFile refuses a larger file, and Load then throws DataError.
constexpr qint64 MaxListBytes = 1 << 20;

bool filled(const QString &text)
{
    // A text is kept only when it sorts after a lone space: "" and " " are dropped, "Bröllop" is
    // kept.
    return QString::compare(text, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

} // namespace

QString GeneralAnniversaryTitle(const QString &name)
{
    return QStringLiteral("Allmänt om ") + name;
}

QString AnniversaryList::title(int i) const
{
    if (i < 1 || i > count())
        return QString();
    return lines[i - 1].left(TitleRoom);
}

AnniversaryList AnniversaryList::Load(const QString &nodeFolder, const QString &currentName)
{
    AnniversaryList list;
    const QString path = FindFileNoCase(nodeFolder, QLatin1String(FileName));
    if (!QFileInfo::exists(path)) {
        list.lines << GeneralAnniversaryTitle(currentName);
        return list;
    }
    // A list of titles is small; a huge file is not a list of titles.
    QByteArray bytes;
    QString reason;
    if (ReadDataFile(path, MaxListBytes, bytes, &reason) != DataRead::Ok)
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte läsa bemärkelsedagarna"), path, reason));
    // Splitting on LF and chopping a trailing CR reads CR LF and bare LF lines alike; the empty
    // piece after a final line break fails filled() and is dropped.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString title = fromWin1252(line);
        if (filled(title))
            list.lines << title;
    }
    return list;
}

AnniversaryList AnniversaryList::Save(const QString &nodeFolder, const QStringList &titles,
                                      const QStringList &kept)
{
    EnsureFolder(nodeFolder);
    AnniversaryList list;
    QByteArray bytes;
    for (const QString &text : titles) {
        if (!filled(text))
            continue;
        bytes += toWin1252(text) + "\r\n";
        list.lines << text;
    }
    // Kept lines are written as they are, without the blank check, after the grid's titles.
    for (const QString &text : kept) {
        bytes += toWin1252(text) + "\r\n";
        list.lines << text;
    }
    const QString path = FindFileNoCase(nodeFolder, QLatin1String(FileName));
    QString error;
    if (!WriteFileAtomically(path, bytes, &error))
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte spara bemärkelsedagarna"), path, error));
    return list;
}

} // namespace kv
