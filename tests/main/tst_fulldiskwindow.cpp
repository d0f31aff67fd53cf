// The window on a full disk: the program folder is a small tmpfs in a mount namespace of
// this test's own, filled to the last block before the user saves. What was on disk stays
// byte for byte, and the user is told.

#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "PrivateMounts.h"
#include "Scramble.h"
#include "ScriptedPrompts.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

#include <sys/mount.h>

static bool g_privateMounts = false;

namespace
{
const QStringList Family{QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"),
                         QStringLiteral("\t\tAnna|1001")};

// Fills the file system of `folder` until a write fails.
void fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/fyllnad"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}
// The window's fixture with its program folder on a 256 KB tmpfs of its own.
struct SmallDiskFixture : MainWindowFixture {
    QByteArray where = QFile::encodeName(dir.path());
    bool mounted = ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=256k") == 0;
    // Anna chosen and the media editing menu open, as the user gets there in edit mode.
    void startInMediaMenu()
    {
        start();
        clickNode(2);
        window->Session().setEditMode(true);
        window->ShowClickMenu(kv::MenuMode::MediaEdit);
    }
    ~SmallDiskFixture()
    {
        window.reset();
        if (mounted)
            ::umount2(where.constData(), MNT_DETACH);
    }
};
} // namespace

class TestFullDiskWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // F9 in the anniversaries' grid with no room left: bemdar.dat as it was, a message.
    void titlesOnAFullDisk()
    {
        if (!g_privateMounts)
            QSKIP("no mount namespace of our own (needs root)");
        SmallDiskFixture fx;
        QVERIFY(fx.mounted);
        QVERIFY(fx.writeStore(Family));
        const QString list = fx.data(QStringLiteral("Nod1/bemdar.dat"));
        const QByteArray before = "Allm\xE4nt om Anna\r\nGammal rubrik\r\n";
        QVERIFY(WriteFile(list, before));

        ScriptedPrompts prompts;
        prompts.box(QString());
        fx.startInMediaMenu();
        THform &w = *fx.window;
        click(Panel<TClickMenuPanel>(w)->buttons()[0]);
        auto *grid = Ctl<QTableWidget>(w, "Grid");
        QVERIFY(grid->isVisible());
        auto *editor = qobject_cast<QLineEdit *>(grid->focusWidget());
        QVERIFY(editor);
        editor->insert(QStringLiteral("Bröllop i Vadstena"));
        fill(fx.dir.path());
        QTest::keyClick(editor, Qt::Key_F9);

        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QString text = prompts.boxes.value(0).text;
        QVERIFY2(text.startsWith(QStringLiteral("Kunde inte spara bemärkelsedagarna")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("No space left on device")), qPrintable(text));
        QCOMPARE(ReadFile(list), before);
        QCOMPARE(QDir(QFileInfo(list).path())
                     .entryList({QStringLiteral("bemdar.dat*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("bemdar.dat")});
    }

    // A person added, and a password changed, with no room left: the tree's files stay as
    // they were, no half-written file is left beside them, and the user is told.
    void treeChangesOnAFullDisk_data()
    {
        QTest::addColumn<bool>("password");
        QTest::newRow("a child added") << false;
        QTest::newRow("the password changed") << true;
    }
    void treeChangesOnAFullDisk()
    {
        QFETCH(bool, password);
        if (!g_privateMounts)
            QSKIP("no mount namespace of our own (needs root)");
        SmallDiskFixture fx;
        QVERIFY(fx.mounted);
        QVERIFY(fx.writeStore(Family));
        QByteArray table(9664, '\0');
        table[1] = 1;
        const QByteArray scrambled = kv::ScrambleText("hemlig");
        table.replace(202, scrambled.size(), scrambled);
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table));
        const QByteArray store = ReadFile(fx.data(QStringLiteral("Noder.dat")));

        ScriptedPrompts prompts;
        const QString ask = QStringLiteral("Lösenord för att lägga in mer !");
        prompts.text(ask, {QStringLiteral("hemlig")});
        fx.start();
        THform &w = *fx.window;
        Act(w, "Lsenord1")->trigger();
        QVERIFY(w.State().EditMode());
        if (password) {
            prompts
                .question(
                    QStringLiteral("Ok att byta lösenord ?\n\r Du måste först ange det gamla !"),
                    true)
                .text(ask, {QStringLiteral("hemlig")})
                .text(QStringLiteral("Lägg in ett lösenord för att lägga in mer !"),
                      {QStringLiteral("nyare")})
                .text(QStringLiteral("Skriv samma lösenord en gång till !"),
                      {QStringLiteral("nyare")})
                .box(QString());
            fill(fx.dir.path());
            Act(w, "Bytalsen")->trigger();
        } else {
            click(Panel<TClickMenuPanel>(w)
                      ->buttons()[kv::EditUpdateFamily]); // the root's counts form
            Panel<TDetailFormsPanel>(w)->fields()[0]->setText(QStringLiteral("2"));
            click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]);
            QList<TLabeledEdit *> children;
            for (TLabeledEdit *f : Panel<TDetailFormsPanel>(w)->fields()) {
                if (f->FieldTag == kv::KindChild)
                    children << f;
            }
            QCOMPARE(children.size(), 2);
            children[1]->setText(QStringLiteral("Bo"));
            prompts.box(QString());
            fill(fx.dir.path());
            click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]);
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QString text = prompts.boxes.value(0).text;
        QVERIFY2(text.contains(QStringLiteral("No space left on device")), qPrintable(text));
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), store);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))), table);
        QCOMPARE(QDir(fx.data()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("Ndata.dat"), QStringLiteral("Noder.dat")}));
    }

    // A text saved in the editor with no room left: the earlier text stays byte for byte,
    // the user is told and the editor stays open with what was typed; with room again the
    // next close saves it.
    void textOnAFullDisk()
    {
        if (!g_privateMounts)
            QSKIP("no mount namespace of our own (needs root)");
        SmallDiskFixture fx;
        QVERIFY(fx.mounted);
        QVERIFY(fx.writeStore(Family));
        const QString file = fx.data(QStringLiteral("Nod1/bem0/Text.txt"));
        const QByteArray before = "{\\rtf1\\ansi Anna simmade.\\par}";
        QVERIFY(WriteFile(file, before));

        ScriptedPrompts prompts;
        prompts.box(QString());
        fx.startInMediaMenu();
        THform &w = *fx.window;
        bool stayed = false;
        QByteArray afterFailure;
        ModalDriver driver(QStringLiteral("EdF"), [&](QWidget *editor) {
            QTest::keyClicks(editor->findChild<QTextEdit *>(QStringLiteral("rve")), "Ny rad");
            fill(fx.dir.path());
            editor->close();
            stayed = editor->isVisible();
            afterFailure = ReadFile(file);
            QFile::remove(fx.dir.path() + QStringLiteral("/fyllnad"));
            editor->close();
        });
        click(Panel<TClickMenuPanel>(w)
                  ->buttons()[kv::MediaEditMenu::text(w.State().AnniversaryCount())]);
        QVERIFY(driver.appeared());
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        const QString text = prompts.boxes.value(0).text;
        QVERIFY2(text.startsWith(QStringLiteral("Texten kunde inte sparas")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("No space left on device")), qPrintable(text));
        QVERIFY(stayed);
        QCOMPARE(afterFailure, before);
        QVERIFY(ReadFile(file).contains("Ny rad"));
    }
};

KV_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestFullDiskWindow, g_privateMounts)
#include "tst_fulldiskwindow.moc"
