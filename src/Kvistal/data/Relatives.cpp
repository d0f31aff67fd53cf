/*
 * Adds, renames and removes persons in the FamilyTree model, where headings are nodes with image
 * index 0 and persons have a positive one. SaveDetails stores a person's details and then lets a
 * Saver use the name fields, kind by kind. The Saver renames the persons already under the
 * matching heading and adds new ones with numbers from AllocateNodeNumber. PlanRemoval and
 * RemoveNode share ownParentHeadings to decide which "Mor" and "Far" headings go along with a
 * removed node. RemoveNode deals with the folders before it frees the numbers and takes the items
 * out of the model.
 */
#include "Relatives.h"

#include "DataFolder.h"
#include "Names.h"

#include <QDir>
#include <QFile>

namespace kv
{

namespace
{

// True when the text sorts after a single space; "" and " " are false, "Anna" is true.
bool filled(const QString &text)
{
    return QString::compare(text, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

bool isPerson(const QStandardItem *node)
{
    return FamilyTree::imageIndexOf(node) > 0;
}

// Looks only at direct children and needs an exact match; returns null when none matches.
QStandardItem *childWithText(QStandardItem *parent, const QString &text)
{
    for (int r = 0; r < parent->rowCount(); ++r) {
        if (parent->child(r)->text() == text)
            return parent->child(r);
    }
    return nullptr;
}

// Works on its own copy of the fields, marking each field as taken once it is used.
class Saver
{
public:
    Saver(FamilyTree &tree, QList<NameField> fields, SaveDetailsResult &result)
        : m_tree(tree), m_fields(std::move(fields)), m_result(result)
    {
    }

    bool anyFilled(int kind) const
    {
        for (const NameField &f : m_fields) {
            if (f.tag == kind && filled(f.text))
                return true;
        }
        return false;
    }

    // The next untaken field of the kind; its name, capitalised.
    QString nextName(int kind)
    {
        // The tag is set to 7, outside the kinds 1..5, so the field is taken even when blank, and
        // anyFilled and nextName skip it afterwards.
        for (NameField &f : m_fields) {
            if (f.tag == kind) {
                f.tag = 7;
                return CapitaliseWords(f.text.trimmed());
            }
        }
        return QString();
    }

    void addPerson(QStandardItem *heading, int kind, const QString &name, int row = -1)
    {
        // A result of 0 means no number was free. The name is then reported in notAdded and
        // nothing is inserted.
        const int imageIndex = m_tree.AllocateNodeNumber(kind);
        if (imageIndex == 0) {
            m_result.notAdded << name;
            return;
        }
        QStandardItem *person = FamilyTree::makeNode(name, imageIndex);
        if (row < 0)
            heading->appendRow(person);
        else
            heading->insertRow(row, person);
        ++m_result.added;
    }

    void rename(QStandardItem *person, const QString &name)
    {
        // Counts only names that actually change.
        if (person->text() != name) {
            person->setText(name);
            ++m_result.renamed;
        }
    }

    // The heading's persons get the names in turn; names beyond them are added at the end.
    void fill(QStandardItem *heading, int kind, int count)
    {
        // Headings under the heading are skipped, so index i below means the i-th person.
        QList<QStandardItem *> persons;
        for (int r = 0; r < heading->rowCount(); ++r) {
            if (isPerson(heading->child(r)))
                persons << heading->child(r);
        }
        for (int i = 0; i < count; ++i) {
            // A blank field still takes its slot. With count 3 and the fields "Anna", "", "Bo",
            // Anna goes to person 0, the blank is used up, and Bo goes to person 2 or is added.
            if (i > 0 && !anyFilled(kind))
                break;
            const QString name = nextName(kind);
            if (!filled(name))
                continue; // a blank field neither renames nor adds anybody
            if (i < persons.size())
                rename(persons[i], name);
            else
                addPerson(heading, kind, name);
        }
    }

    QStandardItem *newHeading(QStandardItem *parent, int kind)
    {
        QStandardItem *heading = FamilyTree::makeNode(HeadingText(kind), 0);
        parent->appendRow(heading);
        return heading;
    }

    // The root's own parents hang at the top level of the model. Their heading is found by text or
    // made new. A new "Mor" goes just before a "Far" found from row 1 on, otherwise at the end.
    void rootParent(int kind)
    {
        QStandardItemModel *model = m_tree.model();
        const QString text = HeadingText(kind);
        QStandardItem *heading = nullptr;
        for (int r = 0; r < model->rowCount() && !heading; ++r) {
            if (model->item(r)->text() == text)
                heading = model->item(r);
        }
        if (!heading) {
            heading = FamilyTree::makeNode(text, 0);
            int row = model->rowCount();
            if (kind == KindMother) {
                for (int r = 1; r < model->rowCount(); ++r) {
                    if (model->item(r)->text() == HeadingText(KindFather)) {
                        row = r;
                        break;
                    }
                }
            }
            model->insertRow(row, heading);
        }
        fill(heading, kind, 1);
    }

    void add(QStandardItem *person, int position, int kind, int count)
    {
        // Position 0 is the root, whose mother and father use top-level headings.
        if (position == 0 && (kind == KindMother || kind == KindFather)) {
            rootParent(kind);
            return;
        }
        // Child, sibling and spouse headings hang under the person itself.
        if (kind <= KindSpouse) {
            QStandardItem *heading =
                person->hasChildren() ? childWithText(person, HeadingText(kind)) : nullptr;
            if (!heading)
                heading = newHeading(person, kind);
            fill(heading, kind, count);
            return;
        }
        // A non-root person's mother or father hangs under the node just before it; without such a
        // node nothing is added.
        QStandardItem *before = m_tree.nodeAt(position - 1);
        if (!before)
            return;
        QStandardItem *heading = childWithText(before, HeadingText(kind));
        if (!heading)
            heading = newHeading(before, kind);
        fill(heading, kind, 1);
    }

private:
    FamilyTree &m_tree;
    QList<NameField> m_fields;
    SaveDetailsResult &m_result;
};

// Depth-first, with the node before its children; only nodes with both a kind and a number above 0
// are listed.
void collectNumbers(const QStandardItem *node, QList<int> &numbers)
{
    const NodeId id = SplitImageIndex(FamilyTree::imageIndexOf(node));
    if (id.kind > 0 && id.number > 0)
        numbers << id.number;
    for (int r = 0; r < node->rowCount(); ++r)
        collectNumbers(node->child(r), numbers);
}

} // namespace

QString HeadingText(int kind)
{
    switch (kind) {
    case KindChild:
        return QStringLiteral("Barn");
    case KindSibling:
        return QStringLiteral("Syskon");
    case KindSpouse:
        return QStringLiteral("Gift med/Sambo");
    case KindMother:
        return QStringLiteral("Mor");
    case KindFather:
        return QStringLiteral("Far");
    default:
        return QString();
    }
}

SaveDetailsResult SaveDetails(FamilyTree &tree, int position, const PersonDetails &details,
                              const QList<NameField> &fields, int childCount, int siblingCount)
{
    SaveDetailsResult result;
    tree.setDetailsAt(position, {details.born, details.died, CapitaliseWords(details.occupation)});
    QStandardItem *person = tree.nodeAt(position);
    if (!person)
        return result;

    Saver saver(tree, fields, result);
    QList<int> kinds;
    for (const NameField &f : fields) {
        if (f.tag >= KindChild && f.tag <= KindFather && !kinds.contains(f.tag))
            kinds << f.tag;
    }
    // For example, fields tagged 5, 1 and 3 are handled in the order 3, 1, 5.
    std::sort(kinds.begin(), kinds.end(), [](int a, int b) {
        // The spouse first, then the others in increasing order.
        const int ka = a == KindSpouse ? 0 : a;
        const int kb = b == KindSpouse ? 0 : b;
        return ka < kb;
    });
    for (int kind : kinds) {
        if (!saver.anyFilled(kind))
            continue; // blank fields change nothing
        // Children and siblings take as many names as the form counted; the other kinds take one.
        const int count = kind == KindChild ? childCount : kind == KindSibling ? siblingCount : 1;
        saver.add(person, position, kind, count);
    }
    return result;
}

namespace
{

// A spouse's, mother's or father's own "Mor" and "Far" hang under the node just before them.
// When that is their own heading they are plainly theirs; under another node the store cannot
// tell whose they are, and `undecided` is set.
QList<QStandardItem *> ownParentHeadings(const FamilyTree &tree, int position,
                                         const QStandardItem *node, bool *undecided)
{
    QList<QStandardItem *> headings;
    *undecided = false;
    // Only spouses, mothers and fathers can have their own parent headings.
    if (SplitImageIndex(FamilyTree::imageIndexOf(node)).kind < KindSpouse)
        return headings;
    QStandardItem *before = tree.nodeAt(position - 1);
    for (int r = 0; before && r < before->rowCount(); ++r) {
        QStandardItem *h = before->child(r);
        // A child heading of `before` counts when its first child is a mother or father.
        const int kind =
            h->child(0) ? SplitImageIndex(FamilyTree::imageIndexOf(h->child(0))).kind : 0;
        if (FamilyTree::imageIndexOf(h) == 0 && (kind == KindMother || kind == KindFather))
            headings << h;
    }
    // node->parent() is the node's heading, so the headings count as the node's own only when that
    // heading is the node just before it.
    if (before != node->parent() && !headings.isEmpty()) {
        headings.clear();
        *undecided = true;
    }
    return headings;
}

void collectNames(const QStandardItem *node, QStringList &names)
{
    // Every non-heading node is listed, in preorder.
    if (FamilyTree::imageIndexOf(node) != 0)
        names << node->text();
    for (int r = 0; r < node->rowCount(); ++r)
        collectNames(node->child(r), names);
}

} // namespace

RemovalPlan PlanRemoval(const FamilyTree &tree, int position)
{
    RemovalPlan plan;
    const QStandardItem *node = tree.nodeAt(position);
    // The root and a position with no node give an empty plan.
    if (!node || position == 0)
        return plan;
    for (const QStandardItem *h : ownParentHeadings(tree, position, node, &plan.parentsLeft))
        collectNames(h, plan.othersRemoved);
    return plan;
}

QList<int> RemoveNode(FamilyTree &tree, int position, const QString &dataFolder, bool *parentsLeft,
                      bool withOwnParents, const RemovalHooks *hooks)
{
    QList<int> numbers;
    if (parentsLeft)
        *parentsLeft = false;
    QStandardItem *node = tree.nodeAt(position);
    if (!node || position == 0)
        return numbers;
    collectNumbers(node, numbers);

    bool undecided = false;
    QList<QStandardItem *> parentHeadings = ownParentHeadings(tree, position, node, &undecided);
    // Without withOwnParents the headings stay, and the caller learns of them through parentsLeft.
    if (!withOwnParents && !parentHeadings.isEmpty()) {
        parentHeadings.clear();
        undecided = true;
    }
    if (parentsLeft)
        *parentsLeft = undecided;
    for (const QStandardItem *h : std::as_const(parentHeadings))
        collectNumbers(h, numbers);
    // Folders are handled before any number is freed or item is removed, so a keepFolder hook that
    // throws leaves the tree untouched.
    for (int n : numbers) {
        const QString folder = NodeFolderOf(dataFolder, n);
        if (hooks && hooks->keepFolder) {
            hooks->keepFolder(n, folder);
        } else if (QDir(folder).exists()) {
            DeleteFolderContents(folder);
            QDir().rmdir(folder);
        }
    }
    QFile::remove(QDir(dataFolder).filePath(QStringLiteral("%1.jpg").arg(position)));
    for (int n : std::as_const(numbers))
        tree.FreeNodeNumber(n);
    // The taking hook sees each part while it is still in the model; a top-level item is removed
    // from the invisible root.
    const auto take = [&](QStandardItem *part) {
        if (hooks && hooks->taking)
            hooks->taking(part);
        QStandardItem *above = part->parent() ? part->parent() : tree.model()->invisibleRootItem();
        above->removeRow(part->row());
    };
    // The heading is taken before the node, since the node is gone after take().
    QStandardItem *heading = node->parent();
    take(node);
    for (QStandardItem *h : std::as_const(parentHeadings))
        take(h);
    // A heading left with no rows goes too; removing the only child under "Barn" removes "Barn".
    if (heading && FamilyTree::imageIndexOf(heading) == 0 && heading->rowCount() == 0)
        take(heading);
    return numbers;
}

} // namespace kv
