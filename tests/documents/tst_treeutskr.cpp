// The tree printout as the family uses it: "Printa ut trädet" on a real family, printed to a
// real PDF whose pages are counted and whose names are searched; the tree store exactly as
// it was afterwards, also when the printout is cancelled or fails; the missing tree file;
// and a full disk when the plain tree is written.

#include "FailingDevice.h"
#include "ModalDriver.h"
#include "PrintTree.h"
#include "RVPrint.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "ToolOutput.h"
#include "TreeStore.h"
#include "treeutskr.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace kv;

namespace
{

// A family of 40 persons over four generations: the owner with spouse, children,
// grandchildren and great-grandchildren, siblings, and parents with their own parents.
QStringList buildFamily(FamilyTree &tree)
{
    QStringList persons;
    int number = 0;
    auto person = [&](QStandardItem *under, const QString &name, int kind) {
        QStandardItem *node = FamilyTree::makeNode(name, kind * 1000 + ++number);
        under->appendRow(node);
        persons << name;
        return node;
    };
    auto heading = [](QStandardItem *under, const QString &word) {
        QStandardItem *node = FamilyTree::makeNode(word, 0);
        under->appendRow(node);
        return node;
    };
    QStandardItem *root = FamilyTree::makeNode(QStringLiteral("Åsa Lindqvist"), RootImageIndex);
    tree.model()->appendRow(root);
    persons << root->text();

    person(heading(root, QStringLiteral("Gift med/Sambo")), QStringLiteral("Göran Bäckström"), 3);
    QStandardItem *children = heading(root, QStringLiteral("Barn"));
    const QStringList childNames{QStringLiteral("Ingrid Bäckström"),
                                 QStringLiteral("Jöns Bäckström"), QStringLiteral("Maja Öberg")};
    const QStringList grandNames{
        QStringLiteral("Rut"),   QStringLiteral("Sören"),  QStringLiteral("Tyra"),
        QStringLiteral("Ulrik"), QStringLiteral("Vera"),   QStringLiteral("Wilhelm"),
        QStringLiteral("Yngve"), QStringLiteral("Zelma"),  QStringLiteral("Ärla"),
        QStringLiteral("Östen"), QStringLiteral("Åke"),    QStringLiteral("Bodil"),
        QStringLiteral("Greta"), QStringLiteral("Harald"), QStringLiteral("Idun")};
    int g = 0;
    for (const QString &name : childNames) {
        QStandardItem *child = person(children, name, 1);
        person(heading(child, QStringLiteral("Gift med/Sambo")),
               QStringLiteral("Make till ") + name.section(QLatin1Char(' '), 0, 0), 3);
        QStandardItem *grand = heading(child, QStringLiteral("Barn"));
        for (int k = 0; k < 5; ++k, ++g) {
            QStandardItem *gc = person(grand, grandNames[g] + QStringLiteral(" Bäckström"), 1);
            if (k < 2) {
                QStandardItem *greats = heading(gc, QStringLiteral("Barn"));
                person(greats, QStringLiteral("Lilla ") + grandNames[g], 1);
            }
        }
    }
    QStandardItem *siblings = heading(root, QStringLiteral("Syskon"));
    for (const QString &name : {QStringLiteral("Karl Lindqvist"), QStringLiteral("Lova Lindqvist"),
                                QStringLiteral("Märta Lindqvist"), QStringLiteral("Nore Lindqvist"),
                                QStringLiteral("Sixten Lindqvist")})
        person(siblings, name, 2);
    QStandardItem *mother =
        person(heading(tree.model()->invisibleRootItem(), QStringLiteral("Mor")),
               QStringLiteral("Karin Lindqvist"), 4);
    person(heading(mother, QStringLiteral("Mor")), QStringLiteral("Hedvig Sjöberg"), 4);
    person(heading(mother, QStringLiteral("Far")), QStringLiteral("Oskar Sjöberg"), 5);
    QStandardItem *father =
        person(heading(tree.model()->invisibleRootItem(), QStringLiteral("Far")),
               QStringLiteral("Erik Lindqvist"), 5);
    person(heading(father, QStringLiteral("Mor")), QStringLiteral("Elsa Lindqvist"), 4);
    person(heading(father, QStringLiteral("Far")), QStringLiteral("Algot Lindqvist"), 5);
    return persons;
}

// How often `name` stands as a whole in `text`.
int countName(const QString &text, const QString &name)
{
    const QRegularExpression re(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(name) +
                                QStringLiteral("(?!\\w)"));
    return int(text.count(re));
}

bool isYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
}

// Ends a printout window left open, so a failing test does not hang; tells whether it had to.
class HangGuard
{
public:
    HangGuard()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                m_closed = true;
                d->reject();
            }
        });
        m_timer.start(15000);
    }
    bool closedWindow() const { return m_closed; }

private:
    QTimer m_timer;
    bool m_closed = false;
};
} // namespace

class TestTreeUtskr : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString dataFolder() const { return m_dir.filePath(QStringLiteral("Kvdata")); }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_dir.isValid());
        TRVPrint::PdfOnly = true;
    }

    void init()
    {
        QDir(dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(dataFolder()));
    }

    void familyToPdf()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("poppler-utils missing");
        FamilyTree tree(dataFolder());
        const QStringList persons = buildFamily(tree);
        QCOMPARE(persons.size(), 40);
        tree.WriteTreeStore();
        const QString store = dataFolder() + QStringLiteral("/Noder.dat");
        const QByteArray before = ReadFile(store);
        QVERIFY(before.contains(QByteArray("G\xf6ran B\xe4"
                                           "ckstr\xf6m\xdb"
                                           "3001\r\n")));

        const QString pdf = m_dir.filePath(QStringLiteral("Släkten.pdf"));
        ScriptedPrompts prompts;
        prompts.file(pdf).box(QStringLiteral("Trädet är nu sparat som PDF-fil:\n\r") + pdf);
        HangGuard guard;
        QVERIFY(PrintTree(tree, nullptr));
        QVERIFY(!guard.closedWindow());
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.log.first(), QStringLiteral("file: Spara utskriften"));

        // The store is back exactly as it was, and nothing is left beside it.
        QCOMPARE(ReadFile(store), before);
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Noder.dat")});

        // 61 rows of about 31 pixels do not fit on one A4 page of 1081 pixels, but on two.
        const QString info = ToolOutput(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Trädet\\n"))),
                 qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
        QString pages[2];
        for (int page = 0; page < 2; ++page) {
            const QString n = QString::number(page + 1);
            pages[page] = ToolOutput(QStringLiteral("pdftotext"), {"-f", n, "-l", n, pdf, "-"});
        }
        // Every name is on exactly one page, whole; the owner first, her grandparents last.
        for (const QString &name : persons) {
            QVERIFY2(countName(pages[0], name) + countName(pages[1], name) == 1, qPrintable(name));
        }
        QCOMPARE(countName(pages[0], QStringLiteral("Åsa Lindqvist")), 1);
        QCOMPARE(countName(pages[1], QStringLiteral("Algot Lindqvist")), 1);

        // The first page as printed: the owner's yellow box where the drawing puts it,
        // 15 mm + 80 px from the left and 10 mm + 11 to 35 px from the top.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            return;
        const QString png = m_dir.filePath(QStringLiteral("page"));
        ToolOutput(QStringLiteral("pdftoppm"),
                   {"-r", "96", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, png});
        const QImage image(png + QStringLiteral(".png"));
        QCOMPARE(image.size(), QSize(794, 1123));
        QVERIFY(isYellow(image.pixel(57 + 85, 38 + 30)));
        QVERIFY(!isYellow(image.pixel(57 + 75, 38 + 30)));
    }

    void storeBackWhenNotPrinted_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("file dialog cancelled") << QString();
        QTest::newRow("PDF cannot be written") << QStringLiteral("/nonexistent/folder/t.pdf");
    }
    void storeBackWhenNotPrinted()
    {
        QFETCH(QString, answer);
        FamilyTree tree(dataFolder());
        buildFamily(tree);
        tree.WriteTreeStore();
        const QString store = dataFolder() + QStringLiteral("/Noder.dat");
        const QByteArray before = ReadFile(store);

        ScriptedPrompts prompts;
        prompts.file(answer);
        const bool fails = !answer.isEmpty();
        if (fails)
            prompts.box(QString());
        // A failed printout leaves the window with the drawing for the user to close.
        bool stayedOpen = false;
        QString title;
        QSize shown, drawing;
        ModalDriver window(QStringLiteral("Tuskr"), [&](QWidget *w) {
            QTRY_VERIFY(fails ? prompts.log.size() == 2 : !w->isVisible());
            stayedOpen = w->isVisible();
            if (fails) {
                // The drawing stays to be seen: a page wide, as tall as the tree.
                auto *tuskr = qobject_cast<TTuskr *>(w);
                title = tuskr->windowTitle();
                shown = tuskr->Image1->size();
                drawing = QSize(tuskr->PagePixels().width(), tuskr->Drawing().Height);
            }
            w->close();
        });
        HangGuard guard;
        QVERIFY(!PrintTree(tree, nullptr));
        QVERIFY(!guard.closedWindow());
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(stayedOpen, fails);
        if (fails) {
            QCOMPARE(title, QStringLiteral("Utskrift"));
            QCOMPARE(shown, drawing);
            QCOMPARE(shown.width(), 699);   // A4 less 15 and 10 mm at 96 pixels an inch
            QVERIFY(shown.height() > 1081); // the family needs more than one page
            QVERIFY2(
                prompts.boxes.last().text.startsWith(QStringLiteral("Kunde inte skriva filen")),
                qPrintable(prompts.boxes.last().text));
            QCOMPARE(prompts.boxes.last().type, MessageBoxRequest::Error);
        }
        QCOMPARE(ReadFile(store), before);
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Noder.dat")});
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Trädet.pdf"))));
    }

    void missingTreeFile()
    {
        QTemporaryDir program;
        const QString data = program.filePath(QStringLiteral("Kvdata"));
        QVERIFY(QDir().mkpath(data));
        ScriptedPrompts prompts;
        prompts.message(QStringLiteral("Hittar inte en fil som behövs !  Avbryter !"));
        HangGuard guard;
        QVERIFY(!OpenTreePrintout(data, nullptr));
        // It closed by itself after the message, and asked for no file to print to.
        QVERIFY(!guard.closedWindow());
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(QDir(program.path()).entryList(QDir::Files), QStringList());
    }

    void restoreAfterInterruptedPrintout_data()
    {
        QTest::addColumn<QString>("keptName");
        QTest::newRow("nothing kept") << QString();
        QTest::newRow("store kept") << QStringLiteral("Noder.dat.utskrift");
        QTest::newRow("kept under another case") << QStringLiteral("noder.dat.UTSKRIFT");
    }
    void restoreAfterInterruptedPrintout()
    {
        QFETCH(QString, keptName);
        const QByteArray plain("\xc5sa\r\n\tBarn\r\n\t\tAnna\r\n");
        const QByteArray stored("\xc5sa\r\n\tBarn\xdb"
                                "0\r\n\t\tAnna\xdb"
                                "1001\r\n");
        const QString store = dataFolder() + QStringLiteral("/Noder.dat");
        QVERIFY(WriteFile(store, plain));
        if (!keptName.isEmpty())
            QVERIFY(WriteFile(dataFolder() + QLatin1Char('/') + keptName, stored));
        QCOMPARE(RestoreTreeStoreAfterPrintout(dataFolder()), !keptName.isEmpty());
        QCOMPARE(ReadFile(store), keptName.isEmpty() ? plain : stored);
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Noder.dat")});
        // And the tree loads from it.
        if (!keptName.isEmpty()) {
            FamilyTree tree(dataFolder());
            QVERIFY(tree.LoadTree(QStringLiteral("Åsa")));
            QCOMPARE(tree.nodeCount(), 3);
            QCOMPARE(FamilyTree::imageIndexOf(tree.nodeAt(2)), 1001);
        }
    }

    // A full disk when the plain tree is written for the printout: a small full tmpfs in a
    // mount namespace of its own (root), and a failing device under the writer (anyone).
    void fullDiskKeepsStore_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("small tmpfs") << true;
        QTest::newRow("failing device") << false;
    }
    void fullDiskKeepsStore()
    {
        QFETCH(bool, tmpfs);
        QTemporaryDir plainDisk;
        QVERIFY(plainDisk.isValid());
        const QString mounted =
            tmpfs ? qEnvironmentVariable("KV_PRINT_FULLDISK") : plainDisk.path();
        if (mounted.isEmpty()) {
            // Runs this test again in a private mount namespace on a small tmpfs.
            if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
                QSKIP("unshare missing");
            QTemporaryDir mnt;
            QVERIFY(mnt.isValid());
            QProcess child;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KV_PRINT_FULLDISK"), mnt.path());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral("unshare"),
                        {"-m", "sh", "-c",
                         "mount -t tmpfs -o size=256k kvfull \"$0\" || exit 77; "
                         "exec \"$1\" \"fullDiskKeepsStore:small tmpfs\"",
                         mnt.path(), QCoreApplication::applicationFilePath()});
            QVERIFY(child.waitForFinished(120000));
            const QString out = QString::fromLocal8Bit(child.readAll());
            // 77: no tmpfs; unshare's own complaint: no namespace for us (not root).
            if (child.exitCode() == 77 || out.startsWith(QStringLiteral("unshare: ")))
                QSKIP(qPrintable(QStringLiteral("no private tmpfs here: ") + out));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     qPrintable(out));
            QVERIFY2(out.contains(
                         QStringLiteral("PASS   : TestTreeUtskr::fullDiskKeepsStore(small tmpfs)")),
                     qPrintable(out));
            return;
        }
        const QString data = mounted + QStringLiteral("/Kvdata");
        QVERIFY(QDir().mkpath(data));
        FamilyTree tree(data);
        buildFamily(tree);
        tree.WriteTreeStore();
        const QString store = data + QStringLiteral("/Noder.dat");
        const QByteArray before = ReadFile(store);
        QVERIFY(!before.isEmpty());
        std::optional<FailingDevice> device;
        if (tmpfs)
            QVERIFY(FillFileSystem(mounted + QStringLiteral("/filler")));
        else
            device.emplace(AtomicFileCall::Write, 1, FailingDevice::Full);

        ScriptedPrompts prompts;
        prompts.box(QString()); // and no printout window, which would ask for a PDF file
        QVERIFY(!PrintTree(tree, nullptr));
        QVERIFY(!device || device->fired());
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        qInfo("%s", qPrintable(prompts.boxes.last().text));
        QVERIFY2(prompts.boxes.last().text.contains(QStringLiteral("Noder.dat")),
                 qPrintable(prompts.boxes.last().text));
        QCOMPARE(ReadFile(store), before);
        QCOMPARE(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("Noder.dat")});
    }
};

QTEST_MAIN(TestTreeUtskr)
#include "tst_treeutskr.moc"
