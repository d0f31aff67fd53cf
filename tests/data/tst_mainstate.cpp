// The main window's state without a window: choosing nodes and anniversaries keeps the
// folders and names in step; the anniversaries list file keeps what the menus cannot show.

#include "AnniversaryList.h"
#include "MainState.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Tests MainState, the window state kept apart from any widget. Choosing a node by its image index
// sets its kind and number, resets the anniversary to 0, and derives every folder from the base
// path as Kvdata/Nod<number>, then bem<anniversary>, then Bilder. SetAnniversaries supplies the
// titles used in the heading and the context, and BeginFirstStart and TreeSaved switch the edit
// and changed flags. AnniversaryList loads and saves bemdar.dat in a node folder, keeping lines
// beyond the thirty that count() reports and throwing DataError when the folder cannot be made.
class TestMainState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosingANodeSetsItsFoldersAndGoesBackToTheGeneralAnniversary_data()
    {
        QTest::addColumn<int>("imageIndex");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        // The root's index 6 and a heading's index 0 both give kind 0 and number 0, so both use
        // Nod0.
        QTest::newRow("root") << 6 << 0 << 0;
        QTest::newRow("heading") << 0 << 0 << 0;
        // 1012 splits as kind 1 and number 12 in the old thousands form.
        QTest::newRow("child 12") << 1012 << 1 << 12;
        QTest::newRow("father 200") << 5200 << 5 << 200;
    }

    void choosingANodeSetsItsFoldersAndGoesBackToTheGeneralAnniversary()
    {
        QFETCH(int, imageIndex);
        QFETCH(int, kind);
        QFETCH(int, number);
        kv::MainState s(QStringLiteral("/hem/kv"), QStringLiteral("Åsa"),
                        QStringLiteral("Åsa Lindqvist"));
        // An anniversary is chosen first so the test can show that ChooseNode sets it back to 0.
        s.ChooseAnniversary(3);
        s.ChooseNode(7, imageIndex);
        QCOMPARE(s.CurrentNodeIndex(), 7);
        QCOMPARE(s.NodeKind(), kind);
        QCOMPARE(s.NodeNumber(), number);
        QCOMPARE(s.AnniversaryIndex(), 0);
        const QString node = QStringLiteral("/hem/kv/Kvdata/Nod%1").arg(number);
        QCOMPARE(s.NodeFolder(), node);
        // The anniversary folder is the node folder plus bem and the anniversary index, and the
        // portrait is named after the node number.
        QCOMPARE(s.AnniversaryFolder(), node + QStringLiteral("/bem0"));
        QCOMPARE(s.PortraitFile(), node + QStringLiteral("/%1.jpg").arg(number));
    }

    void anniversaryFolderFollowsTheChoiceAndTheContextCarriesIt()
    {
        kv::MainState s(QStringLiteral("/p"), QStringLiteral("Åsa"), QStringLiteral("Åsa L"));
        // 2017 is kind 2 and number 17, so every folder below uses Nod17.
        s.ChooseNode(3, 2017);
        s.SetCurrentName(QStringLiteral("Hans"));
        kv::AnniversaryList list;
        list.lines << QStringLiteral("Allmänt om Hans") << QStringLiteral("Bröllop");
        s.SetAnniversaries(list);
        s.ChooseAnniversary(1);
        QCOMPARE(s.AnniversaryFolder(), QStringLiteral("/p/Kvdata/Nod17/bem1"));
        QCOMPARE(s.PictureFolder(), QStringLiteral("/p/Kvdata/Nod17/bem1/Bilder"));
        // A chosen anniversary other than 0 gives its title, a backslash between spaces, then the
        // current name.
        QCOMPARE(s.AnniversaryHeading(), QStringLiteral("Bröllop \\ Hans"));
        QCOMPARE(s.CurrentNameGenitive(), QStringLiteral("Hans")); // Hans stays Hans
        const kv::NodeContext c = s.Context();
        QCOMPARE(c.nodeFolder, QStringLiteral("/p/Kvdata/Nod17"));
        QCOMPARE(c.anniversaryFolder, QStringLiteral("/p/Kvdata/Nod17/bem1"));
        QCOMPARE(c.anniversaryTitle, QStringLiteral("Bröllop"));
        QCOMPARE(c.fullName, QStringLiteral("Hans"));
        QCOMPARE(c.portraitFile(), QStringLiteral("/p/Kvdata/Nod17/17.jpg"));
        s.ChooseAnniversary(0);
        // Anniversary 0 does not use its list line; the heading is built from its own fixed text
        // with the name.
        QCOMPARE(s.AnniversaryHeading(), QStringLiteral("Allmänna texter om Hans"));
        // The root's card and context show the owner's full name.
        s.ChooseRoot(6, QStringLiteral("Åsa"));
        QCOMPARE(s.Context().fullName, QStringLiteral("Åsa L"));
        QCOMPARE(s.NodeFolder(), QStringLiteral("/p/Kvdata/Nod0"));
    }

    void firstStartTurnsOnEditModeAndMarksTheTreeChanged()
    {
        kv::MainState s(QStringLiteral("/p"), QStringLiteral("Bo"), QStringLiteral("Bo Ek"));
        // A newly built state has edit mode, the changed mark and first start all off.
        QVERIFY(!s.EditMode() && !s.TreeChanged() && !s.FirstStart());
        s.ChooseNode(4, 1004);
        s.BeginFirstStart();
        QVERIFY(s.EditMode() && s.TreeChanged() && s.FirstStart() && s.CountsStep());
        // BeginFirstStart moves the choice back to node 0 with kind 0, whatever node was chosen
        // before.
        QCOMPARE(s.CurrentNodeIndex(), 0);
        QCOMPARE(s.NodeKind(), 0);
        s.TreeSaved();
        QVERIFY(!s.TreeChanged());
    }

    void anniversaryListKeepsLongTitlesAndLinesBeyondThirty()
    {
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("Nod3"));
        // No file: the general title alone, nothing written.
        kv::AnniversaryList none = kv::AnniversaryList::Load(node, QStringLiteral("Per"));
        QCOMPARE(none.lines, QStringList{QStringLiteral("Allmänt om Per")});
        QVERIFY(!QFileInfo::exists(node));

        QByteArray file;
        const QString longTitle = QString(60, QLatin1Char('x'));
        // The file holds the general title, a blank line, a 61-character title that starts with a
        // blank, and then Dag 3 to Dag 33, so 33 lines remain once the blank line is left out.
        file += "Allm\xe4nt om Per\r\n\r\n " + longTitle.toLatin1() + "\r\n";
        for (int i = 3; i <= 33; ++i)
            file += "Dag " + QByteArray::number(i) + "\r\n";
        QVERIFY(QDir().mkpath(node));
        QVERIFY(WriteFile(node + QStringLiteral("/bemdar.dat"), file));
        const kv::AnniversaryList list = kv::AnniversaryList::Load(node, QStringLiteral("Per"));
        QCOMPARE(list.lines.size(), 33); // the blank line left out
        // count() stops at 30 while lines keeps all 33.
        QCOMPARE(list.count(), 30);
        // Title 2 is the long line, and it comes back 50 characters long. Title 31 lies beyond the
        // 30 counted titles and is empty.
        QCOMPARE(list.title(2).size(), 50);
        QCOMPARE(list.title(31), QString());
        // Saving the thirty the grid shows keeps the three beyond them.
        const kv::AnniversaryList saved =
            kv::AnniversaryList::Save(node, list.lines.mid(0, 30), list.lines.mid(30));
        // The three lines past the thirty are written after them, so the saved list equals the
        // loaded one, and the file differs only by the dropped blank line.
        QCOMPARE(saved.lines, list.lines);
        QCOMPARE(ReadFile(node + QStringLiteral("/bemdar.dat")),
                 QByteArray(file).replace("\r\n\r\n", "\r\n"));
    }

    void anniversaryListThatCannotBeWrittenSaysSoAndKeepsTheOldFile()
    {
        QTemporaryDir dir;
        // A file where the node folder should be: the folder cannot be made.
        const QString node = dir.filePath(QStringLiteral("Nod4"));
        // Nod4 is made a plain file, so the folder of that name cannot be created.
        QVERIFY(WriteFile(node, "x"));
        try {
            kv::AnniversaryList::Save(node, {QStringLiteral("A")});
            QFAIL("saving into a file instead of a folder succeeded");
        } catch (const kv::DataError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        // The failed save leaves the file's byte untouched.
        QCOMPARE(ReadFile(node), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TestMainState)
#include "tst_mainstate.moc"
