#include "TreeStore.h"

#include "DataFolder.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace kv
{

namespace
{

constexpr int BornOffset = 0;
constexpr int DiedOffset = 13;
constexpr int OccupationOffset = 26;

QString readField(const QByteArray &record, int offset, int room)
{
    const int length = qMin(int(uchar(record[offset])), room);
    return fromWin1252(record.mid(offset + 1, length));
}

void writeField(QByteArray &record, int offset, int room, const QString &text)
{
    const QByteArray bytes = toWin1252(text).left(room);
    record[offset] = char(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        record[offset + 1 + i] = bytes[i];
}

QByteArray emptyRecord()
{
    return QByteArray(NodeRecordSize, '\0');
}

void collect(const QStandardItem *parent, QList<QStandardItem *> &out)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *child = parent->child(row);
        out.append(child);
        collect(child, out);
    }
}

} // namespace

NodeId SplitImageIndex(int value)
{
    if (value > 1000)
        return {value / 1000, value % 1000};
    return {0, 0};
}

PersonDetails RecordDetails(const QByteArray &record)
{
    if (record.size() < NodeRecordSize)
        return {};
    return {readField(record, BornOffset, BornRoom), readField(record, DiedOffset, DiedRoom),
            readField(record, OccupationOffset, OccupationRoom)};
}

void SetRecordDetails(QByteArray &record, const PersonDetails &details)
{
    if (record.size() < NodeRecordSize)
        record.append(QByteArray(NodeRecordSize - record.size(), '\0'));
    writeField(record, BornOffset, BornRoom, details.born);
    writeField(record, DiedOffset, DiedRoom, details.died);
    writeField(record, OccupationOffset, OccupationRoom, details.occupation);
}

FamilyTree::FamilyTree(const QString &dataFolder)
    : SlotTable(SlotCount, '\0'), m_dataFolder(dataFolder)
{
    // Any change of the tree's shape makes the order stale; it is built again on demand.
    const auto invalidate = [this] { m_orderValid = false; };
    QObject::connect(&m_model, &QAbstractItemModel::rowsAboutToBeInserted, invalidate);
    QObject::connect(&m_model, &QAbstractItemModel::rowsInserted, invalidate);
    QObject::connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, invalidate);
    QObject::connect(&m_model, &QAbstractItemModel::rowsRemoved, invalidate);
    QObject::connect(&m_model, &QAbstractItemModel::rowsMoved, invalidate);
    QObject::connect(&m_model, &QAbstractItemModel::modelReset, invalidate);
    QObject::connect(&m_model, &QAbstractItemModel::layoutChanged, invalidate);
}

void FamilyTree::buildOrder() const
{
    if (m_orderValid)
        return;
    m_order.clear();
    collect(m_model.invisibleRootItem(), m_order);
    m_positions.clear();
    m_positions.reserve(m_order.size());
    for (int k = 0; k < m_order.size(); ++k)
        m_positions.insert(m_order[k], k);
    m_orderValid = true;
}

QString FamilyTree::treeStorePath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Noder.dat"));
}

QString FamilyTree::nodeTablePath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Ndata.dat"));
}

QString FamilyTree::extraRecordsPath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Ndata2.dat"));
}

QList<QStandardItem *> FamilyTree::nodesInOrder() const
{
    buildOrder();
    return m_order;
}

int FamilyTree::nodeCount() const
{
    buildOrder();
    return m_order.size();
}

QStandardItem *FamilyTree::nodeAt(int position) const
{
    buildOrder();
    return (position >= 0 && position < m_order.size()) ? m_order[position] : nullptr;
}

int FamilyTree::positionOf(const QStandardItem *node) const
{
    buildOrder();
    return m_positions.value(node, -1);
}

int FamilyTree::depthOf(const QStandardItem *node) const
{
    int depth = 0;
    for (const QStandardItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

int FamilyTree::imageIndexOf(const QStandardItem *node)
{
    return node ? node->data(ImageIndexRole).toInt() : 0;
}

QStandardItem *FamilyTree::makeNode(const QString &text, int imageIndex)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(imageIndex, ImageIndexRole);
    item->setData(emptyRecord(), RecordRole);
    return item;
}

void FamilyTree::clear()
{
    m_model.clear();
}

bool FamilyTree::LoadTree(const QString &rootText)
{
    SlotTable.fill('\0', SlotCount);
    const QString path = treeStorePath();
    if (!QFileInfo::exists(path))
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_treeStoreDamaged = m_nodeTableDamaged = true;
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte läsa släktträdet"), path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The tree control's text form: each leading TAB (or blank) is one level deeper.
    clear();
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QStandardItem *> chain; // the last node at each depth
    QString levelError;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        int depth = 0;
        while (depth < line.size() && (line[depth] == '\t' || line[depth] == ' '))
            ++depth;
        const QString text = fromWin1252(line.mid(depth));
        if (depth > chain.size()) {
            levelError = QStringLiteral("Fel i släktträdet %1 på rad %2:\n\r"
                                        "ogiltig nivå %3 för \"%4\".")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(i + 1)
                             .arg(depth)
                             .arg(text);
            break;
        }
        QStandardItem *node = makeNode(text, 0);
        if (depth == 0)
            m_model.appendRow(node);
        else
            chain[depth - 1]->appendRow(node);
        chain.resize(depth);
        chain.append(node);
    }

    // The node table is read even after a damaged tree store, so that the password and
    // the details of the persons read so far stay in force.
    ReadNodeTable();
    EnsureRootNode(rootText);
    if (!levelError.isEmpty()) {
        m_treeStoreDamaged = m_nodeTableDamaged = true;
        throw DataError(levelError);
    }

    const QList<QStandardItem *> nodes = nodesInOrder();
    const QString separator{QChar(char16_t(StoreSeparatorByte))};
    for (int k = 1; k < nodes.size(); ++k) {
        QStandardItem *node = nodes[k];
        const QString stored = node->text();
        const int at = stored.indexOf(separator);
        bool ok = false;
        const QString digits = at >= 0 ? stored.mid(at + 1, 6) : stored;
        const int value = at >= 0 ? digits.toInt(&ok) : 0;
        if (!ok) {
            m_treeStoreDamaged = m_nodeTableDamaged = true;
            throw DataError(QStringLiteral("Fel i släktträdet %1 på rad %2:\n\r"
                                           "'%3' är inte ett giltigt heltal.")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(k + 1)
                                .arg(digits));
        }
        node->setText(stored.left(at));
        node->setData(value, ImageIndexRole);
        const NodeId id = SplitImageIndex(value);
        if (id.kind > 0 && id.number > 0 && id.number <= MaxNodeNumber)
            SlotTable[id.number] = char(id.number);
    }
    return true;
}

void FamilyTree::EnsureRootNode(const QString &rootText)
{
    QStandardItem *root = m_model.item(0);
    if (!root) {
        root = makeNode(rootText, RootImageIndex);
        m_model.appendRow(root);
    }
    root->setText(rootText);
    root->setData(RootImageIndex, ImageIndexRole);
}

QByteArray FamilyTree::storeBytes(bool plain) const
{
    QByteArray out;
    const QList<QStandardItem *> nodes = nodesInOrder();
    for (int k = 0; k < nodes.size(); ++k) {
        const QStandardItem *node = nodes[k];
        out.append(QByteArray(depthOf(node), '\t'));
        out.append(toWin1252(node->text()));
        if (k > 0 && !plain) {
            out.append(char(StoreSeparatorByte));
            out.append(QByteArray::number(imageIndexOf(node)));
        }
        out.append("\r\n");
    }
    return out;
}

void FamilyTree::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte skriva filen"), path, file.errorString()));
    }
}

void FamilyTree::keepDamagedBeforeWrite(bool &damaged, const QString &path, const QString &what)
{
    if (!damaged)
        return;
    if (QFileInfo::exists(path)) {
        const QString kept = KeepDamagedFile(path);
        if (kept.isEmpty()) {
            throw DataError(QStringLiteral("%1 kunde inte läsas när programmet startade och "
                                           "kunde inte heller flyttas undan.\n\r"
                                           "Den skrivs inte över.")
                                .arg(what));
        }
        m_notices.append(QStringLiteral("%1 kunde inte läsas när programmet startade.\n\r"
                                        "Den gamla filen finns kvar som\n\r%2")
                             .arg(what, QDir::toNativeSeparators(kept)));
    }
    damaged = false;
}

void FamilyTree::WriteTreeStore()
{
    const QString path = treeStorePath();
    keepDamagedBeforeWrite(m_treeStoreDamaged, path, QStringLiteral("Släktträdet (Noder.dat)"));
    writeFileAtomically(path, storeBytes(false));
}

void FamilyTree::WritePlainTree()
{
    const QString path = treeStorePath();
    keepDamagedBeforeWrite(m_treeStoreDamaged, path, QStringLiteral("Släktträdet (Noder.dat)"));
    writeFileAtomically(path, storeBytes(true));
}

void FamilyTree::mapRecordsToNodes(const QByteArray &records)
{
    // Positions beyond the table keep their records in the extra file, keyed by number.
    QHash<int, QByteArray> extra;
    QFile extraFile(extraRecordsPath());
    if (extraFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = extraFile.readAll();
        for (int at = 0; at + 1 + NodeRecordSize <= bytes.size(); at += 1 + NodeRecordSize)
            extra.insert(uchar(bytes[at]), bytes.mid(at + 1, NodeRecordSize));
    }
    const QList<QStandardItem *> nodes = nodesInOrder();
    for (int k = 0; k < nodes.size(); ++k) {
        QByteArray record = emptyRecord();
        if (k < NodeRecordCount) {
            record = records.mid(k * NodeRecordSize, NodeRecordSize);
        } else {
            const NodeId id = SplitImageIndex(imageIndexOf(nodes[k]));
            const QString text = nodes[k]->text();
            // Read before the texts are split: take the number from the stored line.
            const int at = text.indexOf(QChar(char16_t(StoreSeparatorByte)));
            const int number =
                at >= 0 ? SplitImageIndex(text.mid(at + 1, 6).toInt()).number : id.number;
            if (number > 0 && extra.contains(number))
                record = extra.value(number);
        }
        nodes[k]->setData(record, RecordRole);
    }
}

void FamilyTree::ReadNodeTable()
{
    const QString path = nodeTablePath();
    QByteArray records(NodeRecordSize * NodeRecordCount, '\0');
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_nodeTableDamaged = true;
            throw DataError(FileErrorText(QStringLiteral("Kunde inte läsa personuppgifterna"), path,
                                          file.errorString()));
        }
        // A shorter file is read as far as it goes; what it lacks stays zero.
        QByteArray bytes = file.read(NodeTableSize);
        bytes.append(QByteArray(NodeTableSize - bytes.size(), '\0'));
        SlotTable = bytes.left(SlotCount);
        const QByteArray password = bytes.mid(SlotCount, PasswordFieldSize);
        ReservedByte = uchar(bytes[SlotCount + PasswordFieldSize]);
        records = bytes.mid(SlotCount + PasswordFieldSize + 1);
        StoredPassword.clear();
        for (char b : password) {
            if (b != '\0')
                StoredPassword.append(b);
        }
    }
    mapRecordsToNodes(records);
}

void FamilyTree::WriteNodeTable()
{
    QByteArray out;
    out.reserve(NodeTableSize);
    out.append(SlotTable.left(SlotCount));
    out.append(QByteArray(SlotCount - qMin<int>(SlotCount, SlotTable.size()), '\0'));
    QByteArray password(PasswordFieldSize, '\0');
    const int n = qMin<int>(StoredPassword.size(), 12);
    for (int i = 0; i < n; ++i)
        password[1 + i] = StoredPassword[i];
    out.append(password);
    out.append(char(ReservedByte));

    QByteArray extra;
    const QList<QStandardItem *> nodes = nodesInOrder();
    for (int k = 0; k < NodeRecordCount; ++k) {
        QByteArray record =
            k < nodes.size() ? nodes[k]->data(RecordRole).toByteArray() : emptyRecord();
        record = record.left(NodeRecordSize);
        record.append(QByteArray(NodeRecordSize - record.size(), '\0'));
        out.append(record);
    }
    for (int k = NodeRecordCount; k < nodes.size(); ++k) {
        const NodeId id = SplitImageIndex(imageIndexOf(nodes[k]));
        const QByteArray record = nodes[k]->data(RecordRole).toByteArray();
        if (id.number > 0 && record.size() == NodeRecordSize && record != emptyRecord()) {
            extra.append(char(id.number));
            extra.append(record);
        }
    }

    const QString path = nodeTablePath();
    keepDamagedBeforeWrite(m_nodeTableDamaged, path,
                           QStringLiteral("Personuppgifterna (Ndata.dat)"));
    writeFileAtomically(path, out);
    const QString extraPath = extraRecordsPath();
    if (!extra.isEmpty())
        writeFileAtomically(extraPath, extra);
    else if (QFileInfo::exists(extraPath))
        QFile::remove(extraPath);
}

void FamilyTree::SaveTree()
{
    WriteTreeStore();
    WriteNodeTable();
}

int FamilyTree::AllocateNodeNumber(int kind)
{
    for (int n = 1; n <= MaxNodeNumber; ++n) {
        if (SlotTable[n] == '\0') {
            SlotTable[n] = char(n);
            return kind * 1000 + n;
        }
    }
    return 0;
}

void FamilyTree::FreeNodeNumber(int number)
{
    if (number > 0 && number <= MaxNodeNumber)
        SlotTable[number] = '\0';
}

PersonDetails FamilyTree::detailsAt(int position) const
{
    const QStandardItem *node = nodeAt(position);
    return node ? RecordDetails(node->data(RecordRole).toByteArray()) : PersonDetails{};
}

void FamilyTree::setDetailsAt(int position, const PersonDetails &details)
{
    QStandardItem *node = nodeAt(position);
    if (!node)
        return;
    QByteArray record = node->data(RecordRole).toByteArray();
    SetRecordDetails(record, details);
    node->setData(record, RecordRole);
}

QStringList FamilyTree::takeNotices()
{
    QStringList out;
    out.swap(m_notices);
    return out;
}

} // namespace kv
