/*
 * Keeps removed persons aside so that a removal can be undone. RemoveKeepingAside cuts the part
 * out of the tree through RemoveNode's hooks, records each piece with its parent path and nodes,
 * writes borttaget.json, and only then moves the Nod folders into Borttaget/<n>. PutBack reads the
 * same Removal in reverse: it rebuilds the pieces under the paths they came from, reserves the
 * numbers again and moves the folders home. KeptRemovals parses every note through fromJson, and
 * HeldNumbers joins the notes' numbers with the Nod folders actually lying aside.
 */
#include "KeptAside.h"

#include "AtomicFile.h"
#include "CheckedRead.h"
#include "DataFolder.h"
#include "Relatives.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv
{

namespace
{

const QString InfoName = QStringLiteral("borttaget.json");
// A removal of a whole large family still takes far less.
constexpr qint64 MaxInfoBytes = 64 * 1024 * 1024;

QString personStep(const QStandardItem *item)
{
    const int image = FamilyTree::imageIndexOf(item);
    // The root is always step #0, whatever its number; any other person is named by the number
    // taken from his image index.
    return QStringLiteral("#%1").arg(image == RootImageIndex ? 0 : SplitImageIndex(image).number);
}

QString stepOf(const QStandardItem *item)
{
    // Image index 0 marks a heading, named by its text; two sibling headings with the same text
    // are one step, and itemAtPath takes the first.
    return FamilyTree::imageIndexOf(item) == 0 ? QStringLiteral("H:") + item->text()
                                               : personStep(item);
}

// The item a path leads to; headings missing on the way are made. Nullptr when a person on
// the way is not in the tree.
QStandardItem *itemAtPath(FamilyTree &tree, const QStringList &path)
{
    QStandardItem *at = tree.model()->invisibleRootItem();
    for (const QString &step : path) {
        QStandardItem *next = nullptr;
        for (int r = 0; r < at->rowCount() && !next; ++r) {
            if (stepOf(at->child(r)) == step)
                next = at->child(r);
        }
        if (!next && step.startsWith(QLatin1String("H:"))) {
            // A heading that no longer exists is made again with image 0, at the end of its
            // parent, so that a piece can return under it; a missing person cannot be made up.
            next = FamilyTree::makeNode(step.mid(2), 0);
            at->appendRow(next);
        }
        if (!next)
            return nullptr;
        at = next;
    }
    return at;
}

bool holdsPersonIn(const FamilyTree &tree, const RemovedPiece &piece)
{
    QSet<int> present;
    // Only nodes of a positive kind are persons; headings are skipped on both sides.
    for (const QStandardItem *node : tree.nodesInOrder()) {
        const NodeId id = SplitImageIndex(FamilyTree::imageIndexOf(node));
        if (id.kind > 0)
            present.insert(id.number);
    }
    for (const FamilyTree::Snapshot::Node &n : piece.nodes) {
        const NodeId id = SplitImageIndex(n.imageIndex);
        if (id.kind > 0 && present.contains(id.number))
            return true;
    }
    return false;
}

QJsonObject toJson(const Removal &removal)
{
    QJsonArray numbers;
    for (int n : removal.numbers)
        numbers.append(n);
    QJsonArray pieces;
    for (const RemovedPiece &piece : removal.pieces) {
        QJsonArray nodes;
        for (const FamilyTree::Snapshot::Node &n : piece.nodes) {
            nodes.append(
                QJsonObject{{QStringLiteral("depth"), n.depth},
                            {QStringLiteral("text"), n.text},
                            {QStringLiteral("image"), n.imageIndex},
                            {QStringLiteral("record"), QString::fromLatin1(n.record.toBase64())}});
        }
        pieces.append(
            QJsonObject{{QStringLiteral("parent"), QJsonArray::fromStringList(piece.parentPath)},
                        {QStringLiteral("row"), piece.row},
                        {QStringLiteral("nodes"), nodes}});
    }
    return QJsonObject{{QStringLiteral("name"), removal.name},
                       {QStringLiteral("when"), removal.when.toString(Qt::ISODate)},
                       {QStringLiteral("withOwnParents"), removal.withOwnParents},
                       {QStringLiteral("numbers"), numbers},
                       {QStringLiteral("pieces"), pieces}};
}

bool fromJson(const QJsonObject &o, Removal &removal)
{
    removal.name = o.value(QStringLiteral("name")).toString();
    removal.when = QDateTime::fromString(o.value(QStringLiteral("when")).toString(), Qt::ISODate);
    // A note without this key counts as a removal with own parents, the same default as Removal's.
    removal.withOwnParents = o.value(QStringLiteral("withOwnParents")).toBool(true);
    for (const QJsonValue &n : o.value(QStringLiteral("numbers")).toArray()) {
        if (!n.isDouble() || n.toInt() <= 0)
            return false;
        removal.numbers << n.toInt();
    }
    for (const QJsonValue &p : o.value(QStringLiteral("pieces")).toArray()) {
        const QJsonObject po = p.toObject();
        RemovedPiece piece;
        for (const QJsonValue &step : po.value(QStringLiteral("parent")).toArray())
            piece.parentPath << step.toString();
        piece.row = po.value(QStringLiteral("row")).toInt();
        for (const QJsonValue &n : po.value(QStringLiteral("nodes")).toArray()) {
            const QJsonObject no = n.toObject();
            FamilyTree::Snapshot::Node node;
            node.depth = no.value(QStringLiteral("depth")).toInt();
            node.text = no.value(QStringLiteral("text")).toString();
            node.imageIndex = no.value(QStringLiteral("image")).toInt();
            node.record =
                QByteArray::fromBase64(no.value(QStringLiteral("record")).toString().toLatin1());
            // A node is accepted only with a record of exactly NodeRecordSize bytes, which PutBack
            // stores unchanged.
            if (node.depth < 0 || node.record.size() != NodeRecordSize)
                return false;
            piece.nodes << node;
        }
        // Every piece must start with its own top node at depth 0, which PutBack inserts under the
        // parent; a note with no pieces is rejected too.
        if (piece.nodes.isEmpty() || piece.nodes.first().depth != 0)
            return false;
        removal.pieces << piece;
    }
    return !removal.pieces.isEmpty();
}

void writeInfo(const Removal &removal)
{
    QString error;
    if (!WriteFileAtomically(QDir(removal.folder).filePath(InfoName),
                             QJsonDocument(toJson(removal)).toJson(), &error)) {
        // The DataError names the removal folder and the writer's own error text.
        throw DataError(QStringLiteral("Kunde inte spara det borttagna i\n\r") + removal.folder +
                        QStringLiteral("\n\r") + error);
    }
}

// The kept removals' folders, by their number, oldest first.
QList<int> removalNumbers(const QString &dataFolder)
{
    QList<int> out;
    const QDir kept(KeptAsideFolder(dataFolder));
    for (const QString &name : kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int n = name.toInt(&ok);
        // Only folders named by a positive number count; any other entry in Borttaget is ignored.
        if (ok && n > 0)
            out << n;
    }
    // Sorted as numbers, so 10 comes after 9 and last() is the newest.
    std::sort(out.begin(), out.end());
    return out;
}

void moveFolder(const QString &from, const QString &to)
{
    // Any failure throws, so the caller's rollback learns of it.
    if (!QDir().rename(from, to)) {
        throw DataError(QStringLiteral("Kunde inte flytta mappen\n\r") + from +
                        QStringLiteral("\n\rtill\n\r") + to);
    }
}

} // namespace

QString KeptAsideFolder(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("Borttaget"));
}

QStringList ParentPathOf(const QStandardItem *item)
{
    QStringList path;
    // Walks up from the parent and prepends, so the path reads from the top; a top-level item has
    // a null parent() and gets an empty path.
    for (const QStandardItem *p = item->parent(); p; p = p->parent())
        path.prepend(stepOf(p));
    return path;
}

QList<FamilyTree::Snapshot::Node> PieceNodes(const QStandardItem *item)
{
    QList<FamilyTree::Snapshot::Node> nodes;
    // Depth-first, parent before children: A with children B (who has child C) and D gives A 0, B
    // 1, C 2, D 1.
    const std::function<void(const QStandardItem *, int)> walk = [&](const QStandardItem *n,
                                                                     int depth) {
        nodes << FamilyTree::Snapshot::Node{depth, n->text(), FamilyTree::imageIndexOf(n),
                                            n->data(RecordRole).toByteArray()};
        for (int r = 0; r < n->rowCount(); ++r)
            walk(n->child(r), depth + 1);
    };
    walk(item, 0);
    return nodes;
}

Removal RemoveKeepingAside(FamilyTree &tree, int position, const QString &dataFolder,
                           bool *parentsLeft, bool withOwnParents)
{
    Removal removal;
    const QStandardItem *node = tree.nodeAt(position);
    // Position 0 is the root, which is never removed; both cases return an empty Removal, with no
    // folder made.
    if (!node || position == 0)
        return removal;
    removal.name = node->text();
    removal.when = QDateTime::currentDateTime();
    removal.withOwnParents = withOwnParents;
    const QList<int> used = removalNumbers(dataFolder);
    const QString kept = KeptAsideFolder(dataFolder);
    // The next number after the highest kept: with 1, 2 and 5 in Borttaget, the new folder is 6.
    removal.folder = QDir(kept).filePath(QString::number(used.isEmpty() ? 1 : used.last() + 1));
    if (!QDir().mkpath(removal.folder)) {
        throw DataError(QStringLiteral("Kunde inte skapa mappen för det borttagna\n\r") +
                        removal.folder);
    }

    // The tree is changed in memory first, with every folder to keep and every part taken
    // noted; then the note is written, and only then do folders move. A failure on the way
    // puts the tree back as it was.
    const FamilyTree::Snapshot before = tree.snapshot();
    QList<QPair<QString, QString>> toMove; // folder, where it is kept
    RemovalHooks hooks;
    hooks.keepFolder = [&](int, const QString &folder) {
        // Only folders that exist are moved; each keeps its own name (Nod12, for example) inside
        // the removal folder.
        if (QDir(folder).exists())
            toMove.append({folder, QDir(removal.folder).filePath(QDir(folder).dirName())});
    };
    hooks.taking = [&](const QStandardItem *part) {
        // Noted while the part is still in the tree, so row() and the parent path are where it
        // stood.
        removal.pieces << RemovedPiece{ParentPathOf(part), part->row(), PieceNodes(part)};
    };
    removal.numbers = RemoveNode(tree, position, dataFolder, parentsLeft, withOwnParents, &hooks);
    QList<QPair<QString, QString>> moved;
    try {
        // A crash after this note leaves a removal that can be put back; the folders are
        // never without a note of where they belong.
        writeInfo(removal);
        for (const auto &m : std::as_const(toMove)) {
            moveFolder(m.first, m.second);
            moved.append(m);
        }
    } catch (...) {
        // Moves already done are undone first. Then the note and the folder go, rmdir only if the
        // folder is empty, and the tree snapshot is restored before the error is passed on.
        for (const auto &m : std::as_const(moved))
            QDir().rename(m.second, m.first);
        QFile::remove(QDir(removal.folder).filePath(InfoName));
        QDir().rmdir(removal.folder);
        tree.restore(before);
        throw;
    }
    // The numbers stay held in memory until they are put back, so that new persons do not take
    // them.
    tree.HeldNumbers.unite(QSet<int>(removal.numbers.cbegin(), removal.numbers.cend()));
    return removal;
}

void PutBack(FamilyTree &tree, const Removal &removal, const QString &dataFolder)
{
    // A removal cut short before the tree was saved left its persons in the tree: only
    // their folders come back.
    const bool inTree = RemovalCutShort(tree, removal);
    // The parts go back in the opposite order of their taking, each at its row.
    for (auto it = removal.pieces.crbegin(); !inTree && it != removal.pieces.crend(); ++it) {
        const RemovedPiece &piece = *it;
        QStandardItem *parent = itemAtPath(tree, piece.parentPath);
        if (!parent)
            parent = tree.nodeAt(0); // the person it stood under is gone: under the root
        if (!parent)
            throw DataError(QStringLiteral("Trädet saknar sin första person."));
        // chain[d] is the item that a node of depth d goes under: chain[0] is the parent, and each
        // new item is appended as the parent for the next depth.
        QList<QStandardItem *> chain{parent};
        for (const FamilyTree::Snapshot::Node &n : piece.nodes) {
            QStandardItem *item = FamilyTree::makeNode(n.text, n.imageIndex);
            item->setData(n.record, RecordRole);
            // The depth is clamped to the chain: depths 0, 1, 2, 1 put the last node under the
            // depth-0 node, and a jump deeper goes under the last item made.
            const int depth = qBound(0, n.depth, int(chain.size()) - 1);
            chain.resize(depth + 1);
            if (depth == 0) {
                // The row is clamped to the parent's row count, so a row past the end appends.
                parent->insertRow(qBound(0, piece.row, parent->rowCount()), item);
            } else {
                chain[depth]->appendRow(item);
            }
            chain.append(item);
        }
    }
    for (int n : removal.numbers) {
        // Each number is reserved and released from the held set even when it has no folder aside.
        tree.ReserveNodeNumber(n);
        tree.HeldNumbers.remove(n);
        const QString target = NodeFolderOf(dataFolder, n);
        const QString kept = QDir(removal.folder).filePath(QDir(target).dirName());
        if (!QDir(kept).exists())
            continue;
        // An empty folder at the target is removed and replaced; a non-empty one stops the
        // put-back, with the rest still aside.
        if (QDir(target).exists() && !QDir().rmdir(target)) {
            throw DataError(QStringLiteral("Mappen\n\r") + target +
                            QStringLiteral("\n\rfinns redan, så det borttagna ligger kvar i\n\r") +
                            removal.folder);
        }
        moveFolder(kept, target);
    }
    // The note is removed only after every folder is home; rmdir leaves the removal folder if
    // anything is still in it.
    QFile::remove(QDir(removal.folder).filePath(InfoName));
    QDir().rmdir(removal.folder);
}

bool RemovalCutShort(const FamilyTree &tree, const Removal &removal)
{
    // Only the first piece taken is checked: if any of its persons still stands in the tree, the
    // removal counts as cut short.
    return !removal.pieces.isEmpty() && holdsPersonIn(tree, removal.pieces.first());
}

QList<Removal> KeptRemovals(const QString &dataFolder, QStringList *problems)
{
    QList<Removal> out;
    const QDir kept(KeptAsideFolder(dataFolder));
    for (int n : removalNumbers(dataFolder)) {
        Removal removal;
        removal.folder = kept.filePath(QString::number(n));
        QByteArray bytes;
        QString reason;
        const CheckedRead read =
            ReadFileChecked(QDir(removal.folder).filePath(InfoName), MaxInfoBytes, bytes, &reason);
        QJsonParseError error{};
        const QJsonDocument doc =
            read == CheckedRead::Ok ? QJsonDocument::fromJson(bytes, &error) : QJsonDocument();
        if (!doc.isObject() || !fromJson(doc.object(), removal)) {
            // The folder is listed in problems and left on disk; the loop goes on with the next
            // one.
            if (problems)
                *problems << removal.folder;
            continue;
        }
        out << removal;
    }
    return out;
}

QSet<int> HeldNumbers(const QString &dataFolder)
{
    QSet<int> held;
    for (const Removal &removal : KeptRemovals(dataFolder))
        held.unite(QSet<int>(removal.numbers.cbegin(), removal.numbers.cend()));
    // A removal whose note cannot be read still holds the folders it has.
    for (int n : removalNumbers(dataFolder)) {
        const QDir folder(QDir(KeptAsideFolder(dataFolder)).filePath(QString::number(n)));
        // Nod<N> folders lying aside add their numbers too: "Nod17" gives 17.
        for (const QString &name : folder.entryList({QStringLiteral("Nod*")}, QDir::Dirs)) {
            bool ok = false;
            const int number = name.mid(3).toInt(&ok);
            if (ok && number > 0)
                held.insert(number);
        }
    }
    return held;
}

void ClearKeptAside(const QString &dataFolder)
{
    const QString kept = KeptAsideFolder(dataFolder);
    if (!QDir(kept).exists())
        return;
    // removeRecursively deletes what it can and returns false if anything stays, which throws.
    if (!QDir(kept).removeRecursively()) {
        throw DataError(QStringLiteral("Kunde inte ta bort allt i\n\r") + kept);
    }
}

} // namespace kv
