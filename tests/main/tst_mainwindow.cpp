// The main window as a user meets it: clicks in the tree, the card, the picture strip and
// the full picture, the detail forms and their keys.

#include "KvWidgets.h"
#include "MainWindowFixture.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "RVPrint.h"
#include "ScriptedPrompts.h"
#include "TreeViewFit.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolTip>

namespace
{

// A small tree in the store's text form, one line per node in tree order. Each leading tab puts a
// line one level under the nearest shallower line above it, and the part after '|' is the node's
// number. The tests treat number 0 as a heading (Barn, Syskon), drawn green, and other numbers as
// persons. Anna (1001) gets node number 1 and folder Nod1, and Per (1002) has his files under
// Nod2.
const QStringList Family{QStringLiteral("Åsa"),
                         QStringLiteral("\tBarn|0"),
                         QStringLiteral("\t\tAnna|1001"),
                         QStringLiteral("\t\t\tBarn|0"),
                         QStringLiteral("\t\t\t\tLo|1006"),
                         QStringLiteral("\t\tPer|1002"),
                         QStringLiteral("\t\tAnna Maria|1003"),
                         QStringLiteral("\tSyskon|0"),
                         QStringLiteral("\t\tLisa|2004"),
                         QStringLiteral("\t\tKarl|2005")};
// Positions: 0 Åsa, 1 Barn, 2 Anna, 3 Barn, 4 Lo, 5 Per, 6 Anna Maria, 7 Syskon, 8 Lisa, 9 Karl

QStringList labels(const THform &w)
{
    // Label text of every field the detail-forms panel now shows, in the panel's order, so a whole
    // form can be compared in one QCOMPARE.
    QStringList out;
    for (TLabeledEdit *f : Panel<TDetailFormsPanel>(w)->fields())
        out << f->EditLabel->text();
    return out;
}

// Same order as labels(), so labels(w)[i] and texts(w)[i] describe one field; here it is the typed
// contents rather than the labels.
QStringList texts(const THform &w)
{
    QStringList out;
    for (TLabeledEdit *f : Panel<TDetailFormsPanel>(w)->fields())
        out << f->text();
    return out;
}

// A plain one-colour image. Tests read a pixel back after it is saved, loaded and shown, and check
// only its colour.
QImage face(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Each test builds its own MainWindowFixture and writes the store and data files before fx.start()
// opens the window on them. Where prompts are expected, a ScriptedPrompts is set up before the
// action that raises them, and most tests end by verifying prompts.done().
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A left click on a person makes it current and fills the state, the name label and the card.
    // A right click on a heading changes none of these and only turns the tree hint on.
    void clickPersonAndHeading()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        // A zeroed table with a few bytes replaced. With these bytes, Anna's card caption is
        // "Född: 1980", which is what the test ties them to.
        QByteArray table(9664, '\0');
        table.replace(217 + 47 * 2, 5,
                      QByteArray("\x04"
                                 "1980"));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;

        // Position 2 is Anna: kind 1 marks a person, and her number 1001 gives node number 1, so
        // her folders are Nod1 and Nod1/bem0.
        fx.clickNode(2);
        QCOMPARE(w.State().CurrentNodeIndex(), 2);
        QCOMPARE(w.State().NodeKind(), 1);
        QCOMPARE(w.State().NodeNumber(), 1);
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Anna"));
        // The genitive is formed by adding "s" to the name.
        QCOMPARE(w.State().CurrentNameGenitive(), QStringLiteral("Annas"));
        QCOMPARE(w.State().NodeFolder(), fx.data(QStringLiteral("Nod1")));
        QCOMPARE(w.State().AnniversaryFolder(), fx.data(QStringLiteral("Nod1/bem0")));
        QCOMPARE(Ctl<QLabel>(w, "Texten")->text(), QStringLiteral("Anna"));
        QCOMPARE(Panel<TCardPanel>(w)->caption(), QStringLiteral("Född: 1980\n\r"));
        QVERIFY(!w.TreeHintOn());

        // A heading: the hint comes on; the chosen person, the card and the name stay.
        fx.clickNode(7, Qt::RightButton);
        // Position 7 is the heading Syskon, so the current index stays at Anna's 2.
        QCOMPARE(w.State().CurrentNodeIndex(), 2);
        QCOMPARE(w.State().NodeKind(), 1);
        QCOMPARE(w.State().NodeFolder(), fx.data(QStringLiteral("Nod1")));
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Anna"));
        QCOMPARE(Ctl<QLabel>(w, "Texten")->text(), QStringLiteral("Anna"));
        QVERIFY(w.TreeHintOn());

        // Beside the text and below the last node: nothing is chosen, the hint goes off.
        const QRect row = Ctl<QTreeView>(w, "TreeView1")->visualRect(fx.indexOf(8));
        QTest::mouseClick(Ctl<QTreeView>(w, "TreeView1")->viewport(), Qt::LeftButton, {},
                          QPoint(row.right() - 2, row.center().y()));
        QCOMPARE(w.State().CurrentNodeIndex(), 2);
        QVERIFY(!w.TreeHintOn());
        // A point near the viewport's bottom edge, below the last of the ten rows, where no node
        // is hit.
        QTest::mouseClick(Ctl<QTreeView>(w, "TreeView1")->viewport(), Qt::LeftButton, {},
                          QPoint(20, Ctl<QTreeView>(w, "TreeView1")->viewport()->height() - 5));
        QCOMPARE(w.State().CurrentNodeIndex(), 2);

        // The root shows the owner's full name.
        fx.clickNode(0);
        // Unlike the other nodes, the root's label is the owner's full name and not its tree text
        // "Åsa".
        QCOMPARE(Ctl<QLabel>(w, "Texten")->text(), QStringLiteral("Åsa Lindqvist"));
        QVERIFY(prompts.done());
    }

    // A click on the branch indicator only collapses Anna's subtree. The current index stays 0,
    // the root chosen at start.
    void expandButtonChoosesNothing()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        const QModelIndex anna = fx.indexOf(2);
        // A small family starts fully expanded, so Anna's children are visible before the click.
        QVERIFY(Ctl<QTreeView>(w, "TreeView1")->isExpanded(anna));
        const QRect r = Ctl<QTreeView>(w, "TreeView1")->visualRect(anna);
        QTest::mouseClick(
            Ctl<QTreeView>(w, "TreeView1")->viewport(), Qt::LeftButton, {},
            QPoint(r.left() - Ctl<QTreeView>(w, "TreeView1")->indentation() / 2, r.center().y()));
        QVERIFY(!Ctl<QTreeView>(w, "TreeView1")->isExpanded(anna));
        QCOMPARE(w.State().CurrentNodeIndex(), 0);
    }

    // A family too large to expand before the first paint: the window shows its top rows
    // first and the whole tree expanded right after; the last person is reached and chosen
    // as in any tree, and the window closes without a change written.
    void largeFamilyWholeAfterTheFirstScreen()
    {
        MainWindowFixture fx;
        QStringList lines{QStringLiteral("Åsa")};
        // Each round adds a chain three levels deep under the root (Barn, then Syskon, then Gift
        // med/Sambo). Counting the root, the list grows 1, 4, 7, … and stops at the first size of
        // at least LargeTree + 10.
        while (lines.size() < TTreeViewFit::LargeTree + 10) {
            lines << QStringLiteral("\tBarn|0") << QStringLiteral("\t\tSyskon|0")
                  << QStringLiteral("\t\t\tGift med/Sambo|0");
        }
        // Märta is one level under the last "Gift med/Sambo", so she is the deepest node and the
        // last one.
        lines << QStringLiteral("\t\t\t\tMärta|1001");
        const int last = int(lines.size()) - 1;
        QVERIFY(fx.writeStore(lines));
        // Snapshot of the store before start, compared after the window is gone to show nothing
        // was written.
        const QByteArray stored = ReadFile(fx.data(QStringLiteral("Noder.dat")));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        auto *tree = Ctl<QTreeView>(w, "TreeView1");
        QCOMPARE(w.State().CurrentNodeIndex(), 0);
        // The root and its first child are already open at once, before the full expansion.
        QCOMPARE(tree->indexBelow(fx.indexOf(0)), fx.indexOf(1));
        // Full expansion comes after the first paint, so QTRY waits for it. last - 1 is Märta's
        // parent and last - 2 is her grandparent.
        QTRY_VERIFY(tree->isExpanded(fx.indexOf(last - 1)));
        QVERIFY(tree->isExpanded(fx.indexOf(last - 2)));
        // The last row is brought into view first, because the click is a mouse click at its place
        // in the viewport.
        tree->scrollTo(fx.indexOf(last));
        fx.clickNode(last);
        QCOMPARE(w.State().CurrentNodeIndex(), last);
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Märta"));
        // close() returning true means no prompt held the window open. reset() then destroys it,
        // so anything written on destruction would also show in the byte comparison.
        QVERIFY(w.close());
        fx.window.reset();
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), stored);
        QVERIFY(prompts.done());
    }

    void coloursOfTheNodes()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(2);
        // The viewport is grabbed again at each call, so each reading reflects the repaint after
        // the latest click. The sample is taken 4 px left of the text point, on the node's
        // background.
        auto colourAt = [&](int position) {
            const QImage image = Ctl<QTreeView>(w, "TreeView1")->viewport()->grab().toImage();
            return QColor(image.pixel(fx.textPoint(position) - QPoint(4, 0)));
        };
        // A chosen person is purple while other persons, the root included, are cyan.
        QCOMPARE(colourAt(2), QColor(128, 0, 128));   // selected person
        QCOMPARE(colourAt(5), QColor(0, 255, 255));   // other person
        QCOMPARE(colourAt(0), QColor(0, 255, 255));   // the root, not selected
        QCOMPARE(colourAt(1), QColor(192, 220, 192)); // heading
        // Choosing Per moves the purple to him and returns Anna to cyan.
        fx.clickNode(5);
        QCOMPARE(colourAt(2), QColor(0, 255, 255));
        QCOMPARE(colourAt(5), QColor(128, 0, 128));
        fx.clickNode(1);
        // A heading keeps its green even when clicked.
        QCOMPARE(colourAt(1), QColor(192, 220, 192)); // a chosen heading stays green
        // With selected set, the text of a person's colours is white and the text of a heading's
        // (number 0) is black.
        QCOMPARE(TreeNodeDelegate::ColoursFor(1001, true).text, QColor(Qt::white));
        QCOMPARE(TreeNodeDelegate::ColoursFor(0, true).text, QColor(Qt::black));
    }

    // In MediaEdit mode the tree does not change person. A click on Anna leaves index 0 and raises
    // the scripted message naming Åsa, who is still current.
    void treeLockedWhileEditingMedia()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        prompts.message(QStringLiteral("Du kan inte byta bort Åsa under \"Texter bilder etc.\" !"));
        fx.start();
        Panel<TClickMenuPanel>(*fx.window)->setMode(kv::MenuMode::MediaEdit);
        fx.clickNode(2);
        QCOMPARE(fx.window->State().CurrentNodeIndex(), 0);
        QVERIFY(prompts.done());
    }

    void deepNameScrollsIntoReach()
    {
        // A chain of children far deeper than the tree column is wide.
        QStringList lines{QStringLiteral("Åsa")};
        // Each round adds a heading and then a person one level under it. After 20 rounds there
        // are 41 lines, and the 20th person, number 1020, sits at depth 40 at index 40.
        QString tabs = QStringLiteral("\t");
        for (int n = 1; n <= 20; ++n) {
            lines << tabs + QStringLiteral("Barn|0");
            tabs += QLatin1Char('\t');
            lines << tabs + QStringLiteral("Ättling nummer %1 med ett långt namn|%2")
                                .arg(n)
                                .arg(1000 + n);
            tabs += QLatin1Char('\t');
        }
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(lines));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        auto *tree = Ctl<QTreeView>(w, "TreeView1");
        const int deepest = lines.size() - 1;
        const QModelIndex deep = fx.indexOf(deepest);
        // Precondition: before any scrolling, the deepest name reaches past the viewport's right
        // edge.
        QVERIFY(tree->visualRect(deep).right() > tree->viewport()->width());
        QScrollBar *bar = tree->horizontalScrollBar();
        // The scroll bar appears after layout, so QTRY waits for it.
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        tree->scrollTo(deep);
        // After scrollTo the bar is pushed to its maximum. The check then needs both the item's
        // left edge and the whole text width to stay inside the viewport.
        bar->setValue(bar->maximum());
        const QRect r = tree->visualRect(deep);
        QVERIFY(r.left() >= 0);
        // The whole name is in view.
        QVERIFY(r.left() + tree->fontMetrics().horizontalAdvance(deep.data().toString()) <=
                tree->viewport()->width());
        fx.clickNode(deepest);
        QCOMPARE(w.State().CurrentNodeIndex(), deepest);
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Ättling nummer 20 med ett långt namn"));
        QVERIFY(prompts.done());
    }

    void portraitAndCard_data()
    {
        // Rows combine a card record (its bytes and the caption they give) with a portrait file
        // that is missing, unreadable or real.
        QTest::addColumn<int>("portraitBytes"); // 0: none, -1: a real JPEG, -2: a large one
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no details, no portrait") << 0 << QByteArray() << QString();
        // The explicit lengths 24 and 35 keep the embedded zero bytes, where a plain C string
        // would stop at the first zero.
        QTest::newRow("only died, 127-byte portrait") << 127
                                                      << QByteArray("\0\0\0\0\0\0\0\0\0\0\0\0\0\x0a"
                                                                    "2001-02-03",
                                                                    24)
                                                      << QStringLiteral("Död: 2001-02-03");
        QTest::newRow("all three, real portrait")
            << -1
            << QByteArray("\x04"
                          "1901        "
                          "\x04"
                          "1970        "
                          "\x08"
                          "snickare",
                          35)
            << QStringLiteral("snickare\n\rFödd: 1901\n\rDöd: 1970");
        // A 4800x2400 JPEG, sixteen times the size of the real-portrait row's image.
        QTest::newRow("a camera's photo") << -2 << QByteArray() << QString();
    }
    void portraitAndCard()
    {
        QFETCH(int, portraitBytes);
        QFETCH(QByteArray, record);
        QFETCH(QString, caption);
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        QByteArray table(9664, '\0');
        // Bytes placed here show on Per's card (position 5), whose portrait lives in Nod2.
        table.replace(217 + 47 * 5, record.size(), record);
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table));
        const QString portrait = fx.data(QStringLiteral("Nod2/2.jpg"));
        // A file of 127 'x' bytes is not an image, so Per should get the placeholder.
        if (portraitBytes > 0)
            QVERIFY(WriteFile(portrait, QByteArray(portraitBytes, 'x')));
        if (portraitBytes < 0) {
            // QImage::save does not create missing folders, so Nod2 is made first.
            QDir().mkpath(fx.data(QStringLiteral("Nod2")));
            // -1 gives a 300x150 image and -2 gives a 4800x2400 image, both twice as wide as high.
            const int scale = portraitBytes == -2 ? 16 : 1;
            QVERIFY(face(300 * scale, 150 * scale, Qt::red).save(portrait, "JPEG"));
        }
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(5);
        QCOMPARE(Panel<TCardPanel>(w)->caption(), caption);
        // The born/died label is shown only when there is a caption. The first row has none.
        QCOMPARE(Ctl<QLabel>(w, "Fdlabel")->isVisible(), !caption.isEmpty());
        const QPixmap shown = Ctl<QLabel>(w, "Mbild")->pixmap();
        // The portrait box is always 20 mm by 25 mm converted to pixels, whatever the picture.
        QCOMPARE(Ctl<QLabel>(w, "Mbild")->size(), QSize(Panel<TCardPanel>(w)->mmToPixelsX(20),
                                                        Panel<TCardPanel>(w)->mmToPixelsY(25)));
        if (portraitBytes < 0) {
            // Scaled down into the box, keeping its shape.
            QCOMPARE(shown.width(), Panel<TCardPanel>(w)->mmToPixelsX(20));
            // The 2:1 image is limited by the box width. For example, a width of 76 px gives a
            // height of qRound(150 * 76 / 300) = 38.
            QCOMPARE(shown.height(), qRound(150.0 * Panel<TCardPanel>(w)->mmToPixelsX(20) / 300));
            // Above 200 rather than exactly 255, because JPEG alters colours slightly.
            QVERIFY(QColor(shown.toImage().pixel(5, 5)).red() > 200);
        } else {
            // The placeholder: white, with the yellow face.
            const QImage image = shown.toImage();
            // The placeholder is used for a missing file and for the unreadable 127-byte one.
            QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::white));
            QCOMPARE(QColor(image.pixel(shown.width() / 2, 60)), QColor(Qt::yellow));
        }
        QVERIFY(prompts.done());
    }

    void stripCaptionAndFullPicture()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        const QString pictures = fx.data(QStringLiteral("Nod2/bem0/Bilder"));
        QVERIFY(QDir().mkpath(pictures));
        QList<kv::PicturePageItem> items;
        // Two 2400x1600 pictures (3:2), each with a 120x80 thumbnail, written as one picture page
        // in the anniversary folder's Bilder.
        for (int i = 0; i < 2; ++i) {
            const QString file = pictures + QStringLiteral("/bild%1.png").arg(i);
            QVERIFY(face(2400, 1600, i ? Qt::blue : Qt::green).save(file));
            kv::PicturePageItem item;
            QString error;
            QVERIFY2(kv::MakeThumbnail(file, QSize(120, 80), item, &error), qPrintable(error));
            items << item;
        }
        QString error;
        QVERIFY(kv::WritePicturePage(pictures + QStringLiteral("/bilder.rvf"), items, &error));
        // A zeroed texts block in which only picture 0 gets a caption.
        QByteArray texts(kv::PictureTextsFileSize, '\0');
        kv::SetPictureText(texts, 0, QStringLiteral("Midsommar på Öland"));
        QVERIFY(kv::SavePictureTexts(fx.data(QStringLiteral("Nod2/bem0")), texts));

        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(5);
        QVERIFY(Ctl<TPictureStrip>(w, "RVBild")->isVisible());
        QCOMPARE(Ctl<TPictureStrip>(w, "RVBild")->pictureCount(), 2);

        QWidget *canvas = Ctl<TPictureStrip>(w, "RVBild")->widget();
        // Hovering picture 0 shows its caption in the yellow label.
        QTest::mouseMove(canvas, Ctl<TPictureStrip>(w, "RVBild")->pictureRect(0).center());
        QTRY_VERIFY(Ctl<QLabel>(w, "BildtextL")->isVisible());
        QCOMPARE(Ctl<QLabel>(w, "BildtextL")->text(), QStringLiteral("Midsommar på Öland"));
        // Picture 1 has no text, so the label stays up but empty.
        QTest::mouseMove(canvas, Ctl<TPictureStrip>(w, "RVBild")->pictureRect(1).center());
        QTRY_COMPARE(Ctl<QLabel>(w, "BildtextL")->text(), QString()); // an empty yellow label
        QVERIFY(Ctl<QLabel>(w, "BildtextL")->isVisible());
        // 30 px past picture 1's corner is off any picture, and the label hides.
        QTest::mouseMove(canvas, Ctl<TPictureStrip>(w, "RVBild")->pictureRect(1).bottomRight() +
                                     QPoint(30, 30));
        QTRY_VERIFY(!Ctl<QLabel>(w, "BildtextL")->isVisible());

        // A right click opens the full picture. The menu and the print action are hidden, and the
        // instruction line changes.
        QTest::mouseClick(canvas, Qt::RightButton, {},
                          Ctl<TPictureStrip>(w, "RVBild")->pictureRect(1).center());
        QVERIFY(Panel<TAnniversaryPanel>(w)->fullPictureOpen());
        QVERIFY(!Ctl<QMenu>(w, "Meny")->menuAction()->isVisible());
        QVERIFY(!Act(w, "TreeUtskr")->isVisible());
        QCOMPARE(Ctl<QLabel>(w, "vemdet")->text(),
                 QStringLiteral("Klicka på bilden för att stänga den"));
        // Shrunk to the room below the instruction.
        QVERIFY(Ctl<QLabel>(w, "Helbild")->width() < w.centralWidget()->width() - 5);
        QVERIFY(Ctl<QLabel>(w, "Helbild")->height() <
                w.centralWidget()->height() - Ctl<QWidget>(w, "Panel1")->y());
        // For a 3:2 picture, width * 2 equals height * 3 (600x400 gives 1200 both ways). Up to 3
        // px is allowed for rounding.
        QVERIFY(qAbs(Ctl<QLabel>(w, "Helbild")->width() * 2 -
                     Ctl<QLabel>(w, "Helbild")->height() * 3) <= 3); // its shape kept

        // A left click on the full picture closes it and brings back the menu, the print action
        // and the usual instruction.
        QTest::mouseClick(Ctl<QLabel>(w, "Helbild"), Qt::LeftButton);
        QVERIFY(!Panel<TAnniversaryPanel>(w)->fullPictureOpen());
        QVERIFY(Ctl<QMenu>(w, "Meny")->menuAction()->isVisible());
        QVERIFY(Act(w, "TreeUtskr")->isVisible());
        QCOMPARE(Ctl<QLabel>(w, "vemdet")->text(), QStringLiteral("Klicka på den person du avser"));
        // Esc closes it as well.
        QTest::mouseClick(canvas, Qt::LeftButton, {},
                          Ctl<TPictureStrip>(w, "RVBild")->pictureRect(1).center());
        QVERIFY(Panel<TAnniversaryPanel>(w)->fullPictureOpen());
        // Esc goes to whichever widget holds focus while the full picture is open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!Panel<TAnniversaryPanel>(w)->fullPictureOpen());
        QVERIFY(Act(w, "TreeUtskr")->isVisible());
        QVERIFY(prompts.done());
    }

    void damagedPicturePage()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        // A file that is not a picture page.
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod2/bem0/Bilder/bilder.rvf")), "not a page"));
        ScriptedPrompts prompts;
        // One box is scripted with an empty text. Its content is checked afterwards in the log,
        // which must mention "Bildsidan".
        prompts.box(QString());
        fx.start();
        fx.clickNode(5);
        QVERIFY(!Ctl<TPictureStrip>(*fx.window, "RVBild")->isVisible());
        QVERIFY(prompts.done());
        QVERIFY(prompts.log.last().contains(QStringLiteral("Bildsidan")));
    }

    // In edit mode the counts form comes first. For the root it shows both counts from Family:
    // three under Barn (Anna, Per, Anna Maria; Lo is a grandchild) and two under Syskon.
    void formsOfTheRoot()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        w.Session().setEditMode(true);
        w.ShowCountsForm();
        QCOMPARE(labels(w), (QStringList{QStringLiteral("Åsas antal barn"),
                                         QStringLiteral("Åsas antal Syskon")}));
        QCOMPARE(texts(w), (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
        // The first count is offered selected: a number typed replaces it.
        QTRY_COMPARE(Panel<TDetailFormsPanel>(w)->fields()[0]->selectedText(), QStringLiteral("3"));
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons().size(), 2);
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons()[1]->text(), QStringLiteral(" Fortsätt "));

        // Only digits go into a count; another key says so where it was typed.
        Panel<TDetailFormsPanel>(w)->fields()[0]->clear();
        // The 'x' is refused and the tooltip appears. In "-2" the '-' is refused and the '2' is
        // taken, which gives "42" and hides the tooltip.
        QTest::keyClicks(Panel<TDetailFormsPanel>(w)->fields()[0], QStringLiteral("4x"));
        QCOMPARE(QToolTip::text(), QStringLiteral("Här skrivs ett antal, med siffror."));
        QTest::keyClicks(Panel<TDetailFormsPanel>(w)->fields()[0], QStringLiteral("-2"));
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields()[0]->text(), QStringLiteral("42"));
        QTRY_VERIFY(!QToolTip::isVisible()); // gone once a digit is taken
        // Set back to 3, so the next step builds three child fields.
        Panel<TDetailFormsPanel>(w)->fields()[0]->setText(QStringLiteral("3"));

        // Button 1 moves on from the counts. Twelve fields follow: the name (0), six details (1–6:
        // born, died, occupation, partner, mother, father), children 7–9 and siblings 10–11.
        QTest::mouseClick(Panel<TClickMenuPanel>(w)->buttons()[1], Qt::LeftButton);
        QVERIFY(!w.State().CountsStep());
        // The person's own name first, then the details and relatives.
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields().size(), 1 + 6 + 3 + 2);
        QCOMPARE(labels(w).mid(0, 7),
                 (QStringList{QStringLiteral("Namn"), QStringLiteral("Åsa född den"),
                              QStringLiteral("Åsa dog den ??"), QStringLiteral("Åsas yrke"),
                              QStringLiteral("Åsa gift med/Sambo"), QStringLiteral("Åsas mor"),
                              QStringLiteral("Åsas far")}));
        QCOMPARE(texts(w).first(), QStringLiteral("Åsa"));
        QCOMPARE(labels(w).mid(7),
                 (QStringList{QStringLiteral("Åsas barn1"), QStringLiteral("Åsas barn2"),
                              QStringLiteral("Åsas barn3"), QStringLiteral("Åsas syskon1"),
                              QStringLiteral("Åsas syskon2")}));
        QCOMPARE(texts(w).mid(7), (QStringList{QStringLiteral("Anna"), QStringLiteral("Per"),
                                               QStringLiteral("Anna Maria"), QStringLiteral("Lisa"),
                                               QStringLiteral("Karl")}));
        // Three columns, each starting at the same top.
        const int x0 = Panel<TDetailFormsPanel>(w)->fields()[0]->x();
        const int x1 = Panel<TDetailFormsPanel>(w)->fields()[7]->x();
        const int x2 = Panel<TDetailFormsPanel>(w)->fields()[10]->x();
        QVERIFY(x0 < x1 && x1 < x2);
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields()[7]->y(),
                 Panel<TDetailFormsPanel>(w)->fields()[0]->y());
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields()[10]->y(),
                 Panel<TDetailFormsPanel>(w)->fields()[0]->y());
        // In the details step the same button reads Spara.
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons()[1]->text(), QStringLiteral(" Spara "));
        QVERIFY(prompts.done());
    }

    // A person below the root gets only a children count and no mother or father fields. The
    // labels use the first word of the name, so Anna Maria is "Anna".
    void formsOfOthers_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("countLabels");
        QTest::addColumn<QStringList>("countTexts");
        QTest::addColumn<QStringList>("detailLabels");
        // Anna has one child (Lo), so the details are five fields plus one child field.
        QTest::newRow("child with a child")
            << 2 << QStringList{QStringLiteral("Annas barn")} << QStringList{QStringLiteral("1")}
            << QStringList{QStringLiteral("Namn"),
                           QStringLiteral("Anna född den"),
                           QStringLiteral("Anna dog den ??"),
                           QStringLiteral("Annas yrke"),
                           QStringLiteral("Anna gift med/Sambo"),
                           QStringLiteral("Annas barn1")};
        // Anna Maria has no Barn heading. Her count is empty, and she gets no child fields.
        QTest::newRow("Anna Maria")
            << 6 << QStringList{QStringLiteral("Annas barn")} << QStringList{QString()}
            << QStringList{QStringLiteral("Namn"), QStringLiteral("Anna född den"),
                           QStringLiteral("Anna dog den ??"), QStringLiteral("Annas yrke"),
                           QStringLiteral("Anna gift med/Sambo")};
    }
    void formsOfOthers()
    {
        QFETCH(int, position);
        QFETCH(QStringList, countLabels);
        QFETCH(QStringList, countTexts);
        QFETCH(QStringList, detailLabels);
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(position);
        w.Session().setEditMode(true);
        w.ShowCountsForm();
        QCOMPARE(labels(w), countLabels);
        QCOMPARE(texts(w), countTexts);
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]); // " Fortsätt "
        // An empty count is accepted and the form moves on without a box.
        QVERIFY(!w.State().CountsStep());
        QCOMPARE(labels(w), detailLabels);
    }

    void countsThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("count");
        // Eleven digits are too many for a number, and 31 is one above the highest count accepted,
        // 30.
        QTest::newRow("too large for a number") << QStringLiteral("99999999999");
        QTest::newRow("above the bound") << QStringLiteral("31");
    }
    void countsThatCannotBeUsed()
    {
        QFETCH(QString, count);
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        prompts.box(QStringLiteral("\"%1\" går inte att använda som antal.\n\r"
                                   "Skriv ett antal från 0 till 30.")
                        .arg(count));
        fx.start();
        THform &w = *fx.window;
        w.Session().setEditMode(true);
        w.ShowCountsForm();
        Panel<TDetailFormsPanel>(w)->fields()[0]->setText(count);
        QTest::mouseClick(Panel<TClickMenuPanel>(w)->buttons()[1], Qt::LeftButton);
        // After the box the form stays in the counts step, with its two fields and two buttons
        // unchanged.
        QVERIFY(w.State().CountsStep());
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields().size(), 2);
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons().size(), 2);
        QVERIFY(prompts.done());
    }

    void keyJumps()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        ScriptedPrompts prompts;
        fx.start();
        THform &w = *fx.window;
        w.Session().setEditMode(true);
        w.ShowCountsForm();
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]); // " Fortsätt "
        // With the root's 3 children and 2 siblings, the fields are 0 name, 1 born, 2 died, 3
        // occupation, 4–6 the other details, 7–9 children and 10–11 siblings.
        QVERIFY(!w.State().CountsStep()); // 3 children, 2 siblings
        const QList<TLabeledEdit *> &f = Panel<TDetailFormsPanel>(w)->fields();
        auto focused = [&] {
            for (int i = 0; i < f.size(); ++i) {
                if (f[i]->hasFocus())
                    return i;
            }
            return -1;
        };
        // hasFocus() reports true only inside the active window, so the window is activated before
        // focus is checked.
        w.activateWindow();
        // The own name is field 0, born 1, died 2, occupation 3.
        f[3]->setFocus();
        // Right moves between columns: from the first column to the first child (7), from a child
        // to the first sibling (10), and from a sibling nowhere.
        QTest::keyClick(f[3], Qt::Key_Right); // occupation -> first child
        QCOMPARE(focused(), 7);
        QTest::keyClick(f[7], Qt::Key_Right); // child -> first sibling
        QCOMPARE(focused(), 10);
        QTest::keyClick(f[10], Qt::Key_Right); // sibling: nothing
        QCOMPARE(focused(), 10);
        // Keys are sent to the named field. Left from any sibling (here 11) goes to the first
        // child, and Left from any child (here 8) goes to born (1).
        QTest::keyClick(f[11], Qt::Key_Left); // sibling -> first child
        QCOMPARE(focused(), 7);
        QTest::keyClick(f[8], Qt::Key_Left); // child -> born
        QCOMPARE(focused(), 1);
        f[0]->setFocus();
        QTest::keyClick(f[0], Qt::Key_Up); // nothing above the own name
        QCOMPARE(focused(), 0);
        // Return and Down both move to the next field. Up at the first field and Down at the last
        // leave focus where it is.
        QTest::keyClick(f[0], Qt::Key_Return);
        QCOMPARE(focused(), 1);
        QTest::keyClick(f[1], Qt::Key_Down);
        QCOMPARE(focused(), 2);
        f[11]->setFocus();
        QTest::keyClick(f[11], Qt::Key_Down); // nothing after the last
        QCOMPARE(focused(), 11);
    }

    void printTheTreeFromTheMenu()
    {
        // The printout is there from the start; a changed tree is saved before it is printed,
        // and the tree store is the same afterwards.
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        // PdfOnly is a static flag and is set before start. The file prompt is answered with a PDF
        // path, and a box then reports where the PDF was saved.
        TRVPrint::PdfOnly = true;
        fx.start();
        THform &w = *fx.window;
        QVERIFY(Act(w, "TreeUtskr")->isVisible());
        const QByteArray store = ReadFile(fx.data(QStringLiteral("Noder.dat")));
        const QString pdf = fx.dir.filePath(QStringLiteral("Trädet.pdf"));
        ScriptedPrompts prompts;
        prompts.file(pdf).box(QStringLiteral("Trädet är nu sparat som PDF-fil:\n\r") + pdf);
        Act(w, "TreeUtskr")->trigger();
        // On failure the prompts' own account of the mismatch is printed.
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // Over 1000 bytes, so the PDF has real content and is not just created.
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), store);
    }

    void textsViewFollowsAResize()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(2);
        auto *view = Ctl<QTextBrowser>(w, "RView");
        QVERIFY(view->isVisible());
        for (const QSize size : {QSize(1000, 700), QSize(1300, 900)}) {
            w.resize(size);
            QTRY_COMPARE(w.centralWidget()->width(), size.width());
            QVERIFY(view->isVisible()); // it stays where the user had it
            // The text view's right edge stays 10 px in from the central widget's edge. At a width
            // of 1000 its geometry().right() is 989.
            QCOMPARE(view->geometry().right() + 1, w.centralWidget()->width() - 10);
        }
    }

    void arrowKeysChooseAsAClickDoes()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(Family));
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(2); // Anna
        auto *tree = Ctl<QTreeView>(w, "TreeView1");
        // Down from Anna reaches her heading Barn (position 3). The tree's current row moves, but
        // the chosen person stays 2 and the hint comes on.
        QTest::keyClick(tree, Qt::Key_Down); // her heading "Barn": Anna stays chosen
        QTRY_VERIFY(w.TreeHintOn());
        QCOMPARE(tree->currentIndex(), fx.indexOf(3));
        QCOMPARE(w.State().CurrentNodeIndex(), 2);
        // One more Down reaches Lo, who is chosen as a click would choose her.
        QTest::keyClick(tree, Qt::Key_Down); // Lo
        QTRY_COMPARE(w.State().CurrentNodeIndex(), 4);
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Lo"));
        QCOMPARE(Ctl<QLabel>(w, "Texten")->text(), QStringLiteral("Lo"));
        // Two Ups go back through the heading to Anna, who is chosen again.
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Up);
        QTRY_COMPARE(w.State().CurrentName(), QStringLiteral("Anna"));
    }
};

// Creates the application and runs the private slots in declaration order, each data function
// feeding rows to its test.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
