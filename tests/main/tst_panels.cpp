// The main window's parts on their own: the click menu's arithmetic, the tree commands
// with their undo on the files on disk, and panels built with a session and no window.
#include "AnniversaryList.h"
#include "CardPanel.h"
#include "ClickMenuLayout.h"
#include "ClickMenuPanel.h"
#include "KeptAside.h"
#include "KvWidgets.h"
#include "MainWindowFixture.h"
#include "Scramble.h"
#include "Session.h"
#include "TreeCommands.h"

#include <QSignalSpy>

namespace
{

// A session on a family written to `fx`'s data folder, loaded as the window loads it.
bool openSession(MainWindowFixture &fx, TSession &session, const QStringList &store)
{
    if (!fx.writeStore(store))
        return false;
    QByteArray table(9664, '\0');
    const QByteArray password = kv::ScrambleText("hemlig");
    table.replace(202, password.size(), password);
    for (int n = 1; n <= 3; ++n)
        table[n] = char(n); // the numbers the store's persons carry
    if (!WriteFile(fx.data(QStringLiteral("Ndata.dat")), table))
        return false;
    session.reset(fx.dir.path());
    session.tree().setDataFolder(fx.data());
    return session.tree().LoadTree(QStringLiteral("Åsa"));
}

const QStringList Family = {QStringLiteral("Åsa"),           QStringLiteral("\tBarn|0"),
                            QStringLiteral("\t\tAnna|1001"), QStringLiteral("\t\tBo|1002"),
                            QStringLiteral("\tSyskon|0"),    QStringLiteral("\t\tCia|2003")};

// The window's start again: a new session loads the family from disk, new commands take the
// kept removals. Returns what the commands said of them.
QString restart(MainWindowFixture &fx, std::unique_ptr<TSession> &session,
                std::unique_ptr<TTreeCommands> &commands)
{
    commands.reset();
    session = std::make_unique<TSession>(fx.dir.path(), QStringLiteral("Åsa"),
                                         QStringLiteral("Åsa Lindqvist"));
    session->tree().setDataFolder(fx.data());
    if (!session->tree().LoadTree(QStringLiteral("Åsa")))
        return QStringLiteral("not loaded");
    commands = std::make_unique<TTreeCommands>(*session);
    return commands->treeLoaded();
}

} // namespace

class TestPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickMenuLayout_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("titles");
        for (int n = 1; n <= 5; ++n)
            QTest::addRow("media menu, %d titles", n) << int(kv::MenuMode::MediaEdit) << n;
        QTest::newRow("edit menu") << int(kv::MenuMode::Edit) << 0;
        QTest::newRow("forms' buttons") << int(kv::MenuMode::Details) << 0;
    }
    void clickMenuLayout()
    {
        QFETCH(int, mode);
        QFETCH(int, titles);
        kv::AnniversaryList list;
        for (int i = 0; i < titles; ++i)
            list.lines << QStringLiteral("Titel nummer %1 som är lång").arg(i);
        kv::ClickMenuPlacement p;
        p.mode = kv::MenuMode(mode);
        p.titles = titles;
        p.start = QPoint(318, 100);
        p.firstColumnTop = 100;
        p.heading1 = QSize(110, 16);
        p.heading2 = QSize(200, 16);
        const QStringList items = kv::ClickMenuItems(p.mode, false, list);
        for (const QString &item : items)
            p.sizes << QSize(8 * item.size(), 28);
        const kv::ClickMenuGeometry g = kv::LayOutClickMenu(p);
        QCOMPARE(g.items.size(), items.size());
        // Every item can be read and clicked: none covers another, none left of the start.
        for (int i = 0; i < g.items.size(); ++i) {
            QVERIFY(g.items[i].left() >= p.start.x());
            for (int k = i + 1; k < g.items.size(); ++k)
                QVERIFY2(!g.items[i].intersects(g.items[k]),
                         qPrintable(items[i] + QStringLiteral(" / ") + items[k]));
        }
        if (p.mode == kv::MenuMode::MediaEdit) {
            // The second column stands right of the widest item of the first.
            int widest = 0;
            for (int i = 0; i <= titles; ++i)
                widest = qMax(widest, g.items[i].right());
            for (int i = kv::MediaEditMenu::text(titles); i < g.items.size(); ++i)
                QVERIFY(g.items[i].left() > widest);
            QVERIFY(g.heading1Shown && g.heading2Shown);
            QCOMPARE(g.heading1.y(), g.items[0].bottom() + 1 + 10);
        } else if (p.mode == kv::MenuMode::Edit) {
            // " Avbryt uppdateringar " stands apart from the three above it.
            QCOMPARE(g.items[kv::EditEndUpdates].top() - g.items[kv::EditFetchPortrait].bottom(),
                     10 + 1);
            QCOMPARE(g.items[kv::EditClickHint].top() - g.items[kv::EditEndUpdates].bottom(),
                     50 + 1);
            QVERIFY(g.removeButton.y() > g.items.last().bottom());
        } else {
            QCOMPARE(g.items[1].topLeft(), QPoint(p.start.x() + p.sizes[0].width() + 10, 100));
        }
    }

    // Each edit is on disk at once; undo and redo put the files back as they were.
    void undoRedoOnDisk()
    {
        MainWindowFixture fx;
        TSession session(fx.dir.path(), QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"));
        QVERIFY(openSession(fx, session, Family));
        TTreeCommands commands(session);
        QSignalSpy changed(&session, &TSession::treeChanged);
        QVERIFY(session.chooseNode(3)); // Bo
        const QByteArray storeBefore = ReadFile(fx.data(QStringLiteral("Noder.dat")));
        const QByteArray tableBefore = ReadFile(fx.data(QStringLiteral("Ndata.dat")));

        // Bo gets a wife and a birth date.
        kv::SaveDetailsResult result;
        commands.saveDetails({QStringLiteral("1980"), QString(), QString()},
                             {{3, QStringLiteral("Eva")}}, 0, 0, &result);
        QCOMPARE(result.added, 1);
        QVERIFY(!session.state().TreeChanged());
        QVERIFY(changed.count() >= 1);
        const QByteArray storeAfter = ReadFile(fx.data(QStringLiteral("Noder.dat")));
        QVERIFY(storeAfter.contains("Eva"));
        QVERIFY(commands.undoStack().canUndo());

        commands.undo();
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), storeBefore);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))), tableBefore);
        QCOMPARE(session.state().CurrentName(), QStringLiteral("Bo")); // still the one chosen
        QCOMPARE(session.tree().detailsAt(session.state().CurrentNodeIndex()).born.trimmed(),
                 QString());

        commands.redo();
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), storeAfter);
        QCOMPARE(session.tree().detailsAt(session.state().CurrentNodeIndex()).born.trimmed(),
                 QStringLiteral("1980"));

        // A password set after the edit is never taken back by an undo.
        const QByteArray newPassword = kv::ScrambleText("annat");
        commands.setPassword(newPassword);
        commands.undo();
        QCOMPARE(session.tree().StoredPassword, newPassword);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))).mid(202, newPassword.size()),
                 newPassword);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), storeBefore);
    }

    // A removal deletes folders: nothing before it can be taken back afterwards.
    // A removal is taken back whole from what it kept aside, in the same run and after a
    // restart; a person added meanwhile gets a number of his own.
    void removalUndoneOnDisk_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("same run") << false;
        QTest::newRow("after a restart") << true;
    }
    void removalUndoneOnDisk()
    {
        QFETCH(bool, restart);
        MainWindowFixture fx;
        auto session = std::make_unique<TSession>(fx.dir.path(), QStringLiteral("Åsa"),
                                                  QStringLiteral("Åsa Lindqvist"));
        QVERIFY(openSession(fx, *session, Family));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod3/bem0/Text.txt")), "Cias text"));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod3/3.jpg")), "Cias porträtt"));
        auto commands = std::make_unique<TTreeCommands>(*session);
        commands->treeLoaded();
        QVERIFY(session->chooseNode(5)); // Cia
        kv::SaveDetailsResult result;
        commands->saveDetails({QStringLiteral("1975"), QString(), QString()}, {}, 0, 0, &result);
        const QByteArray store = ReadFile(fx.data(QStringLiteral("Noder.dat")));
        const QByteArray table = ReadFile(fx.data(QStringLiteral("Ndata.dat")));

        bool parentsLeft = false;
        commands->removePerson(true, &parentsLeft);
        QCOMPARE(session->state().CurrentNodeIndex(), 0);
        QVERIFY(!QFileInfo::exists(fx.data(QStringLiteral("Nod3"))));
        QVERIFY(!ReadFile(fx.data(QStringLiteral("Noder.dat"))).contains("Cia"));
        QCOMPARE(commands->keptAside(), QStringList{QStringLiteral("Cia")});
        if (restart)
            QCOMPARE(::restart(fx, session, commands), QString());
        // Anna gets a child; number 3 is Cia's still.
        QVERIFY(session->chooseNode(2));
        commands->saveDetails({}, {{1, QStringLiteral("Dan")}}, 1, 0, &result);
        QCOMPARE(result.added, 1);
        QVERIFY(ReadFile(fx.data(QStringLiteral("Noder.dat")))
                    .contains("Dan\xDB"
                              "1004"));

        commands->undo(); // Dan
        commands->undo(); // the removal
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), store);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))), table);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Nod3/bem0/Text.txt"))), QByteArray("Cias text"));
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Nod3/3.jpg"))), QByteArray("Cias porträtt"));
        QCOMPARE(session->state().CurrentName(), QStringLiteral("Cia"));
        QVERIFY(commands->keptAside().isEmpty());

        // Done again, and then the user empties what was kept: gone for good.
        commands->redo();
        QVERIFY(!QFileInfo::exists(fx.data(QStringLiteral("Nod3"))));
        commands->clearKeptAside();
        QVERIFY(!QFileInfo::exists(kv::KeptAsideFolder(fx.data())));
        QVERIFY(!commands->undoStack().canUndo());
    }

    // Killed after the folders moved aside but before the tree was saved: the next start finds
    // the persons in the tree and puts their folders back by itself, with nothing to undo.
    void removalCutShortGoesBackAtLoad()
    {
        MainWindowFixture fx;
        auto session = std::make_unique<TSession>(fx.dir.path(), QStringLiteral("Åsa"),
                                                  QStringLiteral("Åsa Lindqvist"));
        QVERIFY(openSession(fx, *session, Family));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod3/bem0/Text.txt")), "Cias text"));
        auto commands = std::make_unique<TTreeCommands>(*session);
        QVERIFY(commands->treeLoaded().isEmpty());
        const QByteArray store = ReadFile(fx.data(QStringLiteral("Noder.dat")));
        const QByteArray table = ReadFile(fx.data(QStringLiteral("Ndata.dat")));
        QVERIFY(session->chooseNode(5)); // Cia
        commands->removePerson(true, nullptr);
        QVERIFY(!QFileInfo::exists(fx.data(QStringLiteral("Nod3"))));
        // The tree's files as they were when the process died.
        QVERIFY(WriteFile(fx.data(QStringLiteral("Noder.dat")), store));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table));

        QCOMPARE(restart(fx, session, commands), QString());
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Nod3/bem0/Text.txt"))), QByteArray("Cias text"));
        QVERIFY(commands->keptAside().isEmpty());
        QVERIFY(!commands->undoStack().canUndo());
        QVERIFY(!session->tree().HeldNumbers.contains(3));
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), store);
    }

    void anniversaryTitlesUndo()
    {
        MainWindowFixture fx;
        TSession session(fx.dir.path(), QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"));
        QVERIFY(openSession(fx, session, Family));
        QVERIFY(session.chooseNode(2)); // Anna, number 1
        const QString file = fx.data(QStringLiteral("Nod1/bemdar.dat"));
        QVERIFY(WriteFile(file, "Allm\xE4nt om Anna\r\nExamen\r\n"));
        session.reloadAnniversaries();
        TTreeCommands commands(session);
        commands.saveAnniversaries({QStringLiteral("Allmänt om Anna"), QStringLiteral("Examen"),
                                    QStringLiteral("Bröllop")},
                                   {});
        QCOMPARE(ReadFile(file), QByteArray("Allm\xE4nt om Anna\r\nExamen\r\nBr\xF6llop\r\n"));
        QCOMPARE(session.state().AnniversaryCount(), 3);
        commands.undo();
        QCOMPARE(ReadFile(file), QByteArray("Allm\xE4nt om Anna\r\nExamen\r\n"));
        QCOMPARE(session.state().AnniversaryCount(), 2);
    }

    // A panel needs a session and a place for its widgets, no main window.
    void panelsWithoutWindow()
    {
        MainWindowFixture fx;
        TSession session(fx.dir.path(), QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"));
        QVERIFY(openSession(fx, session, Family));
        QWidget host;
        host.resize(900, 700);
        TCardPanel card(session, &host);
        TClickMenuPanel menu(session, &host);
        TTreeCommands commands(session);
        QVERIFY(session.chooseNode(2));
        kv::SaveDetailsResult result;
        commands.saveDetails({QStringLiteral("1980"), QString(), QStringLiteral("Lärare")}, {}, 0,
                             0, &result);
        card.setCorner(QPoint(320, 40));
        QVERIFY(card.showCard() > 40);
        QCOMPARE(card.caption(), QStringLiteral("Lärare\n\rFödd: 1980\n\r"));
        QCOMPARE(card.nameGeometry().topLeft(), QPoint(320, 40));

        session.setEditMode(true);
        menu.show(kv::MenuMode::Edit, QPoint(320, 100), 100, true);
        QCOMPARE(menu.buttons().size(), 5);
        QSignalSpy clicked(&menu, &TClickMenuPanel::clicked);
        host.show();
        QTest::mouseClick(menu.buttons()[kv::EditTextsPictures], Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(1).toInt(), int(kv::EditTextsPictures));
        auto *remove = host.findChild<TClickButton *>(QStringLiteral("TabortPers"));
        QVERIFY(remove && remove->isVisible());
        QCOMPARE(remove->text(), QStringLiteral(" Ta bort Anna  "));
    }
};

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
