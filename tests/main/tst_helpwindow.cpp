// The program's help: the help file of the repository shown in its window at the part that
// fits the help context, and a clear message when the file is missing.

#include "Editor.h"
#include "HelpWindow.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

namespace
{

// Points at the help file in the source tree through KV_SOURCE_DIR; most tests copy it into a
// temporary program folder, so that ShowProgramHelp finds it there and a missing file can be
// tested with an empty folder.
QString repositoryHelpFile()
{
    return QStringLiteral(KV_SOURCE_DIR "/help/kvistal-hjalp.html");
}

// Scans the top-level widgets for a help window that is shown, returning the first found, or null
// when none is visible; a hidden window left from an earlier test is therefore not counted.
TProgramHelp *openHelpWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<TProgramHelp *>(w); help && help->isVisible())
            return help;
    return nullptr;
}

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensAtThePartForTheContext_data();
    void opensAtThePartForTheContext();
    void everyLinkInsideTheHelpLeadsSomewhere();
    void missingHelpFileIsSaidClearly();
    void readmeNamesEverySourceFolderOnce();
    void showsTheVersion();
    void editorF1OpensTheTextsPart();
};

// Each context number is paired with the heading that must be the first line in view; context 0 is
// expected at the document's main title.
void TestHelpWindow::opensAtThePartForTheContext_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("heading");
    QTest::newRow("normal view") << 81 << QStringLiteral("Välja en person");
    QTest::newRow("edit menu") << 71 << QStringLiteral("Ändringsläget och lösenordet");
    QTest::newRow("media menu") << 51 << QStringLiteral("Texter, bilder, filmer och ljud");
    QTest::newRow("text editor") << 41 << QStringLiteral("Skriva texter");
    QTest::newRow("other") << 0 << QStringLiteral("Kvistal – hjälp");
}

void TestHelpWindow::opensAtThePartForTheContext()
{
    QFETCH(int, context);
    QFETCH(QString, heading);
    QTemporaryDir program;
    QVERIFY(
        QFile::copy(repositoryHelpFile(), program.filePath(QStringLiteral("kvistal-hjalp.html"))));

    ScriptedPrompts prompts; // nothing may be asked
    // Open once elsewhere first, so that the window is reused and must move to the part.
    ShowProgramHelp(program.path(), context == 51 ? 81 : 51, nullptr);
    // Shown again after the resize, so that the part is scrolled to once more for the new window
    // height, as the count below checks that no second window was made.
    ShowProgramHelp(program.path(), context, nullptr);
    TProgramHelp *help = openHelpWindow();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    help->resize(600, 300);
    ShowProgramHelp(program.path(), context, nullptr);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(
        std::count_if(windows.begin(), windows.end(),
                      [](QWidget *w) { return qobject_cast<TProgramHelp *>(w) && w->isVisible(); }),
        1);

    // The first line in view is the part's heading.
    QTextBrowser *browser = help->Hjalptext;
    // The block under a point just inside the viewport's top-left corner is the first line in view
    // after scrolling.
    const QTextBlock top = browser->cursorForPosition(QPoint(8, 8)).block();
    QCOMPARE(top.text().trimmed(), heading);
    QVERIFY(prompts.done());
    help->close();
    // Carries out any deletions posted by the close before the next test runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every anchor is taken from name="…" attributes; each context's anchor must be among them, each
// internal href="#…" must name one, and there must be at least as many internal links as anchors.
void TestHelpWindow::everyLinkInsideTheHelpLeadsSomewhere()
{
    QFile file(repositoryHelpFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QSet<QString> anchors;
    for (const auto &m : QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(html))
        anchors.insert(m.captured(1));
    for (int context : {81, 71, 51, 41})
        QVERIFY2(anchors.contains(HelpAnchorFor(context)), qPrintable(HelpAnchorFor(context)));
    int links = 0;
    for (const auto &m :
         QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
        QVERIFY2(anchors.contains(m.captured(1)), qPrintable(m.captured(1)));
        ++links;
    }
    QVERIFY(links >= anchors.size());
}

// The expected message holds the full path the program looked in, inside the empty temporary
// folder, and no help window may be left open afterwards.
void TestHelpWindow::missingHelpFileIsSaidClearly()
{
    QTemporaryDir program;
    ScriptedPrompts prompts;
    prompts.box(
        QStringLiteral("Hjälpen kunde inte visas: filen kvistal-hjalp.html saknas eller går "
                       "inte att läsa.\n\r%1\n\rInstallera Kvistal på nytt (./run), så kommer "
                       "hjälpen med.")
            .arg(program.filePath(QStringLiteral("kvistal-hjalp.html"))));
    ShowProgramHelp(program.path(), 81, nullptr);
    QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    QVERIFY(!openHelpWindow());
}

// The README's map of the source: every folder of the tree named once, nothing named twice,
// so that a folder added or a paragraph pasted twice is seen.
void TestHelpWindow::readmeNamesEverySourceFolderOnce()
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/README.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    // The section runs from its heading to the next "## " heading, searched from start + 1 so the
    // section's own heading is skipped; with no later heading, end is -1 and mid(-1) takes the
    // rest of the text.
    const int start = readme.indexOf(QStringLiteral("\n## Layout of the source"));
    QVERIFY(start >= 0);
    const int end = readme.indexOf(QStringLiteral("\n## "), start + 1);
    const QString layout = readme.mid(start, end < 0 ? -1 : end - start);
    QStringList folders;
    // Folders one level under src and under src/Kvistal are listed; src/Kvistal itself is skipped,
    // so the expected names are paths such as src/Kvistal/<folder>.
    for (const QString &area : {QStringLiteral("src"), QStringLiteral("src/Kvistal")}) {
        for (const QString &name : QDir(QStringLiteral(KV_SOURCE_DIR "/") + area)
                                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (area == QLatin1String("src") && name == QLatin1String("Kvistal"))
                continue;
            folders << area + QLatin1Char('/') + name;
        }
    }
    // A floor of ten folders keeps an empty or wrong listing from passing the checks below with
    // nothing to check.
    QVERIFY(folders.size() >= 10);
    for (const QString &folder : std::as_const(folders))
        QVERIFY2(layout.count(QLatin1Char('`') + folder + QLatin1Char('`')) == 1,
                 qPrintable(folder));
    // Only folders that exist are named.
    for (const auto &m : QRegularExpression(QStringLiteral("`(src/[^`]+)`")).globalMatch(layout))
        QVERIFY2(folders.contains(m.captured(1)), qPrintable(m.captured(1)));
}

void TestHelpWindow::showsTheVersion()
{
    QTemporaryDir program;
    QVERIFY(
        QFile::copy(repositoryHelpFile(), program.filePath(QStringLiteral("kvistal-hjalp.html"))));
    ShowProgramHelp(program.path(), 81, nullptr);
    TProgramHelp *help = openHelpWindow();
    QVERIFY(help);
    auto *version = help->findChild<QLabel *>(QStringLiteral("Version"));
    QVERIFY(version);
    QVERIFY(version->isVisible());
    // KVISTAL_VERSION is a string literal joined to the prefix at compile time.
    QCOMPARE(version->text(), QStringLiteral("Kvistal version " KVISTAL_VERSION));
    help->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// F1 in the text editor, a modal window, shows the help at the part about texts, usable
// beside the editor even when the help was open already behind it.
void TestHelpWindow::editorF1OpensTheTextsPart()
{
    QTemporaryDir program;
    QVERIFY(
        QFile::copy(repositoryHelpFile(), program.filePath(QStringLiteral("kvistal-hjalp.html"))));
    ScriptedPrompts prompts; // nothing may be asked
    ShowProgramHelp(program.path(), 81, nullptr);
    QPointer<TProgramHelp> before = openHelpWindow();
    QVERIFY(before);
    QWidget *shownBy = nullptr;
    QString top;
    // Run on the window named EdF: F1 is pressed in its text field, then the help's parent and top
    // line are recorded while the editor is still open, and closing the editor ends its modal run.
    ModalDriver driver(QStringLiteral("EdF"), [&](QWidget *w) {
        auto *ed = qobject_cast<TEdF *>(w);
        ed->activateWindow();
        // The key only reaches the editor once it is active; a timeout warns rather than failing,
        // and the later checks then report it.
        if (!QTest::qWaitForWindowActive(ed))
            qWarning("the editor did not become active");
        QTest::keyClick(ed->rve, Qt::Key_F1);
        if (TProgramHelp *help = openHelpWindow()) {
            // The help window's parent is expected to be the editor, which keeps it usable beside
            // the modal window.
            shownBy = help->parentWidget();
            help->resize(600, 300);
            ShowProgramHelp(program.path(), 41, ed); // scrolled again after the resize
            top = help->Hjalptext->cursorForPosition(QPoint(8, 8)).block().text().trimmed();
        }
        ed->close();
    });
    QTemporaryDir texts;
    QVERIFY(OpenTextEditor({QStringLiteral("Anna"), texts.filePath(QStringLiteral("Text.txt")),
                            QString(), TextsHelp(program.path())}));
    QVERIFY(driver.appeared());
    // When no help window was found, "none" is printed instead of a name.
    QVERIFY2(shownBy && shownBy->objectName() == QStringLiteral("EdF"),
             shownBy ? qPrintable(shownBy->objectName()) : "none");
    QCOMPARE(top, QStringLiteral("Skriva texter"));
    QVERIFY(prompts.done());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
