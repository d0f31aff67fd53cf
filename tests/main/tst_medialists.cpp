// The films and sounds of an anniversary in the main window: adding real files in edit
// mode (copies and list files checked on disk), the list view in view mode, and playing a
// listed file in the real player. The lists get real widgets, laid out as the main window
// lays them out.

#include "MediaLists.h"
#include "MediaSamples.h"
#include "PrivateMounts.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "Win1252.h"

#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

// Set by main(): the test runs in a mount namespace of its own, where it may mount a small
// file system to fill.
static bool g_privateMounts = false;

namespace
{

// The inode of a file: an atomic rewrite gives a new one even with the same bytes.
quint64 inodeOf(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The part of the main window the lists work with.
struct Host {
    QWidget client;
    QWidget *TreeView1 = new QWidget(&client);
    QWidget *RView = new QWidget(&client);
    QLabel *Mbild = new QLabel(&client);
    QLabel *Texten = new QLabel(QStringLiteral("Anna Lind"), &client);
    QLabel *Loadfilm = new QLabel(QStringLiteral("Film finns"), &client);
    QLabel *Loadljud = new QLabel(QStringLiteral("Ljud finns"), &client);
    QLabel *Hlplabel = new QLabel(&client);
    QTableWidget *SGrid = new QTableWidget(&client);

    bool editMode = false;
    int cleared = 0;
    int treeChanged = 0;
    QList<int> menus;
    TMediaLists *lists = nullptr;

    explicit Host(const kv::NodeContext &context)
    {
        client.resize(780, 560);
        TreeView1->setGeometry(5, 40, 200, 500);
        RView->setGeometry(380, 40, 390, 200);
        Mbild->setGeometry(215, 40, 120, 150);
        Texten->setGeometry(215, 5, 150, 24);
        SGrid->move(210, 300);
        MediaListWidgets w;
        w.SGrid = SGrid;
        w.Loadfilm = Loadfilm;
        w.Loadljud = Loadljud;
        w.Hlplabel = Hlplabel;
        w.client = &client;
        MediaListHooks hooks;
        hooks.editMode = [this] { return editMode; };
        hooks.clearClickMenu = [this] { ++cleared; };
        hooks.showClickMenu = [this](int mode) { menus << mode; };
        hooks.portrait = [this] { return Mbild->geometry(); };
        hooks.listLeft = [this] { return TreeView1->x() + TreeView1->width() + 5; };
        hooks.listTop = [this] { return RView->y() + RView->height() + 5; };
        hooks.showCard = [this] { Mbild->show(); };
        hooks.showCardName = [this] { Texten->show(); };
        lists = new TMediaLists(
            w, hooks, [this] { ++treeChanged; }, &client);
        lists->setContext(context);
        client.show();
        client.activateWindow();
    }
};

// Answers as ScriptedPrompts does; when the caption question comes (after the copy, before
// the list is written) the disk is filled first.
class FillingPrompts : public ScriptedPrompts
{
public:
    QString fillFolder;
    void answerPrompt(TPromptRequest &request) override
    {
        if (!fillFolder.isEmpty() && PromptRequestText(request).startsWith("Vill du skriva")) {
            QFile filler(fillFolder + "/fyllnad");
            if (filler.open(QIODevice::WriteOnly)) {
                const QByteArray block(4096, 'x');
                while (filler.write(block) == block.size() && filler.flush()) {
                }
            }
            fillFolder.clear();
        }
        ScriptedPrompts::answerPrompt(request);
    }
};

} // namespace

class TestMediaLists : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_film;  // a real film, outside the data folder
    QString m_sound; // a real sound
    int m_case = 0;

    // A fresh anniversary folder for each test.
    kv::NodeContext freshContext()
    {
        kv::NodeContext c;
        c.programFolder = m_dir.filePath(QStringLiteral("prog%1").arg(++m_case));
        c.dataFolder = c.programFolder + QStringLiteral("/Kvdata");
        c.nodeFolder = c.dataFolder + QStringLiteral("/Nod1");
        c.anniversaryFolder = c.nodeFolder + QStringLiteral("/bem0");
        c.nodeNumber = 1;
        c.nodeKind = 1;
        c.name = QStringLiteral("Anna");
        c.nameGenitive = QStringLiteral("Annas");
        QDir().mkpath(c.anniversaryFolder);
        return c;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("hämtat"))));
        m_film = m_dir.filePath(QStringLiteral("hämtat/Bröllop.avi"));
        m_sound = m_dir.filePath(QStringLiteral("hämtat/Mormor sjunger.wav"));
        const QString film = MakeAvi(m_film);
        QVERIFY2(film.isEmpty(), qPrintable(film));
        const QString sound = MakeWav(m_sound);
        QVERIFY2(sound.isEmpty(), qPrintable(sound));
    }

    // The first file of an anniversary: the folder is made, the file copied and the list
    // file written exactly; the caption is the file name unless the user gives another.
    void firstFileCreatesFolderAndList_data()
    {
        QTest::addColumn<bool>("films");
        QTest::addColumn<bool>("otherText");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("caption");
        QTest::newRow("film, own caption")
            << true << true << QStringList{"Bröllopet 1962"} << false << "Bröllopet 1962";
        QTest::newRow("film, file name kept")
            << true << false << QStringList{} << false << "Bröllop.avi";
        QTest::newRow("sound, empty answer keeps the name")
            << false << true << QStringList{""} << false << "Mormor sjunger.wav";
        QTest::newRow("sound, Esc keeps the name")
            << false << true << QStringList{"Mormor"} << true << "Mormor sjunger.wav";
        QTest::newRow("sound, blank answer keeps the name")
            << false << true << QStringList{"  "} << false << "Mormor sjunger.wav";
    }
    void firstFileCreatesFolderAndList()
    {
        QFETCH(bool, films);
        QFETCH(bool, otherText);
        QFETCH(QStringList, typed);
        QFETCH(bool, escape);
        QFETCH(QString, caption);
        const kv::NodeContext context = freshContext();
        Host host(context);
        host.editMode = true;
        const QString source = films ? m_film : m_sound;
        const QString name = QFileInfo(source).fileName();
        const QString folder = context.anniversaryFolder + (films ? "/filmer" : "/ljud");
        const QString word = films ? "filmer" : "ljudfiler";

        ScriptedPrompts prompts;
        prompts.file(source);
        prompts.question("Vill du skriva en annan text än \"" + name + "\"", otherText);
        if (otherText)
            prompts.text("Ny text", typed, escape);
        prompts.question("Lägga in fler " + word + " ?", false);
        host.lists->OpenMediaList(films ? kv::MediaKind::Films : kv::MediaKind::Sounds);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.log.value(0),
                 QString("file: ") + (films ? "Hämta filmer" : "Hämta ljudfiler"));

        QCOMPARE(ReadFile(folder + "/" + name), ReadFile(source));
        const QByteArray expected = "2\r\n2\r\n" + kv::toWin1252("Annas " + word) + "\r\n\r\n" +
                                    kv::toWin1252(caption) + "\r\n" +
                                    kv::toWin1252(native(folder + "/" + name)) + "\r\n";
        QCOMPARE(ReadFile(folder + (films ? "/film.dat" : "/ljud.dat")), expected);
        QCOMPARE(host.menus, QList<int>{3});
        QCOMPARE(host.cleared, 1);
        QCOMPARE(host.treeChanged, 1);
        QVERIFY(!host.SGrid->isVisible());
        QVERIFY(!host.Hlplabel->isVisible());
    }

    // A file whose name is in the stored list is refused with its message, as the first
    // file of a call; nothing is copied and the list file is not written again.
    void listedNameRefused()
    {
        const kv::NodeContext context = freshContext();
        const QString folder = context.anniversaryFolder + "/filmer";
        const QByteArray stored =
            "2\r\n2\r\nAnnas filmer\r\n\r\nBröllopet\r\n" +
            kv::toWin1252("C:\\Kvistal\\Kvdata\\Nod1\\bem0\\filmer\\Bröllop.avi") + "\r\n";
        QVERIFY(WriteFile(folder + "/film.dat", stored));
        const quint64 inode = inodeOf(folder + "/film.dat");
        Host host(context);
        host.editMode = true;

        ScriptedPrompts prompts;
        prompts.file(m_film);
        prompts.message("Bröllop.avi är redan inlagd !");
        host.lists->OpenMediaList(kv::MediaKind::Films);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(ReadFile(folder + "/film.dat"), stored);
        QCOMPARE(inodeOf(folder + "/film.dat"), inode);
        QVERIFY(!QFileInfo::exists(folder + "/Bröllop.avi"));
        QCOMPARE(host.menus, QList<int>{3});
        QVERIFY(!host.SGrid->isVisible());
    }

    // More files in one call. Once a file was not in the list, later files are no longer
    // looked up: one with a listed name is refused by the copy, which never overwrites.
    // Empty rows stored at the end of the list are not written back.
    void moreFilesInOneCall()
    {
        const kv::NodeContext context = freshContext();
        const QString folder = context.anniversaryFolder + "/ljud";
        const QString oldCopy = folder + "/Psalm.wav";
        QVERIFY(WriteFile(oldCopy, "gammal kopia"));
        QVERIFY(WriteFile(folder + "/ljud.dat", "2\r\n5\r\nAnnas ljudfiler\r\n\r\nPsalmen\r\n" +
                                                    kv::toWin1252(native(oldCopy)) +
                                                    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
        const QString samePsalm = m_dir.filePath("hämtat/Psalm.wav");
        QVERIFY(WriteFile(samePsalm, ReadFile(m_sound)));
        Host host(context);
        host.editMode = true;

        ScriptedPrompts prompts;
        prompts.file(m_sound);
        prompts.question("Vill du skriva en annan text än \"Mormor sjunger.wav\"", false);
        prompts.question("Lägga in fler ljudfiler ?", true);
        prompts.file(samePsalm);
        prompts.box("Det gick inte att flytta Psalm.wav. Den kanske redan finns.");
        prompts.question("Lägga in fler ljudfiler ?", true);
        prompts.file(QString()); // cancelled: asked again, since a file was added
        prompts.question("Lägga in fler ljudfiler ?", false);
        host.lists->OpenMediaList(kv::MediaKind::Sounds);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));

        QCOMPARE(ReadFile(oldCopy), QByteArray("gammal kopia"));
        QCOMPARE(ReadFile(folder + "/ljud.dat"),
                 "2\r\n3\r\nAnnas ljudfiler\r\n\r\nPsalmen\r\n" + kv::toWin1252(native(oldCopy)) +
                     "\r\nMormor sjunger.wav\r\n" +
                     kv::toWin1252(native(folder + "/Mormor sjunger.wav")) + "\r\n");
        QCOMPARE(host.menus, QList<int>{3});
    }

    // A list file that is not a list: a clear message, the file left as it was, nothing asked.
    void unreadableListLeftAlone_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::newRow("edit mode") << true;
        QTest::newRow("view mode") << false;
    }
    void unreadableListLeftAlone()
    {
        QFETCH(bool, editMode);
        const kv::NodeContext context = freshContext();
        const QString list = context.anniversaryFolder + "/filmer/film.dat";
        QVERIFY(WriteFile(list, "Bröllop\r\nC:\\film.avi\r\n"));
        Host host(context);
        host.editMode = editMode;
        ScriptedPrompts prompts;
        prompts.box(QString());
        host.lists->OpenMediaList(kv::MediaKind::Films);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY2(prompts.boxes.value(0).text.contains("går inte att läsa"),
                 qPrintable(prompts.boxes.value(0).text));
        QCOMPARE(ReadFile(list), QByteArray("Bröllop\r\nC:\\film.avi\r\n"));
        QCOMPARE(host.cleared, 0);
        QVERIFY(host.menus.isEmpty());
        QVERIFY(!host.SGrid->isVisible());
    }

    // View mode: "Film finns" opens the list under the texts with one column and the
    // heading ending in " /klicka"; a click on the heading plays nothing; a click on a
    // caption plays the file to its end, and the list comes back.
    // A full disk: a copy that does not fit leaves nothing behind, and a list that cannot be
    // written stays as it was, without the copy made for it.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("copyFits");
        QTest::addColumn<QString>("box");
        QTest::newRow("the copy does not fit")
            << false << "Det gick inte att flytta Stor film.avi. Den kanske redan finns.";
        QTest::newRow("the list does not fit") << true << QString();
    }
    void fullDisk()
    {
        QFETCH(bool, copyFits);
        QFETCH(QString, box);
        if (!g_privateMounts)
            QSKIP("no mount namespace of our own (needs root): a small file system cannot be "
                  "filled here");
        QTemporaryDir disk;
        QVERIFY(::mount("tmpfs", QFile::encodeName(disk.path()).constData(), "tmpfs", 0,
                        "size=256k") == 0);
        const auto unmount =
            qScopeGuard([&] { ::umount2(QFile::encodeName(disk.path()).constData(), MNT_DETACH); });

        kv::NodeContext context = freshContext();
        context.anniversaryFolder = disk.filePath("Kvdata/Nod1/bem0");
        const QString folder = context.anniversaryFolder + "/filmer";
        const QByteArray stored = "2\r\n2\r\nAnnas filmer\r\n\r\nDopet\r\n" +
                                  kv::toWin1252(native(folder + "/dop.avi")) + "\r\n";
        QVERIFY(WriteFile(folder + "/film.dat", stored));
        const QString source = m_dir.filePath("hämtat/Stor film.avi");
        QVERIFY(WriteFile(source, QByteArray(copyFits ? 100 * 1024 : 600 * 1024, 'f')));
        Host host(context);
        host.editMode = true;

        FillingPrompts prompts;
        prompts.file(source);
        if (copyFits) {
            prompts.fillFolder = disk.path();
            prompts.question("Vill du skriva en annan text än \"Stor film.avi\"", false);
        }
        prompts.box(box);
        host.lists->OpenMediaList(kv::MediaKind::Films);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(ReadFile(folder + "/film.dat"), stored);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"film.dat"});
        QCOMPARE(host.menus, QList<int>{3});
        QCOMPARE(host.lists->list().rowCount(), 2);
        QCOMPARE(host.lists->list().cell(0, 1), QStringLiteral("Dopet"));
        if (copyFits) {
            QVERIFY2(prompts.boxes.value(0).text.contains("film.dat"),
                     qPrintable(prompts.boxes.value(0).text));
        }
    }

    void viewModeListPlays_data()
    {
        QTest::addColumn<bool>("films");
        QTest::newRow("films") << true;
        QTest::newRow("sounds") << false;
    }
    void viewModeListPlays()
    {
        QFETCH(bool, films);
        const kv::NodeContext context = freshContext();
        const QString folder = context.anniversaryFolder + (films ? "/filmer" : "/ljud");
        const QString source = films ? m_film : m_sound;
        const QString name = QFileInfo(source).fileName();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(source, folder + "/" + name));
        // Stored on another computer: the copy is found in the list's own folder.
        const QString stored =
            "C:\\Kvistal\\Kvdata\\Nod1\\bem0\\" + QString(films ? "filmer\\" : "ljud\\") + name;
        QVERIFY(WriteFile(
            folder + (films ? "/film.dat" : "/ljud.dat"),
            kv::toWin1252("2\r\n3\r\nAnnas " + QString(films ? "filmer" : "ljudfiler") +
                          "\r\n\r\nDet var en gång en liten flicka vid sjön sommaren 1938\r\n" +
                          stored + "\r\nSaknas\r\n\r\n")));
        Host host(context);
        QVERIFY(QTest::qWaitForWindowActive(&host.client));
        host.lists->ShowMediaButtons();
        QLabel *button = films ? host.Loadfilm : host.Loadljud;
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));

        QTableWidget *grid = host.SGrid;
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->item(0, 0)->text(),
                 "Annas " + QString(films ? "filmer" : "ljudfiler") + " /klicka");
        QVERIFY(grid->isColumnHidden(1));
        QCOMPARE(grid->y(), host.RView->y() + host.RView->height() + 5);
        QCOMPARE(grid->x(), host.TreeView1->x() + host.TreeView1->width() + 5);
        QVERIFY(!host.Loadfilm->isVisible() && !host.Loadljud->isVisible());
        QCOMPARE(host.cleared, 1);
        QVERIFY(grid->hasFocus());
        QVERIFY(host.Hlplabel->isVisible());
        QCOMPARE(host.Hlplabel->text(), QStringLiteral("Esc=avbryt"));

        ScriptedPrompts prompts;
        PlayerWatch watch;
        // The heading and a row without a path play nothing.
        for (int row : {0, 2}) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, 0)).center());
        }
        QCOMPARE(watch.shown, 0);
        QVERIFY(grid->isVisible());

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(1, 0)).center());
        QVERIFY(!watch.hung);
        QCOMPARE(watch.shown, 1);
        QCOMPARE(watch.title,
                 QStringLiteral("Det var en gång en liten flicka vid sjön sommaren 1938"));
        QCOMPARE(watch.result, int(QDialog::Accepted));
        QVERIFY(grid->isVisible());
        QCOMPARE(host.cleared, 2);
        // The row that played is marked and stays the current one, also when the list is
        // opened again; the others are not.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(grid->currentRow(), 1);
            QVERIFY(grid->item(1, 0)->font().bold());
            QVERIFY(!grid->item(2, 0)->font().bold());
            // Bold is wider: the list grows with it, so the caption shows whole.
            const QTableWidgetItem *played = grid->item(1, 0);
            QVERIFY(grid->columnWidth(0) >=
                    QFontMetrics(played->font()).horizontalAdvance(played->text()) + 7);
            QTest::keyClick(grid, Qt::Key_Escape);
            QVERIFY(!grid->isVisible());
            host.lists->ShowMediaButtons();
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
            QVERIFY(grid->isVisible());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }

    void mediaButtons_data()
    {
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<bool>("film");
        QTest::addColumn<bool>("sound");
        QTest::newRow("none") << QStringList{} << false << false;
        QTest::newRow("films") << QStringList{"filmer/film.dat"} << true << false;
        QTest::newRow("sounds") << QStringList{"ljud/ljud.dat"} << false << true;
        QTest::newRow("both") << QStringList{"filmer/film.dat", "ljud/ljud.dat"} << true << true;
    }
    void mediaButtons()
    {
        QFETCH(QStringList, lists);
        QFETCH(bool, film);
        QFETCH(bool, sound);
        const kv::NodeContext context = freshContext();
        for (const QString &l : lists)
            QVERIFY(WriteFile(context.anniversaryFolder + "/" + l, "2\r\n2\r\nH\r\n\r\n"));
        Host host(context);
        host.SGrid->show();
        host.lists->ShowMediaButtons();
        QCOMPARE(host.Loadfilm->isVisible(), film);
        QCOMPARE(host.Loadljud->isVisible(), sound);
        QCOMPARE(host.lists->FilmListExists, film);
        QCOMPARE(host.lists->SoundListExists, sound);
        QVERIFY(!host.SGrid->isVisible());
        const QLabel *m = host.Mbild;
        QCOMPARE(host.Loadljud->pos(), QPoint(m->x() + m->width() + 10, m->y() + m->height() / 3));
        QCOMPARE(host.Loadfilm->pos(),
                 QPoint(host.Loadljud->x(), host.Loadljud->y() + host.Loadljud->height() + 10));
    }

    // Leaving the list: Esc, a click on the help line (view mode brings the buttons and the
    // portrait back; edit mode the name), or the focus going elsewhere in the window.
    void leavingTheList_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QList<int>>("menus");
        QTest::addColumn<bool>("buttonsBack");
        QTest::newRow("Esc") << "esc" << false << QList<int>{4} << true;
        QTest::newRow("help line, view mode") << "help" << false << QList<int>{4} << true;
        QTest::newRow("focus to the tree") << "focus" << false << QList<int>{} << false;
    }
    void leavingTheList()
    {
        QFETCH(QString, how);
        QFETCH(bool, editMode);
        QFETCH(QList<int>, menus);
        QFETCH(bool, buttonsBack);
        const kv::NodeContext context = freshContext();
        QVERIFY(WriteFile(context.anniversaryFolder + "/filmer/film.dat",
                          "2\r\n2\r\nAnnas filmer\r\n\r\nA\r\n/a.avi\r\n"));
        Host host(context);
        QVERIFY(QTest::qWaitForWindowActive(&host.client));
        host.lists->ShowMediaButtons();
        host.Mbild->hide();
        QTest::mouseClick(host.Loadfilm, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(host.SGrid->isVisible());
        QVERIFY(host.Hlplabel->isVisible());
        host.editMode = editMode;
        if (how == "help") {
            QTest::mouseClick(host.Hlplabel, Qt::LeftButton, {}, QPoint(2, 2));
        } else if (how == "esc") {
            QTest::keyClick(host.SGrid, Qt::Key_Escape);
        } else {
            host.TreeView1->setFocusPolicy(Qt::StrongFocus);
            host.TreeView1->setFocus(Qt::MouseFocusReason);
        }
        QVERIFY(!host.SGrid->isVisible());
        QVERIFY(!host.Hlplabel->isVisible());
        QCOMPARE(host.menus, menus);
        QCOMPARE(host.Loadfilm->isVisible(), buttonsBack);
        QCOMPARE(host.Mbild->isVisible(), buttonsBack);
    }

    // In edit mode the help line gives the place back to the name.
    void helpLineInEditMode()
    {
        const kv::NodeContext context = freshContext();
        Host host(context);
        host.editMode = true;
        host.Texten->hide();
        host.Hlplabel->setText("Klicka på den det gäller");
        host.Hlplabel->show();
        QTest::mouseClick(host.Hlplabel, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(host.Hlplabel->isVisible()); // another help text: not the list's
        host.Hlplabel->setText("Esc=avbryt");
        QTest::mouseClick(host.Hlplabel, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!host.Hlplabel->isVisible());
        QVERIFY(host.Texten->isVisible());
        QVERIFY(host.menus.isEmpty());
    }

    // At most about fifteen rows show; the list is as wide as its widest caption.
    void listSize_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("three") << 3 << false;
        QTest::newRow("fourteen") << 14 << false;
        QTest::newRow("forty") << 40 << true;
    }
    void listSize()
    {
        QFETCH(int, files);
        QFETCH(bool, scrolls);
        const kv::NodeContext context = freshContext();
        QByteArray bytes = "2\r\n" + QByteArray::number(files + 1) + "\r\nAnnas ljudfiler\r\n\r\n";
        const QString wide = "Mormor sjunger Det var en gång en liten flicka på sommaren 1938";
        for (int i = 0; i < files; ++i)
            bytes += kv::toWin1252(i == 1 ? wide : "Sång " + QString::number(i)) + "\r\n/s" +
                     QByteArray::number(i) + ".wav\r\n";
        QVERIFY(WriteFile(context.anniversaryFolder + "/ljud/ljud.dat", bytes));
        Host host(context);
        QTableWidget *grid = host.SGrid;
        // Measured with the font the cells draw in, whatever the window's font.
        QFont larger = grid->font();
        larger.setPointSize(larger.pointSize() + 3);
        grid->setFont(larger);
        host.lists->OpenMediaList(kv::MediaKind::Sounds);
        QVERIFY(grid->isVisible());
        const int rowHeight = grid->rowHeight(0);
        const int widest = QFontMetrics(larger).horizontalAdvance(wide);
        QVERIFY(grid->columnWidth(0) >= widest + 7);
        // The longest caption is drawn whole: as it is in a column far wider than needed.
        const QRect cell = grid->visualItemRect(grid->item(2, 0));
        const QImage drawn = grid->viewport()->grab(cell).toImage();
        // The caption column fills the view; nothing of the paths column shows beside it.
        QCOMPARE(grid->viewport()->width(), grid->columnWidth(0));
        grid->setColumnWidth(0, grid->columnWidth(0) + 300);
        QCOMPARE(grid->viewport()->grab(cell).toImage(), drawn);
        const int rows = grid->height() / rowHeight;
        QVERIFY2(scrolls ? rows <= 16 : rows >= files + 1, qPrintable(QString::number(rows)));
        QCOMPARE(grid->verticalScrollBar()->maximum() > 0, scrolls);
    }
};

KV_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestMediaLists, g_privateMounts)
#include "tst_medialists.moc"
