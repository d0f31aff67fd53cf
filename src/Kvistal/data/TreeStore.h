#pragma once
// The family tree and its two files: the tree store Noder.dat (one line per node, TABs for
// the depth, name + 0xDB + image index) and the node table Ndata.dat (numbers in use, the
// scrambled password, a reserved byte and 201 person records of 47 bytes).
//
// The tree lives in one QStandardItemModel that the tree view shows directly. Each item
// carries its image index and its own 47-byte person record, so a person keeps his born,
// died and occupation when relatives are added or removed before him; records are mapped
// to tree positions only when Ndata.dat is read or written.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

namespace kv
{

enum NodeRole {
    ImageIndexRole = Qt::UserRole + 1, // int
    RecordRole,                        // QByteArray, NodeRecordSize bytes
};

constexpr int RootImageIndex = 6;
constexpr int SlotCount = 201; // node numbers 0..200
constexpr int MaxNodeNumber = 200;
constexpr int PasswordFieldSize = 15;
constexpr int NodeRecordSize = 47;
constexpr int NodeRecordCount = 201;
constexpr int NodeTableSize = SlotCount + PasswordFieldSize + 1 + NodeRecordSize * NodeRecordCount;
constexpr uchar StoreSeparatorByte = 0xDB; // "Û"

// Kinds of person, by the relation under which they were entered.
enum NodeKindValue {
    KindNone = 0,
    KindChild = 1,
    KindSibling = 2,
    KindSpouse = 3,
    KindMother = 4,
    KindFather = 5
};

struct NodeId {
    int kind = 0;
    int number = 0;
};

// Above 1000: kind = value div 1000, number = value mod 1000; otherwise both 0.
NodeId SplitImageIndex(int value);

// Born, died and occupation as the user typed them.
struct PersonDetails {
    QString born;
    QString died;
    QString occupation;
};

constexpr int BornRoom = 12;
constexpr int DiedRoom = 12;
constexpr int OccupationRoom = 20;

// Fields of a 47-byte record. Writing a field changes only its length byte and the
// characters it needs; what stands after them stays, as in files of earlier installations.
PersonDetails RecordDetails(const QByteArray &record);
void SetRecordDetails(QByteArray &record, const PersonDetails &details);

class FamilyTree
{
public:
    explicit FamilyTree(const QString &dataFolder = QString());
    FamilyTree(const FamilyTree &) = delete;
    FamilyTree &operator=(const FamilyTree &) = delete;

    void setDataFolder(const QString &dataFolder) { m_dataFolder = dataFolder; }
    QString dataFolder() const { return m_dataFolder; }
    QString treeStorePath() const;    // Noder.dat, found without regard to case
    QString nodeTablePath() const;    // Ndata.dat
    QString extraRecordsPath() const; // records of tree positions beyond the node table

    QStandardItemModel *model() { return &m_model; }
    const QStandardItemModel *model() const { return &m_model; }

    // Nodes in tree order: depth-first, a node before its children.
    QList<QStandardItem *> nodesInOrder() const;
    int nodeCount() const;
    QStandardItem *nodeAt(int position) const;       // nullptr when out of range
    int positionOf(const QStandardItem *node) const; // -1 when not in the tree
    int depthOf(const QStandardItem *node) const;
    static int imageIndexOf(const QStandardItem *node);
    // A new node with its text, image index and an empty record.
    static QStandardItem *makeNode(const QString &text, int imageIndex);

    // Empties the tree (nodes only).
    void clear();

    // Reads Noder.dat and Ndata.dat. False when there is no tree store. Throws DataError
    // when a file cannot be read or is damaged; what was read so far stays, and the
    // damaged file is moved aside before the first write (see takeNotices).
    bool LoadTree(const QString &rootText);
    void EnsureRootNode(const QString &rootText);
    // Noder.dat from the tree, replaced atomically.
    void WriteTreeStore();
    // The tree's plain text form (bare node texts), for the printout.
    void WritePlainTree();
    void ReadNodeTable();
    void WriteNodeTable();
    // Both files (the window does its own steps around this).
    void SaveTree();

    // Reserves the lowest free number and returns kind * 1000 + number; 0 when every
    // number 1..200 is in use.
    int AllocateNodeNumber(int kind);
    void FreeNodeNumber(int number);

    PersonDetails detailsAt(int position) const;
    void setDetailsAt(int position, const PersonDetails &details);

    QByteArray SlotTable;      // SlotCount bytes
    QByteArray StoredPassword; // scrambled, without the zero bytes of its field
    quint8 ReservedByte = 0;

    // Messages for the user about damaged files kept aside; cleared by the call.
    QStringList takeNotices();

private:
    QByteArray storeBytes(bool plain) const;
    void writeFileAtomically(const QString &path, const QByteArray &bytes);
    void keepDamagedBeforeWrite(bool &damaged, const QString &path, const QString &what);
    void mapRecordsToNodes(const QByteArray &records);
    void buildOrder() const;

    // The nodes in tree order and each node's position, built on first use after a change
    // of the tree: a click asks for positions several times.
    mutable QList<QStandardItem *> m_order;
    mutable QHash<const QStandardItem *, int> m_positions;
    mutable bool m_orderValid = false;

    QString m_dataFolder;
    QStandardItemModel m_model;
    bool m_treeStoreDamaged = false;
    bool m_nodeTableDamaged = false;
    QStringList m_notices;
};

} // namespace kv
