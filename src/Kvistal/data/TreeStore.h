#pragma once
// The family tree and its two files: the tree store Noder.dat (one line per node, TABs for
// the depth, name + 0xDB + image index) and the node table Ndata.dat (numbers in use, the
// scrambled password, a reserved byte and 201 person records of 47 bytes). A family of more
// than 201 persons has one more file, Ndata3.dat, with the numbers above 200 in use and
// their records; records of persons numbered up to 200 who stand beyond tree position 200
// are in Ndata2.dat. docs/LARGE-FAMILIES.md describes both.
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
constexpr int SlotCount = 201; // node numbers 0..200, the slot table of Ndata.dat
constexpr int MaxNodeNumber = 200;
// Numbers above 200 are held in Ndata3.dat and written in the image index as
// kind * WideImageBase + number, a form no file with numbers up to 200 ever held (the
// largest there is 5200, and its reader took at most six digits).
constexpr int WideImageBase = 1000000;
constexpr int LargestNodeNumber = 200000;
constexpr int PasswordFieldSize = 15;
constexpr int NodeRecordSize = 47;
constexpr int NodeRecordCount = 201;
constexpr int NodeTableSize = SlotCount + PasswordFieldSize + 1 + NodeRecordSize * NodeRecordCount;
constexpr uchar StoreSeparatorByte = 0xDB; // "Û"
// The largest family with every person under a heading of his own, named at length and
// standing a hundred levels deep, stays below this; a file larger than it is not one the
// program wrote, and is refused before it costs time or memory.
constexpr qint64 MaxTreeStoreBytes = 40 * 1024 * 1024;
// Ndata3.dat: an 8-byte mark, then per number above 200 in use its number (4 bytes, little
// endian, ascending) and a 47-byte record.
constexpr int WideHeaderSize = 8;
constexpr int WideEntrySize = 4 + 47;
constexpr qint64 MaxWideNumbersBytes =
    WideHeaderSize + qint64(WideEntrySize) * (LargestNodeNumber - MaxNodeNumber);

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

// From WideImageBase: kind = value div WideImageBase, number = value mod WideImageBase;
// above 1000: kind = value div 1000, number = value mod 1000; otherwise both 0.
NodeId SplitImageIndex(int value);
// The image index of a person: kind * 1000 + number up to number 200, the wide form above.
int MakeImageIndex(int kind, int number);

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
    ~FamilyTree();
    FamilyTree(const FamilyTree &) = delete;
    FamilyTree &operator=(const FamilyTree &) = delete;

    void setDataFolder(const QString &dataFolder) { m_dataFolder = dataFolder; }
    QString dataFolder() const { return m_dataFolder; }
    QString treeStorePath() const;    // Noder.dat, found without regard to case
    QString nodeTablePath() const;    // Ndata.dat
    QString extraRecordsPath() const; // records of tree positions beyond the node table
    QString wideNumbersPath() const;  // Ndata3.dat: numbers above 200 and their records
    // The stored form of Noder.dat, kept aside while the printout has the plain form there.
    QString printoutKeptPath() const; // Noder.dat.utskrift

    // Puts the stored form kept aside by a printout that never ended back in place of the
    // plain form; true when it did. LoadTree does this first, so every way of loading (the
    // window, the export) reads the tree as it was saved. Throws DataError when it cannot.
    bool completeInterruptedPrintout();

    QStandardItemModel *model() { return m_model; }
    const QStandardItemModel *model() const { return m_model; }

    // The program ends after this: a large tree is then left to the end of the process
    // instead of being freed node by node (a tree of 20,000 nodes took longer to free than
    // to read). Everything is saved before; the tree stays usable until it is destroyed.
    void leaveNodesAtExit();
    static constexpr int LeftAtExitNodes = 2000;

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
        QByteArray wideSlots;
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
    void WriteNodeTable(); // Ndata.dat (Ndata2.dat, Ndata3.dat) alone, replaced atomically
    // Both files as one change: all new files are written and synced beside the old ones,
    // a note says they are complete, then they are renamed in a fixed order (Ndata.dat,
    // Ndata2.dat, Ndata3.dat, Noder.dat) and the note is removed. A load after a cut between the
    // note and the end completes the renames; a cut before the note leaves the old pair. Throws
    // DataError with the Swedish text when a file cannot be written; the old files are then left
    // byte for byte as they were.
    void SaveTree();

    // Called at each step of SaveTree with the step's name; for tests that end the
    // process there.
    static std::function<void(const char *)> SaveStepHook;

    // Reserves the lowest free number and returns its image index (MakeImageIndex); 0 when
    // every number up to LargestNodeNumber is in use.
    int AllocateNodeNumber(int kind);
    void FreeNodeNumber(int number);
    // Marks `number` as in use again, for a person put back.
    void ReserveNodeNumber(int number);
    // Numbers of persons kept aside to be put back: never given to a new person.
    QSet<int> HeldNumbers;
    bool numberInUse(int number) const;
    // Every number free: for a tree built anew.
    void clearNumbers();
    int wideNumbersInUse() const; // how many numbers above 200 are in use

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
    void reserveLostNumbers(const QByteArray &storedSlots, const QList<bool> &carried,
                            const QByteArray &storedWide, const QByteArray &carriedWide);
    void setWideSlot(int number, bool used);
    void keepLostFoldersAside();
    void writeFileAtomically(const QString &path, const QByteArray &bytes);
    void keepDamagedBeforeWrite(bool &damaged, const QString &path, const QString &what);
    void mapRecordsToNodes(const QByteArray &records);
    QString readNodeTable(); // the damage found, empty when none
    QString readTableFile(); // Ndata.dat alone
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
    mutable bool m_positionsValid = false;

    QString m_dataFolder;
    QStandardItemModel *m_model; // owned; see leaveNodesAtExit
    bool m_leaveNodes = false;
    bool m_treeStoreDamaged = false;
    bool m_nodeTableDamaged = false;
    bool m_wideDamaged = false;
    // Numbers above 200: byte n - 201 is 1 when n is in use; grows as numbers are taken.
    QByteArray m_wideSlots;
    int m_wideFreeFrom = 0; // no free number above 200 lies below 201 + this
    // Ndata3.dat as read: number -> record, for the persons beyond position 200.
    QHash<int, QByteArray> m_wideRecords;
    QString readWideNumbers(); // the damage found, empty when none
    QString m_wideDamage;      // as readNodeTable found it
    QByteArray wideNumbersBytes(bool dropLost) const;
    // Numbers in use by persons of a damaged file that were not read: reserved until the
    // next save keeps their folders aside.
    QList<int> m_lostNumbers;
    QStringList m_notices;
};

} // namespace kv
