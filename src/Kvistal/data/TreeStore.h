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
#include <QSet>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <functional>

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
// 200 persons with their headings take a few kilobytes; a tree store far larger than this
// is not one the program wrote, and is refused before it costs time or memory.
constexpr qint64 MaxTreeStoreBytes = 1024 * 1024;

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
    // The stored form of Noder.dat, kept aside while the printout has the plain form there.
    QString printoutKeptPath() const; // Noder.dat.utskrift

    // Puts the stored form kept aside by a printout that never ended back in place of the
    // plain form; true when it did. LoadTree does this first, so every way of loading (the
    // window, the export) reads the tree as it was saved. Throws DataError when it cannot.
    bool completeInterruptedPrintout();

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

    // The tree as it stands in memory, to be put back later as it was: nodes with their
    // texts, image indexes and records, the slot table and the password.
    struct Snapshot {
        struct Node {
            int depth = 0;
            QString text;
            int imageIndex = 0;
            QByteArray record;
        };
        QList<Node> nodes;
        QByteArray slotTable;
        QByteArray password;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot &snapshot);

    // Reads Noder.dat and Ndata.dat. False when there is no tree store: a first start. Before
    // reading, a save that was cut off after its new files were complete is completed, and
    // the remains of one cut off earlier are removed.
    //
    // Throws DataError when a file cannot be read or is damaged (wrong size, a cut-off last
    // line, lengths beyond their room, numbers in use that no node carries, a file far too
    // large, or no regular file at all). What could be read stays loaded, and each damaged
    // file is kept aside at the first write instead of being overwritten (see takeNotices).
    //
    // Without a tree store, a node table or Nod<N> folders (N from 1) left from an earlier
    // tree are moved aside at once, so that the first start neither overwrites them nor gives
    // their folders to new persons; a notice tells where they are.
    bool LoadTree(const QString &rootText);
    void EnsureRootNode(const QString &rootText);
    // Noder.dat alone from the tree, replaced atomically. Only SaveTree keeps the two files
    // in step; this is for the printout's round trip.
    void WriteTreeStore();
    // The tree's plain text form (bare node texts) in Noder.dat, for the printout, which
    // keeps the stored form aside meanwhile.
    void WritePlainTree();
    // The same plain form without writing it, for a printout from the command line.
    QByteArray plainTreeBytes() const { return storeBytes(true); }
    void ReadNodeTable();  // throws DataError when Ndata.dat cannot be read or is damaged
    void WriteNodeTable(); // Ndata.dat (and Ndata2.dat) alone, replaced atomically
    // Both files as one change: all new files are written and synced beside the old ones,
    // a note says they are complete, then they are renamed in a fixed order (Ndata.dat,
    // Ndata2.dat, Noder.dat) and the note is removed. A load after a cut between the note
    // and the end completes the renames; a cut before the note leaves the old pair.
    // Throws DataError with the Swedish text when a file cannot be written; the old files
    // are then left byte for byte as they were.
    void SaveTree();

    // Called at each step of SaveTree with the step's name; for tests that end the
    // process there.
    static std::function<void(const char *)> SaveStepHook;

    // Reserves the lowest free number and returns kind * 1000 + number; 0 when every
    // number 1..200 is in use.
    int AllocateNodeNumber(int kind);
    void FreeNodeNumber(int number);
    // Marks `number` as in use again, for a person put back.
    void ReserveNodeNumber(int number);
    // Numbers of persons kept aside to be put back: never given to a new person.
    QSet<int> HeldNumbers;

    PersonDetails detailsAt(int position) const;
    void setDetailsAt(int position, const PersonDetails &details);

    QByteArray SlotTable;      // SlotCount bytes
    QByteArray StoredPassword; // scrambled, without the zero bytes of its field
    quint8 ReservedByte = 0;

    // The tree store could not be read at start-up; the next write keeps it aside first.
    bool treeStoreDamaged() const { return m_treeStoreDamaged; }

    // Messages for the user about damaged files kept aside; cleared by the call.
    QStringList takeNotices();

private:
    QByteArray storeBytes(bool plain) const;
    QByteArray nodeTableBytes(QByteArray *extra, bool dropLost) const;
    void reserveLostNumbers(const QByteArray &storedSlots, const QList<bool> &carried);
    void keepLostFoldersAside();
    void writeFileAtomically(const QString &path, const QByteArray &bytes);
    void keepDamagedBeforeWrite(bool &damaged, const QString &path, const QString &what);
    void mapRecordsToNodes(const QByteArray &records);
    QString readNodeTable(); // the damage found, empty when none
    void keepOrphanedData();
    void completePendingSave();
    QString commitNotePath() const;
    void buildOrder() const;
    // Appends `node` under the last node one level up (`chain`: the last node at each depth),
    // or to `tops` at the top level; the nodes are put into the model later, all at once.
    void appendTops(const QList<QStandardItem *> &tops);
    static void appendAtDepth(QList<QStandardItem *> &chain, QList<QStandardItem *> &tops,
                              QStandardItem *node, int depth);

    // The nodes in tree order and each node's position, built on first use after a change
    // of the tree: a click asks for positions several times.
    mutable QList<QStandardItem *> m_order;
    mutable QHash<const QStandardItem *, int> m_positions;
    mutable bool m_orderValid = false;

    QString m_dataFolder;
    QStandardItemModel m_model;
    bool m_treeStoreDamaged = false;
    bool m_nodeTableDamaged = false;
    // Numbers in use by persons of a damaged file that were not read: reserved until the
    // next save keeps their folders aside.
    QList<int> m_lostNumbers;
    QStringList m_notices;
};

} // namespace kv
