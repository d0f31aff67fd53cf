// The person the window acts on is always the one whose name it shows: a heading clicked
// in between changes nothing of that, a mode change brings the chosen person's own
// anniversaries, and a removal takes only what its question named.

#include "Editor.h"
#include "KvRtf.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "PictureStrip.h"
#include "Scramble.h"
#include "ScriptedPrompts.h"

#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

// The exact prompt text ScriptedPrompts matches when it answers the request to enter edit mode.
const QString AskPassword = QStringLiteral("Lösenord för att lägga in mer !");

// Åsa with two children, Lisa (number 1) and Bo (number 2); Bo has a wedding anniversary.
const QStringList Family{QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"),
                         QStringLiteral("\t\tLisa|1001"), QStringLiteral("\t\tBo|1002")};
// Tree rows in store order are Åsa 0, Barn 1, Lisa 2 and Bo 3.
constexpr int BarnPos = 1;
constexpr int BoPos = 3;

QByteArray nodeTable(const QList<int> &numbers)
{
    // A zero-filled table of 9664 bytes in which byte n is set to n for each node number in use.
    QByteArray t(9664, '\0');
    for (int n : numbers)
        t[n] = char(n);
    // The password "hemlig" is written after the numbers, so it would win where the two
    // overlapped; enterEditMode answers with the same word.
    const QByteArray password = kv::ScrambleText("hemlig");
    t.replace(202, password.size(), password);
    return t;
}

// Encodes a solid picture as JPEG bytes in memory, 120 x 150 unless a size is given.
QByteArray jpeg(QColor colour, QSize size = {120, 150})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

bool writeText(const QString &path, const QString &text)
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(text);
    // Creates the folder first. `&&` skips the RTF write when mkpath fails, and either failure
    // gives false.
    return QDir().mkpath(QFileInfo(path).path()) && kv::writeRtfFile(&doc, path);
}

// Every file and folder under `root` with its bytes (folders as a mark), by relative path.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // QMap keeps keys sorted, so two snapshots compare equal whatever order the iterator visits
    // entries in.
    QMap<QString, QByteArray> out;
    // Hidden entries are included, so a stray hidden file would still show as a difference.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        out.insert(rel, it.fileInfo().isDir() ? QByteArray("<folder>") : ReadFile(path));
    }
    return out;
}

// The snapshot without one person's folder and, where the tree may be saved, the tree files.
QMap<QString, QByteArray> othersOf(QMap<QString, QByteArray> files, const QString &ownFolder,
                                   bool withTreeFiles)
{
    for (auto it = files.begin(); it != files.end();) {
        // Comparing with a trailing slash keeps "Nod2" from also dropping a sibling such as
        // "Nod20".
        const bool own = it.key() == ownFolder || it.key().startsWith(ownFolder + QLatin1Char('/'));
        const bool tree =
            it.key() == QLatin1String("Noder.dat") || it.key() == QLatin1String("Ndata.dat");
        // erase returns the following iterator, so the loop advances exactly once whether or not
        // it removes.
        it = (own || (tree && !withTreeFiles)) ? files.erase(it) : std::next(it);
    }
    return files;
}

// Sends a button-less event straight to `w`, bypassing QTest; the global position comes from
// mapping `at` to the screen.
void sendMouse(QWidget *w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TClickButton *buttonWith(const THform &w, const QString &caption)
{
    // Captions must match exactly, leading and trailing spaces included. Returns nullptr when no
    // button of the click menu has that caption.
    for (TClickButton *b : Panel<TClickMenuPanel>(w)->buttons()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

} // namespace

// Each test builds its own MainWindowFixture with its own data folder. Only the source folder for
// chosen films, sounds and photos is shared.
class TestRightPerson : public QObject
{
    Q_OBJECT

    QTemporaryDir m_sources;

    bool writeFamily(MainWindowFixture &fx)
    {
        // Each step needs the previous one, and `&&` stops at the first failure. Nodes 0 to 2 get
        // red, green and blue portraits and a general text each. Bo also gets a second anniversary
        // folder and a two-line list in Latin-1 with CRLF endings.
        return fx.writeStore(Family) &&
               WriteFile(fx.data(QStringLiteral("Ndata.dat")), nodeTable({1, 2})) &&
               WriteFile(fx.data(QStringLiteral("Nod0/0.jpg")), jpeg(Qt::red)) &&
               WriteFile(fx.data(QStringLiteral("Nod1/1.jpg")), jpeg(Qt::green)) &&
               WriteFile(fx.data(QStringLiteral("Nod2/2.jpg")), jpeg(Qt::blue)) &&
               writeText(fx.data(QStringLiteral("Nod0/bem0/Text.txt")), QStringLiteral("Om Åsa")) &&
               writeText(fx.data(QStringLiteral("Nod1/bem0/Text.txt")),
                         QStringLiteral("Om Lisa")) &&
               writeText(fx.data(QStringLiteral("Nod2/bem0/Text.txt")), QStringLiteral("Om Bo")) &&
               writeText(fx.data(QStringLiteral("Nod2/bem1/Text.txt")),
                         QStringLiteral("Bo gifte sig")) &&
               WriteFile(fx.data(QStringLiteral("Nod2/bemdar.dat")),
                         "Allm\xE4nt om Bo\r\nBr\xF6llopsdagen 2001\r\n");
    }

    void enterEditMode(THform &w, ScriptedPrompts &prompts)
    {
        // The answer must be queued before the action fires, because the password prompt is
        // answered from the queue when it appears.
        prompts.text(AskPassword, {QStringLiteral("hemlig")});
        Act(w, "Lsenord1")->trigger();
    }

private Q_SLOTS:
    // Tests replace the editor with lambdas that capture their locals by reference, so the real
    // editor is put back after every test.
    void cleanup() { TAnniversaryPanel::SetTextEditor(&OpenTextEditor); }

    // After Bo and then the heading "Barn" are clicked, each action of the window still acts
    // on Bo, under Bo's name: the root's and Lisa's files stay byte for byte as they were.
    void headingLeavesThePersonChosen_data()
    {
        QTest::addColumn<QString>("action");
        // A path relative to the data folder; empty means nothing may change anywhere.
        QTest::addColumn<QString>("written"); // what the action leaves in Bo's folder
        QTest::newRow("portrait") << "portrait"
                                  << "Nod2/2.jpg";
        QTest::newRow("texts") << "texts"
                               << "Nod2/bem0/Text.txt";
        QTest::newRow("picture page") << "picture page"
                                      << "Nod2/bem0/Bilder";
        QTest::newRow("films") << "films"
                               << "Nod2/bem0/filmer/film.dat";
        QTest::newRow("sounds") << "sounds"
                                << "Nod2/bem0/ljud/ljud.dat";
        QTest::newRow("chooser, view mode") << "view chooser" << QString();
        QTest::newRow("chooser, media menu") << "edit chooser"
                                             << "Nod2/bem1/Text.txt";
        QTest::newRow("F9 grid") << "grid"
                                 << "Nod2/bemdar.dat";
        QTest::newRow("remove") << "remove" << QString();
    }
    void headingLeavesThePersonChosen()
    {
        QFETCH(QString, action);
        QFETCH(QString, written);
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        // Source files live outside the data folder, so the snapshots never see them.
        const QString film = m_sources.filePath(QStringLiteral("Bröllop.avi"));
        const QString sound = m_sources.filePath(QStringLiteral("Psalm.wav"));
        const QString photo = m_sources.filePath(QStringLiteral("Foto.jpg"));
        QVERIFY(WriteFile(film, QByteArray(4096, 'f')) && WriteFile(sound, QByteArray(4096, 's')) &&
                WriteFile(photo, jpeg(Qt::yellow)));
        const QByteArray writtenBefore = ReadFile(fx.data(written));

        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        // Only the view-chooser row stays in view mode; every other action needs edit mode.
        const bool view = action == QLatin1String("view chooser");
        if (!view)
            enterEditMode(w, prompts);
        fx.clickNode(BoPos);
        // The snapshot is taken between the two clicks, so only the heading click and the action
        // can make differences.
        const auto before = snapshot(fx.data());
        fx.clickNode(BarnPos);
        QVERIFY(w.TreeHintOn());

        // One person on screen and in every folder the window derives.
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Bo"));
        QCOMPARE(w.State().NodeFolder(), fx.data(QStringLiteral("Nod2")));
        QCOMPARE(w.State().PortraitFile(), fx.data(QStringLiteral("Nod2/2.jpg")));
        QCOMPARE(Ctl<QLabel>(w, "Texten")->text(), QStringLiteral("Bo"));

        QString editorHeading, editorFile;
        // Records the caption and file the window asks for and writes "Nytt om Bo", so the file's
        // bytes change.
        TAnniversaryPanel::SetTextEditor([&](const EditorRequest &request) {
            const QString &heading = request.caption;
            const QString &file = request.fileName;
            editorHeading = heading;
            editorFile = file;
            return writeText(file, QStringLiteral("Nytt om Bo"));
        });
        if (action == QLatin1String("portrait")) {
            // Answers queued in the order asked: the file chosen, yes to replacing the existing
            // portrait, then the confirmation.
            prompts.file(photo)
                .question(QStringLiteral("En bild finns redan ! Byta ut den"), true)
                .message(QStringLiteral("Bilden är inlagd !"));
            QString caption;
            // When the window titled "Nyllet" opens, this loads the photo, moves the pointer over
            // "Stor" and presses F1.
            ModalDriver driver(QStringLiteral("Nyllet"), [&](QWidget *cropper) {
                caption = cropper->windowTitle();
                cropper->findChild<QPushButton *>(QStringLiteral("Loadknapp"))->click();
                sendMouse(cropper->findChild<QWidget *>(QStringLiteral("Stor")), QEvent::MouseMove,
                          {60, 75});
                QTest::keyClick(cropper, Qt::Key_F1);
                if (cropper->isVisible())
                    cropper->close(); // a failing save must not leave the test waiting
            });
            click(buttonWith(w, QStringLiteral(" Hämta porträtt som ska visas ")));
            QVERIFY(driver.appeared());
            QCOMPARE(caption, QStringLiteral("Hämtar portätt av Bo"));
        } else if (action == QLatin1String("texts")) {
            click(buttonWith(w, QStringLiteral(" Texter, bilder m.m. ")));
            click(buttonWith(w, QStringLiteral(" Lägg in text ")));
            QCOMPARE(editorHeading, QStringLiteral("Allmänna texter om Bo"));
            QCOMPARE(editorFile, fx.data(written));
        } else if (action == QLatin1String("picture page")) {
            // The page is closed at once. Its folder, named in `written`, must exist afterwards.
            ModalDriver driver(QStringLiteral("Bilder"), [](QWidget *page) { page->close(); });
            click(buttonWith(w, QStringLiteral(" Texter, bilder m.m. ")));
            click(buttonWith(w, QStringLiteral(" Lägg in bilder ")));
            QVERIFY(driver.appeared());
        } else if (action == QLatin1String("films") || action == QLatin1String("sounds")) {
            const bool films = action == QLatin1String("films");
            const QString source = films ? film : sound;
            // The file is chosen, and no is given both to another text than the file name and to
            // adding more.
            prompts.file(source)
                .question("Vill du skriva en annan text än \"" + QFileInfo(source).fileName() +
                              "\"",
                          false)
                .question(films ? "Lägga in fler filmer ?" : "Lägga in fler ljudfiler ?", false);
            click(buttonWith(w, QStringLiteral(" Texter, bilder m.m. ")));
            click(buttonWith(w, films ? QStringLiteral(" Lägg in filmer ")
                                      : QStringLiteral(" Lägg in ljudfiler ")));
            // The list file must afterwards mention Bo by name.
            QVERIFY(ReadFile(fx.data(written)).contains("Bos "));
        } else if (action == QLatin1String("view chooser")) {
            // In view mode the chooser lists Bo's two anniversaries from his own list file.
            QCOMPARE(captions(w), (QStringList{QStringLiteral(" Allmänt om Bo "),
                                               QStringLiteral(" Bröllopsdagen 2001 ")}));
            // The second button belongs to the second anniversary, whose folder is bem1.
            click(Panel<TClickMenuPanel>(w)->buttons()[1]);
            QCOMPARE(w.State().AnniversaryFolder(), fx.data(QStringLiteral("Nod2/bem1")));
            QCOMPARE(Ctl<QLabel>(w, "Textlabel")->text(),
                     QStringLiteral("Bröllopsdagen 2001 \\ Bo"));
            QCOMPARE(Ctl<QTextBrowser>(w, "RView")->toPlainText(), QStringLiteral("Bo gifte sig"));
            QCOMPARE(Ctl<QLabel>(w, "Texten")->text(), QStringLiteral("Bo"));
        } else if (action == QLatin1String("edit chooser")) {
            click(buttonWith(w, QStringLiteral(" Texter, bilder m.m. ")));
            // Bo's list has two lines, hence two anniversaries.
            QCOMPARE(w.State().AnniversaryCount(), 2);
            click(buttonWith(w, QStringLiteral(" Bröllopsdagen 2001 ")));
            click(buttonWith(w, QStringLiteral(" Lägg in text ")));
            QCOMPARE(editorHeading, QStringLiteral("Bröllopsdagen 2001 \\ Bo"));
            QCOMPARE(editorFile, fx.data(written));
        } else if (action == QLatin1String("grid")) {
            click(buttonWith(w, QStringLiteral(" Texter, bilder m.m. ")));
            click(buttonWith(w, QStringLiteral(" Uppdatera bemärkelsdagar ")));
            auto *grid = Ctl<QTableWidget>(w, "Grid");
            QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("Allmänt om Bo"));
            // The grid opens an editor in a cell; the text typed there is saved with F9.
            auto *editor = qobject_cast<QLineEdit *>(grid->focusWidget());
            QVERIFY(editor);
            editor->insert(QStringLiteral("Studenten"));
            QTest::keyClick(editor, Qt::Key_F9);
            QVERIFY(ReadFile(fx.data(written)).contains("Studenten"));
        } else if (action == QLatin1String("remove")) {
            // The button names a person's row, never a heading's; nothing can be removed.
            QVERIFY(!Ctl<TClickButton>(w, "TabortPers")->isVisible());
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));

        const auto after = snapshot(fx.data());
        // Only the grid saves the tree, so only then are the tree files left out of the
        // comparison.
        const bool treeSaved = action == QLatin1String("grid");
        // Outside Nod2, every file must be unchanged byte for byte.
        QCOMPARE(othersOf(after, QStringLiteral("Nod2"), !treeSaved),
                 othersOf(before, QStringLiteral("Nod2"), !treeSaved));
        if (!written.isEmpty()) {
            QVERIFY2(QFileInfo::exists(fx.data(written)), qPrintable(written));
            // A folder counts by existing; a file must also differ from its earlier bytes.
            QVERIFY(QFileInfo(fx.data(written)).isDir() ||
                    ReadFile(fx.data(written)) != writtenBefore);
        } else {
            // With nothing to write, the whole data folder, Nod2 included, must be exactly as
            // before.
            QCOMPARE(after, before);
        }
    }

    // A caption typed on the picture page shows in the strip when the pointer rests on the
    // picture, and with the full picture, after the page is closed and the view is back.
    void captionTypedOnThePageShows()
    {
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        const QString photo = m_sources.filePath(QStringLiteral("Mormor.jpg"));
        // Larger than the window: the full picture fills it.
        QVERIFY(WriteFile(photo, jpeg(Qt::yellow, {3000, 2000})));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        enterEditMode(w, prompts);
        fx.clickNode(BoPos);
        click(buttonWith(w, QStringLiteral(" Texter, bilder m.m. ")));
        click(buttonWith(w, QStringLiteral(" Bröllopsdagen 2001 ")));
        // The photo is chosen, then the caption is asked for and answered.
        prompts.file(photo).text(QStringLiteral("Lägg in en kort bildtext (Max 50 tecken)"),
                                 {QStringLiteral("Mormor på bröllopet")});
        ModalDriver driver(QStringLiteral("Bilder"), [](QWidget *page) {
            // Adds a picture through the page's own action, which raises the two queued prompts,
            // then closes the page.
            page->findChild<QAction *>(QStringLiteral("Bildin"))->trigger();
            page->close();
        });
        click(buttonWith(w, QStringLiteral(" Lägg in bilder ")));
        QVERIFY(driver.appeared());
        // Back, out of edit mode, and the anniversary again, so the strip shows the page in view
        // mode.
        click(buttonWith(w, QStringLiteral(" Återgå ")));
        click(buttonWith(w, QStringLiteral(" Avbryt uppdateringar ")));
        click(buttonWith(w, QStringLiteral(" Bröllopsdagen 2001 ")));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));

        // The caption's box stopped typing at its 50 characters.
        bool limited = false;
        // Some text prompt among those recorded must have been limited to 50 characters.
        for (const TPromptRequest &r : prompts.requests)
            limited = limited || (r.Kind == PromptText && r.MaxLength == 50);
        QVERIFY(limited);

        auto *strip = Ctl<TPictureStrip>(w, "RVBild");
        QTRY_VERIFY(strip->isVisible());
        // The caption stands under the picture in the strip: dark text on the strip's green.
        QCOMPARE(strip->captionAt(0), QStringLiteral("Mormor på bröllopet"));
        const QRect picture = strip->pictureRect(0);
        // A band one text line tall directly under picture 0. More than 10 pixels darker than gray
        // 90 there means text was drawn on the green.
        const QImage line = strip
                                ->grab(QRect(picture.left(), picture.bottom() + 1, picture.width(),
                                             strip->fontMetrics().height()))
                                .toImage();
        int dark = 0;
        for (int y = 0; y < line.height(); ++y) {
            for (int x = 0; x < line.width(); ++x)
                dark += qGray(line.pixel(x, y)) < 90 ? 1 : 0;
        }
        QVERIFY2(dark > 10, qPrintable(QString::number(dark)));
        QWidget *canvas = strip->widget();
        QTest::mouseMove(canvas, canvas->mapFrom(strip, strip->pictureRect(0).center()));
        auto *caption = Ctl<QLabel>(w, "BildtextL");
        QTRY_VERIFY(caption->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("Mormor på bröllopet"));
        // Shown and not wholly covered by other widgets.
        QVERIFY(!caption->visibleRegion().isEmpty());

        // A click on the picture opens the full picture.
        QTest::mouseClick(canvas, Qt::LeftButton, {},
                          canvas->mapFrom(strip, strip->pictureRect(0).center()));
        QTRY_VERIFY(Panel<TAnniversaryPanel>(w)->fullPictureOpen());
        // The pointer leaves the strip for the picture: the caption stays, above the picture.
        QTest::mouseMove(Ctl<QWidget>(w, "Helbild"), QPoint(40, 40));
        QTest::qWait(20);
        QVERIFY(caption->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("Mormor på bröllopet"));
        const QWidget *panel = Ctl<QWidget>(w, "Panel1");
        // The caption must either keep clear of Panel1 or lie on top of it at its centre.
        QVERIFY(!caption->geometry().intersects(panel->geometry()) ||
                w.centralWidget()->childAt(caption->geometry().center()) == caption);
        QVERIFY(w.centralWidget()->rect().contains(caption->geometry()));
        // A click on the full picture closes it and hides the caption with it.
        QTest::mouseClick(Ctl<QWidget>(w, "Helbild"), Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_VERIFY(!Panel<TAnniversaryPanel>(w)->fullPictureOpen());
        QVERIFY(!caption->isVisible());
    }

    // Keys onto a heading keep the chosen person too, and the tree shows who that is.
    void arrowOntoHeadingKeepsThePerson()
    {
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        auto *tree = Ctl<QTreeView>(w, "TreeView1");
        fx.clickNode(0);
        QTest::keyClick(tree, Qt::Key_Down); // "Barn"
        QTRY_COMPARE(tree->currentIndex(), fx.indexOf(BarnPos));
        // A pause long enough for any delayed change to land before checking that Åsa is still the
        // chosen node.
        QTest::qWait(50);
        QCOMPARE(w.State().CurrentNodeIndex(), 0);
        QCOMPARE(w.State().NodeFolder(), fx.data(QStringLiteral("Nod0")));
        const QImage image = tree->viewport()->grab().toImage();
        // The exact colour four pixels left of Åsa's text is the tree's mark for the chosen
        // person.
        QCOMPARE(QColor(image.pixel(fx.textPoint(0) - QPoint(4, 0))), QColor(128, 0, 128));
        QTest::keyClick(tree, Qt::Key_Down); // Lisa
        QTRY_COMPARE(w.State().CurrentName(), QStringLiteral("Lisa"));
        QCOMPARE(w.State().NodeFolder(), fx.data(QStringLiteral("Nod1")));
    }

    // Every way back to the view shows the chosen person's own anniversaries.
    void modeChangeBringsTheOwnAnniversaries_data()
    {
        QTest::addColumn<bool>("passwordChange");
        QTest::newRow("Avbryt uppdateringar") << false;
        QTest::newRow("password changed") << true;
    }
    void modeChangeBringsTheOwnAnniversaries()
    {
        QFETCH(bool, passwordChange);
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        // Lisa gets her own list, so captions that follow her differ from Bo's.
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod1/bemdar.dat")),
                          "Allm\xE4nt om Lisa\r\nStudenten\r\n"));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(BoPos);
        // Bo's anniversaries are shown first; seeing Lisa's later proves the chooser was rebuilt.
        QCOMPARE(captions(w).value(1), QStringLiteral(" Bröllopsdagen 2001 "));
        enterEditMode(w, prompts);
        fx.clickNode(2); // Lisa
        if (passwordChange) {
            // Queued in the order asked: confirm, old password, new password twice, then the
            // notice.
            prompts
                .question(
                    QStringLiteral("Ok att byta lösenord ?\n\r Du måste först ange det gamla !"),
                    true)
                .text(AskPassword, {QStringLiteral("hemlig")})
                .text(QStringLiteral("Lägg in ett lösenord för att lägga in mer !"),
                      {QStringLiteral("nyare")})
                .text(QStringLiteral("Skriv samma lösenord en gång till !"),
                      {QStringLiteral("nyare")})
                .message(QStringLiteral("Lösenordet är bytt.\n\rDet nya gäller från och med nu."));
            Act(w, "Bytalsen")->trigger();
        } else {
            click(buttonWith(w, QStringLiteral(" Avbryt uppdateringar ")));
        }
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY(!w.State().EditMode());
        QCOMPARE(captions(w),
                 (QStringList{QStringLiteral(" Allmänt om Lisa "), QStringLiteral(" Studenten ")}));
        // Lisa's second anniversary opens her bem1 folder.
        click(Panel<TClickMenuPanel>(w)->buttons()[1]);
        QCOMPARE(Ctl<QLabel>(w, "Textlabel")->text(), QStringLiteral("Studenten \\ Lisa"));
        QCOMPARE(w.State().AnniversaryFolder(), fx.data(QStringLiteral("Nod1/bem1")));
    }

    // A mother entered for a person may move him down the tree (she is entered under the node
    // before him): he stays the one chosen.
    void enteringParentsKeepsThePersonChosen()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore({QStringLiteral("Åsa"), QStringLiteral("\tGift med/Sambo|0"),
                               QStringLiteral("\t\tKalle|3001"), QStringLiteral("\t\tNils|3002")}));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), nodeTable({1, 2})));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        enterEditMode(w, prompts);
        fx.clickNode(3); // Nils
        click(buttonWith(w, QStringLiteral(" Uppdatera släkten ")));
        // Every field gets "0" before saving and going on; the next form holds the mother's field.
        for (TLabeledEdit *f : Panel<TDetailFormsPanel>(w)->fields())
            f->setText(QStringLiteral("0"));
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]);
        TLabeledEdit *mother = nullptr;
        for (TLabeledEdit *f : Panel<TDetailFormsPanel>(w)->fields()) {
            // The mother's field is found by its tag, not by its position.
            if (f->FieldTag == kv::KindMother)
                mother = f;
        }
        QVERIFY(mother);
        mother->setText(QStringLiteral("Greta"));
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // Greta stands under Kalle, the node before Nils, so Nils moved two rows down.
        QCOMPARE(w.State().CurrentNodeIndex(), 5);
        QCOMPARE(w.Tree().nodeAt(5)->text(), QStringLiteral("Nils"));
        QCOMPARE(w.State().NodeFolder(), fx.data(QStringLiteral("Nod2")));
        // The remove button names Nils, trailing spaces included, and is shown.
        QCOMPARE(Ctl<TClickButton>(w, "TabortPers")->text(), QStringLiteral(" Ta bort Nils  "));
        QVERIFY(Ctl<TClickButton>(w, "TabortPers")->isVisible());
    }

    // The question names every person a removal takes; what it cannot name stays.
    void removalNamesEveryoneItTakes_data()
    {
        QTest::addColumn<QString>("motherName");
        QTest::addColumn<bool>("named");
        QTest::newRow("parents named and removed") << "Greta" << true;
        QTest::newRow("too long to name: they stay") << QString(200, QLatin1Char('G')) << false;
    }
    void removalNamesEveryoneItTakes()
    {
        QFETCH(QString, motherName);
        QFETCH(bool, named);
        MainWindowFixture fx;
        // Kalle is Åsa's spouse; his parents stand under his own heading.
        QVERIFY(fx.writeStore({QStringLiteral("Åsa"), QStringLiteral("\tGift med/Sambo|0"),
                               QStringLiteral("\t\tKalle|3001"), QStringLiteral("\t\tMor|0"),
                               QStringLiteral("\t\t\t") + motherName + QStringLiteral("|4002"),
                               QStringLiteral("\t\tFar|0"), QStringLiteral("\t\t\tOlle|5003")}));
        // Node numbers 1 to 3 are in use, and each has a portrait so its folder exists.
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), nodeTable({1, 2, 3})));
        for (int n : {1, 2, 3})
            QVERIFY(WriteFile(fx.data(QStringLiteral("Nod%1/%1.jpg").arg(n)), jpeg(Qt::gray)));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        enterEditMode(w, prompts);
        // Row 2 is Kalle.
        fx.clickNode(2);
        const QString question = QStringLiteral("OK ? att ta bort Kalle ?\n\r Allt inlagt under "
                                                "Kalle tas bort");
        // When the mother's name can be named, the question adds a line naming her and Olle.
        // Otherwise it is the plain question, followed by a box saying the parents remain.
        prompts.question(named ? question + QStringLiteral("\n\r Även ") + motherName +
                                     QStringLiteral(", Olle tas bort")
                               : question,
                         true);
        if (!named)
            prompts.box(QStringLiteral("Mor och far till Kalle finns kvar i trädet.\n\rTa bort dem "
                                       "själv om de ska bort."));
        click(Ctl<TClickButton>(w, "TabortPers"));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // Kalle's own folder goes either way; his parents' folders go only when they were named.
        QVERIFY(!QFileInfo::exists(fx.data(QStringLiteral("Nod1"))));
        QCOMPARE(!QFileInfo::exists(fx.data(QStringLiteral("Nod2"))), named);
        QCOMPARE(!QFileInfo::exists(fx.data(QStringLiteral("Nod3"))), named);
        // Named, every row under Åsa goes and one node is left. Otherwise only Kalle's row goes
        // and 6 of the 7 remain.
        QCOMPARE(w.Tree().nodeCount(), named ? 1 : 6);
    }
};

QTEST_MAIN(TestRightPerson)
#include "tst_rightperson.moc"
