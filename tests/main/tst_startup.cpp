// Start-up and closing of the main window, checked on the folders and bytes left on disk.

#include "MainWindowFixture.h"
#include "Names.h"
#include "Scramble.h"
#include "ScriptedPrompts.h"
#include "THform.h"
#include "TestFiles.h"
#include "Win1252.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace
{

// Drives the main window through start-up and closing, each test in a fresh temporary program
// folder, then checks the folders, files and messages left behind. Each test queues the message
// boxes and questions it expects on a ScriptedPrompts object before acting, and checks them off
// with done() afterwards. The fixture makes the temporary folder in init. start() makes that
// folder current before it creates the window, and the window then moves the current folder into
// the data folder. Owner-settings tests answer the modal owner dialog from a zero-delay timer, and
// the last test runs the built program as a separate process. FirstStartMessage is the text
// expected on a first start.
const QString FirstStartMessage = QStringLiteral(
    "Eftersom det är första gången så är \n\rett lösenord inlagt för att uppdatera.\n\r"
    "Lösenordet är ditt förnamn \"Åsa\"\n\rDu är redan inne i uppdateringar så just nu\n\r"
    "behövs inte lösenordet.");

// Owner names handed to every window the tests create; the title and the first-start contents of
// Ndata.dat are both built from the first name.
InstallSettings owner()
{
    return {QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"), QString()};
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    QString m_startFolder;
    // Made anew in init and deleted in cleanup, so every test starts from an empty program folder.
    QTemporaryDir *m_dir = nullptr;

    QString program() const { return m_dir->path(); }
    // Paths inside the Kvdata data folder below the program folder; called with no name where only
    // the folder itself is needed.
    QString data(const QString &name = QString()) const
    {
        return QDir(m_dir->path() + QStringLiteral("/Kvdata")).filePath(name);
    }

    // Creates the window in the program folder, shows it and waits for its activation.
    void start(THform *&window)
    {
        // The window is created with the program folder current, and the tests then expect Kvdata
        // and the old-layout files relative to it.
        QDir::setCurrent(program());
        window = new THform(owner());
        window->show();
        // Polls within QTRY's default timeout until the window reports activation; start-up
        // prompts are checked only after this returns.
        QTRY_VERIFY(window->Activated());
    }

private Q_SLOTS:
    // Remembered so cleanup can leave the temporary folder before deleting it.
    void initTestCase() { m_startFolder = QDir::currentPath(); }
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // The window moves the current folder into Kvdata, so the starting folder is restored
        // first; otherwise the temporary folder would be removed while it is still current.
        QDir::setCurrent(m_startFolder);
        delete m_dir;
    }

    void firstStartMakesRootAndPassword()
    {
        ScriptedPrompts prompts;
        // The first start is expected to show the message and then ask one question, which is
        // answered no.
        prompts.box(FirstStartMessage).question(DecoderQuestion, false);
        THform *w = nullptr;
        start(w);
        QVERIFY(prompts.done());
        // A first start builds the root node's folder Nod0/bem0 inside Kvdata.
        QVERIFY(QFileInfo(data(QStringLiteral("Nod0/bem0"))).isDir());
        QVERIFY(w->State().FirstStart());
        QVERIFY(w->State().EditMode());
        QVERIFY(w->State().TreeChanged());
        QVERIFY(w->State().CountsStep());
        QVERIFY(Act(*w, "Backup1")->isEnabled());
        // The title is the first name run through MakeGenitive, here Åsa giving Åsas, followed by
        // familj.
        QCOMPARE(w->windowTitle(), QStringLiteral("Åsas familj"));
        // After start-up the current folder is the data folder, not the program folder.
        QCOMPARE(QDir::currentPath(), QDir(data()).absolutePath());
        QCOMPARE(w->Tree().nodeCount(), 1);

        // The stores are checked after closing, which is when the new tree is written.
        QVERIFY(w->close());
        delete w;
        // One line, ended by CR LF, for the single root node.
        QCOMPARE(ReadFile(data(QStringLiteral("Noder.dat"))), QByteArray("\xC5sa\r\n"));
        const QByteArray table = ReadFile(data(QStringLiteral("Ndata.dat")));
        // Ndata.dat has a fixed size of 9664 bytes. On a first start every byte is zero except the
        // scrambled first name at offset 202, where the next test plants the stored password.
        QCOMPARE(table.size(), 9664);
        QByteArray expected(9664, '\0');
        expected.replace(202, 3, kv::ScrambleText("\xC5sa"));
        QCOMPARE(table, expected);
    }

    void unchangedTreeWritesNothing()
    {
        // Three lines at tab depth 0, 1 and 2, giving a root, a child and a grandchild, each ended
        // by CR LF.
        const QByteArray store("Gammal\r\n\tBarn\xDB"
                               "0\r\n\t\tPer\xDB"
                               "1001\r\n");
        // An all-zero table with one byte set at index 1 and the four-byte password abcd at offset
        // 202, which is read back below as StoredPassword.
        QByteArray table(9664, '\0');
        table[1] = 1;
        table.replace(202, 4, "abcd");
        QVERIFY(WriteFile(data(QStringLiteral("Noder.dat")), store));
        QVERIFY(WriteFile(data(QStringLiteral("Ndata.dat")), table));
        // Both files are dated three days back, so any rewrite shows in the modification time
        // compared at the end, even one that writes the same bytes.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
        for (const char *name : {"Noder.dat", "Ndata.dat"}) {
            QFile f(data(QLatin1String(name)));
            // setFileTime works only on an open file, and opening in ReadWrite mode without
            // truncation keeps the contents.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }

        ScriptedPrompts prompts; // nothing is asked
        THform *w = nullptr;
        start(w);
        QVERIFY(!w->State().FirstStart());
        QVERIFY(!w->State().EditMode());
        QVERIFY(!w->State().TreeChanged());
        // The stored root text Gammal is shown as the owner's first name, yet the tree does not
        // count as changed.
        QCOMPARE(w->Tree().nodeAt(0)->text(), QStringLiteral("Åsa"));
        QCOMPARE(w->Tree().StoredPassword, QByteArray("abcd"));
        QVERIFY(w->close());
        delete w;
        QVERIFY(prompts.done());
        QCOMPARE(ReadFile(data(QStringLiteral("Noder.dat"))), store);
        QCOMPARE(ReadFile(data(QStringLiteral("Ndata.dat"))), table);
        // Equal bytes alone would not prove that nothing was written, so the unchanged time is
        // checked as well.
        QCOMPARE(QFileInfo(data(QStringLiteral("Noder.dat"))).lastModified().toUTC(), old);
    }

    void damagedStoreIsKeptAndReported()
    {
        // The grandchild sits four tabs deep under a child at depth one, a jump of three levels,
        // and start-up reports this with a box naming the file.
        const QByteArray store("R\r\n\tBarn\xDB"
                               "0\r\n\t\t\t\tPer\xDB"
                               "1001\r\n");
        QVERIFY(WriteFile(data(QStringLiteral("Noder.dat")), store));
        ScriptedPrompts prompts;
        prompts.box(QString()); // the error with the file's name
        THform *w = nullptr;
        start(w);
        QVERIFY(prompts.log.join(QLatin1Char('\n')).contains(QStringLiteral("Noder.dat")));
        // Nothing changed: closing leaves the damaged file as it is.
        QVERIFY(w->close());
        delete w;
        QVERIFY(prompts.done());
        QCOMPARE(ReadFile(data(QStringLiteral("Noder.dat"))), store);
    }

    void oldLayoutAndOldCopiesAreRemoved()
    {
        // An old-layout data folder with a nested subfolder, which start-up must remove as a
        // whole.
        QVERIFY(WriteFile(program() + QStringLiteral("/data/x.dat"), "x"));
        QVERIFY(WriteFile(program() + QStringLiteral("/data/sub/y.dat"), "y"));
        // Old copies beside the program files: Kvistal.Old next to Kvistal, Nyvers and the help
        // file present only under old-copy names, and annat.Oxe, which the expected list shows
        // left untouched.
        for (const char *name :
             {"Kvistal.Old", "Nyvers.Old", "kvistal-hjalp.Otml", "Kvistal", "annat.Oxe"})
            QVERIFY(WriteFile(program() + QLatin1Char('/') + QLatin1String(name), "z"));
        // A root-only store, so the rest of start-up finds a readable tree.
        QVERIFY(WriteFile(data(QStringLiteral("Noder.dat")), "R\r\n"));

        ScriptedPrompts prompts;
        // Removing the old layout is expected to come with this message box.
        prompts.box(QStringLiteral("På grund av felprogrammering så måste du börja om\n\r"
                                   "Men det har jag också fått göra ! Skit !"));
        THform *w = nullptr;
        start(w);
        QVERIFY(prompts.done());
        QVERIFY(!QFileInfo::exists(program() + QStringLiteral("/data")));
        // Files a killed update left only under their old-copy names get them back.
        QStringList left = QDir(program()).entryList(QDir::Files);
        // Sorting makes the comparison independent of entryList's order. Only files are listed, so
        // Kvdata does not appear, and Kvistal.Old no longer appears while Kvistal stays.
        left.sort();
        QCOMPARE(left,
                 QStringList({QStringLiteral("Kvistal"), QStringLiteral("Nyvers"),
                              QStringLiteral("annat.Oxe"), QStringLiteral("kvistal-hjalp.html")}));
        // The content z shows that Nyvers is the renamed old copy and not a new file.
        QCOMPARE(ReadFile(program() + QStringLiteral("/Nyvers")), QByteArray("z"));
        delete w;
    }

    void helpItemSaysWhenTheHelpIsMissing()
    {
        // The item is always there; without the help file it says what is wrong.
        QVERIFY(WriteFile(data(QStringLiteral("Noder.dat")), "R\r\n"));
        ScriptedPrompts prompts;
        THform *w = nullptr;
        start(w);
        // Hjlp1 is shown even though no help file exists in the program folder.
        QVERIFY(Act(*w, "Hjlp1")->isVisible());
        QCOMPARE(w->HelpContext(), 81);
        // Queued only now, after start-up, so the box is expected from the trigger and not from
        // starting.
        prompts.box(QString()); // the message naming the missing file
        Act(*w, "Hjlp1")->trigger();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The last logged prompt names the help file the item looked for.
        QVERIFY(prompts.log.last().contains(QStringLiteral("kvistal-hjalp.html")));
        delete w;
    }

    void caption_data()
    {
        // The rows pin MakeGenitive's rules. A name ending in a lowercase s stays as it is, while
        // an uppercase S does not count and gets an s. Zero, one or two blanks give an empty
        // string, while three blanks still get an s.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genitive");
        QTest::newRow("Anna") << QStringLiteral("Anna") << QStringLiteral("Annas");
        QTest::newRow("Hans") << QStringLiteral("Hans") << QStringLiteral("Hans");
        QTest::newRow("HANS") << QStringLiteral("HANS") << QStringLiteral("HANSs");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one blank") << QStringLiteral(" ") << QString();
        QTest::newRow("two blanks") << QStringLiteral("  ") << QString();
        QTest::newRow("three blanks") << QStringLiteral("   ") << QStringLiteral("   s");
    }
    void caption()
    {
        QFETCH(QString, name);
        QFETCH(QString, genitive);
        QCOMPARE(kv::MakeGenitive(name), genitive);
    }

    void ownerNamesAskedWhenSettingsMissing()
    {
        ScriptedPrompts prompts;
        // The refusal box is built by win1252RefusalMessage for U+0141, the first letter typed
        // below.
        prompts.box(kv::win1252RefusalMessage(QChar(0x0141)));
        bool acted = false;
        // EnsureInstallSettings below blocks in the modal owner dialog. A zero-delay timer runs
        // this lambda from the dialog's event loop, so it can fill in and save the dialog.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<TOwnerDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *first = dialog->findChild<QLineEdit *>(QStringLiteral("Fornamn"));
            auto *full = dialog->findChild<QLineEdit *>(QStringLiteral("Heltnamn"));
            auto *save = dialog->findChild<QPushButton *>(QStringLiteral("Spara"));
            first->setText(QStringLiteral("\u0141ucja")); // not in the code page: refused
            save->click();
            // A refused save leaves the dialog open for another try.
            QVERIFY(dialog->isVisible());
            // Surrounding blanks are accepted and trimmed, as the saved first name below shows.
            first->setText(QStringLiteral(" Åsa "));
            full->setText(QStringLiteral("Åsa Lindqvist"));
            save->click();
            acted = true;
        });
        InstallSettings settings;
        QVERIFY(EnsureInstallSettings(program(), settings));
        // Proves that the dialog really appeared and was driven by the lambda.
        QVERIFY(acted);
        QVERIFY(prompts.done());
        QCOMPARE(settings.OwnerFirstName, QStringLiteral("Åsa"));
        InstallSettings again;
        // A fresh object reading the file back proves that both names reached Kvistal.ini under an
        // Owner group.
        QVERIFY(LoadInstallSettings(program(), again));
        QCOMPARE(again.OwnerFirstName, QStringLiteral("Åsa"));
        QCOMPARE(again.OwnerFullName, QStringLiteral("Åsa Lindqvist"));
        QVERIFY(ReadFile(program() + QStringLiteral("/Kvistal.ini")).contains("[Owner]"));
    }

    // A settings file the owner dialog would not have written is not trusted: the user is
    // told, enters the names again, and the old file is kept beside the new one.
    void unusableSettingsAskAgain_data()
    {
        // Each row makes Kvistal.ini unusable in one way and names a word the first message must
        // contain. The limits shown are 12 characters for the first name and 255 for the full
        // name, and escape, newline and tab count as control characters in either.
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("reason");
        const QString full = QStringLiteral("Åsa Lindqvist");
        QTest::newRow("empty first name")
            << QString() << full << false << QStringLiteral("Skriv ditt förnamn.");
        QTest::newRow("100,000 characters") << QString(100000, QLatin1Char('A')) << full << false
                                            << QStringLiteral("högst 12 tecken");
        QTest::newRow("escape sequence")
            << QStringLiteral("\x1b[2JÅsa") << full << false << QStringLiteral("styrtecken");
        QTest::newRow("line break")
            << QStringLiteral("Åsa\nBo") << full << false << QStringLiteral("styrtecken");
        QTest::newRow("control character in the full name")
            << QStringLiteral("Åsa") << QStringLiteral("Åsa\tLindqvist") << false
            << QStringLiteral("styrtecken");
        QTest::newRow("full name of 100,000 characters")
            << QStringLiteral("Åsa") << QString(100000, QLatin1Char('L')) << false
            << QStringLiteral("högst 255 tecken");
        // Here Kvistal.ini is a named pipe, not a regular file, so the name columns are unused.
        QTest::newRow("FIFO") << QString() << QString() << true
                              << QStringLiteral("ingen vanlig fil");
    }
    void unusableSettingsAskAgain()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, fullName);
        QFETCH(bool, fifo);
        QFETCH(QString, reason);
        const QString ini = program() + QStringLiteral("/Kvistal.ini");
        if (fifo) {
            // mkfifo puts a named pipe where the settings file belongs, and the row expects it to
            // be turned down as not a regular file.
            QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0644), 0);
        } else {
            // QSettings writes on destruction, so this block must end before the file is read back
            // below.
            QSettings old(ini, QSettings::IniFormat);
            old.setValue(QStringLiteral("Owner/FirstName"), firstName);
            old.setValue(QStringLiteral("Owner/FullName"), fullName);
            old.setValue(QStringLiteral("Update/FolderAddress"),
                         QStringLiteral("http://127.0.0.1:9/kv"));
        }
        const QByteArray oldBytes = fifo ? QByteArray() : ReadFile(ini);
        // An empty oldBytes would make the later comparison with the kept copy meaningless.
        QVERIFY(fifo || !oldBytes.isEmpty());

        ScriptedPrompts prompts;
        prompts.box(QString());
        bool asked = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<TOwnerDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Only the first name is entered and the full name is left blank.
            dialog->findChild<QLineEdit *>(QStringLiteral("Fornamn"))
                ->setText(QStringLiteral("Åsa"));
            dialog->findChild<QPushButton *>(QStringLiteral("Spara"))->click();
            asked = true;
        });
        InstallSettings settings;
        QVERIFY(EnsureInstallSettings(program(), settings));
        QVERIFY(asked);
        QVERIFY(prompts.done());
        QVERIFY2(prompts.log.first().contains(reason), qPrintable(prompts.log.first()));
        QVERIFY(prompts.log.first().contains(QStringLiteral("Kvistal.ini")));
        QCOMPARE(settings.OwnerFirstName, QStringLiteral("Åsa"));
        // A blank full name falls back to the first name.
        QCOMPARE(settings.OwnerFullName, QStringLiteral("Åsa"));

        // The old file is moved aside under a name starting Kvistal.ini.skadad-. QDir::System is
        // needed for the listing to include a FIFO.
        const QStringList kept = QDir(program()).entryList({QStringLiteral("Kvistal.ini.skadad-*")},
                                                           QDir::AllEntries | QDir::System);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = program() + QLatin1Char('/') + kept.first();
        if (fifo)
            QVERIFY(!QFileInfo(keptPath).isFile());
        else
            QCOMPARE(ReadFile(keptPath), oldBytes);
        InstallSettings again;
        // The newly written file reads as Usable. The update address is carried over from the old
        // file, while the FIFO gave none to carry.
        QCOMPARE(ReadInstallSettings(program(), again), SettingsFile::Usable);
        QCOMPARE(again.OwnerFirstName, QStringLiteral("Åsa"));
        QCOMPARE(again.UpdateFolderAddress,
                 fifo ? QString() : QStringLiteral("http://127.0.0.1:9/kv"));
    }

    void searchForUpdates()
    {
        // "Sök uppdateringar" starts the updater of the program folder with the address and
        // the installation's files; without one it says so.
        QVERIFY(WriteFile(data(QStringLiteral("Noder.dat")), "R\r\n"));
        const QString marker = program() + QStringLiteral("/args.txt");
        // Nyvers is written as a shell script that prints each argument on its own line into
        // args.txt in its working folder. The marker therefore appears in the program folder only
        // if the updater is started there.
        QVERIFY(WriteFile(program() + QStringLiteral("/Nyvers"),
                          "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > args.txt\n"));
        // Owner-only execute permission is enough to let the script be started.
        QFile::setPermissions(program() + QStringLiteral("/Nyvers"), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);
        QSettings ini(program() + QStringLiteral("/Kvistal.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Update/FolderAddress"),
                     QStringLiteral("http://127.0.0.1:9/kv"));
        // ini lives until the end of the test, so sync writes the address now, before the window
        // reads it at start.
        ini.sync();

        ScriptedPrompts prompts;
        // Expected from the second trigger below, after Nyvers is removed.
        prompts.box(QStringLiteral("Gick inte att öppna Nyvers.exe"));
        THform *w = nullptr;
        start(w);
        Act(*w, "Uppdateringar")->trigger();
        QTRY_VERIFY(QFileInfo::exists(marker));
        // The arguments are the update folder address followed by the installation's three files.
        QTRY_COMPARE(ReadFile(marker),
                     QByteArray("http://127.0.0.1:9/kv\nKvistal\nNyvers\nkvistal-hjalp.html\n"));
        // With the updater gone, the same action shows the box instead.
        QFile::remove(program() + QStringLiteral("/Nyvers"));
        Act(*w, "Uppdateringar")->trigger();
        QVERIFY(prompts.done());
        delete w;
    }

    void terminateSavesLikeClose()
    {
        // A real Kvistal asked to end (as the updater does) while its first-start message is
        // open still closes normally and writes the new tree.
        const QString exe = qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/Kvistal");
        // KV_BUILD must point at the build folder that holds bin/Kvistal.
        QVERIFY2(QFileInfo::exists(exe), qPrintable(exe));
        // Owner names are written beforehand so the program finds usable settings and goes on to
        // its first start.
        QSettings ini(program() + QStringLiteral("/Kvistal.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Owner/FirstName"), QStringLiteral("Åsa"));
        ini.setValue(QStringLiteral("Owner/FullName"), QStringLiteral("Åsa Lindqvist"));
        ini.sync();

        QProcess kvistal;
        kvistal.setWorkingDirectory(program());
        kvistal.start(exe, {});
        QVERIFY(kvistal.waitForStarted(10000));
        // The root folder shows that the first start is under way, and the extra wait gives it
        // time to reach its message.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(data(QStringLiteral("Nod0/bem0"))).isDir(), 15000);
        QTest::qWait(500);
        // The tree has not been written yet, so the files checked below can only come from the
        // closing that SIGTERM brings about.
        QVERIFY(!QFileInfo::exists(data(QStringLiteral("Noder.dat"))));
        ::kill(pid_t(kvistal.processId()), SIGTERM);
        QVERIFY(kvistal.waitForFinished(15000));
        // A normal exit, rather than death by signal, shows that SIGTERM was handled as a close.
        QCOMPARE(kvistal.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ReadFile(data(QStringLiteral("Noder.dat"))), QByteArray("\xC5sa\r\n"));
        QCOMPARE(ReadFile(data(QStringLiteral("Ndata.dat"))).size(), 9664);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
