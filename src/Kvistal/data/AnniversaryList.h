#pragma once
// A person's anniversaries, bemdar.dat in the node's folder: one title a line
// (Windows-1252, CR LF); the first is the general one, "Allmänt om <name>".

#include <QString>
#include <QStringList>

namespace kv
{

class AnniversaryList
{
public:
    static constexpr int MaxTitles = 30; // what the menus and the grid hold
    static constexpr int TitleRoom = 50; // characters of a title shown and kept in the menus

    // The titles as the file holds them, whole, blank lines left out. Lines beyond the
    // thirtieth are kept too, so that saving never loses them.
    QStringList lines;

    int count() const { return qMin(int(lines.size()), MaxTitles); }
    // Title i (1-based) as the menus show it, at most TitleRoom characters; empty beyond.
    QString title(int i) const;

    // Reads the list of the node folder. Without a file the list is the general title
    // alone (nothing is written). Throws DataError when the file exists but cannot be read.
    static AnniversaryList Load(const QString &nodeFolder, const QString &currentName);

    // Writes `titles` (the grid's rows in order; blank ones are left out) followed by the
    // file's lines beyond the thirtieth, which the grid does not show. Creates the node
    // folder when missing. Throws DataError with the Swedish text when it cannot; the old
    // file is then unchanged.
    static AnniversaryList Save(const QString &nodeFolder, const QStringList &titles,
                                const QStringList &kept = QStringList());
};

// The general anniversary's title of a person.
QString GeneralAnniversaryTitle(const QString &name);

} // namespace kv
