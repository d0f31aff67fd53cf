/*
 * Builds an export view of the family tree that leaves the data folder unchanged. It walks the
 * tree nodes in order and makes one person per person node, taking the name, the sex given by the
 * node's kind, the record details, and the portrait and anniversaries from that person's own NodN
 * folder. It then turns the child, sibling, spouse, mother and father headings into families
 * through FamilyBuilder, splits surnames and infers sexes along couples. The order of these steps
 * matters: families need the persons and their node-given sexes, InferSexes needs the families,
 * and SplitSurnames uses the root's surname set earlier.
 */
#include "FamilyExport.h"

#include "DataFolder.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "Relatives.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace kv
{

namespace
{

// The program keeps thirty anniversary titles; later lines of bemdar.dat are never shown.
constexpr int MaxAnniversaries = 30;
// A portrait shorter than this counts as absent, as on the person card.
constexpr qint64 MinPortraitBytes = 128;

// Compares code unit by code unit, case-sensitively, and is true only when text sorts after the
// bound. With the default bound, "" and " " are not filled, but "A" and "  " are.
bool filled(const QString &text, const QString &bound = QStringLiteral(" "))
{
    return QString::compare(text, bound, Qt::CaseSensitive) > 0;
}

bool isPerson(const QStandardItem *node)
{
    // A node counts as a person only when its image index is above zero; everything else is a
    // heading or a note.
    return FamilyTree::imageIndexOf(node) > 0;
}

// A person node is never a heading, even when its text matches a heading word. Otherwise the node
// text must equal the heading text of some kind from KindChild to KindFather exactly.
int headingKind(const QStandardItem *node)
{
    if (isPerson(node))
        return KindNone;
    for (int kind = KindChild; kind <= KindFather; ++kind) {
        if (node->text() == HeadingText(kind))
            return kind;
    }
    return KindNone;
}

// A list file of the family's folder (titles, films and sounds): small text files.
constexpr qint64 MaxListFileBytes = 16 * 1024 * 1024;

// Reads at most MaxListFileBytes and throws DataError built from `what` when the read fails. The
// piece after a final newline is dropped and each '\r' is stripped, so "a\r\nb\r\n" gives ["a",
// "b"].
QList<QByteArray> fileLines(const QString &path, const QString &what)
{
    QByteArray bytes;
    QString reason;
    if (ReadDataFile(path, MaxListFileBytes, bytes, &reason) != DataRead::Ok)
        throw DataError(FileErrorText(what, path, reason));
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// Looks the name up case-insensitively. It returns an absolute path only when that path is a
// regular file and an empty string otherwise, including for an empty name, so callers only test
// isEmpty.
QString existingFile(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return QString();
    const QString path = FindFileNoCase(folder, name);
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

// The file name of a stored path, written on Windows or here.
QString fileNamePart(const QString &stored)
{
    // Takes whichever separator comes last. With neither, the index is -1 and mid(0) keeps the
    // whole string, so "C:\\Bilder\\a.jpg" gives "a.jpg" and "a.jpg" stays "a.jpg".
    const int at =
        qMax(stored.lastIndexOf(QLatin1Char('\\')), stored.lastIndexOf(QLatin1Char('/')));
    return stored.mid(at + 1);
}

// Gives the first line of the tree store, decoded from Windows-1252, or an empty string when the
// store cannot be read.
QString storedRootText(const QString &treeStore)
{
    QByteArray bytes;
    if (ReadDataFile(treeStore, MaxTreeStoreBytes, bytes) != DataRead::Ok)
        return QString();
    // Cuts at the first '\n', or keeps everything when there is none; the loop then strips the
    // '\r' of a CRLF ending.
    QByteArray line = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return fromWin1252(line);
}

// Pictures of the picture page, each with its picture text.
void readPictures(const QString &anniversaryFolder, ExportEvent &event, QStringList &missing)
{
    // A missing Bilder folder or page adds nothing. A page that exists but cannot be parsed is
    // reported in `missing` as a whole.
    const QString pictureFolder = FindFileNoCase(anniversaryFolder, QStringLiteral("Bilder"));
    const QString page = existingFile(pictureFolder, QStringLiteral("bilder.rvf"));
    if (page.isEmpty())
        return;
    QList<PicturePageItem> items;
    QString error;
    if (!ReadPicturePage(page, items, &error)) {
        missing << page;
        return;
    }
    QByteArray texts;
    LoadPictureTexts(anniversaryFolder, texts);
    // Picture texts are matched to pictures by their position k on the page. A picture whose file
    // is gone is reported by its stored path and skipped.
    for (int k = 0; k < items.size(); ++k) {
        const QString file = existingFile(pictureFolder, fileNamePart(items[k].path));
        if (file.isEmpty()) {
            missing << items[k].path;
            continue;
        }
        event.media << ExportMedia{file, PictureText(texts, k).trimmed(), MediaKind::Picture};
    }
}

// film.dat or ljud.dat: column count, row count, then the cells row by row; row 0 is the
// heading, each further row a caption and the path of the copy.
void readMediaList(const QString &anniversaryFolder, const QString &folderName,
                   const QString &listName, MediaKind kind, ExportEvent &event,
                   QStringList &missing)
{
    // A missing list file means no films or sounds. A list whose two count lines are absent or not
    // numbers, or that has fewer than two columns, is reported in `missing`.
    const QString folder = FindFileNoCase(anniversaryFolder, folderName);
    const QString list = existingFile(folder, listName);
    if (list.isEmpty())
        return;
    const QList<QByteArray> lines =
        fileLines(list, QStringLiteral("Kunde inte läsa listan över filmer och ljud"));
    bool okColumns = false, okRows = false;
    const int columns = lines.value(0).trimmed().toInt(&okColumns);
    const int rows = lines.value(1).trimmed().toInt(&okRows);
    if (!okColumns || !okRows || columns < 2 || rows < 0) {
        missing << list;
        return;
    }
    for (int r = 1; r < rows; ++r) {
        const int at = 2 + r * columns;
        const QString caption = fromWin1252(lines.value(at)).trimmed();
        const QString stored = fromWin1252(lines.value(at + 1));
        // Rows with a blank caption, or a path that does not sort after two spaces, are skipped
        // silently and are not reported as missing.
        if (!filled(caption) || !filled(stored, QStringLiteral("  ")))
            continue;
        const QString file = existingFile(folder, fileNamePart(stored));
        if (file.isEmpty()) {
            missing << stored;
            continue;
        }
        event.media << ExportMedia{file, caption, kind};
    }
}

// Keeps up to MaxAnniversaries non-blank, trimmed titles. Blank lines are skipped without taking
// an index, so title k pairs with folder AnniversaryFolderOf(nodeFolder, k) by its place among the
// kept titles, not by its line. Without titles a single general title is used.
QList<ExportEvent> readAnniversaries(const QString &nodeFolder, const QString &currentName,
                                     QStringList &missing)
{
    QStringList titles;
    const QString listFile = existingFile(nodeFolder, QStringLiteral("bemdar.dat"));
    if (!listFile.isEmpty()) {
        const QList<QByteArray> lines =
            fileLines(listFile, QStringLiteral("Kunde inte läsa bemärkelsedagarna"));
        for (const QByteArray &line : lines) {
            const QString title = fromWin1252(line);
            if (filled(title) && titles.size() < MaxAnniversaries)
                titles << title.trimmed();
        }
    }
    if (titles.isEmpty())
        titles << QStringLiteral("Allmänt om ") + currentName;

    QList<ExportEvent> events;
    for (int k = 0; k < titles.size(); ++k) {
        ExportEvent event;
        event.title = titles[k];
        const QString folder = AnniversaryFolderOf(nodeFolder, k);
        if (QFileInfo(folder).isDir()) {
            const QString text = existingFile(folder, QStringLiteral("Text.txt"));
            if (!text.isEmpty() && QFileInfo(text).size() > 0)
                event.textFile = text;
            readPictures(folder, event, missing);
            readMediaList(folder, QStringLiteral("filmer"), QStringLiteral("film.dat"),
                          MediaKind::Film, event, missing);
            readMediaList(folder, QStringLiteral("ljud"), QStringLiteral("ljud.dat"),
                          MediaKind::Sound, event, missing);
        }
        // The general anniversary exists for everybody; empty, it says nothing.
        if (k == 0 && event.textFile.isEmpty() && event.media.isEmpty())
            continue;
        events << event;
    }
    return events;
}

// Creates families and keeps both sides of each link in step: the family's partner and child lists
// and the person's familiesAsPartner and familiesAsChild. It writes into the persons list it
// refers to, so that list must outlive the builder.
class FamilyBuilder
{
public:
    explicit FamilyBuilder(QList<ExportPerson> &persons) : m_persons(persons) {}

    int couple(int a, int b)
    {
        // The pair is ordered, so couple(3, 5) and couple(5, 3) return the same family.
        const QPair<int, int> key(qMin(a, b), qMax(a, b));
        auto it = m_couples.constFind(key);
        if (it != m_couples.constEnd())
            return *it;
        const int f = newFamily();
        addPartner(f, a);
        addPartner(f, b);
        m_couples.insert(key, f);
        return f;
    }

    int single(int a)
    {
        auto it = m_singles.constFind(a);
        if (it != m_singles.constEnd())
            return *it;
        const int f = newFamily();
        addPartner(f, a);
        m_singles.insert(a, f);
        return f;
    }

    // The family in which `child` is a child and `parent` (of sex `sex`) can still stand
    // as a partner; a new one when there is none.
    int parentsOf(int child, Sex sex)
    {
        // Picks the first family where `child` is a child that has fewer than two partners and no
        // partner of the given sex; Sex::Unknown matches no one. For example, a child whose family
        // has only a mother gets the father added there, but a second mother starts a new family.
        for (int f : m_persons[child].familiesAsChild) {
            const ExportFamily &family = m_families[f];
            bool sameSex = false;
            for (int p : family.partners)
                sameSex = sameSex || (sex != Sex::Unknown && m_persons[p].sex == sex);
            if (family.partners.size() < 2 && !sameSex)
                return f;
        }
        const int f = newFamily();
        addChild(f, child);
        return f;
    }

    int anyParents(int child)
    {
        if (!m_persons[child].familiesAsChild.isEmpty())
            return m_persons[child].familiesAsChild.first();
        const int f = newFamily();
        addChild(f, child);
        return f;
    }

    void addPartner(int f, int p)
    {
        // Adding the same partner twice changes nothing.
        if (m_families[f].partners.contains(p))
            return;
        m_families[f].partners << p;
        m_persons[p].familiesAsPartner << f;
    }

    void addChild(int f, int c)
    {
        // A person already a child or a partner of this family is not added as its child.
        if (m_families[f].children.contains(c) || m_families[f].partners.contains(c))
            return;
        m_families[f].children << c;
        m_persons[c].familiesAsChild << f;
    }

    // Returns a copy of the list; indexes into it match the ones stored in the persons.
    QList<ExportFamily> families() const { return m_families; }

private:
    int newFamily()
    {
        m_families.append(ExportFamily());
        return m_families.size() - 1;
    }

    QList<ExportPerson> &m_persons;
    QList<ExportFamily> m_families;
    QHash<QPair<int, int>, int> m_couples;
    QHash<int, int> m_singles;
};

QStandardItem *parentOf(const FamilyTree &tree, const QStandardItem *node)
{
    // Top-level items have no parent, so the invisible root stands in to give row and rowCount a
    // common parent.
    QStandardItem *p = node->parent();
    return p ? p : tree.model()->invisibleRootItem();
}

// Whose parents a "Mor" or "Far" heading names. The heading was made as a child of the
// node just before that person in tree order: at the top level it is the root's; under a
// heading it belongs to the first person of that heading; under a person X it belongs to
// the person that follows X's branch.
const QStandardItem *parentHeadingOwner(const FamilyTree &tree, const QStandardItem *heading)
{
    // A top-level heading belongs to the first top-level item, the root.
    const QStandardItem *q = heading->parent();
    if (!q)
        return tree.model()->item(0);
    // Only a heading's own word makes a heading; a note the import left where a person
    // would have stood again stands for a person's place.
    if (!isPerson(q) && headingKind(q) != KindNone) {
        // Under a heading, the owner is that heading's first person child, or nobody.
        for (int r = 0; r < q->rowCount(); ++r) {
            if (isPerson(q->child(r)))
                return q->child(r);
        }
        return nullptr;
    }
    const QStandardItem *root = tree.model()->invisibleRootItem();
    // Climbs from q until some level has a following sibling and takes that sibling if it is a
    // person. For example, a heading under X at row 2 of 4 top-level rows belongs to row 3.
    for (const QStandardItem *x = q; x && x != root;) {
        QStandardItem *up = parentOf(tree, x);
        if (x->row() + 1 < up->rowCount()) {
            const QStandardItem *next = up->child(x->row() + 1);
            return isPerson(next) ? next : nullptr;
        }
        x = up;
    }
    return nullptr;
}

} // namespace

QList<ExportFamily> FamiliesOfTree(const FamilyTree &tree, const QList<int> &personOfNode,
                                   QList<ExportPerson> &persons)
{
    // Nodes beyond the end of personOfNode, and nodes mapped to -1, have no person.
    const QList<QStandardItem *> nodes = tree.nodesInOrder();
    QHash<const QStandardItem *, int> personOf;
    for (int k = 0; k < nodes.size() && k < personOfNode.size(); ++k) {
        if (personOfNode[k] >= 0)
            personOf.insert(nodes[k], personOfNode[k]);
    }
    const int count = persons.size();
    QList<QList<int>> partners(count), children(count), siblings(count), mothers(count),
        fathers(count);
    auto personsUnder = [&](const QStandardItem *heading) {
        QList<int> out;
        for (int r = 0; r < heading->rowCount(); ++r) {
            auto it = personOf.constFind(heading->child(r));
            if (it != personOf.constEnd())
                out << *it;
        }
        return out;
    };
    for (const QStandardItem *node : nodes) {
        const int kind = headingKind(node);
        if (kind == KindNone)
            continue;
        // Headings up to KindSpouse belong to the node they hang under; mother and father headings
        // are resolved through parentHeadingOwner. A heading without an owning person is ignored.
        const QStandardItem *owner =
            kind <= KindSpouse ? node->parent() : parentHeadingOwner(tree, node);
        auto it = owner ? personOf.constFind(owner) : personOf.constEnd();
        if (it == personOf.constEnd())
            continue;
        // The table is indexed by heading kind, with slot 0 empty for KindNone, so it relies on
        // the kinds from KindChild to KindFather being these five in this order.
        QList<QList<int>> *lists[] = {nullptr, &children, &siblings, &partners, &mothers, &fathers};
        (*lists[kind])[*it] << personsUnder(node);
    }

    // A partner is one whichever of the two the heading stands under.
    QList<QSet<int>> allPartners(count);
    // Makes partnership symmetric, so a spouse listed under either person counts for both.
    for (int p = 0; p < count; ++p) {
        for (int q : partners[p]) {
            allPartners[p].insert(q);
            allPartners[q].insert(p);
        }
    }

    // All couples are made first, so children can join the couple's family. A person with exactly
    // one partner puts their children there; with none or several, the children go into that
    // person's single-parent family.
    FamilyBuilder builder(persons);
    for (int p = 0; p < count; ++p) {
        for (int q : partners[p])
            builder.couple(p, q);
    }
    for (int p = 0; p < count; ++p) {
        if (children[p].isEmpty())
            continue;
        const int f = allPartners[p].size() == 1 ? builder.couple(p, *allPartners[p].begin())
                                                 : builder.single(p);
        for (int c : children[p])
            builder.addChild(f, c);
    }
    // Mothers and fathers are attached after children, so they join a parent family already made
    // for the child when one has room. Siblings come last and join the person's first parent
    // family.
    for (int p = 0; p < count; ++p) {
        for (int m : mothers[p])
            builder.addPartner(builder.parentsOf(p, Sex::Female), m);
        for (int d : fathers[p])
            builder.addPartner(builder.parentsOf(p, Sex::Male), d);
    }
    for (int p = 0; p < count; ++p) {
        if (siblings[p].isEmpty())
            continue;
        const int f = builder.anyParents(p);
        for (int s : siblings[p])
            builder.addChild(f, s);
    }
    return builder.families();
}

ExportFamilyData ReadFamilyForExport(const QString &programFolder, const QString &ownerFirstName,
                                     const QString &ownerFullName)
{
    // The root text comes from the given first name or, when that is blank, from the first line of
    // the tree store. A tree that does not load throws DataError.
    const QString dataFolder = DataFolderOf(QDir(programFolder).absolutePath());
    FamilyTree tree(dataFolder);
    QString rootText = ownerFirstName.trimmed();
    if (rootText.isEmpty())
        rootText = storedRootText(tree.treeStorePath());
    if (!tree.LoadTree(rootText)) {
        throw DataError(QStringLiteral("Det finns ingen släkt att exportera i\n\r%1")
                            .arg(QDir::toNativeSeparators(dataFolder)));
    }
    return FamilyForExport(tree, programFolder, ownerFullName);
}

ExportFamilyData FamilyForExport(const FamilyTree &tree, const QString &programFolder,
                                 const QString &ownerFullName)
{
    ExportFamilyData data;
    data.programFolder = QDir(programFolder).absolutePath();
    data.dataFolder = DataFolderOf(data.programFolder);
    const QList<QStandardItem *> nodes = tree.nodesInOrder();
    // An empty tree throws, so nodes.first() below always exists.
    if (nodes.isEmpty()) {
        throw DataError(QStringLiteral("Det finns ingen släkt att exportera i\n\r%1")
                            .arg(QDir::toNativeSeparators(data.dataFolder)));
    }
    const QString rootText = nodes.first()->text().trimmed();
    QList<int> personOfNode;
    QSet<int> numbersSeen;
    for (int k = 0; k < nodes.size(); ++k) {
        const QStandardItem *node = nodes[k];
        // Depth counts a node's ancestors, so top-level nodes have depth 0.
        int depth = 0;
        for (const QStandardItem *up = node->parent(); up; up = up->parent())
            ++depth;
        // The person index written here is the current size, which is the index this person gets
        // when appended at the end of the loop.
        data.outline << ExportOutlineNode{depth, node->text().trimmed(),
                                          isPerson(node) ? int(data.persons.size()) : -1};
        if (!isPerson(node)) {
            personOfNode << -1;
            continue;
        }
        personOfNode << data.persons.size();
        ExportPerson person;
        const NodeId id = SplitImageIndex(FamilyTree::imageIndexOf(node));
        // The root always gets node number 0, whatever its image index says.
        person.nodeNumber = k == 0 ? 0 : id.number;
        const QString currentName = node->text();
        person.name = currentName.trimmed();
        if (k == 0) {
            const QString full = ownerFullName.trimmed();
            if (!full.isEmpty())
                person.name = full;
            // Only a full name of the first name and one more word splits for sure.
            const QString first = rootText + QLatin1Char(' ');
            if (person.name.startsWith(first) &&
                !person.name.mid(first.size()).contains(QLatin1Char(' '))) {
                person.givenName = rootText;
                person.surname = person.name.mid(first.size());
            }
        }
        // Sex comes only from the node's kind: mother nodes are female, father nodes male, all
        // others unknown until InferSexes.
        person.sex = id.kind == KindMother   ? Sex::Female
                     : id.kind == KindFather ? Sex::Male
                                             : Sex::Unknown;
        person.details = RecordDetails(node->data(RecordRole).toByteArray());

        // A person whose number is damaged or taken twice has no folder of its own to read.
        const bool ownFolder =
            (k == 0 || id.number > 0) && !numbersSeen.contains(person.nodeNumber);
        numbersSeen.insert(person.nodeNumber);
        if (ownFolder) {
            const QString nodeFolder =
                FindFileNoCase(data.dataFolder, QStringLiteral("Nod%1").arg(person.nodeNumber));
            const QString portrait =
                existingFile(nodeFolder, QStringLiteral("%1.jpg").arg(person.nodeNumber));
            // Portraits under MinPortraitBytes are treated as absent.
            if (!portrait.isEmpty() && QFileInfo(portrait).size() >= MinPortraitBytes)
                person.portrait = portrait;
            if (QFileInfo(nodeFolder).isDir())
                person.events = readAnniversaries(nodeFolder, currentName, data.missingFiles);
        }
        data.persons << person;
    }
    // Families need the persons built above, and InferSexes needs those families.
    data.families = FamiliesOfTree(tree, personOfNode, data.persons);
    SplitSurnames(data.persons);
    InferSexes(data.persons, data.families);
    return data;
}

void SplitSurnames(QList<ExportPerson> &persons)
{
    // How often each last word ends a name of two words or more.
    QHash<QString, int> lastWords;
    // Splitting on spaces with empty parts skipped means runs of spaces do not create empty words.
    auto words = [](const QString &name) {
        return name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    for (const ExportPerson &p : std::as_const(persons)) {
        const QStringList w = words(p.name);
        if (w.size() >= 2)
            ++lastWords[w.last()];
    }
    // The owner's surname is non-empty only when FamilyForExport split the root's name.
    const QString ownerSurname = persons.isEmpty() ? QString() : persons.first().surname;
    static const QStringList endings = {
        QStringLiteral("son"),    QStringLiteral("dotter"), QStringLiteral("dottir"),
        QStringLiteral("sen"),    QStringLiteral("gren"),   QStringLiteral("berg"),
        QStringLiteral("ström"),  QStringLiteral("qvist"),  QStringLiteral("kvist"),
        QStringLiteral("lund"),   QStringLiteral("lind"),   QStringLiteral("holm"),
        QStringLiteral("dahl"),   QStringLiteral("dal"),    QStringLiteral("man"),
        QStringLiteral("ell"),    QStringLiteral("ius"),    QStringLiteral("borg"),
        QStringLiteral("blad"),   QStringLiteral("blom"),   QStringLiteral("bäck"),
        QStringLiteral("stedt"),  QStringLiteral("sjö"),    QStringLiteral("fors"),
        QStringLiteral("strand"), QStringLiteral("stam"),   QStringLiteral("ander"),
        QStringLiteral("åker"),   QStringLiteral("hed"),    QStringLiteral("vall")};
    for (ExportPerson &p : persons) {
        if (!p.surname.isEmpty())
            continue;
        const QStringList w = words(p.name);
        if (w.size() < 2)
            continue;
        const QString last = w.last();
        // Any one test is enough: the owner's surname, a last word shared by at least two names,
        // or a listed ending.
        bool surname = last == ownerSurname || lastWords.value(last) >= 2;
        for (const QString &e : endings)
            surname =
                surname || (last.size() > e.size() + 1 && last.endsWith(e, Qt::CaseInsensitive));
        // Even when one of the tests above matched, a last word that does not start with a capital
        // is never taken as a surname.
        if (!surname || !last.at(0).isUpper())
            continue;
        p.surname = last;
        // Every word before the last becomes the given name, so "Anna Maria Berg" gives "Anna
        // Maria".
        p.givenName = w.mid(0, w.size() - 1).join(QLatin1Char(' '));
    }
}

void InferSexes(QList<ExportPerson> &persons, const QList<ExportFamily> &families)
{
    // The partner of a person whose sex is known, and so on along the couples.
    for (bool changed = true; changed;) {
        // Passes repeat until one changes nothing. Each change turns an unknown sex into a known
        // one and never back, so the loop ends.
        changed = false;
        for (const ExportFamily &f : families) {
            if (f.partners.size() != 2)
                continue;
            ExportPerson &a = persons[f.partners[0]];
            ExportPerson &b = persons[f.partners[1]];
            // Only couples with exactly one known sex are touched; both known, including same-sex
            // couples, or both unknown are left as they are.
            if ((a.sex == Sex::Unknown) == (b.sex == Sex::Unknown))
                continue;
            ExportPerson &unknown = a.sex == Sex::Unknown ? a : b;
            const Sex known = a.sex == Sex::Unknown ? b.sex : a.sex;
            unknown.sex = known == Sex::Female ? Sex::Male : Sex::Female;
            changed = true;
        }
    }
}

} // namespace kv
