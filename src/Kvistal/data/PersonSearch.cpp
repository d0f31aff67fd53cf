/*
 * Matches typed text against the tree's names after turning both into a search form, then ranks
 * each hit by where it stands. FindPersons walks the nodes in tree order, skips headings, ranks
 * each name and files the match in one of three groups. Joining the groups keeps tree order within
 * each rank before the limit is applied.
 */
#include "PersonSearch.h"

namespace kv
{

namespace
{

// Å, Ä and Ö are kept whole because decomposing them would leave A or O plus a mark that
// SearchForm drops.
bool isSwedishLetter(QChar c)
{
    switch (c.unicode()) {
    case 0x00C5: // Å
    case 0x00C4: // Ä
    case 0x00D6: // Ö
    case 0x00E5:
    case 0x00E4:
    case 0x00F6:
        return true;
    default:
        return false;
    }
}

// 0 the whole name begins with it, 1 a word of it does, 2 it stands inside, -1 not at all.
int rank(const QString &name, const QString &typed)
{
    // For "anna berg", "berg" gives 1 (after a blank) and "nna" gives 2, since its only occurrence
    // follows a letter.
    const int at = name.indexOf(typed);
    if (at < 0)
        return -1;
    if (at == 0)
        return 0;
    // Tries each later occurrence too, so a word start anywhere counts even when the first hit
    // lies inside a word.
    for (int from = at; from >= 0; from = name.indexOf(typed, from + 1)) {
        if (from == 0 || !name.at(from - 1).isLetterOrNumber())
            return 1;
    }
    return 2;
}

} // namespace

QString SearchForm(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isSwedishLetter(c)) {
            out += c.toLower();
            continue;
        }
        // The base letter of an accented one (é → e, ü → u); marks alone are dropped.
        const QString d = QString(c).normalized(QString::NormalizationForm_D);
        for (const QChar part : d) {
            if (part.category() != QChar::Mark_NonSpacing)
                out += part.toCaseFolded();
        }
    }
    return out.simplified();
}

QList<PersonMatch> FindPersons(const FamilyTree &tree, const QString &typed, int limit,
                               const QString &ownerFullName)
{
    QList<PersonMatch> groups[3];
    const QString wanted = SearchForm(typed);
    if (wanted.isEmpty())
        return {};
    const QList<QStandardItem *> nodes = tree.nodesInOrder();
    for (int position = 0; position < nodes.size(); ++position) {
        const QStandardItem *node = nodes[position];
        if (FamilyTree::imageIndexOf(node) == 0)
            continue; // a heading
        int r = rank(SearchForm(node->text()), wanted);
        QString name = node->text();
        // The owner may rank better by full name; the better of the two ranks counts.
        if (position == 0 && !ownerFullName.trimmed().isEmpty()) {
            // Shown as the card shows the owner.
            name = ownerFullName.trimmed();
            const int byFullName = rank(SearchForm(name), wanted);
            if (byFullName >= 0 && (r < 0 || byFullName < r))
                r = byFullName;
        }
        if (r < 0)
            continue;
        PersonMatch match{position, name, QString()};
        const QStandardItem *heading = node->parent();
        const QStandardItem *owner = heading ? heading->parent() : nullptr;
        if (heading && owner)
            match.where = heading->text() + QStringLiteral(" till ") + owner->text();
        else if (heading)
            match.where = heading->text();
        groups[r] << match;
    }
    QList<PersonMatch> all = groups[0] + groups[1] + groups[2];
    if (all.size() > limit)
        all.resize(limit);
    return all;
}

} // namespace kv
