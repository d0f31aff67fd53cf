#include "TreeStore.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "LittleEndian.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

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

// One empty record shared by every node that has none of its own.
QByteArray emptyRecord()
{
    static const QByteArray empty(NodeRecordSize, '\0');
    return empty;
}

// A node holds its text, image index, record and flags in members of its own: one
// allocation per node, where a plain item keeps a list of values that grows with each role
// set. A tree of 20,000 nodes is built, searched and freed several times faster so.
class NodeItem final : public QStandardItem
{
public:
    NodeItem(const QString &text, int imageIndex)
        : m_text(text), m_imageIndex(imageIndex), m_record(emptyRecord())
    {
    }

    QVariant data(int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case ImageIndexRole:
            return m_imageIndex;
        case RecordRole:
            return m_record;
        case FlagsRole:
            // A node without children says so: the view then keeps no record of its
            // expansion, which for every leaf of a large tree cost more than the rest of
            // expanding it. The flag follows the children as they come and go.
            return rowCount() == 0 ? m_flags | int(Qt::ItemNeverHasChildren) : m_flags;
        default:
            return QStandardItem::data(role);
        }
    }

    void setData(const QVariant &value, int role) override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            setMember(m_text, value.toString());
            return;
        case ImageIndexRole:
            setMember(m_imageIndex, value.toInt());
            return;
        case RecordRole:
            setMember(m_record, value.toByteArray());
            return;
        case FlagsRole:
            setMember(m_flags, value.toInt() & ~int(Qt::ItemNeverHasChildren));
            return;
        default:
            QStandardItem::setData(value, role);
        }
    }

    QStandardItem *clone() const override
    {
        auto *copy = new NodeItem(m_text, m_imageIndex);
        copy->m_record = m_record;
        copy->m_flags = m_flags;
        return copy;
    }

    // Told apart from other items without a cast that searches the class tree.
    static constexpr int NodeType = QStandardItem::UserType + 1;
    int type() const override { return NodeType; }

    // The record without a signal: it is not shown, and a load sets every node's at once.
    void setRecordQuietly(const QByteArray &record) { m_record = record; }
    const QString &ownText() const { return m_text; }
    int ownImageIndex() const { return m_imageIndex; }

private:
    // Where QStandardItem keeps its flags.
    static constexpr int FlagsRole = Qt::UserRole - 1;

    template <typename T> void setMember(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        emitDataChanged();
    }

    QString m_text;
    int m_imageIndex = 0;
    QByteArray m_record;
    // Chosen with a click, never edited in place.
    int m_flags = int(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                      Qt::ItemIsDropEnabled);
};

NodeItem *ownNode(QStandardItem *node)
{
    return node && node->type() == NodeItem::NodeType ? static_cast<NodeItem *>(node) : nullptr;
}

void setRecordQuietly(QStandardItem *node, const QByteArray &record)
{
    if (NodeItem *own = ownNode(node))
        own->setRecordQuietly(record);
    else
        node->setData(record, RecordRole);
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
    if (value >= WideImageBase)
        return {value / WideImageBase, value % WideImageBase};
    if (value > 1000)
        return {value / 1000, value % 1000};
    return {0, 0};
}

int MakeImageIndex(int kind, int number)
{
    return number > MaxNodeNumber ? kind * WideImageBase + number : kind * 1000 + number;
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
    : SlotTable(SlotCount, '\0'), m_dataFolder(dataFolder), m_model(new QStandardItemModel)
{
    // Any change of the tree's shape makes the order stale; it is built again on demand.
    const auto invalidate = [this] { m_orderValid = false; };
    QObject::connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, invalidate);
    QObject::connect(m_model, &QAbstractItemModel::rowsInserted, invalidate);
    QObject::connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, invalidate);
    QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, invalidate);
    QObject::connect(m_model, &QAbstractItemModel::rowsMoved, invalidate);
    QObject::connect(m_model, &QAbstractItemModel::modelReset, invalidate);
    QObject::connect(m_model, &QAbstractItemModel::layoutChanged, invalidate);
}

FamilyTree::~FamilyTree()
{
    if (!m_leaveNodes) {
        delete m_model;
        return;
    }
    // The process ends: its memory goes back at once, without visiting every node. Nothing
    // of this tree is to be told anything any more.
    m_model->disconnect();
}

void FamilyTree::leaveNodesAtExit()
{
    m_leaveNodes = nodeCount() >= LeftAtExitNodes;
}

void FamilyTree::buildOrder() const
{
    if (m_orderValid)
        return;
    m_order.clear();
    collect(m_model->invisibleRootItem(), m_order);
    // Positions are looked up by clicks and edits, not by a load: built when first asked.
    m_positions.clear();
    m_positionsValid = false;
    m_orderValid = true;
}

QString FamilyTree::treeStorePath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Noder.dat"));
}

QString FamilyTree::printoutKeptPath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Noder.dat.utskrift"));
}

bool FamilyTree::completeInterruptedPrintout()
{
    const QString kept = printoutKeptPath();
    struct stat st;
    if (::lstat(QFile::encodeName(kept).constData(), &st) != 0)
        return false;
    QString error;
    if (!S_ISREG(st.st_mode) || !RenameReplacing(kept, treeStorePath(), &error)) {
        throw DataError(FileErrorText(
            QStringLiteral("Släktträdet från före utskriften kunde inte läggas tillbaka"), kept,
            error.isEmpty() ? QStringLiteral("Det är ingen vanlig fil.") : error));
    }
    return true;
}

QString FamilyTree::nodeTablePath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Ndata.dat"));
}

QString FamilyTree::extraRecordsPath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Ndata2.dat"));
}

QString FamilyTree::wideNumbersPath() const
{
    return FindFileNoCase(m_dataFolder, QStringLiteral("Ndata3.dat"));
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
    if (!m_positionsValid) {
        m_positions.reserve(m_order.size());
        for (int k = 0; k < m_order.size(); ++k)
            m_positions.insert(m_order[k], k);
        m_positionsValid = true;
    }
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
    return new NodeItem(text, imageIndex);
}

void FamilyTree::clear()
{
    m_model->clear();
}

void FamilyTree::appendAtDepth(QList<QStandardItem *> &chain, QList<QStandardItem *> &tops,
                               QStandardItem *node, int depth)
{
    if (depth == 0) {
        tops.append(node);
    } else {
        // One list for every node: appendRow(node) makes a list of one for each.
        thread_local QList<QStandardItem *> one(1);
        one[0] = node;
        QStandardItem *parent = chain[depth - 1];
        parent->insertRow(parent->rowCount(), one);
    }
    chain.resize(depth);
    chain.append(node);
}

void FamilyTree::appendTops(const QList<QStandardItem *> &tops)
{
    // One row at a time: only that way does every node below learn its model (appendRows
    // tells the rows themselves only).
    for (QStandardItem *top : tops)
        m_model->appendRow(top);
}

FamilyTree::Snapshot FamilyTree::snapshot() const
{
    Snapshot s;
    for (const QStandardItem *node : nodesInOrder())
        s.nodes.append({depthOf(node), node->text(), imageIndexOf(node),
                        node->data(RecordRole).toByteArray()});
    s.slotTable = SlotTable;
    s.wideSlots = m_wideSlots;
    s.password = StoredPassword;
    return s;
}

void FamilyTree::restore(const Snapshot &s)
{
    clear();
    QList<QStandardItem *> chain; // the last node at each depth
    QList<QStandardItem *> tops;  // built apart, then put into the model at once
    for (const Snapshot::Node &n : s.nodes) {
        QStandardItem *node = makeNode(n.text, n.imageIndex);
        setRecordQuietly(node, n.record);
        appendAtDepth(chain, tops, node, qBound(0, n.depth, int(chain.size())));
    }
    appendTops(tops);
    SlotTable = s.slotTable;
    m_wideSlots = s.wideSlots;
    m_wideFreeFrom = 0;
    StoredPassword = s.password;
}

std::function<void(const char *)> FamilyTree::SaveStepHook;

namespace
{

const QString NewSuffix = QStringLiteral(".ny");
const QString CommitNoteName = QStringLiteral("Noder.klar");
const QString TreeStoreName = QStringLiteral("Noder.dat");
const QString NodeTableName = QStringLiteral("Ndata.dat");
const QString ExtraRecordsName = QStringLiteral("Ndata2.dat");
const QString WideNumbersName = QStringLiteral("Ndata3.dat");
const QByteArray WideMark = QByteArrayLiteral("KvNr1\r\n\x1a");

void step(const char *name)
{
    if (FamilyTree::SaveStepHook)
        FamilyTree::SaveStepHook(name);
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Only the pair's own names may stand in a commit note: its content must never lead a
// rename anywhere else.
bool isPairFileName(const QString &name)
{
    for (const QString &own : {TreeStoreName, NodeTableName, ExtraRecordsName, WideNumbersName}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The image index after the separator at `at` of a stored line: seven digits of the wide
// form of a number above 200, otherwise up to six digits as files have always held them.
// `ok` is false for no number, or a wide form no person can carry.
int storedImageIndex(const QString &stored, int at, bool *ok, QString *digits)
{
    const QString wide = stored.mid(at + 1, 7);
    bool isNumber = false;
    const int value = wide.size() == 7 ? wide.toInt(&isNumber) : 0;
    if (isNumber && value >= WideImageBase) {
        const NodeId id = SplitImageIndex(value);
        *ok = id.kind >= KindChild && id.kind <= KindFather && id.number > MaxNodeNumber &&
              id.number <= LargestNodeNumber;
        *digits = wide;
        return value;
    }
    *digits = stored.mid(at + 1, 6);
    return digits->toInt(ok);
}

// The same from the bytes after a separator, for the digits alone as the program writes
// them: false when they are anything else, to be read by storedImageIndex then.
bool plainStoredImageIndex(const char *after, qsizetype size, int *value, bool *ok, QString *digits)
{
    const qsizetype n = qMin<qsizetype>(size, 7);
    if (n == 0)
        return false;
    int seven = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (after[i] < '0' || after[i] > '9')
            return false;
        seven = seven * 10 + (after[i] - '0');
    }
    if (n == 7 && seven >= WideImageBase) {
        const NodeId id = SplitImageIndex(seven);
        *ok = id.kind >= KindChild && id.kind <= KindFather && id.number > MaxNodeNumber &&
              id.number <= LargestNodeNumber;
        if (!*ok)
            *digits = QString::fromLatin1(after, n);
        *value = seven;
        return true;
    }
    *value = n == 7 ? seven / 10 : seven;
    *ok = true;
    return true;
}

QString damagedText(const QString &path, const QString &reason)
{
    return QStringLiteral("Filen %1 är skadad:\n\r%2\n\r"
                          "Den skrivs inte över; den sparas undan innan något nytt skrivs.")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

void FamilyTree::reserveLostNumbers(const QByteArray &storedSlots, const QList<bool> &carried,
                                    const QByteArray &storedWide, const QByteArray &carriedWide)
{
    m_lostNumbers.clear();
    SlotTable[0] = '\0';
    for (int n = 1; n <= MaxNodeNumber; ++n) {
        const bool lost = storedSlots[n] != '\0' && !carried[n];
        if (lost)
            m_lostNumbers.append(n);
        SlotTable[n] = carried[n] || lost ? char(n) : '\0';
    }
    m_wideSlots = carriedWide;
    m_wideFreeFrom = 0;
    for (int i = 0; i < storedWide.size(); ++i) {
        if (storedWide[i] != '\0' && (i >= carriedWide.size() || carriedWide[i] == '\0')) {
            m_lostNumbers.append(MaxNodeNumber + 1 + i);
            setWideSlot(MaxNodeNumber + 1 + i, true);
        }
    }
}

void FamilyTree::setWideSlot(int number, bool used)
{
    const int i = number - MaxNodeNumber - 1;
    if (i < 0 || number > LargestNodeNumber)
        return;
    if (i >= m_wideSlots.size()) {
        if (!used)
            return;
        m_wideSlots.append(QByteArray(i + 1 - m_wideSlots.size(), '\0'));
    }
    m_wideSlots[i] = used ? char(1) : '\0';
    if (!used)
        m_wideFreeFrom = qMin(m_wideFreeFrom, i);
}

void FamilyTree::keepLostFoldersAside()
{
    QStringList kept;
    for (int n : std::as_const(m_lostNumbers)) {
        const QString folder = FindFileNoCase(m_dataFolder, QStringLiteral("Nod%1").arg(n));
        if (!exists(folder))
            continue;
        const QString to = KeepDamagedFile(folder);
        if (to.isEmpty()) {
            throw DataError(QStringLiteral("Mappen %1 hör till en person som inte kunde läsas "
                                           "och kunde inte flyttas undan.\n\r"
                                           "Inget har sparats.")
                                .arg(QDir::toNativeSeparators(folder)));
        }
        kept.append(QDir::toNativeSeparators(to));
    }
    if (!kept.isEmpty())
        m_notices.append(QStringLiteral("Mappar för personer som inte kunde läsas har flyttats "
                                        "undan:\n\r%1")
                             .arg(kept.join(QStringLiteral("\n\r"))));
}

QString FamilyTree::commitNotePath() const
{
    return FindFileNoCase(m_dataFolder, CommitNoteName);
}

void FamilyTree::completePendingSave()
{
    const QString note = commitNotePath();
    QByteArray bytes;
    QString reason;
    const DataRead read = ReadDataFile(note, 4096, bytes, &reason);
    if (read == DataRead::Missing) {
        // A save cut off before its note: the old files stand; the new ones are incomplete.
        for (const QString &name :
             {TreeStoreName, NodeTableName, ExtraRecordsName, WideNumbersName, CommitNoteName}) {
            const QString left = FindFileNoCase(m_dataFolder, name + NewSuffix);
            if (QFileInfo(left).isFile())
                QFile::remove(left);
        }
        return;
    }
    if (read != DataRead::Ok) {
        throw DataError(FileErrorText(QStringLiteral("Kunde inte avsluta den senaste sparningen"),
                                      note, reason));
    }
    const QDir dir(m_dataFolder);
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.size() < 2)
            continue;
        const QString name = QString::fromUtf8(line.mid(1));
        if (!isPairFileName(name))
            continue;
        const QString target = dir.filePath(name);
        QString error;
        if (line[0] == '+') {
            const QString ready = target + NewSuffix;
            if (exists(ready) && !RenameReplacing(ready, target, &error))
                throw DataError(
                    FileErrorText(QStringLiteral("Kunde inte skriva filen"), target, error));
        } else if (line[0] == '-' && (name.compare(ExtraRecordsName, Qt::CaseInsensitive) == 0 ||
                                      name.compare(WideNumbersName, Qt::CaseInsensitive) == 0)) {
            // Only the files of a larger family go away with a save.
            if (exists(target) && !QFile::remove(target))
                throw DataError(FileErrorText(QStringLiteral("Kunde inte ta bort filen"), target,
                                              QStringLiteral("Filen finns kvar.")));
        }
    }
    QFile::remove(note);
}

void FamilyTree::keepOrphanedData()
{
    // Nod0 belongs to the root, who is the owner whatever the tree store says: it stays.
    QStringList aside;
    for (const QString &name : {NodeTableName, ExtraRecordsName, WideNumbersName}) {
        const QString path = FindFileNoCase(m_dataFolder, name);
        if (exists(path))
            aside.append(path);
    }
    const QRegularExpression nodeFolder(QStringLiteral("^nod([0-9]+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList entries =
        QDir(m_dataFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = nodeFolder.match(entry.fileName());
        if (m.hasMatch() && m.captured(1).toInt() > 0)
            aside.append(entry.absoluteFilePath());
    }
    if (aside.isEmpty())
        return;

    QStringList kept;
    for (const QString &path : aside) {
        const QString to = KeepDamagedFile(path);
        if (to.isEmpty()) {
            // Whatever happens next must not write over it.
            m_treeStoreDamaged = m_nodeTableDamaged = true;
            throw DataError(QStringLiteral("Släktträdet (Noder.dat) saknas, men det finns "
                                           "uppgifter från ett tidigare släktträd:\n\r%1\n\r"
                                           "De kunde inte flyttas undan. Inget sparas.")
                                .arg(QDir::toNativeSeparators(path)));
        }
        kept.append(QDir::toNativeSeparators(to));
    }
    m_notices.append(QStringLiteral("Släktträdet (Noder.dat) saknas, men det fanns uppgifter "
                                    "från ett tidigare släktträd.\n\r"
                                    "De har flyttats undan och skrivs inte över:\n\r%1")
                         .arg(kept.join(QStringLiteral("\n\r"))));
}

bool FamilyTree::LoadTree(const QString &rootText)
{
    SlotTable.fill('\0', SlotCount);
    m_wideSlots.clear();
    m_wideFreeFrom = 0;
    m_wideRecords.clear();
    m_lostNumbers.clear();
    // Whatever stops the load here, the window gets its root, and nothing is written over
    // the files that could not be dealt with.
    auto stopped = [&] {
        m_treeStoreDamaged = m_nodeTableDamaged = m_wideDamaged = true;
        clear();
        EnsureRootNode(rootText);
    };
    try {
        // A printout cut off left the plain form in Noder.dat and the stored form beside it.
        completeInterruptedPrintout();
        completePendingSave();
    } catch (const DataError &) {
        stopped();
        throw;
    }
    const QString path = treeStorePath();
    QByteArray bytes;
    QString reason;
    switch (ReadDataFile(path, MaxTreeStoreBytes, bytes, &reason)) {
    case DataRead::Missing:
        try {
            keepOrphanedData();
        } catch (const DataError &) {
            stopped();
            throw;
        }
        return false;
    case DataRead::Failed:
        stopped();
        throw DataError(FileErrorText(QStringLiteral("Kunde inte läsa släktträdet"), path, reason));
    case DataRead::NotAFile:
    case DataRead::TooLarge:
        // Nothing of it is used; the password and the root still hold.
        m_treeStoreDamaged = m_nodeTableDamaged = m_wideDamaged = true;
        clear();
        readNodeTable();
        EnsureRootNode(rootText);
        reserveLostNumbers(SlotTable, QList<bool>(SlotCount, false), m_wideSlots, QByteArray());
        throw DataError(damagedText(path, reason));
    case DataRead::Ok:
        break;
    }

    QStringList damage;
    // A store always ends with CR LF; without it the file was cut short, and its last line
    // may hold half a number.
    if (bytes.isEmpty()) {
        damage.append(damagedText(path, QStringLiteral("Filen är tom.")));
    } else if (!bytes.endsWith("\r\n")) {
        damage.append(
            damagedText(path, QStringLiteral("Sista raden är avbruten; filen är avkortad.")));
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }

    // The tree control's text form: each leading TAB is one level deeper. Leading blanks
    // belong to the name. The nodes are built apart from the model and put into it at once,
    // so that a view of it is told once and not once per node and per role.
    clear();
    QList<QStandardItem *> chain; // the last node at each depth
    QList<QStandardItem *> tops;  // the nodes of the top level
    int nodeCount = 0;
    QString levelError;
    // The lines read are converted up to the first that does not end in a number: the name
    // before the separator, the number after it as the image index.
    QList<bool> carried(SlotCount, false);
    QList<int> carriedWideNumbers;
    QString numberError;
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = size;
        qsizetype stop = end;
        if (stop > at && data[stop - 1] == '\r')
            --stop;
        int depth = 0;
        while (at + depth < stop && data[at + depth] == '\t')
            ++depth;
        const char *text = data + at + depth;
        const qsizetype length = stop - at - depth;
        at = end + 1;
        if (depth > chain.size()) {
            levelError = QStringLiteral("Fel i släktträdet %1 på rad %2:\n\r"
                                        "ogiltig nivå %3 för \"%4\".")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(nodeCount + 1)
                             .arg(depth)
                             .arg(fromWin1252(QByteArray::fromRawData(text, length)));
            break;
        }
        qsizetype nameLength = length;
        int imageIndex = 0;
        if (nodeCount > 0 && numberError.isEmpty()) {
            const auto *separator =
                static_cast<const char *>(std::memchr(text, StoreSeparatorByte, length));
            bool ok = false;
            QString digits;
            int value = 0;
            if (!separator) {
                digits = fromWin1252(QByteArray::fromRawData(text, length));
            } else if (!plainStoredImageIndex(separator + 1, text + length - separator - 1, &value,
                                              &ok, &digits)) {
                // The separator and at most seven characters after it (the wide form).
                const QString rest = fromWin1252(QByteArray::fromRawData(
                    separator, qMin<qsizetype>(8, text + length - separator)));
                value = storedImageIndex(rest, 0, &ok, &digits);
            }
            if (ok) {
                nameLength = separator - text;
                imageIndex = value;
                const NodeId id = SplitImageIndex(value);
                if (id.kind > 0 && id.number > 0 && id.number <= MaxNodeNumber)
                    carried[id.number] = true;
                else if (id.kind > 0 && id.number > MaxNodeNumber)
                    carriedWideNumbers.append(id.number);
            } else {
                numberError = QStringLiteral("Fel i släktträdet %1 på rad %2:\n\r"
                                             "'%3' är inte ett giltigt heltal.")
                                  .arg(QDir::toNativeSeparators(path))
                                  .arg(nodeCount + 1)
                                  .arg(digits);
            }
        }
        appendAtDepth(chain, tops,
                      makeNode(fromWin1252(QByteArray::fromRawData(text, nameLength)), imageIndex),
                      depth);
        ++nodeCount;
    }
    appendTops(tops);
    // The numbers that persons carry are in use, also when the node table cannot be read.
    const auto markCarried = [&] {
        for (int n = 1; n <= MaxNodeNumber; ++n) {
            if (carried[n])
                SlotTable[n] = char(n);
        }
    };
    markCarried();

    // The node table is read even after a damaged tree store, so that the password and
    // the details of the persons read so far stay in force.
    const QString tableDamage = readNodeTable();
    const QByteArray storedSlots = SlotTable;
    const QByteArray storedWide = m_wideSlots;
    const bool wideRead = !m_wideDamaged;
    m_wideSlots.clear();
    EnsureRootNode(rootText);
    if (!levelError.isEmpty())
        damage.append(levelError);
    if (!numberError.isEmpty())
        damage.append(numberError);
    markCarried();
    // Numbers above 200 that the persons carry, in the same form as Ndata3.dat's set.
    for (int n : std::as_const(carriedWideNumbers))
        setWideSlot(n, true);
    const QByteArray carriedWide = m_wideSlots;

    const bool storeDamaged = !damage.isEmpty();
    QString tableProblems = tableDamage;
    if (!storeDamaged && QFileInfo::exists(nodeTablePath())) {
        // A number in use that no person carries: the table belongs to another tree.
        QStringList orphans;
        for (int n = 1; n <= MaxNodeNumber; ++n) {
            if (uchar(storedSlots[n]) == n && !carried[n])
                orphans.append(QString::number(n));
        }
        if (!orphans.isEmpty()) {
            const QString why = QStringLiteral("Nummer som ingen person i släktträdet har är "
                                               "markerade som använda: %1.")
                                    .arg(orphans.join(QStringLiteral(", ")));
            tableProblems = tableProblems.isEmpty() ? damagedText(nodeTablePath(), why)
                                                    : tableProblems + QStringLiteral("\n\r") + why;
        }
    }
    if (!tableProblems.isEmpty()) {
        m_nodeTableDamaged = true;
        damage.append(tableProblems);
    }
    if (!m_wideDamage.isEmpty())
        damage.append(m_wideDamage);
    if (!storeDamaged && wideRead) {
        // The numbers above 200 that the persons carry and those Ndata3.dat holds are one set.
        QStringList orphans, unknown;
        for (int i = 0; i < qMax(storedWide.size(), carriedWide.size()); ++i) {
            const bool stored = i < storedWide.size() && storedWide[i] != '\0';
            const bool carries = i < carriedWide.size() && carriedWide[i] != '\0';
            if (stored != carries)
                (stored ? orphans : unknown).append(QString::number(MaxNodeNumber + 1 + i));
        }
        QStringList why;
        if (!orphans.isEmpty())
            why << QStringLiteral("Nummer som ingen person i släktträdet har är markerade som "
                                  "använda: %1.")
                       .arg(orphans.mid(0, 20).join(QStringLiteral(", ")));
        if (!unknown.isEmpty())
            why << (exists(wideNumbersPath())
                        ? QStringLiteral("Nummer som personer i släktträdet har saknas: %1.")
                              .arg(unknown.mid(0, 20).join(QStringLiteral(", ")))
                        : QStringLiteral("Filen saknas, men %1 personer har nummer över %2.")
                              .arg(unknown.size())
                              .arg(MaxNodeNumber));
        if (!why.isEmpty()) {
            m_wideDamaged = true;
            damage.append(damagedText(wideNumbersPath(), why.join(QStringLiteral("\n\r"))));
        }
    }
    if (damage.isEmpty())
        return true;

    // A damaged store was written with its table; neither is trusted alone, and both are
    // kept aside at the first save. Numbers in use that no person read carries stay
    // reserved until then, and their folders are kept aside with the files, so that no new
    // person gets another person's folder. The table written then holds exactly the numbers
    // that persons carry.
    if (storeDamaged)
        m_treeStoreDamaged = m_nodeTableDamaged = m_wideDamaged = true;
    reserveLostNumbers(storedSlots, carried, storedWide, carriedWide);
    throw DataError(damage.join(QStringLiteral("\n\r\n\r")));
}

void FamilyTree::EnsureRootNode(const QString &rootText)
{
    QStandardItem *root = m_model->item(0);
    if (!root) {
        root = makeNode(rootText, RootImageIndex);
        m_model->appendRow(root);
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
    QString reason;
    if (!WriteFileAtomically(path, bytes, &reason))
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva filen"), path, reason));
}

void FamilyTree::keepDamagedBeforeWrite(bool &damaged, const QString &path, const QString &what)
{
    if (!damaged)
        return;
    if (exists(path)) {
        // A regular file keeps its content under the kept name and goes only when its
        // successor is in place; a FIFO or a folder in its place is moved aside at once.
        const QString kept =
            QFileInfo(path).isFile() ? KeepDamagedCopy(path) : KeepDamagedFile(path);
        if (kept.isEmpty()) {
            throw DataError(QStringLiteral("%1 kunde inte läsas när programmet startade och "
                                           "kunde inte heller sparas undan.\n\r"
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
    completePendingSave();
    const QString path = treeStorePath();
    keepDamagedBeforeWrite(m_treeStoreDamaged, path, QStringLiteral("Släktträdet (Noder.dat)"));
    writeFileAtomically(path, storeBytes(false));
}

void FamilyTree::WritePlainTree()
{
    completePendingSave();
    const QString path = treeStorePath();
    keepDamagedBeforeWrite(m_treeStoreDamaged, path, QStringLiteral("Släktträdet (Noder.dat)"));
    writeFileAtomically(path, storeBytes(true));
}

void FamilyTree::mapRecordsToNodes(const QByteArray &records)
{
    // Positions beyond the table keep their records in the extra file, keyed by number.
    QHash<int, QByteArray> extra;
    QByteArray bytes;
    if (ReadDataFile(extraRecordsPath(), qint64(MaxNodeNumber) * (1 + NodeRecordSize), bytes) ==
        DataRead::Ok) {
        for (int at = 0; at + 1 + NodeRecordSize <= bytes.size(); at += 1 + NodeRecordSize)
            extra.insert(uchar(bytes[at]), bytes.mid(at + 1, NodeRecordSize));
    }
    const QList<QStandardItem *> nodes = nodesInOrder();
    for (int k = 0; k < nodes.size(); ++k) {
        QByteArray record = emptyRecord();
        if (k < NodeRecordCount) {
            record = records.mid(k * NodeRecordSize, NodeRecordSize);
        } else {
            const NodeItem *own = ownNode(nodes[k]);
            const NodeId id = SplitImageIndex(own ? own->ownImageIndex() : imageIndexOf(nodes[k]));
            const QString text = own ? own->ownText() : nodes[k]->text();
            // Read before the texts are split: take the number from the stored line.
            const int at = text.indexOf(QChar(char16_t(StoreSeparatorByte)));
            bool ok = false;
            QString digits;
            const int number =
                at >= 0 ? SplitImageIndex(storedImageIndex(text, at, &ok, &digits)).number
                        : id.number;
            if (number > MaxNodeNumber)
                record = m_wideRecords.value(number, record);
            else if (number > 0 && extra.contains(number))
                record = extra.value(number);
        }
        setRecordQuietly(nodes[k], record);
    }
}

QString FamilyTree::readWideNumbers()
{
    m_wideSlots.clear();
    m_wideRecords.clear();
    m_wideDamaged = false;
    const QString path = wideNumbersPath();
    QByteArray bytes;
    QString reason;
    switch (ReadDataFile(path, MaxWideNumbersBytes, bytes, &reason)) {
    case DataRead::Missing:
        return QString();
    case DataRead::Failed:
        m_wideDamaged = true;
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte läsa personuppgifterna"), path, reason));
    case DataRead::NotAFile:
    case DataRead::TooLarge:
        m_wideDamaged = true;
        return damagedText(path, reason);
    case DataRead::Ok:
        break;
    }
    // Nothing of a file that is not whole is used: its numbers and records would only
    // seem right.
    QString why;
    if (!bytes.startsWith(WideMark))
        why = QStringLiteral("Den börjar inte som en fil med personnummer.");
    else if ((bytes.size() - WideHeaderSize) % WideEntrySize != 0)
        why =
            QStringLiteral("Den är %1 byte, vilket inte går jämnt ut i poster.").arg(bytes.size());
    QHash<int, QByteArray> records;
    QByteArray slots;
    int last = MaxNodeNumber;
    for (int at = WideHeaderSize; why.isEmpty() && at < bytes.size(); at += WideEntrySize) {
        const int number = int(qFromLittleEndian<quint32>(bytes.constData() + at));
        if (number <= last || number > LargestNodeNumber) {
            why = QStringLiteral("Numret %1 på byte %2 står fel.").arg(number).arg(at);
            break;
        }
        last = number;
        QByteArray record = bytes.mid(at + 4, NodeRecordSize);
        for (const auto &[offset, room] : {std::pair{BornOffset, BornRoom},
                                           {DiedOffset, DiedRoom},
                                           {OccupationOffset, OccupationRoom}}) {
            if (uchar(record[offset]) > room)
                why = QStringLiteral("Längden går utanför sitt fält för nummer %1.").arg(number);
        }
        const int i = number - MaxNodeNumber - 1;
        if (i >= slots.size())
            slots.append(QByteArray(i + 1 - slots.size(), '\0'));
        slots[i] = char(1);
        if (record != emptyRecord())
            records.insert(number, record);
    }
    if (!why.isEmpty()) {
        m_wideDamaged = true;
        return damagedText(path, why);
    }
    m_wideSlots = slots;
    m_wideRecords = records;
    return QString();
}

QString FamilyTree::readNodeTable()
{
    // Ndata3.dat first: the records of persons numbered above 200 go to their nodes with
    // those of Ndata.dat.
    m_wideDamage = readWideNumbers();
    return readTableFile();
}

QString FamilyTree::readTableFile()
{
    const QString path = nodeTablePath();
    QByteArray records(NodeRecordSize * NodeRecordCount, '\0');
    QByteArray bytes;
    QString reason;
    QStringList damage;
    switch (ReadDataFile(path, NodeTableSize, bytes, &reason)) {
    case DataRead::Missing:
        mapRecordsToNodes(records);
        return QString();
    case DataRead::Failed:
        m_nodeTableDamaged = true;
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte läsa personuppgifterna"), path, reason));
    case DataRead::NotAFile:
        m_nodeTableDamaged = true;
        mapRecordsToNodes(records);
        return damagedText(path, reason);
    case DataRead::TooLarge:
        damage.append(QStringLiteral("Den är %1 byte i stället för %2.")
                          .arg(QFileInfo(path).size())
                          .arg(NodeTableSize));
        break;
    case DataRead::Ok:
        if (bytes.size() != NodeTableSize)
            damage.append(QStringLiteral("Den är %1 byte i stället för %2.")
                              .arg(bytes.size())
                              .arg(NodeTableSize));
        break;
    }
    // What a damaged file has is read as far as it goes, so that its password still holds.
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

    QStringList badSlots;
    for (int n = 0; n < SlotCount; ++n) {
        const int b = uchar(SlotTable[n]);
        if (b != 0 && (b != n || n == 0))
            badSlots.append(QString::number(n));
    }
    if (!badSlots.isEmpty())
        damage.append(QStringLiteral("Tabellen över använda nummer har fel på plats %1.")
                          .arg(badSlots.join(QStringLiteral(", "))));
    // A length beyond its room is shown cut to the room, and written back so.
    QStringList badRecords;
    for (int k = 0; k < NodeRecordCount; ++k) {
        bool bad = false;
        for (const auto &[offset, room] : {std::pair{BornOffset, BornRoom},
                                           {DiedOffset, DiedRoom},
                                           {OccupationOffset, OccupationRoom}}) {
            const int at = k * NodeRecordSize + offset;
            if (uchar(records[at]) > room) {
                records[at] = char(room);
                bad = true;
            }
        }
        if (bad)
            badRecords.append(QString::number(k));
    }
    if (!badRecords.isEmpty())
        damage.append(QStringLiteral("Längden går utanför sitt fält i post %1.")
                          .arg(badRecords.join(QStringLiteral(", "))));
    mapRecordsToNodes(records);
    if (damage.isEmpty())
        return QString();
    m_nodeTableDamaged = true;
    return damagedText(path, damage.join(QStringLiteral("\n\r")));
}

void FamilyTree::ReadNodeTable()
{
    QStringList damage{readNodeTable(), m_wideDamage};
    damage.removeAll(QString());
    if (!damage.isEmpty())
        throw DataError(damage.join(QStringLiteral("\n\r\n\r")));
}

QByteArray FamilyTree::nodeTableBytes(QByteArray *extra, bool dropLost) const
{
    QByteArray out;
    out.reserve(NodeTableSize);
    QByteArray slots = SlotTable.left(SlotCount);
    slots.append(QByteArray(SlotCount - slots.size(), '\0'));
    if (dropLost) {
        for (int n : m_lostNumbers) {
            if (n > 0 && n <= MaxNodeNumber) // numbers above 200 are Ndata3.dat's
                slots[n] = '\0';
        }
    }
    out.append(slots);
    QByteArray password(PasswordFieldSize, '\0');
    const int n = qMin<int>(StoredPassword.size(), 12);
    for (int i = 0; i < n; ++i)
        password[1 + i] = StoredPassword[i];
    out.append(password);
    out.append(char(ReservedByte));

    const QList<QStandardItem *> nodes = nodesInOrder();
    for (int k = 0; k < NodeRecordCount; ++k) {
        QByteArray record =
            k < nodes.size() ? nodes[k]->data(RecordRole).toByteArray() : emptyRecord();
        record = record.left(NodeRecordSize);
        record.append(QByteArray(NodeRecordSize - record.size(), '\0'));
        out.append(record);
    }
    extra->clear();
    for (int k = NodeRecordCount; k < nodes.size(); ++k) {
        const NodeId id = SplitImageIndex(imageIndexOf(nodes[k]));
        const QByteArray record = nodes[k]->data(RecordRole).toByteArray();
        if (id.number > 0 && id.number <= MaxNodeNumber && record.size() == NodeRecordSize &&
            record != emptyRecord()) {
            extra->append(char(id.number));
            extra->append(record);
        }
    }
    return out;
}

QByteArray FamilyTree::wideNumbersBytes(bool dropLost) const
{
    QByteArray slots = m_wideSlots;
    if (dropLost) {
        for (int n : m_lostNumbers) {
            if (n > MaxNodeNumber && n - MaxNodeNumber - 1 < slots.size())
                slots[n - MaxNodeNumber - 1] = '\0';
        }
    }
    if (!slots.contains(char(1)))
        return QByteArray(); // a family within the first 200 numbers has no such file
    // Persons beyond position 200 keep their records here; the others have theirs in
    // Ndata.dat.
    QHash<int, QByteArray> records;
    const QList<QStandardItem *> nodes = nodesInOrder();
    for (int k = NodeRecordCount; k < nodes.size(); ++k) {
        const NodeId id = SplitImageIndex(imageIndexOf(nodes[k]));
        if (id.kind > 0 && id.number > MaxNodeNumber)
            records.insert(id.number, nodes[k]->data(RecordRole).toByteArray());
    }
    QByteArray out = WideMark;
    out.reserve(WideHeaderSize + WideEntrySize * slots.count(char(1)));
    for (int i = 0; i < slots.size(); ++i) {
        if (slots[i] == '\0')
            continue;
        const int number = MaxNodeNumber + 1 + i;
        AppendLE32(out, quint32(number));
        QByteArray record = records.value(number, emptyRecord()).left(NodeRecordSize);
        record.append(QByteArray(NodeRecordSize - record.size(), '\0'));
        out.append(record);
    }
    return out;
}

void FamilyTree::WriteNodeTable()
{
    completePendingSave();
    QByteArray extra;
    const QByteArray out = nodeTableBytes(&extra, false);
    const QString path = nodeTablePath();
    keepDamagedBeforeWrite(m_nodeTableDamaged, path,
                           QStringLiteral("Personuppgifterna (Ndata.dat)"));
    writeFileAtomically(path, out);
    const QString extraPath = extraRecordsPath();
    if (!extra.isEmpty())
        writeFileAtomically(extraPath, extra);
    else if (exists(extraPath))
        QFile::remove(extraPath);
    const QString widePath = wideNumbersPath();
    keepDamagedBeforeWrite(m_wideDamaged, widePath,
                           QStringLiteral("Personnumren över 200 (Ndata3.dat)"));
    const QByteArray wide = wideNumbersBytes(false);
    if (!wide.isEmpty())
        writeFileAtomically(widePath, wide);
    else if (exists(widePath))
        QFile::remove(widePath);
}

void FamilyTree::SaveTree()
{
    completePendingSave();

    struct NewFile {
        QString target;
        QByteArray bytes;
        std::unique_ptr<AtomicFile> file;
    };
    QByteArray extra;
    std::vector<NewFile> files;
    files.push_back({nodeTablePath(), nodeTableBytes(&extra, true), nullptr});
    const QString extraPath = extraRecordsPath();
    if (!extra.isEmpty())
        files.push_back({extraPath, extra, nullptr});
    const QString widePath = wideNumbersPath();
    const QByteArray wide = wideNumbersBytes(true);
    if (!wide.isEmpty())
        files.push_back({widePath, wide, nullptr});
    files.push_back({treeStorePath(), storeBytes(false), nullptr});

    // No regular file can replace a FIFO or a folder standing in a file's place.
    if (!QFileInfo(files.front().target).isFile())
        keepDamagedBeforeWrite(m_nodeTableDamaged, files.front().target,
                               QStringLiteral("Personuppgifterna (Ndata.dat)"));
    if (!QFileInfo(files.back().target).isFile())
        keepDamagedBeforeWrite(m_treeStoreDamaged, files.back().target,
                               QStringLiteral("Släktträdet (Noder.dat)"));
    if (exists(widePath) && !QFileInfo(widePath).isFile())
        keepDamagedBeforeWrite(m_wideDamaged, widePath,
                               QStringLiteral("Personnumren över 200 (Ndata3.dat)"));

    // 1. Every new file complete and on disk beside the old ones. A failure leaves the old
    //    files as they were; the new ones are removed with their AtomicFile.
    for (NewFile &f : files) {
        f.file = std::make_unique<AtomicFile>(f.target, f.target + NewSuffix);
        AtomicFile &out = *f.file;
        const bool opened = out.open();
        if (opened)
            step("opened");
        if (!opened || !out.write(f.bytes) || !out.finish()) {
            throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva filen"), f.target,
                                          out.errorString()));
        }
        step("written");
    }

    // 2. Damaged files of the start keep their content under another name.
    keepDamagedBeforeWrite(m_nodeTableDamaged, files.front().target,
                           QStringLiteral("Personuppgifterna (Ndata.dat)"));
    keepDamagedBeforeWrite(m_treeStoreDamaged, files.back().target,
                           QStringLiteral("Släktträdet (Noder.dat)"));
    keepDamagedBeforeWrite(m_wideDamaged, widePath,
                           QStringLiteral("Personnumren över 200 (Ndata3.dat)"));
    keepLostFoldersAside();

    // 3. The note that the new files are complete: from here on the new pair is the saved one.
    QByteArray note;
    for (const NewFile &f : files)
        note += "+" + fileName(f.target).toUtf8() + "\r\n";
    const bool dropExtra = extra.isEmpty() && exists(extraPath);
    if (dropExtra)
        note += "-" + fileName(extraPath).toUtf8() + "\r\n";
    const bool dropWide = wide.isEmpty() && exists(widePath);
    if (dropWide)
        note += "-" + fileName(widePath).toUtf8() + "\r\n";
    const QString notePath = commitNotePath();
    {
        AtomicFile noteFile(notePath, notePath + NewSuffix);
        if (!noteFile.open() || !noteFile.write(note) || !noteFile.commit()) {
            throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva filen"), notePath,
                                          noteFile.errorString()));
        }
    }
    // The new files belong to the note now: nothing may remove them before they are renamed.
    for (NewFile &f : files)
        f.file->releaseTemp();
    step("noted");

    // 4. The renames in their fixed order, then the note goes. A failure here leaves the
    //    note, and the next save or load completes what is missing.
    for (const NewFile &f : files) {
        QString reason;
        if (!RenameReplacing(f.file->tempPath(), f.target, &reason))
            throw DataError(
                FileErrorText(QStringLiteral("Kunde inte skriva filen"), f.target, reason));
        step("renamed");
    }
    if (dropExtra) {
        QFile::remove(extraPath);
        step("removed");
    }
    if (dropWide) {
        QFile::remove(widePath);
        step("removed");
    }
    QFile::remove(notePath);
    // The numbers of persons not read are free now: their folders are kept aside.
    for (int n : std::as_const(m_lostNumbers))
        FreeNodeNumber(n);
    m_lostNumbers.clear();
    step("done");
}

int FamilyTree::AllocateNodeNumber(int kind)
{
    for (int n = 1; n <= MaxNodeNumber; ++n) {
        if (SlotTable[n] == '\0' && !HeldNumbers.contains(n)) {
            SlotTable[n] = char(n);
            return kind * 1000 + n;
        }
    }
    // Above 200 the search starts where the last one ended: a family built person by
    // person does not search its whole table each time.
    int i = m_wideFreeFrom;
    while ((i < m_wideSlots.size() && m_wideSlots[i] != '\0') ||
           HeldNumbers.contains(MaxNodeNumber + 1 + i))
        ++i;
    const int number = MaxNodeNumber + 1 + i;
    if (number > LargestNodeNumber)
        return 0;
    setWideSlot(number, true);
    m_wideFreeFrom = i + 1;
    return MakeImageIndex(kind, number);
}

void FamilyTree::FreeNodeNumber(int number)
{
    if (number > 0 && number <= MaxNodeNumber)
        SlotTable[number] = '\0';
    else
        setWideSlot(number, false);
}

bool FamilyTree::numberInUse(int number) const
{
    if (number > 0 && number <= MaxNodeNumber)
        return uchar(SlotTable[number]) == number;
    const int i = number - MaxNodeNumber - 1;
    return i >= 0 && i < m_wideSlots.size() && m_wideSlots[i] != '\0';
}

void FamilyTree::clearNumbers()
{
    SlotTable.fill('\0', SlotCount);
    m_wideSlots.clear();
    m_wideFreeFrom = 0;
}

int FamilyTree::wideNumbersInUse() const
{
    return int(m_wideSlots.count(char(1)));
}

void FamilyTree::ReserveNodeNumber(int number)
{
    if (number > 0 && number <= MaxNodeNumber)
        SlotTable[number] = char(number);
    else if (number > MaxNodeNumber)
        setWideSlot(number, true);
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
